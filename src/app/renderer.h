#pragma once
// The OpenGL 3.3 core renderer of the engine's render data: lit, textured
// mesh batches (instanced per mesh kind and texture, what lies outside the
// view left out, opaque ones front to back; the game's own meshes, such as
// long track pieces, in chunks of a few metres, so that a view or a strip of
// the shadow map draws only the part it touches), a shadow map from the sun, the
// gradient sky, distance fog reaching the camera's far clip plane, and
// particles. The shadow map keeps what still casters drew: each frame only
// the strip the view moves onto, moving casters and where they were are
// drawn. Needs a current GL context for every call.
//
// On a software rasteriser (Mesa's llvmpipe and its kin, what a machine
// without a GPU or a virtual display gets) it takes a lighter profile:
// textures filtered within the nearest mipmap instead of between two, and a
// 1024 shadow map at the highest quality instead of 2048. A software
// rasteriser pays for every texel it reads and writes; these barely show.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace app {

struct RenderStats {
    int instances = 0;
    int drawCalls = 0;
    int particles = 0;
    bool cameraFound = false;
};

// The player's picture settings the renderer follows.
struct ViewOptions {
    float fovOffset = 0.0f;  // degrees added to the camera's field of view
    bool shadows = true;     // the sun's shadow map
    bool effects = true;     // particles
    // Fraction of the window's pixels (per side) the 3D view draws, scaled
    // up to the window; the UI keeps full resolution. Clamped to 0.25..1.
    float renderScale = 1.0f;
    // Rows of window pixels along the bottom that an opaque strip of the UI
    // (the banner) covers: the 3D view leaves them undrawn.
    int coveredBottom = 0;
};

class ProgramCache;

class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes the shader programs (through `programs`) and builds the meshes.
    // False with the reason in `error` when the context cannot run them.
    bool init(ProgramCache& programs, std::string* error);
    // After each engine frame: reads what the frame will draw and moves the
    // particles by `dt` game seconds. No OpenGL.
    void step(engine::Engine& engine, float dt);
    // Draws what the last step read into the current framebuffer of `width`
    // x `height` pixels; it changes nothing in the scene or the particles.
    void render(engine::Engine& engine, int width, int height);
    // Whether the next render draws a 3D view (the last step found a camera).
    bool drawsView() const;
    const RenderStats& stats() const { return stats_; }
    // 0 when the last render drew a 3D view; otherwise a key of the plain
    // colour it cleared the frame to.
    std::uint64_t plainFrameKey() const { return plainFrameKey_; }
    void setViewOptions(const ViewOptions& v) { view_ = v; }
    bool lightProfile() const { return lightProfile_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
    ViewOptions view_;
    bool lightProfile_ = false;
    std::uint64_t plainFrameKey_ = 0;
};

// Whether an OpenGL renderer string (GL_RENDERER) names a software rasteriser.
bool isSoftwareRasteriser(std::string_view glRenderer);

}  // namespace app
