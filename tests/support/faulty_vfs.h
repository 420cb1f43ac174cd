#pragma once
// An SQLite file system that passes everything to the real one, except what
// a test asks to fail: writes that answer "disk full", or files that open
// read-only whoever the process runs as (root included).
//
//   FaultyVfs vfs;           // the default file system while it lives
//   vfs.failWrites(true);    // every write now fails with SQLITE_FULL

#include <sqlite3.h>

namespace testsupport {

class FaultyVfs {
  public:
    FaultyVfs();
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    void failWrites(bool fail);
    void openReadOnly(bool readOnly);
    int failedWrites() const;

  private:
    sqlite3_vfs vfs_{};
};

}  // namespace testsupport
