// Behaviour only the SQLite store has: persistence across processes and
// kills, recovery from damaged files, and failure reporting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/prefs/preferences.h"
#include "engine/prefs/prefs_internal.h"
#include "engine/prefs/prefs_test_util.h"
#include "support/faulty_vfs.h"

namespace {

namespace fs = std::filesystem;
using prefs_test::readFile;
using prefs_test::TempDir;
using prefs_test::writeFile;
using ::testing::HasSubstr;

// Files in `dir` whose name starts with `prefix`, sorted.
std::vector<std::string> filesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind(prefix, 0) == 0) {
            out.push_back(entry.path().string());
        }
    }
    // directory_iterator promises no order, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// Runs SQL on a database with a plain connection (to build or inspect files).
void execSql(const std::string& path, const std::string& sql) {
    // ASSERT_EQ returns from the enclosing function without a value, so this helper has to return
    // void. A failed assertion here does not stop the calling test by itself.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // On success error is still null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of the first row of a query, or "<error: ...>".
std::string queryOne(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    // Read-only mode keeps an inspection from creating a missing file, as plain sqlite3_open
    // would. Failures come back as marker text, so they show up as a mismatch in the caller's
    // EXPECT_EQ.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
    } else {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        } else if (sqlite3_step(stmt) == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied into result before
            // sqlite3_finalize. An SQL NULL gives a null pointer and is reported as "<null>".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            result = text ? text : "<null>";
        } else {
            result = "<no row>";
        }
        sqlite3_finalize(stmt);
    }
    // SQLite normally hands out a handle even when opening fails, so the close covers both
    // branches.
    sqlite3_close(db);
    return result;
}

// The same seed gives the same bytes on each run, so a failing case can be repeated.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(gen() & 0xff);
    }
    return bytes;
}

// The length is explicit because the text ends in a NUL byte: 15 visible characters plus the NUL
// make 16. Without it the string would stop at 15.
const std::string kMagic("SQLite format 3\0", 16);

// Byte-exact file comparison that reports sizes rather than dumping binary.
::testing::AssertionResult fileHolds(const std::string& path, const std::string& bytes) {
    const std::string got = readFile(path);
    if (got == bytes) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << path << " holds " << got.size()
                                         << " bytes that differ from the expected " << bytes.size();
}

// Gives each test a private folder and a database path inside it. Nothing exists at that path
// until the test writes a file or opens a store there.
class SqliteStoreTest : public ::testing::Test {
  protected:
    TempDir dir_;
    // Members are initialized in declaration order, so dir_ must stay declared above path_.
    std::string path_ = dir_.file("prefs.sqlite");

    // For example, "prefs.sqlite.broken-20240102-030405" is returned but the same name with "-wal"
    // added is not, so the size of the result counts the damaged databases that were moved.
    std::vector<std::string> brokenFiles() const {
        std::vector<std::string> out;
        for (const auto& f : filesStartingWith(dir_.path(), "prefs.sqlite.broken-")) {
            // Only main files, not their companions.
            if (!f.ends_with("-wal") && !f.ends_with("-shm") && !f.ends_with("-journal")) {
                out.push_back(f);
            }
        }
        return out;
    }

    // The new store at path_ starts empty, works, and reopens cleanly.
    void expectFreshWorkingStore(engine::PreferencesStore& store) {
        EXPECT_TRUE(store.entries().empty());
        store.setInt("after.recovery", 5);
        EXPECT_EQ(store.getInt("after.recovery"), 5);
    }
    // Call this after expectFreshWorkingStore, which writes the 5 checked here, and after closing
    // that store, so that the value has to come from the file.
    void expectReopensClean() {
        auto again = engine::openSqlitePreferences(path_);
        EXPECT_EQ(again.notice, "");
        EXPECT_EQ(again.store->getInt("after.recovery"), 5);
    }
};

TEST_F(SqliteStoreTest, NewFileOpensWithoutNoticeAndCreatesFolders) {
    const std::string deep = dir_.file("a/b/c/prefs.sqlite");
    auto opened = engine::openSqlitePreferences(deep);
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(opened.notice, "");
    EXPECT_TRUE(fs::is_regular_file(deep));
}

// The inner scope destroys the first store before the second opens, so the values have to come
// from disk. 0.75 is exact in binary, so the float can be compared with EXPECT_EQ.
TEST_F(SqliteStoreTest, ValueSurvivesReopen) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("coins", 250);
        opened.store->setFloat("volume", 0.75f);
        opened.store->setString("name", "Ace");
    }
    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_EQ(opened.notice, "");
    EXPECT_EQ(opened.store->getInt("coins"), 250);
    EXPECT_EQ(opened.store->getFloat("volume"), 0.75f);
    EXPECT_EQ(opened.store->getString("name"), "Ace");
}

// The type column records which setter wrote the value: 0 for int, 1 for float, 2 for string.
// typeof shows how SQLite stored it, so the string "1" must stay text and not turn into a number.
TEST_F(SqliteStoreTest, FileUsesWalAndTheDocumentedTable) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("k", 1);
        // WAL mode is recorded in the database file, which is why a separate connection can see
        // it.
        EXPECT_EQ(queryOne(path_, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(queryOne(path_, "SELECT type || ':' || typeof(value) FROM prefs WHERE key='k'"),
                  "0:integer");
        opened.store->setFloat("k", 1.0f);
        EXPECT_EQ(queryOne(path_, "SELECT type || ':' || typeof(value) FROM prefs WHERE key='k'"),
                  "1:real");
        opened.store->setString("k", "1");
        EXPECT_EQ(queryOne(path_, "SELECT type || ':' || typeof(value) FROM prefs WHERE key='k'"),
                  "2:text");
    }
}

// Both stores stay open throughout, so a read must notice a change made through the other
// connection after its own earlier write.
TEST_F(SqliteStoreTest, TwoStoresOnOneFileSeeEachOthersWrites) {
    auto a = engine::openSqlitePreferences(path_);
    auto b = engine::openSqlitePreferences(path_);
    a.store->setInt("shared", 1);
    EXPECT_EQ(b.store->getInt("shared"), 1);
    b.store->setInt("shared", 2);
    EXPECT_EQ(a.store->getInt("shared"), 2);
}

TEST_F(SqliteStoreTest, ValueSurvivesSigkillRightAfterWrite) {
    // The child inherits a copy of the fixture and so uses the same path_. The parent opens the
    // file only after the child is dead.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // No cleanup of any kind after the writes: no destructors, no close.
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("best.lap", 4321);
        opened.store->setString("last.track", "canyon");
        // SIGKILL cannot be caught, so the store gets no chance to flush. Data already handed to
        // the operating system outlives the process, so this covers a killed process and not a
        // power cut.
        raise(SIGKILL);
        _exit(99);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // This confirms that the child died from the signal and did not exit or crash before finishing
    // its writes.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_EQ(opened.notice, "");
    EXPECT_EQ(opened.store->getInt("best.lap"), 4321);
    EXPECT_EQ(opened.store->getString("last.track"), "canyon");
}

// The child stores 1, 2, 3 and so on, and sends each number through a pipe once it is stored. The
// parent kills it at an arbitrary point after at least 50 and compares the file with the last
// number received.
TEST_F(SqliteStoreTest, AcknowledgedWritesSurviveKillAtAnyMoment) {
    int ack[2];
    ASSERT_EQ(pipe(ack), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(ack[0]);
        auto opened = engine::openSqlitePreferences(path_);
        for (int i = 1; i < 1000000; ++i) {
            opened.store->setInt("counter", i);
            // Acknowledge only after setInt returned.
            if (write(ack[1], &i, sizeof i) != sizeof i) {
                _exit(3);
            }
        }
        _exit(2);
    }
    // The parent must drop its own write end, or the draining read after the kill would wait
    // forever instead of seeing end of file.
    close(ack[1]);
    int last = 0;
    int value = 0;
    // A write this small to a pipe is atomic, so each read gets a whole int. If the child exits
    // early the loop ends at end of file, and the later check on 50 fails.
    while (last < 50 && read(ack[0], &value, sizeof value) == sizeof value) {
        last = value;
    }
    kill(child, SIGKILL);
    while (read(ack[0], &value, sizeof value) == sizeof value) {
        last = value;  // acknowledgements already in the pipe
    }
    close(ack[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_GE(last, 50);

    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_EQ(opened.notice, "");
    // The default of -1 makes a missing counter fail the comparison below. For example, if the
    // last acknowledgement was 57, the file may hold 57, or 58 when the kill fell between storing
    // 58 and acknowledging it.
    const int stored = opened.store->getInt("counter", -1);
    EXPECT_GE(stored, last);      // nothing acknowledged is lost
    EXPECT_LE(stored, last + 1);  // at most the one write in flight got in
}

// The contents are a std::string because they may include NUL bytes, which a plain C string would
// cut short.
struct DamagedFile {
    const char* name;
    std::string bytes;
};

// SqliteStoreTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DamagedFileTest : public SqliteStoreTest,
                        public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedFileTest, IsMovedAsideIntactAndReplaced) {
    const std::string original = GetParam().bytes;
    writeFile(path_, original);

    auto opened = engine::openSqlitePreferences(path_);
    ASSERT_TRUE(opened.store);
    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 1u);
    // Comparing bytes shows that the attempt to open the file did not alter it before the move.
    EXPECT_TRUE(fileHolds(broken[0], original));
    EXPECT_THAT(opened.notice, HasSubstr(path_));
    EXPECT_THAT(opened.notice, HasSubstr(broken[0]));
    EXPECT_EQ(opened.notice, "Saved data file " + path_ + " is damaged; moved it to " + broken[0] +
                                 " and started with defaults.");
    EXPECT_THAT(broken[0], ::testing::StartsWith(path_ + ".broken-"));
    expectFreshWorkingStore(*opened.store);
    // The store is closed first so that the reopen starts from the file alone.
    opened.store.reset();
    expectReopensClean();
}

// HeaderThenGarbage is 16 + 4080 = 4096 bytes and starts with a valid signature, so checking the
// signature alone would not expose it. HeaderOnly has the signature but ends before SQLite's
// 100-byte header is complete.
INSTANTIATE_TEST_SUITE_P(
    Garbage, DamagedFileTest,
    ::testing::Values(DamagedFile{"RandomBytes", randomBytes(8192, 1)},
                      DamagedFile{"ShortText", "hello"}, DamagedFile{"OneByte", "x"},
                      DamagedFile{"HeaderThenGarbage", kMagic + randomBytes(4080, 2)},
                      DamagedFile{"HeaderOnly", kMagic}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes a healthy SQLite database that is not a preferences store. The probe runs both before
// and after the move and must give the same answer.
struct WrongSchema {
    const char* name;
    const char* build;  // SQL that makes the file
    const char* probe;  // query on the moved file that must still answer
    const char* want;
};

class WrongSchemaTest : public SqliteStoreTest,
                        public ::testing::WithParamInterface<WrongSchema> {};

TEST_P(WrongSchemaTest, IsMovedAsideIntactAndReplaced) {
    execSql(path_, GetParam().build);
    // Checking the probe on the freshly built file first means that a later mismatch must come
    // from opening or moving it.
    ASSERT_EQ(queryOne(path_, GetParam().probe), GetParam().want);

    auto opened = engine::openSqlitePreferences(path_);
    ASSERT_TRUE(opened.store);
    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(queryOne(broken[0], GetParam().probe), GetParam().want);
    EXPECT_THAT(opened.notice, HasSubstr(path_));
    EXPECT_THAT(opened.notice, HasSubstr(broken[0]));
    expectFreshWorkingStore(*opened.store);
    opened.store.reset();
    expectReopensClean();
}

// These rows come progressively closer to a real store: no prefs table, a prefs table with other
// columns, then the right column names but no primary key on key. The last row repeats the missing
// table for a file in WAL mode.
INSTANTIATE_TEST_SUITE_P(
    Schemas, WrongSchemaTest,
    ::testing::Values(
        WrongSchema{"MissingPrefsTable",
                    "CREATE TABLE scores(x); INSERT INTO scores VALUES('keep me');",
                    "SELECT x FROM scores", "keep me"},
        WrongSchema{"WrongColumns",
                    "CREATE TABLE prefs(k TEXT, v TEXT); INSERT INTO prefs VALUES('a', 'b');",
                    "SELECT k || v FROM prefs", "ab"},
        WrongSchema{"KeyNotPrimary",
                    "CREATE TABLE prefs(key TEXT, type INTEGER NOT NULL, value);"
                    "INSERT INTO prefs VALUES('a', 0, 1);",
                    "SELECT key FROM prefs", "a"},
        WrongSchema{"WalModeWrongSchema",
                    "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES('wal');",
                    "SELECT x FROM t", "wal"}),
    [](const auto& info) { return std::string(info.param.name); });

// SQLite finds a companion by adding "-wal" or "-shm" to the main file's name. The companions must
// therefore take the same new base name, and a stale one left behind would sit next to the fresh
// database.
TEST_F(SqliteStoreTest, CompanionFilesAreMovedAlong) {
    const std::string garbage = randomBytes(4096, 3);
    writeFile(path_, garbage);
    writeFile(path_ + "-wal", "stale wal bytes");
    writeFile(path_ + "-shm", "stale shm bytes");

    auto opened = engine::openSqlitePreferences(path_);
    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_TRUE(fileHolds(broken[0], garbage));
    EXPECT_EQ(readFile(broken[0] + "-wal"), "stale wal bytes");
    EXPECT_EQ(readFile(broken[0] + "-shm"), "stale shm bytes");
    expectFreshWorkingStore(*opened.store);
}

// A foreign WAL-mode database whose latest data lives only in its -wal: the
// main file is moved untouched (no checkpoint) and the -wal goes with it.
TEST_F(SqliteStoreTest, WrongSchemaWithLiveWalMovedWithoutCheckpoint) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; CREATE TABLE t(x);"
                               "INSERT INTO t VALUES('only in wal');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closing the last connection normally copies the WAL into the main file and deletes it.
        // This setting prevents that, so the inserted row stays in the -wal file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db);
    }
    ASSERT_TRUE(fs::exists(path_ + "-wal"));
    // Both files are captured before the store opens, as the reference for proving that neither
    // was changed.
    const std::string mainBytes = readFile(path_);
    const std::string walBytes = readFile(path_ + "-wal");

    auto opened = engine::openSqlitePreferences(path_);
    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_TRUE(fileHolds(broken[0], mainBytes));
    EXPECT_TRUE(fileHolds(broken[0] + "-wal", walBytes));
    // The row can be found only if the moved -wal still pairs with the moved main file. The query
    // follows the byte comparisons because opening the database may touch its companion files.
    EXPECT_EQ(queryOne(broken[0], "SELECT x FROM t"), "only in wal");
    expectFreshWorkingStore(*opened.store);
}

TEST_F(SqliteStoreTest, RepeatedDamageKeepsEveryCopy) {
    std::vector<std::string> originals;
    for (unsigned i = 0; i < 3; ++i) {
        // Lengths of 1000, 1001 and 1002 with seeds 10, 11 and 12 make the three originals
        // distinct, so a lost or duplicated copy shows up in the comparison.
        originals.push_back(randomBytes(1000 + i, 10 + i));
        writeFile(path_, originals.back());
        // The store is closed at the end of each pass, before the next pass overwrites its file
        // with new garbage.
        auto opened = engine::openSqlitePreferences(path_);
        EXPECT_NE(opened.notice, "");
    }
    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 3u);
    std::vector<std::string> contents;
    for (const auto& f : broken) {
        contents.push_back(readFile(f));
    }
    // The moved files are listed by name, which need not follow the order in which they were made,
    // so both lists are sorted by content.
    std::sort(contents.begin(), contents.end());
    std::sort(originals.begin(), originals.end());
    // Comparing with == inside EXPECT_TRUE keeps binary contents out of the failure output.
    EXPECT_TRUE(contents == originals) << "moved files do not hold the damaged originals";
}

// With no name taken the result is base. Once base exists it is base-1, and once base-1-wal exists
// it is base-2. Skipping base-1 keeps a moved database from landing beside a -wal that belongs to
// another one.
TEST_F(SqliteStoreTest, BrokenNameGetsCounterWhenTaken) {
    using engine::prefs_detail::chooseBrokenPath;
    const std::string base = path_ + ".broken-20240102-030405";
    EXPECT_EQ(chooseBrokenPath(path_, "20240102-030405"), base);
    writeFile(base, "x");
    EXPECT_EQ(chooseBrokenPath(path_, "20240102-030405"), base + "-1");
    writeFile(base + "-1-wal", "x");  // a companion alone also takes the name
    EXPECT_EQ(chooseBrokenPath(path_, "20240102-030405"), base + "-2");
}

// SQLite treats an empty file as an empty database, so this is a first start and not damage. A
// single byte, as in the OneByte case, already counts as damage.
TEST_F(SqliteStoreTest, ZeroLengthFileIsANewStore) {
    writeFile(path_, "");
    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_EQ(opened.notice, "");
    EXPECT_TRUE(brokenFiles().empty());
    expectFreshWorkingStore(*opened.store);
    opened.store.reset();
    expectReopensClean();
}

TEST_F(SqliteStoreTest, SqliteFileWithoutTablesIsANewStore) {
    execSql(path_, "PRAGMA user_version = 3;");  // writes a valid, table-less header
    // A size above zero keeps this case distinct from the zero-length one. It also differs from
    // MissingPrefsTable, where a foreign table holds data worth keeping.
    ASSERT_GT(fs::file_size(path_), 0u);
    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_EQ(opened.notice, "");
    EXPECT_TRUE(brokenFiles().empty());
    expectFreshWorkingStore(*opened.store);
}

TEST_F(SqliteStoreTest, UncreatableFolderThrowsWithPath) {
    // A regular file in the place of a parent folder blocks folder creation even for root, which a
    // permission change would not.
    writeFile(dir_.file("not-a-folder"), "file");
    const std::string path = dir_.file("not-a-folder/sub/prefs.sqlite");
    try {
        engine::openSqlitePreferences(path);
        // Reached only if the open returned normally. An exception of another type passes the
        // catch below, and GoogleTest reports it as a failure.
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(path));
    }
}

TEST_F(SqliteStoreTest, PathThatIsAFolderThrowsWithPath) {
    fs::create_directories(path_);
    try {
        engine::openSqlitePreferences(path_);
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(path_));
    }
    EXPECT_TRUE(fs::is_directory(path_));  // left alone
}

// The file system refuses to write (as for a folder or a file without write
// permission, which root would ignore): opening throws naming the file, and
// nothing is taken for damage.
TEST_F(SqliteStoreTest, UnwritableFolderThrowsWithPath) {
    testsupport::FaultyVfs vfs;
    vfs.openReadOnly(true);
    const std::string path = dir_.file("locked/prefs.sqlite");
    try {
        engine::openSqlitePreferences(path);
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(path));
    }
    // The failed open must not leave a new file behind.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SqliteStoreTest, ReadOnlyFileThrowsWithPath) {
    {
        // A valid store is created before the fault is switched on, so refused writes are the one
        // obstacle left for the second open.
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("k", 1);
    }
    testsupport::FaultyVfs vfs;
    vfs.openReadOnly(true);
    try {
        engine::openSqlitePreferences(path_);
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(path_));
        EXPECT_THAT(e.what(), HasSubstr("read-only"));
    }
    EXPECT_TRUE(brokenFiles().empty());  // a read-only file is not damaged
}

// A write that cannot reach the disk does not throw: it is held (reads see
// it), the problem is reported and logged naming the file and key, and the
// next write saves it. The file size limit makes write() fail with EFBIG.
TEST_F(SqliteStoreTest, FailedWriteIsHeldReportedAndSavedByTheNextWrite) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setString("kept", "safe");
    }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The size limit applies to a whole process, so it is set in a child and the test runner keeps
    // its own limits.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(report[0]);
        // GoogleTest failures recorded in the child would not reach the parent, so results travel
        // as an exit code. A later failed check overwrites an earlier code.
        int code = 0;
        std::string message;
        {
            auto opened = engine::openSqlitePreferences(path_);
            // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignoring it
            // lets write() return the error instead.
            signal(SIGXFSZ, SIG_IGN);
            // The soft limit is 65,536 bytes and the value written below is 1,048,576, so it
            // cannot fit. The hard limit stays unlimited so that the soft one can be raised again
            // for the retry.
            rlimit limit{64 * 1024, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                opened.store->setString("huge", std::string(1 << 20, 'h'));
                if (opened.store->saveProblem().empty())
                    code = 1;  // the failure was silent
                if (opened.store->getString("huge").size() != (1u << 20))
                    code = 4;  // the write was lost in memory too
                // The log is copied before the retry, so the parent checks what was logged up to
                // and including the failed write.
                for (const auto& line : engine::logger().lines())
                    message += line.text + "\n";
                limit.rlim_cur = RLIM_INFINITY;
                setrlimit(RLIMIT_FSIZE, &limit);
                // Writing an unrelated key must also save the held "huge" value, which the parent
                // confirms by reopening the file.
                opened.store->setInt("next", 1);
                if (!opened.store->saveProblem().empty())
                    code = 5;
            } catch (...) {
                // An exception must not leave this block, or the child would carry on as a second
                // copy of the test runner.
                code = 2;
            }
        }
        if (write(report[1], message.data(), message.size()) < 0) {
            code = 3;
        }
        // _exit skips the fixture's destructor, which would otherwise delete the temporary folder
        // while the parent still needs it.
        _exit(code);
    }
    close(report[1]);
    std::string message;
    char buffer[512];
    // The pipe is drained to end of file before waitpid, because a child blocked on a full pipe
    // would never exit.
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0)
        << "1 = silent, 2 = threw, 4 = lost in memory, 5 = not saved again";
    EXPECT_THAT(message, HasSubstr(path_));
    EXPECT_THAT(message, HasSubstr("huge"));

    // The held write went in with the next one; the old value is intact.
    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_EQ(opened.notice, "");
    EXPECT_EQ(opened.store->getString("kept"), "safe");
    EXPECT_EQ(opened.store->getString("huge").size(), 1u << 20);
    EXPECT_EQ(opened.store->getInt("next"), 1);
}

}  // namespace
