// HttpControl against a real web server and tinyproxy on 127.0.0.1.
#include "LocalServers.h"
#include "WebUrlTable.h"
#include "EmptyNetwork.h"
#include "common/TestEnv.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/SocketErrorMapping.h"
#include "platform/controls/StopRequest.h"
#include "platform/controls/YieldUntil.h"
#include "platform/ui/ListBox.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <QProcess>
#include <QtTest>
#include <arpa/inet.h>
#include <csignal>
#include <gumbo.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {
const char* const kHeaderBlock =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, */*\r\n"
    "Accept-Language: en-us\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\r\n"
    "Host: 127.0.0.1\r\n";

// A listener whose queue is full drops new connection requests: a connect to it hangs.
struct HungListener
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    std::vector<int> fillers;
    HungListener()
    {
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            a.sin_port = 0;
        for (int i = 0; i < 3; ++i) {
            fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~HungListener()
    {
        for (int f : fillers) ::close(f);
        ::close(listener);
    }
    int port() const { return ntohs(a.sin_port); }
};

// One fetch as the download engine drives it, with every notification in the order it came.
struct Fetch
{
    qint16 connectResult = 0;
    QStringList events;   // "active", "error 61", "complete", "closed", "inactive", "connect returned", ...
    QStringList anchors, images;
    QByteArray file;
    bool hasError(int n) const { return events.contains(QStringLiteral("error %1").arg(n)); }
};
}

class TestHttpControl : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    LocalServer web;
    LocalServer proxy;
    QString localFile;
    QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(web.port()); }

    Fetch fetch(const QString& url, qint16 port, const QString& proxyServer = QString(), bool expand = true,
                bool parse = true)
    {
        HttpControl http;
        return fetchWith(http, url, port, proxyServer, expand, true, QString::fromLatin1(kHeaderBlock), 60000, parse);
    }

    // A fetch on a control that may have fetched before; with a wait, a server that has not
    // answered by then is given up (closed) once the request has returned, and a connect that has
    // not come up by then times out. 60000 is the control's own wait and connect limit.
    Fetch fetchWith(HttpControl& http, const QString& url, qint16 port, const QString& proxyServer = QString(),
                    bool expand = true, bool follow = true, const QString& header = QString::fromLatin1(kHeaderBlock),
                    int wait = 60000, bool parse = true)
    {
        Fetch f;
        QObject listening;   // the notifications are this fetch's only
        ListBox anchorList, imageList;
        http.setAnchorList(&anchorList);
        http.setImageFileList(&imageList);
        connect(&http, &HttpControl::ServerActive, &listening, [&] { f.events << "active"; });
        connect(&http, &HttpControl::ServerInactive, &listening, [&] { f.events << "inactive"; });
        connect(&http, &HttpControl::GetComplete, &listening, [&] { f.events << "complete"; });
        connect(&http, &HttpControl::SocketClosed, &listening, [&] { f.events << "closed"; });
        connect(&http, &HttpControl::Error, &listening, [&](qint16 n) { f.events << QStringLiteral("error %1").arg(n); });
        http.setPort(port);
        http.setProxyServer(proxyServer);
        http.setFollowRedirects(follow);
        http.setURL(url);
        http.setRequestHeader(header);
        http.setLocalFile(localFile);
        http.setExpandLinks(expand);
        http.setParsePage(parse);
        http.setReplyWait(wait);
        http.setConnectLimit(wait);
        f.connectResult = http.Connect();
        f.events << "connect returned";
        if (f.connectResult) {
            http.Request();
            f.events << "request returned";
            if (!f.events.contains("inactive") && !YieldUntil([&] { return f.events.contains("inactive"); },
                                                              std::chrono::milliseconds(std::min(wait, 20000)))) {
                http.Close();
                f.events << "closed by the caller";
                YieldUntil([&] { return f.events.contains("inactive"); }, 20s);
            }
        }
        for (int i = 0; i < anchorList.count(); ++i) f.anchors << anchorList.text(i);
        for (int i = 0; i < imageList.count(); ++i) f.images << imageList.text(i);
        QFile file(localFile);
        if (QFileInfo(localFile).isFile() && file.open(QIODevice::ReadOnly)) f.file = file.readAll();
        return f;
    }

    // Connects to a page of the web server and asks for it; told gets the notifications that
    // follow. False when the connect failed.
    bool requested(HttpControl& http, const QString& path, QStringList& told)
    {
        connect(&http, &HttpControl::GetComplete, this, [&] { told << "complete"; });
        connect(&http, &HttpControl::SocketClosed, this, [&] { told << "closed"; });
        connect(&http, &HttpControl::ServerInactive, this, [&] { told << "inactive"; });
        connect(&http, &HttpControl::Error, this, [&](qint16 n) { told << QStringLiteral("error %1").arg(n); });
        http.setURL(root() + path);
        http.setLocalFile(localFile);
        if (http.Connect() != 1) return false;
        http.Request();
        return true;
    }

    // The passes of the event loop in an idle wait of 200 ms: a few, unless something spins.
    int idlePasses()
    {
        int passes = 0;
        const QMetaObject::Connection counting = connect(QAbstractEventDispatcher::instance(),
                                                         &QAbstractEventDispatcher::aboutToBlock, this, [&] { ++passes; });
        YieldUntil([] { return false; }, 200ms);
        disconnect(counting);
        return passes;
    }

    QByteArray lastRequest() const
    {
        QDir d(web.recordDir());
        QFile f(d.filePath(QStringLiteral("request-%1.bin").arg(d.entryList({"request-*.bin"}).size())));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QStringList expand(const QStringList& templ, const QString& root, const QString& dir)
    {
        QStringList out;
        for (QString s : templ) out << s.replace("{root}", root).replace("{dir}", dir);
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        localFile = env->home() + "/$$$http.tmp";
        if (InEmptyNetworkNamespace()) return;   // no servers where there is no network
        QVERIFY2(web.startWeb(), qPrintable(web.lastError()));
        QVERIFY2(proxy.startProxy(), qPrintable(proxy.lastError()));
    }

    void hostNameKnownWhenUrlIsSet()
    {
        HttpControl http;
        http.setURL("https://www.partner.example:8443/links/page.html");
        QCOMPARE(http.HostName(), QString("www.partner.example"));
        http.setURL("partner.example/links.html");
        QCOMPARE(http.HostName(), QString("partner.example"));
    }

    void pageLists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<QString>("finalDir");   // the folder of the final page address
        QTest::addColumn<QString>("host");
        const QString page = "/sub/dir/links.html";
        const QString ip = "127.0.0.1";
        QTest::newRow("plain, as written") << page << false << "" << ip;
        QTest::newRow("plain, expanded") << page << true << "/sub/dir/" << ip;
        QTest::newRow("gzip reply decoded") << "/gzip" + page << true << "/gzip/sub/dir/" << ip;
        QTest::newRow("deflate reply decoded") << "/deflate" + page << true << "/deflate/sub/dir/" << ip;
        QTest::newRow("redirects followed, expanded against the final page") << "/redirect/3/" << true << "/sub/dir/" << ip;
        QTest::newRow("host name looked up") << page << true << "/sub/dir/" << "localhost";
    }

    void pageLists()
    {
        QFETCH(QString, path);
        QFETCH(bool, expand);
        QFETCH(QString, finalDir);
        QFETCH(QString, host);
        // The file held a longer page before: none of its tail may be left behind.
        QFile stale(localFile);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(200000, 'x'));
        stale.close();
        // No port in the address: the port setting decides where an http address goes.
        const Fetch f = fetch("http://" + host + path, qint16(web.port()), QString(), expand);

        QCOMPARE(f.connectResult, qint16(1));
        // Active before connect returned; the page and the close only after request returned.
        QCOMPARE(f.events, QStringList({"active", "connect returned", "request returned", "complete", "closed",
                                        "inactive"}));
        QFile fixture(TestEnv::fixture("controls/fixtures/www/sub/dir/links.html"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(f.file, fixture.readAll());

        const QStringList rawAnchors{"a.html", "/top.html", "../up.html", "http://partner.example/home/",
                                     "page.html?x=1&y=2#frag", "mailto:me@partner.example"};
        const QStringList rawImages{"banner.gif", "http://partner.example/img/logo.png", "//cdn.example/pic.jpg"};
        if (!expand) {
            QCOMPARE(f.anchors, rawAnchors);
            QCOMPARE(f.images, rawImages);
            return;
        }
        const QString root = QStringLiteral("http://%1:%2").arg(host).arg(web.port());
        const QString dir = root + finalDir;
        const QString parent = dir.left(dir.lastIndexOf('/', -2) + 1);
        QCOMPARE(f.anchors, QStringList({dir + "a.html", root + "/top.html", parent + "up.html",
                                         "http://partner.example/home/", dir + "page.html?x=1&y=2#frag",
                                         "mailto:me@partner.example"}));
        QCOMPARE(f.images,
                 QStringList({dir + "banner.gif", "http://partner.example/img/logo.png", "http://cdn.example/pic.jpg"}));
    }

    void requestCarriesExactlyTheHeaderBlock()
    {
        const Fetch f = fetch(root() + "/sub/dir/links.html", 80);
        QVERIFY(f.events.contains("complete"));
        QCOMPARE(lastRequest(), QByteArray("GET /sub/dir/links.html HTTP/1.1\r\n") + kHeaderBlock + "\r\n");
    }

    void proxyUsedWhenSet()
    {
        // The port is the proxy's; the page address names the web server.
        const Fetch f = fetch(root() + "/sub/dir/links.html", qint16(proxy.port()), "127.0.0.1");
        QVERIFY2(f.events.contains("complete"), qPrintable(f.events.join(", ")));
        QCOMPARE(f.anchors.size(), 6);
        const QByteArray request = lastRequest();
        QVERIFY2(request.contains("\r\nVia: 1.1 "), request.constData());
        QVERIFY(request.contains("tinyproxy"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");   // empty: a port where nothing listens
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("fileSize");
        QTest::newRow("refused at connect") << "" << QStringList({"error 61", "connect returned"}) << qint64(-1);
        QTest::newRow("404 known before request returns, no page")
            << "/missing.html"
            << QStringList({"active", "connect returned", "error 404", "request returned", "closed", "inactive"})
            << qint64(0);
        QTest::newRow("too many redirects")
            << "/redirect/12/"
            << QStringList({"active", "connect returned", "error 53", "request returned", "closed", "inactive"})
            << qint64(0);
        QTest::newRow("large page cut off and reported")
            << "/large"
            << QStringList({"active", "connect returned", "request returned", "error 40", "complete", "closed",
                            "inactive"})
            << HttpControl::MaxPageBytes;
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, events);
        QFETCH(qint64, fileSize);
        // A page from an earlier fetch must not survive a failed one.
        QFile stale(localFile);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("<a href='stale.html'>old page</a>");
        stale.close();

        const ClosedPort closed;
        const QString url = path.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()) : root() + path;
        const Fetch f = fetch(url, 80);
        QCOMPARE(f.events, events);
        if (fileSize >= 0) QCOMPARE(qint64(f.file.size()), fileSize);
        if (f.events.contains("complete"))
            QCOMPARE(f.anchors, QStringList({root() + "/first.html"}));
        else
            QVERIFY(f.anchors.isEmpty() && f.images.isEmpty());
        QCOMPARE(f.connectResult, qint16(events.contains("active") ? 1 : 0));
    }

    void pageThatCannotBeWrittenIsAFileError()
    {
        // A device that takes no bytes: the page arrives whole but cannot be put into its file.
        if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
        const QString kept = std::exchange(localFile, QStringLiteral("/dev/full"));
        const Fetch f = fetch(root() + "/sub/dir/links.html", 80);
        localFile = kept;
        const QString error = QStringLiteral("error %1").arg(SocketErr::FileError);
        QVERIFY2(f.events.contains(error) && f.events.mid(f.events.size() - 2) == QStringList({"closed", "inactive"}),
                 qPrintable(f.events.join(", ")));
        QVERIFY(!f.events.contains("complete"));
        QVERIFY(f.anchors.isEmpty() && f.images.isEmpty());
    }

    // The page file holds the page and nothing else, whatever it held before, whether the page is
    // listed or only kept. A write that fails part way (the process may write no more) leaves the
    // file empty and the fetch ends as a file error, never with a page announced.
    void pageFileHoldsThePageOnly_data()
    {
        QTest::addColumn<qint64>("oldLength");   // -1: no file before
        QTest::addColumn<bool>("parse");
        QTest::addColumn<qint64>("sizeLimit");   // the largest file this process may write; 0: no limit
        const qint64 page = QFileInfo(TestEnv::fixture("controls/fixtures/www/sub/dir/links.html")).size();
        for (const bool parse : {true, false}) {
            const char* mode = parse ? "listed" : "kept only";
            const auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", mode, name); };
            row("no file before") << qint64(-1) << parse << qint64(0);
            row("empty file before") << qint64(0) << parse << qint64(0);
            row("shorter file before") << page / 2 << parse << qint64(0);
            row("file of the same length before") << page << parse << qint64(0);
            row("file one byte longer before") << page + 1 << parse << qint64(0);
            row("much longer file before") << qint64(200000) << parse << qint64(0);
            row("write fails part way, no file before") << qint64(-1) << parse << page / 2;
            row("write fails part way, longer file before") << qint64(200000) << parse << page / 2;
        }
    }

    void pageFileHoldsThePageOnly()
    {
        QFETCH(qint64, oldLength);
        QFETCH(bool, parse);
        QFETCH(qint64, sizeLimit);
        QFile::remove(localFile);
        if (oldLength >= 0) {
            QFile old(localFile);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write(QByteArray(oldLength, 'x')), oldLength);
        }
        Fetch f;
        {
            rlimit kept{};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &kept) == 0);
            void (*keptSignal)(int) = SIG_DFL;
            if (sizeLimit > 0) {
                // Past the limit a write fails with EFBIG instead of ending the process.
                keptSignal = std::signal(SIGXFSZ, SIG_IGN);
                rlimit limited = kept;
                limited.rlim_cur = rlim_t(sizeLimit);
                QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
            }
            const auto restore = qScopeGuard([&] {
                if (sizeLimit == 0) return;
                ::setrlimit(RLIMIT_FSIZE, &kept);
                std::signal(SIGXFSZ, keptSignal);
            });
            f = fetch(root() + "/sub/dir/links.html", 80, QString(), true, parse);
        }
        QVERIFY2(f.events.endsWith("inactive"), qPrintable(f.events.join(", ")));
        QVERIFY(QFileInfo(localFile).isFile());
        if (sizeLimit > 0) {
            QVERIFY2(f.events.contains(QStringLiteral("error %1").arg(SocketErr::FileError)), qPrintable(f.events.join(", ")));
            QVERIFY(!f.events.contains("complete"));
            QCOMPARE(f.file, QByteArray());
            return;
        }
        QVERIFY2(f.events.contains("complete"), qPrintable(f.events.join(", ")));
        QFile fixture(TestEnv::fixture("controls/fixtures/www/sub/dir/links.html"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(f.file, fixture.readAll());
        QCOMPARE(f.anchors.size(), parse ? 6 : 0);
    }

    // Whatever became of the page file between two pages of one control, the next page goes to
    // the file that has the name when it is fetched: a deleted file comes back, a replaced one
    // holds the new page alone. A file that cannot take the page is a file error, and the page
    // after that goes to the file again.
    void pageFileBetweenPages_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("secondArrives");
        QTest::newRow("nothing") << "nothing" << true;
        QTest::newRow("deleted") << "deleted" << true;
        QTest::newRow("replaced by a longer file") << "longer" << true;
        QTest::newRow("replaced by a shorter file") << "shorter" << true;
        QTest::newRow("replaced by a folder") << "folder" << false;
        QTest::newRow("name changed between pages") << "renamed" << true;
        QTest::newRow("name changed to a device that takes no bytes") << "full" << false;
        QTest::newRow("the page before failed") << "failed" << true;
    }

    void pageFileBetweenPages()
    {
        QFETCH(QString, between);
        QFETCH(bool, secondArrives);
        if (between == "full" && !QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
        // Each page as a fresh control puts it into its file.
        QList<QByteArray> pages;
        for (int n = 1; n <= 3; ++n) {
            const Fetch f = fetch(root() + QStringLiteral("/bench/%1.html").arg(n), 80);
            QVERIFY2(f.events.contains("complete"), qPrintable(f.events.join(", ")));
            pages << f.file;
        }
        QVERIFY(pages[0] != pages[1] && pages[1] != pages[2]);
        QFile::remove(localFile);
        const QString page = localFile;
        const QString other = env->home() + "/other.tmp";
        QFile::remove(other);
        const auto contentOf = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        const auto replaceWith = [&](const QByteArray& bytes) {
            QFile f(other);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && (f.close(), true)
                && ::rename(QFile::encodeName(other).constData(), QFile::encodeName(page).constData()) == 0;
        };

        HttpControl http;
        const Fetch first = fetchWith(http, root() + (between == "failed" ? "/missing.html" : "/bench/1.html"), 80);
        QVERIFY2(first.events.endsWith("inactive"), qPrintable(first.events.join(", ")));
        if (between == "deleted") {
            QVERIFY(QFile::remove(page));
        } else if (between == "longer") {
            QVERIFY(replaceWith(QByteArray(200000, 'y')));
        } else if (between == "shorter") {
            QVERIFY(replaceWith(QByteArray(100, 'y')));
        } else if (between == "folder") {
            QVERIFY(QFile::remove(page) && QDir().mkdir(page));
        } else if (between == "renamed") {
            localFile = other;
        } else if (between == "full") {
            localFile = QStringLiteral("/dev/full");
        }
        const auto restore = qScopeGuard([&] {
            localFile = page;
            QDir().rmdir(page);
        });
        const Fetch second = fetchWith(http, root() + "/bench/2.html", 80);
        QVERIFY2(second.events.endsWith("inactive"), qPrintable(second.events.join(", ")));
        if (secondArrives) {
            QVERIFY2(second.events.contains("complete"), qPrintable(second.events.join(", ")));
            QCOMPARE(second.file, pages[1]);
        } else {
            QVERIFY2(second.events.contains(QStringLiteral("error %1").arg(SocketErr::FileError)),
                     qPrintable(second.events.join(", ")));
            QVERIFY(!second.events.contains("complete"));
        }
        if (between == "renamed") QCOMPARE(contentOf(page), pages[0]);   // left as it was

        // The name as at first (the folder gone): the next page goes there.
        localFile = page;
        QDir().rmdir(page);
        const Fetch third = fetchWith(http, root() + "/bench/3.html", 80);
        QVERIFY2(third.events.contains("complete"), qPrintable(third.events.join(", ")));
        QCOMPARE(contentOf(page), pages[2]);
        if (between == "renamed") QCOMPARE(contentOf(other), pages[1]);
    }

    // A child process started while a page's connection is open holds that socket after the
    // control is done with it. The next pages' sockets get the numbers the set knew; each is
    // watched for itself alone, and an idle wait is not woken by a socket the control let go.
    void socketHeldByAChildProcess()
    {
        // The numbers of the sockets a process has open.
        const auto socketsOf = [](const QString& process) {
            QList<int> fds;
            const QDir fdDir(QStringLiteral("/proc/%1/fd").arg(process));
            for (const QString& name : fdDir.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
                char target[64] = {};
                if (::readlink(QFile::encodeName(fdDir.filePath(name)).constData(), target, sizeof target - 1) > 0
                    && QByteArray(target).startsWith("socket:["))
                    fds << name.toInt();
            }
            std::sort(fds.begin(), fds.end());
            return fds;
        };
        HttpControl http;
        QProcess child;
        QList<int> pageSockets;
        QObject watching;
        connect(&http, &HttpControl::ServerActive, &watching, [&] {
            const QList<int> now = socketsOf(QStringLiteral("self"));
            pageSockets << (now.isEmpty() ? -1 : now.last());
            if (child.state() == QProcess::NotRunning) {
                child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
                child.waitForStarted(60000);
            }
        });
        const auto end = qScopeGuard([&] {
            child.kill();
            child.waitForFinished(10000);
        });
        const Fetch first = fetchWith(http, root() + "/bench/1.html", 80);
        QVERIFY2(first.events.contains("complete"), qPrintable(first.events.join(", ")));
        QVERIFY(child.state() == QProcess::Running);
        if (socketsOf(QString::number(child.processId())).isEmpty()) QSKIP("child processes do not inherit sockets here");

        for (int n = 2; n <= 3; ++n) {
            const int passes = idlePasses();
            QVERIFY2(passes < 50, qPrintable(QString::number(passes)));
            const Fetch next = fetchWith(http, root() + QStringLiteral("/bench/%1.html").arg(n), 80);
            QCOMPARE(next.events, QStringList({"active", "connect returned", "request returned", "complete", "closed",
                                               "inactive"}));
            QVERIFY(!next.anchors.isEmpty());
        }
        QCOMPARE(pageSockets.size(), 3);
        QVERIFY2(pageSockets.count(pageSockets.first()) == 3, qPrintable(QString::number(pageSockets.first())));
    }

    // After the request has returned, a transfer's end reaches the program also where it goes
    // back to the event loop rather than to a wait of its own: told once, in the usual order.
    void pageEndToldWhereNoWaitFollows_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("page") << "/sub/dir/links.html" << QStringList({"complete", "closed", "inactive"});
        QTest::newRow("error status") << "/missing.html" << QStringList({"error 404", "closed", "inactive"});
        QTest::newRow("reset mid-page") << "/reset" << QStringList({"error 54", "closed", "inactive"});
    }

    void pageEndToldWhereNoWaitFollows()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, events);
        HttpControl http;
        QStringList told;
        QVERIFY(requested(http, path, told));
        QElapsedTimer clock;
        clock.start();
        while (!told.contains("inactive") && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        QCOMPARE(told, events);
        // Nothing told twice, neither at the next wait nor later.
        QVERIFY(!YieldUntil([&] { return told.size() > events.size(); }, 200ms));
    }

    // A close while the page is still coming ends it with the close notifications alone.
    void closeDuringThePageWait()
    {
        HttpControl http;
        QStringList told;
        QVERIFY(requested(http, "/reset", told));   // the head and part of the page, the rest much later
        QVERIFY(told.isEmpty());
        http.Close();
        QVERIFY(YieldUntil([&] { return told.contains("inactive"); }, 10s));
        QVERIFY(!YieldUntil([&] { return told.size() > 2; }, 500ms));
        QCOMPARE(told, QStringList({"closed", "inactive"}));
        QVERIFY(http.Anchors().isEmpty());
    }

    void closeBeforeRequest()
    {
        HttpControl http;
        QStringList events;
        connect(&http, &HttpControl::SocketClosed, this, [&] { events << "closed"; });
        connect(&http, &HttpControl::ServerInactive, this, [&] { events << "inactive"; });
        connect(&http, &HttpControl::Error, this, [&](qint16 n) { events << QString::number(n); });
        http.setURL(root() + "/sub/dir/links.html");
        http.setLocalFile(localFile);
        QCOMPARE(http.Connect(), qint16(1));
        http.Close();
        QVERIFY(events.isEmpty());   // told only while the program yields
        QVERIFY(YieldUntil([&] { return events.contains("inactive"); }, 10s));
        QCOMPARE(events, QStringList({"closed", "inactive"}));
        // The next page on the same control works.
        QCOMPARE(http.Connect(), qint16(1));
        http.Request();
        QVERIFY(YieldUntil([&] { return events.size() == 4; }, 10s));
        QCOMPARE(http.Anchors().size(), 6);
    }

    // One control fetches page after page: whatever the page before did or was set to, the next
    // one is fetched exactly as a fresh control fetches it.
    void pageAfterAnotherAsOnAFreshControl_data()
    {
        QTest::addColumn<QString>("firstPath");   // empty: a port where nothing listens
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("wait");   // a first page not answered (or connected) by then is given up
        const QString block = QString::fromLatin1(kHeaderBlock);
        QTest::newRow("after a refused connect") << "" << false << true << block << 60000;
        QTest::newRow("after an error status") << "/missing.html" << false << true << block << 60000;
        QTest::newRow("after a reset mid-page") << "/reset" << false << true << block << 60000;
        QTest::newRow("after redirects followed") << "/redirect/3/" << false << true << block << 60000;
        QTest::newRow("after a redirect not followed") << "/redirect/1/" << false << false << block << 60000;
        QTest::newRow("after too many redirects") << "/redirect/12/" << false << true << block << 60000;
        QTest::newRow("after a page through a proxy") << "/sub/dir/links.html" << true << true << block << 60000;
        QTest::newRow("after other header lines")
            << "/sub/dir/links.html" << false << true << "Referer: http://127.0.0.1/\r\nX-Other: 1\r\n" << 60000;
        QTest::newRow("after a page cut off at its size limit") << "/large" << false << true << block << 60000;
        QTest::newRow("after a close while the server never answered") << "/hang" << false << true << block << 300;
        QTest::newRow("after the same header lines but another Host")
            << "/sub/dir/links.html" << false << true << QString(block).replace("Host: 127.0.0.1", "Host: localhost")
            << 60000;
        QTest::newRow("after a page at another host") << "http://localhost:{port}/sub/dir/links.html" << false << true
                                                      << block << 60000;
        QTest::newRow("after an https page that failed") << "https://127.0.0.1:{closed}/sub/dir/links.html" << false
                                                         << true << block << 60000;
        // The secure handshake is never answered: the page ends at the connect's time limit, a
        // timeout of curl's that is used up when it is reached.
        QTest::newRow("after an https page a plain server never answered")
            << "https://127.0.0.1:{port}/sub/dir/links.html" << false << true << block << 300;
    }

    void pageAfterAnotherAsOnAFreshControl()
    {
        QFETCH(QString, firstPath);
        QFETCH(bool, viaProxy);
        QFETCH(bool, follow);
        QFETCH(QString, header);
        QFETCH(int, wait);
        // A redirect, so that how redirects are followed shows as well.
        const QString next = root() + "/redirect/1/";
        const Fetch fresh = fetch(next, 80);
        const QByteArray freshRequest = lastRequest();
        QVERIFY2(fresh.events.contains("complete"), qPrintable(fresh.events.join(", ")));

        HttpControl http;
        const ClosedPort closed;
        // A whole address names another host, port or scheme than the next page's.
        const QString first = firstPath.isEmpty()           ? QStringLiteral("http://127.0.0.1:%1/").arg(closed.port())
                              : firstPath.contains("://") ? QString(firstPath)
                                                                .replace("{port}", QString::number(web.port()))
                                                                .replace("{closed}", QString::number(closed.port()))
                                                          : root() + firstPath;
        const Fetch before = fetchWith(http, first, viaProxy ? qint16(proxy.port()) : qint16(80),
                                       viaProxy ? QStringLiteral("127.0.0.1") : QString(), true, follow, header,
                                       wait);
        QVERIFY2(before.events.endsWith("inactive") || !before.connectResult, qPrintable(before.events.join(", ")));
        // Nothing of the page before is left to wake the program: an idle wait is a few passes of
        // the event loop, not a loop that spins on a socket that has gone.
        const int passes = idlePasses();
        QVERIFY2(passes < 50, qPrintable(QString::number(passes)));

        const Fetch after = fetchWith(http, next, 80);
        QCOMPARE(after.events, fresh.events);
        QCOMPARE(after.connectResult, fresh.connectResult);
        QCOMPARE(after.anchors, fresh.anchors);
        QCOMPARE(after.images, fresh.images);
        QCOMPARE(after.file, fresh.file);
        QCOMPARE(lastRequest(), freshRequest);   // neither the proxy nor the header lines of before
    }

    // Each page on a connection of its own, also where the server would keep it open for more.
    void everyPageOnANewConnection()
    {
        QList<int> requestsPerConnection;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                const qsizetype index = requestsPerConnection.size();
                requestsPerConnection << 0;
                auto received = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [s, received, index, &requestsPerConnection] {
                    *received += s->readAll();
                    for (qsizetype end; (end = received->indexOf("\r\n\r\n")) >= 0;) {
                        received->remove(0, end + 4);
                        ++requestsPerConnection[index];
                        const QByteArray body = "<a href='kept.html'>kept</a>";
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                });
            }
        });
        HttpControl http;
        const QString url = QStringLiteral("http://127.0.0.1:%1/page.html").arg(server.serverPort());
        for (int i = 0; i < 3; ++i) {
            const Fetch f = fetchWith(http, url, 80);
            QCOMPARE(f.events, QStringList({"active", "connect returned", "request returned", "complete", "closed",
                                            "inactive"}));
            QCOMPARE(f.anchors, QStringList({QStringLiteral("http://127.0.0.1:%1/kept.html").arg(server.serverPort())}));
        }
        QCOMPARE(requestsPerConnection, QList<int>({1, 1, 1}));
    }

    // A connection that is up at once (a server on this machine) sends its request in the call
    // that started the connect, without waiting for the event loop to tell that the socket can be
    // written; one that comes up later sends it once the loop tells. Either way the same request
    // goes out and the same notifications follow.
    void requestSameWhetherTheConnectIsUpAtOnceOrLater()
    {
        QList<QByteArray> requests;
        const auto serve = [&](QTcpServer& server) {
            connect(&server, &QTcpServer::newConnection, &server, [&server, &requests] {
                while (QTcpSocket* s = server.nextPendingConnection()) {
                    auto received = std::make_shared<QByteArray>();
                    connect(s, &QTcpSocket::readyRead, s, [s, received, &requests] {
                        *received += s->readAll();
                        const qsizetype end = received->indexOf("\r\n\r\n");
                        if (end < 0) return;
                        requests << received->first(end + 4);
                        const QByteArray body = "<a href='kept.html'>kept</a>";
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    });
                }
            });
        };
        QTcpServer atOnce;
        QVERIFY(atOnce.listen(QHostAddress::LocalHost, 0));
        serve(atOnce);
        HttpControl http;
        const Fetch first = fetchWith(http, QStringLiteral("http://127.0.0.1:%1/page.html").arg(atOnce.serverPort()), 80);

        // A listener whose queue is full drops the connect's first try; once the queue is emptied,
        // the connect's next try comes up.
        HungListener hung;
        QVERIFY(hung.port() > 0);
        QTcpServer later;
        QTimer::singleShot(100, this, [&] {
            QVERIFY(later.setSocketDescriptor(std::exchange(hung.listener, -1)));
            serve(later);
        });
        QElapsedTimer clock;
        clock.start();
        const Fetch second = fetchWith(http, QStringLiteral("http://127.0.0.1:%1/page.html").arg(hung.port()), 80);
        QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));   // came up later

        QCOMPARE(first.events, QStringList({"active", "connect returned", "request returned", "complete", "closed",
                                            "inactive"}));
        QCOMPARE(second.events, first.events);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(QString::fromLatin1(requests[1]).replace(QString::number(hung.port()), "PORT"),
                 QString::fromLatin1(requests[0]).replace(QString::number(atOnce.serverPort()), "PORT"));
        QCOMPARE(second.file, first.file);
    }

    // With no network at all (a network namespace of its own, not even loopback up), a page fails
    // at its connect, and so does the next page on the same control, with the same error.
    void noNetworkFailsEachPageAtItsConnect()
    {
        if (InEmptyNetworkNamespace()) {
            HttpControl http;
            const QString url = QStringLiteral("http://127.0.0.1:8080/page.html");
            const Fetch first = fetchWith(http, url, 80);
            QCOMPARE(first.connectResult, qint16(0));
            QCOMPARE(first.events.size(), 2);
            QVERIFY2(first.events.first().startsWith("error ") && first.events.last() == "connect returned",
                     qPrintable(first.events.join(", ")));
            const Fetch next = fetchWith(http, url, 80);
            QCOMPARE(next.events, first.events);
            QVERIFY(!YieldUntil([&] { return false; }, 100ms));   // nothing told after the fact
            return;
        }
        if (!EmptyNetworkNamespacesAvailable()) QSKIP("no network namespaces here (unshare -n)");
        QByteArray output;
        QVERIFY2(RerunInEmptyNetworkNamespace("noNetworkFailsEachPageAtItsConnect", output)
                     && output.contains("Totals: 3 passed"),
                 output.constData());
    }

    void resetMidBodyReportedAtOnce()
    {
        // A page cut off by a reset is an error at once, not a page that never ends.
        const Fetch f = fetch(root() + "/reset", 80);
        QVERIFY2(f.events.contains("error 54") && f.events.endsWith("inactive"), qPrintable(f.events.join(", ")));
        QVERIFY(!f.events.contains("complete"));
        QVERIFY(f.anchors.isEmpty());
    }

    void stopEndsARequestTheServerNeverAnswers()
    {
        bool stop = false;
        SetStopRequestFlag(&stop);
        HttpControl http;
        QStringList events;
        connect(&http, &HttpControl::SocketClosed, this, [&] { events << "closed"; });
        connect(&http, &HttpControl::ServerInactive, this, [&] { events << "inactive"; });
        connect(&http, &HttpControl::Error, this, [&](qint16 n) { events << QString::number(n); });
        http.setURL(root() + "/hang");
        http.setLocalFile(localFile);
        QCOMPARE(http.Connect(), qint16(1));
        QTimer::singleShot(200, this, [&] { stop = true; });
        QElapsedTimer clock;
        clock.start();
        http.Request();
        // Far inside the 60-second limit (loose bound for loaded machines).
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(YieldUntil([&] { return events.contains("inactive"); }, 5s));
        QCOMPARE(events, QStringList({"closed", "inactive"}));   // a stop is no error
        SetStopRequestFlag(nullptr);
    }

    // A server that never answers is left to the caller's wait for the page: the request returns
    // after its wait without an error, and the transfer goes on until the caller closes it.
    void requestWaitsNoLongerThanItsReplyWait()
    {
        HttpControl http;
        QStringList events;
        connect(&http, &HttpControl::GetComplete, this, [&] { events << "complete"; });
        connect(&http, &HttpControl::SocketClosed, this, [&] { events << "closed"; });
        connect(&http, &HttpControl::ServerInactive, this, [&] { events << "inactive"; });
        connect(&http, &HttpControl::Error, this, [&](qint16 n) { events << QString::number(n); });
        http.setURL(root() + "/hang");
        http.setLocalFile(localFile);
        http.setReplyWait(300);
        QCOMPARE(http.Connect(), qint16(1));
        QElapsedTimer clock;
        clock.start();
        http.Request();
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!YieldUntil([&] { return !events.isEmpty(); }, 500ms));   // still going, nothing told
        http.Close();
        QVERIFY(YieldUntil([&] { return events.contains("inactive"); }, 5s));
        QCOMPARE(events, QStringList({"closed", "inactive"}));
    }

    // A connect that does not come up within the control's connect limit fails as timed out; the
    // control's own limit is a minute (tests shorten it).
    void connectGivesUpAtItsLimit_data()
    {
        QTest::addColumn<QString>("url");   // {hung}: a port whose connects hang, {port}: the web server's
        QTest::newRow("connection never accepted") << "http://127.0.0.1:{hung}/";
        QTest::newRow("secure handshake never answered") << "https://127.0.0.1:{port}/sub/dir/links.html";
    }

    void connectGivesUpAtItsLimit()
    {
        QFETCH(QString, url);
        QCOMPARE(HttpControl().ConnectLimit(), 60000);
        const HungListener hung;
        QVERIFY(hung.port() > 0);
        HttpControl http;
        QStringList events;
        connect(&http, &HttpControl::ServerInactive, this, [&] { events << "inactive"; });
        connect(&http, &HttpControl::Error, this, [&](qint16 n) { events << QString::number(n); });
        http.setURL(QString(url).replace("{hung}", QString::number(hung.port())).replace("{port}", QString::number(web.port())));
        http.setLocalFile(localFile);
        http.setConnectLimit(300);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(http.Connect(), qint16(0));
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(events, QStringList({"60"}));   // timed out, as a connect that failed
    }

    void stopEndsAConnectThatNeverCompletes()
    {
        const HungListener hung;
        QVERIFY(hung.port() > 0);
        bool stop = false;
        SetStopRequestFlag(&stop);
        {
            HttpControl http;
            QStringList events;
            connect(&http, &HttpControl::ServerActive, this, [&] { events << "active"; });
            connect(&http, &HttpControl::ServerInactive, this, [&] { events << "inactive"; });
            connect(&http, &HttpControl::SocketClosed, this, [&] { events << "closed"; });
            connect(&http, &HttpControl::GetComplete, this, [&] { events << "complete"; });
            connect(&http, &HttpControl::Error, this, [&](qint16 n) { events << QString::number(n); });
            http.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(hung.port()));
            http.setLocalFile(localFile);
            QTimer::singleShot(300, this, [&] { stop = true; });
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(http.Connect(), qint16(0));
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
            events << "connect returned";
            // The same component then fetches a page: whatever the stopped connect might still
            // notify would come before this fetch's own notifications.
            stop = false;
            http.setURL(root() + "/sub/dir/links.html");
            QCOMPARE(http.Connect(), qint16(1));
            http.Request();
            QVERIFY(YieldUntil([&] { return events.count("inactive") == 2; }, 10s));
            // A stop is no error, and no late server: the stopped connect ends with the close
            // notifications alone, and they come before anything of the next fetch.
            QCOMPARE(events, QStringList({"connect returned", "closed", "inactive", "active", "complete", "closed", "inactive"}));
        }
        SetStopRequestFlag(nullptr);
    }

    void parsing_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("anchors");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("markup that hides tags")
            << QByteArray("<!-- <a href=c> --><script>'<a href=s>'</script><style><img src=st></style>"
                          "<title><a href=t></title><textarea><a href=ta></textarea><a href=shown>")
            << QStringList{"shown"} << QStringList{};
        QTest::newRow("escaped script text")
            << QByteArray("<script><!--<script></script><a href=s></script>--></script><a href=after>")
            << QStringList{"after"} << QStringList{};
        QTest::newRow("values decoded, first attribute wins")
            << QByteArray("<A HREF=\"x?a=1&amp;b=2&copy=3&eacute;&#x41;\" href=second><IMG src='  y.gif '><image src=z>")
            << QStringList{"x?a=1&b=2&copy=3\u00e9A"} << QStringList{"y.gif", "z"};
        QTest::newRow("list box drops its links")
            << QByteArray("<select><option><a href=in><img src=in.gif></select><a href=out>") << QStringList{"out"}
            << QStringList{};
        QTest::newRow("svg link and breakout image")
            << QByteArray("<svg><a xlink:href=s></a><image href=i/><img src=b></svg>") << QStringList{"s"}
            << QStringList{"b"};
        QTest::newRow("tag cut off by the end") << QByteArray("<a href=ok><a href='cut") << QStringList{"ok"}
                                                << QStringList{};
        // Hostile pages end in a result (their cost is measured in bench/http).
        QTest::newRow("100,000 nested divs") << QByteArray("<div>").repeated(100000) + "<a href=deep>"
                                             << QStringList{"deep"} << QStringList{};
        QByteArray attributes = "<img ";
        for (int i = 0; i < 300000; ++i) attributes += "a" + QByteArray::number(i) + "=1 ";
        QTest::newRow("300,000 attributes") << attributes + "src=many>" << QStringList{} << QStringList{"many"};
        QTest::newRow("2 million nested divs") << QByteArray("<div>").repeated(2000000) << QStringList{}
                                               << QStringList{};
        QTest::newRow("10 MB of NUL") << QByteArray(10 * 1024 * 1024, '\0') << QStringList{} << QStringList{};
        QTest::newRow("more links than a list box shows: the list keeps them all")
            << QByteArray("<a href=x>").repeated(int(HttpControl::MaxListEntries) + 5) + "<img src=last>"
            << QStringList(HttpControl::MaxListEntries + 5, "x") << QStringList{"last"};
    }

    void parsing()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, anchors);
        QFETCH(QStringList, images);
        QStringList a, i;
        HttpControl::ParseLinks(html, QString(), a, i);
        QCOMPARE(a, anchors);
        QCOMPARE(i, images);
    }

    void sameListsAsATreeBuilder_data()
    {
        // Pages on which the lists must be what a full HTML5 parser (gumbo) finds.
        QTest::addColumn<QByteArray>("html");
        QFile fixture(TestEnv::fixture("controls/fixtures/www/sub/dir/links.html"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow("fixture page") << fixture.readAll();
        QTest::newRow("references") << QByteArray(
            "<a href=\"x?a=1&amp;b=2&copy=3&copy;&#38;&#x26;&#0;&#x110000;&#128;&notit;&notin;&amp&ampx\">"
            "<a href=\"&Eacute;cole&nbsp;&lt;&gt;&quot;&#x20AC;&#8364;\"><a href=\"a&#10;b\tc\r\nd\">");
        QTest::newRow("comments") << QByteArray("<!-- <a href=c1> --><a href=1><!--><a href=2><!---><a href=3>"
                                                "<!-- --!><a href=4><!-- --!x --><a href=5><!----><a href=6>");
        QTest::newRow("scripts") << QByteArray("<script><!-- document.write(\"<script>x</script><a href=no>\") -->"
                                               "</script><a href=yes><script>a<!--b-->c<a href=no2></script>");
        QTest::newRow("raw text") << QByteArray("<xmp><a href=no></xmp><iframe><a href=no></iframe><noembed>x"
                                                "</noembed><noframes><a></noframes><noscript><a href=ns></noscript>");
        QTest::newRow("declarations") << QByteArray("<!DOCTYPE html \"<a href=no>\"><?php <a href=no> ?></ <a href=b>>"
                                                    "</x a=\"<a href=no>\"><a href=yes><![CDATA[<a href=cd>]]>");
        QTest::newRow("foreign") << QByteArray("<svg><a href=sa xlink:href=sb></a><image src=sj></image><title>"
                                               "<a href=t></title><![CDATA[<a href=no>]]><img src=out></svg>"
                                               "<math><mi><a href=m1></a></mi></math><svg><font color=red><a href=fb>");
        QTest::newRow("attribute forms") << QByteArray("<a href=\"dup1\" href=\"dup2\"><a href = \"sp\" ><a href=\"x\"/>"
                                                       "<a/href=sl><img src=\"\" ><img><a href><a href=\"x\" =foo>"
                                                       "<img src=y =bar src=z><table><a href=t1><tr><td><img src=t2>");
        QTest::newRow("list box") << QByteArray("<select><option><a href=sel><img src=si></select><a href=out>"
                                                "<select><input><a href=afterinput><select><textarea><a></textarea>");
    }

    void sameListsAsATreeBuilder()
    {
        QFETCH(QByteArray, html);
        QStringList expectedAnchors, expectedImages;
        GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
        std::vector<const GumboNode*> stack{out->document};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : nullptr;
            if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
                const GumboElement& e = node->v.element;
                const char* name = e.tag == GUMBO_TAG_A ? "href" : e.tag == GUMBO_TAG_IMG ? "src" : nullptr;
                if (const GumboAttribute* a = name ? gumbo_get_attribute(&e.attributes, name) : nullptr)
                    (e.tag == GUMBO_TAG_A ? expectedAnchors : expectedImages) << QString::fromUtf8(a->value).trimmed();
                children = &e.children;
            }
            for (unsigned i = children ? children->length : 0; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
        gumbo_destroy_output(&kGumboDefaultOptions, out);
        QStringList anchors, images;
        HttpControl::ParseLinks(html, QString(), anchors, images);
        QCOMPARE(anchors, expectedAnchors);
        QCOMPARE(images, expectedImages);
    }

    void madeAbsoluteAsABrowserDoes_data()
    {
        QTest::addColumn<QString>("base");
        QSet<QString> bases;
        for (const QJsonValue& v : WebUrlTable()) bases.insert(v.toObject().value("base").toString());
        for (const QString& base : bases)
            if (base.startsWith(QLatin1String("http"))) QTest::newRow(qPrintable(base)) << base;
        QVERIFY(bases.size() > 5);
    }

    // The page's targets as node's URL parser makes them absolute against the page, read from a
    // page that writes each of them as an attribute value (characters that markup would change
    // written as references).
    void madeAbsoluteAsABrowserDoes()
    {
        QFETCH(QString, base);
        QByteArray page;
        QStringList expected;
        for (const QJsonValue& v : WebUrlTable()) {
            const QJsonObject row = v.toObject();
            if (row.value("base").toString() != base) continue;
            const QString input = row.value("input").toString();
            if (input.contains(QChar(0))) continue;   // the page reader makes NUL a replacement character
            QByteArray value;
            for (char32_t c : input.toUcs4()) {
                if (c == '&' || c == '\'' || c == '<' || c == '\r' || (c < 0x20 && c != '\t' && c != '\n') || c >= 0x7F)
                    value += "&#x" + QByteArray::number(uint(c), 16) + ';';
                else
                    value += char(c);
            }
            page += "<a href='" + value + "'>";
            expected << WebUrlListed(row);
        }
        QStringList anchors, images;
        HttpControl::ParseLinks(page, base, anchors, images);
        QCOMPARE(anchors, expected);
    }

    void stopEndsParsing()
    {
        const QByteArray page = QByteArray("<div>").repeated(200000) + "<a href=late>";
        std::atomic<bool> stop{true};
        QStringList a, i;
        HttpControl::ParseLinks(page, QString(), a, i, &stop);
        QVERIFY(a.isEmpty());
    }

    // Each reading lists its own page only: what an earlier, larger or stopped reading gathered,
    // or what the lists held before, never shows in the next one.
    void eachReadingListsItsOwnPage()
    {
        QByteArray huge;
        for (int k = 0; k < 10000; ++k) huge += "<a href=\"p" + QByteArray::number(k) + ".html\"><img src=i.gif>";
        QStringList a{QStringLiteral("left over")}, i{QStringLiteral("left over")};
        QVERIFY(HttpControl::ParseLinks(huge, QStringLiteral("http://h.example/d/x.html"), a, i));
        QCOMPARE(a.size(), 10000);
        QCOMPARE(a.first(), QStringLiteral("http://h.example/d/p0.html"));
        QCOMPARE(a.last(), QStringLiteral("http://h.example/d/p9999.html"));
        QCOMPARE(i.size(), 10000);

        std::atomic<bool> stop{true};
        QVERIFY(!HttpControl::ParseLinks(huge, QString(), a, i, &stop));
        QVERIFY(a.isEmpty() && i.isEmpty());

        QVERIFY(HttpControl::ParseLinks("<img src=/b.gif><a href=q>", QStringLiteral("http://h.example"), a, i));
        QCOMPARE(a, QStringList{QStringLiteral("http://h.example/q")});
        QCOMPARE(i, QStringList{QStringLiteral("http://h.example/b.gif")});
    }

    void errorMapping_data()
    {
        QTest::addColumn<int>("curl");
        QTest::addColumn<int>("osErrno");
        QTest::addColumn<int>("number");
        QTest::newRow("name lookup") << int(CURLE_COULDNT_RESOLVE_HOST) << 0 << 49;
        QTest::newRow("proxy name lookup") << int(CURLE_COULDNT_RESOLVE_PROXY) << 0 << 49;
        QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << ECONNREFUSED << 61;
        QTest::newRow("unreachable") << int(CURLE_COULDNT_CONNECT) << EHOSTUNREACH << 65;
        QTest::newRow("network down") << int(CURLE_COULDNT_CONNECT) << ENETDOWN << 50;
        QTest::newRow("timed out") << int(CURLE_OPERATION_TIMEDOUT) << 0 << 60;
        QTest::newRow("reset") << int(CURLE_RECV_ERROR) << ECONNRESET << 54;
        QTest::newRow("tls") << int(CURLE_SSL_CONNECT_ERROR) << 0 << 38;
        QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION) << 0 << 38;
        QTest::newRow("ok") << int(CURLE_OK) << 0 << 0;
    }

    void errorMapping()
    {
        QFETCH(int, curl);
        QFETCH(int, osErrno);
        QFETCH(int, number);
        QCOMPARE(int(socketErrorFromCurl(CURLcode(curl), osErrno)), number);
    }

    void qtErrorMapping()
    {
        QCOMPARE(socketErrorFromQt(QAbstractSocket::HostNotFoundError), SocketErr::HostNotFound);
        QCOMPARE(socketErrorFromQt(QAbstractSocket::ConnectionRefusedError), SocketErr::Refused);
        QCOMPARE(socketErrorFromQt(QAbstractSocket::SocketTimeoutError), SocketErr::TimedOut);
        QCOMPARE(socketErrorFromQt(QAbstractSocket::RemoteHostClosedError), SocketErr::Reset);
        QCOMPARE(socketErrorFromQt(QAbstractSocket::SslHandshakeFailedError), SocketErr::TlsFailure);
    }
};

QTEST_MAIN(TestHttpControl)
#include "tst_httpcontrol.moc"
