#pragma once
// The shared database connection's upkeep: schema upgrade, compact and repair.

class clsDAO;

// Opens gDataPath + "Harbdat.mdb" as gDB and brings an older layout up to date.
void UpdateDatabaseSchema(clsDAO& dao);
void Compactdatabase();
void Repairdatabase();

// Closes gDB and releases it; it refers to no database afterwards.
void CloseSharedDatabase();
