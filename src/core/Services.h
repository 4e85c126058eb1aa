#pragma once
// What the core needs of the windows above it. The layers that own those windows register
// them at start-up, so that the core never includes them.
#include <functional>

struct CoreServices
{
    // Loads the main window; its load handler finishes the start-up.
    std::function<void()> loadMainWindow;
    // Restores and raises the main window (asked for by a second start of the program).
    std::function<void()> raiseMainWindow;
    // Shows the backup and restore window modally, in backup mode.
    std::function<void()> showBackupRestore;
};

CoreServices& Services();
