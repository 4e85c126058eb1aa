/*
 * Checks the text that clsStatusLog builds and how a QPlainTextEdit shows it. The log text belongs
 * to the box, not to the clsStatusLog object: it is read with StatusLogText, uses CR LF, and is
 * complete as soon as LogItem returns. What the box displays uses LF and may follow a little
 * later, so tests of the display wait with the QTRY macros. LogItem on a bound box also lets
 * waiting events run, which is how a user's click gets through during a long run.
 */
#include "TestEnv.h"
#include "core/clsStatusLog.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

class TestStatusLog : public QObject
{
    Q_OBJECT
    static const QString B;

private slots:
    // Each row gives the log before, the item with its level and bullet, and the log after. An
    // empty QVariant stands for an argument left out: level 0, with a bullet.
    void lines_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<QVariant>("bullet");
        QTest::addColumn<QString>("after");
        const QString b = QString(QChar(0x2022)) + " ";
        // The first bulleted line of an empty log gets one extra space in front; later lines do
        // not.
        QTest::newRow("first bulleted") << "" << "Item" << QVariant() << QVariant() << " " + b + "Item";
        QTest::newRow("next bulleted") << " " + b + "Item" << "Next" << QVariant(0) << QVariant() << " " + b + "Item\r\n" + b + "Next";
        // Each level indents by two spaces, so level 2 gives four.
        QTest::newRow("level 2 plain") << "x" << "Deep" << QVariant(2) << QVariant(false) << "x\r\n    Deep";
        QTest::newRow("level 1 bullet") << "x" << "One" << QVariant(1) << QVariant(true) << "x\r\n  " + b + "One";
        // Level -1 adds to the last line: no line break, no indent, and no bullet even when one is
        // asked for.
        QTest::newRow("level -1 continues") << "x" << "tail" << QVariant(-1) << QVariant(true) << "xtail";
        QTest::newRow("level -1 empty log") << "" << "tail" << QVariant(-1) << QVariant() << "tail";
        QTest::newRow("empty item") << "x" << "" << QVariant(0) << QVariant() << "x\r\n";
        QTest::newRow("empty item empty log") << "" << "" << QVariant() << QVariant() << " " + b;
        // Other negative levels indent by their size: -3 gives six spaces.
        QTest::newRow("level -3 indents 3") << "x" << "y" << QVariant(-3) << QVariant(false) << "x\r\n      y";
        QTest::newRow("first plain level 1") << "" << "y" << QVariant(1) << QVariant(false) << "  y";
        QTest::newRow("bad level is 0") << "x" << "y" << QVariant("abc") << QVariant(false) << "x\r\ny";
        // The log keeps a lone CR, so an LF that arrives with the next item completes the pair.
        QTest::newRow("CR kept, LF continues") << "x\r" << "\ny" << QVariant(-1) << QVariant() << "x\r\ny";
        QTest::newRow("level as text") << "x" << "y" << QVariant("2") << QVariant(false) << "x\r\n    y";
        QTest::newRow("level 1.5 rounds to 2") << "x" << "y" << QVariant(1.5) << QVariant(false) << "x\r\n    y";
        // Halves round to the even number: 1.5 and 2.5 both become 2.
        QTest::newRow("level 2.5 rounds to 2") << "x" << "y" << QVariant(2.5) << QVariant(false) << "x\r\n    y";
        // 70000 does not fit in 16 bits and is treated like an unreadable level, as 0.
        QTest::newRow("level too large is 0") << "x" << "y" << QVariant(70000) << QVariant(false) << "x\r\ny";
        QTest::newRow("level too small is 0") << "x" << "y" << QVariant(-70000) << QVariant(false) << "x\r\ny";
        QTest::newRow("short level") << "x" << "y" << QVariant::fromValue(qint16(1)) << QVariant(false) << "x\r\n  y";
        QTest::newRow("CR LF inside the item") << "x" << "a\r\nb\r\nc" << QVariant(0) << QVariant(false) << "x\r\na\r\nb\r\nc";
    }
    void lines()
    {
        QFETCH(QString, before);
        QFETCH(QString, item);
        QFETCH(QVariant, level);
        QFETCH(QVariant, bullet);
        QFETCH(QString, after);
        QPlainTextEdit box;
        // Set through the log's own function, because the box's document would not keep CR and LF
        // apart.
        SetStatusLogText(&box, before);
        clsStatusLog log;
        log.setStatusLog(&box);
        log.LogItem(item, level, bullet);
        QCOMPARE(StatusLogText(&box), after);
        QString shown = after;
        QCOMPARE(box.toPlainText(), shown.replace("\r\n", "\n"));
        // the caret stands just before the item written (each CR LF in it shows as one character)
        QCOMPARE(box.textCursor().position(), int(box.toPlainText().size() - QString(item).replace("\r\n", "\n").size()));
    }

    void sharedBetweenLogs()
    {
        QPlainTextEdit box;
        clsStatusLog run, engine;
        run.setStatusLog(&box);
        engine.setStatusLog(&box);
        run.LogItem("BEGIN");
        // The second object finds the first one's line in the box, so its own line starts with a
        // line break and not as the first line of a log.
        engine.LogItem("fetching", 1, false);
        run.LogItem("END");
        QCOMPARE(StatusLogText(&box), " " + B + "BEGIN\r\n  fetching\r\n" + B + "END");
        engine.Clear();
        QCOMPARE(StatusLogText(&box), QString());
        QCOMPARE(box.toPlainText(), QString());
    }

    // A log bound to another box writes there; the box it left keeps its text, and a box that
    // has gone takes nothing.
    void rebindingWritesToTheNewBox()
    {
        QPlainTextEdit first, second;
        clsStatusLog log;
        log.setStatusLog(&first);
        log.LogItem("one");
        log.setStatusLog(&second);
        log.LogItem("two");
        QCOMPARE(StatusLogText(&first), " " + B + "one");
        QCOMPARE(StatusLogText(&second), " " + B + "two");
        // Back at the first box, "three" follows "one" on a new line without the extra first
        // space, so the text was kept with the box.
        log.setStatusLog(&first);
        log.LogItem("three");
        QCOMPARE(StatusLogText(&first), " " + B + "one\r\n" + B + "three");
        {
            // The inner block destroys this box while the log is still bound to it.
            QPlainTextEdit gone;
            log.setStatusLog(&gone);
            log.LogItem("four");
            QCOMPARE(StatusLogText(&gone), " " + B + "four");
        }
        log.LogItem("five");   // its box has gone: nothing is written, nothing breaks
        QPlainTextEdit third;
        log.setStatusLog(&third);
        log.LogItem("six");
        QCOMPARE(StatusLogText(&third), " " + B + "six");
        QCOMPARE(StatusLogText(&second), " " + B + "two");
    }

    void boxChangedElsewhereShowsTheLog()
    {
        QPlainTextEdit box;
        clsStatusLog log;
        log.setStatusLog(&box);
        log.LogItem("one");
        // This changes the display only. The log text is untouched, and the next item brings the
        // whole of it back into the box.
        box.setPlainText("typed over");
        log.LogItem("two");
        QTRY_COMPARE(box.toPlainText(), " " + B + "one\n" + B + "two");
    }

    // Lines shown after the log or its box changed in any way go at the end of what the box
    // shows, the caret before the last item, that line in view.
    void shownLinesEndWhereTheLogEnds_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << "";
        QTest::newRow("log cleared") << "clear";
        QTest::newRow("log text replaced") << "set";
        QTest::newRow("box typed over") << "typed";
        QTest::newRow("box given another document") << "document";
    }
    void shownLinesEndWhereTheLogEnds()
    {
        QFETCH(QString, between);
        QPlainTextEdit box;
        // Without wrapping, and in a box far too small for 30 lines, the last line is in view only
        // if the box has scrolled to it.
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        box.resize(200, 80);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        clsStatusLog log;
        log.setStatusLog(&box);
        for (int i = 0; i < 30; ++i)
            log.LogItem("line " + QString::number(i));
        // Waits until the display has caught up, so that the change below falls on a settled box
        // and not into a pending update.
        QTRY_COMPARE_WITH_TIMEOUT(box.toPlainText().section('\n', -1), B + "line 29", 10000);
        if (between == "clear")
            log.Clear();
        else if (between == "set")
            SetStatusLogText(&box, "BEGIN\r\nEND");
        else if (between == "typed")
            box.setPlainText("typed over");
        else if (between == "document")
            box.setDocument(new QTextDocument(&box));
        // The second item continues the line of the first, so the last item is " and more" and the
        // caret belongs before its 9 characters, not at the start of the line.
        log.LogItem("next", 1);
        log.LogItem(" and more", -1);
        const QString expected = StatusLogText(&box).replace("\r\n", "\n");
        QVERIFY(expected.endsWith("next and more"));
        if (between == "clear")
            QCOMPARE(expected, "   " + B + "next and more");
        else
            QVERIFY(expected.startsWith(between == "set" ? "BEGIN" : " " + B + "line 0"));
        QTRY_COMPARE_WITH_TIMEOUT(box.toPlainText(), expected, 10000);
        QCOMPARE(box.textCursor().position(), int(expected.size() - QString(" and more").size()));
        QVERIFY(box.viewport()->rect().contains(box.cursorRect()));
    }

    // A burst of lines is shown and painted together, and the box shows the last of them shortly after.
    void burstIsPaintedAfterwards()
    {
        // Counts the paint events that reach the watched object and passes every event on, so
        // painting itself is not disturbed.
        struct PaintSpy : QObject
        {
            int paints = 0;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return QObject::eventFilter(o, e);
            }
        } spy;
        QPlainTextEdit box;
        box.resize(300, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // A scroll area paints on its viewport, so the filter goes there. It is set after the
        // window is exposed, to leave out the first paint.
        box.viewport()->installEventFilter(&spy);
        clsStatusLog log;
        log.setStatusLog(&box);
        for (int i = 0; i < 500; ++i)
            log.LogItem(QString::number(i));
        const int during = spy.paints;
        // One paint for each line would make 500; fewer shows that lines are gathered.
        QVERIFY(during < 500);
        QCOMPARE(StatusLogText(&box).section("\r\n", -1), B + "499");   // the log itself is whole at once
        QTRY_COMPARE_WITH_TIMEOUT(box.toPlainText().section('\n', -1), B + "499", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(spy.paints > during, 10000);
        // the caret stands before the last item
        QCOMPARE(box.textCursor().position(), int(box.toPlainText().size() - 3));
    }

    // The user's Stop or Close, posted while a run writes lines and does nothing else, is answered
    // at the next line, in a burst of lines as after a pause; every line is kept.
    void userAnsweredWhileLinesGoOn()
    {
        QPlainTextEdit box;
        clsStatusLog log;
        log.setStatusLog(&box);
        bool stopped = false;
        // A queued call runs only when events are processed. Nothing in the loop below does that
        // except LogItem, so stopped can change only from inside it.
        QMetaObject::invokeMethod(this, [&] { stopped = true; }, Qt::QueuedConnection);
        int lines = 0;
        // The upper limit ends the loop if the call is never delivered; the test then fails
        // instead of running on.
        while (!stopped && lines < 100000)
            log.LogItem(QString::number(lines++));
        QCOMPARE(lines, 1);
        // qSleep blocks without processing events, so it makes a pause in the log and nothing
        // else.
        QTest::qSleep(20);
        stopped = false;
        QMetaObject::invokeMethod(this, [&] { stopped = true; }, Qt::QueuedConnection);
        log.LogItem("after a pause");
        QVERIFY(stopped);
        for (int i = 0; i < 1000; ++i) {
            stopped = false;
            QMetaObject::invokeMethod(this, [&] { stopped = true; }, Qt::QueuedConnection);
            log.LogItem("burst " + QString::number(i));
            QVERIFY(stopped);
        }
        const QStringList kept = StatusLogText(&box).split("\r\n");
        // One line before the pause, one after it and 1000 in the burst: 1002 in all, so answering
        // the user drops none.
        QCOMPARE(kept.size(), lines + 1 + 1000);
        QCOMPARE(kept.at(lines), B + "after a pause");
        QCOMPARE(kept.last(), B + "burst 999");
    }

    void unboundDoesNothing()
    {
        clsStatusLog log;
        int posted = 0;
        QTimer::singleShot(0, [&] { ++posted; });
        log.LogItem("x");
        log.Clear();
        QCOMPARE(posted, 0);   // did not yield to events
        QCOMPARE(log.StatusLog(), nullptr);
    }
};
// A bullet and a space, as they stand before each bulleted item; the extra space of a log's first
// line is added where it is expected.
const QString TestStatusLog::B = QString(QChar(0x2022)) + " ";

QTEST_MAIN(TestStatusLog)
#include "tst_statuslog.moc"
