#pragma once
// The shared database connection's upkeep.

// Closes gDB and releases it; it refers to no database afterwards.
void CloseSharedDatabase();
