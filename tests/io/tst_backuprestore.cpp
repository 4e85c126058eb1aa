/*
 * Drives the real backup and restore window with clicks and compares the files on disk, the shared
 * connection gDB and the recorded message boxes after each run. Before each test, init closes the
 * shared connection, installs the shipped databases and opens them again; cleanup unloads the
 * window the test left. A test queues its message box answers first, then calls open(),
 * restoreMode() if it wants a restore, and run(). Tests write a marker text into row 1 of
 * tblMailType, so that reading it back tells which copy of the data is in use.
 */
#include "TestEnv.h"
#include "SearchIndexes.h"
#include "core/SchemaSql.h"
#include "core/Services.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "io/Registration.h"
#include "io/frmBackupRestore.h"
#include "../jet/JetFixture.h"
#include "platform/jet/Database.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

// One TestEnv serves the whole class, while the window in w belongs to a single test. Because the
// environment is shared, tests use folder names of their own or remove old files before writing
// new ones.
class TestBackupRestore : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Becomes null by itself when the window is deleted, which waitGone() and cleanup() rely on,
    // since a run or a close may take the window away.
    QPointer<frmBackupRestore> w;

    // gDataPath ends with a slash, so the file name is appended directly.
    QString live() const { return gDataPath + "Harbdat.mdb"; }
    QString folder(const QString& name) const
    {
        const QString path = env->home() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    // A file that is missing or cannot be opened gives an empty array, the same as an empty file.
    // failedSpaceQueryStopsTheBackup uses this to expect "no file".
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Reads through gDB, so after a restore it shows what the program itself now sees, not what
    // lies in some file.
    QString firstTitle() const
    {
        RecordsetPtr rs = gDB->OpenRecordset("SELECT MessageType FROM tblMailType WHERE ID = 1");
        return rs->Value("MessageType").toString();
    }
    // Overwrites w, so a test that opens a second window must first be sure that the earlier one
    // is gone; cleanup() only unloads the last.
    frmBackupRestore* open(const QString& path)
    {
        w = new frmBackupRestore;
        w->show();
        w->setFolder(path);
        return w;
    }
    // The click is delivered synchronously: the whole backup or restore, message boxes included,
    // is over when this returns. The answers must therefore be queued before the call.
    void run() { QTest::mouseClick(w->findChild<QPushButton*>("buttonBR_0"), Qt::LeftButton); }
    void restoreMode() { w->findChild<QToolButton*>("SSRibbon1_1")->click(); }
    // Waits for the window to unload.
    bool waitGone()
    {
        // Either condition is enough, because a window can be unloaded while its deletion is still
        // pending. Gives false if neither holds within five seconds.
        return QTest::qWaitFor([this] { return w.isNull() || !Forms::isLoaded(w); }, 5000);
    }
    // Whether the window is still up: a run that closes it unloads it before the run returns.
    bool stays() { return w && w->isVisible() && Forms::isLoaded(w); }
    bool connectionOpen() const { return gDB && gDB->IsOpen(); }
    // A folder holding a fresh copy of the shipped database.
    QString shippedBackup(const QString& name) const
    {
        const QString path = folder(name);
        // QFile::copy does not overwrite, so a file left from before would silently stay in place
        // of the fresh copy.
        QFile::remove(path + "/Harbdat.mdb");
        QFile::copy(TestEnv::builtProgramDir() + "/Data/Harbdat.mdb", path + "/Harbdat.mdb");
        // QFile::copy carries the permissions of the source over, and tests change this copy with
        // rawExec, so it is made writable.
        QFile(path + "/Harbdat.mdb").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // Restores from the folder with Yes to the question: the run completes, the connection is
    // back and no work copy is left beside the data file.
    void restoreFrom(const QString& path)
    {
        open(path);
        restoreMode();
        // Answers are used in the order the boxes appear: Yes for the replace question, OK for the
        // completion message.
        MsgBoxScript::answer(vbYes);
        MsgBoxScript::answer(vbOK);
        run();
        // A failed check returns from this helper only, not from the test. Callers therefore look
        // at QTest::currentTestFailed() before they go on.
        QCOMPARE(MsgBoxScript::last().prompt, QString("Restore complete."));
        QVERIFY(connectionOpen());
        // The trailing star also catches files SQLite would put beside the work copy, such as one
        // ending in .part-wal.
        QCOMPARE(QDir(gDataPath).entryList({"Harbdat.mdb.part*"}, QDir::Files), QStringList());
    }

private slots:
    // The shared connection is closed before the engine's own statics go away.
    void cleanupTestCase() { CloseSharedDatabase(); }

    void initTestCase() { env = std::make_unique<TestEnv>(); }

    void init()
    {
        // The connection must be closed before the files under it are installed again.
        // UpdateDatabaseSchema comes last, and the check after it makes sure that gDB is open for
        // the test.
        CloseSharedDatabase();
        QVERIFY(env->installShippedDatabases());
        LoadProgramSettings();
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        QVERIFY(connectionOpen());
        // A test that failed half way may have left this set, and the next run would then end
        // without its messages and close the window.
        gBackupFromPrompt = false;
        MsgBoxScript::begin();
    }

    void cleanup()
    {
        MsgBoxScript::end();
        // w is null here when the test itself closed the window and it has been deleted.
        if (w)
            Forms::unload(w);
        // No event loop runs between tests, so pending deleteLater() calls are carried out here.
        // Otherwise an old window could live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void opensInBackupMode()
    {
        open(folder("start"));
        QCOMPARE(w->windowTitle(), QString("Backup/Restore Database"));
        QCOMPARE(w->mode(), QString("Backup"));
        QCOMPARE(w->findChild<QLabel*>("TypeCaption")->text(), QString("Backup Database"));
        QCOMPARE(w->findChild<QLabel*>("ToPath")->text(), env->home() + "/start");
        // Switching the mode relabels the same button buttonBR_0, which is why run() can start
        // either a backup or a restore.
        restoreMode();
        QCOMPARE(w->mode(), QString("Restore"));
        QCOMPARE(w->findChild<QPushButton*>("buttonBR_0")->text(), QString("&Restore"));
    }

    // The marker goes from 'Just Committed' (backed up) to 'Changed Since' (live only) and must be
    // 'Just Committed' again after the restore. In between, a refused second backup must leave the
    // first one as it was.
    void backupThenRestoreBringsTheDataBack()
    {
        // The last commit lies in the shared connection's log alone when the backup starts.
        gDB->Execute("UPDATE tblMailType SET MessageType = 'Just Committed' WHERE ID = 1");
        // Without a log beside the live file, the test would not show that the backup takes in
        // commits that are still only in the log.
        QVERIFY(QFile::exists(live() + "-wal"));
        const QString original = firstTitle();
        const QString bk = folder("Backups");
        // Cleared so that a value found after the run can only come from this backup.
        gLastBackup.clear();
        open(bk);
        MsgBoxScript::answer(vbOK);
        run();
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Backup complete."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
        // The window must survive a completed backup, as the second backup and the restore below
        // use the same one.
        QVERIFY(stays());
        QVERIFY(!gLastBackup.isEmpty());
        QVERIFY(connectionOpen());
        // The backup holds it by itself: a file with a rollback journal, no log beside it.
        QVERIFY(!QFile::exists(bk + "/Harbdat.mdb-wal"));
        // Bytes 18 and 19 of an SQLite header are the write and read format versions: 1 and 1 mean
        // a rollback journal, 2 and 2 a write-ahead log.
        QCOMPARE(bytes(bk + "/Harbdat.mdb").mid(18, 2), QByteArray("\x01\x01"));
        QCOMPARE(rawValue(bk + "/Harbdat.mdb", "SELECT MessageType FROM tblMailType WHERE ID = 1").toString(),
                 QString("Just Committed"));

        // A second backup into the same folder asks first; No changes nothing.
        gDB->Execute("UPDATE tblMailType SET MessageType = 'Changed Since' WHERE ID = 1");
        const QByteArray firstBackup = bytes(bk + "/Harbdat.mdb");
        MsgBoxScript::answer(vbNo);
        run();
        QCOMPARE(MsgBoxScript::last().title, QString("Backup Database"));
        QVERIFY(MsgBoxScript::last().prompt.startsWith("Replace last backup " + bk + "/Harbdat.mdb\n"));
        QCOMPARE(bytes(bk + "/Harbdat.mdb"), firstBackup);

        // A marker value: a restore must leave the record of the last backup alone, which is
        // compared at the end.
        gLastBackup = "kept";
        restoreMode();
        MsgBoxScript::answer(vbYes);
        MsgBoxScript::answer(vbOK);
        run();
        const auto records = MsgBoxScript::records();
        // The four boxes are the backup's completion, the replace question answered No, the
        // restore question and the restore's completion. So records 2 and 3 belong to the restore,
        // and the No brought up no further box.
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[2].title, QString("Restore Database"));
        QCOMPARE(records[2].buttons, int(vbYesNo | vbExclamation));
        QVERIFY(records[2].prompt.startsWith("Replace current database " + live() + "\n"));
        QCOMPARE(records[3].prompt, QString("Restore complete."));
        QVERIFY(connectionOpen());
        QCOMPARE(firstTitle(), original);
        QCOMPARE(gLastBackup, QString("kept"));
        QVERIFY(!QFile::exists(gDataPath + "Harbdat.mdb.part"));
    }

    // A backup made before the indexes on the keys runs search by comes back with them.
    void restoreOfAnOlderBackupGetsTheIndexes()
    {
        const QString bk = shippedBackup("OldBackup");
        // Dropping each index in the table makes the copy look like a backup from before they
        // existed, so finding them in the live file afterwards shows that the restore added them.
        for (const SchemaSql::SearchIndex& i : SchemaSql::kSearchIndexes)
            rawExec(bk + "/Harbdat.mdb", QString("DROP INDEX %1").arg(i.name));
        restoreFrom(bk);
        if (QTest::currentTestFailed())
            return;
        verifySearchIndexesServe(live(), "Alpha");
    }

    // With held false, the restore folds the log into the backup file and the log disappears. With
    // held true, an open reader prevents that, and the log must still be there afterwards.
    void restoreTakesAFileWithItsLog_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("log folded where it lies") << false;
        QTest::newRow("source held open, log copied along") << true;
    }

    void restoreTakesAFileWithItsLog()
    {
        QFETCH(bool, held);
        // A copy taken as a crash leaves it: the file and the log that alone holds its last commit.
        gDB->Execute("UPDATE tblMailType SET MessageType = 'Only In The Log' WHERE ID = 1");
        const QString crashed = folder(held ? "CrashedHeld" : "Crashed");
        for (const QString& part : {QString(), QString("-wal"), QString("-shm")}) {
            QFile::remove(crashed + "/Harbdat.mdb" + part);
            // For "-shm" the condition is true before the copy is tried, so an old one is removed
            // but none is copied. SQLite rebuilds that file from the log.
            QVERIFY(part == "-shm" || QFile::copy(live() + part, crashed + "/Harbdat.mdb" + part));
        }
        // The live data moves on after the copy was taken, so the marker read after the restore
        // must have come from the copy's log.
        gDB->Execute("UPDATE tblMailType SET MessageType = 'Replaced' WHERE ID = 1");
        // Another reader of the backup keeps it from being folded in place.
        DatabasePtr reader = held ? OpenDatabase(crashed + "/Harbdat.mdb", false, true) : nullptr;

        restoreFrom(crashed);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(firstTitle(), QString("Only In The Log"));
        QCOMPARE(gDB->OpenRecordset("SELECT count(*) AS n FROM tblMailType")->Value("n").toInt(), 8);
        QCOMPARE(QFile::exists(crashed + "/Harbdat.mdb-wal"), held);
        // Closing the last connection makes SQLite fold the log into the file and delete it, so
        // the integrity check that follows covers the complete database file.
        CloseSharedDatabase();
        QVERIFY(!QFile::exists(live() + "-wal"));
        QCOMPARE(rawValue(live(), "PRAGMA integrity_check").toString(), QString("ok"));
    }

    // Each row is the full content of a file that will be offered as Harbdat.mdb. The contents are
    // built here from scratch files under home(), and only their bytes are passed on.
    void restoreRefusesWhatIsNotOurDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("not a database at all\n");
        QTest::newRow("empty") << QByteArray();
        // Our own file cut short, as an interrupted copy to a full or removed disk leaves it.
        const QByteArray shipped = bytes(TestEnv::builtProgramDir() + "/Data/Harbdat.mdb");
        QVERIFY(shipped.size() > 8192);
        QTest::newRow("our file cut in half") << shipped.left(shipped.size() / 2);
        // An SQLite header is 100 bytes long, so this row has a valid beginning and no complete
        // first page.
        QTest::newRow("our file's header alone") << shipped.left(100);
        // A sound file whose stored query nests so deep that the program could not start on it.
        const QString deep = env->home() + "/deep.mdb";
        QFile::remove(deep);
        QVERIFY(QFile::copy(TestEnv::builtProgramDir() + "/Data/Harbdat.mdb", deep));
        QFile(deep).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The brackets are balanced, as in ((1=1)) but 20000 deep, and are stored as plain text in
        // a row, so the file itself stays intact and only using the query would go wrong.
        rawExec(deep, "UPDATE MSysQueries SET SQL = 'SELECT * FROM tblSites WHERE " + QString(20000, '(') + "1=1"
                          + QString(20000, ')') + "' WHERE Name = 'qryCategories'");
        QTest::newRow("stored query nested too deep") << bytes(deep);
        const QString foreign = env->home() + "/foreign.db";
        QFile::remove(foreign);
        {
            // Creates the file empty. SQLite accepts an empty file as a new database, and rawExec
            // then fills it with a table this program does not know.
            QFile f(foreign);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        rawExec(foreign, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('another program')");
        QTest::newRow("another program's database") << bytes(foreign);
    }
    void restoreRefusesWhatIsNotOurDatabase()
    {
        QFETCH(QByteArray, content);
        const QString bad = folder("Bad");
        QFile f(bad + "/Harbdat.mdb");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const QByteArray before = bytes(live());
        // Keeping a second reference lets the test see that gDB is still the same object, so it
        // was not closed and replaced by a new one. It also keeps the old address from being
        // reused.
        std::shared_ptr<Database> connection = gDB;
        open(bad);
        restoreMode();
        MsgBoxScript::answer(vbOK);
        run();
        // The single box is the refusal itself, so the file was turned down before the question
        // about replacing the current database.
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().title, QString("Restore Database"));
        QVERIFY(MsgBoxScript::last().prompt.contains(bad + "/Harbdat.mdb"));
        QVERIFY(MsgBoxScript::last().prompt.contains("Your current database has not been changed."));
        QCOMPARE(gDB, connection);
        QVERIFY(connectionOpen());
        QCOMPARE(bytes(live()), before);
        QCOMPARE(bytes(bad + "/Harbdat.mdb"), content);
        // Hidden files are listed too, so that neither a log nor a work copy can be left in the
        // source folder unnoticed.
        QCOMPARE(QDir(bad).entryList(QDir::Files | QDir::Hidden), QStringList{"Harbdat.mdb"});
    }

    // The check reads no row, only what the program relies on, and leaves whatever file it is
    // given byte for byte as it was, with nothing made beside it.
    void checkLeavesTheFileAsItLies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ours");
        QTest::newRow("ours") << "ours" << true;
        QTest::newRow("ours, its last commits in a log beside it") << "ours with log" << true;
        QTest::newRow("ours, a field missing") << "no field" << false;
        QTest::newRow("ours, a stored query missing") << "no query" << false;
        QTest::newRow("another program's file") << "foreign" << false;
        QTest::newRow("another program's file, asking for a log") << "foreign wal" << false;
        QTest::newRow("another program's file with a log beside it") << "foreign with log" << false;
    }
    void checkLeavesTheFileAsItLies()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ours);
        // The row's name becomes a folder name, with each character other than a letter, digit or
        // underscore replaced: "ours, a field missing" gives "ours__a_field_missing".
        const QString dir = folder("Checked/" + QString(QTest::currentDataTag()).replace(QRegularExpression("\\W"), "_"));
        const QString file = dir + "/Harbdat.mdb";
        for (const QString& part : {QString(), QString("-wal"), QString("-shm"), QString("-journal")})
            QFile::remove(file + part);
        sqlite3* holder = nullptr;   // keeps a log from being folded in when it must stay beside the file
        if (kind.startsWith("foreign")) {
            QVERIFY(sqlite3_open(file.toUtf8().constData(), &holder) == SQLITE_OK);
            // Only the plain "foreign" kind gets a rollback journal. The other two are marked for
            // a write-ahead log, which SQLite would normally create beside the file even for
            // reading.
            const char* mode = kind == "foreign" ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = WAL";
            QVERIFY(sqlite3_exec(holder, mode, nullptr, nullptr, nullptr) == SQLITE_OK);
            QVERIFY(sqlite3_exec(holder, "PRAGMA wal_autocheckpoint = 0; CREATE TABLE notes (body TEXT); "
                                         "INSERT INTO notes VALUES ('kept')", nullptr, nullptr, nullptr) == SQLITE_OK);
            // Closing the only connection folds the log in and removes it, leaving for "foreign
            // wal" a lone file whose header still asks for a log. For "foreign with log" the
            // connection stays open, so the log stays too.
            if (kind != "foreign with log") {
                sqlite3_close(holder);
                holder = nullptr;
            }
        } else if (kind == "ours with log") {
            gDB->Execute("UPDATE tblMailType SET MessageType = 'In The Log' WHERE ID = 1");
            // The shared connection stays open while its files are copied, so the commit is still
            // in the log; the size check below confirms that the copied log is not empty.
            for (const QString& part : {QString(), QString("-wal")})
                QVERIFY(QFile::copy(live() + part, file + part));
            QVERIFY(QFileInfo(file + "-wal").size() > 0);
        } else {
            QVERIFY(QFile::copy(TestEnv::builtProgramDir() + "/Data/Harbdat.mdb", file));
            QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            if (kind == "no field")
                rawExec(file, "ALTER TABLE tblLinkList DROP COLUMN Exported");
            else if (kind == "no query")
                rawExec(file, "DELETE FROM MSysQueries WHERE Name = 'qryLinkListView'");
        }
        // One line per file with its name and hash, sorted by name. Comparing two such lists
        // reveals changed content as well as added or removed files.
        const auto snapshot = [&] {
            QStringList out;
            for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                out << f.fileName() + " " + QCryptographicHash::hash(bytes(f.filePath()), QCryptographicHash::Sha1).toHex();
            return out;
        };
        const QStringList before = snapshot();
        QCOMPARE(frmBackupRestore::IsHarbinvaleDatabase(file), ours);
        QCOMPARE(snapshot(), before);
        if (holder) {
            // The other program's log still holds its commit, and its file still opens for it.
            QCOMPARE(rawValue(file, "SELECT body FROM notes").toString(), QString("kept"));
            // Closed only after the second snapshot, because this close may fold the log in and so
            // change the files being compared.
            sqlite3_close(holder);
        }
    }

    void refusalsBeforeAnythingCloses_data()
    {
        // The path column holds keywords, not paths: "data" is the data folder, "link" a symbolic
        // link to it and "empty" a folder without a backup. The test turns them into real paths.
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("backup into the data folder") << true << "data" << "You cannot backup from the same directory.  Please select another destination path.";
        QTest::newRow("backup through a link") << true << "link" << "You cannot backup from the same directory.  Please select another destination path.";
        QTest::newRow("restore from the data folder") << false << "data" << "You cannot restore to the same directory.  Please select another source path.";
        QTest::newRow("restore without a backup") << false << "empty" << "Could not locate the Active database.";
    }
    void refusalsBeforeAnythingCloses()
    {
        QFETCH(bool, backup);
        QFETCH(QString, path);
        QFETCH(QString, message);
        QString chosen = gDataPath;
        if (path == "link") {
            // The link's path differs from the data folder's although both lead to the same place,
            // so comparing the path texts alone would not catch it.
            chosen = env->home() + "/DataLink";
            QFile::remove(chosen);
            QVERIFY(QFile::link(env->dataDir(), chosen));
        } else if (path == "empty") {
            chosen = folder("Empty");
        }
        std::shared_ptr<Database> connection = gDB;
        open(chosen);
        if (!backup)
            restoreMode();
        MsgBoxScript::answer(vbOK);
        run();
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, message);
        // The same connection object as before the run shows that the refusal came before the
        // database was closed.
        QCOMPARE(gDB, connection);
        QVERIFY(stays());
    }

    void failedCopyReopensAndCancelCloses()
    {
        // A folder in the place of the backup file makes the copy fail.
        const QString bk = folder("Blocked");
        QVERIFY(QDir().mkpath(bk + "/Harbdat.mdb"));
        gLastBackup = "before";
        open(bk);
        MsgBoxScript::answer(vbCancel);
        run();
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().buttons, int(vbRetryCancel | vbCritical));
        QVERIFY(MsgBoxScript::last().prompt.contains("Number: "));
        // Cancel ends the run by closing the window, yet the program needs its connection back,
        // and a failed backup must not count as the last one.
        QVERIFY(waitGone());
        QVERIFY(connectionOpen());
        QCOMPARE(gLastBackup, QString("before"));
    }

    // The disk refuses the rest of the copy: the data file stays as it was and in use, nothing of
    // the copy is left beside it, and the same backup restores once the disk has room.
    void restoreWhoseCopyFailsKeepsTheData_data()
    {
        QTest::addColumn<int>("retries");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Retry, then Cancel") << 1;
    }
    void restoreWhoseCopyFailsKeepsTheData()
    {
        QFETCH(int, retries);
        // Each row gets its own folder, Grown0 or Grown1, holding a backup with about 4 MB of
        // extra content.
        const QString bk = shippedBackup(QString("Grown%1").arg(retries));
        // A backup grown well past the data file, so that only its copy meets the limit.
        rawExec(bk + "/Harbdat.mdb", "UPDATE tblMailType SET MessageType = 'From The Backup' WHERE ID = 1; "
                                     "CREATE TABLE Keepsakes (Body BLOB); INSERT INTO Keepsakes VALUES (zeroblob(4000000))");
        gDB->Execute("UPDATE tblMailType SET MessageType = 'Current Data' WHERE ID = 1");
        gLastBackup = "before";
        open(bk);
        restoreMode();
        MsgBoxScript::answer(vbYes);
        for (int i = 0; i < retries; ++i)
            MsgBoxScript::answer(vbRetry);
        MsgBoxScript::answer(vbCancel);
        {
            // The limit is the live file's size plus 2 MB (2 << 20 is 2097152 bytes). Work within
            // the present size still fits, while the copy of the grown backup runs into it. The
            // block ends the limit before the second restore.
            FileSizeLimit limit(QFileInfo(live()).size() + (2 << 20));
            run();
        }
        const auto records = MsgBoxScript::records();
        // One replace question plus one error box per attempt: Cancel at once gives 2 boxes, and
        // one Retry followed by Cancel gives 3.
        QCOMPARE(records.size(), 2 + retries);
        QVERIFY(records[0].prompt.startsWith("Replace current database " + live() + "\n"));
        for (int i = 1; i < records.size(); ++i) {
            QCOMPARE(records[i].buttons, int(vbRetryCancel | vbCritical));
            QVERIFY2(records[i].prompt.startsWith("Path/File access error: "), qPrintable(records[i].prompt));
            QVERIFY(records[i].prompt.endsWith("Number: 75"));
        }
        QVERIFY(waitGone());
        QVERIFY(connectionOpen());
        QCOMPARE(firstTitle(), QString("Current Data"));
        QCOMPARE(gLastBackup, QString("before"));
        QCOMPARE(QDir(gDataPath).entryList({"Harbdat.mdb.part*"}, QDir::Files), QStringList());

        // The first run has closed its window, so restoreFrom opens a new one and completes with
        // the same backup, now that the limit is gone.
        MsgBoxScript::clearRecords();
        restoreFrom(bk);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(firstTitle(), QString("From The Backup"));
    }

    void fromPromptRunEndsSilently()
    {
        RegisterIoWindows();
        QVERIFY(Services().showBackupRestore);
        gBackupFromPrompt = true;
        gLastBackup.clear();
        const QString bk = folder("Prompted");
        bool seen = false;
        // showBackupRestore() blocks in the modal window's own event loop, so the steps must be
        // queued beforehand and run from there. Capturing by reference works because the call
        // returns only after the window has closed.
        QTimer::singleShot(0, [&] {
            w = qobject_cast<frmBackupRestore*>(QApplication::activeModalWidget());
            seen = w != nullptr;
            if (!w)
                return;
            QCOMPARE(w->mode(), QString("Backup"));
            w->setFolder(bk);
            run();
        });
        Services().showBackupRestore();
        // Fails if the timer found no such modal window, in which case the checks inside the
        // lambda were never made.
        QVERIFY(seen);
        // No answer was queued, and none may be needed: a run started from the prompt shows no
        // completion message and closes the window itself.
        QCOMPARE(MsgBoxScript::count(), 0);
        QVERIFY(waitGone());
        QVERIFY(!gBackupFromPrompt);
        QVERIFY(!gLastBackup.isEmpty());
        QVERIFY(QFile::exists(bk + "/Harbdat.mdb"));
    }

    // Every way of closing without a run unloads the window and clears the flag, so the next
    // opening is the one loaded window.
    void closingAfterPromptWithoutRunClearsFlag_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "Close";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Esc") << "Esc";
    }
    void closingAfterPromptWithoutRunClearsFlag()
    {
        QFETCH(QString, how);
        gBackupFromPrompt = true;
        // A second pointer to this window, because w is pointed at a new one further down.
        QPointer<frmBackupRestore> first = open(folder("Unused"));
        if (how == "close box")
            w->close();
        else if (how == "Esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::mouseClick(w->findChild<QPushButton*>("buttonBR_1"), Qt::LeftButton);
        QVERIFY(waitGone());
        // waitGone() is already satisfied by the unloading; this goes on processing events until
        // the window object is really deleted.
        QTRY_VERIFY(first.isNull());
        QVERIFY(!gBackupFromPrompt);
        QVERIFY(!QFile::exists(env->home() + "/Unused/Harbdat.mdb"));

        open(folder("Unused"));
        int windows = 0;
        // Each comparison adds 0 or 1, so the sum is the number of loaded backup windows.
        for (QWidget* loaded : Forms::loaded())
            windows += loaded->objectName() == "frmBackupRestore";
        QCOMPARE(windows, 1);
    }

    // A free-space query that fails has said why: the backup stops there, without the
    // not-enough-space message for a shortage that was never measured.
    void failedSpaceQueryStopsTheBackup_data()
    {
        QTest::addColumn<bool>("earlierBackup");
        QTest::newRow("first backup") << false;
        QTest::newRow("replacing a backup") << true;
    }
    void failedSpaceQueryStopsTheBackup()
    {
        QFETCH(bool, earlierBackup);
        const QString bk = folder(earlierBackup ? "Unreachable2" : "Unreachable1");
        const QByteArray old = "the backup of last week";
        if (earlierBackup) {
            QFile f(bk + "/Harbdat.mdb");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        gLastBackup = QStringLiteral("unchanged");
        // Replaces the real free-space query with one that reports only an error and no measured
        // amount.
        SetDiskFreeQuery([](const QString&) {
            DiskFree d;
            d.error = QStringLiteral("Device unavailable");
            return d;
        });
        open(bk);
        MsgBoxScript::answer(vbOK);
        run();
        // Put back before the checks, since a failed check returns at once and would leave the
        // substitute in place for later tests.
        SetDiskFreeQuery(nullptr);
        // The error box is the only one, even with an earlier backup in the folder, so the run
        // stopped without asking whether to replace it.
        QCOMPARE(MsgBoxScript::count(), 1);
        QVERIFY2(MsgBoxScript::last().prompt.startsWith("Device unavailable\n\nError determining disk space free for drive "),
                 qPrintable(MsgBoxScript::last().prompt));
        QCOMPARE(gLastBackup, QStringLiteral("unchanged"));
        // In the first row there was no earlier file, and bytes() gives an empty array for a
        // missing one. In the second, the old content must be untouched.
        QCOMPARE(bytes(bk + "/Harbdat.mdb"), earlierBackup ? old : QByteArray());
        QVERIFY(stays());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
