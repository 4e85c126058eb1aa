// The engine's SQL dialect: the shipped stored queries run on a small fixture, expressions,
// criteria, and the refusal of anything that is not a statement of the dialect.
#include "JetFixture.h"
#include "TestEnv.h"
#include "platform/jet/Connection.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/JetText.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <sqlite3.h>

namespace {

// Returns one field of all rows as text, in the recordset's order. Null becomes "<null>", so it
// stays apart from an empty text, and Booleans come out as "true" or "false". The loop leaves the
// recordset at its end, so a caller that reads single values afterwards has to move to a row
// first.
QStringList column(const RecordsetPtr& rs, const QString& field)
{
    QStringList out;
    // An empty recordset returns here, before MoveFirst is called on it.
    if (rs->RecordCount() == 0)
        return out;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        const QVariant v = rs->Value(field);
        out << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
    }
    return out;
}

} // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared here, each once
// per row of its _data slot if it has one. Most of them share one database, so the row counts they
// expect hold only because earlier slots remove the sites and links they add. A new slot that
// leaves such rows behind breaks the counts of those after it.
class tst_JetQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linkList_data();
    void linkList();
    void testAndMailQueues();
    void linkListView();
    void copySiteAndLinks();
    void clearResults();
    void smallQueries();
    void storedTextsKeptExactly();
    void keptTextFollowsEveryChange_data();
    void keptTextFollowsEveryChange();
    void parameters();
    void expressions_data();
    void expressions();
    void criteria_data();
    void criteria();
    void onlyTheDialectRuns();
    void nestingLimit_data();
    void nestingLimit();
    void siteIndex_data();
    void siteIndex();
    void searchKeyReplacesWhatFoldsIntoAscii();
    void namesMatchAsTheComparisonDoes_data();
    void namesMatchAsTheComparisonDoes();

private:
    // Members are destroyed in reverse order, so the database handle declared below goes before
    // the environment it was opened in.
    std::unique_ptr<TestEnv> env;
    QString path;
    DatabasePtr db;
    // Keys of the categories made in initTestCase. The links store them as CategoryID, and
    // smallQueries compares them with the ids a query returns.
    int news = 0, blogs = 0, shops = 0;
    RecordsetPtr run(const QString& query, const QVariantMap& params);
};

// Builds the rows the shared database starts with: four sites, three categories and six links. The
// values are picked so that a wrong filter in a later test shows up as an extra or a missing
// title, so changing one of them changes the expectations of several tests.
void tst_JetQueries::initTestCase()
{
    env = std::make_unique<TestEnv>();
    path = shippedHarbdat(*env);
    db = OpenDatabase(path);
    // One name has a letter outside ASCII and one has quotes inside, for the comparison and
    // quoting tests. The number of names matters too: onlyTheDialectRuns counts four sites to show
    // that nothing was deleted or dropped.
    for (const QString& site : {QStringLiteral("Alpha"), QStringLiteral("Ölbaum"), QStringLiteral("a \"b\""),
                                QStringLiteral("Zulu")})
        addSite(db, site);
    news = addCategory(db, QStringLiteral("Alpha"), QStringLiteral("News"));
    blogs = addCategory(db, QStringLiteral("Alpha"), QStringLiteral("Blogs"));
    shops = addCategory(db, QStringLiteral("Zulu"), QStringLiteral("Shops"));
    // The value lists below follow this order. For apple that means its category, in the test
    // queue, Results 4, in the mail queue, message 1 and no export stamp.
    const QString cols = QStringLiteral("CategoryID, TestQueue, Results, EmailQueue, Message, Exported");
    addLink(db, QStringLiteral("Alpha"), QStringLiteral("apple"), 0, cols, QStringLiteral("%1, True, 4, 1, 1, Null").arg(news));
    // Banana is in the mail queue, but its message 0 is not one of the message types, so
    // qrySendEmail has to leave it out.
    addLink(db, QStringLiteral("Alpha"), QStringLiteral("Banana"), 2, cols, QStringLiteral("%1, False, 1, 1, 0, Null").arg(blogs));
    // cherry is a link of Alpha whose category belongs to Zulu, so a join on the category key
    // alone would wrongly give it "Shops". It is also the one link with a real date as its export
    // stamp, which linkListView relies on.
    addLink(db, QStringLiteral("Alpha"), QStringLiteral("cherry"), 3, cols,
            QStringLiteral("%1, Yes, 20, 0, 2, \"01/15/2024\"").arg(shops));
    // The export stamp here is empty text, not Null. Both have to count as "not a date" when
    // linkListView asks for the links not yet exported.
    addLink(db, QStringLiteral("Alpha"), QStringLiteral("date"), 5, cols, QStringLiteral("0, No, 0, 0, -1, \"\""));
    addLink(db, QStringLiteral("Zulu"), QStringLiteral("zed"), 2, cols, QStringLiteral("%1, True, 8, 1, 3, Null").arg(shops));
    addLink(db, QStringLiteral("Ölbaum"), QStringLiteral("öl"), 1);
}

// Opens a stored query with its parameters filled in by name. The map hands them over in key
// order, not in the order the query declares them, which does no harm because setParameter goes by
// name and ignores letter case.
RecordsetPtr tst_JetQueries::run(const QString& query, const QVariantMap& params)
{
    QueryDefPtr q = db->QueryDefs(query);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q->setParameter(it.key(), it.value());
    return q->OpenRecordset();
}

void tst_JetQueries::linkList_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("categories");
    QTest::newRow("all statuses, name in other case") << "alpha" << -1 << 99 << QStringList{"apple", "Banana", "cherry", "date"}
                                                      << QStringList{"News", "Blogs", "<null>", "<null>"};
    // Alpha's links have the statuses 0, 2, 3 and 5. With the bounds 1 and 4 only 2 and 3 lie
    // strictly between, which are Banana and cherry.
    QTest::newRow("bounds are exclusive") << "ALPHA" << 1 << 4 << QStringList{"Banana", "cherry"}
                                          << QStringList{"Blogs", "<null>"};
    // Only status 1 lies strictly between 0 and 2, and no link of Alpha has it. If either bound
    // were inclusive, apple (0) or Banana (2) would appear.
    QTest::newRow("nothing between") << "Alpha" << 0 << 2 << QStringList() << QStringList();
    QTest::newRow("letters outside ASCII") << "ÖLBAUM" << -1 << 99 << QStringList{"öl"} << QStringList{"<null>"};
    // The blank at the end counts in the comparison, so "Alpha " does not find Alpha.
    QTest::newRow("no such site") << "Alpha " << -1 << 99 << QStringList() << QStringList();
}

void tst_JetQueries::linkList()
{
    QFETCH(QString, site);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, categories);
    RecordsetPtr rs = run(QStringLiteral("qryLinkList"), {{"Site", site}, {"StatusLow", low}, {"StatusHigh", high}});
    // The count is compared before column() has walked the rows, so RecordCount has to be complete
    // as soon as the recordset is open.
    QCOMPARE(rs->RecordCount(), long(titles.size()));
    QCOMPARE(column(rs, QStringLiteral("Title")), titles);
    // The category comes from the link's own site only (cherry's category belongs to Zulu).
    QCOMPARE(column(rs, QStringLiteral("Category")), categories);
}

void tst_JetQueries::testAndMailQueues()
{
    // apple was stored with True and cherry with Yes, and both words have to put a link into the
    // test queue. zed is queued as well but belongs to Zulu, so the site filter keeps it out.
    QCOMPARE(column(run(QStringLiteral("qryTestLinks"), {{"Site", "alpha"}}), QStringLiteral("Title")),
             (QStringList{"apple", "cherry"}));

    // Links whose message type is none of the eight are left out of the mail queue.
    RecordsetPtr mail = db->OpenRecordset(QStringLiteral("qrySendEmail"));
    // apple, Banana and zed have EmailQueue set. Banana drops out because of its message 0, and
    // the other two come from different sites, since this query takes no site.
    QCOMPARE(column(mail, QStringLiteral("Title")), (QStringList{"apple", "zed"}));
    QCOMPARE(column(mail, QStringLiteral("Category")), (QStringList{"News", "Shops"}));
    // column() left the recordset at its end, so it has to be moved back to a row before Value can
    // be read.
    mail->MoveFirst();
    QCOMPARE(mail->Value(QStringLiteral("Offer")), QVariant(true));
    QCOMPARE(mail->Value(QStringLiteral("TestQueue")), QVariant(true));
    mail->MoveLast();
    QCOMPARE(mail->Value(QStringLiteral("Offer")), QVariant(false));
}

void tst_JetQueries::linkListView()
{
    RecordsetPtr all = run(QStringLiteral("qryLinkListView"), {{"site", "Alpha"}, {"IncludeAll", true}});
    // The rows are ordered by the category shown and not by title, which puts apple last under
    // News. A link without a category of its own site is listed as Miscellaneous, so cherry and
    // date stand between Blogs and News.
    QCOMPARE(column(all, QStringLiteral("Title")), (QStringList{"Banana", "cherry", "date", "apple"}));
    QCOMPARE(column(all, QStringLiteral("LinkCategory")), (QStringList{"Blogs", "Miscellaneous", "Miscellaneous", "News"}));
    QCOMPARE(all->FieldCount(), 6);

    // Without IncludeAll only the links whose export stamp is not a date.
    RecordsetPtr fresh = run(QStringLiteral("qryLinkListView"), {{"Site", "Alpha"}, {"IncludeAll", false}});
    // Only cherry goes, because "01/15/2024" is a date. The Null stamps of Banana and apple and
    // the empty text of date all count as not exported.
    QCOMPARE(column(fresh, QStringLiteral("Title")), (QStringList{"Banana", "date", "apple"}));
}

void tst_JetQueries::copySiteAndLinks()
{
    // The shipped qrycopySite is the older text, opened under another letter case.
    QueryDefPtr site = db->QueryDefs(QStringLiteral("qryCopySite"));
    // The lookup ignores letter case, but Name() gives back the spelling stored in the file and
    // not the one asked for.
    QCOMPARE(site->Name(), QStringLiteral("qrycopySite"));
    QVERIFY(!site->SQL().contains(QLatin1String("tblSites.IPAddress")));
    site->setParameter(QStringLiteral("SiteID"), QStringLiteral("alpha"));
    site->setParameter(QStringLiteral("NewSiteID"), QStringLiteral("Alpha copy"));
    site->Execute();
    // The count tells the two readings apart: a condition that compared the field with itself
    // would hold for all four sites and copy each of them, not just one.
    QCOMPARE(site->RecordsAffected(), 1L);   // [SiteID] in the WHERE line is the parameter, not the field
    RecordsetPtr copy = db->OpenRecordset(QStringLiteral("SELECT * FROM tblSites WHERE SiteID = \"ALPHA COPY\""));
    QCOMPARE(copy->RecordCount(), 1L);
    QCOMPARE(copy->Value(QStringLiteral("SiteName")).toString(), QStringLiteral("Title of Alpha"));

    QueryDefPtr links = db->QueryDefs(QStringLiteral("qryCopyLinks"));
    links->setParameter(QStringLiteral("SiteName"), QStringLiteral("Alpha"));
    links->setParameter(QStringLiteral("NewSiteName"), QStringLiteral("Alpha copy"));
    links->Execute();
    QCOMPARE(links->RecordsAffected(), 4L);
    RecordsetPtr rs = run(QStringLiteral("qryLinkList"), {{"Site", "Alpha copy"}, {"StatusLow", -1}, {"StatusHigh", 99}});
    // Sorted by title the copies are apple, Banana, cherry and date, so their statuses 0, 2, 3 and
    // 5 show that the status is carried over, unlike the columns checked next.
    QCOMPARE(column(rs, QStringLiteral("Status")), (QStringList{"0", "2", "3", "5"}));
    // What the copy does not carry takes the table's defaults.
    QCOMPARE(column(rs, QStringLiteral("EmailQueue")), (QStringList{"0", "0", "0", "0"}));
    QCOMPARE(column(rs, QStringLiteral("TestQueue")), (QStringList{"false", "false", "false", "false"}));
    QCOMPARE(column(rs, QStringLiteral("Results")), (QStringList{"0", "0", "0", "0"}));
    QCOMPARE(column(rs, QStringLiteral("Exported")), (QStringList{"<null>", "<null>", "<null>", "<null>"}));
    // Takes the copies out again, because clearResults expects exactly six links and
    // onlyTheDialectRuns exactly four sites.
    db->Execute(QStringLiteral("DELETE FROM tblLinkList WHERE SiteName = \"Alpha copy\""));
    db->Execute(QStringLiteral("DELETE FROM tblSites WHERE SiteID = \"Alpha copy\""));
}

void tst_JetQueries::clearResults()
{
    // Banana is not in the test queue, so its 99 has to survive the query. The update also shows
    // that a plain statement run through Execute reaches the same rows.
    db->Execute(QStringLiteral("UPDATE tblLinkList SET Results = 99 WHERE Title = \"Banana\""));
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryClearResults"));
    q->setParameter(QStringLiteral("SiteID"), QStringLiteral("alpha"));
    q->Execute();
    // Only apple and cherry are cleared, the two links of Alpha with TestQueue set.
    QCOMPARE(q->RecordsAffected(), 2L);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT Title, Results FROM tblLinkList ORDER BY ID"));
    // ID order is the order of insertion: apple, Banana, cherry, date, zed, öl. apple goes from 4
    // to 0 and cherry from 20 to 0, Banana keeps 99, and zed keeps its 8 because it belongs to
    // another site.
    QCOMPARE(column(rs, QStringLiteral("Results")), (QStringList{"0", "99", "0", "0", "8", "0"}));
}

void tst_JetQueries::smallQueries()
{
    RecordsetPtr cats = run(QStringLiteral("qryCategories"), {{"Site", "ALPHA"}});
    // News was added first, so Blogs in front shows that the query sorts by name. Zulu's Shops
    // must not appear.
    QCOMPARE(column(cats, QStringLiteral("Category")), (QStringList{"Blogs", "News"}));
    QCOMPARE(column(cats, QStringLiteral("id")), (QStringList{QString::number(blogs), QString::number(news)}));

    QCOMPARE(run(QStringLiteral("qryMailMessages"), {{"IDLow", 0}, {"IDHigh", 999}})->RecordCount(), 8L);
    // Both bounds are exclusive here as well: between 2 and 4 only message 3 is left, while 0 and
    // 999 above take in all eight.
    RecordsetPtr one = run(QStringLiteral("qryMailMessages"), {{"IDLow", 2}, {"IDHigh", 4}});
    QCOMPARE(column(one, QStringLiteral("Type")), QStringList{"3"});
    QCOMPARE(column(one, QStringLiteral("Template")), QStringList{"DEFAULT"});
    // Size() is the declared length of the field, so it stays 75 whatever the length of the
    // subject in the row.
    QCOMPARE(one->Fields(QStringLiteral("Subject")).Size(), 75);

    RecordsetPtr tags = db->OpenRecordset(QStringLiteral("qryTagListZel"));
    const QStringList tagNames = column(tags, QStringLiteral("FieldTag"));
    QVERIFY(tagNames.contains(QStringLiteral("<<RecipWebmaster>>")));
    QVERIFY(tagNames.contains(QStringLiteral("<<MyWebmaster>>")));
    QCOMPARE(tags->FieldCount(), 2);
}

void tst_JetQueries::storedTextsKeptExactly()
{
    // The text has to come back character by character, with its CRLF line ends and its PARAMETERS
    // line. A text rebuilt from the parsed statement would differ in such details and fail these
    // checks.
    const QString text = db->QueryDefs(QStringLiteral("QRYLINKLIST"))->SQL();
    QVERIFY(text.startsWith(QLatin1String("PARAMETERS [Site] Text, [StatusLow] Short, [StatusHigh] Short;\r\nSELECT ")));
    QVERIFY(text.endsWith(QLatin1String("<[StatusHigh]));")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 3);

    // Two blanks after SELECT and WHERE and CRLF between the lines: spacing that a text put
    // together again from its parts would lose.
    const QString odd = QStringLiteral("SELECT  tblSites.SiteID\r\nFROM tblSites\r\nWHERE  tblSites.SiteID Like \"A*\";");
    QueryDefPtr q = db->CreateQueryDef(QStringLiteral("qryScratch"), QStringLiteral("SELECT * FROM tblSites"));
    // Names that differ only in letter case are the same query, so creating "QRYSCRATCH" beside
    // "qryScratch" is refused with 3012 as a duplicate.
    QCOMPARE(errorOf([&] { db->CreateQueryDef(QStringLiteral("QRYSCRATCH"), odd); }), 3012);
    q->setSQL(odd);
    QCOMPARE(db->QueryDefs(QStringLiteral("qryscratch"))->SQL(), odd);
    QCOMPARE(column(q->OpenRecordset(), QStringLiteral("SiteID")), (QStringList{"a \"b\"", "Alpha"}));
    // A text that does not parse is refused before anything is stored, so the query keeps its
    // previous text, as the next check shows.
    QCOMPARE(errorOf([&] { q->setSQL(QStringLiteral("SELECT FROM WHERE")); }), 3075);
    QCOMPARE(db->QueryDefs(QStringLiteral("qryScratch"))->SQL(), odd);

    QStringList names;
    for (const QueryDefPtr& each : db->QueryDefs())
        names << each->Name();
    QVERIFY(names.contains(QStringLiteral("qryScratch")));
    QVERIFY(names.contains(QStringLiteral("qrycopySite")));
}

void tst_JetQueries::keptTextFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");
    // The value chooses the branch of the test below. A value that is none of "rollback", "other"
    // and "deleted" takes the last branch, which closes and reopens the file.
    QTest::newRow("set, then taken back") << "rollback";
    QTest::newRow("set by another program") << "other";
    QTest::newRow("deleted by another program") << "deleted";
    QTest::newRow("set while the file was closed") << "reopened";
}

// A stored query's text, once read, is used again only while nothing changed the file.
void tst_JetQueries::keptTextFollowsEveryChange()
{
    QFETCH(QString, change);
    const QString zulu = QStringLiteral("SELECT SiteID FROM tblSites WHERE SiteID = \"Zulu\"");
    const QString alpha = QStringLiteral("SELECT SiteID FROM tblSites WHERE SiteID = \"Alpha\"");
    // The dialect text contains double quotes but no apostrophes, so it can stand between single
    // quotes in this raw SQLite statement without escaping.
    const QString setAlpha = QStringLiteral("UPDATE MSysQueries SET SQL = '") + alpha + QStringLiteral("' WHERE Name = 'qryKept'");
    QueryDefPtr q = db->CreateQueryDef(QStringLiteral("qryKept"), zulu);
    // Runs however the test function is left, a failed check included. Without it the row would
    // remain, and creating qryKept for the next data row would fail as a duplicate. It goes
    // through the file path and not through db, which one branch closes and replaces.
    const auto removed = qScopeGuard([&] { rawExec(path, QStringLiteral("DELETE FROM MSysQueries WHERE Name = 'qryKept'")); });
    // Looks the query up afresh on each call, so the result depends on what the database keeps and
    // not on the object q. It uses the member db, so after the reopening it works on the new
    // handle.
    const auto sites = [&] { return column(db->QueryDefs(QStringLiteral("QRYKEPT"))->OpenRecordset(), QStringLiteral("SiteID")); };
    QCOMPARE(sites(), QStringList{"Zulu"});
    // Asked a second time on purpose: now the text has been read and used before, which is the
    // state the changes below have to break through.
    QCOMPARE(sites(), QStringList{"Zulu"});
    if (change == QLatin1String("rollback")) {
        // Inside the transaction the new text is in force. Rollback takes it back in the file, so
        // a text kept from within the transaction must go as well, otherwise the query would still
        // find Alpha.
        db->BeginTrans();
        q->setSQL(alpha);
        QCOMPARE(sites(), QStringList{"Alpha"});
        db->Rollback();
        QCOMPARE(q->SQL(), zulu);
        QCOMPARE(sites(), QStringList{"Zulu"});
    } else if (change == QLatin1String("other")) {
        // This write goes past db altogether, so db learns of it only by noticing that the file
        // has changed.
        rawExec(path, setAlpha);
        QCOMPARE(q->SQL(), alpha);
        QCOMPARE(sites(), QStringList{"Alpha"});
    } else if (change == QLatin1String("deleted")) {
        rawExec(path, QStringLiteral("DELETE FROM MSysQueries WHERE Name = 'qryKept'"));
        QCOMPARE(errorOf([&] { db->QueryDefs(QStringLiteral("qryKept")); }), 3265);
        // The object obtained before the deletion must not go on running its old text. It fails
        // with the same error as a new lookup by name.
        QCOMPARE(errorOf([&] { q->OpenRecordset(); }), 3265);
    } else {
        // q belongs to the handle closed here, so it is not used again in this branch. The member
        // db is replaced, and the tests that follow run on the new handle.
        db->Close();
        rawExec(path, setAlpha);
        db = OpenDatabase(path);
        QCOMPARE(sites(), QStringList{"Alpha"});
    }
}

void tst_JetQueries::parameters()
{
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryLinkList"));
    QCOMPARE(q->Parameters(), (QStringList{"Site", "StatusLow", "StatusHigh"}));
    QCOMPARE(errorOf([&] { q->setParameter(QStringLiteral("Sight"), QStringLiteral("x")); }), 3265);
    // The parameter is declared Short, and a text that is no number is refused when it is set, not
    // when the query is run.
    QCOMPARE(errorOf([&] { q->setParameter(QStringLiteral("StatusLow"), QStringLiteral("low")); }), 3421);
    // Text that can be read as a number is converted at once: " 1 " loses its blanks and is held
    // as the integer 1. The names match in any letter case, for setting and for reading.
    q->setParameter(QStringLiteral("statuslow"), QStringLiteral(" 1 "));
    QCOMPARE(q->Parameter(QStringLiteral("STATUSLOW")), QVariant(qint64(1)));
    // A stored query with parameters cannot be opened without them.
    QCOMPARE(errorOf([&] { db->OpenRecordset(QStringLiteral("qryLinkList")); }), 3061);
    // An unknown name in a statement is a parameter nobody supplied.
    QCOMPARE(errorOf([&] { db->OpenRecordset(QStringLiteral("SELECT Nonesuch FROM tblSites")); }), 3061);
    QCOMPARE(errorOf([&] { db->OpenRecordset(QStringLiteral("tblNonesuch")); }), 3078);
}

void tst_JetQueries::expressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("value");
    // Truth values are numbers in this dialect, -1 for true and 0 for false. SQLite's own
    // comparisons yield 1, so a result passed on unconverted would fail the rows that expect yes.
    const QVariant yes(-1), no(0);
    QTest::newRow("& joins around Null") << "\"a\" & Null & \"b\"" << QVariant("ab");
    // Null is expected as an invalid QVariant. The row above shows the difference: & treats a Null
    // as empty text as long as one operand has a value, and gives Null only if both are Null.
    QTest::newRow("Null & Null") << "Null & Null" << QVariant();
    QTest::newRow("& joins numbers") << "1 & 2" << QVariant("12");
    QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\"" << QVariant("say \"hi\"");
    QTest::newRow("apostrophe in a string") << "\"O'Brien\"" << QVariant("O'Brien");
    QTest::newRow("single-quoted string") << "'single'" << QVariant("single");
    QTest::newRow("IIf true") << "IIf(2 > 1, \"yes\", \"no\")" << QVariant("yes");
    QTest::newRow("IIf on Null") << "IIf(Null, \"yes\", \"no\")" << QVariant("no");
    QTest::newRow("IsNull(Null)") << "IsNull(Null)" << yes;
    QTest::newRow("IsNull empty text") << "IsNull(\"\")" << no;
    QTest::newRow("IsDate US") << "IsDate(\"12/31/2024\")" << yes;
    QTest::newRow("IsDate ISO") << "IsDate(\"2024-12-31\")" << yes;
    // Read with the month first, this date would need a month 31. The expected answer is no,
    // rather than a second try with the day first.
    QTest::newRow("IsDate day first") << "IsDate(\"31/12/2024\")" << no;
    QTest::newRow("IsDate word") << "IsDate(\"soon\")" << no;
    QTest::newRow("Like *") << "\"Apple\" Like \"a*\"" << yes;
    QTest::newRow("Like ?") << "\"ab\" Like \"a?\"" << yes;
    QTest::newRow("Like #") << "\"a7\" Like \"a#\"" << yes;
    QTest::newRow("Like # refuses letter") << "\"ax\" Like \"a#\"" << no;
    QTest::newRow("Like range") << "\"b\" Like \"[a-c]\"" << yes;
    QTest::newRow("Like negated range") << "\"b\" Like \"[!a-c]\"" << no;
    // Inside brackets the star stands for itself, so the pattern matches the text a*b and does not
    // act as a wildcard.
    QTest::newRow("Like escaped star") << "\"a*b\" Like \"a[*]b\"" << yes;
    QTest::newRow("Like case outside ASCII") << "\"ÖL\" Like \"öl\"" << yes;
    QTest::newRow("Not Like") << "\"abc\" Not Like \"x*\"" << yes;
    // Case is ignored beyond ASCII too, but an accent still makes another letter, as the row below
    // shows. SQLite's own NOCASE folds only the 26 ASCII letters and would fail this row.
    QTest::newRow("= ignores case outside ASCII") << "\"Ölbaum\" = \"ÖLBAUM\"" << yes;
    QTest::newRow("= keeps accents") << "\"Ölbaum\" = \"Olbaum\"" << no;
    QTest::newRow("< ignores case") << "\"apple\" < \"Banana\"" << yes;
    QTest::newRow("In ignores case") << "\"b\" In (\"A\", \"B\")" << yes;
    QTest::newRow("Between") << "3 Between 1 And 5" << yes;
    QTest::newRow("date literals") << "#1/2/2024# = #2024-01-02#" << yes;
    QTest::newRow("dates compare as dates") << "#12/31/2023# < #01/02/2024#" << yes;
    QTest::newRow("True is -1") << "True" << yes;
    QTest::newRow("Not True") << "Not True" << no;
    // The comparison yields -1 and True is -1, so the two are equal. If it yielded 1, the row
    // would compare 1 with -1 and give 0.
    QTest::newRow("comparison is -1") << "(1 = 1) = True" << yes;
    QTest::newRow("And") << "True And False" << no;
    // The slash keeps the fraction even between whole numbers, giving 3.5, while the backslash in
    // the next row gives 3. In SQLite a slash between two integers drops the fraction, so the
    // operator cannot be passed through unchanged.
    QTest::newRow("division") << "7 / 2" << QVariant(3.5);
    QTest::newRow("integer division") << "7 \\ 2" << QVariant(3);
    QTest::newRow("Mod") << "7 Mod 3" << QVariant(1);
    QTest::newRow("Len") << "Len(\"abc\")" << QVariant(3);
    QTest::newRow("UCase outside ASCII") << "UCase(\"öl\")" << QVariant("ÖL");
}

void tst_JetQueries::expressions()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, value);
    // A SELECT without FROM gives a single row, and a freshly opened recordset already stands on
    // it, so the value can be read without MoveFirst.
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT %1 AS Result").arg(expression));
    QCOMPARE(rs->Value(QStringLiteral("Result")), value);
}

void tst_JetQueries::criteria_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("found");   // empty: no match
    QTest::newRow("quoted quotes") << "SiteID = \"a \"\"b\"\"\"" << "a \"b\"";
    QTest::newRow("other letter case") << "SiteID = \"ZULU\"" << "Zulu";
    QTest::newRow("outside ASCII") << "siteid = \"ölbaum\"" << "Ölbaum";
    // The value has to match as a whole: "a" does not find the site whose name merely begins with
    // that letter.
    QTest::newRow("no such site") << "SiteID = \"a\"" << "";
    // Each doubled quote is one quote inside the literal, so the whole right side is a single
    // value, Alpha" Or "1"="1, which no site has. If the first pair ended the literal, the rest
    // would be a condition true for every row.
    QTest::newRow("quote cannot end the value") << "SiteID = \"Alpha\"\" Or \"\"1\"\"=\"\"1\"" << "";
    QTest::newRow("Like") << "SiteName Like \"*zulu\"" << "Zulu";
}

void tst_JetQueries::criteria()
{
    QFETCH(QString, criteria);
    QFETCH(QString, found);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblSites"));
    // Starts from the last row, so that a site stored before it is found only if FindFirst
    // searches from the beginning and not from the current row.
    rs->MoveLast();
    rs->FindFirst(criteria);
    QCOMPARE(rs->NoMatch(), found.isEmpty());
    if (!found.isEmpty())
        QCOMPARE(rs->Value(QStringLiteral("SiteID")).toString(), found);
}

void tst_JetQueries::onlyTheDialectRuns()
{
    // The planted ATTACH statements name this file. Its absence afterwards shows that none of them
    // took effect.
    const QString victim = env->home() + QStringLiteral("/attached.db");
    // A text that is no statement of the dialect is refused already when the query is created, so
    // the planted ones below have to be written into the file by another way.
    QCOMPARE(errorOf([&] { db->CreateQueryDef(QStringLiteral("qryAttach"), QStringLiteral("ATTACH DATABASE 'x' AS y")); }),
             3129);
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("PRAGMA writable_schema = 1")); }), 3129);

    // Texts planted in the file by another tool: refused when run, and nothing happens.
    const QString planted[] = {
        QStringLiteral("SELECT * FROM tblSites; ATTACH DATABASE '%1' AS evil").arg(victim),
        QStringLiteral("ATTACH DATABASE '%1' AS evil").arg(victim),
        QStringLiteral("SELECT load_extension('%1')").arg(victim),
        QStringLiteral("SELECT * FROM pragma_table_info('tblSites')"),
        QStringLiteral("DELETE FROM tblSites WHERE SiteID = \"x\"; DROP TABLE tblSites"),
    };
    int i = 0;
    for (const QString& sql : planted) {
        const QString name = QStringLiteral("qryPlanted%1").arg(++i);
        QString escaped = sql;
        // Apostrophes are doubled so that the text fits into the single-quoted literal of the
        // INSERT and is stored exactly as listed above.
        escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
        rawExec(path, QStringLiteral("INSERT INTO MSysQueries (Name, SQL) VALUES ('%1', '%2')").arg(name, escaped));
        QueryDefPtr q = db->QueryDefs(name);
        // The lookup by name succeeds and only running the text fails. Both ways of running are
        // tried, since rows are fetched through OpenRecordset and actions go through Execute, and
        // neither may let the text pass.
        QVERIFY2(errorOf([&] { q->OpenRecordset(); }) != 0, qPrintable(sql));
        QVERIFY2(errorOf([&] { q->Execute(); }) != 0, qPrintable(sql));
    }
    QVERIFY(!QFile::exists(victim));
    QCOMPARE(db->OpenRecordset(QStringLiteral("tblSites"))->RecordCount(), 4L);

    // Behind the translator, the connection's authorizer refuses what no translation emits; the
    // layer's own maintenance is not affected.
    auto conn = Connection::open(path, false, false, QString());
    QCOMPARE(errorOf([&] { conn->execute(QStringLiteral("ATTACH DATABASE '%1' AS evil").arg(victim)); }), 3033);
    QCOMPARE(errorOf([&] { conn->execute(QStringLiteral("PRAGMA writable_schema = 1")); }), 3033);
    QCOMPARE(errorOf([&] { conn->execute(QStringLiteral("SELECT load_extension('%1')").arg(victim)); }), 3033);
    QVERIFY(conn->integrityOk());
    conn->close();
    QVERIFY(!QFile::exists(victim));

    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblSites"));
    QVERIFY(errorOf([&] { rs->FindFirst(QStringLiteral("SiteID = \"x\"; DROP TABLE tblSites")); }) != 0);
    // The parentheses do not balance on their own. Put between a pair of parentheses, the text
    // would become (SiteID = "x") OR (1=1), which is true for every row, so the criterion has to
    // be parsed by itself before it is used.
    QVERIFY(errorOf([&] { rs->FindFirst(QStringLiteral("SiteID = \"x\") OR (1=1")); }) != 0);
    QCOMPARE(errorOf([&] { rs->FindFirst(QString()); }), 3077);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tblSites"))->RecordCount(), 4L);
}

void tst_JetQueries::nestingLimit_data()
{
    // Each shape nests by another road through the parser; a depth beyond real queries still
    // runs, 20,000 is refused with an error instead of exhausting the stack.
    QTest::addColumn<QString>("shape");   // %1 the depth
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("error");
    // Adds two rows for each shape: one at a depth that has to run, with error 0, and one at
    // 20,000 that has to end in 3360. The subqueries run only 4 deep, the other shapes 10.
    const auto rows = [](const char* name, const QString& shape, int runs = 10) {
        QTest::newRow(QByteArray(name).append(" runs").constData()) << shape << runs << 0;
        QTest::newRow(QByteArray(name).append(" 20000").constData()) << shape << 20000 << 3360;
    };
    rows("parentheses", QStringLiteral("SELECT SiteID FROM tblSites WHERE (%1)"));
    rows("Not", QStringLiteral("SELECT SiteID FROM tblSites WHERE %1"));
    rows("signs", QStringLiteral("SELECT SiteID FROM tblSites WHERE MailPort > %1"));
    rows("And chain", QStringLiteral("SELECT SiteID FROM tblSites WHERE %1"));
    rows("subqueries", QStringLiteral("SELECT SiteID FROM tblSites WHERE SiteID IN (%1)"), 4);
    rows("joins", QStringLiteral("SELECT tblSites.SiteID FROM %1"));
    rows("function calls", QStringLiteral("SELECT %1 AS x FROM tblSites"));
}

void tst_JetQueries::nestingLimit()
{
    QFETCH(QString, shape);
    QFETCH(int, depth);
    QFETCH(int, error);
    // The row's name decides which text is built, so each prefix tested below has to agree with
    // the names given in nestingLimit_data. A name that fits none of them ends up in the last
    // branch, the nested UCase calls.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QString inner;
    if (tag.startsWith(QLatin1String("parentheses")))
        inner = QString(depth, QLatin1Char('(')) + QStringLiteral("1=1") + QString(depth, QLatin1Char(')'));
    else if (tag.startsWith(QLatin1String("Not")))
        inner = QStringLiteral("Not ").repeated(depth) + QStringLiteral("MailPort = 25");
    else if (tag.startsWith(QLatin1String("signs")))
        inner = QStringLiteral("- ").repeated(depth) + QStringLiteral("1");
    else if (tag.startsWith(QLatin1String("And")))
        inner = QStringList(depth, QStringLiteral("MailPort > 0")).join(QStringLiteral(" And "));
    else if (tag.startsWith(QLatin1String("subqueries")))
        inner = QStringLiteral("SELECT SiteID FROM tblSites WHERE SiteID IN (").repeated(depth)
                + QStringLiteral("SELECT SiteID FROM tblSites") + QString(depth, QLatin1Char(')'));
    else if (tag.startsWith(QLatin1String("joins"))) {
        // All opening parentheses come first, and each join closes one. Depth 2 gives ((tblSites
        // LEFT JOIN ... c0 ...) LEFT JOIN ... c1 ...). The number in the alias keeps the joined
        // copies of tblCategory apart.
        inner = QString(depth, QLatin1Char('(')) + QStringLiteral("tblSites");
        for (int i = 0; i < depth; ++i)
            inner += QStringLiteral(" LEFT JOIN tblCategory AS c%1 ON tblSites.SiteID = c%1.SiteID)").arg(i);
    } else
        inner = QStringLiteral("UCase(").repeated(depth) + QStringLiteral("SiteID") + QString(depth, QLatin1Char(')'));
    const QString sql = shape.arg(inner);
    QCOMPARE(errorOf([&] { db->OpenRecordset(sql); }), error);
    // Criteria and stored queries go through the same parser.
    QCOMPARE(errorOf([&] { db->CreateQueryDef(QString(), sql)->CheckSQL(); }), error);
    if (tag.startsWith(QLatin1String("parentheses"))) {
        // A criterion is an expression and not a statement, so inner is passed without the SELECT
        // around it. Only the parentheses shape is tried this way.
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tblSites"));
        QCOMPARE(errorOf([&] { rs->FindFirst(inner); }), error);
    }
}

// The macro only needs the class declaration, so the slots defined further down still belong to
// the same program. It creates a QCoreApplication, so no display is needed. The moc file is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_JetQueries)
#include "tst_jet_queries.moc"

// The index on the links' site name: the site's queries give the same rows in the same order
// with it as without it, whatever the case and accents of the names, and the engine's own
// comparison uses it.
void tst_JetQueries::siteIndex_data()
{
    QTest::addColumn<QString>("site");
    // Counts the names in the list of siteIndex that match, not the links: each of those names
    // gets two links there.
    QTest::addColumn<int>("rows");
    QTest::newRow("case ignored") << "alpha" << 3;
    QTest::newRow("upper case") << "ALPHA" << 3;
    QTest::newRow("accent counts, case does not") << QString::fromUtf8("ÄRGER") << 2;
    QTest::newRow("plain letter") << "Arger" << 1;
    QTest::newRow("letters outside latin-1") << QString::fromUtf8("Øresund") << 1;
    // The list has this name with and without the blank at its end, and only the first may match.
    QTest::newRow("quote and blank") << "O'Neil \"Q\" " << 1;
    QTest::newRow("no such site") << "Nobody" << 0;
    // The Kelvin sign U+212A folds to k, so "kelvin" finds both Kelvin and the name written with
    // that sign. The long s below does the same for "SKY".
    QTest::newRow("Kelvin sign matches k") << "kelvin" << 2;
    QTest::newRow("long s matches s") << "SKY" << 2;
    QTest::newRow("Kelvin sign in the name sought") << QString::fromUtf8("\u212AELVIN") << 2;
    QTest::newRow("letters without case") << QString::fromUtf8("東京") << 1;
}

void tst_JetQueries::siteIndex()
{
    QFETCH(QString, site);
    QFETCH(int, rows);
    const QString file = env->dataDir() + QStringLiteral("/siteindex.mdb");
    // QFile::copy does not overwrite, so the file of the previous data row has to go first. The
    // copy also takes over the permissions of its source, which is why they are set to writable
    // afterwards.
    QFile::remove(file);
    QVERIFY(QFile::copy(TestEnv::builtProgramDir() + QStringLiteral("/Data/Harbdat.mdb"), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A file from before the indexes, and one whose link index orders text by the program's own
    // collation, as an earlier version made it.
    for (const QString& index : rawValue(file, QStringLiteral("SELECT group_concat(name, ' ') FROM sqlite_schema WHERE "
                                                              "type = 'index' AND sql IS NOT NULL")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        rawExec(file, QStringLiteral("DROP INDEX ") + index);
    {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Makes the JETTEXT collation known to this bare connection. Without it SQLite would
        // refuse the CREATE INDEX that names the collation.
        registerJetFunctions(raw);
        QCOMPARE(sqlite3_exec(raw, "CREATE INDEX \"idxLinkListSiteName\" ON \"tblLinkList\" (\"SiteName\" COLLATE JETTEXT)",
                              nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    DatabasePtr d = OpenDatabase(file);
    // The list mixes names that differ only in case, which have to match each other, with names
    // that differ by an accent, a stroke or a blank at the end, which must not.
    const QStringList names{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("ALPHA"),
                            QString::fromUtf8("Ärger"), QString::fromUtf8("ärger"), QStringLiteral("Arger"),
                            QString::fromUtf8("Øresund"), QStringLiteral("Oresund"), QStringLiteral("O'Neil \"Q\" "),
                            QStringLiteral("O'Neil \"Q\""), QStringLiteral("Zulu"), QStringLiteral("Kelvin"),
                            QString::fromUtf8("\u212Aelvin"), QString::fromUtf8("\u017Fky"), QStringLiteral("Sky"),
                            QString::fromUtf8("東京")};
    for (int i = 0; i < names.size(); ++i) {
        // The numbers run 0, 7, 3, 10 and so on, so the order by title differs from the order of
        // insertion. The statuses 0 to 3 all lie within the bounds -1 and 99 used below.
        addLink(d, names[i], QStringLiteral("t%1").arg((i * 7) % 11), i % 4);
        // Gives each name its second link, written at another place in the file. Alpha has its
        // first link from i = 0 and its second from i = 13, so a site's rows are not neighbours in
        // the table.
        addLink(d, names[(i + 3) % names.size()], QStringLiteral("u%1").arg(i), 1);
        addCategory(d, names[i], QStringLiteral("c%1").arg(i));
    }
    // Fills in the parameters of whichever query it is given: 99 for StatusHigh, -1 for other
    // names that begin with Status, and the site's name for the rest. StatusHigh has to be tested
    // first because it shares that prefix.
    auto open = [&](const QString& query, const QString& sort) {
        QueryDefPtr q = d->QueryDefs(query);
        for (const QString& p : q->Parameters())
            q->setParameter(p, p.compare(QStringLiteral("StatusHigh"), Qt::CaseInsensitive) == 0 ? QVariant(99)
                               : p.startsWith(QStringLiteral("Status"), Qt::CaseInsensitive) ? QVariant(-1) : QVariant(site));
        return q->OpenRecordset(dbOpenDynaset, sort);
    };
    auto rowsOf = [&](const QString& query, const QString& sort) {
        RecordsetPtr rs = open(query, sort);
        // For the two link queries the names are appended to the IDs, so one comparison covers
        // both columns and the list is twice as long as the recordset. qryCategories contributes
        // its IDs only.
        QStringList out = column(rs, QStringLiteral("ID"));
        if (rs->FieldIndex(QStringLiteral("ID")) >= 0 && query != QLatin1String("qryCategories"))
            out << column(rs, QStringLiteral("SiteName"));
        return out;
    };
    const QStringList queries{QStringLiteral("qryLinkList"), QStringLiteral("qryTestLinks"), QStringLiteral("qryCategories")};
    auto sortOf = [](const QString& query) {
        return query == QLatin1String("qryCategories") ? QStringLiteral("Category Desc") : QStringLiteral("Title Desc");
    };
    // Holds the results from before EnsureIndex is called, to be compared with those after it. The
    // key joins query and sort, so the sorted and the unsorted result of one query are kept apart.
    QHash<QString, QStringList> before;
    for (const QString& query : queries)
        for (const QString& sort : {QString(), sortOf(query)})
            before[query + sort] = rowsOf(query, sort);
    // Two links per matching name and two columns per link: "alpha" matches 3 names, which makes 6
    // links and 12 entries.
    QCOMPARE(rowsOf(QStringLiteral("qryLinkList"), QString()).size(), rows * 4);   // links and their sites

    // The link index already exists under this name with the JETTEXT collation. The checks further
    // down pass only if the name afterwards stands for an index that a connection without that
    // collation can read.
    for (const auto& [table, index, field] : {std::tuple{"tblLinkList", "idxLinkListSiteName", "SiteName"},
                                              std::tuple{"tblCategory", "idxCategorySiteID", "SiteID"}})
        d->TableDefs(QString::fromLatin1(table))->EnsureIndex(QString::fromLatin1(index), {QString::fromLatin1(field)});
    // Made again: nothing changes.
    const int version = rawValue(file, QStringLiteral("PRAGMA schema_version")).toInt();
    d->TableDefs(QStringLiteral("tblLinkList"))->EnsureIndex(QStringLiteral("idxLinkListSiteName"), {QStringLiteral("SiteName")});
    d->TableDefs(QStringLiteral("tblCategory"))->EnsureIndex(QStringLiteral("idxCategorySiteID"), {QStringLiteral("siteid")});
    QCOMPARE(rawValue(file, QStringLiteral("PRAGMA schema_version")).toInt(), version);
    QCOMPARE(errorOf([&] { d->TableDefs(QStringLiteral("tblLinkList"))->EnsureIndex(QStringLiteral("idxNone"), {QStringLiteral("NoField")}); }),
             3265);
    // Built-in functions and orders only: a connection without the program's checks the file whole.
    {
        // registerJetFunctions is left out on purpose. An index that depended on a function or
        // collation of the program could not be checked by this connection.
        sqlite3* plain = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(plain, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // Copies the text before the next step, because SQLite's pointer is valid only until the
        // statement is stepped or finalized. The DONE that follows shows that "ok" was the only
        // row.
        const QByteArray verdict(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(plain);
        QCOMPARE(verdict, QByteArray("ok"));
    }
    QCOMPARE(rawValue(file, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'idxNone'")).toInt(), 0);
    // The lists have to be equal in order as well as in content, so an index that merely returned
    // the right rows in another sequence would fail here.
    for (const QString& query : queries)
        for (const QString& sort : {QString(), sortOf(query)})
            QCOMPARE(rowsOf(query, sort), before[query + sort]);

    // Opened in a sort order at once: the rows of a sorted copy of the query's own recordset.
    RecordsetPtr plain = open(QStringLiteral("qryLinkList"), QString());
    RecordsetPtr copy = plain->Clone();
    // The sort is set on the clone and takes effect in the recordset opened from it. Comparing the
    // IDs in order also covers the order of links with equal titles.
    copy->setSort(QStringLiteral("Title Desc"));
    QCOMPARE(column(copy->OpenRecordset(), QStringLiteral("ID")), column(open(QStringLiteral("qryLinkList"), QStringLiteral("Title Desc")), QStringLiteral("ID")));
    d->Close();

    // SQLite finds the candidates of the site's views through the indexes, by the name's key where
    // it narrows them, else within the ranges of keys of the name's case forms, never reading the
    // whole table, the views in the order the grid opens them in included.
    auto conn = Connection::open(file, false, false, QString());
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    registerJetFunctions(raw);
    const auto cleanup = qScopeGuard([&] { sqlite3_close(raw); });
    for (const auto& [query, index] : {std::pair{"qryLinkList", "idxLinkListSiteName"}, std::pair{"qryCategories", "idxCategorySiteID"},
                                       std::pair{"qryTestLinks", "idxLinkListSiteName"}}) {
        const QString text = rawValue(file, QStringLiteral("SELECT SQL FROM MSysQueries WHERE Name = '%1'").arg(QLatin1String(query))).toString();
        // The three values stand in the order of qryLinkList's parameters: site, lower and upper
        // status. The same list is passed for all three queries.
        const auto t = conn->translation(text, {site, -1, 99});
        // Selects only the row keys, put together from the parts of the translation, and asks
        // SQLite for its plan instead of the rows.
        const QString keyset = QStringLiteral("EXPLAIN QUERY PLAN SELECT %1.rowid FROM %2 WHERE %3 ORDER BY %1.rowid")
                                   .arg(t->baseRef, t->from, t->where);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(raw, keyset.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
        QString plan;
        // The fourth column of EXPLAIN QUERY PLAN holds the readable step, for example a SEARCH or
        // SCAN of a table. The steps are joined into one text so that both checks can look through
        // the whole plan.
        while (sqlite3_step(st) == SQLITE_ROW)
            plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + QLatin1Char(';');
        sqlite3_finalize(st);
        // SQLite writes <expr> for an index on an expression. A name whose key narrows the search
        // gives an equality, and a name such as "Café", for which jetSearchKeyNarrows is false,
        // gives a range with a lower and an upper bound.
        const QString search = jetSearchKeyNarrows(site) ? QStringLiteral("<expr>=?") : QStringLiteral("<expr>>? AND <expr><?");
        QVERIFY2(plan.contains(QStringLiteral("USING INDEX %1 (%2)").arg(QLatin1String(index), search)), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("SCAN ") + t->baseTable), qPrintable(plan));
    }
}

// The search key replaces exactly the letters outside ASCII that the engine's comparison takes
// for ASCII letters: another one would be missed by a search through an index.
void tst_JetQueries::searchKeyReplacesWhatFoldsIntoAscii()
{
    QVector<char32_t> found;
    // Tries each code point from 0x80 to the end of Unicode, so the list is derived from Qt's case
    // folding and not from a copy of the expected one. The Kelvin sign (to k) and the long s (to
    // s) are among those found.
    for (char32_t c = 0x80; c < 0x110000; ++c)
        if (QChar::toCaseFolded(c) < 0x80)
            found << c;
    // The order is compared too: the loop goes upwards, so jetSearchKeyReplaced has to list its
    // letters in ascending order.
    QCOMPARE(found, jetSearchKeyReplaced());
    // Checks each letter against the comparison itself, which has to call it equal to its ASCII
    // partner. The narrowing to 16 bits loses nothing, since the folded value is below 0x80.
    for (const char32_t c : found)
        QCOMPARE(jetCompareText(QString::fromUcs4(&c, 1), QString(QChar(char16_t(QChar::toCaseFolded(c))))), 0);
    QVERIFY(jetSearchKeyNarrows(QStringLiteral("Big Site 2 (old)")));
    QVERIFY(!jetSearchKeyNarrows(QString::fromUtf8("Café")));
}

// A site's links and categories, sought by a name in any of its forms, are the rows whose names
// the engine's comparison takes for equal to it, half of them written by the SQLite tool while
// the program holds the file: case ignored in every script (the sharp s, final and medial sigma,
// the theta symbol, the long s and the Kelvin sign included), accents counted, and no row of a
// name that only looks alike. A name of many letters with case partners is sought in ranges of
// the index; the candidates there that only share its first letters are turned away.
void tst_JetQueries::namesMatchAsTheComparisonDoes_data()
{
    QTest::addColumn<QString>("sought");
    QTest::addColumn<QStringList>("stored");
    // The matching names have to come first in the list, because the test takes the first ones, up
    // to this number, as the expected result. A new name has to be inserted on the proper side.
    QTest::addColumn<int>("matching");   // how many of the stored names (from the first) match
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    QTest::newRow("ASCII") << u("Big Site") << QStringList{u("Big Site"), u("BIG SITE"), u("big site "), u("B\u00EDg Site")} << 2;
    QTest::newRow("accented Latin") << u("Caf\u00E9 M\u00FCller")
                                    << QStringList{u("CAF\u00C9 M\u00DCLLER"), u("caf\u00E9 m\u00FCller"), u("Caf\u00E9 M\u00FCller"),
                                                   u("Cafe Muller"), u("Caf\u00E9 M\u00FCller "), u("Caf\u00E9 Mueller"), u("Caf\u00E8 M\u00FCller")}
                                    << 3;
    QTest::newRow("Cyrillic, longer than the bound")
        << u("\u041C\u043E\u0441\u043A\u0432\u0430 \u041B\u0438\u043D\u043A\u0438")   // Москва Линки
        << QStringList{u("\u041C\u041E\u0421\u041A\u0412\u0410 \u041B\u0418\u041D\u041A\u0418"),
                       u("\u043C\u043E\u0441\u043A\u0432\u0430 \u043B\u0438\u043D\u043A\u0438"),
                       u("\u041C\u043E\u0441\u043A\u0432\u0430 \u041B\u0438\u043D\u043A\u0438"),
                       u("M\u043E\u0441\u043A\u0432\u0430 \u041B\u0438\u043D\u043A\u0438"),      // Latin M
                       u("\u041C\u043E\u0441\u043A\u0432\u0430 \u041B\u0438\u043D\u043A\u0456"),   // Ukrainian i last
                       u("\u041C\u043E\u0441\u043A\u0432\u0430 \u041B\u0438\u043D\u043A\u0438 "),
                       u("\u041C\u043E\u0441\u043A\u0432\u0430")}
        << 3;
    QTest::newRow("Cyrillic in capitals")
        << u("\u041C\u041E\u0421\u041A\u0412\u0410")
        << QStringList{u("\u043C\u043E\u0441\u043A\u0432\u0430"), u("\u041C\u043E\u0441\u043A\u0432\u0430"), u("MOCKBA"),
                       u("\u041C\u043E\u0441\u043A\u0432\u0430 \u041B\u0438\u043D\u043A\u0438")}
        << 2;
    QTest::newRow("Greek, final and medial sigma")
        << u("\u0391\u03B8\u03AE\u03BD\u03B1 \u039F\u03B4\u03CC\u03C2")   // Αθήνα Οδός
        << QStringList{u("\u0391\u0398\u0389\u039D\u0391 \u039F\u0394\u038C\u03A3"), u("\u03B1\u03B8\u03AE\u03BD\u03B1 \u03BF\u03B4\u03CC\u03C3"),
                       u("\u0391\u03D1\u03AE\u03BD\u03B1 \u039F\u03B4\u03CC\u03C2"),   // theta symbol
                       u("\u0391\u03B8\u03B7\u03BD\u03B1 \u039F\u03B4\u03BF\u03C2"), u("\u0391\u0398\u0397\u039D\u0391 \u039F\u0394\u039F\u03A3")}
        << 3;
    // Case folding goes letter by letter: the capital sharp s U+1E9E equals the small one, but
    // neither is taken for the two letters ss, so "Strasse" and "STRASSE" do not match.
    QTest::newRow("sharp s in both cases") << u("Stra\u00DFe")
                                           << QStringList{u("STRA\u1E9EE"), u("stra\u00DFe"), u("Stra\u00DFe"), u("Strasse"), u("STRASSE")} << 3;
    QTest::newRow("long s") << u("\u0141o\u017F")
                            << QStringList{u("\u0141OS"), u("\u0142os"), u("\u0141o\u017F"), u("Los"), u("LOS")} << 3;
    QTest::newRow("Kelvin sign") << u("\u212A\u00F6ln")
                                 << QStringList{u("K\u00F6ln"), u("K\u00D6LN"), u("k\u00F6ln"), u("Koln")} << 3;
}

void tst_JetQueries::namesMatchAsTheComparisonDoes()
{
    QFETCH(QString, sought);
    QFETCH(QStringList, stored);
    QFETCH(int, matching);
    QStringList expected;
    for (int i = 0; i < stored.size(); ++i) {
        // Checks the data row itself against the engine's comparison first, so a wrong count fails
        // here and is not taken for a fault of the search.
        QCOMPARE(jetCompareText(stored[i], sought) == 0, i < matching);
        // Added twice because each stored name gets two links below, with the titles a and b.
        if (i < matching)
            expected << stored[i] << stored[i];
    }
    expected.sort();

    const QString file = env->dataDir() + QStringLiteral("/names.mdb");
    QFile::remove(file);
    QVERIFY(QFile::copy(TestEnv::builtProgramDir() + QStringLiteral("/Data/Harbdat.mdb"), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DatabasePtr d = OpenDatabase(file);
    // A link whose site name is Null. It must not turn up in the search, in its negation or among
    // the deleted rows, and it is the one extra row in the final count.
    d->Execute(QStringLiteral("INSERT INTO tblLinkList (Title) VALUES ('no site')"));
    QString toolSql;
    for (int i = 0; i < stored.size(); ++i) {
        QString literal = stored[i];
        literal = QLatin1Char('\'') + literal.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        // Names at even places go in through the engine and those at odd places through the tool,
        // so a data row with two or more matches has some from either side.
        if (i % 2 == 0) {
            addLink(d, stored[i], QStringLiteral("a%1").arg(i), 0, QStringLiteral("TestQueue"), QStringLiteral("True"));
            addLink(d, stored[i], QStringLiteral("b%1").arg(i), 0, QStringLiteral("TestQueue"), QStringLiteral("True"));
            addCategory(d, stored[i], QStringLiteral("c%1").arg(i));
        } else {
            // The first arg puts the name into all three places marked %1, the second puts the
            // number into %2. TestQueue is written as -1, the dialect's True, so that qryTestLinks
            // finds these links too.
            toolSql += QStringLiteral("INSERT INTO tblLinkList (SiteName, Title, TestQueue) VALUES (%1, 'a%2', -1), (%1, 'b%2', -1); "
                                      "INSERT INTO tblCategory (SiteID, Category) VALUES (%1, 'c%2'); ")
                           .arg(literal)
                           .arg(i);
        }
    }
    // Debian's tool writes the other half while the program holds the file, and finds it sound.
    QProcess tool;
    // The tool knows nothing of the program's functions and collations, so it can write to these
    // tables only if their indexes do without them. The output has to be "ok" alone, which also
    // shows that the statements before it printed nothing.
    tool.start(QStringLiteral("sqlite3"), {file, toolSql + QStringLiteral("PRAGMA integrity_check;")});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));

    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    auto opened = [&](const QString& query) {
        QueryDefPtr q = d->QueryDefs(query);
        for (const QString& p : q->Parameters())
            q->setParameter(p, p.compare(QStringLiteral("StatusHigh"), Qt::CaseInsensitive) == 0 ? QVariant(99)
                               : p.startsWith(QStringLiteral("Status"), Qt::CaseInsensitive) ? QVariant(-1) : QVariant(sought));
        return q->OpenRecordset(dbOpenDynaset);
    };
    // The site's links and categories as the main window opens them, as a run looks them up.
    QCOMPARE(sorted(column(opened(QStringLiteral("qryLinkList")), QStringLiteral("SiteName"))), expected);
    QCOMPARE(sorted(column(opened(QStringLiteral("qryTestLinks")), QStringLiteral("SiteName"))), expected);
    // Each stored name has one category but two links, so the count here is matching and not twice
    // that.
    QCOMPARE(column(opened(QStringLiteral("qryCategories")), QStringLiteral("Category")).size(), matching);
    // The name written into the statement.
    QString criteria = sought;
    // In the dialect's literals a quote is written twice. The name now stands in the statement as
    // a constant instead of a parameter, and that way has to find the same rows.
    criteria = QLatin1Char('"') + criteria.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    QCOMPARE(sorted(column(d->OpenRecordset(QStringLiteral("SELECT SiteName FROM tblLinkList WHERE SiteName = ") + criteria),
                           QStringLiteral("SiteName"))),
             expected);
    // Its negation leaves the other rows with a name, as the comparison alone does (a link
    // without a site is neither).
    QueryDefPtr others = d->CreateQueryDef(QString(), QStringLiteral("PARAMETERS [Site] Text; SELECT SiteName FROM tblLinkList "
                                                                     "WHERE NOT (SiteName = [Site]);"));
    others->setParameter(QStringLiteral("Site"), sought);
    // For "Big Site" 2 of the 4 stored names match, so 4 links are left. The link without a site
    // is not among them, because NOT of a comparison with Null is Null and not true.
    QCOMPARE(column(others->OpenRecordset(dbOpenDynaset), QStringLiteral("SiteName")).size(), 2 * (stored.size() - matching));
    // Deleting the site's links deletes those rows and no other.
    QueryDefPtr remove = d->CreateQueryDef(QString(), QStringLiteral("PARAMETERS [Site] Text; DELETE FROM tblLinkList WHERE SiteName = [Site];"));
    remove->setParameter(QStringLiteral("Site"), sought);
    remove->Execute();
    // Counted by a raw query, so it does not depend on the search under test. It comes last
    // because the checks above need the rows. For "Big Site" it is 2 * (4 - 2) + 1 = 5, the one
    // being the link without a site.
    QCOMPARE(rawValue(file, QStringLiteral("SELECT count(*) FROM tblLinkList")).toInt(), 2 * (stored.size() - matching) + 1);
    d->Close();
}
