#pragma once
// Services of the desktop: connectivity, free disk space, opening web pages.
#include <QString>
#include <functional>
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

// What became of handing an address to the browser.
enum class BrowserStart { Opened, NoBrowser, StartFailed };
// Opens a web address (or an HTML file) in the program the desktop associates with it: the
// handler xdg-open would pick, else the user's $BROWSER, else the system's default browser.
// NoBrowser when there is no such program, StartFailed when it could not be started.
BrowserStart OpenInBrowser(const QUrl& url);
// Puts another opener in place of the desktop's (tests); an empty one puts the desktop's back.
using BrowserOpener = std::function<BrowserStart(const QUrl& url)>;
void SetBrowserOpener(BrowserOpener opener);
