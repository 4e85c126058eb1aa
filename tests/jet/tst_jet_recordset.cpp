// Dynaset recordsets: navigation, bookmarks, the keyset's behaviour, editing through joined
// stored queries, requery, sort, and the engine's text and value rules.
#include "JetFixture.h"
#include "TestEnv.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <sqlite3.h>

namespace {

// Walks the recordset from first to last and collects Title, so a test can compare rows and their
// order in one step. It works on any recordset with a Title field. The walk ends at Eof, so a
// caller that goes on using the recordset has to move to a record first.
QStringList titles(const RecordsetPtr& rs)
{
    // An empty recordset has to be caught here, because MoveFirst on one fails with 3021 (see
    // emptyRecordset()) instead of simply ending the loop. The caller then gets an empty list.
    QStringList out;
    if (rs->RecordCount() == 0)
        return out;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        out << rs->Value(QStringLiteral("Title")).toString();
    return out;
}

} // namespace

// Each test works on its own database file prepared by init(), mostly through linkList(), which
// opens the stored link query for one site. The engine's answers are checked twice where it
// matters: through the recordset, and through rawValue(), which reads the file apart from the
// engine's connection. Refusals are checked with errorOf(), which gives the engine's error number
// or 0. Tests that need someone else to change a row go through writeElsewhere(), rawExec() or a
// second connection.
class tst_JetRecordset : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for each data row of
    // a data-driven one. Every run therefore starts with the same five links, and rows of one
    // table can't influence each other.
    void init();
    void cleanup();
    void navigation();
    void emptyRecordset();
    void positionsAfterDeletions();
    // A slot whose name ends in _data supplies the table for the test of the same name. Qt Test
    // pairs them by name, so both must be renamed together.
    void readingManyRows_data();
    void readingManyRows();
    void writingManyRows();
    void forwardOnlyReadsEveryRowAtTheOpen();
    void eachRowReadOnce_data();
    void eachRowReadOnce();
    void bookmarksAndClones();
    void rowsShowTheirCurrentValues();
    void manyStatementsLeaveReadsAndEditsRight();
    void positionedRowShowsItsStoredValues_data();
    void positionedRowShowsItsStoredValues();
    void editThroughLinkList();
    void fieldsReadAsTheyAreStored_data();
    void fieldsReadAsTheyAreStored();
    void editStartsFromTheRowAsItIsNow_data();
    void editStartsFromTheRowAsItIsNow();
    void nextRowAfterAnUpdateIsTheRowAsItIsNow_data();
    void nextRowAfterAnUpdateIsTheRowAsItIsNow();
    void updateRefusedByALockLeavesNoTransaction();
    void failedUpdateLeavesTheEditAsItWas_data();
    void failedUpdateLeavesTheEditAsItWas();
    void updatesFollowTheTableAsItIsNow();
    void datesStoredAsTheGeneralFormatterWritesThem_data();
    void datesStoredAsTheGeneralFormatterWritesThem();
    void addThroughLinkList();
    void deleteThroughMailQueue();
    void editThroughViewWithoutKey();
    void templatesThroughQuery();
    void requeryAndSort();
    void valueRules();
    void misuse();

private:
    // Must outlive db, since the database file comes from it; cleanup() keeps that order.
    std::unique_ptr<TestEnv> env;
    // The file db was opened on. The raw helpers and the second connections open this same path,
    // which is how a test sees what was really stored.
    QString path;
    DatabasePtr db;
    // The defaults -1 and 99 enclose the statuses 0 to 4 that init() stores, so a call with the
    // site alone gives all of its links.
    RecordsetPtr linkList(const QString& site, int low = -1, int high = 99);
    // The link's text field set to the text and its Offers to 5 (or the link deleted) by the
    // writer named: "nobody", "another recordset", "Execute", "Execute in a transaction" (left
    // open), "another connection", "another program", "the sqlite3 tool" (a process of its own),
    // "another program deletes it".
    void writeElsewhere(const QString& writer, int id, const QString& field, const QString& text);
};

// Builds the data that the tests' literal counts and titles rest on. Site Mine has the links one,
// Two, three and Four with the statuses 0, 2, 3 and 4; Other has five alone. A link added or
// changed here shifts expectations in many tests, such as the 5 counted in misuse() and the 1 left
// over in deleteThroughMailQueue().
void tst_JetRecordset::init()
{
    env = std::make_unique<TestEnv>();
    path = shippedHarbdat(*env);
    db = OpenDatabase(path);
    // The sites come before the category and the links, which name them. Two sites are needed so
    // that a move off the first site record lands on another one, as
    // positionedRowShowsItsStoredValues() does.
    addSite(db, QStringLiteral("Mine"));
    addSite(db, QStringLiteral("Other"));
    // The id is put into the links one and three. Two gets 0 instead, so it belongs to no category
    // and its Category reads as Null through the joined query.
    const int cat = addCategory(db, QStringLiteral("Mine"), QStringLiteral("Friends"));
    const QString cols = QStringLiteral("CategoryID, EmailQueue, Message, Offers");
    // Only one and Two get EmailQueue 1, which makes them the two rows deleteThroughMailQueue()
    // expects. Offers is 0 here and Null for Two, and both read as 0 through toInt(); a change by
    // writeElsewhere() to 5 can be told from either.
    addLink(db, QStringLiteral("Mine"), QStringLiteral("one"), 0, cols, QStringLiteral("%1, 1, 1, 0").arg(cat));
    addLink(db, QStringLiteral("Mine"), QStringLiteral("Two"), 2, cols, QStringLiteral("0, 1, 2, Null"));
    addLink(db, QStringLiteral("Mine"), QStringLiteral("three"), 3, cols, QStringLiteral("%1, 0, 1, 0").arg(cat));
    addLink(db, QStringLiteral("Mine"), QStringLiteral("Four"), 4);
    addLink(db, QStringLiteral("Other"), QStringLiteral("five"), 2);
}

// Releases the connection before the environment its file came from. Recordsets are locals of the
// tests and are gone by now.
void tst_JetRecordset::cleanup()
{
    db.reset();
    env.reset();
}

// Sets the three parameters and opens the stored query as a dynaset. The parameters have to be set
// before OpenRecordset. Each call opens a new recordset, so calling it again after a change shows
// the current selection, while a recordset opened earlier keeps its own rows.
RecordsetPtr tst_JetRecordset::linkList(const QString& site, int low, int high)
{
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryLinkList"));
    q->setParameter(QStringLiteral("Site"), site);
    q->setParameter(QStringLiteral("StatusLow"), low);
    q->setParameter(QStringLiteral("StatusHigh"), high);
    return q->OpenRecordset(dbOpenDynaset);
}

// Changes one link by the chosen route while the caller's recordset stands on it or near it. The
// text goes into the SQL between single quotes as it is, so it must not contain one. A check that
// fails in here returns from this helper only; a caller that must not go on has to ask
// QTest::currentTestFailed().
void tst_JetRecordset::writeElsewhere(const QString& writer, int id, const QString& field, const QString& text)
{
    // The two-argument arg() fills %1 and %2 in one pass, and the second call then fills %3 with
    // the id.
    const QString update = QStringLiteral("UPDATE tblLinkList SET %1 = '%2', Offers = 5 WHERE ID = %3").arg(field, text).arg(id);
    if (writer == QLatin1String("another recordset")) {
        // A recordset of its own on the same connection, so that the change goes through Edit and
        // Update and not through an SQL statement.
        RecordsetPtr other = db->OpenRecordset(QStringLiteral("tblLinkList"));
        other->FindFirst(QStringLiteral("ID = %1").arg(id));
        other->Edit();
        other->setValue(field, text);
        other->setValue(QStringLiteral("Offers"), 5);
        other->Update();
    } else if (writer == QLatin1String("Execute")) {
        db->Execute(update);
    } else if (writer == QLatin1String("Execute in a transaction")) {
        // The transaction stays open on purpose: the test's recordset shares this connection and
        // has to see the uncommitted change. The caller must call CommitTrans before it looks at
        // the file through rawValue().
        db->BeginTrans();
        db->Execute(update);
    } else if (writer == QLatin1String("another connection")) {
        // The same engine but a separate connection, closed again at once so that it holds nothing
        // on the file while the test goes on.
        DatabasePtr second = OpenDatabase(path);
        second->Execute(update);
        second->Close();
    } else if (writer == QLatin1String("another program")) {
        rawExec(path, update);
    } else if (writer == QLatin1String("the sqlite3 tool")) {
        QProcess tool;
        // Needs the sqlite3 command-line tool to be found by the system. The arguments go as a
        // list, not through a shell, so the statement needs no further quoting.
        tool.start(QStringLiteral("sqlite3"), {path, update});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
    } else if (writer == QLatin1String("another program deletes it")) {
        rawExec(path, QStringLiteral("DELETE FROM tblLinkList WHERE ID = %1").arg(id));
    } else {
        // A writer name that none of the branches knows fails here, so a misspelt data row can't
        // pass as a run in which nothing was written.
        QCOMPARE(writer, QStringLiteral("nobody"));
    }
}

// Walks the four links of Mine across both ends. The two ends are places of their own: Eof lies
// after the last record, Bof before the first, and one step back from either returns to the record
// next to it.
void tst_JetRecordset::navigation()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    QCOMPARE(rs->RecordCount(), 4L);   // exact before any move
    QVERIFY(!rs->Bof() && !rs->Eof());
    QCOMPARE(rs->AbsolutePosition(), 0L);
    // The field is asked for as "title" and the column is Title: names are found whatever their
    // letter case.
    QCOMPARE(rs->Value(QStringLiteral("title")).toString(), QStringLiteral("one"));

    rs->MoveLast();
    QCOMPARE(rs->AbsolutePosition(), 3L);
    // One step past the last record is allowed and gives Eof with position -1. Only the next step
    // is an error, as are reading and editing there, because no record is current.
    rs->MoveNext();
    QVERIFY(rs->Eof() && !rs->Bof());
    QCOMPARE(rs->AbsolutePosition(), -1L);
    QCOMPARE(errorOf([&] { rs->MoveNext(); }), 3021);
    QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Title")); }), 3021);
    QCOMPARE(errorOf([&] { rs->Edit(); }), 3021);
    rs->MovePrevious();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Four"));

    rs->MoveFirst();
    // The same at the front: the first step before the first record gives Bof, the second one
    // fails.
    rs->MovePrevious();
    QVERIFY(rs->Bof() && !rs->Eof());
    QCOMPARE(errorOf([&] { rs->MovePrevious(); }), 3021);
    rs->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("one"));

    rs->setAbsolutePosition(2);
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("three"));
    // With four records the valid positions are 0 to 3, so 4 is the first one refused. The number
    // differs from the 3021 of moving past an end.
    QCOMPARE(errorOf([&] { rs->setAbsolutePosition(4); }), 3001);

    QCOMPARE(rs->Fields(1).Name(), QStringLiteral("SiteName"));
    // Category is a column of the joined category table, and its value shows that the join reached
    // the first link's category.
    QCOMPARE(rs->Fields(QStringLiteral("CATEGORY")).Value(), QVariant(QStringLiteral("Friends")));
    QCOMPARE(errorOf([&] { rs->Fields(QStringLiteral("Nonesuch")); }), 3265);
}

// Positions count only the rows not deleted, both ways, however the deletions lie.
void tst_JetRecordset::positionsAfterDeletions()
{
    addSite(db, QStringLiteral("Many"));
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        // Two digits with a leading zero make text order the same as number order; without it t10
        // would sort before t2.
        const QString title = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
        addLink(db, QStringLiteral("Many"), title, 0);
        expected << title;
    }
    RecordsetPtr rs = linkList(QStringLiteral("Many"));
    // The sort doesn't reorder rs itself. It takes effect in the recordset opened from it, which
    // is why rs is replaced in the next step.
    rs->setSort(QStringLiteral("Title"));
    rs = rs->OpenRecordset();
    // Compares each position with the list kept beside the recordset, in both directions: the
    // position set leads to the right title, and the position read back is the one set. The
    // position equal to the count must be refused.
    const auto check = [&] {
        QCOMPARE(rs->RecordCount(), long(expected.size()));
        for (int p = 0; p < expected.size(); ++p) {
            rs->setAbsolutePosition(p);
            QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), expected[p]);
            QCOMPARE(rs->AbsolutePosition(), long(p));
        }
        QCOMPARE(errorOf([&] { rs->setAbsolutePosition(expected.size()); }), 3001);
    };
    // The first rows, a run in the middle, the last row; then more once positions were asked for.
    for (const QList<int>& round : {QList<int>{0, 1, 17, 18, 19, 49}, QList<int>{2, 30, 31, 48}}) {
        for (int i : round) {
            const QString title = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
            // The position has to be looked up anew each time, since earlier deletions moved the
            // later rows up. In the first round t00 and t01 are both deleted at position 0, t17,
            // t18 and t19 all at 15, and t49 at 44.
            rs->setAbsolutePosition(expected.indexOf(title));
            rs->Delete();
            // Keeps the list in step with the recordset. After the first round 44 titles are left,
            // after the second 40.
            expected.removeOne(title);
        }
        rs->MoveFirst();
        check();
    }
}

void tst_JetRecordset::readingManyRows_data()
{
    // Of a view of t000..t099 by title, in which t010..t012 were deleted through the recordset and
    // t050 by another program: the first position and number of records asked for, the titles
    // expected ("-" for the record the file no longer holds).
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");
    // Builds the run of titles from first to last, both included, with "-" in place of t050. In
    // this function it hides the file's own titles().
    const auto titles = [](int first, int last) {
        QStringList out;
        for (int i = first; i <= last; ++i)
            out << (i == 50 ? QStringLiteral("-") : QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')));
        return out;
    };
    QTest::newRow("start") << 0 << 3 << titles(0, 2);
    // Positions 0 to 9 are t000 to t009, and from 10 on the title is three ahead of the position.
    // Position 8 with a count of 4 therefore gives t008, t009, t013 and t014.
    QTest::newRow("across the deleted rows") << 8 << 4 << titles(8, 9) + titles(13, 14);
    // Position 45 is t048. The row t050 was deleted by another program, so it still takes up a
    // position and comes back as a deleted record, unlike t010 to t012, which were deleted through
    // the recordset.
    QTest::newRow("middle, a row gone from the file") << 45 << 8 << titles(48, 55);
    // 97 records are left, at positions 0 to 96. From 94 on there are three, so a count that
    // reaches too far is cut short and is no error.
    QTest::newRow("end") << 94 << 10 << titles(97, 99);
    // A first position outside the records gives an empty result, not an error, both after the end
    // and before the start.
    QTest::newRow("past the end") << 97 << 5 << QStringList();
    QTest::newRow("before the start") << -1 << 5 << QStringList();
    QTest::newRow("none asked for") << 5 << 0 << QStringList();
    // Asks for more records than there are, and for enough of them that they can't all come from
    // one statement; the pieces must join without a gap or a repeat.
    QTest::newRow("more than one statement takes") << 0 << 200 << titles(0, 9) + titles(13, 99);
}

// Records read many at once show what the file holds, skip the deleted ones, keep Null apart
// from empty text, and leave the recordset's current record and edit alone.
void tst_JetRecordset::readingManyRows()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    addSite(db, QStringLiteral("Many"));
    const int cat = addCategory(db, QStringLiteral("Many"), QStringLiteral("Tens"));
    // The rows are added in falling title order, t099 first, so a result in rising order can come
    // only from the sort. The row's number i also decides its values: Offers is 3 for even i and
    // Null for odd, Description is empty text where 3 divides i and Null elsewhere, and titles
    // ending in 0 get the category.
    for (int i = 0; i < 100; ++i)
        addLink(db, QStringLiteral("Many"), QStringLiteral("t%1").arg(99 - i, 3, 10, QLatin1Char('0')), 0,
                QStringLiteral("CategoryID, Offers, Description"),
                QStringLiteral("%1, %2, %3").arg((99 - i) % 10 == 0 ? cat : 0).arg(i % 2 ? QStringLiteral("Null") : QStringLiteral("3"),
                                                   i % 3 ? QStringLiteral("Null") : QStringLiteral("\"\"")));
    RecordsetPtr rs = linkList(QStringLiteral("Many"));
    rs->setSort(QStringLiteral("Title"));
    rs = rs->OpenRecordset();
    // Deleting at position 10 three times removes t010, t011 and t012, because the next row moves
    // up to that position after each deletion.
    for (int i = 0; i < 3; ++i) {
        rs->setAbsolutePosition(10);
        rs->Delete();
    }
    // Deleted past the recordset, which still counts the row. ReadRows has to find out for itself
    // that the file no longer holds it.
    rawExec(path, QStringLiteral("DELETE FROM tblLinkList WHERE Title = 't050'"));
    // Leaves an edit open on a record before the bulk read, so that the checks after it can tell
    // whether ReadRows moved the current record or dropped what was typed.
    rs->setAbsolutePosition(20);
    rs->Edit();
    rs->setValue(QStringLiteral("Comments"), QStringLiteral("typed"));

    const QVector<int> fields{rs->FieldIndex(QStringLiteral("title")), rs->FieldIndex(QStringLiteral("Offers")),
                              rs->FieldIndex(QStringLiteral("Description")), rs->FieldIndex(QStringLiteral("Category"))};
    const QVector<Recordset::RecordValues> read = rs->ReadRows(position, count, fields);
    QCOMPARE(rs->AbsolutePosition(), 20L);
    QCOMPARE(rs->EditMode(), int(dbEditInProgress));
    QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), QStringLiteral("typed"));
    // The edit has to end before the loop below moves through the records.
    rs->CancelUpdate();

    QStringList got;
    for (int k = 0; k < read.size(); ++k) {
        const Recordset::RecordValues& r = read[k];
        rs->setAbsolutePosition(position + k);
        // Record k of the result must be the one at position + k, shown by its bookmark. This
        // holds for a deleted record as well, which keeps its bookmark but has no values.
        QCOMPARE(r.bookmark, rs->Bookmark());
        if (r.deleted) {
            QVERIFY(r.values.isEmpty());
            got << QStringLiteral("-");
            continue;
        }
        QCOMPARE(r.values.size(), fields.size());
        const QString title = r.values[0].toString();
        got << title;
        // Turns the title back into the i of the loop that added the row. For t048, i is 51: odd,
        // so Offers is Null, and divisible by 3, so Description is empty text.
        const int i = 99 - title.mid(1).toInt();
        QCOMPARE(r.values[1], i % 2 ? QVariant() : QVariant(3));
        // QVariant() is invalid while QVariant(QString()) holds a string, so this comparison fails
        // if Null and empty text are mixed up.
        QCOMPARE(r.values[2], i % 3 ? QVariant() : QVariant(QString()));
        QCOMPARE(r.values[3], title.endsWith(QLatin1Char('0')) ? QVariant(QStringLiteral("Tens")) : QVariant());
    }
    QCOMPARE(got, expected);
    // Field indexes start at 0, so FieldCount() is the first one that doesn't exist.
    QCOMPARE(errorOf([&] { rs->ReadRows(0, 1, {rs->FieldCount()}); }), 3265);
}

// One value into a field of many records by their bookmarks: records gone are passed over, the
// field's rules hold for all of them or none is written, the current record and its edit stay.
void tst_JetRecordset::writingManyRows()
{
    addSite(db, QStringLiteral("Many"));
    for (int i = 0; i < 100; ++i)
        addLink(db, QStringLiteral("Many"), QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')));
    RecordsetPtr rs = linkList(QStringLiteral("Many"));
    const int title = rs->FieldIndex(QStringLiteral("Title"));
    const int exported = rs->FieldIndex(QStringLiteral("Exported"));
    QVector<QByteArray> marks;
    // Takes the bookmarks of the first 70 records. Title is read only because ReadRows wants a
    // field; the bookmarks are what the test uses.
    for (const Recordset::RecordValues& r : rs->ReadRows(0, 70, {title}))
        marks << r.bookmark;
    // One of the 70 disappears after its bookmark was taken, which is why the write below reports
    // 69.
    rawExec(path, QStringLiteral("DELETE FROM tblLinkList WHERE Title = 't005'"));
    // Position 80 is outside the 70 records to be written, so the open edit and the bulk write
    // concern different rows.
    rs->setAbsolutePosition(80);
    rs->Edit();
    rs->setValue(QStringLiteral("Comments"), QStringLiteral("typed"));

    // 24 characters are too many for Exported, while the ten of "12/17/2026" just fit. The count
    // in the file must still be 0 afterwards: a refused value may not reach some of the records.
    QCOMPARE(errorOf([&] { rs->WriteRows(marks, exported, QStringLiteral("more than ten characters")); }), 3163);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE Exported IS NOT NULL")).toInt(), 0);
    QCOMPARE(rs->WriteRows(marks, exported, QStringLiteral("12/17/2026")), 69L);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE Exported = '12/17/2026'")).toInt(), 69);
    QCOMPARE(rs->AbsolutePosition(), 80L);
    QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), QStringLiteral("typed"));
    rs->CancelUpdate();
    // The recordset itself must show the bulk write when it comes to one of the rows, without
    // being opened again.
    rs->setAbsolutePosition(0);
    QCOMPARE(rs->Value(QStringLiteral("Exported")).toString(), QStringLiteral("12/17/2026"));
    // Bytes that don't have the form of a bookmark are an error, unlike a well-formed bookmark of
    // a record that is gone, which is passed over.
    QCOMPARE(errorOf([&] { rs->WriteRows({QByteArray("short")}, exported, QStringLiteral("x")); }), 3159);
    RecordsetPtr readOnly = db->OpenRecordset(QStringLiteral("tblLinkList"), dbOpenSnapshot);
    QCOMPARE(errorOf([&] { readOnly->WriteRows(marks, readOnly->FieldIndex(QStringLiteral("Exported")), QString()); }), 3027);
}

// A forward-only recordset holds the rows as they were when it was opened, all read by one
// statement, in the query's order; it cannot be written through.
void tst_JetRecordset::forwardOnlyReadsEveryRowAtTheOpen()
{
    addSite(db, QStringLiteral("Fw"));
    // Added out of order, so that a, b, c can come only from the ORDER BY.
    for (const char* t : {"c", "a", "b"})
        addLink(db, QStringLiteral("Fw"), QString::fromLatin1(t));
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT Title FROM tblLinkList WHERE SiteName = \"fw\" ORDER BY Title"),
                                        dbOpenForwardOnly);
    // Happens between opening and reading. The count of 3 and the title b below show that the rows
    // were already held and the file isn't read again.
    rawExec(path, QStringLiteral("DELETE FROM tblLinkList WHERE Title = 'b'"));
    QCOMPARE(rs->RecordCount(), 3L);
    QCOMPARE(titles(rs), (QStringList{"a", "b", "c"}));
    QVERIFY(!rs->Updatable());
    // titles() left the recordset at Eof. Without a current record Edit would have a second reason
    // to fail; on a record, 3027 can only mean that the recordset can't be written.
    rs->MoveFirst();
    QCOMPARE(errorOf([&] { rs->Edit(); }), 3027);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tblLinkList"), dbOpenForwardOnly)->RecordCount(),
             db->OpenRecordset(QStringLiteral("tblLinkList"))->RecordCount());
}

// Rows handed over one at a time are the rows, values and order a forward-only recordset of the
// same statement holds; what such a recordset refuses is refused the same way.
void tst_JetRecordset::eachRowReadOnce_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("error");
    // An error of 0 stands for success. The site is written eACH in the query and Each in the
    // table, so the rows are found only if text is compared without regard to letter case.
    QTest::newRow("site named in another letter case")
        << QStringLiteral("SELECT Title, Status, HomePage, Email, CategoryID FROM tblLinkList WHERE SiteName = \"eACH\" ORDER BY Title")
        << 0;
    QTest::newRow("no row") << QStringLiteral("SELECT Title FROM tblLinkList WHERE SiteName = \"Nobody\"") << 0;
    QTest::newRow("not a SELECT") << QStringLiteral("DELETE FROM tblLinkList") << 3219;
    // A bracketed name that is no field counts as a parameter, and here nobody gives it a value.
    QTest::newRow("parameter") << QStringLiteral("SELECT Title FROM tblLinkList WHERE SiteName = [Which site?]") << 3061;
    QTest::newRow("unknown table") << QStringLiteral("SELECT Title FROM tblNone") << 3078;
}

void tst_JetRecordset::eachRowReadOnce()
{
    QFETCH(QString, sql);
    QFETCH(int, error);
    if (rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE SiteName = 'Each'")).toInt() == 0) {
        addSite(db, QStringLiteral("Each"));
        addLink(db, QStringLiteral("Each"), QStringLiteral("b\u00e9ta"), 2, QStringLiteral("Email"), QStringLiteral("\"b@b.test\""));
        addLink(db, QStringLiteral("Each"), QStringLiteral("Alpha"), 1, QStringLiteral("CategoryID"), QStringLiteral("7"));
        addLink(db, QStringLiteral("Each"), QStringLiteral("gamma"), 0);
    }
    QVector<QVector<QVariant>> handed;
    // The handler gets each row as a list of values and copies it, so the whole result can be
    // compared afterwards with that of the recordset.
    QCOMPARE(errorOf([&] { db->ForEachRow(sql, [&](const QVector<QVariant>& row) { handed << row; }); }), error);
    if (error)
        return;
    // Reads the same statement through a forward-only recordset, field by field, as the yardstick
    // for the rows handed over.
    QVector<QVector<QVariant>> kept;
    RecordsetPtr rs = db->OpenRecordset(sql, dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext()) {
        QVector<QVariant> row;
        for (int i = 0; i < rs->FieldCount(); ++i)
            row << rs->Fields(i).Value();
        kept << row;
    }
    QCOMPARE(handed, kept);
    // Two empty results would also be equal, so the number of rows is checked on its own: none for
    // the site Nobody, three for the other statement.
    QCOMPARE(handed.size(), sql.contains(QLatin1String("Nobody")) ? 0 : 3);
}

// Without records Bof and Eof are both true, and whatever needs a current record fails with 3021.
// FindFirst is the exception: it reports through NoMatch and raises nothing.
void tst_JetRecordset::emptyRecordset()
{
    RecordsetPtr rs = linkList(QStringLiteral("Nobody"));
    QVERIFY(rs->Bof() && rs->Eof());
    QCOMPARE(rs->RecordCount(), 0L);
    QCOMPARE(errorOf([&] { rs->MoveFirst(); }), 3021);
    QCOMPARE(errorOf([&] { rs->MoveLast(); }), 3021);
    QCOMPARE(errorOf([&] { (void)rs->Bookmark(); }), 3021);
    rs->FindFirst(QStringLiteral("ID = 1"));
    QVERIFY(rs->NoMatch());
}

// A bookmark names a record and not a position: it leads back after any move and works in a clone.
// It is refused in a recordset that doesn't hold the record.
void tst_JetRecordset::bookmarksAndClones()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    rs->MoveNext();
    const QByteArray two = rs->Bookmark();
    rs->MoveLast();
    rs->setBookmark(two);
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two"));

    RecordsetPtr clone = rs->Clone();
    clone->setBookmark(two);
    QCOMPARE(clone->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two"));
    clone->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two"));   // its own position

    // Both refusals have the same number: bytes that are no bookmark, and a true bookmark of a
    // link of Mine used in the recordset of Other.
    QCOMPARE(errorOf([&] { rs->setBookmark(QByteArray("junk")); }), 3159);
    RecordsetPtr other = linkList(QStringLiteral("Other"));
    QCOMPARE(errorOf([&] { other->setBookmark(two); }), 3159);

    // FindFirst finds in the recordset's order, and a miss keeps the current record.
    rs->FindFirst(QStringLiteral("Status > 1"));
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two"));
    rs->MoveLast();
    rs->FindFirst(QStringLiteral("Title = \"nothing\""));
    QVERIFY(rs->NoMatch());
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Four"));
    // Two things at once: text is compared without regard to letter case, and the search starts at
    // the first record though the current one is the last. Both one and three are in Friends, and
    // the first of them is found.
    rs->FindFirst(QStringLiteral("Category = \"friends\""));
    QVERIFY(!rs->NoMatch());
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("one"));
}

void tst_JetRecordset::rowsShowTheirCurrentValues()
{
    // Opened before the rename, so the new title can appear only if the row's values are read from
    // the file when the recordset comes to it, not when it is opened.
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    db->Execute(QStringLiteral("UPDATE tblLinkList SET Title = \"Two, renamed\" WHERE Title = \"Two\""));
    rs->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two, renamed"));

    // Rows keep their place in the keyset when an edit takes them out of the query's selection,
    // so a walk over every row renames every row (as a site rename does).
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        rs->Edit();
        rs->setValue(QStringLiteral("SiteName"), QStringLiteral("Renamed"));
        rs->Update();
    }
    // The earlier walk relied on the old selection, and these new recordsets show the new one:
    // four links under the new name, in other letter case, and none under the old.
    QCOMPARE(linkList(QStringLiteral("renamed"))->RecordCount(), 4L);
    QCOMPARE(linkList(QStringLiteral("Mine"))->RecordCount(), 0L);

    // A row deleted behind the recordset's back reads as deleted.
    rs->MoveFirst();
    // Deleted with a statement, not through this recordset, so the record keeps its place. Two
    // steps from the first record lead to it, and reading it fails instead of showing the next
    // row.
    db->Execute(QStringLiteral("DELETE FROM tblLinkList WHERE Title = \"three\""));
    rs->MoveNext();
    rs->MoveNext();
    QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Title")); }), 3167);
}

// Far more statements than the connection keeps prepared, each of its own text, between the
// reads and edits of a walk: the kept ones are given up and prepared again without a wrong row.
void tst_JetRecordset::manyStatementsLeaveReadsAndEditsRight()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    // Three rounds over four rows with 150 probes each make 1800 statements. Later rounds matter
    // because by then the statements of the walk itself may have been given up and must be
    // prepared again.
    for (int round = 0; round < 3; ++round) {
        int n = 0;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext(), ++n) {
            for (int k = 0; k < 150; ++k) {
                // The numbers make each text unique: within a round n * 150 + k runs from 0 to
                // 599, and the rounds lie 1000 apart. A repeated text could be served by a
                // statement already kept and would put no pressure on the others.
                RecordsetPtr probe = db->OpenRecordset(
                    QStringLiteral("SELECT Title FROM tblLinkList WHERE ID = %1 OR ID = %2").arg(round * 1000 + n * 150 + k).arg(-k));
                probe->Close();
            }
            rs->Edit();
            rs->setValue(QStringLiteral("Comments"), QStringLiteral("round %1 row %2").arg(round).arg(n));
            rs->Update();
            QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), QStringLiteral("round %1 row %2").arg(round).arg(n));
        }
        // The walk must meet each row exactly once in spite of the statements run between its
        // steps.
        QCOMPARE(n, 4);
    }
    QCOMPARE(titles(rs), QStringList({"one", "Two", "three", "Four"}));
    // Counts in the file the rows that carry the text of the last round; * is the wildcard of LIKE
    // here.
    RecordsetPtr check = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblLinkList WHERE Comments LIKE \"round 2 row *\""));
    QCOMPARE(check->Fields(0).Value().toInt(), 4);
}

void tst_JetRecordset::positionedRowShowsItsStoredValues_data()
{
    // Who changes the row the recordset stands on, and how the recordset comes to it again. The
    // program's own writes show at once; what others commit shows when the row is visited again.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("revisit");
    // The condition below leaves out "stays" for the two writers outside this connection, since
    // their changes are promised only on a new visit. Of 20 combinations 18 remain.
    for (const char* writer : {"another recordset", "Execute", "another connection", "another program"})
        for (const char* revisit : {"stays", "same bookmark", "same position", "FindFirst", "away and back"})
            if (qstrcmp(revisit, "stays") != 0 || qstrncmp(writer, "another ", 8) != 0 || qstrcmp(writer, "another recordset") == 0)
                QTest::newRow(QByteArray(writer).append(", ").append(revisit).constData()) << writer << revisit;
}

void tst_JetRecordset::positionedRowShowsItsStoredValues()
{
    QFETCH(QString, writer);
    QFETCH(QString, revisit);
    // Reads the row before the change, so that old values are at hand in the recordset and a stale
    // one would show.
    RecordsetPtr sites = db->OpenRecordset(QStringLiteral("tblSites"));
    sites->MoveFirst();
    QCOMPARE(sites->Value(QStringLiteral("SiteID")).toString(), QStringLiteral("Mine"));
    QCOMPARE(sites->Value(QStringLiteral("TestForMyImageAtRecipSite")), QVariant(false));
    const QByteArray mark = sites->Bookmark();

    // The new value of the yes/no field is left open, because the engine's SQL takes the word
    // True, while the statement run past the engine has to write the stored form, -1.
    const QString update = QStringLiteral("UPDATE tblSites SET TestForMyImageAtRecipSite = %1, SiteName = 'new' WHERE SiteID = 'Mine'");
    if (writer == QLatin1String("another recordset")) {
        RecordsetPtr other = db->OpenRecordset(QStringLiteral("tblSites"));
        other->FindFirst(QStringLiteral("SiteID = \"Mine\""));
        other->Edit();
        other->setValue(QStringLiteral("TestForMyImageAtRecipSite"), true);
        other->setValue(QStringLiteral("SiteName"), QStringLiteral("new"));
        other->Update();
    } else if (writer == QLatin1String("Execute")) {
        db->Execute(update.arg(QStringLiteral("True")));
    } else if (writer == QLatin1String("another connection")) {
        DatabasePtr second = OpenDatabase(path);
        second->Execute(update.arg(QStringLiteral("True")));
        second->Close();
    } else {
        rawExec(path, update.arg(-1));
    }

    // Each branch comes to the same record in a different way, and each must count as a new visit
    // even though the record is already the current one. For "stays" no branch applies.
    if (revisit == QLatin1String("same bookmark"))
        sites->setBookmark(mark);
    else if (revisit == QLatin1String("same position"))
        sites->setAbsolutePosition(0);
    else if (revisit == QLatin1String("FindFirst"))
        sites->FindFirst(QStringLiteral("SiteID = \"Mine\""));
    else if (revisit == QLatin1String("away and back")) {
        // Leaves for the other site's record and returns; init() adds two sites, so there is one
        // to go to.
        sites->MoveNext();
        sites->MovePrevious();
    }
    QCOMPARE(sites->Value(QStringLiteral("TestForMyImageAtRecipSite")), QVariant(true));
    QCOMPARE(sites->Value(QStringLiteral("SiteName")).toString(), QStringLiteral("new"));
}

// Edits a row of the joined query and checks the result on both sides. The link's own fields can
// be written; a column that comes from the joined category can't.
void tst_JetRecordset::editThroughLinkList()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    rs->FindFirst(QStringLiteral("Title = \"three\""));
    const int id = rs->Value(QStringLiteral("ID")).toInt();
    rs->Edit();
    QCOMPARE(rs->EditMode(), int(dbEditInProgress));
    rs->setValue(QStringLiteral("Status"), 2);
    rs->setValue(QStringLiteral("TestQueue"), true);
    rs->setValue(QStringLiteral("LastSuccessfulTest"), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0)));
    // A default-constructed QString still means empty text. The check of typeof(Comments) below
    // would find null if it were taken for Null.
    rs->setValue(QStringLiteral("Comments"), QString());
    // The refusal concerns this one field only: the edit stays open and the Update after it stores
    // the other values.
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Category"), QStringLiteral("x")); }), 3164);
    rs->Update();
    QCOMPARE(rs->EditMode(), int(dbEditNone));
    // After an Update the two bookmarks agree, so LastModified() leads to the row just written.
    QCOMPARE(rs->LastModified(), rs->Bookmark());

    const QString where = QStringLiteral(" FROM tblLinkList WHERE ID = %1").arg(id);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status") + where).toInt(), 2);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT TestQueue") + where).toInt(), -1);   // Yes is stored as -1
    QCOMPARE(rawValue(path, QStringLiteral("SELECT LastSuccessfulTest") + where).toString(),
             QStringLiteral("2024-03-05 14:30:00"));
    QCOMPARE(rawValue(path, QStringLiteral("SELECT typeof(Comments)") + where).toString(), QStringLiteral("text"));
    QCOMPARE(rs->Value(QStringLiteral("TestQueue")), QVariant(true));
    QCOMPARE(rs->Value(QStringLiteral("LastSuccessfulTest")).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    QCOMPARE(rs->Value(QStringLiteral("Category")).toString(), QStringLiteral("Friends"));

    // What was typed goes away with CancelUpdate, and the record shows its stored title again.
    rs->Edit();
    rs->setValue(QStringLiteral("Title"), QStringLiteral("not kept"));
    rs->CancelUpdate();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("three"));
}

// Edit starts from the row as the file holds it now: written since the recordset read it, by this
// program or another, the edit shows the new values and keeps them; written by nobody, the values
// read stand. In both journal modes, whose ways of telling a changed file apart differ.
// A row's values are turned into field values one by one, when each is asked for: every stored
// form reads as the statement that reads many rows at once (ReadRows) reads it, asked for alone,
// again, in any order, and during an edit.
void tst_JetRecordset::fieldsReadAsTheyAreStored_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");   // an SQL literal, stored by another program as it is
    QTest::newRow("text") << "Title" << "'plain'";
    QTest::newRow("empty text") << "Title" << "''";
    QTest::newRow("null text") << "Title" << "NULL";
    QTest::newRow("non-ASCII text") << "Title" << "'Ärger über Ωmega 日本'";
    QTest::newRow("blob in a text field") << "Title" << "X'00FF41'";
    QTest::newRow("empty blob in a text field") << "Title" << "X''";
    // Makes a text of 20000 characters inside SQLite, so the data table needn't hold it.
    QTest::newRow("long memo") << "Comments" << "printf('%.20000c', 'x')";
    QTest::newRow("number") << "Status" << "3";
    QTest::newRow("fraction in a number field") << "Status" << "3.5";
    QTest::newRow("text in a number field") << "Results" << "'abc'";
    QTest::newRow("blob in a number field") << "Results" << "X'01'";
    // 2 to the power of 40, far outside the range of a 32-bit integer.
    QTest::newRow("large whole number") << "CategoryID" << "1099511627776";
    QTest::newRow("yes/no as text yes") << "TestQueue" << "'yes'";
    QTest::newRow("yes/no as text False") << "TestQueue" << "'False'";
    QTest::newRow("yes/no as empty text") << "TestQueue" << "''";
    // Not zero, but a conversion to a whole number would make it zero. What matters is that both
    // ways of reading agree on it.
    QTest::newRow("yes/no as fraction") << "TestQueue" << "0.25";
    QTest::newRow("date as stored") << "LastSuccessfulTest" << "'2026-12-17 08:01:27'";
    QTest::newRow("date in the user's form") << "LastSuccessfulTest" << "'12/17/2026 8:01:27 PM'";
    QTest::newRow("date that is none") << "LastSuccessfulTest" << "'garbage'";
    QTest::newRow("date as a serial number") << "LastSuccessfulTest" << "45000.75";
    QTest::newRow("date as a whole serial number") << "LastSuccessfulTest" << "45000";
    QTest::newRow("date as a blob") << "LastSuccessfulTest" << "X'3132'";
}

void tst_JetRecordset::fieldsReadAsTheyAreStored()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);
    // The row is identified by its id, since some data rows overwrite the very title by which it
    // is found here.
    const int id = rawValue(path, QStringLiteral("SELECT ID FROM tblLinkList WHERE Title = 'Two'")).toInt();
    // The literal goes into the statement unquoted, so each data row brings its own quotes, and
    // the value is stored past the engine's own conversions.
    rawExec(path, QStringLiteral("UPDATE tblLinkList SET %1 = %2 WHERE ID = %3").arg(field, stored).arg(id));
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    rs->FindFirst(QStringLiteral("ID = %1").arg(id));
    QVERIFY(!rs->NoMatch());
    QVector<int> all;
    for (int i = 0; i < rs->FieldCount(); ++i)
        all << i;
    // The bulk read of this one record is the yardstick. The test doesn't say what a strange value
    // should become, only that every way of reading it gives the same.
    const QVector<Recordset::RecordValues> many = rs->ReadRows(rs->AbsolutePosition(), 1, all);
    QCOMPARE(many.size(), 1);
    // Compares the type as well as the value, because QVariant can treat numbers of different
    // types as equal, such as a whole number and a double.
    const auto same = [&](int i, const QVariant& v, const char* how) {
        const QVariant& expected = many[0].values[i];
        QVERIFY2(v.typeId() == expected.typeId() && v == expected,
                 qPrintable(QStringLiteral("%1 %2: %3 (%4) where %5 (%6) was expected")
                                .arg(rs->Fields(i).Name(), QLatin1String(how), v.toString(), QLatin1String(v.typeName()),
                                     expected.toString(), QLatin1String(expected.typeName()))));
    };
    // The field asked for first, alone; then every field, last to first; then again.
    const int asked = rs->FieldIndex(field);
    same(asked, rs->Fields(asked).Value(), "first");
    for (int i = rs->FieldCount() - 1; i >= 0; --i)
        same(i, rs->Fields(i).Value(), "backwards");
    same(asked, rs->Value(field), "again");
    // During an edit, the fields not written read the same; the one written reads as written.
    rs->Edit();
    for (int i = 0; i < rs->FieldCount(); ++i)
        same(i, rs->Fields(i).Value(), "during the edit");
    // Writing one field may not disturb how the others are read. Offers is in no data row, so it
    // is never the field under test.
    rs->setValue(QStringLiteral("Offers"), 9);
    QCOMPARE(rs->Value(QStringLiteral("Offers")).toInt(), 9);
    same(asked, rs->Value(field), "beside a written field");
    rs->CancelUpdate();
}

void tst_JetRecordset::editStartsFromTheRowAsItIsNow_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("reads");   // whether the edit reads the row's values before its Update
    // Two journal modes, seven writers and two ways of editing make 28 rows. The runs without
    // reading matter because there the Update is the first thing in the edit that could notice the
    // change.
    for (const char* journal : {"delete", "wal"})
        for (const char* writer : {"nobody", "another recordset", "Execute", "Execute in a transaction", "another connection",
                                   "another program", "another program deletes it"})
            for (bool reads : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2%3")
                                             .arg(QLatin1String(writer), QLatin1String(journal),
                                                  reads ? QString() : QStringLiteral(", nothing read"))))
                    << QString::fromLatin1(journal) << QString::fromLatin1(writer) << reads;
}

void tst_JetRecordset::editStartsFromTheRowAsItIsNow()
{
    QFETCH(QString, journal);
    QFETCH(QString, writer);
    QFETCH(bool, reads);
    // The mode is set before the recordset is opened and then checked from outside the engine's
    // connection. Write-ahead logging is recorded in the file, so another connection sees it too.
    if (journal == QLatin1String("wal"))
        db->UseWriteAheadLog();
    QCOMPARE(rawValue(path, QStringLiteral("PRAGMA journal_mode")).toString(), journal);
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    rs->FindFirst(QStringLiteral("Title = \"three\""));
    const int id = rs->Value(QStringLiteral("ID")).toInt();
    // Makes sure that the row's old values have been read before someone changes them; otherwise
    // the edit would have nothing stale to show.
    QCOMPARE(rs->Value(QStringLiteral("Status")).toInt(), 3);   // the row is read

    writeElsewhere(writer, id, QStringLiteral("Title"), QStringLiteral("three, renamed"));
    const bool deleted = writer == QLatin1String("another program deletes it");
    // The deletion is kept apart from the changes, since it leads to errors and not to new values.
    const bool written = writer != QLatin1String("nobody") && !deleted;

    rs->Edit();
    if (deleted) {
        // Gone: the first read of it during the edit says so, or else the Update, which writes
        // nothing and leaves the edit as it was.
        if (reads)
            QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Title")); }), 3167);
        // Setting a value doesn't need the stored row, so it works even though the row is gone.
        // The Update is where the edit has to fail.
        rs->setValue(QStringLiteral("Status"), 7);
        QCOMPARE(errorOf([&] { rs->Update(); }), 3167);
        QCOMPARE(rs->EditMode(), int(dbEditInProgress));
        rs->CancelUpdate();
        QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE ID = %1").arg(id)).toInt(), 0);
        return;
    }
    if (reads) {
        QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), written ? QStringLiteral("three, renamed") : QStringLiteral("three"));
        QCOMPARE(rs->Value(QStringLiteral("Offers")).toInt(), written ? 5 : 0);
    }
    // Status is a field that writeElsewhere() leaves alone. If the Update wrote back more than
    // this field from old values, the other writer's Title or Offers would be lost, and the checks
    // below would find it.
    rs->setValue(QStringLiteral("Status"), 7);
    // A field written during the edit reads as written, whoever wrote the row before.
    QCOMPARE(rs->Value(QStringLiteral("Status")).toInt(), 7);
    // With the writer's transaction still open, this Update becomes part of it. Hence the commit
    // next, before rawValue() reads the file from outside.
    rs->Update();
    if (writer == QLatin1String("Execute in a transaction"))
        db->CommitTrans();
    const QString where = QStringLiteral(" FROM tblLinkList WHERE ID = %1").arg(id);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status") + where).toInt(), 7);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Title") + where).toString(),
             written ? QStringLiteral("three, renamed") : QStringLiteral("three"));
    QCOMPARE(rs->Value(QStringLiteral("Offers")).toInt(), written ? 5 : 0);

    // Edited again at once, with nothing written between: the values just stored.
    rs->Edit();
    QCOMPARE(rs->Value(QStringLiteral("Status")).toInt(), 7);
    rs->CancelUpdate();
}

// A row moved to right after the previous row's Update shows what anyone committed to it before
// it was moved to: during the edit of the previous row (before its commit), or after that commit
// and before the move, whoever wrote it.
void tst_JetRecordset::nextRowAfterAnUpdateIsTheRowAsItIsNow_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("when");   // of the writer's change of the row after
    // Two journal modes, eight writers and three moments make 48 rows. The moments differ in what
    // the recordset may already know of the next row when it is changed.
    for (const char* journal : {"delete", "wal"})
        for (const char* writer : {"nobody", "another recordset", "Execute", "Execute in a transaction", "another connection",
                                   "another program", "the sqlite3 tool", "another program deletes it"})
            for (const char* when : {"during the edit", "after the commit", "after the move to it"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(QLatin1String(writer), QLatin1String(journal),
                                                                        QLatin1String(when))))
                    << QString::fromLatin1(journal) << QString::fromLatin1(writer) << QString::fromLatin1(when);
}

void tst_JetRecordset::nextRowAfterAnUpdateIsTheRowAsItIsNow()
{
    QFETCH(QString, journal);
    QFETCH(QString, writer);
    QFETCH(QString, when);
    const bool afterCommit = when == QLatin1String("after the commit");
    const bool afterMove = when == QLatin1String("after the move to it");
    if (journal == QLatin1String("wal"))
        db->UseWriteAheadLog();
    QCOMPARE(rawValue(path, QStringLiteral("PRAGMA journal_mode")).toString(), journal);
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    // Goes over one, Two and three and back to one. So the next row's values have been read once
    // before anything changes, and the title after it is known for the case in which the next row
    // is deleted.
    rs->FindFirst(QStringLiteral("Title = \"one\""));
    const int id = rs->Value(QStringLiteral("ID")).toInt();
    rs->MoveNext();
    const int next = rs->Value(QStringLiteral("ID")).toInt();
    QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), QString());
    rs->MoveNext();
    const QString afterNext = rs->Value(QStringLiteral("Title")).toString();
    rs->MovePrevious();
    rs->MovePrevious();
    QCOMPARE(rs->Value(QStringLiteral("ID")).toInt(), id);

    // Changes the row after the edited one: its Comments become "noted" and its Offers 5. Status
    // is left for this recordset's own edits.
    const auto write = [&] { writeElsewhere(writer, next, QStringLiteral("Comments"), QStringLiteral("noted")); };
    rs->Edit();
    rs->setValue(QStringLiteral("Status"), 7);
    // The writer has to get through while the edit of the previous row is open, so Edit itself may
    // not keep the file locked.
    if (!afterCommit && !afterMove)
        write();
    rs->Update();
    // Committed on its own (or with the transaction it was made in): another program reads it.
    if (writer == QLatin1String("Execute in a transaction") && !afterCommit && !afterMove)
        db->CommitTrans();
    // Read from outside the connection straight after the Update, so a commit put off until the
    // next move would be noticed here. In the case of the writer's own transaction it was
    // committed just before.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status FROM tblLinkList WHERE ID = %1").arg(id)).toInt(), 7);
    if (afterCommit)
        write();
    if (writer == QLatin1String("Execute in a transaction") && afterCommit)
        db->CommitTrans();
    // A check that failed in writeElsewhere() returned only from there. Without this stop the test
    // would go on with a change that was never made.
    if (QTest::currentTestFailed())
        return;

    rs->MoveNext();
    // A bookmark of this query is eight bytes long, even when the record it names has just been
    // deleted by someone else.
    QCOMPARE(rs->Bookmark().size(), 8);
    const bool deleted = writer == QLatin1String("another program deletes it");
    const bool written = writer != QLatin1String("nobody") && !deleted;
    if (afterMove) {
        // Read as the move found it, then changed before its edit: the edit reads it as it is now.
        QCOMPARE(rs->Value(QStringLiteral("ID")).toInt(), next);
        QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), QString());
        write();
        if (writer == QLatin1String("Execute in a transaction"))
            db->CommitTrans();
        if (QTest::currentTestFailed())
            return;
        // The recordset has read the row and hasn't yet noticed its deletion, so Edit itself
        // succeeds and the read after it fails. Further down the loss is known, and Edit fails at
        // once.
        rs->Edit();
        if (deleted) {
            QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Comments")); }), 3167);
            rs->CancelUpdate();
        } else {
            QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), written ? QStringLiteral("noted") : QString());
            QCOMPARE(rs->Value(QStringLiteral("Offers")).toInt(), written ? 5 : 0);
            rs->CancelUpdate();
        }
    }
    if (deleted) {
        // Reached at all three moments: the record is current and has a bookmark, but neither
        // reading nor editing it is possible.
        QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Title")); }), 3167);
        QCOMPARE(errorOf([&] { rs->Edit(); }), 3167);
        rs->MoveNext();   // the run goes on with the row after it
        QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), afterNext);
        return;
    }
    QCOMPARE(rs->Value(QStringLiteral("ID")).toInt(), next);
    QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), written ? QStringLiteral("noted") : QString());
    QCOMPARE(rs->Value(QStringLiteral("Offers")).toInt(), written ? 5 : 0);
    // Its own write-back keeps what the other wrote; a value read during the edit is the row's
    // as it is.
    rs->Edit();
    QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), written ? QStringLiteral("noted") : QString());
    // Writes only Status, so the checks in the file can show that the other writer's comment
    // survived this Update.
    rs->setValue(QStringLiteral("Status"), 8);
    rs->Update();
    const QString where = QStringLiteral(" FROM tblLinkList WHERE ID = %1").arg(next);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status") + where).toInt(), 8);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Comments") + where).toString(), written ? QStringLiteral("noted") : QString());
    // The write to the second row may not touch the first, whose 7 must still be there.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status FROM tblLinkList WHERE ID = %1").arg(id)).toInt(), 7);
}

// An Update refused because another program holds the file's write lock leaves the edit as it
// was and no transaction open: once the lock is gone the same Update is stored and committed,
// and the row after it reads as it is.
void tst_JetRecordset::updateRefusedByALockLeavesNoTransaction()
{
    // With write-ahead logging readers can go on while another connection writes, so only the
    // Update meets the lock and not the reading around it.
    db->UseWriteAheadLog();
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    rs->FindFirst(QStringLiteral("Title = \"one\""));
    const int id = rs->Value(QStringLiteral("ID")).toInt();
    sqlite3* other = nullptr;
    // The plain SQLite interface is used because the lock has to be held across several steps of
    // the test, and a connection of the test's own can do that.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Closes the other connection on every way out, including a failed check, which returns from
    // the test early.
    const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
    rs->MoveNext();
    const int next = rs->Value(QStringLiteral("ID")).toInt();
    rs->MovePrevious();
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until the COMMIT below. The held
    // change is to the next row, so the end of the test can also show that it is seen there.
    const QByteArray hold = QStringLiteral("BEGIN IMMEDIATE; UPDATE tblLinkList SET Comments = 'held' WHERE ID = %1").arg(next).toUtf8();
    QCOMPARE(sqlite3_exec(other, hold.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    rs->Edit();
    rs->setValue(QStringLiteral("Status"), 7);
    QCOMPARE(errorOf([&] { rs->Update(); }), 3218);
    QCOMPARE(rs->EditMode(), int(dbEditInProgress));
    // No transaction of the engine's is left open: one can begin, and ends with nothing in it.
    db->BeginTrans();
    // Were a transaction left over from the refused Update, this pair would end that one or fail
    // to begin its own.
    db->Rollback();
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // Neither Edit nor setValue is called again: the edit that was refused must still hold its
    // Status of 7.
    rs->Update();
    QCOMPARE(rs->EditMode(), int(dbEditNone));
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status FROM tblLinkList WHERE ID = %1").arg(id)).toInt(), 7);
    rs->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("ID")).toInt(), next);
    QCOMPARE(rs->Value(QStringLiteral("Comments")).toString(), QStringLiteral("held"));
}

// An Update the engine refuses leaves the edit as it was, the stored row untouched, and the next
// Update of the same fields writes them.
void tst_JetRecordset::failedUpdateLeavesTheEditAsItWas_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("error");
    QTest::newRow("zero-length text refused") << QStringLiteral("zero-length text") << 3315;
    QTest::newRow("row deleted by another program") << QStringLiteral("deleted") << 3167;
}

void tst_JetRecordset::failedUpdateLeavesTheEditAsItWas()
{
    QFETCH(QString, failure);
    QFETCH(int, error);
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    // One edit that succeeds first, so that the statement of these fields is the recordset's own.
    rs->FindFirst(QStringLiteral("Title = \"one\""));
    rs->Edit();
    // Sets the same two fields as the edits below. The Update that fails is then not the first of
    // its kind, and whatever is kept from this one must still fit.
    rs->setValue(QStringLiteral("Status"), 6);
    rs->setValue(QStringLiteral("Comments"), QStringLiteral("first"));
    rs->Update();

    rs->FindFirst(QStringLiteral("Title = \"three\""));
    const int id = rs->Value(QStringLiteral("ID")).toInt();
    const QString where = QStringLiteral(" FROM tblLinkList WHERE ID = %1").arg(id);
    // The rule changes only after the first successful Update, so that a rule remembered from then
    // would let the empty text through.
    if (failure == QLatin1String("zero-length text"))
        db->TableDefs(QStringLiteral("tblLinkList"))->Fields(QStringLiteral("Comments"))->setAllowZeroLength(false);
    rs->Edit();
    rs->setValue(QStringLiteral("Status"), 7);
    rs->setValue(QStringLiteral("Comments"), failure == QLatin1String("deleted") ? QStringLiteral("gone") : QString(""));
    // The row disappears after the edit began and its values were set, so only the Update can find
    // out.
    if (failure == QLatin1String("deleted"))
        rawExec(path, QStringLiteral("DELETE") + where);
    QCOMPARE(errorOf([&] { rs->Update(); }), error);

    // The edit is still open and still shows the 7 that wasn't stored.
    QCOMPARE(rs->EditMode(), int(dbEditInProgress));
    QCOMPARE(rs->Value(QStringLiteral("Status")).toInt(), 7);
    rs->CancelUpdate();
    if (failure == QLatin1String("deleted")) {
        // Another program's deletion shows when the row is visited again.
        rs->setBookmark(rs->Bookmark());
        QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Status")); }), 3167);
        QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*)") + where).toInt(), 0);
        return;
    }
    // Status on its own would have been acceptable, but it was refused together with Comments. The
    // 3 here and in the file shows that nothing of the edit was written.
    QCOMPARE(rs->Value(QStringLiteral("Status")).toInt(), 3);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status") + where).toInt(), 3);
    rs->Edit();
    rs->setValue(QStringLiteral("Status"), 8);
    rs->setValue(QStringLiteral("Comments"), QStringLiteral("kept"));
    rs->Update();
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Status || ' ' || Comments") + where).toString(), QStringLiteral("8 kept"));
}

// Updates of the same fields one after another meet the table as it is at each one: a field
// added, a rule changed through the field's definition or by another program, the file compacted
// and opened again.
void tst_JetRecordset::updatesFollowTheTableAsItIsNow()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    // Performs one whole edit and returns its error number, 0 when it went through. The status
    // also serves as the day in January 2025, so it must be a valid day; status 2 gives 2025-01-02
    // 09:00:00.
    const auto write = [&](const QString& title, int status, const QString& comments) {
        return errorOf([&] {
            rs->FindFirst(QStringLiteral("Title = \"%1\"").arg(title));
            rs->Edit();
            rs->setValue(QStringLiteral("Status"), status);
            rs->setValue(QStringLiteral("LastSuccessfulTest"), QDateTime(QDate(2025, 1, status), QTime(9, 0)));
            rs->setValue(QStringLiteral("Comments"), comments);
            rs->Update();
        });
    };
    // Reads from path and so from the first file, even after db has moved on to the compacted one.
    // The last check of the test depends on that.
    const auto stored = [&](const QString& title) {
        return rawValue(path, QStringLiteral("SELECT Status || ' ' || LastSuccessfulTest || ' ' || Comments FROM tblLinkList "
                                             "WHERE Title = '%1'").arg(title)).toString();
    };
    QCOMPARE(write(QStringLiteral("one"), 1, QStringLiteral("a")), 0);
    // The table gains a column while rs stays open; the next write of the same three fields must
    // still put each value where it belongs.
    db->TableDefs(QStringLiteral("tblLinkList"))->AppendField(
        db->TableDefs(QStringLiteral("tblLinkList"))->CreateField(QStringLiteral("Extra"), dbText, 10));
    QCOMPARE(write(QStringLiteral("Two"), 2, QStringLiteral("b")), 0);
    QCOMPARE(stored(QStringLiteral("Two")), QStringLiteral("2 2025-01-02 09:00:00 b"));

    QCOMPARE(write(QStringLiteral("three"), 3, QString("")), 0);   // an empty comment is allowed
    db->TableDefs(QStringLiteral("tblLinkList"))->Fields(QStringLiteral("Comments"))->setAllowZeroLength(false);
    QCOMPARE(write(QStringLiteral("Four"), 4, QString("")), 3315);
    // The refused Update left its edit open, so it is given up before the next write starts.
    rs->CancelUpdate();
    // Changes the rule in the engine's own table without going through the engine. The next Update
    // has to allow the empty comment again, so the rule can't be taken from memory alone.
    rawExec(path, QStringLiteral("UPDATE MSysFields SET AllowZeroLength = 1 WHERE TableName = 'tblLinkList' AND FieldName = 'Comments'"));
    QCOMPARE(write(QStringLiteral("Four"), 4, QString("")), 0);
    // The blank at the end is the proof that the comment is empty text. A Null would make the
    // whole || expression Null and the result an empty string.
    QCOMPARE(stored(QStringLiteral("Four")), QStringLiteral("4 2025-01-04 09:00:00 "));

    db->Close();
    // The recordset still exists after its database was closed, and using it gives an error
    // number.
    QCOMPARE(write(QStringLiteral("one"), 5, QStringLiteral("closed")), 3420);
    const QString compacted = path + QStringLiteral(".compacted");
    CompactDatabase(path, compacted);
    // The new file becomes the test's database, so linkList() works on it and cleanup() releases
    // it.
    db = OpenDatabase(compacted);
    rs = linkList(QStringLiteral("Mine"));
    QCOMPARE(write(QStringLiteral("one"), 6, QStringLiteral("again")), 0);
    QCOMPARE(rawValue(compacted, QStringLiteral("SELECT Status || ' ' || Comments FROM tblLinkList WHERE Title = 'one'")).toString(),
             QStringLiteral("6 again"));
    // The first file still has the values of the very first write, so neither the refused write
    // nor the one to the compacted copy reached it.
    QCOMPARE(stored(QStringLiteral("one")), QStringLiteral("1 2025-01-01 09:00:00 a"));
}

// Dates are stored as text that reads back as the same moment; the text is the one Qt's general
// formatter writes for the stored form, whatever the year.
void tst_JetRecordset::datesStoredAsTheGeneralFormatterWritesThem_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9));
    QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("last second of a leap day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    // 999 milliseconds would make rounding visible: the stored time must be 08:30:15 and not
    // 08:30:16.
    QTest::newRow("milliseconds dropped") << QDateTime(QDate(2025, 7, 1), QTime(8, 30, 15, 999));
    // This date and the two after it lie at the edges of the four-digit years. The year 999 has to
    // be written as 0999, or the text would no longer line up with the others.
    QTest::newRow("first year of four digits") << QDateTime(QDate(1000, 1, 1), QTime(1, 2, 3));
    QTest::newRow("last year of four digits") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
    QTest::newRow("year of three digits") << QDateTime(QDate(999, 6, 15), QTime(12, 0));
    QTest::newRow("the engine's day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

void tst_JetRecordset::datesStoredAsTheGeneralFormatterWritesThem()
{
    QFETCH(QDateTime, when);
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    const int id = rs->Value(QStringLiteral("ID")).toInt();
    rs->Edit();
    rs->setValue(QStringLiteral("LastSuccessfulTest"), when);
    rs->Update();
    QCOMPARE(rawValue(path, QStringLiteral("SELECT LastSuccessfulTest FROM tblLinkList WHERE ID = %1").arg(id)).toString(),
             when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The recordset gives back the moment without its milliseconds, so they are taken off the
    // expected value as well.
    QCOMPARE(rs->Value(QStringLiteral("LastSuccessfulTest")).toDateTime(), when.addMSecs(-when.time().msec()));
}

// Adds a record through the joined query. It appears only after Update, at the end of the
// recordset and whatever its sort value, and the record that was current stays so.
void tst_JetRecordset::addThroughLinkList()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    rs->MoveNext();
    rs->AddNew();
    QCOMPARE(rs->EditMode(), int(dbEditAdd));
    QCOMPARE(rs->Value(QStringLiteral("Message")), QVariant(-1));      // the table's defaults
    QCOMPARE(rs->Value(QStringLiteral("TestQueue")), QVariant(false));
    // The number is given when the record is stored; until then the field is Null. After the
    // Update the test finds it greater than 0.
    QVERIFY(!rs->Value(QStringLiteral("ID")).isValid());
    rs->setValue(QStringLiteral("SiteName"), QStringLiteral("Mine"));
    rs->setValue(QStringLiteral("Title"), QStringLiteral("added"));
    rs->Update();

    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two"));   // the current record stays
    QCOMPARE(rs->RecordCount(), 5L);
    // The way to reach a record just added, since Update doesn't move to it.
    rs->setBookmark(rs->LastModified());
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("added"));
    // Offers was never set, so the 0 comes from the table's default and not from the edit.
    QCOMPARE(rs->Value(QStringLiteral("Offers")), QVariant(0));
    QVERIFY(rs->Value(QStringLiteral("ID")).toInt() > 0);
    rs->MoveLast();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("added"));   // added at the end
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE Title = 'added'")).toInt(), 1);
}

void tst_JetRecordset::deleteThroughMailQueue()
{
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("qrySendEmail"));
    QCOMPARE(titles(rs), (QStringList{"one", "Two"}));
    rs->MoveFirst();
    rs->Edit();
    // Reads and writes the same field within one edit: the stored 0 becomes 1, which the file
    // shows below.
    rs->setValue(QStringLiteral("Offers"), rs->Value(QStringLiteral("Offers")).toInt() + 1);
    // The link no longer belongs in the mail queue after this, yet it remains the current record
    // and can still be deleted through it.
    rs->setValue(QStringLiteral("EmailQueue"), 0);
    rs->Update();
    QCOMPARE(rawValue(path, QStringLiteral("SELECT Offers FROM tblLinkList WHERE Title = 'one'")).toInt(), 1);

    rs->Delete();
    // Delete doesn't move on: the deleted record stays current and can't be read, until a move
    // leaves it.
    QCOMPARE(errorOf([&] { (void)rs->Value(QStringLiteral("Title")); }), 3167);
    QCOMPARE(rs->RecordCount(), 1L);
    rs->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Two"));
    // From Two backwards the deleted record is passed over, so the step ends before the first
    // record instead of on it.
    rs->MovePrevious();
    QVERIFY(rs->Bof());
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE Title = 'one'")).toInt(), 0);
    // Deleting through the query takes the link alone; the eight mail types are all still there.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblMailType")).toInt(), 8);

    // Deleting every row one by one, as a site delete does.
    RecordsetPtr all = linkList(QStringLiteral("Mine"));
    all->MoveFirst();
    // The MoveNext after each Delete is needed because the deleted record stays current; without
    // it the second Delete would have no record to work on.
    while (!all->Eof()) {
        all->Delete();
        all->MoveNext();
    }
    QCOMPARE(all->RecordCount(), 0L);
    // Of the five links of init() only the one of site Other is left.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList")).toInt(), 1);
}

void tst_JetRecordset::editThroughViewWithoutKey()
{
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryLinkListView"));
    q->setParameter(QStringLiteral("Site"), QStringLiteral("Mine"));
    q->setParameter(QStringLiteral("IncludeAll"), false);
    RecordsetPtr rs = q->OpenRecordset();
    // The clone does the walking and writing while rs keeps its own position, on the same set of
    // rows.
    RecordsetPtr clone = rs->Clone();
    QCOMPARE(rs->RecordCount(), 4L);
    // Each Update takes its row out of what the query selects: opened again at the end, the query
    // gives no rows. The clone still meets all four, because its rows were settled when it was
    // opened.
    for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext()) {
        clone->Edit();
        clone->setValue(QStringLiteral("Exported"), QStringLiteral("02/29/2024"));
        clone->Update();
    }
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblLinkList WHERE Exported = '02/29/2024'")).toInt(), 4);
    QCOMPARE(errorOf([&] { clone->Edit(); }), 3021);
    rs->MoveFirst();
    // Edit is allowed, and the refusal comes from setting LinkCategory, a column this view can't
    // write.
    QCOMPARE(errorOf([&] { rs->Edit(); rs->setValue(QStringLiteral("LinkCategory"), QStringLiteral("x")); }), 3164);
    QCOMPARE(q->OpenRecordset()->RecordCount(), 0L);
}

void tst_JetRecordset::templatesThroughQuery()
{
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryMailMessages"));
    // This range selects one message, and the added one gets Type 5 to go with it.
    q->setParameter(QStringLiteral("IDLow"), 4);
    q->setParameter(QStringLiteral("IDHigh"), 6);
    RecordsetPtr rs = q->OpenRecordset();
    QCOMPARE(rs->RecordCount(), 1L);
    rs->AddNew();
    rs->setValue(QStringLiteral("Type"), 5);
    rs->setValue(QStringLiteral("Template"), QStringLiteral("Second"));
    // This is a field of the table that happens to have the same name as the recordset's
    // LastModified(), the bookmark used two steps further on.
    rs->setValue(QStringLiteral("LastModified"), QDateTime::currentDateTime());
    rs->Update();
    rs->setBookmark(rs->LastModified());
    const int id = rs->Value(QStringLiteral("MessageID")).toInt();
    // The eight messages that come with the database have the lower numbers, so a new one must get
    // a higher one.
    QVERIFY(id > 8);
    QCOMPARE(rs->Fields(QStringLiteral("Template")).Size(), 50);
    rs->MoveFirst();
    rs->FindFirst(QStringLiteral("Template = \"default\""));
    QVERIFY(!rs->NoMatch());
    rs->Delete();
    // Eight at the start, one added and one deleted.
    QCOMPARE(rawValue(path, QStringLiteral("SELECT count(*) FROM tblMailMessages")).toInt(), 8);
}

void tst_JetRecordset::requeryAndSort()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    addLink(db, QStringLiteral("Mine"), QStringLiteral("Äpfel"), 1);
    // The new link isn't in the recordset until Requery runs the query again.
    QCOMPARE(rs->RecordCount(), 4L);
    rs->Requery();
    QCOMPARE(rs->RecordCount(), 5L);
    QCOMPARE(titles(rs), (QStringList{"one", "Two", "three", "Four", "Äpfel"}));

    RecordsetPtr clone = rs->Clone();
    clone->setSort(QStringLiteral("Title Asc"));
    RecordsetPtr sorted = clone->OpenRecordset();
    // Ä sorts with A and letter case doesn't count, so Äpfel comes before Four and Two after
    // three. In order of character codes Äpfel would be last.
    QCOMPARE(titles(sorted), (QStringList{"Äpfel", "Four", "one", "three", "Two"}));
    clone->setSort(QStringLiteral("Status Desc"));
    // The statuses behind this order are 4, 3, 2, 1 and 0.
    QCOMPARE(titles(clone->OpenRecordset()), (QStringList{"Four", "three", "Two", "Äpfel", "one"}));
    clone->setSort(QStringLiteral("Category, ID"));
    // Null comes before any text, so the three links without a category lead, and within each
    // group the ID decides.
    QCOMPARE(titles(clone->OpenRecordset()), (QStringList{"Two", "Four", "Äpfel", "one", "three"}));
    // An empty sort means the query's own order again, not the sort set last.
    clone->setSort(QString());
    QCOMPARE(titles(clone->OpenRecordset()), (QStringList{"one", "Two", "three", "Four", "Äpfel"}));
    clone->setSort(QStringLiteral(" Asc"));
    // A direction without a field is refused when the view is opened. Only the fact of an error is
    // checked, not its number.
    QVERIFY(errorOf([&] { clone->OpenRecordset(); }) != 0);

    // A sorted view keeps its order when it is run again.
    addLink(db, QStringLiteral("Mine"), QStringLiteral("Aardvark"), 1);
    // The order must be part of what is run again: Aardvark was added last and has to come first.
    sorted->Requery();
    QCOMPARE(titles(sorted), (QStringList{"Aardvark", "Äpfel", "Four", "one", "three", "Two"}));
}

// A refused value raises its error in setValue at once and leaves the edit open, so all the values
// here go into one Update. Key rules, by contrast, are checked only by the Update itself.
void tst_JetRecordset::valueRules()
{
    RecordsetPtr sites = db->OpenRecordset(QStringLiteral("tblSites"));
    sites->Edit();
    QCOMPARE(errorOf([&] { sites->setValue(QStringLiteral("SiteName"), QString(76, QLatin1Char('x'))); }), 3163);
    // é takes two bytes in UTF-8, so these 75 characters are 150 bytes; a limit counted in bytes
    // would refuse them.
    sites->setValue(QStringLiteral("SiteName"), QString(75, QChar(0x00E9)));   // characters count, not bytes
    QCOMPARE(errorOf([&] { sites->setValue(QStringLiteral("MailPort"), QStringLiteral("abc")); }), 3421);
    // Text that is no number and a number too large for the field are told apart by their error
    // numbers. The text "2525" set next is converted and reads back as a number.
    QCOMPARE(errorOf([&] { sites->setValue(QStringLiteral("MailPort"), 70000); }), 3349);
    sites->setValue(QStringLiteral("MailPort"), QStringLiteral("2525"));
    sites->setValue(QStringLiteral("LinkHTML"), QString(""));
    sites->setValue(QStringLiteral("GraphicHTML"), QVariant());
    // Any value that isn't zero stands for yes is not what is tested here, only that 1 is
    // accepted, stored as -1 and read as true.
    sites->setValue(QStringLiteral("TestForMyLinkAtRecipSite"), 1);
    sites->Update();

    QCOMPARE(sites->Value(QStringLiteral("MailPort")), QVariant(2525));
    QCOMPARE(sites->Value(QStringLiteral("LinkHTML")), QVariant(QString("")));   // empty text stays empty text
    QVERIFY(!sites->Value(QStringLiteral("GraphicHTML")).isValid());             // Null stays Null
    QCOMPARE(sites->Value(QStringLiteral("TestForMyLinkAtRecipSite")), QVariant(true));
    QCOMPARE(rawValue(path, QStringLiteral("SELECT TestForMyLinkAtRecipSite FROM tblSites WHERE SiteID = 'Mine'")).toInt(), -1);
    QCOMPARE(rawValue(path, QStringLiteral("SELECT typeof(GraphicHTML) FROM tblSites WHERE SiteID = 'Mine'")).toString(),
             QStringLiteral("null"));

    // The key of the site table is text; two names differing in letter case are one name.
    sites->AddNew();
    sites->setValue(QStringLiteral("SiteID"), QStringLiteral("MINE"));
    QCOMPARE(errorOf([&] { sites->Update(); }), 3022);
    // The record being added is still pending after the refusal and has to be dropped before the
    // next AddNew.
    sites->CancelUpdate();
    sites->AddNew();
    // Nothing was set, so the key is missing; this has another number than the doubled key above.
    QCOMPARE(errorOf([&] { sites->Update(); }), 3314);
}

void tst_JetRecordset::misuse()
{
    RecordsetPtr rs = linkList(QStringLiteral("Mine"));
    // Update, CancelUpdate and setValue all need an Edit or AddNew before them, and give the same
    // error without one.
    QCOMPARE(errorOf([&] { rs->Update(); }), 3020);
    QCOMPARE(errorOf([&] { rs->CancelUpdate(); }), 3020);
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Title"), QStringLiteral("x")); }), 3020);

    RecordsetPtr snapshot = db->QueryDefs(QStringLiteral("qryTagListZel"))->OpenRecordset(dbOpenSnapshot);
    QVERIFY(!snapshot->Updatable());
    QCOMPARE(errorOf([&] { snapshot->Edit(); }), 3027);

    // The last argument opens the file for reading only. The refusal then holds for recordsets and
    // for statements alike.
    DatabasePtr readOnly = OpenDatabase(path, false, true);
    RecordsetPtr ro = readOnly->OpenRecordset(QStringLiteral("tblSites"));
    QCOMPARE(errorOf([&] { ro->AddNew(); }), 3027);
    QCOMPARE(errorOf([&] { readOnly->Execute(QStringLiteral("DELETE FROM tblSites")); }), 3027);

    RecordsetPtr counted = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM tblLinkList"));
    QCOMPARE(counted->Value(QStringLiteral("N")), QVariant(5));
    // A total belongs to no single stored row, so there is nothing an edit could be written to.
    QVERIFY(!counted->Updatable());
}

// Makes the program's main function with an application object but no GUI, so the tests run
// without a display. The moc file after it is needed because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_JetRecordset)
#include "tst_jet_recordset.moc"
