#pragma once
// Hands the core the windows of this layer that it shows (the backup window from the exit
// reminder and from compact and repair). Call once at start-up.
void RegisterIoWindows();
