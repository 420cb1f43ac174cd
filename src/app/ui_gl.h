#pragma once
// Draws Dear ImGui's draw data with OpenGL 3.3, as ImGui's own OpenGL
// backend does (the same shaders, blending, clipping and state restored
// after), with two differences: its program comes through the window's
// ProgramCache, and the font atlas is kept as one byte of coverage a texel
// (read as white with that alpha, the same texels as the atlas in RGBA) at
// a quarter of the memory. Needs the current GL context for every call.

#include <epoxy/gl.h>

#include <string>

struct ImDrawData;

namespace app {

class ProgramCache;

class UiGl {
  public:
    UiGl() = default;
    ~UiGl() = default;
    UiGl(const UiGl&) = delete;
    UiGl& operator=(const UiGl&) = delete;

    // Tells ImGui what this backend draws; makes the program and buffers.
    bool init(ProgramCache& programs, std::string* error);
    void shutdown();
    // Uploads ImGui's font atlas (built already) and hands ImGui its id.
    void uploadFonts();
    void destroyFonts();
    bool fontsUploaded() const { return fontTexture_ != 0; }
    void render(const ImDrawData& data);

  private:
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, fontTexture_ = 0;
    GLint projection_ = -1, texture_ = -1;
    long vertexBytes_ = 0, indexBytes_ = 0;
};

}  // namespace app
