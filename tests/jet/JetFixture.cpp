/*
 * Sets up the database files the engine tests work on, then writes and reads them by two routes.
 * The add functions go through an open engine connection, and a test needs a file from
 * shippedHarbdat or emptyDatabase first. The raw functions open an SQLite connection of their own
 * for each call and close it again, so a test can check or change a file while the engine has it
 * open.
 */
#include "JetFixture.h"

#include "TestEnv.h"
#include "platform/jet/JetText.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

// Makes a text literal of the engine's SQL: quotes inside are doubled, so a"b becomes "a""b".
QString quoted(const QString& s)
{
    QString e = s;
    e.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + e + QLatin1Char('"');
}

} // namespace

QString shippedHarbdat(const TestEnv& env)
{
    if (!env.installShippedDatabases())
        qFatal("the shipped databases are not built");
    return env.dataDir() + QStringLiteral("/Harbdat.mdb");
}

QString emptyDatabase(const TestEnv& env, const QString& name)
{
    const QString path = env.home() + QLatin1Char('/') + name;
    // A file left under this name by an earlier test would bring its tables along.
    QFile::remove(path);
    CreateDatabase(path)->Close();
    return path;
}

void addSite(const DatabasePtr& db, const QString& siteId)
{
    db->Execute(QStringLiteral("INSERT INTO tblSites ( SiteID, SiteName, HomePage, Email, HostName ) "
                               "VALUES ( %1, \"Title of \" & %1, \"http://example.com/\", \"me@example.com\", \"mail.example.com\" )")
                    .arg(quoted(siteId)));
}

int addLink(const DatabasePtr& db, const QString& site, const QString& title, int status, const QString& extraColumns,
            const QString& extraValues)
{
    // The first arg call fills %1 to %4 at once; the next two fill the lowest marker left, %5 and
    // then %6. With extraColumns "Note" the column list ends in "Status, Note".
    db->Execute(QStringLiteral("INSERT INTO tblLinkList ( SiteName, Title, HomePage, Status%1 ) VALUES ( %2, %3, %4, %5%6 )")
                    .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns, quoted(site),
                         quoted(title), quoted(QStringLiteral("http://partner.example/") + title))
                    .arg(status)
                    .arg(extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
    // The highest ID is the new link's as long as IDs rise and nobody else adds links in between.
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT Max(ID) AS Last FROM tblLinkList"));
    return rs->Value(QStringLiteral("Last")).toInt();
}

void addBigSite(const QString& path, int count)
{
    DatabasePtr db = OpenDatabase(path);
    addSite(db, QStringLiteral("Big"));
    db->BeginTrans();
    // The letter of the description cycles with i: links 0 and 26 both get 250 times "a".
    for (int i = 0; i < count; ++i)
        db->Execute(QStringLiteral("INSERT INTO tblLinkList (SiteName, Title, Description) VALUES ('Big', 'Link %1', '%2')")
                        .arg(i)
                        .arg(QString(250, QLatin1Char(char('a' + i % 26)))));
    db->CommitTrans();
    db->Close();
}

int addCategory(const DatabasePtr& db, const QString& site, const QString& name)
{
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblCategory"));
    rs->AddNew();
    rs->setValue(QStringLiteral("SiteID"), site);
    rs->setValue(QStringLiteral("Category"), name);
    rs->Update();
    // The recordset has to be moved to the row just added before its ID can be read.
    rs->setBookmark(rs->LastModified());
    return rs->Value(QStringLiteral("ID")).toInt();
}

void rawExec(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its next
    // line still runs.
    QVERIFY2(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, qPrintable(path));
    registerJetFunctions(db);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // The text is copied out before sqlite3_free releases it, and checked only after the
    // connection is closed.
    const QString message = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

int rawTry(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, so it is closed here too; a null
        // one does no harm.
        sqlite3_close(db);
        return SQLITE_CANTOPEN;
    }
    registerJetFunctions(db);
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

// Gives the first column of the first row: integers as qlonglong, other values as text. Null, no
// row and a failed statement all give an invalid QVariant, which toInt turns into 0.
QVariant rawValue(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QVariant out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        registerJetFunctions(db);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER:
                out = qlonglong(sqlite3_column_int64(st, 0));
                break;
            case SQLITE_NULL:
                break;
            default:
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}
