#pragma once
// The open SQLite connection behind a Database and everything opened on it. Internal to the layer.
#include "platform/jet/JetTypes.h"
#include "platform/jet/Schema.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class Connection;
struct Translation;

// What a failing statement was running, for the numbers of the errors it maps to.
enum class SqlContext { Query, Criteria, Internal };

// A row as a statement gave it, kept after the statement has moved on: the stored values as they
// came, texts and blobs in one buffer, each turned into its field's value only when first asked
// for (as Statement::columnAs turns it). A caller that uses a few fields of a wide row pays for
// those few.
class StoredRow
{
public:
    int size() const { return int(m_cells.size()); }
    QVariant value(int i) const;   // 0-based; as columnAs(i, the type the row was kept with)

private:
    friend class Statement;
    struct Cell
    {
        int stored = 0;          // SQLITE_INTEGER, ...
        int type = 0;            // the field's engine type
        qint64 integer = 0;
        double real = 0;
        int offset = 0;          // the text (or blob) in m_bytes; numbers read as text keep
        int bytes = -1;          // SQLite's own text of them here too; -1: none kept
    };
    std::vector<Cell> m_cells;
    QByteArray m_bytes;
    mutable QVector<QVariant> m_values;
    mutable std::vector<char> m_converted;
};

// A prepared statement taken from the connection's cache; reset when the handle goes away.
class Statement
{
public:
    // cached: kept prepared on the connection for the next use of the same text.
    Statement(Connection& conn, const QString& sql, SqlContext ctx = SqlContext::Query, bool cached = true);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QVariant& value);      // 1-based; an index the statement lacks is skipped
    void bindAll(const QVector<QVariant>& values);    // ?1..?n
    bool step();                                      // true: a row; false: done. Throws on failure.
    int stepCode();                                   // sqlite3_step's own result, never throws
    int columnCount() const;
    int columnType(int i) const;                      // SQLITE_INTEGER, ...
    qint64 columnInt64(int i) const;
    QString columnText(int i) const;
    QVariant column(int i) const;                     // the value as stored
    // The value read as a field of the given engine type.
    QVariant columnAs(int i, int type) const;
    // The current row's values, one per type given, kept to be read as columnAs reads them.
    std::shared_ptr<const StoredRow> keepRow(const QVector<int>& types) const;

private:
    Connection& m_conn;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;            // the key it is kept under
    SqlContext m_ctx;
    bool m_cached;
    bool m_touchesSchema = false;   // may change what Connection::table reads (see there)
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    // Opens an existing file, checks the legacy password, and takes the exclusive lock when asked.
    static std::shared_ptr<Connection> open(const QString& path, bool exclusive, bool readOnly, const QString& password);
    // Opens a file for the layer's own maintenance: no registry, no password check.
    static std::shared_ptr<Connection> openRaw(const QString& path, bool readOnly, bool create);
    // Opens a file read-only as it lies: no lock taken, no journal, log or shared-memory file read
    // or made beside it. No registry, no password check.
    static std::shared_ptr<Connection> openAsItLies(const QString& path);
    ~Connection();
    // Whether a connection of this process has the file open.
    static bool inUse(const QString& path);
    // Whether the file's own check finds it whole.
    bool integrityOk();
    // The statements of this connection call the program's long-work hook now and then (see
    // SetLongWorkHook). Only for connections of the layer's own that nothing else runs on: the
    // hook may run the program's pending events.
    void reportLongWork();
    // Sets the file's journal mode ("wal", "delete") and returns the mode the file is in afterwards.
    QString setJournalMode(const QString& mode);
    // Whether the file commits to a write-ahead log. Known once asked: only a connection with the
    // file to itself can take the file out of the log, and this one does so through setJournalMode.
    bool writeAheadLog();
    // Whether commits are synced one by one: SQLite's synchronous FULL or NORMAL (see
    // Database::SetSyncEachCommit). Runs no statement when it is set so already.
    void setSyncEachCommit(bool on);

    bool isOpen() const { return m_db != nullptr; }
    void close();
    // Throws "object invalid" when the connection has been closed.
    void check() const;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    bool exclusive() const { return m_exclusive; }
    bool readOnly() const { return m_readOnly; }

    // A statement of the text; *touchesSchema tells whether running it may change what table()
    // reads (the tables, their fields and rules, the transaction they are read in).
    sqlite3_stmt* prepare(const QString& sql, SqlContext ctx, bool cached, bool* touchesSchema = nullptr);
    void release(sqlite3_stmt* stmt, bool cached, const QString& sql, bool touchesSchema);
    // A statement that may change what table() reads is being run.
    void schemaTouched()
    {
        m_schemaTouched = true;
        ++m_schemaTouches;
    }
    void execute(const QString& sql, const QVector<QVariant>& params = {}, SqlContext ctx = SqlContext::Query);
    int changes() const;
    qint64 lastInsertRowid() const;
    // Changes whenever this connection has written to the file or rolled writes back; cheap.
    struct DataVersion
    {
        qint64 changes = -1, rollbacks = -1;
        bool operator==(const DataVersion&) const = default;
    };
    DataVersion dataVersion() const;
    // Changes whenever another connection has committed to the file; asks the file.
    qint64 othersVersion();
    // Changes whenever anyone, this connection or another, has committed to the file, as the last
    // statement of this connection found it (asks nothing: after othersVersion() it is current).
    unsigned fileVersion() const;
    // Equal while nobody changed the file and this connection wrote nothing (see ChangeStamp);
    // asks the file once.
    ChangeStamp changeStamp();
    // A stored query's name as stored and its text, found by name without regard to case; kept
    // while the stamp stays the same, so that opening a query again does not read the file again.
    // Null when the file has no such query.
    struct StoredQuery
    {
        QString name, sql;
    };
    std::shared_ptr<const StoredQuery> storedQuery(const QString& name);

    // The error for a failed SQLite call, numbered as the engine numbered it.
    [[noreturn]] void fail(int rc, SqlContext ctx = SqlContext::Query) const;

    // The layer's own statements (pragmas, maintenance) run while a Trusted lives; everything else
    // runs under the authorizer, which refuses ATTACH, DETACH and pragmas.
    class Trusted
    {
    public:
        explicit Trusted(Connection& c);
        ~Trusted();

    private:
        Connection& m_conn;
    };

    // A table of the file by name, without regard to case; null when there is none.
    std::shared_ptr<const TableInfo> table(const QString& name);
    // The translation of a statement, kept while the tables it names stay as they were: a stored
    // query opened again (a site selected, a category list read) is not parsed again.
    std::shared_ptr<const Translation> translation(const QString& jetSql);
    // The same for these values of its parameters: the translation by key ranges when a value's
    // search key does not narrow a search through an index (parametersNarrow).
    std::shared_ptr<const Translation> translation(const QString& jetSql, const QVector<QVariant>& values);
    QStringList tableNames();
    void schemaChanged();
    bool hasSystemTable(const QString& name);
    void ensureSystemTables();
    // Makes every unique key that holds text refuse a value the engine's own text comparison finds
    // equal to one already stored ("Ärger" beside "ärger"), as its queries would match both. The
    // guards live on this connection only, so the file keeps a schema any SQLite tool reads.
    void guardTextKeys();

    // The legacy database password.
    bool hasPassword();
    bool passwordMatches(const QString& password);
    void setPassword(const QString& password);

private:
    std::shared_ptr<const Translation> translation(const QString& jetSql, bool byRanges);
    Connection() = default;
    static std::shared_ptr<Connection> openWith(const QString& path, const QByteArray& name, int flags, bool readOnly);
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*);
    void noteSchemaTouch(int action, const char* arg1, const char* arg2);
    void unregister();
    void forgetTablesIfChanged();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_key;            // canonical path in the open registry; empty when not registered
    bool m_exclusive = false;
    bool m_readOnly = false;
    int m_trusted = 0;
    qint64 m_rollbacks = 0;
    qint64 m_commits = 0;
    // Prepared statements kept for their next use, the least recently used given up first: the
    // statements a run uses for every row stay however many one-off statements come and go.
    struct CachedStatement;
    QCache<QString, CachedStatement> m_cache{256};
    qint64 m_schemaVersion = -1;
    qint64 m_tablesDataVersion = -1;   // other connections' commits may change MSysFields
    // Inside one write transaction of this connection nobody else can change the file, so the
    // tables need asking about only once in it (see table()): the commits and rollbacks counted
    // when they were last asked about inside a write transaction, -1 when not since.
    qint64 m_tablesCheckedAt = -1;
    bool m_schemaTouched = false;      // a statement run since may have changed what table() reads
    qint64 m_schemaTouches = 0;        // counts the statements that may have
    quint64 m_serial = 0;              // which opening of a file this is, counted by the process
    ChangeStamp m_queriesStamp;        // m_queries hold what the file held at this stamp
    QHash<QString, std::shared_ptr<const StoredQuery>> m_queries;   // by the name asked for
    bool m_touchSeen = false;          // set by the authorizer while a statement is prepared
    QHash<QString, std::shared_ptr<const TableInfo>> m_tables;
    QHash<QString, std::shared_ptr<const Translation>> m_translations;   // forgotten with m_tables
    QString m_journalMode;             // empty until asked or set
    bool m_syncEachCommit = true;      // as this connection last set it (opened FULL, SQLite's own default)
};

// The password check value kept in a file: salted and stretched, never the password itself.
QString makePasswordCheck(const QString& password);
bool verifyPasswordCheck(const QString& check, const QString& password);

// One step of the layer's own long work outside a statement (a file copy): calls the program's
// long-work hook, at most ten times a second.
void LongWorkStep();
