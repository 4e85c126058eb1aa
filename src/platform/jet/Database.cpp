/*
 * Puts a DAO-style database object on top of one shared SQLite connection. A caller gets the
 * object from OpenDatabase, CreateDatabase or InspectDatabase, and the tables, queries and
 * recordsets it hands out are built on that same connection. Text in the engine's dialect is
 * translated to SQLite's before it runs, and is refused when it is of the wrong kind or still has
 * open parameters. Transaction state is asked of SQLite itself, so what is kept here is only the
 * last count of affected records and the two marks that tell FoldLog whether there is anything new
 * to fold.
 */
#include "platform/jet/Database.h"

#include "platform/jet/Connection.h"
#include "platform/jet/Internal.h"
#include "platform/jet/JetErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include <sqlite3.h>

namespace {

const QString kSource = QStringLiteral("DAO.Database");

// The password of a connection string such as ";pwd=secret".
QString passwordOf(const QString& connect)
{
    // For ";pwd=secret" the parts are "" and "pwd=secret"; in the second, eq is 3 and the password
    // is what follows it. Requiring eq above 0 skips the empty part. Only the first equals sign
    // divides, so "pwd=a=b" gives "a=b". Spaces around the key are dropped, those in the value are
    // kept.
    for (const QString& part : connect.split(QLatin1Char(';'))) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1);
    }
    return QString();
}

// Tells SQL text from the name of a table or query. The keyword must be followed by a character
// that cannot continue a word, so a table called "Selections" stays a name: its character at index
// 6 is "i". A keyword with nothing after it is taken as a name too.
bool looksLikeStatement(const QString& source)
{
    const QString s = source.trimmed();
    for (const char* kw : {"SELECT", "PARAMETERS", "INSERT", "UPDATE", "DELETE"}) {
        const int n = int(qstrlen(kw));
        if (s.size() > n && s.left(n).compare(QLatin1String(kw), Qt::CaseInsensitive) == 0
            && !(s.at(n).isLetterOrNumber() || s.at(n) == QLatin1Char('_')))
            return true;
    }
    return false;
}

// The first bytes of every SQLite file: anything else is refused before SQLite reads it.
bool hasDatabaseHeader(const QString& path)
{
    // The header is 16 bytes: the 15 characters of the literal and its closing zero, which the
    // explicit length includes. An empty or shorter file gives fewer bytes and so compares
    // unequal.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

} // namespace

Database::Database(std::shared_ptr<Connection> conn) : m_conn(std::move(conn)) {}

// Drops only this object's share in the connection, where Close ends it for everyone who holds it.
Database::~Database() = default;

void Database::check() const
{
    m_conn->check();
}

QString Database::Name() const
{
    return m_conn->path();
}

bool Database::IsOpen() const
{
    return m_conn->isOpen();
}

bool Database::Exclusive() const
{
    check();
    return m_conn->exclusive();
}

bool Database::ReadOnly() const
{
    check();
    return m_conn->readOnly();
}

void Database::UseWriteAheadLog()
{
    check();
    if (m_conn->readOnly())
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    // A file that cannot take a log beside it keeps its rollback journal: as safe, only slower.
    m_conn->setJournalMode(QStringLiteral("WAL"));
    // The journal mode is stored in the file, but the synchronous setting belongs to the
    // connection and has to be given to it here. With FULL, SQLite syncs the log at each commit.
    Connection::Trusted t(*m_conn);
    m_conn->execute(QStringLiteral("PRAGMA synchronous = FULL"), {}, SqlContext::Internal);
}

void Database::SetSyncEachCommit(bool on)
{
    check();
    if (m_conn->readOnly())
        return;
    // With a rollback journal an unsynced commit could leave a damaged file after a power failure.
    if (!m_conn->writeAheadLog())
        return;
    m_conn->setSyncEachCommit(on);
}

// Tests isOpen instead of calling check, so that it can still be asked after Close and then
// answers false.
bool Database::HasUnfoldedCommits() const
{
    if (!m_conn->isOpen())
        return false;
    const Connection::DataVersion v = m_conn->dataVersion();
    return v.changes != m_foldedChanges || v.rollbacks != m_foldedRollbacks;
}

ChangeStamp Database::Stamp()
{
    check();
    return m_conn->changeStamp();
}

bool Database::FoldLog()
{
    check();
    // The counters are read before the checkpoint and stored only after it succeeds. A failed or
    // partial fold leaves the old marks, and the next call tries again.
    const Connection::DataVersion v = m_conn->dataVersion();
    if (v.changes == m_foldedChanges && v.rollbacks == m_foldedRollbacks)
        return true;
    if (!m_conn->readOnly() && m_conn->writeAheadLog()) {
        // Passive: never waits, and leaves the log in place for the next commits.
        int logged = 0, copied = 0;
        // SQLite reports how many frames the log holds and how many of them have reached the file.
        // A passive checkpoint can return SQLITE_OK with part of the work left because a reader
        // still needs older pages: 12 logged and 9 copied is not a complete fold.
        const int rc = sqlite3_wal_checkpoint_v2(m_conn->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        if (rc != SQLITE_OK || copied < logged)
            return false;
    }
    m_foldedChanges = v.changes;
    m_foldedRollbacks = v.rollbacks;
    return true;
}

void Database::Close()
{
    m_conn->close();
}

void Database::Execute(const QString& jetSql)
{
    check();
    auto conn = m_conn;
    // The translator asks for table definitions by name through this callback, so the tables are
    // looked up as the connection knows them at this moment.
    const Translation t = translateJetSql(jetSql, [conn](const QString& n) { return conn->table(n); });
    if (t.kind == Translation::Select)
        throw jetError(JetErr::CannotExecuteSelect, QString(), kSource);
    if (!t.params.isEmpty())
        throw jetError(JetErr::TooFewParameters, QString::number(t.params.size()), kSource);
    m_conn->execute(t.sql);
    // Read straight after the statement, before another one on the connection can replace the
    // count. If execute throws, the previous count stays.
    m_recordsAffected = m_conn->changes();
}

void Database::BeginTrans()
{
    check();
    // A plain BEGIN is deferred in SQLite: it takes no lock yet, so a conflict with another
    // connection shows at a later read or write, or at the commit. A second BEGIN inside a
    // transaction is an error.
    m_conn->execute(QStringLiteral("BEGIN"), {}, SqlContext::Internal);
}

void Database::CommitTrans()
{
    check();
    m_conn->execute(QStringLiteral("COMMIT"), {}, SqlContext::Internal);
}

void Database::Rollback()
{
    check();
    // The file may have ended the transaction itself after a failure.
    if (!sqlite3_get_autocommit(m_conn->handle()))
        m_conn->execute(QStringLiteral("ROLLBACK"), {}, SqlContext::Internal);
}

bool Database::InTransaction() const
{
    check();
    // SQLite turns autocommit off at BEGIN and on again when the transaction ends, including when
    // it rolls back by itself, so no flag kept here could go stale.
    return !sqlite3_get_autocommit(m_conn->handle());
}

long Database::RecordsAffected() const
{
    check();
    return m_recordsAffected;
}

std::vector<TableDefPtr> Database::TableDefs()
{
    std::vector<TableDefPtr> out;
    for (const QString& name : m_conn->tableNames())
        out.push_back(TableDefPtr(new TableDef(m_conn, name)));
    return out;
}

TableDefPtr Database::TableDefs(const QString& name)
{
    check();
    const auto info = m_conn->table(name);
    // System tables and tables without a row id get the same error as a missing one, so callers
    // cannot tell them apart.
    if (!info || !info->hasRowid || name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
        throw jetError(JetErr::ItemNotFound, QString(), kSource);
    // Uses the name from the table's definition, not the caller's spelling, which may differ in
    // case.
    return TableDefPtr(new TableDef(m_conn, info->name));
}

std::vector<QueryDefPtr> Database::QueryDefs()
{
    check();
    std::vector<QueryDefPtr> out;
    // A file may have no query table until the first query is stored; it then simply has no
    // queries.
    if (!m_conn->hasSystemTable(QStringLiteral("MSysQueries")))
        return out;
    Connection::Trusted t(*m_conn);
    Statement s(*m_conn, QStringLiteral("SELECT Name FROM MSysQueries ORDER BY Name COLLATE NOCASE"),
                SqlContext::Internal);
    while (s.step())
        out.push_back(QueryDefPtr(new QueryDef(m_conn, s.columnText(0), QString())));
    return out;
}

QueryDefPtr Database::QueryDefs(const QString& name)
{
    check();
    // A stored query is passed on by its name with the SQL left empty. Only a query living in
    // memory, made by CreateQueryDef without a name, carries its text.
    if (!name.isEmpty())
        if (const auto stored = m_conn->storedQuery(name))
            return QueryDefPtr(new QueryDef(m_conn, stored->name, QString()));
    throw jetError(JetErr::ItemNotFound, QString(), kSource);
}

QueryDefPtr Database::CreateQueryDef(const QString& name, const QString& jetSql)
{
    check();
    // The parameter list is not needed; the call comes first so that text it throws on is never
    // stored.
    if (!jetSql.isEmpty())
        jetSqlParameters(jetSql);
    if (name.isEmpty())
        return QueryDefPtr(new QueryDef(m_conn, QString(), jetSql));
    if (m_conn->readOnly())
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    // Tables and queries share one set of names: OpenRecordset looks for a table first, so a query
    // of the same name could not be opened through it.
    if (m_conn->table(name))
        throw jetError(JetErr::ObjectExists, name, kSource);
    m_conn->ensureSystemTables();
    Connection::Trusted t(*m_conn);
    try {
        m_conn->execute(QStringLiteral("INSERT INTO MSysQueries (Name, SQL) VALUES (?1, ?2)"), {name, jetSql},
                        SqlContext::Internal);
    } catch (const RuntimeError& e) {
        // The name is not looked up among the queries beforehand; the table's unique key decides,
        // and its error is turned into the one callers expect for a taken name.
        if (e.number() == JetErr::DuplicateKey)
            throw jetError(JetErr::ObjectExists, name, kSource);
        throw;
    }
    return QueryDefPtr(new QueryDef(m_conn, name, QString()));
}

RecordsetPtr Database::OpenRecordset(const QString& source, int type)
{
    check();
    auto conn = m_conn;
    const TableLookup lookup = [conn](const QString& n) { return conn->table(n); };
    const bool snapshot = type == dbOpenSnapshot || type == dbOpenForwardOnly;
    // Forward-only rows are read as a query's that has no keys: all of them, by one statement.
    const auto keyedUnless = [type](Translation t) {
        if (type == dbOpenForwardOnly)
            t.keyed = false;
        return std::make_shared<Translation>(std::move(t));
    };
    // A name is tried as a table, then as a stored query. Only text that starts like a statement
    // goes to the translator.
    if (!looksLikeStatement(source)) {
        if (const auto info = m_conn->table(source))
            return makeRecordset(m_conn, keyedUnless(tableTranslation(*info)), {}, snapshot);
        QueryDefPtr q;
        try {
            q = QueryDefs(source);
        } catch (const RuntimeError&) {
            // The lookup's "item not found" becomes an error that carries the name asked for.
            throw jetError(JetErr::TableNotFound, source, kSource);
        }
        const QStringList params = q->Parameters();
        if (!params.isEmpty())
            throw jetError(JetErr::TooFewParameters, QString::number(params.size()), kSource);
        return q->OpenRecordset(type);
    }
    auto t = keyedUnless(translateJetSql(source, lookup));
    // INSERT, UPDATE and DELETE also count as statements above, so they are translated and then
    // refused here.
    if (t->kind != Translation::Select)
        throw jetError(JetErr::InvalidOperation, QString(), kSource);
    if (!t->params.isEmpty())
        throw jetError(JetErr::TooFewParameters, QString::number(t->params.size()), kSource);
    return makeRecordset(m_conn, t, {}, snapshot);
}

void Database::ForEachRow(const QString& jetSql, const std::function<void(const QVector<QVariant>&)>& row)
{
    check();
    // The connection keeps the translation: a statement read again is not parsed again.
    const std::shared_ptr<const Translation> t = m_conn->translation(jetSql);
    if (t->kind != Translation::Select)
        throw jetError(JetErr::InvalidOperation, QString(), kSource);
    if (!t->params.isEmpty())
        throw jetError(JetErr::TooFewParameters, QString::number(t->params.size()), kSource);
    Statement s(*m_conn, t->sql);
    // One vector serves all rows. A callback that wants to keep a row must copy it, not hold the
    // reference; a copy stays intact because QVector detaches before the next write.
    QVector<QVariant> values(t->fields.size());
    while (s.step()) {
        for (int i = 0; i < t->fields.size(); ++i)
            values[i] = s.columnAs(i, t->fields[i].type);
        row(values);
    }
}

void Database::NewPassword(const QString& oldPassword, const QString& newPassword)
{
    check();
    if (m_conn->readOnly())
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    if (!m_conn->exclusive())
        throw jetError(JetErr::SharedPasswordChange, QString(), kSource);
    // Every refusal comes before setPassword, so a failed call changes nothing.
    if (!m_conn->passwordMatches(oldPassword))
        throw jetError(JetErr::NotValidPassword, QString(), kSource);
    m_conn->setPassword(newPassword);
}

DatabasePtr OpenDatabase(const QString& path, bool exclusive, bool readOnly, const QString& connect)
{
    // The constructor is private and open to this function only as a friend, which
    // std::make_shared is not.
    return DatabasePtr(new Database(Connection::open(path, exclusive, readOnly, passwordOf(connect))));
}

DatabasePtr CreateDatabase(const QString& path)
{
    if (QFileInfo::exists(path))
        throw jetError(JetErr::DatabaseExists, QString(), kSource);
    {
        auto raw = Connection::openRaw(path, false, true);
        raw->ensureSystemTables();
        // The connection that set the file up is closed before the file is opened again the
        // ordinary way, so the two never overlap.
        raw->close();
    }
    return OpenDatabase(path);
}

bool InspectDatabase(const QString& path, const std::function<void(Database&)>& look, const QString& connect)
{
    try {
        if (!QFileInfo(path).isFile() || !hasDatabaseHeader(path))
            return false;
        // A log with anything in it holds commits the file alone lacks, and it is read only through
        // a shared-memory index that reading would make beside the file: the two are read from a
        // copy instead.
        std::optional<QTemporaryDir> copyDir;
        // Declared after the temporary folder and so released before it, also when `look` throws:
        // the copy is no longer held by this pointer when the folder is deleted.
        std::shared_ptr<Connection> conn;
        const QString log = path + QStringLiteral("-wal");
        // The size of a missing file is 0, so no log and an empty log take the same path.
        if (QFileInfo(log).size() > 0) {
            copyDir.emplace();
            const QString copy = copyDir->filePath(QStringLiteral("inspected.db"));
            // SQLite finds a log by the database's name plus "-wal", so the copied log must be
            // named after the copy.
            if (!copyDir->isValid() || !QFile::copy(path, copy) || !QFile::copy(log, copy + QStringLiteral("-wal")))
                return false;
            conn = Connection::openRaw(copy, true, false);
        } else {
            conn = Connection::openAsItLies(path);
        }
        conn->reportLongWork();
        if (!conn->integrityOk() || (conn->hasPassword() && !conn->passwordMatches(passwordOf(connect)))) {
            conn->close();
            return false;
        }
        Database db(conn);
        look(db);
        // Closes the shared connection, so anything `look` kept from the database is of no use
        // afterwards.
        db.Close();
        return true;
    } catch (...) {
        return false;
    }
}
