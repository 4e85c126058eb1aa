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
#include "platform/ui/MsgBox.h"

#include <QDateTime>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>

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

QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// How the handling of one link goes on after a step.
enum class Flow { Next, WriteBack, LeaveLoop, EndSession };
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

bool clsHTTP::CheckLinks()
{
    Trap t(kModule, QStringLiteral("CheckLinks"), true);
    struct Left {};
    // Runs one statement of the session; when the handler says leave, the session jumps to its end.
    const auto step = [&](int line, const std::function<void()>& statement) {
        t.step(line, statement);
        if (t.left()) throw Left{};
    };
    const auto logLine = [&](const QString& item, int level, bool bullet) { log().LogItem(item, level, bullet); };
    clsHTTPEngine& http = engine();

    QString currentSite;
    QString title, linkHome, linkPage, linkImage, linkIP;
    bool pass[4] = {};
    qint16 code[4] = {};

    // One page of a link: R, the partner's page that should link to my site, or M, my own
    // links page that should link to the partner. Tests 1 and 2 belong to R, 3 and 4 to M.
    const auto checkPage = [&](bool r) -> Flow {
        const int base = r ? 100 : 200;
        const QString address = r ? linkPage : mLinkPage;
        QString& home = r ? mHomePage : linkHome;   // normalised in place; the log shows that form
        const QString ip = r ? mIPAddress : linkIP;
        const QString image = r ? mImageFile : linkImage;
        const bool linkRule = r ? gSiteTestMyLink : gSiteTestRecipLink;
        const bool imageRule = r ? gSiteTestMyImage : gSiteTestRecipImage;
        const int linkTest = r ? 0 : 2;
        const int imageTest = linkTest + 1;
        const qint16 linkMissing = r ? ResultMyLinkMissing : ResultRecipLinkMissing;
        const qint16 imageMissing = r ? ResultMyImageMissing : ResultRecipImageMissing;
        const qint16 lookupFailed = r ? ResultRecipPageError : ResultMyPageError;
        const qint16 notFetched = r ? ResultRecipPageNotFound : ResultMyPageNotFound;
        // In the plain wording: whose page is searched, and whose link is looked for on it.
        const QString there = r ? title : currentSite;
        const QString wanted = r ? currentSite : title;
        const auto line = [&](const QString& withURL, const QString& plain) { return gShowURL == 1 ? withURL : plain; };

        bool stop = false;
        const auto setUp = [&] {
            step(base + 1, [&] { http.AnchorListBox()->clear(); });
            step(base + 2, [&] { http.ImageFileListBox()->clear(); });
            step(base + 3, [&] { http.setURL(FetchAddress(address)); });
            step(base + 4, [&] { stop = gStopRequested; });
            return stop;
        };

        if (r && setUp()) return Flow::LeaveLoop;
        QStringList forms;
        step(base + 5, [&] { forms = AcceptedForms(home, ip); });
        if (!linkRule || address.isEmpty() || home.isEmpty()) {
            pass[linkTest] = pass[imageTest] = true;
            return Flow::Next;
        }
        if (!r && setUp()) return Flow::LeaveLoop;

        step(base + 6, [&] {
            logLine(line(QStringLiteral("Searching ") + http.URL() + QStringLiteral(" for a reference to ") + home,
                         QStringLiteral("Searching ") + there + QStringLiteral(" for a reference to ") + wanted),
                    2, true);
        });
        bool sent = false;
        step(base + 7, [&] { sent = http.ConnectToServer(); });
        if (!sent && http.ErrNumber() == 0) return Flow::LeaveLoop;
        if (http.ErrNumber() != 0) {
            pass[linkTest] = pass[imageTest] = false;
            code[linkTest] = http.ErrNumber() == 49 ? lookupFailed : notFetched;
            step(base + 8, [&] { logLine(GetWinsockErrorText(qint16(http.ErrNumber())), 2, true); });
            return Flow::Next;
        }

        // A connection that closes without the page (reset, cut short) ends the wait at once.
        step(base + 9, [&] { YieldUntil([&] { return http.GetComplete || !http.SocketOpen || gStopRequested; }, clsHTTPEngine::WaitLimit); });
        if (!http.GetComplete && !gStopRequested) {
            step(base + 10, [&] {
                logLine(line(QStringLiteral("Could not download web page at ") + http.URL(),
                             QStringLiteral("Could not download web page from ") + there),
                        4, false);
            });
            pass[linkTest] = pass[imageTest] = false;
            code[linkTest] = notFetched;
            return Flow::WriteBack;
        }
        if (gStopRequested) return Flow::LeaveLoop;

        // "Located ..." or "Could not locate ...", with the page's address or with the names.
        const auto finding = [&](int at, bool found, const QString& withURL, const QString& plain) {
            step(at, [&] {
                const QString what = gShowURL == 1 ? withURL + QStringLiteral(" at ") + http.URL()
                                                   : plain + QStringLiteral(" on ") + there;
                logLine((found ? QStringLiteral("Located ") : QStringLiteral("Could not locate ")) + what, 4, false);
            });
        };

        bool found = false;
        step(base + 11, [&] { found = FindLink(entries(http.AnchorListBox()), forms); });
        finding(base + 12, found, QStringLiteral("link ") + home, QStringLiteral("a link to ") + wanted);
        if (found)
            pass[linkTest] = true;
        else
            code[linkTest] = linkMissing;

        if (!imageRule || image.isEmpty()) {
            pass[imageTest] = true;
        } else {
            step(base + 13, [&] { found = FindImage(entries(http.ImageFileListBox()), image); });
            if (gStopRequested) return Flow::LeaveLoop;
            const QString reference = QStringLiteral("reference to image file ") + image;
            finding(base + 14, found, reference, reference);
            if (found)
                pass[imageTest] = true;
            else
                code[imageTest] = imageMissing;
        }
        step(base + 15, [&] { http.GetComplete = false; });
        return Flow::Next;
    };

    const auto writeBack = [&] {
        step(300, [&] { http.EndConnectToServer(); });
        if (pass[0] && pass[1] && pass[2] && pass[3]) {
            step(301, [&] {
                mTestLinks->Edit();
                mTestLinks->setValue(QStringLiteral("Status"), 2);
                mTestLinks->setValue(QStringLiteral("Results"), int(ResultPassed));
                mTestLinks->setValue(QStringLiteral("LastSuccessfulTest"), QDateTime::currentDateTime());
                mTestLinks->setValue(QStringLiteral("TestQueue"), false);
                mTestLinks->Update();
            });
        } else {
            step(302, [&] {
                const int sum = code[0] + code[1] + code[2] + code[3];
                mTestLinks->Edit();
                mTestLinks->setValue(QStringLiteral("Results"), sum);
                if (sum > 3 && mTestLinks->Value(QStringLiteral("Status")).toInt() == 2)
                    mTestLinks->setValue(QStringLiteral("Status"), 3);
                mTestLinks->setValue(QStringLiteral("TestQueue"), false);
                mTestLinks->Update();
            });
        }
    };

    // Without a connection the session says so and ends, before anything is written.
    const auto online = [&](int line) {
        bool connected = false;
        step(line, [&] { connected = IsInternetConnected(true); });
        if (connected) return true;
        step(line + 1, [&] { MsgBox(QStringLiteral("Could not establish a connected to the Internet."), vbExclamation); });
        step(line + 2, [&] { logLine(QStringLiteral("Could not establish a connection to the Internet.  Process aborted."), 1, true); });
        return false;
    };

    // One queued link, the current row of mTestLinks.
    const auto checkLink = [&]() -> Flow {
        QString rowSite;
        step(20, [&] { rowSite = text(mTestLinks, "SiteName"); });
        if (rowSite != currentSite) {
            step(21, [&] { currentSite = SiteID(rowSite); });
            step(22, [&] {
                http.HTTPPort = mHTTPPort;
                http.ProxyServer = mProxyServer;
            });
            step(23, [&] { logLine(QStringLiteral("Current site: ") + currentSite, 1, true); });
        }
        if (currentSite.isEmpty()) {
            const QString msg = QStringLiteral("Could not locate information for site ") + rowSite
                + QStringLiteral(".  Process aborted.");
            step(24, [&] { MsgBox(msg, vbExclamation); });
            step(25, [&] { logLine(msg, 2, true); });
            return Flow::LeaveLoop;
        }
        step(26, [&] {
            const qint32 id = mTestLinks->Value(QStringLiteral("ID")).toInt();
            IMainWindow* w = dynamic_cast<IMainWindow*>(mParent.data());
            if (!w) w = MainWindow();
            if (w) w->HighLightLink(currentSite, id);
        });
        if (!online(27))
            return Flow::EndSession;
        step(30, [&] {
            title = text(mTestLinks, "Title");
            linkHome = text(mTestLinks, "HomePage");
            linkPage = text(mTestLinks, "LinkPage");
            linkImage = text(mTestLinks, "ImageFile");
            linkIP = text(mTestLinks, "IPAddress");
        });
        for (int i = 0; i < 4; ++i) {
            pass[i] = false;
            code[i] = 0;
        }
        Flow f = checkPage(true);
        if (f != Flow::Next) return f;
        step(31, [&] { http.EndConnectToServer(); });
        f = checkPage(false);
        return f == Flow::Next ? Flow::WriteBack : f;
    };

    bool endedEarly = false;   // no stop line: the session ends at once
    try {
        step(1, [&] {
            if (gClearResultsLog == QLatin1String("Yes")) log().Clear();
        });
        step(2, [&] { logLine(QStringLiteral("BEGIN LINK TEST SESSION - ") + sessionStamp(), 0, false); });
        step(3, [&] {
            // The kept site view follows a reopened database and sees sites added since the last run.
            if (!mSiteTable || mSiteTableDB.lock() != gDB)
                openSiteTable();
            else
                mSiteTable->Requery();
        });
        step(4, [&] {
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
        step(5, [&] {
            http.setParentObject(mParent);
            http.setLocalFile(AppPath() + QStringLiteral("/$$$http.tmp"));
        });
        bool empty = false;
        step(6, [&] { empty = mTestLinks->RecordCount() == 0; });
        if (empty) {
            const QString msg = QStringLiteral("There are no links selected for testing.");
            step(7, [&] { logLine(msg, 1, true); });
            step(8, [&] { MsgBox(msg, vbInformation); });
            endedEarly = true;
        } else if (!online(14)) {
            // Checked before the queue's results are cleared too, so that an offline run changes no link.
            endedEarly = true;
        } else {
            step(9, [&] { ClearResults(); });
            step(10, [&] { mTestLinks->MoveFirst(); });
            currentSite.clear();
            for (;;) {
                bool done = false;
                step(11, [&] { done = mTestLinks->Eof() || gStopRequested; });
                if (done) break;
                const Flow f = checkLink();
                if (f == Flow::EndSession) {
                    endedEarly = true;
                    break;
                }
                if (f == Flow::LeaveLoop) break;
                writeBack();
                step(12, [&] { mTestLinks->MoveNext(); });
            }
            if (!endedEarly && gStopRequested)
                step(13, [&] { logLine(QStringLiteral("Stop button was pressed.  Process aborted."), 1, true); });
        }
    } catch (const Left&) {
        if (t.lastAction() == ErrorActionEndProgram) return false;
        ignoreErrors([&] { logLine(QStringLiteral("An error occurred while checking links."), 1, true); });
    }

    // The end of every session, also after an error.
    Trap end(kModule, QStringLiteral("CheckLinks"), true);
    end.step(40, [&] { http.EndConnectToServer(); });
    if (end.left()) return false;
    end.step(41, [&] { logLine(QStringLiteral("END LINK TEST SESSION - ") + sessionStamp(), 0, false); });
    if (end.left()) return false;
    end.step(42, [&] {
        if (gPlaySoundComplete == QLatin1String("Yes") && QFileInfo(gSoundComplete).isFile())
            PlayWaveSync(gSoundComplete);
    });
    return false;
}
