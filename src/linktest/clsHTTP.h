#pragma once
// One link test session over the test queue of the current site: for each queued link the
// partner's link page and my own link page are fetched and searched for the expected link and
// banner, and the link's Status, Results, LastSuccessfulTest and TestQueue are written back.
// The main window keeps one object for its lifetime and calls CheckLinks for each run.
#include "core/clsDAO.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class clsHTTPEngine;
class clsStatusLog;
class Database;
class Recordset;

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
