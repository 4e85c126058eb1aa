#include "TestEnv.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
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
};

QTEST_MAIN(TestPlatformUi)
#include "tst_platformui.moc"
