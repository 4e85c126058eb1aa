// Start-up on database files that cannot serve: each start runs the real program's Main in a child
// process (the program ends there), which reports every error window it met on its output.
#include "TestEnv.h"
#include "ModalAnswers.h"
#include "core/globals.h"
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
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <sqlite3.h>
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
}

int childStart(const QByteArray& kind)
{
    TestEnv env;
    writeDataFile(env, kind);
    SaveSetting("Harbinvale", "General", "ShowTips", "No");
    SaveSetting("Harbinvale", "General", "AutoBackup", "No");
    SaveSetting("Harbinvale", "General", "LastEntry", "1/1/2024 10:00:00 AM");
    MsgBoxScript::begin();
    RegisterWindows();
    ModalWatcher errors([](QWidget* m) {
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
    });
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
        QTest::newRow("random bytes") << QByteArray("random bytes") << 1 << "Unrecognized database format '%1'." << true;
        QTest::newRow("0 bytes") << QByteArray("empty") << 1 << "Unrecognized database format '%1'." << true;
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
        child.start(QCoreApplication::applicationFilePath(), {"--start-child", QString::fromLatin1(kind)});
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
        QTest::newRow("read-only file") << QByteArray("read-only file") << readOnly;
        QTest::newRow("read-only folder") << QByteArray("read-only folder") << readOnly;
    }
    void refusedFileEndsAtStart()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, message);
        QProcess child;
        const QStringList args{"--start-child", QString::fromLatin1(kind)};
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
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--start-child")
        return childStart(argv[2]);
    TestStartupFiles t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startupfiles.moc"
