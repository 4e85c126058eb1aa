// Compacting, repairing and replacing database files.
#include "platform/jet/Database.h"

#include "platform/jet/Connection.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sqlite3.h>

namespace {

const QString kSource = QStringLiteral("DAO.DBEngine");

// Opens a finished copy, checks it whole and drops the password check value from it.
void finishCopy(const QString& path, bool dropPassword)
{
    auto copy = Connection::openRaw(path, false, false);
    copy->reportLongWork();
    if (!copy->integrityOk())
        throw jetError(JetErr::CannotOpen, path, kSource);
    if (dropPassword && copy->hasSystemTable(QStringLiteral("MSysDatabase"))) {
        Connection::Trusted t(*copy);
        copy->execute(QStringLiteral("DELETE FROM MSysDatabase WHERE Property = 'PasswordCheck'"), {},
                      SqlContext::Internal);
    }
    copy->close();
}

// Reads a damaged table by row id. Rows on an unreadable page cannot be read, and a seek to an id
// they held fails too; a seek past them lands on readable rows again. So after a failure the next
// readable id is found by probing ahead and narrowing down, and the copy goes on from there.
class TableSalvage
{
public:
    TableSalvage(Connection& src, Connection& dst, const QString& table) : m_src(src), m_dst(dst), m_table(table)
    {
        const QString t = quoteIdent(table);
        m_read = QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid >= ?1 ORDER BY rowid").arg(t);
        m_probe = QStringLiteral("SELECT * FROM %1 WHERE rowid >= ?1 ORDER BY rowid LIMIT 1").arg(t);
        m_last = lastId();
    }

    // Copies every readable row; the number of rows that may have been lost, -1 when unknown.
    qint64 run()
    {
        qint64 lost = 0;
        qint64 from = std::numeric_limits<qint64>::min();   // the next read starts here
        qint64 lastRead = 0;                                 // ids count from 1
        bool gap = false;
        for (;;) {
            bool readAny = false;
            const bool done = copyFrom(from, [&](qint64 id) {
                if (gap)
                    lost += std::max<qint64>(0, id - lastRead - 1);
                gap = false;
                lastRead = id;
                readAny = true;
            });
            if (done) {
                if (gap)
                    lost += std::max<qint64>(0, from - lastRead - 1);
                return lost + m_refused;
            }
            gap = true;
            const qint64 after = readAny ? lastRead : std::max(lastRead, from);
            const std::optional<qint64> next = nextReadable(after);
            if (!next)
                return m_last ? lost + std::max<qint64>(0, *m_last - lastRead) + m_refused : -1;
            from = *next;
        }
    }

private:
    // Reads from an id on; true when the table ended, false at an unreadable row.
    template <typename F>
    bool copyFrom(qint64 from, F&& onRow)
    {
        Statement read(m_src, m_read, SqlContext::Internal, false);
        read.bind(1, from);
        const int n = read.columnCount() - 1;
        QStringList marks;
        for (int i = 1; i <= n; ++i)
            marks << QStringLiteral("?%1").arg(i);
        const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdent(m_table), marks.join(QLatin1Char(',')));
        int rc = SQLITE_ROW;
        while ((rc = read.stepCode()) == SQLITE_ROW) {
            QVector<QVariant> values;
            for (int i = 1; i <= n; ++i)
                values << read.column(i);
            try {
                m_dst.execute(insert, values, SqlContext::Internal);
            } catch (const RuntimeError&) {
                ++m_refused;   // a row the rebuilt table refuses (a duplicate key read from a damaged page)
            }
            onRow(read.columnInt64(0));
        }
        return rc == SQLITE_DONE;
    }

    bool readable(qint64 id)
    {
        Statement probe(m_src, m_probe, SqlContext::Internal, false);
        probe.bind(1, id);
        const int rc = probe.stepCode();
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The smallest id after the given one from which reading works again; none when no seek works.
    std::optional<qint64> nextReadable(qint64 after)
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        // Steps grow, but when the last id is known stay fine enough to find short readable runs.
        const qint64 cap = m_last && *m_last > after ? std::max<qint64>(1, (*m_last - after) / 2048) : kMax;
        qint64 failed = after;
        qint64 step = 1;
        while (failed < kMax) {
            const qint64 x = failed > kMax - step ? kMax : failed + step;
            if (readable(x)) {
                qint64 lo = failed, hi = x;
                while (hi - lo > 1) {
                    const qint64 mid = lo + (hi - lo) / 2;
                    (readable(mid) ? hi : lo) = mid;
                }
                return hi;
            }
            failed = x;
            // Past the last id the steps grow freely: there is nothing left to miss.
            const bool capped = m_last && x < *m_last;
            step = step > kMax / 4 ? kMax / 2 : capped ? std::min(step * 2, cap) : step * 2;
        }
        return std::nullopt;
    }

    // The table's largest id, when the file can still tell it.
    std::optional<qint64> lastId()
    {
        for (const QString& sql : {QStringLiteral("SELECT max(rowid) FROM %1").arg(quoteIdent(m_table)),
                                   QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = '%1'")
                                       .arg(QString(m_table).replace(QLatin1Char('\''), QStringLiteral("''")))}) {
            try {
                Statement s(m_src, sql, SqlContext::Internal, false);
                if (s.stepCode() == SQLITE_ROW && s.columnType(0) != SQLITE_NULL)
                    return s.columnInt64(0);
            } catch (const RuntimeError&) {
                // unreadable, or no AUTOINCREMENT table
            }
        }
        return std::nullopt;
    }

    Connection& m_src;
    Connection& m_dst;
    QString m_table;
    QString m_read, m_probe;
    std::optional<qint64> m_last;
    qint64 m_refused = 0;
};

// A table without row ids is read in its own order, as far as it can be read.
qint64 copyInOrder(Connection& src, Connection& dst, const QString& table)
{
    Statement read(src, QStringLiteral("SELECT * FROM %1").arg(quoteIdent(table)), SqlContext::Internal, false);
    const int n = read.columnCount();
    QStringList marks;
    for (int i = 1; i <= n; ++i)
        marks << QStringLiteral("?%1").arg(i);
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdent(table), marks.join(QLatin1Char(',')));
    qint64 refused = 0;
    int rc = SQLITE_ROW;
    while ((rc = read.stepCode()) == SQLITE_ROW) {
        QVector<QVariant> values;
        for (int i = 0; i < n; ++i)
            values << read.column(i);
        try {
            dst.execute(insert, values, SqlContext::Internal);
        } catch (const RuntimeError&) {
            ++refused;
        }
    }
    return rc == SQLITE_DONE ? refused : -1;
}

// Copies what can be read of a damaged file into an empty one: the tables row by row, then the
// indexes, views and triggers that can be built. Returns what could not be copied.
QVector<RepairLoss> salvage(Connection& src, const QString& destination)
{
    QVector<RepairLoss> losses;
    auto dst = Connection::openRaw(destination, false, true);
    dst->reportLongWork();
    Connection::Trusted ts(src);
    Connection::Trusted td(*dst);
    struct Item
    {
        QString type, name, sql;
    };
    QVector<Item> items;
    {
        Statement s(src,
                    QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL "
                                   "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"),
                    SqlContext::Internal, false);
        while (s.step())
            items.push_back({s.columnText(0), s.columnText(1), s.columnText(2)});
    }
    dst->execute(QStringLiteral("BEGIN"), {}, SqlContext::Internal);
    for (const Item& item : items) {
        if (item.type != QLatin1String("table") || item.name.startsWith(QLatin1String("sqlite_")))
            continue;
        dst->execute(item.sql, {}, SqlContext::Internal);
        static const QRegularExpression withoutRowid(QStringLiteral("\\bWITHOUT\\s+ROWID\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const qint64 lost = withoutRowid.match(item.sql).hasMatch() ? copyInOrder(src, *dst, item.name)
                                                                   : TableSalvage(src, *dst, item.name).run();
        if (lost != 0)
            losses.push_back({item.name, lost});
    }
    try {
        // The counters of automatic numbers go on from where they were, never back.
        Statement seq(src, QStringLiteral("SELECT name, seq FROM sqlite_sequence"), SqlContext::Internal, false);
        while (seq.stepCode() == SQLITE_ROW) {
            dst->execute(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"),
                         {seq.column(0), seq.column(1)}, SqlContext::Internal);
            if (dst->changes() == 0)
                dst->execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"),
                             {seq.column(0), seq.column(1)}, SqlContext::Internal);
        }
    } catch (const RuntimeError&) {
        // no AUTOINCREMENT table, or its counters unreadable: they restart from the largest key
    }
    for (const Item& item : items) {
        if (item.type == QLatin1String("table"))
            continue;
        try {
            dst->execute(item.sql, {}, SqlContext::Internal);
        } catch (const RuntimeError&) {
            // an index the salvaged rows cannot satisfy is not rebuilt
        }
    }
    dst->execute(QStringLiteral("COMMIT"), {}, SqlContext::Internal);
    dst->close();
    return losses;
}

QString walOf(const QString& path)
{
    return path + QStringLiteral("-wal");
}

// Whether a file leans on a write-ahead log: one lies beside it, or its header asks for one.
bool usesWriteAheadLog(const QString& path)
{
    if (QFileInfo::exists(walOf(path)))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && (header[18] == 2 || header[19] == 2);
}

// Gives the damaged file a second name beside it, so that it outlives its replacement.
QString keepDamaged(const QString& path)
{
    const QFileInfo fi(path);
    const QString kept = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral("-damaged-")
                                                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
                                                   + (fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix()));
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0 && !QFile::copy(path, kept))
        throw jetError(JetErr::DiskError, QString(), kSource);
    return kept;
}

} // namespace

void CompactDatabase(const QString& source, const QString& destination, const QString& password)
{
    if (!QFileInfo::exists(source))
        throw jetError(JetErr::FileNotFound, source, kSource);
    if (QFileInfo::exists(destination))
        throw jetError(JetErr::DatabaseExists, QString(), kSource);
    try {
        auto src = Connection::open(source, false, true, password);
        src->reportLongWork();
        {
            Connection::Trusted t(*src);
            src->execute(QStringLiteral("VACUUM INTO ?1"), {destination}, SqlContext::Internal);
        }
        src->close();
        finishCopy(destination, true);
    } catch (...) {
        QFile::remove(destination);
        throw;
    }
}

RepairReport RepairDatabase(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw jetError(JetErr::FileNotFound, path, kSource);
    if (Connection::inUse(path))
        throw jetError(JetErr::FileInUse, path, kSource);
    // The damaged file that may be kept must be whole in itself.
    if (QFileInfo::exists(walOf(path)))
        SettleDatabaseFile(path);
    const QFileInfo fi(path);
    QTemporaryFile work(fi.absolutePath() + QStringLiteral("/_") + fi.fileName() + QStringLiteral(".XXXXXX"));
    if (!work.open())
        throw jetError(JetErr::DiskError, QString(), kSource);
    work.close();
    RepairReport report;
    {
        auto src = Connection::openRaw(path, true, false);
        src->reportLongWork();
        {
            Connection::Trusted t(*src);
            Statement probe(*src, QStringLiteral("SELECT count(*) FROM sqlite_schema"), SqlContext::Internal, false);
            const int rc = probe.stepCode() & 0xff;
            if (rc == SQLITE_NOTADB)
                throw jetError(JetErr::UnrecognizedFormat, path, kSource);
            if (rc != SQLITE_ROW)
                throw jetError(JetErr::CannotOpen, path, kSource);
        }
        bool whole = false;
        try {
            whole = src->integrityOk();
        } catch (const RuntimeError&) {
            whole = false;
        }
        if (whole) {
            Connection::Trusted t(*src);
            src->execute(QStringLiteral("VACUUM INTO ?1"), {work.fileName()}, SqlContext::Internal);
        } else {
            report.losses = salvage(*src, work.fileName());
        }
        src->close();
    }
    finishCopy(work.fileName(), false);
    if (!report.losses.isEmpty())
        report.keptOriginal = keepDamaged(path);
    ReplaceDatabaseFile(work.fileName(), path);
    work.setAutoRemove(false);
    return report;
}

void ReplaceDatabaseFile(const QString& workCopy, const QString& path, bool keepLogMode)
{
    if (!QFileInfo::exists(workCopy))
        throw jetError(JetErr::FileNotFound, workCopy, kSource);
    if (Connection::inUse(path))
        throw jetError(JetErr::FileInUse, path, kSource);
    if (!keepLogMode || QFileInfo::exists(walOf(workCopy)))
        SettleDatabaseFile(workCopy);
    // A log left beside the new file would be read into it as if it were its own: the old file's
    // log is folded into the old file first (its changes survive a failed rename), then nothing
    // of it remains. A log without its file belongs to nothing.
    if (!QFileInfo::exists(path))
        QFile::remove(walOf(path));
    else if (QFileInfo::exists(walOf(path)))
        SettleDatabaseFile(path);
    QFile::remove(path + QStringLiteral("-shm"));
    if (QFileInfo::exists(path))
        QFile::setPermissions(workCopy, QFile::permissions(path));
    if (std::rename(QFile::encodeName(workCopy).constData(), QFile::encodeName(path).constData()) != 0)
        throw jetError(JetErr::DiskError, QString(), kSource);
}

void SettleDatabaseFile(const QString& path)
{
    if (!usesWriteAheadLog(path))
        return;
    if (Connection::inUse(path))
        throw jetError(JetErr::FileInUse, path, kSource);
    auto conn = Connection::openRaw(path, false, false);
    conn->reportLongWork();
    const QString mode = conn->setJournalMode(QStringLiteral("DELETE"));
    conn->close();
    // Another program holding the file keeps its log in use.
    if (mode != QLatin1String("delete") || QFileInfo::exists(walOf(path)))
        throw jetError(JetErr::FileInUse, path, kSource);
    QFile::remove(path + QStringLiteral("-shm"));
}

void PrepareForWriteAheadLog(const QString& workCopy)
{
    if (Connection::inUse(workCopy))
        throw jetError(JetErr::FileInUse, workCopy, kSource);
    auto conn = Connection::openRaw(workCopy, false, false);
    conn->reportLongWork();
    {
        // Nothing is synced statement by statement: the copy is synced once, as a whole, below,
        // and nothing takes it for a data file before then.
        Connection::Trusted t(*conn);
        conn->execute(QStringLiteral("PRAGMA synchronous = OFF"), {}, SqlContext::Internal);
    }
    const QString mode = conn->setJournalMode(QStringLiteral("WAL"));
    // Closing folds a log that came with the copy into it and removes the log.
    conn->close();
    if (mode != QLatin1String("wal") || QFileInfo::exists(walOf(workCopy)))
        throw jetError(JetErr::FileInUse, workCopy, kSource);
    QFile::remove(workCopy + QStringLiteral("-shm"));
    const int fd = ::open(QFile::encodeName(workCopy).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw jetError(JetErr::DiskError, QString(), kSource);
}

QString CopyWorkPath(const QString& target)
{
    return target + QStringLiteral(".part");
}

void CopyFileWhole(const QString& source, const QString& target, bool synced)
{
    const auto fail = [](int err) {
        throw RuntimeError(75, QStringLiteral("Path/File access error: ") + QString::fromLocal8Bit(std::strerror(err)));
    };
    struct Fd
    {
        int fd = -1;
        ~Fd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    Fd in;
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0)
        fail(errno);
    if (!S_ISREG(info.st_mode))
        fail(EISDIR);
    Fd out;
    out.fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out.fd < 0)
        fail(errno);
    try {
        // The kernel copies without a buffer of ours where both files allow it; else through one.
        constexpr size_t kStretch = size_t(8) << 20;
        bool inKernel = true;
        QByteArray buffer;
        off_t done = 0;
        for (;;) {
            ssize_t n = -1;
            if (inKernel) {
                n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kStretch, 0);
                if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                    inKernel = false;
                    continue;
                }
            } else {
                if (buffer.isEmpty())
                    buffer.resize(1 << 20);
                n = ::read(in.fd, buffer.data(), size_t(buffer.size()));
                for (ssize_t written = 0; n > 0 && written < n;) {
                    const ssize_t w = ::write(out.fd, buffer.constData() + written, size_t(n - written));
                    if (w < 0 && errno != EINTR)
                        fail(errno);
                    written += std::max<ssize_t>(w, 0);
                }
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(errno);
            if (n == 0)
                break;
            // The disk writes this stretch while the next one is copied: the final sync then
            // waits for little more than the last stretch.
            if (synced)
                ::sync_file_range(out.fd, done, n, SYNC_FILE_RANGE_WRITE);
            done += n;
            LongWorkStep();
        }
        if (synced && ::fdatasync(out.fd) != 0)
            fail(errno);
        const int fd = out.fd;
        out.fd = -1;
        if (::close(fd) != 0)
            fail(errno);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

bool RemoveStaleWorkCopies(const QString& path)
{
    const QFileInfo fi(path);
    const QString name = QRegularExpression::escape(fi.fileName());
    const QString copy = QRegularExpression::escape(QFileInfo(CopyWorkPath(path)).fileName());
    const QRegularExpression pattern(QStringLiteral("^(_%1(\\.[A-Za-z0-9]{6})?|%2)(-journal|-wal|-shm)?$").arg(name, copy),
                                     QRegularExpression::CaseInsensitiveOption);
    bool all = true;
    const QFileInfoList entries = fi.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        if (!pattern.match(e.fileName()).hasMatch() || Connection::inUse(e.absoluteFilePath()))
            continue;
        all = QFile::remove(e.absoluteFilePath()) && all;
    }
    return all;
}

QStringList DatabaseTableNames(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        throw jetError(JetErr::FileNotFound, path, kSource);
    // An empty file would read as an empty database; the engine calls it no database at all.
    if (fi.size() == 0)
        throw jetError(JetErr::UnrecognizedFormat, path, kSource);
    // Looked at as it lies: no lock taken, no journal, log or shared-memory file read or made.
    return Connection::openAsItLies(fi.absoluteFilePath())->tableNames();
}

bool DatabaseWritable(const QString& path)
{
    const QFileInfo fi(path);
    return ::faccessat(AT_FDCWD, QFile::encodeName(fi.absoluteFilePath()).constData(), W_OK, AT_EACCESS) == 0
           && ::faccessat(AT_FDCWD, QFile::encodeName(fi.absolutePath()).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool CheckDatabase(const QString& path)
{
    try {
        if (!QFileInfo(path).isFile())
            return false;
        auto conn = Connection::openRaw(path, true, false);
        conn->reportLongWork();
        const bool ok = conn->integrityOk();
        conn->close();
        return ok;
    } catch (...) {
        return false;
    }
}
