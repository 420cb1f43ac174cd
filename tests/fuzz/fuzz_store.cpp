// Any bytes as the saved-data file (and, after a line "--wal--", its
// write-ahead log): the store opens, moving damage aside, and then reads and
// writes; or it throws std::runtime_error. Never a crash.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "engine/prefs/preferences.h"
#include "fuzz_input.h"

// Starts each input with an empty store folder, so nothing an earlier one left can affect it. The
// input is written there as a database and an optional log, then opened, read entry by entry and
// changed both singly and in a batch.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    const fs::path dir = fuzzing::scratchDir() / "store";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kMarker = "\n--wal--\n";
    // Without the marker, find gives npos and min turns it into the full size, so everything goes
    // to the database. With the marker at 2, the log starts at 2 + 9 = 11.
    const std::size_t split = std::min(input.find(kMarker), input.size());
    const auto db = dir / "prefs.sqlite3";
    {
        std::ofstream(db, std::ios::binary)
            .write(input.data(), static_cast<std::streamsize>(split));
        if (split < input.size()) {
            const std::string_view wal = input.substr(split + kMarker.size());
            std::ofstream(db.string() + "-wal", std::ios::binary)
                .write(wal.data(), static_cast<std::streamsize>(wal.size()));
        }
    }
    try {
        engine::OpenedPreferences opened = engine::openSqlitePreferences(db.string());
        engine::PreferencesStore& store = *opened.store;
        for (const engine::PrefEntry& entry : store.entries())
            (void)store.getString(entry.key);
        store.setInt("totalCoins_Earned", store.getInt("totalCoins_Earned") + 1);
        store.beginBatch();
        store.setString("Coming_From_GP_Next", "Yes");
        store.deleteKey("Coming_From_GP_Next");
        store.endBatch();
        // The key was set and deleted within one batch, so it must be gone unless a save problem
        // was reported.
        if (store.saveProblem().empty() && store.hasKey("Coming_From_GP_Next"))
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
