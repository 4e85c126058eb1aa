#pragma once
// The database engine: a database file is an SQLite file holding the tables, the stored queries
// (in the engine's SQL dialect) and, when the file is protected, a check value of its legacy
// password. Closing a database ends every recordset, query and table definition opened on it:
// using one afterwards throws error 3420, it never reads the file again.
#include "platform/jet/JetTypes.h"
#include "platform/jet/QueryDef.h"
#include "platform/jet/Recordset.h"
#include "platform/jet/TableDef.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class Database;
using DatabasePtr = std::shared_ptr<Database>;

class Database
{
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString Name() const;       // the file's path
    bool IsOpen() const;
    bool Exclusive() const;
    bool ReadOnly() const;
    void Close();
    // Commits go to a write-ahead log beside the file and are synced there, each one whole on the
    // disk when it returns. The mode stays with the file: every open of it then needs a writable
    // folder, and a copy of the file alone holds what the log holds only after SettleDatabaseFile.
    void UseWriteAheadLog();
    // With the write-ahead log, commits made while syncing is off (SQLite's synchronous NORMAL)
    // are not synced one by one: a crash of the program loses none of them, a power failure may
    // take the last ones back (each whole or not at all). For writes that can be made again, such
    // as a link test's results. The next commit made with syncing on (FULL, as the file is opened)
    // makes them durable, and so does FoldLog. Without the log every commit stays synced. SQLite
    // refuses the change inside a transaction (error 1), which is then left as it was.
    void SetSyncEachCommit(bool on);
    // Copies what the write-ahead log holds into the file itself, so that a copy of the file
    // alone has every committed change. True when the file now holds them all; false when it
    // cannot take them yet (a transaction of this connection is open): try again later.
    bool FoldLog();
    // Whether this connection has committed since its last successful FoldLog.
    bool HasUnfoldedCommits() const;
    // Equal while nothing could have changed what the file holds (see ChangeStamp): what was read
    // at one stamp may be used again while the stamp stays the same. Asks the file once.
    ChangeStamp Stamp();

    // Runs an action query given as text of the engine's dialect.
    void Execute(const QString& jetSql);
    long RecordsAffected() const;

    // Writes made between BeginTrans and CommitTrans are stored together; Rollback undoes them
    // all (and does nothing when no transaction is open). Transactions do not nest.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    // Whether a transaction is open. A write that fails for want of room or on a disk error may
    // end the transaction itself: what was written in it since BeginTrans is then undone.
    bool InTransaction() const;

    std::vector<TableDefPtr> TableDefs();
    TableDefPtr TableDefs(const QString& name);       // without regard to case; 3265 when none
    std::vector<QueryDefPtr> QueryDefs();
    QueryDefPtr QueryDefs(const QString& name);       // without regard to case; 3265 when none
    // Stores a new query (3012 when the name is taken); without a name the query lives in memory.
    QueryDefPtr CreateQueryDef(const QString& name = QString(), const QString& jetSql = QString());

    // A dynaset over a table, a stored query without parameters, or a SELECT statement.
    RecordsetPtr OpenRecordset(const QString& source, int type = dbOpenDynaset);
    // The rows of a SELECT statement without parameters, handed to `row` one at a time as they
    // are read by one statement (the values in the order of its fields), and kept nowhere: for
    // reading many rows once, where a forward-only recordset keeps them all.
    void ForEachRow(const QString& jetSql, const std::function<void(const QVector<QVariant>&)>& row);

    // Changes the legacy password; an empty new password removes it. Needs an exclusive open.
    void NewPassword(const QString& oldPassword, const QString& newPassword);

private:
    friend DatabasePtr OpenDatabase(const QString&, bool, bool, const QString&);
    friend DatabasePtr CreateDatabase(const QString&);
    friend bool InspectDatabase(const QString&, const std::function<void(Database&)>&, const QString&);
    explicit Database(std::shared_ptr<Connection> conn);
    void check() const;

    std::shared_ptr<Connection> m_conn;
    long m_recordsAffected = 0;
    qint64 m_foldedChanges = -1, m_foldedRollbacks = -1;
};

// Opens an existing file, never creating one. Errors: 3024 the file does not exist, 3343 it is not a
// database, 3031 it is protected and connect (";pwd=...") does not carry its password, 3045 it is
// open elsewhere in a way that excludes this open.
DatabasePtr OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false,
                         const QString& connect = QString());
// Creates a new, empty database file (3204 when the file exists).
DatabasePtr CreateDatabase(const QString& path);

// Writes a compacted copy of source into destination (which must not exist: 3204) and checks it.
// password opens a protected source; the copy is written without a password.
void CompactDatabase(const QString& source, const QString& destination, const QString& password = QString());
// What a repair could not save: per table, how many rows at most (-1: not known).
struct RepairLoss
{
    QString table;
    qint64 rows = -1;
};
struct RepairReport
{
    QVector<RepairLoss> losses;   // empty: every row was saved
    QString keptOriginal;         // the damaged file, kept beside it when rows were lost
};
// Checks the file and rebuilds it through a work copy beside it, which replaces it only once the
// copy is whole. Every readable row of a damaged table is saved: unreadable stretches of row ids
// are stepped over. When rows were lost, the damaged file is first kept under a new name.
RepairReport RepairDatabase(const QString& path);
// Removes what interrupted work on the file left beside it: the work copies of compact and repair
// ("_" and the file's name, with or without a six-character ending), the copy that was to take
// the file's place (CopyWorkPath) and their journals and logs. Files in use are left alone.
// Returns whether every one of them is gone.
bool RemoveStaleWorkCopies(const QString& path);
// Where a copy that is to take the place of a database file is written first, beside it.
QString CopyWorkPath(const QString& target);
// Copies a file into a new file of the source's permissions, calling the long-work hook as it
// goes. With `synced` the copy is on the disk when this returns: what is copied is written out
// while the rest is being copied, and the new file is synced once at the end. On failure the new
// file is removed and 75 (Path/File access error) is thrown with the system's reason.
void CopyFileWhole(const QString& source, const QString& target, bool synced);
// The names of the tables a file holds, read without changing it in any way: no lock, no journal
// or log looked for or made beside it. 3343 when the file is no database.
QStringList DatabaseTableNames(const QString& path);
// Whether this user may change the file and make its journal or log in its folder.
bool DatabaseWritable(const QString& path);
// Whether a database file passes the engine's integrity check (opened read-only, never changed).
bool CheckDatabase(const QString& path);
// Looks at a database file without changing anything: the file is read as it lies, read-only,
// with no lock taken and nothing made beside it (no journal, log or shared-memory file), so that
// the file and its folder stay byte for byte as they were. A write-ahead log beside the file is
// read with it from a copy of the two in a temporary folder. Runs the engine's integrity check,
// then `look` on the open database; true when the check passes and `look` returns. False for a
// file that is no database, is damaged, carries a legacy password that connect (";pwd=...") does
// not, or that `look` throws on.
bool InspectDatabase(const QString& path, const std::function<void(Database&)>& look, const QString& connect = QString());
// Long work of the engine on a file of its own (integrity checks, compacting, repairing, folding a
// log in, inspecting) calls the hook about ten times a second, so that a program can keep its
// windows painted meanwhile; the hook must not use the engine. An empty hook stops the calls.
// Returns the hook it replaces.
std::function<void()> SetLongWorkHook(std::function<void()> hook);
// Folds a file's write-ahead log back into it and returns it to a rollback journal, so that the
// file alone holds every committed change and opens read-only anywhere. Does nothing to a file
// without a log. 3045 when another connection holds the file.
void SettleDatabaseFile(const QString& path);
// Puts a finished work copy in the place of a database file in one step, keeping the file's
// permissions; the file is never missing under its name. Both are settled first, and no log of
// the old file is left beside the new one. With `keepLogMode` a copy made ready by
// PrepareForWriteAheadLog keeps asking for a log (a log beside it is still folded in).
void ReplaceDatabaseFile(const QString& workCopy, const QString& path, bool keepLogMode = false);
// Makes a finished copy of a database file ready to take the place of a file that logs its
// commits ahead (Database::UseWriteAheadLog): a log that came with the copy is folded into it and
// the copy asks for a log of its own, so that opening it in its new place writes nothing. Then
// the copy is synced: it is whole on the disk when this returns.
void PrepareForWriteAheadLog(const QString& workCopy);
