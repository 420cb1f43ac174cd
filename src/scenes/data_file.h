#pragma once
// Reading the game's JSON data files with messages a designer can act on:
// every error names the file, the field and what was expected there.
//
//   DataDocument doc = DataDocument::load(dir / "economy.json");
//   int reward = doc.root()["videoReward"].asInt();
//   // economy.json: field "videoReward": expected a whole number, found "lots"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/ui.h"

namespace scenes {

// Limits no level or table needs, so hostile or broken files end in a
// message instead of minutes of work or gigabytes of memory.
inline constexpr std::size_t kMaxDataFileBytes = 16u << 20;
inline constexpr int kMaxDataDepth = 64;              // nested arrays and objects
inline constexpr std::size_t kMaxArrayItems = 10000;  // entries of one array
inline constexpr std::size_t kMaxStringBytes = 4096;
inline constexpr float kMaxCoordinate = 100000.0f;  // positions and sizes
inline constexpr double kMaxNumber = 1e9;           // any number read as a float

// Missing or malformed data. Scenes are only built from data that loaded
// completely, so this is thrown before any object exists.
class DataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One value inside a loaded file, remembering its dotted path for messages.
// A missing field is still a DataField; asking it for a value throws.
class DataField {
  public:
    DataField(const nlohmann::json* value, std::shared_ptr<const std::string> file,
              std::string path);

    DataField operator[](std::string_view key) const;
    bool has(std::string_view key) const;
    bool missing() const { return value_ == nullptr; }

    std::vector<DataField> items() const;   // an array's elements, at most kMaxArrayItems
    std::vector<std::string> keys() const;  // an object's keys, in file order
    int asInt() const;                      // a whole number
    int asIntAtLeast(int minimum) const;
    int asIntBetween(int minimum, int maximum) const;
    float asFloat() const;                    // a number from -kMaxNumber to kMaxNumber
    float asFloatAbove(float minimum) const;  // a number > minimum
    std::string asString() const;
    // Whole numbers from minimum to maximum.
    std::vector<int> asIntArray(int minimum, int maximum = 1000000000) const;
    bool asBool() const;
    float asFloatAtLeast(float minimum) const;  // a number >= minimum
    glm::vec3 asVec3() const;                   // [x, y, z], each within kMaxCoordinate
    glm::vec3 asSize() const;                   // [x, y, z], each > 0 and <= kMaxCoordinate
    // [r, g, b] or [r, g, b, a], each 0..1; alpha defaults to 1.
    engine::Color asColor() const;
    // A string out of `choices`; the message lists them.
    std::string asOneOf(std::initializer_list<std::string_view> choices) const;

    // Fails on a key of this object that is not in `allowed`, so a misspelt
    // optional field is reported instead of silently ignored.
    void onlyKeys(std::initializer_list<std::string_view> allowed) const;

    // The value when the field is present, else `fallback`.
    bool boolOr(bool fallback) const { return missing() ? fallback : asBool(); }
    float floatAtLeastOr(float minimum, float fallback) const {
        return missing() ? fallback : asFloatAtLeast(minimum);
    }
    glm::vec3 vec3Or(const glm::vec3& fallback) const { return missing() ? fallback : asVec3(); }

    const std::string& path() const { return path_; }
    [[noreturn]] void fail(std::string_view expected) const;

  private:
    const nlohmann::json& require(nlohmann::json::value_t kind, std::string_view expected) const;

    const nlohmann::json* value_;
    std::shared_ptr<const std::string> file_;
    std::string path_;
};

// A parsed file. Keep it alive while its fields are read.
class DataDocument {
  public:
    // Throws DataError when the file cannot be read, is not valid JSON (a
    // number out of range included; the message names the field), is
    // larger than kMaxDataFileBytes or nests deeper than kMaxDataDepth.
    static DataDocument load(const std::filesystem::path& file);
    // The same checks on text already in memory; `file` names it in messages.
    static DataDocument fromText(const std::string& file, std::string_view text);
    DataField root() const;

  private:
    static std::shared_ptr<const nlohmann::json> parseText(const std::string& file,
                                                           std::string_view text);
    std::shared_ptr<const std::string> file_;
    std::shared_ptr<const nlohmann::json> json_;
};

}  // namespace scenes
