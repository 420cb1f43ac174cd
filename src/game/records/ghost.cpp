/*
 * Turns recorded placements into compact bytes and back, and keeps them in files or in memory. The
 * folder store saves through writeGhostFile to encodeGhost, which rounds samples to whole numbers
 * and writes their changes as varints. It loads through readGhostFile to decodeGhost, which checks
 * header, sizes and checksum before it parses. The memory store uses the same encoder and decoder
 * without the file steps. One process-wide slot owns the store in use.
 */
#include "game/records/ghost.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace records {

namespace {

constexpr char kMagic[8] = {'S', 'R', 'G', 'H', 'O', 'S', 'T', '1'};
constexpr std::uint32_t kVersion = 1;
// Magic plus eight 4-byte fields: 40 bytes. A new field changes this sum, the writes in
// encodeGhost and the offsets in decodeGhost together.
constexpr std::size_t kHeaderBytes = 8 + 4 * 8;
// A sample takes at most 7 varints of 5 bytes.
constexpr std::size_t kMaxSampleBytes = 35;

// Table-driven CRC-32 in its reflected form, one lookup per byte. Starting from all ones makes
// leading zero bytes count; an empty payload gives 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // Built once, on the first call. Entry i is what eight single-bit steps make of byte value i.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Shifts put the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern through memcpy, since reading a float through an integer pointer would be
// undefined behaviour. getF32 reverses it.
void putF32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    putU32(out, v);
}

std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float getF32(const std::uint8_t* p) {
    const std::uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Zigzag first folds the sign into the lowest bit (0, -1, 1, -2 become 0, 1, 2, 3), so small
// changes either way stay short. Then come 7 bits per byte, low bits first, with the top bit set
// while more follow: 150 becomes 300, written as AC 02.
void putVarint(std::vector<std::uint8_t>& out, std::int64_t value) {
    std::uint64_t z =
        (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    while (z >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(z | 0x80));
        z >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(z));
}

// Reverses putVarint from position `at` and leaves `at` after the bytes it consumed. AC 02 gives
// 44 + (2 << 7) = 300, which unfolds to 150; an odd 299 unfolds to -150. False when the input ends
// first or ten bytes in a row all ask for more; `value` is then untouched.
bool getVarint(std::span<const std::uint8_t> in, std::size_t& at, std::int64_t& value) {
    std::uint64_t z = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= in.size())
            return false;
        const std::uint8_t b = in[at++];
        z |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            value = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
            return true;
        }
    }
    return false;
}

// The whole numbers a sample is kept as.
struct Fixed {
    std::array<std::int64_t, 7> v{};  // x y z in mm, then w x y z of the rotation
};

// Rounds to the nearest whole step, halves away from zero: -0.0126 m at a step of 0.001 becomes
// -13.
std::int64_t fixedOf(float value, float step) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(value) / step));
}

// Normalizing first keeps every rotation component within ±32767 steps. q and -q are the same
// rotation, so the sign nearer `previous` is taken; a flip between samples would otherwise turn a
// tiny change into one of up to about 65534 steps and lengthen its varint.
Fixed fixedOf(const GhostSample& s, const glm::quat& previous) {
    glm::quat q = glm::normalize(s.rotation);
    if (glm::dot(q, previous) < 0.0f)
        q = -q;
    Fixed f;
    for (int i = 0; i < 3; ++i)
        f.v[static_cast<std::size_t>(i)] = fixedOf(s.position[i], kGhostPositionStep);
    f.v[3] = fixedOf(q.w, kGhostRotationStep);
    f.v[4] = fixedOf(q.x, kGhostRotationStep);
    f.v[5] = fixedOf(q.y, kGhostRotationStep);
    f.v[6] = fixedOf(q.z, kGhostRotationStep);
    return f;
}

// Inverse of fixedOf up to rounding. The encoder, quantize and decodeGhost all come through here,
// so they agree on what a stored sample means.
GhostSample sampleOf(const Fixed& f) {
    GhostSample s;
    for (int i = 0; i < 3; ++i)
        s.position[i] = static_cast<float>(f.v[static_cast<std::size_t>(i)]) * kGhostPositionStep;
    const glm::quat q(static_cast<float>(f.v[3]) * kGhostRotationStep,
                      static_cast<float>(f.v[4]) * kGhostRotationStep,
                      static_cast<float>(f.v[5]) * kGhostRotationStep,
                      static_cast<float>(f.v[6]) * kGhostRotationStep);
    // Rounded components leave it a little off unit length; a damaged file
    // may even hold zeros.
    const float len = glm::length(q);
    // A near-zero length cannot be divided by, so such a rotation becomes the identity.
    s.rotation = len > 1e-6f ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return s;
}

// Answers false so that bool functions can return it directly; the optional ones call it and then
// return nullopt. A null `error` drops the text.
bool fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return false;
}

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

// Matches what decodeGhost returns for a sample when `previous` is the quantized rotation before
// it, or the identity for the first sample.
GhostSample quantize(const GhostSample& s, const glm::quat& previous) {
    return sampleOf(fixedOf(s, previous));
}

// Rounds each sample first and then subtracts whole numbers, so rounding errors never add up along
// the run. For x at 0.0006, 0.0012 and 0.0018 m the stored values are 1, 1, 2 and the changes 1,
// 0, 1; rounding each change of 0.0006 by itself would end at 3.
std::vector<std::uint8_t> encodeGhost(const GhostRun& run) {
    std::vector<std::uint8_t> payload;
    payload.reserve(run.samples.size() * 10);
    // All zeros, so the first sample's change is its full value. decodeGhost must start its sums
    // from the same zeros.
    Fixed last;
    glm::quat previous(1.0f, 0.0f, 0.0f, 0.0f);
    for (const GhostSample& s : run.samples) {
        const Fixed f = fixedOf(s, previous);
        // The next sign choice follows the rounded rotation, the one a reader will see, rather
        // than the recorded one.
        previous = sampleOf(f).rotation;
        for (std::size_t i = 0; i < f.v.size(); ++i)
            putVarint(payload, f.v[i] - last.v[i]);
        last = f;
    }
    // The payload is built before the header because the header carries its length and checksum.
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.reserve(kHeaderBytes + payload.size());
    putU32(out, kVersion);
    putU32(out, static_cast<std::uint32_t>(run.level));
    putU32(out, static_cast<std::uint32_t>(run.vehicle));
    putF32(out, run.stepSeconds);
    putF32(out, run.drivingSeconds);
    putU32(out, static_cast<std::uint32_t>(run.samples.size()));
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    putU32(out, crc32(payload));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<GhostRun> decodeGhost(std::span<const std::uint8_t> bytes, std::string* error) {
    // The length test comes first: it keeps the compare and each header read below inside the
    // buffer.
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        fail(error, "not a ghost file");
        return std::nullopt;
    }
    // Offsets count from the end of the magic, so the last field at h + 28 ends at byte 40.
    const std::uint8_t* h = bytes.data() + sizeof kMagic;
    if (getU32(h) != kVersion) {
        fail(error, "ghost format version " + std::to_string(getU32(h)) + " is not known");
        return std::nullopt;
    }
    GhostRun run;
    run.level = static_cast<std::int32_t>(getU32(h + 4));
    run.vehicle = static_cast<std::int32_t>(getU32(h + 8));
    run.stepSeconds = getF32(h + 12);
    run.drivingSeconds = getF32(h + 16);
    const std::uint32_t count = getU32(h + 20);
    const std::uint32_t payloadBytes = getU32(h + 24);
    const std::uint32_t crc = getU32(h + 28);
    // Written as a negated range so that a NaN step, for which both comparisons are false, is
    // refused too. sampleAt divides by this step.
    if (!(run.stepSeconds > 0.0f && run.stepSeconds <= 1.0f) ||
        !std::isfinite(run.drivingSeconds) || run.drivingSeconds < 0.0f) {
        fail(error, "ghost header holds an impossible step or time");
        return std::nullopt;
    }
    // Bounds the count before memory is reserved for it. At the limit the payload may hold
    // 35,000,000 bytes; a count of 0 allows only an empty payload.
    if (count > kMaxGhostSamples || payloadBytes > count * kMaxSampleBytes) {
        fail(error, "ghost holds more samples than a ghost may (" + std::to_string(count) + ")");
        return std::nullopt;
    }
    // Cannot wrap below zero, as the length was checked against the header size above.
    if (bytes.size() - kHeaderBytes != payloadBytes) {
        fail(error, "ghost is cut short or has bytes after its end");
        return std::nullopt;
    }
    const auto payload = bytes.subspan(kHeaderBytes);
    if (crc32(payload) != crc) {
        fail(error, "ghost payload is damaged (checksum differs)");
        return std::nullopt;
    }
    run.samples.reserve(count);
    Fixed at;
    std::size_t pos = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        for (std::size_t i = 0; i < at.v.size(); ++i) {
            std::int64_t d = 0;
            if (!getVarint(payload, pos, d)) {
                fail(error, "ghost payload ends inside sample " + std::to_string(n));
                return std::nullopt;
            }
            // `at` is never reset between samples: it holds the running sum of all changes so far,
            // which is the current sample's full value.
            at.v[i] += d;
        }
        run.samples.push_back(sampleOf(at));
    }
    // The checksum covers the payload but not the header, so a sample count that disagrees with
    // the payload shows up here or as an end inside a sample.
    if (pos != payload.size()) {
        fail(error, "ghost payload has bytes after its last sample");
        return std::nullopt;
    }
    return run;
}

// Converts the time to a fractional sample index and blends the neighbours. With a step of 0.02,
// 0.05 seconds gives about 2.5: halfway between samples 2 and 3. An empty run answers the default
// placement.
GhostSample sampleAt(const GhostRun& run, double seconds) {
    if (run.samples.empty())
        return {};
    // Clamped before the conversion to an unsigned index, which a negative value must not reach.
    const double f = std::max(0.0, seconds / static_cast<double>(run.stepSeconds));
    const std::size_t last = run.samples.size() - 1;
    const std::size_t i = std::min(static_cast<std::size_t>(f), last);
    // The last sample has no neighbour at i + 1; a run of one sample ends here as well.
    if (i == last)
        return run.samples[last];
    const float t = static_cast<float>(f - static_cast<double>(i));
    const GhostSample& a = run.samples[i];
    const GhostSample& b = run.samples[i + 1];
    return {glm::mix(a.position, b.position, t), glm::slerp(a.rotation, b.rotation, t)};
}

bool writeGhostFile(const std::filesystem::path& path, const GhostRun& run, std::string* error,
                    const std::function<void(std::size_t)>& afterChunk) {
    // Refused here because decodeGhost would reject the file when it is read back.
    if (run.samples.size() > kMaxGhostSamples)
        return fail(error,
                    "a ghost of " + std::to_string(run.samples.size()) + " samples is too long");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return fail(error, path.parent_path().string() + ": " + ec.message());
    const std::vector<std::uint8_t> bytes = encodeGhost(run);
    // Temporary files of writes a crash cut short go first.
    const std::string stalePrefix = path.filename().string() + ".tmp-";
    // Clears leftovers for this ghost only: "level_3.ghost.tmp-" does not match files of level_31.
    // A listing error ends the loop without failing the save.
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind(stalePrefix, 0) == 0) {
            // Kept apart from `ec`, which is the loop's condition: one file that cannot be removed
            // must not end the scan.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    // Stays in the target's folder because rename cannot move a file across file systems.
    const std::filesystem::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, temp.string() + ": " + errnoText());
    constexpr std::size_t kChunk = 4096;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t n = std::min(kChunk, bytes.size() - written);
        // May take fewer bytes than asked, so the loop advances by what was really written and
        // resumes from there.
        const ssize_t w = ::write(fd, bytes.data() + written, n);
        // A signal interrupted the call before it wrote anything; the same piece is tried again.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // Taken before close and remove, which can overwrite errno.
            const std::string why = errnoText();
            ::close(fd);
            std::filesystem::remove(temp, ec);
            return fail(error, temp.string() + ": " + why);
        }
        written += static_cast<std::size_t>(w);
        if (afterChunk)
            afterChunk(written);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = errnoText();
        std::filesystem::remove(temp, ec);
        return fail(error, temp.string() + ": " + why);
    }
    // Replaces the old ghost in one step, so a reader finds either the old file or the new one. It
    // must follow the fsync, or the name could reach the disk ahead of the contents.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = errnoText();
        std::filesystem::remove(temp, ec);
        return fail(error, path.string() + ": " + why);
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Measures the file by seeking to its end and refuses impossible sizes before allocating: at most
// 35,000,040 bytes, header included. A size of -1 means the seek failed.
std::optional<GhostRun> readGhostFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, path.string() + ": no ghost");
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    constexpr std::streamoff kMaxBytes = kHeaderBytes + kMaxGhostSamples * kMaxSampleBytes;
    if (size < 0 || size > kMaxBytes) {
        fail(error, path.string() + ": too large for a ghost");
        return std::nullopt;
    }
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) {
        fail(error, path.string() + ": could not be read");
        return std::nullopt;
    }
    // Decoding reports into a local string so that the path can be put in front of it.
    std::string why;
    auto run = decodeGhost(bytes, &why);
    if (!run)
        fail(error, path.string() + ": " + why);
    return run;
}

// ---- stores ------------------------------------------------------------------

namespace {

class FolderGhostStore final : public GhostStore {
  public:
    explicit FolderGhostStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool save(const GhostRun& run, std::string* error) override {
        return writeGhostFile(pathOf(run.level), run, error);
    }
    std::optional<GhostRun> load(int level, std::string* error) const override {
        const auto path = pathOf(level);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            fail(error, "");
            return std::nullopt;
        }
        auto run = readGhostFile(path, error);
        // The header must agree with the file name, so a ghost copied or renamed to another level
        // is not played there.
        if (run && run->level != level) {
            fail(error, path.string() + ": holds the ghost of level " + std::to_string(run->level));
            return std::nullopt;
        }
        return run;
    }
    // Errors are dropped, so the caller is not told when a file stays behind.
    void remove(int level) override {
        std::error_code ec;
        std::filesystem::remove(pathOf(level), ec);
    }
    std::string describe(int level) const override { return pathOf(level).string(); }

  private:
    std::filesystem::path pathOf(int level) const {
        return folder_ / ("level_" + std::to_string(level) + ".ghost");
    }
    std::filesystem::path folder_;
};

// Keeps the encoded bytes, so a memory ghost reads back exactly as a file would.
class MemoryGhostStore final : public GhostStore {
  public:
    bool save(const GhostRun& run, std::string*) override {
        // Replaces the level's earlier ghost. The key is the run's own level, so load needs no
        // check of it.
        files_[run.level] = encodeGhost(run);
        return true;
    }
    std::optional<GhostRun> load(int level, std::string* error) const override {
        auto it = files_.find(level);
        if (it == files_.end()) {
            fail(error, "");
            return std::nullopt;
        }
        return decodeGhost(it->second, error);
    }
    void remove(int level) override { files_.erase(level); }
    std::string describe(int level) const override {
        return "memory:level_" + std::to_string(level) + ".ghost";
    }

  private:
    std::map<int, std::vector<std::uint8_t>> files_;
};

// Built on first use, so it works even when called during static initialization. The pointer is
// never null, which ghostStore relies on.
std::unique_ptr<GhostStore>& storeSlot() {
    static std::unique_ptr<GhostStore> store = makeMemoryGhostStore();
    return store;
}

}  // namespace

std::unique_ptr<GhostStore> makeFolderGhostStore(std::filesystem::path folder) {
    return std::make_unique<FolderGhostStore>(std::move(folder));
}

std::unique_ptr<GhostStore> makeMemoryGhostStore() {
    return std::make_unique<MemoryGhostStore>();
}

GhostStore& ghostStore() {
    return *storeSlot();
}

// Destroys the store it replaces, so references obtained from ghostStore before this call must not
// be used afterwards. Null brings back an empty memory store.
void setGhostStore(std::unique_ptr<GhostStore> store) {
    storeSlot() = store ? std::move(store) : makeMemoryGhostStore();
}

}  // namespace records
