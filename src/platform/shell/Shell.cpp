#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStorageInfo>
#include <QUrl>

bool InternetGetConnectedState()
{
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : all) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack))
            continue;
        if (!i.addressEntries().isEmpty())
            return true;
    }
    return false;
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
