#include "TestEnv.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <QTest>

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
        MsgBox("Third", vbOKCancel);
        QVERIFY(MsgBoxScript::last().unanswered);
        MsgBoxScript::end();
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
