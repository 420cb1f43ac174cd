#include "sdk/android_bridge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The class name the bridge accepts by default. It must match character for character, including
// the double l, or each call using it is refused.
constexpr const char* kUtils = "com.vlr.plexovlrutils.Utills";

TEST(AndroidBridgeTest, ToastsAreKeptInOrder) {
    sdk::AndroidBridge bridge;
    EXPECT_TRUE(bridge.callStatic(kUtils, "showToast", {"Saved"}));
    EXPECT_TRUE(bridge.callStatic(kUtils, "showToast", {"Not enough coins"}));
    EXPECT_EQ(bridge.toasts(), (std::vector<std::string>{"Saved", "Not enough coins"}));
    EXPECT_TRUE(bridge.errors().empty());
    EXPECT_EQ(bridge.exitDialogsShown(), 0);
}

TEST(AndroidBridgeTest, ExitDialogIsCountedAndDismissable) {
    sdk::AndroidBridge bridge;
    EXPECT_FALSE(bridge.exitDialogShowing());
    EXPECT_TRUE(bridge.callStatic(kUtils, "showExitDialog"));
    EXPECT_TRUE(bridge.exitDialogShowing());
    // Dismissing only closes the dialog. The count of dialogs shown is kept, which is why it reads
    // 2 after the second call.
    bridge.dismissExitDialog();
    EXPECT_FALSE(bridge.exitDialogShowing());
    EXPECT_TRUE(bridge.callStatic(kUtils, "showExitDialog"));
    EXPECT_EQ(bridge.exitDialogsShown(), 2);
    EXPECT_TRUE(bridge.toasts().empty());
}

TEST(AndroidBridgeTest, SuccessfulCallsAreRecordedInOrder) {
    sdk::AndroidBridge bridge;
    bridge.callStatic(kUtils, "showToast", {"hi"});
    // The refused call sits between two accepted ones to show that it leaves neither an entry nor
    // a gap in the recorded calls.
    bridge.callStatic("no.such.Class", "showToast", {"lost"});
    bridge.callStatic(kUtils, "showExitDialog");
    const json expected = json::parse(R"([
        {"class": "com.vlr.plexovlrutils.Utills", "method": "showToast", "args": ["hi"]},
        {"class": "com.vlr.plexovlrutils.Utills", "method": "showExitDialog", "args": []}
    ])");
    EXPECT_EQ(bridge.calls(), expected);
}

// Argument counts are exact: showToast takes one text and showExitDialog takes none. A refused
// call must have no side effect besides its single error.
TEST(AndroidBridgeTest, BadCallsFailAndOnlyAddAnError) {
    struct Case {
        const char* what;
        std::string className;
        std::string method;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"unknown class", "com.example.Other", "showToast", {"x"}},
        {"unknown method", kUtils, "vibrate", {}},
        {"method name is case sensitive", kUtils, "ShowToast", {"x"}},
        {"toast without text", kUtils, "showToast", {}},
        {"toast with two texts", kUtils, "showToast", {"a", "b"}},
        {"exit dialog with an argument", kUtils, "showExitDialog", {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bridge per case keeps errors from adding up, so exactly one is expected each time.
        sdk::AndroidBridge bridge;
        EXPECT_FALSE(bridge.callStatic(c.className, c.method, c.args));
        // Stops the test when there is no error, since the next line reads the first element.
        ASSERT_EQ(bridge.errors().size(), 1u);
        EXPECT_FALSE(bridge.errors()[0].empty());
        EXPECT_TRUE(bridge.toasts().empty());
        EXPECT_EQ(bridge.exitDialogsShown(), 0);
        EXPECT_FALSE(bridge.exitDialogShowing());
        EXPECT_TRUE(bridge.calls().empty());
    }
}

TEST(AndroidBridgeTest, RenamedUtilityClassReplacesTheDefault) {
    sdk::AndroidBridge bridge;
    bridge.setUtilityClassName("com.stuntrun.Utils");
    EXPECT_TRUE(bridge.callStatic("com.stuntrun.Utils", "showToast", {"ok"}));
    // Setting a name replaces the accepted class rather than adding a second one, so the former
    // default is now refused.
    EXPECT_FALSE(bridge.callStatic(kUtils, "showToast", {"old"}));
    EXPECT_EQ(bridge.toasts(), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(bridge.errors().size(), 1u);
}

TEST(AndroidBridgeTest, ClearForgetsRecordsButKeepsTheClassName) {
    sdk::AndroidBridge bridge;
    bridge.setUtilityClassName("com.stuntrun.Utils");
    bridge.callStatic("com.stuntrun.Utils", "showExitDialog");
    // This refused call leaves an error behind, so the check for empty errors after the clear has
    // something to prove.
    bridge.callStatic("bad", "bad");
    bridge.clear();
    EXPECT_EQ(bridge.exitDialogsShown(), 0);
    EXPECT_FALSE(bridge.exitDialogShowing());
    EXPECT_TRUE(bridge.errors().empty());
    EXPECT_TRUE(bridge.calls().empty());
    EXPECT_EQ(bridge.utilityClassName(), "com.stuntrun.Utils");
}

}  // namespace
