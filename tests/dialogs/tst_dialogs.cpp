// The shared dialogs: open and save answered as a user would, cancel handling, the spelling
// check with its dialog and the help window.
#include "ModalAnswers.h"
#include "TestEnv.h"

#include "platform/ErrObject.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/dialogs/SpellChecker.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>

namespace {
// Returns the lines that are not empty. A file that cannot be opened and an empty file both give
// an empty list, so a caller that must tell them apart checks for the file as well.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}

// Modal dialogs block the call that opens them, so each test sets up a ModalWatcher first; its
// function works the dialog while the call waits. What the function notes is compared after the
// call has returned.
class tst_dialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDialog_data();
    void fileDialog();
    void cancel_data();
    void cancel();
    void saveRefusesMissingFolder();
    void printSetupCancel();
    void noSystemPrinterPrintsToPdf();
    void spellingNothingUnknown_data();
    void spellingNothingUnknown();
    void spellingAnswers_data();
    void spellingAnswers();
    void spellingAddToUserList();
    void helpTopicLinkAndBack();
    void helpWindowKeptOnScreen_data();
    void helpWindowKeptOnScreen();

private:
    // Lives as long as the test object, since every test uses its home folder.
    std::unique_ptr<TestEnv> m_env;
    // Paths of two user word lists. initTestCase only builds the names; the files are not created
    // there.
    QString m_userList1, m_userList2;
};

void tst_dialogs::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    // Gives the open dialog real files to choose. README has no extension, so only the filter for
    // all files matches it.
    for (const char* name : {"notes.txt", "data.csv", "README"}) {
        QFile f(m_env->home() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    m_userList1 = m_env->home() + "/harbdat.tlx";
    m_userList2 = m_env->home() + "/correct.tlx";
}

// A filter is written as pairs of description and patterns split by "|", with ";" between
// patterns. Qt's form is expected in the dialog: the description, then the patterns in brackets
// split by spaces, with "*.*" turned into "*".
void tst_dialogs::fileDialog_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("pickFilter");  // the filter the user switches to, empty for none
    QTest::addColumn<QString>("pickFile");    // typed by the user, empty: accept the proposal
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QStringList>("expectedFilters");

    // The user changes to the second filter, and the index handed back counts from 1, so 2 is
    // expected.
    QTest::newRow("open, second filter")
        << false << "Text Documents (*.txt,*.csv)|*.txt;*.csv|All Files (*.*)|*.*" << ""
        << "All Files (*.*) (*)" << "README" << "README" << 2
        << QStringList{"Text Documents (*.txt,*.csv) (*.txt *.csv)", "All Files (*.*) (*)"};
    QTest::newRow("open, first filter")
        << false << "Text Documents (*.txt,*.csv)|*.txt;*.csv|All Files (*.*)|*.*" << ""
        << "" << "data.csv" << "data.csv" << 1
        << QStringList{"Text Documents (*.txt,*.csv) (*.txt *.csv)", "All Files (*.*) (*)"};
    // Nothing is picked or typed, so the result must come from the proposed name joined to the
    // starting folder.
    QTest::newRow("save, proposed name")
        << true << "HTML Documents|*.htm;*.html" << "MyLinks.htm"
        << "" << "" << "MyLinks.htm" << 1 << QStringList{"HTML Documents (*.htm *.html)"};
}

void tst_dialogs::fileDialog()
{
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(QString, proposed);
    QFETCH(QString, pickFilter);
    QFETCH(QString, pickFile);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedIndex);
    QFETCH(QStringList, expectedFilters);

    CommonDialog cd;
    cd.setCancelError(true);
    cd.setDialogTitle("Choose It");
    cd.setFilter(filter);
    cd.setFilterIndex(1);
    cd.setFileName(proposed);
    cd.setInitDir(m_env->home());
    cd.setFlags(save ? 34822 : 4100);

    QStringList shownFilters;
    QString shownTitle, shownDir;
    ModalWatcher answerer([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        // Another kind of window is closed rather than left waiting, so the test fails on its
        // checks instead of hanging.
        if (!dlg) {
            w->close();
            return;
        }
        // Read before anything is chosen, so these are the values the dialog opened with.
        shownFilters = dlg->nameFilters();
        shownTitle = dlg->windowTitle();
        shownDir = dlg->directory().absolutePath();
        if (!pickFilter.isEmpty())
            dlg->selectNameFilter(pickFilter);
        if (!pickFile.isEmpty())
            dlg->selectFile(pickFile);
        // accept is protected in QFileDialog but public in QDialog, so the call goes through the
        // base class. It is virtual, so QFileDialog's own version still runs with its checks.
        static_cast<QDialog*>(dlg)->accept();
    });
    if (save)
        cd.ShowSave();
    else
        cd.ShowOpen();

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(shownTitle, QString("Choose It"));
    QCOMPARE(shownDir, m_env->home());
    QCOMPARE(shownFilters, expectedFilters);
    // FileName carries the whole path, FileTitle only the name.
    QCOMPARE(cd.FileName(), m_env->home() + "/" + expectedFile);
    QCOMPARE(cd.FileTitle(), expectedFile);
    QCOMPARE(cd.FilterIndex(), expectedIndex);
}

// All four pairs of dialog and cancel setting are run, since the setting decides how a cancel is
// reported.
void tst_dialogs::cancel_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("cancelError");
    QTest::newRow("open, cancel error") << false << true;
    QTest::newRow("open, no cancel error") << false << false;
    QTest::newRow("save, cancel error") << true << true;
    QTest::newRow("save, no cancel error") << true << false;
}

void tst_dialogs::cancel()
{
    QFETCH(bool, save);
    QFETCH(bool, cancelError);

    CommonDialog cd;
    cd.setCancelError(cancelError);
    cd.setFileName("MyLinks.htm");
    cd.setInitDir(m_env->home());
    ModalWatcher answerer([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });

    int err = 0;
    QString description;
    try {
        // Setting the action opens the dialog, 1 for open and 2 for save, and returns only when it
        // has been answered.
        cd.setAction(save ? 2 : 1);
    } catch (const RuntimeError& e) {
        err = e.number();
        description = e.err().Description;
    }
    QCOMPARE(answerer.seen.size(), 1);
    // With the cancel error on, a cancel arrives as exception 32755. With it off the call returns
    // normally, and the empty file name is the only sign.
    QCOMPARE(err, cancelError ? 32755 : 0);
    if (cancelError)
        QCOMPARE(description, QString("Cancel was selected."));
    // A cancelled dialog never hands back the proposed name as if it had been chosen.
    QCOMPARE(cd.FileName(), QString());
}

void tst_dialogs::saveRefusesMissingFolder()
{
    CommonDialog cd;
    cd.setCancelError(false);
    cd.setFilter("Log File (*.log)|*.log");
    cd.setFileName("Results.log");
    cd.setInitDir(m_env->home());
    cd.setFlags(34820);

    MsgBoxScript::begin();
    // Prepared in advance, because the message about the path comes up inside accept, while the
    // watcher's function is still running.
    MsgBoxScript::answer(vbOK);
    int attempts = 0;
    bool stayedOpen = false;
    ModalWatcher answerer([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        QVERIFY(dlg);
        // The first try names a folder that does not exist. accept must then return with the
        // dialog still open, so that the second try can be made in the same dialog.
        dlg->selectFile(m_env->home() + "/NoSuchFolder/Results.log");
        static_cast<QDialog*>(dlg)->accept();
        ++attempts;
        // Noted here and checked later, because after the second accept the dialog is closed
        // either way.
        stayedOpen = dlg->isVisible();
        dlg->selectFile(m_env->home() + "/Results.log");
        static_cast<QDialog*>(dlg)->accept();
    });
    cd.ShowSave();
    // Taken before end() closes the script, since the checks come after it.
    const auto records = MsgBoxScript::records();
    MsgBoxScript::end();

    QCOMPARE(attempts, 1);
    QVERIFY(stayedOpen);
    QCOMPARE(records.size(), 1);
    QVERIFY(records.first().prompt.contains("Path does not exist."));
    QCOMPARE(cd.FileName(), m_env->home() + "/Results.log");
}

void tst_dialogs::printSetupCancel()
{
    CommonDialog cd;
    cd.setCancelError(true);
    cd.setFlags(2112);
    cd.setHelpCommand(1);
    cd.setHelpContext(113);
    bool hadHelp = false;
    ModalWatcher answerer([&](QWidget* w) {
        // The button is looked for by its object name while the dialog is open; the dialog is then
        // rejected, which with the cancel error on must throw.
        hadHelp = w->findChild<QPushButton*>("cmdHelp") != nullptr;
        qobject_cast<QDialog*>(w)->reject();
    });
    QVERIFY_THROWS_EXCEPTION(RuntimeError, cd.ShowPrinter());
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(hadHelp);
    // Two calls must give the same printer, so that what is set up through one is seen through the
    // other.
    QCOMPARE(SharedPrinter(), SharedPrinter());
}

void tst_dialogs::noSystemPrinterPrintsToPdf()
{
    // The native format means that a real printer is in use. The fallback to a PDF file is then
    // not taken, and there is nothing to test.
    if (SharedPrinter()->outputFormat() == QPrinter::NativeFormat)
        QSKIP("this system has a printer");
    // Printing works at once: the printer has a file to write, in a folder that exists.
    QVERIFY(PrintsToFile());
    const QFileInfo file(SharedPrinter()->outputFileName());
    QCOMPARE(file.fileName(), QString("Printout.pdf"));
    // The folder is checked and not the file, which need not exist until something has been
    // printed.
    QVERIFY(QFileInfo(file.absolutePath()).isDir());
}

namespace {
// Builds one of the three text widgets the spelling check is tried on; any other kind name gives a
// QPlainTextEdit. The widget has no parent, so the caller owns it.
QWidget* makeBox(const QString& kind, const QString& text)
{
    if (kind == "QLineEdit")
        return new QLineEdit(text);
    if (kind == "QTextEdit") {
        auto* e = new QTextEdit;
        e->setPlainText(text);
        return e;
    }
    auto* e = new QPlainTextEdit;
    e->setPlainText(text);
    return e;
}

// Tries the types in turn and takes whatever is left as a QPlainTextEdit, so it must be given only
// widgets from makeBox.
QString boxText(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->toPlainText();
    return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
}

// Caret position and whether anything is selected.
std::pair<int, bool> caret(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return {e->cursorPosition(), e->hasSelectedText()};
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return {e->textCursor().position(), e->textCursor().hasSelection()};
    auto* p = qobject_cast<QPlainTextEdit*>(w);
    return {p->textCursor().position(), p->textCursor().hasSelection()};
}
}

void tst_dialogs::spellingNothingUnknown_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("line edit") << "QLineEdit";
    QTest::newRow("text edit") << "QTextEdit";
    QTest::newRow("plain text edit") << "QPlainTextEdit";
}

void tst_dialogs::spellingNothingUnknown()
{
    QFETCH(QString, kind);
    // Everything odd in this text must pass without a question: names in double angle brackets, a
    // contraction, a web address, a mail address and a number.
    const QString text = "Dear <<RecipWebmaster>>, we'd like to exchange links with www.example.com "
                         "(mail me@example.com) about 2024 topics.\n<<MySiteTitle>> <<MySignature>>";
    std::unique_ptr<QWidget> box(makeBox(kind, text));
    // Leave the caret at the end with a selection, to see the check put it back.
    if (auto* e = qobject_cast<QLineEdit*>(box.get()))
        e->setSelection(5, 10);
    else if (auto* t = qobject_cast<QTextEdit*>(box.get())) {
        // textCursor returns a copy, so the selection takes effect only when the cursor is set
        // back. Moving to 5 and then to 15 with the anchor kept selects the same ten characters as
        // in the line edit.
        QTextCursor c = t->textCursor();
        c.setPosition(5);
        c.setPosition(15, QTextCursor::KeepAnchor);
        t->setTextCursor(c);
    }

    SpellChecker checker;
    checker.setUserLexicons(m_userList1 + "," + m_userList2);
    checker.setAlwaysSuggest(true);
    // No window is expected. If one came up it would be closed, and the count below would report
    // it.
    ModalWatcher answerer([](QWidget* w) { w->close(); });
    QCOMPARE(checker.Check(box.get()), false);
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(boxText(box.get()), text);
    // The check leaves the caret at the start with nothing selected, wherever it stood before.
    QCOMPARE(caret(box.get()), std::make_pair(0, false));
}

// Each row lists one answer for each dialog expected, in order, and the words those dialogs must
// show. The last column is both the result of Check and the value of TextChanged.
void tst_dialogs::spellingAnswers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("answers");  // "button" or "button=Change To text"
    QTest::addColumn<QStringList>("asked");    // the words the dialog showed
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("changed");

    QTest::newRow("change")
        << "QTextEdit" << "This is a mispeled word." << QStringList{"cmdChange=misspelled"}
        << QStringList{"mispeled"} << "This is a misspelled word." << true;
    QTest::newRow("change, line edit")
        << "QLineEdit" << "Ths one." << QStringList{"cmdChange=This"}
        << QStringList{"Ths"} << "This one." << true;
    // Ignore passes over one occurrence only, so the same word is asked about twice; Ignore All in
    // the next row asks once.
    QTest::newRow("ignore asks again")
        << "QPlainTextEdit" << "qwzx and qwzx" << QStringList{"cmdIgnore", "cmdIgnore"}
        << QStringList{"qwzx", "qwzx"} << "qwzx and qwzx" << false;
    QTest::newRow("ignore all")
        << "QPlainTextEdit" << "zqxv and zqxv again" << QStringList{"cmdIgnoreAll"}
        << QStringList{"zqxv"} << "zqxv and zqxv again" << false;
    // One answer changes both places, so the second "teh" must not bring up a dialog.
    QTest::newRow("change all")
        << "QTextEdit" << "teh cat and teh dog" << QStringList{"cmdChangeAll=the"}
        << QStringList{"teh"} << "the cat and the dog" << true;
    // Cancel stops the check at "qwpq", so "xkcdq" is never shown. The change already made stays,
    // and the result is therefore true.
    QTest::newRow("cancel keeps earlier changes")
        << "QLineEdit" << "recieve and qwpq and xkcdq" << QStringList{"cmdChange=receive", "cmdCancel"}
        << QStringList{"recieve", "qwpq"} << "receive and qwpq and xkcdq" << true;
    QTest::newRow("cancel at once")
        << "QLineEdit" << "recieve it" << QStringList{"cmdCancel"}
        << QStringList{"recieve"} << "recieve it" << false;
}

void tst_dialogs::spellingAnswers()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, expectedText);
    QFETCH(bool, changed);

    std::unique_ptr<QWidget> box(makeBox(kind, text));
    SpellChecker checker;
    checker.setUserLexicons(m_userList1 + "," + m_userList2);
    checker.setAlwaysSuggest(true);

    QStringList shownWords;
    QStringList firstSuggestions;
    ModalWatcher answerer([&](QWidget* w) {
        QCOMPARE(w->objectName(), QString("SpellingDialog"));
        shownWords << w->findChild<QLineEdit*>("txtNotInList")->text();
        // Filled from the first dialog that offers anything and then left alone, so later words do
        // not mix in.
        if (firstSuggestions.isEmpty()) {
            auto* list = w->findChild<QListWidget*>("lstSuggestions");
            for (int i = 0; i < list->count(); ++i)
                firstSuggestions << list->item(i)->text();
        }
        // The window being answered is already counted in seen, so the first one uses answer 0. A
        // dialog beyond the listed answers is cancelled, which ends the check instead of leaving
        // it waiting.
        const QString a = answers.value(answerer.seen.size() - 1, "cmdCancel");
        // "cmdChange=misspelled" gives the button "cmdChange" and the text "misspelled". Without
        // "=" the dialog's own proposal is left as it is.
        const QString button = a.section('=', 0, 0);
        if (a.contains('='))
            w->findChild<QLineEdit*>("txtChangeTo")->setText(a.section('=', 1));
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    QCOMPARE(checker.Check(box.get()), changed);
    QCOMPARE(shownWords, asked);
    QCOMPARE(boxText(box.get()), expectedText);
    QCOMPARE(checker.TextChanged(), changed);
    QCOMPARE(caret(box.get()), std::make_pair(0, false));
    if (QTest::currentDataTag() == QLatin1String("change"))
        QVERIFY2(firstSuggestions.contains("misspelled"), qPrintable(firstSuggestions.join(',')));
}

void tst_dialogs::spellingAddToUserList()
{
    // Both lists are removed, so that the words found later were written by this test.
    QFile::remove(m_userList1);
    QFile::remove(m_userList2);
    const QString lists = m_userList1 + "," + m_userList2;
    std::unique_ptr<QWidget> box(makeBox("QPlainTextEdit", "Visit Harbinvale today"));
    {
        // The block ends this checker before the lists are read and a second one is made, so the
        // word can pass between the two only through the files.
        SpellChecker checker;
        checker.setUserLexicons(lists);
        ModalWatcher answerer([](QWidget* w) {
            QTest::mouseClick(w->findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
        });
        // Adding a word to the list leaves the text as it was, so the result is false.
        QCOMPARE(checker.Check(box.get()), false);
        QCOMPARE(answerer.seen.size(), 1);
    }
    // The word goes into the first list only. The second file is created but stays empty, which is
    // why its existence is checked apart from its lines.
    QCOMPARE(readLines(m_userList1), QStringList{"Harbinvale"});
    QVERIFY(QFile::exists(m_userList2));
    QCOMPARE(readLines(m_userList2), QStringList{});

    // A new checker over the same lists knows the word; a missing list is no error.
    SpellChecker again;
    again.setUserLexicons(lists + "," + m_env->home() + "/NoSuchFolder/extra.tlx");
    ModalWatcher answerer([](QWidget* w) { w->close(); });
    QCOMPARE(again.Check(box.get()), false);
    QCOMPARE(answerer.seen.size(), 0);
}

void tst_dialogs::helpTopicLinkAndBack()
{
    CommonDialog cd;
    cd.setHelpFile(TestEnv::fixture("dialogs/Harbdat.hlp"));
    // The context number picks the topic: 7 must lead to the page 7.html.
    cd.setHelpContext(7);
    cd.setHelpCommand(CommonDialog::cdlHelpContext);
    cd.ShowHelp();

    HelpWindow* w = HelpWindow::existing();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    HelpBrowser* browser = w->findChild<HelpBrowser*>("helpBrowser");
    QVERIFY(browser);
    QCOMPARE(browser->source().fileName(), QString("7.html"));
    QVERIFY(browser->toPlainText().contains("Sample Topic"));

    // Follow the link by clicking it.
    QTextCursor link;
    // Looks through the text pieces for the first link. The break leaves only the inner loop; the
    // outer one stops because link is no longer null.
    for (QTextBlock b = browser->document()->begin(); b.isValid() && link.isNull(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                link = QTextCursor(browser->document());
                // One character past the start, so that the point clicked falls within the link
                // and not on its edge.
                link.setPosition(it.fragment().position() + 1);
                break;
            }
    QVERIFY(!link.isNull());
    // cursorRect is given in viewport coordinates, so the click goes to the viewport and not to
    // the browser widget.
    const QPoint at = browser->cursorRect(link).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    // The link leads to a topic with no page of its own. The browser still takes its name as the
    // source, so Back and Forward treat it like any other.
    QTRY_COMPARE(browser->source().fileName(), QString("8.html"));
    QVERIFY(browser->toPlainText().contains("Topic not found"));

    QPushButton* back = w->findChild<QPushButton*>("cmdBack");
    QVERIFY(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(browser->source().fileName(), QString("7.html"));
    QVERIFY(w->findChild<QPushButton*>("cmdForward")->isEnabled());

    // One help window for the program: another topic reuses it.
    w->close();
    // Closing only hides the window: the same object must come back with its browser, which is why
    // the earlier pointers are still used here.
    ShowHelpTopic(9, TestEnv::fixture("dialogs/help"));
    QCOMPARE(HelpWindow::existing(), w);
    QVERIFY(w->isVisible());
    QCOMPARE(browser->source().fileName(), QString("9.html"));
    QCOMPARE(w->windowModality(), Qt::NonModal);

    // Asked from a modal dialog (a help button), the help window must take input itself.
    QDialog outer;
    QWidget* activeInHelp = nullptr;
    // exec blocks, so the work is queued first and runs inside the dialog's own event loop, while
    // the dialog is modal.
    QTimer::singleShot(0, &outer, [&] {
        ShowHelpTopic(7, TestEnv::fixture("dialogs/help"));
        // Qt gives no input to other windows while a modal dialog is open, so here the help window
        // must be the active modal one. It is noted before both windows are closed.
        activeInHelp = QApplication::activeModalWidget();
        w->close();
        outer.reject();
    });
    outer.exec();
    QCOMPARE(activeInHelp, w);
}

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"

// Wherever the help window would open, its whole frame comes onto the screen's free area, and
// it is made smaller where the screen is too small for it; one that fits stays where it is.
void tst_dialogs::helpWindowKeptOnScreen_data()
{
    // Places are measured back from the bottom right corner, so the rows fit different screen
    // sizes.
    QTest::addColumn<QPoint>("at");            // from the free area's bottom right corner
    QTest::addColumn<int>("height");           // pixels; 0: half as tall again as the free area
    QTest::addColumn<bool>("fits");
    // The window is 640 wide, so starting 700 from the right leaves 60 pixels. It is 400 high, so
    // starting 560 from the bottom leaves 160 for the frame.
    QTest::newRow("fits") << QPoint(-700, -560) << 400 << true;
    // Starting 200 above the bottom with a height of 400, the window would reach 200 pixels below
    // the free area.
    QTest::newRow("below the bottom") << QPoint(-700, -200) << 400 << false;
    QTest::newRow("past the right edge") << QPoint(-100, -560) << 400 << false;
    QTest::newRow("taller than the screen") << QPoint(-700, -560) << 0 << false;
}

void tst_dialogs::helpWindowKeptOnScreen()
{
    QFETCH(QPoint, at);
    QFETCH(int, height);
    QFETCH(bool, fits);
    // Shown once so that the window exists, then closed, sized and moved; the second call is the
    // one that must correct its place.
    ShowHelpTopic(7, TestEnv::fixture("dialogs/help"));
    HelpWindow* w = HelpWindow::existing();
    QVERIFY(w);
    w->close();
    const QRect free = w->screen()->availableGeometry();
    // Height 0 stands for one and a half times the free height: 800 pixels give 1200, which cannot
    // fit anywhere.
    w->resize(640, height ? height : free.height() * 3 / 2);
    // bottomRight of a QRect lies one pixel inside the true corner. For an area of 1000 by 800 at
    // 0,0 it is 999,799; adding 1,1 and then -700,-560 gives 300,240.
    const QPoint corner = free.bottomRight() + QPoint(1, 1) + at;
    w->move(corner);
    ShowHelpTopic(7, TestEnv::fixture("dialogs/help"));
    QVERIFY(w->isVisible());
    // Describes the frame as it is when called, for the message if the check below fails.
    const auto frame = [w] {
        const QRect f = w->frameGeometry();
        return QString("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
    };
    // The frame, with its title bar, can settle some time after the window is shown, so the check
    // is repeated until it holds or time runs out.
    QTRY_VERIFY2(free.contains(w->frameGeometry()), qPrintable(frame()));
    if (fits) {
        // pos counts the frame and size does not, the same measures that move and resize took
        // above, so a window that fits must give back exactly those values.
        QCOMPARE(w->pos(), corner);
        QCOMPARE(w->size(), QSize(640, height));
    }
    w->close();
}
