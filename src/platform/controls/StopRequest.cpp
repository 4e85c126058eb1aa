/*
 * Borrows the caller's flag, which must outlive every later query.
 */
#include "platform/controls/StopRequest.h"

namespace {
const bool* gFlag = nullptr;
}

void SetStopRequestFlag(const bool* flag)
{
    gFlag = flag;
}

bool StopRequested()
{
    return gFlag && *gFlag;
}
