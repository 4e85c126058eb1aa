// The template editor on the shipped database: loading and enabling, change tracking, the
// template commands through the open/name dialog, the attachment panel, field-tag insertion,
// the close question and the window's layout.
#include "MailFixture.h"
#include "ModalAnswers.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modDBFunctions.h"
#include "core/modReferenceData.h"
#include "mail/clsMailTemplate.h"
#include "mail/frmFieldTags.h"
#include "mail/frmMailEditor.h"
#include "mail/frmMailEditorText.h"
#include "mail/frmTemplate.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include "platform/dialogs/CommonDialog.h"
#include <QTableView>
#include <QtTest>

using MailFixture::addTemplate;
using MailFixture::value;

namespace {
// Answers the open/name dialog: picks the type row and either a name row (Open) or a name (Add).
std::shared_ptr<ModalSeen> answerTemplateDialog(int typeRow, const QString& name, bool ok = true, int nameRow = -1)
{
    // Captured by value, because the handler runs when the dialog opens, after this function has
    // returned. The type row is set before the name row since choosing a type refills the name
    // list. A row of -1 or a null name leaves that control as the dialog set it up. Callers check
    // the returned record's seen flag to be sure that the dialog came up at all.
    return answerNextModal([=](QWidget* w) {
        auto* d = qobject_cast<frmTemplate*>(w);
        QVERIFY(d);
        if (typeRow >= 0)
            d->lstTemplateType->setCurrentRow(typeRow);
        if (nameRow >= 0)
            d->lstTemplateName->setCurrentRow(nameRow);
        if (!name.isNull())
            d->txtTemplateName->setText(name);
        (ok ? d->cmdOK : d->cmdCancel)->click();
    });
}

// Compares the whole text, with case and trailing spaces. A text that is not in the list gives -1,
// which as a current row means no selection.
int rowOf(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}

// One word from the page: page counts from 1, and x and y are the left and top edges of its box,
// with y growing downwards from the top of the page.
struct PdfWord
{
    int page = 0;
    double x = 0;
    double y = 0;
    QString text;
};

// The words of a PDF with their page and place (points), read back with poppler's pdftotext.
QList<PdfWord> pdfWords(const QString& file)
{
    QProcess p;
    // -bbox makes pdftotext write markup with a page element for each page and a word element
    // carrying the coordinates; the last "-" sends it to standard output, where it is read below.
    p.start("pdftotext", {"-bbox", file, "-"});
    // A tool that does not start or runs longer than 30 seconds gives an empty list, so callers
    // see a document without words.
    if (!p.waitForFinished(30000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<PdfWord> words;
    int page = 0;
    // One expression matches both page and word tags, so the matches come in document order and a
    // running page count is enough to place each word.
    static const QRegularExpression tag(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A page match has no captured coordinates, so it is counted and left out before the
        // captures are read. The first page tag takes the count from 0 to 1.
        if (m.captured(0).startsWith("<page")) { ++page; continue; }
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return words;
}
}

// Each test runs on its own copy of the database state and its own editor window: init opens both,
// cleanup unloads the window and fails the test if an error window came up. Commands are called by
// menu index. In submenuTemplate_Click 0 is New, 1 Open, 3 Save, 4 Save As, 6 Delete, 8 Print and
// 11 Close; in submenuEdit_Click 0 attaches, 1 removes, 3 undoes and 4 checks spelling. Answers to
// dialogs and message boxes are set up before the command, since the command does not return until
// they are answered.
class TestMailEditor : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Lives from init to cleanup, so an error window is noticed at whatever point of the test it
    // appears.
    std::unique_ptr<ModalWatcher> errorWindows;
    QStringList errorsSeen;
    // Set by openEditor and not owned here. Once the editor has closed the pointer is stale, which
    // is why cleanup asks frmMailEditor::loaded() before it uses ed.
    frmMailEditor* ed = nullptr;

    frmTemplate* dlg() { return ed->templateDialog(); }
    // Toolbar numbers are not the menu numbers: Save is button 4 but submenuTemplate_Click(3), and
    // Delete is button 8 but submenuTemplate_Click(6).
    QAction* button(int i) { return ed->ToolbarButton[i]; }
    QString typed(const char* sql) { return value(sql).toString(); }
    // Counts the name across all template types, so a record saved under the wrong type is still
    // found.
    int count(const QString& name) { return value("SELECT Count(*) FROM tblMailMessages WHERE Template = " + MailFixture::lit(name)).toInt(); }

    void openEditor()
    {
        frmMailEditor::ShowEditor();
        ed = frmMailEditor::loaded();
        QVERIFY(ed);
        QVERIFY(ed->isVisible());
        QApplication::setActiveWindow(ed);
        // Keyboard focus is given to a box only in the active window, and both typing and tag
        // insertion depend on which box has it.
        QVERIFY(QTest::qWaitForWindowActive(ed));
    }
    // Opens the template of that name through the dialog.
    void openTemplate(int typeRow, const QString& name)
    {
        // Type rows count from 0 while stored types count from 1, so a template of type 4 is
        // opened with row 3. The handler must be in place before Open is called, because that call
        // stays inside the dialog until OK is clicked.
        auto seen = answerNextModal([=](QWidget* w) {
            auto* d = qobject_cast<frmTemplate*>(w);
            d->lstTemplateType->setCurrentRow(typeRow);
            d->lstTemplateName->setCurrentRow(rowOf(d->lstTemplateName, name));
            d->cmdOK->click();
        });
        ed->submenuTemplate_Click(1);
        QVERIFY(seen->seen);
        // Also catches a name that was not in the list: rowOf then gave -1 and no template of that
        // name could be opened.
        QCOMPARE(ed->lblTemplateName->text(), name);
    }
    // Sends real key events, because text set by code does not mark the template as changed.
    // Typing starts where the caret stands: after a template is opened that is the front of the
    // body but the end of the subject, so "x" typed into the subject "s" gives "sx", while "!"
    // typed into the body "b" gives "!b".
    void typeInto(QWidget* box, const QString& text)
    {
        box->setFocus();
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, lines[i]);
        }
    }

private slots:
    void initTestCase()
    {
        // One environment serves the whole run; init reopens the database in it for each test.
        env = std::make_unique<TestEnv>();
        SetAppTitle("Harbinvale Zel");
    }
    void init()
    {
        MailFixture::openDatabase(*env);
        // Loaded before the editor opens, because the type list in the template dialog and the
        // type label show these names.
        LoadMessageTypes();
        errorsSeen.clear();
        // Other windows are left to the handlers of the single tests. An error window is recorded
        // and then closed with its own button, so that it cannot hold up the test; the record
        // makes cleanup fail.
        errorWindows = std::make_unique<ModalWatcher>([this](QWidget* w) {
            if (w->objectName() != "frmErrorMessage") return;
            errorsSeen << w->objectName();
            if (auto* ok = w->findChild<QPushButton*>("errorButton_0")) ok->click();
        });
        openEditor();
    }
    void cleanup()
    {
        if (frmMailEditor::loaded()) {
            // Without this, unloading an editor with changes would ask whether to save them, and
            // the test has no answer prepared for that.
            if (ed->mTemplate) ed->mTemplate->Dirty = false;
            Forms::unload(ed);
        }
        // Windows queued for deletion are destroyed here rather than during the next test. The
        // error watcher is still active at this point, so a failure while they go down is recorded
        // before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ed = nullptr;
        QVERIFY2(errorsSeen.isEmpty(), qPrintable(errorsSeen.join(",")));
        errorWindows.reset();
        MsgBoxScript::end();
    }
    void cleanupTestCase() { CloseSharedDatabase(); }

    void freshEditorAndEnabling()
    {
        QCOMPARE(ed->windowTitle(), QString("E-mail Templates"));
        QCOMPARE(ed->lblTemplateType->text(), QString("New"));
        QCOMPARE(ed->lblTemplateName->text(), QString("New"));
        QVERIFY(ed->tSubject->text().isEmpty() && ed->tBody->toPlainText().isEmpty());
        for (QLabel* l : ed->lblFileInfo) QVERIFY(l->isHidden());
        // Eight types, with the type number kept in each item's user data: row 7 carries 8.
        QCOMPARE(dlg()->lstTemplateType->count(), 8);
        QCOMPARE(dlg()->lstTemplateType->item(2)->text(), gMessageTypeNames[2]);
        QCOMPARE(dlg()->lstTemplateType->item(7)->data(Qt::UserRole).toInt(), 8);
        // New, Open, Save As enabled; Save, Undo, Delete, Spelling, Print not.
        const QList<int> on{1, 2, 5}, off{4, 7, 8, 10, 11};
        for (int i : on) QVERIFY2(button(i)->isEnabled(), qPrintable(QString::number(i)));
        for (int i : off) QVERIFY2(!button(i)->isEnabled(), qPrintable(QString::number(i)));
        QVERIFY(!ed->submenuTemplate[3]->isEnabled());
        QVERIFY(ed->submenuTemplate[4]->isEnabled());
        QVERIFY(!ed->RemoveAttachButton->isEnabled());

        // A second request shows the same window.
        frmMailEditor::ShowEditor();
        QCOMPARE(frmMailEditor::loaded(), ed);
        int editors = 0;
        // The comparison adds 1 for an editor and 0 for another window, so a second editor hidden
        // behind the first would raise the sum to 2.
        for (QWidget* w : Forms::loaded()) editors += w->objectName() == "frmMailEditor";
        QCOMPARE(editors, 1);
    }

    void keysMarkChanged_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("marks");
        QTest::newRow("arrow") << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << false;
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << false;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << true;
        // The mark follows from the key, not from its effect: in an empty box there is nothing to
        // remove, yet the template counts as changed.
        QTest::newRow("backspace in empty box") << int(Qt::Key_Backspace) << 0 << true;
        QTest::newRow("delete in empty box") << int(Qt::Key_Delete) << 0 << true;
        // This row sets no clipboard text, so the mark must not depend on what the clipboard
        // holds.
        QTest::newRow("ctrl+v") << int(Qt::Key_V) << int(Qt::ControlModifier) << true;
        // Alt with a letter is a menu's access key, even where no menu takes it: it types nothing.
        QTest::newRow("alt+t") << int(Qt::Key_T) << int(Qt::AltModifier) << false;
        QTest::newRow("alt+shift+t") << int(Qt::Key_T) << int(Qt::AltModifier | Qt::ShiftModifier) << false;
    }
    void keysMarkChanged()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, marks);
        for (QWidget* box : {static_cast<QWidget*>(ed->tSubject), static_cast<QWidget*>(ed->tBody)}) {
            // Cleared for each box, or the mark set through the subject would pass for one set
            // through the body.
            ed->mTemplate->Dirty = false;
            box->setFocus();
            // Kept so that a key that marks nothing can also be shown to have changed nothing.
            const QString before = box == ed->tSubject ? ed->tSubject->text() : ed->tBody->toPlainText();
            QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(ed->mTemplate->Dirty, marks);
            if (!marks)
                QCOMPARE(box == ed->tSubject ? ed->tSubject->text() : ed->tBody->toPlainText(), before);
            QCOMPARE(button(4)->isEnabled(), marks);    // Save
            QCOMPARE(button(7)->isEnabled(), marks);    // Undo
            QCOMPARE(button(11)->isEnabled(), marks);   // Print
            QCOMPARE(button(10)->isEnabled(), marks);   // Spelling
            // New and Open go the other way: their buttons are off while there are unsaved
            // changes. The menu command still runs then and asks first, as newWithUnsavedChanges
            // shows. Delete stays off in both cases because the editor holds no stored template.
            QCOMPARE(button(1)->isEnabled(), !marks);   // New
            QCOMPARE(button(2)->isEnabled(), !marks);   // Open
            QVERIFY(!button(8)->isEnabled());           // Delete
        }
        // Text set by code marks nothing.
        ed->mTemplate->Dirty = false;
        ed->tBody->setPlainText("from code");
        QVERIFY(!ed->mTemplate->Dirty);
    }

    // Edits made with the mouse change the template as much as typing does; copying does not.
    void mouseEditsMarkChanged_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("edit");   // a context-menu item's caption, or "drop"
        QTest::addColumn<bool>("marks");
        // Gives ten rows, five edits for each box. The captions keep the "&" of their access keys,
        // since the test compares them as they are written in the menu.
        for (const char* box : {"tSubject", "tBody"}) {
            QTest::addRow("%s paste", box) << box << "&Paste" << true;
            QTest::addRow("%s cut", box) << box << "Cu&t" << true;
            QTest::addRow("%s delete", box) << box << "Delete" << true;
            QTest::addRow("%s copy", box) << box << "&Copy" << false;
            QTest::addRow("%s drop", box) << box << "drop" << true;
        }
    }
    void mouseEditsMarkChanged()
    {
        QFETCH(QString, box);
        QFETCH(QString, edit);
        QFETCH(bool, marks);
        QWidget* target = ed->findChild<QWidget*>(box);
        QVERIFY(target);
        auto* body = qobject_cast<QPlainTextEdit*>(target);
        // The receiver of mouse events: a text box's viewport, a line box itself.
        QWidget* surface = body ? body->viewport() : target;
        // The two boxes have no common text interface, so these helpers pick the right call by
        // whether body is set; the rest of the test is then the same for both.
        const auto setText = [&](const QString& text) {
            if (body) body->setPlainText(text);
            else static_cast<QLineEdit*>(target)->setText(text);
        };
        const auto text = [&] { return body ? body->toPlainText() : static_cast<QLineEdit*>(target)->text(); };
        setText("old words");
        QVERIFY(!ed->mTemplate->Dirty);
        // Cut, Copy and Delete are enabled only with a selection, so it has to be in place before
        // the menu is built.
        if (body) body->selectAll();
        else static_cast<QLineEdit*>(target)->selectAll();
        // Paste is enabled only when the clipboard has text to give.
        QGuiApplication::clipboard()->setText("pasted");

        if (edit == "drop") {
            // The drag is built by hand: the enter event has to be accepted before a drop means
            // anything to the box. The events do not take over the mime data, so it stays alive
            // until both are delivered and is then deleted here.
            auto* mime = new QMimeData;
            mime->setText("dropped");
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(surface, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(surface, &drop);
            delete mime;
            QVERIFY2(text().contains("dropped"), qPrintable(text()));
        } else {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), surface->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(surface, &menuEvent);
            // The box's own menu, its items found by their captions.
            QMenu* menu = nullptr;
            // Waits until the menu is on screen, and looks only at direct children so that the
            // menu found belongs to this box.
            QTRY_VERIFY((menu = surface->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) && menu->isVisible());
            QAction* action = nullptr;
            for (QAction* a : menu->actions())
                if (a->text().section(QLatin1Char('\t'), 0, 0) == edit) action = a;
            QVERIFY(action && action->isEnabled());
            action->trigger();
            menu->close();
            // Carries out a deletion queued by closing the menu, so that no old menu stays behind
            // under the box.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Paste leaves "pasted" and Cut and Delete leave nothing, while Copy has to leave "old
            // words" untouched.
            QCOMPARE(text() != "old words", marks);
        }
        QCOMPARE(ed->mTemplate->Dirty, marks);
        QCOMPARE(button(4)->isEnabled(), marks);   // Save
    }

    // Yes to the close question saves first: when the name dialog is then cancelled, nothing
    // was saved and the editor stays open with its text.
    void closeYesThenCancelledNameKeepsTheEditor()
    {
        typeInto(ed->tBody, "unsaved draft");
        // Answers are prepared before the command and used in turn: Yes goes to the close
        // question, and the cancelled dialog follows from that Yes.
        MsgBoxScript::answer(vbYes);
        auto seen = answerTemplateDialog(-1, QString(), false);
        ed->submenuTemplate_Click(11);
        QVERIFY(seen->seen);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Changes have been made.  Do you wish to save them?"));
        QVERIFY(frmMailEditor::loaded());
        QVERIFY(ed->isVisible());
        QCOMPARE(ed->tBody->toPlainText(), QString("unsaved draft"));
        // Still marked as changed, so the next attempt to close asks again instead of dropping the
        // draft.
        QVERIFY(ed->mTemplate->Dirty);

        // Saved under a name, the same close goes through.
        MsgBoxScript::answer(vbYes);
        seen = answerTemplateDialog(2, "Kept draft");
        // This time the window itself is closed instead of using the menu, so both ways out are
        // shown to go through the same question.
        ed->close();
        QVERIFY(seen->seen);
        QVERIFY(!frmMailEditor::loaded());
        QCOMPARE(value("SELECT Body FROM tblMailMessages WHERE Template = 'Kept draft'").toString(), QString("unsaved draft"));
    }

    // A DEFAULT template is never written over: Save names a new template instead, from the
    // toolbar as from the close question.
    void saveOnDefaultSavesACopy()
    {
        // Read before anything is edited; the later comparisons against it show that DEFAULT was
        // left alone.
        const QString stored = typed("SELECT Body FROM tblMailMessages WHERE Type = 4 AND Template = 'DEFAULT'");
        const int before = value("SELECT Count(*) FROM tblMailMessages").toInt();
        openTemplate(3, "DEFAULT");
        // The caret stands at the front of a freshly opened body, so the copy is expected to hold
        // "mine " followed by the stored text.
        typeInto(ed->tBody, "mine ");
        auto seen = answerNextModal([](QWidget* w) {
            auto* d = qobject_cast<frmTemplate*>(w);
            QCOMPARE(d->windowTitle(), QString("New Template"));
            d->txtTemplateName->setText("My version");
            d->cmdOK->click();
        });
        QVERIFY(button(4)->isEnabled());
        // Goes through the toolbar action, not the menu handler that the other tests call.
        button(4)->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(typed("SELECT Body FROM tblMailMessages WHERE Type = 4 AND Template = 'DEFAULT'"), stored);
        QCOMPARE(typed("SELECT Body FROM tblMailMessages WHERE Template = 'My version'"), "mine " + stored);
        // Exactly one record more: the copy was added and nothing was replaced.
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages").toInt(), before + 1);
        QCOMPARE(ed->lblTemplateName->text(), QString("My version"));
        QVERIFY(!ed->mTemplate->Dirty);

        // The close question's Yes on a changed DEFAULT asks for a name too; cancelling it keeps
        // the editor open and DEFAULT as it was.
        openTemplate(3, "DEFAULT");
        typeInto(ed->tSubject, "x");
        MsgBoxScript::answer(vbYes);
        seen = answerTemplateDialog(-1, QString(), false);
        ed->close();
        QVERIFY(seen->seen);
        QVERIFY(frmMailEditor::loaded());
        QCOMPARE(typed("SELECT Body FROM tblMailMessages WHERE Type = 4 AND Template = 'DEFAULT'"), stored);
        // The count is still that of the first copy, so the cancelled name dialog added no record.
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages").toInt(), before + 1);
    }

    void subjectTypingStopsAtItsSize()
    {
        typeInto(ed->tSubject, QString(80, 'x'));
        // The box takes 75 characters; the last five of the 80 typed are dropped without a
        // message.
        QCOMPARE(ed->tSubject->text().size(), 75);
    }

    void saveNewThenSaveAsCopyThenSave()
    {
        typeInto(ed->tSubject, "Hello <<RecipWebmaster>>");
        typeInto(ed->tBody, "Line one\nLine two");
        // Save has no name for a new template, so it opens the dialog in its Add form, where a
        // name box stands in the place of the name list.
        auto seen = answerNextModal([](QWidget* w) {
            auto* d = qobject_cast<frmTemplate*>(w);
            QCOMPARE(d->windowTitle(), QString("New Template"));
            QVERIFY(d->txtTemplateName->isVisible() && !d->lstTemplateName->isVisible());
            QCOMPARE(d->lblTemplateName->text(), QString("Enter a new template name:"));
            d->lstTemplateType->setCurrentRow(2);
            d->txtTemplateName->setText("Spring offer");
            d->cmdOK->click();
        });
        ed->submenuTemplate_Click(3);
        QVERIFY(seen->seen);
        QCOMPARE(count("Spring offer"), 1);
        const int id = value("SELECT MessageID FROM tblMailMessages WHERE Template = 'Spring offer'").toInt();
        QCOMPARE(value("SELECT Type FROM tblMailMessages WHERE MessageID = " + QString::number(id)).toInt(), 3);
        // The editor separates lines with a single line feed, but the record is stored with CR LF.
        QCOMPARE(value("SELECT Body FROM tblMailMessages WHERE MessageID = " + QString::number(id)).toString(),
                 QString("Line one\r\nLine two"));
        QListWidget* names = dlg()->lstTemplateName;
        QCOMPARE(names->currentItem()->text(), QString("Spring offer"));
        QCOMPARE(names->currentItem()->data(Qt::UserRole).toInt(), id);
        // The editor's own index and the dialog's list row point at the same template after a
        // save; later commands rely on the two agreeing.
        QCOMPARE(ed->mTemplateIndex, names->currentRow());
        QCOMPARE(ed->lblTemplateType->text(), gMessageTypeNames[2]);
        QCOMPARE(ed->lblTemplateName->text(), QString("Spring offer"));
        QVERIFY(!ed->mTemplate->Dirty);
        QVERIFY(button(8)->isEnabled());   // Delete

        // Save As under a new name: a second record, and the editor goes on with the copy.
        seen = answerTemplateDialog(-1, "Spring copy");
        ed->submenuTemplate_Click(4);
        QVERIFY(seen->seen);
        const int copy = value("SELECT MessageID FROM tblMailMessages WHERE Template = 'Spring copy'").toInt();
        QVERIFY(copy > id);
        // Saving left the caret at the end of the text, so this is added behind "Line two".
        typeInto(ed->tBody, " more");
        // No dialog is prepared for this Save: the copy has a record and is not DEFAULT, so it is
        // written in place.
        ed->submenuTemplate_Click(3);
        QVERIFY(value("SELECT Body FROM tblMailMessages WHERE MessageID = " + QString::number(copy)).toString().endsWith("more"));
        QCOMPARE(value("SELECT Body FROM tblMailMessages WHERE MessageID = " + QString::number(id)).toString(),
                 QString("Line one\r\nLine two"));
        // The one template of type 3 that comes with the database, plus the offer and its copy.
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages WHERE Type = 3").toInt(), 3);
    }

    void saveAsOntoAnExistingName()
    {
        const int old = addTemplate(3, "Summer", "old subject", "old body");
        addTemplate(3, "Autumn", "a", "b");
        openTemplate(2, "Autumn");
        typeInto(ed->tSubject, " changed");

        // Yes writes over the template of that name; its name stays once in the list.
        MsgBoxScript::answer(vbYes);
        // Typed in lower case on purpose: names are matched without regard to case, so this meets
        // the stored "Summer".
        auto seen = answerTemplateDialog(-1, "summer");
        ed->submenuTemplate_Click(4);
        QVERIFY(seen->seen);
        QCOMPARE(MsgBoxScript::last().prompt, QString("This template name already exists.\r\nDo you want to replace it?"));
        // Looked up by the old MessageID, which shows that the existing record was rewritten and
        // not deleted and added again. The subject "a" of Autumn with " changed" typed behind it
        // is what arrives there.
        QCOMPARE(value("SELECT Subject FROM tblMailMessages WHERE MessageID = " + QString::number(old)).toString(),
                 QString("a changed"));
        QCOMPARE(value("SELECT Subject FROM tblMailMessages WHERE Template = 'Autumn'").toString(), QString("a"));
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages WHERE Type = 3").toInt(), 3);
        // MatchFixedString ignores case, so a second entry spelled "summer" would be counted too.
        QCOMPARE(dlg()->lstTemplateName->findItems("Summer", Qt::MatchFixedString).size(), 1);
        QCOMPARE(dlg()->lstTemplateName->currentItem()->data(Qt::UserRole).toInt(), old);

        // No proposes the name again; DEFAULT typed there is refused and asked again; an empty
        // answer saves nothing and the template stays the stored one it was.
        MsgBoxScript::clearRecords();
        MsgBoxScript::answer(vbNo);
        MsgBoxScript::answerInput(" Default ");
        MsgBoxScript::answer(vbOK);
        MsgBoxScript::answerInput("");
        seen = answerTemplateDialog(-1, "Autumn");
        ed->submenuTemplate_Click(4);
        QVERIFY(seen->seen);
        const auto rec = MsgBoxScript::records();
        // The four are the replace question, the first name box, the refusal of DEFAULT and the
        // second name box.
        QCOMPARE(rec.size(), 4);
        QVERIFY(rec[1].isInput);
        QCOMPARE(rec[1].prompt, QString("Enter a name for this new template:"));
        QCOMPARE(rec[1].title, QString("Save E-Mail Template As"));
        QCOMPARE(rec[1].defaultText, QString("Autumn"));
        QCOMPARE(rec[2].prompt, QString("You cannot overwrite the Default template."));
        QCOMPARE(rec[2].buttons, int(vbCritical));
        // The second box offers the refused text as it was typed, spaces included, although the
        // check for DEFAULT ignored spaces and case.
        QCOMPARE(rec[3].defaultText, QString(" Default "));
        // An empty mode means the editor is not in the middle of adding. The Save below depends on
        // it: it rewrites the stored record, and the count stays at 3.
        QCOMPARE(ed->mTemplate->EditMode, QString());
        QCOMPARE(ed->lblTemplateName->text(), QString("summer"));
        typeInto(ed->tBody, "!");
        ed->submenuTemplate_Click(3);
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages WHERE Type = 3").toInt(), 3);
        QVERIFY(value("SELECT Body FROM tblMailMessages WHERE MessageID = " + QString::number(old)).toString().startsWith("!"));
    }

    // Dialogs that end without saving, after another type or name was picked, leave the editor
    // on the template it shows: the next Save writes that template in place.
    void abandonedDialogsKeepTheShownTemplate()
    {
        const int mine = addTemplate(3, "Mine", "s", "b");
        addTemplate(5, "Other", "o", "o");
        openTemplate(2, "Mine");
        // Open cancelled after choosing type 5 and its name.
        auto seen = answerTemplateDialog(4, QString(), false, 0);
        ed->submenuTemplate_Click(1);
        QVERIFY(seen->seen);
        QCOMPARE(ed->lblTemplateName->text(), QString("Mine"));
        // Save As cancelled after choosing type 5.
        seen = answerTemplateDialog(4, "Elsewhere", false);
        ed->submenuTemplate_Click(4);
        QVERIFY(seen->seen);
        // Save As whose name is then given up (input box cancelled) after a type change.
        MsgBoxScript::answer(vbNo);
        MsgBoxScript::answerInput("");
        seen = answerTemplateDialog(4, "Other");
        ed->submenuTemplate_Click(4);
        QVERIFY(seen->seen);
        QCOMPARE(ed->lblTemplateType->text(), gMessageTypeNames[2]);
        QCOMPARE(ed->lblTemplateName->text(), QString("Mine"));
        // The dialog's lists are kept between calls, so they must be back on type row 2 and
        // "Mine"; left on type 5 they would no longer match the template in the editor.
        QCOMPARE(dlg()->lstTemplateType->currentRow(), 2);
        QCOMPARE(dlg()->lstTemplateName->currentItem()->text(), QString("Mine"));

        typeInto(ed->tSubject, "x");
        ed->submenuTemplate_Click(3);
        QCOMPARE(value("SELECT Subject FROM tblMailMessages WHERE MessageID = " + QString::number(mine)).toString(), QString("sx"));
        QCOMPARE(value("SELECT Type FROM tblMailMessages WHERE MessageID = " + QString::number(mine)).toInt(), 3);
        QCOMPARE(value("SELECT Subject FROM tblMailMessages WHERE Template = 'Other'").toString(), QString("o"));
        // Eight templates come with the database and two were added here, so none of the abandoned
        // dialogs stored anything.
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages").toInt(), 10);

        // New leaves no name selected: nothing stored can be deleted or undone into the new one.
        ed->submenuTemplate_Click(0);
        QVERIFY(dlg()->lstTemplateName->selectedItems().isEmpty());
        QVERIFY(!button(8)->isEnabled());
        typeInto(ed->tBody, "draft");
        MsgBoxScript::answer(vbYes);
        // Undo on a template that was never stored empties it. With a name still selected in the
        // list, there would be a stored template to bring back instead.
        ed->submenuEdit_Click(3);
        QVERIFY(ed->tBody->toPlainText().isEmpty());
        QCOMPARE(ed->lblTemplateName->text(), QString("New"));
    }

    void deleteTemplate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("DEFAULT") << "DEFAULT" << true;
        // A record of its own whose name differs from DEFAULT in case and trailing spaces; it is
        // refused all the same.
        QTest::newRow("default with trailing spaces") << "default  " << true;
        QTest::newRow("ordinary") << "Winter" << false;
    }
    void deleteTemplate()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        // DEFAULT comes with the database, so only the other names have to be added.
        if (name != "DEFAULT") addTemplate(4, name, "s", "b");
        const int before = value("SELECT Count(*) FROM tblMailMessages").toInt();
        openTemplate(3, name);
        // The button is on even for DEFAULT; the refusal comes from the command, not from a
        // disabled button.
        QVERIFY(button(8)->isEnabled());
        // One box appears either way: a refusal that takes OK, or the question that takes Yes.
        MsgBoxScript::answer(refused ? vbOK : vbYes);
        ed->submenuTemplate_Click(6);
        if (refused) {
            QCOMPARE(MsgBoxScript::last().prompt, QString("You cannot delete the Default template."));
            QCOMPARE(MsgBoxScript::last().buttons, int(vbCritical));
            QCOMPARE(value("SELECT Count(*) FROM tblMailMessages").toInt(), before);
            QCOMPARE(ed->lblTemplateName->text(), name);
            return;
        }
        QCOMPARE(MsgBoxScript::last().prompt, QString("Are you sure you wish to delete this e-mail template?"));
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages").toInt(), before - 1);
        // The name is gone from the dialog's list as well as from the table, and the editor goes
        // on with a new, empty template.
        QCOMPARE(rowOf(dlg()->lstTemplateName, name), -1);
        QCOMPARE(ed->lblTemplateName->text(), QString("New"));
        QVERIFY(ed->tSubject->text().isEmpty());
        QVERIFY(!button(8)->isEnabled());
    }

    void newWithUnsavedChanges()
    {
        typeInto(ed->tBody, "draft");
        // Cancel stops the command itself: the draft stays in the box and stays marked as changed.
        MsgBoxScript::answer(vbCancel);
        ed->submenuTemplate_Click(0);
        QCOMPARE(ed->tBody->toPlainText(), QString("draft"));
        QVERIFY(ed->mTemplate->Dirty);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Changes have been made.  Do you wish to save them?"));

        // Yes on a new template asks for a name; cancelling that still starts the new template.
        MsgBoxScript::answer(vbYes);
        // Unlike the close question, where a cancelled name keeps the draft in the editor, this
        // ends with an empty template and nothing stored.
        auto seen = answerTemplateDialog(0, "never", false);
        ed->submenuTemplate_Click(0);
        QVERIFY(seen->seen);
        QVERIFY(ed->tBody->toPlainText().isEmpty());
        QVERIFY(!ed->mTemplate->Dirty);
        QCOMPARE(count("never"), 0);

        typeInto(ed->tBody, "again");
        // No drops the draft without asking for a name.
        MsgBoxScript::answer(vbNo);
        ed->submenuTemplate_Click(0);
        QVERIFY(ed->tBody->toPlainText().isEmpty());
    }

    void undoRestoresTheStoredTemplate()
    {
        // The attached file does not have to exist, since the panel shows the stored path in any
        // case. The CR LF in the body comes back as one line feed when it is loaded.
        addTemplate(2, "Follow", "stored subject", "stored\r\nbody", "/nowhere/file.txt");
        openTemplate(1, "Follow");
        QCOMPARE(ed->tBody->toPlainText(), QString("stored\nbody"));
        typeInto(ed->tSubject, " edited");
        ed->submenuEdit_Click(1);   // remove the attachment
        QVERIFY(ed->lblFileInfo[0]->text().isEmpty());
        MsgBoxScript::answer(vbYes);
        // Undo reads the stored record again, so it brings back the subject and the attachment
        // together, although they were changed in different ways.
        ed->submenuEdit_Click(3);
        QCOMPARE(MsgBoxScript::last().prompt, QString("This will Undo all changes since your last save.\r\n\r\n Do you wish to Undo all changes?"));
        QCOMPARE(ed->tSubject->text(), QString("stored subject"));
        QCOMPARE(ed->lblFileInfo[0]->text(), QString("/nowhere/file.txt"));
        // The reloaded template counts as unchanged, which turns Save and Undo off again.
        QVERIFY(!button(4)->isEnabled() && !button(7)->isEnabled());
    }

    void attachmentPanel()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/banner.txt";
        {
            // The block closes the file before its time is set. With the writing still open, the
            // final flush could replace that time.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(2048, 'x'));
        }
        // Chosen to show the format: 15:07:09 becomes "3:7:9 PM" without leading zeros, while the
        // day is written "05".
        const QDateTime when(QDate(2002, 3, 5), QTime(15, 7, 9));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        // Cancelling the file dialog changes nothing.
        auto seen = answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        ed->submenuEdit_Click(0);
        QVERIFY(seen->seen);
        QVERIFY(!ed->mTemplate->Dirty);
        QVERIFY(ed->lblFileInfo[0]->isHidden());

        seen = answerNextModal([path](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            QCOMPARE(fd->windowTitle(), QString("Attach File"));
            fd->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class and still runs the file dialog's own version.
            static_cast<QDialog*>(fd)->accept();
        });
        ed->submenuEdit_Click(0);
        QVERIFY(seen->seen);
        QCOMPARE(ed->lblFileInfo[0]->text(), path);
        QCOMPARE(ed->lblFileInfo[1]->text(), FormatByteSize(2048));
        QCOMPARE(ed->lblFileInfo[2]->text(), QString("March 05, 2002 3:7:9 PM"));
        for (int i = 0; i < 3; ++i) QVERIFY(!ed->lblFileInfo[i]->isHidden() && !ed->lblFileLabels[i]->isHidden());
        QCOMPARE(ed->mTemplate->AttachedFile, path);
        QVERIFY(ed->mTemplate->Dirty);
        QVERIFY(ed->RemoveAttachButton->isEnabled());

        // The file is gone when the panel is next refreshed.
        QVERIFY(QFile::remove(path));
        // Reads the file's details again for the path already stored. The size label now carries
        // the message in red, and the date with its caption is hidden because there is nothing to
        // show.
        ed->GetFileInfo();
        QCOMPARE(ed->lblFileInfo[1]->text(), QString("The above file was not found in the location specified."));
        QCOMPARE(ed->lblFileInfo[1]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(ed->lblFileLabels[2]->isHidden() && ed->lblFileInfo[2]->isHidden());

        ed->submenuEdit_Click(1);
        QVERIFY(ed->mTemplate->AttachedFile.isEmpty());
        for (QLabel* l : ed->lblFileInfo) QVERIFY(l->isHidden());
        // With nothing attached, Remove changes nothing, not even the changed flag.
        ed->mTemplate->Dirty = false;
        ed->submenuEdit_Click(1);
        QVERIFY(!ed->mTemplate->Dirty);
    }

    void insertTag_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("sel");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        const QString G = "<<RecipWebmaster>>";
        // The tag is 18 characters long. Put in at 5 with one space behind it, it leaves the caret
        // at 5 + 18 + 1 = 24.
        QTest::newRow("behind a space") << "Dear " << 5 << 0 << "Dear " + G + " " << 24;
        QTest::newRow("behind a comma") << "Dear," << 5 << 0 << "Dear, " + G + " " << 24;
        // The selected word is replaced, and the space already behind it serves for the tag, so no
        // second one is added: the caret stands at 3 + 18 = 21.
        QTest::newRow("selection") << "Hi NAME there" << 3 << 4 << "Hi " + G + " there" << 21;
        QTest::newRow("selection behind a comma") << "Hi,NAME there" << 3 << 4 << "Hi, " + G + " there" << 21;
        // Positions count CR and LF separately, so the second line starts at 7 and the caret ends
        // at 7 + 18 + 1 = 26. No space is put in front of a tag that begins a line.
        QTest::newRow("start of second line") << "Hello\r\n" << 7 << 0 << "Hello\r\n" + G + " " << 26;
        // The two spaces behind the caret are reduced to one.
        QTest::newRow("start of text") << "  Regards" << 0 << 0 << G + " Regards" << 18;
        // The three spaces in front of the caret shrink to one, and the tag gets its own space
        // before the line break.
        QTest::newRow("three spaces at line end") << "Dear   \r\nBye" << 7 << 0 << "Dear " + G + " \r\nBye" << 26;
    }
    void insertTag()
    {
        QFETCH(QString, before);
        QFETCH(int, pos);
        QFETCH(int, sel);
        QFETCH(QString, after);
        QFETCH(int, caret);
        const auto ins = MailEditorText::insertTag(before, pos, sel, "<<RecipWebmaster>>");
        QCOMPARE(ins.text, after);
        QCOMPARE(ins.caret, caret);
    }

    void fieldTagButtonInsertsIntoTheLastBox()
    {
        frmFieldTags* picker = ed->fieldTagPicker();
        auto* grid = picker->findChild<QTableView*>("FieldTagGrid");
        QVERIFY(grid);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("<<RecipWebmaster>>"));

        // Body, caret at the start of its second line.
        ed->tBody->setPlainText("Hello\n");
        ed->tBody->setFocus();
        ed->tBody->moveCursor(QTextCursor::End);
        // TagButton_0 inserts the current row's tag, and TagButton_1 closes the picker without
        // inserting. The picker starts on its first row, so this gives <<RecipWebmaster>>.
        auto seen = answerNextModal([](QWidget* w) { w->findChild<QPushButton*>("TagButton_0")->click(); });
        ed->FieldTagButton->click();
        QVERIFY(seen->seen);
        QCOMPARE(seen->name, QString("frmFieldTags"));
        QCOMPARE(ed->tBody->toPlainText(), QString("Hello\n<<RecipWebmaster>> "));
        // In the body a line break is one character: 6 for "Hello" and its break, 18 for the tag
        // and 1 for the space make 25. The same insertion counted with CR LF ends at 26.
        QCOMPARE(ed->tBody->textCursor().position(), 25);
        QVERIFY(ed->mTemplate->Dirty);

        // The subject, with another row picked by a double-click.
        ed->tSubject->setText("Hi");
        ed->tSubject->setFocus();
        // Moves the caret to the end without selecting; with a selection the tag would replace
        // "Hi".
        ed->tSubject->end(false);
        seen = answerNextModal([](QWidget* w) {
            auto* g = w->findChild<QTableView*>("FieldTagGrid");
            g->setCurrentIndex(g->model()->index(2, 0));
            // The signal is sent directly, so the row has to be made current first: the tag is
            // taken from the current row.
            emit g->doubleClicked(g->currentIndex());
        });
        ed->FieldTagButton->click();
        QVERIFY(seen->seen);
        QCOMPARE(ed->tSubject->text(), QString("Hi <<RecipSiteTitle>> "));

        // Close inserts nothing and the next insertion goes to the body.
        ed->tSubject->setFocus();
        ed->mTemplate->Dirty = false;
        seen = answerNextModal([](QWidget* w) { w->findChild<QPushButton*>("TagButton_1")->click(); });
        ed->FieldTagButton->click();
        QVERIFY(seen->seen && !picker->bSelected);
        QCOMPARE(ed->tSubject->text(), QString("Hi <<RecipSiteTitle>> "));
        QVERIFY(!ed->mTemplate->Dirty);
        // Closing the picker also forgets the box that had the focus, so the subject is no longer
        // the target of the next insertion.
        QVERIFY(!ed->mLastFocus);
        // Set by hand in place of a click on Insert. ProcessTag then takes the tag of the row
        // still current in the picker, the third one from the double-click above.
        picker->bSelected = true;
        ed->ProcessTag();   // no box lost the focus since: the body
        QCOMPARE(ed->tSubject->text(), QString("Hi <<RecipSiteTitle>> "));
        QVERIFY(ed->tBody->toPlainText().contains("<<RecipSiteTitle>>"));
    }

    void pickerReadsByBookmark()
    {
        // A Null in the table has to arrive in the grid as an empty string, which is checked on
        // the second row below.
        MailFixture::exec("UPDATE tblTagList SET Description = Null WHERE ID = 2");
        frmFieldTags picker;
        UnboundRowBuffer forward(40);
        // An empty bookmark means reading from the first row. The buffer has room for 40 rows, and
        // RowCount tells how many were filled, here the whole table.
        picker.FieldTagGrid_UnboundReadData(forward, QVariant(), false);
        const int all = value("SELECT Count(*) FROM tblTagList").toInt();
        QCOMPARE(forward.RowCount, all);
        QCOMPARE(forward.Value[1][1].toString(), QString());
        // Backwards from the tenth row: the rows before it, nearest first.
        UnboundRowBuffer back(4);
        picker.FieldTagGrid_UnboundReadData(back, forward.Bookmark[9], true);
        QCOMPARE(back.RowCount, 4);
        // Starting before index 9, the four rows are 8, 7, 6 and 5 of the forward reading.
        for (int i = 0; i < 4; ++i) QCOMPARE(back.Value[i][0], forward.Value[8 - i][0]);
        UnboundRowBuffer start(5);
        picker.FieldTagGrid_UnboundReadData(start, forward.Bookmark[1], true);
        // Only one row lies before the second, so one is filled although five were asked for.
        QCOMPARE(start.RowCount, 1);

        // An empty tag list offers nothing; Insert still says a tag was picked, with no text.
        MailFixture::exec("DELETE FROM tblTagList");
        // A new picker, because the first one was created while the table still had its rows.
        frmFieldTags empty;
        QCOMPARE(empty.FieldTagGrid->model()->rowCount(), 0);
        empty.TagButton_Click(0);
        QVERIFY(empty.bSelected);
        QVERIFY(empty.CurrentTag().isEmpty());
        empty.TagButton_Click(1);
        QVERIFY(!empty.bSelected);
    }

    void nameDialogRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << "" << "You must enter a Template Name.";
        QTest::newRow("DEFAULT") << "DEFAULT" << "You cannot overwrite the Default template.";
        QTest::newRow("mixed case, spaces around") << "  deFault " << "You cannot overwrite the Default template.";
        // The name as a whole is compared, so one that merely starts with DEFAULT is allowed.
        QTest::newRow("begins with DEFAULT") << "DEFAULT 2" << "";
        QTest::newRow("spaces only") << "   " << "";
    }
    void nameDialogRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        frmTemplate* d = dlg();
        // Set before the dialog is shown, since the mode decides its title and whether a name is
        // typed or picked from the list.
        d->sMode = "Add";
        QString shownTitle;
        // Capturing by reference works here because the handler runs inside d->exec(), while these
        // variables still exist.
        auto seen = answerNextModal([&](QWidget* w) {
            shownTitle = w->windowTitle();
            d->txtTemplateName->setText(name);
            // Prepared for accepted names too; the zero count further down shows that no box used
            // it.
            MsgBoxScript::answer(vbOK);
            d->cmdOK->click();
            // A refused name leaves the dialog open, and exec() would not return. Cancel ends it,
            // and bCancel then tells the two outcomes apart.
            if (d->isVisible()) d->cmdCancel->click();
        });
        d->exec();
        QVERIFY(seen->seen);
        QCOMPARE(shownTitle, QString("New Template"));
        if (refusal.isEmpty()) {
            QVERIFY(!d->bCancel);
            QCOMPARE(MsgBoxScript::count(), 0);
        } else {
            QVERIFY(d->bCancel);
            QCOMPARE(MsgBoxScript::last().prompt, refusal);
        }
    }

    void openDialogNeedsAName()
    {
        frmTemplate* d = dlg();
        d->sMode = "Open";
        int firstShowingRows = -1;
        auto seen = answerNextModal([&](QWidget*) {
            // Read before the handler touches the lists: the first name must already be selected
            // when the dialog opens.
            firstShowingRows = d->lstTemplateName->currentRow();
            d->lstTemplateType->setCurrentRow(6);   // a type without templates but its DEFAULT
            // Removed while the dialog is open, so that choosing type 8 next finds an empty name
            // list. The list is read from the table when the type changes.
            MailFixture::exec("DELETE FROM tblMailMessages WHERE Type = 8");
            d->lstTemplateType->setCurrentRow(7);
            QCOMPARE(d->lstTemplateName->count(), 0);
            QVERIFY(d->txtTemplateName->text().isEmpty());
            MsgBoxScript::answer(vbOK);
            d->cmdOK->click();
            QCOMPARE(MsgBoxScript::last().prompt, QString("You must select a Template Name."));
            QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
            // The refusal left the dialog open, so the test can go on to type 1. A double-click on
            // a name then acts as OK and ends the dialog.
            d->lstTemplateType->setCurrentRow(0);
            emit d->lstTemplateName->itemDoubleClicked(d->lstTemplateName->item(0));
        });
        d->exec();
        QVERIFY(seen->seen);
        QCOMPARE(firstShowingRows, 0);
        QCOMPARE(d->windowTitle(), QString("Open Template"));
        QVERIFY(!d->bCancel);
        QCOMPARE(d->lstTemplateName->currentItem()->text(), QString("DEFAULT"));
    }

    void spellingMarksChanged()
    {
        // Both texts are set by code, which marks nothing, so the change mark below can come only
        // from the correction.
        ed->tSubject->setText("Helo");
        ed->tBody->setPlainText("Fine words.");
        MsgBoxScript::answer(vbOK);
        auto seen = answerNextModal([](QWidget* w) { w->findChild<QPushButton*>("cmdChange")->click(); });
        ed->submenuEdit_Click(4);
        QVERIFY(seen->seen);
        QCOMPARE(seen->name, QString("SpellingDialog"));
        // The replacement comes from the dictionary's suggestions, so the test asks only that the
        // word has changed.
        QVERIFY(ed->tSubject->text() != "Helo");
        QVERIFY(ed->mTemplate->Dirty);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Spell checking complete."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
    }


    void printsHeadingAndWrappedBody()
    {
        QTemporaryDir dir;
        // The Print command uses this same printer, so the output format and file chosen here
        // apply to it.
        QPrinter* printer = SharedPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        QStringList lines;
        // The number is padded to three digits and joined to "Line", as in "Line001", so each body
        // line holds exactly one word that starts with "Line" and can be counted by it.
        for (int i = 1; i <= 200; ++i) lines << QString("Line%1 of the body").arg(i, 3, 10, QChar('0'));
        // Put in as the second line, so its two printed rows fall on the first page among ordinary
        // lines.
        lines.insert(1, QString("Longword ").repeated(15).trimmed());   // 134 characters: two printed lines
        addTemplate(1, "Printed", "Printed subject", lines.join("\r\n"));
        openTemplate(0, "Printed");
        SetPrintFile(dir.path() + "/long.pdf");
        ed->submenuTemplate_Click(8);
        const QList<PdfWord> words = pdfWords(dir.path() + "/long.pdf");
        QVERIFY(!words.isEmpty());
        // Taken in points, the unit pdftotext reports, so the positions can be compared directly.
        const double margin = printer->pageLayout().paintRect(QPageLayout::Point).left();
        int pages = 0, headings = 0, bodyLines = 0, longwordRows = 0;
        QSet<double> longwordY;
        double labelX = -1;
        for (const PdfWord& w : words) {
            pages = qMax(pages, w.page);
            if (w.text == "Name:") ++headings;
            if (w.text == "Template") { labelX = w.x; QCOMPARE(w.page, 1); }
            if (w.text.startsWith("Line")) {
                ++bodyLines;
                // The text column starts 54 points, three quarters of an inch, inside the
                // printable area; 0.6 allows for rounding.
                QVERIFY2(qAbs(w.x - (margin + 54)) < 0.6, qPrintable(QString::number(w.x)));
            }
            // The 15 words share as many heights as they fill printed rows, so the size of this
            // set is the number of rows after wrapping.
            if (w.text == "Longword") longwordY.insert(w.y);
        }
        longwordRows = int(longwordY.size());
        // The heading stands on the first page alone, although the body runs over at least three.
        QCOMPARE(headings, 1);
        QVERIFY(qAbs(labelX - (margin + 54)) < 0.6);
        QCOMPARE(bodyLines, 200);
        QVERIFY(pages >= 3);
        // Later pages begin at the top of the printable area.
        double topOfPage2 = 1e9;
        for (const PdfWord& w : words)
            if (w.page == 2) topOfPage2 = qMin(topOfPage2, w.y);
        // Twelve points is about one line of text: the first row must stand there with no room
        // left for a heading. A second page without words would keep 1e9 and fail.
        QVERIFY(topOfPage2 < printer->pageLayout().paintRect(QPageLayout::Point).top() + 12);
        QCOMPARE(longwordRows, 2);
        // The value column beside the labels starts two inches in.
        for (const PdfWord& w : words)
            if (w.text == "Printed" && w.page == 1 && w.y < 120) QVERIFY(qAbs(w.x - (margin + 144)) < 0.6);
    }

    void printsAnEmptyBodyOnOnePageEachTime()
    {
        QTemporaryDir dir;
        QPrinter* printer = SharedPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        addTemplate(6, "Short", "Thanks", "");
        openTemplate(5, "Short");
        // Printed twice in a row, so that a page count or position left over from the first run
        // would show up in the second.
        for (const QString name : {"first.pdf", "second.pdf"}) {
            SetPrintFile(dir.path() + "/" + name);
            ed->submenuTemplate_Click(8);
        }
        for (const QString name : {"first.pdf", "second.pdf"}) {
            const QList<PdfWord> words = pdfWords(dir.path() + "/" + name);
            QStringList texts;
            int pages = 0;
            QList<PdfWord> inOrder = words;
            // pdftotext may list words by text block, so they are put in reading order, by height
            // first and then from left to right, before they are joined.
            std::sort(inOrder.begin(), inOrder.end(), [](const PdfWord& a, const PdfWord& b) {
                return std::pair(a.y, a.x) < std::pair(b.y, b.x);
            });
            for (const PdfWord& w : inOrder) { texts << w.text; pages = qMax(pages, w.page); }
            QCOMPARE(pages, 1);
            // Nothing follows "Last Modified:" because addTemplate stores no date, and nothing
            // follows the subject because the body is empty.
            QCOMPARE(texts.join(' '), QString("Template Name: Short Last Modified: Subject: Thanks"));
        }
    }

    void closeQuestion()
    {
        typeInto(ed->tBody, "keep me");
        MsgBoxScript::answer(vbCancel);
        ed->submenuTemplate_Click(11);
        QVERIFY(frmMailEditor::loaded());
        QVERIFY(ed->isVisible());
        QCOMPARE(ed->tBody->toPlainText(), QString("keep me"));
        // A QPointer turns null when its object is destroyed, so it can show later that the dialog
        // went away together with the editor.
        QPointer<frmTemplate> dialog = dlg();
        MsgBoxScript::answer(vbNo);
        ed->close();
        QVERIFY(!frmMailEditor::loaded());
        // Closing only queues the deletion; it has to be carried out here before the two checks
        // that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QVERIFY(!Forms::find("frmFieldTags"));
        // Loading again starts afresh.
        openEditor();
        QVERIFY(ed->tBody->toPlainText().isEmpty());
        QCOMPARE(ed->lblTemplateName->text(), QString("New"));
    }

    void resizeKeepsTheLayout()
    {
        QWidget* client = ed->centralWidget();
        // Far below the smallest size. The window has to stop at 7710 by 5175 twips, which at 96
        // dots per inch and 15 twips to the pixel is 514 by 345 pixels; one pixel is allowed for
        // rounding.
        ed->resize(50, 50);
        QTRY_VERIFY(client->width() >= twipsToPixelsX(7710) - 1);
        QTRY_VERIFY(client->height() >= twipsToPixelsY(5175) - 1);
        const int bodyHeight = ed->tBody->height();
        const int attachTop = ed->AttachButton->y();
        ed->resize(ed->width() + 200, ed->height() + 150);
        // The layout follows once the resize has been delivered, hence the waiting checks. The
        // body takes up the whole 150 pixels of added height, and the attachment controls below it
        // move down by the same amount.
        QTRY_VERIFY(qAbs(ed->tBody->height() - bodyHeight - 150) <= 1);
        QTRY_VERIFY(qAbs(ed->AttachButton->y() - attachTop - 150) <= 1);
        QCOMPARE(ed->FileAttachmentInfo->y() + ed->FileAttachmentInfo->height() <= client->height() + 1, true);
        // The 200 pixels of added width have to reach the toolbar, which spans the window from
        // edge to edge.
        QCOMPARE(ed->TopToolbar->width(), client->width());
    }
};

QTEST_MAIN(TestMailEditor)
#include "tst_maileditor.moc"
