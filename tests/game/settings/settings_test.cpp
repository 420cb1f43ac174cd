// The player's bindings and settings on the real store.

#include <gtest/gtest.h>

#include "game/game_test.h"
#include "game/settings/control_bindings.h"
#include "game/settings/game_settings.h"

namespace gametest {
namespace {

using settings::Action;
using settings::ControlBindings;

class BindingsTest : public GameTest {};

// The steps work on one set of bindings, so their order matters: a later step relies on what
// earlier ones bound or freed.
TEST_F(BindingsTest, ARebindingIsKeptAndAConflictingOneRefused) {
    useFileStore();
    ControlBindings b = ControlBindings::defaults();
    struct Step {
        Action action;
        int slot;  // -1: the pad button
        const char* name;
        bool ok;
        const char* message;
    };
    const Step steps[] = {
        {Action::Gas, 0, "I", true, "I now accelerates"},
        {Action::Brake, 0, "I", false, "I is already used by Accelerate"},
        {Action::Brake, 1, "W", false, "W is already used by Accelerate"},  // gas's other key
        {Action::Gas, 1, "Up", true, "Up now accelerates"},  // freed by the first step
        {Action::Gas, 1, "Up", true, "Up already accelerates"},
        {Action::Nitro, -1, "a", true, "A already fires the nitro"},
        {Action::Camera, -1, "a", false, "A is already used by Nitro"},
        {Action::Camera, -1, "rightshoulder", true, "RB now changes the camera"},
        {Action::Pause, 0, "", false, "That key has no name and cannot be bound"},
    };
    for (const Step& s : steps) {
        // A full copy, so that a refusal which altered some other action would be noticed as well.
        const ControlBindings before = b;
        const settings::BindResult r =
            s.slot < 0 ? b.bindPad(s.action, s.name) : b.bindKey(s.action, s.slot, s.name);
        EXPECT_EQ(r.ok, s.ok) << s.name;
        EXPECT_EQ(r.message, s.message);
        if (!r.ok) {
            EXPECT_EQ(b, before) << "a refused binding changes nothing: " << s.message;
        }
    }
    EXPECT_EQ(b.actionOfKey("I"), Action::Gas);
    EXPECT_EQ(b.actionOfKey("Up"), Action::Gas);
    // Both attempts to rebind Brake were refused, so its S must still be there.
    EXPECT_EQ(b.actionOfKey("S"), Action::Brake);
    b.save(prefs());

    restartProcess();
    // Starts from the defaults, which differ from b, so equality after load proves that the stored
    // names replaced them.
    ControlBindings loaded = ControlBindings::defaults();
    loaded.load(prefs());
    EXPECT_EQ(loaded, b);
    EXPECT_EQ(loaded.keysText(Action::Gas), "I / Up");
    EXPECT_EQ(loaded.padText(Action::Camera), "RB");
    // Slots count from 0 in code but from 1 in the stored key names.
    EXPECT_EQ(prefs().getString("bind_gas_key1"), "I");
}

// A store whose bindings clash (edited by hand, or written by an older
// game) binds each name once: the first action keeps it.
TEST_F(BindingsTest, AStoredClashBindsTheNameOnce) {
    // The clashing names are written straight to the store, because bindKey and bindPad would
    // refuse them.
    prefs().setString("bind_gas_key1", "P");    // Pause's key
    prefs().setString("bind_brake_pad", "a");   // Nitro's button
    prefs().setString("bind_camera_key1", "");  // left empty on purpose
    ControlBindings b;
    b.load(prefs());
    EXPECT_EQ(b.actionOfKey("P"), Action::Gas);
    // The action that loses a clash is left with an empty slot; it is not given a substitute.
    EXPECT_EQ(b.of(Action::Pause).keys[0], "");
    EXPECT_EQ(b.actionOfPad("a"), Action::Brake);
    EXPECT_EQ(b.of(Action::Nitro).pad, "");
    EXPECT_EQ(b.keysText(Action::Camera), "-");
    // Every name is bound at most once.
    for (int i = 0; i < settings::kActionCount; ++i)
        for (const std::string& k : b.of(settings::actionAt(i)).keys)
            if (!k.empty()) {
                // The lookup returns a single action, so if two actions shared a name, the check
                // would fail for one of them.
                EXPECT_EQ(b.actionOfKey(k), settings::actionAt(i)) << k;
            }
}

// Runs the same ownership check on the defaults, for pad buttons as well as keys. Empty slots are
// skipped, since several actions may have one.
TEST_F(BindingsTest, TheDefaultsBindEveryNameOnce) {
    const ControlBindings b = ControlBindings::defaults();
    for (int i = 0; i < settings::kActionCount; ++i) {
        const Action a = settings::actionAt(i);
        for (const std::string& k : b.of(a).keys)
            if (!k.empty()) {
                EXPECT_EQ(b.actionOfKey(k), a) << k;
            }
        if (!b.of(a).pad.empty()) {
            EXPECT_EQ(b.actionOfPad(b.of(a).pad), a) << b.of(a).pad;
        }
    }
}

class SettingsTest : public GameTest {};

TEST_F(SettingsTest, SettingsSurviveARestartAndComeBackInRange) {
    useFileStore();
    // Picture defaults depend on the machine. This one gives scale 1.0 with shadows and effects
    // on, so the picture stored below differs in all three values and a lost write would show.
    const settings::Machine machine{8192, 8};
    settings::GameSettings s = settings::load(prefs(), machine);
    s.cameraMode = 3;
    s.fovOffset = 10.0f;
    s.picture = {0.75f, false, false};
    s.fullscreen = true;
    s.windowWidth = 1600;
    s.windowHeight = 900;
    s.ghost = false;
    settings::save(prefs(), s);
    restartProcess();
    const settings::GameSettings back = settings::load(prefs(), machine);
    EXPECT_EQ(back.cameraMode, 3);
    EXPECT_FLOAT_EQ(back.fovOffset, 10.0f);
    EXPECT_FLOAT_EQ(back.picture.renderScale, 0.75f);
    EXPECT_FALSE(back.picture.shadows);
    EXPECT_FALSE(back.picture.effects);
    EXPECT_TRUE(back.fullscreen);
    EXPECT_EQ(back.windowWidth, 1600);
    EXPECT_EQ(back.windowHeight, 900);
    EXPECT_FALSE(back.ghost);

    // Values no dialog writes are brought into range.
    prefs().setInt("cfg_camera_mode", 9);
    // Written past save, so the range check has to happen in load. The 400 comes back as
    // kMaxFovOffset, the scale of -2 as kMinRenderScale, and the width of 3 as kMinWindowWidth.
    prefs().setFloat("cfg_fov_offset", 400.0f);
    prefs().setFloat("cfg_render_scale", -2.0f);
    prefs().setInt("cfg_window_width", 3);
    prefs().setInt("cfg_window_height", 1 << 30);
    const settings::GameSettings clamped = settings::load(prefs(), machine);
    // Modes count from 0, so the stored 9 ends at the last valid index, one below the count.
    EXPECT_EQ(clamped.cameraMode, settings::kCameraModes - 1);
    EXPECT_FLOAT_EQ(clamped.fovOffset, settings::kMaxFovOffset);
    EXPECT_FLOAT_EQ(clamped.picture.renderScale, settings::kMinRenderScale);
    EXPECT_EQ(clamped.windowWidth, settings::kMinWindowWidth);
    EXPECT_EQ(clamped.windowHeight, settings::kMaxWindowSide);
}

TEST(PictureDefaults, FollowTheMachine) {
    struct Case {
        settings::Machine machine;
        float scale;
        bool shadows;
    };
    // Either shortage is enough for the lighter picture. The memory limit lies between 2048 and
    // 2049 MB: exactly 2048 still counts as little, even with eight cores. Effects stay on in all
    // four cases.
    const Case cases[] = {
        {{8192, 8}, 1.0f, true},
        {{2049, 4}, 1.0f, true},
        {{2048, 8}, 0.75f, false},  // little memory
        {{8192, 2}, 0.75f, false},  // two cores
    };
    for (const Case& c : cases) {
        const settings::Picture p = settings::defaultPicture(c.machine);
        EXPECT_FLOAT_EQ(p.renderScale, c.scale) << c.machine.memoryMB << " MB";
        EXPECT_EQ(p.shadows, c.shadows) << c.machine.memoryMB << " MB";
        EXPECT_TRUE(p.effects);
    }
}

}  // namespace
}  // namespace gametest
