#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStorageInfo>
#include <QUrl>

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
}

bool InternetGetConnectedState()
{
    if (gConnectedOverride) return *gConnectedOverride;
    for (const QString& name : defaultRouteInterfaces()) {
        const QNetworkInterface i = QNetworkInterface::interfaceFromName(name);
        const auto f = i.flags();
        if (i.isValid() && (f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning)
            && !(f & QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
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
