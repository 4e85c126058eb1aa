#pragma once
// Database work that may take seconds on a large file, done on the user-interface thread.
#include <functional>

// While a LongWork lives the mouse pointer is the hourglass (when it was the default pointer)
// and the windows stay painted: the engine's long statements on files of its own keep them
// painted, and loops of many statements call Tick between them. A pointer it set returns to the
// default when it ends.
class LongWork
{
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Between the statements of a long loop: repaints now and then, cheap otherwise.
    static void Tick();

private:
    std::function<void()> m_previousHook;
    bool m_setPointer = false;
};
