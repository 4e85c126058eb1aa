#include "core/modDBFunctions.h"

#include "core/Configuration.h"
#include "core/SchemaSql.h"
#include "core/Services.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Jet.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QFile>

namespace {
const QString kModule = QStringLiteral("modHarbinvale");
}

void CloseSharedDatabase()
{
    if (gDB)
        ignoreErrors([] { gDB->Close(); });
    gDB.reset();
}

void UpdateDatabaseSchema(clsDAO& dao)
{
    Trap t(kModule, QStringLiteral("UpdateDatabaseSchema"));
    t.step(1, [&] {
        std::shared_ptr<Database> db = dao.OpenDB(gDataPath + QStringLiteral("Harbdat.mdb"));
        gDB = db;
    });
    // Without a connection every later step would fail for that reason alone; the open has
    // already reported the cause.
    if (t.left() || !gDB) return;
    dao.AddField(gDB, QStringLiteral("tblSites"), QStringLiteral("IPAddress"), dbText, 25);
    dao.AddField(gDB, QStringLiteral("tblLinkList"), QStringLiteral("IPAddress"), dbText, 25);
    dao.UpdateQuery(gDB, QStringLiteral("qrycopySite"), QStringLiteral("tblSites.IPAddress"), SchemaSql::qrycopySite());
    if (dao.AppendQuery(gDB, QStringLiteral("qryCopyLinks"), SchemaSql::qryCopyLinks()) == 2)
        dao.UpdateQuery(gDB, QStringLiteral("qryCopyLinks"), QStringLiteral("tblLinkList.IPAddress"), SchemaSql::qryCopyLinks());

    RecordsetPtr tags = dao.OpenTable(gDB, QStringLiteral("tblTagList"));
    if (!dao.Search(tags, QStringLiteral("ID=19"))) {
        t.step(6, [&] { gDB->Execute(SchemaSql::InsertTagRow19()); });
        if (t.left()) return;
    }
    t.step(7, [&] {
        if (tags) tags->Close();
        tags.reset();
    });
    if (t.left()) return;

    dao.UpdateQuery(gDB, QStringLiteral("qrySendEmail"), QStringLiteral("tblCategory.Category"), SchemaSql::qrySendEmail());
    dao.UpdateQuery(gDB, QStringLiteral("qryTestLinks"), QStringLiteral("tblCategory.Category"), SchemaSql::qryTestLinksIntermediate());
    dao.UpdateQuery(gDB, QStringLiteral("qryLinkList"), QStringLiteral("tblCategory.Category"), SchemaSql::qryLinkList());
    dao.AppendQuery(gDB, QStringLiteral("qryUpdateCat"), SchemaSql::qryUpdateCat());
    dao.UpdateQuery(gDB, QStringLiteral("qryLinkListView"), QStringLiteral("tblLinkList.HomePage"), SchemaSql::qryLinkListView());
    dao.UpdateQuery(gDB, QStringLiteral("qryTestLinks"), QStringLiteral("PARAMETERS"), SchemaSql::qryTestLinks());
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
    t.step(2, [] { DoEvents(); });
    if (!t.left()) t.step(3, [] { UnloadOtherForms(); });
    if (!t.left()) t.step(4, [] { SetMousePointer(vbHourglass); });
    if (!t.left()) t.step(5, [] { CloseSharedDatabase(); });
    if (!t.left()) t.step(6, [&] {
        // A work copy left behind by an earlier failure is stale.
        if (QFile::exists(work) && !QFile::remove(work))
            throw RuntimeError(ErrNo::PermissionDenied, QStringLiteral("Permission denied"));
    });
    if (repairFirst && !t.left())
        t.step(7, [&] { RepairDatabase(live); });
    bool copied = false;
    if (!t.left()) t.step(8, [&] {
        CompactDatabase(live, work, ConfigValue(QStringLiteral("LegacyDatabasePassword")));
        copied = true;
    });
    if (copied && !t.left())
        t.step(9, [&] { ReplaceDatabaseFile(work, live); });
    ignoreErrors([&] {
        if (QFile::exists(work)) QFile::remove(work);
    });
    const bool failed = t.failed();
    // Reopen the shared connection in every case.
    clsDAO dao;
    ignoreErrors([&] { gDB = dao.OpenDB(live); });
    ignoreErrors([] { SetMousePointer(vbDefault); });
    if (!failed && gDB)
        MsgBox(QStringLiteral("The ") + kProductName + doneText, vbInformation | vbOKOnly, ProgramTitle());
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
        t.step(1, [] {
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
