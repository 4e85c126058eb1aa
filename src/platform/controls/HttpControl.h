#pragma once
// Fetches one page over HTTP(S) into a local file and lists its link targets and image
// sources. libcurl's multi interface does the transfer on the control's own thread, driven by
// the event loop (socket notifiers and a timer) while the program yields; a notification
// reaches the program while it yields, never inside the call that caused it (the connect's
// ServerActive and the request's early errors aside, as told below).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ListBox.h"

class HttpControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint16 Port READ Port WRITE setPort)
    Q_PROPERTY(QString ProxyServer READ ProxyServer WRITE setProxyServer)
    Q_PROPERTY(bool FollowRedirects READ FollowRedirects WRITE setFollowRedirects)
    Q_PROPERTY(QString URL READ URL WRITE setURL)
    Q_PROPERTY(QString RequestHeader READ RequestHeader WRITE setRequestHeader)
    Q_PROPERTY(QString LocalFile READ LocalFile WRITE setLocalFile)
    Q_PROPERTY(bool ExpandLinks READ ExpandLinks WRITE setExpandLinks)
    Q_PROPERTY(bool ParsePage READ ParsePage WRITE setParsePage)
    Q_PROPERTY(int ReplyWait READ ReplyWait WRITE setReplyWait)
    Q_PROPERTY(int ConnectLimit READ ConnectLimit WRITE setConnectLimit)
    Q_PROPERTY(QString HostName READ HostName)

public:
    static constexpr qint64 MaxPageBytes = 10 * 1024 * 1024;
    static constexpr int MaxRedirects = 10;
    // Entries shown per list box: far above any real links page, low enough that a page made of
    // nothing but links cannot fill the program's memory with list items. The lists themselves
    // (Anchors, Images) hold every entry of the page, and the link test searches those.
    static constexpr qsizetype MaxListEntries = 100000;

    explicit HttpControl(QObject* parent = nullptr);
    ~HttpControl() override;

    // The list boxes that receive the page's link targets and image sources.
    void setAnchorList(ListBox* list) { m_anchorList = list; }
    void setImageFileList(ListBox* list) { m_imageList = list; }

    // The port of http addresses that name none; with a proxy, the proxy's port.
    qint16 Port() const { return m_port; }
    void setPort(qint16 port) { m_port = port; }
    QString ProxyServer() const { return m_proxy; }
    void setProxyServer(const QString& proxy) { m_proxy = proxy; }
    // Follow redirects (at most MaxRedirects) to the final page.
    bool FollowRedirects() const { return m_follow; }
    void setFollowRedirects(bool on) { m_follow = on; }
    QString URL() const { return m_url; }
    void setURL(const QString& url);
    // The request's header lines, sent exactly as given (lines end with CR LF).
    QString RequestHeader() const { return m_header; }
    void setRequestHeader(const QString& header) { m_header = header; }
    // The file each page is written to, opened for each page: whatever became of it since the last
    // page (deleted, replaced, renamed by another program), the page goes to the file that has the
    // name when it arrives.
    QString LocalFile() const { return m_localFile; }
    void setLocalFile(const QString& path) { m_localFile = path; }
    // Make the listed targets absolute against the final page address.
    bool ExpandLinks() const { return m_expand; }
    void setExpandLinks(bool on) { m_expand = on; }
    // Fill the two lists from the page when it has arrived.
    bool ParsePage() const { return m_parse; }
    void setParsePage(bool on) { m_parse = on; }
    // How long Request() waits for the reply's status and headers, in milliseconds. A server that
    // has not begun to answer by then is left to the caller's own wait for the page: the transfer
    // goes on, and how it ends is told as usual.
    int ReplyWait() const { return m_replyWait; }
    void setReplyWait(int ms) { m_replyWait = ms; }
    // How long a connect (the secure handshake included) may take before the page fails as timed
    // out, in milliseconds; taken when the next connect starts. Tests shorten it; the program
    // never does.
    int ConnectLimit() const { return m_connectLimit; }
    void setConnectLimit(int ms) { m_connectLimit = ms; }
    // The host of the current URL.
    QString HostName() const { return m_hostName; }

    // The lists of the page last received, every entry (also when no list boxes are set); empty
    // from the next Connect until its page has arrived.
    QStringList Anchors() const { return m_anchors; }
    QStringList Images() const { return m_images; }

    // Opens the connection (TLS for https), yielding meanwhile. Returns 1 after ServerActive
    // has been delivered; 0 after Error(n) has been delivered. The GET goes out as soon as the
    // connection is up, so that the reply is on its way while the program handles the connect.
    qint16 Connect();
    // Asks for the reply and returns once its status and headers are in (an error status or a
    // failed transfer has then been notified), or after ReplyWait. The body arrives in the
    // background and ends with GetComplete, SocketClosed and ServerInactive.
    void Request();
    // Drops the connection; SocketClosed and ServerInactive follow while the program yields.
    void Close();

    // Link targets and image sources of a page (see PageLinks.h), in document order, made absolute
    // against the page's base (DocumentBase: its <base href>, else base) when base is valid; the
    // page's bytes are read in the encoding a browser would pick, given the reply's Content-Type.
    // A set stop ends the reading early: false then.
    static bool ParseLinks(const QByteArray& page, const QString& base, QStringList& anchors, QStringList& images,
                           const std::atomic<bool>* stop = nullptr, const QByteArray& contentType = QByteArray());
    // The address a page's targets are made absolute against: the href of its first <base> that
    // has one (baseHref, as ScanPageLinks gives it), itself read against the page's address; the
    // page's address when there is none, when it is no valid URL, or when it is a data: or
    // javascript: URL. Empty (links kept as written) when address is empty.
    static QString DocumentBase(const QString& address, const std::optional<std::string>& baseHref);

signals:
    void ServerActive();
    void ServerInactive();
    void GetComplete();
    void SocketClosed();
    void Error(qint16 number);

public:
    struct Transfer;
    struct Outcome;
    struct Driver;
    struct Listing;
    struct RequestLines;

private:
    enum class Phase { Idle, Connecting, Connected, Requested };
    void onConnected(quint64 id);
    void onHeaders(quint64 id, long status);
    void onFinished(quint64 id, const std::shared_ptr<Outcome>& outcome);
    void deliverFinish();
    void endTransfer();
    // Makes a large page's lists on a worker thread; onFinished follows on this thread.
    void listInBackground(quint64 id, QByteArray page, QString base, QByteArray contentType,
                          std::shared_ptr<Outcome> outcome);
    // Stops and joins the worker of the last listing, if any.
    void endListing();

    QPointer<ListBox> m_anchorList;
    QPointer<ListBox> m_imageList;
    qint16 m_port = 0;
    QString m_proxy;
    bool m_follow = true;
    QString m_url;
    QUrl m_parsedUrl{QStringLiteral("http://")};   // m_url read as an address, once per address
    QString m_hostName;
    QString m_header;
    QString m_localFile;
    bool m_expand = true;
    bool m_parse = true;
    int m_replyWait = 60000;
    int m_connectLimit = 60000;
    QStringList m_anchors;
    QStringList m_images;

    Phase m_phase = Phase::Idle;
    std::unique_ptr<Driver> m_driver;
    std::shared_ptr<Transfer> m_transfer;
    quint64 m_lastId = 0;
    bool m_headersIn = false;
    bool m_inRequest = false;
    std::shared_ptr<Outcome> m_deferred;
    // What the transfer told before Request() was called: the request goes out as soon as the
    // connection is up, but its reply is told only once the program has asked for it.
    long m_heldStatus = 0;
    std::shared_ptr<Outcome> m_heldOutcome;
    std::shared_ptr<Listing> m_listing;
    QTimer m_stopWatch;
};
