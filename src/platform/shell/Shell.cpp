#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::optional<bool> gConnectedOverride;

// The interfaces that carry a default route, IPv4 or IPv6, as the kernel lists them.
QStringList defaultRouteInterfaces()
{
    QStringList names;
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        v4.readLine();   // the column titles
        while (!v4.atEnd()) {
            // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
            const QList<QByteArray> f = v4.readLine().simplified().split(' ');
            const bool up = f.size() > 7 && (f.at(3).toUInt(nullptr, 16) & 0x1);
            if (up && f.at(1) == "00000000" && f.at(7) == "00000000") names.append(QString::fromLatin1(f.at(0)));
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        while (!v6.atEnd()) {
            // destination, prefix length, source, prefix length, next hop, metric, refcnt, use, flags, device
            const QList<QByteArray> f = v6.readLine().simplified().split(' ');
            const bool up = f.size() > 9 && (f.at(8).toUInt(nullptr, 16) & 0x1);
            if (up && f.at(1) == "00" && f.at(0) == QByteArray(32, '0')) names.append(QString::fromLatin1(f.at(9)));
        }
    }
    return names;
}

// Whether the interface has an IPv6 address, as the kernel lists them.
bool hasIPv6Address(const QByteArray& name)
{
    QFile f(QStringLiteral("/proc/net/if_inet6"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    while (!f.atEnd()) {
        // address, index, prefix length, scope, flags, device
        const QList<QByteArray> fields = f.readLine().simplified().split(' ');
        if (fields.size() > 5 && fields.at(5) == name) return true;
    }
    return false;
}

// Up, running, not the loopback, and holding an address. Asked of the kernel directly: a run asks
// before every link, and listing every interface each time cost more than fetching a local page.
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
}

bool InternetGetConnectedState()
{
    if (gConnectedOverride) return *gConnectedOverride;
    const QStringList names = defaultRouteInterfaces();
    return std::any_of(names.begin(), names.end(), usableInterface);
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

bool OpenUrlWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
