/*
 * Puts up the program's modal questions or, while a test script is active, answers them from
 * queues without showing anything. MsgBox and InputBox settle the caption first and then branch on
 * the one Script object that the MsgBoxScript functions fill and read; the scripted path returns
 * before a widget is created. Each scripted call leaves a Record, answered or not. Numeric answers
 * and input texts wait in separate queues, so the order between the two kinds is not kept. begin()
 * must run before answers are queued, since it replaces the whole script.
 */
#include "platform/ui/MsgBox.h"

#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>

namespace {
QString g_title;

struct Script
{
    bool active = false;
    QQueue<int> answers;
    QQueue<QString> inputs;
    QList<MsgBoxScript::Record> records;
};
Script& script()
{
    static Script s;
    return s;
}

// Only the CR LF pair is collapsed; a lone CR or LF passes through as it is.
QString shown(const QString& text)
{
    QString t = text;
    t.replace("\r\n", "\n");
    return t;
}

// The low three bits hold the button set, so icon and default flags drop out: 4 + 32 + 256 = 292,
// and 292 & 7 = 4 gives vbYes. A default-button flag does not change the answer.
int firstButtonResult(int style)
{
    switch (style & 7) {
    case vbOKCancel: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
    }
}
}

void SetAppTitle(const QString& title) { g_title = title; }
QString AppTitle() { return g_title.isEmpty() ? QCoreApplication::applicationName() : g_title; }

int MsgBox(const QString& prompt, int buttons, const QString& title)
{
    const QString caption = title.isEmpty() ? AppTitle() : title;
    Script& s = script();
    if (s.active) {
        MsgBoxScript::Record r;
        r.prompt = prompt;
        r.buttons = buttons;
        r.title = caption;
        if (s.answers.isEmpty()) {
            r.unanswered = true;
            r.answer = firstButtonResult(buttons);
            // A box with a choice that nobody scripted is a question the test did not expect; a
            // lone OK decides nothing.
            if ((buttons & 7) == vbOKOnly)
                qWarning("MsgBox without a scripted answer: %s", qPrintable(prompt));
            else
                qWarning("Unanswered question: %s", qPrintable(prompt));
        } else {
            // The queued number is returned as it stands, without a check that the box offers such
            // a button.
            r.answer = s.answers.dequeue();
        }
        s.records.append(r);
        return r.answer;
    }

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(shown(prompt));
    // The icon values share bits (48 is 16 + 32), so the masked value is compared whole instead of
    // bit by bit: 52 & 0x70 = 48 is the exclamation icon alone.
    switch (buttons & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // A button's position in list is also its position in pushed; the default, escape and result
    // steps below rely on that.
    struct B { QString text; int result; QMessageBox::ButtonRole role; };
    QList<B> list;
    switch (buttons & 7) {
    case vbOKCancel: list = {{"OK", vbOK, QMessageBox::AcceptRole}, {"Cancel", vbCancel, QMessageBox::RejectRole}}; break;
    case vbAbortRetryIgnore: list = {{"&Abort", vbAbort, QMessageBox::RejectRole}, {"&Retry", vbRetry, QMessageBox::AcceptRole}, {"&Ignore", vbIgnore, QMessageBox::AcceptRole}}; break;
    case vbYesNoCancel: list = {{"&Yes", vbYes, QMessageBox::YesRole}, {"&No", vbNo, QMessageBox::NoRole}, {"Cancel", vbCancel, QMessageBox::RejectRole}}; break;
    case vbYesNo: list = {{"&Yes", vbYes, QMessageBox::YesRole}, {"&No", vbNo, QMessageBox::NoRole}}; break;
    case vbRetryCancel: list = {{"&Retry", vbRetry, QMessageBox::AcceptRole}, {"Cancel", vbCancel, QMessageBox::RejectRole}}; break;
    default: list = {{"OK", vbOK, QMessageBox::AcceptRole}}; break;
    }
    QList<QPushButton*> pushed;
    for (const B& b : list)
        pushed.append(box.addButton(b.text, b.role));
    // An index the box does not have, such as 2 with two buttons, fails the size test and leaves
    // the default to Qt.
    const int def = (buttons & vbDefaultButton3) ? 2 : (buttons & vbDefaultButton2) ? 1 : 0;
    if (def < pushed.size())
        box.setDefaultButton(pushed[def]);
    // Esc or the close box answers Cancel where there is one, else the only button.
    int escapeIndex = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].result == vbCancel) escapeIndex = i;
    if (escapeIndex < 0 && list.size() == 1) escapeIndex = 0;
    // Yes/No has no Cancel, so Esc means No, at index 1. Abort/Retry/Ignore meets none of these
    // rules and keeps -1, for which the last return falls back to Abort.
    if (escapeIndex < 0 && (buttons & 7) == vbYesNo) escapeIndex = 1;
    if (escapeIndex >= 0)
        box.setEscapeButton(pushed[escapeIndex]);
    // A short prompt would leave the box too narrow for its title, which the title bar then cuts.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
    for (int i = 0; i < pushed.size(); ++i)
        if (box.clickedButton() == pushed[i]) return list[i].result;
    return escapeIndex >= 0 ? list[escapeIndex].result : list.first().result;
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    const QString caption = title.isEmpty() ? AppTitle() : title;
    Script& s = script();
    if (s.active) {
        MsgBoxScript::Record r;
        r.isInput = true;
        r.prompt = prompt;
        r.title = caption;
        r.defaultText = defaultText;
        // With nothing queued the caller gets the empty text, as after a cancel, and not
        // defaultText.
        if (s.inputs.isEmpty()) {
            r.unanswered = true;
            qWarning("Unanswered question: %s", qPrintable(prompt));
        } else {
            r.inputAnswer = s.inputs.dequeue();
        }
        s.records.append(r);
        return r.inputAnswer;
    }
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(shown(prompt));
    dlg.setTextValue(defaultText);
    // An entry accepted while empty also passes isEmpty(), so a caller that tests only that cannot
    // tell it from a cancel.
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    return dlg.textValue();
}

namespace MsgBoxScript {
void begin()
{
    Script& s = script();
    s = Script();
    s.active = true;
}
// Records and unused answers go too, so a test reads records() and pendingAnswers() before this
// call.
void end() { script() = Script(); }
bool active() { return script().active; }
void answer(int result) { script().answers.enqueue(result); }
void answerInput(const QString& text) { script().inputs.enqueue(text); }
QList<Record> records() { return script().records; }
int count() { return int(script().records.size()); }
// QList::last() must not be called on an empty list, hence the blank Record.
Record last() { return script().records.isEmpty() ? Record() : script().records.last(); }
int pendingAnswers() { return int(script().answers.size() + script().inputs.size()); }
// Queued answers stay, and the script stays active.
void clearRecords() { script().records.clear(); }
}
