#include "ModalAnswers.h"
#include "TestEnv.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTest>

namespace {
// What a real box showed, read while it was up.
struct ShownBox
{
    QString title, text;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The functions that unansweredQuestionFailsTheTest runs in a child process of its own.
#define CHILD_RUN_ONLY()                                        \
    if (!qEnvironmentVariableIsSet("HV_CHILD_RUN"))             \
        QSKIP("run by unansweredQuestionFailsTheTest")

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
    b.buttons.sort();
    if (box->defaultButton())
        b.defaultButton = box->defaultButton()->text();
    return b;
}
}

class TestPlatformUi : public QObject
{
    Q_OBJECT
private slots:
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
        QCOMPARE(r[0].buttons, int(vbYesNo | vbQuestion));
        QCOMPARE(r[0].title, QString("Harbinvale Zel"));
        QCOMPARE(r[1].title, QString("Own Title"));
        QVERIFY(r[2].isInput);
        QCOMPARE(r[2].defaultText, QString("def"));
        // a box nobody scripted an answer for is flagged, not shown
        QTest::ignoreMessage(QtWarningMsg, "MsgBox without a scripted answer: Third");
        QCOMPARE(MsgBox("Third", vbOKOnly), int(vbOK));
        QVERIFY(MsgBoxScript::last().unanswered);
        MsgBoxScript::end();
    }

    // A question nobody scripted an answer for fails the test that asked it, and so does an input
    // box; a lone OK only warns. Checked in a child run of this test, whose failure is the result.
    void unansweredQuestionFailsTheTest_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("fails");
        QTest::newRow("Yes/No question") << "unansweredYesNo" << true;
        QTest::newRow("Yes/No/Cancel question") << "unansweredYesNoCancel" << true;
        QTest::newRow("input box") << "unansweredInput" << true;
        QTest::newRow("OK only") << "unansweredOk" << false;
        QTest::newRow("question the test expected") << "expectedQuestion" << false;
    }

    void unansweredQuestionFailsTheTest()
    {
        QFETCH(QString, function);
        QFETCH(bool, fails);
        if (qEnvironmentVariableIsSet("HV_CHILD_RUN"))
            QSKIP("runs in the parent only");
        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HV_CHILD_RUN", "1");
        child.setProcessEnvironment(e);
        child.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY(child.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QCOMPARE(child.exitCode() != 0, fails);
        QCOMPARE(out.contains("FAIL!  : TestPlatformUi::" + function + "()"), fails);
    }

    // The child runs of the test above; alone, each passes or fails as the table says.
    void unansweredYesNo()
    {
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
        QTest::ignoreMessage(QtWarningMsg, "MsgBox without a scripted answer: Done.");
        MsgBox("Done.");
        MsgBoxScript::end();
    }
    void expectedQuestion()
    {
        CHILD_RUN_ONLY();
        TestEnv env;
        MsgBoxScript::begin();
        QTest::ignoreMessage(QtWarningMsg, "Unanswered question: Delete the site?");
        MsgBox("Delete the site?", vbYesNo | vbQuestion);
        MsgBoxScript::end();
    }

    // The real boxes under the offscreen platform: buttons, default and Esc.
    void realBox_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<int>("result");
        const QStringList ok{"OK"}, okCancel{"OK", "Cancel"}, yesNo{"&Yes", "&No"}, yesNoCancel{"&Yes", "&No", "Cancel"},
            retryCancel{"&Retry", "Cancel"};
        QTest::newRow("OK: Enter") << int(vbOKOnly) << int(Qt::Key_Return) << ok << "OK" << int(vbOK);
        QTest::newRow("OK: Esc") << int(vbOKOnly) << int(Qt::Key_Escape) << ok << "OK" << int(vbOK);
        QTest::newRow("OK/Cancel: Esc") << int(vbOKCancel) << int(Qt::Key_Escape) << okCancel << "OK" << int(vbCancel);
        QTest::newRow("Yes/No: Enter on Yes") << int(vbYesNo) << int(Qt::Key_Return) << yesNo << "&Yes" << int(vbYes);
        QTest::newRow("Yes/No, second default: Enter on No")
            << int(vbYesNo | vbDefaultButton2) << int(Qt::Key_Return) << yesNo << "&No" << int(vbNo);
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

    void realBox()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(int, result);
        SetAppTitle("Harbinvale Zel");
        QVERIFY(!MsgBoxScript::active());
        ShownBox shown;
        auto seen = answerNextModal([&](QWidget* w) {
            shown = read(w);
            QTest::keyClick(w, Qt::Key(key));
        }, 50);
        const int answer = MsgBox("Line one\r\nLine two", style | vbQuestion);
        QVERIFY(seen->seen);
        QCOMPARE(answer, result);
        QCOMPARE(shown.title, QString("Harbinvale Zel"));
        QCOMPARE(shown.text, QString("Line one\nLine two"));
        QCOMPARE(shown.icon, QMessageBox::Question);
        buttons.sort();
        QCOMPARE(shown.buttons, buttons);
        QCOMPARE(shown.defaultButton, defaultButton);
    }

    // The close box answers as Esc does, and a click answers with the button clicked.
    void realBoxCloseAndClick()
    {
        auto seen = answerNextModal([](QWidget* w) { w->close(); }, 50);
        QCOMPARE(MsgBox("Save changes?", vbYesNoCancel, "Own Title"), int(vbCancel));
        QVERIFY(seen->seen);
        seen = answerNextModal([](QWidget* w) {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == "&No")
                    QTest::mouseClick(b, Qt::LeftButton);
        }, 50);
        QCOMPARE(MsgBox("Save changes?", vbYesNoCancel), int(vbNo));
        QVERIFY(seen->seen);
        for (const int icon : {int(vbCritical), int(vbExclamation), int(vbInformation), 0}) {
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
        QCOMPARE(InputBox("Name:", "Own Title", "def"), QString());
        QVERIFY(seen->seen);
    }

    void pointerIsASetting()
    {
        SetMousePointer(vbHourglass);
        SetMousePointer(vbHourglass);
        QVERIFY(QApplication::overrideCursor());
        SetMousePointer(vbDefault);
        QCOMPARE(MousePointer(), int(vbDefault));
        QVERIFY(!QApplication::overrideCursor());
        SetMousePointer(vbArrowHourglass);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        SetMousePointer(vbHourglass);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        SetMousePointer(vbDefault);
        QVERIFY(!QApplication::overrideCursor());
    }

    void twips()
    {
        // 1440 twips are one logical inch
        const double dpi = QApplication::primaryScreen()->logicalDotsPerInchX();
        QCOMPARE(twipsToPixelsX(1440), qRound(dpi));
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
    void boxIsWideEnoughForItsTitle()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        MsgBoxScript::end();
        int width = -1;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->width();
            shown = box->windowTitle();
            box->buttons().constFirst()->click();
        });
        QCOMPARE(MsgBox(prompt, vbOKOnly | vbInformation, title), int(vbOK));
        QCOMPARE(shown, title);
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int text = QFontMetrics(bold).horizontalAdvance(title);
        QVERIFY2(width >= text + 100, qPrintable(QString("box %1, title %2").arg(width).arg(text)));
    }
};

QTEST_MAIN(TestPlatformUi)
#include "tst_platformui.moc"
