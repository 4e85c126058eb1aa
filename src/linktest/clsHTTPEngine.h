#pragma once
// Fetches one web page per call through the HTTP component of its own hidden control host.
// The host relays the component's notifications by writing this object's properties by name
// (HTTPServerActive, GetComplete, SocketOpen, ErrNumber); callers poll them.
//
// Use: set Parent, HTTPPort, ProxyServer, LocalFile (and StatusLog); then for each page clear
// the two lists, set URL, call ConnectToServer(), wait for GetComplete when ErrNumber is 0 and
// the result true, read the lists, reset GetComplete and call EndConnectToServer().
#include <QElapsedTimer>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class clsStatusLog;
class frmResources;
class ListBox;

class clsHTTPEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool HTTPServerActive MEMBER HTTPServerActive)
    Q_PROPERTY(bool GetComplete MEMBER GetComplete)
    Q_PROPERTY(bool SocketOpen MEMBER SocketOpen)
    Q_PROPERTY(qint32 ErrNumber READ ErrNumber WRITE setErrNumber)

public:
    // How long a wait for a server or a page lasts. Tests shorten it; the program never does.
    static inline std::chrono::milliseconds WaitLimit{60000};
    // What is left of the wait for the page last requested. It runs from the moment the request
    // went out: the time the component spent waiting for the reply's head counts.
    std::chrono::milliseconds PageWaitLeft() const;

    clsHTTPEngine();
    ~clsHTTPEngine() override;

    QString HostName;          // the component's host name after the last connect
    QString ProxyServer;
    qint16 HTTPPort = 0;
    bool SocketOpen = false;
    bool HTTPServerActive = false;
    bool GetComplete = false;
    // The link targets and image sources of the last page (lists of the host).
    ListBox* AnchorListBox() const;
    ListBox* ImageFileListBox() const;
    // Every link target and image source of the last page: the list boxes show at most
    // HttpControl::MaxListEntries of each, the searches read these.
    QStringList LinkTargets() const;
    QStringList ImageSources() const;

    void setStatusLog(QPlainTextEdit* box);
    QPlainTextEdit* StatusLog() const { return mLogBox; }
    // 0, 501 (no server within the wait, or stopped), 999 (as 501, no time passed) or the
    // number the component reported.
    qint32 ErrNumber() const { return mErrNumber; }
    void setErrNumber(qint32 n) { mErrNumber = n; }
    QString URL() const { return mURL; }
    void setURL(const QString& url) { mURL = url; }
    // Never empty: an empty assignment stands for "$$$http.tmp" in the program folder.
    QString LocalFile() const;
    void setLocalFile(const QString& path) { mLocalFile = path; }
    QObject* Parent() const { return mParent; }
    // Not an owner: the window or run that this engine reports to.
    void setParentObject(QObject* parent) { mParent = parent; }

    // Configures the component, connects, waits for the server and sends the request.
    // True when the request went out; look at ErrNumber first.
    bool ConnectToServer(bool bExpandLinks = true);
    void EndConnectToServer();

private:
    QPointer<frmResources> mHost;
    std::unique_ptr<clsStatusLog> mStatusLog;
    QPointer<QPlainTextEdit> mLogBox;
    QString mURL;
    QString mLocalFile;
    qint32 mErrNumber = 0;
    QPointer<QObject> mParent;
    QElapsedTimer mRequested;
};
