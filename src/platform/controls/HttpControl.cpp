#include "platform/controls/HttpControl.h"

#include "platform/controls/PageEncoding.h"
#include "platform/controls/PageLinks.h"
#include "platform/controls/SocketErrorMapping.h"
#include "platform/controls/StopRequest.h"
#include "platform/controls/WebUrl.h"
#include "platform/controls/YieldUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string_view>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {
// A reply that stops coming ends the transfer after this long: later than the program's own
// 60-second waits for a page, which decide first.
constexpr long kStallLimitSeconds = 90;
// The waits below leave room for curl's connect limit (the control's ConnectLimit, a minute).
constexpr auto kCallSafetyLimit = 120s;
// Pages up to this size are read on the program's thread, in well under a millisecond; larger
// ones on a thread of their own, so that the program keeps answering (Stop among all) meanwhile.
constexpr qsizetype kListHereBytes = 256 * 1024;
// curl's receive buffer: below the size at which the allocator maps fresh memory for each transfer.
constexpr long kReceiveBufferBytes = 64 * 1024;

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

using Resolver = WebUrl::Resolver;

bool headerNamed(QByteArrayView line, QByteArrayView name)
{
    return line.size() > name.size() && line.at(name.size()) == ':'
           && line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// The status of a status line ("HTTP/1.1 200 OK"): its second space-separated field, 0 when
// that is missing or no number.
long statusOf(QByteArrayView line)
{
    const qsizetype from = line.indexOf(' ');
    if (from < 0) return 0;
    QByteArrayView field = line.sliced(from + 1);
    if (const qsizetype end = field.indexOf(' '); end >= 0) field = field.first(end);
    return field.toLong();
}
}

// The request's header block as curl takes it, made for each transfer and kept by it until its
// handle is reset.
struct HttpControl::RequestLines
{
    curl_slist* list = nullptr;

    explicit RequestLines(const QString& header)
    {
        QList<QByteArray> lines;
        bool hasAccept = false, hasEncoding = false, hasHost = false;
        for (const QString& line : header.split(QLatin1Char('\n'))) {
            const QByteArray h = line.trimmed().toUtf8();
            if (h.isEmpty()) continue;
            hasAccept = hasAccept || headerNamed(h, "Accept");
            hasEncoding = hasEncoding || headerNamed(h, "Accept-Encoding");
            hasHost = hasHost || headerNamed(h, "Host");
            lines.append(h);
        }
        // curl writes a Host line of its own first; cleared, the caller's Host keeps its place in
        // the block. curl still writes its own after a redirect to another host.
        if (hasHost) append("Host:");
        for (const QByteArray& h : lines) append(h.constData());
        // curl adds these two of its own when the caller's block has none; the block goes out as given.
        if (!hasAccept) append("Accept:");
        if (!hasEncoding) append("Accept-Encoding:");
    }
    ~RequestLines() { curl_slist_free_all(list); }
    RequestLines(const RequestLines&) = delete;
    RequestLines& operator=(const RequestLines&) = delete;

    void append(const char* line)
    {
        curl_slist* longer = curl_slist_append(list, line);
        if (longer) list = longer;
    }
};

struct HttpControl::Outcome
{
    CURLcode code = CURLE_OK;
    long osErrno = 0;
    bool aborted = false;
    bool truncated = false;
    bool writeFailed = false;
    bool httpError = false;
    bool errorReported = false;
    QString effectiveUrl;
    QStringList anchors;
    QStringList images;

    // A page that could not be put into its local file is not taken for received.
    bool fetched() const { return !aborted && !httpError && !writeFailed && (code == CURLE_OK || truncated); }
    qint16 errorNumber() const
    {
        if (aborted || httpError) return 0;
        if (truncated) return SocketErr::MessageTooLong;
        if (writeFailed) return SocketErr::FileError;
        return socketErrorFromCurl(code, osErrno);
    }
};

// One page's transfer. Everything runs on the control's thread: curl calls back from inside
// the driver's socket and timer handling, and the callbacks only record and post.
struct HttpControl::Transfer
{
    HttpControl* owner = nullptr;
    quint64 id = 0;
    // Settings, copied when the connect starts.
    QByteArray url;
    QByteArray proxy;
    long proxyPort = 0;
    bool follow = true;
    bool parse = true;
    bool expand = true;
    long connectLimit = 0;   // ms
    std::shared_ptr<const RequestLines> request;
    QString localFile;

    CURL* easy = nullptr;
    bool finished = false;
    int out = -1;
    bool outIsFile = false;   // a regular file, cut to its new length at the end
    qint64 oldLength = 0;     // its length when the page began: what the new page is written over
    bool requestSent = false;
    long blockStatus = 0;
    bool blockHasLocation = false;
    // The block's Content-Type fields, joined with commas as one field (a reply may send it twice).
    QByteArray blockContentType;
    qint64 written = 0;   // bytes of the page received, whether in the file yet or not
    // The page as received, parsed from memory once the transfer ends. When it is kept, the file
    // gets it in one write at the end rather than a write per piece the socket gave.
    QByteArray page;
    Outcome result;

    ~Transfer() { release(); }

    // Tells the control: at the end of the driver's handling of curl when inside it, otherwise
    // as a queued call.
    void post(std::function<void()> f);

    // Called when the connection is up, just before the request goes out (and again before each
    // redirect's request).
    static int onPrereq(void* ud, char*, char*, int, int)
    {
        auto* t = static_cast<Transfer*>(ud);
        if (t->requestSent) return CURL_PREREQFUNC_OK;   // a redirect
        HttpControl* owner = t->owner;
        const quint64 id = t->id;
        t->post([owner, id] { owner->onConnected(id); });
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
        t->oldLength = qint64(st.st_size);
        t->requestSent = true;
        return CURL_PREREQFUNC_OK;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* ud)
    {
        auto* t = static_cast<Transfer*>(ud);
        const size_t len = size * count;
        const QByteArrayView line = QByteArrayView(data, qsizetype(len)).trimmed();
        if (line.startsWith("HTTP/")) {
            t->blockStatus = statusOf(line);
            t->blockHasLocation = false;
            t->blockContentType.clear();
        } else if (headerNamed(line, "Location")) {
            t->blockHasLocation = true;
        } else if (headerNamed(line, "Content-Type")) {
            if (!t->blockContentType.isEmpty()) t->blockContentType += ", ";
            t->blockContentType.append(line.sliced(sizeof "Content-Type").trimmed());
        } else if (line.isEmpty()) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            // A proxy's reply to CONNECT does not change the response code: not the page's reply.
            if (status != t->blockStatus || status < 200) return len;
            // A redirect that curl is about to follow.
            if (status >= 300 && status < 400 && t->blockHasLocation && t->follow) return len;
            HttpControl* owner = t->owner;
            const quint64 id = t->id;
            t->post([owner, id, status] { owner->onHeaders(id, status); });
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
        if (t->out < 0) return 0;
        const size_t room = size_t(MaxPageBytes - t->written);
        const size_t take = std::min(len, room);
        if (t->parse) {
            if (t->page.isEmpty()) t->reservePage();
            t->page.append(data, qsizetype(take));
        } else if (!t->writeOut(data, take)) {
            t->result.writeFailed = true;
            return 0;
        }
        t->written += qint64(take);
        if (take < len) {
            t->result.truncated = true;
            return 0;
        }
        return len;
    }

    // Opened for this page, the file is written from its start.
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

    // Room for the whole page when the reply says how long it is (within the size limit), so
    // that it is not copied again as it grows.
    void reservePage()
    {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) page.reserve(qsizetype(std::min<curl_off_t>(length, MaxPageBytes)));
    }

    // Puts what this transfer received into the file, cuts the file to it, and closes it. A file
    // that could not take the page is cut to nothing: never a mix of this page and the last. A
    // file that was no longer than the new page already ends where the page does, unless a write
    // failed part way (it may have left bytes past what was counted).
    bool closeOut()
    {
        const bool wrote = !parse || writeOut(page.constData(), size_t(page.size()));
        const bool cut = outIsFile && (oldLength > written || result.writeFailed);
        bool ok = wrote && (!cut || ::ftruncate(out, off_t(written)) == 0);
        if (!wrote && outIsFile) ok = ::ftruncate(out, 0) == 0 && ok;
        return ::close(std::exchange(out, -1)) == 0 && ok;
    }

    // The handle is the control's own, kept from page to page: set afresh for each transfer and
    // reset when it ends, so that nothing of one page's settings reaches the next.
    void setUp(CURL* handle)
    {
        easy = handle;

        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request ? request->list : nullptr);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");   // decode gzip and deflate replies
        // An empty proxy also keeps curl from taking one from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        if (!proxy.isEmpty() && proxyPort > 0) curl_easy_setopt(easy, CURLOPT_PROXYPORT, proxyPort);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(MaxRedirects));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectLimit);
        // No reply byte for this long ends the transfer as timed out.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallLimitSeconds);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A links page of the usual size comes in one or two reads rather than four or more,
        // each with its own check of the socket and its own call into this control.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        // Every page on a connection of its own, as a fresh handle would have it: no connection
        // and no TLS session is kept for the next page.
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onPrereq);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    }

    void release()
    {
        // Out of the multi handle by now; the reset also drops its hold on the header list (kept
        // by this transfer until then) and the callbacks.
        if (easy) curl_easy_reset(easy);
        easy = nullptr;
        if (out >= 0) closeOut();
    }
};

// libcurl's multi interface on the event loop. The sockets curl watches are kept in an epoll set
// of the control's own, and the event loop watches that set alone, through one notifier kept for
// the control's life: a page's new socket is one call to add it, not a notifier (and a source of
// the event loop) set up and taken down again. The set is told what curl asks as curl asks it.
// A socket curl lets go is taken out of the set at once, before curl closes it: the kernel drops
// a closed socket from the set only once no process holds it any more, and a child process
// started meanwhile may hold it (curl's sockets are inherited), which would leave it in the set
// under a number that a later socket gets. One timer serves curl's own timeouts, set once the
// driver is done with curl for now. One transfer at a time. What the transfer has
// to tell is told once curl has returned, in the same pass of the event loop.
struct HttpControl::Driver
{
    struct Watch
    {
        quint32 want = 0;   // what curl asks of the socket, as the set was told
    };

    HttpControl* owner;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;   // the transfers' handle, one at a time
    QTimer timer;
    QElapsedTimer clock;      // for the timeouts below
    qint64 timeoutDue = -1;   // when curl's next timeout is due (ms on the clock); -1: none
    qint64 timerDue = -1;     // what the timer is armed for
    int set = -1;   // the epoll set
    std::unique_ptr<QSocketNotifier> ready;
    QHash<curl_socket_t, Watch> watches;   // the sockets curl watches
    bool acting = false;
    std::vector<std::function<void()>> told;

    explicit Driver(HttpControl* o) : owner(o)
    {
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Driver::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Driver::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        timer.setSingleShot(true);
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, owner, [this] {
            // A timeout reached is used up: curl asks anew for any later one. Kept as due, it
            // would arm the timer at once again after every pass, for ever.
            if (timeoutDue >= 0 && clock.elapsed() >= timeoutDue) timeoutDue = -1;
            act(CURL_SOCKET_TIMEOUT, 0);
        });
        set = ::epoll_create1(EPOLL_CLOEXEC);
        if (set >= 0) {
            ready = std::make_unique<QSocketNotifier>(set, QSocketNotifier::Read);
            QObject::connect(ready.get(), &QSocketNotifier::activated, owner, [this] { onReady(); });
        }
    }

    ~Driver()
    {
        if (easy) curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        ready.reset();
        if (set >= 0) ::close(set);
    }

    static int onSocket(CURL*, curl_socket_t s, int what, void* ud, void*)
    {
        static_cast<Driver*>(ud)->watch(s, what);
        return 0;
    }

    static int onTimer(CURLM*, long ms, void* ud)
    {
        auto* d = static_cast<Driver*>(ud);
        d->timeoutDue = ms < 0 ? -1 : d->clock.elapsed() + ms;
        if (!d->acting) d->setTimer();
        return 0;
    }

    // Arms the timer for curl's next timeout, or stops it when curl asks for none.
    void setTimer()
    {
        if (timeoutDue < 0) {
            timer.stop();
            return;
        }
        if (timer.isActive() && timerDue == timeoutDue) return;
        timerDue = timeoutDue;
        timer.start(int(std::clamp<qint64>(timeoutDue - clock.elapsed(), 0, INT_MAX)));
    }

    void watch(curl_socket_t s, int what)
    {
        const quint32 want = (what == CURL_POLL_IN || what == CURL_POLL_INOUT ? quint32(EPOLLIN) : 0u)
                             | (what == CURL_POLL_OUT || what == CURL_POLL_INOUT ? quint32(EPOLLOUT) : 0u);
        if (want == 0) {
            // Removed, or kept by curl without anything to wait for: out of the set either way,
            // since the set tells of a hang-up or an error whatever was asked.
            const auto known = watches.constFind(s);
            if (known == watches.cend()) return;
            ::epoll_ctl(set, EPOLL_CTL_DEL, s, nullptr);   // fails only when already closed
            watches.erase(known);
            return;
        }
        Watch& w = watches[s];
        if (w.want == want) return;
        epoll_event ev{};
        ev.events = want;
        ev.data.fd = s;
        const int op = w.want ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        if (::epoll_ctl(set, op, s, &ev) != 0)
            ::epoll_ctl(set, op == EPOLL_CTL_ADD ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s, &ev);
        w.want = want;
    }

    // The set has sockets ready: each is handed to curl for what was asked of it. A hang-up or an
    // error is handed on as readiness for what was asked, so that curl reads or writes, learns of
    // it and lets the socket go (it would be told again and again otherwise).
    void onReady()
    {
        epoll_event ev[8];
        const int n = ::epoll_wait(set, ev, 8, 0);
        for (int i = 0; i < n; ++i) {
            const curl_socket_t s = ev[i].data.fd;
            const auto w = watches.constFind(s);
            if (w == watches.cend()) continue;   // let go while an earlier one was handled
            const quint32 got = ev[i].events;
            const bool failed = got & (EPOLLERR | EPOLLHUP);
            int flags = 0;
            if ((w->want & EPOLLIN) && (failed || (got & EPOLLIN))) flags |= CURL_CSELECT_IN;
            if ((w->want & EPOLLOUT) && (failed || (got & EPOLLOUT))) flags |= CURL_CSELECT_OUT;
            if (flags) act(s, flags);
        }
    }

    void act(curl_socket_t s, int flags)
    {
        const bool outer = !acting;
        acting = true;
        drive(s, flags);
        if (outer) settle();
    }

    // One call of curl; done transfers are taken out only here, outside curl's own calls.
    void drive(curl_socket_t s, int flags)
    {
        int running = 0;
        curl_multi_socket_action(multi, s, flags, &running);
        while (CURLMsg* m = curl_multi_info_read(multi, &running)) {
            if (m->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = m->data.result;
            if (t) finish(*t, code, false);
        }
    }

    // Done with curl for now: the timer is armed for curl's next timeout, then the control is
    // told, with curl out of the way (what the program does on being told may start or end transfers).
    void settle()
    {
        acting = false;
        setTimer();
        const std::vector<std::function<void()>> now = std::exchange(told, {});
        for (const auto& f : now) f();
    }

    void start(Transfer& t)
    {
        if (!easy) easy = curl_easy_init();
        t.setUp(easy);
        const bool outer = !acting;
        acting = true;   // the timeout curl asks for on the adding is set once the connect has begun
        if (!easy || set < 0 || curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
            acting = !outer;
            finish(t, CURLE_FAILED_INIT, false);
            return;
        }
        drive(CURL_SOCKET_TIMEOUT, 0);   // the connect starts now, not at the next pass of the loop
        // A connection that is up at once (a server on this machine, as a rule) sends its request
        // now too: a pass of the event loop only to learn that the socket can be written costs
        // more than asking. Where it is not up yet, curl finds that out and goes on waiting.
        if (!t.finished) {
            for (auto w = watches.cbegin(); w != watches.cend(); ++w) {
                if (w->want & EPOLLOUT) {
                    drive(w.key(), CURL_CSELECT_OUT);
                    break;
                }
            }
        }
        if (outer) settle();
    }

    // Ends the transfer (cut: given up), lists the page when it arrived, and tells the control.
    void finish(Transfer& t, CURLcode code, bool cut)
    {
        if (t.finished) return;
        t.finished = true;
        curl_multi_remove_handle(multi, t.easy);
        t.result.code = code;
        t.result.aborted = cut;
        curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &t.result.osErrno);
        char* effective = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
        t.result.effectiveUrl = QString::fromUtf8(effective);
        const QByteArray type = std::exchange(t.blockContentType, QByteArray());
        const bool closed = t.out < 0 || t.closeOut();
        t.release();
        if (!closed) t.result.writeFailed = true;
        auto outcome = std::make_shared<Outcome>(std::move(t.result));
        HttpControl* o = owner;
        const quint64 id = t.id;
        if (outcome->fetched() && t.parse) {
            if (StopRequested()) {
                outcome->aborted = true;   // stopped: the page is given up unread
            } else if (t.page.size() > kListHereBytes) {
                o->listInBackground(id, std::exchange(t.page, QByteArray()), t.expand ? outcome->effectiveUrl : QString(),
                                    type, outcome);
                return;
            } else {
                // A page of the usual size is read here and now: a thread of its own would cost
                // more in starting it and waking this one again than the reading itself.
                ParseLinks(t.page, t.expand ? outcome->effectiveUrl : QString(), outcome->anchors, outcome->images,
                           nullptr, type);
            }
        }
        t.page = QByteArray();
        t.post([o, id, outcome] { o->onFinished(id, outcome); });
    }
};

void HttpControl::Transfer::post(std::function<void()> f)
{
    Driver* d = owner->m_driver.get();
    if (d && d->acting)
        d->told.push_back(std::move(f));
    else
        QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
}

// A large page's lists are made on a thread of their own, so that the program keeps answering
// (Stop among all) while it is read; the page is told as received once they are made.
struct HttpControl::Listing
{
    std::atomic<bool> stop{false};
    std::thread worker;
};

HttpControl::HttpControl(QObject* parent) : QObject(parent)
{
    initCurlOnce();
    m_driver = std::make_unique<Driver>(this);
    // The program's stop request is a flag of the UI thread: it reaches the listing from here.
    m_stopWatch.setInterval(50);
    connect(&m_stopWatch, &QTimer::timeout, this, [this] {
        if (m_listing && StopRequested()) m_listing->stop = true;
    });
}

HttpControl::~HttpControl()
{
    endListing();
    if (m_transfer) m_driver->finish(*m_transfer, CURLE_OK, true);
    m_transfer.reset();
    m_driver.reset();
}

void HttpControl::setURL(const QString& url)
{
    m_url = url;
    m_parsedUrl = QUrl(withScheme(url));
    m_hostName = m_parsedUrl.host();
}

qint16 HttpControl::Connect()
{
    if (m_transfer) {
        // The previous page's close notifications come first.
        Close();
        if (!YieldUntil([this] { return !m_transfer || StopRequested(); }, kCallSafetyLimit) || m_transfer)
            endTransfer();
    }
    endListing();
    auto t = std::make_shared<Transfer>();
    t->owner = this;
    t->id = ++m_lastId;
    QUrl start = m_parsedUrl;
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
    t->connectLimit = std::max(1L, long(m_connectLimit));
    t->localFile = m_localFile;
    t->request = std::make_shared<const RequestLines>(m_header);

    m_transfer = t;
    // Let go rather than cleared: a list still shared (with a caller's copy) is not copied to an
    // empty one of the same room.
    m_anchors = QStringList();
    m_images = QStringList();
    m_phase = Phase::Connecting;
    m_headersIn = false;
    m_deferred.reset();
    m_heldStatus = 0;
    m_heldOutcome.reset();
    m_driver->start(*t);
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
    m_inRequest = true;
    // What came before the program asked is told now, in the order it came.
    const quint64 id = m_transfer->id;
    if (const long status = std::exchange(m_heldStatus, 0)) onHeaders(id, status);
    if (std::shared_ptr<Outcome> held = std::move(m_heldOutcome)) onFinished(id, held);
    // The reply may be in already: read now, it needs no pass of the event loop to be noticed.
    if (!m_deferred) m_driver->onReady();
    // A server that has not answered within the wait is left to the caller's wait for the page.
    YieldUntil([this] { return m_headersIn || m_deferred || !m_transfer || StopRequested(); },
               std::chrono::milliseconds(m_replyWait));
    m_inRequest = false;
    if (StopRequested() && !m_headersIn && !m_deferred && m_transfer) {
        // Stopped before the server answered: the transfer is given up; the close follows as usual.
        Close();
    }
    // The close (and GetComplete) are told after this call has returned.
    if (m_deferred) QMetaObject::invokeMethod(this, &HttpControl::deliverFinish, Qt::QueuedConnection);
}

void HttpControl::listInBackground(quint64 id, QByteArray page, QString base, QByteArray contentType,
                                   std::shared_ptr<Outcome> outcome)
{
    endListing();
    auto job = std::make_shared<Listing>();
    m_listing = job;
    job->worker = std::thread([this, job, id, page = std::move(page), base = std::move(base),
                               contentType = std::move(contentType), outcome] {
        if (!ParseLinks(page, base, outcome->anchors, outcome->images, &job->stop, contentType)) {
            outcome->anchors.clear();
            outcome->images.clear();
            outcome->aborted = true;   // stopped or closed: the page is given up
        }
        QMetaObject::invokeMethod(
            this,
            [this, job, id, outcome] {
                if (m_listing == job) endListing();
                // The watch looks at the stop request only now and then: a listing that ended
                // after Stop but before the watch's next look is given up all the same.
                if (!outcome->aborted && StopRequested()) {
                    outcome->anchors.clear();
                    outcome->images.clear();
                    outcome->aborted = true;
                }
                onFinished(id, outcome);
            },
            Qt::QueuedConnection);
    });
    m_stopWatch.start();
}

void HttpControl::endListing()
{
    if (!m_listing) return;
    m_listing->stop = true;   // nothing when it has ended
    if (m_listing->worker.joinable()) m_listing->worker.join();
    m_listing.reset();
    m_stopWatch.stop();
}

void HttpControl::Close()
{
    if (m_listing) m_listing->stop = true;
    if (!m_transfer) return;
    m_heldStatus = 0;
    if (std::shared_ptr<Outcome> held = std::move(m_heldOutcome)) {
        // The transfer ended before the program asked for it: it is given up all the same.
        held->aborted = true;
        const quint64 id = m_transfer->id;
        QMetaObject::invokeMethod(this, [this, id, held] { onFinished(id, held); }, Qt::QueuedConnection);
        return;
    }
    m_driver->finish(*m_transfer, CURLE_OK, true);
}

void HttpControl::onConnected(quint64 id)
{
    if (!m_transfer || id != m_transfer->id || m_phase != Phase::Connecting) return;
    m_phase = Phase::Connected;
    emit ServerActive();
}

void HttpControl::onHeaders(quint64 id, long status)
{
    if (!m_transfer || id != m_transfer->id) return;
    if (m_phase != Phase::Requested) {
        m_heldStatus = status;
        return;
    }
    m_headersIn = true;
    if (status >= 400) emit Error(qint16(status));
}

void HttpControl::onFinished(quint64 id, const std::shared_ptr<Outcome>& outcome)
{
    if (!m_transfer || id != m_transfer->id) return;
    if (m_phase == Phase::Connecting) {
        // The connection never came up: the error is all there is to tell.
        endTransfer();
        m_phase = Phase::Idle;
        if (const qint16 n = outcome->errorNumber()) emit Error(n);
        return;
    }
    if (m_phase == Phase::Connected && !outcome->aborted) {
        m_heldOutcome = outcome;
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
        // The boxes show the first entries; the lists keep them all. A list within the limit is
        // handed over whole, shared rather than copied.
        const auto shown = [](const QStringList& all) { return all.size() <= MaxListEntries ? all : all.first(MaxListEntries); };
        if (m_anchorList) m_anchorList->addItems(shown(m_anchors));
        if (m_imageList) m_imageList->addItems(shown(m_images));
        emit GetComplete();
    }
    emit SocketClosed();
    emit ServerInactive();
}

void HttpControl::endTransfer()
{
    if (!m_transfer) return;
    m_driver->finish(*m_transfer, CURLE_OK, true);   // nothing when it has already ended
    m_transfer.reset();
    m_heldStatus = 0;
    m_heldOutcome.reset();
}

bool HttpControl::ParseLinks(const QByteArray& page, const QString& base, QStringList& anchors, QStringList& images,
                             const std::atomic<bool>* stop, const QByteArray& contentType)
{
    anchors.clear();
    images.clear();
    const QByteArray html = DecodePage(page, contentType);
    // A <base> may stand after the links it governs: the targets are kept as written while the page
    // is read, and made absolute once it is known which base they go by. A target is kept as a
    // span of the page, or of a store of its own when it had to be decoded. The lists are gathered
    // in vectors and then moved into lists of their exact size: a list is allocated once, not
    // grown step by step.
    struct Target
    {
        std::size_t at, length;
        bool image, decoded;
    };
    struct Gathered
    {
        const char* page;
        std::size_t size;
        std::vector<Target>& targets;
        std::string& decoded;
    };
    std::vector<Target> targets;
    std::string decoded;
    std::vector<QString> anchorsFound, imagesFound;
    Gathered gathered{html.constData(), std::size_t(html.size()), targets, decoded};
    const PageLinkSink sink = [](void* context, bool image, std::string_view value) {
        auto* g = static_cast<Gathered*>(context);
        if (value.data() >= g->page && value.data() + value.size() <= g->page + g->size) {
            g->targets.push_back({std::size_t(value.data() - g->page), value.size(), image, false});
        } else {
            g->targets.push_back({g->decoded.size(), value.size(), image, true});
            g->decoded.append(value);
        }
    };
    std::optional<std::string> baseHref;
    const bool read = ScanPageLinks(html.constData(), std::size_t(html.size()), sink, &gathered, stop, &baseHref);
    const Resolver absolute(DocumentBase(base, baseHref));
    std::size_t anchorCount = 0;
    for (const Target& t : targets) anchorCount += t.image ? 0 : 1;
    anchorsFound.reserve(anchorCount);
    imagesFound.reserve(targets.size() - anchorCount);
    for (const Target& t : targets) {
        const std::string_view value((t.decoded ? decoded.data() : html.constData()) + t.at, t.length);
        (t.image ? imagesFound : anchorsFound).push_back(absolute(value));
    }
    const auto handOver = [](std::vector<QString>& found, QStringList& list) {
        list.reserve(qsizetype(found.size()));
        for (QString& s : found) list.append(std::move(s));
    };
    handOver(anchorsFound, anchors);
    handOver(imagesFound, images);
    return read;
}

QString HttpControl::DocumentBase(const QString& address, const std::optional<std::string>& baseHref)
{
    // Links kept as written have no base; nor does a page whose own address is no URL.
    if (!baseHref || address.isEmpty()) return address;
    const std::optional<WebUrl::Url> page = WebUrl::Parse(QStringView(address));
    if (!page) return address;
    const std::optional<WebUrl::Url> url = WebUrl::Parse(QStringView(QString::fromUtf8(*baseHref)), &*page);
    // A base that does not parse, or that would run every link as data or script, is ignored.
    if (!url || url->scheme == "data" || url->scheme == "javascript") return address;
    return QString::fromStdString(url->href());
}
