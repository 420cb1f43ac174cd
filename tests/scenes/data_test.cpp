// Bad data stops the game before any scene is built, with a message naming
// the file and the field. Each case edits one value of a copy of the
// shipped data, so the rest of the data stays valid.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "headless/harness.h"

namespace headlesstest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One edit and the complaint it must draw. The file name is left out of the expected parts,
// because the test adds it from the path.
struct EditCase {
    const char* file;  // under data/
    const char* pointer;
    // A present value is parsed as JSON text, so a string needs its own quotes inside the literal:
    // "\"yes\"" gives the string yes, while a bare yes would make the parse throw in the test
    // itself.
    std::optional<const char*> value;  // JSON; none: the field is removed
    // Fragments that must each occur somewhere in the error text. Their order is not checked, so a
    // row can skip over wording between two fragments.
    std::vector<std::string> message;
    // GoogleTest finds this friend by argument-dependent lookup and prints a failing row in
    // readable form instead of as raw bytes.
    friend void PrintTo(const EditCase& c, std::ostream* os) {
        *os << c.file << " " << c.pointer << " = " << (c.value ? *c.value : "(removed)");
    }
};

// A copy of the shipped data with one edit.
class EditedData {
  public:
    // Copies the whole data tree first, then rewrites one file in it. The other files are still
    // needed, since the host loads a complete data directory and has to get as far as the edited
    // field.
    explicit EditedData(const EditCase& c) {
        fs::copy(sourceData(), dir_.path(), fs::copy_options::recursive);
        const fs::path file = dir_.path() / c.file;
        // The input stream is a temporary that closes at the end of this statement, so the file is
        // no longer open for reading when it is truncated below.
        nlohmann::json doc = nlohmann::json::parse(std::ifstream(file));
        // A pointer walks keys and zero-based indexes: "/volumes/0/tag" means the key volumes, its
        // first element, then that element's tag. Messages write the same place as volumes[0].tag.
        const nlohmann::json::json_pointer at(c.pointer);
        if (c.value) {
            // Indexing a mutable document creates a key that is not there yet. That is how the
            // "/peices" row adds an unknown field, and why a row may set an optional field the
            // level leaves out.
            doc[at] = nlohmann::json::parse(*c.value);
        } else if (nlohmann::json& parent = doc[at.parent_pointer()]; parent.is_array()) {
            // Array elements can only be erased by number; erasing by a string key throws on an
            // array. For "/modes/4" the parent is the modes array and the last token "4" becomes
            // index 4.
            parent.erase(std::stoul(at.back()));
        } else {
            // Erasing a key that does not exist is silently accepted. A mistyped pointer would
            // therefore leave valid data behind, and the case would fail because the host starts.
            parent.erase(at.back());
        }
        // The temporary stream is flushed and closed at the end of the statement, so the full text
        // is on disk before a host reads it.
        std::ofstream(file, std::ios::trunc) << doc.dump(2);
    }
    // The reference points into this object, so the EditedData has to stay alive while a host is
    // loading from the path.
    const fs::path& path() const { return dir_.path(); }

  private:
    TempDir dir_;
};

// The host refuses to start; nothing of any scene was built. With `played`,
// the host starts in that level, as `--level N` does.
void expectRefused(const fs::path& assets, const std::vector<std::string>& message,
                   int played = 0) {
    // The function must return void, because FAIL() leaves it with a plain return.
    headless::HostOptions o = memoryHost();
    o.assetsDir = assets;
    // Levels count from 1, which frees 0 to mean that no level is chosen and the start scene stays
    // as the options came. Starting in a level needs both the gameplay scene and the level number.
    if (played) {
        o.startScene = scenes::kGameplayScene;
        o.selectedLevel = played;
    }
    // Only HostError counts as a refusal. Another exception type passes through this handler and
    // fails the test, so a parser error that escapes unwrapped is noticed.
    try {
        headless::Host host(o);
        FAIL() << "the host started";
    } catch (const headless::HostError& e) {
        // Each fragment is a separate non-fatal check, so one run reports all the fragments that
        // are absent, each with the full message.
        for (const std::string& part : message)
            EXPECT_THAT(e.what(), HasSubstr(part));
    }
    // These are static instance pointers shared by the whole process. The checks rely on earlier
    // hosts in the same run having left them null.
    EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), nullptr);
    EXPECT_EQ(SoundManager_Script::_instance.get(), nullptr);
}

// Carries no state of its own; the rows come from the two instantiations below, one for level
// files and one for the rest.
class BadData : public ::testing::TestWithParam<EditCase> {};

TEST_P(BadData, StopsTheGameNamingTheFileAndTheField) {
    EditedData data(GetParam());
    // GetParam() returns a const reference, so the fragments are copied before the file name is
    // put in front.
    std::vector<std::string> message = GetParam().message;
    // Only the last path component is expected: "levels/level_3.json" adds "level_3.json" to the
    // fragments.
    message.insert(message.begin(), fs::path(GetParam().file).filename().string());
    expectRefused(data.path(), message);
}

// Some rows hit a rule other than the obvious one. Removing "/track" from level 3 is reported as a
// missing spawn, not a missing track. A radius of -40 breaks the general rule of being positive,
// while 4 is positive but under the 7 m minimum for a loop. A count of [100, 100, 100] fails on
// its first entry, whereas [20, 20, 20] passes entry by entry and fails on the product, 8000
// against a limit of 1000.
INSTANTIATE_TEST_SUITE_P(
    Levels, BadData,
    ::testing::Values(
        EditCase{"levels/level_3.json",
                 "/track",
                 std::nullopt,
                 {"field \"spawn\" is missing; expected an object"}},
        EditCase{"levels/level_5.json",
                 "/rain",
                 "\"yes\"",
                 {"field \"rain\": expected true or false, found the string \"yes\""}},
        EditCase{"levels/level_1.json",
                 "/reward",
                 "-5",
                 {"field \"reward\": expected a whole number from 0 to 1000000"}},
        EditCase{"levels/level_1.json",
                 "/volumes/0/tag",
                 "\"Boost\"",
                 {"field \"volumes[0].tag\": expected a track tag", "\"boost\""}},
        EditCase{"levels/level_2.json",
                 "/track/pieces/1/kind",
                 "\"corkscrew\"",
                 {"field \"track.pieces[1].kind\": expected a track piece kind (\"straight\", "
                  "\"curve\""}},
        EditCase{"levels/level_2.json",
                 "/track/pieces/3/radius",
                 "-40",
                 {"field \"track.pieces[3].radius\": expected a number greater than 0"}},
        EditCase{"levels/level_16.json",
                 "/track/pieces/1/radius",
                 "4",
                 {"field \"track.pieces[1].radius\": expected a loop radius of at least 7 m"}},
        EditCase{"levels/level_1.json",
                 "/volumes/0/along",
                 "5000",
                 {"field \"volumes[0].along\": expected a distance along the track from 0 to"}},
        EditCase{"levels/level_1.json",
                 "/pieces",
                 R"([{"kind": "box", "along": 9000, "size": [1, 1, 1]}])",
                 {"field \"pieces[0].along\": expected a distance along the track"}},
        EditCase{"levels/level_2.json",
                 "/track/pieces/1/texture",
                 "\"marble\"",
                 {"field \"track.pieces[1].texture\": expected a texture name"}},
        EditCase{"levels/level_4.json",
                 "/spawn",
                 R"({"position": [0, "up", 0]})",
                 {"field \"spawn.position[1]\": expected a number, found the string \"up\""}},
        EditCase{"levels/level_4.json",
                 "/peices",
                 "[]",
                 {"field \"peices\": expected a known field (name, reward"}},
        EditCase{"levels/level_2.json",
                 "/cutScene",
                 R"({"kind": "singleShot"})",
                 {"field \"cutScene.delay\" is missing; expected a number"}},
        EditCase{"levels/level_1.json",
                 "/cutScene/kind",
                 "\"fiveShot\"",
                 {"field \"cutScene.kind\": expected one of \"none\", \"fourShot\" or "
                  "\"singleShot\""}},
        EditCase{"levels/level_1.json",
                 "/timer/display",
                 "\"minutes\"",
                 {"field \"timer.display\": expected one of \"mm_ss\" or \"seconds\""}},
        EditCase{"levels/level_3.json",
                 "/sun/direction",
                 "[0, 1, 0]",
                 {"field \"sun.direction\": expected a direction pointing downwards"}},
        EditCase{"levels/level_3.json",
                 "/sun/color",
                 "[1, 2, 1]",
                 {"field \"sun.color\": expected a colour"}},
        EditCase{
            "levels/level_3.json",
            "/fallZones",
            R"([{"along": 20, "size": [10, 0, 10]}])",
            {"field \"fallZones[0].size\": expected an array of three numbers greater than 0"}},
        EditCase{"levels/level_5.json",
                 "/volumes",
                 R"([{"tag": "boost", "position": [0, 1, 5],
                  "size": [4, 2, 4]}])",
                 {"field \"volumes\"", "at least one \"Levelcomplete\" or \"Gravity\" volume"}},
        EditCase{"levels/level_11.json",
                 "/doors/0/volume",
                 std::nullopt,
                 {"field \"doors[0].volume\" is missing; expected an object"}},
        EditCase{"levels/level_11.json",
                 "/breakables/0/count",
                 "[2, 3]",
                 {"field \"breakables[0].count\": expected three whole numbers"}},
        EditCase{"levels/level_2.json",
                 "/scrolling/0/axis",
                 "\"diagonal\"",
                 {"field \"scrolling[0].axis\": expected one of \"horizontal\" or \"vertical\""}},
        EditCase{"levels/level_1.json",
                 "/route",
                 R"([{"position": [0, 0, 10], "speed": 50}])",
                 {"field \"route\"", "at least two waypoints"}},
        EditCase{"levels/level_1.json",
                 "/route",
                 R"([{"position": [0, 0, 10], "speed": 50}, {"position": [0, 0, 20], "speed": 0}])",
                 {"field \"route[1].speed\": expected a number greater than 0"}},

        // Limits no level needs, each named in its message.
        EditCase{"levels/level_11.json",
                 "/breakables/0/count",
                 "[100, 100, 100]",
                 {"field \"breakables[0].count[0]\"", "from 1 to 20"}},
        EditCase{"levels/level_11.json",
                 "/breakables/0/count",
                 "[20, 20, 20]",
                 {"field \"breakables[0].count\"", "at most 1000 pieces in all"}},
        EditCase{"levels/level_1.json",
                 "/reward",
                 "2147483647",
                 {"field \"reward\": expected a whole number from 0 to 1000000"}},
        EditCase{"levels/level_1.json",
                 "/spawn/position",
                 "[0, 0, 1e7]",
                 {"field \"spawn.position[2]\": expected a number from -100000 to 100000"}}));

// Erasing "/modes/4" shortens the array instead of leaving a hole, so the complaint is about its
// length. A mass of 1e30 is a valid JSON number that fits a double, so it is the range check that
// has to refuse it.
INSTANTIATE_TEST_SUITE_P(
    OtherFiles, BadData,
    ::testing::Values(
        EditCase{"modes.json", "/modes/4", std::nullopt, {"field \"modes\"", "at least 5 modes"}},
        EditCase{"modes.json",
                 "/modes/1/ambient/sky",
                 "[0.1, 0.1]",
                 {"field \"modes[1].ambient.sky\": expected a colour"}},
        EditCase{"modes.json",
                 "/modes/0/skybox",
                 std::nullopt,
                 {"field \"modes[0].skybox\" is missing; expected a string"}},
        EditCase{"vehicles.json",
                 "/vehicles/2/topSpeed",
                 "0",
                 {"field \"vehicles[2].topSpeed\": expected a number greater than 0"}},
        EditCase{"vehicles.json",
                 "/vehicles/0/power",
                 std::nullopt,
                 {"field \"vehicles[0].power\" is missing"}},
        EditCase{"audio.json",
                 "/gameplay/blowOff",
                 "[]",
                 {"field \"gameplay.blowOff\"", "at least one clip"}},
        EditCase{"audio.json",
                 "/gameplay/ambulance/length",
                 "\"long\"",
                 {"field \"gameplay.ambulance.length\": expected a number"}},
        EditCase{"vehicles.json",
                 "/vehicles/0/mass",
                 "1e30",
                 {"field \"vehicles[0].mass\": expected a number from -1e+09 to 1e+09"}},
        EditCase{"economy.json",
                 "/videoReward",
                 "2147483647",
                 {"field \"videoReward\": expected a whole number from 0 to 1000000"}}));

// Replaces a whole file with literal text. EditedData cannot produce these cases, since it parses
// and re-serialises the document and would throw on malformed input.
struct RawCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    const char* file;  // under data/, replaced by `text`
    std::string text;
    std::vector<std::string> message;
};

// A fixture has one parameter type, so raw texts need their own beside BadData.
class BadText : public ::testing::TestWithParam<RawCase> {};

// Text no JSON library takes quietly: every kind of error is a message
// naming the file (and the field, where there is one), never an abort.
TEST_P(BadText, StopsTheGameNamingTheFile) {
    TempDir dir;
    fs::copy(sourceData(), dir.path(), fs::copy_options::recursive);
    // Binary mode writes the bytes unchanged on every platform. Truncation matters for the empty
    // case, where nothing is written and the file must still end up with zero length.
    std::ofstream(dir.path() / GetParam().file, std::ios::binary | std::ios::trunc)
        << GetParam().text;
    std::vector<std::string> message = GetParam().message;
    message.insert(message.begin(), fs::path(GetParam().file).filename().string());
    expectRefused(dir.path(), message);
}

// Each text fails at a different stage. 1e999 is beyond the largest double, about 1.8e308, so
// parsing itself fails. The long integer exceeds 64 bits and is read as a floating-point number,
// so it parses and then fails the whole-number check. The byte 0xff never occurs in UTF-8. The 100
// nested arrays are balanced, valid JSON, so only the depth limit of 64 refuses them.
INSTANTIATE_TEST_SUITE_P(
    Files, BadText,
    ::testing::Values(RawCase{"NumberOutOfDoubleRange",
                              "vehicles.json",
                              R"({"vehicles": [{"name": "A", "price": 0, "mass": 1e999}]})",
                              {"field \"vehicles[0].mass\": not valid JSON: number overflow"}},
                      RawCase{
                          "HugeWholeNumber",
                          "economy.json",
                          R"({"totalRewardsPerLevel": [99999999999999999999999], "costOfColors": [],
                    "costOfDecles": [], "videoReward": 1})",
                          {"field \"totalRewardsPerLevel[0]\": expected a whole number"}},
                      RawCase{"NotUtf8",
                              "modes.json",
                              "{\"modes\": [{\"name\": \"\xff\xfe\"}]}",
                              {"field \"modes[0].name\": not valid JSON"}},
                      RawCase{"TooDeep",
                              "modes.json",
                              std::string(100, '[') + std::string(100, ']'),
                              {"nested deeper than the limit of 64"}},
                      RawCase{"Empty", "levels/level_1.json", "", {"not valid JSON"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of the level list itself.
TEST(BadLevelFiles, AGapOrAStrangeNameStopsTheGame) {
    {
        // Each block starts from a fresh copy, so the damage of one cannot hide or cause the error
        // of the next.
        TempDir assets;
        fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
        // Level 3 has later levels after it, which makes its absence a gap; removing the last file
        // would only shorten the list.
        fs::remove(assets.path() / "levels" / "level_3.json");
        expectRefused(assets.path(), {"level_3.json", "is missing; levels are numbered from 1"});
    }
    // A level number too big for the game is refused like any other bad name.
    for (const char* name : {"level_01.json", "level_-3.json", "level_99999999999.json"}) {
        SCOPED_TRACE(name);
        TempDir assets;
        fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
        // The content is a valid level and the shipped numbering stays unbroken, so the name is
        // the only thing left to refuse.
        fs::copy_file(assets.path() / "levels" / "level_1.json", assets.path() / "levels" / name);
        expectRefused(assets.path(), {name, "not a level file name"});
    }
    {
        TempDir assets;
        fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
        // The object breaks off after the colon, so the parser meets the end of the input where a
        // value is due.
        std::ofstream(assets.path() / "levels" / "level_2.json", std::ios::trunc) << "{\"name\":";
        expectRefused(assets.path(), {"level_2.json", "not valid JSON"});
    }
    {
        TempDir assets;
        fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
        // With the directory gone there is no level file to name, so the message names the
        // directory instead.
        fs::remove_all(assets.path() / "levels");
        expectRefused(assets.path(), {"levels: cannot be read"});
    }
    // Levels are read side by side; the fault named is still the one a read in
    // order meets first: the lowest broken level before the gap, else the gap.
    // A far-off number past a gap costs nothing to refuse. The level about to
    // be played, read first and its road swept beside the others, changes
    // nothing of that, whether it is broken itself or past the gap.
    struct OrderCase {
        // Level numbers to overwrite with cut-off JSON, to delete, and to add as copies of level
        // 1, in that order.
        std::vector<int> broken, removed, extra;
        std::string named;
        int played = 0;
    };
    // Counted from the shipped data so that the rows with a far-off extra file stay right when
    // levels are added: with 30 levels, the first gap would be level_31.json.
    const std::size_t shipped = scenes::loadAssets(sourceData()).levels.size();
    // Traced: with 9, 2 and 17 broken, level 2 is named. With 25 broken and 20 removed, the gap at
    // 20 comes first; with 7 broken and 20 removed, 7 does. The later rows repeat these with a
    // level to play: 9 is broken itself yet 2 is still named, 25 lies past the gap at 20, and 12
    // is a sound level before it.
    for (const OrderCase& c :
         {OrderCase{{9, 2, 17}, {}, {}, "level_2.json"}, OrderCase{{25}, {20}, {}, "level_20.json"},
          OrderCase{{7}, {20}, {}, "level_7.json"},
          OrderCase{{}, {}, {999999999}, "level_" + std::to_string(shipped + 1) + ".json"},
          OrderCase{{9, 2, 17}, {}, {}, "level_2.json", 9},
          OrderCase{{9, 2, 17}, {}, {}, "level_2.json", 2},
          OrderCase{{25}, {20}, {}, "level_20.json", 25},
          OrderCase{{7}, {20}, {}, "level_7.json", 12},
          OrderCase{{},
                    {},
                    {999999999},
                    "level_" + std::to_string(shipped + 1) + ".json",
                    static_cast<int>(shipped)}}) {
        TempDir assets;
        fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
        const fs::path levels = assets.path() / "levels";
        for (int n : c.broken)
            std::ofstream(levels / ("level_" + std::to_string(n) + ".json"), std::ios::trunc)
                << "{\"name\":";
        for (int n : c.removed)
            fs::remove(levels / ("level_" + std::to_string(n) + ".json"));
        // The copy is taken after the edits above, so a row that adds files must leave level 1
        // intact.
        for (int n : c.extra)
            fs::copy_file(levels / "level_1.json",
                          levels / ("level_" + std::to_string(n) + ".json"));
        // Several rows expect the same file, so the played level is needed to tell them apart in a
        // failure.
        SCOPED_TRACE(c.named + " playing level " + std::to_string(c.played));
        // The extension in the expected name matters for a substring match: "level_2.json" does
        // not occur in "level_20.json", while "level_2" would.
        expectRefused(assets.path(), {c.named}, c.played);
    }
}

// Removing the last level is no error: the game then has one level fewer,
// and the menu and the gameplay scene agree on it.
TEST(LevelFiles, TheLevelListFollowsTheFiles) {
    TempDir assets;
    fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
    const std::size_t shipped = scenes::loadAssets(sourceData()).levels.size();
    // Taking the highest number leaves the rest running from 1 without a gap, which is what makes
    // this removal acceptable.
    fs::remove(assets.path() / "levels" / ("level_" + std::to_string(shipped) + ".json"));
    headless::HostOptions o = memoryHost();
    o.assetsDir = assets.path();
    // A HostError thrown here is not caught and fails the test, so construction itself checks that
    // the shorter list is accepted.
    headless::Host host(o);
    EXPECT_EQ(host.assets().levels.size(), shipped - 1);
    EXPECT_EQ(host.engine().findNamed("LevelButton" + std::to_string(shipped), true), nullptr);
    // Guards the check before it: if the menu had no buttons, or they were named differently, the
    // lookup of the removed level's button would come back null as well.
    EXPECT_NE(host.engine().findNamed("LevelButton" + std::to_string(shipped - 1), true), nullptr);
}

}  // namespace
}  // namespace headlesstest
