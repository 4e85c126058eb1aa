/*
 * Each open file is one block of memory: a File that SQLite sees, then the wrapped layer's own
 * file. SQLite calls a function in methods, which reaches the wrapped file through real() and
 * repeats the call there; sync also adds to one of two process-wide counters. Install() has to run
 * first, since it sets the wrapped pointer that open and the other file system functions call
 * through.
 */
#pragma once
// Counts the syncs SQLite asks of the files it opens, the write-ahead logs apart from the rest:
// a wrapper of the process's default file system layer (VFS), made the default through SQLite's own
// registration, that passes every call on. Install() before the connections to count are opened.
#include <sqlite3.h>

#include <atomic>

namespace SyncCount {
// Nothing here sets the counters back, so a test compares two readings: 5 before and 7 after means
// 2 syncs.
inline std::atomic<long> logSyncs{0};    // of write-ahead logs
inline std::atomic<long> otherSyncs{0};  // of data files and rollback journals

namespace detail {
// SQLite knows the block only as a sqlite3_file, so base has to stay the first member for the
// casts here to hold.
struct File
{
    sqlite3_file base;
    sqlite3_file* real;   // the wrapped layer's file, right after this one
    bool log;
};
inline sqlite3_vfs* wrapped = nullptr;

inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
inline const sqlite3_io_methods* m(sqlite3_file* f) { return real(f)->pMethods; }

inline int close(sqlite3_file* f) { return m(f)->xClose(real(f)); }
inline int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return m(f)->xRead(real(f), b, n, o); }
inline int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return m(f)->xWrite(real(f), b, n, o); }
inline int truncate(sqlite3_file* f, sqlite3_int64 n) { return m(f)->xTruncate(real(f), n); }
// Counts before forwarding, so a sync that fails is counted too.
inline int sync(sqlite3_file* f, int flags)
{
    ++(reinterpret_cast<File*>(f)->log ? logSyncs : otherSyncs);
    return m(f)->xSync(real(f), flags);
}
inline int fileSize(sqlite3_file* f, sqlite3_int64* n) { return m(f)->xFileSize(real(f), n); }
inline int lock(sqlite3_file* f, int l) { return m(f)->xLock(real(f), l); }
inline int unlock(sqlite3_file* f, int l) { return m(f)->xUnlock(real(f), l); }
inline int checkReservedLock(sqlite3_file* f, int* out) { return m(f)->xCheckReservedLock(real(f), out); }
inline int fileControl(sqlite3_file* f, int op, void* arg) { return m(f)->xFileControl(real(f), op, arg); }
// SQLite takes this answer and the next into account when it pads journals and decides which syncs
// it can leave out, so changing them could change the counts.
inline int sectorSize(sqlite3_file* f) { return m(f)->xSectorSize(real(f)); }
inline int deviceCharacteristics(sqlite3_file* f) { return m(f)->xDeviceCharacteristics(real(f)); }
inline int shmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** out)
{
    return m(f)->xShmMap(real(f), pg, sz, extend, out);
}
inline int shmLock(sqlite3_file* f, int offset, int n, int flags) { return m(f)->xShmLock(real(f), offset, n, flags); }
inline void shmBarrier(sqlite3_file* f) { m(f)->xShmBarrier(real(f)); }
inline int shmUnmap(sqlite3_file* f, int deleteFlag) { return m(f)->xShmUnmap(real(f), deleteFlag); }
inline int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out)
{
    if (m(f)->iVersion < 3) {
        *out = nullptr;   // no mapping: SQLite reads instead
        return SQLITE_OK;
    }
    return m(f)->xFetch(real(f), o, n, out);
}
// Below version 3 fetch gave out no mapping, so there is nothing to release.
inline int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p)
{
    return m(f)->iVersion < 3 ? SQLITE_OK : m(f)->xUnfetch(real(f), o, p);
}

inline const sqlite3_io_methods methods = {3,         close,      read,     write,     truncate,   sync,
                                           fileSize,  lock,       unlock,   checkReservedLock, fileControl,
                                           sectorSize, deviceCharacteristics, shmMap, shmLock, shmBarrier,
                                           shmUnmap,  fetch,      unfetch};

inline int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // SQLite tells the kind of file in the open flags, so a log is recognised without looking at
    // its name.
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = wrapped->xOpen(wrapped, name, file->real, flags, outFlags);
    // The wrapped layer's methods, passed on, or none when it opened nothing (nothing to close).
    file->base.pMethods = file->real->pMethods ? &methods : nullptr;
    return rc;
}
// These functions hand on wrapped instead of the vfs they are given, because a layer may read its
// own data, such as pAppData, from that pointer.
inline int remove(sqlite3_vfs*, const char* name, int syncDir) { return wrapped->xDelete(wrapped, name, syncDir); }
inline int access(sqlite3_vfs*, const char* name, int flags, int* out) { return wrapped->xAccess(wrapped, name, flags, out); }
inline int fullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return wrapped->xFullPathname(wrapped, name, n, out); }
inline void* dlOpen(sqlite3_vfs*, const char* name) { return wrapped->xDlOpen(wrapped, name); }
inline void dlError(sqlite3_vfs*, int n, char* out) { wrapped->xDlError(wrapped, n, out); }
inline void (*dlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return wrapped->xDlSym(wrapped, h, sym); }
inline void dlClose(sqlite3_vfs*, void* h) { wrapped->xDlClose(wrapped, h); }
inline int randomness(sqlite3_vfs*, int n, char* out) { return wrapped->xRandomness(wrapped, n, out); }
inline int sleep(sqlite3_vfs*, int us) { return wrapped->xSleep(wrapped, us); }
inline int currentTime(sqlite3_vfs*, double* out) { return wrapped->xCurrentTime(wrapped, out); }
inline int lastError(sqlite3_vfs*, int n, char* out) { return wrapped->xGetLastError(wrapped, n, out); }
inline int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return wrapped->xCurrentTimeInt64(wrapped, out); }
}

// Makes the counting layer the default, once per process.
inline void Install()
{
    // SQLite keeps this pointer rather than a copy, so the structure has to last as long as the
    // process.
    static sqlite3_vfs vfs{};
    // After the first call the default is this layer itself; wrapping it again would make it
    // forward to itself without end.
    if (detail::wrapped)
        return;
    detail::wrapped = sqlite3_vfs_find(nullptr);
    vfs.iVersion = 2;
    // Room for both files of the pair: where File takes 24 bytes and the wrapped file 100, SQLite
    // allocates 124 and the wrapped file starts at offset 24.
    vfs.szOsFile = int(sizeof(detail::File)) + detail::wrapped->szOsFile;
    vfs.mxPathname = detail::wrapped->mxPathname;
    vfs.zName = "synccount";
    vfs.xOpen = detail::open;
    vfs.xDelete = detail::remove;
    vfs.xAccess = detail::access;
    vfs.xFullPathname = detail::fullPathname;
    vfs.xDlOpen = detail::dlOpen;
    vfs.xDlError = detail::dlError;
    vfs.xDlSym = detail::dlSym;
    vfs.xDlClose = detail::dlClose;
    vfs.xRandomness = detail::randomness;
    vfs.xSleep = detail::sleep;
    vfs.xCurrentTime = detail::currentTime;
    vfs.xGetLastError = detail::lastError;
    vfs.xCurrentTimeInt64 = detail::currentTimeInt64;
    // The 1 makes it the default for connections opened later without naming a VFS; those already
    // open keep their own.
    sqlite3_vfs_register(&vfs, 1);
}
}
