// Compacting, repairing and replacing database files.
#include "platform/jet/Database.h"

#include "platform/jet/Connection.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>
#include <sqlite3.h>

namespace {

const QString kSource = QStringLiteral("DAO.DBEngine");

// Opens a finished copy, checks it whole and drops the password check value from it.
void finishCopy(const QString& path, bool dropPassword)
{
    auto copy = Connection::openRaw(path, false, false);
    if (!copy->integrityOk())
        throw jetError(JetErr::CannotOpen, path, kSource);
    if (dropPassword && copy->hasSystemTable(QStringLiteral("MSysDatabase"))) {
        Connection::Trusted t(*copy);
        copy->execute(QStringLiteral("DELETE FROM MSysDatabase WHERE Property = 'PasswordCheck'"), {},
                      SqlContext::Internal);
    }
    copy->close();
}

// Copies what can be read of a damaged file into an empty one: the tables row by row (a table's
// rows up to the first unreadable one), then the indexes, views and triggers that can be built.
void salvage(Connection& src, const QString& destination)
{
    auto dst = Connection::openRaw(destination, false, true);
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
        Statement read(src, QStringLiteral("SELECT * FROM %1").arg(quoteIdent(item.name)), SqlContext::Internal, false);
        const int n = read.columnCount();
        QStringList marks;
        for (int i = 1; i <= n; ++i)
            marks << QStringLiteral("?%1").arg(i);
        const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdent(item.name), marks.join(QLatin1Char(',')));
        while (read.stepCode() == SQLITE_ROW) {
            QVector<QVariant> values;
            for (int i = 0; i < n; ++i)
                values << read.column(i);
            try {
                dst->execute(insert, values, SqlContext::Internal);
            } catch (const RuntimeError&) {
                // a row the rebuilt table refuses (a duplicate key read from a damaged page) is left out
            }
        }
    }
    try {
        Statement seq(src, QStringLiteral("SELECT name, seq FROM sqlite_sequence"), SqlContext::Internal, false);
        while (seq.stepCode() == SQLITE_ROW)
            dst->execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"),
                         {seq.column(0), seq.column(1)}, SqlContext::Internal);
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

void RepairDatabase(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw jetError(JetErr::FileNotFound, path, kSource);
    if (Connection::inUse(path))
        throw jetError(JetErr::FileInUse, path, kSource);
    const QFileInfo fi(path);
    QTemporaryFile work(fi.absolutePath() + QStringLiteral("/_") + fi.fileName() + QStringLiteral(".XXXXXX"));
    if (!work.open())
        throw jetError(JetErr::DiskError, QString(), kSource);
    work.close();
    {
        auto src = Connection::openRaw(path, true, false);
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
            salvage(*src, work.fileName());
        }
        src->close();
    }
    finishCopy(work.fileName(), false);
    ReplaceDatabaseFile(work.fileName(), path);
    work.setAutoRemove(false);
}

void ReplaceDatabaseFile(const QString& workCopy, const QString& path)
{
    if (!QFileInfo::exists(workCopy))
        throw jetError(JetErr::FileNotFound, workCopy, kSource);
    if (Connection::inUse(path))
        throw jetError(JetErr::FileInUse, path, kSource);
    if (QFileInfo::exists(path))
        QFile::setPermissions(workCopy, QFile::permissions(path));
    if (std::rename(QFile::encodeName(workCopy).constData(), QFile::encodeName(path).constData()) != 0)
        throw jetError(JetErr::DiskError, QString(), kSource);
}

bool RemoveStaleWorkCopies(const QString& path)
{
    const QFileInfo fi(path);
    const QRegularExpression pattern(QStringLiteral("^_%1(\\.[A-Za-z0-9]{6})?(-journal|-wal|-shm)?$")
                                         .arg(QRegularExpression::escape(fi.fileName())),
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

bool CheckDatabase(const QString& path)
{
    try {
        if (!QFileInfo(path).isFile())
            return false;
        auto conn = Connection::openRaw(path, true, false);
        const bool ok = conn->integrityOk();
        conn->close();
        return ok;
    } catch (...) {
        return false;
    }
}
