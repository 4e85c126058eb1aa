#pragma once
// The shared database connection's upkeep: schema upgrade, compact and repair.

#include <memory>

class clsDAO;
class Database;

// Opens gDataPath + "Harbdat.mdb" through dao, with its commits logged ahead unless logAhead is
// false; null when the open failed (it has reported why).
std::shared_ptr<Database> OpenSharedDatabase(clsDAO& dao, bool logAhead = true);

#include <QString>

// Whether a file is not one of the program's databases: another program's database (it lacks
// the program's tables) or no database at all (empty, text). Reads the file without changing it;
// a damaged database, or one that cannot be read, is not called foreign here (opening it reports
// what is wrong).
bool IsForeignDatabase(const QString& path);
// Whether the disk that holds a database file has room for what a start writes to it.
bool RoomToStart(const QString& path);

// Opens gDataPath + "Harbdat.mdb" as gDB and brings an older layout up to date.
void UpdateDatabaseSchema(clsDAO& dao);
void Compactdatabase();
void Repairdatabase();

// Folds gDB's write-ahead log into the data file now, so that the file alone (a copy made while
// the program runs) holds every finished command; left for later when it cannot be done yet.
// Once gDB has been opened, this also happens by itself whenever the program waits for the user
// after a commit (at most about once a second) and again after a few idle seconds.
void FoldSharedDatabaseLog();

// Closes gDB and releases it; it refers to no database afterwards.
void CloseSharedDatabase();
