// The download engine against real local servers: what it sends, what it reports, and how it
// lets go of a connection.
#include "LinkTestServers.h"
#include "controls/LocalServers.h"
#include "TestEnv.h"

#include "core/globals.h"
#include "linktest/clsHTTPEngine.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/YieldUntil.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/ListBox.h"

#include <QApplication>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {
QStringList entries(const ListBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->text(i));
    return out;
}
}

class tst_HTTPEngine : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // The servers serve the whole run, so a test must not rely on absolute request counts.
    PageServer web;
    StallServer stall;
    ClosedPort closed;

private slots:
    void initTestCase();
    // Runs before each test row, so a stop request left by one can't reach the next.
    void init() { gStopRequested = false; }
    void fetchesPageWithFixedHeader();
    void failures_data();
    void failures();
    void localFileDefault();
    void destroyingClosesOpenConnection();
};

void tst_HTTPEngine::initTestCase()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(web.start());
    QVERIFY(stall.start());
    // One link is relative, one absolute with a capital in its host; one image path starts at the
    // root, the other beside the page. Together they show how each kind is made absolute.
    web.writePage(QStringLiteral("dir/page.html"),
                  "<html><body><a href='other.html'>o</a> <a href='http://www.Partner.test/'>p</a>"
                  "<img src='/img/first.gif'><img src='banner.gif'></body></html>");
}

void tst_HTTPEngine::fetchesPageWithFixedHeader()
{
    // Earlier tests may have used the same server; request files count from 1, so this fetch is
    // number before + 1.
    const int before = web.requestCount();
    const QString file = env->home() + QStringLiteral("/page.tmp");
    clsHTTPEngine e;
    e.setLocalFile(file);
    e.setURL(web.url(QStringLiteral("dir/page.html")));
    QVERIFY(e.ConnectToServer());
    QCOMPARE(e.ErrNumber(), 0);
    QVERIFY(e.SocketOpen);
    QCOMPARE(e.HostName, QStringLiteral("127.0.0.1"));
    // ConnectToServer returns once the connection stands; the page is read and parsed while events
    // run here.
    QVERIFY(YieldUntil([&] { return e.GetComplete; }, 10s));

    // Links are made absolute by default.
    const QString base = web.url(QString());
    // "other.html" is taken from the page's folder, giving dir/other.html, and the absolute link
    // has its host put in lower case. The second fetch below shows both unchanged.
    QCOMPARE(entries(e.AnchorListBox()), (QStringList{base + "dir/other.html", "http://www.partner.test/"}));
    QCOMPARE(entries(e.ImageFileListBox()), (QStringList{base + "img/first.gif", base + "dir/banner.gif"}));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("banner.gif"));

    QCOMPARE(web.requestCount(), before + 1);
    // Compared byte for byte, so order, spacing and the closing blank line count. Host carries the
    // name without the port.
    QCOMPARE(web.request(before + 1),
             QByteArray("GET /dir/page.html HTTP/1.1\r\n"
                        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
                        "application/msword, */*\r\n"
                        "Accept-Language: en-us\r\n"
                        "Accept-Encoding: gzip, deflate\r\n"
                        "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\r\n"
                        "Host: 127.0.0.1\r\n"
                        "\r\n"));

    // The host reports the close; the engine only asks for it.
    QVERIFY(YieldUntil([&] { return !e.SocketOpen && !e.HTTPServerActive; }, 10s));
    e.EndConnectToServer();

    // A second page through the same engine, links as found.
    e.AnchorListBox()->clear();
    e.ImageFileListBox()->clear();
    // Cleared by hand so that the wait below ends on the second page's completion, not on the flag
    // the first page set.
    e.GetComplete = false;
    QVERIFY(e.ConnectToServer(false));
    QVERIFY(YieldUntil([&] { return e.GetComplete; }, 10s));
    QCOMPARE(entries(e.AnchorListBox()), (QStringList{"other.html", "http://www.Partner.test/"}));
}

void tst_HTTPEngine::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("errNumber");
    // What the engine's component notified, in order; the last one ends the connection.
    QTest::addColumn<QStringList>("events");
    // Nothing connects, so the call itself returns false and the error is the only notification.
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x.html").arg(closed.port()) << false << 61
                             << QStringList{QStringLiteral("error 61")};
    // "404" is a marker that failures() turns into the address of an unwritten page. The
    // connection succeeds, hence true, and the failure shows in the error number and the events.
    QTest::newRow("not found") << "404" << true << 404
                               << QStringList{QStringLiteral("active"), QStringLiteral("error 404"),
                                              QStringLiteral("closed"), QStringLiteral("inactive")};
}

void tst_HTTPEngine::failures()
{
    QFETCH(QString, url);
    QFETCH(bool, result);
    QFETCH(int, errNumber);
    QFETCH(QStringList, events);
    clsHTTPEngine e;
    // The engine's own component, found through its host; these connections come after the
    // host's, so each flag of the engine is already set when its notification is recorded here.
    auto* http = e.AnchorListBox()->parentWidget()->findChild<HttpControl*>(QStringLiteral("HTTPControl"));
    QVERIFY(http);
    // Filled by the handlers below in the order the signals come, which is what the comparison
    // with events checks.
    QStringList seen;
    connect(http, &HttpControl::ServerActive, this, [&] { seen << QStringLiteral("active"); });
    connect(http, &HttpControl::ServerInactive, this, [&] { seen << QStringLiteral("inactive"); });
    connect(http, &HttpControl::GetComplete, this, [&] { seen << QStringLiteral("complete"); });
    connect(http, &HttpControl::SocketClosed, this, [&] { seen << QStringLiteral("closed"); });
    connect(http, &HttpControl::Error, this, [&](qint16 n) { seen << QStringLiteral("error %1").arg(n); });
    e.setLocalFile(env->home() + QStringLiteral("/fail.tmp"));
    e.setURL(url == QLatin1String("404") ? web.url(QStringLiteral("missing.html")) : url);
    QCOMPARE(e.ConnectToServer(), result);
    QCOMPARE(e.ErrNumber(), errNumber);
    // No page is announced for a failure: nothing but the failure comes before the end.
    QVERIFY(YieldUntil([&] { return !e.SocketOpen; }, 10s));
    // The flag can drop before the last notification has come: "inactive" follows "closed".
    // Waiting for the last expected event keeps the comparison from running too early.
    QVERIFY(YieldUntil([&] { return seen.contains(events.last()); }, 10s));
    QCOMPARE(seen, events);
    QVERIFY(!e.GetComplete);
    QCOMPARE(e.AnchorListBox()->count(), 0);
}

void tst_HTTPEngine::localFileDefault()
{
    clsHTTPEngine e;
    const QString fallback = AppPath() + QStringLiteral("/$$$http.tmp");
    QCOMPARE(e.LocalFile(), fallback);
    e.setLocalFile(QStringLiteral("/tmp/x.tmp"));
    QCOMPARE(e.LocalFile(), QStringLiteral("/tmp/x.tmp"));
    // An empty name brings back the default path instead of being stored as an empty one.
    e.setLocalFile(QString());
    QCOMPARE(e.LocalFile(), fallback);
}

void tst_HTTPEngine::destroyingClosesOpenConnection()
{
    auto e = std::make_unique<clsHTTPEngine>();
    e->setLocalFile(env->home() + QStringLiteral("/stall.tmp"));
    e->setURL(stall.url(QStringLiteral("slow.html")));
    QVERIFY(e->ConnectToServer());
    QVERIFY(e->SocketOpen);
    // The server accepts in this same event loop, so the count is already 1 only because
    // connecting ran that loop.
    QCOMPARE(stall.openConnections(), 1);
    e.reset();
    // The stalled server never closes a connection itself, so the count can fall to 0 only through
    // the engine's destruction.
    QVERIFY(YieldUntil([&] { return stall.openConnections() == 0; }, 5s));
}

// The engine's list boxes are widgets, so the test needs a full QApplication.
QTEST_MAIN(tst_HTTPEngine)
#include "tst_httpengine.moc"
