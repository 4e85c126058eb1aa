// Link test sessions over a real database file, against pages served on 127.0.0.1.
#include "FaultVfs.h"
#include "LinkTestServers.h"
#include "ShippedDatabase.h"
#include "TestEnv.h"
#include "controls/LocalServers.h"
#include "jet/JetFixture.h"
#include "FaultVfs.h"

#include "MainWindowStandIn.h"
#include "core/clsDAO.h"
#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "linktest/clsHTTP.h"
#include "linktest/clsHTTPEngine.h"
#include "platform/controls/HttpControl.h"
#include "platform/jet/Jet.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kSite = QStringLiteral("MySite");

struct Link
{
    QString title = QStringLiteral("Partner");
    QString homePage = QStringLiteral("http://www.Partner.test/");
    QString linkPage;
    QString imageFile = QStringLiteral("partnerbanner.gif");
    QString ip;
    int status = 0;
    QString site = kSite;
    bool queued = true;
};

QVariant orNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}
}

class tst_LinkTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    PageServer web;
    StallServer stall;
    MainWindowStandIn main;
    QPlainTextEdit box;
    ClosedPort closed;

    void addSite(const QString& id, const QString& linkPage, const QVariant& port = QVariant(),
                 const QString& homePage = QStringLiteral("HTTP://WWW.MySite.test/"));
    int addLink(const Link& l);
    QVariant field(int id, const QString& name);
    // The link's result written back over what another program wrote (its Comments "noted").
    void checkWrittenOverChange(int id, int results, int status, const QString& title);
    QString page(const QString& kind) const;
    QStringList logLines() const;
    void setRules(bool myLink, bool myImage, bool recipLink, bool recipImage);
    // Runs one session through a fresh run object, as the main window's first run does.
    void run();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void results_data();
    void results();
    void logWording_data();
    void logWording();
    void partnerPages_data();
    void partnerPages();
    void linksInSortOrderWithFreshCodes();
    void emptyQueue();
    void homePageLookedForFollowsTheSite_data();
    void homePageLookedForFollowsTheSite();
    void siteLookup_data();
    void siteLookup();
    void sitePortIsUsed();
    void lookupFailureOfPartnerPage();
    void pageThatNeverArrives_data();
    void pageThatNeverArrives();
    void silentServerGivesTheNoArrivalLine();
    void runKeepsItsSiteRules();
    void stopDuringPageWait();
    void stopWhileServerNeverAnswers();
    void noConnectionChangesNothing();
    void clearLogOnlyOnExactYes();
    void failureEndsSessionWithItsLine();
    void keptObjectFollowsDatabase();
    void keptObjectWritesThePageFileItFindsAtEachRun_data();
    void keptObjectWritesThePageFileItFindsAtEachRun();
    void otherCommitsDuringARunStaySynced();
    void nextLinkChangedElsewhereDuringTheTestBeforeIt_data();
    void nextLinkChangedElsewhereDuringTheTestBeforeIt();
    void linkChangedElsewhereDuringItsTest_data();
    void linkChangedElsewhereDuringItsTest();
    void unrecordedResultEndsTheRun_data();
    void unrecordedResultEndsTheRun();
};

void tst_LinkTest::initTestCase()
{
    env = std::make_unique<TestEnv>();
    // Before the database is opened, so that a test can make its writes fail.
    FaultVfs::install();
    QVERIFY(OpenShippedDatabase(*env));
    SetMainWindow(&main);
    QVERIFY(web.start());
    QVERIFY(stall.start());
    SetConnectedStateOverride(true);   // the pages are served on this machine

    web.writePage("partner/full.html",
                  "<html><body><a href='other.html'>x</a><a href='http://mysite.test'>me</a>"
                  "<img src='first.gif'><img src='/img/MYBANNER.GIF'></body></html>");
    web.writePage("partner/linkonly.html",
                  "<html><body><a href='http://www.mysite.test/'>me</a><img src='a.gif'><img src='b.gif'>"
                  "</body></html>");
    web.writePage("partner/none.html",
                  "<html><body><a href='http://elsewhere.test/'>x</a><img src='a.gif'><img src='b.gif'></body></html>");
    web.writePage("mine/full.html",
                  "<html><body><a href=' HTTP://www.Partner.test '>p</a><img src='logo.gif'>"
                  "<img src='banners/PartnerBanner.gif'></body></html>");
    web.writePage("mine/linkonly.html", "<html><body><a href='http://partner.test/'>p</a></body></html>");
    web.writePage("mine/none.html", "<html><body><p>No links yet.</p></body></html>");
}

void tst_LinkTest::cleanupTestCase()
{
    SetMainWindow(nullptr);
    gDB->Close();
    gDB.reset();
}

void tst_LinkTest::init()
{
    gDB->Execute(QStringLiteral("DELETE FROM tblLinkList"));
    gDB->Execute(QStringLiteral("DELETE FROM tblSites"));
    gCurrentSite = kSite;
    gStopRequested = false;
    gShowURL = 0;
    gSortColumn = 14;
    gClearResultsLog = QStringLiteral("Yes");
    gPlaySoundComplete = QStringLiteral("Yes");
    gSoundComplete = env->home() + QStringLiteral("/no-such.wav");
    setRules(true, true, true, true);
    main.highlights.clear();
    main.refreshes = 0;
    SetStatusLogText(&box, QString());
    clsHTTPEngine::WaitLimit = 60s;
    stall.answer = nullptr;
    MsgBoxScript::begin();
}

void tst_LinkTest::cleanup()
{
    QCOMPARE(MsgBoxScript::pendingAnswers(), 0);
    MsgBoxScript::end();
}

void tst_LinkTest::setRules(bool myLink, bool myImage, bool recipLink, bool recipImage)
{
    gSiteTestMyLink = myLink;
    gSiteTestMyImage = myImage;
    gSiteTestRecipLink = recipLink;
    gSiteTestRecipImage = recipImage;
}

void tst_LinkTest::addSite(const QString& id, const QString& linkPage, const QVariant& port, const QString& homePage)
{
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("tblSites"));
    rs->AddNew();
    rs->setValue("SiteID", id);
    rs->setValue("HomePage", homePage);
    rs->setValue("LinkPage", orNull(linkPage));
    rs->setValue("ImageFile", "mybanner.gif");
    rs->setValue("HTTPPort", port);
    rs->Update();
    rs->Close();
}

int tst_LinkTest::addLink(const Link& l)
{
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("tblLinkList"));
    rs->AddNew();
    rs->setValue("SiteName", l.site);
    rs->setValue("Title", l.title);
    rs->setValue("HomePage", l.homePage);
    rs->setValue("LinkPage", orNull(l.linkPage));
    rs->setValue("ImageFile", l.imageFile);
    rs->setValue("IPAddress", orNull(l.ip));
    rs->setValue("Status", l.status);
    rs->setValue("TestQueue", l.queued);
    rs->setValue("Results", 77);
    rs->Update();
    rs->setBookmark(rs->LastModified());
    const int id = rs->Value("ID").toInt();
    rs->Close();
    return id;
}

void tst_LinkTest::checkWrittenOverChange(int id, int results, int status, const QString& title)
{
    QCOMPARE(field(id, "Results").toInt(), results);
    QCOMPARE(field(id, "Status").toInt(), status);
    QCOMPARE(field(id, "TestQueue").toBool(), false);
    QCOMPARE(field(id, "Title").toString(), title);
    QCOMPARE(field(id, "Comments").toString(), QStringLiteral("noted"));
}

QVariant tst_LinkTest::field(int id, const QString& name)
{
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT * FROM tblLinkList WHERE ID = %1").arg(id));
    return rs->Value(name);
}

QString tst_LinkTest::page(const QString& kind) const
{
    if (kind.isEmpty()) return QString();
    if (kind == QLatin1String("refused")) return QStringLiteral("http://127.0.0.1:%1/links.html").arg(closed.port());
    if (kind == QLatin1String("stall")) return stall.url(QStringLiteral("links.html"));
    if (kind == QLatin1String("hang") || kind == QLatin1String("reset")) return web.url(kind);
    return web.url(kind + QStringLiteral(".html"));   // a missing file answers 404
}

QStringList tst_LinkTest::logLines() const
{
    return StatusLogText(&box).split(QStringLiteral("\r\n"));
}

void tst_LinkTest::run()
{
    clsHTTP test;
    test.setStatusLog(&box);
    test.setParent(&main);
    QCOMPARE(test.CheckLinks(), false);
}

void tst_LinkTest::results_data()
{
    QTest::addColumn<QString>("recipPage");
    QTest::addColumn<QString>("myPage");
    QTest::addColumn<int>("rules");        // bits: my link, my image, recip link, recip image
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("results");
    QTest::addColumn<int>("newStatus");
    QTest::addColumn<int>("requests");     // pages asked of the web server

    QTest::newRow("all pass, declined becomes active") << "partner/full" << "mine/full" << 0xF << 5 << 1 << 2 << 2;
    QTest::newRow("my image missing breaks active") << "partner/linkonly" << "mine/full" << 0xF << 2 << 8 << 3 << 2;
    QTest::newRow("nothing found, offer stays") << "partner/none" << "mine/none" << 0xF << 0 << 60 << 0 << 2;
    QTest::newRow("partner page 404") << "partner/missing" << "mine/full" << 0xF << 2 << 128 << 3 << 2;
    QTest::newRow("my page 404") << "partner/full" << "mine/missing" << 0xF << 1 << 64 << 1 << 2;
    QTest::newRow("both refused") << "refused" << "refused" << 0xF << 2 << 192 << 3 << 0;
    QTest::newRow("all rules off") << "refused" << "refused" << 0x0 << 3 << 1 << 2 << 0;
    // A link without a link page fails the tests its rules ask of that page, unfetched; my own
    // page is still tested.
    QTest::newRow("partner page empty") << "" << "mine/full" << 0xF << 0 << 12 << 0 << 1;
    QTest::newRow("partner page empty, image rule off") << "" << "mine/full" << 0xB << 2 << 4 << 3 << 1;
    QTest::newRow("partner page empty, my page fails") << "" << "mine/none" << 0xF << 2 << 60 << 3 << 1;
    QTest::newRow("partner page empty, link rule off") << "" << "mine/full" << 0x7 << 2 << 1 << 2 << 1;
    QTest::newRow("link rule off, image rule on") << "refused" << "mine/full" << 0x7 << 0 << 1 << 2 << 1;
    QTest::newRow("image rules off") << "partner/linkonly" << "mine/linkonly" << 0xA << 0 << 1 << 2 << 2;
    QTest::newRow("recip link missing") << "partner/full" << "mine/none" << 0xA << 2 << 16 << 3 << 2;
    QTest::newRow("my page without its link page") << "partner/full" << "" << 0xF << 0 << 1 << 2 << 1;
    QTest::newRow("neither page has an address") << "" << "" << 0xF << 2 << 12 << 3 << 0;
}

void tst_LinkTest::results()
{
    QFETCH(QString, recipPage);
    QFETCH(QString, myPage);
    QFETCH(int, rules);
    QFETCH(int, status);
    QFETCH(int, results);
    QFETCH(int, newStatus);
    QFETCH(int, requests);
    setRules(rules & 8, rules & 4, rules & 2, rules & 1);
    addSite(kSite, page(myPage));
    Link l;
    l.linkPage = page(recipPage);
    l.status = status;
    const int id = addLink(l);
    const int before = web.requestCount();
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);

    run();

    QCOMPARE(field(id, "Results").toInt(), results);
    QCOMPARE(field(id, "Status").toInt(), newStatus);
    QCOMPARE(field(id, "TestQueue").toBool(), false);
    const QVariant tested = field(id, "LastSuccessfulTest");
    if (results == 1)
        QVERIFY2(tested.toDateTime() >= start, qPrintable(tested.toString()));
    else
        QVERIFY(tested.isNull());
    QCOMPARE(web.requestCount() - before, requests);
    QCOMPARE(main.highlights, (QList<QPair<QString, qint32>>{{kSite, id}}));
    QCOMPARE(main.refreshes, 1);   // the site's results were cleared before the first link
    QCOMPARE(MsgBoxScript::count(), 0);
}

void tst_LinkTest::logWording_data()
{
    QTest::addColumn<int>("showURL");
    QTest::addColumn<QStringList>("lines");
    const QString r = web.url("partner/full.html");
    const QString m = web.url("mine/none.html");
    QTest::newRow("names") << 0
        << QStringList{"  \u2022 Current site: MySite",
                       "    \u2022 Searching Partner for a reference to MySite",
                       "        Located a link to MySite on Partner",
                       "        Located reference to image file mybanner.gif on Partner",
                       "    \u2022 Searching MySite for a reference to Partner",
                       "        Could not locate a link to Partner on MySite",
                       "        Could not locate reference to image file partnerbanner.gif on MySite"};
    QTest::newRow("addresses") << 1
        << QStringList{"  \u2022 Current site: MySite",
                       "    \u2022 Searching " + r + " for a reference to http://www.mysite.test",
                       "        Located link http://www.mysite.test at " + r,
                       "        Located reference to image file mybanner.gif at " + r,
                       "    \u2022 Searching " + m + " for a reference to http://www.partner.test",
                       "        Could not locate link http://www.partner.test at " + m,
                       "        Could not locate reference to image file partnerbanner.gif at " + m};
}

void tst_LinkTest::logWording()
{
    QFETCH(int, showURL);
    QFETCH(QStringList, lines);
    gShowURL = qint16(showURL);
    addSite(kSite, page("mine/none"));
    Link l;
    l.linkPage = page("partner/full");
    const int id = addLink(l);
    SetStatusLogText(&box, QStringLiteral("earlier run"));

    run();

    QCOMPARE(field(id, "Results").toInt(), 48);
    const QStringList got = logLines();
    QCOMPARE(got.size(), lines.size() + 2);
    QVERIFY2(got.first().startsWith("BEGIN LINK TEST SESSION - "), qPrintable(got.first()));
    QCOMPARE(got.mid(1, lines.size()), lines);
    const QString stamp = QLocale().toString(QDate::currentDate(), QLocale::LongFormat) + " at ";
    QVERIFY2(got.last().startsWith("END LINK TEST SESSION - " + stamp), qPrintable(got.last()));
    QVERIFY(QRegularExpression("at \\d\\d:\\d\\d [AP]M$").match(got.last()).hasMatch());
}

void tst_LinkTest::partnerPages_data()
{
    QTest::addColumn<QString>("file");       // where the page lies on the server
    QTest::addColumn<QString>("stored");     // the link's LinkPage, after the server's root
    QTest::addColumn<QString>("request");    // the path asked of the server
    QTest::addColumn<QString>("home");       // my site's home page
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<int>("results");
    const QByteArray both = "<a href='http://mysite.test/'>me</a><img src='img/mybanner.gif'>";
    const QString home = QStringLiteral("HTTP://WWW.MySite.test/");
    QTest::newRow("banner is the first image") << "partner/first.html" << "partner/first.html"
        << "/partner/first.html" << home << QByteArray("<img src='/mybanner.gif'><a href='http://www.mysite.test'>me</a>") << 1;
    QTest::newRow("script page") << "partner/links.php" << "partner/links.php" << "/partner/links.php" << home << both << 1;
    QTest::newRow("query") << "partner/show.asp" << "partner/show.asp?id=1&x=2" << "/partner/show.asp?id=1&x=2" << home
        << both << 1;
    QTest::newRow("upper-case ending") << "partner/LINKS.HTM" << "partner/LINKS.HTM" << "/partner/LINKS.HTM" << home
        << both << 1;
    QTest::newRow("bare host") << "index.html" << "" << "/" << home << both << 1;
    QTest::newRow("page encodes, stored address does not") << "partner/cafe.html" << "partner/cafe.html"
        << "/partner/cafe.html" << QStringLiteral("http://www.mysite.test/Café/")
        << QByteArray("<a href='http://mysite.test/caf%C3%A9/'>me</a><img src='mybanner.gif'>") << 1;
    QTest::newRow("stored address encodes, page does not") << "partner/cafe2.html" << "partner/cafe2.html"
        << "/partner/cafe2.html" << QStringLiteral("http://www.mysite.test/caf%C3%A9/")
        << QByteArray("<a href='http://www.mysite.test/caf\xC3\xA9'>me</a><img src='mybanner.gif'>") << 1;
    // Addresses as a browser reads them: on the page and in my site's record alike.
    QTest::newRow("wrapped, backslashes, default port") << "partner/wrapped.html" << "partner/wrapped.html"
        << "/partner/wrapped.html" << home
        << QByteArray("<a href='http:\\\\www.mysite.te\r\nst:80\\'>me</a><img src='img\\mybanner.gif'>") << 1;
    QTest::newRow("three slashes") << "partner/slashes.html" << "partner/slashes.html" << "/partner/slashes.html" << home
        << QByteArray("<a href='///www.mysite.test/'>me</a><img src='mybanner.gif'>") << 1;
    QTest::newRow("http:host beside an http page") << "partner/relative.html" << "partner/relative.html"
        << "/partner/relative.html" << home << QByteArray("<a href='http:www.mysite.test'>me</a><img src='mybanner.gif'>")
        << 4;
    QTest::newRow("no-break space before the address") << "partner/nbsp.html" << "partner/nbsp.html"
        << "/partner/nbsp.html" << home
        << QByteArray("<a href='&nbsp;http://www.mysite.test/'>me</a><img src='&nbsp;mybanner.gif'>") << 12;
    QTest::newRow("home page with its default port") << "partner/port.html" << "partner/port.html"
        << "/partner/port.html" << QStringLiteral("http://www.mysite.test:80") << both << 1;
    QTest::newRow("international name") << "partner/idn.html" << "partner/idn.html" << "/partner/idn.html"
        << QString::fromUtf8("http://www.B\u00fccher.test/")
        << QByteArray("<a href='http://B&#xDC;CHER.test/'>me</a><img src='mybanner.gif'>") << 1;
    QTest::newRow("other address") << "partner/other.html" << "partner/other.html" << "/partner/other.html"
        << QStringLiteral("http://www.mysite.test/cafe/")
        << QByteArray("<a href='http://mysite.test/caf%C3%A9/'>me</a><img src='mybanner.gif'>") << 4;
    // The list boxes show at most 100,000 entries; the searches see them all.
    QTest::newRow("link and banner after 100,000 others") << "partner/long.html" << "partner/long.html"
        << "/partner/long.html" << home
        << QByteArray("<a href='o.html'>x</a>").repeated(100000) + QByteArray("<img src='o.gif'>").repeated(100000) + both
        << 1;
    // What a browser never shows does not pass: a template's contents, MathML's <a>.
    QTest::newRow("link and banner only in a template") << "partner/template.html" << "partner/template.html"
        << "/partner/template.html" << home << "<template>" + both + "</template>" << 12;
    QTest::newRow("link in math, banner in a template") << "partner/math.html" << "partner/math.html"
        << "/partner/math.html" << home
        << QByteArray("<math><a href='http://mysite.test/'>me</a></math><table><template><tr><td><img src='img/mybanner.gif'>"
                      "</template></table>") << 12;
    QTest::newRow("windows-1252 page") << "partner/latin.html" << "partner/latin.html" << "/partner/latin.html"
        << QStringLiteral("http://www.mysite.test/Café/")
        << QByteArray("<a href='http://www.mysite.test/caf\xE9/'>me</a><img src='mybanner.gif'>") << 1;
}

void tst_LinkTest::partnerPages()
{
    QFETCH(QString, file);
    QFETCH(QString, stored);
    QFETCH(QString, request);
    QFETCH(QString, home);
    QFETCH(QByteArray, html);
    QFETCH(int, results);
    setRules(true, true, false, false);
    addSite(kSite, QString(), QVariant(), home);
    web.writePage(file, "<html><body>" + html + "</body></html>");
    Link l;
    l.linkPage = stored.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(web.port()) : web.url(stored);
    const int id = addLink(l);
    const int before = web.requestCount();

    run();

    QCOMPARE(web.requestCount(), before + 1);
    const QByteArray line = web.request(before + 1);
    QCOMPARE(line.left(line.indexOf("\r\n")), "GET " + request.toUtf8() + " HTTP/1.1");
    QCOMPARE(field(id, "Results").toInt(), results);
}

void tst_LinkTest::linksInSortOrderWithFreshCodes()
{
    setRules(true, true, false, false);
    gSortColumn = 2;   // Title
    addSite(kSite, QString());
    Link bravo;
    bravo.title = "Bravo";
    bravo.linkPage = page("partner/linkonly");   // only my image missing
    const int b = addLink(bravo);
    Link alpha;
    alpha.title = "Alpha";
    alpha.linkPage = page("partner/none");       // link and image missing
    alpha.status = 2;
    const int a = addLink(alpha);
    Link idle;
    idle.queued = false;
    const int c = addLink(idle);

    run();

    QCOMPARE(main.highlights, (QList<QPair<QString, qint32>>{{kSite, a}, {kSite, b}}));
    QCOMPARE(field(a, "Results").toInt(), 12);
    QCOMPARE(field(a, "Status").toInt(), 3);
    QCOMPARE(field(b, "Results").toInt(), 8);   // nothing carried over from Alpha
    QCOMPARE(field(c, "Results").toInt(), 77);
    QCOMPARE(field(c, "TestQueue").toBool(), false);
    // The site is loaded once for both links.
    QCOMPARE(logLines().filter("Current site:").size(), 1);
}

void tst_LinkTest::homePageLookedForFollowsTheSite_data()
{
    QTest::addColumn<QStringList>("homePages");   // the site's home page in each run, one after the other
    QTest::addColumn<QList<int>>("results");   // 1 passed, 4 my link missing
    QTest::newRow("same home page twice") << QStringList{"http://www.mysite.test/", "http://www.mysite.test/"}
                                          << QList<int>{1, 1};
    QTest::newRow("changed, then back") << QStringList{"http://www.mysite.test/", "http://www.elsewhere.test/",
                                                       "HTTP://WWW.MySite.test"}
                                        << QList<int>{1, 4, 1};
    QTest::newRow("missing first") << QStringList{"http://www.elsewhere.test/", "http://www.mysite.test/"}
                                   << QList<int>{4, 1};
}

// Every link of a run is searched for the site's home page as it stands when the run begins.
void tst_LinkTest::homePageLookedForFollowsTheSite()
{
    QFETCH(QStringList, homePages);
    QFETCH(QList<int>, results);
    setRules(true, false, false, false);
    Link partner;
    partner.linkPage = page("partner/linkonly");
    const int id = addLink(partner);
    for (qsizetype i = 0; i < homePages.size(); ++i) {
        gDB->Execute(QStringLiteral("DELETE FROM tblSites"));
        addSite(kSite, QString(), QVariant(), homePages.at(i));
        gDB->Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = -1, Results = 77"));
        run();
        QCOMPARE(field(id, "Results").toInt(), results.at(i));
    }
}

void tst_LinkTest::emptyQueue()
{
    addSite(kSite, page("mine/full"));
    Link l;
    l.queued = false;
    addLink(l);
    MsgBoxScript::answer(vbOK);

    run();

    const QStringList got = logLines();
    QCOMPARE(got.size(), 3);
    QVERIFY(got.at(0).startsWith("BEGIN LINK TEST SESSION - "));
    QCOMPARE(got.at(1), QStringLiteral("  \u2022 There are no links selected for testing."));
    QVERIFY(got.at(2).startsWith("END LINK TEST SESSION - "));
    QCOMPARE(MsgBoxScript::count(), 1);
    QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("There are no links selected for testing."));
    QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
    QCOMPARE(MsgBoxScript::last().title, AppTitle());
    QCOMPARE(main.refreshes, 0);   // no results cleared
    QVERIFY(main.highlights.isEmpty());
}

void tst_LinkTest::siteLookup_data()
{
    QTest::addColumn<QString>("site");        // the current site, and the links' SiteName
    QTest::addColumn<QString>("stored");      // the tblSites row, or none
    QTest::addColumn<bool>("found");
    QTest::newRow("quotes in the name") << "My \"Best\" Site" << "My \"Best\" Site" << true;
    QTest::newRow("other letter case") << "mysite" << "MySite" << true;
    QTest::newRow("quote does not widen the search") << "x\" Or \"1\"=\"1" << "Other" << false;
    QTest::newRow("site row missing") << "Ghost" << "" << false;
}

void tst_LinkTest::siteLookup()
{
    QFETCH(QString, site);
    QFETCH(QString, stored);
    QFETCH(bool, found);
    setRules(false, false, false, false);
    if (!stored.isEmpty()) addSite(stored, QString());
    gCurrentSite = site;
    Link l;
    l.site = site;
    const int id = addLink(l);
    if (!found) MsgBoxScript::answer(vbOK);

    run();

    const QStringList got = logLines();
    if (found) {
        QCOMPARE(field(id, "Results").toInt(), 1);
        QCOMPARE(got.at(1), "  \u2022 Current site: " + stored);
        QCOMPARE(main.highlights, (QList<QPair<QString, qint32>>{{stored, id}}));
        return;
    }
    const QString msg = "Could not locate information for site " + site + ".  Process aborted.";
    QCOMPARE(MsgBoxScript::count(), 1);
    QCOMPARE(MsgBoxScript::last().prompt, msg);
    QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
    QCOMPARE(got.size(), 4);
    QCOMPARE(got.at(1), QStringLiteral("  \u2022 Current site: "));
    QCOMPARE(got.at(2), "    \u2022 " + msg);
    QVERIFY(got.at(3).startsWith("END LINK TEST SESSION - "));
    QCOMPARE(field(id, "TestQueue").toBool(), true);
    QCOMPARE(field(id, "Results").toInt(), 0);   // cleared before the first link, never written
    QVERIFY(main.highlights.isEmpty());
}

void tst_LinkTest::sitePortIsUsed()
{
    // Addresses that name no port are fetched on the site's port.
    addSite(kSite, QStringLiteral("http://127.0.0.1/mine/full.html"), qint16(web.port()));
    Link l;
    l.linkPage = QStringLiteral("http://127.0.0.1/partner/full.html");
    const int id = addLink(l);

    run();

    QCOMPARE(field(id, "Results").toInt(), 1);
}

void tst_LinkTest::lookupFailureOfPartnerPage()
{
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page("partner/full");
    const int id = addLink(l);
    clsHTTP test;
    test.setStatusLog(&box);
    test.setParent(&main);
    // The HTTP component reports a failed name lookup for the partner's page.
    QObject watcher;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* host = qobject_cast<frmResources*>(w);
        if (host && host->Parent() && host->Parent()->inherits("clsHTTPEngine"))
            connect(host->HTTPControl, &HttpControl::ServerActive, &watcher, [host] {
                if (host->HTTPControl->URL().contains("/partner/"))
                    host->HTTPControl_Error(49);
            });
    }
    test.CheckLinks();

    QCOMPARE(field(id, "Results").toInt(), 256);
    QVERIFY(logLines().contains(QStringLiteral("    \u2022 Internet address not found")));
    QVERIFY(logLines().contains(QStringLiteral("        Located a link to Partner on MySite")));
}

void tst_LinkTest::pageThatNeverArrives_data()
{
    QTest::addColumn<QString>("kind");
    // The body stops coming: the page wait runs out (shortened here).
    QTest::newRow("stalls") << "stall";
    // The server takes the request and never answers: the page wait runs out before the
    // download component's own limits.
    QTest::newRow("never answers") << "hang";
    // The connection is reset in the middle of the body: known at once, the wait is not run out.
    QTest::newRow("reset mid-body") << "reset";
}

void tst_LinkTest::pageThatNeverArrives()
{
    QFETCH(QString, kind);
    if (kind != QLatin1String("reset")) clsHTTPEngine::WaitLimit = 1500ms;
    addSite(kSite, page("mine/full"));
    Link slow;
    slow.title = "Slow";
    slow.linkPage = page(kind);
    slow.status = 2;
    const int s = addLink(slow);
    Link next;
    next.linkPage = page("partner/full");
    const int n = addLink(next);
    QElapsedTimer clock;
    clock.start();

    run();

    // Far inside the 60-second wait (loose bound for loaded machines).
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(field(s, "Results").toInt(), 128);
    QCOMPARE(field(s, "Status").toInt(), 3);
    QCOMPARE(field(s, "TestQueue").toBool(), false);
    QCOMPARE(field(n, "Results").toInt(), 1);
    const QStringList got = logLines();
    const int at = got.indexOf(QStringLiteral("    \u2022 Searching Slow for a reference to MySite"));
    QVERIFY(at > 0);
    // A reset that comes before the reply's head (a loaded machine may not have read it yet) is
    // a fetch error with its own text and its own course instead.
    if (kind == QLatin1String("reset") && !got.at(at + 1).startsWith(QLatin1String("        ")))
        return;
    QCOMPARE(got.at(at + 1), QStringLiteral("        Could not download web page from Slow"));
    // My page is not fetched for that link: the next line belongs to the next link.
    QCOMPARE(got.at(at + 2), QStringLiteral("    \u2022 Searching Partner for a reference to MySite"));
}

void tst_LinkTest::silentServerGivesTheNoArrivalLine()
{
    clsHTTPEngine::WaitLimit = 2000ms;
    gShowURL = 1;
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page("hang");
    l.status = 2;
    const int id = addLink(l);
    const int before = web.requestCount();
    // When the server has the request, seen no earlier than it came: what follows is the wait,
    // and the little the run does after it.
    QElapsedTimer sinceRequest;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (!sinceRequest.isValid() && web.requestCount() > before)
            sinceRequest.start();
    });
    poll.start(10);
    QElapsedTimer clock;
    clock.start();

    run();

    // One page wait, not the component's wait and the page wait one after the other (4 seconds).
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(sinceRequest.isValid());
    QVERIFY2(sinceRequest.elapsed() < 3900, qPrintable(QString::number(sinceRequest.elapsed())));
    QCOMPARE(field(id, "Results").toInt(), 128);
    QCOMPARE(field(id, "Status").toInt(), 3);
    const QStringList got = logLines();
    QCOMPARE(got.size(), 5);
    QCOMPARE(got.at(2), QStringLiteral("    \u2022 Searching ") + page("hang")
                            + QStringLiteral(" for a reference to http://www.mysite.test"));
    QCOMPARE(got.at(3), QStringLiteral("        Could not download web page at ") + page("hang"));
    QVERIFY(got.at(4).startsWith("END LINK TEST SESSION - "));
    QCOMPARE(web.requestCount(), before + 1);   // my own page is not fetched
}

void tst_LinkTest::runKeepsItsSiteRules()
{
    // My site tests the partner's page only; the site clicked in the tree during the run tests
    // my own page only.
    setRules(true, true, false, false);
    addSite(kSite, page("mine/none"));
    Link l;
    l.linkPage = stall.url(QStringLiteral("links.html"));
    l.status = 2;
    const int id = addLink(l);
    int clicks = 0;
    stall.answer = [&] {
        // What a click on another site in the tree does while the page loads.
        gCurrentSite = QStringLiteral("Other");
        setRules(false, false, true, true);
        ++clicks;
        return QByteArray("<a href='http://www.mysite.test/'>me</a><img src='x.gif'><img src='mybanner.gif'>");
    };
    const int before = web.requestCount();

    run();

    QCOMPARE(clicks, 1);
    QCOMPARE(field(id, "Results").toInt(), 1);
    QCOMPARE(field(id, "Status").toInt(), 2);
    QCOMPARE(web.requestCount(), before);   // my own page is not fetched: the run's rules say so
    QVERIFY(!logLines().join("\n").contains("Searching MySite"));
}

void tst_LinkTest::stopDuringPageWait()
{
    addSite(kSite, page("mine/full"));
    Link slow;
    slow.linkPage = page("stall");
    slow.status = 2;
    const int s = addLink(slow);
    Link next;
    next.linkPage = page("partner/full");
    const int n = addLink(next);
    // Stop once the page has been asked for and the run waits for it.
    const int before = stall.connections();
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (stall.connections() > before) gStopRequested = true;
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();

    run();

    // Far inside the 60-second wait (loose bound for loaded machines).
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(gStopRequested);
    QCOMPARE(field(s, "TestQueue").toBool(), true);
    QCOMPARE(field(s, "Status").toInt(), 2);
    QCOMPARE(field(n, "TestQueue").toBool(), true);
    const QStringList got = logLines();
    QCOMPARE(got.at(got.size() - 2), QStringLiteral("  \u2022 Stop button was pressed.  Process aborted."));
    QVERIFY(got.last().startsWith("END LINK TEST SESSION - "));
}

void tst_LinkTest::stopWhileServerNeverAnswers()
{
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page("hang");   // accepts, reads the request, never answers
    l.status = 2;
    const int id = addLink(l);
    const int before = web.requestCount();
    // Stop once the request is with the server.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (web.requestCount() > before) gStopRequested = true;
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();

    run();

    // Far inside the 60-second waits (the bound is loose for loaded machines).
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(gStopRequested);
    QCOMPARE(field(id, "TestQueue").toBool(), true);
    QCOMPARE(field(id, "Status").toInt(), 2);
    const QStringList got = logLines();
    QCOMPARE(got.at(got.size() - 2), QStringLiteral("  \u2022 Stop button was pressed.  Process aborted."));
}

void tst_LinkTest::noConnectionChangesNothing()
{
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page("partner/full");
    l.status = 2;
    const int a = addLink(l);
    const int b = addLink(l);
    const int before = web.requestCount();
    SetConnectedStateOverride(false);
    MsgBoxScript::answer(vbOK);

    run();
    SetConnectedStateOverride(true);

    QCOMPARE(MsgBoxScript::count(), 1);
    QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("Could not establish a connected to the Internet."));
    QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
    const QStringList got = logLines();
    QCOMPARE(got.size(), 3);   // no stop line
    QCOMPARE(got.at(1), QStringLiteral("  \u2022 Could not establish a connection to the Internet.  Process aborted."));
    QVERIFY(got.at(2).startsWith("END LINK TEST SESSION - "));
    for (int id : {a, b}) {
        QCOMPARE(field(id, "Status").toInt(), 2);
        QCOMPARE(field(id, "Results").toInt(), 77);   // not even cleared
        QCOMPARE(field(id, "TestQueue").toBool(), true);
    }
    QCOMPARE(web.requestCount(), before);
}

void tst_LinkTest::clearLogOnlyOnExactYes()
{
    addSite(kSite, QString());
    MsgBoxScript::answer(vbOK);
    MsgBoxScript::answer(vbOK);
    gClearResultsLog = QStringLiteral("yes");
    SetStatusLogText(&box, QStringLiteral("kept"));
    run();
    QCOMPARE(logLines().first(), QStringLiteral("kept"));
    gClearResultsLog = QStringLiteral("Yes");
    run();
    QVERIFY(logLines().first().startsWith("BEGIN LINK TEST SESSION - "));
}

void tst_LinkTest::failureEndsSessionWithItsLine()
{
    ExpectErrorLogRecord(3265);
    addSite(kSite, QString());
    addLink(Link());
    // A query whose parameter has another name: setting [Site] fails.
    QueryDefPtr qd = gDB->QueryDefs(QStringLiteral("qryTestLinks"));
    const QString original = qd->SQL();
    qd->setSQL(QStringLiteral("PARAMETERS [Other] Text; SELECT * FROM tblLinkList WHERE SiteName = [Other];"));

    run();
    qd->setSQL(original);

    const QStringList got = logLines();
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(1), QStringLiteral("  \u2022 An error occurred while checking links."));
    QVERIFY(got.at(2).startsWith("END LINK TEST SESSION - "));
    QFile errorLog(env->home() + QStringLiteral("/Error.log"));
    QVERIFY(errorLog.open(QIODevice::ReadOnly));
    const QByteArray logged = errorLog.readAll();
    QVERIFY2(logged.contains("clsHTTP") && logged.contains("CheckLinks"), logged.constData());
}

void tst_LinkTest::keptObjectFollowsDatabase()
{
    setRules(false, false, false, false);
    clsHTTP test;   // kept, as the main window keeps it
    test.setStatusLog(&box);
    test.setParent(&main);
    // A site added after the object was made is found.
    addSite(kSite, QString());
    const int first = addLink(Link());
    test.CheckLinks();
    QCOMPARE(field(first, "Results").toInt(), 1);

    // The shared connection closed and opened again, as compact and restore do.
    gDB->Close();
    clsDAO dao;
    UpdateDatabaseSchema(dao);
    QVERIFY(gDB && gDB->IsOpen());
    const int second = addLink(Link());
    test.CheckLinks();
    QCOMPARE(field(second, "Results").toInt(), 1);
    QVERIFY(!logLines().join("\n").contains("error"));
}

// Another program may delete or replace the page file between runs of a kept test object: the
// next run's pages go to the file that has the name then.
void tst_LinkTest::keptObjectWritesThePageFileItFindsAtEachRun_data()
{
    QTest::addColumn<QByteArray>("between");   // what the file is replaced by; empty: deleted
    QTest::newRow("deleted") << QByteArray();
    QTest::newRow("replaced by a longer file") << QByteArray(300000, 'y');
    QTest::newRow("replaced by a shorter file") << QByteArray("<a href='http://www.mysite.test/'>old</a>");
}

void tst_LinkTest::keptObjectWritesThePageFileItFindsAtEachRun()
{
    QFETCH(QByteArray, between);
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page("partner/full");
    const int id = addLink(l);
    clsHTTP test;   // kept, as the main window keeps it
    test.setStatusLog(&box);
    test.setParent(&main);
    const QString pageFile = AppPath() + QStringLiteral("/$$$http.tmp");
    QFile::remove(pageFile);
    test.CheckLinks();
    QCOMPARE(field(id, "Results").toInt(), 1);
    QFile first(pageFile);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray lastPage = first.readAll();
    first.close();
    QVERIFY(!lastPage.isEmpty());

    QVERIFY(QFile::remove(pageFile));
    if (!between.isEmpty()) {
        QFile other(pageFile);
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(other.write(between), qint64(between.size()));
    }
    gDB->Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = -1, Results = 77"));
    test.CheckLinks();
    QCOMPARE(field(id, "Results").toInt(), 1);
    QFile second(pageFile);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), lastPage);
}

QTEST_MAIN(tst_LinkTest)
// The links' results are not synced one by one, but the session's end syncs them, a commit that
// anything else makes while the run waits (another window saving an edit) is synced as it is made,
// and once the run has ended commits are synced again.
void tst_LinkTest::otherCommitsDuringARunStaySynced()
{
    addSite(kSite, page("mine/full"));
    // Enough links that a sync of each would outnumber what SQLite syncs once in a while (the
    // log's header as it starts again, the session's end).
    QList<int> ids;
    for (int i = 0; i < 12; ++i) {
        Link l;
        l.title = QStringLiteral("Partner %1").arg(i);
        l.linkPage = page("partner/full");
        ids << addLink(l);
    }
    Link elsewhere;
    elsewhere.site = QStringLiteral("Other");
    elsewhere.queued = false;
    const int other = addLink(elsewhere);
    const auto requeue = [&] { gDB->Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = True, Results = 77 WHERE SiteName = \"MySite\"")); };

    // Each link's commit syncs nothing; the end of the session syncs the log, whole.
    long before = FaultVfs::logSyncs;
    run();
    QVERIFY2(FaultVfs::logSyncs - before >= 1 && FaultVfs::logSyncs - before < ids.size(),
             qPrintable(QString::number(FaultVfs::logSyncs - before)));
    for (int id : ids)
        QCOMPARE(field(id, "Results").toInt(), 1);

    requeue();
    bool edited = false;
    long editSyncs = 0;
    QTimer::singleShot(0, [&] {
        const long at = FaultVfs::logSyncs;
        gDB->Execute(QStringLiteral("UPDATE tblLinkList SET Comments = \"edited\" WHERE ID = %1").arg(other));
        editSyncs = FaultVfs::logSyncs - at;
        edited = true;
    });
    run();
    QVERIFY(edited);
    QVERIFY(editSyncs > 0);
    QCOMPARE(field(other, "Comments").toString(), QStringLiteral("edited"));
    for (int id : ids) {
        QCOMPARE(field(id, "Results").toInt(), 1);
        QCOMPARE(field(id, "TestQueue").toBool(), false);
    }

    before = FaultVfs::logSyncs;
    requeue();
    QVERIFY(FaultVfs::logSyncs > before);
    QCOMPARE(MsgBoxScript::count(), 0);
}

// Another program changes the link while its pages are fetched, after the run has read it: the
// write-back keeps what that program wrote and builds on it (a failing link's status as it is
// now, not as the run read it). The link is the only one queued, or the second tested (moved to
// right after the first one's result was written).
void tst_LinkTest::linkChangedElsewhereDuringItsTest_data()
{
    QTest::addColumn<QString>("partnerPage");
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<QString>("change");      // SQL of the other program, %1 the link's ID
    QTest::addColumn<int>("results");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("second");
    for (bool second : {false, true}) {
        const auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(QLatin1String(name) + (second ? QStringLiteral(", tested second") : QString())));
        };
        *row("passing link renamed elsewhere")
            << "partner/full" << 1 << "UPDATE tblLinkList SET Title = 'Renamed', Comments = 'noted' WHERE ID = %1" << 1 << 2
            << "Renamed" << second;
        *row("failing link set active elsewhere")
            << "partner/none" << 1 << "UPDATE tblLinkList SET Status = 2, Comments = 'noted' WHERE ID = %1" << 12 << 3
            << "Partner" << second;
        *row("failing link set inactive elsewhere")
            << "partner/none" << 2 << "UPDATE tblLinkList SET Status = 4, Comments = 'noted' WHERE ID = %1" << 12 << 4
            << "Partner" << second;
    }
}

void tst_LinkTest::linkChangedElsewhereDuringItsTest()
{
    QFETCH(QString, partnerPage);
    QFETCH(int, statusBefore);
    QFETCH(QString, change);
    QFETCH(int, results);
    QFETCH(int, status);
    QFETCH(QString, title);
    QFETCH(bool, second);
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page(partnerPage);
    l.status = statusBefore;
    addLink(l);
    if (second)
        addLink(l);
    const QString path = env->dataDir() + QStringLiteral("/Harbdat.mdb");
    int id = -1;
    int seen = 0;
    main.onHighLight = [&](const QString&, qint32 linkId) {
        if (++seen != (second ? 2 : 1))
            return;
        rawExec(path, change.arg(linkId));
        id = linkId;
    };
    const auto unhook = qScopeGuard([&] { main.onHighLight = nullptr; });

    run();

    QVERIFY(id >= 0);
    QCOMPARE(seen, second ? 2 : 1);
    checkWrittenOverChange(id, results, status, title);
    QCOMPARE(MsgBoxScript::count(), 0);
}

// Another program changes or deletes the next queued link while the link before it is tested,
// after the run has read that one and before its write-back is committed: the run reads the
// next link as it is then and builds on it; a link gone is the error it always was (the session
// ends with its error line, the links after it stay queued).
void tst_LinkTest::nextLinkChangedElsewhereDuringTheTestBeforeIt_data()
{
    QTest::addColumn<QString>("change");   // SQL of the other program, %1 the next link's ID
    QTest::addColumn<int>("results");      // of the next link; -1: it is gone
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("title");
    QTest::newRow("next link renamed") << "UPDATE tblLinkList SET Title = 'Renamed', Comments = 'noted' WHERE ID = %1" << 12
                                       << 3 << "Renamed";
    QTest::newRow("next link set inactive") << "UPDATE tblLinkList SET Status = 4, Comments = 'noted' WHERE ID = %1" << 12
                                            << 4 << "Partner";
    QTest::newRow("next link deleted") << "DELETE FROM tblLinkList WHERE ID = %1" << -1 << 0 << QString();
}

void tst_LinkTest::nextLinkChangedElsewhereDuringTheTestBeforeIt()
{
    QFETCH(QString, change);
    QFETCH(int, results);
    QFETCH(int, status);
    QFETCH(QString, title);
    if (results < 0)
        ExpectErrorLogRecord(3167);
    addSite(kSite, page("mine/full"));
    Link l;
    l.linkPage = page("partner/none");
    l.status = 2;
    const int first = addLink(l);
    const int second = addLink(l);
    l.title = QStringLiteral("Third");
    const int third = addLink(l);
    const QString path = env->dataDir() + QStringLiteral("/Harbdat.mdb");
    // The links are tested in the grid's order: the second one tested is the one changed.
    QList<qint32> tested;
    main.onHighLight = [&](const QString&, qint32 linkId) {
        tested << linkId;
        if (tested.size() == 1)
            rawExec(path, change.arg(tested.first() == first ? second : first));
    };
    const auto unhook = qScopeGuard([&] { main.onHighLight = nullptr; });

    run();

    QVERIFY(!tested.isEmpty());
    const int changed = tested.first() == first ? second : first;
    QCOMPARE(field(tested.first(), "Results").toInt(), 12);
    QCOMPARE(field(tested.first(), "TestQueue").toBool(), false);
    if (results < 0) {
        QCOMPARE(tested.size(), 1);
        QCOMPARE(gDB->OpenRecordset(QStringLiteral("SELECT ID FROM tblLinkList WHERE ID = %1").arg(changed))->RecordCount(), 0L);
        QCOMPARE(field(third, "TestQueue").toBool(), true);
        const QStringList got = logLines();
        QVERIFY(got.contains(QStringLiteral("  \u2022 An error occurred while checking links.")));
        QVERIFY(got.last().startsWith("END LINK TEST SESSION - "));
    } else {
        QCOMPARE(tested.size(), 3);
        QCOMPARE(field(third, "Results").toInt(), 12);
        QCOMPARE(field(third, "TestQueue").toBool(), false);
        QCOMPARE(tested.at(1), changed);
        checkWrittenOverChange(changed, results, status, title);
    }
    QCOMPARE(MsgBoxScript::count(), 0);
}

// The second link's result cannot be written: the disk of the data file fills up while its pages
// are fetched, or another program holds the file for writing. The first link stays recorded, the
// second stays queued with the third, and the run says which link was not recorded and why, in
// its log and in one message.
void tst_LinkTest::unrecordedResultEndsTheRun_data()
{
    QTest::addColumn<QString>("cause");   // "full": every write fails as on a full disk; "small disk": a
                                          // real one (root only); "held": another program's lock
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << "full" << 3026 << "Not enough space on disk.";
    QTest::newRow("small disk filled up") << "small disk" << 3026 << "Not enough space on disk.";
    QTest::newRow("file held by another program") << "held" << 3218 << "";
}

void tst_LinkTest::unrecordedResultEndsTheRun()
{
    QFETCH(QString, cause);
    QFETCH(int, error);
    QFETCH(QString, message);
    const bool smallDisk = cause == QLatin1String("small disk");
    QTemporaryDir mountPoint;
    const QByteArray dir = QFile::encodeName(mountPoint.path());
    if (smallDisk) {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("no file system can be mounted here (the test must run as root); the row of a full disk takes the "
                  "same path");
    }
    const QString home = env->dataDir() + QStringLiteral("/");
    const auto restore = qScopeGuard([&] {
        CloseSharedDatabase();
        if (smallDisk)
            ::umount2(dir.constData(), MNT_DETACH);
        gDataPath = home;
        clsDAO dao;
        UpdateDatabaseSchema(dao);
    });
    if (smallDisk) {
        CloseSharedDatabase();
        QVERIFY(QFile::copy(home + QStringLiteral("Harbdat.mdb"), mountPoint.filePath(QStringLiteral("Harbdat.mdb"))));
        gDataPath = mountPoint.path() + QStringLiteral("/");
        clsDAO dao;
        UpdateDatabaseSchema(dao);
        QVERIFY(gDB);
    }
    addSite(kSite, page("mine/full"));
    QList<int> ids;
    for (const char* title : {"First", "Second", "Third"}) {
        Link l;
        l.title = QLatin1String(title);
        l.homePage = QStringLiteral("http://www.%1.test/").arg(QLatin1String(title));
        l.linkPage = page("partner/full");
        ids << addLink(l);
    }
    const QString data = gDataPath + QStringLiteral("Harbdat.mdb");
    sqlite3* other = nullptr;
    std::optional<FaultVfs::Armed> full;
    const auto release = qScopeGuard([&] {
        full.reset();
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        QFile::remove(mountPoint.filePath(QStringLiteral("filler")));
    });
    main.onHighLight = [&](const QString&, qint32 id) {
        if (id != ids.at(1))
            return;
        if (cause == QLatin1String("full")) {
            full.emplace(FaultVfs::Op::Write, SQLITE_FULL);
        } else if (smallDisk) {
            // The log folded into the file and cut to nothing first: a log that still had room from
            // earlier commits would take the result without needing the disk's space.
            sqlite3* folder = nullptr;
            QCOMPARE(sqlite3_open_v2(data.toUtf8().constData(), &folder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            // (A connection knows the file keeps a log once it has read it.)
            sqlite3_exec(folder, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            const int folded = sqlite3_wal_checkpoint_v2(folder, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_close(folder);
            QCOMPARE(folded, SQLITE_OK);
            QCOMPARE(QFileInfo(data + QStringLiteral("-wal")).size(), 0);
            QFile filler(mountPoint.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        } else {
            QCOMPARE(sqlite3_open(data.toUtf8().constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
    };
    const auto unhook = qScopeGuard([&] { main.onHighLight = nullptr; });
    MsgBoxScript::answer(vbOK);
    ExpectErrorLogRecord(error);

    run();

    QCOMPARE(main.highlights.size(), 2);   // the third link is not tested
    const QStringList got = logLines();
    QVERIFY2(got.contains(QStringLiteral("  \u2022 The test of Second  [http://www.Second.test/] is done but its result could not "
                                         "be recorded.  Process aborted.")),
             qPrintable(got.join('\n')));
    QVERIFY(got.contains(QStringLiteral("  \u2022 An error occurred while checking links.")));
    QVERIFY(got.last().startsWith("END LINK TEST SESSION - "));
    QCOMPARE(MsgBoxScript::records().size(), 1);
    const MsgBoxScript::Record shown = MsgBoxScript::records().first();
    const QString prefix = QStringLiteral("The test of Second  [http://www.Second.test/] is done, but Harbinvale Zel could not record "
                                          "its result in the database (");
    QVERIFY2(shown.prompt.startsWith(prefix + message), qPrintable(shown.prompt));
    QVERIFY2(shown.prompt.endsWith(QStringLiteral(").  The link is still in the test queue, so the next run tests it again.\r\n\r\n"
                                                "No further links were tested.")),
             qPrintable(shown.prompt));
    QCOMPARE(shown.buttons, int(vbExclamation));

    if (full)
        QVERIFY(FaultVfs::faults() > 0);

    // What the run recorded is there, read again from the file itself.
    full.reset();
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    }
    QFile::remove(mountPoint.filePath(QStringLiteral("filler")));
    CloseSharedDatabase();
    const auto queued = [&](int id) { return rawValue(data, QStringLiteral("SELECT TestQueue FROM tblLinkList WHERE ID = %1").arg(id)).toInt(); };
    QCOMPARE(rawValue(data, QStringLiteral("SELECT Results FROM tblLinkList WHERE ID = %1").arg(ids.at(0))).toInt(), 16);
    QCOMPARE(queued(ids.at(0)), 0);
    // Cleared when the run began, as every queued link's result is, and no result since.
    QCOMPARE(rawValue(data, QStringLiteral("SELECT Results FROM tblLinkList WHERE ID = %1").arg(ids.at(1))).toInt(), 0);
    QVERIFY(queued(ids.at(1)) != 0);
    QVERIFY(queued(ids.at(2)) != 0);
}

#include "tst_linktest.moc"
