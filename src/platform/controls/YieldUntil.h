#pragma once
// Waits for a condition while the program goes on handling its events, so that the
// components' notifications (and the user's Stop) are processed during the wait.
#include <chrono>
#include <functional>

// True when done() became true, false when the time ran out first.
bool YieldUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
