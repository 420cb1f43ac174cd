/*
 * Checks how the search for the game's data folder picks a place and what it reports when it finds
 * none. The fixture lays out small directory trees under a temporary root, and its lookup helper
 * passes the option, the variable and the binary's folder straight to the search with a fixed pair
 * of relative places. Table-driven tests then compare the folder found, or the pieces of the error
 * text, with what each combination should give.
 */
#include "headless/assets_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"

namespace headlesstest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A prefix with an installed layout (bin/, share/stuntrun/) and a build
// tree's (build/ with data/ beside the binary), and folders with no data.
class AssetsDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"prefix/share/stuntrun", "build/data", "other"})
            holdData(root() / dir);
        // The binary folders must exist themselves, since a path such as
        // prefix/bin/../share/stuntrun resolves only through a real prefix/bin.
        for (const char* dir : {"prefix/bin", "build", "empty", "bare/bin"})
            fs::create_directories(root() / dir);
    }
    const fs::path& root() const { return tmp_.path(); }
    // A lone vehicles.json holding an empty object is enough for the search to accept a folder;
    // "empty" lacks it and is refused.
    static void holdData(const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "vehicles.json") << "{}";
    }
    // The variable's value comes in as an argument, so a test need not alter the process
    // environment; nullopt means not set.
    headless::AssetsSearch find(std::optional<std::string> option, std::optional<std::string> env,
                                std::optional<fs::path> binaryDir) const {
        return headless::findAssetsDir(option, env, binaryDir, {"../share/stuntrun", "data"});
    }

  private:
    // GoogleTest builds a new fixture for each test, so folders added by one test do not reach
    // another.
    TempDir tmp_;
};

TEST_F(AssetsDirTest, EachPlaceInTurn) {
    const std::string other = (root() / "other").string();
    const std::string installed = (root() / "prefix/share/stuntrun").string();
    struct Case {
        const char* what;
        std::optional<std::string> option, env;
        std::optional<fs::path> binaryDir;
        fs::path want;
    };
    // Earlier rows leave later places valid too, so only the order decides: in the first, the
    // option, the variable and the installed layout all hold data. For build, ../share/stuntrun
    // does not exist under the root, so the second place, data, is taken.
    const Case cases[] = {
        {"the option comes first", other, installed, root() / "prefix/bin", root() / "other"},
        {"then the variable", std::nullopt, other, root() / "prefix/bin", root() / "other"},
        {"an empty variable is unset", std::nullopt, "", root() / "prefix/bin",
         root() / "prefix/share/stuntrun"},
        {"the installed layout", std::nullopt, std::nullopt, root() / "prefix/bin",
         root() / "prefix/share/stuntrun"},
        {"the build tree", std::nullopt, std::nullopt, root() / "build", root() / "build/data"},
    };
    for (const Case& c : cases) {
        const headless::AssetsSearch found = find(c.option, c.env, c.binaryDir);
        // Must be an assertion that stops the test, because the next line dereferences the
        // optional.
        ASSERT_TRUE(found.dir) << c.what << ": " << found.error;
        // Compares the folders on disk rather than their spelling, so a result still containing
        // ".." matches.
        EXPECT_TRUE(fs::equivalent(*found.dir, c.want)) << c.what << ": " << *found.dir;
        EXPECT_EQ(found.error, "") << c.what;
    }
}

TEST_F(AssetsDirTest, InstalledLayoutBeforeTheBuildTree) {
    // Now both relative places hold data for the same binary folder, and only their order in the
    // list separates them.
    holdData(root() / "prefix/bin/data");
    const headless::AssetsSearch found = find(std::nullopt, std::nullopt, root() / "prefix/bin");
    ASSERT_TRUE(found.dir);
    EXPECT_TRUE(fs::equivalent(*found.dir, root() / "prefix/share/stuntrun"));
}

// A folder the player names is the only one tried, so wrong data is never
// played quietly; without one, the message lists every place looked at.
TEST_F(AssetsDirTest, NotFoundNamesWhereItLooked) {
    const std::string empty = (root() / "empty").string();
    const std::string missing = (root() / "missing").string();
    const std::string other = (root() / "other").string();
    struct Case {
        const char* what;
        std::optional<std::string> option, env;
        std::optional<fs::path> binaryDir;
        std::vector<std::string> named;
    };
    // The first three rows use prefix/bin, where the installed layout would be found, so falling
    // through to it would set a folder and fail the check.
    const Case cases[] = {
        {"option without data", empty, other, root() / "prefix/bin", {empty, "from --assets"}},
        {"option that does not exist",
         missing,
         std::nullopt,
         root() / "prefix/bin",
         {missing, "from --assets"}},
        {"variable without data",
         std::nullopt,
         empty,
         root() / "prefix/bin",
         {empty, "from STUNTRUN_ASSETS"}},
        {"nothing beside the binary",
         std::nullopt,
         std::nullopt,
         root() / "bare/bin",
         {(root() / "bare/share/stuntrun").string() + ", " + (root() / "bare/bin/data").string(),
          "--assets DIR", "STUNTRUN_ASSETS"}},
        {"binary's folder unknown",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"folder of the stuntrun binary is unknown", "--assets DIR"}},
    };
    for (const Case& c : cases) {
        const headless::AssetsSearch found = find(c.option, c.env, c.binaryDir);
        EXPECT_FALSE(found.dir) << c.what << ": " << found.dir.value_or("");
        EXPECT_THAT(found.error, HasSubstr("cannot find the game's data files")) << c.what;
        // Each expected piece is looked for separately, leaving the wording between them free; the
        // two searched paths form one piece, which also fixes their order and separator.
        for (const std::string& text : c.named)
            EXPECT_THAT(found.error, HasSubstr(text)) << c.what;
        EXPECT_EQ(found.error.find('\n'), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace headlesstest
