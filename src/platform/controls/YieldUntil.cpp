#include "platform/controls/YieldUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <utility>

bool YieldUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done()) return true;   // met already: no pass, no timer
    const QDeadlineTimer deadline(limit);
    // Wakes the blocking wait below when nothing else arrives before the deadline. A timer may
    // fire a little early: it is armed again for what remains.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        if (!wake.isActive())
            wake.start(std::max(std::chrono::milliseconds(1),
                                std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (done()) return true;
    }
    return false;
}

namespace {
std::function<void()>& peerWaitHook()
{
    static std::function<void()> hook;
    return hook;
}
}

void SetPeerWaitHook(std::function<void()> hook)
{
    peerWaitHook() = std::move(hook);
}

void WaitingOnPeer()
{
    // A copy: the hook may set another hook (a run that ends while it paints).
    if (const std::function<void()> hook = peerWaitHook())
        hook();
}
