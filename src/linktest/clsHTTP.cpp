#include "linktest/clsHTTP.h"

#include "core/Conversions.h"
#include "core/MainWindowInterface.h"
#include "core/clsStatusLog.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "linktest/LinkMatching.h"
#include "linktest/clsHTTPEngine.h"
#include "platform/controls/YieldUntil.h"
#include "platform/jet/Jet.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/Sound.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStringBuilder>

namespace {
const QString kModule = QStringLiteral("clsHTTP");

// "<long date> at <hh:mm AM>", as the first and last line of a session show it.
QString sessionStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return LongDate(now.date()) + QStringLiteral(" at ") + MediumTime(now.time());
}

QString text(const std::shared_ptr<Recordset>& rs, const char* field)
{
    return rs->Value(QLatin1String(field)).toString();   // Null reads as empty
}

// Commits made while one of these lives are not synced one by one.
struct UnsyncedCommits {
    UnsyncedCommits() { ignoreErrors([] { if (gDB) gDB->SetSyncEachCommit(false); }); }
    ~UnsyncedCommits() { ignoreErrors([] { if (gDB) gDB->SetSyncEachCommit(true); }); }
    UnsyncedCommits(const UnsyncedCommits&) = delete;
    UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;
};

// The log's wording with the page's address, or with the sites' names.
QString shown(const QString& withURL, const QString& plain)
{
    return gShowURL == 1 ? withURL : plain;
}
}

clsHTTP::clsHTTP()
{
    Trap t(kModule, QStringLiteral("Class_Initialize"));
    t.step(1, [&] { openSiteTable(); });
    if (t.left()) return;
    t.step(2, [&] { mHTTPPort = 80; });
}

clsHTTP::~clsHTTP()
{
    ignoreErrors([&] {
        if (mTestLinks) mTestLinks->Close();
    });
    ignoreErrors([&] {
        if (mSiteTable) mSiteTable->Close();
    });
}

void clsHTTP::openSiteTable()
{
    mSiteTable = mDAO.OpenTable(gDB, QStringLiteral("tblSites"));
    mSiteTableDB = gDB;
}

clsHTTPEngine& clsHTTP::engine()
{
    if (!mHTTPEngine)
        mHTTPEngine = std::make_unique<clsHTTPEngine>();
    return *mHTTPEngine;
}

clsStatusLog& clsHTTP::log()
{
    if (!mStatusLog)
        mStatusLog = std::make_unique<clsStatusLog>();
    return *mStatusLog;
}

void clsHTTP::setStatusLog(QPlainTextEdit* box)
{
    mLogBox = box;
    log().setStatusLog(box);
    engine().setStatusLog(box);
}

void clsHTTP::setParent(QWidget* parent)
{
    ignoreErrors([&] { mParent = parent; });
}

QString clsHTTP::SiteID(const QString& siteName)
{
    Trap t(kModule, QStringLiteral("SiteID"));
    QString result;
    bool found = false;
    // The name is matched as a value: quotes in it cannot change the search.
    t.step(1, [&] { found = mDAO.Search(mSiteTable, QStringLiteral("[SiteID] = ") + QuoteCriteria(siteName)); });
    if (t.left() || !found) return result;
    t.step(2, [&] {
        mHomePage = text(mSiteTable, "HomePage");
        mLinkPage = text(mSiteTable, "LinkPage");
        mImageFile = text(mSiteTable, "ImageFile");
        mIPAddress = text(mSiteTable, "IPAddress");
    });
    if (t.left()) return result;
    t.step(3, [&] {
        const QVariant port = mSiteTable->Value(QStringLiteral("HTTPPort"));
        mHTTPPort = port.isValid() && !port.isNull() ? qint16(port.toInt()) : qint16(80);
    });
    if (t.left()) return result;
    t.step(4, [&] { mProxyServer = text(mSiteTable, "ProxyServer"); });
    if (t.left()) return result;
    t.step(5, [&] { result = mSiteTable->Value(QStringLiteral("SiteID")).toString(); });
    return result;
}

// One page of a link: the partner's page, which should link to my site, or my own links page,
// which should link to the partner. Tests 1 and 2 belong to the partner's page, 3 and 4 to mine.
struct clsHTTP::Page {
    int base;                 // the steps of this page are numbered from here
    QString address;
    QString& home;            // normalised in place; the log shows that form
    QString ip;
    QString image;
    bool linkRule;
    bool imageRule;
    int linkTest;
    int imageTest;
    qint16 linkMissing;
    qint16 imageMissing;
    qint16 lookupFailed;
    qint16 notFetched;
    // In the plain wording: whose page is searched, and whose link is looked for on it.
    QString there;
    QString wanted;
};

bool clsHTTP::CheckLinks()
{
    // Every step up to the end of the session runs through this one trap, under its own number.
    Trap t(kModule, QStringLiteral("CheckLinks"), true);
    Session s;
    runSession(t, s);
    if (t.left()) {
        if (t.lastAction() == ErrorActionEndProgram) return false;
        ignoreErrors([&] { log().LogItem(QStringLiteral("An error occurred while checking links."), 1, true); });
    }
    endSession();
    return false;
}

// The session up to its end: the queue, each link in turn, and the stop line.
void clsHTTP::runSession(Trap& t, Session& s)
{
    // Taken with the queue of gCurrentSite: they belong to the same site.
    s.rule[0] = gSiteTestMyLink;
    s.rule[1] = gSiteTestMyImage;
    s.rule[2] = gSiteTestRecipLink;
    s.rule[3] = gSiteTestRecipImage;
    if (!openQueue(t)) return;
    bool empty = false;
    t.step(6, [&] { empty = mTestLinks->RecordCount() == 0; });
    if (t.left()) return;
    if (empty) {
        const QString msg = QStringLiteral("There are no links selected for testing.");
        t.step(7, [&] { log().LogItem(msg, 1, true); });
        if (t.left()) return;
        t.step(8, [&] { MsgBox(msg, vbInformation); });
        return;
    }
    // Checked before the queue's results are cleared too, so that an offline run changes no link.
    if (!online(t, 14)) return;
    t.step(9, [&] { ClearResults(); });
    if (t.left()) return;
    t.step(10, [&] { mTestLinks->MoveFirst(); });
    if (t.left()) return;
    s.currentSite.clear();
    for (;;) {
        bool done = false;
        t.step(11, [&] { done = mTestLinks->Eof() || gStopRequested; });
        if (t.left()) return;
        if (done) break;
        const Flow f = testLink(t, s);
        if (f == Flow::Leave || f == Flow::EndSession) return;   // no stop line: the session ends at once
        if (f == Flow::EndRun) break;
        if (!writeBack(t, s)) return;
        t.step(12, [&] { mTestLinks->MoveNext(); });
        if (t.left()) return;
    }
    if (gStopRequested)
        t.step(13, [&] { log().LogItem(QStringLiteral("Stop button was pressed.  Process aborted."), 1, true); });
}

// Steps 1 to 5: the log's first line, the site view, and the test queue of the current site in
// the grid's order. False when the handler said to leave.
bool clsHTTP::openQueue(Trap& t)
{
    clsHTTPEngine& http = engine();
    t.step(1, [&] {
        if (gClearResultsLog == QLatin1String("Yes")) log().Clear();
    });
    if (t.left())
        return false;
    t.step(2, [&] { log().LogItem(QStringLiteral("BEGIN LINK TEST SESSION - ") + sessionStamp(), 0, false); });
    if (t.left())
        return false;
    t.step(3, [&] {
        // The kept site view follows a reopened database and sees sites added since the last run.
        if (!mSiteTable || mSiteTableDB.lock() != gDB)
            openSiteTable();
        else
            mSiteTable->Requery();
    });
    if (t.left())
        return false;
    t.step(4, [&] {
        if (mTestLinks) ignoreErrors([&] { mTestLinks->Close(); });
        QueryDefPtr qd = gDB->QueryDefs(QStringLiteral("qryTestLinks"));
        qd->setParameter(QStringLiteral("Site"), gCurrentSite);
        RecordsetPtr rows = qd->OpenRecordset();
        const QString sortField = GetSortField();
        if (sortField.isEmpty()) {
            mTestLinks = rows;
        } else {
            rows->setSort(sortField);
            mTestLinks = rows->OpenRecordset();
            rows->Close();
        }
        qd->Close();
    });
    if (t.left())
        return false;
    t.step(5, [&] {
        http.setParentObject(mParent);
        http.setLocalFile(AppPath() + QStringLiteral("/$$$http.tmp"));
    });
    return !t.left();
}

// Without a connection the session says so and ends, before anything is written. True when
// connected; false when not, or when the handler said to leave.
bool clsHTTP::online(Trap& t, int line)
{
    bool connected = false;
    t.step(line, [&] { connected = IsInternetConnected(true); });
    if (t.left()) return false;
    if (connected) return true;
    t.step(line + 1, [&] { MsgBox(QStringLiteral("Could not establish a connected to the Internet."), vbExclamation); });
    if (t.left())
        return false;
    t.step(line + 2, [&] {
        log().LogItem(QStringLiteral("Could not establish a connection to the Internet.  Process aborted."), 1, true);
    });
    return false;
}

// Steps 20 to 31: one queued link, the current row of mTestLinks. Its site's settings when the
// site changes, then the partner's page and my own page.
clsHTTP::Flow clsHTTP::testLink(Trap& t, Session& s)
{
    clsHTTPEngine& http = engine();
    QString rowSite;
    t.step(20, [&] { rowSite = text(mTestLinks, "SiteName"); });
    if (t.left()) return Flow::Leave;
    if (rowSite != s.currentSite) {
        t.step(21, [&] { s.currentSite = SiteID(rowSite); });
        if (t.left()) return Flow::Leave;
        t.step(22, [&] {
            http.HTTPPort = mHTTPPort;
            http.ProxyServer = mProxyServer;
        });
        if (t.left())
            return Flow::Leave;
        t.step(23, [&] { log().LogItem(QStringLiteral("Current site: ") + s.currentSite, 1, true); });
        if (t.left())
            return Flow::Leave;
    }
    if (s.currentSite.isEmpty()) {
        const QString msg = QStringLiteral("Could not locate information for site ") + rowSite
            + QStringLiteral(".  Process aborted.");
        t.step(24, [&] { MsgBox(msg, vbExclamation); });
        if (t.left()) return Flow::Leave;
        t.step(25, [&] { log().LogItem(msg, 2, true); });
        if (t.left()) return Flow::Leave;
        return Flow::EndRun;
    }
    t.step(26, [&] {
        const qint32 id = mTestLinks->Value(QStringLiteral("ID")).toInt();
        IMainWindow* w = dynamic_cast<IMainWindow*>(mParent.data());
        if (!w) w = MainWindow();
        if (w) w->HighLightLink(s.currentSite, id);
    });
    if (t.left())
        return Flow::Leave;
    if (!online(t, 27))
        return t.left() ? Flow::Leave : Flow::EndSession;
    t.step(30, [&] {
        s.title = text(mTestLinks, "Title");
        s.linkHome = text(mTestLinks, "HomePage");
        s.linkPage = text(mTestLinks, "LinkPage");
        s.linkImage = text(mTestLinks, "ImageFile");
        s.linkIP = text(mTestLinks, "IPAddress");
    });
    if (t.left())
        return Flow::Leave;
    for (int i = 0; i < 4; ++i) {
        s.pass[i] = false;
        s.code[i] = 0;
    }
    Flow f = checkPage(t, s, true);
    if (f != Flow::Next) return f;
    t.step(31, [&] { http.EndConnectToServer(); });
    if (t.left()) return Flow::Leave;
    f = checkPage(t, s, false);
    return f == Flow::Next ? Flow::WriteBack : f;
}

// One page of the link under test, steps 101 to 116 for the partner's page and 201 to 216 for
// mine. A page without a link rule passes both of its tests; so does one without a home page to
// look for, or my page without an address. The partner's page without an address fails.
clsHTTP::Flow clsHTTP::checkPage(Trap& t, Session& s, bool partner)
{
    const bool r = partner;   // short, for the table below
    const Page p{
        r ? 100 : 200,
        r ? s.linkPage : mLinkPage,
        r ? mHomePage : s.linkHome,
        r ? mIPAddress : s.linkIP,
        r ? mImageFile : s.linkImage,
        s.rule[r ? 0 : 2],
        s.rule[r ? 1 : 3],
        r ? 0 : 2,
        r ? 1 : 3,
        r ? ResultMyLinkMissing : ResultRecipLinkMissing,
        r ? ResultMyImageMissing : ResultRecipImageMissing,
        r ? ResultRecipPageError : ResultMyPageError,
        r ? ResultRecipPageNotFound : ResultMyPageNotFound,
        r ? s.title : s.currentSite,
        r ? s.currentSite : s.title,
    };

    // The partner's page is set up before its rule is read; my page only when it is tested.
    if (partner) {
        const Flow f = preparePage(t, p);
        if (f != Flow::Next) return f;
    }
    QStringList forms;
    t.step(p.base + 5, [&] { forms = AcceptedForms(p.home, p.ip); });
    if (t.left()) return Flow::Leave;
    if (!p.linkRule) {
        s.pass[p.linkTest] = s.pass[p.imageTest] = true;
        return Flow::Next;
    }
    // The user was warned before the run that such a link fails: its page was never looked at,
    // so it cannot count as carrying my link. My own page left empty is different: the site's
    // window takes that as the user's wish to make no test on it.
    if (partner && p.address.isEmpty())
        return failWithoutAddress(t, s, p);
    if (p.address.isEmpty() || p.home.isEmpty()) {
        s.pass[p.linkTest] = s.pass[p.imageTest] = true;
        return Flow::Next;
    }
    if (!partner) {
        const Flow f = preparePage(t, p);
        if (f != Flow::Next) return f;
    }
    bool arrived = false;
    const Flow f = fetchPage(t, s, p, arrived);
    if (f != Flow::Next || !arrived) return f;
    return searchPage(t, s, p, forms);
}

// Steps +1 to +4: empties the engine's lists and sets the address. Ends the run on Stop.
clsHTTP::Flow clsHTTP::preparePage(Trap& t, const Page& p)
{
    clsHTTPEngine& http = engine();
    bool stop = false;
    t.step(p.base + 1, [&] { http.AnchorListBox()->clear(); });
    if (t.left()) return Flow::Leave;
    t.step(p.base + 2, [&] { http.ImageFileListBox()->clear(); });
    if (t.left()) return Flow::Leave;
    t.step(p.base + 3, [&] { http.setURL(FetchAddress(p.address)); });
    if (t.left()) return Flow::Leave;
    t.step(p.base + 4, [&] { stop = gStopRequested; });
    if (t.left()) return Flow::Leave;
    return stop ? Flow::EndRun : Flow::Next;
}

// Step 116: the partner's page has no address. Its link test fails, and its image test too when
// there is an image of mine to look for, as on a page that came without them; nothing is fetched,
// and the link goes on to my page.
clsHTTP::Flow clsHTTP::failWithoutAddress(Trap& t, Session& s, const Page& p)
{
    t.step(p.base + 16, [&] {
        log().LogItem(QStringLiteral("Could not test ") + shown(s.linkHome, s.title)
                          + QStringLiteral(": it has no link page address"),
                      4, false);
    });
    if (t.left())
        return Flow::Leave;
    s.code[p.linkTest] = p.linkMissing;
    if (p.imageRule && !p.image.isEmpty())
        s.code[p.imageTest] = p.imageMissing;
    else
        s.pass[p.imageTest] = true;
    return Flow::Next;
}

// Steps +6 to +10: downloads the page; arrived tells whether it is in to be searched. A page that
// cannot be reached fails both of its tests: the link then goes on to its next page, or straight
// to its write-back when the download broke off.
clsHTTP::Flow clsHTTP::fetchPage(Trap& t, Session& s, const Page& p, bool& arrived)
{
    clsHTTPEngine& http = engine();
    t.step(p.base + 6, [&] {
        log().LogItem(shown(QStringLiteral("Searching ") + http.URL() + QStringLiteral(" for a reference to ") + p.home,
                            QStringLiteral("Searching ") + p.there + QStringLiteral(" for a reference to ") + p.wanted),
                      2, true);
    });
    if (t.left())
        return Flow::Leave;
    bool sent = false;
    t.step(p.base + 7, [&] { sent = http.ConnectToServer(); });
    if (t.left()) return Flow::Leave;
    if (!sent && http.ErrNumber() == 0) return Flow::EndRun;
    if (http.ErrNumber() != 0) {
        s.pass[p.linkTest] = s.pass[p.imageTest] = false;
        s.code[p.linkTest] = http.ErrNumber() == 49 ? p.lookupFailed : p.notFetched;
        t.step(p.base + 8, [&] { log().LogItem(GetWinsockErrorText(qint16(http.ErrNumber())), 2, true); });
        if (t.left())
            return Flow::Leave;
        return Flow::Next;
    }

    // A connection that closes without the page (reset, cut short) ends the wait at once. The wait
    // runs from the request: a server that never answers gets the one page wait, not two.
    t.step(p.base + 9, [&] {
        YieldUntil([&] { return http.GetComplete || !http.SocketOpen || gStopRequested; }, http.PageWaitLeft());
    });
    if (t.left())
        return Flow::Leave;
    if (!http.GetComplete && !gStopRequested) {
        t.step(p.base + 10, [&] {
            log().LogItem(shown(QStringLiteral("Could not download web page at ") + http.URL(),
                                QStringLiteral("Could not download web page from ") + p.there),
                          4, false);
        });
        if (t.left())
            return Flow::Leave;
        s.pass[p.linkTest] = s.pass[p.imageTest] = false;
        s.code[p.linkTest] = p.notFetched;
        return Flow::WriteBack;
    }
    if (gStopRequested) return Flow::EndRun;
    arrived = true;
    return Flow::Next;
}

// Steps +11 to +15: searches the downloaded page for the link and, when the rule asks, the banner.
clsHTTP::Flow clsHTTP::searchPage(Trap& t, Session& s, const Page& p, const QStringList& forms)
{
    clsHTTPEngine& http = engine();
    // "Located ..." or "Could not locate ...", with the page's address or with the names: the
    // line is put together in one piece, as every page tested writes one or two.
    const auto finding = [&](int line, bool found, QLatin1String withURL, const QString& address, QLatin1String plain,
                             const QString& name) {
        t.step(line, [&] {
            const QLatin1String verb = found ? QLatin1String("Located ") : QLatin1String("Could not locate ");
            log().LogItem(gShowURL == 1 ? QString(verb % withURL % address % QLatin1String(" at ") % http.URL())
                                        : QString(verb % plain % name % QLatin1String(" on ") % p.there),
                          4, false);
        });
        return !t.left();
    };

    bool found = false;
    t.step(p.base + 11, [&] { found = FindLink(http.LinkTargets(), forms); });
    if (t.left()) return Flow::Leave;
    if (!finding(p.base + 12, found, QLatin1String("link "), p.home, QLatin1String("a link to "), p.wanted))
        return Flow::Leave;
    if (found)
        s.pass[p.linkTest] = true;
    else
        s.code[p.linkTest] = p.linkMissing;

    if (!p.imageRule || p.image.isEmpty()) {
        s.pass[p.imageTest] = true;
    } else {
        t.step(p.base + 13, [&] { found = FindImage(http.ImageSources(), p.image); });
        if (t.left())
            return Flow::Leave;
        if (gStopRequested) return Flow::EndRun;
        const QLatin1String reference("reference to image file ");
        if (!finding(p.base + 14, found, reference, p.image, reference, p.image)) return Flow::Leave;
        if (found)
            s.pass[p.imageTest] = true;
        else
            s.code[p.imageTest] = p.imageMissing;
    }
    t.step(p.base + 15, [&] { http.GetComplete = false; });
    if (t.left()) return Flow::Leave;
    return Flow::Next;
}

// Steps 300 to 302: the link's Status, Results, LastSuccessfulTest and TestQueue. False when the
// handler said to leave.
bool clsHTTP::writeBack(Trap& t, const Session& s)
{
    t.step(300, [&] { engine().EndConnectToServer(); });
    if (t.left()) return false;
    // A link's result can be found again by testing it again: its commit is not synced on its
    // own (a crash of the program loses none; a power failure may take back the last ones, whole,
    // and those links stay queued). The session's end syncs them all. Syncing is off only while
    // the result is written: an error window, or anything else that lets other windows commit,
    // comes after it.
    if (s.pass[0] && s.pass[1] && s.pass[2] && s.pass[3]) {
        t.step(301, [&] {
            const UnsyncedCommits unsynced;
            mTestLinks->Edit();
            mTestLinks->setValue(QStringLiteral("Status"), 2);
            mTestLinks->setValue(QStringLiteral("Results"), int(ResultPassed));
            mTestLinks->setValue(QStringLiteral("LastSuccessfulTest"), LocalNow());
            mTestLinks->setValue(QStringLiteral("TestQueue"), false);
            mTestLinks->Update();
        });
        return recorded(t, s);
    }
    t.step(302, [&] {
        const int sum = s.code[0] + s.code[1] + s.code[2] + s.code[3];
        const UnsyncedCommits unsynced;
        mTestLinks->Edit();
        mTestLinks->setValue(QStringLiteral("Results"), sum);
        if (sum > 3 && mTestLinks->Value(QStringLiteral("Status")).toInt() == 2)
            mTestLinks->setValue(QStringLiteral("Status"), 3);
        mTestLinks->setValue(QStringLiteral("TestQueue"), false);
        mTestLinks->Update();
    });
    return recorded(t, s);
}

// A result that cannot be written (the disk is full, another program holds the file) ends the
// run, and the user must hear why from the run itself: the error record alone names no link.
bool clsHTTP::recorded(const Trap& t, const Session& s)
{
    if (!t.left())
        return true;
    if (t.lastAction() == ErrorActionEndProgram)
        return false;
    ignoreErrors([&] { mTestLinks->CancelUpdate(); });
    // The link as the user entered it: the run has normalised its home page for the search.
    QString home = s.linkHome;
    ignoreErrors([&] { home = text(mTestLinks, "HomePage"); });
    const QString who = s.title + QStringLiteral("  [") + home + QLatin1Char(']');
    ignoreErrors([&] {
        log().LogItem(QStringLiteral("The test of ") + who + QStringLiteral(" is done but its result could not be recorded.  Process aborted."),
                      1, true);
    });
    MsgBox(QStringLiteral("The test of ") + who + QStringLiteral(" is done, but ") + ProgramTitle()
               + QStringLiteral(" could not record its result in the database (") + t.lastError().Description
               + QStringLiteral(").  The link is still in the test queue, so the next run tests it again.") + kCrLf + kCrLf
               + QStringLiteral("No further links were tested."),
           vbExclamation, ProgramTitle());
    return false;
}

// Steps 40 to 42: the end of every session, also after an error, under a trap of its own.
void clsHTTP::endSession()
{
    Trap end(kModule, QStringLiteral("CheckLinks"), true);
    // The log folded into the file: SQLite syncs what it copies first, the link results among it.
    ignoreErrors([&] {
        if (gDB) gDB->FoldLog();
    });
    end.step(40, [&] { engine().EndConnectToServer(); });
    if (end.left()) return;
    end.step(41, [&] { log().LogItem(QStringLiteral("END LINK TEST SESSION - ") + sessionStamp(), 0, false); });
    if (end.left()) return;
    end.step(42, [&] {
        if (gPlaySoundComplete == QLatin1String("Yes") && QFileInfo(gSoundComplete).isFile())
            PlayWaveSync(gSoundComplete);
    });
}
