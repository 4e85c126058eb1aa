// The link harvest wizard over a real database file: comma-delimited files, pages served on
// 127.0.0.1, the adding of new links, and the wizard's pages driven through its controls.
#include "ModalAnswers.h"
#include "ShippedDatabase.h"
#include "TestEnv.h"
#include "linktest/LinkTestServers.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modDBFunctions.h"
#include "io/frmImportWizard.h"
#include "io/modIO.h"
#include "linktest/clsHTTPEngine.h"
#include "platform/jet/Database.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {
// init() makes this the current site, so a freshly opened wizard has it selected without a test
// choosing it. It owns the category "Friends".
const QString kSite = QStringLiteral("Home Site");
// The embedded double quotes make this name break an SQL string unless it goes through
// QuoteCriteria, so tests that use it also cover the quoting. It owns the category "Shops".
const QString kQuoted = QStringLiteral("Say \"Hi\" Site");
// The tail of Label1_6 on the list page. Tests put the number in front, so an empty harvest reads
// "0 links were harvested from this web page." and so on, for files as well as web pages.
const QString kCountText = QStringLiteral(" links were harvested from this web page.\r\n\r\n"
                                          "Select the links you wish to add to your site's link list and click the Next button to complete the import.");
}

// The database and both servers are set up once and shared by all tests, while links, global flags
// and scripted message boxes are reset around each one. A test opens a wizard in one of two modes,
// sets its controls by object name, and compares what the controls, the link table and the
// recorded messages show afterwards.
class tst_Harvest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Serves the pages written in initTestCase() and keeps the requests it received, numbered from
    // 1, so a test can read back what was asked for.
    PageServer web;
    // Takes connections but never delivers a page body, which keeps a harvest waiting until its
    // limit runs out or it is told to stop.
    StallServer stall;
    // A QPointer turns null when the wizard is destroyed elsewhere, as may happen after Finish or
    // when the launcher owns it, so cleanup() can test it without touching a dead object.
    QPointer<frmImportWizard> w;
    // The ID the database gave to "Shops", read back in initTestCase() because it is not known
    // beforehand.
    int quotedCategory = 0;

    // Mode 1 harvests a web page and mode 2 reads a file. The global is set before the wizard is
    // constructed, so the mode is in place from its first moment. The wizard belongs to the test
    // and is deleted in cleanup().
    frmImportWizard* open(qint16 mode)
    {
        gImportMode = mode;
        w = new frmImportWizard;
        w->show();
        return w;
    }
    // Finds a control by object name and type. A wrong name or a wrong type ends the whole run
    // through qFatal, which is why callers can use the result without checking for null.
    template <typename T>
    T* c(const QString& name) const
    {
        T* x = w->findChild<T*>(name);
        if (!x)
            qFatal("no control %s", qPrintable(name));
        return x;
    }
    // A real mouse click, so a disabled button ignores it just as it would for a user. The same
    // control is Next on the inner pages and Finish on the last one.
    void next() { QTest::mouseClick(c<QPushButton>("Command1_1"), Qt::LeftButton); }
    void back() { QTest::mouseClick(c<QPushButton>("Command1_2"), Qt::LeftButton); }
    QString label(int i) const { return c<QLabel>(QStringLiteral("Label1_%1").arg(i))->text(); }
    // isVisible() also needs the ancestors to be shown, so this is meaningful only after open()
    // has shown the wizard.
    bool visiblePage(int n) const { return c<QWidget>(QStringLiteral("picFrame_%1").arg(n))->isVisible(); }
    // Gives one digit per button, in the order the user sees them and not in the order of the
    // control numbers. For example "101" means that Back alone is disabled.
    QString buttons() const
    {
        QString s;
        for (const char* name : {"Command1_0", "Command1_2", "Command1_1"})
            s += c<QPushButton>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;   // Cancel, Back, Next
    }
    QStringList entries() const
    {
        QStringList out;
        auto* list = c<QListWidget>("LinkList");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Reads the grid through its model as "title|url|email" per row, the form in which
    // readFile_data() writes its expected values. Further columns are left out.
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel* grid = c<QTableView>("gridImport")->model();
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < 3; ++col)
                cells << grid->index(r, col).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Each call overwrites the same file, so a test has one input file at a time. It is opened
    // without text mode, which keeps line ends and encoding exactly as given, and the QFile closes
    // on return, so the bytes are on disk before the wizard reads them.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = env->home() + QStringLiteral("/links.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // The site's links, as "Title|HomePage|Email|CategoryID" in ID order.
    QStringList links(const QString& site) const
    {
        QStringList out;
        // ID order is the order of adding, which lets tests use first() and last() for the oldest
        // and the newest link.
        RecordsetPtr rs = gDB->OpenRecordset(
            QStringLiteral("SELECT * FROM tblLinkList WHERE SiteName = %1 ORDER BY ID").arg(QuoteCriteria(site)));
        // A null category is spelled out as "null" to keep it apart from a stored 0, since the two
        // come from different choices in the category box. Null text fields come out as empty
        // strings.
        for (; !rs->Eof(); rs->MoveNext())
            out << QStringList{rs->Value("Title").toString(), rs->Value("HomePage").toString(), rs->Value("Email").toString(),
                               rs->Value("CategoryID").isNull() ? QStringLiteral("null") : rs->Value("CategoryID").toString()}
                       .join(QLatin1Char('|'));
        return out;
    }
    // Fills page 0 and goes on to the page that shows the gathered links.
    void gatherFrom(const QString& source, bool filterBase = true, bool filterDuplicates = true)
    {
        // Looked up by text, because the position of a site in the box depends on which sites the
        // database holds.
        c<QComboBox>("comboSiteList")->setCurrentIndex(c<QComboBox>("comboSiteList")->findText(kSite));
        c<QLineEdit>("txtURL")->setText(source);
        next();
        c<QCheckBox>("FilterBaseURL")->setChecked(filterBase);
        c<QCheckBox>("FilterDuplicates")->setChecked(filterDuplicates);
        // Page 2 is skipped for a web page, so the number of clicks depends on the mode, and the
        // loop goes by the page reached instead. The source must pass the checks of page 0, or the
        // wizard would stay there.
        while (w->page() < 3)
            next();
        // This click starts the gathering. It ends on page 5 with the list, or back on page 0 when
        // the page could not be fetched.
        next();
    }

private slots:
    // Qt Test runs initTestCase() and cleanupTestCase() once, and init() and cleanup() around each
    // test and each data row. A slot ending in _data fills the table for the slot of the same name
    // without that ending.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void countColumns_data();
    void countColumns();
    void readFile_data();
    void readFile();
    void missingFile();
    void addsTickedLinks();
    void duplicatesInTheSite_data();
    void duplicatesInTheSite();
    void tooLongValueStopsTheAdding();
    void harvestPage_data();
    void harvestPage();
    void requestedAddress_data();
    void requestedAddress();
    void pageWithoutLinks();
    void pageThatNeverComes_data();
    void pageThatNeverComes();
    void stopEndsTheWait();
    void pageChecks_data();
    void pageChecks();
    void webWizardWalk();
    void fileWizardWalk();
    void failedAddingSaysSo();
    void launcherResult_data();
    void launcherResult();
    void cancelledFileChooserEmptiesTheBox();
};

void tst_Harvest::initTestCase()
{
    // The environment comes first because the database is opened inside it, and writeFile() later
    // puts its files in its home folder.
    env = std::make_unique<TestEnv>();
    QVERIFY(OpenShippedDatabase(*env));
    QVERIFY(web.start());
    QVERIFY(stall.start());
    SetConnectedStateOverride(true);   // the pages are served on this machine
    for (const QString& site : {kSite, kQuoted})
        gDB->Execute(QStringLiteral("INSERT INTO tblSites ( SiteID ) VALUES ( %1 )").arg(QuoteCriteria(site)));
    // Each site gets exactly one category, so a category list that shows the wrong name reveals
    // that it was loaded for the wrong site.
    RecordsetPtr cat = gDB->OpenRecordset(QStringLiteral("tblCategory"));
    for (const QString& name : {QStringLiteral("Friends"), QStringLiteral("Shops")}) {
        cat->AddNew();
        cat->setValue("SiteID", name == QLatin1String("Friends") ? kSite : kQuoted);
        cat->setValue("Category", name);
        cat->Update();
    }
    // After Update() the recordset does not stand on the record just added. Moving to LastModified
    // puts it on "Shops", the last one added, so the ID read next is the right one.
    cat->setBookmark(cat->LastModified());
    quotedCategory = cat->Value("ID").toInt();

    web.writePage("links/index.html",
                  "<html><body><a href='page2.html'>inside</a>"
                  "<a href='http://www.partner.test/'>p</a><a href='mailto:me@partner.test'>mail</a>"
                  "<a href='http://partner.test/'>no www</a><a href='http://www.partner.test/'>p again</a>"
                  "<a href='http://other.test/a?x=1'>o</a><a href='http://www.partner.test/'>p thrice</a></body></html>");
    web.writePage("links/empty.html", "<html><body><p>No links here.</p></body></html>");
}

void tst_Harvest::cleanupTestCase()
{
    // Closed while the environment still exists, since env is destroyed only with the test object
    // itself.
    CloseSharedDatabase();
}

void tst_Harvest::init()
{
    // These are globals that outlive a test. stopEndsTheWait() leaves the stop flag set and a
    // completed walk leaves gImportDone set, so without the reset the result of one test would
    // depend on those before it.
    gCurrentSite = kSite;
    gStopRequested = false;
    gImportDone = false;
    // A static that some tests shorten to 300 ms or stretch to 60 s. Ten seconds is ample for
    // pages served on the same machine.
    clsHTTPEngine::WaitLimit = 10s;
    // Only links are cleared. The sites and categories from initTestCase() stay for the whole run.
    gDB->Execute(QStringLiteral("DELETE FROM tblLinkList"));
    // From here on message boxes are recorded and answered by script, so none of them can block
    // the run waiting for a user.
    MsgBoxScript::begin();
}

// Also runs after a failed check has left a test early, so a wizard left open does not reach into
// the next test. The scripting ends last, so that a message raised while the wizard closes is
// still caught.
void tst_Harvest::cleanup()
{
    if (w) {
        w->close();
        delete w;
    }
    MsgBoxScript::end();
}

// The expected counts equal one plus the number of quote-comma-quote separators in the first line.
// In the first row that line has five, giving 6, and the shorter second line has no effect.
void tst_Harvest::countColumns_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("columns");
    QTest::newRow("six quoted, CR LF") << QByteArray("\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"\r\n\"g\",\"h\"") << 6;
    QTest::newRow("six quoted, no line end") << QByteArray("\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"") << 6;
    // Without quotes there is no such separator, so six values still count as one column.
    // readFile_data() relies on this for its last unquoted case.
    QTest::newRow("unquoted") << QByteArray("a,b,c,d,e,f\r\n") << 1;
    QTest::newRow("empty first field") << QByteArray("\"\",\"b\",\"c\"\n") << 3;
    QTest::newRow("every field empty") << QByteArray("\"\",\"\",\"\"\r\n") << 3;
    // The comma inside quotes looks like part of two separators that share a quote. Taken without
    // overlap there are two, so the count is 3 and not 4.
    QTest::newRow("quoted comma") << QByteArray("\"a\",\",\",\"c\"\n") << 3;
    // The blank breaks the first separator, so only the one between b and c is counted: 1 + 1 = 2.
    QTest::newRow("blank after comma") << QByteArray("\"a\", \"b\",\"c\"\n") << 2;
    QTest::newRow("empty file") << QByteArray() << 1;
}

void tst_Harvest::countColumns()
{
    QFETCH(QByteArray, content);
    QFETCH(int, columns);
    open(2);
    // The cast gives both sides one type, which QCOMPARE requires.
    QCOMPARE(int(w->CountColumns(writeFile(content))), columns);
}

// In these records the third value is the title, the fourth the URL and the sixth the e-mail
// address. The column count of the first line fixes how many values make up a record, and with
// fewer than four nothing is read.
void tst_Harvest::readFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("filterDuplicates");
    QTest::addColumn<QStringList>("expected");   // title|url|email per entry

    // The comma in "Alpha, Inc" must stay inside the title. Record 2 lacks a URL and is skipped,
    // while record 3 lacks a title and an e-mail address and is still kept.
    const QByteArray three = "\"1\",\"x\",\"Alpha, Inc\",\"http://a.test/\",\"n\",\"a@a.test\"\r\n"
                             "\"2\",\"x\",\"No URL\",\"\",\"n\",\"b@b.test\"\r\n"
                             "\"3\",\"x\",\"\",\"http://c.test/\",\"n\",\"\"\r\n";
    QTest::newRow("records, empty URL skipped, empty title kept")
        << three << true << QStringList{"Alpha, Inc|http://a.test/|a@a.test", "|http://c.test/|"};
    QTest::newRow("blank lines after the last record") << three + "\r\n\r\n   \r\n" << true
                                                       << QStringList{"Alpha, Inc|http://a.test/|a@a.test", "|http://c.test/|"};
    // The first line sets six values per record. The next two lines hold three unquoted values
    // each and together make up one record, so a line end counts as a separator and not as the end
    // of a record.
    QTest::newRow("records do not follow lines")
        << QByteArray("\"1\",\"x\",\"A\",\"http://a.test/\",\"n\",\"a@a.test\"\r\n1,x,B\r\nhttp://b.test/,n,b@b.test\r\n")
        << true << QStringList{"A|http://a.test/|a@a.test", "B|http://b.test/|b@b.test"};
    // The empty sixth value still has to be counted. If it were passed over, the "2" of the next
    // line would take its place and every later value would shift by one.
    QTest::newRow("last field empty ends the record")
        << QByteArray("\"1\",\"x\",\"A\",\"http://a.test/\",\"n\",\"\"\r\n\"2\",\"x\",\"B\",\"http://b.test/\",\"n\",\"b@b.test\"")
        << true << QStringList{"A|http://a.test/|", "B|http://b.test/|b@b.test"};
    // The second record has four of its six values when the file ends. It is left out although its
    // title and URL are there.
    QTest::newRow("record cut short is dropped")
        << QByteArray("\"1\",\"x\",\"A\",\"http://a.test/\",\"n\",\"a@a.test\"\r\n\"2\",\"x\",\"B\",\"http://b.test/\"\r\n")
        << true << QStringList{"A|http://a.test/|a@a.test"};
    const QByteArray dup = "\"1\",\"x\",\"A\",\"http://a.test/\",\"n\",\"a@a.test\"\n"
                           "\"2\",\"x\",\"Again\",\"http://a.test/\",\"n\",\"again@a.test\"\n"
                           "\"3\",\"x\",\"C\",\"http://c.test/\",\"n\",\"c@c.test\"\n";
    QTest::newRow("duplicate filtered, pairing kept") << dup << true
                                                      << QStringList{"A|http://a.test/|a@a.test", "C|http://c.test/|c@c.test"};
    QTest::newRow("duplicate kept") << dup << false
                                    << QStringList{"A|http://a.test/|a@a.test", "Again|http://a.test/|again@a.test",
                                                   "C|http://c.test/|c@c.test"};
    QTest::newRow("four columns: no e-mail") << QByteArray("\"1\",\"x\",\"A\",\"http://a.test/\"\r\n\"2\",\"x\",\"B\",\"http://b.test/\"")
                                             << true << QStringList{"A|http://a.test/|", "B|http://b.test/|"};
    QTest::newRow("three columns: nothing") << QByteArray("\"1\",\"A\",\"http://a.test/\"\r\n") << true << QStringList{};
    QTest::newRow("unquoted first line: nothing") << QByteArray("1,x,A,http://a.test/,n,a@a.test\r\n") << true << QStringList{};

    // The same record in the encodings such files come in.
    const QString record = QStringLiteral("\"1\",\"x\",\"Caf\u00e9 M\u00fcller\",\"http://a.test/\",\"n\",\"a@a.test\"\r\n");
    const QStringList cafe{QStringLiteral("Caf\u00e9 M\u00fcller|http://a.test/|a@a.test")};
    // For these accented letters Latin-1 and Windows-1252 use the same bytes, so toLatin1() yields
    // a valid Windows-1252 file.
    QTest::newRow("Windows-1252") << record.toLatin1() << true << cafe;
    // The bytes 93, 94 and 80 are curly quotes and the euro sign in Windows-1252 but control codes
    // in Latin-1, so this row tells the two apart. The literal is split after \x93 because the B
    // and e of "Best" would otherwise be read as further hex digits.
    QTest::newRow("Windows-1252 quotes and euro")
        << QByteArray("\"1\",\"x\",\"\x93" "Best\x94 \x80 5\",\"http://a.test/\",\"n\",\"\"\r\n") << true
        << QStringList{QStringLiteral("\u201cBest\u201d \u20ac 5|http://a.test/|")};
    // With no mark at the start, the encoding has to be recognised from the bytes. Read as
    // Windows-1252, the two bytes of the accented e would show up as two separate characters.
    QTest::newRow("UTF-8") << record.toUtf8() << true << cafe;
    // The mark must not end up in front of the first quote, where it would become part of the
    // data.
    QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + record.toUtf8() << true << cafe;
    // QStringEncoder writes no byte order mark by default, so it is put in front by hand. Neither
    // mark contains a zero byte, so building a QByteArray from the C string keeps it whole.
    const auto utf16 = [&](QStringConverter::Encoding e, const char* mark) {
        QStringEncoder encoder(e);
        return QByteArray(mark) + QByteArray(encoder.encode(record));
    };
    QTest::newRow("UTF-16 LE") << utf16(QStringConverter::Utf16LE, "\xFF\xFE") << true << cafe;
    QTest::newRow("UTF-16 BE") << utf16(QStringConverter::Utf16BE, "\xFE\xFF") << true << cafe;
}

void tst_Harvest::readFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, filterDuplicates);
    QFETCH(QStringList, expected);
    open(2);
    c<QLineEdit>("txtURL")->setText(writeFile(content));
    c<QCheckBox>("FilterDuplicates")->setChecked(filterDuplicates);
    // ImportAscii() is called directly, without walking the pages, so the row tests the reading
    // alone.
    QVERIFY(w->ImportAscii());
    QCOMPARE(rows(), expected);
    QStringList urls;
    for (const QString& r : expected)
        urls << r.section(QLatin1Char('|'), 1, 1);
    QCOMPARE(entries(), urls);
    for (int i = 0; i < c<QListWidget>("LinkList")->count(); ++i) {
        QCOMPARE(c<QListWidget>("LinkList")->item(i)->checkState(), Qt::Checked);
        QVERIFY(c<QListWidget>("LinkList")->item(i)->flags() & Qt::ItemIsUserCheckable);   // the user can untick it
    }
    // Holds for the rows with an empty result too: a file that yields no links is read without a
    // message and still counts as success.
    QCOMPARE(MsgBoxScript::count(), 0);
}

void tst_Harvest::missingFile()
{
    open(2);
    const QString path = env->home() + QStringLiteral("/none.csv");
    c<QLineEdit>("txtURL")->setText(path);
    QVERIFY(!w->ImportAscii());
    QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("Could not locate ascii file: ") + path);
    QCOMPARE(MsgBoxScript::last().buttons, int(vbCritical));
    // A missing file is reported by the return value and the message. The harvestFailed() flag
    // stays clear, unlike after a web page that could not be fetched.
    QVERIFY(!w->harvestFailed());
}

void tst_Harvest::addsTickedLinks()
{
    open(2);
    c<QComboBox>("comboSiteList")->setCurrentIndex(c<QComboBox>("comboSiteList")->findText(kQuoted));
    // Called by hand because this test does not walk through the pages, where the categories of
    // the chosen site would otherwise be loaded.
    w->LoadCategories(kQuoted);
    auto* category = c<QComboBox>("comboCategory");
    QCOMPARE(category->count(), 2);   // the blank entry and the site's one category
    // Nothing is chosen at first, which is not the same as choosing the blank entry: the first
    // stores null and the second stores 0, as duplicatesInTheSite() shows.
    QCOMPARE(category->currentIndex(), -1);
    category->setCurrentIndex(1);
    // Longer than what is stored: the 80 characters are cut to 75 on adding.
    const QByteArray title80(80, 'T');
    // Despite the name this is 61 characters long, 54 letters and the 7 of "@x.test". It is cut to
    // 50, so what is stored consists of the letter e alone.
    const QByteArray email60 = QByteArray(54, 'e') + "@x.test";
    c<QLineEdit>("txtURL")->setText(writeFile("\"1\",\"x\",\"" + title80 + "\",\"http://a.test/\",\"n\",\"" + email60 + "\"\n"
                                              "\"2\",\"x\",\"Skip me\",\"http://b.test/\",\"n\",\"b@b.test\"\n"
                                              "\"3\",\"x\",\"C\",\"http://c.test/\",\"n\",\"\"\n"));
    QVERIFY(w->ImportAscii());
    // Unticks the middle entry, so the check also shows that the third link keeps its own title
    // and is not paired with that of the skipped one.
    c<QListWidget>("LinkList")->item(1)->setCheckState(Qt::Unchecked);
    QVERIFY(w->ImportLinks());

    const QString cat = QString::number(quotedCategory);
    QCOMPARE(links(kQuoted), QStringList({QString(75, 'T') + "|http://a.test/|" + QString(email60.left(50)) + "|" + cat,
                                          "C|http://c.test/||" + cat}));
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT * FROM tblLinkList"));
    QCOMPARE(rs->Value("Message").toInt(), 1);
    QCOMPARE(rs->Value("Status").toInt(), 0);
    // The date is written in the long format of the default locale, so the expected text is built
    // in the same way and not spelled out.
    QCOMPARE(rs->Value("Comments").toString(), QStringLiteral("Link was added via the Link Harvest Wizard on ")
                                                  + QLocale().toString(QDate::currentDate(), QLocale::LongFormat));
    QVERIFY(!w->duplicatesFound());
}

// The file offers two links and the site already has the first. With the filter one is added,
// without it both are. The expected category is null when none is chosen and 0 for the blank
// entry.
void tst_Harvest::duplicatesInTheSite_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("filterDuplicates");
    QTest::addColumn<int>("chosenCategory");   // -1 none chosen, 0 the blank entry
    QTest::addColumn<int>("added");
    QTest::newRow("filtered") << kSite << true << -1 << 1;
    QTest::newRow("not filtered, blank category") << kSite << false << 0 << 2;
    QTest::newRow("quoted site name, filtered") << kQuoted << true << -1 << 1;
}

void tst_Harvest::duplicatesInTheSite()
{
    QFETCH(QString, site);
    QFETCH(bool, filterDuplicates);
    QFETCH(int, chosenCategory);
    QFETCH(int, added);
    // The site has the first address already (in another letter case); another site has the second.
    gDB->Execute(QStringLiteral("INSERT INTO tblLinkList ( SiteName, HomePage ) VALUES ( %1, \"HTTP://A.TEST/\" )").arg(QuoteCriteria(site)));
    // Duplicates are looked for within the chosen site only, so this row must not keep the second
    // link from being added.
    gDB->Execute(QStringLiteral("INSERT INTO tblLinkList ( SiteName, HomePage ) VALUES ( \"Elsewhere\", \"http://b.test/\" )"));
    open(2);
    c<QComboBox>("comboSiteList")->setCurrentIndex(c<QComboBox>("comboSiteList")->findText(site));
    w->LoadCategories(site);
    c<QComboBox>("comboCategory")->setCurrentIndex(chosenCategory);
    c<QCheckBox>("FilterDuplicates")->setChecked(filterDuplicates);
    c<QLineEdit>("txtURL")->setText(writeFile("\"1\",\"x\",\"A\",\"http://a.test/\"\n\"2\",\"x\",\"B\",\"http://b.test/\"\n"));
    QVERIFY(w->ImportAscii());
    QVERIFY(w->ImportLinks());

    const QStringList now = links(site);
    // The one link the site had before, plus those added.
    QCOMPARE(now.size(), 1 + added);
    QVERIFY(now.last().startsWith("B|http://b.test/||"));
    QCOMPARE(now.last().section('|', 3), chosenCategory < 0 ? QStringLiteral("null") : QStringLiteral("0"));
    // The flag tells that the filter held something back. Without the filter it stays false even
    // though the same address is then in the site twice.
    QCOMPARE(w->duplicatesFound(), filterDuplicates);
}

void tst_Harvest::tooLongValueStopsTheAdding()
{
    // Announces the error record that the refused link will leave, before the adding that causes
    // it.
    ExpectErrorLogRecord(3163);
    // A host part longer than the title field is refused by the table: the adding reports it and
    // stops; the links added before stay.
    open(1);
    c<QComboBox>("comboSiteList")->setCurrentIndex(c<QComboBox>("comboSiteList")->findText(kSite));
    auto* list = c<QListWidget>("LinkList");
    // The entries are put into the list directly, with no harvest before. The second host is 85
    // characters long and serves as the title as it stands, whereas titles from a file are cut to
    // fit. The third URL is there to show that nothing is added after the refusal.
    for (const QString& url : {QStringLiteral("http://short.test/"), QStringLiteral("http://") + QString(80, 'h') + QStringLiteral(".test/"),
                               QStringLiteral("http://after.test/")}) {
        auto* item = new QListWidgetItem(url, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    ModalAnswerer a;
    // The error form is modal and holds up ImportLinks() until it is closed, so the click must be
    // arranged beforehand.
    a.expect("frmErrorMessage", [](QWidget* e) { e->findChild<QPushButton*>("errorButton_0")->click(); });
    QVERIFY(!w->ImportLinks());
    QCOMPARE(a.seen, QStringList{"frmErrorMessage"});
    QCOMPARE(links(kSite), QStringList{"short.test|http://short.test/||null"});
}

void tst_Harvest::harvestPage_data()
{
    QTest::addColumn<bool>("filterBase");
    QTest::addColumn<bool>("filterDuplicates");
    QTest::addColumn<QStringList>("expected");
    // The page holds the relative link "page2.html", which is expected as a full address resolved
    // against the folder of the page.
    const QString inside = web.url("links/page2.html");
    const QString p = QStringLiteral("http://www.partner.test/");
    const QString noWww = QStringLiteral("http://partner.test/");
    const QString other = QStringLiteral("http://other.test/a?x=1");
    // The hosts with and without www count as different addresses, so both survive the duplicate
    // filter. Of the repeated address the first occurrence stays, which keeps the order of the
    // page.
    QTest::newRow("both filters") << true << true << QStringList{p, noWww, other};
    QTest::newRow("no filters") << false << false << QStringList{inside, p, noWww, p, other, p};
    // Only the link inside the site goes, and the repeated address remains three times: 6 - 1 = 5
    // entries.
    QTest::newRow("base only") << true << false << QStringList{p, noWww, p, other, p};
}

void tst_Harvest::harvestPage()
{
    QFETCH(bool, filterBase);
    QFETCH(bool, filterDuplicates);
    QFETCH(QStringList, expected);
    open(1);
    gatherFrom(web.url("links/index.html"), filterBase, filterDuplicates);
    QCOMPARE(w->page(), 5);
    QCOMPARE(entries(), expected);
    QCOMPARE(c<QListWidget>("LinkList")->currentRow(), 0);
    QCOMPARE(label(6), QString::number(expected.size()) + kCountText);
    QCOMPARE(MsgBoxScript::count(), 0);

    // Adding takes the host part as the title.
    c<QListWidget>("LinkList")->item(0)->setCheckState(Qt::Unchecked);
    next();
    QCOMPARE(w->page(), 6);
    QCOMPARE(links(kSite).first(), GetDomainFromURL(expected.value(1)) + "|" + expected.value(1) + "||null");
}

// The typed address has to reach the server unchanged: no slash is added to a folder, the case of
// the extension is kept, and the query goes along. Trailing blanks are the one thing removed.
void tst_Harvest::requestedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("requested");
    QTest::newRow("links.htm") << "sub/links.htm" << "/sub/links.htm";
    QTest::newRow(".html") << "links/index.html" << "/links/index.html";
    QTest::newRow("slash") << "sub/" << "/sub/";
    QTest::newRow("folder") << "sub" << "/sub";
    QTest::newRow("upper case .HTM") << "sub/links.HTM" << "/sub/links.HTM";
    QTest::newRow(".pl") << "cgi/links.pl" << "/cgi/links.pl";
    QTest::newRow("query") << "links.php?page=2" << "/links.php?page=2";
    QTest::newRow("trailing blanks") << "links/index.html   " << "/links/index.html";
}

void tst_Harvest::requestedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, requested);
    open(1);
    c<QComboBox>("comboSiteList")->setCurrentIndex(0);
    c<QLineEdit>("txtURL")->setText(web.url(typed));
    const int before = web.requestCount();
    // An answer is kept ready because an address here may lead to no page or to no links, and the
    // wizard then shows a message.
    MsgBoxScript::answer(vbOK);
    w->ImportWebLinks();
    // Exactly one request: the harvest must not try a second address or fetch the page twice.
    QCOMPARE(web.requestCount(), before + 1);
    // Requests are numbered from 1, so the new one has the old count plus one. Its first line, up
    // to the first CR LF, is the request line.
    const QByteArray head = web.request(before + 1);
    QCOMPARE(QString::fromLatin1(head.left(head.indexOf("\r\n"))), QStringLiteral("GET %1 HTTP/1.1").arg(requested));
}

void tst_Harvest::pageWithoutLinks()
{
    open(1);
    // Must be queued before the gathering, which shows the message while gatherFrom() is still
    // running.
    MsgBoxScript::answer(vbOK);
    gatherFrom(web.url("links/empty.html"));
    QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("A connection was established, but no links were found."));
    QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
    // A page that was fetched but holds no links is not a failure: the wizard goes on to the list
    // page, with an empty list and a count of 0.
    QCOMPARE(w->page(), 5);
    QVERIFY(entries().isEmpty());
    QCOMPARE(label(6), QStringLiteral("0") + kCountText);
}

void tst_Harvest::pageThatNeverComes_data()
{
    QTest::addColumn<bool>("reset");
    // The body never comes: the page wait runs out (shortened here).
    QTest::newRow("stalls") << false;
    // The connection is reset in the middle of the body: known at once, the full wait is not run out.
    QTest::newRow("reset mid-body") << true;
}

void tst_Harvest::pageThatNeverComes()
{
    // The page is not fetched: back to the first page with every button usable; the next
    // gathering from a good page goes on to the list.
    QFETCH(bool, reset);
    // The long limit for the reset makes the timing check below meaningful: ending within 20
    // seconds then proves that the reset itself was noticed. For the stalled page the limit is
    // what ends the wait, so it is kept short.
    clsHTTPEngine::WaitLimit = reset ? 60s : 300ms;
    const QString url = reset ? web.url("reset.htm") : stall.url("links.htm");
    open(1);
    MsgBoxScript::answer(vbOK);
    QElapsedTimer clock;
    clock.start();
    gatherFrom(url);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));   // far inside the 60-second wait
    // A reset that comes while the request is still being made is the component's error,
    // shown by its text; one that comes during the page wait ends the wait unfinished.
    if (!reset || MsgBoxScript::last().prompt.startsWith(QStringLiteral("Could not connect to "))) {
        QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("Could not connect to ") + url + QStringLiteral("."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QVERIFY(w->harvestFailed());
    } else {
        // The component's error is shown and the wizard goes on to an empty list.
        QCOMPARE(MsgBoxScript::last().buttons, int(vbOKOnly));
        QVERIFY(entries().isEmpty());
        // On this path the wizard is not back on the first page, so the checks below do not apply.
        return;
    }
    QCOMPARE(w->page(), 0);
    QVERIFY(visiblePage(0) && !visiblePage(4));
    // After a failure Back is enabled even on the first page. Pressing it leaves the page as it is
    // and restores the usual state, with Back disabled.
    QCOMPARE(buttons(), QStringLiteral("111"));
    back();
    QCOMPARE(w->page(), 0);
    QCOMPARE(buttons(), QStringLiteral("101"));

    // The 300 ms limit of the stalled row could cut off the good page too.
    clsHTTPEngine::WaitLimit = 10s;
    gatherFrom(web.url("links/index.html"));
    QCOMPARE(w->page(), 5);
    // The filters are on by default in gatherFrom(), so three of the six links remain. It also
    // shows that nothing of the failed attempt is left in the list.
    QCOMPARE(entries().size(), 3);
}

void tst_Harvest::stopEndsTheWait()
{
    clsHTTPEngine::WaitLimit = 60s;   // a stop that is not obeyed is not mistaken for the wait's end
    open(1);
    c<QComboBox>("comboSiteList")->setCurrentIndex(0);
    c<QLineEdit>("txtURL")->setText(stall.url("links.htm"));
    // Stop once the page has been asked for and the harvest waits for it.
    const int before = stall.connections();
    // ImportWebLinks() does not return until the wait is over, so the stop has to come from a
    // timer. This works because events are handled during the wait.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (stall.connections() > before) gStopRequested = true;
    });
    // Every 20 ms it looks for a connection beyond the earlier count, so the stop cannot come
    // before the page has been asked for.
    poll.start(20);
    QElapsedTimer clock;
    clock.start();
    w->ImportWebLinks();
    // Far inside the page wait (loose bound for loaded machines).
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // Shows that the wait ended after the stop was given and that the harvest left the flag set.
    QVERIFY(gStopRequested);
    QVERIFY(entries().isEmpty());
    // A stop by the user is not a failed harvest: no flag and no message.
    QVERIFY(!w->harvestFailed());
    QCOMPARE(MsgBoxScript::count(), 0);
}

// An empty message means that the page lets the user go on. The rows with a site use the one
// preselected by the wizard.
void tst_Harvest::pageChecks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("siteChosen");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    const QString format = QStringLiteral("The URL is improperly formatted.  (Example: http://www.example.com)");
    // The URL is a good one, so the missing site is the sole reason to refuse.
    QTest::newRow("no site") << 1 << false << "http://x.test/" << "You must select a site to continue.";
    QTest::newRow("no URL") << 1 << true << "" << "You must enter the URL you wish to import before continuing.";
    QTest::newRow("no file") << 2 << true << "" << "You must enter the ascii file you wish to import before continuing.";
    QTest::newRow("no scheme") << 1 << true << "www.x.test" << format;
    // The scheme is compared with regard to case, so capitals are refused like a missing scheme.
    QTest::newRow("scheme in capitals") << 1 << true << "HTTP://www.x.test" << format;
    // The same text that is refused as a URL passes here: for a file the first page asks only that
    // the box is not empty. Whether the file exists shows later, in ImportAscii().
    QTest::newRow("file not checked") << 2 << true << "www.x.test" << "";
    QTest::newRow("https") << 1 << true << "https://x.test/" << "";
}

void tst_Harvest::pageChecks()
{
    QFETCH(int, mode);
    QFETCH(bool, siteChosen);
    QFETCH(QString, source);
    QFETCH(QString, message);
    open(qint16(mode));
    if (!siteChosen)
        c<QComboBox>("comboSiteList")->setCurrentIndex(-1);
    c<QLineEdit>("txtURL")->setText(source);
    next();
    // Going on takes the wizard to page 1 without a message, and a refusal leaves it on page 0.
    if (message.isEmpty()) {
        QCOMPARE(MsgBoxScript::count(), 0);
        QCOMPARE(w->page(), 1);
    } else {
        QCOMPARE(MsgBoxScript::last().prompt, message);
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QCOMPARE(w->page(), 0);
    }
}

void tst_Harvest::webWizardWalk()
{
    open(1);
    QCOMPARE(w->windowTitle(), QStringLiteral("Link Harvest"));
    QCOMPARE(c<QComboBox>("comboSiteList")->currentText(), kSite);
    // The two buttons swap with the mode: preview for a web page, file chooser for a file.
    // fileWizardWalk() checks the reverse.
    QVERIFY(c<QToolButton>("PreviewURL")->isVisibleTo(w) && !c<QToolButton>("ssCmdOpenfile")->isVisibleTo(w));
    QCOMPARE(label(1), QStringLiteral("Enter the URL that contains the links to harvest:"));
    QCOMPARE(buttons(), QStringLiteral("101"));
    // Pictures of the pages are saved only when this variable names a folder. They play no part in
    // the result.
    if (!qEnvironmentVariableIsEmpty("HV_GRAB_DIR"))
        w->grab().save(qEnvironmentVariable("HV_GRAB_DIR") + "/wizard_page0.png");

    c<QLineEdit>("txtURL")->setText(web.url("links/index.html"));
    next();
    QCOMPARE(w->page(), 1);
    QCOMPARE(buttons(), QStringLiteral("111"));
    if (!qEnvironmentVariableIsEmpty("HV_GRAB_DIR"))
        w->grab().save(qEnvironmentVariable("HV_GRAB_DIR") + "/wizard_page1.png");
    // The duplicate filter stays on. Of the six links the two repeats go and the inside one stays,
    // which gives the 4 entries checked below.
    c<QCheckBox>("FilterBaseURL")->setChecked(false);
    next();   // the category page is not shown for a web page
    QCOMPARE(w->page(), 3);
    const QString b = QString(QChar(0x00B7));
    // The summary has to follow the choices made: the base URL line says "included" because that
    // filter was just turned off, and there is no category line for a web page.
    QCOMPARE(label(2), "The Wizard is now ready to harvest links based on the following information provided:\r\n\r\n"
                           + b + " Links will be added to site:\r\n      " + kSite + "\r\n"
                           + b + " Links will be harvested from:\r\n      " + web.url("links/index.html") + "\r\n"
                           + b + " Links containing the same base URL will be included\r\n"
                           + b + " Links that are duplicates will be filtered out\r\n");
    // Going back skips the category page as well, from 3 straight to 1.
    back();
    QCOMPARE(w->page(), 1);
    next();
    next();   // gathers
    QCOMPARE(w->page(), 5);
    QCOMPARE(entries().size(), 4);
    back();   // to the summary
    QCOMPARE(w->page(), 3);
    // The count stays at 4 and does not become 8, so the list is emptied before a new gathering.
    next();   // gathers again from scratch
    QCOMPARE(w->page(), 5);
    QCOMPARE(entries().size(), 4);
    QCOMPARE(buttons(), QStringLiteral("111"));
    if (!qEnvironmentVariableIsEmpty("HV_GRAB_DIR"))
        w->grab().save(qEnvironmentVariable("HV_GRAB_DIR") + "/wizard_page5.png");

    next();
    QCOMPARE(w->page(), 6);
    QCOMPARE(c<QPushButton>("Command1_1")->text(), QStringLiteral("&Finish"));
    // Once the links are stored there is nothing to cancel or go back to, so Finish alone is
    // enabled.
    QCOMPARE(buttons(), QStringLiteral("001"));
    QCOMPARE(label(4), QStringLiteral("The harvested links have been added as reciprocal links to the \"Home Site\" site."));
    // The note about duplicates stays empty because the site had none of these links before.
    // Repeats within the page, dropped during the gathering, do not count.
    QCOMPARE(label(10), QString());
    QVERIFY(gImportDone);
    QCOMPARE(links(kSite).size(), 4);
    if (!qEnvironmentVariableIsEmpty("HV_GRAB_DIR"))
        w->grab().save(qEnvironmentVariable("HV_GRAB_DIR") + "/wizard_page6.png");
    next();   // Finish
    // The window may close or be destroyed only once events are processed, so this waits for
    // either outcome.
    QTRY_VERIFY(!w || !w->isVisible());
}

void tst_Harvest::fileWizardWalk()
{
    // The links go to a site other than the current one: its categories are offered.
    gDB->Execute(QStringLiteral("INSERT INTO tblLinkList ( SiteName, HomePage ) VALUES ( %1, \"http://a.test/\" )").arg(QuoteCriteria(kQuoted)));
    open(2);
    QVERIFY(!c<QToolButton>("PreviewURL")->isVisibleTo(w) && c<QToolButton>("ssCmdOpenfile")->isVisibleTo(w));
    // The categories first belong to the current site. After the other site is chosen the same
    // position has to show "Shops" on page 2.
    QCOMPARE(c<QComboBox>("comboCategory")->itemText(1), QStringLiteral("Friends"));
    c<QComboBox>("comboSiteList")->setCurrentIndex(c<QComboBox>("comboSiteList")->findText(kQuoted));
    // Four columns are the fewest that are read, and they carry no e-mail address.
    const QString file = writeFile("\"1\",\"x\",\"A\",\"http://a.test/\"\n\"2\",\"x\",\"B\",\"http://b.test/\"\n");
    c<QLineEdit>("txtURL")->setText(file);
    next();
    next();
    // For a file the category page is part of the walk, so it takes one click more than a web page
    // to reach the summary.
    QCOMPARE(w->page(), 2);
    QCOMPARE(c<QComboBox>("comboCategory")->itemText(1), QStringLiteral("Shops"));
    c<QComboBox>("comboCategory")->setCurrentIndex(1);
    if (!qEnvironmentVariableIsEmpty("HV_GRAB_DIR"))
        w->grab().save(qEnvironmentVariable("HV_GRAB_DIR") + "/wizard_page2.png");
    next();
    QCOMPARE(w->page(), 3);
    QVERIFY(label(2).endsWith(QString(QChar(0x00B7)) + " Links will be assigned a default category of:\r\n      Shops\r\n"));
    back();
    QCOMPARE(w->page(), 2);
    next();
    next();
    QCOMPARE(w->page(), 5);
    // Both links are listed although the site already has the first. The comparison with the
    // site's own links comes when they are added, so the note about it appears on the last page.
    QCOMPARE(label(6), QStringLiteral("2") + kCountText);
    next();
    QCOMPARE(label(4), QStringLiteral("The harvested links have been added as reciprocal links to the \"") + kQuoted + QStringLiteral("\" site."));
    QCOMPARE(label(10), QStringLiteral("Note: Some of the links being imported were already present in your link list.  "
                                       "Since you selected to filter duplicates, they were not added to your list."));
    // One link from before and the new B. The first address was held back.
    QCOMPARE(links(kQuoted).size(), 2);
    QCOMPARE(links(kQuoted).last(), "B|http://b.test/||" + QString::number(quotedCategory));
}

// The result page says the links were added only when they were: a link the table refuses
// ends the adding, and the page says that not all of them went in.
void tst_Harvest::failedAddingSaysSo()
{
    ExpectErrorLogRecord(3163);
    open(2);
    c<QComboBox>("comboSiteList")->setCurrentIndex(c<QComboBox>("comboSiteList")->findText(kSite));
    // 313 characters in all. This time the URL itself is what the table refuses, since the title
    // "B" from the file is short.
    const QByteArray tooLong = "http://" + QByteArray(300, 'h') + ".test/";
    c<QLineEdit>("txtURL")->setText(writeFile("\"1\",\"x\",\"A\",\"http://a.test/\"\n\"2\",\"x\",\"B\",\"" + tooLong + "\"\n"));
    // From page 0 over the options, the category and the summary to the list. The long URL is
    // gathered and listed without trouble.
    for (int i = 0; i < 4; ++i)
        next();
    QCOMPARE(w->page(), 5);
    gImportDone = false;
    ModalAnswerer a;
    a.expect("frmErrorMessage", [](QWidget* e) { e->findChild<QPushButton*>("errorButton_0")->click(); });
    next();
    QCOMPARE(a.seen, QStringList{"frmErrorMessage"});
    // An adding that was cut short must not be reported to the rest of the program as done,
    // although the first link remains stored.
    QVERIFY(!gImportDone);
    QCOMPARE(label(4), QStringLiteral("Not all of the harvested links could be added to the \"") + kSite + QStringLiteral("\" site."));
    QCOMPARE(links(kSite), QStringList{"A|http://a.test/||null"});
}

void tst_Harvest::launcherResult_data()
{
    QTest::addColumn<bool>("finish");
    QTest::newRow("cancelled on the list page") << false;
    QTest::newRow("finished with nothing ticked") << true;
}

void tst_Harvest::launcherResult()
{
    QFETCH(bool, finish);
    const QString file = writeFile("\"1\",\"x\",\"A\",\"http://a.test/\"\n");
    ModalAnswerer a;
    // ImportLinks() runs the wizard as a modal window and returns after it is closed, so all the
    // steps are done from in here. A failed QCOMPARE leaves only this lambda, not the test.
    a.expect("frmImportWizard", [this, file, finish](QWidget* wizard) {
        // Lets the helpers such as c() and next() work on the wizard the launcher created, since
        // open() is not used here.
        w = static_cast<frmImportWizard*>(wizard);
        c<QLineEdit>("txtURL")->setText(file);
        for (int i = 0; i < 4; ++i)
            next();
        QCOMPARE(w->page(), 5);
        if (finish) {
            c<QListWidget>("LinkList")->item(0)->setCheckState(Qt::Unchecked);
            // Adds nothing, as the single entry is unticked, and goes to the last page. The second
            // click is Finish.
            next();
            next();
        } else {
            QTest::mouseClick(c<QPushButton>("Command1_0"), Qt::LeftButton);   // answered No: stays
            QCOMPARE(w->page(), 5);
            QTest::mouseClick(c<QPushButton>("Command1_0"), Qt::LeftButton);
        }
    });
    // Answers are used in the order given: the first Cancel gets No, the second Yes. When the
    // wizard is finished no question is asked and they stay unused.
    MsgBoxScript::answer(vbNo);
    MsgBoxScript::answer(vbYes);
    // The result tells whether the wizard was finished and not whether links were added: nothing
    // is stored in either row.
    QCOMPARE(ImportLinks(2), finish);
    QVERIFY(a.allAnswered());
    QCOMPARE(gImportMode, qint16(2));
    QVERIFY(links(kSite).isEmpty());
    if (!finish) {
        QCOMPARE(MsgBoxScript::records().size(), 2);
        QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("Are you sure you wish to cancel this import?"));
        QCOMPARE(MsgBoxScript::last().buttons, vbQuestion | vbYesNo);
    }
}

void tst_Harvest::cancelledFileChooserEmptiesTheBox()
{
    open(2);
    c<QLineEdit>("txtURL")->setText(QStringLiteral("old.csv"));
    ModalAnswerer a;
    // Closing the chooser without a choice clears the box, so the earlier "old.csv" does not
    // remain as the source.
    a.expect("CommonDialogFile", [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    QTest::mouseClick(c<QToolButton>("ssCmdOpenfile"), Qt::LeftButton);
    QCOMPARE(a.seen, QStringList{"CommonDialogFile"});
    QCOMPARE(c<QLineEdit>("txtURL")->text(), QString());

    // A chosen file goes into the box.
    const QString file = writeFile("x");
    a.expect("CommonDialogFile", [file](QWidget* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Open Ascii File"));
        // Typed into the name box, as a user would.
        dlg->findChild<QLineEdit*>("fileNameEdit")->setText(file);
        // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the call
        // through the base class still runs the file dialog's version, which takes over the typed
        // name.
        static_cast<QDialog*>(dlg)->accept();
    });
    QTest::mouseClick(c<QToolButton>("ssCmdOpenfile"), Qt::LeftButton);
    QCOMPARE(c<QLineEdit>("txtURL")->text(), file);
}

// Creates the application object and runs the slots. The moc file is included below because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_Harvest)
#include "tst_harvest.moc"
