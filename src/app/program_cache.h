#pragma once
// The window's shader programs, compiled once and kept between runs where
// the driver allows (program binaries), one file a program in a folder of
// the player's cache. A program loaded from its file never goes through
// the driver's GLSL compiler: on Mesa the first compile of a process alone
// sets up several megabytes of the compiler's built-in functions that stay
// for good. A file that is damaged, or that the driver refuses (stale, from
// another driver or another set-up of it), is compiled again and written
// anew beside the refused ones, up to a few per program. Needs a current GL
// context for every call but the constructor.

#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace app {

class ProgramCache {
  public:
    // An empty folder keeps nothing: every program is compiled.
    explicit ProgramCache(std::filesystem::path folder = {});

    // The linked program of these sources, `defines` put in after the
    // fragment shader's first line (its #version); 0 with the reason in
    // `error` when they do not compile or link.
    GLuint build(const char* vertex, const char* fragment, std::string* error,
                 const char* defines = "");

    // Makes sure a later start finds this program in the folder, without
    // keeping it now: compiled, stored and let go when no file of it is
    // whole; nothing otherwise (whether the driver takes a whole file is
    // only known when it is loaded, and one it refuses is compiled then).
    // True when it had to compile.
    bool storeAhead(const char* vertex, const char* fragment, const char* defines = "");

    // Lets the driver's compiler give back what it set up for the compiles
    // since the last call (on Mesa its built-in functions, megabytes that
    // would otherwise stay for good): a start that compiles calls it once
    // its programs are made, a program compiled mid-game at once. A later
    // compile sets them up again.
    void releaseCompiler();

    // Programs taken from their files and compiled for use, and compiled
    // only to be stored, since construction.
    int loaded() const { return loaded_; }
    int compiled() const { return compiled_; }
    int storedAhead() const { return storedAhead_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The game's folder in the player's cache ($XDG_CACHE_HOME, else
    // ~/.cache); empty when neither is known.
    static std::filesystem::path defaultFolder();

  private:
    bool keeps() const;  // a folder, and a driver that hands out program binaries
    std::uint64_t keyOf(const char* vertex, const std::string& fragment);
    std::filesystem::path slotFile(std::uint64_t key, int slot) const;
    // 0 when the file is missing, damaged or refused (`refused`: a whole
    // file the driver would not take).
    GLuint load(const std::filesystem::path& file, std::uint64_t key, bool& refused);
    void store(GLuint program, const std::filesystem::path& file, std::uint64_t key);

    std::filesystem::path folder_;
    std::string driver_;  // vendor, renderer and version: a binary is only good for its driver
    int loaded_ = 0, compiled_ = 0, storedAhead_ = 0;
    bool compiledSinceRelease_ = false;
};

}  // namespace app
