#include "platform/controls/YieldUntil.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QStringList>

using namespace std::chrono_literals;

// The waits of the components and runs: each ends when its condition is met or its own time is up,
// also when waits are nested inside the events handled by another.
class TestYieldUntil : public QObject
{
    Q_OBJECT

    int passes = 0;
    QMetaObject::Connection counter;

private slots:
    void init()
    {
        passes = 0;
        counter = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                          [this] { ++passes; });
    }
    void cleanup() { disconnect(counter); }

    void metAlreadyHandlesNothing()
    {
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        QVERIFY(YieldUntil([] { return true; }, 10s));
        QVERIFY(!handled);
        QCOMPARE(passes, 0);
        QVERIFY(YieldUntil([&] { return handled; }, 10s));
    }

    // The wait ends in the pass that met the condition.
    void endsWithTheEventThatMeetsIt()
    {
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        QVERIFY(YieldUntil([&] { return handled; }, 10s));
        QCOMPARE(passes, 1);
    }

    void timeRunsOut_data()
    {
        QTest::addColumn<int>("outerMs");
        QTest::addColumn<int>("innerMs");
        QTest::newRow("alone") << 50 << -1;
        QTest::newRow("nested, inner ends first") << 200 << 30;
        QTest::newRow("nested, inner ends later") << 30 << 200;
        QTest::newRow("nothing left") << 0 << -1;
    }
    // Every wait gives up once its own time is up and not before, whatever waits run inside it.
    void timeRunsOut()
    {
        QFETCH(int, outerMs);
        QFETCH(int, innerMs);
        bool innerMet = true;
        qint64 innerTook = -1;
        if (innerMs >= 0) {
            QTimer::singleShot(0, [&] {
                QElapsedTimer c;
                c.start();
                innerMet = YieldUntil([] { return false; }, std::chrono::milliseconds(innerMs));
                innerTook = c.elapsed();
            });
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!YieldUntil([] { return false; }, std::chrono::milliseconds(outerMs)));
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= outerMs, qPrintable(QString::number(took)));
        if (innerMs >= 0) {
            QVERIFY(!innerMet);
            QVERIFY2(innerTook >= innerMs, qPrintable(QString::number(innerTook)));
            // The outer wait could not end while the inner one ran.
            QVERIFY(took >= innerTook);
        }
        // An inner wait's deadline does not hold the outer one long past its own.
        QVERIFY2(took < std::max(outerMs, innerMs) + 5000, qPrintable(QString::number(took)));
    }
};

QTEST_GUILESS_MAIN(TestYieldUntil)
#include "tst_yielduntil.moc"
