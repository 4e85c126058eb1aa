/*
 * Checks how a frmResources host passes events on to its parent object by setting the parent's
 * properties, and what it does on errors, without a parent and when unloaded. FakeEngine serves as
 * that parent, and its fields are read back after each event. The handlers are called directly, so
 * no network is involved. Message boxes are scripted in each test, which lets a test prove that
 * none was asked for.
 */
#include "TestEnv.h"
#include "core/frmResources.h"
#include "core/modCommonFunctions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QTest>

// An engine as the relay sees it: members written by name.
class FakeEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool HTTPServerActive MEMBER HTTPServerActive)
    Q_PROPERTY(bool GetComplete MEMBER GetComplete)
    Q_PROPERTY(bool SocketOpen MEMBER SocketOpen)
    Q_PROPERTY(qint32 ErrNumber MEMBER ErrNumber)
    Q_PROPERTY(bool EncodeComplete MEMBER EncodeComplete)
    Q_PROPERTY(QString PacketReceived MEMBER PacketReceived)
public:
    // SocketOpen starts as true, the others as false, so the first event for each of them makes a
    // visible change.
    bool HTTPServerActive = false, GetComplete = false, SocketOpen = true, EncodeComplete = false;
    // A nonzero start value shows whether an error event wrote anything: the rows for 0 and -5
    // expect to find 7 again.
    qint32 ErrNumber = 7;
    QString PacketReceived;
};

class TestResources : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private slots:
    void initTestCase() { env = std::make_unique<TestEnv>(); SetAppTitle("Harbinvale Zel"); }
    // QtTest calls this before each test function and each data row, so the counts below start
    // from a new script.
    void init() { MsgBoxScript::begin(); }

    void httpRelay_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("errNumber");
        QTest::newRow("positive") << 61 << 61;
        QTest::newRow("http status") << 404 << 404;
        QTest::newRow("zero leaves") << 0 << 7;
        QTest::newRow("negative leaves") << -5 << 7;
    }
    void httpRelay()
    {
        QFETCH(int, number);
        QFETCH(int, errNumber);
        FakeEngine engine;
        frmResources host;
        // The parent has to be set before any event, as the host has nowhere to write without one.
        host.setParentObject(&engine);
        host.HTTPControl_Error(qint16(number));
        QCOMPARE(engine.ErrNumber, errNumber);
    }

    void relayTable()
    {
        FakeEngine engine;
        frmResources host;
        host.setParentObject(&engine);
        host.HTTPControl_ServerActive();
        QVERIFY(engine.HTTPServerActive);
        host.HTTPControl_GetComplete();
        QVERIFY(engine.GetComplete);
        host.HTTPControl_SocketClosed();
        QVERIFY(!engine.SocketOpen);
        host.HTTPControl_ServerInactive();
        QVERIFY(!engine.HTTPServerActive);
        host.smtp_Error(61);
        // The SMTP handler stores a converted, negative number, while the HTTP handler stores 61
        // as it is.
        QCOMPARE(engine.ErrNumber, -2147221443);
        host.smtp_Error(0);
        // Zero is no error and leaves the earlier number in place.
        QCOMPARE(engine.ErrNumber, -2147221443);
        host.smtp_PacketReceived("250 OK");
        QCOMPARE(engine.PacketReceived, QString("250 OK"));
        // The HTTP event above already cleared this flag; without setting it again the SMTP check
        // would pass with nothing done.
        engine.SocketOpen = true;
        host.smtp_SocketClosed();
        QVERIFY(!engine.SocketOpen);
        engine.EncodeComplete = true;
        host.MimeEncoder_EncodingStarted();
        QVERIFY(!engine.EncodeComplete);
        host.MimeEncoder_EncodingFinished(0);
        QVERIFY(engine.EncodeComplete);
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    void encodingFailureShowsMessage()
    {
        FakeEngine engine;
        frmResources host;
        host.setParentObject(&engine);
        host.MimeEncoder_EncodingStarted();
        // Queued before the event, because the handler shows its message during the call.
        MsgBoxScript::answer(vbOK);
        host.MimeEncoder_EncodingFinished(1);
        QVERIFY(!engine.EncodeComplete);
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("An error occurred, unable to encode message."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbCritical));
        QCOMPARE(MsgBoxScript::last().title, QString("Harbinvale Zel"));
    }

    // Events without a parent must pass without effect, and the shared host must stay the same
    // object throughout.
    void noParentChangesNothing()
    {
        frmResources* shared = frmResources::shared();
        QVERIFY(!shared->Parent());
        shared->HTTPControl_Error(61);
        shared->smtp_PacketReceived("x");
        QCOMPARE(frmResources::shared(), shared);
        // services are not windows: unloading the others leaves the shared host in place
        UnloadOtherForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(frmResources::shared(), shared);
    }

    void unloadingClearsParent()
    {
        FakeEngine engine;
        // Created on the heap because unloading deletes it.
        auto* host = new frmResources();
        host->setParentObject(&engine);
        Forms::unload(host);
        // The deletion is deferred, so the host can still be read here.
        QVERIFY(!host->Parent());
        // Carries out the deletion while the engine still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
