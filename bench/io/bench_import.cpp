// The import of a comma-delimited file of 100,000 lines (one in ten repeats an earlier address)
// through the harvest wizard's reading and adding, duplicates filtered; beside it in the same
// run, alternately (best of three of each), a bare loop that reads the same lines, splits them,
// drops repeats through a set and inserts the rows with SQLite directly in one transaction. Then
// the peak memory that a file with one 30 MB line costs the reading.
#include "../common/IoDrive.h"
#include "../mainwindow/BenchSeed.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "io/frmImportWizard.h"
#include "io/modIO.h"
#include "platform/jet/Database.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {
const int kLines = 100000;

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void writeLinkFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < kLines; ++i) {
        const int site = i % 10 == 9 ? i - 5 : i;
        f.write("\"" + QByteArray::number(i) + "\",\"x\",\"Partner " + QByteArray::number(i) + "\",\"http://partner"
                + QByteArray::number(site) + ".example/\",\"n\",\"webmaster" + QByteArray::number(i) + "@partner.example\"\r\n");
    }
}

// Reads, splits, drops repeats and inserts, with nothing of the program in between.
int bareImport(const QString& path, const QString& dbPath)
{
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.toUtf8().constData(), &db);
    registerJetFunctions(db);   // files of an earlier version order their indexes by the program's text order
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblLinkList (SiteName, Title, HomePage, Email, Message, Status, Comments) "
                           "VALUES ('Bare', ?1, ?2, ?3, 1, 0, 'bare')", -1, &st, nullptr);
    QSet<QString> seen;
    const int added = BareInsertLines(path, st, seen, false);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return added;
}

// The peak memory the reading of a file with one record whose given field is 30 MB adds.
long longLinePeakKb(const QString& home, int field)
{
    const QString path = home + QStringLiteral("/long.csv");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Written in pieces, so that making the file does not raise the peak itself.
        const QByteArrayList fields{"\"1\"", "\"x\"", "\"Title\"", "\"http://long.example/\"", "\"n\"", "\"a@long.example\""};
        const QByteArray piece(1024 * 1024, 'L');
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0)
                f.write(",");
            if (i != field - 1) {
                f.write(fields[i]);
                continue;
            }
            f.write("\"");
            for (int m = 0; m < 30; ++m)
                f.write(piece);
            f.write("\"");
        }
        f.write("\r\n");
    }
    frmImportWizard* w = ImportWizardFor(path);
    const long before = peakKb();
    w->ImportAscii();
    const long after = peakKb();
    delete w;
    QFile::remove(path);
    return after - before;
}
}

int main(int argc, char* argv[])
{
    BenchHome bench;
    QApplication app(argc, argv);
    const QString dbPath = bench.installDatabase();
    SeedBigSite(dbPath, 10);
    SetAppTitle(QStringLiteral("Harbinvale Zel"));
    gDataPath = bench.home.path() + QStringLiteral("/Data/");
    clsDAO dao;
    UpdateDatabaseSchema(dao);
    MsgBoxScript::begin();

    // Memory first: the peak only grows.
    const long ignoredKb = longLinePeakKb(bench.home.path(), 2);
    const long titleKb = longLinePeakKb(bench.home.path(), 3);

    const QString file = bench.home.path() + QStringLiteral("/links.csv");
    writeLinkFile(file);
    // Best of three rounds of each, taken alternately; every round adds to the file as it was.
    const qint64 lastId = gDB->OpenRecordset(QStringLiteral("SELECT Max(ID) AS m FROM tblLinkList"))->Value(QStringLiteral("m")).toLongLong();
    const auto forget = [&] { gDB->Execute(QStringLiteral("DELETE FROM tblLinkList WHERE ID > %1").arg(lastId)); };
    double readMs = 1e300, addMs = 1e300, bareMs = 1e300;
    int listed = 0, bareAdded = 0;
    for (int round = 0; round < 3; ++round) {
        frmImportWizard* w = ImportWizardFor(file);
        QElapsedTimer t;
        t.start();
        w->ImportAscii();
        const double read = t.nsecsElapsed() / 1e6;
        listed = w->findChild<QListWidget*>(QStringLiteral("LinkList"))->count();
        t.start();
        w->ImportLinks();
        const double add = t.nsecsElapsed() / 1e6;
        delete w;
        if (read + add < readMs + addMs) {
            readMs = read;
            addMs = add;
        }
        forget();
        t.start();
        bareAdded = bareImport(file, dbPath);
        bareMs = std::min(bareMs, t.nsecsElapsed() / 1e6);
        forget();
    }

    std::printf("import of 100,000 lines, duplicates filtered: read %.1f ms + add %.1f ms = %8.1f ms (%d links)\n", readMs, addMs,
                readMs + addMs, listed);
    std::printf("bare parse-and-insert loop, same file                                    %8.1f ms (%d links)\n", bareMs, bareAdded);
    std::printf("ratio import / bare                                                      %8.2f\n", (readMs + addMs) / bareMs);
    std::printf("peak memory added by a 30 MB line in a field that is read past           %8ld KB\n", ignoredKb);
    std::printf("peak memory added by a 30 MB title (kept for the list)                   %8ld KB\n", titleKb);
    MsgBoxScript::end();
    CloseSharedDatabase();
    return 0;
}
