#pragma once
// The ghost of a level's best run: the vehicle's placement at every physics
// step from the engine start to the finish, kept compressed in the data
// folder ("ghosts/level_<n>.ghost") and played back in step with the level's
// clock on the next attempt.
//
// File: "SRGHOST1", then little-endian u32 version, i32 level, i32 vehicle,
// f32 step seconds, f32 driving seconds, u32 sample count, u32 payload bytes,
// u32 CRC-32 of the payload; the payload holds, per sample, the change from
// the sample before of the position in millimetres and of the rotation's four
// components in 1/32767ths, as zigzag varints.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace records {

struct GhostSample {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct GhostRun {
    int level = 0;
    int vehicle = 0;
    float stepSeconds = 0.02f;  // time between samples
    float drivingSeconds = 0.0f;
    std::vector<GhostSample> samples;  // sample i is i steps after the engine start
};

// Sample limit of one ghost: over five hours at 50 steps a second.
inline constexpr std::size_t kMaxGhostSamples = 1'000'000;
// A position change the format can carry between two steps (metres).
inline constexpr float kMaxGhostStep = 1000.0f;
// Rounding of a stored sample: position in metres, rotation per component.
inline constexpr float kGhostPositionStep = 0.001f;
inline constexpr float kGhostRotationStep = 1.0f / 32767.0f;

// The sample as the file keeps it (rounded; the rotation's sign kept
// continuous with `previous`, so interpolation never takes the long way).
GhostSample quantize(const GhostSample& s, const glm::quat& previous);

std::vector<std::uint8_t> encodeGhost(const GhostRun& run);
// None, with `error` saying why, for anything that is not a whole ghost.
std::optional<GhostRun> decodeGhost(std::span<const std::uint8_t> bytes, std::string* error);

// The placement `seconds` after the engine start, between the two samples
// around it; the first before the start, the last after the end.
GhostSample sampleAt(const GhostRun& run, double seconds);

// Writes the file whole or not at all: a temporary file beside `path` is
// written, flushed to disk and renamed over `path`, so a crash at any point
// leaves the previous ghost as it was. `afterChunk` (tests) runs after each
// piece written to the temporary file with the bytes written so far.
bool writeGhostFile(const std::filesystem::path& path, const GhostRun& run, std::string* error,
                    const std::function<void(std::size_t)>& afterChunk = {});
std::optional<GhostRun> readGhostFile(const std::filesystem::path& path, std::string* error);

// Where ghosts are kept: a folder (the data folder's "ghosts"), or memory
// for runs that write no files.
class GhostStore {
  public:
    virtual ~GhostStore() = default;
    virtual bool save(const GhostRun& run, std::string* error) = 0;
    virtual std::optional<GhostRun> load(int level, std::string* error) const = 0;
    virtual void remove(int level) = 0;
    // Where level `level`'s ghost lives, for messages and dumps.
    virtual std::string describe(int level) const = 0;
};

std::unique_ptr<GhostStore> makeFolderGhostStore(std::filesystem::path folder);
std::unique_ptr<GhostStore> makeMemoryGhostStore();

// The process-wide store, memory until the host sets one.
GhostStore& ghostStore();
void setGhostStore(std::unique_ptr<GhostStore> store);

}  // namespace records
