// Start-up on database files that cannot serve: each start runs the real program's Main in a child
// process (the program ends there), which reports every error window it met on its output.
#include "TestEnv.h"
#include "ModalAnswers.h"
#include "core/SchemaSql.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "mainwindow/Registration.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>
#include <QStorageInfo>
#include <QTextEdit>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

void execSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
    sqlite3_close(db);
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// What a damaged start finds in the data folder.
void writeDataFile(const TestEnv& env, const QByteArray& kind)
{
    const QString path = env.dataDir() + "/Harbdat.mdb";
    if (kind.startsWith("foreign")) {
        // Another program's database, under the program's file name.
        execSql(path, "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
                      "INSERT INTO customers (name) VALUES ('Ada'), ('Grace');");
        if (kind == "foreign, write-ahead log")
            execSql(path, "PRAGMA journal_mode = WAL; INSERT INTO customers (name) VALUES ('Edsger');");
        return;
    }
    if (kind == "ours but one table short") {
        QVERIFY(env.installShippedDatabases());
        execSql(path, "DROP TABLE tblTagList;");
        return;
    }
    if (kind.startsWith("read-only")) {
        // A file the program has opened before: it logs its commits ahead.
        QVERIFY(env.installShippedDatabases());
        execSql(path, "PRAGMA journal_mode = WAL;");
        if (kind == "read-only file")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        else
            QVERIFY(QFile::setPermissions(env.dataDir(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                             | QFile::ReadOther | QFile::ExeOther));
        return;
    }
    if (kind == "deep query") {
        // A sound file whose stored category query (which start-up runs) nests far deeper than
        // any real query.
        QVERIFY(env.installShippedDatabases());
        const QString deep = "PARAMETERS [Site] Text; SELECT tblCategory.ID, tblCategory.Category FROM tblCategory WHERE "
                             + QString(20000, '(') + "1=1" + QString(20000, ')');
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "UPDATE MSysQueries SET SQL = ?1 WHERE Name = 'qryCategories'", -1, &st, nullptr), SQLITE_OK);
        const QByteArray utf8 = deep.toUtf8();
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return;
    }
    if (kind == "older layout") {
        // A file of an earlier release: no IPAddress fields, old query texts, no row 19, no
        // indexes on the keys runs search by.
        QVERIFY(env.installShippedDatabases());
        for (const SchemaSql::SearchIndex& i : SchemaSql::kSearchIndexes)
            execSql(path, qPrintable(QString("DROP INDEX IF EXISTS %1;").arg(i.name)));
        execSql(path, "ALTER TABLE tblSites DROP COLUMN IPAddress;"
                      "ALTER TABLE tblLinkList DROP COLUMN IPAddress;"
                      "DELETE FROM tblTagList WHERE ID = 19;"
                      "DELETE FROM MSysQueries WHERE Name IN ('qryCopyLinks', 'qryUpdateCat');"
                      "UPDATE MSysQueries SET SQL = 'SELECT tblLinkList.* FROM tblLinkList' "
                      "WHERE Name IN ('qryLinkList', 'qryTestLinks', 'qrySendEmail', 'qryLinkListView');"
                      "UPDATE MSysQueries SET SQL = 'SELECT tblSites.SiteID FROM tblSites' WHERE Name = 'qrycopySite';");
        return;
    }
    if (kind == "shipped") {
        QVERIFY(env.installShippedDatabases());
        return;
    }
    if (kind == "shipped, compact's copy beside") {
        // What a compact that was cut short left beside the file: room for the start once it is
        // cleared away.
        QVERIFY(env.installShippedDatabases());
        QFile copy(env.dataDir() + "/_Harbdat.mdb");
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(QByteArray(2 * 1024 * 1024, 'c')), qint64(2 * 1024 * 1024));
        return;
    }
    if (kind == "truncated") {
        // The shipped file cut after its first pages: the header reads, the tables do not.
        QVERIFY(env.installShippedDatabases());
        QVERIFY(QFile::resize(path, 8192));
        return;
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (kind == "random bytes") {
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        f.write(noise);
    }
    if (kind == "text")
        f.write("Title,Home page\r\nPartner,http://partner.test/\r\n");
}

// Puts a small disk of its own over the data folder, in a mount namespace of this process alone.
// The parent starts this process as root, or as root of a user namespace of its own. Empty, or
// why no disk could be mounted.
QString mountSmallDisk(const TestEnv& env)
{
    const QByteArray dir = QFile::encodeName(env.dataDir());
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=4m") != 0)
        return QString::fromLocal8Bit(strerror(errno));
    return QString();
}

// Fills the small disk until `free` bytes are left, with a file in a folder of its own (the data
// folder's list of files stays the program's own).
bool fillDisk(const TestEnv& env, qint64 free)
{
    QDir(env.dataDir()).mkdir("fill");
    QFile filler(env.dataDir() + "/fill/filler");
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    for (;;) {
        QStorageInfo disk(env.dataDir());
        disk.refresh();
        if (disk.bytesAvailable() <= free)
            break;
        const qint64 n = qMin<qint64>(block.size(), disk.bytesAvailable() - free);
        if (filler.write(block.constData(), n) != n || !filler.flush())
            break;
    }
    return true;
}

void releaseDisk(const TestEnv& env)
{
    QFile::remove(env.dataDir() + "/fill/filler");
    QDir(env.dataDir()).rmdir("fill");
}

qint64 freeBytes(const TestEnv& env)
{
    QStorageInfo disk(env.dataDir());
    disk.refresh();
    return disk.bytesAvailable();
}

void closeErrorWindows(QWidget* m)
{
    QString details;
    if (const auto* t = m->findChild<QTextEdit*>("txtDetails"))
        details = t->toPlainText();
    else if (const auto* p = m->findChild<QPlainTextEdit*>("txtDetails"))
        details = p->toPlainText();
    // The splash stays on top of everything: under it the window could not be read.
    const QWidget* splash = Forms::find(QStringLiteral("frmSplash"));
    printf("error-window-under-splash: %d\n", splash && splash->isVisible() ? 1 : 0);
    printf("error-window: %s\n", qPrintable(details.simplified()));
    fflush(stdout);
    if (auto* ok = m->findChild<QPushButton*>("errorButton_0"))
        ok->click();
}

// free: the free space left on a small disk of the data folder's own; negative: no such disk.
int childStart(const QByteArray& kind, qint64 free)
{
    TestEnv env;
    if (free >= 0) {
        const QString why = mountSmallDisk(env);
        if (!why.isEmpty()) {
            printf("no-mount: %s\n", qPrintable(why));
            return 0;
        }
    }
    const auto unmount = qScopeGuard([&] {
        if (free >= 0)
            ::umount2(QFile::encodeName(env.dataDir()).constData(), MNT_DETACH);
    });
    writeDataFile(env, kind);
    if (free >= 0) {
        fillDisk(env, free);
        printf("free=%lld\n", freeBytes(env));
    }
    SaveSetting("Harbinvale", "General", "ShowTips", "No");
    SaveSetting("Harbinvale", "General", "AutoBackup", "No");
    SaveSetting("Harbinvale", "General", "LastEntry", "1/1/2024 10:00:00 AM");
    MsgBoxScript::begin();
    RegisterWindows();
    ModalWatcher errors(closeErrorWindows);
    const QString data = env.dataDir() + "/Harbdat.mdb";
    printf("data=%s\n", qPrintable(data));
    printf("before=%s\n", fileHash(data).constData());
    fflush(stdout);
    MsgBoxScript::answer(vbOK);
    Main();
    printf("returned forms=%d ending=%d\n", Forms::count(), gEnding ? 1 : 0);
    for (const MsgBoxScript::Record& r : MsgBoxScript::records())
        printf("message-box: %d %s\n", r.buttons, qPrintable(QString(r.prompt).replace("\r\n", "|")));
    printf("after=%s\n", fileHash(data).constData());
    printf("folder=%s\n", qPrintable(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden).join(',')));
    fflush(stdout);
    UnloadAllForms(false);
    // The temporary folder must be removable again.
    QFile::setPermissions(env.dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return 0;
}

// The schema upgrade itself on a file of the older layout, on a disk with `free` bytes left: the
// start's check of the room is passed by, as when the disk fills up while the upgrade runs.
// Then again with room, and a third time.
int childUpgrade(qint64 free)
{
    TestEnv env;
    const QString why = mountSmallDisk(env);
    if (!why.isEmpty()) {
        printf("no-mount: %s\n", qPrintable(why));
        return 0;
    }
    const auto unmount = qScopeGuard([&] {
        CloseSharedDatabase();
        ::umount2(QFile::encodeName(env.dataDir()).constData(), MNT_DETACH);
    });
    writeDataFile(env, "older layout");
    gDataPath = env.dataDir() + "/";
    const QString data = gDataPath + "Harbdat.mdb";
    // What the upgrade writes, read as it lies: the fields, queries and rows it adds, and the
    // journal mode.
    const auto state = [&] {
        QStringList out;
        sqlite3* db = nullptr;
        sqlite3_open_v2(data.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        for (const char* sql : {"SELECT group_concat(name || ':' || sql, ';') FROM (SELECT * FROM sqlite_schema ORDER BY name)",
                                "SELECT group_concat(Name || '=' || SQL, ';') FROM (SELECT * FROM MSysQueries ORDER BY Name)",
                                "SELECT COUNT(*) FROM tblTagList WHERE ID = 19", "PRAGMA journal_mode"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            out << (st && sqlite3_step(st) == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                                                         : QString("?"));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out.join('|');
    };
    const QString older = state();
    fillDisk(env, free);
    printf("free=%lld\n", freeBytes(env));
    ModalWatcher errors(closeErrorWindows);
    printf("before=%s\n", fileHash(data).constData());
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
    }
    CloseSharedDatabase();
    printf("after=%s\n", fileHash(data).constData());
    const QString first = state();
    releaseDisk(env);
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
    }
    CloseSharedDatabase();
    const QString upgraded = state();
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
    }
    CloseSharedDatabase();
    printf("first-run=%s\n", first == older ? "unchanged" : first == upgraded ? "upgraded" : "partly");
    printf("with-room=%s\n", upgraded == older ? "unchanged" : "upgraded");
    printf("third-run=%s\n", state() == upgraded ? "unchanged" : "changed");
    printf("journal=%s\n", qPrintable(upgraded.section('|', -1)));
    printf("tag-19=%s\n", qPrintable(upgraded.section('|', 2, 2)));
    printf("queries-final=%d\n", upgraded.contains(SchemaSql::qryTestLinks()) ? 1 : 0);
    fflush(stdout);
    return 0;
}

struct ChildRun
{
    QString out, err;
    bool skipped = false;
    QString field(const QString& name) const { return out.section(name + "=", 1).section('\n', 0, 0); }
    QStringList lines(const QString& prefix) const
    {
        QStringList got;
        for (const QString& line : out.split('\n'))
            if (line.startsWith(prefix))
                got << line.mid(prefix.size());
        return got;
    }
};

// Runs the child in a mount namespace of its own: as root of a user namespace when the test does
// not run as root.
ChildRun runOnSmallDisk(const QStringList& args)
{
    QProcess child;
    if (::geteuid() == 0)
        child.start(QCoreApplication::applicationFilePath(), args);
    else
        child.start("unshare", QStringList{"--mount", "--map-root-user", QCoreApplication::applicationFilePath()} + args);
    ChildRun r;
    if (!child.waitForFinished(60000))
        return r;
    r.out = QString::fromLocal8Bit(child.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(child.readAllStandardError());
    r.skipped = r.out.contains("no-mount: ") || (child.program() == "unshare" && r.out.isEmpty() && r.err.startsWith("unshare:"));
    return r;
}

} // namespace

class TestStartupFiles : public QObject
{
    Q_OBJECT

private slots:
    void damagedFileStartsCleanly_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("errorWindows");
        QTest::addColumn<QString>("mentions");   // in the error window; %1 the data file
        QTest::addColumn<bool>("ends");          // the program ends at start-up
        QTest::newRow("truncated") << QByteArray("truncated") << 1 << "%1" << true;
        QTest::newRow("stored query nested too deep") << QByteArray("deep query") << 1 << "Query is too complex.%1" << false;
    }
    void damagedFileStartsCleanly()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, errorWindows);
        QFETCH(QString, mentions);
        QFETCH(bool, ends);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--start-child", QString::fromLatin1(kind), "-1"});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(out + child.readAllStandardError()));
        QCOMPARE(child.exitCode(), 0);
        const QString data = out.section("data=", 1).section('\n', 0, 0);
        QVERIFY(!data.isEmpty());
        QStringList shown;
        for (const QString& line : out.split('\n'))
            if (line.startsWith("error-window: "))
                shown << line.mid(14);
        QCOMPARE(shown.size(), errorWindows);
        QVERIFY2(out.contains("error-window-under-splash: 0") && !out.contains("error-window-under-splash: 1"), qPrintable(out));
        QVERIFY2(shown.first().contains(mentions.arg(kind == "deep query" ? QString() : data)), qPrintable(shown.first()));
        if (ends)
            QVERIFY2(!out.contains("returned") || out.contains("returned forms=0 ending=1"), qPrintable(out));
        else
            QVERIFY2(out.contains("returned forms=") && !out.contains("forms=0") && out.contains("ending=0"), qPrintable(out));
    }

    // Files the program must not take as its own, or cannot write: one message names the file,
    // the program ends, and the file is as it was with nothing new beside it.
    void refusedFileEndsAtStart_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("message");   // %1 the data file
        const QString foreign = "The file %1 is not a Harbinvale database.||Harbinvale Zel has not changed it and will now close.";
        const QString readOnly = "Harbinvale Zel cannot write to the database file %1.||Make sure that you may change this file and "
                                 "the folder that holds it, then start Harbinvale Zel again.";
        QTest::newRow("foreign") << QByteArray("foreign") << foreign;
        QTest::newRow("foreign, write-ahead log") << QByteArray("foreign, write-ahead log") << foreign;
        QTest::newRow("ours but one table short") << QByteArray("ours but one table short") << foreign;
        QTest::newRow("0 bytes") << QByteArray("empty") << foreign;
        QTest::newRow("text") << QByteArray("text") << foreign;
        QTest::newRow("random bytes") << QByteArray("random bytes") << foreign;
        QTest::newRow("read-only file") << QByteArray("read-only file") << readOnly;
        QTest::newRow("read-only folder") << QByteArray("read-only folder") << readOnly;
    }
    void refusedFileEndsAtStart()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, message);
        QProcess child;
        const QStringList args{"--start-child", QString::fromLatin1(kind), "-1"};
        // Permissions mean nothing to root: the start runs as a user without them.
        if (::geteuid() == 0 && kind.startsWith("read-only"))
            child.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                               QCoreApplication::applicationFilePath()} + args);
        else
            child.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        if (child.program() == "setpriv" && !out.contains("data="))
            QSKIP(qPrintable("the test cannot run as a user without write access here: " + err.left(300)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out + err));
        const auto field = [&](const QString& name) { return out.section(name + "=", 1).section('\n', 0, 0); };
        const QString data = field("data");
        QVERIFY(!data.isEmpty());
        QStringList boxes, errors;
        for (const QString& line : out.split('\n')) {
            if (line.startsWith("message-box: "))
                boxes << line.mid(13);
            if (line.startsWith("error-window: "))
                errors << line.mid(14);
        }
        QCOMPARE(errors, QStringList());
        QCOMPARE(boxes, QStringList{QString::number(vbCritical | vbOKOnly) + " " + message.arg(data)});
        QVERIFY2(out.contains("returned forms=0 ending=0"), qPrintable(out));
        QCOMPARE(field("after"), field("before"));
        QCOMPARE(field("folder"), QString("Harbdat.mdb"));
    }

    // A start on a disk with little or no room: one message names the file and says the disk is
    // full, before any window, and the program ends with the file as it was. With room enough
    // the start goes on.
    void fullDiskAtStart_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no room, older layout") << QByteArray("older layout") << qint64(0) << true;
        QTest::newRow("48 KB, older layout") << QByteArray("older layout") << qint64(48 * 1024) << true;
        QTest::newRow("48 KB, up to date") << QByteArray("shipped") << qint64(48 * 1024) << true;
        QTest::newRow("512 KB, older layout") << QByteArray("older layout") << qint64(512 * 1024) << true;
        QTest::newRow("room enough, older layout") << QByteArray("older layout") << qint64(2 * 1024 * 1024) << false;
        QTest::newRow("48 KB and a compact's copy beside") << QByteArray("shipped, compact's copy beside") << qint64(48 * 1024)
                                                           << false;
    }
    void fullDiskAtStart()
    {
        QFETCH(QByteArray, kind);
        QFETCH(qint64, free);
        QFETCH(bool, refused);
        const ChildRun r = runOnSmallDisk({"--start-child", QString::fromLatin1(kind), QString::number(free)});
        if (r.skipped)
            QSKIP(qPrintable("no disk of the test's own can be mounted here: " + (r.out + r.err).simplified().left(300)));
        QVERIFY2(r.out.contains("returned forms="), qPrintable(r.out + r.err));
        // The disk has the room the row asks for, within a page.
        QVERIFY2(qAbs(r.field("free").toLongLong() - free) <= 4096, qPrintable(r.field("free")));
        const QString data = r.field("data");
        QCOMPARE(r.lines("error-window: "), QStringList());
        if (refused) {
            const QString message = "Harbinvale Zel cannot write to the database file %1: the disk that holds it is full.||"
                                    "Free some space on that disk, then start Harbinvale Zel again.";
            QCOMPARE(r.lines("message-box: "), QStringList{QString::number(vbCritical | vbOKOnly) + " " + message.arg(data)});
            QVERIFY2(r.out.contains("returned forms=0 ending=0"), qPrintable(r.out));
            QCOMPARE(r.field("after"), r.field("before"));
            QCOMPARE(r.field("folder"), QString("Harbdat.mdb"));
        } else {
            QCOMPARE(r.lines("message-box: "), QStringList());
            QVERIFY2(r.out.contains("ending=0") && !r.out.contains("returned forms=0"), qPrintable(r.out));
            if (kind == "older layout")
                QVERIFY(r.field("after") != r.field("before"));   // upgraded
            QVERIFY(!r.field("folder").split(',').contains("_Harbdat.mdb"));
        }
    }

    // The upgrade on a disk that fills up while it runs (the start's check passed by): the file is
    // either as it was or upgraded whole, never half; with room again one run completes it, and
    // the run after that changes nothing.
    void upgradeOnFullDiskIsAllOrNothing_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::newRow("no room") << qint64(0);
        QTest::newRow("8 KB") << qint64(8 * 1024);
        QTest::newRow("24 KB") << qint64(24 * 1024);
        QTest::newRow("48 KB") << qint64(48 * 1024);
        QTest::newRow("96 KB") << qint64(96 * 1024);
    }
    void upgradeOnFullDiskIsAllOrNothing()
    {
        QFETCH(qint64, free);
        const ChildRun r = runOnSmallDisk({"--upgrade-child", QString::number(free)});
        if (r.skipped)
            QSKIP(qPrintable("no disk of the test's own can be mounted here: " + (r.out + r.err).simplified().left(300)));
        QVERIFY2(r.out.contains("third-run="), qPrintable(r.out + r.err));
        const QString first = r.field("first-run");
        QVERIFY2(first == "unchanged" || first == "upgraded", qPrintable(r.out));
        if (first == "unchanged")
            QCOMPARE(r.field("after"), r.field("before"));
        QCOMPARE(r.field("with-room"), QString("upgraded"));
        QCOMPARE(r.field("third-run"), QString("unchanged"));
        QCOMPARE(r.field("journal"), QString("wal"));
        QCOMPARE(r.field("tag-19"), QString("1"));
        QCOMPARE(r.field("queries-final"), QString("1"));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--start-child")
        return childStart(argv[2], QByteArray(argv[3]).toLongLong());
    if (argc > 2 && QByteArray(argv[1]) == "--upgrade-child")
        return childUpgrade(QByteArray(argv[2]).toLongLong());
    TestStartupFiles t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startupfiles.moc"
