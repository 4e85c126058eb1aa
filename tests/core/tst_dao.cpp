/*
 * Runs the data layer against a real database file: searching, changing the schema, upgrading,
 * copying sites, compacting, repairing and failing. init closes the shared connection and sets up
 * the shipped file before each test; most tests then call UpdateDatabaseSchema, after which gDB is
 * the open database. Results are checked twice over, through the program's own objects and through
 * rawValue, which asks the file directly. Where an error window is expected, a ModalWatcher has to
 * exist before the call that opens it, and the expected log number is announced at the start.
 */
#include "ModalAnswers.h"
#include "TestEnv.h"
#include "../jet/JetFixture.h"
#include "SearchIndexes.h"
#include "core/SchemaSql.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modReferenceData.h"
#include "core/Services.h"
#include "platform/jet/Jet.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

class TestDao : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Path of the database file that the current test works on, set anew by init.
    QString live;

    // The password written here is the one that passwordRecovery sets on the file; the two must
    // stay equal, or OpenDB has nothing that fits.
    void writeConfig()
    {
        QFile cfg(env->home() + "/Harbinvale.cfg");
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Configuration]\nLegacyDatabasePassword=hz7Rk2Qp\n");
    }
    // Hands back a watcher that the caller must delete. It works while the tested call is blocked,
    // because a modal window runs an event loop of its own in which the watcher's timer fires. A
    // window without this button is recorded but stays open.
    static void closeErrorWindows(ModalWatcher*& w)
    {
        w = new ModalWatcher([](QWidget* m) {
            if (auto* ok = m->findChild<QPushButton*>("errorButton_0")) QTest::mouseClick(ok, Qt::LeftButton);
        });
    }
    // Every query as "name=text", sorted so that two lists compare equal whatever order the
    // collection gives.
    QStringList queryTexts(const DatabasePtr& db)
    {
        QStringList out;
        for (const QueryDefPtr& q : db->QueryDefs())
            out << q->Name() + "=" + q->SQL();
        out.sort();
        return out;
    }

    // The file's indexes on the keys runs search by serve the site's searches.
    static void verifySearchIndexes(const QString& path) { verifySearchIndexesServe(path, "Alpha"); }
    // Indexes that are not there are passed over, so this works on a file of either layout.
    static void dropSearchIndexes(const QString& path)
    {
        for (const SchemaSql::SearchIndex& i : SchemaSql::kSearchIndexes)
            rawExec(path, QString("DROP INDEX IF EXISTS %1").arg(i.name));
    }

private slots:
    void initTestCase()
    {
        // The environment has to exist before writeConfig, which writes into its home folder.
        env = std::make_unique<TestEnv>();
        SetAppTitle("Harbinvale Zel");
        writeConfig();
    }
    void init()
    {
        // The connection must be closed before the file is set up again; it would otherwise go on
        // using the file of the test before.
        CloseSharedDatabase();
        live = shippedHarbdat(*env);
        gDataPath = env->dataDir() + "/";
        MsgBoxScript::begin();
    }
    // Qt also calls cleanup after a failed test, so a check that returned early does not leave the
    // shared database open.
    void cleanup() { CloseSharedDatabase(); }

    void searchRestoresPosition()
    {
        DatabasePtr db = OpenDatabase(live);
        addSite(db, "Alpha");
        const int a = addLink(db, "Alpha", "first");
        const int b = addLink(db, "Alpha", "second");
        const int c = addLink(db, "Alpha", "third");
        clsDAO dao;
        RecordsetPtr rs = dao.OpenTable(db, "tblLinkList");
        RecordsetPtr empty = db->OpenRecordset("SELECT * FROM tblLinkList WHERE ID < 0");
        QVERIFY(!dao.Search(empty, "ID=1"));
        // An empty criterion answers False instead of matching the first record.
        QVERIFY(!dao.Search(rs, ""));   // no criteria, no search

        rs->MoveFirst();
        rs->MoveNext();   // on b
        // With the third argument true the search tells whether a match exists and puts the
        // position back: it finds c while the record set stays on b. Without it, the next search
        // moves to a.
        QVERIFY(dao.Search(rs, "ID=" + QString::number(c), true));
        QCOMPARE(rs->Value("ID").toInt(), b);
        QVERIFY(dao.Search(rs, "ID=" + QString::number(a)));
        QCOMPARE(rs->Value("ID").toInt(), a);
        // The quotes inside the title have to be escaped to give a valid criterion. A search
        // without a match leaves the position where it was, on a, and shows no message.
        QVERIFY(!dao.Search(rs, "Title=" + QuoteCriteria("no \"such\" link")));
        QCOMPARE(rs->Value("ID").toInt(), a);
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    void addFieldAndQueries()
    {
        ExpectErrorLogRecord(3265);   // the query that is not there
        DatabasePtr db = OpenDatabase(live);
        clsDAO dao;
        QVERIFY(dao.AddField(db, "tblSites", "Extra", dbText, 30));
        FieldDefPtr f = db->TableDefs("tblSites")->Fields("Extra");
        QCOMPARE(f->Size(), 30);
        QVERIFY(f->AllowZeroLength());
        // A field that exists counts as success, and its size of 30 stays although 60 is asked
        // for. Callers can therefore add a field without testing for it first.
        QVERIFY(dao.AddField(db, "tblSites", "Extra", dbText, 60));   // exists: unchanged
        QCOMPARE(db->TableDefs("tblSites")->Fields("Extra")->Size(), 30);
        // Storing an empty text shows that zero length is really accepted, beyond what the
        // property says.
        db->Execute("INSERT INTO tblSites (SiteID, Extra) VALUES (\"Z\", \"\")");

        // The answer 2 means that a query of that name existed, found without regard to case, and
        // 1 means that it was created.
        QCOMPARE(dao.AppendQuery(db, "QRYCOPYLINKS", "SELECT 1"), qint16(2));
        QCOMPARE(dao.AppendQuery(db, "qryBrandNew", "SELECT tblSites.SiteID FROM tblSites"), qint16(1));
        QCOMPARE(db->QueryDefs("qryBrandNew")->SQL(), QString("SELECT tblSites.SiteID FROM tblSites"));

        const QString before = db->QueryDefs("qryLinkList")->SQL();
        // The third argument is a marker: if the query's text already contains it, the query
        // counts as current and stays as it is, still with True. In the second call the marker is
        // missing, so the text is replaced.
        QVERIFY(dao.UpdateQuery(db, "qryLinkList", "tblCategory.Category", "SELECT 2"));
        QCOMPARE(db->QueryDefs("qryLinkList")->SQL(), before);
        QVERIFY(dao.UpdateQuery(db, "qryBrandNew", "no marker here", "SELECT tblSites.HomePage\r\nFROM tblSites"));
        QCOMPARE(db->QueryDefs("qryBrandNew")->SQL(), QString("SELECT tblSites.HomePage\r\nFROM tblSites"));

        // a missing query shows the error window and answers False
        ModalWatcher* w = nullptr;
        closeErrorWindows(w);
        QVERIFY(!dao.UpdateQuery(db, "qryMissing", "x", "SELECT 1"));
        QCOMPARE(w->seen, QStringList{"frmErrorMessage"});
        delete w;
    }

    void passwordRecovery()
    {
        {
            // The password is set over an exclusive connection, which must be closed again before
            // the file can be opened in any other way.
            DatabasePtr db = OpenDatabase(live, true);
            db->NewPassword(QString(), "hz7Rk2Qp");
            db->Close();
        }
        // Proves that the password is in force: a plain opening now fails, so OpenDB's success
        // below cannot come from an unprotected file.
        QCOMPARE(errorOf([&] { OpenDatabase(live); }), 3031);
        clsDAO dao;
        DatabasePtr db = dao.OpenDB(live);
        QVERIFY(db);
        // The opening that gets past the password is exclusive; it has to be closed before the
        // next one, which is shared.
        QVERIFY(db->Exclusive());
        db->Close();
        DatabasePtr again = dao.OpenDB(live);
        QVERIFY(again && !again->Exclusive());
    }

    void upgradeOldLayout()
    {
        // An old file: no IPAddress fields, old query texts, no qryCopyLinks or qryUpdateCat, no row 19,
        // no indexes on the keys runs search by.
        dropSearchIndexes(live);
        rawExec(live, "ALTER TABLE tblSites DROP COLUMN IPAddress");
        rawExec(live, "ALTER TABLE tblLinkList DROP COLUMN IPAddress");
        rawExec(live, "DELETE FROM tblTagList WHERE ID = 19");
        {
            // The old texts are written through the program's own objects, and the database is
            // closed before the raw statements below change the same file.
            DatabasePtr db = OpenDatabase(live);
            db->QueryDefs("qryLinkList")->setSQL("SELECT tblLinkList.* FROM tblLinkList");
            db->QueryDefs("qryTestLinks")->setSQL("SELECT tblLinkList.* FROM tblLinkList WHERE tblLinkList.TestQueue = True");
            db->QueryDefs("qrySendEmail")->setSQL("SELECT tblLinkList.* FROM tblLinkList");
            db->QueryDefs("qryLinkListView")->setSQL("SELECT tblLinkList.Title FROM tblLinkList");
            db->Close();
        }
        rawExec(live, "DELETE FROM MSysQueries WHERE Name IN ('qryCopyLinks', 'qryUpdateCat')");
        // The raw statement has to use the stored spelling "qrycopySite", because SQLite compares
        // text by case; QueryDefs below finds the same query as "qryCopySite".
        rawExec(live, "UPDATE MSysQueries SET SQL = 'SELECT tblSites.SiteID FROM tblSites' WHERE Name = 'qrycopySite'");

        clsDAO dao;
        UpdateDatabaseSchema(dao);
        QVERIFY(gDB && gDB->IsOpen());
        QCOMPARE(MsgBoxScript::count(), 0);
        for (const QString table : {"tblSites", "tblLinkList"}) {
            FieldDefPtr f = gDB->TableDefs(table)->Fields("IPAddress");
            QCOMPARE(f->Type(), int(dbText));
            QCOMPARE(f->Size(), 25);
            QVERIFY(f->AllowZeroLength());
        }
        QCOMPARE(gDB->QueryDefs("qryLinkList")->SQL(), SchemaSql::qryLinkList());
        QCOMPARE(gDB->QueryDefs("qryTestLinks")->SQL(), SchemaSql::qryTestLinks());
        QCOMPARE(gDB->QueryDefs("qrySendEmail")->SQL(), SchemaSql::qrySendEmail());
        QCOMPARE(gDB->QueryDefs("qryLinkListView")->SQL(), SchemaSql::qryLinkListView());
        QCOMPARE(gDB->QueryDefs("qryCopySite")->SQL(), SchemaSql::qrycopySite());
        QCOMPARE(gDB->QueryDefs("qryCopyLinks")->SQL(), SchemaSql::qryCopyLinks());
        QCOMPARE(gDB->QueryDefs("qryUpdateCat")->SQL(), SchemaSql::qryUpdateCat());
        QCOMPARE(rawValue(live, "SELECT COUNT(*) FROM tblTagList WHERE ID = 19").toInt(), 1);
        QCOMPARE(rawValue(live, "SELECT FieldTag FROM tblTagList WHERE ID = 19").toString(), QString("<<RecipCategory>>"));
        verifySearchIndexes(live);

        // a second run changes nothing
        const QStringList texts = queryTexts(gDB);
        // The texts of all tables and indexes in one string. If the second upgrade made or rebuilt
        // anything in another form, this would differ.
        const QString schema = rawValue(live, "SELECT group_concat(sql, ';') FROM sqlite_master").toString();
        const int tags = rawValue(live, "SELECT COUNT(*) FROM tblTagList").toInt();
        UpdateDatabaseSchema(dao);
        QCOMPARE(queryTexts(gDB), texts);
        QCOMPARE(rawValue(live, "SELECT group_concat(sql, ';') FROM sqlite_master").toString(), schema);
        QCOMPARE(rawValue(live, "SELECT COUNT(*) FROM tblTagList").toInt(), tags);
    }

    // Debian's sqlite3 tool, a process of its own, on the file the program holds open: its
    // output, the test failing when the tool reports an error.
    static QString sqliteTool(const QString& path, const QString& sql)
    {
        const QString tool = QStandardPaths::findExecutable("sqlite3");
        if (tool.isEmpty()) {
            // QFAIL contains a plain return, which a function that returns a value cannot use, so
            // the failure is recorded with qFail and an empty text goes back.
            QTest::qFail("the sqlite3 tool is not installed (scripts/install-deps.sh)", __FILE__, __LINE__);
            return QString();
        }
        QProcess p;
        // With -bail the tool stops at the first failing statement, and -batch keeps it from
        // acting as an interactive session.
        p.start(tool, {"-bail", "-batch", path});
        // The program has the file open too, so the tool is told to wait up to five seconds for a
        // lock. Closing the channel afterwards ends its input and lets it exit.
        p.write((".timeout 5000\n" + sql + "\n").toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(30000)) {
            QTest::qFail("the sqlite3 tool did not finish", __FILE__, __LINE__);
            return QString();
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() != 0 || !err.isEmpty())
            QTest::qFail(qPrintable("sqlite3: " + err), __FILE__, __LINE__);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QStringList linksOf(const QString& site)
    {
        QueryDefPtr q = gDB->QueryDefs("qryLinkList");
        q->setParameter("Site", site);
        // The limits -1 and 99 are wide enough for the statuses these tests use, so the site alone
        // decides which links come back.
        q->setParameter("StatusLow", -1);
        q->setParameter("StatusHigh", 99);
        QStringList out;
        for (RecordsetPtr rs = q->OpenRecordset(dbOpenDynaset, "Title"); !rs->Eof(); rs->MoveNext())
            out << rs->Value("Title").toString() + "|" + rs->Value("SiteName").toString() + "|" + rs->Value("Category").toString();
        return out;
    }
    QStringList categoriesOf(const QString& site)
    {
        QueryDefPtr q = gDB->QueryDefs("qryCategories");
        q->setParameter("Site", site);
        QStringList out;
        for (RecordsetPtr rs = q->OpenRecordset(dbOpenDynaset); !rs->Eof(); rs->MoveNext())
            out << rs->Value("Category").toString();
        return out;
    }

    // A file whose indexes an earlier version ordered by the program's own collation is given
    // indexes of SQLite's own at the upgrade; then the sqlite3 tool checks, counts and writes it
    // while the program holds it, and the program finds what the tool wrote as it finds its own.
    void theSqliteToolWorksOnTheUpgradedFile()
    {
        dropSearchIndexes(live);
        // The collation belongs to the program, and another SQLite process does not know it. Such
        // a process can neither check these indexes nor write to their tables, which is why the
        // upgrade has to replace them.
        for (const SchemaSql::SearchIndex& i : SchemaSql::kSearchIndexes)
            rawExec(live, QString("CREATE INDEX \"%1\" ON \"%2\" (\"%3\" COLLATE JETTEXT)").arg(i.name, i.table, i.field));
        {
            DatabasePtr db = OpenDatabase(live);
            for (const QString site : {"Alpha", "Ärger", "Kelvin"})
                addSite(db, site);
            addCategory(db, "alpha", "News");
            addLink(db, "Alpha", "a1");
            addLink(db, "ALPHA", "a2");
            addLink(db, "ärger", "u1");
            addLink(db, "ÄRGER", "u2");
            addLink(db, "Arger", "plain");
            addLink(db, "\u212Aelvin", "k1");   // the Kelvin sign
            db->Close();
        }
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        QVERIFY(gDB && gDB->IsOpen());
        QCOMPARE(MsgBoxScript::count(), 0);
        verifySearchIndexes(live);
        // In LIKE an underscore matches any character, so it is escaped to look for the literal
        // "jet_". No index or table may still name something that just the program defines.
        QCOMPARE(rawValue(live, "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%JETTEXT%' OR sql LIKE '%jet\\_%' ESCAPE '\\'").toInt(), 0);

        const QStringList alpha = linksOf("Alpha");
        QCOMPARE(alpha, QStringList({"a1|Alpha|", "a2|ALPHA|"}));
        // Case is ignored beyond ASCII as well: "ärger" and "ÄRGER" are one site, but "Arger"
        // without the dots is another and its link is missing here. The Kelvin sign below counts
        // as the letter k.
        QCOMPARE(linksOf("ÄRGER"), QStringList({"u1|ärger|", "u2|ÄRGER|"}));
        QCOMPARE(linksOf("kelvin"), QStringList({"k1|\u212Aelvin|"}));
        QCOMPARE(categoriesOf("ALPHA"), QStringList({"News"}));

        QCOMPARE(sqliteTool(live, "PRAGMA integrity_check;"), QString("ok"));
        for (const QString& table : sqliteTool(live, "SELECT name FROM sqlite_schema WHERE type = 'table';").split('\n')) {
            const QString count = sqliteTool(live, QString("SELECT count(*) FROM \"%1\";").arg(table));
            QVERIFY2(!count.isEmpty() && count.toLongLong() >= 0, qPrintable(table));
        }
        // The link t1 takes its category from last_insert_rowid, so its insert must directly
        // follow that of the category. The site is spelt in different cases on purpose, since the
        // program has to join the rows all the same.
        sqliteTool(live, "INSERT INTO tblSites (SiteID, SiteName) VALUES ('Tool Site', 'Written by the tool');"
                         "INSERT INTO tblCategory (SiteID, Category) VALUES ('TOOL SITE', 'Tools');"
                         "INSERT INTO tblLinkList (SiteName, Title, CategoryID) VALUES "
                         "('tool site', 't1', last_insert_rowid()), ('Tool Site', 't2', NULL), ('ALPHA', 'a3', NULL);"
                         "PRAGMA integrity_check;");
        QCOMPARE(sqliteTool(live, "PRAGMA integrity_check;"), QString("ok"));

        RecordsetPtr sites = gDB->OpenRecordset("SELECT SiteName FROM tblSites WHERE SiteID = 'TOOL site'");
        QVERIFY(!sites->Eof());
        QCOMPARE(sites->Value("SiteName").toString(), QString("Written by the tool"));
        QCOMPARE(linksOf("Tool Site"), QStringList({"t1|tool site|Tools", "t2|Tool Site|"}));
        QCOMPARE(categoriesOf("tool SITE"), QStringList({"Tools"}));
        // The links found before the tool wrote are still found, with the new one after them.
        QCOMPARE(linksOf("alpha"), alpha + QStringList({"a3|ALPHA|"}));
    }

    void copySiteAndLinks()
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        addSite(gDB, "Alpha");
        gDB->Execute("UPDATE tblSites SET HomePage = \"http://alpha.example\", IPAddress = \"10.0.0.1\" WHERE SiteID = \"Alpha\"");
        addLink(gDB, "Alpha", "one", 2);
        addLink(gDB, "Alpha", "two", 3);
        // The two copies are separate queries: the first makes the new site, the second gives it
        // the links. The links' query has its own parameter names.
        QueryDefPtr site = gDB->QueryDefs("qryCopySite");
        site->setParameter("SiteId", "alpha");   // names match without regard to case
        site->setParameter("NewSiteID", "Beta");
        site->Execute();
        QueryDefPtr links = gDB->QueryDefs("qryCopyLinks");
        links->setParameter("SiteName", "Alpha");
        links->setParameter("NewSiteName", "Beta");
        links->Execute();
        QCOMPARE(rawValue(live, "SELECT HomePage || '|' || IPAddress FROM tblSites WHERE SiteID = 'Beta'").toString(), QString("http://alpha.example|10.0.0.1"));
        // The rows are sorted in the inner query because group_concat takes them as they come.
        // "one2,two3" shows that each link kept its status.
        QCOMPARE(rawValue(live, "SELECT group_concat(Title || Status, ',') FROM (SELECT * FROM tblLinkList WHERE SiteName = 'Beta' ORDER BY Title)").toString(), QString("one2,two3"));
    }

    void messageTypesAndClearResults()
    {
        ExpectErrorLogRecord(9);   // the row outside 1..8
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        // Emptied first, so that the eight names below can come from this load alone.
        gMessageTypeNames.clear();
        gMessageTypeIsOffer.clear();
        LoadMessageTypes();
        QCOMPARE(gMessageTypeNames.size(), 8);
        QCOMPARE(gMessageTypeNames[0], rawValue(live, "SELECT MessageType FROM tblMailType WHERE ID = 1").toString());
        QVERIFY(gMessageTypeIsOffer.contains(true));

        // a renamed type shows on the next load; a row outside 1..8 stops the loading with a window
        rawExec(live, "UPDATE tblMailType SET MessageType = 'Renamed' WHERE ID = 2");
        LoadMessageTypes();
        // The lists count from 0 and the table's IDs from 1, so ID 2 is found at index 1.
        QCOMPARE(gMessageTypeNames[1], QString("Renamed"));
        const QString sixth = gMessageTypeNames[5];
        // With ID 0 this row is read first and stops the load. The new name of row 6 then stays
        // unread, and index 5 keeps its earlier value.
        rawExec(live, "UPDATE tblMailType SET ID = 0 WHERE ID = 1");   // met first
        rawExec(live, "UPDATE tblMailType SET MessageType = 'Later' WHERE ID = 6");
        ModalWatcher* w = nullptr;
        closeErrorWindows(w);
        LoadMessageTypes();
        QCOMPARE(w->seen.size(), 1);
        delete w;
        QCOMPARE(gMessageTypeNames[5], sixth);   // rows after the bad one are not read

        addSite(gDB, "Alpha");
        // The last two arguments are field names and their values as they stand in the SQL. Both
        // links begin with Results at 64; ClearResults is to clear just the one in the test queue
        // of the current site.
        const int id = addLink(gDB, "Alpha", "queued", 2, "TestQueue, Results", "True, 64");
        const int other = addLink(gDB, "Alpha", "idle", 2, "TestQueue, Results", "False, 64");
        gCurrentSite = "Alpha";
        ClearResults();
        QCOMPARE(rawValue(live, QString("SELECT Results FROM tblLinkList WHERE ID = %1").arg(id)).toInt(), 0);
        QCOMPARE(rawValue(live, QString("SELECT Results FROM tblLinkList WHERE ID = %1").arg(other)).toInt(), 64);
    }

    // What a copy of the data file alone, made while the program stays open, holds of a site.
    int sitesInCopy(const QString& siteId)
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath("Harbdat.mdb");
        // A failed copy gives -1, which differs from both counts the tests expect and so cannot
        // pass for "not there yet".
        if (!QFile::copy(live, copy))
            return -1;
        return rawValue(copy, "SELECT count(*) FROM tblSites WHERE SiteID = '" + siteId + "'").toInt();
    }

    // The program waiting for the user: its event loop sleeps until something happens.
    static void waitForUser(int ms)
    {
        // A plain sleep would not do: work that the program puts off until it is idle needs a
        // running event loop.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void dataFileAloneHoldsFinishedCommands()
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        QVERIFY(gDB);
        waitForUser(50);
        // A finished command: once the program waits for the user, the file alone holds it.
        addSite(gDB, "Folded");
        // No event loop has run since the command, so the data file by itself does not hold the
        // row yet. This shows that the later count of 1 comes from the idle time.
        QCOMPARE(sitesInCopy("Folded"), 0);   // the commit is in the log
        waitForUser(1500);
        QCOMPARE(sitesInCopy("Folded"), 1);
        QVERIFY(QFile::exists(live + "-wal"));   // the connection is still open, with its log

        // A command still in its transaction keeps the file to itself; what it commits reaches
        // the file alone afterwards, while the program stays open and idle.
        gDB->BeginTrans();
        addSite(gDB, "Later");
        // As long as in the first half, where it was enough, but an open transaction must not
        // reach the file.
        waitForUser(1500);
        QCOMPARE(sitesInCopy("Later"), 0);
        gDB->CommitTrans();
        QElapsedTimer idle;
        idle.start();
        // Asks again every quarter of a second for up to 15 seconds, because the moment at which
        // the log is folded in is not fixed.
        while (sitesInCopy("Later") != 1 && idle.elapsed() < 15000)
            waitForUser(250);
        QCOMPARE(sitesInCopy("Later"), 1);
        QVERIFY(gDB->IsOpen());
    }

    void compactAndRepair_data()
    {
        QTest::addColumn<bool>("repair");
        QTest::newRow("compact") << false;
        QTest::newRow("repair") << true;
    }
    void compactAndRepair()
    {
        QFETCH(bool, repair);
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        addSite(gDB, "Alpha");
        addLink(gDB, "Alpha", "kept");
        // a stale work copy from an earlier failure is cleared first
        QFile stale(env->dataDir() + "/_Harbdat.mdb");
        // A plain text in the work copy's place is no database, so the run can succeed just when
        // it removes the leftover first.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over");
        stale.close();

        // Two boxes follow each other: No declines the backup and lets the work go on, and OK
        // closes the report at the end.
        MsgBoxScript::answer(vbNo);
        MsgBoxScript::answer(vbOK);
        repair ? Repairdatabase() : Compactdatabase();
        QCOMPARE(MsgBoxScript::count(), 2);
        QCOMPARE(MsgBoxScript::records()[0].title, repair ? QString("Repair Database") : QString("Compact Database"));
        QCOMPARE(MsgBoxScript::records()[0].buttons, int(vbYesNoCancel | vbExclamation));
        QCOMPARE(MsgBoxScript::last().prompt, repair ? QString("The Harbinvale database was successfully repaired.")
                                                     : QString("The Harbinvale database was successfully compacted."));
        // The shared database was closed for the work and has to be open again afterwards, with
        // the links and the search indexes in the new file.
        QVERIFY(gDB && gDB->IsOpen());
        QVERIFY(!QFile::exists(env->dataDir() + "/_Harbdat.mdb"));
        QCOMPARE(rawValue(live, "SELECT Title FROM tblLinkList WHERE SiteName = 'Alpha'").toString(), QString("kept"));
        verifySearchIndexes(live);
    }

    void repairTellsWhatWasLost()
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        addSite(gDB, "Alpha");
        // The damage is done to the file directly, so the program must not hold it open or keep
        // pages of it in memory.
        CloseSharedDatabase();
        rawExec(live, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                      "INSERT INTO tblLinkList (SiteName, Title) SELECT 'Alpha', 'link ' || i FROM n");
        // One leaf page of the links in the middle is overwritten.
        const QStringList leaves = rawValue(live, "SELECT group_concat(pageno || ':' || ncell, ' ') FROM (SELECT pageno, ncell "
                                                  "FROM dbstat WHERE name = 'tblLinkList' AND pagetype = 'leaf' ORDER BY path)")
                                       .toString()
                                       .split(' ');
        QVERIFY(leaves.size() > 4);
        // A leaf from the middle leaves links on both sides of the gap, so the repair has to go on
        // past the damage and not stop there.
        const QString leaf = leaves[leaves.size() / 2];
        {
            QFile f(live);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Pages count from 1, so page n begins at (n - 1) times the page size: with pages of
            // 4,096 bytes, page 3 would begin at 8,192. The 512 bytes cover the page's header,
            // without which its rows cannot be found.
            QVERIFY(f.seek((leaf.section(':', 0, 0).toLongLong() - 1) * rawValue(live, "PRAGMA page_size").toLongLong()));
            f.write(QByteArray(512, '\xA5'));
        }
        MsgBoxScript::answer(vbNo);
        MsgBoxScript::answer(vbOK);
        Repairdatabase();
        QCOMPARE(MsgBoxScript::count(), 2);
        const QString kept = QDir(env->dataDir()).entryList({"Harbdat-damaged-*.mdb"}, QDir::Files).value(0);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(MsgBoxScript::last().prompt, "The Harbinvale database was repaired, but not every row could be recovered:\r\n\r\n"
                                              "    tblLinkList: up to " + leaf.section(':', 1) + " row(s)\r\n\r\n"
                                              "The damaged database was kept as " + env->dataDir() + "/" + kept + ".");
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation | vbOKOnly));
        QVERIFY(gDB && gDB->IsOpen());
        // All rows outside the damaged leaf must survive: had it held 40, then 2,960 would be
        // left.
        QCOMPARE(rawValue(live, "SELECT count(*) FROM tblLinkList").toInt(), 3000 - leaf.section(':', 1).toInt());
        QCOMPARE(rawValue(live, "PRAGMA integrity_check").toString(), QString("ok"));
        verifySearchIndexes(live);   // rebuilt over the rows saved
        // The kept file is removed because later tests use the same data folder.
        QFile::remove(env->dataDir() + "/" + kept);
    }

    void compactCancelAndBackupOffer()
    {
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        DatabasePtr before = gDB;
        MsgBoxScript::answer(vbCancel);
        Compactdatabase();
        // The same object, still open: cancelling must come before the database is closed, not
        // after a reopening.
        QCOMPARE(gDB, before);
        QVERIFY(gDB->IsOpen());

        int shown = 0;
        // Takes the place of the backup window and makes no backup. The flag has to be set before
        // the window opens, as this is how it learns that it was called from the question.
        Services().showBackupRestore = [&] { ++shown; QVERIFY(gBackupFromPrompt); };
        MsgBoxScript::answer(vbYes);
        MsgBoxScript::answer(vbOK);
        Compactdatabase();
        // The function refers to a local counter, so it must not stay registered after the test.
        Services().showBackupRestore = nullptr;
        QCOMPARE(shown, 1);
        QVERIFY(gBackupFromPrompt);   // nothing cleared it: no backup was made
        gBackupFromPrompt = false;
    }

    void compactFailureKeepsDatabase()
    {
        ExpectErrorLogRecord(70);
        ExpectErrorLogRecord(3204);
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        addSite(gDB, "Alpha");
        // a folder in the work copy's place makes the copy step fail
        QVERIFY(QDir(env->dataDir()).mkpath("_Harbdat.mdb/inner"));
        ModalWatcher* w = nullptr;
        closeErrorWindows(w);
        // One answer is enough here, since after a failure no report of success may follow the
        // question.
        MsgBoxScript::answer(vbNo);
        Compactdatabase();
        QVERIFY(!w->seen.isEmpty());   // reported as a failure
        delete w;
        QCOMPARE(MsgBoxScript::count(), 1);   // the question only: no success message
        // The failure comes after the shared database was closed, so it has to be opened again on
        // the untouched original, which still holds the site.
        QVERIFY(gDB && gDB->IsOpen());
        QCOMPARE(rawValue(live, "SELECT COUNT(*) FROM tblSites WHERE SiteID = 'Alpha'").toInt(), 1);
        QDir(env->dataDir() + "/_Harbdat.mdb").removeRecursively();
    }

    // Another program shortens the data file while the program holds it: a search that reads
    // past the new end is reported through the error window and the log, and the program goes
    // on with the file still open and nothing written over it.
    // (Last: a fold of the log that failed on the shortened file is tried again a few seconds
    // later, which would hold back the folds that the tests before it wait for.)
    void fileShortenedUnderTheProgramIsReported()
    {
        addBigSite(live, 3000);
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        QVERIFY(gDB && gDB->IsOpen());
        // Cut after the program has opened the file, so the connection still expects the pages
        // that are gone.
        QVERIFY(QFile::resize(live, 65536));
        ExpectErrorLogRecord(3049);
        ModalWatcher* w = nullptr;
        closeErrorWindows(w);
        RecordsetPtr links = dao.OpenTable(gDB, "tblLinkList");
        // The error may already come up while the table is opened, which gives a null record set,
        // or later in the search. Either is accepted, but exactly one error window must appear.
        QVERIFY(!links || !dao.Search(links, "Title = 'Link 2999'"));
        QCOMPARE(w->seen, QStringList{"frmErrorMessage"});
        delete w;
        QVERIFY(gDB->IsOpen());
        // An unchanged length shows that neither the error nor its handling wrote pages past the
        // new end.
        QCOMPARE(QFileInfo(live).size(), qint64(65536));
    }
};

QTEST_MAIN(TestDao)
#include "tst_dao.moc"
