#pragma once
// Waits for work the program deferred to the event loop by the order in which events are
// delivered, not by a count of passes. Calls and events posted from the one thread arrive in
// the order they were posted, so a call queued now runs after everything queued before it: a
// window's activation, queued from its showEvent, has run once this returns true. What that
// work queues in turn comes after the mark; wait for its own result.
#include <QTimer>
#include <QtTest>
#include <memory>

inline bool runQueuedSoFar(int timeoutMs = 5000)
{
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, [reached] { *reached = true; });
    return QTest::qWaitFor([reached] { return *reached; }, timeoutMs);
}
