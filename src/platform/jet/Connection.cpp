#include "platform/jet/Connection.h"

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/JetText.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <sqlite3.h>
#include <utility>

namespace {

const QString kSource = QStringLiteral("DAO.Database");

// Which files this process holds open, so that an exclusive open is refused while another
// connection has the file, and any open while one has it exclusively.
struct OpenEntry
{
    // How many connections of this process have the file open: open adds one, unregister takes one
    // away and drops the entry at zero, the exclusive flag with it.
    int count = 0;
    bool exclusive = false;
};
QMutex registryLock;
// Keyed by canonical path, so that two spellings of one file meet in one entry. The returned
// reference is used only while registryLock is held.
QHash<QString, OpenEntry>& registry()
{
    static QHash<QString, OpenEntry> r;
    return r;
}

QVariant textValue(sqlite3_stmt* stmt, int i)
{
    // The text is asked for before its length: the call may convert the value to UTF-8, and the
    // length must be that of the converted bytes.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    const int n = sqlite3_column_bytes(stmt, i);
    // An empty text comes back as an empty string, not a null variant, which stands for NULL in
    // valueOf. A NULL column would give the empty string here too, so those callers test the type
    // first.
    if (!p || n == 0)
        return QVariant(QStringLiteral(""));
    return QVariant(QString::fromUtf8(p, n));
}

// Gives an int where the number fits and a qint64 beyond: 2147483647 stays an int, 2147483648
// becomes a qint64. Callers that look at the variant's type must expect both.
QVariant integerValue(qint64 v)
{
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return QVariant(int(v));
    return QVariant(v);
}

// "yyyy-MM-dd HH:mm:ss" read by hand: every date of every row read goes through here, and the
// general parser costs more than the rest of reading the row. Anything else goes to the parsers.
QDateTime storedDateQuick(const QString& s)
{
    // The length is tested first, so the fixed positions read here and below are within the
    // string.
    if (s.size() != 19 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' ' || s.at(13) != u':' || s.at(16) != u':')
        return QDateTime();
    // Reads a fixed run of digits. In "2024-03-05 10:20:30", number(5, 2, mo) takes 0 and then 3,
    // so mo is 0 * 10 + 3 = 3. A sign or blank makes it fail.
    const auto number = [&](int from, int digits, int& out) {
        out = 0;
        for (int k = from; k < from + digits; ++k) {
            const char16_t c = s.at(k).unicode();
            if (c < u'0' || c > u'9') return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi)
        || !number(17, 2, sec))
        return QDateTime();
    // Digits alone do not make a date: "2023-02-30 00:00:00" passes the steps above and is refused
    // here.
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time);
}

QDateTime storedDate(const QString& s)
{
    // Tries the quick reading, then Qt's parser, then the Jet date parser. The result may still be
    // invalid; valueAs then hands back the text itself, so an unreadable date is not lost.
    QDateTime d = storedDateQuick(s);
    if (d.isValid()) return d;
    d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return d.isValid() ? d : parseJetDate(s);
}

// The SQL functions a statement may call while no Trusted guard is alive. authorize lowers the
// name before it looks here, so entries must be in lower case; a function that translated SQL
// starts to use must be added, or its statements fail with NoPermission.
const QSet<QByteArray>& allowedFunctions()
{
    static const QSet<QByteArray> names = {
        "jet_like", "jet_isdate", "jet_cat", "jet_fit", "jet_bool", "jet_datetime", "jet_ucase", "jet_lcase",
        "jet_now", "jet_today", "length", "trim", "ltrim", "rtrim", "count", "sum", "avg", "min", "max",
        "round", "pow",
        // the ranges of search keys that a name outside ASCII is sought in
        "jet_key_ranges",
        // the search key of an indexed text column (jetSearchKey), in the index and in searches
        "replace", "char",
    };
    return names;
}

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    // PBKDF2 with HMAC-SHA256, for one block only. The four bytes added after the salt are the
    // block number 1, and the result is 32 bytes long, the size of one SHA-256 value.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    mac.addData(QByteArray("\x00\x00\x00\x01", 4));
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
        // Clears the message but keeps the key, so the password need not be set again in each
        // round.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        // Each round's value is XORed into the result; the first value was taken before the loop,
        // so the loop runs iterations - 1 times.
        for (int k = 0; k < t.size(); ++k)
            t[k] = char(t[k] ^ u[k]);
    }
    return t;
}

// Used for new check values only. Each stored value carries its own count, so changing this leaves
// existing passwords readable.
constexpr int kPasswordIterations = 60000;

} // namespace

// --- Password check value -----------------------------------------------------------------------

QString makePasswordCheck(const QString& password)
{
    // Builds "pbkdf2-sha256$60000$salt$hash" with a fresh 16-byte random salt, so the same
    // password gives another text each time. Base64 has no '$' in its alphabet, so
    // verifyPasswordCheck can split the text into exactly four parts.
    QByteArray salt(16, Qt::Uninitialized);
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = pbkdf2(password.toUtf8(), salt, kPasswordIterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kPasswordIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPasswordCheck(const QString& check, const QString& password)
{
    // Takes the salt and the count from the stored text, derives the hash again and compares. A
    // text of another shape or scheme counts as no match, not as an error.
    const QStringList parts = check.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    // toInt gives 0 for text that is no number, which the lower limit refuses. The upper limit
    // bounds how long a damaged value can keep the program computing.
    const int iterations = parts[1].toInt();
    if (iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = pbkdf2(password.toUtf8(), salt, iterations);
    // Compare every byte, whatever differs first.
    if (actual.size() != expected.size())
        return false;
    int diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= actual[i] ^ expected[i];
    return diff == 0;
}

// --- Statement ----------------------------------------------------------------------------------

Statement::Statement(Connection& conn, const QString& sql, SqlContext ctx, bool cached)
    : m_conn(conn), m_sql(sql), m_ctx(ctx), m_cached(cached)
{
    // A closed connection throws here, before SQLite is given a null handle. If either line
    // throws, the destructor does not run, so prepare itself must free what it compiled.
    conn.check();
    m_stmt = conn.prepare(sql, ctx, cached, &m_touchesSchema);
}

Statement::~Statement()
{
    // Hands the compiled statement back with the text and flag it was taken with. The connection
    // is held by reference and must outlive the statement.
    if (m_stmt)
        m_conn.release(m_stmt, m_cached, m_sql, m_touchesSchema);
}

void Statement::bind(int index, const QVariant& value)
{
    // Parameters count from 1. A value beyond the statement's last parameter is dropped without an
    // error, so a caller may pass more values than the text uses.
    if (index > sqlite3_bind_parameter_count(m_stmt))
        return;
    int rc = SQLITE_OK;
    // A text or a whole number, what rows are mostly made of, is bound as it is held, without
    // the copy that storedValue makes.
    if (value.typeId() == QMetaType::QString) {
        const QByteArray u = static_cast<const QString*>(value.constData())->toUtf8();
        // SQLITE_TRANSIENT has SQLite copy the bytes, since u is gone when this function returns.
        // A null pointer would bind NULL, so a null string is given as "" and stored as an empty
        // text.
        rc = sqlite3_bind_text64(m_stmt, index, u.isNull() ? "" : u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        if (rc != SQLITE_OK)
            m_conn.fail(rc, m_ctx);
        return;
    }
    if (value.typeId() == QMetaType::Int) {
        rc = sqlite3_bind_int64(m_stmt, index, *static_cast<const int*>(value.constData()));
        if (rc != SQLITE_OK)
            m_conn.fail(rc, m_ctx);
        return;
    }
    // Other types are first brought to a form that is stored, and the switch binds by the type
    // that comes out. What has no case of its own is bound as text.
    const QVariant v = storedValue(value);
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        rc = sqlite3_bind_text64(m_stmt, index, u.isNull() ? "" : u.constData(), sqlite3_uint64(u.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        m_conn.fail(rc, m_ctx);
}

void Statement::bindAll(const QVector<QVariant>& values)
{
    // The vector counts from 0 and SQLite's parameters from 1, so values[0] goes to ?1.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool Statement::step()
{
    // A statement taken from the cache is not compiled again, so the authorizer may not report it
    // this time. The flag remembered from its first compilation tells the connection instead,
    // before the statement runs.
    if (m_touchesSchema)
        m_conn.schemaTouched();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail throws in every case, so no value is returned after it.
    m_conn.fail(rc, m_ctx);
}

// Like step, but gives back SQLite's own code and throws nothing for it. open uses this to choose
// other errors than fail would, and integrityOk to answer false.
int Statement::stepCode()
{
    if (m_touchesSchema)
        m_conn.schemaTouched();
    return sqlite3_step(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }
int Statement::columnType(int i) const { return sqlite3_column_type(m_stmt, i); }
qint64 Statement::columnInt64(int i) const { return sqlite3_column_int64(m_stmt, i); }
// NULL reads as an empty string here. Where the difference matters, ask columnType first, as table
// does for a column's default.
QString Statement::columnText(int i) const { return textValue(m_stmt, i).toString(); }

namespace {

// A value of the current row of a statement, for valueOf and valueAs below.
struct ColumnCell
{
    // Points into the live statement, so it is good only until the next step. It offers the same
    // calls as KeptCell, because valueOf and valueAs are compiled for both; a call added to one is
    // needed in the other.
    sqlite3_stmt* stmt;
    int i;
    int stored() const { return sqlite3_column_type(stmt, i); }
    qint64 integer() const { return sqlite3_column_int64(stmt, i); }
    double real() const { return sqlite3_column_double(stmt, i); }
    QVariant text() const { return textValue(stmt, i); }
    QByteArray blob() const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return QByteArray(p, sqlite3_column_bytes(stmt, i));
    }
};

// A value of a kept row, read as the statement's value would have been read.
struct KeptCell
{
    // A reference to the row's bytes, not a copy: the cell must not outlive the row it reads.
    const QByteArray& bytes;
    int stored_, offset, size;
    qint64 integer_;
    double real_;
    int stored() const { return stored_; }
    qint64 integer() const { return integer_; }
    double real() const { return real_; }
    QVariant text() const
    {
        if (size <= 0)
            return QVariant(QStringLiteral(""));
        return QVariant(QString::fromUtf8(bytes.constData() + offset, size));
    }
    QByteArray blob() const { return size > 0 ? QByteArray(bytes.constData() + offset, size) : QByteArray(); }
};

// The value as stored.
template <class Cell>
QVariant valueOf(const Cell& c)
{
    switch (c.stored()) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return integerValue(c.integer());
    case SQLITE_FLOAT:
        return QVariant(c.real());
    case SQLITE_BLOB:
        return QVariant(c.blob());
    default:
        return c.text();
    }
}

// The value read as a field of the given engine type.
template <class Cell>
QVariant valueAs(const Cell& c, int type)
{
    // NULL stays a null variant whatever the field's type, so the cases below deal with real
    // values only. A value that does not suit its type comes back as stored: the text "abc" in a
    // dbLong field is returned as that text.
    const int stored = c.stored();
    if (stored == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case dbBoolean:
        // A text is false when blank, "0", "false" or "no", without regard to case or outer
        // blanks: " No " is false and "yes" is true. A number is true unless it is zero.
        if (stored == SQLITE_TEXT) {
            const QString t = c.text().toString().trimmed().toLower();
            return QVariant(!(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false")
                              || t == QLatin1String("no")));
        }
        return QVariant(c.real() != 0.0);
    case dbByte:
    case dbInteger:
    case dbLong:
        if (stored == SQLITE_INTEGER)
            return integerValue(c.integer());
        return valueOf(c);
    case dbSingle:
    case dbDouble:
    case dbCurrency:
        // A whole number in a fractional field is widened, so 3 is read as 3.0 and the variant's
        // type does not change from row to row.
        if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT)
            return QVariant(c.real());
        return valueOf(c);
    case dbDate: {
        if (stored == SQLITE_TEXT) {
            const QString s = c.text().toString();
            const QDateTime d = storedDate(s);
            return d.isValid() ? QVariant(d) : QVariant(s);
        }
        if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
            // A number is a count of days, turned into milliseconds: 1.5 * 86400000 gives
            // 129600000, added to midnight of 30 December 1899.
            const double serial = c.real();
            return QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(serial * 86400000.0)));
        }
        return valueOf(c);
    }
    case dbText:
    case dbMemo:
        // Bytes stay bytes. A number in a text field is given as its text, so 12 is read as "12".
        if (stored == SQLITE_BLOB)
            return valueOf(c);
        return c.text();
    default:
        return valueOf(c);
    }
}

} // namespace

QVariant Statement::column(int i) const
{
    return valueOf(ColumnCell{m_stmt, i});
}

QVariant Statement::columnAs(int i, int type) const
{
    return valueAs(ColumnCell{m_stmt, i}, type);
}

std::shared_ptr<const StoredRow> Statement::keepRow(const QVector<int>& types) const
{
    // Copies the current row out of the statement, one cell for each entry of types, so that it
    // can be read after the statement has moved on. Nothing is converted to a field's type yet;
    // StoredRow::value does that when asked. types must not name more columns than the statement
    // has.
    auto row = std::make_shared<StoredRow>();
    row->m_cells.resize(size_t(types.size()));
    row->m_bytes.reserve(1024);
    const auto keep = [&](StoredRow::Cell& cell, const void* p, int n) {
        // A position, not a pointer: appending later cells may move the whole buffer.
        cell.offset = int(row->m_bytes.size());
        cell.bytes = n;
        if (n > 0)
            row->m_bytes.append(static_cast<const char*>(p), n);
    };
    for (int i = 0; i < types.size(); ++i) {
        StoredRow::Cell& cell = row->m_cells[size_t(i)];
        cell.type = types[i];
        // The type first: asking for a number's text changes what SQLite reports it as.
        cell.stored = sqlite3_column_type(m_stmt, i);
        const bool asText = cell.type == dbText || cell.type == dbMemo;
        switch (cell.stored) {
        case SQLITE_INTEGER:
            cell.integer = sqlite3_column_int64(m_stmt, i);
            // The real value is kept beside the integer because valueAs reads real() for Boolean,
            // Double and date fields even when a whole number is stored.
            cell.real = sqlite3_column_double(m_stmt, i);
            break;
        case SQLITE_FLOAT:
            cell.real = sqlite3_column_double(m_stmt, i);
            break;
        case SQLITE_BLOB:
            keep(cell, sqlite3_column_blob(m_stmt, i), sqlite3_column_bytes(m_stmt, i));
            break;
        default:
            break;
        }
        // A number in a text field needs its text kept too, since after this row there is no
        // statement left to convert it. cell.stored keeps the type read above, so valueAs still
        // sees a number.
        if (cell.stored == SQLITE_TEXT || ((cell.stored == SQLITE_INTEGER || cell.stored == SQLITE_FLOAT) && asText)) {
            const unsigned char* p = sqlite3_column_text(m_stmt, i);
            keep(cell, p, p ? sqlite3_column_bytes(m_stmt, i) : 0);
        }
    }
    return row;
}

QVariant StoredRow::value(int i) const
{
    // Converts a cell at its first reading and keeps the result. The two lists are made on first
    // use, so a row whose values are never asked for costs only its bytes. i is not checked
    // against the row's size.
    if (m_values.isEmpty()) {
        m_values.resize(size());
        m_converted.assign(m_cells.size(), 0);
    }
    if (!m_converted[size_t(i)]) {
        const Cell& c = m_cells[size_t(i)];
        // valueAs is the function columnAs uses on a live statement, so both ways of reading a row
        // follow the same rules.
        m_values[i] = valueAs(KeptCell{m_bytes, c.stored, c.offset, c.bytes, c.integer, c.real}, c.type);
        m_converted[size_t(i)] = 1;
    }
    return m_values[i];
}

// --- Connection ---------------------------------------------------------------------------------

std::shared_ptr<Connection> Connection::openRaw(const QString& path, bool readOnly, bool create)
{
    // SQLite accepts the create flag only together with read-write, so create goes with readOnly
    // false. No check of the file, its password or the registry is made here; open does those.
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    return openWith(path, path.toUtf8(), flags, readOnly);
}

std::shared_ptr<Connection> Connection::openAsItLies(const QString& path)
{
    // Immutable: SQLite takes the file for one that nothing changes, so it neither locks it nor
    // looks for or makes a journal, log or shared-memory file beside it.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
    // The URI flag makes SQLite read the options after the question mark. The plain path goes
    // along separately, for error messages.
    return openWith(path, uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, true);
}

std::shared_ptr<Connection> Connection::openWith(const QString& path, const QByteArray& name, int flags, bool readOnly)
{
    std::shared_ptr<Connection> c(new Connection());
    static std::atomic<quint64> openings{0};
    // Numbers count up over the whole process, so change stamps of two connections differ even
    // when their counts happen to agree.
    c->m_serial = ++openings;
    c->m_path = path;
    c->m_readOnly = readOnly;
    sqlite3* db = nullptr;
    // A connection is only ever used by the thread that opened it (the program's one thread), so
    // it goes without SQLite's per-call locking: every value read took and gave back a lock.
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it must be closed. m_db is
        // still null at this point, so the destructor of c would not do it.
        sqlite3_close_v2(db);
        if (rc == SQLITE_CANTOPEN)
            throw jetError(JetErr::CannotOpenFile, path, kSource);
        throw jetError(JetErr::CannotOpen, path, kSource);
    }
    c->m_db = db;
    // fail needs the extended codes to tell a missing required value from a duplicate key. Code
    // that looks for a primary code must mask with 0xff.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A double-quoted name that matches no column is then an error and not a text literal, so a
    // misspelt field in a query is reported.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // SQLite retries for up to 250 milliseconds while another connection holds a lock; after that
    // the call fails and fail reports Locked.
    sqlite3_busy_timeout(db, 250);
    registerJetFunctions(db);
    // Pages are read with ordinary reads, never through a mapping of the file: another program
    // that shortens the file then gives a read error the program reports, where a mapped page
    // past the new end would kill the process.
    sqlite3_set_authorizer(db, &Connection::authorize, c.get());
    // A rollback takes back writes that the count of changes has already counted.
    sqlite3_rollback_hook(db, [](void* self) { ++static_cast<Connection*>(self)->m_rollbacks; }, c.get());
    // Counted so that table() can tell one write transaction from the next.
    sqlite3_commit_hook(
        db,
        [](void* self) {
            // Together with m_rollbacks this tells forgetTablesIfChanged whether it is still in
            // the transaction it last asked in.
            ++static_cast<Connection*>(self)->m_commits;
            // Zero lets the commit go on; any other value would turn it into a rollback.
            return 0;
        },
        c.get());
    return c;
}

std::shared_ptr<Connection> Connection::open(const QString& path, bool exclusive, bool readOnly, const QString& password)
{
    // Opens an existing file in steps: refuse what is missing, a folder or empty, refuse a clash
    // within this process, prove that it is a database, take the exclusive lock if asked, check
    // the password, add the text key guards, and only then enter it in the registry. A failure at
    // any step leaves no entry behind.
    const QFileInfo fi(path);
    if (!fi.exists())
        throw jetError(JetErr::FileNotFound, path, kSource);
    if (fi.isDir())
        throw jetError(JetErr::CannotOpenFile, path, kSource);
    if (fi.size() == 0)
        throw jetError(JetErr::UnrecognizedFormat, path, kSource);
    const QString key = fi.canonicalFilePath();
    {
        QMutexLocker lock(&registryLock);
        // Two opens clash when either is exclusive: a second shared open passes, while an
        // exclusive one is refused as soon as anyone has the file.
        const auto it = registry().constFind(key);
        if (it != registry().constEnd() && it->count > 0 && (exclusive || it->exclusive))
            throw jetError(JetErr::FileInUse, path, kSource);
    }
    std::shared_ptr<Connection> c = openRaw(path, readOnly, false);
    c->m_exclusive = exclusive;
    try {
        Trusted t(*c);
        // Reading the schema tells a database file from any other file.
        {
            Statement s(*c, QStringLiteral("SELECT count(*) FROM sqlite_schema"), SqlContext::Internal);
            // SQLite does not read the file while opening it, so a file of another kind shows
            // itself only at this first read. Here a busy file means FileInUse, where fail would
            // say Locked.
            const int rc = s.stepCode();
            if (rc != SQLITE_ROW) {
                const int primary = rc & 0xff;
                if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
                    throw jetError(JetErr::UnrecognizedFormat, path, kSource);
                if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
                    throw jetError(JetErr::FileInUse, path, kSource);
                c->fail(rc, SqlContext::Internal);
            }
        }
        if (exclusive) {
            c->execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), {}, SqlContext::Internal);
            try {
                if (readOnly) {
                    c->execute(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, SqlContext::Internal);
                } else {
                    c->execute(QStringLiteral("BEGIN EXCLUSIVE"), {}, SqlContext::Internal);
                    c->execute(QStringLiteral("COMMIT"), {}, SqlContext::Internal);
                }
            } catch (const RuntimeError& e) {
                if (e.number() == JetErr::Locked)
                    throw jetError(JetErr::FileInUse, path, kSource);
                throw;
            }
        }
        // A password given for a file that has none is ignored. The check comes before the guards,
        // so nothing more is done with the file under a wrong password.
        if (c->hasPassword() && !c->passwordMatches(password))
            throw jetError(JetErr::NotValidPassword, QString(), kSource);
        // A read-only connection adds and changes no rows, so it needs no guards.
        if (!readOnly)
            c->guardTextKeys();
    } catch (...) {
        // m_key is still empty, so close leaves the registry's count for other connections of the
        // file alone.
        c->close();
        throw;
    }
    QMutexLocker lock(&registryLock);
    OpenEntry& entry = registry()[key];
    entry.count++;
    entry.exclusive = exclusive;
    // From here on close will take the entry back through unregister.
    c->m_key = key;
    return c;
}

Connection::~Connection()
{
    close();
}

bool Connection::inUse(const QString& path)
{
    // A file that does not exist has an empty canonical path and is never in use. value gives a
    // default entry for an unknown key and adds none.
    const QString key = QFileInfo(path).canonicalFilePath();
    QMutexLocker lock(&registryLock);
    return !key.isEmpty() && registry().value(key).count > 0;
}

namespace {
std::function<void()>& longWorkHook()
{
    static std::function<void()> hook;
    return hook;
}
}

std::function<void()> SetLongWorkHook(std::function<void()> hook)
{
    // Gives back the hook that was set before, so a caller can put it in again when its own work
    // ends.
    std::swap(hook, longWorkHook());
    return hook;
}

void LongWorkStep()
{
    // The hook runs at most ten times a second, and never inside itself.
    static QElapsedTimer since;
    static bool running = false;
    if (running || !longWorkHook() || (since.isValid() && since.elapsed() < 100))
        return;
    // The hook may itself run SQL and so come back here through the progress handler; the flag
    // turns such a call away.
    running = true;
    try {
        longWorkHook()();
    } catch (...) {
        // the hook's own trouble never ends the engine's work
    }
    running = false;
    // Started after the hook returns, so a slow hook still leaves 100 milliseconds of work between
    // two runs. The very first call finds the clock not started and runs the hook at once.
    since.start();
}

void Connection::reportLongWork()
{
    // The clock is read every thousand steps of the engine's machine, a few microseconds of work.
    sqlite3_progress_handler(
        m_db, 1000,
        [](void*) -> int {
            LongWorkStep();
            // Zero lets the statement go on; any other value would interrupt it.
            return 0;
        },
        nullptr);
}

bool Connection::integrityOk()
{
    Trusted t(*this);
    Statement s(*this, QStringLiteral("PRAGMA integrity_check"), SqlContext::Internal, false);
    // A sound file gives exactly one row reading "ok". A first row with other text, or a failure
    // to run the check at all, gives false.
    return s.stepCode() == SQLITE_ROW && s.columnText(0) == QLatin1String("ok") && s.stepCode() == SQLITE_DONE;
}

QString Connection::setJournalMode(const QString& mode)
{
    Trusted t(*this);
    Statement s(*this, QStringLiteral("PRAGMA journal_mode = %1").arg(mode), SqlContext::Internal, false);
    m_journalMode = s.stepCode() == SQLITE_ROW ? s.columnText(0).toLower() : QString();
    return m_journalMode;
}

bool Connection::writeAheadLog()
{
    // Asked of the file once and then remembered; setJournalMode keeps the remembered mode up to
    // date.
    if (m_journalMode.isEmpty()) {
        Trusted t(*this);
        Statement s(*this, QStringLiteral("PRAGMA journal_mode"), SqlContext::Internal, false);
        m_journalMode = s.stepCode() == SQLITE_ROW ? s.columnText(0).toLower() : QString();
    }
    return m_journalMode == QLatin1String("wal");
}

void Connection::setSyncEachCommit(bool on)
{
    check();
    if (on == m_syncEachCommit)
        return;
    // SQLite applies the setting while it compiles the statement: one kept prepared would not.
    Trusted t(*this);
    Statement s(*this, on ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = NORMAL"),
                SqlContext::Internal, false);
    while (s.step()) {
    }
    m_syncEachCommit = on;
}

void Connection::close()
{
    // May be called more than once, and the destructor calls it again. The kept statements are
    // finalized before the handle is closed.
    if (!m_db)
        return;
    m_cache.clear();   // finalizes them
    m_tables.clear();
    m_translations.clear();
    // With the v2 call, a Statement that is still alive keeps the handle's memory until it is
    // finalized. Its destructor then finds m_db null, and release finalizes it and does not put it
    // in the cache.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    unregister();
}

void Connection::unregister()
{
    // An empty key means that this connection was never registered, as after openRaw or a failed
    // open, or has already been taken out.
    if (m_key.isEmpty())
        return;
    QMutexLocker lock(&registryLock);
    auto it = registry().find(m_key);
    if (it != registry().end() && --it->count <= 0)
        registry().erase(it);
    m_key.clear();
}

void Connection::check() const
{
    if (!m_db)
        throw jetError(JetErr::ObjectInvalid, QString(), kSource);
}

struct Connection::CachedStatement {
    sqlite3_stmt* stmt;
    bool touchesSchema;
    // Finalizing a null pointer does nothing, which prepare relies on when it takes the statement
    // out before deleting this.
    ~CachedStatement() { sqlite3_finalize(stmt); }
};

sqlite3_stmt* Connection::prepare(const QString& sql, SqlContext ctx, bool cached, bool* touchesSchema)
{
    if (cached) {
        // The entry leaves the cache while in use, so two live Statements with the same text never
        // share one cursor; the second compiles its own.
        if (CachedStatement* c = m_cache.take(sql)) {   // in use until released
            sqlite3_stmt* s = std::exchange(c->stmt, nullptr);
            if (touchesSchema)
                *touchesSchema = c->touchesSchema;
            delete c;
            return s;
        }
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The authorizer runs inside the prepare call and sets this when the statement can change the
    // schema, so it must be cleared just before and read right after.
    m_touchSeen = false;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), cached ? SQLITE_PREPARE_PERSISTENT : 0,
                                      &stmt, &tail);
    if (touchesSchema)
        *touchesSchema = m_touchSeen;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, ctx);
    }
    // SQLite compiles only the first statement and points tail at the rest. "SELECT 1;" leaves
    // nothing and passes, while "SELECT 1; SELECT 2" leaves " SELECT 2" and is refused, so a
    // second statement is not dropped unseen.
    if (tail && *tail && !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(stmt);
        throw jetError(JetErr::CharactersAfterEnd, QString(), kSource);
    }
    // An empty text or one with only comments compiles without an error but gives no statement.
    if (!stmt)
        throw jetError(JetErr::InvalidStatement, QString(), kSource);
    return stmt;
}

void Connection::release(sqlite3_stmt* stmt, bool cached, const QString& sql, bool touchesSchema)
{
    if (!m_db || !cached) {
        sqlite3_finalize(stmt);
        return;
    }
    // The reset ends the statement's read, which would otherwise hold its lock on the file, and
    // clearing the bindings keeps old values from reaching the next user of the same text.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Happens when two Statements of the same text were alive at once: the first one released is
    // kept, the second is finalized.
    if (m_cache.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    m_cache.insert(sql, new CachedStatement{stmt, touchesSchema});
}

void Connection::execute(const QString& sql, const QVector<QVariant>& params, SqlContext ctx)
{
    Statement s(*this, sql, ctx);
    s.bindAll(params);
    // Steps to the end so that the statement finishes; any rows it returns are dropped.
    while (s.step()) {
    }
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

qint64 Connection::lastInsertRowid() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

Connection::DataVersion Connection::dataVersion() const
{
    check();
    // Counts what this connection has done itself. The change count does not fall at a rollback,
    // so the number of rollbacks goes with it.
    return {sqlite3_total_changes64(m_db), m_rollbacks};
}

qint64 Connection::othersVersion()
{
    check();
    Trusted t(*this);
    // SQLite changes this number when another connection commits and leaves it alone for this
    // connection's own commits; those are seen through dataVersion.
    Statement s(*this, QStringLiteral("PRAGMA data_version"), SqlContext::Internal);
    s.step();
    return s.columnInt64(0);
}

unsigned Connection::fileVersion() const
{
    check();
    // Stays 0 if the call fails. Unlike othersVersion, this number also moves when this connection
    // itself commits.
    unsigned version = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

ChangeStamp Connection::changeStamp()
{
    ChangeStamp s;
    s.others = othersVersion();   // first: the file's version below is current after it
    s.connection = m_serial;
    s.file = fileVersion();
    const DataVersion own = dataVersion();
    s.changes = own.changes;
    s.rollbacks = own.rollbacks;
    s.schemaTouches = m_schemaTouches;
    return s;
}

std::shared_ptr<const Connection::StoredQuery> Connection::storedQuery(const QString& name)
{
    // The stamp is taken before the file is read: a commit in between can only make the kept
    // text newer than its stamp, so it is read again at the next ask, never used when stale.
    const ChangeStamp now = changeStamp();
    // Any difference in the stamp drops all kept queries, since it tells that something changed
    // but not which query.
    if (!(now == m_queriesStamp)) {
        m_queries.clear();
        m_queriesStamp = now;
    }
    // Keys are the names as the caller wrote them, while the table is searched without regard to
    // case. "Orders" and "orders" are kept as two entries with the same content, and both go when
    // the stamp changes.
    if (const auto kept = m_queries.constFind(name); kept != m_queries.constEnd())
        return kept.value();
    if (!hasSystemTable(QStringLiteral("MSysQueries")))
        return nullptr;
    Trusted t(*this);
    Statement s(*this, QStringLiteral("SELECT Name, SQL FROM MSysQueries WHERE Name = ?1 COLLATE NOCASE"),
                SqlContext::Internal);
    s.bind(1, name);
    // A name that is not found is not remembered, so asking for it again reads the table again.
    if (!s.step())
        return nullptr;
    // Shared, so a caller may go on using a query after the cache has dropped it.
    auto found = std::make_shared<const StoredQuery>(StoredQuery{s.columnText(0), s.columnText(1)});
    // The program's stored queries are a few dozen; names made up on the fly do not pile up.
    if (m_queries.size() >= 128)
        m_queries.clear();
    m_queries.insert(name, found);
    return found;
}

void Connection::fail(int rc, SqlContext ctx) const
{
    // Turns a SQLite failure into a RuntimeError and never returns. It reads the connection's last
    // message, so it must be called before anything else runs on the handle.
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    if (msg.startsWith(QLatin1String("jet:"))) {
        // The program's own functions and triggers put their error number in the message.
        // "jet:5:a:b" gives number 5 and the text "a:b": only the first two colons separate, later
        // ones belong to the text.
        const qint32 number = msg.section(QLatin1Char(':'), 1, 1).toInt();
        throw jetError(number, msg.section(QLatin1Char(':'), 2), kSource);
    }
    auto after = [&](const char* prefix) { return msg.mid(int(qstrlen(prefix))).trimmed(); };
    // The low byte is the primary code: the code for a unique key, 2067, is 8 * 256 + 19, and 19
    // is SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        // The message ends in "Table.Field", so what follows the last dot is the name of the field
        // to report.
        if (rc == SQLITE_CONSTRAINT_NOTNULL)
            throw jetError(JetErr::RequiredField, msg.section(QLatin1Char('.'), -1), kSource);
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw jetError(JetErr::DuplicateKey, QString(), kSource);
        // Other constraints, such as a CHECK, leave the switch and are reported as Unknown with
        // SQLite's message.
        break;
    case SQLITE_READONLY:
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw jetError(JetErr::Locked, QString(), kSource);
    case SQLITE_FULL:
        throw jetError(JetErr::DiskFull, QString(), kSource);
    case SQLITE_IOERR:
        throw jetError(JetErr::DiskError, QString(), kSource);
    case SQLITE_NOTADB:
        throw jetError(JetErr::UnrecognizedFormat, m_path, kSource);
    case SQLITE_CORRUPT:
        throw jetError(JetErr::CannotOpen, m_path, kSource);
    case SQLITE_CANTOPEN:
        throw jetError(JetErr::CannotOpenFile, m_path, kSource);
    case SQLITE_AUTH:
        throw jetError(JetErr::NoPermission, msg, kSource);
    case SQLITE_MISMATCH:
        throw jetError(JetErr::ConversionError, QString(), kSource);
    case SQLITE_ERROR:
        // SQLITE_ERROR covers many faults, so they are told apart by SQLite's English wording. If
        // that wording changes, a case falls through to Unknown.
        if (msg.startsWith(QLatin1String("no such table:")))
            throw jetError(JetErr::TableNotFound, after("no such table:"), kSource);
        if (msg.startsWith(QLatin1String("no such column:"))) {
            // An unknown name in a query is a parameter nobody supplied, as the engine sees it.
            if (ctx == SqlContext::Criteria || ctx == SqlContext::Internal)
                throw jetError(JetErr::UnknownName, after("no such column:"), kSource);
            throw jetError(JetErr::TooFewParameters, QStringLiteral("1"), kSource);
        }
        if (msg.startsWith(QLatin1String("ambiguous column name:")))
            throw jetError(JetErr::AmbiguousField, after("ambiguous column name:"), kSource);
        if (msg.startsWith(QLatin1String("no such function:")))
            throw jetError(JetErr::UndefinedFunction, after("no such function:"), kSource);
        if (msg.contains(QLatin1String("values for")) || msg.contains(QLatin1String("values were supplied")))
            throw jetError(JetErr::ValueCountMismatch, QString(), kSource);
        if (msg.startsWith(QLatin1String("not authorized")))
            throw jetError(JetErr::NoPermission, msg, kSource);
        // SQLite's own limits on a statement's nesting.
        if (msg.contains(QLatin1String("stack overflow")) || msg.startsWith(QLatin1String("Expression tree is too large"))
            || msg.startsWith(QLatin1String("too many")))
            throw jetError(JetErr::QueryTooComplex, QString(), kSource);
        break;
    default:
        break;
    }
    throw jetError(JetErr::Unknown, msg, kSource);
}

Connection::Trusted::Trusted(Connection& c) : m_conn(c)
{
    // A count and not a flag, so guards can nest: when table calls hasSystemTable, the inner
    // guard's end takes the count from 2 to 1 and the outer one still holds.
    ++m_conn.m_trusted;
}

Connection::Trusted::~Trusted()
{
    --m_conn.m_trusted;
}

void Connection::noteSchemaTouch(int action, const char* arg1, const char* arg2)
{
    // Called by SQLite's authorizer for each action of a statement being compiled, so it marks
    // what the statement could do, before it has run.
    bool touch = false;
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        touch = true;
        break;
    case SQLITE_PRAGMA:
        // Setting the schema's version, or writing the schema table directly (the pragmas that
        // read, table_info and the like, name their table here too).
        touch = arg1 && arg2 && (qstricmp(arg1, "writable_schema") == 0 || qstricmp(arg1, "schema_version") == 0);
        break;
    case SQLITE_SAVEPOINT:
        // Going back to a savepoint takes back what this connection changed since, its own
        // schema changes included, without ending the transaction.
        touch = arg1 && qstricmp(arg1, "ROLLBACK") == 0;
        break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // The fields' rules are kept in a table of the file. (Writes to the schema table are left
        // out: SQLite asks about them while it merely reads a table's columns; writing it needs
        // writable_schema set, above.)
        touch = arg1 && qstricmp(arg1, "MSysFields") == 0;
        break;
    default:
        break;
    }
    if (touch) {
        // Three records for three readers: m_touchSeen tells prepare about the statement in hand,
        // m_schemaTouched makes forgetTablesIfChanged ask again, and m_schemaTouches only grows
        // and goes into the change stamp.
        m_touchSeen = true;
        m_schemaTouched = true;
        ++m_schemaTouches;
    }
}

int Connection::authorize(void* self, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    auto* c = static_cast<Connection*>(self);
    // Noted before the trust test, because the program's own trusted statements change the schema
    // as well.
    c->noteSchemaTouch(action, arg1, arg2);
    if (c->m_trusted > 0)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        // For a function call SQLite passes the name in arg2. A refusal makes the compilation
        // fail, which fail reports as NoPermission.
        return arg2 && allowedFunctions().contains(QByteArray(arg2).toLower()) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

// --- Schema -------------------------------------------------------------------------------------

void Connection::schemaChanged()
{
    // Translations are dropped with the tables because they were made from the tables' columns.
    m_tables.clear();
    m_translations.clear();
    // No schema version and no count of transactions is -1, so the next forgetTablesIfChanged
    // cannot take its short way and reads the versions afresh.
    m_schemaVersion = -1;
    m_tablesCheckedAt = -1;
}

void Connection::forgetTablesIfChanged()
{
    Trusted t(*this);
    // Whether the tables changed since they were read is asked of the file (its schema version,
    // and whether others committed, for the fields' rules kept in MSysFields), except inside a
    // write transaction of this connection that has been asked in already: while it holds the
    // file's write lock no other connection can commit, so only this connection's own statements
    // can change the tables, and each of those that may (a schema change, a write to MSysFields,
    // a pragma that writes the schema, going back to a savepoint) is noted when it is prepared or
    // run. A bulk adding of rows asks once, not twice per row. One transaction is told from the
    // next by the commits and rollbacks counted.
    const qint64 ends = m_commits + m_rollbacks;
    const bool writing = sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE;
    if (writing && !m_schemaTouched && m_tablesCheckedAt == ends)
        return;
    Statement v(*this, QStringLiteral("PRAGMA schema_version"), SqlContext::Internal);
    v.step();
    const qint64 version = v.columnInt64(0);
    // Read before the comparison and stored with the schema version, so both belong to the same
    // check.
    const qint64 data = othersVersion();
    // A statement of this connection's own that may have changed them (a write to MSysFields
    // changes neither version) has the tables read again too.
    if (version != m_schemaVersion || data != m_tablesDataVersion || m_schemaTouched) {
        m_tables.clear();
        m_translations.clear();
        m_schemaVersion = version;
        m_tablesDataVersion = data;
    }
    m_schemaTouched = false;
    // Outside a write transaction others may commit at any moment, so -1 makes the next call ask
    // the file again.
    m_tablesCheckedAt = writing ? ends : -1;
}

std::shared_ptr<const Translation> Connection::translation(const QString& jetSql)
{
    return translation(jetSql, false);
}

std::shared_ptr<const Translation> Connection::translation(const QString& jetSql, const QVector<QVariant>& values)
{
    // The plain translation serves as long as parametersNarrow accepts the values; otherwise the
    // same text is translated once more by key ranges. The two are kept side by side, so later
    // calls with either sort of value find theirs ready.
    std::shared_ptr<const Translation> t = translation(jetSql, false);
    return parametersNarrow(*t, values) ? t : translation(jetSql, true);
}

std::shared_ptr<const Translation> Connection::translation(const QString& jetSql, bool byRanges)
{
    check();
    forgetTablesIfChanged();
    // A translation by key ranges is kept under a key no statement text begins with.
    const QString key = byRanges ? QLatin1Char('\x01') + jetSql : jetSql;
    const auto cached = m_translations.constFind(key);
    if (cached != m_translations.constEnd())
        return cached.value();
    // Translating calls back into table, which may clear m_translations. That is why the result is
    // inserted afterwards and no iterator is carried across this line. If the translation throws,
    // nothing is kept.
    auto t = std::make_shared<const Translation>(translateJetSql(jetSql, [this](const QString& n) { return table(n); }, byRanges));
    // The program's stored queries are a few dozen; texts made up on the fly do not pile up.
    if (m_translations.size() >= 128)
        m_translations.clear();
    m_translations.insert(key, t);
    return t;
}

std::shared_ptr<const TableInfo> Connection::table(const QString& name)
{
    check();
    Trusted t(*this);
    forgetTablesIfChanged();
    // Names are matched without regard to case, so "Orders" and "ORDERS" share one entry;
    // TableInfo::name keeps the spelling in the file.
    const QString key = name.toLower();
    const auto cached = m_tables.constFind(key);
    if (cached != m_tables.constEnd())
        return cached.value();

    std::shared_ptr<TableInfo> info;
    {
        Statement s(*this,
                    QStringLiteral("SELECT name, type, sql FROM sqlite_schema WHERE type IN ('table', 'view') "
                                   "AND name = ?1 COLLATE NOCASE"),
                    SqlContext::Internal);
        s.bind(1, name);
        if (s.step()) {
            info = std::make_shared<TableInfo>();
            info->name = s.columnText(0);
            static const QRegularExpression withoutRowid(QStringLiteral("\\bWITHOUT\\s+ROWID\\b"),
                                                         QRegularExpression::CaseInsensitiveOption);
            // Views and tables made WITHOUT ROWID have no rowid. The autoincrement test below and
            // guardTextKeys depend on this.
            info->hasRowid = s.columnText(1) == QLatin1String("table") && !withoutRowid.match(s.columnText(2)).hasMatch();
        }
    }
    if (info) {
        Statement s(*this, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"),
                    SqlContext::Internal);
        s.bind(1, info->name);
        int keyColumns = 0;
        while (s.step()) {
            ColumnInfo c;
            c.name = s.columnText(0);
            const QString declared = s.columnText(1);
            parseDeclaredType(declared, &c.type, &c.size);
            c.required = s.columnInt64(2) != 0;
            // A null string means no default at all, where columnText would give an empty one.
            c.defaultSql = s.columnType(3) == SQLITE_NULL ? QString() : s.columnText(3);
            c.primaryKey = s.columnInt64(4) != 0;
            keyColumns += c.primaryKey ? 1 : 0;
            // Only a candidate so far: SQLite numbers rows by itself just for a column declared
            // exactly INTEGER that is the whole key, and the number of key columns is known only
            // after the loop. "INT" does not count.
            if (c.primaryKey && declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                c.autoIncrement = true;
            info->columns << c;
        }
        for (ColumnInfo& c : info->columns) {
            // With a key of two columns, keyColumns is 2 and neither of them is autoincrement,
            // even if one is declared INTEGER.
            c.autoIncrement = c.autoIncrement && keyColumns == 1 && info->hasRowid;
            if (c.autoIncrement)
                c.type = dbLong;
        }
        {
            // The indexes that order a column by its search key: a search for a text in that
            // column narrows its candidates through them.
            Statement x(*this,
                        QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL AND "
                                       "tbl_name = ?1 COLLATE NOCASE"),
                        SqlContext::Internal);
            x.bind(1, info->name);
            while (x.step()) {
                const QString sql = x.columnText(0).trimmed();
                // Recognised by how the index's SQL ends: one bracket holding just this column's
                // search key. An index over several columns does not match.
                for (ColumnInfo& c : info->columns)
                    if ((c.type == dbText || c.type == dbMemo)
                        && sql.endsWith(QLatin1Char('(') + searchIndexColumn(c.name) + QLatin1Char(')')))
                        c.searchIndexed = true;
            }
        }
        if (hasSystemTable(QStringLiteral("MSysFields"))) {
            Statement z(*this,
                        QStringLiteral("SELECT FieldName, AllowZeroLength FROM MSysFields WHERE TableName = ?1 "
                                       "COLLATE NOCASE"),
                        SqlContext::Internal);
            z.bind(1, info->name);
            while (z.step()) {
                // A row for a field the table does not have gives -1 and is passed over.
                const int i = info->indexOf(z.columnText(0));
                if (i >= 0)
                    info->columns[i].allowZeroLength = z.columnInt64(1) != 0;
            }
        }
    }
    // A name that is not found is kept as a null pointer, so asking again costs no search. Callers
    // must test for null, and a table created later is seen because the cache is cleared when the
    // schema changes.
    m_tables.insert(key, info);
    return info;
}

QStringList Connection::tableNames()
{
    check();
    Trusted t(*this);
    QStringList names;
    // The underscore is escaped because LIKE takes it for any one character: "sqlite_stat1" is
    // left out, while a user's table named "sqliteData" stays in.
    Statement s(*this,
                QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                               "ESCAPE '\\' AND name NOT LIKE 'MSys%' ORDER BY name"),
                SqlContext::Internal);
    while (s.step())
        names << s.columnText(0);
    return names;
}

bool Connection::hasSystemTable(const QString& name)
{
    Trusted t(*this);
    // This reads the schema directly and not through table, which calls it while it is still
    // building its own answer.
    Statement s(*this, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                SqlContext::Internal);
    s.bind(1, name);
    return s.step();
}

void Connection::ensureSystemTables()
{
    check();
    // Tested first so that a read-only file that already has all three tables passes without an
    // error.
    if (hasSystemTable(QStringLiteral("MSysQueries")) && hasSystemTable(QStringLiteral("MSysFields"))
        && hasSystemTable(QStringLiteral("MSysDatabase")))
        return;
    if (m_readOnly)
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    Trusted t(*this);
    // IF NOT EXISTS lets a file that has only some of the tables be filled up without touching
    // those present.
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS MSysQueries (Name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, "
                           "SQL TEXT NOT NULL DEFAULT '')"),
            {}, SqlContext::Internal);
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS MSysFields (TableName TEXT NOT NULL COLLATE NOCASE, "
                           "FieldName TEXT NOT NULL COLLATE NOCASE, AllowZeroLength INTEGER NOT NULL DEFAULT 0, "
                           "PRIMARY KEY (TableName, FieldName))"),
            {}, SqlContext::Internal);
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS MSysDatabase (Property TEXT NOT NULL PRIMARY KEY COLLATE "
                           "NOCASE, Value TEXT)"),
            {}, SqlContext::Internal);
    schemaChanged();
}

void Connection::guardTextKeys()
{
    // SQLite compares a unique text key by the index's own collation; Jet's rules may find two
    // such keys equal. For each unique index with a text column, two triggers look for an equal
    // row under Jet's collation and refuse the write. They are TEMP triggers: they live with this
    // connection and are not written to the file, so each opening makes them anew.
    Trusted t(*this);
    QStringList guards;
    for (const QString& table : tableNames()) {
        const auto info = this->table(table);
        // The update trigger tells rows apart by rowid, so tables without one are left out.
        if (!info || !info->hasRowid)
            continue;
        Statement indexes(*this, QStringLiteral("SELECT name FROM pragma_index_list(?1) WHERE \"unique\""), SqlContext::Internal, false);
        indexes.bind(1, info->name);
        while (indexes.step()) {
            const QString index = indexes.columnText(0);
            Statement columns(*this, QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"), SqlContext::Internal, false);
            columns.bind(1, index);
            QStringList same, names;
            bool text = false;
            while (columns.step()) {
                const int i = info->indexOf(columns.columnText(0));
                if (i < 0) {
                    text = false;   // an index on an expression: left to SQLite
                    break;
                }
                const ColumnInfo& c = info->columns[i];
                const bool isText = c.type == dbText || c.type == dbMemo;
                text = text || isText;
                // An index on a text Name and a number Year gives "Name = NEW.Name COLLATE ... AND
                // Year IS NEW.Year". A null text makes its comparison NULL, so such a row finds no
                // match, while IS takes two null numbers as equal.
                same << (isText ? QStringLiteral("%1 = NEW.%1 COLLATE %2").arg(quoteIdent(c.name), QLatin1String(kJetCollation))
                                : QStringLiteral("%1 IS NEW.%1").arg(quoteIdent(c.name)));
                names << quoteIdent(c.name);
            }
            // Without a text column SQLite's own check of the index is enough.
            if (!text)
                continue;
            // Each index adds two statements to guards, so half the size numbers them: jet_key_0,
            // jet_key_1 and so on.
            const QString name = QStringLiteral("jet_key_%1").arg(guards.size() / 2);
            // The message has the "jet:number:" form that fail reads, so the caller gets the same
            // DuplicateKey error as for a clash SQLite finds itself.
            const QString raise = QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'jet:%1:'); END").arg(JetErr::DuplicateKey);
            const QString where = same.join(QStringLiteral(" AND "));
            guards << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE INSERT ON %2 WHEN EXISTS (SELECT 1 FROM %2 WHERE %3)")
                              .arg(quoteIdent(name + QStringLiteral("_insert")), quoteIdent(info->name), where)
                          + raise;
            // The row being changed is left out by its rowid. Otherwise changing a key from "abc"
            // to "ABC" could find the row's own old value and be refused.
            guards << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE UPDATE OF %2 ON %3 WHEN EXISTS "
                                     "(SELECT 1 FROM %3 WHERE rowid <> OLD.rowid AND %4)")
                              .arg(quoteIdent(name + QStringLiteral("_update")), names.join(QStringLiteral(", ")),
                                   quoteIdent(info->name), where)
                          + raise;
        }
    }
    // Run only after all tables have been read, so that no trigger is created while the statements
    // reading the indexes are still open.
    for (const QString& sql : guards)
        execute(sql, {}, SqlContext::Internal);
}

// --- Legacy password ----------------------------------------------------------------------------

bool Connection::hasPassword()
{
    // A file without the table has no password. This test also keeps the query below from failing
    // on a missing table.
    if (!hasSystemTable(QStringLiteral("MSysDatabase")))
        return false;
    Trusted t(*this);
    Statement s(*this, QStringLiteral("SELECT Value FROM MSysDatabase WHERE Property = 'PasswordCheck'"),
                SqlContext::Internal);
    return s.step() && !s.columnText(0).isEmpty();
}

bool Connection::passwordMatches(const QString& password)
{
    // The table must exist, so open calls hasPassword first. Where no check value is stored, or an
    // empty one, only the empty password matches.
    Trusted t(*this);
    Statement s(*this, QStringLiteral("SELECT Value FROM MSysDatabase WHERE Property = 'PasswordCheck'"),
                SqlContext::Internal);
    if (!s.step())
        return password.isEmpty();
    const QString check = s.columnText(0);
    return check.isEmpty() ? password.isEmpty() : verifyPasswordCheck(check, password);
}

void Connection::setPassword(const QString& password)
{
    // Creates the table when it is missing, and so throws ReadOnly on a read-only file that lacks
    // it.
    ensureSystemTables();
    Trusted t(*this);
    // An empty password removes the row, after which hasPassword is false. Otherwise the one row
    // for this property is replaced, and only the check value is stored, not the password.
    if (password.isEmpty())
        execute(QStringLiteral("DELETE FROM MSysDatabase WHERE Property = 'PasswordCheck'"), {}, SqlContext::Internal);
    else
        execute(QStringLiteral("INSERT OR REPLACE INTO MSysDatabase (Property, Value) VALUES ('PasswordCheck', ?1)"),
                {makePasswordCheck(password)}, SqlContext::Internal);
}
