#include "core/modDBFunctions.h"

#include "core/Configuration.h"
#include "core/SchemaSql.h"
#include "core/Services.h"
#include "core/LongWork.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Jet.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

namespace {
const QString kModule = QStringLiteral("modHarbinvale");
}

void CloseSharedDatabase()
{
    if (gDB)
        ignoreErrors([] { gDB->Close(); });
    gDB.reset();
}

namespace {
// Folds come after commits, when the program waits again: never in the middle of a command's
// statements, and no more than once a second while runs commit link after link.
constexpr int kFoldSpacingMs = 1000;
constexpr int kIdleRetryMs = 3000;

QTimer& foldTimer()
{
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        return t;
    }();
    return *timer;
}

QElapsedTimer& sinceFold()
{
    static QElapsedTimer elapsed;
    return elapsed;
}

void foldWhenDue()
{
    bool pending = false;
    ignoreErrors([&] { pending = gDB && gDB->HasUnfoldedCommits(); });
    if (!pending)
        return;
    if (sinceFold().isValid() && sinceFold().elapsed() < kFoldSpacingMs) {
        if (!foldTimer().isActive())
            foldTimer().start(kFoldSpacingMs - int(sinceFold().elapsed()));
        return;
    }
    FoldSharedDatabaseLog();
}

// From the first open of the shared connection on, every wait of the event loop checks for
// commits not yet folded.
void watchForUnfoldedCommits()
{
    static bool watching = false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (watching || !dispatcher || !QCoreApplication::instance())
        return;
    watching = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(), foldWhenDue);
    QObject::connect(&foldTimer(), &QTimer::timeout, QCoreApplication::instance(), [] {
        sinceFold().invalidate();
        foldWhenDue();
    });
}
}

void FoldSharedDatabaseLog()
{
    bool folded = true;
    ignoreErrors([&] { folded = !gDB || !gDB->IsOpen() || gDB->FoldLog(); });
    sinceFold().start();
    // A command still holding the file: try again once the program has been idle a while.
    if (!folded)
        foldTimer().start(kIdleRetryMs);
}

std::shared_ptr<Database> OpenSharedDatabase(clsDAO& dao, bool logAhead)
{
    watchForUnfoldedCommits();
    std::shared_ptr<Database> db = dao.OpenDB(gDataPath + QStringLiteral("Harbdat.mdb"));
    // Runs commit each result on its own, right after the network step, so that a crash never
    // loses the record of a mail sent: a synced log makes those commits cheap and as durable.
    if (db && logAhead)
        ignoreErrors([&] { db->UseWriteAheadLog(); });
    return db;
}

bool RoomToStart(const QString& path)
{
    // A start puts the file's commits in a log beside it, with the log's index (some 40 KB before
    // the first commit), may upgrade the file, and every command after it commits to that log:
    // with less room than this the program would fail at the first thing it records.
    constexpr qint64 kRoomToStart = 1024 * 1024;
    const DiskFree free = QueryDiskFree(QFileInfo(path).absolutePath());
    // A disk that cannot say how much room it has is left to say so when it is written.
    return !free.ok || free.bytesAvailable >= kRoomToStart;
}

bool IsForeignDatabase(const QString& path)
{
    QStringList tables;
    try {
        tables = DatabaseTableNames(path);
    } catch (const RuntimeError& e) {
        // An empty file or one of text is no database at all, ours least of all; a damaged one
        // of ours is left to the open, which names the damage.
        return e.number() == JetErr::UnrecognizedFormat;
    }
    for (const QString& table : SchemaSql::Tables())
        if (!tables.contains(table, Qt::CaseInsensitive))
            return true;
    return false;
}

void UpdateDatabaseSchema(clsDAO& dao)
{
    Trap t(kModule, QStringLiteral("UpdateDatabaseSchema"));
    // The file goes over to the write-ahead log only once it is up to date (below).
    t.step(1, [&] {
        gDB = OpenSharedDatabase(dao, false);
    });
    // Without a connection every later step would fail for that reason alone; the open has
    // already reported the cause.
    if (t.left() || !gDB) return;
    // The upgrade is one transaction: a disk that fills up half-way leaves the file as it was,
    // not half upgraded, and the next start upgrades it whole. A write that fails for want of
    // room may end the transaction there and then; the steps after it must not go on to commit
    // one by one.
    std::shared_ptr<Database> db = gDB;
    const bool began = t.ok(16, [&] { db->BeginTrans(); });
    if (t.left()) return;
    const auto lost = [&] { return began && !db->InTransaction(); };
    const auto finish = qScopeGuard([&] {
        if (!began) return;
        const bool committed = db->InTransaction() && !t.left() && t.ok(17, [&] { db->CommitTrans(); });
        if (!committed) {
            ignoreErrors([&] { db->Rollback(); });
            return;
        }
        if (gDB == db)
            ignoreErrors([&] { db->UseWriteAheadLog(); });
    });
    // Each change in turn, none after the transaction was lost or a step was told to leave.
    RecordsetPtr tags;
    const std::function<void()> changes[] = {
        [&] { dao.AddField(gDB, QStringLiteral("tblSites"), QStringLiteral("IPAddress"), dbText, 25); },
        [&] { dao.AddField(gDB, QStringLiteral("tblLinkList"), QStringLiteral("IPAddress"), dbText, 25); },
        [&] {
            dao.UpdateQuery(gDB, QStringLiteral("qrycopySite"), QStringLiteral("tblSites.IPAddress"), SchemaSql::qrycopySite());
        },
        [&] {
            if (dao.AppendQuery(gDB, QStringLiteral("qryCopyLinks"), SchemaSql::qryCopyLinks()) == 2)
                dao.UpdateQuery(gDB, QStringLiteral("qryCopyLinks"), QStringLiteral("tblLinkList.IPAddress"), SchemaSql::qryCopyLinks());
        },
        [&] {
            tags = dao.OpenTable(gDB, QStringLiteral("tblTagList"));
            if (!dao.Search(tags, QStringLiteral("ID=19"))) {
                t.step(6, [&] { gDB->Execute(SchemaSql::InsertTagRow19()); });
                if (t.left()) return;
            }
            t.step(7, [&] {
                if (tags) tags->Close();
                tags.reset();
            });
        },
        [&] {
            dao.UpdateQuery(gDB, QStringLiteral("qrySendEmail"), QStringLiteral("tblCategory.Category"), SchemaSql::qrySendEmail());
        },
        [&] {
            dao.UpdateQuery(gDB, QStringLiteral("qryTestLinks"), QStringLiteral("tblCategory.Category"),
                            SchemaSql::qryTestLinksIntermediate());
        },
        [&] {
            dao.UpdateQuery(gDB, QStringLiteral("qryLinkList"), QStringLiteral("tblCategory.Category"), SchemaSql::qryLinkList());
        },
        [&] { dao.AppendQuery(gDB, QStringLiteral("qryUpdateCat"), SchemaSql::qryUpdateCat()); },
        [&] {
            dao.UpdateQuery(gDB, QStringLiteral("qryLinkListView"), QStringLiteral("tblLinkList.HomePage"), SchemaSql::qryLinkListView());
        },
        [&] {
            dao.UpdateQuery(gDB, QStringLiteral("qryTestLinks"), QStringLiteral("PARAMETERS"), SchemaSql::qryTestLinks());
        },
        [&] { t.step(15, [&] { SchemaSql::EnsureSearchIndexes(*gDB); }); },
    };
    for (const auto& change : changes) {
        if (lost() || t.left()) return;
        change();
    }
}

namespace {
// Compact and repair share their second half: the file is rewritten through the work copy and
// the shared connection opened again. The live file is replaced only by a finished, checked
// copy, and the connection is reopened whatever happened before.
void rewriteThroughWorkCopy(const QString& procName, const QString& doneText, bool repairFirst)
{
    Trap t(kModule, procName);
    const QString live = gDataPath + QStringLiteral("Harbdat.mdb");
    const QString work = gDataPath + QStringLiteral("_Harbdat.mdb");
    t.step(3, [] { DoEvents(); });
    t.step(4, [] { UnloadOtherForms(); });
    t.step(5, [] { SetMousePointer(vbHourglass); });
    // Rewriting a large file takes seconds: the windows stay painted meanwhile.
    LongWork busy;
    t.step(6, [] { CloseSharedDatabase(); });
    t.step(7, [&] {
        // Work copies left behind by earlier runs that were interrupted are stale.
        RemoveStaleWorkCopies(live);
        if (QFile::exists(work) && !QFile::remove(work))
            throw RuntimeError(ErrNo::PermissionDenied, QStringLiteral("Permission denied"));
        // The copy is read from the file alone, so its log is folded in first.
        SettleDatabaseFile(live);
    });
    RepairReport repair;
    if (repairFirst)
        t.step(8, [&] { repair = RepairDatabase(live); });
    bool copied = false;
    t.step(9, [&] {
        CompactDatabase(live, work, ConfigValue(QStringLiteral("LegacyDatabasePassword")));
        copied = true;
    });
    if (copied)
        t.step(10, [&] { ReplaceDatabaseFile(work, live); });
    ignoreErrors([&] {
        if (QFile::exists(work)) QFile::remove(work);
    });
    const bool failed = t.failed();
    // Reopen the shared connection in every case.
    clsDAO dao;
    ignoreErrors([&] { gDB = OpenSharedDatabase(dao); });
    ignoreErrors([] { SetMousePointer(vbDefault); });
    if (failed || !gDB)
        return;
    if (repair.losses.isEmpty()) {
        MsgBox(QStringLiteral("The ") + kProductName + doneText, vbInformation | vbOKOnly, ProgramTitle());
        return;
    }
    // Success is claimed only when nothing was lost; otherwise the user learns what is missing and
    // where the damaged file is, to recover more from it or to restore a backup instead.
    QStringList lines;
    for (const RepairLoss& loss : repair.losses)
        lines << QStringLiteral("    ") + loss.table + QStringLiteral(": ")
                     + (loss.rows < 0 ? QStringLiteral("an unknown number of rows") : QStringLiteral("up to %1 row(s)").arg(loss.rows));
    MsgBox(QStringLiteral("The ") + kProductName + QStringLiteral(" database was repaired, but not every row could be recovered:\r\n\r\n")
               + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nThe damaged database was kept as ")
               + repair.keptOriginal + QStringLiteral("."),
           vbExclamation | vbOKOnly, ProgramTitle());
}

// The first question of both: Cancel ends, Yes offers the backup first.
bool askAndOfferBackup(const QString& procName, const QString& prompt, const QString& title, bool yieldBeforeBackup)
{
    Trap t(kModule, procName);
    int answer = vbNo;
    t.step(1, [&] { answer = MsgBox(prompt, vbYesNoCancel | vbExclamation, title); });
    if (t.left() || answer == vbCancel)
        return false;
    if (answer == vbYes) {
        if (yieldBeforeBackup)
            DoEvents();
        gBackupFromPrompt = true;
        t.step(2, [] {
            if (Services().showBackupRestore)
                Services().showBackupRestore();
        });
        if (t.left())
            return false;
    }
    return true;
}
}

void Compactdatabase()
{
    const QString prompt = kProductName + QStringLiteral(" is about to compact your databases.\r\n\r\n")
                         + QStringLiteral("It is strongly recommended that you backup your databases\r\n")
                         + QStringLiteral("prior to running compact.  Be advised that a power failure\r\n")
                         + QStringLiteral("or a Windows error during compact may currupt your databases.\r\n\r\n")
                         + QStringLiteral("Do you wish to backup at this time?");
    if (!askAndOfferBackup(QStringLiteral("Compactdatabase"), prompt, QStringLiteral("Compact Database"), false))
        return;
    rewriteThroughWorkCopy(QStringLiteral("Compactdatabase"), QStringLiteral(" database was successfully compacted."), false);
}

void Repairdatabase()
{
    const QString prompt = kProductName + QStringLiteral(" is about to repair any problems in your databases.\r\n\r\n")
                         + QStringLiteral("Would you like to backup your databases before repairing?");
    if (!askAndOfferBackup(QStringLiteral("Repairdatabase"), prompt, QStringLiteral("Repair Database"), true))
        return;
    rewriteThroughWorkCopy(QStringLiteral("Repairdatabase"), QStringLiteral(" database was successfully repaired."), true);
}
