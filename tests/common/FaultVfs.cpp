/*
 * Puts a wrapper between SQLite and its default VFS, so that a chosen kind of file operation can
 * be made to fail and syncs can be counted. install() looks up the default VFS and registers the
 * wrapper in its place. From then on xOpen builds a File around the real one, and SQLite's file
 * calls arrive at the functions here, which forward them to the real file. Reads, writes,
 * truncates and syncs first ask failure(), which compares the call with the one process-wide Fault
 * that arm() and disarm() change under its lock.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace FaultVfs {
namespace {

struct Fault {
    std::mutex lock;
    bool armed = false;
    Op op = Op::Read;
    int code = SQLITE_OK;
    std::string suffix;
};

// Built on first use, which C++ makes thread-safe, so no caller depends on the initialization
// order of globals.
Fault& fault()
{
    static Fault f;
    return f;
}

std::atomic<int> failedCalls{0};
sqlite3_vfs* realVfs = nullptr;

// Our header, then the real VFS's file right behind it in the same allocation.
struct File {
    // Must stay the first member: SQLite only knows a sqlite3_file*, and the functions below cast
    // that pointer back to File*.
    sqlite3_file base;
    sqlite3_file* real;
    std::string path;
    bool log;
};

// The real file starts on a boundary its own structure may need.
constexpr size_t kRealOffset = (sizeof(File) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
                               * alignof(std::max_align_t);

// Returns the armed code when op and the path's ending match, otherwise SQLITE_OK, which callers
// take as leave to forward the call.
int failure(const File* f, Op op)
{
    Fault& x = fault();
    const std::lock_guard<std::mutex> hold(x.lock);
    if (!x.armed || x.op != op)
        return SQLITE_OK;
    // The length test comes first because the subtraction would wrap round on a shorter path. With
    // "/tmp/a.db-wal" (13 characters) and suffix "-wal" (4), the comparison starts at position 9
    // and matches.
    if (!x.suffix.empty()
        && (f->path.size() < x.suffix.size()
            || f->path.compare(f->path.size() - x.suffix.size(), x.suffix.size(), x.suffix) != 0))
        return SQLITE_OK;
    ++failedCalls;
    return x.code;
}

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    File* p = reinterpret_cast<File*>(f);
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    // SQLite releases the file's memory as raw bytes and runs no destructor, so the string that
    // xOpen built in place has to be destroyed here.
    p->path.~basic_string();
    return rc;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    if (const int rc = failure(reinterpret_cast<File*>(f), Op::Read))
        return rc;
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    if (const int rc = failure(reinterpret_cast<File*>(f), Op::Write))
        return rc;
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int rc = failure(reinterpret_cast<File*>(f), Op::Truncate))
        return rc;
    return real(f)->pMethods->xTruncate(real(f), size);
}

int xSync(sqlite3_file* f, int flags)
{
    // Counted before the fault is looked at, so a sync that is made to fail is counted too.
    ++(reinterpret_cast<File*>(f)->log ? logSyncs : otherSyncs);
    if (const int rc = failure(reinterpret_cast<File*>(f), Op::Sync))
        return rc;
    return real(f)->pMethods->xSync(real(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return real(f)->pMethods->xUnfetch(real(f), offset, p); }

// One method table per version the real files may have, so SQLite never calls a method the real
// file lacks (it decides on the log's shared memory from the version).
const sqlite3_io_methods* methodsFor(int version)
{
    static const sqlite3_io_methods v[3] = {
        {1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
         xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
         xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr},
        {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
         xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch},
    };
    // Clamps the version to the tables there are: 0 gives the first, 4 gives the third.
    return &v[std::min(std::max(version, 1), 3) - 1];
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* p = reinterpret_cast<File*>(f);
    p->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(p) + kRealOffset);
    // Cleared before the real open, so that a null afterwards reliably means there is nothing to
    // close.
    p->real->pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, p->real, flags, outFlags);
    if (!p->real->pMethods) {
        // Nothing to close: SQLite will not call xClose on a file whose methods are null.
        p->base.pMethods = nullptr;
        return rc;
    }
    // The memory from SQLite holds no constructed string, hence placement new instead of
    // assignment. The name is null for temporary files; their empty path matches only an empty
    // suffix.
    new (&p->path) std::string(name ? name : "");
    p->log = (flags & SQLITE_OPEN_WAL) != 0;
    // Set even when rc is an error, as long as the real file has methods: SQLite then still calls
    // xClose, which closes the real file and destroys the path.
    p->base.pMethods = methodsFor(p->real->pMethods->iVersion);
    return rc;
}

// These calls pass realVfs on in place of the wrapper's own pointer, since the real functions
// expect their own structure.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return realVfs->xAccess(realVfs, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { realVfs->xDlError(realVfs, n, out); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return realVfs->xDlSym(realVfs, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { realVfs->xDlClose(realVfs, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int xSleep(sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); }
int xCurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs->xGetLastError(realVfs, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return realVfs->xCurrentTimeInt64(realVfs, out); }

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // Has to come before the registration below; afterwards the default would be the wrapper
        // itself and its calls would recurse without end.
        realVfs = sqlite3_vfs_find(nullptr);
        // Static because SQLite keeps the pointer after registration. The file size covers both
        // parts of the allocation: a 56-byte File with 16-byte alignment puts the real file at 64,
        // followed by the real VFS's own szOsFile bytes.
        static sqlite3_vfs vfs = {
            2, int(kRealOffset) + realVfs->szOsFile, realVfs->mxPathname, nullptr, "hv-fault", nullptr,
            xOpen, xDelete, xAccess, xFullPathname, xDlOpen, xDlError, xDlSym, xDlClose, xRandomness, xSleep,
            xCurrentTime, xGetLastError, xCurrentTimeInt64, nullptr, nullptr, nullptr};
        sqlite3_vfs_register(&vfs, 1);
    });
}

void arm(Op op, int code, const QString& fileSuffix)
{
    Fault& x = fault();
    const std::lock_guard<std::mutex> hold(x.lock);
    x.armed = true;
    x.op = op;
    x.code = code;
    x.suffix = fileSuffix.toStdString();
    // Reset while the lock is held; failure() counts under the same lock, so no hit on the
    // previous fault can slip into the new count.
    failedCalls = 0;
}

void disarm()
{
    Fault& x = fault();
    const std::lock_guard<std::mutex> hold(x.lock);
    // Only the flag changes, so faults() still gives the count after disarming.
    x.armed = false;
}

int faults()
{
    return failedCalls;
}

} // namespace FaultVfs
