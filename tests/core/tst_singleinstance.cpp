#include "TestEnv.h"
#include "platform/shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Two processes: this test holds the running copy's place, and the real program is started as a
// second copy beside it.
class TestSingleInstance : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    static QString program() { return TestEnv::builtProgramDir() + "/hvxr"; }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY(env->installShippedDatabases());
        QVERIFY(QFile::exists(program()));
    }

    void silentFirstCopyStillEndsSecond()
    {
        // A running copy that never answers: the second copy ends all the same.
        QLocalServer mute;
        QLocalServer::removeServer(SingleInstance::instance().serverName());
        QVERIFY(mute.listen(SingleInstance::instance().serverName()));
        QProcess second;
        second.start(program(), {});
        QVERIFY(second.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        mute.close();
    }

    void secondCopyAsksFirstToRaiseAndEnds()
    {
        SingleInstance& running = SingleInstance::instance();
        QVERIFY(running.claim());
        QVERIFY(running.claim());   // claiming again in the same process (a restart) still owns it
        QSignalSpy raised(&running, &SingleInstance::raiseRequested);

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(program(), {});
        QVERIFY(second.waitForStarted(60000));
        // the test's event loop must run for the raise request to be answered
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(raised.count(), 1);
        // it settled nothing of its own: no settings were written by it
        QVERIFY(!QFile::exists(env->settingsFile()));
    }

};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
