// The SQLite store against damage and failing disks: a damaged key index,
// unreadable rows, a damaged header or write-ahead log, a full disk, another
// program holding the lock, and writes grouped into one save per batch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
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
using ::testing::StartsWith;

// A plain connection on the file, for building damage and looking inside.
class Raw {
  public:
    explicit Raw(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~Raw() { sqlite3_close(db_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    int exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                out.push_back(t ? t : "<null>");
            }
        sqlite3_finalize(stmt);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

class StoreRecoveryTest : public ::testing::Test {
  protected:
    TempDir dir_;
    std::string path_ = dir_.file("prefs.sqlite");

    std::vector<std::string> movedAside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (const std::string name = e.path().filename().string();
                name.rfind("prefs.sqlite.broken-", 0) == 0 && !name.ends_with("-wal") &&
                !name.ends_with("-shm"))
                out.push_back(name);
        std::sort(out.begin(), out.end());
        return out;
    }
    void flipByte(const std::string& file, std::size_t at) {
        std::string bytes = readFile(file);
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        writeFile(file, bytes);
    }
};

// One byte of the key index flipped: the full check finds it, every value
// is carried over, and the balance is not hidden by a second row.
TEST_F(StoreRecoveryTest, DamagedKeyIndexKeepsEveryValueAndNoKeyTwice) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("totalCoins_Earned", 1500);
        opened.store->setInt("Selected_level", 4);
        opened.store->setString("Coming_From_GP_Next", "Yes");
    }  // closing checkpoints everything into the main file
    int indexPage = 0;
    {
        Raw raw(path_);
        indexPage = std::stoi(raw.column("SELECT rootpage FROM sqlite_schema WHERE name = "
                                         "'sqlite_autoindex_prefs_1'")
                                  .at(0));
    }
    const std::string bytes = readFile(path_);
    const std::size_t pageStart = static_cast<std::size_t>(indexPage - 1) * 4096;
    const std::size_t at = bytes.find("totalCoins_Earned", pageStart);
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at, pageStart + 4096) << "the key must be found on the index page";
    flipByte(path_, at + 11);  // "totalCoins_Earned" -> "totalCoins_Darned"

    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_THAT(opened.notice, HasSubstr("is damaged"));
    EXPECT_THAT(opened.notice, HasSubstr("kept the 3 saved values"));
    ASSERT_EQ(movedAside().size(), 1u);
    EXPECT_EQ(opened.store->getInt("totalCoins_Earned"), 1500);
    EXPECT_EQ(opened.store->getInt("Selected_level"), 4);
    opened.store->setInt("totalCoins_Earned", 1600);
    opened.store.reset();

    Raw raw(path_);
    EXPECT_EQ(raw.column("SELECT count(*) FROM prefs WHERE key = 'totalCoins_Earned'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(raw.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(engine::openSqlitePreferences(path_).notice, "");
}

struct UnreadableRow {
    const char* name;
    const char* insert;  // SQL that adds the bad row
    const char* key;     // as the notice shows it
};

class UnreadableRowTest : public StoreRecoveryTest,
                          public ::testing::WithParamInterface<UnreadableRow> {};

// One row the store cannot read costs only itself: it moves to the side
// table, the notice names it, the progress stays.
TEST_P(UnreadableRowTest, IsSetAsideAndTheRestKept) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("totalCoins_Earned", 900);
        opened.store->setInt("LEVEL_STATUS_0_3", 1);
    }
    {
        Raw raw(path_);
        ASSERT_EQ(raw.exec(GetParam().insert), SQLITE_OK);
    }
    auto opened = engine::openSqlitePreferences(path_);
    EXPECT_THAT(opened.notice, HasSubstr(path_));
    EXPECT_THAT(opened.notice, HasSubstr("1 saved value could not be read"));
    EXPECT_THAT(opened.notice, HasSubstr(GetParam().key));
    EXPECT_THAT(opened.notice, HasSubstr("prefs_unreadable"));
    EXPECT_TRUE(movedAside().empty());
    EXPECT_EQ(opened.store->getInt("totalCoins_Earned"), 900);
    EXPECT_EQ(opened.store->getInt("LEVEL_STATUS_0_3"), 1);
    EXPECT_EQ(opened.store->entries().size(), 2u);
    opened.store.reset();

    {
        Raw raw(path_);
        EXPECT_EQ(raw.column("SELECT count(*) FROM prefs_unreadable"),
                  std::vector<std::string>{"1"});
    }
    EXPECT_EQ(engine::openSqlitePreferences(path_).notice, "");  // reported once
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadableRowTest,
    ::testing::Values(
        UnreadableRow{"UnknownType", "INSERT INTO prefs VALUES('mystery', 7, 'what')",
                      "\"mystery\""},
        UnreadableRow{"RealUnderIntType", "INSERT INTO prefs VALUES('coins2', 0, 2.5)",
                      "\"coins2\""},
        UnreadableRow{"IntOutOfRange", "INSERT INTO prefs VALUES('big', 0, 9999999999)", "\"big\""},
        UnreadableRow{"KeyNotText", "INSERT INTO prefs VALUES(x'ff00', 0, 1)", "\"??\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged header ("unsupported file format") is damage like any other:
// the file is moved aside and every later start works.
TEST_F(StoreRecoveryTest, DamagedHeaderIsMovedAside) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("totalCoins_Earned", 10);
    }
    std::string bytes = readFile(path_);
    bytes[18] = bytes[19] = 9;  // file format versions SQLite does not know
    writeFile(path_, bytes);

    auto opened = engine::openSqlitePreferences(path_);
    ASSERT_TRUE(opened.store);
    EXPECT_THAT(opened.notice, HasSubstr("is damaged"));
    const auto moved = movedAside();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(readFile(dir_.file(moved[0])), bytes);  // kept as it was
    opened.store->setInt("after", 1);
    opened.store.reset();
    EXPECT_EQ(engine::openSqlitePreferences(path_).notice, "");
}

// After a kill the log holds commits not yet in the main file. An intact log
// is replayed silently; a log with a damaged header is moved aside with the
// file (SQLite alone would drop it and its commits without a word), and what
// the main file holds is kept.
TEST_F(StoreRecoveryTest, WriteAheadLogAfterAKill) {
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("checkpointed", 1);
    }
    const std::string intact = dir_.file("intact.sqlite");
    const std::string damaged = dir_.file("prefs.sqlite.copy");
    {
        auto opened = engine::openSqlitePreferences(path_);
        opened.store->setInt("in_log", 2);
        // The files as a kill would leave them: the open connection never
        // checkpoints.
        for (const std::string& to : {intact, damaged}) {
            fs::copy_file(path_, to);
            fs::copy_file(path_ + "-wal", to + "-wal");
        }
    }
    {
        auto opened = engine::openSqlitePreferences(intact);
        EXPECT_EQ(opened.notice, "");
        EXPECT_EQ(opened.store->getInt("in_log"), 2);
    }
    flipByte(damaged + "-wal", 16);  // a salt: the header checksum fails
    const std::string damagedLog = readFile(damaged + "-wal");
    auto opened = engine::openSqlitePreferences(damaged);
    EXPECT_THAT(opened.notice, HasSubstr("write-ahead log is damaged"));
    EXPECT_EQ(opened.store->getInt("checkpointed"), 1);
    EXPECT_FALSE(opened.store->hasKey("in_log"));
    std::vector<std::string> logs;
    for (const auto& e : fs::directory_iterator(dir_.path()))
        if (e.path().filename().string().rfind("prefs.sqlite.copy.broken-", 0) == 0 &&
            e.path().string().ends_with("-wal"))
            logs.push_back(e.path().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(readFile(logs[0]), damagedLog);  // moved, never deleted
}

TEST(WalHeader, ValidOnlyWithMagicVersionAndChecksum) {
    TempDir dir;
    const std::string path = dir.file("p.sqlite");
    auto opened = engine::openSqlitePreferences(path);
    opened.store->setInt("k", 1);
    const std::string header = readFile(path + "-wal").substr(0, 32);
    EXPECT_TRUE(engine::prefs_detail::walHeaderValid(header));
    for (std::size_t at : {0u, 5u, 12u, 20u, 27u, 31u}) {
        std::string bad = header;
        bad[at] = static_cast<char>(bad[at] ^ 0x40);
        EXPECT_FALSE(engine::prefs_detail::walHeaderValid(bad)) << "byte " << at;
    }
    EXPECT_FALSE(engine::prefs_detail::walHeaderValid(header.substr(0, 31)));
}

// ------------------------------------------------------------ failing saves

// A full disk: nothing throws, the game's reads see its writes, the problem
// is named for the player, and the next write once there is room saves all.
TEST_F(StoreRecoveryTest, DiskFullIsHeldReportedAndRetriedWithTheNextWrite) {
    testsupport::FaultyVfs vfs;
    auto opened = engine::openSqlitePreferences(path_);
    auto& store = *opened.store;
    store.setInt("totalCoins_Earned", 100);
    vfs.failWrites(true);
    EXPECT_NO_THROW(store.setInt("totalCoins_Earned", 250));
    EXPECT_NO_THROW(store.setString("Coming_From_GP_Next", "Yes"));
    EXPECT_NO_THROW(store.deleteKey("nothing"));
    EXPECT_EQ(store.saveProblem(), "disk full");
    EXPECT_GT(vfs.failedWrites(), 0);
    EXPECT_EQ(store.getInt("totalCoins_Earned"), 250);
    EXPECT_EQ(store.getString("Coming_From_GP_Next"), "Yes");
    {
        Raw other(path_);
        EXPECT_EQ(other.column("SELECT value FROM prefs WHERE key = 'totalCoins_Earned'"),
                  std::vector<std::string>{"100"});  // not on disk yet
    }
    vfs.failWrites(false);
    store.setInt("Selected_level", 2);
    EXPECT_EQ(store.saveProblem(), "");
    opened.store.reset();
    auto again = engine::openSqlitePreferences(path_);
    EXPECT_EQ(again.store->getInt("totalCoins_Earned"), 250);
    EXPECT_EQ(again.store->getString("Coming_From_GP_Next"), "Yes");
    EXPECT_EQ(again.store->getInt("Selected_level"), 2);
}

// Another program holds the write lock for longer than the store waits.
TEST_F(StoreRecoveryTest, LockHeldByAnotherConnectionIsReportedAndRetried) {
    auto opened = engine::openSqlitePreferences(path_);
    auto& store = *opened.store;
    store.setInt("totalCoins_Earned", 100);
    Raw other(path_);
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    store.setInt("totalCoins_Earned", 300);
    EXPECT_EQ(store.saveProblem(), "the saved data is in use by another program");
    EXPECT_EQ(store.getInt("totalCoins_Earned"), 300);
    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    store.setInt("Selected_level", 3);
    EXPECT_EQ(store.saveProblem(), "");
    EXPECT_EQ(other.column("SELECT value FROM prefs WHERE key = 'totalCoins_Earned'"),
              std::vector<std::string>{"300"});
}

// A batch's writes are seen at once by the game and reach the file together
// when the batch ends; deletes too.
TEST_F(StoreRecoveryTest, BatchIsSavedTogetherWhenItEnds) {
    auto opened = engine::openSqlitePreferences(path_);
    auto& store = *opened.store;
    store.setString("Coming_From_GP_Next", "Yes");
    Raw other(path_);
    const auto onDisk = [&](const char* key) {
        return other.column(std::string("SELECT value FROM prefs WHERE key = '") + key + "'");
    };
    store.beginBatch();
    store.setInt("totalCoins_Earned", 1);
    store.setInt("totalCoins_Earned", 2);
    store.deleteKey("Coming_From_GP_Next");
    EXPECT_EQ(store.getInt("totalCoins_Earned"), 2);
    EXPECT_FALSE(store.hasKey("Coming_From_GP_Next"));
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_TRUE(onDisk("totalCoins_Earned").empty());
    EXPECT_EQ(onDisk("Coming_From_GP_Next"), std::vector<std::string>{"Yes"});
    store.endBatch();
    EXPECT_EQ(onDisk("totalCoins_Earned"), std::vector<std::string>{"2"});
    EXPECT_TRUE(onDisk("Coming_From_GP_Next").empty());
}

// In the engine: a frame's writes are one save; a failed save is shown to
// the player once, the frames go on, and the next write saves everything.
TEST_F(StoreRecoveryTest, EngineShowsAFailedSaveOnceAndCarriesOn) {
    testsupport::FaultyVfs vfs;
    engine::Engine e;
    e.setPrefs(engine::openSqlitePreferences(path_).store);
    int coins = 0;
    bool writing = true;
    e.addFrameHook([&](engine::Engine& eng) {
        if (writing)
            eng.prefs().setInt("totalCoins_Earned", ++coins);
    });
    e.frame(1.0 / 60);
    vfs.failWrites(true);
    for (int i = 0; i < 5; ++i)
        e.frame(1.0 / 60);
    EXPECT_EQ(e.device().notices(), (std::vector<std::string>{"Could not save: disk full"}));
    EXPECT_TRUE(engine::logger().contains("Could not save: disk full"));
    EXPECT_EQ(e.prefs().getInt("totalCoins_Earned"), 6);
    vfs.failWrites(false);
    e.frame(1.0 / 60);
    writing = false;
    e.frame(1.0 / 60);
    EXPECT_EQ(e.prefs().saveProblem(), "");
    Raw other(path_);
    EXPECT_EQ(other.column("SELECT value FROM prefs WHERE key = 'totalCoins_Earned'"),
              std::vector<std::string>{"7"});
}

// A throw inside a frame leaves the frame: the engine is not stuck inside
// one, what the frame wrote before the throw is saved, and frames run again.
TEST_F(StoreRecoveryTest, ThrowInAFrameRestoresTheFrameAndKeepsItsWrites) {
    engine::Engine e;
    e.setPrefs(engine::openSqlitePreferences(path_).store);
    bool fail = true;
    e.addFrameHook([&](engine::Engine& eng) {
        eng.prefs().setInt("written_before_throw", 1);
        if (fail)
            throw std::runtime_error("boom");
    });
    EXPECT_THROW(e.frame(1.0 / 60), std::runtime_error);
    EXPECT_FALSE(e.inFrame());
    {
        Raw other(path_);
        EXPECT_EQ(other.column("SELECT value FROM prefs WHERE key = 'written_before_throw'"),
                  std::vector<std::string>{"1"});
    }
    fail = false;
    EXPECT_NO_THROW(e.frame(1.0 / 60));
    EXPECT_EQ(e.frameCount(), 2u);
}

}  // namespace
