// resolveDataDir precedence: --data-dir, STUNTRUN_DATA_DIR, XDG_DATA_HOME, HOME.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/prefs/preferences.h"

namespace {

using Env = std::optional<std::string>;  // nullopt = unset

// Sets or unsets an environment variable for one scope, then restores it.
class ScopedEnv {
  public:
    // getenv returns a pointer that a later setenv may invalidate, so the old value is copied into
    // old_ before apply changes the variable. If the variable was unset, old_ stays nullopt and
    // the destructor unsets it again.
    ScopedEnv(const char* name, const Env& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        apply(value);
    }
    // A copy would write the old value back a second time when it was destroyed, possibly while
    // the first guard is still in use.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { apply(old_); }

  private:
    void apply(const Env& value) {
        if (value) {
            // The 1 lets setenv overwrite an existing value. An empty string lands here too and
            // sets the variable to empty, which the tables treat as a separate case from unset.
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // The pointer is stored, not the text, so the name must outlive the guard. The tests pass
    // string literals.
    const char* name_;
    Env old_;
};

// One table row. cli is passed as the argument, the next three become environment variables, and
// name becomes the test's suffix, so it must be unique within the table.
struct DataDirCase {
    const char* name;
    Env cli, stuntrun, xdg, home;
    std::string want;
};

class ResolveDataDirTest : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(ResolveDataDirTest, FollowsPrecedence) {
    const auto& c = GetParam();
    // Variables the row leaves unset are guarded too, so values from the machine running the test
    // cannot leak in.
    ScopedEnv stuntrun("STUNTRUN_DATA_DIR", c.stuntrun);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(engine::resolveDataDir(c.cli), c.want);
}

const Env kUnset = std::nullopt;

// The command line and STUNTRUN_DATA_DIR values are expected back unchanged, while the other two
// sources get a suffix: "/xdg" and "/xdg/" both give "/xdg/stuntrun", and "/home/u" gives
// "/home/u/.local/share/stuntrun".
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveDataDirTest,
    ::testing::Values(
        DataDirCase{"CliWinsOverAll", "/cli", "/env", "/xdg", "/home/u", "/cli"},
        DataDirCase{"CliRelativeKeptAsGiven", "saves", "/env", "/xdg", "/home/u", "saves"},
        DataDirCase{"EmptyCliCountsAsUnset", "", "/env", "/xdg", "/home/u", "/env"},
        DataDirCase{"EnvWinsOverXdg", kUnset, "/env", "/xdg", "/home/u", "/env"},
        DataDirCase{"EmptyEnvCountsAsUnset", kUnset, "", "/xdg", "/home/u", "/xdg/stuntrun"},
        DataDirCase{"XdgWinsOverHome", kUnset, kUnset, "/xdg", "/home/u", "/xdg/stuntrun"},
        DataDirCase{"XdgTrailingSlash", kUnset, kUnset, "/xdg/", "/home/u", "/xdg/stuntrun"},
        DataDirCase{"EmptyXdgCountsAsUnset", kUnset, kUnset, "", "/home/u",
                    "/home/u/.local/share/stuntrun"},
        DataDirCase{"HomeLast", kUnset, kUnset, kUnset, "/home/u", "/home/u/.local/share/stuntrun"},
        DataDirCase{"EmptyEverythingButHome", "", "", "", "/home/u",
                    "/home/u/.local/share/stuntrun"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveDataDir, WithoutHomeFallsBackToPasswordDatabase) {
    ScopedEnv stuntrun("STUNTRUN_DATA_DIR", kUnset);
    ScopedEnv xdg("XDG_DATA_HOME", kUnset);
    ScopedEnv home("HOME", kUnset);
    const std::string dir = engine::resolveDataDir(std::nullopt);
    // Only the suffix is compared, because the leading folder depends on the account that runs the
    // test.
    EXPECT_TRUE(dir.ends_with("/.local/share/stuntrun")) << dir;
}

TEST(ResolveDataDir, RestoresNothingItDidNotTouch) {
    // resolveDataDir only reads the environment.
    ScopedEnv stuntrun("STUNTRUN_DATA_DIR", "/keep");
    EXPECT_EQ(engine::resolveDataDir(std::nullopt), "/keep");
    EXPECT_STREQ(std::getenv("STUNTRUN_DATA_DIR"), "/keep");
}

// There is no command line field, because resolveCacheDir takes no argument.
struct CacheDirCase {
    const char* name;
    Env xdg, home;
    std::string want;
};

class ResolveCacheDirTest : public ::testing::TestWithParam<CacheDirCase> {};

TEST_P(ResolveCacheDirTest, FollowsPrecedence) {
    const auto& c = GetParam();
    ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(engine::resolveCacheDir(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveCacheDirTest,
    ::testing::Values(CacheDirCase{"XdgWinsOverHome", "/xdg", "/home/u", "/xdg/stuntrun"},
                      CacheDirCase{"EmptyXdgCountsAsUnset", "", "/home/u",
                                   "/home/u/.cache/stuntrun"},
                      CacheDirCase{"HomeLast", kUnset, "/home/u", "/home/u/.cache/stuntrun"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
