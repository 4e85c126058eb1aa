#pragma once
// Hands the core the main window's loading and raising, before the program starts.
void RegisterWindows();
