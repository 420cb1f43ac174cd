#include "app/program_cache.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "app/hash.h"
#include "engine/prefs/preferences.h"

namespace app {

namespace {

// A program's file: this header, then the driver's binary.
struct FileHeader {
    char magic[8];
    std::uint64_t key;       // of the driver and the sources: a clash of names is caught
    std::uint64_t checksum;  // of the binary: a damaged file is caught before the driver sees it
    std::uint32_t format;
    std::uint32_t length;
};
constexpr char kMagic[8] = {'S', 'R', 'P', 'R', 'O', 'G', '0', '1'};
// No program of ours comes near this; a longer length is a damaged file.
constexpr std::uint32_t kMaxBinaryBytes = 16u << 20;
// Files a program may have side by side. A driver can refuse its own
// binaries when something it reads at start changes (Mesa's software
// rasteriser does, with the number of cores the process may use), so a
// game started both ways keeps one binary each way instead of compiling
// again at every change; past that many the oldest is written over.
constexpr int kSlots = 4;

GLuint compile(GLenum type, const char* src, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error)
            *error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const std::string& fs, bool retrievable, std::string* error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v)
        return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs.c_str(), error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    if (retrievable)
        glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached, the shaders (and what the compiler kept of them) go now
    // rather than with the program.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error)
            *error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

std::string glText(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// The fragment shader with `defines` put in after its first line (its #version).
std::string withDefines(const char* fragment, const char* defines) {
    std::string fs(fragment);
    fs.insert(fs.find('\n') + 1, defines);
    return fs;
}

// Reads a program's file into `h` and `binary`; false when it is missing,
// cut short, too long, of another key or damaged.
bool readWhole(const std::filesystem::path& file, std::uint64_t key, FileHeader& h,
               std::vector<char>& binary) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h) ||
        std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.key != key || h.length == 0 ||
        h.length > kMaxBinaryBytes)
        return false;
    binary.resize(h.length);
    return in.read(binary.data(), static_cast<std::streamsize>(binary.size())) &&
           in.peek() == std::ifstream::traits_type::eof() &&
           mixHash(kHashSeed, binary.data(), binary.size()) == h.checksum;
}

}  // namespace

ProgramCache::ProgramCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ProgramCache::defaultFolder() {
    const std::string dir = engine::resolveCacheDir();
    return dir.empty() ? std::filesystem::path() : std::filesystem::path(dir) / "programs";
}

std::uint64_t ProgramCache::keyOf(const char* vertex, const std::string& fragment) {
    if (driver_.empty())
        driver_ = glText(GL_VENDOR) + '\n' + glText(GL_RENDERER) + '\n' + glText(GL_VERSION) +
                  '\n' + glText(GL_SHADING_LANGUAGE_VERSION);
    std::uint64_t key = mixHash(kHashSeed, driver_.data(), driver_.size() + 1);
    key = mixHash(key, vertex, std::strlen(vertex) + 1);
    return mixHash(key, fragment.data(), fragment.size());
}

std::filesystem::path ProgramCache::slotFile(std::uint64_t key, int slot) const {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.%d.program", static_cast<unsigned long long>(key),
                  slot);
    return folder_ / name;
}

bool ProgramCache::keeps() const {
    if (folder_.empty())
        return false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

GLuint ProgramCache::build(const char* vertex, const char* fragment, std::string* error,
                           const char* defines) {
    const std::string fs = withDefines(fragment, defines);
    if (!keeps()) {
        ++compiled_;
        compiledSinceRelease_ = true;
        return link(vertex, fs, false, error);
    }
    const std::uint64_t key = keyOf(vertex, fs);
    std::filesystem::path slots[kSlots];
    const std::filesystem::path* free = nullptr;
    for (int i = 0; i < kSlots; ++i) {
        slots[i] = slotFile(key, i);
        bool refused = false;
        if (GLuint p = load(slots[i], key, refused)) {
            ++loaded_;
            return p;
        }
        if (!refused && !free)
            free = &slots[i];  // missing or damaged: written over first
    }
    ++compiled_;
    compiledSinceRelease_ = true;
    const GLuint p = link(vertex, fs, true, error);
    if (!p)
        return p;
    // A free slot, else the one written longest ago.
    const std::filesystem::path* into = free;
    std::filesystem::file_time_type oldest = std::filesystem::file_time_type::max();
    for (const std::filesystem::path& slot : slots) {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(slot, ec);
        if (!into && !ec && written < oldest) {
            oldest = written;
            into = &slot;
        }
    }
    store(p, into ? *into : slots[0], key);
    return p;
}

bool ProgramCache::storeAhead(const char* vertex, const char* fragment, const char* defines) {
    if (!keeps())
        return false;
    const std::string fs = withDefines(fragment, defines);
    const std::uint64_t key = keyOf(vertex, fs);
    FileHeader h{};
    std::vector<char> binary;
    for (int i = 0; i < kSlots; ++i)
        if (readWhole(slotFile(key, i), key, h, binary))
            return false;
    // No slot holds a whole file: the first is as good as any.
    compiledSinceRelease_ = true;
    const GLuint p = link(vertex, fs, true, nullptr);
    if (!p)
        return false;
    ++storedAhead_;
    store(p, slotFile(key, 0), key);
    glDeleteProgram(p);
    return true;
}

void ProgramCache::releaseCompiler() {
    if (!compiledSinceRelease_)
        return;
    compiledSinceRelease_ = false;
    // OpenGL 4.1, or 3.3 with the ES 2 compatibility extension.
    if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility"))
        glReleaseShaderCompiler();
}

GLuint ProgramCache::load(const std::filesystem::path& file, std::uint64_t key, bool& refused) {
    FileHeader h{};
    std::vector<char> binary;
    if (!readWhole(file, key, h, binary))
        return 0;
    GLuint p = glCreateProgram();
    glProgramBinary(p, h.format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        refused = true;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void ProgramCache::store(GLuint program, const std::filesystem::path& file, std::uint64_t key) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::uint32_t>(length) > kMaxBinaryBytes)
        return;
    std::vector<char> binary(static_cast<std::size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0)
        return;
    binary.resize(static_cast<std::size_t>(written));
    FileHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.key = key;
    h.checksum = mixHash(kHashSeed, binary.data(), binary.size());
    h.format = format;
    h.length = static_cast<std::uint32_t>(binary.size());
    // Written aside and renamed over: a reader sees a whole file or none,
    // also when two windows store the same program at once. A cache that
    // cannot be written only costs a compile next time.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::filesystem::path part = file.string() + ".part" + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(binary.data(), static_cast<std::streamsize>(binary.size()));
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(part, ec);
            return;
        }
    }
    std::filesystem::rename(part, file, ec);
    if (ec)
        std::filesystem::remove(part, ec);
}

}  // namespace app
