/*
 * Reads a single-line or multi-line box into one form of text, splices a field tag into that text,
 * and writes a result back to a box. The multi-line box holds LF breaks while the text used here
 * has CR LF, so read maps positions outward and write maps them back. insertTag touches no widget:
 * it works on the values that read returns, and its text and caret fit what write takes.
 */
#include "mail/frmMailEditorText.h"

#include "platform/ErrObject.h"
#include "platform/ui/UiHelpers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <limits>

namespace MailEditorText {
namespace {
// A position in the box's own text (LF) as a position in the CR LF text.
int toCrLfPos(const QString& widgetText, int pos)
{
    // Adds one for each line feed before the position: in "ab\ncd" position 3, before the c,
    // becomes 4 in "ab\r\ncd".
    return pos + int(widgetText.left(pos).count(QLatin1Char('\n')));
}

int toWidgetPos(const QString& crlfText, int pos)
{
    // The reverse step: position 4 in "ab\r\ncd" has one carriage return before it and becomes 3.
    return pos - int(crlfText.left(pos).count(QLatin1Char('\r')));
}
}

Box read(QWidget* box)
{
    Box b;
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        b.text = line->text();
        // QLineEdit gives -1 as the selection start when nothing is selected, so the cursor
        // position stands in.
        b.pos = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        b.selLength = int(line->selectedText().size());
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
        const QString plain = edit->toPlainText();
        const QTextCursor c = edit->textCursor();
        b.text = BoxToCrLf(plain);
        b.pos = toCrLfPos(plain, c.selectionStart());
        // Both ends are mapped before subtracting, so a break inside the selection counts as two
        // characters.
        b.selLength = toCrLfPos(plain, c.selectionEnd()) - b.pos;
    } else {
        ObjectNotSet();
    }
    if (b.pos > std::numeric_limits<qint16>::max())
        throw RuntimeError(ErrNo::Overflow, QStringLiteral("Overflow"));
    return b;
}

void write(QWidget* box, const QString& text, int caret)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setText(text);
        line->setCursorPosition(qMin(caret, int(text.size())));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
        const QString plain = CrLfToBox(text);
        edit->setPlainText(plain);
        QTextCursor c = edit->textCursor();
        // The caret is limited to the CR LF text first, then converted, then limited to the box's
        // text, since QTextCursor rejects a position past the end.
        c.setPosition(qMin(toWidgetPos(text, qMin(caret, int(text.size()))), int(plain.size())));
        edit->setTextCursor(c);
    } else {
        ObjectNotSet();
    }
}

Insertion insertTag(const QString& text, int pos, int selLength, const QString& tag)
{
    QString before = text.left(pos);
    while (before.endsWith(QLatin1Char(' ')))
        before.chop(1);
    QString after = text.mid(pos + selLength);
    int lead = 0;
    while (lead < after.size() && after[lead] == QLatin1Char(' '))
        ++lead;
    after = after.mid(lead);

    Insertion ins;
    int offset = 0;
    if (pos > 0) {
        if (before.endsWith(QLatin1Char('\n')))
            ins.text = before + tag + QLatin1Char(' ') + after;
        else
            ins.text = before + QLatin1Char(' ') + tag + QLatin1Char(' ') + after;
        offset = selLength == 0 ? 1 : 0;
    } else {
        ins.text = tag + QLatin1Char(' ') + after;
    }
    // The caret lands behind the tag. In "Hello world" at 5 with nothing selected, a
    // three-character tag gives 5 + 3 + 1 = 9, the 1 being the space put before it. With "world"
    // selected from 6, that space is already counted in the position: 6 + 3 = 9.
    ins.caret = qMin(pos + int(tag.size()) + offset, int(ins.text.size()));
    return ins;
}
}
