/*
 * Drives message and input boxes, window closing, the mouse pointer, twip conversion, a scroll bar
 * and a list box through QtTest slots. Questions get their answers in one of two ways: between
 * MsgBoxScript::begin() and end() a call takes the next queued answer and leaves a record, and
 * with no script running a real modal box opens and a callback armed beforehand operates it. The
 * script outlives a single call, so a test that wants a real box needs any earlier script ended. A
 * few slots do their work only in a child process, which another slot starts and judges by exit
 * code and output.
 */
#include "ModalAnswers.h"
#include "TestEnv.h"
#include "platform/ui/BandedScrollBar.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"
#include "platform/ui/UnloadingDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <functional>

namespace {
// What a real box showed, read while it was up.
struct ShownBox
{
    QString title, text;
    // Kept sorted by read(), so a comparison needs its expected list sorted as well.
    QStringList buttons;
    // Stays empty when the box has no default button.
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// A loaded window with a close question, as the record windows have: Yes lets it go.
class AskingWindow : public UnloadingDialog
{
public:
    // The object name is the one closeAsksOnceAndUnloads looks up with Forms::find, and Forms::add
    // puts the window on the list that isLoaded() and count() report on.
    AskingWindow()
    {
        setObjectName(QStringLiteral("AskingWindow"));
        Forms::add(this);
        auto* close = new QPushButton(QStringLiteral("&Close"), this);
        close->setObjectName(QStringLiteral("cmdClose"));
        // A push button inside a QDialog is auto-default unless told otherwise, and Enter
        // elsewhere in the window could then press it.
        close->setAutoDefault(false);
        connect(close, &QPushButton::clicked, this, [this] { unloadMe(); });
    }

protected:
    // Asks only while no Yes is on record. With "close box refused, then Esc", the first event
    // asks, gets No and is ignored; the second asks again, gets Yes, records it and goes on to the
    // base class.
    void closeEvent(QCloseEvent* e) override
    {
        if (!closeAnswered()) {
            if (MsgBox(QStringLiteral("Close the window?"), vbYesNo | vbQuestion) != vbYes) {
                // Ignoring the event keeps the window up. Returning before setCloseAnswered()
                // leaves the question open, so the next close asks it again.
                e->ignore();
                return;
            }
            // Recorded before the base class handles the event, so a further close event during
            // the unload finds the answer and does not ask twice.
            setCloseAnswered();
        }
        UnloadingDialog::closeEvent(e);
    }
};

// The ways a user or the program closes a loaded window.
enum class CloseRoute { Button, Esc, CloseBox, FormsUnload };

// Button and Esc go through synthesized input, the other two are direct calls. The question is
// asked inside this call, so its answer must be queued first. The window must still exist, as the
// pointer is used unchecked.
void closeBy(CloseRoute route, AskingWindow* w)
{
    switch (route) {
    case CloseRoute::Button:
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdClose")), Qt::LeftButton);
        break;
    case CloseRoute::Esc:
        QTest::keyClick(w, Qt::Key_Escape);
        break;
    case CloseRoute::CloseBox:
        w->close();
        break;
    case CloseRoute::FormsUnload:
        Forms::unload(w);
        break;
    }
}

// The functions that unansweredQuestionFailsTheTest runs in a child process of its own.
#define CHILD_RUN_ONLY()                                        \
    if (!qEnvironmentVariableIsSet("HV_CHILD_RUN"))             \
        QSKIP("run by unansweredQuestionFailsTheTest")

// Works only while the box is up. Any widget other than a QMessageBox gives an empty ShownBox, so
// the caller's comparisons fail instead of the cast crashing.
ShownBox read(QWidget* w)
{
    ShownBox b;
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box)
        return b;
    b.title = box->windowTitle();
    b.text = box->text();
    b.icon = box->icon();
    // The platform's button layout decides the order on screen.
    for (QAbstractButton* button : box->buttons())
        b.buttons << button->text();
    // Sorting makes the result the same on each platform: Yes, No and Cancel come out as "&No",
    // "&Yes", "Cancel", since the ampersand sorts before letters.
    b.buttons.sort();
    if (box->defaultButton())
        b.defaultButton = box->defaultButton()->text();
    return b;
}
}

// QtTest keeps table cells by meta type, so the enum has to be registered before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(CloseRoute)

class TestPlatformUi : public QObject
{
    Q_OBJECT
private slots:
    // Queues two button answers and one text, then checks that the calls use them in that order
    // and that each call left a record of what it asked.
    void scriptAnswersInOrder()
    {
        SetAppTitle("Harbinvale Zel");
        MsgBoxScript::begin();
        MsgBoxScript::answer(vbNo);
        MsgBoxScript::answer(vbYes);
        MsgBoxScript::answerInput("typed");
        QCOMPARE(MsgBox("First?", vbYesNo | vbQuestion), int(vbNo));
        QCOMPARE(MsgBox("Second?", vbYesNo, "Own Title"), int(vbYes));
        QCOMPARE(InputBox("Name:", "", "def"), QString("typed"));
        const auto r = MsgBoxScript::records();
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0].prompt, QString("First?"));
        // The record holds the whole style value, icon bits included, not just the button group.
        QCOMPARE(r[0].buttons, int(vbYesNo | vbQuestion));
        // The first call gave no title, so the application title set above is recorded; the second
        // call's own title wins over it.
        QCOMPARE(r[0].title, QString("Harbinvale Zel"));
        QCOMPARE(r[1].title, QString("Own Title"));
        QVERIFY(r[2].isInput);
        QCOMPARE(r[2].defaultText, QString("def"));
        // a box nobody scripted an answer for is flagged, not shown
        QTest::ignoreMessage(QtWarningMsg, "MsgBox without a scripted answer: Third");
        // The three queued answers are used up here. A lone OK has only one possible result, so
        // vbOK comes back and the record is marked as unanswered.
        QCOMPARE(MsgBox("Third", vbOKOnly), int(vbOK));
        QVERIFY(MsgBoxScript::last().unanswered);
        MsgBoxScript::end();
    }

    // A question nobody scripted an answer for fails the test that asked it, and so does an input
    // box; a lone OK only warns. Checked in a child run of this test, whose failure is the result.
    void unansweredQuestionFailsTheTest_data()
    {
        QTest::addColumn<QString>("function");
        // True means the child must both exit with an error and print a FAIL line for the
        // function; false means it must do neither.
        QTest::addColumn<bool>("fails");
        QTest::newRow("Yes/No question") << "unansweredYesNo" << true;
        QTest::newRow("Yes/No/Cancel question") << "unansweredYesNoCancel" << true;
        QTest::newRow("input box") << "unansweredInput" << true;
        QTest::newRow("OK only") << "unansweredOk" << false;
        // This function announces the warning before it asks, which turns the unanswered question
        // into an expected one.
        QTest::newRow("question the test expected") << "expectedQuestion" << false;
    }

    // Starts this same executable with one slot name as its argument, so QtTest runs that function
    // alone, and compares the outcome with the table. A failure wanted by the table thus stays in
    // the child and does not count against this run.
    void unansweredQuestionFailsTheTest()
    {
        QFETCH(QString, function);
        QFETCH(bool, fails);
        // Keeps a child from starting children of its own.
        if (qEnvironmentVariableIsSet("HV_CHILD_RUN"))
            QSKIP("runs in the parent only");
        QProcess child;
        // The child inherits the whole environment, so settings such as the chosen platform plugin
        // carry over; only the marker variable is added.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HV_CHILD_RUN", "1");
        child.setProcessEnvironment(e);
        child.start(QCoreApplication::applicationFilePath(), {function});
        // Also false when the child could not be started, so a missing process is not taken for a
        // passing one.
        QVERIFY(child.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        // QtTest exits with the number of failed tests, so zero means the function passed or was
        // skipped.
        QCOMPARE(child.exitCode() != 0, fails);
        // The exit code alone would also be nonzero after a crash. The FAIL line proves that the
        // named function itself was reported as failed.
        QCOMPARE(out.contains("FAIL!  : TestPlatformUi::" + function + "()"), fails);
    }

    // The child runs of the test above; alone, each passes or fails as the table says.
    void unansweredYesNo()
    {
        // Returns from the slot through QSKIP in a normal run, before a TestEnv is built or a
        // script begun.
        CHILD_RUN_ONLY();
        TestEnv env;
        MsgBoxScript::begin();
        QCOMPARE(MsgBox("Delete the site?", vbYesNo | vbQuestion), int(vbYes));
        MsgBoxScript::end();
    }
    void unansweredYesNoCancel()
    {
        CHILD_RUN_ONLY();
        TestEnv env;
        MsgBoxScript::begin();
        // The result is not compared with anything, so the failure the table expects has to come
        // from the unanswered question itself.
        MsgBox("Save changes?", vbYesNoCancel | vbQuestion);
        MsgBoxScript::end();
    }
    void unansweredInput()
    {
        CHILD_RUN_ONLY();
        TestEnv env;
        MsgBoxScript::begin();
        QCOMPARE(InputBox("Name:"), QString());
        MsgBoxScript::end();
    }
    void unansweredOk()
    {
        CHILD_RUN_ONLY();
        TestEnv env;
        MsgBoxScript::begin();
        // This silences the warning and also demands it: QtTest fails a function whose ignored
        // message never arrives.
        QTest::ignoreMessage(QtWarningMsg, "MsgBox without a scripted answer: Done.");
        MsgBox("Done.");
        MsgBoxScript::end();
    }
    void expectedQuestion()
    {
        CHILD_RUN_ONLY();
        TestEnv env;
        MsgBoxScript::begin();
        // The text differs from the one for a lone OK: a question warns with "Unanswered
        // question:". It has to be announced before the call, or the message arrives unexpected.
        QTest::ignoreMessage(QtWarningMsg, "Unanswered question: Delete the site?");
        MsgBox("Delete the site?", vbYesNo | vbQuestion);
        MsgBoxScript::end();
    }

    // The real boxes under the offscreen platform: buttons, default and Esc.
    void realBox_data()
    {
        // Holds the buttons and default only; realBox adds the question icon to each row's style.
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<int>("result");
        // The ampersands are part of the button texts and are compared too. The order within a
        // list does not matter, because realBox sorts it.
        const QStringList ok{"OK"}, okCancel{"OK", "Cancel"}, yesNo{"&Yes", "&No"}, yesNoCancel{"&Yes", "&No", "Cancel"},
            retryCancel{"&Retry", "Cancel"};
        QTest::newRow("OK: Enter") << int(vbOKOnly) << int(Qt::Key_Return) << ok << "OK" << int(vbOK);
        // With no Cancel button to stand for Esc, the single OK button is the answer.
        QTest::newRow("OK: Esc") << int(vbOKOnly) << int(Qt::Key_Escape) << ok << "OK" << int(vbOK);
        QTest::newRow("OK/Cancel: Esc") << int(vbOKCancel) << int(Qt::Key_Escape) << okCancel << "OK" << int(vbCancel);
        QTest::newRow("Yes/No: Enter on Yes") << int(vbYesNo) << int(Qt::Key_Return) << yesNo << "&Yes" << int(vbYes);
        // The default counts along the style's own order, Yes then No, whatever order the platform
        // shows them in. Button two is therefore No, and Enter picks it.
        QTest::newRow("Yes/No, second default: Enter on No")
            << int(vbYesNo | vbDefaultButton2) << int(Qt::Key_Return) << yesNo << "&No" << int(vbNo);
        // The default remains Yes in this row, so getting No proves that Esc does not simply press
        // the default button.
        QTest::newRow("Yes/No: Esc is No") << int(vbYesNo) << int(Qt::Key_Escape) << yesNo << "&Yes" << int(vbNo);
        QTest::newRow("save question: Enter on Yes")
            << int(vbYesNoCancel) << int(Qt::Key_Return) << yesNoCancel << "&Yes" << int(vbYes);
        QTest::newRow("save question, second default: Enter on No")
            << int(vbYesNoCancel | vbDefaultButton2) << int(Qt::Key_Return) << yesNoCancel << "&No" << int(vbNo);
        QTest::newRow("save question, third default: Enter on Cancel")
            << int(vbYesNoCancel | vbDefaultButton3) << int(Qt::Key_Return) << yesNoCancel << "Cancel" << int(vbCancel);
        QTest::newRow("save question: Esc is Cancel")
            << int(vbYesNoCancel) << int(Qt::Key_Escape) << yesNoCancel << "&Yes" << int(vbCancel);
        QTest::newRow("Retry/Cancel: Esc") << int(vbRetryCancel) << int(Qt::Key_Escape) << retryCancel << "&Retry" << int(vbCancel);
    }

    // Opens a real box, reads it, sends one key and checks both what was shown and what MsgBox
    // returned.
    void realBox()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(int, result);
        SetAppTitle("Harbinvale Zel");
        // A script still running would answer the call itself and no box would open.
        QVERIFY(!MsgBoxScript::active());
        ShownBox shown;
        // Armed before the call, because MsgBox does not return until the box is closed. The
        // locals captured by reference outlive the callback for the same reason. The 'seen' flag
        // tells afterwards whether a box really came up.
        auto seen = answerNextModal([&](QWidget* w) {
            // Read before the key is sent, since the key closes the box.
            shown = read(w);
            QTest::keyClick(w, Qt::Key(key));
        }, 50);
        // The prompt's CR LF line break has to reach the box as a plain LF, which the text
        // comparison below checks.
        const int answer = MsgBox("Line one\r\nLine two", style | vbQuestion);
        QVERIFY(seen->seen);
        QCOMPARE(answer, result);
        QCOMPARE(shown.title, QString("Harbinvale Zel"));
        QCOMPARE(shown.text, QString("Line one\nLine two"));
        QCOMPARE(shown.icon, QMessageBox::Question);
        // Brings the expected list into the order that read() uses.
        buttons.sort();
        QCOMPARE(shown.buttons, buttons);
        QCOMPARE(shown.defaultButton, defaultButton);
    }

    // The close box answers as Esc does, and a click answers with the button clicked.
    void realBoxCloseAndClick()
    {
        // With a Cancel button present, closing the window counts as Cancel.
        auto seen = answerNextModal([](QWidget* w) { w->close(); }, 50);
        QCOMPARE(MsgBox("Save changes?", vbYesNoCancel, "Own Title"), int(vbCancel));
        QVERIFY(seen->seen);
        // The button is picked by its text, so the test holds for any button order. No is neither
        // the default nor the Esc answer here, so only the click can produce it.
        seen = answerNextModal([](QWidget* w) {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == "&No")
                    QTest::mouseClick(b, Qt::LeftButton);
        }, 50);
        QCOMPARE(MsgBox("Save changes?", vbYesNoCancel), int(vbNo));
        QVERIFY(seen->seen);
        // The final 0 stands for a style without icon bits, which must show no icon at all.
        for (const int icon : {int(vbCritical), int(vbExclamation), int(vbInformation), 0}) {
            // Starts with an icon that no pass of the loop expects, so a callback that never ran
            // cannot pass by chance.
            QMessageBox::Icon shownIcon = QMessageBox::Question;
            seen = answerNextModal([&](QWidget* w) {
                shownIcon = qobject_cast<QMessageBox*>(w)->icon();
                QTest::keyClick(w, Qt::Key_Escape);
            }, 50);
            MsgBox("Note", vbOKOnly | icon);
            QVERIFY(seen->seen);
            const QMessageBox::Icon expected = icon == vbCritical ? QMessageBox::Critical
                : icon == vbExclamation ? QMessageBox::Warning
                : icon == vbInformation ? QMessageBox::Information : QMessageBox::NoIcon;
            QCOMPARE(shownIcon, expected);
        }
    }

    // The real input box: its default text, the text typed, and Esc giving the empty text.
    void realInputBox()
    {
        SetAppTitle("Harbinvale Zel");
        QString title, label, preset;
        auto seen = answerNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QInputDialog*>(w);
            title = dlg->windowTitle();
            label = dlg->labelText();
            auto* edit = dlg->findChild<QLineEdit*>();
            preset = edit->text();
            // Selecting the preset first makes the typed text replace it, so the result is "typed"
            // and not a mix with "def".
            edit->selectAll();
            QTest::keyClicks(edit, "typed");
            QTest::keyClick(edit, Qt::Key_Return);
        }, 50);
        QCOMPARE(InputBox("Name:\r\nof the site", "", "def"), QString("typed"));
        QVERIFY(seen->seen);
        QCOMPARE(title, QString("Harbinvale Zel"));
        QCOMPARE(label, QString("Name:\nof the site"));
        QCOMPARE(preset, QString("def"));
        seen = answerNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, 50);
        // Cancelling drops the preset as well: the result is empty and not "def".
        QCOMPARE(InputBox("Name:", "Own Title", "def"), QString());
        QVERIFY(seen->seen);
    }

    // Every way of closing asks the window's question once and ends in one unload through the
    // loaded-window list. A No keeps the window up, loaded and unanswered, so that the next close,
    // by whatever way, asks again and unloads.
    void closeAsksOnceAndUnloads_data()
    {
        QTest::addColumn<CloseRoute>("first");
        QTest::addColumn<int>("firstAnswer");
        // Used only when the first answer is No; in the Yes rows its value has no effect.
        QTest::addColumn<CloseRoute>("second");   // after a No
        QTest::newRow("button") << CloseRoute::Button << int(vbYes) << CloseRoute::Button;
        QTest::newRow("Esc") << CloseRoute::Esc << int(vbYes) << CloseRoute::Esc;
        QTest::newRow("close box") << CloseRoute::CloseBox << int(vbYes) << CloseRoute::CloseBox;
        QTest::newRow("Forms::unload") << CloseRoute::FormsUnload << int(vbYes) << CloseRoute::FormsUnload;
        QTest::newRow("button refused, then close box") << CloseRoute::Button << int(vbNo) << CloseRoute::CloseBox;
        QTest::newRow("Esc refused, then close box") << CloseRoute::Esc << int(vbNo) << CloseRoute::CloseBox;
        QTest::newRow("close box refused, then Esc") << CloseRoute::CloseBox << int(vbNo) << CloseRoute::Esc;
        QTest::newRow("close box refused, then button") << CloseRoute::CloseBox << int(vbNo) << CloseRoute::Button;
        QTest::newRow("Forms::unload refused, then close box") << CloseRoute::FormsUnload << int(vbNo) << CloseRoute::CloseBox;
    }
    // Closes by the first route, and after a No by the second. A Yes row must end with one
    // recorded question, a No row with two, and each with the window deleted and its name gone
    // from Forms.
    void closeAsksOnceAndUnloads()
    {
        QFETCH(CloseRoute, first);
        QFETCH(int, firstAnswer);
        QFETCH(CloseRoute, second);
        MsgBoxScript::begin();
        // The window is deleted by its own unload, not here. QPointer turns null at that moment,
        // so the test can wait for it without touching a dead object.
        QPointer<AskingWindow> w = new AskingWindow;
        w->show();
        // Clicks and keys are sent to the window next, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        MsgBoxScript::answer(firstAnswer);
        closeBy(first, w);
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Close the window?"));
        if (firstAnswer == vbNo) {
            // Refused at once: the window is up and loaded, and the next close asks again.
            QVERIFY(w);
            QVERIFY(w->isVisible());
            QVERIFY(Forms::isLoaded(w));
            MsgBoxScript::answer(vbYes);
            closeBy(second, w);
            QCOMPARE(MsgBoxScript::count(), 2);
        }
        // The close takes effect at once but the deletion may come later, so a window that still
        // exists must at least be hidden.
        QVERIFY(!w || !w->isVisible());
        // Runs the event loop until the deletion has happened, or fails after a timeout.
        QTRY_VERIFY(!w);
        QVERIFY(!Forms::find("AskingWindow"));
        // The unload that follows the close does not ask again.
        QCOMPARE(MsgBoxScript::count(), firstAnswer == vbNo ? 2 : 1);
        // An answer left over would mean that the question was asked less often than planned.
        QCOMPARE(MsgBoxScript::pendingAnswers(), 0);
        MsgBoxScript::end();
    }

    // Closed from the title bar, the window is hidden at once and leaves the loaded-window list
    // once control is back in the event loop, as after its Close button.
    void closeBoxUnloadsOnceBackInTheEventLoop()
    {
        MsgBoxScript::begin();
        QPointer<AskingWindow> w = new AskingWindow;
        w->show();
        // Taken while the window is loaded, so the checks below need no assumption about other
        // windows on the list.
        const int loaded = Forms::count();
        MsgBoxScript::answer(vbYes);
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        // Still listed, because the unload waits for the event loop and none has run since
        // close().
        QVERIFY(Forms::isLoaded(w));
        QTRY_VERIFY(!Forms::isLoaded(w));
        QCOMPARE(Forms::count(), loaded - 1);
        QTRY_VERIFY(!w);
        // Counted again after the deletion: destroying the window must not take a second entry off
        // the list.
        QCOMPARE(Forms::count(), loaded - 1);
        QCOMPARE(MsgBoxScript::count(), 1);
        MsgBoxScript::end();
    }

    // Qt keeps override cursors on a stack, but the pointer here behaves as one value: the latest
    // call wins, and a single vbDefault clears it however many calls came before.
    void pointerIsASetting()
    {
        SetMousePointer(vbHourglass);
        // Repeated on purpose. If each call pushed a cursor, one vbDefault would remove only the
        // top one and the hourglass would stay.
        SetMousePointer(vbHourglass);
        QVERIFY(QApplication::overrideCursor());
        SetMousePointer(vbDefault);
        QCOMPARE(MousePointer(), int(vbDefault));
        QVERIFY(!QApplication::overrideCursor());
        SetMousePointer(vbArrowHourglass);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Going from one shape straight to another must replace it, so the one vbDefault below is
        // again enough.
        SetMousePointer(vbHourglass);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        SetMousePointer(vbDefault);
        QVERIFY(!QApplication::overrideCursor());
    }

    void twips()
    {
        // 1440 twips are one logical inch
        const double dpi = QApplication::primaryScreen()->logicalDotsPerInchX();
        // At 96 dots per inch, 1440 twips give 96 pixels.
        QCOMPARE(twipsToPixelsX(1440), qRound(dpi));
        // Two inches there and back: at 96 dots per inch 2880 twips become 192 pixels of 15 twips
        // each, which return as 2880.
        QCOMPARE(pixelsToTwipsX(twipsToPixelsX(2880)), 2880);
    }

    // A real box with a short prompt is still wide enough for its whole title, beside the
    // title bar's icon and buttons.
    void boxIsWideEnoughForItsTitle_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::newRow("program title") << "Done." << "Harbinvale Zel";
        QTest::newRow("long title") << "OK?" << "Harbinvale Zel could not locate the database file";
    }
    // Measures a real box from inside its own modal loop, then compares its width with that of the
    // title.
    void boxIsWideEnoughForItsTitle()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        // Ends any script an earlier test left running, since a scripted call shows no box to
        // measure.
        MsgBoxScript::end();
        int width = -1;
        QString shown;
        // The zero timer cannot fire before an event loop runs, and the next one to run is the
        // box's own, so the box is already up when the callback looks for it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->width();
            shown = box->windowTitle();
            // OK is the only button, so the first one is the right one; clicking it lets MsgBox
            // return.
            box->buttons().constFirst()->click();
        });
        QCOMPARE(MsgBox(prompt, vbOKOnly | vbInformation, title), int(vbOK));
        QCOMPARE(shown, title);
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int text = QFontMetrics(bold).horizontalAdvance(title);
        // The title is measured in bold and 100 pixels are added for the icon and buttons: a title
        // 300 pixels wide needs a box of at least 400.
        QVERIFY2(width >= text + 100, qPrintable(QString("box %1, title %2").arg(width).arg(text)));
    }

    // The banded scroll bar shows exactly what the stock one shows, whatever its size, position,
    // direction and state, bands' edges included.
    void bandedScrollBarLooksAsTheStockOne_data()
    {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("value");   // of 0..1000, page 100
        QTest::addColumn<bool>("enabled");
        QTest::newRow("vertical, tall, at the top") << Qt::Vertical << QSize(16, 400) << 0 << true;
        QTest::newRow("vertical, tall, in the middle") << Qt::Vertical << QSize(16, 400) << 517 << true;
        QTest::newRow("vertical, tall, at the end") << Qt::Vertical << QSize(16, 400) << 1000 << true;
        // One pixel more than a band leaves a second band a single row high, the smallest
        // remainder possible.
        QTest::newRow("vertical, one band and a row") << Qt::Vertical << QSize(16, BandedScrollBar::BandPixels + 1) << 300 << true;
        QTest::newRow("vertical, shorter than a band") << Qt::Vertical << QSize(16, 60) << 300 << true;
        QTest::newRow("vertical, wide, disabled") << Qt::Vertical << QSize(23, 257) << 450 << false;
        QTest::newRow("horizontal, long") << Qt::Horizontal << QSize(731, 16) << 333 << true;
        QTest::newRow("horizontal, at the end, disabled") << Qt::Horizontal << QSize(500, 17) << 1000 << false;
    }
    // Gives a stock bar and a banded bar the same state, renders both to images and demands equal
    // pixels, first whole, then in part, then after each of a series of changes.
    void bandedScrollBarLooksAsTheStockOne()
    {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(QSize, size);
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QScrollBar stock(orientation);
        BandedScrollBar banded(orientation);
        // The cast gives both list entries the same pointer type, without which the loop's list
        // would not compile.
        for (QScrollBar* bar : {&stock, static_cast<QScrollBar*>(&banded)}) {
            bar->setRange(0, 1000);
            bar->setPageStep(100);
            bar->setValue(value);
            bar->setEnabled(enabled);
            bar->resize(size);
        }
        // grab() renders a widget without showing it, so neither bar needs a window on screen.
        const QImage expected = stock.grab().toImage();
        const QImage shown = banded.grab().toImage();
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
        // A partial repaint (a band's edge inside it) matches too.
        const QRect part = orientation == Qt::Vertical ? QRect(0, 70, size.width(), 30) : QRect(70, 0, 30, size.height());
        QVERIFY(banded.grab(part).toImage() == stock.grab(part).toImage());
        // Whatever the bar shows changes, it shows the change: nothing drawn before is shown again.
        const std::function<void(QScrollBar*)> changes[] = {
            [](QScrollBar* b) { b->setValue(b->value() == 0 ? 600 : 0); },
            [](QScrollBar* b) { b->setRange(0, 5000); },
            [](QScrollBar* b) { b->setPageStep(1000); },
            [](QScrollBar* b) { b->setEnabled(!b->isEnabled()); },
            [](QScrollBar* b) { b->resize(b->size() + QSize(9, 9)); },
            [](QScrollBar* b) { b->setInvertedAppearance(true); },
            [](QScrollBar* b) {
                QPalette pal = b->palette();
                pal.setColor(QPalette::Button, QColor(0x30, 0x90, 0x40));
                b->setPalette(pal);
            },
        };
        // The changes add up, as nothing is reset in between: the palette is changed on a bar that
        // is already larger and inverted. Grabbing after each step gives a stale drawing the
        // chance to show up at the next one.
        for (const auto& change : changes) {
            change(&stock);
            change(&banded);
            QVERIFY(banded.grab().toImage() == stock.grab().toImage());
        }
    }
    // The list box shows its rows in the order given, appends to what is there, and empties on
    // clear; what its view shows is what it reports.
    void listBoxShowsItsRows_data()
    {
        QTest::addColumn<QStringList>("first");
        // Tells whether clear() is called between the two fills.
        QTest::addColumn<bool>("clearBetween");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one fill") << QStringList{"b", "a", "c"} << false << QStringList{} << QStringList{"b", "a", "c"};
        QTest::newRow("appended, repeats kept")
            << QStringList{"http://x.test/", "a"} << false << QStringList{"a", "Ünïcödé"}
            << QStringList{"http://x.test/", "a", "a", "Ünïcödé"};
        QTest::newRow("cleared, then filled") << QStringList{"a", "b"} << true << QStringList{"c"} << QStringList{"c"};
        QTest::newRow("cleared while empty") << QStringList{} << true << QStringList{"x"} << QStringList{"x"};
        // An empty string is a row like any other and adds to the count, unlike an empty list.
        QTest::newRow("empty rows kept") << QStringList{"", "y"} << false << QStringList{""} << QStringList{"", "y", ""};
        QTest::newRow("nothing") << QStringList{} << false << QStringList{} << QStringList{};
        QTest::newRow("filled, then cleared") << QStringList{"a"} << true << QStringList{} << QStringList{};
    }
    // Compares the rows by three ways of reading them: the model the view draws from, text() by
    // index, and items() as a whole.
    void listBoxShowsItsRows()
    {
        QFETCH(QStringList, first);
        QFETCH(bool, clearBetween);
        QFETCH(QStringList, second);
        QFETCH(QStringList, shown);
        ListBox box;
        box.resize(200, 100);
        // Shown so that the rows are laid out and visualRect() further down gives a real place to
        // click.
        box.show();
        box.addItems(first);
        if (clearBetween) box.clear();
        box.addItems(second);
        QCOMPARE(box.count(), shown.size());
        QStringList viewed, texts;
        for (int i = 0; i < box.model()->rowCount(); ++i) viewed << box.model()->index(i, 0).data().toString();
        for (int i = 0; i < box.count(); ++i) texts << box.text(i);
        QCOMPARE(viewed, shown);
        QCOMPARE(texts, shown);
        QCOMPARE(box.items(), shown);
        // A row that is not there reads as empty rather than failing.
        QCOMPARE(box.text(-1), QString());
        // Index count() is one past the last row; with three rows the valid indexes are 0 to 2.
        QCOMPARE(box.text(box.count()), QString());
        // A user cannot edit a row in place.
        if (box.count() > 0) {
            const QRect row = box.visualRect(box.model()->index(0, 0));
            // Double-click and F2 are the usual ways to start editing in a Qt item view, and an
            // editor for text would appear as a QLineEdit child.
            QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, row.center());
            QTest::keyClick(&box, Qt::Key_F2);
            QVERIFY(!box.findChild<QLineEdit*>());
            QCOMPARE(box.text(0), shown.first());
        }
    }

    // A fill of an empty box takes the caller's list without copying it, and later changes to
    // the caller's list do not reach the box. Clearing an empty box tells its view nothing.
    void listBoxSharesItsFill()
    {
        ListBox box;
        QStringList rows{"a", "b"};
        box.addItems(rows);
        // True only while both lists point at the same data block, so it would fail after a copy
        // of the rows.
        QVERIFY(box.items().isSharedWith(rows));
        // Writing makes the caller's list detach and get its own data; the box keeps the old block
        // with "a" in it.
        rows[0] = QStringLiteral("changed");
        QCOMPARE(box.text(0), QString("a"));
        QCOMPARE(box.model()->index(0, 0).data().toString(), QString("a"));

        // Attached after the fill, so the count starts at zero and covers only the clearing below.
        QSignalSpy resets(box.model(), &QAbstractItemModel::modelReset);
        box.clear();
        QCOMPARE(resets.size(), 1);
        box.clear();
        // Adding an empty list must not reset the model either, so the count stays at the one
        // reset of the real clear.
        box.addItems(QStringList());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(box.model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestPlatformUi)
#include "tst_platformui.moc"
