#include "core/LongWork.h"

#include "platform/jet/Database.h"
#include "platform/ui/UiHelpers.h"

LongWork::LongWork()
{
    m_previousHook = SetLongWorkHook(&KeepPainted);
    if (MousePointer() == vbDefault) {
        SetMousePointer(vbHourglass);
        m_setPointer = true;
    }
    // What a closed dialog uncovered is painted before the work begins.
    KeepPainted();
}

LongWork::~LongWork()
{
    SetLongWorkHook(std::move(m_previousHook));
    if (m_setPointer && MousePointer() == vbHourglass)
        SetMousePointer(vbDefault);
}

void LongWork::Tick()
{
    KeepPainted();
}
