// makedb: builds the database files the program ships with from the seed files.
//   makedb <seed folder> <program folder>
// writes <program folder>/Data/Harbdat.mdb from Harbdat.sql and queries/*.jet, and
// <program folder>/Tips.mdb from Tips.sql. Each stored query is one .jet file named after the
// query, one line of SQL per line; the lines are stored joined by CR LF.
#include "core/SchemaSql.h"
#include "platform/jet/Jet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sqlite3.h>

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return QString::fromUtf8(f.readAll());
}

// Runs a seed script on the new file, as plain SQLite SQL.
void runSeed(const QString& file, const QString& seedPath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error(("cannot open " + file).toStdString());
    }
    char* error = nullptr;
    const QByteArray sql = readText(seedPath).toUtf8();
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error((seedPath + ": " + message).toStdString());
}

// The stored query text of a .jet file: its lines joined by CR LF, no line end after the last.
QString queryText(const QString& path)
{
    QStringList lines = readText(path).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n"));
}

// Runs every stored query once on the empty tables, so that a query the engine cannot translate
// or that names a missing table or field fails the build, not the program.
void checkQueries(const DatabasePtr& db)
{
    for (const QueryDefPtr& q : db->QueryDefs()) {
        try {
            if (q->SQL().trimmed().startsWith(QLatin1String("PARAMETERS"), Qt::CaseInsensitive)
                || q->SQL().trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
                const QString sql = q->SQL();
                bool select = false;
                try {
                    q->OpenRecordset()->Close();
                    select = true;
                } catch (const RuntimeError& e) {
                    if (e.number() != JetErr::InvalidOperation)
                        throw;
                }
                if (!select)
                    q->Execute();
            } else {
                q->Execute();
            }
        } catch (const RuntimeError& e) {
            throw std::runtime_error((q->Name() + ": " + e.err().Description).toStdString());
        }
    }
}

void build(const QString& target, const QString& seedSql, const QString& queryFolder)
{
    const QString work = target + QStringLiteral(".new");
    QFile::remove(work);
    QDir().mkpath(QFileInfo(target).absolutePath());
    try {
        CreateDatabase(work)->Close();
        runSeed(work, seedSql);
        if (!queryFolder.isEmpty()) {
            DatabasePtr db = OpenDatabase(work, true);
            const QDir dir(queryFolder);
            for (const QString& name : dir.entryList({QStringLiteral("*.jet")}, QDir::Files, QDir::Name))
                db->CreateQueryDef(QFileInfo(name).completeBaseName(), queryText(dir.filePath(name)));
            checkQueries(db);
            SchemaSql::EnsureSearchIndexes(*db);
            db->Close();
        }
        QFile::remove(target);
        ReplaceDatabaseFile(work, target);
    } catch (...) {
        QFile::remove(work);
        throw;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: makedb <seed folder> <program folder>\n";
        return 2;
    }
    const QDir seeds(args[1]);
    const QDir program(args[2]);
    try {
        build(program.filePath(QStringLiteral("Data/Harbdat.mdb")), seeds.filePath(QStringLiteral("Harbdat.sql")),
              seeds.filePath(QStringLiteral("queries")));
        build(program.filePath(QStringLiteral("Tips.mdb")), seeds.filePath(QStringLiteral("Tips.sql")), QString());
    } catch (const RuntimeError& e) {
        QTextStream(stderr) << "makedb: " << e.err().Description << "\n";
        return 1;
    } catch (const std::exception& e) {
        QTextStream(stderr) << "makedb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
