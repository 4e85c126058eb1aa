#include "platform/controls/HttpControl.h"

#include "platform/controls/PageLinks.h"
#include "platform/controls/SocketErrorMapping.h"
#include "platform/controls/StopRequest.h"
#include "platform/controls/YieldUntil.h"

#include <QFile>
#include <QListWidget>
#include <QUrl>
#include <condition_variable>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// No reply byte for this long ends the transfer as timed out.
constexpr auto kStallLimit = 60s;
// curl gives up on a connect after this long; the waits below leave room for it.
constexpr long kConnectTimeoutSeconds = 60;
constexpr auto kCallSafetyLimit = 120s;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString withScheme(const QString& url)
{
    const QString u = url.trimmed();
    return u.contains(QLatin1String("://")) ? u : QStringLiteral("http://") + u;
}

// Makes a page's targets absolute exactly as QUrl::resolved does, but for the plain relative
// paths that make up most pages ("page.html", "/img/logo.gif") without QUrl's cost per entry.
class Resolver
{
public:
    explicit Resolver(const QString& base) : m_base(base)
    {
        m_on = m_base.isValid() && !base.isEmpty();
        if (!m_on) return;
        const QString inFolder = m_base.resolved(QUrl(QStringLiteral("x"))).toString();
        const QString atRoot = m_base.resolved(QUrl(QStringLiteral("/x"))).toString();
        m_short = inFolder.endsWith(QLatin1String("/x")) && atRoot.endsWith(QLatin1String("/x"));
        m_folder = inFolder.chopped(1);
        m_root = atRoot.chopped(1);
    }

    QString operator()(const QString& v) const
    {
        if (!m_on) return v;
        if (m_short && plain(v)) return v.startsWith(QLatin1Char('/')) ? m_root + v.mid(1) : m_folder + v;
        return m_base.resolved(QUrl(v)).toString();
    }

private:
    // Letters, digits, "-", "_", ".", "~" and "/" only, no "." or ".." segment, not "//host".
    static bool plain(const QString& v)
    {
        if (v.isEmpty() || v.startsWith(QLatin1String("//"))) return false;
        qsizetype segmentStart = 0;
        for (qsizetype k = 0; k <= v.size(); ++k) {
            const char16_t c = k < v.size() ? v.at(k).unicode() : u'/';
            if (c == u'/') {
                const QStringView segment = QStringView(v).mid(segmentStart, k - segmentStart);
                if (segment == u"." || segment == u"..") return false;
                segmentStart = k + 1;
            } else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
                         || c == u'_' || c == u'.' || c == u'~')) {
                return false;
            }
        }
        return true;
    }

    QUrl m_base;
    bool m_on = false;
    bool m_short = false;
    QString m_folder;   // the base's folder, ending in "/"
    QString m_root;     // scheme and host with "/"
};

bool headerNamed(const QByteArray& line, const char* name)
{
    const QByteArray n(name);
    return line.size() > n.size() && line.at(n.size()) == ':' && line.left(n.size()).compare(n, Qt::CaseInsensitive) == 0;
}
}

struct HttpControl::Outcome
{
    CURLcode code = CURLE_OK;
    long osErrno = 0;
    bool aborted = false;
    bool stalled = false;
    bool truncated = false;
    bool writeFailed = false;
    bool httpError = false;
    bool errorReported = false;
    QString effectiveUrl;
    QStringList anchors;
    QStringList images;

    bool fetched() const { return !aborted && !httpError && (code == CURLE_OK || truncated); }
    qint16 errorNumber() const
    {
        if (aborted || httpError) return 0;
        if (truncated) return SocketErr::MessageTooLong;
        if (writeFailed) return SocketErr::FileError;
        if (stalled) return SocketErr::TimedOut;
        return socketErrorFromCurl(code, osErrno);
    }
};

// Everything the worker thread touches. The UI side only writes the gate and the abort flag.
struct HttpControl::Transfer
{
    HttpControl* owner = nullptr;
    // Settings, copied when the connect starts.
    QByteArray url;
    QByteArray proxy;
    long proxyPort = 0;
    bool follow = true;
    bool parse = true;
    bool expand = true;
    QList<QByteArray> headerLines;
    QString localFile;

    // The request waits at this gate until Request() or Close().
    enum class Gate { Waiting, Go, Abort };
    std::mutex mutex;
    std::condition_variable cv;
    Gate gate = Gate::Waiting;
    std::atomic<bool> abort{false};
    // The socket in use, so that an abort can wake curl at once instead of at its next progress call.
    std::mutex socketMutex;
    curl_socket_t socket = CURL_SOCKET_BAD;

    // Worker-only state.
    CURL* easy = nullptr;
    int out = -1;
    bool outIsFile = false;   // a regular file, cut to its new length at the end
    bool connected = false;
    bool requestSent = false;
    long blockStatus = 0;
    bool blockHasLocation = false;
    qint64 written = 0;
    QByteArray page;   // what was written, parsed from memory once the transfer ends
    curl_off_t lastReceived = -1;
    Clock::time_point lastActivity;
    Outcome result;

    // Ends the transfer as soon as possible, whatever it waits for (connect, reply or body).
    void cut()
    {
        abort = true;
        open(Gate::Abort);
        std::lock_guard lock(socketMutex);
        if (socket != CURL_SOCKET_BAD) ::shutdown(socket, SHUT_RDWR);
    }

    static curl_socket_t onOpenSocket(void* ud, curlsocktype, curl_sockaddr* a)
    {
        auto* t = static_cast<Transfer*>(ud);
        std::lock_guard lock(t->socketMutex);
        if (t->abort) return CURL_SOCKET_BAD;
        t->socket = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
        return t->socket;
    }

    static int onCloseSocket(void* ud, curl_socket_t s)
    {
        auto* t = static_cast<Transfer*>(ud);
        std::lock_guard lock(t->socketMutex);
        if (t->socket == s) t->socket = CURL_SOCKET_BAD;
        return ::close(s);
    }

    void open(Gate g)
    {
        {
            std::lock_guard lock(mutex);
            gate = g;
        }
        cv.notify_all();
    }

    template <typename F>
    void post(F&& f)
    {
        QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
    }

    static int onPrereq(void* ud, char*, char*, int, int)
    {
        auto* t = static_cast<Transfer*>(ud);
        if (t->requestSent) return t->abort ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;   // a redirect
        t->connected = true;
        HttpControl* owner = t->owner;
        t->post([owner, t] { owner->onConnected(t); });
        std::unique_lock lock(t->mutex);
        t->cv.wait(lock, [t] { return t->gate != Gate::Waiting; });
        if (t->gate == Gate::Abort) return CURL_PREREQFUNC_ABORT;
        lock.unlock();
        // Cutting a file to nothing and writing it again makes the file system flush it to disk
        // when it is closed, about a millisecond a page. The page is written over the previous
        // one instead, and the file is cut to the new page's length when the transfer ends, so
        // that a failed fetch still never leaves the previous page to be read.
        t->out = ::open(QFile::encodeName(t->localFile).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        struct stat st{};
        if (t->out < 0 || ::fstat(t->out, &st) != 0) {
            t->result.writeFailed = true;
            return CURL_PREREQFUNC_ABORT;
        }
        t->outIsFile = S_ISREG(st.st_mode);
        t->requestSent = true;
        t->lastActivity = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* ud)
    {
        auto* t = static_cast<Transfer*>(ud);
        const size_t len = size * count;
        const QByteArray line = QByteArray(data, qsizetype(len)).trimmed();
        if (line.startsWith("HTTP/")) {
            const QList<QByteArray> parts = line.split(' ');
            t->blockStatus = parts.size() > 1 ? parts.at(1).toLong() : 0;
            t->blockHasLocation = false;
        } else if (headerNamed(line, "Location")) {
            t->blockHasLocation = true;
        } else if (line.isEmpty()) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            // A proxy's reply to CONNECT does not change the response code: not the page's reply.
            if (status != t->blockStatus || status < 200) return len;
            // A redirect that curl is about to follow.
            if (status >= 300 && status < 400 && t->blockHasLocation && t->follow) return len;
            HttpControl* owner = t->owner;
            t->post([owner, t, status] { owner->onHeaders(t, status); });
            if (status >= 400) {
                // An error page must not pass for the page asked for: keep none of it.
                t->result.httpError = true;
                return 0;
            }
        }
        return len;
    }

    static size_t onWrite(char* data, size_t size, size_t count, void* ud)
    {
        auto* t = static_cast<Transfer*>(ud);
        const size_t len = size * count;
        if (t->abort || t->out < 0) return 0;
        const size_t room = size_t(MaxPageBytes - t->written);
        const size_t take = std::min(len, room);
        if (!t->writeOut(data, take)) {
            t->result.writeFailed = true;
            return 0;
        }
        t->written += qint64(take);
        if (t->parse) t->page.append(data, qsizetype(take));
        if (take < len) {
            t->result.truncated = true;
            return 0;
        }
        return len;
    }

    bool writeOut(const char* data, size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(out, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            n -= size_t(w);
        }
        return true;
    }

    // Cuts the file to what this transfer wrote, and closes it.
    bool closeOut()
    {
        bool ok = !outIsFile || ::ftruncate(out, off_t(written)) == 0;
        ok = ::close(out) == 0 && ok;
        out = -1;
        return ok;
    }

    static int onProgress(void* ud, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<Transfer*>(ud);
        if (t->abort) return 1;
        if (!t->requestSent) return 0;
        const auto now = Clock::now();
        if (received != t->lastReceived) {
            t->lastReceived = received;
            t->lastActivity = now;
        } else if (now - t->lastActivity > kStallLimit) {
            t->result.stalled = true;
            return 1;
        }
        return 0;
    }

    void run()
    {
        easy = curl_easy_init();
        curl_slist* headers = nullptr;
        bool hasAccept = false, hasEncoding = false, hasHost = false;
        for (const QByteArray& h : headerLines) {
            hasAccept = hasAccept || headerNamed(h, "Accept");
            hasEncoding = hasEncoding || headerNamed(h, "Accept-Encoding");
            hasHost = hasHost || headerNamed(h, "Host");
        }
        // curl writes a Host line of its own first; cleared, the caller's Host keeps its place in
        // the block. curl still writes its own after a redirect to another host.
        if (hasHost) headers = curl_slist_append(headers, "Host:");
        for (const QByteArray& h : headerLines) headers = curl_slist_append(headers, h.constData());
        // curl adds these two of its own when the caller's block has none; the block goes out as given.
        if (!hasAccept) headers = curl_slist_append(headers, "Accept:");
        if (!hasEncoding) headers = curl_slist_append(headers, "Accept-Encoding:");

        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");   // decode gzip and deflate replies
        // An empty proxy also keeps curl from taking one from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        if (!proxy.isEmpty() && proxyPort > 0) curl_easy_setopt(easy, CURLOPT_PROXYPORT, proxyPort);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(MaxRedirects));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onPrereq);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::onCloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);

        result.code = curl_easy_perform(easy);
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &result.osErrno);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        result.effectiveUrl = QString::fromUtf8(effective);
        result.aborted = abort;
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        easy = nullptr;
        if (out >= 0 && !closeOut()) result.writeFailed = true;

        if (result.fetched() && parse) {
            ParseLinks(page, expand ? result.effectiveUrl : QString(), result.anchors, result.images, &abort);
            result.aborted = abort;   // a stop during the parse
        }
        page = QByteArray();
        auto outcome = std::make_shared<Outcome>(std::move(result));
        HttpControl* o = owner;
        Transfer* self = this;
        post([o, self, outcome] { o->onFinished(self, outcome); });
    }
};

HttpControl::HttpControl(QObject* parent) : QObject(parent)
{
    initCurlOnce();
}

HttpControl::~HttpControl()
{
    if (m_transfer) m_transfer->cut();
    {
        std::lock_guard lock(m_workMutex);
        m_quit = true;
        m_queued.reset();
    }
    m_workCv.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

// A thread per page cost a thread start and its teardown on every fetch; one worker serves them
// all, one after the other.
void HttpControl::workLoop()
{
    std::unique_lock lock(m_workMutex);
    for (;;) {
        m_workCv.wait(lock, [this] { return m_quit || m_queued; });
        if (m_quit) return;
        const std::shared_ptr<Transfer> t = std::move(m_queued);
        m_queued.reset();
        m_running = t.get();
        lock.unlock();
        t->run();
        lock.lock();
        m_running = nullptr;
        m_workCv.notify_all();
    }
}

void HttpControl::startTransfer(const std::shared_ptr<Transfer>& t)
{
    {
        std::lock_guard lock(m_workMutex);
        m_queued = t;
    }
    m_workCv.notify_all();
    if (!m_worker.joinable()) m_worker = std::thread([this] { workLoop(); });
}

void HttpControl::setURL(const QString& url)
{
    m_url = url;
    m_hostName = QUrl(withScheme(url)).host();
}

qint16 HttpControl::Connect()
{
    if (m_transfer) {
        // The previous page's close notifications come first.
        Close();
        if (!YieldUntil([this] { return !m_transfer || StopRequested(); }, kCallSafetyLimit) || m_transfer)
            endTransfer();
    }
    auto t = std::make_shared<Transfer>();
    t->owner = this;
    QUrl start(withScheme(m_url));
    // A 16-bit setting holds ports above 32767 as negative numbers: its bits are the port.
    const quint16 port = quint16(m_port);
    if (m_proxy.trimmed().isEmpty()) {
        if (start.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && start.port() == -1
            && port > 0)
            start.setPort(port);
    } else {
        t->proxy = m_proxy.trimmed().toUtf8();
        t->proxyPort = port;
    }
    t->url = start.toEncoded();
    t->follow = m_follow;
    t->parse = m_parse;
    t->expand = m_expand;
    t->localFile = m_localFile;
    for (const QString& line : m_header.split(QLatin1Char('\n'))) {
        const QByteArray h = line.trimmed().toUtf8();
        if (!h.isEmpty()) t->headerLines.append(h);
    }

    m_transfer = t;
    m_phase = Phase::Connecting;
    m_headersIn = false;
    m_deferred.reset();
    startTransfer(t);
    if (!YieldUntil([this] { return m_phase != Phase::Connecting || StopRequested(); }, kCallSafetyLimit)) {
        Close();
        emit Error(SocketErr::TimedOut);
        return 0;
    }
    if (m_phase == Phase::Connecting) {
        // Stopped: given up without an error. What is left of the transfer ends with the usual
        // close notifications, never with a late ServerActive.
        Close();
        m_phase = Phase::Requested;
        return 0;
    }
    return m_phase == Phase::Idle ? 0 : 1;
}

void HttpControl::Request()
{
    if (!m_transfer || m_phase != Phase::Connected) {
        emit Error(SocketErr::NotConnected);
        return;
    }
    m_phase = Phase::Requested;
    m_transfer->open(Transfer::Gate::Go);
    m_inRequest = true;
    const bool answered =
        YieldUntil([this] { return m_headersIn || m_deferred || !m_transfer || StopRequested(); }, kCallSafetyLimit);
    m_inRequest = false;
    if (answered && !m_headersIn && !m_deferred && m_transfer) {
        // Stopped before the server answered: the transfer is given up; the close follows as usual.
        Close();
    } else if (!answered) {
        Close();
        emit Error(SocketErr::TimedOut);
    }
    // The close (and GetComplete) are told after this call has returned.
    if (m_deferred) QMetaObject::invokeMethod(this, &HttpControl::deliverFinish, Qt::QueuedConnection);
}

void HttpControl::Close()
{
    if (m_transfer) m_transfer->cut();
}

void HttpControl::onConnected(Transfer* t)
{
    if (t != m_transfer.get() || m_phase != Phase::Connecting) return;
    m_phase = Phase::Connected;
    emit ServerActive();
}

void HttpControl::onHeaders(Transfer* t, long status)
{
    if (t != m_transfer.get()) return;
    m_headersIn = true;
    if (status >= 400) emit Error(qint16(status));
}

void HttpControl::onFinished(Transfer* t, const std::shared_ptr<Outcome>& outcome)
{
    if (t != m_transfer.get()) return;
    if (m_phase == Phase::Connecting) {
        // The connection never came up: the error is all there is to tell.
        endTransfer();
        m_phase = Phase::Idle;
        if (const qint16 n = outcome->errorNumber()) emit Error(n);
        return;
    }
    m_deferred = outcome;
    if (!m_inRequest) {
        deliverFinish();
    } else if (const qint16 n = outcome->errorNumber(); n && !outcome->fetched()) {
        // A failure must be known before Request() returns.
        outcome->errorReported = true;
        emit Error(n);
    }
}

void HttpControl::deliverFinish()
{
    const std::shared_ptr<Outcome> o = std::move(m_deferred);
    m_deferred.reset();
    if (!o) return;
    endTransfer();
    m_phase = Phase::Idle;
    if (const qint16 n = o->errorNumber(); n && !o->errorReported) emit Error(n);
    if (o->fetched()) {
        m_anchors = o->anchors;
        m_images = o->images;
        if (m_anchorList) m_anchorList->addItems(m_anchors);
        if (m_imageList) m_imageList->addItems(m_images);
        emit GetComplete();
    }
    emit SocketClosed();
    emit ServerInactive();
}

void HttpControl::endTransfer()
{
    if (!m_transfer) return;
    m_transfer->cut();
    // Cut, the transfer ends at once; the worker is then free for the next one.
    std::unique_lock lock(m_workMutex);
    if (m_queued == m_transfer) m_queued.reset();
    m_workCv.wait(lock, [this] { return m_running != m_transfer.get(); });
    lock.unlock();
    m_transfer.reset();
}

void HttpControl::ParseLinks(const QByteArray& html, const QString& base, QStringList& anchors, QStringList& images,
                             const std::atomic<bool>* stop)
{
    anchors.clear();
    images.clear();
    const Resolver absolute(base);
    ScanPageLinks(
        html.constData(), std::size_t(html.size()),
        [&](bool image, std::string&& value) {
            QStringList& list = image ? images : anchors;
            if (list.size() >= MaxListEntries) return;
            const QString v = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
            list.append(absolute(v));
        },
        stop);
}
