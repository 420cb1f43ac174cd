/*
 * Checks the per-item ownership flags for levels, colours and decals, and the static game fields
 * beside them. A flag is an integer in the preferences under a key built from a prefix and two
 * indices, and a missing key falls back to a default that depends on the second index. The
 * parameterised suite runs the same write and read-back over the three kinds; the other tests
 * cover defaults, odd stored values and a restart.
 */
#include "game/core/game_constant.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/game_test.h"

namespace gametest {
namespace {

class GameConstantTest : public GameTest {};

// The default for index 0 is worked out on reading, so nothing is saved for it.
TEST_F(GameConstantTest, EmptyStoreOwnsOnlyTheFirstItemOfEachList) {
    EXPECT_TRUE(GameConstant::GetLevelStatus(0, 0));
    EXPECT_FALSE(GameConstant::GetLevelStatus(0, 1));
    for (int car : {0, 2, 7}) {
        EXPECT_EQ(GameConstant::GetColorStatus(car, 0), 1) << "car " << car;
        EXPECT_EQ(GameConstant::GetColorStatus(car, 1), 0) << "car " << car;
        EXPECT_EQ(GameConstant::GetDecleStatus(car, 0), 1) << "car " << car;
        EXPECT_EQ(GameConstant::GetDecleStatus(car, 3), 0) << "car " << car;
    }
    EXPECT_TRUE(prefs().entries().empty()) << "reads must not write defaults";
}

struct SetCase {
    const char* name;
    std::function<void(int, int)> set;
    std::function<bool(int, int)> owned;
    int first;
    int second;
    const char* key;
};

class GameConstantSetTest : public GameTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(GameConstantSetTest, WritesOneUnderTheComposedKeyAndReadsItBack) {
    const SetCase& c = GetParam();
    // Holds only while the second index is not 0, which is owned by default. It must not be -1
    // either, since the neighbour check below would then ask for item 0.
    ASSERT_FALSE(c.owned(c.first, c.second));
    c.set(c.first, c.second);

    const auto entries = prefs().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, c.key);
    EXPECT_EQ(entries[0].value, engine::PrefValue{1});
    EXPECT_TRUE(c.owned(c.first, c.second));
    // Neighbouring items stay locked.
    EXPECT_FALSE(c.owned(c.first, c.second + 1));
    EXPECT_FALSE(c.owned(c.first + 1, c.second));
}

const auto level = [](int a, int b) { return GameConstant::GetLevelStatus(a, b); };
// Colour and decal getters return the stored integer, so it is compared with 1 to give the same
// yes or no as the level getter.
const auto color = [](int a, int b) { return GameConstant::GetColorStatus(a, b) == 1; };
const auto decal = [](int a, int b) { return GameConstant::GetDecleStatus(a, b) == 1; };

// Indices go into the key as plain decimals, unpadded and with their sign: -1 and -12 give
// LEVEL_STATUS_-1_-12.
INSTANTIATE_TEST_SUITE_P(
    Keys, GameConstantSetTest,
    ::testing::Values(
        SetCase{"Level", GameConstant::SetLevelStatus, level, 0, 3, "LEVEL_STATUS_0_3"},
        SetCase{"LevelMode1", GameConstant::SetLevelStatus, level, 1, 3, "LEVEL_STATUS_1_3"},
        SetCase{"LevelTwoDigits", GameConstant::SetLevelStatus, level, 12, 40,
                "LEVEL_STATUS_12_40"},
        SetCase{"LevelNegative", GameConstant::SetLevelStatus, level, -1, -12,
                "LEVEL_STATUS_-1_-12"},
        SetCase{"Color", GameConstant::SetColorStatus, color, 2, 5, "COLOR_STATUS_2_5"},
        SetCase{"ColorNegative", GameConstant::SetColorStatus, color, -3, 4, "COLOR_STATUS_-3_4"},
        SetCase{"Decal", GameConstant::SetDecleStatus, decal, 4, 1, "DECLE_STATUS_4_1"},
        SetCase{"DecalNegative", GameConstant::SetDecleStatus, decal, 6, -2, "DECLE_STATUS_6_-2"}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST_F(GameConstantTest, LevelInOneModeLeavesOtherModesLocked) {
    GameConstant::SetLevelStatus(0, 3);
    EXPECT_TRUE(GameConstant::GetLevelStatus(0, 3));
    EXPECT_FALSE(GameConstant::GetLevelStatus(1, 3));
    EXPECT_FALSE(prefs().hasKey("LEVEL_STATUS_1_3"));
}

// With 2 stored, the level reads as locked because only 1 counts, while the other getters pass the
// 2 on, so callers cannot treat their result as a plain flag. The 0 stored for level 0 shows that
// the default applies only when the key is absent.
TEST_F(GameConstantTest, LevelAnswersOnlyExactlyOneWhileColourAndDecalAnswerTheRawValue) {
    prefs().setInt("LEVEL_STATUS_0_5", 2);
    prefs().setInt("COLOR_STATUS_1_3", 2);
    prefs().setInt("DECLE_STATUS_1_3", 2);
    prefs().setInt("LEVEL_STATUS_0_0", 0);  // written by something else
    EXPECT_FALSE(GameConstant::GetLevelStatus(0, 5));
    EXPECT_EQ(GameConstant::GetColorStatus(1, 3), 2);
    EXPECT_EQ(GameConstant::GetDecleStatus(1, 3), 2);
    EXPECT_FALSE(GameConstant::GetLevelStatus(0, 0)) << "a stored value beats the default";
}

TEST_F(GameConstantTest, RestartBringsFieldsBackToDefaultsWhileOwnershipPersists) {
    useFileStore();
    // Each field is set to something other than its default, which is 1 for nosCount, respawnCount
    // and ModeNo and 0 or false for the rest, so a field that kept its value across the restart is
    // caught.
    GameConstant::vehicleNo = 4;
    GameConstant::screenNo = 1;
    GameConstant::nosCount = 9;
    GameConstant::respawnCount = 7;
    GameConstant::ModeNo = 5;
    GameConstant::selectedMode = 2;
    GameConstant::Color_No = 3;
    GameConstant::Decle_No = 6;
    GameConstant::boost = true;
    GameConstant::SetLevelStatus(0, 3);
    GameConstant::SetColorStatus(2, 1);

    restartProcess();

    EXPECT_EQ(GameConstant::vehicleNo, 0);
    EXPECT_EQ(GameConstant::screenNo, 0);
    EXPECT_EQ(GameConstant::nosCount, 1);
    EXPECT_EQ(GameConstant::respawnCount, 1);
    EXPECT_EQ(GameConstant::ModeNo, 1);
    EXPECT_EQ(GameConstant::selectedMode, 0);
    EXPECT_EQ(GameConstant::Color_No, 0);
    EXPECT_EQ(GameConstant::Decle_No, 0);
    EXPECT_FALSE(GameConstant::boost);
    EXPECT_TRUE(GameConstant::GetLevelStatus(0, 3));
    EXPECT_EQ(GameConstant::GetColorStatus(2, 1), 1);
    EXPECT_FALSE(GameConstant::GetLevelStatus(0, 4));
}

}  // namespace
}  // namespace gametest
