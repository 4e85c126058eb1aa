/*
 * Drives a hidden HTTP component through one page fetch at a time. ConnectToServer() configures
 * the component, connects, yields to events until HTTPServerActive is set and then sends the
 * request; the caller afterwards polls GetComplete for no longer than PageWaitLeft() and reads the
 * parsed links and images. Failures arrive on two paths: thrown errors go through a Trap, while
 * notified ones only leave a number in mErrNumber.
 */
#include "linktest/clsHTTPEngine.h"

#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/YieldUntil.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/ListBox.h"

#include <QElapsedTimer>
#include <algorithm>

namespace {
// Name-lookup and time-out failures that the component raises are also notified through its
// error event, which sets ErrNumber; the call goes on with its next step. The statement is held
// by reference (it outlives the step it is run in), so that wrapping it allocates nothing.
template <class Statement>
auto tolerant(const Statement& statement)
{
    return [&statement] {
        try {
            statement();
        } catch (const RuntimeError& e) {
            // A swallowed error makes the step look successful, so the code after it has to check
            // mErrNumber or the step's result; other numbers go on to the Trap.
            if (e.number() != 49 && e.number() != 501 && e.number() != 1001)
                throw;
        }
    };
}

QString requestHeader(const QString& host)
{
    return QStringLiteral("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
                          "application/msword, */*\r\n"
                          "Accept-Language: en-us\r\n"
                          "Accept-Encoding: gzip, deflate\r\n"
                          "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\r\n"
                          "Host: ")
        + host + QStringLiteral("\r\n");
}
}

clsHTTPEngine::clsHTTPEngine()
{
    mHost = new frmResources();
    mHost->setParentObject(this);
}

clsHTTPEngine::~clsHTTPEngine()
{
    // Two separate guards: an error from Close() must not keep the host from being deleted.
    ignoreErrors([&] {
        if (SocketOpen && mHost)
            mHost->HTTPControl->Close();
    });
    ignoreErrors([&] { delete mHost.data(); });
}

ListBox* clsHTTPEngine::AnchorListBox() const
{
    return mHost ? mHost->AnchorList : nullptr;
}

ListBox* clsHTTPEngine::ImageFileListBox() const
{
    return mHost ? mHost->ImageFileList : nullptr;
}

QStringList clsHTTPEngine::LinkTargets() const
{
    return mHost && mHost->HTTPControl ? mHost->HTTPControl->Anchors() : QStringList();
}

QStringList clsHTTPEngine::ImageSources() const
{
    return mHost && mHost->HTTPControl ? mHost->HTTPControl->Images() : QStringList();
}

void clsHTTPEngine::setStatusLog(QPlainTextEdit* box)
{
    ignoreErrors([&] {
        mLogBox = box;
        if (!mStatusLog)
            mStatusLog = std::make_unique<clsStatusLog>();
        mStatusLog->setStatusLog(box);
        if (mHost)
            mHost->setStatusLog(box);
    });
}

QString clsHTTPEngine::LocalFile() const
{
    return mLocalFile.isEmpty() ? AppPath() + QStringLiteral("/$$$http.tmp") : mLocalFile;
}

bool clsHTTPEngine::ConnectToServer(bool bExpandLinks)
{
    Trap t(QStringLiteral("clsHTTPEngine"), QStringLiteral("ConnectToServer"));
    HttpControl* http = nullptr;
    t.step(1, tolerant([&] {
        mErrNumber = 0;
        http = required(mHost.data()).HTTPControl;
    }));
    if (t.left()) return false;

    // These become steps 2 to 12, one line number each. The URL goes in before the request header,
    // which takes its Host from the component's HostName().
    const std::function<void()> configure[] = {
        [&] { http->setAnchorList(mHost->AnchorList); },
        [&] { http->setImageFileList(mHost->ImageFileList); },
        [&] { http->setPort(HTTPPort); },
        [&] { http->setProxyServer(ProxyServer); },
        [&] { http->setFollowRedirects(true); },
        [&] { http->setURL(mURL); },
        [&] { http->setRequestHeader(requestHeader(http->HostName())); },
        [&] { http->setLocalFile(LocalFile()); },
        [&] { http->setExpandLinks(bExpandLinks); },
        [&] { http->setParsePage(true); },
        // The request waits for the reply's head no longer than the caller waits for the page.
        [&] { http->setReplyWait(int(WaitLimit.count())); },
    };
    int line = 2;
    for (const auto& statement : configure) {
        t.step(line++, tolerant(statement));
        if (t.left()) return false;
    }

    // The flags of an earlier connection must not pass for this one.
    HTTPServerActive = false;
    SocketOpen = false;
    qint16 connected = 0;
    t.step(20, tolerant([&] { connected = http->Connect(); }));
    if (t.left()) return false;
    // A tolerated throw leaves connected at 0, and a notified error can set mErrNumber even when
    // Connect() returned normally, so both are checked.
    if (mErrNumber != 0 || connected == 0)
        return false;
    t.step(21, tolerant([&] { HostName = http->HostName(); }));
    if (t.left()) return false;

    QElapsedTimer clock;
    clock.start();
    // Error notifications do not end this wait; only the server, the time limit or Stop do.
    YieldUntil([&] { return HTTPServerActive || gStopRequested; }, WaitLimit);
    // The flag decides, not the reason the wait ended: if the server became active just as Stop
    // was pressed, the request still goes out.
    if (HTTPServerActive) {
        // Set before Request(), so that the destructor closes the connection even when the request
        // fails.
        SocketOpen = true;
        mRequested.start();
        t.step(22, tolerant([&] { http->Request(); }));
        if (t.left()) return false;
    } else {
        mErrNumber = clock.nsecsElapsed() > 0 ? 501 : 999;
    }
    return SocketOpen;
}

std::chrono::milliseconds clsHTTPEngine::PageWaitLeft() const
{
    if (!mRequested.isValid()) return WaitLimit;
    // With a limit of 60000 ms, 12000 ms after the request leaves 48000; after 70000 ms the
    // difference is negative and 0 comes back.
    return std::max(std::chrono::milliseconds(0), WaitLimit - std::chrono::milliseconds(mRequested.elapsed()));
}

void clsHTTPEngine::EndConnectToServer()
{
    // The flags are not touched here; ConnectToServer() clears HTTPServerActive and SocketOpen
    // before the next connection.
    ignoreErrors([&] {
        if (mHost)
            mHost->HTTPControl->Close();
    });
}
