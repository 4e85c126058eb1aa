#pragma once
// A pass-through SQLite VFS for tests that must make a read or a write of the data file fail on
// cue, whatever SQLite has cached or its log already holds (a full disk, a read error of a disk
// that went away), or count the syncs SQLite asks for. It wraps the system's default VFS and
// becomes the default itself, so every connection opened after install() goes through it; until
// a fault is armed it changes nothing.
#include <QString>

#include <atomic>

namespace FaultVfs {

enum class Op { Read, Write, Sync, Truncate };

// Registers the wrapper as the default VFS (once per process; later calls do nothing). Connections
// opened before the first call keep the VFS they were opened with.
void install();

// From now on every call of op on a file whose path ends with fileSuffix (any file when empty:
// the database, its log and its journal alike) fails with the SQLite result code (SQLITE_FULL,
// SQLITE_IOERR_READ, SQLITE_IOERR_WRITE, ...), until disarm(). Arming again replaces the fault.
void arm(Op op, int code, const QString& fileSuffix = QString());
void disarm();

// How many calls failed since the last arm().
int faults();

// Syncs asked of write-ahead logs, and of data files and rollback journals, since install().
inline std::atomic<long> logSyncs{0};
inline std::atomic<long> otherSyncs{0};

// Disarms when it goes out of scope, so that a failed check does not leave the fault to the next
// test function.
struct Armed {
    Armed(Op op, int code, const QString& fileSuffix = QString()) { arm(op, code, fileSuffix); }
    ~Armed() { disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace FaultVfs
