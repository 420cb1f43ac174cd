// Gameplay start-up: level set-up, environment, device quality and the three
// intro paths.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/epsilon.hpp>

#include "game/core/game_constant.h"
#include "gameplay_scene.h"

namespace gametest {
namespace {

// Loads the gameplay scene from chosen stored numbers and checks what start-up makes of them, at
// once and as time runs. Level, vehicle, mode, device memory and scene options are put in place
// before load, because start-up reads them there; runFor then moves the clock, and the tests look
// at active objects, recorded sounds and logged events. The intro waits in real time without a
// cut-scene and in game time with one, so some tests change timeScale after load to tell the two
// apart. Deadlines are sampled shortly before and after they fall due.
class StartupTest : public GameplayTest {};

TEST_F(StartupTest, ActivatesTheStoredLevelAndResetsTheRun) {
    setLevel(12);
    prefs().setInt("selectedCar", 2);
    GameConstant::ModeNo = 2;
    // Both counters start away from the values expected below, 1 and 0, so the checks show whether
    // start-up really resets them.
    GameConstant::respawnCount = 7;
    GameConstant::nosCount = 4;
    eng().time().timeScale = GamePlayScript_Handler::kFrozenTimeScale;  // left by a previous scene
    load(0);

    EXPECT_EQ(GamePlayScript_Handler::gph.get(), scene.gp.get());
    EXPECT_EQ(gp().selectedLevel_Prefs, 12);
    EXPECT_TRUE(scene.levels[12]->activeSelf());
    // The list is indexed by level number, so 11 is the neighbour that an off-by-one would switch
    // on.
    EXPECT_FALSE(scene.levels[11]->activeSelf());
    EXPECT_EQ(gp().currentArchitecture.get(), &scene.arch(12));
    EXPECT_EQ(GameConstant::vehicleNo, 2);
    EXPECT_EQ(GameConstant::respawnCount, 1);
    EXPECT_EQ(GameConstant::nosCount, 0);
    EXPECT_EQ(gp().FailCount, 0);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(prefs().getInt("ChartBoastPart", 0), 1);
    // The event name joins the level number and a word for the mode: mode 2 gives Night here, and
    // the clamp cases further down show Day for mode 1.
    EXPECT_EQ(events("User_Started_LevelNo_12_Night"), 1);
    EXPECT_EQ(adCalls("mediation", "showBanner").size(), 1u);
    EXPECT_EQ(adCalls("mediation", "hideNativeAd").size(), 1u);

    SoundManager_Script& sm = *SoundManager_Script::_instance;
    EXPECT_EQ(sm.musicSource()->clip, sm.gpSound);
    EXPECT_TRUE(sm.musicSource()->loop);
    EXPECT_FLOAT_EQ(sm.musicSource()->volume, 0.5f);
    EXPECT_FALSE(sm.listener()->enabled());

    // The loading screen covers the first 2 s of game time.
    EXPECT_TRUE(scene.loading->activeSelf());
    runFor(1.9);
    EXPECT_TRUE(scene.loading->activeSelf());
    runFor(0.2);
    EXPECT_FALSE(scene.loading->activeSelf());
    EXPECT_TRUE(scene.arch(12).directional_light->activeSelf());
}

TEST_F(StartupTest, AbsentKeysGiveLevelOneAndVehicleZero) {
    // A stale vehicle number from an earlier run must be overwritten with 0 when no car is stored,
    // not kept.
    GameConstant::vehicleNo = 2;
    load();
    EXPECT_EQ(gp().selectedLevel_Prefs, 1);
    EXPECT_TRUE(scene.levels[1]->activeSelf());
    EXPECT_EQ(GameConstant::vehicleNo, 0);
    EXPECT_TRUE(scene.buses[0]->activeSelf());
    EXPECT_FALSE(scene.buses[1]->activeSelf());
}

TEST_F(StartupTest, OtherLevelFamilyActivatesNoLevelAndLogsNoStart) {
    GameConstant::selectedMode = 1;
    setLevel(4);
    load();
    // Level numbers start at 1, so index 0 is left out.
    for (std::size_t n = 1; n < scene.levels.size(); ++n)
        EXPECT_FALSE(scene.levels[n]->activeSelf()) << n;
    EXPECT_FALSE(gp().currentArchitecture);
    EXPECT_TRUE(sdk::services().analytics.eventNames().empty());
}

struct MemoryCase {
    int memoryMB;
    int quality;
    float farClip;
};

class MemoryTest : public GameplayTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryTest, QualityAndFarClipFollowDeviceMemory) {
    eng().device().systemMemoryMB = GetParam().memoryMB;
    // Quality 1 is expected by none of the rows, so a start-up that leaves the quality alone
    // cannot pass.
    eng().setQualityLevel(1);
    load(0);
    EXPECT_EQ(eng().qualityLevel(), GetParam().quality);
    EXPECT_FLOAT_EQ(scene.renderCamera->getComponent<engine::Camera>()->farClipPlane,
                    GetParam().farClip);
}

// The limit lies between 2048 and 2049: up to and including 2048 MB gives quality 0 and a far
// plane of 350, one megabyte more gives 2 and 500.
INSTANTIATE_TEST_SUITE_P(Thresholds, MemoryTest,
                         ::testing::Values(MemoryCase{1024, 0, 350.0f}, MemoryCase{2048, 0, 350.0f},
                                           MemoryCase{2049, 2, 500.0f},
                                           MemoryCase{6144, 2, 500.0f}));

TEST_F(StartupTest, ModeFiveAppliesItsEnvironmentAndSnow) {
    GameConstant::ModeNo = 5;
    load(0);
    const engine::RenderSettings& rs = eng().renderSettings();
    EXPECT_EQ(rs.skybox, "SkySnow");
    EXPECT_FLOAT_EQ(rs.ambientSkyColor.r, 0.5f);
    EXPECT_FLOAT_EQ(rs.ambientEquatorColor.g, 0.5f);
    EXPECT_FLOAT_EQ(rs.ambientGroundColor.b, 0.5f);
    EXPECT_TRUE(scene.snow->activeSelf());
}

TEST_F(StartupTest, OtherModesLeaveTheSnowOff) {
    GameConstant::ModeNo = 3;
    load(0);
    EXPECT_EQ(eng().renderSettings().skybox, "SkyDesert");
    EXPECT_FALSE(scene.snow->activeSelf());
}

TEST_F(StartupTest, RainyLevelSwitchesTheRainOnAndADryOneLeavesIt) {
    opt.levelOptions = [](int n) {
        LevelOptions lo;
        lo.rain = n == 2;
        return lo;
    };
    setLevel(2);
    load(0);
    EXPECT_TRUE(scene.rain->activeSelf());

    // Loading a second time within the test shows that rain from level 2 does not carry over into
    // level 3, whose options leave it off.
    setLevel(3);
    eng().loadSceneNow(2);
    EXPECT_FALSE(scene.rain->activeSelf());
}

struct TrainCase {
    int level;
    bool train;
};

class TrainTest : public GameplayTest, public ::testing::WithParamInterface<TrainCase> {};

TEST_P(TrainTest, TrainSoundRepeatsEveryTenSecondsOfGameTime) {
    setLevel(GetParam().level);
    load();
    const int expectAt10 = GetParam().train ? 1 : 0;
    runFor(9.9);
    EXPECT_EQ(plays("trainEngine"), 0);
    runFor(0.2);
    EXPECT_EQ(plays("trainEngine"), expectAt10);
    // Slow motion stretches the interval: game time, not real time.
    eng().time().timeScale = 0.5f;
    // The clock stands at 10.1 game seconds. At half speed 19.6 s add 9.8, reaching 19.9, and the
    // next 0.6 s add 0.3, reaching 20.2, just past the second repeat at 20.
    runFor(19.6);
    EXPECT_EQ(plays("trainEngine"), expectAt10);
    runFor(0.6);
    EXPECT_EQ(plays("trainEngine"), 2 * expectAt10);
}

// Levels 3, 16 and 26 have the train; level 4 stands for one without it, where each count must
// stay 0.
INSTANTIATE_TEST_SUITE_P(Levels, TrainTest,
                         ::testing::Values(TrainCase{3, true}, TrainCase{16, true},
                                           TrainCase{26, true}, TrainCase{4, false}));

// ---- intro paths -------------------------------------------------------------

TEST_F(StartupTest, WithoutCutSceneControlsComeSevenRealSecondsAfterTheFirstFrame) {
    setLevel(5);
    load();
    // Placed and shown at once.
    GameObject& bus = *scene.buses[0];
    EXPECT_TRUE(bus.activeSelf());
    EXPECT_TRUE(glm::all(
        glm::epsilonEqual(bus.transform.position(), scene.spawns[5]->transform.position(), 1e-4f)));
    EXPECT_NEAR(bus.transform.eulerAngles().y, 25.0f, 1e-3f);
    EXPECT_FALSE(scene.camera->activeSelf());

    // A frozen game must not hold the intro back: its waits are real time.
    eng().time().timeScale = GamePlayScript_Handler::kFrozenTimeScale;
    // The four runs add up to 1.95, 2.05, 6.90 and 7.00 s. The camera and lift must therefore
    // start between the first two marks, and the controls and siren clip between the last two.
    runFor(1.95);
    EXPECT_FALSE(scene.camera->activeSelf());
    runFor(0.1);
    EXPECT_TRUE(scene.camera->activeSelf());
    EXPECT_EQ(scene.camera->getComponent<kit::CameraRig>()->target.get(), &bus);
    EXPECT_EQ(plays("haydrolic_lifting"), 1);
    EXPECT_EQ(scene.arch(5).startAnim->history(), std::vector<std::string>{"StartEffect"});

    runFor(4.85);
    EXPECT_FALSE(scene.controls->activeSelf());
    EXPECT_EQ(plays("ambulance"), 0);
    runFor(0.1);
    EXPECT_TRUE(scene.controls->activeSelf());
    EXPECT_EQ(plays("ambulance"), 1);
    EXPECT_FALSE(scene.lift->isPlaying());
    // The platform is reached by position, as the first child of the first child, so reordering
    // the children of the animated object changes what is checked here.
    GameObject& lift = scene.arch(5).startAnim->gameObject();
    EXPECT_FALSE(lift.child(0)->child(0)->activeSelf()) << "platform hidden after the lift";
    EXPECT_FALSE(scene.skip->activeSelf());
}

TEST_F(StartupTest, FourShotCutSceneHandsOverSeventeenGameSecondsAfterTheFirstFrame) {
    // Setting firstLevel along with cutScene selects the four-shot sequence; the later case that
    // sets a delay instead gets a single shot.
    opt.level = LevelOptions{.cutScene = true, .firstLevel = true};
    load();
    GameObject& cut = scene.cutscene(1);
    EXPECT_TRUE(cut.activeSelf());
    EXPECT_TRUE(scene.skip->activeSelf());
    EXPECT_FALSE(scene.buses[0]->activeSelf());

    // Seconds of game time since the first frame → the one shot shown.
    struct Step {
        double at;
        int shot;  // -1: none
    };
    // Shots change at 1, 4, 9 and 12 s and the sequence ends at 17 s, so each change is sampled
    // 0.1 s before and after it.
    const Step steps[] = {{0.9, -1}, {1.1, 0},  {3.9, 0},  {4.1, 1}, {8.9, 1},
                          {9.1, 2},  {11.9, 2}, {12.1, 3}, {16.9, 3}};
    double now = 0.0;
    for (const Step& st : steps) {
        // The table holds absolute times, so the time already run is subtracted: 0.9, then 0.2,
        // then 2.8 s.
        runFor(st.at - now);
        now = st.at;
        // Checks the hidden shots as well as the shown one, so two shots on together fail. With -1
        // no index matches and all four must be off.
        for (int shot = 0; shot < 4; ++shot)
            EXPECT_EQ(cut.child(shot)->activeSelf(), shot == st.shot)
                << "shot " << shot << " at " << st.at;
        EXPECT_FALSE(scene.controls->activeSelf()) << st.at;
    }
    runFor(0.2);
    EXPECT_FALSE(cut.activeSelf());
    EXPECT_TRUE(scene.buses[0]->activeSelf());
    EXPECT_TRUE(scene.camera->activeSelf());
    EXPECT_TRUE(scene.controls->activeSelf());
    EXPECT_FALSE(scene.skip->activeSelf());
    EXPECT_EQ(plays("haydrolic_lifting"), 0) << "no lift with a cut-scene";
    EXPECT_EQ(plays("ambulance"), 1);
}

TEST_F(StartupTest, CutSceneWaitsStretchWithTheTimeScale) {
    opt.level = LevelOptions{.cutScene = true, .delay = 6.0f};
    load();
    // Must come after load, since start-up puts the scale back to 1. The delay of 6 game seconds
    // then takes 12 real ones: 11.9 s give 5.95 and 12.1 s give 6.05.
    eng().time().timeScale = 0.5f;
    runFor(11.9);
    EXPECT_TRUE(scene.cutscene(1).activeSelf());
    for (int shot = 0; shot < 4; ++shot)
        EXPECT_FALSE(scene.cutscene(1).child(shot)->activeSelf()) << "single shot touches none";
    runFor(0.2);
    EXPECT_FALSE(scene.cutscene(1).activeSelf());
    EXPECT_TRUE(scene.controls->activeSelf());
}

TEST_F(StartupTest, SkipStartsTheIntroOnceAndTheCutSceneEndDoesNotRepeatIt) {
    opt.level = LevelOptions{.cutScene = true, .firstLevel = true};
    load();
    runFor(9.5);  // shot 2 is up
    ASSERT_TRUE(scene.cutscene(1).child(2)->activeSelf());
    press("SkipButtonClicked");
    EXPECT_TRUE(gp().isCutSceneSkipped);
    EXPECT_FALSE(scene.cutscene(1).activeSelf());
    EXPECT_FALSE(scene.skip->activeSelf());
    EXPECT_TRUE(scene.controls->activeSelf()) << "controls in the frame of the skip";
    EXPECT_EQ(plays("ambulance"), 1);

    // 9.5 + 8 = 17.5 s lies beyond the 17 s at which the unskipped sequence hands over, so a
    // second hand-over would show up as a second siren clip.
    runFor(8.0);  // past the cut-scene's own end
    EXPECT_EQ(plays("ambulance"), 1);
    EXPECT_FALSE(scene.cutscene(1).activeSelf());
}

TEST_F(StartupTest, StartEngineHandsControlToThePlayer) {
    prefs().setInt("selectedCar", 1);
    load();
    // The press comes straight after load, long before the 7 s intro would show the controls, so
    // their appearance below is the work of StartEngine.
    press("StartEngine");
    EXPECT_TRUE(scene.vehicle(1).canControl);
    EXPECT_FALSE(scene.vehicle(0).canControl);
    EXPECT_EQ(plays("carStart"), 1);
    EXPECT_FALSE(scene.engineButton->activeSelf());
    EXPECT_TRUE(scene.controls->activeSelf());
}

TEST_F(StartupTest, WithoutSoundManagerEverythingElseRuns) {
    opt.withSoundManager = false;
    load();
    runFor(7.1);
    EXPECT_TRUE(scene.controls->activeSelf());
    press("StartEngine");
    press("pause_game_play");
    press("resume_game_play");
    // Setting this flag stands in for driving to the finish; a later frame picks it up and
    // completes the level, which banks 500 coins.
    gp().level_complete_test = true;
    runFor(1.5);
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
    EXPECT_EQ(bankTotal(), 500);
}

// ---- stored numbers with no entry ------------------------------------------

struct ClampCase {
    const char* name;
    int storedLevel;
    int storedCar;
    int modeNo;
    // The fields from here on are expected results: the level, vehicle, skybox and start event
    // after the stored numbers have been moved into range.
    int playedLevel;
    int bus;
    const char* sky;
    const char* event;
};

class ClampTest : public GameplayTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(ClampTest, NumbersWithNoEntryUseTheNearestOne) {
    const ClampCase& c = GetParam();
    setLevel(c.storedLevel);
    prefs().setInt("selectedCar", c.storedCar);
    GameConstant::ModeNo = c.modeNo;
    load();
    EXPECT_EQ(gp().selectedLevel_Prefs, c.playedLevel);
    EXPECT_TRUE(scene.levels[static_cast<std::size_t>(c.playedLevel)]->activeSelf());
    EXPECT_EQ(gp().currentArchitecture.get(), &scene.arch(c.playedLevel));
    EXPECT_TRUE(scene.buses[static_cast<std::size_t>(c.bus)]->activeSelf());
    // The bus must stand at the spawn of the level played, not of the level stored, so the
    // corrected number has to reach placement too.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(
        scene.buses[static_cast<std::size_t>(c.bus)]->transform.position(),
        scene.spawns[static_cast<std::size_t>(c.playedLevel)]->transform.position(), 1e-4f)));
    EXPECT_EQ(eng().renderSettings().skybox, c.sky);
    EXPECT_EQ(events(c.event), 1);
    EXPECT_TRUE(logged("has no entry"));
}

// Each row puts one number out of range and keeps the others valid. Level 31 becomes 30, while 0
// and -4 become 1; vehicle 9 becomes 2 and -1 becomes 0; mode 9 gets the snow sky of mode 5 and
// mode 0 the day sky.
INSTANTIATE_TEST_SUITE_P(
    Stored, ClampTest,
    ::testing::Values(
        ClampCase{"AfterTheLastLevel", 31, 0, 1, 30, 0, "SkyDay", "User_Started_LevelNo_30_Day"},
        ClampCase{"LevelZero", 0, 0, 1, 1, 0, "SkyDay", "User_Started_LevelNo_1_Day"},
        ClampCase{"NegativeLevel", -4, 0, 1, 1, 0, "SkyDay", "User_Started_LevelNo_1_Day"},
        ClampCase{"VehiclePastTheLast", 2, 9, 1, 2, 2, "SkyDay", "User_Started_LevelNo_2_Day"},
        ClampCase{"NegativeVehicle", 2, -1, 1, 2, 0, "SkyDay", "User_Started_LevelNo_2_Day"},
        ClampCase{"ModePastTheLast", 2, 0, 9, 2, 0, "SkySnow", "User_Started_LevelNo_2_Snow"},
        ClampCase{"ModeZero", 2, 0, 0, 2, 0, "SkyDay", "User_Started_LevelNo_2_Day"}),
    [](const ::testing::TestParamInfo<ClampCase>& i) { return std::string(i.param.name); });

TEST_F(StartupTest, RestartAfterCompletingTheLastLevelReplaysIt) {
    setLevel(30);
    load();
    gp().level_complete_test = true;
    frames(1);
    // Completing level 30 stores 31, which has no level. The restart reads that number back and
    // brings it down to 30 again.
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 31);
    press("restart_game_play");
    frames(1);
    EXPECT_EQ(gp().selectedLevel_Prefs, 30);
    EXPECT_TRUE(scene.levels[30]->activeSelf());
    // Completing it again stores the same next number; nothing runs past the end.
    gp().level_complete_test = true;
    frames(1);
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 31);
}

}  // namespace
}  // namespace gametest
