#pragma once
// Services of the desktop: connectivity, free disk space, opening web pages.
#include <QString>

class QUrl;

// True when a network interface other than loopback is up and has an address.
bool InternetGetConnectedState();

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
