#include "platform/shell/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::optional<bool> gConnectedOverride;

// A small file of the kernel's, read whole.
QByteArray readProcFile(const char* path)
{
    QByteArray out;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || out.size() > (1 << 20)) break;
        out.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return out;
}

// The interfaces that carry a default route, IPv4 or IPv6, as the kernel lists them.
QStringList defaultRouteInterfaces()
{
    QStringList names;
    const QList<QByteArray> v4 = readProcFile("/proc/net/route").split('\n');
    for (qsizetype i = 1; i < v4.size(); ++i) {   // the first line holds the column titles
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        const QList<QByteArray> f = v4.at(i).simplified().split(' ');
        const bool up = f.size() > 7 && (f.at(3).toUInt(nullptr, 16) & 0x1);
        if (up && f.at(1) == "00000000" && f.at(7) == "00000000") names.append(QString::fromLatin1(f.at(0)));
    }
    for (const QByteArray& line : readProcFile("/proc/net/ipv6_route").split('\n')) {
        // destination, prefix length, source, prefix length, next hop, metric, refcnt, use, flags, device
        const QList<QByteArray> f = line.simplified().split(' ');
        const bool up = f.size() > 9 && (f.at(8).toUInt(nullptr, 16) & 0x1);
        if (up && f.at(1) == "00" && f.at(0) == QByteArray(32, '0')) names.append(QString::fromLatin1(f.at(9)));
    }
    return names;
}

// Whether the interface has an IPv6 address, as the kernel lists them.
bool hasIPv6Address(const QByteArray& name)
{
    for (const QByteArray& line : readProcFile("/proc/net/if_inet6").split('\n')) {
        // address, index, prefix length, scope, flags, device
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields.at(5) == name) return true;
    }
    return false;
}

// Up, running, not the loopback, and holding an address, asked of the kernel for this interface
// alone (listing every interface cost more than fetching a local page).
bool usableInterface(const QString& name)
{
    const QByteArray n = name.toLocal8Bit();
    if (n.isEmpty() || n.size() >= IFNAMSIZ) return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq request{};
    std::memcpy(request.ifr_name, n.constData(), size_t(n.size()));
    const bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP)
        && (request.ifr_flags & IFF_RUNNING) && !(request.ifr_flags & IFF_LOOPBACK);
    bool ipv4 = false;
    if (up) {
        ifreq address{};
        std::memcpy(address.ifr_name, n.constData(), size_t(n.size()));
        ipv4 = ::ioctl(s, SIOCGIFADDR, &address) == 0;
    }
    ::close(s);
    return up && (ipv4 || hasIPv6Address(n));
}

// The kernel tells a socket subscribed to its routing messages of every change of a route, an
// interface or an address: the answer is worked out again only after one (or when the socket
// could not be had, or lost messages), not every time a run asks.
class RouteWatch
{
public:
    RouteWatch()
    {
        m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (m_socket < 0) return;
        sockaddr_nl a{};
        a.nl_family = AF_NETLINK;
        a.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }
    ~RouteWatch()
    {
        if (m_socket >= 0) ::close(m_socket);
    }
    RouteWatch(const RouteWatch&) = delete;
    RouteWatch& operator=(const RouteWatch&) = delete;

    bool connected()
    {
        if (changed()) {
            const QStringList names = defaultRouteInterfaces();
            m_connected = std::any_of(names.begin(), names.end(), usableInterface);
        }
        return m_connected;
    }

private:
    // True when anything changed since the last call (always without a socket).
    bool changed()
    {
        if (m_socket < 0) return true;
        bool any = !m_known;
        m_known = true;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == ENOBUFS) {   // messages were lost: something changed
                any = true;
                continue;
            }
            return any;
        }
    }

    int m_socket = -1;
    bool m_known = false;
    bool m_connected = false;
};
}

bool InternetGetConnectedState()
{
    if (gConnectedOverride) return *gConnectedOverride;
    static RouteWatch watch;
    return watch.connected();
}

void SetConnectedStateOverride(std::optional<bool> state)
{
    gConnectedOverride = state;
}

namespace {
DiskFreeQuery g_diskFreeQuery = nullptr;
}

void SetDiskFreeQuery(DiskFreeQuery query)
{
    g_diskFreeQuery = query;
}

DiskFree QueryDiskFree(const QString& folder)
{
    if (g_diskFreeQuery)
        return g_diskFreeQuery(folder);
    DiskFree r;
    const QFileInfo fi(folder);
    if (folder.isEmpty() || !fi.exists()) {
        r.error = QStringLiteral("Path not found");
        return r;
    }
    QStorageInfo s(fi.absoluteFilePath());
    s.refresh();
    if (!s.isValid() || !s.isReady()) {
        r.error = QStringLiteral("Device unavailable");
        return r;
    }
    r.ok = true;
    r.bytesAvailable = s.bytesAvailable();
    return r;
}

namespace {
BrowserOpener& browserOpener()
{
    static BrowserOpener opener;
    return opener;
}

// The program that opens the address: xdg-open where the desktop names a handler for its kind
// (xdg-open itself would start nothing and fail where nobody hears it), else the first browser
// of $BROWSER, else Debian's default browser. Empty when there is none.
QString browserProgram(const QUrl& url)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgOpen.isEmpty() && !xdgMime.isEmpty()) {
        const QString kind = url.isLocalFile() ? QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name()
                                               : QStringLiteral("x-scheme-handler/") + url.scheme();
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), kind});
        if (query.waitForFinished(5000)) {
            const QString handler = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().section(QLatin1Char(';'), 0, 0);
            if (!handler.isEmpty() && !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, handler).isEmpty())
                return xdgOpen;
        }
    }
    for (const QString& entry : qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString program = QStandardPaths::findExecutable(entry.trimmed());
        if (!program.isEmpty())
            return program;
    }
    return QStandardPaths::findExecutable(QStringLiteral("x-www-browser"));
}
}

BrowserStart OpenInBrowser(const QUrl& url)
{
    if (browserOpener())
        return browserOpener()(url);
    const QString program = browserProgram(url);
    if (program.isEmpty())
        return BrowserStart::NoBrowser;
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)}) ? BrowserStart::Opened : BrowserStart::StartFailed;
}

void SetBrowserOpener(BrowserOpener opener)
{
    browserOpener() = std::move(opener);
}
