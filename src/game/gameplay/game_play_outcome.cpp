// Level outcome, the completion dialog's coin count, the Next button and the
// rewarded-video offers of the gameplay controller.

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/core/my_store_handler.h"
#include "game/core/pref_keys.h"
#include "game/gameplay/game_play_internal.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/gameplay/time_script.h"
#include "game/records/level_outcome.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "game/track/check_point_respawn.h"
#include "sdk/services.h"

using gameplay::setActive;
using gameplay::soundManager;

namespace {

// Null when no bank is alive. The coin count then still runs on screen but stores nothing, and
// VehiclePriceCheck reads the balance from the preferences directly.
MyStoreHandler* bank() {
    return MyStoreHandler::myStoreInstance.get();
}

void hideLevel(const engine::Ref<LevelArchitechture>& arch) {
    if (LevelArchitechture* a = arch.get())
        a->gameObject().setActive(false);
}

}  // namespace

// ---- outcome ---------------------------------------------------------------

void GamePlayScript_Handler::level_complete_dailoug() {
    // The first outcome takes this latch, and both outcome methods return early while it is set,
    // so a level cannot be completed and failed together or rewarded twice.
    if (level_complete_or_fail_event)
        return;
    IsGameStarted = false;
    level_complete_or_fail_event = true;

    if (engine::AudioSource* train = trainEngine.get())
        train->stop();
    setActive(timeTicker, false);
    setActive(controls, false);
    if (engine::AudioSource* siren = ambulance.get())
        siren->stop();

    engine::PreferencesStore& prefs = engine().prefs();
    // Both writes start from the level just played: finishing level 3 in mode 0 sets
    // LEVEL_STATUS_0_3 to 1 and Selected_level to 4. The rating check below relies on the new
    // value, which is why it compares with 4.
    GameConstant::SetLevelStatus(GameConstant::selectedMode, selectedLevel_Prefs);
    prefs.setInt(keys::Selected_level, selectedLevel_Prefs + 1);
    engine().device().vibrate();
    if (SoundManager_Script* sm = soundManager()) {
        sm->gp_Sound_Stop();
        sm->levelFail_Or_CompleteSound(sm->levelComplete);
    }

    // Offered once, after level 3; the completion dialog waits for it.
    if (prefs.getInt(keys::Selected_level, 1) == 4 &&
        prefs.getInt(keys::rateDialoug_show, 0) != 1) {
        // Stored before the dialog is answered, so the offer does not return even if the game
        // closes while it is open.
        prefs.setInt(keys::rateDialoug_show, 1);
        setActive(rate_us_dialoug, true);
    } else {
        setActive(rate_us_dialoug, false);
        CompleteHandler();
    }

    if (GameConstant::selectedMode == 0)
        CustomAnalytics::logDesignEvent("User_Completed_LevelNo_" +
                                        std::to_string(selectedLevel_Prefs) + "_" + modeName());
    // Raised even while the rating dialog holds back the completion dialog. Listeners must not
    // expect the reward to be in the bank yet: its count has at best just begun.
    raiseOutcome(true);
}

void GamePlayScript_Handler::raiseOutcome(bool completed) {
    records::levelOutcomes().raise(
        records::LevelOutcome{selectedLevel_Prefs, completed, drivingSeconds(), FailCount});
}

void GamePlayScript_Handler::CompleteHandler() {
    // Bound to more than one button of the rating dialog: the level's reward
    // is counted in once.
    if (completionShown_) {
        engine::debugLog("GamePlayScript_Handler: completion dialog already shown");
        return;
    }
    completionShown_ = true;
    setActive(LevelCompleteCanvas, true);
    setListenerEnabled(false);
    hideLevel(currentArchitecture);
    // Counting starts from the stored balance; without a bank it starts from whatever coins
    // already holds.
    if (MyStoreHandler* b = bank())
        coins = b->getTotalCoins();
    startCoinCount(currentArchitecture ? currentArchitecture->LevelReward : 0, 1.3f);
    startSequence(starsCalculate());
}

void GamePlayScript_Handler::startCoinCount(int reward, float seconds) {
    // Target and caption total are fixed before the tween starts. With 500 coins and a reward of
    // 200 the target is 700 and the caption shows +200.
    coinTarget_ = MyStoreHandler::addCoins(coins, reward);
    rewardCounted_ = MyStoreHandler::addCoins(rewardCounted_, reward);
    if (engine::Text* caption = CoinsCaption.get())
        caption->text = "your coins (+" + std::to_string(rewardCounted_) + " for this level)";
    // The callbacks hold a Ref instead of a bare this, and check it on every step, because the
    // tween may outlast the controller.
    engine::Ref<GamePlayScript_Handler> self(this);
    coinTween_ = engine().tweens().value(
        this, static_cast<float>(coins), static_cast<float>(coinTarget_), seconds,
        [self](float v) {
            if (GamePlayScript_Handler* gp = self.get()) {
                // Each step stores the running value through Calculete, so until the count ends
                // the bank holds only part of the reward. Code that needs the full balance must
                // call settleCoinCount first.
                gp->coins = MyStoreHandler::coinsFrom(v);
                gp->Calculete(gp->coins);
            }
        },
        [self] {
            if (GamePlayScript_Handler* gp = self.get()) {
                // Zero marks that no count is running, which turns a later settleCoinCount into a
                // no-op.
                gp->coinTween_ = 0;
                // A float count can miss a large target by its rounding; the
                // last step stores the exact sum.
                if (gp->coins != gp->coinTarget_) {
                    // For example, a float cannot hold 16777217 and would end at 16777216, one
                    // coin short.
                    gp->coins = gp->coinTarget_;
                    gp->Calculete(gp->coins);
                }
            }
        });
}

// Finishes a running count at once. It does nothing when no count is active, so Next, the scene
// exits, onDisable and onDestroy can all call it in any order without paying twice.
void GamePlayScript_Handler::settleCoinCount() {
    if (coinTween_ == 0)
        return;
    // Cancelled before the exact sum is stored, so no later step can overwrite it with a smaller
    // value.
    engine().tweens().cancel(coinTween_);
    coinTween_ = 0;
    coins = coinTarget_;
    if (engine::Text* label = Coins.get())
        label->text = std::to_string(coins);
    // Label and bank are written directly, not through Calculete, which would also advance the
    // sound counter.
    if (MyStoreHandler* b = bank())
        b->setTotalCoins(coins);
    engine::debugLog("GamePlayScript_Handler: coin count settled at " + std::to_string(coins));
}

// Runs once per tween step: shows and stores the value, and plays the coin sound on every seventh
// call so the sounds do not pile up. The counter is not reset between counts.
void GamePlayScript_Handler::Calculete(int value) {
    ++delay;
    if (delay % 7 == 0)
        if (SoundManager_Script* sm = soundManager())
            sm->CoinAddupSound();
    if (engine::Text* label = Coins.get())
        label->text = std::to_string(value);
    if (MyStoreHandler* b = bank())
        b->setTotalCoins(value);
}

engine::Sequence GamePlayScript_Handler::starsCalculate() {
    // Adds two seconds ahead of the shared ending: after a completion the ad comes at about 5
    // seconds and the freeze at 7, after a failure at 3 and 5.
    co_await engine::WaitReal{2.0};
    startSequence(delayedTimeScaler_CompleteFail());
}

// Real time, so the interstitial and the freeze come on schedule whatever
// the time scale is.
engine::Sequence GamePlayScript_Handler::delayedTimeScaler_CompleteFail() {
    co_await engine::WaitReal{3.0};
    AdsUtility::showAd(2);
    co_await engine::WaitReal{2.0};
    engine().time().timeScale = kFrozenTimeScale;
}

void GamePlayScript_Handler::level_fail_dailoug() {
    if (level_complete_or_fail_event)
        return;
    IsGameStarted = false;
    setActive(timeTicker, false);
    if (engine::AudioSource* siren = ambulance.get())
        siren->stop();
    level_complete_or_fail_event = true;
    if (SoundManager_Script* sm = soundManager()) {
        sm->gp_Sound_Stop();
        sm->levelFail_Or_CompleteSound(sm->levelFail);
    }
    engine().device().vibrate();
    // A failure leaves Selected_level, the level status and the coins untouched, so the same level
    // stays the stored one.
    setActive(level_fail, true);
    hideLevel(currentArchitecture);
    if (GameConstant::selectedMode == 0)
        CustomAnalytics::logDesignEvent("User_Failed_LevelNo_" +
                                        std::to_string(selectedLevel_Prefs) + "_" + modeName());
    setListenerEnabled(false);
    startSequence(delayedTimeScaler_CompleteFail());
    raiseOutcome(false);
}

// ---- Next ------------------------------------------------------------------

void GamePlayScript_Handler::next_button_pressed() {
    // The vehicle check below reads the bank: it must hold the whole reward.
    settleCoinCount();
    engine().time().timeScale = 1.0f;
    AdsUtility::hideNativeAd();
    if (SoundManager_Script* sm = soundManager()) {
        sm->buttonClickSound();
        sm->Stop_levelFail_Or_CompleteSound();
    }
    CustomAnalytics::logDesignEvent("next_Button_Pressed");
    setListenerEnabled(true);
    GameConstant::replayLevel = 0;  // Next plays the stored next level

    // An affordable locked vehicle sends the player to the garage first. Otherwise the level just
    // finished decides, not the stored next one: after level 4 the next level loads directly,
    // while after level 5 or 10 the menu opens and is asked to show mode selection.
    if (VehiclePriceCheck()) {
        GameConstant::screenNo = 1;
        engine().loadScene(kMenuScene);
    } else if (selectedLevel_Prefs % 5 != 0) {
        engine().loadScene(kGameplayScene);
    } else {
        engine().loadScene(kMenuScene);
        engine().prefs().setString(keys::Coming_From_GP_Next, keys::comingFromGpYes);
    }
}

bool GamePlayScript_Handler::VehiclePriceCheck() {
    engine::PreferencesStore& prefs = engine().prefs();
    MyStoreHandler* b = bank();
    const int total = b ? b->getTotalCoins() : prefs.getInt(keys::totalCoins_Earned, 0);
    engine::debugLog("GamePlayScript_Handler: coins " + std::to_string(total));

    // The garage charges the bank's prices; asking the same table keeps the
    // offer and the price the player then pays in agreement.
    const bool useBank = b && !b->costOfProduct.empty();
    const std::size_t count = useBank ? b->costOfProduct.size() : VehiclePrices.size();
    // Vehicle 0 is not considered, and the first locked vehicle settles the answer even if a later
    // one is cheaper: with 900 coins and locked vehicles at 1000 and 800, the result is false.
    for (std::size_t n = 1; n < count; ++n) {
        const int number = static_cast<int>(n);
        if (prefs.getInt(keys::Car(number), 0) != 0)
            continue;
        engine::debugLog("GamePlayScript_Handler: next locked vehicle " + std::to_string(number));
        const int price = useBank ? b->returnCostOfProduct(number) : VehiclePrices[n];
        // A balance equal to the price counts, as in MyStoreHandler::buyProduct. The member keeps
        // the same answer that is returned.
        CheckBike = total >= price;
        return CheckBike;
    }
    // Every vehicle is unlocked: carry on with the levels.
    CheckBike = false;
    return CheckBike;
}

void GamePlayScript_Handler::rateUSButton() {
    clickSound();
    // The same store page as the menu's rate control: the service's address
    // with this application's identifier after its "id=".
    AdsUtility::openRateApp();
}

void GamePlayScript_Handler::not_now_rate() {
    clickSound();
    setActive(rate_us_dialoug, false);
}

// ---- rewarded-video offers ---------------------------------------------------

void GamePlayScript_Handler::onEnable() {
    // The callback captures this, so the subscription must not outlive the enabled controller;
    // onDisable drops it.
    rewardedSubscription_ = sdk::services().mediation.rewardedVideoShown.subscribe(
        [this] { RewardedVideoComplete1(); });
}

void GamePlayScript_Handler::onDisable() {
    rewardedSubscription_.reset();
    // Leaving the scene mid-count must not lose earned coins.
    settleCoinCount();
}

void GamePlayScript_Handler::onDestroy() {
    // Usually finds nothing left to do after onDisable, since settling clears coinTween_.
    settleCoinCount();
}

void GamePlayScript_Handler::requestRewardedVideo(RewardType reward, const char* event) {
    // The shown-video callback carries no reward type, so the choice is remembered here, before
    // the video is requested, and read back in RewardedVideoComplete1.
    Videoreward = reward;
    AdsUtility::showRewardedVideo();
    CustomAnalytics::logDesignEvent(event);
}

void GamePlayScript_Handler::WatchVideo_Revive_Clicked() {
    requestRewardedVideo(RewardType::Revive, "WatchVideo_Revive_Clicked");
}

void GamePlayScript_Handler::WatchVideo_Time_Clicked() {
    requestRewardedVideo(RewardType::Time, "Watch_Video_Time");
}

void GamePlayScript_Handler::WatchVideo_Nos_Clicked() {
    requestRewardedVideo(RewardType::Nos, "WatchVideo_Nos_Clicked");
}

void GamePlayScript_Handler::WatchVideo_2x_Clicked() {
    // The completion dialog froze the game; the doubled count needs it running.
    engine().time().timeScale = 1.0f;
    requestRewardedVideo(RewardType::Reward_2x, "WatchVideo_2x_Clicked");
}

void GamePlayScript_Handler::RewardedVideoComplete1() {
    // Pays whichever reward was requested last.
    switch (Videoreward) {
        case RewardType::Nos:
            After_WatchVideoNos();
            break;
        case RewardType::Time:
            TimeReward();
            break;
        case RewardType::Revive:
            if (CheckPoint_Respawn* respawn = CheckPoint_Respawn::gcp.get())
                respawn->revive();
            else
                engine::logger().error(
                    "GamePlayScript_Handler: revive paid but no respawn controller");
            break;
        case RewardType::Reward_2x:
            After_WatchVideo_2x();
            break;
    }
}

void GamePlayScript_Handler::After_WatchVideoNos() {
    setActive(WatchVideoDialogue_Nos, false);
    // Sets the count to 3 whatever it was; it does not add to it.
    GameConstant::nosCount = 3;
}

void GamePlayScript_Handler::TimeReward() {
    // Works on the registered controller, and pays nothing when there is none.
    GamePlayScript_Handler* gp = gph.get();
    if (!gp)
        return;
    setActive(gp->WatchVideoDialogue_Time, false);
    gp->IsGameStarted = true;
    // The countdown stopped at zero and froze the game; the paid seconds
    // start it again.
    const float extra = gp->currentArchitecture ? gp->currentArchitecture->extraTimeSeconds : 30.0f;
    // The timer is looked for under the ticker first and then in the whole scene, so a level that
    // keeps it elsewhere still gets its seconds. Without level data the extra time is 30 seconds.
    TimeScript* timer = nullptr;
    if (engine::GameObject* ticker = gp->timeTicker.get())
        timer = ticker->getComponentInChildren<TimeScript>();
    if (!timer)
        timer = engine().findObjectOfType<TimeScript>();
    if (timer)
        timer->addExtraTime(extra);
    else
        engine::logger().warning("GamePlayScript_Handler: extra time paid but no TimeScript");
    // Done even when no timer was found, so the game does not stay frozen after the video.
    engine().time().timeScale = 1.0f;
}

void GamePlayScript_Handler::After_WatchVideo_2x() {
    // An unfinished first count would shrink the doubled total.
    settleCoinCount();
    // Settling has brought coins up to the first total, so the reward is added once more: 500
    // coins and a reward of 200 gave 700, now the target is 900 and the caption shows +400.
    startCoinCount(currentArchitecture ? currentArchitecture->LevelReward : 0, 1.2f);
    startSequence(starsCalculate());
    // Freezes the clock again after two game seconds, once the count is through; the sequence
    // started above requests its ad later, about five real seconds from now.
    startSequence(adjustTimeScele());
}

void GamePlayScript_Handler::WatchVideoSkiped() {
    if (CheckPoint_Respawn* respawn = CheckPoint_Respawn::gcp.get()) {
        // The respawn controller handles the refusal itself, so the level is not failed from here
        // as well.
        respawn->SkipReward();
        return;
    }
    // No respawn controller in this level: decline the same way it would.
    setActive(WatchVideoDialogue_Revive, false);
    Skip_Dialogue();
}
