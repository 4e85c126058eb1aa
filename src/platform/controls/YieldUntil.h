#pragma once
// Waits for a condition while the program goes on handling its events, so that the
// components' notifications (and the user's Stop) are processed during the wait.
#include <chrono>
#include <functional>

// True when done() became true, false when the time ran out first.
bool YieldUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A component that has just put a request on the wire calls WaitingOnPeer(): the answer cannot
// come before the peer has done its part, so work due soon (a held repaint of the window) is
// best done now rather than when the answer has arrived and waits behind it. The program sets
// the work with SetPeerWaitHook (an empty function for none).
void SetPeerWaitHook(std::function<void()> hook);
void WaitingOnPeer();
