#pragma once
// One link test session over the test queue of the current site: for each queued link the
// partner's link page and my own link page are fetched and searched for the expected link and
// banner, and the link's Status, Results, LastSuccessfulTest and TestQueue are written back.
// The main window keeps one object for its lifetime and calls CheckLinks for each run.
#include "core/clsDAO.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class clsHTTPEngine;
class clsStatusLog;
class Database;
class Recordset;
class Trap;

class clsHTTP
{
public:
    // Failure flags that make up a link's Results; 1 when every test passed.
    enum TestResult : qint16 {
        ResultPassed = 1,
        ResultMyLinkMissing = 4,
        ResultMyImageMissing = 8,
        ResultRecipLinkMissing = 16,
        ResultRecipImageMissing = 32,
        ResultMyPageNotFound = 64,
        ResultRecipPageNotFound = 128,
        ResultRecipPageError = 256,
        ResultMyPageError = 512,
    };

    clsHTTP();
    ~clsHTTP();
    clsHTTP(const clsHTTP&) = delete;
    clsHTTP& operator=(const clsHTTP&) = delete;

    // The results box: also handed to the download engine.
    void setStatusLog(QPlainTextEdit* box);
    QPlainTextEdit* StatusLog() const { return mLogBox; }
    // The main window: it follows the run through HighLightLink.
    void setParent(QWidget* parent);
    QWidget* Parent() const { return mParent; }

    // Runs one session; always returns false.
    bool CheckLinks();

private:
    // How a session goes on after a step: on to the next step; straight to the link's
    // write-back with what is known so far; out of the queue through the stop line; out of the
    // queue at once, without the stop line; or the handler said to leave, and only the end of
    // the session is left to run.
    enum class Flow { Next, WriteBack, EndRun, EndSession, Leave };
    // The site whose links are tested and the queued link under test, with its four tests.
    struct Session {
        // The four test rules of the run's site, as they stood when the run began. The site tree
        // stays usable during a run, and a click in it rewrites the program-wide rules.
        bool rule[4] = {};
        QString currentSite;
        QString title, linkHome, linkPage, linkImage, linkIP;
        bool pass[4] = {};
        qint16 code[4] = {};
    };
    struct Page;
    void runSession(Trap& t, Session& s);
    bool openQueue(Trap& t);
    bool online(Trap& t, int line);
    Flow testLink(Trap& t, Session& s);
    Flow checkPage(Trap& t, Session& s, bool partner);
    Flow preparePage(Trap& t, const Page& p);
    Flow failWithoutAddress(Trap& t, Session& s, const Page& p);
    Flow fetchPage(Trap& t, Session& s, const Page& p, bool& arrived);
    Flow searchPage(Trap& t, Session& s, const Page& p, const QStringList& forms);
    bool writeBack(Trap& t, const Session& s);
    bool recorded(const Trap& t, const Session& s);
    void endSession();

    QString SiteID(const QString& siteName);
    clsHTTPEngine& engine();
    clsStatusLog& log();
    void openSiteTable();

    QPointer<QPlainTextEdit> mLogBox;
    QPointer<QWidget> mParent;
    std::unique_ptr<clsStatusLog> mStatusLog;
    std::unique_ptr<clsHTTPEngine> mHTTPEngine;
    clsDAO mDAO;
    std::shared_ptr<Recordset> mSiteTable;
    std::weak_ptr<Database> mSiteTableDB;   // the connection mSiteTable was opened on
    std::shared_ptr<Recordset> mTestLinks;
    QString mHomePage;
    QString mLinkPage;
    QString mImageFile;
    QString mIPAddress;
    qint16 mHTTPPort = 80;
    QString mProxyServer;
};
