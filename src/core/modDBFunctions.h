#pragma once
// The shared database connection's upkeep: schema upgrade, compact and repair.

#include <memory>

class clsDAO;
class Database;

// Opens gDataPath + "Harbdat.mdb" through dao with its commits logged ahead; null when the open
// failed (it has reported why).
std::shared_ptr<Database> OpenSharedDatabase(clsDAO& dao);

// Opens gDataPath + "Harbdat.mdb" as gDB and brings an older layout up to date.
void UpdateDatabaseSchema(clsDAO& dao);
void Compactdatabase();
void Repairdatabase();

// Closes gDB and releases it; it refers to no database afterwards.
void CloseSharedDatabase();
