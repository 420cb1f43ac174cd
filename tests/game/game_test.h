#pragma once
// Fixture for the game's tests: a real engine with an in-memory store, fresh
// service stand-ins and fresh statics, and a way to simulate a restart of
// the process over a store that lives in a file.

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "sdk/services.h"

namespace gametest {

inline constexpr double kFrame = 1.0 / 60.0;

class GameTest : public ::testing::Test {
  protected:
    GameTest() { makeEngine(); }

    void SetUp() override { resetStatics(); }

    void TearDown() override {
        eng_.reset();
        sdk::resetServices();
        std::error_code ec;
        if (storePath_.empty())
            return;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(storePath_ + suffix, ec);
    }

    engine::Engine& eng() { return *eng_; }
    engine::PreferencesStore& prefs() { return eng_->prefs(); }

    // Replaces the in-memory store by one in a fresh temporary file.
    void useFileStore() {
        storePath_ = (std::filesystem::temp_directory_path() /
                      ("stuntrun_game_" + std::to_string(std::random_device{}()) + ".db"))
                         .string();
        eng_->setPrefs(openStore());
    }

    // Ends the "process": the engine and its objects go, statics and services
    // start over, and a new engine reopens the same file store. Scenes must
    // be set again afterwards.
    void restartProcess() {
        ASSERT_FALSE(storePath_.empty()) << "call useFileStore() first";
        eng_.reset();
        resetStatics();
        makeEngine();
        eng_->setPrefs(openStore());
    }

    // A player who answered the consent question on an earlier start: ad
    // requests reach the services. Until the answer is stored they are held.
    void consentAnswered() { prefs().setInt("ConsentAccepted", 1); }

    void frames(int n) {
        for (int i = 0; i < n; ++i)
            eng_->frame(kFrame);
    }

    // Every ad request of `op` in order, with its arguments.
    static std::vector<nlohmann::json> adCalls(const std::string& service, const std::string& op) {
        std::vector<nlohmann::json> out;
        for (const sdk::ServiceCall& c : sdk::services().adLog.calls())
            if (c.service == service && c.op == op)
                out.push_back(c.args);
        return out;
    }

  private:
    static void resetStatics() {
        sdk::resetServices();
        GameConstant::resetForNewProcess();
        AdsUtility::resetForNewProcess();
        CustomAnalytics::resetForNewProcess();
        engine::logger().clear();
    }

    void makeEngine() {
        eng_ = std::make_unique<engine::Engine>();
        // The host's hook: the ad stand-ins advance once per frame.
        eng_->addFrameHook(
            [](engine::Engine& e) { sdk::services().advance(e.time().unscaledDeltaTime); });
    }

    std::unique_ptr<engine::PreferencesStore> openStore() {
        engine::OpenedPreferences opened = engine::openSqlitePreferences(storePath_);
        EXPECT_EQ(opened.notice, "");
        return std::move(opened.store);
    }

    std::unique_ptr<engine::Engine> eng_;
    std::string storePath_;
};

}  // namespace gametest
