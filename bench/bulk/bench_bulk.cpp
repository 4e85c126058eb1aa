// Bulk work on files at scale: the links-page export, the import of 100,000 lines, the restore
// and the deletion of 4,000 selected links, each through the program against the same work done
// bare with SQLite's C API on the same file, in the same run.
//   bench_bulk FILE...      files written by make_scale_db, one site "Big" of N links each
//   HV_BENCH_ONLY=import,delete bench_bulk FILE...   only the parts named (restore, export,
//                           import, delete), e.g. to iterate on one or to profile it
//   HV_BENCH_ROUNDS=n       n rounds of each instead of 5 (10k), 3 (100k) or 1 (1M)
// Each file is measured in a process of its own (the program's main window lives once in a
// process); the figures of every file then come as one line per figure, real, bare and ratio,
// from the smallest file to the largest.
#include "../common/IoDrive.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "io/frmBackupRestore.h"
#include "io/frmImportWizard.h"
#include "io/modIO.h"
#include "mainwindow/frmMain.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetText.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {
const int kImportLines = 100000;
const int kDeleted = 4000;

struct Figure
{
    double real = 0, bare = 0;
};

double msOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The best of a few rounds of each, taken alternately so that both meet the same machine.
Figure bestOf(int rounds, const std::function<void()>& real, const std::function<void()>& bare,
              const std::function<void()>& between = {})
{
    Figure f{1e300, 1e300};
    for (int i = 0; i < rounds; ++i) {
        f.real = std::min(f.real, msOf(real));
        if (between) between();
        f.bare = std::min(f.bare, msOf(bare));
        if (between) between();
    }
    return f;
}

sqlite3* openBare(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    registerJetFunctions(db);   // the engine's text order, which the file's indexes may use
    sqlite3_busy_timeout(db, 5000);
    return db;
}

qint64 scalar(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

QString textOf(sqlite3_stmt* st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

// --- Export --------------------------------------------------------------------------------------

void realExport(const QString& page)
{
    QFile::remove(page);
    MsgBoxScript::begin();
    MsgBoxScript::answer(vbNo);   // no preview
    AnswerExportDialogs(page);
    ExportLinks(QStringLiteral("Big"));
    MsgBoxScript::end();
}

// One SELECT in the page's order, the page built in one string and written at once, the stamps
// written in one transaction.
void bareExport(const QString& dbPath, const QString& page)
{
    sqlite3* db = openBare(dbPath);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT l.ID, l.Status, l.HomePage, ifnull(c.Category, 'Miscellaneous') AS LinkCategory, l.Title, "
                       "l.Description FROM tblLinkList l LEFT JOIN tblCategory c ON l.SiteName = c.SiteID AND "
                       "l.CategoryID = c.ID WHERE l.SiteName = 'Big' ORDER BY LinkCategory COLLATE JETTEXT, l.Title COLLATE JETTEXT",
                       -1, &st, nullptr);
    QString text;
    QString category;
    QVector<qint64> ids;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ids << sqlite3_column_int64(st, 0);
        const QString c = textOf(st, 3);
        if (c != category) {
            category = c;
            text += QStringLiteral("    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"3\"><b><a name=\"") + c.toHtmlEscaped()
                  + QStringLiteral("\">") + c.toHtmlEscaped() + QStringLiteral("</a></b></font></td>      </tr>\r\n\r\n");
        }
        text += QStringLiteral("    <tr>\r\n      <td><font face=\"Arial\" size=\"2\">&nbsp;</font></td>\r\n"
                               "      <td><font face=\"Arial\" size=\"2\"><a href=\"")
              + textOf(st, 2).toHtmlEscaped() + QStringLiteral("\">") + textOf(st, 4).toHtmlEscaped()
              + QStringLiteral("</a><br>\r\n        ") + textOf(st, 5).toHtmlEscaped()
              + QStringLiteral("</font></td>\r\n    </tr>\r\n\r\n");
    }
    sqlite3_finalize(st);
    QFile f(page);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    const QByteArray stamp = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toLatin1();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "UPDATE tblLinkList SET Exported = ?1 WHERE ID = ?2", -1, &st, nullptr);
    for (qint64 id : ids) {
        sqlite3_bind_text(st, 1, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, id);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// --- Import --------------------------------------------------------------------------------------

// 100,000 lines, one in ten repeating an earlier address, one in fifty an address the site has.
void writeLinkFile(const QString& path, const QStringList& siteAddresses)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < kImportLines; ++i) {
        QByteArray url = "http://www.import" + QByteArray::number(i % 10 == 9 ? i - 5 : i) + ".example/";
        if (i % 50 == 7 && !siteAddresses.isEmpty())
            url = siteAddresses[i % siteAddresses.size()].toUtf8();
        f.write("\"" + QByteArray::number(i) + "\",\"x\",\"Garden Travel Music " + QByteArray::number(i) + "\",\"" + url
                + "\",\"n\",\"webmaster" + QByteArray::number(i) + "@import.example\"\r\n");
    }
}

// Says on stderr how the round's time splits: the wizard's opening, the reading (file to list),
// the adding (list to table).
void realImport(const QString& file)
{
    QElapsedTimer t;
    t.start();
    frmImportWizard* w = ImportWizardFor(file);
    const qint64 opened = t.nsecsElapsed();
    w->ImportAscii();
    const qint64 read = t.nsecsElapsed();
    w->ImportLinks();
    const qint64 added = t.nsecsElapsed();
    delete w;
    std::fprintf(stderr, "  import: open %.1f ms, read %.1f ms, add %.1f ms, close %.1f ms\n", opened / 1e6, (read - opened) / 1e6,
                 (added - read) / 1e6, (t.nsecsElapsed() - added) / 1e6);
}

// The site's addresses read into a set in one statement, the lines split, repeats dropped, the
// rows inserted in one transaction.
void bareImport(const QString& dbPath, const QString& file)
{
    sqlite3* db = openBare(dbPath);
    QSet<QString> seen;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT HomePage FROM tblLinkList WHERE SiteName = 'Big'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        seen.insert(textOf(st, 0).toCaseFolded());
    sqlite3_finalize(st);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblLinkList (SiteName, Title, HomePage, Email, Message, Status, Comments) "
                           "VALUES ('Big', ?1, ?2, ?3, 1, 0, 'bare')", -1, &st, nullptr);
    BareInsertLines(file, st, seen, true);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// --- Restore -------------------------------------------------------------------------------------

// The window open in restore mode on the folder, its folder tree read and painted: the user's
// doing before the run.
frmBackupRestore* restoreWindow(const QString& folder)
{
    auto* w = new frmBackupRestore;
    w->show();
    w->setFolder(folder);
    w->findChild<QToolButton*>(QStringLiteral("SSRibbon1_1"))->click();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return w;
}

// The run: Restore pressed, the check, the confirmation, the copy, the connection reopened.
void realRestore(frmBackupRestore* w)
{
    MsgBoxScript::begin();
    MsgBoxScript::answer(vbYes);
    MsgBoxScript::answer(vbOK);
    w->findChild<QPushButton*>(QStringLiteral("buttonBR_0"))->click();
    MsgBoxScript::end();
}

// The engine's integrity check of the backup, then the copy over a file beside the data file
// (never synced). The check needs the engine's text order: without it SQLite refuses to prepare
// the check of a file whose indexes use that order, and nothing is checked at all.
bool bareRestore(const QString& backup, const QString& target)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(backup.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    registerJetFunctions(db);
    sqlite3_stmt* st = nullptr;
    bool whole = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
                 && textOf(st, 0) == QLatin1String("ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile::remove(target);
    return QFile::copy(backup, target) && whole;
}

// --- Delete --------------------------------------------------------------------------------------

// k links of the site, spread over it as the grid's order spreads them over the table.
QVector<qint64> someLinks(const QString& dbPath, int k)
{
    sqlite3* db = openBare(dbPath);
    QVector<qint64> ids;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID FROM tblLinkList WHERE SiteName = 'Big' ORDER BY (ID * 7919) % 1000003 LIMIT ?1", -1, &st,
                       nullptr);
    sqlite3_bind_int(st, 1, k);
    while (sqlite3_step(st) == SQLITE_ROW)
        ids << sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ids;
}

// The links deleted in one transaction, one statement each.
void bareDelete(const QString& dbPath, const QVector<qint64>& ids)
{
    sqlite3* db = openBare(dbPath);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM tblLinkList WHERE ID = ?1", -1, &st, nullptr);
    for (qint64 id : ids) {
        sqlite3_bind_int64(st, 1, id);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Whether the part is to be measured: every part unless HV_BENCH_ONLY names some.
bool wanted(const char* part)
{
    const QStringList only = qEnvironmentVariable("HV_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return only.isEmpty() || only.contains(QLatin1String(part));
}

void print(const char* name, const Figure& f)
{
    std::printf("RESULT %s %.3f %.3f\n", name, f.real, f.bare);
    std::fflush(stdout);
}

// Measures one file.
int measure(const QString& scaleFile)
{
    QTemporaryDir home, config;
    qputenv("HARBINVALE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString data = home.path() + QStringLiteral("/Data/");
    const QString live = data + QStringLiteral("Harbdat.mdb");
    const QString backups = home.path() + QStringLiteral("/Backups");
    const QString spare = home.path() + QStringLiteral("/Spare.mdb");   // the bare work's own copy
    QDir().mkpath(data);
    QDir().mkpath(backups);
    for (const QString& copy : {live, backups + QStringLiteral("/Harbdat.mdb"), spare}) {
        QFile::copy(scaleFile, copy);
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    sqlite3* probe = openBare(spare);
    // The program's data file commits to a write-ahead log; the bare work's copy does the same.
    sqlite3_exec(probe, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    const qint64 links = scalar(probe, "SELECT count(*) FROM tblLinkList WHERE SiteName = 'Big'");
    QStringList siteAddresses;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(probe, "SELECT HomePage FROM tblLinkList WHERE SiteName = 'Big' LIMIT 1000", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            siteAddresses << textOf(st, 0).toUpper();   // the comparison ignores letter case
        sqlite3_finalize(st);
    }
    sqlite3_close(probe);
    std::printf("LINKS %lld\n", links);
    const int rounds = qEnvironmentVariableIsSet("HV_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("HV_BENCH_ROUNDS")
                     : links <= 20000                             ? 5
                     : links <= 200000                            ? 3
                                                                  : 1;

    SetAppTitle(QStringLiteral("Harbinvale Zel"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("Site"), QStringLiteral("Big"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("ShowTips"), QStringLiteral("No"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("AutoBackup"), QStringLiteral("No"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("ConfirmDelete"), QStringLiteral("No"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("LastEntry"), QStringLiteral("1/1/2024"));
    LoadProgramSettings();
    gDataPath = data;
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
    }

    // Restore first: it replaces the data file with the backup, the same file.
    if (wanted("restore")) {
        bool bareOk = true;
        Figure restoring{1e300, 1e300};
        for (int i = 0; i < rounds; ++i) {
            frmBackupRestore* w = restoreWindow(backups);
            restoring.real = std::min(restoring.real, msOf([&] { realRestore(w); }));
            Forms::unload(w);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            restoring.bare = std::min(restoring.bare, msOf([&] {
                bareOk = bareRestore(backups + QStringLiteral("/Harbdat.mdb"), home.path() + QStringLiteral("/Copy.mdb")) && bareOk;
            }));
        }
        print("restore", restoring);
        if (!bareOk) {
            std::fprintf(stderr, "the bare restore's check or copy failed\n");
            CloseSharedDatabase();
            return 1;
        }
    }

    const QString page = home.path() + QStringLiteral("/MyLinks.htm");
    if (wanted("export"))
        print("export", bestOf(rounds, [&] { realExport(page); }, [&] { bareExport(spare, home.path() + QStringLiteral("/Bare.htm")); }));

    if (wanted("import")) {
        const QString file = home.path() + QStringLiteral("/links.csv");
        writeLinkFile(file, siteAddresses);
        const qint64 lastId = gDB->OpenRecordset(QStringLiteral("SELECT Max(ID) AS m FROM tblLinkList"))->Value(QStringLiteral("m")).toLongLong();
        print("import", bestOf(rounds, [&] { realImport(file); }, [&] { bareImport(spare, file); }, [&] {
                  // Each round adds to the site as it was.
                  gDB->Execute(QStringLiteral("DELETE FROM tblLinkList WHERE ID > %1").arg(lastId));
                  sqlite3* db = openBare(spare);
                  sqlite3_exec(db, QStringLiteral("DELETE FROM tblLinkList WHERE ID > %1").arg(lastId).toUtf8().constData(), nullptr,
                               nullptr, nullptr);
                  sqlite3_close(db);
              }));
    }
    if (!wanted("delete")) {
        CloseSharedDatabase();
        return 0;
    }

    // The main window over the site, k rows selected in one stretch, Delete pressed.
    CloseSharedDatabase();
    frmMain* w = frmMain::load();
    auto* grid = w->findChild<QTableView*>(QStringLiteral("gridLinkList"));
    QPushButton* deleteButton = w->findChild<QPushButton*>(QStringLiteral("LinkButtons_2"));
    // Every round deletes links of its own, and leaves more than half of the site.
    const int deleteRounds = int(std::max<qint64>(1, std::min<qint64>(rounds, links / (2 * kDeleted))));
    Figure deleting{1e300, 1e300};
    for (int i = 0; i < deleteRounds; ++i) {
        const QAbstractItemModel* m = grid->model();
        grid->setFocus();
        QCoreApplication::processEvents();
        grid->selectionModel()->select(QItemSelection(m->index(100, 0), m->index(100 + kDeleted - 1, 0)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const int before = m->rowCount();
        deleting.real = std::min(deleting.real, msOf([&] { deleteButton->click(); }));
        if (m->rowCount() != before - kDeleted) {
            std::fprintf(stderr, "the delete left %d of %d rows\n", m->rowCount(), before);
            return 1;
        }
        const QVector<qint64> ids = someLinks(spare, kDeleted);
        deleting.bare = std::min(deleting.bare, msOf([&] { bareDelete(spare, ids); }));
    }
    print("delete", deleting);
    return 0;
}

QString sizeName(qint64 links)
{
    if (links >= 1000000 && links % 1000000 == 0)
        return QStringLiteral("%1M").arg(links / 1000000);
    if (links >= 1000 && links % 1000 == 0)
        return QStringLiteral("%1k").arg(links / 1000);
    return QString::number(links);
}
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.size() == 2 && args[0] == QLatin1String("--one")) {
        QApplication app(argc, argv);
        return measure(args[1]);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_bulk FILE...   (files written by make_scale_db)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    struct Run
    {
        QString size;
        QMap<QString, Figure> figures;
    };
    QVector<Run> runs;
    for (const QString& file : args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), file});
        p.waitForFinished(-1);
        Run run;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 2 && w[0] == "LINKS")
                run.size = sizeName(w[1].toLongLong());
            else if (w.size() == 4 && w[0] == "RESULT")
                run.figures[QString::fromLatin1(w[1])] = {w[2].toDouble(), w[3].toDouble()};
        }
        if (p.exitCode() != 0 || run.figures.isEmpty()) {
            std::fprintf(stderr, "%s: the measurement failed\n", qPrintable(file));
            return 1;
        }
        runs << run;
    }
    struct Line
    {
        const char* key;
        const char* what;
        double goal;
    };
    const Line lines[] = {
        {"export", "export of the site, all links (one SELECT, page in one string, stamps in one transaction)", 1.5},
        {"import", "import of 100,000 lines into the site (site's addresses in one SELECT, set, one transaction)", 2.0},
        {"restore", "restore of the file (integrity_check + copy)", 1.5},
        {"delete", "delete of 4,000 selected links (one transaction, one DELETE each)", 3.0},
    };
    // The machine is shared: the figures are read beside its load.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average %s\n", loadavg.readAll().split(' ').mid(0, 3).join(' ').constData());
    for (const Line& l : lines) {
        if (!runs.first().figures.contains(QString::fromLatin1(l.key)))
            continue;
        std::printf("%s, goal <= %.1fx\n", l.what, l.goal);
        for (const Run& r : runs) {
            const Figure f = r.figures.value(QString::fromLatin1(l.key));
            std::printf("  %-5s  program %9.1f ms   bare %9.1f ms   ratio %5.2f\n", qPrintable(r.size), f.real, f.bare,
                        f.real / f.bare);
        }
    }
    return 0;
}
