#include "platform/controls/YieldUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <utility>

namespace {
// Wakes the blocking wait below when nothing else arrives before a deadline. One timer per
// thread serves every wait, nested ones included: a run waits many times a page, and a timer
// object made and registered anew for each wait cost more than the wait's own bookkeeping.
struct WakeTimer
{
    QTimer timer;
    qint64 armedFor = 0;   // the deadline (ms since the epoch of QDeadlineTimer) it is armed for
    int waits = 0;         // waits under way on this thread, nested ones counted

    WakeTimer()
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
    }

    // Armed for this deadline unless it already fires no later. A timer may fire a little early,
    // or may have fired for a nested wait's deadline: either way it is armed again for what
    // remains.
    void armFor(const QDeadlineTimer& deadline)
    {
        const qint64 due = deadline.deadline();
        if (timer.isActive() && armedFor <= due) return;
        armedFor = due;
        timer.start(std::max(std::chrono::milliseconds(1),
                             std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration())));
    }

    // One wait under way; the last one to end leaves no timer running behind it.
    struct Wait
    {
        WakeTimer& wake;
        explicit Wait(WakeTimer& w) : wake(w) { ++wake.waits; }
        ~Wait()
        {
            if (--wake.waits == 0) wake.timer.stop();
        }
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
    };
};

WakeTimer& wakeTimer()
{
    static thread_local WakeTimer wake;
    return wake;
}
}

bool YieldUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done()) return true;   // met already: no pass, no timer
    const QDeadlineTimer deadline(limit);
    WakeTimer& wake = wakeTimer();
    const WakeTimer::Wait wait(wake);
    while (!deadline.hasExpired()) {
        wake.armFor(deadline);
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
