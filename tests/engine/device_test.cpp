// The device's outside links and the bounded records the engine keeps.

#include "engine/device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/recent.h"

namespace {

namespace fs = std::filesystem;

struct UrlCase {
    const char* url;
    bool safe;
};

class SafeUrlTest : public ::testing::TestWithParam<UrlCase> {};

// Only web and mail addresses leave the game, and none an opener could take
// for an option.
TEST_P(SafeUrlTest, OnlyWebAndMailAddressesAreOpened) {
    engine::logger().clear();
    engine::Device device;
    std::vector<std::string> opened;
    device.setUrlOpener([&](const std::string& url) { opened.push_back(url); });
    EXPECT_EQ(engine::isSafeUrl(GetParam().url), GetParam().safe);
    EXPECT_EQ(device.openURL(GetParam().url), GetParam().safe);
    EXPECT_EQ(opened.size(), GetParam().safe ? 1u : 0u);
    EXPECT_EQ(device.openedUrls().size(), GetParam().safe ? 1u : 0u);
    // A refused address tells the player, once.
    EXPECT_EQ(device.notices().size(), GetParam().safe ? 0u : 1u);
    if (!GetParam().safe) {
        ASSERT_EQ(engine::logger().lines().size(), 1u);
        EXPECT_THAT(engine::logger().lines().back().text, ::testing::StartsWith("Not opening"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SafeUrlTest,
    ::testing::Values(UrlCase{"https://play.google.com/store/apps/details?id=x", true},
                      UrlCase{"http://example.org", true}, UrlCase{"HTTPS://EXAMPLE.ORG", true},
                      UrlCase{"mailto:help@x.com;$(touch x)?subject=a b", true},
                      UrlCase{"--help", false}, UrlCase{"-https://x", false},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"market://details?id=x", false}, UrlCase{"https:", false},
                      UrlCase{"", false}, UrlCase{"example.org", false}));

// The opener program gets "--" before the address where it takes one, and
// the game does not wait for it to finish.
TEST(SpawnUrlOpener, PassesTheAddressAfterDashesAndDoesNotWait) {
    const fs::path dir =
        fs::temp_directory_path() / ("stuntrun-opener-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "opener.sh";
    const fs::path args = dir / "args", done = dir / "done";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << args << ".tmp && mv " << args
                          << ".tmp " << args << "\nsleep 2\ntouch " << done << "\n";
    fs::permissions(script, fs::perms::owner_all);

    engine::spawnUrlOpener(script.string(), true)("https://example.org/?a=1&b=2");
    EXPECT_FALSE(fs::exists(done)) << "the opener was waited for";
    for (int i = 0; i < 500 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(args);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "--|https://example.org/?a=1&b=2|");
    engine::spawnUrlOpener(script.string())("mailto:a@b.c");  // xdg-open style: no "--"
    for (int i = 0; i < 500; ++i) {
        std::ifstream again(args);
        if (std::string(std::istreambuf_iterator<char>(again), {}) == "mailto:a@b.c|")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream last(args);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "mailto:a@b.c|");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// An opener program that cannot start is reported at once; one that exits
// with an error is reported from its reaping thread, through a poster the
// main thread collects; one that succeeds is not reported.
TEST(SpawnUrlOpener, ReportsAMissingOrFailingProgramAndNotASuccessfulOne) {
    const fs::path dir =
        fs::temp_directory_path() / ("stuntrun-failing-opener-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path failing = dir / "failing.sh", fine = dir / "fine.sh", ran = dir / "ran";
    std::ofstream(failing) << "#!/bin/sh\nexit 4\n";
    std::ofstream(fine) << "#!/bin/sh\ntouch " << ran << "\n";
    fs::permissions(failing, fs::perms::owner_all);
    fs::permissions(fine, fs::perms::owner_all);

    engine::Device device;
    const auto post = device.noticePoster();
    auto tell = [post] { post(std::string(engine::kLinkNotOpenedNotice)); };
    device.setUrlOpener(engine::spawnUrlOpener((dir / "no-such-opener").string(), false, tell));
    EXPECT_TRUE(device.openURL("https://example.org"));
    device.collectPostedNotices();
    EXPECT_EQ(device.notices(),
              std::vector<std::string>{std::string(engine::kLinkNotOpenedNotice)});

    device.setUrlOpener(engine::spawnUrlOpener(failing.string(), false, tell));
    device.openURL("https://example.org");
    for (int i = 0; i < 500 && device.notices().size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        device.collectPostedNotices();
    }
    EXPECT_EQ(device.notices().size(), 2u);

    device.setUrlOpener(engine::spawnUrlOpener(fine.string(), false, tell));
    device.openURL("https://example.org");
    for (int i = 0; i < 500 && !fs::exists(ran); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ran));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it be reaped
    device.collectPostedNotices();
    EXPECT_EQ(device.notices().size(), 2u);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A record keeps the last entries of its window and counts the rest, so a
// reader that goes by sequence numbers sees each entry once.
TEST(Recent, KeepsTheLastEntriesAndCountsTheDropped) {
    engine::Recent<int> r(3);
    for (int i = 0; i < 5; ++i)
        r.push_back(i);
    EXPECT_EQ(r, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(r.dropped(), 2u);
    EXPECT_EQ(r.total(), 5u);
    EXPECT_EQ(r.bySequence(1), nullptr);
    ASSERT_NE(r.bySequence(4), nullptr);
    EXPECT_EQ(*r.bySequence(4), 4);
    EXPECT_EQ(r.bySequence(5), nullptr);
    r.clear();
    EXPECT_EQ(r.total(), 0u);
}

// The log and the device's records stop at the limit however long the game
// runs.
TEST(Recent, LogAndDeviceRecordsAreBounded) {
    engine::Log log;
    engine::Device device;
    for (std::size_t i = 0; i < engine::kRecentLimit + 25; ++i) {
        log.debug("line " + std::to_string(i));
        device.openURL("https://example.org/" + std::to_string(i));
    }
    EXPECT_EQ(log.lines().size(), engine::kRecentLimit);
    EXPECT_EQ(log.lines().dropped(), 25u);
    EXPECT_EQ(log.lines().front().text, "line 25");
    EXPECT_EQ(device.openedUrls().size(), engine::kRecentLimit);
    EXPECT_EQ(device.openedUrls().back(),
              "https://example.org/" + std::to_string(engine::kRecentLimit + 24));
}

}  // namespace
