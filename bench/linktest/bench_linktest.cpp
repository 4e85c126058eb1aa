// A whole link test run of 200 links through the run object (its download engine, its results
// log bound to a text box, a copy of the shipped database) against, in the same run and over the
// same 200 local pages of about 50 KB and 100 links each:
//  - a bare loop of libcurl (a new connection per page, as the run makes) and the page parser;
//  - the download component alone, driven as the run drives it, without the log and database;
//  - the Python loop beside this file (requests, or urllib where requests is not installed,
//    and html.parser).
// The four alternate over several rounds (5 unless told); the medians and their ratios are printed, one a line.
// Besides, the database work of each link alone ("writeback"): the queued link's row read and its
// result written back and committed, through the engine as the run does it (syncing switched off
// for the commit: SQLite's synchronous NORMAL), against SQLite's C API on the same file: one
// prepared SELECT of the row and one prepared UPDATE a link, each committed, synchronous NORMAL.
// Usage: [HV_BENCH_DIR=folder] [HV_BENCH_ONLY=bare,component,run,shown,python,writeback] [HV_BENCH_LATE_MS=ms]
//        bench_linktest [rounds] [links]
// HV_BENCH_ONLY runs only the loops it names (to profile one); the others then print as 0.
// HV_BENCH_LATE_MS makes the server answer each request that much later, as a partner server
// over a real network does (the reply is held back once the request has been read).
#include "../common/BareFetch.h"
#include "../common/ControlFetch.h"
#include "MainWindowStandIn.h"
#include "../mainwindow/BenchWindow.h"
#include "mainwindow/frmMain.h"
#include "core/Conversions.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "linktest/clsHTTP.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/PageLinks.h"
#include "platform/controls/YieldUntil.h"
#include "platform/jet/Jet.h"
#include "platform/jet/JetText.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const QString kSite = QStringLiteral("MySite");

// About 50 KB with about 100 link targets and some images; one link goes to my site.
QByteArray partnerPage(int n)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Partner " + QByteArray::number(n)
        + " links</title></head><body><h1>Our partners</h1>\n";
    for (int i = 0; i < 100; ++i) {
        page += "<div class=\"entry\"><p>Partner site number " + QByteArray::number(i)
            + " offers articles, reviews and a weekly newsletter about gardening, travel and cooking. "
              "Visit them for more reading on the subjects you like best, and tell them we sent you.</p>";
        if (i == 57)
            page += "<a href=\"http://www.mysite.test/\">My site</a>";
        else if (i % 3 == 0)
            page += "<a href=\"http://site" + QByteArray::number(i) + ".example/index.html\">Site " + QByteArray::number(i)
                + "</a>";
        else
            page += "<a href=\"links/page" + QByteArray::number(i) + ".html?from=" + QByteArray::number(n)
                + "&amp;ref=list\">Page " + QByteArray::number(i) + "</a>";
        if (i % 10 == 0) page += " <img src=\"img/banner" + QByteArray::number(i) + ".gif\" alt=\"banner\">";
        page += "</div>\n";
    }
    page += "<p><img src=\"/img/mybanner.gif\" alt=\"me\"></p>\n";
    while (page.size() < 50 * 1024)
        page += "<p>More text that fills the page the way real links pages are filled with descriptions.</p>\n";
    return page + "</body></html>\n";
}

// A plain web server on 127.0.0.1 on a thread of its own: one connection at a time, each closed
// after its reply, each reply sent lateMs after its request was read.
class PageServer
{
public:
    PageServer(int pages, int lateMs) : m_late(lateMs)
    {
        for (int i = 0; i < pages; ++i) m_pages.push_back(partnerPage(i));
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 128);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PageServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    qint64 bytes() const
    {
        qint64 n = 0;
        for (const QByteArray& p : m_pages) n += p.size();
        return n;
    }

private:
    void serve()
    {
        while (!m_stop) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, size_t(n));
            }
            // "GET /<n>.html HTTP/1.1"
            const size_t slash = head.find('/');
            const int n = slash == std::string::npos ? -1 : std::atoi(head.c_str() + slash + 1);
            if (m_late > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_late));
            QByteArray reply;
            if (n >= 0 && n < int(m_pages.size()))
                reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(m_pages[size_t(n)].size()) + "\r\nConnection: close\r\n\r\n" + m_pages[size_t(n)];
            else
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            for (qsizetype done = 0; done < reply.size();) {
                const ssize_t w = ::write(c, reply.constData() + done, size_t(reply.size() - done));
                if (w <= 0) break;
                done += w;
            }
            ::shutdown(c, SHUT_WR);
            while (::read(c, buf, sizeof buf) > 0) {}
            ::close(c);
        }
    }

    std::vector<QByteArray> m_pages;
    int m_late = 0;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// libcurl and the page parser, nothing else.
double bareLoop(const QString& root, int pages, qint64& listed)
{
    listed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < pages; ++i) {
        const QByteArray page = BareFetch((root + QString::number(i) + ".html").toUtf8());
        std::vector<std::string> anchors, images;
        ScanPageLinks(page.constData(), size_t(page.size()),
                      [&](bool image, std::string&& v) { (image ? images : anchors).push_back(std::move(v)); });
        listed += qint64(anchors.size() + images.size());
    }
    return clock.nsecsElapsed() / 1e9;
}

QString peerPython()
{
    for (const QString& p : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (p.isEmpty()) continue;
        QProcess probe;
        probe.start(p, {"-c", "import requests"});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return p;
    }
    return QStringLiteral("/usr/bin/python3");   // the script falls back to urllib
}

double peerLoop(const QString& python, const QString& root, int pages, qint64& listed, QString& client)
{
    QProcess p;
    p.start(python, {HV_PEER_SCRIPT, root, QString::number(pages)});
    p.waitForFinished(600000);
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() < 3) {
        std::fprintf(stderr, "peer failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    listed = f[1].toLongLong();
    client = QString::fromUtf8(f[2]);
    return f[0].toDouble();
}

void seed(const QString& path, const QString& root, int links)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    registerJetFunctions(db);   // the file's indexes order text the program's way
    sqlite3_exec(db,
                 "BEGIN; INSERT INTO tblSites (SiteID, HomePage, ImageFile) VALUES "
                 "('MySite', 'http://www.mysite.test/', 'mybanner.gif');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblLinkList (SiteName, Title, HomePage, LinkPage, ImageFile, Status, Results, "
                       "TestQueue) VALUES ('MySite', ?1, ?2, ?3, 'partnerbanner.gif', 1, 0, -1)",
                       -1, &st, nullptr);
    for (int i = 0; i < links; ++i) {
        const QByteArray title = QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        const QByteArray home = "http://partner" + QByteArray::number(i) + ".example/";
        const QByteArray page = (root + QString::number(i) + ".html").toUtf8();
        sqlite3_bind_text(st, 1, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, home.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, page.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The queued links' rows read and written back as the run does it, through the engine.
double programWriteBack()
{
    gDB->Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = -1, Results = 0"));
    QueryDefPtr qd = gDB->QueryDefs(QStringLiteral("qryTestLinks"));
    qd->setParameter(QStringLiteral("Site"), kSite);
    RecordsetPtr rs = qd->OpenRecordset();
    QElapsedTimer clock;
    clock.start();
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        if (rs->Value(QStringLiteral("Title")).toString().isEmpty() || rs->Value(QStringLiteral("LinkPage")).isNull())
            std::fprintf(stderr, "a link without its fields\n");
        gDB->SetSyncEachCommit(false);
        rs->Edit();
        rs->setValue(QStringLiteral("Status"), 2);
        rs->setValue(QStringLiteral("Results"), 1);
        rs->setValue(QStringLiteral("LastSuccessfulTest"), LocalNow());
        rs->setValue(QStringLiteral("TestQueue"), false);
        rs->Update();
        gDB->SetSyncEachCommit(true);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    rs->Close();
    return seconds;
}

// The same rows read and written back through SQLite's C API alone, each UPDATE its own commit.
double bareWriteBack(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL; UPDATE tblLinkList SET TestQueue = -1, Results = 0", nullptr, nullptr,
                 nullptr);
    std::vector<qint64> keys;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID FROM tblLinkList WHERE SiteName = 'MySite' AND TestQueue <> 0 ORDER BY Title", -1,
                       &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(list, 0));
    sqlite3_finalize(list);
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tblLinkList WHERE ID = ?1", -1, &row, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE tblLinkList SET Status = 2, Results = 1, LastSuccessfulTest = ?2, TestQueue = 0 "
                       "WHERE ID = ?1",
                       -1, &write, nullptr);
    QElapsedTimer clock;
    clock.start();
    for (const qint64 key : keys) {
        sqlite3_bind_int64(row, 1, key);
        if (sqlite3_step(row) != SQLITE_ROW || sqlite3_column_bytes(row, 2) == 0)
            std::fprintf(stderr, "a link without its fields\n");
        sqlite3_reset(row);
        const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_int64(write, 1, key);
        sqlite3_bind_text(write, 2, now.constData(), int(now.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(write) != SQLITE_DONE)
            std::fprintf(stderr, "bare write-back failed: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(write);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    sqlite3_finalize(row);
    sqlite3_finalize(write);
    sqlite3_close(db);
    return seconds;
}

// CPU seconds the calling thread has used: beside a loop's wall time, what of it the program's
// own thread spent working rather than waiting for the page server.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // HV_BENCH_DIR puts the program folder (database, page file) elsewhere, e.g. on a RAM file
    // system to see the run without the disk's flushes.
    QTemporaryDir home(qEnvironmentVariableIsEmpty("HV_BENCH_DIR")
                           ? QDir::tempPath() + QStringLiteral("/bench_linktest-XXXXXX")
                           : qEnvironmentVariable("HV_BENCH_DIR") + QStringLiteral("/bench_linktest-XXXXXX"));
    QTemporaryDir config;
    qputenv("HARBINVALE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int links = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const int lateMs = qEnvironmentVariableIntValue("HV_BENCH_LATE_MS");
    PageServer server(links, lateMs);
    const QString root = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());

    QDir(home.path()).mkpath(QStringLiteral("Data"));
    const QString path = home.path() + QStringLiteral("/Data/Harbdat.mdb");
    QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    seed(path, root, links);
    gDataPath = home.path() + QStringLiteral("/Data/");
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
    }
    MainWindowStandIn window;
    // The real main window, shown (offscreen when there is no display), over the run's site: the
    // "shown" loop runs the test with its grid following and its results log box.
    PrepareBenchSettings(kSite);
    frmMain* shownWindow = frmMain::load();
    shownWindow->show();
    QCoreApplication::processEvents();
    auto shownRun = std::make_unique<clsHTTP>();
    shownRun->setStatusLog(shownWindow->findChild<QPlainTextEdit*>(QStringLiteral("txtResults")));
    shownRun->setParent(shownWindow);
    std::vector<double> shown;
    SetMainWindow(&window);
    // The run asks for a live network before each link; a machine without one still measures.
    const bool online = InternetGetConnectedState();
    if (!online) SetConnectedStateOverride(true);
    gCurrentSite = kSite;
    gSortColumn = 14;
    gClearResultsLog = QStringLiteral("Yes");
    gPlaySoundComplete = QStringLiteral("No");
    gSiteTestMyLink = gSiteTestMyImage = gSiteTestRecipLink = gSiteTestRecipImage = true;
    MsgBoxScript::begin();   // the run must ask nothing

    QPlainTextEdit box;
    box.show();
    auto run = std::make_unique<clsHTTP>();   // kept across runs, as the main window keeps it
    clsHTTP& test = *run;
    test.setStatusLog(&box);
    test.setParent(&window);

    const QString python = peerPython();
    std::vector<double> bare, control, program, peer, writeBack, bareWrite, bareCpu, shownCpu, shownPasses;
    // Passes of the event loop, counted while the shown run runs.
    int passes = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++passes; });
    qint64 bareListed = 0, controlListed = 0, peerListed = 0;
    QString client;
    const QStringList only = qEnvironmentVariable("HV_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto wanted = [&](const char* loop) { return only.isEmpty() || only.contains(QLatin1String(loop)); };
    for (int r = 0; r < rounds; ++r) {
        double cpu0 = threadCpu();
        bare.push_back(wanted("bare") ? bareLoop(root, links, bareListed) : 0);
        bareCpu.push_back(threadCpu() - cpu0);
        control.push_back(wanted("component") ? FetchWithControl(root, links, QStringLiteral("Accept: */*\r\nHost: 127.0.0.1\r\n"),
                                                                 home.path() + QStringLiteral("/control.tmp"), controlListed)
                                              : 0);
        if (wanted("run")) {
            gDB->Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = -1, Results = 0"));
            QElapsedTimer clock;
            clock.start();
            test.CheckLinks();
            program.push_back(clock.nsecsElapsed() / 1e9);
        } else {
            program.push_back(0);
        }
        if (wanted("shown")) {
            gDB->Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = -1, Results = 0"));
            SetMainWindow(shownWindow);
            shownWindow->EnterBusyState(true);
            QElapsedTimer clock;
            clock.start();
            cpu0 = threadCpu();
            passes = 0;
            shownRun->CheckLinks();
            shownPasses.push_back(passes);
            shown.push_back(clock.nsecsElapsed() / 1e9);
            shownCpu.push_back(threadCpu() - cpu0);
            shownWindow->LeaveBusyState();
            QCoreApplication::processEvents();
            SetMainWindow(&window);
        } else {
            shown.push_back(0);
            shownCpu.push_back(0);
            shownPasses.push_back(0);
        }
        peer.push_back(wanted("python") ? peerLoop(python, root, links, peerListed, client) : 0);
        writeBack.push_back(wanted("writeback") ? programWriteBack() : 0);
        bareWrite.push_back(wanted("writeback") ? bareWriteBack(path) : 0);
    }
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT COUNT(*) AS n FROM tblLinkList WHERE Results = 1"));
    const int passed = rs->Value(QStringLiteral("n")).toInt();
    rs->Close();

    const double b = median(bare), c = median(control), p = median(program), y = median(peer);
    std::printf("pages: %d of %.1f KB on average, %lld links and images each; rounds: %d; network check: %s; "
                "each reply %d ms late\n",
                links, server.bytes() / 1024.0 / links, bareListed / links, rounds, online ? "real" : "overridden", lateMs);
    std::printf("program folder: %s\n", qPrintable(home.path()));
    std::printf("links passed in the last run:            %d of %d\n", passed, links);
    std::printf("bare libcurl + page parser:              %8.3f s  %7.1f pages/s\n", b, links / b);
    std::printf("download component alone (HttpControl):  %8.3f s  %7.1f pages/s  (%lld entries listed)\n", c,
                links / c, controlListed);
    std::printf("link test run (clsHTTP):                 %8.3f s  %7.1f pages/s\n", p, links / p);
    std::printf("python %-8s + html.parser:          %8.3f s  %7.1f pages/s  (%lld entries listed; %s)\n",
                qPrintable(client), y, links / y, peerListed, qPrintable(python));
    const double w = median(shown);
    std::printf("link test run, main window shown:        %8.3f s  %7.1f pages/s\n", w, links / w);
    std::printf("CPU of the program's thread, bare / shown: %6.3f / %.3f s\n", median(bareCpu), median(shownCpu));
    std::printf("event-loop passes a link, shown run:     %8.2f\n", median(shownPasses) / links);
    std::printf("ratio run / bare loop:                   %8.2f  (goal <= 1.3)\n", p / b);
    std::printf("ratio run with window shown / bare loop: %8.2f  (goal %s)\n", w / b,
                lateMs >= 20 ? "<= 1.10 with replies 20 ms late" : "<= 2.0");
    std::printf("ratio component / bare loop:             %8.2f\n", c / b);
    std::printf("ratio run rate / python rate:            %8.2f  (goal >= 1.0)\n", y / p);
    const double wb = median(writeBack), bw = median(bareWrite);
    std::printf("per link, row read + committed write-back: %6.1f us; bare C API %6.1f us; ratio %5.2f\n",
                wb * 1e6 / links, bw * 1e6 / links, wb / bw);
    std::printf("MsgBox calls: %d\n", MsgBoxScript::count());
    MsgBoxScript::end();
    run.reset();
    shownRun.reset();
    gEnding = true;
    shownWindow->close();
    SetMainWindow(nullptr);
    if (gDB) {   // the main window closes it when it closes
        gDB->Close();
        gDB.reset();
    }
    return 0;
}
