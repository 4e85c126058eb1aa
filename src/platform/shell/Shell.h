#pragma once
// Services of the desktop: connectivity, free disk space, opening web pages.
#include <QString>
#include <optional>

class QUrl;

// True when the machine has a way out: a default route through a network interface other than
// loopback that is up and holds an address. Loopback alone is no connection: the runs contact
// partner sites elsewhere.
bool InternetGetConnectedState();
// Replaces the answer of InternetGetConnectedState (tests, which must not depend on the machine's
// network); std::nullopt asks the system again.
void SetConnectedStateOverride(std::optional<bool> state);

struct DiskFree
{
    bool ok = false;
    qint64 bytesAvailable = 0;
    QString error;   // why the query failed
};
// The free space of the file system that holds the folder.
DiskFree QueryDiskFree(const QString& folder);
// Puts another query in place of the file system's, for a failure no real folder gives on
// demand (a drive that stops answering); null puts the file system's back.
using DiskFreeQuery = DiskFree (*)(const QString& folder);
void SetDiskFreeQuery(DiskFreeQuery query);

// Hands a URL to the desktop's default handler (the web browser for http and https, the
// file's program for a file URL). Returns false when nothing could open it.
bool OpenUrlWithDesktop(const QUrl& url);
