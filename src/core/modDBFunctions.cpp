#include "core/modDBFunctions.h"

#include "core/globals.h"

void CloseSharedDatabase()
{
    gDB.reset();
}
