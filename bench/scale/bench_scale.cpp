// The main window over copies of the shipped database with one site of N links ("Big") beside a
// site of 100 ("Small"), as make_scale_db writes them, each figure beside its bare counterpart
// through SQLite's C API on the same file, and how it grows from the smallest file to the largest;
// and a send run of 40 messages alternating between two sites beside a run from one site.
//   bench_scale [LINKS...]        sizes, 10000 100000 1000000 when none are given
// HV_SCALE_ROUNDS sets the rounds of the small site's opening; HV_SCALE_ONLY=open stops after the
// openings.
// The files are kept in $HV_SCALE_DIR (/tmp/hv-scale when not set) and made when missing. Each
// size is measured in a process of its own, over a copy of its file.
#include "../mainwindow/BenchSeed.h"
#include "../mainwindow/BenchWindow.h"
#include "mainwindow/frmMain.h"
#include "mail/clsMail.h"

#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetText.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Resident memory of the process, in MB, after giving freed memory back to the system.
double residentMb()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The bare counterpart of opening a site's view: the site's keys in the grid's order (by ID)
// through the index (the names' search key narrows, the program's comparison decides), then one
// read of the first 64 rows whole.
double bareOpen(sqlite3* db, const char* site)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* keys = nullptr;
    sqlite3_prepare_v2(db, "SELECT tblLinkList.rowid FROM tblLinkList WHERE tblLinkList.SiteName = ?1 COLLATE JETTEXT "
                           "AND replace(replace(tblLinkList.SiteName, char(383), 's'), char(8490), 'k') COLLATE NOCASE = "
                           "replace(replace(?1, char(383), 's'), char(8490), 'k') "
                           "AND tblLinkList.Status > -1 AND tblLinkList.Status < 99 ORDER BY tblLinkList.ID",
                       -1, &keys, nullptr);
    sqlite3_bind_text(keys, 1, site, -1, SQLITE_STATIC);
    std::vector<qint64> ids;
    while (sqlite3_step(keys) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(keys, 0));
    sqlite3_finalize(keys);
    QByteArray sql = "SELECT * FROM tblLinkList WHERE rowid IN (";
    for (size_t i = 0; i < ids.size() && i < 64; ++i)
        sql += (i ? "," : "") + QByteArray::number(ids[i]);
    sql += ")";
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr);
    int n = 0;
    while (sqlite3_step(rows) == SQLITE_ROW)
        n += sqlite3_column_bytes(rows, 2);
    sqlite3_finalize(rows);
    return n >= 0 ? t.nsecsElapsed() / 1e6 : 0;
}

// The same through the engine layer alone: the view opened as the window opens it, and the
// first 64 rows read as the grid reads them.
double layerOpen(const char* site)
{
    QElapsedTimer t;
    t.start();
    QueryDefPtr q = gDB->QueryDefs(QStringLiteral("qryLinkList"));
    q->setParameter(QStringLiteral("Site"), QString::fromLatin1(site));
    q->setParameter(QStringLiteral("StatusLow"), -1);
    q->setParameter(QStringLiteral("StatusHigh"), 99);
    RecordsetPtr view = q->OpenRecordset(dbOpenDynaset, QStringLiteral("ID Asc"));
    QVector<int> fields;
    for (int i = 0; i < view->FieldCount(); ++i)
        fields << i;
    view->ReadRows(0, 64, fields);
    return t.nsecsElapsed() / 1e6;
}

// The mail runs' sites: "Small" gives every other of its links to "Side", a site of its own with
// the same settings, so that a queue in the grid's order (by ID) alternates between the two; both
// send to the counting sink on `port` with one template. Done on the file before the window opens.
void prepareMailSites(sqlite3* db, quint16 port)
{
    const QByteArray sql = "CREATE TEMP TABLE side AS SELECT * FROM tblSites WHERE SiteID = 'Small';"
                           "UPDATE side SET SiteID = 'Side', SiteName = 'Side Pages';"
                           "INSERT INTO tblSites SELECT * FROM side; DROP TABLE side;"
                           "INSERT INTO tblMailMessages (Type, Template, Subject, Body) VALUES (3, 'Bench', "
                           "'Links for <<RecipSiteTitle>>', 'Dear Webmaster of <<RecipSiteTitle>>,' || char(13, 10, 13, 10) "
                           "|| 'Shall we exchange links?' || char(13, 10, 13, 10) || 'Regards');"
                           "UPDATE tblSites SET Email = 'desk@bench.example', Sender = 'Link Desk', HostName = '127.0.0.1', "
                           "MailPort = " + QByteArray::number(port) + ", EMessage3 = (SELECT Max(MessageID) FROM tblMailMessages) "
                           "WHERE SiteID IN ('Small', 'Side');"
                           "UPDATE tblLinkList SET SiteName = 'Side' WHERE SiteName = 'Small' COLLATE JETTEXT AND ID % 2 = 0;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "mail sites: %s\n", error);
        std::exit(1);
    }
}

// Queues the first `perSite` links of each of `sites` (ID order) for the send run, the rest of the
// table not queued.
void queueMail(const QStringList& sites, int perSite)
{
    gDB->Execute(QStringLiteral("UPDATE tblLinkList SET EmailQueue = 0 WHERE EmailQueue <> 0"));
    for (const QString& site : sites) {
        RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT ID FROM tblLinkList WHERE SiteName = '%1' ORDER BY ID").arg(site));
        QStringList ids;
        for (int i = 0; i < perSite && !rs->Eof(); ++i, rs->MoveNext())
            ids << rs->Fields(0).Value().toString();
        gDB->Execute(QStringLiteral("UPDATE tblLinkList SET EmailQueue = 1, Message = 3, "
                                    "Email = 'partner' & ID & '@partner.example' WHERE ID IN (%1)")
                         .arg(ids.join(QLatin1Char(','))));
    }
}

void say(const char* key, double value)
{
    std::printf("%s %.4f\n", key, value);
    std::fflush(stdout);
}

// One timed opening: `site` selected until the grid has read its first screen. A function of its
// own, so that a profiler can be told to count this alone
// (valgrind --tool=callgrind --toggle-collect='*openSiteTimed*').
__attribute__((noinline)) void openSiteTimed(frmMain* w, QTableView* grid, const char* site)
{
    w->SelectSite(QString::fromLatin1(site));
    readFirstScreen(grid);
}

int measure(int argc, char* argv[], const QString& file)
{
    BenchHome home;
    QApplication app(argc, argv);
    QDir(home.home.path()).mkpath(QStringLiteral("Data"));
    const QString data = home.home.path() + QStringLiteral("/Data/Harbdat.mdb");
    if (!QFile::copy(file, data))
        return 1;
    QFile(data).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QProcess sink;
    sink.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HV_MAIL_BENCH_DIR "/sink.py")});
    if (!sink.waitForReadyRead(10000)) {
        std::fprintf(stderr, "sink did not start\n");
        return 1;
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(data.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        registerJetFunctions(db);
        prepareMailSites(db, quint16(sink.readLine().trimmed().toUInt()));
        sqlite3_close(db);
    }

    PrepareBenchSettings(QStringLiteral("Small"));
    QElapsedTimer t;
    t.start();
    frmMain* w = frmMain::load();
    w->show();
    QCoreApplication::processEvents();
    say("startup", t.nsecsElapsed() / 1e6);
    auto* grid = w->findChild<QTableView*>(QStringLiteral("gridLinkList"));

    sqlite3* raw = nullptr;
    sqlite3_open_v2(data.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    registerJetFunctions(raw);

    QVector<double> small, bareSmall, layerSmall, big, bareBig;
    // HV_SCALE_ROUNDS: more rounds of the small site's opening, e.g. to profile it.
    const int smallRounds = qEnvironmentVariableIsEmpty("HV_SCALE_ROUNDS") ? 5 : qEnvironmentVariableIntValue("HV_SCALE_ROUNDS");
    // Selecting `to` after `from` until the grid has its first screen, painted afterwards.
    const auto select = [&](const char* from, const char* to) {
        w->SelectSite(QString::fromLatin1(from));
        readFirstScreen(grid);
        QCoreApplication::processEvents();
        t.start();
        openSiteTimed(w, grid, to);
        const double ms = t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        return ms;
    };
    for (int i = 0; i < smallRounds; ++i) {
        small << select("Big", "Small");
        bareSmall << bareOpen(raw, "Small");
        layerSmall << layerOpen("Small");
    }
    for (int i = 0; i < 3; ++i) {
        big << select("Small", "Big");
        bareBig << bareOpen(raw, "Big");
    }
    sqlite3_close(raw);

    say("open_small", median(small));
    say("bare_small", median(bareSmall));
    say("layer_small", median(layerSmall));
    say("open_big", median(big));
    say("bare_big", median(bareBig));
    // HV_SCALE_ONLY=open: the openings alone, e.g. while working on them.
    if (qEnvironmentVariable("HV_SCALE_ONLY") == QLatin1String("open")) {
        gEnding = true;
        w->close();
        return 0;
    }

    // A run's HighLightLink over every link of the large site in the grid's order, events handled
    // as a run's waits handle them, so that the grid paints and reads the rows it shows.
    std::vector<qint32> ids;
    {
        RecordsetPtr rs = w->LinkList()->Clone();
        ids.reserve(size_t(rs->RecordCount()));
        const int idField = rs->FieldIndex(QStringLiteral("ID"));
        for (long p = 0; p < rs->RecordCount(); p += 1024)
            for (const Recordset::RecordValues& r : rs->ReadRows(p, 1024, {idField}))
                ids.push_back(r.values.value(0).toInt());
    }
    w->EnterBusyState(true);
    QCoreApplication::processEvents();
    const double before = residentMb();
    t.start();
    for (size_t i = 0; i < ids.size(); ++i) {
        w->HighLightLink(QStringLiteral("Big"), ids[i]);
        if (i % 16 == 0)
            QCoreApplication::processEvents();
    }
    const double walk = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    say("memory_walk", residentMb() - before);
    say("highlight_ms", walk / double(std::max<size_t>(1, ids.size())));
    say("last_row", grid->currentIndex().row());
    w->LeaveBusyState();

    // Send runs of 40 messages with the window shown: all from one site, then alternating between
    // two sites of about 50 links beside the N-link one at every message (39 site changes).
    gClearResultsLog = QStringLiteral("Yes");
    gPlaySoundComplete = QStringLiteral("No");
    gIncludeAd = QStringLiteral("No");
    auto* results = w->findChild<QPlainTextEdit*>(QStringLiteral("txtResults"));
    const auto sendRun = [&](const QStringList& sites) {
        queueMail(sites, 40 / int(sites.size()));
        w->SelectSite(QStringLiteral("Small"));
        QCoreApplication::processEvents();
        w->EnterBusyState(false);
        t.start();
        {
            clsMail mail;
            mail.setStatusLog(results);
            mail.setParent(w);
            mail.SendMail(false);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        w->LeaveBusyState();
        QCoreApplication::processEvents();
        const int left = gDB->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblLinkList WHERE EmailQueue=1"))
                             ->Fields(0).Value().toInt();
        if (left != 0) {
            std::fprintf(stderr, "%d messages were not sent\n", left);
            std::exit(1);
        }
        return ms;
    };
    QVector<double> mailOne, mailAlternating;
    for (int i = 0; i < 3; ++i) {
        mailOne << sendRun({QStringLiteral("Small")});
        mailAlternating << sendRun({QStringLiteral("Small"), QStringLiteral("Side")});
    }
    sink.kill();
    sink.waitForFinished();
    say("mail_alternating", median(mailAlternating));
    say("mail_one", median(mailOne));
    gEnding = true;
    w->close();
    return 0;
}

struct Figure
{
    const char* key;
    const char* bare;   // nullptr: no bare counterpart
    const char* text;
    double goal;        // ratio or absolute; 0: none
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--one")
        return measure(1, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    const QString dir = qEnvironmentVariableIsEmpty("HV_SCALE_DIR") ? QStringLiteral("/tmp/hv-scale")
                                                                    : qEnvironmentVariable("HV_SCALE_DIR");
    QDir().mkpath(dir);
    QMap<int, QMap<QString, double>> results;
    for (int n : sizes) {
        const QString file = QStringLiteral("%1/scale-%2.mdb").arg(dir).arg(n);
        if (!QFile::exists(file)) {
            std::printf("making %s\n", qPrintable(file));
            std::fflush(stdout);
            if (QProcess::execute(QStringLiteral(HV_MAKE_SCALE_DB), {file, QString::number(n)}) != 0)
                return 1;
        }
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), file});
        one.waitForFinished(-1);
        for (const QByteArray& line : one.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> kv = line.split(' ');
            if (kv.size() == 2)
                results[n][QString::fromLatin1(kv[0])] = kv[1].toDouble();
        }
    }
    const Figure figures[] = {
        {"open_small", "bare_small", "open the 100-link site beside N links (ms), vs indexed query + 64-row read", 2.0},
        {"layer_small", "bare_small", "the same view through the engine layer alone (ms), vs the same bare read", 0},
        {"open_big", "bare_big", "open the N-link site (ms), vs one bare scan in grid order + 64-row read", 1.5},
        {"mail_alternating", "mail_one", "send run of 40 messages alternating between two ~50-link sites (ms), vs all from one", 2.0},
        {"startup", nullptr, "start-up, window shown with the 100-link site (ms)", 0},
        {"memory_walk", nullptr, "memory added by HighLightLink over every row of the N-link site (MB)", 64},
        {"highlight_ms", nullptr, "HighLightLink per link in that walk, events handled every 16 (ms)", 0},
    };
    for (const Figure& f : figures) {
        std::printf("%s\n", f.text);
        for (int n : sizes) {
            const double v = results[n].value(QString::fromLatin1(f.key));
            if (f.bare) {
                const double b = results[n].value(QString::fromLatin1(f.bare));
                std::printf("  N = %7d   %9.2f  bare %9.2f  ratio %5.2f", n, v, b, b > 0 ? v / b : 0);
                std::printf(f.goal > 0 ? "  (goal <= %.1f)\n" : "\n", f.goal);
            } else if (f.goal > 0) {
                std::printf("  N = %7d   %9.2f  (goal <= %.0f)\n", n, v, f.goal);
            } else {
                std::printf("  N = %7d   %9.3f\n", n, v);
            }
        }
        if (sizes.size() > 1) {
            const double first = results[sizes.first()].value(QString::fromLatin1(f.key));
            const double last = results[sizes.last()].value(QString::fromLatin1(f.key));
            std::printf("  growth %d -> %d: %.2fx\n", sizes.first(), sizes.last(), first > 0 ? last / first : 0);
        }
    }
    return 0;
}
