#pragma once
// Waits for a condition while the program goes on handling its events, so that the
// components' notifications (and the user's Stop) are processed during the wait.
#include <chrono>
#include <functional>

// True when done() became true, false when the time ran out first.
bool YieldUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

class QObject;
// Work that is due as soon as the program next waits: the next YieldUntil on this thread does it
// before its first look at its condition, rather than after a pass of the event loop. A component
// uses it for news that must wait until the call that produced it has returned, and that the
// caller's wait is then about to look for; it also keeps a way for the news to arrive where no
// wait comes (a queued event of its own). Nothing is done once receiver is gone.
void AtNextWait(QObject* receiver, std::function<void()> work);

// A component that has just put a request on the wire calls WaitingOnPeer(): the answer cannot
// come before the peer has done its part, so work due soon (a held repaint of the window) is
// best done now rather than when the answer has arrived and waits behind it. The program sets
// the work with SetPeerWaitHook (an empty function for none).
void SetPeerWaitHook(std::function<void()> hook);
void WaitingOnPeer();
