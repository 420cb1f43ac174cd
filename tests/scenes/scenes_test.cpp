/*
 * Boots the headless game host and checks what the start scene leaves behind: singletons filled
 * from asset data, the sound manager's children, the outcome of the consent clicks, and which
 * objects survive scene reloads. The tests reach the game through static instance pointers and the
 * engine's object list, so a Host or Session has to be created before those are read. The data
 * checks build a Host directly, while the click and reload checks drive a Session with script text
 * and assert its exit code before looking at any state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "headless/harness.h"
#include "sdk/services.h"

namespace headlesstest {
namespace {

using ::testing::ElementsAre;

TEST(StartScene, CoinBankTablesComeFromTheData) {
    headless::Host host(memoryHost());
    MyStoreHandler* bank = MyStoreHandler::myStoreInstance.get();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->gameObject().name, "MyStoreHandler");
    // This literal list pins the actual prices. The comparisons below only require the bank and
    // the economy data to agree, so they keep passing when the data itself changes.
    EXPECT_THAT(bank->costOfProduct, ElementsAre(0, 3000, 5000, 8000, 15000, 20000, 25000));
    const scenes::EconomyData& economy = host.assets().economy;
    EXPECT_EQ(bank->totalRewardsPerLevel, economy.totalRewardsPerLevel);
    EXPECT_EQ(bank->costOfColors, economy.costOfColors);
    EXPECT_EQ(bank->costOfDecles, economy.costOfDecles);
    EXPECT_EQ(bank->videoReward, economy.videoReward);
}

TEST(StartScene, SoundManagerHasItsChannelsAndEveryClip) {
    headless::Host host(memoryHost());
    SoundManager_Script* manager = SoundManager_Script::_instance.get();
    ASSERT_NE(manager, nullptr);
    engine::GameObject& root = manager->gameObject();
    EXPECT_EQ(root.name, "SoundManager");
    EXPECT_NE(root.getComponent<engine::AudioListener>(), nullptr);
    std::vector<std::string> names;
    for (engine::GameObject* c : root.children()) {
        names.push_back(c->name);
        EXPECT_NE(c->getComponent<engine::AudioSource>(), nullptr) << c->name;
    }
    // ElementsAre checks order and count as well as names, so adding, renaming or reordering a
    // child fails here.
    EXPECT_THAT(names, ElementsAre("MusicSource", "UnusedSource", "EffectsSource", "JingleSource"));
    EXPECT_TRUE(manager->musicSource()->loop);

    const auto& clips = host.assets().clips;
    // The string in each pair is both the failure label and the key looked up in the host's clips,
    // so it has to match the asset key exactly.
    const std::pair<const char*, engine::ClipPtr> assigned[] = {
        {"mmSound", manager->mmSound},
        {"gpSound", manager->gpSound},
        {"buttonClick", manager->buttonClick},
        {"levelFail", manager->levelFail},
        {"levelComplete", manager->levelComplete},
        {"transitionSound", manager->transitionSound},
        {"crowd", manager->crowd},
        {"countdown", manager->countdown},
        {"coins", manager->coins},
        {"carUnlock", manager->carUnlock},
        {"carStart", manager->carStart}};
    for (const auto& [field, clip] : assigned) {
        // ASSERT rather than EXPECT, because the next lines dereference the clip.
        ASSERT_NE(clip, nullptr) << field;
        EXPECT_EQ(clip->name, clips.at(field).name) << field;
        EXPECT_GT(clip->length, 0.0f) << field;
    }
}

TEST(StartScene, ConsentButtonsCallTheGatesOperations) {
    Session s;
    ASSERT_EQ(s.run("frames 1\nclick PrivacyButton\nclick TermsButton\nclick YesButton"),
              headless::kExitOk)
        << s.output();
    engine::Engine& e = s.host->engine();
    EXPECT_THAT(e.device().openedUrls(),
                ElementsAre("https://www.stuntrun.example/privacy-policy/",
                            "https://www.stuntrun.example/terms-and-conditions/"));
    EXPECT_EQ(e.prefs().getInt("ConsentAccepted"), 1);
    EXPECT_EQ(e.prefs().getInt("ConsentGranted"), 1);
    // The dialog has to be found even though it is inactive: accepting consent hides it and does
    // not destroy it.
    EXPECT_FALSE(e.findNamed("ConsentDialog", true)->activeSelf());
    EXPECT_EQ(sdk::services().adLog.toJson()[0]["args"], nlohmann::json::array({true}));
}

TEST(StartScene, ReloadKeepsTheFirstBankAndSoundManager) {
    Session s;
    // The addresses are taken before the reloads, so the later checks prove that the same objects
    // survived and not merely that some instance exists.
    MyStoreHandler* bank = MyStoreHandler::myStoreInstance.get();
    SoundManager_Script* manager = SoundManager_Script::_instance.get();
    ASSERT_EQ(s.run("call SoundManager_Script.buttonClickSound\nscene 0\nscene 0"),
              headless::kExitOk)
        << s.output();
    EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), bank);
    EXPECT_EQ(SoundManager_Script::_instance.get(), manager);
    int banks = 0, managers = 0, gates = 0;
    for (engine::GameObject* o : s.host->engine().objects()) {
        // An object awaiting destruction can still be in the engine's list, and counting it would
        // report a duplicate that is already on its way out.
        if (o->pendingDestroy())
            continue;
        banks += o->name == "MyStoreHandler";
        managers += o->name == "SoundManager";
        gates += o->name == "ConsentScript";
    }
    EXPECT_EQ(banks, 1);
    EXPECT_EQ(managers, 1);
    EXPECT_EQ(gates, 1);
}

}  // namespace
}  // namespace headlesstest
