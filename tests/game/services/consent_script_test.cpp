/*
 * Drives a ConsentScript in a small engine scene and checks what the player's answer leaves in the
 * preferences, which ad service calls follow from it and which links are opened. The fixture
 * registers the scenes, startScene loads the consent scene and runs one frame, and press clicks a
 * button that calls back into the script by operation name. An answer sends the initialize call at
 * once, but the mediation service reports that it has started on a later frame, and the rewarded
 * video is requested on that report. For this reason the tests look at the call log both before
 * and after running a frame.
 */
#include "game/services/consent_script.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/core/pref_keys.h"
#include "game/game_test.h"

namespace gametest {
namespace {

constexpr const char* kTerms = "https://www.stuntrun.example/terms/";

class ConsentScriptTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        setScenes();
    }

    // Scene 0 holds the consent object with its dialog and the dialog's
    // buttons; scene 1 holds nothing of it.
    void setScenes(std::string privacyLink = "") {
        // The link is captured by value, so the stored builder has its own copy when a later scene
        // load runs it.
        eng().setScene(0, [privacyLink](engine::Engine& e) {
            auto& root = e.createObject("Consent");
            // Created as the first child of the consent object because that is where the script
            // looks for it, as the log line in MissingDialogIsReportedAndTheGateStillWorks says.
            auto& dialog = e.createObject("Dialog", &root);
            for (const char* op : {"Yes", "No"}) {
                auto& b = e.createObject(op, &dialog).addComponent<engine::Button>();
                // The button's name doubles as the operation to call. The target is given as
                // object plus component name, which is why the buttons can be wired before
                // ConsentScript is added to root below.
                b.onClick.push_back({&root, "ConsentScript", op, {}});
            }
            auto& consent = root.addComponent<ConsentScript>();
            consent.PrivacyPolicyLink = privacyLink;
            consent.TermConditionsLink = kTerms;
        });
        eng().setScene(1, [](engine::Engine& e) { e.createObject("Menu"); });
    }

    // The frame belongs to the start: the script acts on a stored answer during the first frame,
    // not during the load itself.
    void startScene() {
        eng().loadSceneNow(0);
        frames(1);
    }

    ConsentScript& consent() {
        ConsentScript* c = eng().findNamed("Consent")->getComponent<ConsentScript>();
        EXPECT_NE(c, nullptr);
        return *c;
    }
    // Passes true to the search so that the dialog is still found after an answer has switched it
    // off.
    engine::GameObject& dialog() { return *eng().findNamed("Dialog", true); }
    bool press(const char* button) {
        return eng().findNamed(button)->getComponent<engine::Button>()->click();
    }

    static std::vector<nlohmann::json> inits() { return adCalls("mediation", "initialize"); }
    static std::size_t rewardedLoads() { return adCalls("mediation", "loadRewardedVideo").size(); }
};

TEST_F(ConsentScriptTest, FirstRunShowsTheDialogAndStartsNothing) {
    startScene();
    EXPECT_TRUE(dialog().activeSelf());
    // The scene builder does not set dilog, so the script has to have found the dialog itself by
    // now.
    EXPECT_EQ(consent().dilog.get(), &dialog());
    frames(5);
    EXPECT_TRUE(sdk::services().adLog.calls().empty());
    // The script subscribes when it starts the services, not when it wakes up, so an unanswered
    // question leaves no subscriber.
    EXPECT_EQ(sdk::services().mediation.initialized.subscriberCount(), 0u);
    EXPECT_TRUE(prefs().entries().empty());
}

// Pairs a button with the value expected in the stored preference, in the initialize call and on
// the banner.
struct AnswerCase {
    const char* button;
    bool consent;
};

class ConsentAnswerTest : public ConsentScriptTest,
                          public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConsentAnswerTest, AnswerIsStoredServicesStartAndTheDialogCloses) {
    const AnswerCase& c = GetParam();
    startScene();
    ASSERT_TRUE(press(c.button));

    EXPECT_EQ(prefs().getInt(keys::ConsentAccepted), 1) << "either answer marks the question";
    // The fallback of -1 tells a missing key from the 0 that "No" stores.
    EXPECT_EQ(prefs().getInt(keys::ConsentGranted, -1), c.consent ? 1 : 0);
    // Comparing the whole list catches a second initialize call as well as a wrong argument.
    EXPECT_EQ(inits(), std::vector<nlohmann::json>{nlohmann::json::array({c.consent})});
    EXPECT_EQ(sdk::services().largeBanner.consent(), c.consent);
    EXPECT_FALSE(dialog().activeSelf());

    EXPECT_EQ(rewardedLoads(), 0u) << "not before the service reports it has started";
    frames(1);
    EXPECT_TRUE(sdk::services().mediation.isInitialized());
    EXPECT_EQ(adCalls("mediation", "loadRewardedVideo"),
              std::vector<nlohmann::json>{nlohmann::json::array({4})});
}

TEST_P(ConsentAnswerTest, LaterRunStartsAtOnceWithTheAnswerGiven) {
    const AnswerCase& c = GetParam();
    // The answer has to outlive restartProcess, so this test needs the file store.
    useFileStore();
    startScene();
    ASSERT_TRUE(press(c.button));

    restartProcess();
    setScenes();
    // Loads the scene without startScene, so that the moment between the load and the first frame
    // can be checked.
    eng().loadSceneNow(0);
    EXPECT_TRUE(inits().empty()) << "nothing before the first frame";
    frames(1);
    EXPECT_FALSE(dialog().activeSelf());
    EXPECT_EQ(inits(), std::vector<nlohmann::json>{nlohmann::json::array({c.consent})});
    EXPECT_EQ(sdk::services().largeBanner.consent(), c.consent);
    frames(1);
    EXPECT_EQ(rewardedLoads(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConsentAnswerTest,
                         ::testing::Values(AnswerCase{"Yes", true}, AnswerCase{"No", false}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // which both button names satisfy.
                             return std::string(info.param.button);
                         });

// Sets the accepted mark without a granted value. The script then skips the dialog and initializes
// with true.
TEST_F(ConsentScriptTest, AnswerGivenBeforeTheAnswerWasKeptCountsAsConsent) {
    prefs().setInt(keys::ConsentAccepted, 1);
    startScene();
    EXPECT_FALSE(dialog().activeSelf());
    EXPECT_EQ(inits(), std::vector<nlohmann::json>{nlohmann::json::array({true})});
}

TEST_F(ConsentScriptTest, EmptyPrivacyLinkFallsBackToTheDefaultAddress) {
    startScene();
    consent().openPrivacyPolicy();
    consent().openTermPolicy();
    const std::vector<std::string>& urls = eng().device().openedUrls();
    ASSERT_EQ(urls.size(), 2u);
    // Compares with the script's own field, so the test need not repeat the address; the next
    // check pins just the path part.
    EXPECT_EQ(urls[0], consent().TempPrivacyPolicyLink);
    EXPECT_NE(urls[0].find("/privacy-policy/"), std::string::npos);
    EXPECT_EQ(urls[1], kTerms);
}

TEST_F(ConsentScriptTest, SceneValueOfThePrivacyLinkWins) {
    // Registers scene 0 again with a link, which has to happen before startScene builds it.
    setScenes("https://example.org/our-privacy");
    startScene();
    consent().openPrivacyPolicy();
    EXPECT_EQ(eng().device().openedUrls(),
              std::vector<std::string>{"https://example.org/our-privacy"});
}

TEST_F(ConsentScriptTest, EmptyTermsLinkOpensNothing) {
    startScene();
    // Cleared after the scene has started, which shows that the link is read when the operation is
    // called.
    consent().TermConditionsLink.clear();
    consent().openTermPolicy();
    EXPECT_TRUE(eng().device().openedUrls().empty());
    EXPECT_EQ(eng().device().notices(),
              std::vector<std::string>{std::string(engine::kLinkNotOpenedNotice)});
}

// The gate keeps one subscription for as long as it lives: starting the
// services again replaces it rather than adding one more.
TEST_F(ConsentScriptTest, AnotherStartKeepsOneSubscriptionAndEachNoticeRequestsOneVideo) {
    startScene();
    consent().InitilizedSDKs(true);
    consent().InitilizedSDKs(true);
    EXPECT_EQ(sdk::services().mediation.initialized.subscriberCount(), 1u);
    frames(1);
    EXPECT_EQ(rewardedLoads(), 1u);
    // Raised by hand to stand for a second report: one subscription gives one more request, so the
    // count goes from 1 to 2.
    sdk::services().mediation.initialized.raise();
    EXPECT_EQ(rewardedLoads(), 2u);
}

TEST_F(ConsentScriptTest, NotificationAfterTheBehaviourWasDestroyedDoesNothing) {
    startScene();
    ASSERT_TRUE(press("Yes"));
    eng().loadSceneNow(1);  // the consent object goes before the service reports
    ASSERT_EQ(eng().findNamed("Consent", true), nullptr);
    EXPECT_EQ(sdk::services().mediation.initialized.subscriberCount(), 0u);

    frames(1);
    EXPECT_TRUE(sdk::services().mediation.isInitialized());
    EXPECT_EQ(rewardedLoads(), 0u);
    // With the subscription gone, raising the event reaches no destroyed script, and no video is
    // requested.
    EXPECT_NO_THROW(sdk::services().mediation.initialized.raise());
    EXPECT_EQ(rewardedLoads(), 0u);
}

TEST_F(ConsentScriptTest, MissingDialogIsReportedAndTheGateStillWorks) {
    eng().setScene(
        2, [](engine::Engine& e) { e.createObject("Consent").addComponent<ConsentScript>(); });
    eng().loadSceneNow(2);
    frames(1);
    EXPECT_TRUE(engine::logger().contains(
        "ConsentScript on Consent: the consent dialog (first child) is missing"));
    // Without a dialog there is no button to press, so the operation is called directly.
    consent().No();
    EXPECT_EQ(inits(), std::vector<nlohmann::json>{nlohmann::json::array({false})});
}

}  // namespace
}  // namespace gametest
