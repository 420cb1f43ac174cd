/*
 * Puts an SQLite file system in front of the default one and forwards to it, refusing writes or
 * downgrading opens on request. SQLite calls xOpen, which opens the real file in the memory behind
 * ours and installs kMethods; later calls on that file unwrap it through self() and real(). The
 * switches and the real file system are globals shared by the callbacks, so only one FaultyVfs may
 * live at a time. Databases opened through it must be closed before it is destroyed.
 */
#include "support/faulty_vfs.h"

#include <atomic>
#include <cstring>

namespace testsupport {

namespace {

// Atomic, so a test can flip the switches while another thread is inside SQLite.
std::atomic<bool> g_failWrites{false};
std::atomic<bool> g_readOnly{false};
std::atomic<int> g_failed{0};
// Set by the constructor before registration, since the forwarding callbacks dereference it
// unchecked.
sqlite3_vfs* g_real = nullptr;

// Our file is followed in memory by the real file system's file.
struct File {
    // Must stay the first member: SQLite passes a sqlite3_file*, and self() casts it straight to
    // File*.
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* self(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}

int xClose(sqlite3_file* f) {
    return self(f)->real()->pMethods->xClose(self(f)->real());
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return self(f)->real()->pMethods->xRead(self(f)->real(), buf, n, off);
}
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    // Refused before the real file is touched, so its contents stay as they were. This covers each
    // file opened here, journals included, while truncating, syncing and deleting still go
    // through.
    if (g_failWrites) {
        ++g_failed;
        return SQLITE_FULL;
    }
    return self(f)->real()->pMethods->xWrite(self(f)->real(), buf, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return self(f)->real()->pMethods->xTruncate(self(f)->real(), size);
}
int xSync(sqlite3_file* f, int flags) {
    return self(f)->real()->pMethods->xSync(self(f)->real(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return self(f)->real()->pMethods->xFileSize(self(f)->real(), size);
}
int xLock(sqlite3_file* f, int lock) {
    return self(f)->real()->pMethods->xLock(self(f)->real(), lock);
}
int xUnlock(sqlite3_file* f, int lock) {
    return self(f)->real()->pMethods->xUnlock(self(f)->real(), lock);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return self(f)->real()->pMethods->xSectorSize(self(f)->real());
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real());
}
// The four shared memory methods are what SQLite needs for write-ahead logging between
// connections.
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return self(f)->real()->pMethods->xShmMap(self(f)->real(), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return self(f)->real()->pMethods->xShmLock(self(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    self(f)->real()->pMethods->xShmBarrier(self(f)->real());
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return self(f)->real()->pMethods->xShmUnmap(self(f)->real(), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    *out = nullptr;  // no memory mapping: every read goes through xRead
    (void)f, (void)off, (void)n;
    return SQLITE_OK;
}
// Nothing to release, since xFetch never hands out a mapping.
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 tells SQLite
// that the table reaches as far as xFetch and xUnfetch.
const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = self(f);
    // Only the main database is downgraded; journals and temporary files keep their flags. CREATE
    // goes too, as it is only valid with READWRITE: 0x106 (main, create, read-write) becomes
    // 0x101.
    if (g_readOnly && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE)) {
        // As the real file system does for a file it may only read.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    // SQLite may pass a null outFlags, so the real open reports into a local. The flags passed
    // back tell SQLite that it got a read-only file.
    int localFlags = 0;
    const int rc = g_real->xOpen(g_real, name, file->real(), flags, &localFlags);
    if (outFlags)
        *outFlags = localFlags;
    // SQLite calls xClose even after a failed open if pMethods is set, so it stays null unless
    // there is a real file to forward to.
    file->base.pMethods = rc == SQLITE_OK && file->real()->pMethods ? &kMethods : nullptr;
    return rc;
}

// From here on the real file system gets its own pointer, not ours, because it may read its own
// fields through it.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_real->xDelete(g_real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return g_real->xDlOpen(g_real, name);
}
void xDlError(sqlite3_vfs*, int n, char* out) {
    g_real->xDlError(g_real, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return g_real->xDlSym(g_real, h, sym);
}
void xDlClose(sqlite3_vfs*, void* h) {
    g_real->xDlClose(g_real, h);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return g_real->xRandomness(g_real, n, out);
}
int xSleep(sqlite3_vfs*, int micros) {
    return g_real->xSleep(g_real, micros);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return g_real->xCurrentTime(g_real, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    // This member may be null in the real file system; 0 then means no error code.
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_real->xCurrentTimeInt64(g_real, out);
}

}  // namespace

FaultyVfs::FaultyVfs() {
    // Looked up before registering ours, or the lookup would find this object and the calls would
    // forward to themselves forever.
    g_real = sqlite3_vfs_find(nullptr);
    g_failWrites = false;
    g_readOnly = false;
    g_failed = 0;
    // Version 2 is the one that adds xCurrentTimeInt64.
    vfs_.iVersion = 2;
    // SQLite allocates this many bytes per file, so it must cover both parts: with an 8-byte File
    // and a real file of 120, it reserves 128 and the real one starts at byte 8.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    vfs_.mxPathname = g_real->mxPathname;
    vfs_.zName = "stuntrun-faulty";
    vfs_.xOpen = xOpen;
    vfs_.xDelete = xDelete;
    vfs_.xAccess = xAccess;
    vfs_.xFullPathname = xFullPathname;
    vfs_.xDlOpen = xDlOpen;
    vfs_.xDlError = xDlError;
    vfs_.xDlSym = xDlSym;
    vfs_.xDlClose = xDlClose;
    vfs_.xRandomness = xRandomness;
    vfs_.xSleep = xSleep;
    vfs_.xCurrentTime = xCurrentTime;
    vfs_.xGetLastError = xGetLastError;
    vfs_.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 1 makes it the default, so code that names no file system uses it unchanged.
    sqlite3_vfs_register(&vfs_, 1);
}

FaultyVfs::~FaultyVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering it again only makes it the default once more.
    sqlite3_vfs_register(g_real, 1);
}

// Takes effect at the next write, also on files already open.
void FaultyVfs::failWrites(bool fail) {
    g_failWrites = fail;
}

// Looked at only in xOpen, so connections already open keep their access.
void FaultyVfs::openReadOnly(bool readOnly) {
    g_readOnly = readOnly;
}

int FaultyVfs::failedWrites() const {
    return g_failed;
}

}  // namespace testsupport
