// The contract every PreferencesStore keeps, run against the memory store and
// the SQLite store. The SQLite fixture reopens the file where the memory
// fixture does nothing, so each round trip also proves persistence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/prefs/preferences.h"
#include "engine/prefs/prefs_internal.h"
#include "engine/prefs/prefs_test_util.h"

namespace {

using engine::PrefEntry;
using engine::PreferencesStore;
using engine::PrefValue;

// Checked at compile time, so the build stops as soon as either store class becomes copyable.
// Moving is left open.
static_assert(!std::is_copy_constructible_v<engine::prefs_detail::SqlitePreferencesStore>);
static_assert(!std::is_copy_assignable_v<engine::prefs_detail::SqlitePreferencesStore>);
static_assert(!std::is_copy_constructible_v<engine::prefs_detail::MemoryPreferencesStore>);
static_assert(!std::is_copy_assignable_v<engine::prefs_detail::MemoryPreferencesStore>);

struct MemoryBackend {
    std::unique_ptr<PreferencesStore> store = engine::makeMemoryPreferences();
    void reopen() {}
};

// Member order matters. Initialisers run from top to bottom, so path needs dir, and open() reads
// path. Destruction runs the other way, which closes the store before dir goes.
struct SqliteBackend {
    prefs_test::TempDir dir;
    std::string path = dir.file("nested/folder/prefs.sqlite");
    std::unique_ptr<PreferencesStore> store = open();

    // Opening must give no notice, both for a new file and for one closed normally. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value. The explicit move is needed
    // because a member of a local is not moved implicitly and a unique_ptr cannot be copied.
    std::unique_ptr<PreferencesStore> open() {
        auto opened = engine::openSqlitePreferences(path);
        EXPECT_EQ(opened.notice, "");
        return std::move(opened.store);
    }
    void reopen() {
        // Destroys the old store before the new one opens. With the assignment alone, open() would
        // run first and two stores would hold the file at once.
        store.reset();
        store = open();
    }
};

// GoogleTest builds a new fixture for each test, so each one gets its own backend and no keys
// carry over from another test.
template <typename Backend>
class PrefsStoreTest : public ::testing::Test {
  protected:
    // For SQLite, reopen() replaces the store object, so a reference taken before it dangles. Call
    // store() again afterwards.
    PreferencesStore& store() { return *backend_.store; }
    void reopen() { backend_.reopen(); }

  private:
    Backend backend_;
};

using Backends = ::testing::Types<MemoryBackend, SqliteBackend>;
class BackendNames {
  public:
    template <typename T>
    static std::string GetName(int) {
        // Every type other than MemoryBackend is named "Sqlite", so a third backend needs its own
        // case here to be told apart in the results.
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "Sqlite";
    }
};
TYPED_TEST_SUITE(PrefsStoreTest, Backends, BackendNames);

TYPED_TEST(PrefsStoreTest, IntRoundTrips) {
    // The limits cover both ends of the int range. The fallback 7 used below is not in this list,
    // so a lost key cannot pass as a stored value.
    const std::vector<int> values = {
        0, 1, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        this->store().setInt("int." + std::to_string(i), values[i]);
    }
    this->reopen();
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(this->store().getInt("int." + std::to_string(i), 7), values[i]) << i;
        EXPECT_TRUE(this->store().hasKey("int." + std::to_string(i)));
    }
}

TYPED_TEST(PrefsStoreTest, FloatRoundTripsBitExact) {
    using L = std::numeric_limits<float>;
    // denorm_min would come back as zero if small values were flushed, and the largest values
    // would show a loss of range. NaN is kept out of the list because it never equals itself, so
    // the equality check below would fail for it.
    const std::vector<float> values = {
        0.0f,     -0.0f,     1.5f,          -3.25f,         0.1f,        L::min(), L::denorm_min(),
        L::max(), -L::max(), L::infinity(), -L::infinity(), L::epsilon()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        this->store().setFloat("float." + std::to_string(i), values[i]);
    }
    // SQLite turns a NaN bound as a double into NULL. The two checks at the end therefore ask that
    // the value still reads as NaN rather than as the fallback 1.0, and that the key still counts
    // as present.
    this->store().setFloat("float.nan", L::quiet_NaN());
    this->reopen();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float got = this->store().getFloat("float." + std::to_string(i), 99.0f);
        EXPECT_EQ(got, values[i]) << i;
        // 0.0f == -0.0f is true, so only the sign bit shows whether negative zero kept its sign.
        EXPECT_EQ(std::signbit(got), std::signbit(values[i])) << i;
    }
    EXPECT_TRUE(std::isnan(this->store().getFloat("float.nan", 1.0f)));
    EXPECT_TRUE(this->store().hasKey("float.nan"));
}

TYPED_TEST(PrefsStoreTest, StringRoundTrips) {
    // The empty string must come back as itself and not as "fallback". The embedded NUL needs the
    // explicit length: 8 bytes, the NUL and 3 more make 12, while a plain literal would end after
    // "embedded".
    const std::vector<std::string> values = {
        "",
        "plain",
        "with spaces and 'quotes' and \"double quotes\"",
        "unicode: h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x8f\x81",
        std::string("embedded\0nul", 12),
        "'; DROP TABLE prefs; --",
        std::string(100000, 'x'),
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        this->store().setString("string." + std::to_string(i), values[i]);
    }
    this->reopen();
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(this->store().getString("string." + std::to_string(i), "fallback"), values[i])
            << i;
    }
}

TYPED_TEST(PrefsStoreTest, AbsentKeyAnswersFallback) {
    auto& s = this->store();
    EXPECT_FALSE(s.hasKey("missing"));
    EXPECT_EQ(s.getInt("missing"), 0);
    EXPECT_EQ(s.getInt("missing", -5), -5);
    EXPECT_EQ(s.getFloat("missing"), 0.0f);
    EXPECT_EQ(s.getFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(s.getString("missing"), "");
    EXPECT_EQ(s.getString("missing", "dflt"), "dflt");
    // Reads must not create the key they ask for, whichever fallback they were given.
    EXPECT_TRUE(s.entries().empty());
}

// Each value is some form of 3, so a store that converted between types would answer 3 or a text
// of it. The fallbacks -1 and "fb" show that no conversion took place.
TYPED_TEST(PrefsStoreTest, TypeMismatchAnswersFallback) {
    auto& s = this->store();
    s.setInt("i", 3);
    s.setFloat("f", 3.0f);
    s.setString("s", "3");
    this->reopen();
    // A second reference is needed because reopen() has replaced the SQLite store that s referred
    // to.
    auto& r = this->store();
    EXPECT_EQ(r.getFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(r.getString("i", "fb"), "fb");
    EXPECT_EQ(r.getInt("f", -1), -1);
    EXPECT_EQ(r.getString("f", "fb"), "fb");
    EXPECT_EQ(r.getInt("s", -1), -1);
    EXPECT_EQ(r.getFloat("s", -1.0f), -1.0f);
    // The mismatched reads did not disturb the values.
    EXPECT_EQ(r.getInt("i"), 3);
    EXPECT_EQ(r.getFloat("f"), 3.0f);
    EXPECT_EQ(r.getString("s"), "3");
}

// A key holds one value of one type. It goes from int 2 to "two", to 2.5f and to int 9, and after
// each change of type a read of the previous type gets its fallback.
TYPED_TEST(PrefsStoreTest, OverwriteWithAnotherType) {
    auto& s = this->store();
    s.setInt("k", 1);
    s.setInt("k", 2);
    EXPECT_EQ(s.getInt("k"), 2);
    s.setString("k", "two");
    this->reopen();
    EXPECT_EQ(this->store().getString("k"), "two");
    EXPECT_EQ(this->store().getInt("k", -1), -1);
    this->store().setFloat("k", 2.5f);
    this->reopen();
    EXPECT_EQ(this->store().getFloat("k"), 2.5f);
    EXPECT_EQ(this->store().getString("k", "fb"), "fb");
    this->store().setInt("k", 9);
    EXPECT_EQ(this->store().getInt("k"), 9);
    EXPECT_EQ(this->store().getFloat("k", -1.0f), -1.0f);
    // One entry after five writes shows that a write of another type replaces the old value
    // instead of adding a second one. ASSERT stops the test before [0] could index an empty list.
    ASSERT_EQ(this->store().entries().size(), 1u);
    EXPECT_EQ(this->store().entries()[0].value, PrefValue(9));
}

TYPED_TEST(PrefsStoreTest, DeleteRemovesKey) {
    auto& s = this->store();
    s.setInt("a", 1);
    s.setString("b", "bee");
    s.deleteKey("a");
    s.deleteKey("never-there");  // deleting an absent key is a no-op
    this->reopen();
    EXPECT_FALSE(this->store().hasKey("a"));
    EXPECT_EQ(this->store().getInt("a", -1), -1);
    EXPECT_TRUE(this->store().hasKey("b"));
    this->store().deleteKey("b");
    EXPECT_TRUE(this->store().entries().empty());
    // The key was an int before its deletion, so this also shows that no trace of the old type
    // remains.
    this->store().setFloat("a", 1.0f);  // a deleted key can be written again
    EXPECT_EQ(this->store().getFloat("a"), 1.0f);
}

TYPED_TEST(PrefsStoreTest, EntriesSortedByKeyBytes) {
    auto& s = this->store();
    // Inserted out of order; expected order is bytewise (unsigned).
    s.setString("zeta", "z");
    s.setInt("B", 2);
    s.setInt("ab", 3);
    s.setFloat("a.b", 0.5f);
    s.setInt("a", 1);
    s.setString("\xc3\xa9t\xc3\xa9", "summer");
    // The empty key is an ordinary key and sorts before all others.
    s.setInt("", 0);
    this->reopen();
    const std::vector<PrefEntry> got = this->store().entries();
    // "B" (0x42) comes before "a" (0x61), so case is not folded. "a.b" comes before "ab" because
    // '.' (0x2e) is below 'b' (0x62). The last key starts with 0xc3, which would come first if
    // bytes were compared as signed.
    const std::vector<std::pair<std::string, PrefValue>> want = {
        {"", PrefValue(0)},
        {"B", PrefValue(2)},
        {"a", PrefValue(1)},
        {"a.b", PrefValue(0.5f)},
        {"ab", PrefValue(3)},
        {"zeta", PrefValue(std::string("z"))},
        {"\xc3\xa9t\xc3\xa9", PrefValue(std::string("summer"))},
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].key, want[i].first) << i;
        EXPECT_EQ(got[i].value, want[i].second) << i;
    }
}

TYPED_TEST(PrefsStoreTest, KeysWithSqlCharactersAreVerbatim) {
    const std::vector<std::string> keys = {
        "'; DROP TABLE prefs; --",
        "Robert'); DROP TABLE prefs;--",
        "\"double\"",
        "100%_like\\escape",
        "?1 :name @p $x",
        std::string("nul\0key", 7),
        "*",
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each key gets its own number, 100 to 106, so a key that was altered or confused with
        // another shows up as a wrong value.
        this->store().setInt(keys[i], static_cast<int>(i) + 100);
    }
    this->reopen();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(this->store().getInt(keys[i], -1), static_cast<int>(i) + 100) << keys[i];
    }
    const auto entries = this->store().entries();
    ASSERT_EQ(entries.size(), keys.size());
    std::vector<std::string> sortedKeys = keys;
    // std::string compares chars as unsigned bytes, the same order that entries() has to give.
    std::sort(sortedKeys.begin(), sortedKeys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(entries[i].key, sortedKeys[i]);
    }
    EXPECT_FALSE(this->store().hasKey("nul"));  // the NUL is part of the key
}

}  // namespace
