// Opening database files, the legacy password, closing, field definitions, compact and repair.
#include "JetFixture.h"
#include "FaultVfs.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>
#include <optional>

// Qt Test runs these slots in the order declared, and a slot with a _data companion once for each
// of its rows. Most tests follow one pattern: build a file with plain SQLite, act on it through
// the engine, then look at the file again over a separate connection or with the sqlite3 tool, so
// that the engine's own view is not the only witness. Expected failures are compared by the
// RuntimeError number that errorOf returns, where 0 means no error.
class tst_JetDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openFailures_data();
    void openFailures();
    void legacyPassword();
    void exclusiveOpenExcludesOthers();
    void closeEndsEverythingOpenedOnIt();
    void transactionCommitsOrUndoesTogether();
    void addedTextField();
    void rulesChangedDuringAddingAreSeen_data();
    void rulesChangedDuringAddingAreSeen();
    void defaultValueSetAfterAppend();
    void storedQueryFollowsTheTables_data();
    void storedQueryFollowsTheTables();
    void viewsOpenedAgainFollowTheChange_data();
    void viewsOpenedAgainFollowTheChange();
    void compactKeepsDataAndDropsPassword();
    void compactRefusals();
    void repairRebuildsDamagedFile();
    void repairRecoversEveryReadableRow_data();
    void repairRecoversEveryReadableRow();
    void repairRefusesOtherFiles();
    void staleWorkCopiesRemoved();
    void copyFileWholeCopiesEveryByte_data();
    void copyFileWholeCopiesEveryByte();
    void copyFileWholeFailures_data();
    void copyFileWholeFailures();
    void committedChangesOutliveTheLog_data();
    void committedChangesOutliveTheLog();
    void commitsAreSyncedAsSet_data();
    void commitsAreSyncedAsSet();
    void logStaysShortWithSyncingOff();
    void syncingIsNotChangedInsideATransaction();
    void siteNamesDifferingInCaseAreOneKey_data();
    void siteNamesDifferingInCaseAreOneKey();
    void shippedFilesServeTheSqliteTool();
    void fileShortenedUnderTheProgramGivesAnError();

private:
    // Made in initTestCase and kept for the whole run; the tests use it without checking it, since
    // it gives them the folders they write in.
    std::unique_ptr<TestEnv> env;
    QString fixtureWithRows(const QString& name, int rows);
};

void tst_JetDatabase::initTestCase()
{
    // An SQLite connection keeps the file layer it was opened with, so the layer that counts syncs
    // has to be in place before the first database is opened.
    FaultVfs::install();
    env = std::make_unique<TestEnv>();
}

// Builds tblItems with plain SQLite: IDs count from 1 and names read "item 00001", "item 00002",
// padded to five digits so that text order and number order agree. The recursive query yields its
// first row before the limit is tested, so asking for 0 rows still gives one.
QString tst_JetDatabase::fixtureWithRows(const QString& name, int rows)
{
    const QString path = emptyDatabase(*env, name);
    QString sql = QStringLiteral("CREATE TABLE tblItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(50), "
                                 "Done BOOLEAN NOT NULL DEFAULT 0); CREATE INDEX idxName ON tblItems (Name);");
    // A single arg call replaces only the lowest-numbered marker, %1, so the %05d meant for
    // SQLite's printf stays as it is. A second arg call on this text would spoil it.
    sql += QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO tblItems (Name) SELECT 'item ' || printf('%05d', i) FROM n;")
               .arg(rows);
    rawExec(path, sql);
    return path;
}

void tst_JetDatabase::openFailures_data()
{
    QTest::addColumn<QByteArray>("content");   // "missing": no file at all
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << QByteArray("missing") << 3024;
    QTest::newRow("empty file") << QByteArray() << 3343;
    QTest::newRow("text file") << QByteArray("Name,Address\r\nsome,thing\r\n").repeated(200) << 3343;
    // The length is given because the text holds zero bytes, at the first of which a plain
    // conversion would stop: 4 bytes, 15 characters and a closing zero make 20.
    QTest::newRow("old engine's file") << (QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(4096, 'x'))
                                       << 3343;
}

void tst_JetDatabase::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(int, error);
    const QString path = env->home() + QStringLiteral("/open-failure.mdb");
    QFile::remove(path);
    // The word "missing" is a mark in the test data, not content: no file is written for it, while
    // an empty content does make a file of 0 bytes.
    if (content != "missing") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QCOMPARE(errorOf([&] { OpenDatabase(path); }), error);
    // An exclusive open with a password has to give the same number, so that what is wrong with
    // the file is reported ahead of the password's 3031.
    QCOMPARE(errorOf([&] { OpenDatabase(path, true, false, QStringLiteral(";pwd=whatever")); }), error);
    // Opening never creates or changes the file.
    QCOMPARE(QFile::exists(path), content != "missing");
    if (content != "missing") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// Follows a password through its life: set, asked for, refused when wrong, and removed again.
// Setting and removing both go through NewPassword, which takes the old password first and the new
// one second; an empty text stands for none.
void tst_JetDatabase::legacyPassword()
{
    const QString path = emptyDatabase(*env, QStringLiteral("protected.mdb"));
    const QString password = QStringLiteral("kLmNoPqR");
    {
        // The inner scope lets go of the shared connection. Were it still open, the exclusive open
        // that follows would fail with 3045.
        DatabasePtr db = OpenDatabase(path);
        QCOMPARE(errorOf([&] { db->NewPassword(QString(), password); }), 3621);   // needs an exclusive open
    }
    // The connection lives only for this statement, so the file is free again for the openings
    // below.
    OpenDatabase(path, true)->NewPassword(QString(), password);

    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY2(!raw.readAll().contains(password.toUtf8()), "the password must not be kept in clear");
    raw.close();

    QCOMPARE(errorOf([&] { OpenDatabase(path); }), 3031);
    // This differs from the real password in case alone, so the comparison must tell "kLmNoPqR"
    // from "klmnopqr".
    QCOMPARE(errorOf([&] { OpenDatabase(path, true, false, QStringLiteral(";pwd=klmnopqr")); }), 3031);

    DatabasePtr db = OpenDatabase(path, true, false, QStringLiteral(";pwd=") + password);
    QVERIFY(db->Exclusive());
    // Even a connection that got in with the right password must give the old one again before it
    // can change it.
    QCOMPARE(errorOf([&] { db->NewPassword(QStringLiteral("wrong"), QString()); }), 3031);
    db->NewPassword(password, QString());
    db->Close();

    // Opening without a password proves that the empty new password took the protection away, and
    // not just changed it.
    DatabasePtr shared = OpenDatabase(path);
    QVERIFY(!shared->Exclusive());
}

// The exclusion works both ways: an exclusive holder keeps a shared open out, and shared holders
// keep an exclusive one out. It holds between connections of the same process too, since both
// sides of each case are opened here.
void tst_JetDatabase::exclusiveOpenExcludesOthers()
{
    const QString path = emptyDatabase(*env, QStringLiteral("exclusive.mdb"));
    DatabasePtr exclusive = OpenDatabase(path, true);
    QCOMPARE(errorOf([&] { OpenDatabase(path); }), 3045);
    exclusive->Close();

    DatabasePtr shared = OpenDatabase(path);
    DatabasePtr second = OpenDatabase(path);
    QCOMPARE(errorOf([&] { OpenDatabase(path, true); }), 3045);
}

// A closed database must take its recordsets, clones, fields, query and table definitions with it:
// each of them answers 3420 afterwards. They are still held here by live pointers, so it is the
// close and not their destruction that ends them.
void tst_JetDatabase::closeEndsEverythingOpenedOnIt()
{
    const QString path = fixtureWithRows(QStringLiteral("close.mdb"), 5);
    DatabasePtr db = OpenDatabase(path);
    db->CreateQueryDef(QStringLiteral("qryItems"), QStringLiteral("SELECT * FROM tblItems"));
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    RecordsetPtr clone = rs->Clone();
    // The query and the table are looked up in another case than they were created in, so names
    // have to match without regard to case.
    QueryDefPtr q = db->QueryDefs(QStringLiteral("QRYITEMS"));
    TableDefPtr t = db->TableDefs(QStringLiteral("tblitems"));
    Field name = rs->Fields(QStringLiteral("name"));
    // One good read before the close shows that the later 3420 comes from the close and not from a
    // field that never worked.
    QCOMPARE(name.Value().toString(), QStringLiteral("item 00001"));

    db->Close();
    // The file is replaced behind the closed connection, as a restore does.
    QVERIFY(QFile::remove(path));
    // The new file has 9 rows where the old one had 5, so the count at the end tells which of the
    // two was read.
    const QString other = fixtureWithRows(QStringLiteral("close.mdb"), 9);
    QCOMPARE(other, path);

    QCOMPARE(errorOf([&] { rs->MoveNext(); }), 3420);
    QCOMPARE(errorOf([&] { (void)rs->RecordCount(); }), 3420);
    QCOMPARE(errorOf([&] { (void)name.Value(); }), 3420);
    QCOMPARE(errorOf([&] { clone->MoveFirst(); }), 3420);
    QCOMPARE(errorOf([&] { q->OpenRecordset(); }), 3420);
    QCOMPARE(errorOf([&] { (void)q->SQL(); }), 3420);
    QCOMPARE(errorOf([&] { t->Fields(); }), 3420);
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("DELETE FROM tblItems")); }), 3420);
    QCOMPARE(OpenDatabase(path)->OpenRecordset(QStringLiteral("tblItems"))->RecordCount(), 9L);

    // Closing one recordset leaves the others alone.
    DatabasePtr again = OpenDatabase(path);
    RecordsetPtr a = again->OpenRecordset(QStringLiteral("tblItems"));
    RecordsetPtr b = a->Clone();
    // A clone shares the rows but not the fate of its source: a gives 3420 after its own close,
    // while b still moves to the ninth row.
    a->Close();
    QCOMPARE(errorOf([&] { a->MoveFirst(); }), 3420);
    b->MoveLast();
    QCOMPARE(b->Value(QStringLiteral("Name")).toString(), QStringLiteral("item 00009"));
}

// Checks commit, rollback and the refusal to nest. The row counts come from a connection of their
// own, so changes that are not yet committed, or were undone, do not show in them.
void tst_JetDatabase::transactionCommitsOrUndoesTogether()
{
    const QString path = fixtureWithRows(QStringLiteral("trans.mdb"), 5);
    DatabasePtr db = OpenDatabase(path);
    const auto rows = [&] { return rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems")).toInt(); };

    // Undone: a statement and a recordset's edit, though both ran without failure.
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM tblItems WHERE Name = 'item 00001'"));
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    // The edit goes through a recordset opened inside the transaction, so Rollback has to undo
    // work done by both routes, SQL and recordset.
    rs->Edit();
    rs->setValue(QStringLiteral("Name"), QStringLiteral("changed"));
    rs->Update();
    db->Rollback();
    QCOMPARE(rows(), 5);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Name = 'changed'")).toInt(), 0);

    // Kept: stored together at the commit, seen by another connection only then.
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM tblItems WHERE Name = 'item 00002'"));
    db->CommitTrans();
    // Of the 5 rows only item 00002 is gone; item 00001 came back with the rollback.
    QCOMPARE(rows(), 4);

    // Nothing open: Rollback does nothing; a second BeginTrans fails instead of nesting.
    db->Rollback();
    db->BeginTrans();
    // Only the fact of an error is checked, not its number. The first transaction must survive the
    // refused call, as the Rollback after it still has to end it.
    QVERIFY(errorOf([&] { db->BeginTrans(); }) != 0);
    db->Rollback();
    QCOMPARE(rows(), 4);
}

// Adds a text field to a table that has rows and checks that its size and its rule on empty text
// are stored, and hold in the same way for recordset edits and for SQL statements.
void tst_JetDatabase::addedTextField()
{
    const QString path = fixtureWithRows(QStringLiteral("fields.mdb"), 3);
    DatabasePtr db = OpenDatabase(path);
    TableDefPtr def = db->TableDefs(QStringLiteral("TBLITEMS"));
    FieldDefPtr f = def->CreateField(QStringLiteral("IPAddress"), dbText, 25);
    def->AppendField(f);
    // Field names are one name whatever their case, so "ipaddress" collides with "IPAddress" and
    // gives 3191.
    QCOMPARE(errorOf([&] { def->AppendField(def->CreateField(QStringLiteral("ipaddress"), dbText, 10)); }), 3191);

    // The definition is fetched anew, so that the checks read what was stored and not the values
    // left in f.
    FieldDefPtr stored = def->Fields(QStringLiteral("IPADDRESS"));
    QCOMPARE(stored->Name(), QStringLiteral("IPAddress"));
    QCOMPARE(stored->Type(), int(dbText));
    QCOMPARE(stored->Size(), 25);
    QVERIFY(!stored->AllowZeroLength());

    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    QVERIFY(!rs->Value(QStringLiteral("IPAddress")).isValid());   // rows that existed hold Null
    rs->Edit();
    // QString("") is an empty text and not Null. The existing rows may hold Null in this field,
    // but an empty text is refused until AllowZeroLength is set.
    rs->setValue(QStringLiteral("IPAddress"), QString(""));
    QCOMPARE(errorOf([&] { rs->Update(); }), 3315);
    // The refused edit is still pending, so it is dropped before the rule is changed and the row
    // edited again.
    rs->CancelUpdate();
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("UPDATE tblItems SET IPAddress = \"\"")); }), 3315);

    // The object used for appending stays bound to the stored field: a change made through it
    // shows in a definition fetched anew and in the recordset that was already open.
    f->setAllowZeroLength(true);
    QVERIFY(def->Fields(QStringLiteral("IPAddress"))->AllowZeroLength());
    rs->Edit();
    rs->setValue(QStringLiteral("IPAddress"), QString(""));
    rs->Update();
    QCOMPARE(rs->Value(QStringLiteral("IPAddress")), QVariant(QString("")));
    // No Update follows: 26 characters for a field of 25 are refused with 3163 as soon as the
    // value is set.
    QCOMPARE(errorOf([&] { rs->Edit(); rs->setValue(QStringLiteral("IPAddress"), QString(26, QLatin1Char('9'))); }), 3163);
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("UPDATE tblItems SET IPAddress = \"12345678901234567890123456\"")); }),
             3163);
    // Only the row edited through the recordset holds the empty text. The two refused UPDATE
    // statements, which covered the whole table, left nothing behind.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE IPAddress = ''")).toInt(), 1);
}

// Rows added one after another inside a transaction meet a field's rule as it is when each row
// is written: changed by this connection (its field definition, or a statement on the rules'
// table) it applies to the next row; another connection can change it only between
// transactions, and that too applies to the next row; while the transaction writes, another
// connection's change is refused.
void tst_JetDatabase::rulesChangedDuringAddingAreSeen_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("changer");
    for (const char* journal : {"delete", "wal"}) {
        for (const char* changer : {"field definition", "statement", "another connection between transactions",
                                    "another connection during the transaction"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(changer), QLatin1String(journal))))
                << QString::fromLatin1(journal) << QString::fromLatin1(changer);
    }
}

void tst_JetDatabase::rulesChangedDuringAddingAreSeen()
{
    QFETCH(QString, journal);
    QFETCH(QString, changer);
    // The counter gives each of the 8 data rows a file of its own, so that the journal mode, the
    // log and the rule of one cannot reach the next.
    static int files = 0;
    // Asking for 0 rows still leaves item 00001 in the table; the case with a new transaction
    // deletes it later.
    const QString path = fixtureWithRows(QStringLiteral("rules-%1.mdb").arg(++files), 0);
    // A column added by plain SQLite gets no entry in MSysFields, which is why empty text is
    // accepted in Note at first.
    rawExec(path, QStringLiteral("PRAGMA journal_mode = %1; ALTER TABLE tblItems ADD COLUMN Note TEXT(20)").arg(journal));
    DatabasePtr db = OpenDatabase(path);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    // Adds one row and returns the error of whichever step refused it. A refused row is not
    // cancelled, so the next AddNew has to start afresh by itself.
    const auto add = [&](const QString& note) {
        return errorOf([&] {
            rs->AddNew();
            rs->setValue(QStringLiteral("Name"), QStringLiteral("n"));
            rs->setValue(QStringLiteral("Note"), note);
            rs->Update();
        });
    };
    // Stores the rule as a row in the engine's own table. Two cases below run this same statement
    // over a second connection.
    const QString refuseEmpty = QStringLiteral("INSERT INTO MSysFields (TableName, FieldName, AllowZeroLength) VALUES ('tblItems', 'Note', 0)");

    db->BeginTrans();
    QCOMPARE(add(QStringLiteral("one")), 0);
    QCOMPARE(add(QString()), 0);   // an empty text is allowed until the rule says otherwise
    QCOMPARE(add(QStringLiteral("three")), 0);
    int expected = 3315;
    if (changer == QLatin1String("field definition")) {
        db->TableDefs(QStringLiteral("tblItems"))->Fields(QStringLiteral("Note"))->setAllowZeroLength(false);
    } else if (changer == QLatin1String("statement")) {
        db->Execute(refuseEmpty);
    } else if (changer == QLatin1String("another connection between transactions")) {
        // The commit gives up the write lock. Without it rawTry, which does not wait, would be
        // refused as in the last case.
        db->CommitTrans();
        QCOMPARE(rawTry(path, refuseEmpty), 0);
        db->BeginTrans();
        // The new transaction writes before the next row is added, as the last one had: the
        // fixture's own row goes.
        rs->MoveFirst();
        QCOMPARE(rs->Value(QStringLiteral("Name")).toString(), QStringLiteral("item 00001"));
        rs->Delete();
    } else {
        QCOMPARE(rawTry(path, refuseEmpty), 5);   // SQLITE_BUSY: the file is this transaction's
        // The refused change leaves the rule unset, so the next empty text must still be accepted.
        expected = 0;
    }
    QCOMPARE(add(QString()), expected);
    QCOMPARE(add(QStringLiteral("after")), 0);
    db->CommitTrans();
    // Rows "one", the first empty one, "three" and "after" make 4; the second empty one makes 5
    // where it was allowed. The fixture's own row has another name and is not counted.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Name = 'n'")).toInt(), expected ? 4 : 5);
}

// A default set on a field that is already part of the table applies to new rows by either route,
// and leaves the rows that were there with Null.
void tst_JetDatabase::defaultValueSetAfterAppend()
{
    const QString path = fixtureWithRows(QStringLiteral("defaults.mdb"), 2);
    DatabasePtr db = OpenDatabase(path);
    TableDefPtr def = db->TableDefs(QStringLiteral("tblItems"));
    FieldDefPtr f = def->CreateField(QStringLiteral("Priority"), dbInteger);
    def->AppendField(f);
    f->setDefaultValue(3);
    QCOMPARE(def->Fields(QStringLiteral("Priority"))->DefaultValue(), QVariant(3));

    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    rs->AddNew();
    // The default is already visible after AddNew, before the row is saved.
    QCOMPARE(rs->Value(QStringLiteral("Priority")), QVariant(3));
    rs->setValue(QStringLiteral("Name"), QStringLiteral("new"));
    rs->Update();
    db->Execute(QStringLiteral("INSERT INTO tblItems ( Name ) VALUES ( \"by SQL\" )"));
    // The recordset's row and the SQL row both carry 3 without having named the field; the two
    // rows of the fixture stay Null.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Priority = 3")).toInt(), 2);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Priority IS NULL")).toInt(), 2);
    QCOMPARE(rawValue(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// A stored query opened again after its table changed (by this connection, another one or
// another program on the same file) gives the table's columns as they are now, not as they were at the first opening.
void tst_JetDatabase::storedQueryFollowsTheTables_data()
{
    QTest::addColumn<bool>("byOther");
    QTest::addColumn<bool>("dropAndMake");
    QTest::newRow("field added here") << false << false;
    QTest::newRow("field added by another connection") << true << false;
    QTest::newRow("table made anew by another program") << true << true;
}

void tst_JetDatabase::storedQueryFollowsTheTables()
{
    QFETCH(bool, byOther);
    QFETCH(bool, dropAndMake);
    const QString path = fixtureWithRows(QStringLiteral("follows%1%2.mdb").arg(int(byOther)).arg(int(dropAndMake)), 3);
    DatabasePtr db = OpenDatabase(path);
    db->CreateQueryDef(QStringLiteral("qryAll"), QStringLiteral("SELECT * FROM tblItems ORDER BY ID"));
    // The first opening gives the engine the chance to keep what it learned about the columns,
    // which the second opening must not rely on.
    RecordsetPtr before = db->QueryDefs(QStringLiteral("qryAll"))->OpenRecordset(dbOpenDynaset);
    const int fields = before->FieldCount();
    QCOMPARE(before->RecordCount(), 3L);
    before->Close();

    // With byOther the change comes over a second connection; otherwise both names stand for the
    // same one. The table made anew is changed by plain SQLite instead, with the second connection
    // merely open.
    DatabasePtr other = byOther ? OpenDatabase(path) : db;
    if (dropAndMake) {
        rawExec(path, QStringLiteral("DROP TABLE tblItems; CREATE TABLE tblItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "Label TEXT(20)); INSERT INTO tblItems (Label) VALUES ('only');"));
    } else {
        TableDefPtr def = other->TableDefs(QStringLiteral("tblItems"));
        def->AppendField(def->CreateField(QStringLiteral("Added"), dbText, 10));
        // Every row gets its own text, x1, x2 and x3, so the comparison with ID below also shows
        // that the value belongs to the row it is read from.
        other->Execute(QStringLiteral("UPDATE tblItems SET Added = \"x\" & ID"));
    }

    RecordsetPtr after = db->QueryDefs(QStringLiteral("qryAll"))->OpenRecordset(dbOpenDynaset);
    if (dropAndMake) {
        // The new table has just ID and Label and a single row, where the old one had ID, Name and
        // Done and 3 rows. Asking for Name now gives 3265.
        QCOMPARE(after->FieldCount(), 2);
        QCOMPARE(after->RecordCount(), 1L);
        QCOMPARE(after->Value(QStringLiteral("Label")).toString(), QStringLiteral("only"));
        QCOMPARE(errorOf([&] { (void)after->Value(QStringLiteral("Name")); }), 3265);
    } else {
        QCOMPARE(after->FieldCount(), fields + 1);
        QCOMPARE(after->Value(QStringLiteral("Added")).toString(), QStringLiteral("x") + after->Value(QStringLiteral("ID")).toString());
        // The row has to be in edit mode before a value can be set; the edit is given up
        // afterwards, as only the refusal is of interest.
        after->Edit();
        // the new field's size holds
        QCOMPARE(errorOf([&] { after->setValue(QStringLiteral("Added"), QString(11, QLatin1Char('y'))); }), 3163);
        after->CancelUpdate();
    }
}

void tst_JetDatabase::viewsOpenedAgainFollowTheChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("rows");   // every field of every row as the view opened afterwards reads them
    // Fields are joined by a bar and rows by a semicolon. This case selects Note before ID, so the
    // first row reads "a1|1" and not "1|n1|a1" as before the change.
    QTest::newRow("query text set by another program") << "text" << "a1|1;a2|2;a3|3";
    QTest::newRow("column dropped by another program") << "drop" << "1|a1;2|a2;3|a3";
    QTest::newRow("table made anew by another program") << "remake" << "1|a1|n1;2|a2|n2;3|a3|n3";
    QTest::newRow("table made anew while the file was closed") << "reopen" << "1|a1|n1;2|a2|n2;3|a3|n3";
}

// A view opened again after its query's text or its table changed reads and writes the fields
// as they are now, though views opened before the change read the same query many times over.
void tst_JetDatabase::viewsOpenedAgainFollowTheChange()
{
    QFETCH(QString, change);
    QFETCH(QString, rows);
    const QString path = emptyDatabase(*env, QStringLiteral("views-again-%1.mdb").arg(change));
    // IDs and column names are spelled out, so the same statement fills both the first table and
    // the one made anew with its columns in another order.
    const QString fill = QStringLiteral("INSERT INTO tblItems (ID, Name, Note) VALUES (1, 'n1', 'a1'), (2, 'n2', 'a2'), (3, 'n3', 'a3');");
    rawExec(path, QStringLiteral("CREATE TABLE tblItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(50), Note TEXT(20));") + fill);
    DatabasePtr db = OpenDatabase(path);
    db->CreateQueryDef(QStringLiteral("qryView"), QStringLiteral("SELECT * FROM tblItems ORDER BY ID"));
    const auto open = [&] { return db->QueryDefs(QStringLiteral("qryView"))->OpenRecordset(dbOpenDynaset); };
    // Reads the first 3 rows with all their columns: iota numbers the columns from 0, and ReadRows
    // gives their values in that order. A change of column order therefore shows in the text.
    const auto read = [](const RecordsetPtr& rs) {
        QVector<int> all(rs->FieldCount());
        std::iota(all.begin(), all.end(), 0);
        QStringList out;
        for (const Recordset::RecordValues& r : rs->ReadRows(0, 3, all)) {
            QStringList values;
            for (const QVariant& v : r.values)
                values << v.toString();
            out << values.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    };
    // This view stays open across the change and serves as the source of the last check. The views
    // opened in the loop after it live for one read each.
    RecordsetPtr kept = open();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(read(open()), QStringLiteral("1|n1|a1;2|n2|a2;3|n3|a3"));

    // Note now comes before Name. A view that still went by column position would read and write
    // the wrong one of the two.
    const QString remake = QStringLiteral("DROP TABLE tblItems; CREATE TABLE tblItems (ID INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT, Note TEXT(20), Name TEXT(50));") + fill;
    if (change == QLatin1String("text")) {
        rawExec(path, QStringLiteral("UPDATE MSysQueries SET SQL = 'SELECT Note, ID FROM tblItems ORDER BY ID' WHERE Name = 'qryView'"));
    } else if (change == QLatin1String("drop")) {
        rawExec(path, QStringLiteral("ALTER TABLE tblItems DROP COLUMN Name"));
    } else if (change == QLatin1String("remake")) {
        rawExec(path, remake);
    } else {
        // Closing ends the kept view along with its connection, so this case takes no part in the
        // last check.
        db->Close();
        rawExec(path, remake);
        db = OpenDatabase(path);
    }

    RecordsetPtr after = open();
    QCOMPARE(read(after), rows);
    QCOMPARE(after->Value(QStringLiteral("Note")).toString(), QStringLiteral("a1"));
    // The edited field is the one named, wherever the change has put it.
    after->Edit();
    after->setValue(QStringLiteral("Note"), QStringLiteral("edited"));
    after->Update();
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Note FROM tblItems WHERE ID = 1")).toString(), QStringLiteral("edited"));
    // Had the edit gone by the old position, it would have landed in Name after the columns
    // changed places. The dropped column has nothing to compare.
    if (change != QLatin1String("drop"))
        QCOMPARE(rawValue(path, QStringLiteral("SELECT Name FROM tblItems WHERE ID = 1")).toString(), QStringLiteral("n1"));
    // "a1" occurs once in each expected text, so the replacement touches the first row's Note and
    // nothing else.
    QCOMPARE(read(open()), QString(rows).replace(QLatin1String("a1"), QLatin1String("edited")));

    // A view opened from one made before the change keeps the query as it was then, its fields
    // placed in the table as it is now.
    if (change == QLatin1String("text") || change == QLatin1String("remake")) {
        // The kept query still gives ID, Name, Note in that order. The dropped column is left out
        // here, since this query would still ask for Name.
        RecordsetPtr fromKept = kept->OpenRecordset(dbOpenDynaset);
        QCOMPARE(read(fromKept), QStringLiteral("1|n1|edited;2|n2|a2;3|n3|a3"));
        fromKept->MoveNext();
        fromKept->Edit();
        fromKept->setValue(QStringLiteral("Note"), QStringLiteral("again"));
        fromKept->Update();
        // Both fields are read as one text: "again" from the edit followed by the untouched "n2".
        QCOMPARE(rawValue(path, QStringLiteral("SELECT Note || Name FROM tblItems WHERE ID = 2")).toString(), QStringLiteral("againn2"));
    }
}

void tst_JetDatabase::compactKeepsDataAndDropsPassword()
{
    const QString src = fixtureWithRows(QStringLiteral("compact-src.mdb"), 300);
    // SQLite keeps the pages of deleted rows in the file as free space. The 200 rows removed here
    // are what makes the compacted copy smaller.
    rawExec(src, QStringLiteral("DELETE FROM tblItems WHERE ID > 100"));
    OpenDatabase(src, true)->NewPassword(QString(), QStringLiteral("AbCdEfGh"));
    const qint64 before = QFileInfo(src).size();

    const QString dst = env->home() + QStringLiteral("/compact-dst.mdb");
    QFile::remove(dst);
    CompactDatabase(src, dst, QStringLiteral("AbCdEfGh"));

    QVERIFY(QFileInfo(dst).size() < before);
    DatabasePtr db = OpenDatabase(dst);   // no password any more
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    QCOMPARE(rs->RecordCount(), 100L);
    rs->MoveLast();
    QCOMPARE(rs->Value(QStringLiteral("Name")).toString(), QStringLiteral("item 00100"));
    // The source still asks for its password, while the copy opened without one.
    QCOMPARE(errorOf([&] { OpenDatabase(src); }), 3031);   // the source is left as it was

    // The finished copy takes the source's place in one step, never while the file is open.
    QCOMPARE(errorOf([&] { ReplaceDatabaseFile(dst, dst); }), 3045);
    // Replacing needs the file closed: the same call just gave 3045 while db had it open.
    db->Close();
    ReplaceDatabaseFile(dst, src);
    QVERIFY(!QFile::exists(dst));
    // The source opens without a password now, which shows that the copy really took its place.
    QCOMPARE(OpenDatabase(src)->OpenRecordset(QStringLiteral("tblItems"))->RecordCount(), 100L);
}

// Each refusal has its own number: 3024 for no source, 3031 for a wrong password and 3204 for a
// target that exists. The first two must not leave a started target behind.
void tst_JetDatabase::compactRefusals()
{
    const QString src = fixtureWithRows(QStringLiteral("compact-refusals.mdb"), 3);
    const QString dst = env->home() + QStringLiteral("/compact-refusals-dst.mdb");
    QFile::remove(dst);
    QCOMPARE(errorOf([&] { CompactDatabase(env->home() + QStringLiteral("/none.mdb"), dst); }), 3024);
    QVERIFY(!QFile::exists(dst));

    OpenDatabase(src, true)->NewPassword(QString(), QStringLiteral("Pw"));
    QCOMPARE(errorOf([&] { CompactDatabase(src, dst, QStringLiteral("wrong")); }), 3031);
    QVERIFY(!QFile::exists(dst));

    // Opening for writing makes an empty file, and the temporary object closes it at the end of
    // the statement. Its mere presence has to stop the compacting, even with the right password.
    QFile(dst).open(QIODevice::WriteOnly);
    QCOMPARE(errorOf([&] { CompactDatabase(src, dst, QStringLiteral("Pw")); }), 3204);
}

// Damages the index and leaves the table alone, so that the repair can and must bring back all
// 2000 rows along with a sound index.
void tst_JetDatabase::repairRebuildsDamagedFile()
{
    const QString path = fixtureWithRows(QStringLiteral("repair.mdb"), 2000);
    const qint64 root = rawValue(path, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'idxName'")).toLongLong();
    const qint64 pageSize = rawValue(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1: root page 4 with pages of 4096 bytes starts at 3 * 4096 =
        // 12288. The first 8 bytes, which hold the page's type, are left standing, so writing
        // begins at 12296.
        QVERIFY(f.seek((root - 1) * pageSize + 8));
        f.write(QByteArray(int(pageSize) - 8, '\xA5'));
    }
    // Makes sure the damage took; otherwise the repair would pass without having had anything to
    // do.
    QVERIFY(rawValue(path, QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"));

    RepairDatabase(path);

    QCOMPARE(rawValue(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    DatabasePtr db = OpenDatabase(path);
    // The pattern takes in item 01990 to item 01999, ten rows.
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM tblItems WHERE Name Like \"item 0199*\""));
    QCOMPARE(rs->RecordCount(), 10L);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tblItems"))->RecordCount(), 2000L);
    // Exactly one index of this name: neither lost in the repair nor made twice.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'idxName'")).toInt(), 1);
    // A file that is still open cannot be repaired, so the connection goes before the next call.
    db->Close();

    // A sound file is rebuilt with its rows, and no work copy is left beside it.
    RepairDatabase(path);
    QCOMPARE(OpenDatabase(path)->OpenRecordset(QStringLiteral("tblItems"))->RecordCount(), 2000L);
    QCOMPARE(QDir(env->home()).entryList({QStringLiteral("_repair*")}, QDir::Files), QStringList());
}

void tst_JetDatabase::repairRecoversEveryReadableRow_data()
{
    // Which pages of a 20,000-row table are overwritten: leaves of the table or of its index,
    // counted from the first (0), or "last".
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("leaves");
    QTest::newRow("one bad page") << "tblItems" << QStringList{QStringLiteral("mid")};
    QTest::newRow("several bad pages, first and last among them")
        << "tblItems" << QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("mid"), QStringLiteral("last")};
    // An index holds no rows of its own: it can be built again from the table, so this damage must
    // cost nothing.
    QTest::newRow("bad page in an index only") << "idxName" << QStringList{QStringLiteral("mid")};
}

// Overwrites chosen leaf pages and counts the rows they held. The repair has to save exactly the
// others, report the loss, and keep the damaged file only if there was one.
void tst_JetDatabase::repairRecoversEveryReadableRow()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, leaves);
    const int rows = 20000;
    const QString path = fixtureWithRows(QStringLiteral("salvage.mdb"), rows);
    const qint64 pageSize = rawValue(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    // The leaf pages of the tree in key order, each with the number of rows it holds.
    const QStringList pages = rawValue(path, QStringLiteral("SELECT group_concat(pageno || ':' || ncell, ' ') FROM "
                                                            "(SELECT pageno, ncell FROM dbstat WHERE name = '%1' "
                                                            "AND pagetype = 'leaf' ORDER BY path)").arg(tree))
                                  .toString()
                                  .split(QLatin1Char(' '));
    // More than 10 leaves keep the chosen ones apart: with 11 of them, 0, 3, 4, the middle one 5
    // and the last one 10 are five different pages. It also catches a query that gave nothing,
    // whose split has a single empty entry.
    QVERIFY(pages.size() > 10);
    qint64 lost = 0;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        for (const QString& which : leaves) {
            const int i = which == QLatin1String("mid") ? int(pages.size()) / 2
                : which == QLatin1String("last")        ? int(pages.size()) - 1
                                                        : which.toInt();
            // An entry reads page:cells. From "17:120" the first section gives page 17 and the
            // second the 120 rows stored on it.
            const qint64 page = pages[i].section(QLatin1Char(':'), 0, 0).toLongLong();
            lost += tree == QLatin1String("tblItems") ? pages[i].section(QLatin1Char(':'), 1).toLongLong() : 0;
            QVERIFY(f.seek((page - 1) * pageSize));
            // The whole page goes, its header included, so nothing on it can be read any more.
            f.write(QByteArray(int(pageSize), '\xA5'));
        }
    }
    QVERIFY(rawValue(path, QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"));
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    // The bytes are taken before the repair, to be compared with the file it sets aside.
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();

    const RepairReport report = RepairDatabase(path);

    QCOMPARE(rawValue(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems")).toLongLong(), rows - lost);
    // Every row that is left is one of the originals, unchanged.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Name = 'item ' || printf('%05d', ID)")).toLongLong(),
             rows - lost);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'idxName'")).toInt(), 1);
    const QStringList kept = QDir(env->home()).entryList({QStringLiteral("salvage-damaged-*.mdb")}, QDir::Files);
    // Without a loss the repaired file replaces the damaged one entirely. With one, the original
    // is kept under a name of its own, and the report names that file and the number of rows lost.
    if (lost == 0) {
        QCOMPARE(report.losses.size(), 0);
        QVERIFY(report.keptOriginal.isEmpty());
        QCOMPARE(kept, QStringList());
    } else {
        QCOMPARE(report.losses.size(), 1);
        QCOMPARE(report.losses[0].table, QStringLiteral("tblItems"));
        // The report has to name the exact count added up from the overwritten pages, not an
        // estimate.
        QCOMPARE(report.losses[0].rows, lost);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(report.keptOriginal, env->home() + QLatin1Char('/') + kept[0]);
        QFile original(report.keptOriginal);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY(original.readAll() == damagedBytes);
        // The data rows share the folder and the name salvage.mdb, so a file left here would be
        // counted by the next of them.
        QFile::remove(report.keptOriginal);
    }
    // New rows take numbers after the largest ever given, even when the last ones were lost.
    DatabasePtr db = OpenDatabase(path);
    db->Execute(QStringLiteral("INSERT INTO tblItems (Name) VALUES (\"new\")"));
    // The new row is 20001 even where the last leaf was lost, so numbers of lost rows are not
    // handed out again.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT ID FROM tblItems WHERE Name = 'new'")).toLongLong(), qint64(rows + 1));
    db->Close();
    QCOMPARE(QDir(env->home()).entryList({QStringLiteral("_salvage*")}, QDir::Files), QStringList());
}

// A file that is no database, one that does not exist and one that is open are refused with 3343,
// 3024 and 3045. The text file has to come through byte for byte.
void tst_JetDatabase::repairRefusesOtherFiles()
{
    const QString path = env->home() + QStringLiteral("/not-a-database.mdb");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray content = QByteArray("just some text\n").repeated(500);
    f.write(content);
    f.close();
    QCOMPARE(errorOf([&] { RepairDatabase(path); }), 3343);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
    QCOMPARE(errorOf([&] { RepairDatabase(env->home() + QStringLiteral("/absent.mdb")); }), 3024);

    const QString open = fixtureWithRows(QStringLiteral("repair-open.mdb"), 3);
    DatabasePtr db = OpenDatabase(open);
    QCOMPARE(errorOf([&] { RepairDatabase(open); }), 3045);
}

void tst_JetDatabase::copyFileWholeCopiesEveryByte_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("synced");
    QTest::addColumn<bool>("fromMemory");   // from a file system of another kind
    QTest::newRow("empty") << qint64(0) << true << false;
    QTest::newRow("one page") << qint64(4096) << true << false;
    // 20 MiB and 17 bytes, 20971537 in all: the odd end shows whether the last short piece is
    // copied too.
    QTest::newRow("several stretches, synced") << qint64((20 << 20) + 17) << true << false;
    QTest::newRow("several stretches, not synced") << qint64((20 << 20) + 17) << false << false;
    QTest::newRow("from memory, several buffers") << qint64((3 << 20) + 5) << true << true;
}

void tst_JetDatabase::copyFileWholeCopiesEveryByte()
{
    QFETCH(qint64, size);
    QFETCH(bool, synced);
    QFETCH(bool, fromMemory);
    // Only the row that copies from memory needs this folder; the others run without it.
    if (fromMemory && !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        QSKIP("no memory file system here");
    // The folder is asked for in every case, but its path is used only with fromMemory. It is
    // removed with the object at the end of the test.
    QTemporaryDir memory(QStringLiteral("/dev/shm/hv-copy-XXXXXX"));
    const QString folder = fromMemory ? memory.path() : env->home();
    const QString source = folder + QStringLiteral("/source.bin");
    const QString target = env->home() + QStringLiteral("/copy.bin");
    QFile::remove(source);
    QFile::remove(target);
    QByteArray content(size, Qt::Uninitialized);
    // The bytes vary, 0 for i = 0 and 221 for i = 1, so a stretch of the copy left as zeros would
    // show.
    for (qint64 i = 0; i < size; ++i)
        content[i] = char((i * 7919) >> 3);
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), size);
    }
    // Permissions that are set on purpose, with reading allowed to the group, make the comparison
    // at the end mean more than two equal defaults would.
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    CopyFileWhole(source, target, synced);
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll() == content);
    QCOMPARE(QFile::permissions(target), QFile::permissions(source));
}

void tst_JetDatabase::copyFileWholeFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no source") << QStringLiteral("no source");
    QTest::newRow("a folder for a source") << QStringLiteral("folder");
    QTest::newRow("the target exists") << QStringLiteral("target exists");
    QTest::newRow("no folder for the target") << QStringLiteral("no target folder");
    QTest::newRow("the disk refuses the rest") << QStringLiteral("disk full");
}

// All five faults must end in the same error, 75, and leave the target's place as it was: a file
// that stood there keeps its content, and otherwise no started copy remains.
void tst_JetDatabase::copyFileWholeFailures()
{
    QFETCH(QString, fault);
    const QString dir = env->home() + QStringLiteral("/copyfaults");
    // A run starts with an empty folder, so neither source nor target can stem from an earlier
    // fault.
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir));
    QString source = dir + QStringLiteral("/source.bin");
    QString target = dir + QStringLiteral("/copy.bin");
    const QByteArray kept("a file that was there before");
    if (fault != QLatin1String("no source")) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 << 20, 'x'));
    }
    if (fault == QLatin1String("folder")) {
        source = dir + QStringLiteral("/folder");
        QVERIFY(QDir().mkpath(source));
    } else if (fault == QLatin1String("target exists")) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kept);
    } else if (fault == QLatin1String("no target folder")) {
        target = dir + QStringLiteral("/missing/copy.bin");
    }
    int number = 0;
    QString description;
    {
        // The limit is set for one fault only: 1 MiB against a source of 3 MiB, so the copy fails
        // part way. It ends with this scope, before the checks below use files again.
        std::optional<FileSizeLimit> limit;
        if (fault == QLatin1String("disk full"))
            limit.emplace(1 << 20);
        // The error is caught here because errorOf gives the number alone, and the description is
        // checked as well.
        try {
            CopyFileWhole(source, target, true);
        } catch (const RuntimeError& e) {
            number = e.number();
            description = e.err().Description;
        }
    }
    QCOMPARE(number, 75);
    QVERIFY2(description.startsWith(QStringLiteral("Path/File access error: ")), qPrintable(description));
    if (fault == QLatin1String("target exists")) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
}

void tst_JetDatabase::staleWorkCopiesRemoved()
{
    const QDir dir(env->home() + QStringLiteral("/stale"));
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    // The names that count as stale: the database's name after an underscore, alone or with six
    // more characters, and the name with ".part", each also with the endings of SQLite's side
    // files. The mixed case shows that case does not matter.
    const QStringList stale = {QStringLiteral("_Harbdat.mdb"), QStringLiteral("_Harbdat.mdb-journal"),
                               QStringLiteral("_Harbdat.mdb.aB12cD"), QStringLiteral("_Harbdat.mdb.aB12cD-journal"),
                               QStringLiteral("_harbdat.mdb.Zz9Zz9-wal"), QStringLiteral("_Harbdat.mdb-wal"),
                               QStringLiteral("_Harbdat.mdb-shm"), QStringLiteral("_Harbdat.mdb.aB12cD-shm"),
                               QStringLiteral("Harbdat.mdb.part"), QStringLiteral("harbdat.mdb.PART-wal"),
                               QStringLiteral("Harbdat.mdb.part-shm"), QStringLiteral("Harbdat.mdb.part-journal")};
    // Near misses that must stay: the copies of another database, an ending of seven characters
    // instead of six, something before the underscore, a damaged file set aside by a repair, and
    // "part2".
    const QStringList kept = {QStringLiteral("Harbdat.mdb"), QStringLiteral("_Tips.mdb.aB12cD"),
                              QStringLiteral("_Harbdat.mdb.toolong"), QStringLiteral("x_Harbdat.mdb"),
                              QStringLiteral("Harbdat-damaged-2026-12-17-090200.mdb"), QStringLiteral("Tips.mdb.part"),
                              QStringLiteral("Harbdat.mdb.part2")};
    for (const QString& name : stale + kept) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A work copy the engine has open is not stale.
    const QString inUse = dir.filePath(QStringLiteral("_Harbdat.mdb.InUse1"));
    // By its name this copy is stale, "InUse1" having six characters, so only the open connection
    // can save it. It has to be a real database to be opened at all.
    QVERIFY(QFile::copy(shippedHarbdat(*env), inUse));
    DatabasePtr db = OpenDatabase(inUse);
    RemoveStaleWorkCopies(dir.filePath(QStringLiteral("Harbdat.mdb")));
    QStringList expected = kept;
    expected << QStringLiteral("_Harbdat.mdb.InUse1");
    // entryList returns the names sorted, so the expected list is put in order too.
    expected.sort();
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name), expected);
    db->Close();
    // With the connection closed the same file is removed, and the call reports success.
    QVERIFY(RemoveStaleWorkCopies(dir.filePath(QStringLiteral("Harbdat.mdb"))));
    QVERIFY(!QFile::exists(inUse));
}

void tst_JetDatabase::committedChangesOutliveTheLog_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("expected");   // item 7's name afterwards
    QTest::newRow("crashed pair opens") << "open" << "last commit";
    QTest::newRow("exclusive open") << "exclusive" << "last commit";
    QTest::newRow("settled") << "settle" << "last commit";
    QTest::newRow("compacted in its place") << "compact" << "last commit";
    QTest::newRow("repaired") << "repair" << "last commit";
    // The other file brings its own item 7. If the old log were read into it, "last commit" would
    // turn up in a file that never had it.
    QTest::newRow("replaced by another file") << "replace" << "item 00007";
    QTest::newRow("made ready for a log") << "prepare" << "last commit";
    QTest::newRow("replaced by a copy made ready for a log") << "replace prepared" << "last commit";
}

// With the write-ahead log, a commit made with syncing on is synced as SQLite makes it, one made
// with syncing off is not; both are committed, and reads sync nothing. Set on again, the next
// commit is synced. Without the log every commit is synced, whatever was set.
void tst_JetDatabase::commitsAreSyncedAsSet_data()
{
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("syncing");
    QTest::addColumn<QString>("commit");
    // Two settings of the log, two of syncing and five kinds of work make 20 rows.
    for (const bool log : {true, false})
        for (const bool on : {true, false})
            for (const char* commit : {"Execute", "transaction of two", "recordset update", "recordset add", "read"})
                QTest::newRow(qPrintable(QStringLiteral("%1, syncing %2%3")
                                             .arg(QLatin1String(commit), on ? QStringLiteral("on") : QStringLiteral("off"),
                                                  log ? QString() : QStringLiteral(", rollback journal"))))
                    << log << on << QString::fromLatin1(commit);
}

void tst_JetDatabase::commitsAreSyncedAsSet()
{
    QFETCH(bool, log);
    QFETCH(bool, syncing);
    QFETCH(QString, commit);
    static int files = 0;
    const QString path = fixtureWithRows(QStringLiteral("syncing-%1.mdb").arg(++files), 3);
    DatabasePtr db = OpenDatabase(path);
    if (log)
        db->UseWriteAheadLog();
    db->SetSyncEachCommit(syncing);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblItems"));
    // Both counters are added, since without the log the syncs go to the journal and the database
    // file and not to a log.
    const auto syncs = [] { return FaultVfs::logSyncs + FaultVfs::otherSyncs; };
    const long before = syncs();
    if (commit == QLatin1String("Execute")) {
        db->Execute(QStringLiteral("UPDATE tblItems SET Name = \"x\" WHERE ID = 1"));
    } else if (commit == QLatin1String("transaction of two")) {
        db->BeginTrans();
        db->Execute(QStringLiteral("UPDATE tblItems SET Name = \"x\" WHERE ID = 1"));
        db->Execute(QStringLiteral("UPDATE tblItems SET Done = True WHERE ID = 2"));
        // The statements inside a transaction must not sync anything; that is left to its commit.
        QCOMPARE(syncs(), before);
        db->CommitTrans();
    } else if (commit == QLatin1String("recordset update")) {
        rs->Edit();
        rs->setValue(QStringLiteral("Name"), QStringLiteral("x"));
        rs->Update();
    } else if (commit == QLatin1String("recordset add")) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Name"), QStringLiteral("x"));
        rs->Update();
    } else {
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            QVERIFY(!rs->Value(QStringLiteral("Name")).toString().isEmpty());
    }
    const bool wrote = commit != QLatin1String("read");
    // The count is taken before rawValue opens a connection of its own, so that nothing done there
    // is added to it.
    const long synced = syncs() - before;
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Name = 'x'")).toInt(), wrote ? 1 : 0);

    db->SetSyncEachCommit(true);
    const long again = syncs();
    // One plain commit with syncing on serves as the measure: syncedOn is what such a commit costs
    // in this journal mode, and the work above is held against it.
    db->Execute(QStringLiteral("UPDATE tblItems SET Name = \"y\" WHERE ID = 3"));
    const long syncedOn = syncs() - again;
    QVERIFY(syncedOn > 0);
    // A read must cost nothing. A commit with syncing on, or without the log, must cost at least
    // as much as the measure.
    if (!wrote)
        QCOMPARE(synced, 0L);
    else if (syncing || !log)
        QVERIFY(synced >= syncedOn);
    else   // at most the header of the log, which SQLite syncs as the log starts, whatever the setting
        QVERIFY2(synced <= 1, qPrintable(QString::number(synced)));
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblItems WHERE Name = 'y'")).toInt(), 1);
}

// The log is folded into the file once it is long while commits are not synced one by one, so
// that a run of many commits does not leave it growing.
void tst_JetDatabase::logStaysShortWithSyncingOff()
{
    const QString path = fixtureWithRows(QStringLiteral("syncing-long.mdb"), 10);
    DatabasePtr db = OpenDatabase(path);
    db->UseWriteAheadLog();
    db->SetSyncEachCommit(false);
    // Each commit adds a frame of a page or more: unfolded, 2,500 of them make a log of 10 MB.
    for (int i = 0; i < 2500; ++i)
        db->Execute(QStringLiteral("UPDATE tblItems SET Name = \"n%1\" WHERE ID = %2").arg(i).arg(i % 10 + 1));
    // 6 MiB lies well under the 10 MB of an unfolded log, but leaves room for one that is folded
    // only now and then.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() < 6 * 1024 * 1024);
    db->SetSyncEachCommit(true);
    // The last round, i = 2499, goes to ID 2499 % 10 + 1 = 10, so its text must be there after all
    // the folding.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Name FROM tblItems WHERE ID = 10")).toString(), QStringLiteral("n2499"));
}

// SQLite keeps its syncing as it is inside a transaction: asked to stop there, the engine says so,
// and the transaction's commit is synced as before.
void tst_JetDatabase::syncingIsNotChangedInsideATransaction()
{
    const QString path = fixtureWithRows(QStringLiteral("syncing-in-transaction.mdb"), 2);
    DatabasePtr db = OpenDatabase(path);
    db->UseWriteAheadLog();
    db->BeginTrans();
    db->Execute(QStringLiteral("UPDATE tblItems SET Name = \"t\" WHERE ID = 1"));
    // The refusal must come as an error and must not end the transaction, whose commit is counted
    // next.
    QVERIFY(errorOf([&] { db->SetSyncEachCommit(false); }) != 0);
    const long before = FaultVfs::logSyncs;
    db->CommitTrans();
    QVERIFY(FaultVfs::logSyncs > before);
    db->SetSyncEachCommit(false);   // outside it, as asked
    const long after = FaultVfs::logSyncs;
    db->Execute(QStringLiteral("UPDATE tblItems SET Name = \"u\" WHERE ID = 2"));
    // No sync at all is allowed here, not even one: the log was already started by the commit
    // before, so its header is not due again.
    QCOMPARE(FaultVfs::logSyncs.load(), after);
    // Both changes are in, the synced one and the one that was not: syncing affects how a commit
    // outlasts a crash, not whether others see it.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT group_concat(Name, ',') FROM tblItems")).toString(), QStringLiteral("t,u"));
}

// Copies a file and its log while the engine has them open, which gives the state a crash leaves.
// Each step then handles that pair in its own way, and the last commit must come through, or stay
// out where another file takes over.
void tst_JetDatabase::committedChangesOutliveTheLog()
{
    QFETCH(QString, step);
    QFETCH(QString, expected);
    const QString live = fixtureWithRows(QStringLiteral("wal-live-%1.mdb").arg(step), 20);
    const QString path = env->home() + QStringLiteral("/wal-crashed-%1.mdb").arg(step);
    const QString alone = env->home() + QStringLiteral("/wal-alone-%1.mdb").arg(step);
    const QStringList logs{QStringLiteral("-wal"), QStringLiteral("-shm")};
    // The logs are removed along with the files, since a log from an earlier run must not be
    // joined to a new file of the same name.
    for (const QString& part : QStringList{QString()} + logs) {
        QFile::remove(path + part);
        QFile::remove(alone + part);
    }
    {
        // The copies are made while this connection is open, because closing it could fold the log
        // into the file and leave nothing to test.
        DatabasePtr db = OpenDatabase(live);
        db->UseWriteAheadLog();
        db->Execute(QStringLiteral("UPDATE tblItems SET Name = 'last commit' WHERE ID = 7"));
        // What the disk holds when the program dies now: the commit is in the log, not the file.
        QVERIFY(QFile::copy(live, path));
        // Only the -wal file is needed: the -shm file is an index that SQLite builds again from
        // the log.
        QVERIFY(QFile::copy(live + logs[0], path + logs[0]));
        QVERIFY(QFile::copy(live, alone));
    }
    const QString item7 = QStringLiteral("SELECT Name FROM tblItems WHERE ID = 7");
    // The copy without its log still has the old name, which proves that the commit was in the log
    // alone. Otherwise every step below would pass for the wrong reason.
    QCOMPARE(rawValue(alone, item7).toString(), QStringLiteral("item 00007"));

    DatabasePtr held;
    if (step == QLatin1String("open")) {
        held = OpenDatabase(path);
    } else if (step == QLatin1String("exclusive")) {
        held = OpenDatabase(path, true);
        // No other program reads the file while it is held.
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM tblItems")});
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY(tool.exitCode() != 0);
    } else if (step == QLatin1String("settle")) {
        SettleDatabaseFile(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Bytes 18 and 19 of an SQLite file tell its journal mode: 1 for a rollback journal, 2 for
        // a write-ahead log. Once settled, the file no longer asks for a log.
        QCOMPARE(f.read(20).mid(18, 2), QByteArray("\x01\x01"));
    } else if (step == QLatin1String("compact")) {
        const QString work = path + QStringLiteral(".compact");
        QFile::remove(work);
        // The compacted copy is written beside the file and takes its place afterwards, so the
        // commit has to pass from the log into the copy.
        CompactDatabase(path, work);
        ReplaceDatabaseFile(work, path);
    } else if (step == QLatin1String("repair")) {
        RepairDatabase(path);
    } else if (step.endsWith(QLatin1String("prepare")) || step.endsWith(QLatin1String("prepared"))) {
        const auto bytesOf = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // In the plain case the file itself is made ready; in the other a copy beside it, which
        // then replaces it.
        QString ready = path;
        if (step == QLatin1String("replace prepared")) {
            // The copy and the log that came with it, beside the file they are to replace.
            ready = path + QStringLiteral(".part");
            for (const QString& part : QStringList{QString()} + logs)
                QFile::remove(ready + part);
            QVERIFY(QFile::copy(path, ready));
            QVERIFY(QFile::copy(path + logs[0], ready + logs[0]));
        }
        PrepareForWriteAheadLog(ready);
        for (const QString& log : logs)
            QVERIFY2(!QFile::exists(ready + log), qPrintable(log));
        const QByteArray prepared = bytesOf(ready);
        // The file is marked for the write-ahead log while no log lies beside it, so its whole
        // content is in this one file.
        QCOMPARE(prepared.mid(18, 2), QByteArray("\x02\x02"));
        // The file being replaced still has its own -wal beside it, which must go with it and not
        // be taken for the new file's log.
        if (ready != path)
            ReplaceDatabaseFile(ready, path, true);
        QCOMPARE(bytesOf(path), prepared);
        // Opened as the data file is, it is not written at all.
        DatabasePtr db = OpenDatabase(path);
        db->UseWriteAheadLog();
        db->Close();
        QCOMPARE(bytesOf(path), prepared);
    } else {
        ReplaceDatabaseFile(fixtureWithRows(QStringLiteral("wal-other.mdb"), 20), path);
    }
    // The first two steps hold the file already, with its log in use. For the others the logs must
    // be gone before the file is opened again.
    if (!held) {
        // Nothing of the old log is left to be read into the file.
        for (const QString& log : logs)
            QVERIFY2(!QFile::exists(path + log), qPrintable(log));
        held = OpenDatabase(path);
    }
    QCOMPARE(held->OpenRecordset(item7)->Value(QStringLiteral("Name")).toString(), expected);
    // The integrity check reads through the log beside a shared open, never past an exclusive one.
    QCOMPARE(CheckDatabase(path), step != QLatin1String("exclusive"));
    held->Close();
    // The exclusive connection is closed by now, so a plain one can read the file in every case.
    QCOMPARE(rawValue(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

void tst_JetDatabase::siteNamesDifferingInCaseAreOneKey_data()
{
    // Queries match site names without regard to case in any letter, so the key must too.
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    for (const char* write : {"AddNew", "Execute", "copy query", "rename another"}) {
        QTest::newRow(QByteArray(write).append(", lower-case umlaut").constData()) << write << QStringLiteral("ärger") << 3022;
        QTest::newRow(QByteArray(write).append(", ASCII case").constData()) << write << QStringLiteral("ÄRGER") << 3022;
        // An accent makes another letter, where case does not: "Arger" beside "Ärger" is a new
        // site and no duplicate.
        QTest::newRow(QByteArray(write).append(", accent differs").constData()) << write << QStringLiteral("Arger") << 0;
    }
    // A row must not collide with itself: changing only the case of its own name is allowed.
    QTest::newRow("the site's own case changed") << "rename itself" << QStringLiteral("ärger") << 0;
}

void tst_JetDatabase::siteNamesDifferingInCaseAreOneKey()
{
    QFETCH(QString, write);
    QFETCH(QString, name);
    QFETCH(int, error);
    const QString path = shippedHarbdat(*env);
    DatabasePtr db = OpenDatabase(path);
    addSite(db, QStringLiteral("Ärger"));
    addSite(db, QStringLiteral("Other"));
    // All ways of writing run inside one errorOf call, so the same key rule and the same number
    // 3022 are checked for each of them.
    const int result = errorOf([&] {
        if (write == QLatin1String("AddNew")) {
            RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblSites"));
            rs->AddNew();
            rs->setValue(QStringLiteral("SiteID"), name);
            rs->Update();
        } else if (write == QLatin1String("Execute")) {
            db->Execute(QStringLiteral("INSERT INTO tblSites (SiteID) VALUES (\"%1\")").arg(name));
        } else if (write == QLatin1String("copy query")) {
            // The stored query makes a new site from "Other" under the given name, so the rule has
            // to hold for statements kept in the file as well.
            QueryDefPtr q = db->QueryDefs(QStringLiteral("qryCopySite"));
            q->setParameter(QStringLiteral("SiteID"), QStringLiteral("Other"));
            q->setParameter(QStringLiteral("NewSiteID"), name);
            q->Execute();
        } else {
            RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblSites"));
            // Either "Ärger" gets its own name in another case, or "Other" is given a name that
            // may collide with it.
            rs->FindFirst(write == QLatin1String("rename itself") ? QStringLiteral("SiteID = \"Ärger\"") : QStringLiteral("SiteID = \"Other\""));
            rs->Edit();
            rs->setValue(QStringLiteral("SiteID"), name);
            rs->Update();
        }
    });
    QCOMPARE(result, error);
    // The test starts with 2 sites. A refused write and a renaming leave 2, and a new row that was
    // accepted makes 3.
    const int expected = error ? 2 : write == QLatin1String("rename itself") || write == QLatin1String("rename another") ? 2 : 3;
    QCOMPARE(db->OpenRecordset(QStringLiteral("tblSites"))->RecordCount(), long(expected));
    db->Close();
    // The site table needs nothing of the engine's to be written by the SQLite tool: the guards
    // live on the engine's connections. (The file's indexes on links order text the engine's way,
    // so the engine checks the file.)
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, QStringLiteral("INSERT INTO tblSites (SiteID) VALUES ('Tool'); SELECT count(*) FROM tblSites;")});
    QVERIFY(tool.waitForFinished(60000));
    // The tool adds one site of its own before it counts.
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).trimmed(), QString::number(expected + 1));
    QVERIFY(CheckDatabase(path));
}

void tst_JetDatabase::shippedFilesServeTheSqliteTool()
{
    QVERIFY(env->installShippedDatabases());
    const QString harbdat = env->dataDir() + QStringLiteral("/Harbdat.mdb");
    const QString tips = env->home() + QStringLiteral("/Tips.mdb");
    // Runs the sqlite3 program on a file and returns its output. A failure comes back as a text
    // starting with "failed: ", so the comparison shows the tool's own message.
    auto tool = [](const QString& file, const QString& sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file, sql});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    QVERIFY(CheckDatabase(harbdat));
    for (const QString& file : {harbdat, tips})
        QCOMPARE(tool(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // No element of the schema needs the program's own collation or functions.
    QCOMPARE(tool(harbdat, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%JETTEXT%' OR sql LIKE '%jet\\_%' ESCAPE '\\'")),
             QStringLiteral("0"));
    // The shipped database has its fixed tables filled, with 8 mail types and 8 default messages,
    // but no sites and no links.
    QCOMPARE(tool(harbdat, QStringLiteral("SELECT count(*) FROM tblLinkList")), QStringLiteral("0"));
    QCOMPARE(tool(harbdat, QStringLiteral("SELECT count(*) FROM tblMailType")), QStringLiteral("8"));
    QCOMPARE(tool(harbdat, QStringLiteral("SELECT count(*) FROM tblSites")), QStringLiteral("0"));
    QCOMPARE(tool(harbdat, QStringLiteral("SELECT count(*) FROM tblMailMessages WHERE Template = 'DEFAULT'")),
             QStringLiteral("8"));
    QVERIFY(tool(tips, QStringLiteral("SELECT count(*) FROM tblTips")).toInt() >= 20);
    // The highest ID equals the number of tips when they are numbered from 1 without a gap; SQLite
    // gives 1 for true.
    QCOMPARE(tool(tips, QStringLiteral("SELECT max(ID) = count(*) FROM tblTips")), QStringLiteral("1"));

    // What the tool writes, the engine reads.
    QCOMPARE(tool(harbdat, QStringLiteral("INSERT INTO tblSites (SiteID, SiteName) VALUES ('From the tool', 'x'); "
                                          "INSERT INTO tblLinkList (SiteName, Title) VALUES ('FROM THE TOOL', 'y'); "
                                          "INSERT INTO tblCategory (SiteID, Category) VALUES ('from the tool', 'z'); "
                                          "PRAGMA integrity_check")),
             QStringLiteral("ok"));
    // The database pointer is gone after this statement, but the recordset is still read below, so
    // it has to keep what it needs alive.
    RecordsetPtr sites = OpenDatabase(harbdat)->OpenRecordset(QStringLiteral("tblSites"));
    QCOMPARE(sites->Value(QStringLiteral("SiteID")).toString(), QStringLiteral("From the tool"));
    // The tool gave no value for this column, so what is read is the table's own default, and it
    // must arrive as a Boolean and not as a number.
    QCOMPARE(sites->Value(QStringLiteral("TestForMyLinkAtRecipSite")), QVariant(false));
}

// Another program shortens the file while it is open and being read: what can no longer be read
// fails with the engine's error for a damaged file, never ends the process, and the engine goes
// on with its other files.
void tst_JetDatabase::fileShortenedUnderTheProgramGivesAnError()
{
    const QString file = shippedHarbdat(*env);
    addBigSite(file, 3000);
    // 3000 descriptions of 250 characters come to 750,000 bytes, well over the 262,144 asked for
    // here. Most of the rows therefore lie past the cut at 65536.
    QVERIFY(QFileInfo(file).size() > 4 * 65536);
    DatabasePtr d = OpenDatabase(file);
    d->UseWriteAheadLog();   // as the program opens its file

    // Shortened while a statement is part way through the table.
    int rows = 0;
    const int error = errorOf([&] {
        d->ForEachRow(QStringLiteral("SELECT ID, Description FROM tblLinkList"), [&](const QVector<QVariant>&) {
            // The cut is made at the first row, when the statement has the greater part of the
            // table still to read.
            if (++rows == 1)
                QVERIFY(QFile::resize(file, 65536));
        });
    });
    QVERIFY2(error == JetErr::CannotOpen || error == JetErr::DiskError, qPrintable(QString::number(error)));
    // The error must end the loop early; a full 3000 rows would mean that the cut was never
    // noticed.
    QVERIFY(rows < 3000);
    // And after it: a site's view over the rows past the new end.
    const int later = errorOf([&] {
        QueryDefPtr q = d->QueryDefs(QStringLiteral("qryLinkList"));
        q->setParameter(QStringLiteral("Site"), QStringLiteral("Big"));
        q->setParameter(QStringLiteral("StatusLow"), -1);
        q->setParameter(QStringLiteral("StatusHigh"), 99);
        RecordsetPtr links = q->OpenRecordset(dbOpenDynaset);
        // Going to the last row forces the view to the part of the table that is no longer there.
        links->MoveLast();
        links->Value(QStringLiteral("Description"));
    });
    QVERIFY2(later == JetErr::CannotOpen || later == JetErr::DiskError, qPrintable(QString::number(later)));
    d->Close();
    QCOMPARE(QFileInfo(file).size(), qint64(65536));   // left as the other program left it

    const QString other = env->dataDir() + QStringLiteral("/other.mdb");
    QFile::remove(other);
    // The copy is taken from the built program's folder, because the one in the data folder has
    // just been cut short.
    QVERIFY(QFile::copy(TestEnv::builtProgramDir() + QStringLiteral("/Data/Harbdat.mdb"), other));
    // QFile::copy takes the permissions of its source along, so writing is allowed explicitly
    // before the engine opens the copy.
    QFile(other).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DatabasePtr o = OpenDatabase(other);
    addSite(o, QStringLiteral("Elsewhere"));
    QCOMPARE(o->OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM tblMailType"))->Value(QStringLiteral("n")).toInt(), 8);
    o->Close();
}

// The tests need an event loop at most and no display, so the main function without a GUI is
// enough. The moc file is included after it because the class with Q_OBJECT is declared in this
// source file.
QTEST_GUILESS_MAIN(tst_JetDatabase)
#include "tst_jet_database.moc"
