#include "app/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "app/hash.h"
#include "app/meshes.h"
#include "app/particles.h"
#include "app/program_cache.h"
#include "app/render_list.h"
#include "app/render_target.h"
#include "app/sky.h"
#include "app/textures.h"
#include "engine/log.h"

namespace app {

namespace {

// ---- shaders -------------------------------------------------------------------------

constexpr const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColour;
layout(location = 7) in vec4 iExtent;
layout(location = 8) in vec4 iOffset;
layout(location = 9) in vec2 aUv;
uniform mat4 uViewProj;
uniform int uMeshUv;  // 1: the mesh brings texture coordinates (metres)
uniform mat4 uLightViewProj;
uniform float uTile;
uniform vec3 uSunDir;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
uniform vec3 uCamera;
uniform vec3 uCameraForward;
uniform vec2 uFog;  // start, end
uniform float uFlip;  // -1: a sheet's back faces, drawn on their own and lit as its back
out vec2 vUv;
flat out vec4 vColour;  // the instance's own: nothing to interpolate
out vec3 vShadow;
out vec4 vFront;  // ambient colour and sun factor of the face's front side
out vec4 vBack;   // and of its back, seen where culling is off
out float vFog;
vec3 hemisphere(vec3 n) {
    return n.y >= 0.0 ? mix(uAmbientEquator, uAmbientSky, n.y)
                      : mix(uAmbientEquator, uAmbientGround, -n.y);
}
void main() {
    mat4 model = mat4(iM0, iM1, iM2, iM3);
    vec4 world = model * vec4(aPos, 1.0);
    // The meshes' faces are flat or gently curved, so lighting per vertex
    // matches lighting per pixel and leaves the fragments little to do.
    // The normal goes by the inverse transpose, which is the cofactor
    // matrix over the determinant: only the determinant's sign survives the
    // normalising, so the division is left out.
    vec3 a0 = iM0.xyz, a1 = iM1.xyz, a2 = iM2.xyz;
    vec3 c0 = cross(a1, a2);
    vec3 n = normalize(mat3(c0, cross(a2, a0), cross(a0, a1)) * aNormal) *
             (dot(a0, c0) < 0.0 ? -uFlip : uFlip);
    float ndl = dot(n, uSunDir);
    vFront = vec4(hemisphere(n), max(ndl, 0.0));
    vBack = vec4(hemisphere(-n), max(-ndl, 0.0));
    // Planar projection on the face's main axis, in metres of surface.
    vec3 p = aPos * iExtent.xyz;
    vec3 a = abs(aNormal);
    vec2 uv = (a.y >= a.x && a.y >= a.z) ? p.xz : ((a.x >= a.z) ? p.zy : p.xy);
    if (uMeshUv == 1)
        uv = aUv;
    vUv = uv / uTile + iOffset.xy;
    vColour = iColour;
    // The sun's projection is orthographic: no divide, so it interpolates exactly.
    vShadow = (uLightViewProj * world).xyz * 0.5 + 0.5;
    // Fog by depth along the view, which the far clip plane also cuts at:
    // linear in the world, so it interpolates exactly and the fragments only
    // clamp it.
    vFog = (dot(world.xyz - uCamera, uCameraForward) - uFog.x) / max(uFog.y - uFog.x, 0.001);
    gl_Position = uViewProj * world;
}
)";

constexpr const char* kMeshFs = R"(#version 330 core
in vec2 vUv;
flat in vec4 vColour;
in vec3 vShadow;
in vec4 vFront;
#ifdef TWO_SIDED
in vec4 vBack;
#endif
in float vFog;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadow;
uniform vec2 uShadowOrigin;  // where the window's corner lies in the wrapping map
uniform float uShadowBias;
uniform vec3 uSunColour;
uniform vec3 uFogColour;
out vec4 fragColour;
void main() {
    vec4 base = texture(uTexture, vUv) * vColour;
#ifdef TWO_SIDED
    vec4 side = gl_FrontFacing ? vFront : vBack;
#else
    vec4 side = vFront;  // back faces are culled
#endif
    float lit = 1.0;
#ifdef SHADOW_LOOKUP
    // Outside the shadow window everything is lit.
    if (all(lessThan(abs(vShadow.xy - 0.5), vec2(0.5))))
        lit = texture(uShadow, vec3(vShadow.xy + uShadowOrigin, vShadow.z - uShadowBias));
#endif
    vec3 colour = base.rgb * (side.rgb + uSunColour * (side.a * lit));
    fragColour = vec4(mix(colour, uFogColour, clamp(vFog, 0.0, 1.0)), base.a);
}
)";

constexpr const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0); }
)";

constexpr const char* kShadowFs = R"(#version 330 core
void main() {}
)";

// The sky in two parts. The gradient and the sun's wide glow change slowly
// across the screen, so they are worked out at the corners of a grid of
// cells and the fragments only take their colour; the sun's small bright
// disc is worked out per pixel on a square round the sun alone, added on
// top. A software rasteriser pays for every instruction of every sky pixel.
constexpr int kSkyColumns = 40, kSkyRows = 24;
constexpr float kSunDiscReach = 0.15f;  // tan(8.5 degrees): the disc is nothing beyond

constexpr const char* kSkyVs = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCamera;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColour;
uniform float uSunDisc;
uniform ivec2 uCells;
out vec3 vColour;
void main() {
    // One vertex per corner of the grid, shared by the cells round it.
    ivec2 at = ivec2(gl_VertexID % (uCells.x + 1), gl_VertexID / (uCells.x + 1));
    vec2 p = vec2(at) / vec2(uCells) * 2.0 - 1.0;
    // The view ray through this corner.
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamera);
    float up = sqrt(abs(dir.y));
    vec3 c = dir.y >= 0.0 ? mix(uHorizon, uZenith, up) : mix(uHorizon, uGround, up);
    float s = max(dot(dir, uSunDir), 0.0);
    float s2 = s * s, s4 = s2 * s2, s12 = s4 * s4 * s4;
    vColour = c + uSunColour * uSunDisc * (s12 * 0.18);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(#version 330 core
in vec3 vColour;
out vec4 fragColour;
void main() { fragColour = vec4(vColour, 1.0); }
)";

constexpr const char* kSunVs = R"(#version 330 core
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform float uReach;
out vec3 vRay;
const vec2 kCorner[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1),
                                vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
    vec3 side = normalize(cross(uSunDir, abs(uSunDir.y) < 0.99 ? vec3(0, 1, 0) : vec3(1, 0, 0)));
    vec3 rise = cross(uSunDir, side);
    vec2 q = kCorner[gl_VertexID];
    vRay = uSunDir + (side * q.x + rise * q.y) * uReach;
    // A direction, at the far plane like the sky.
    gl_Position = (uViewProj * vec4(vRay, 0.0)).xyww;
}
)";

constexpr const char* kSunFs = R"(#version 330 core
in vec3 vRay;
uniform vec3 uSunDir;
uniform vec3 uSunColour;
uniform float uSunDisc;
out vec4 fragColour;
void main() {
    // Products instead of pow().
    float s = max(dot(normalize(vRay), uSunDir), 0.0);
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s12 = s8 * s4;
    float s48 = s12 * s12 * s12 * s12;
    float s192 = s48 * s48 * s48 * s48;
    float s768 = s192 * s192 * s192 * s192;
    float s900 = s768 * s48 * s48 * s12 * s12 * s12;  // 768 + 96 + 36
    fragColour = vec4(uSunColour * uSunDisc * (s900 * 2.0), 1.0);
}
)";

constexpr const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColour;
layout(location = 3) in float iStretch;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
flat out vec4 vColour;  // the sprite's own: nothing to interpolate
flat out float vStreak;
void main() {
    bool streak = iStretch > 1.5;
    vec3 up = streak ? vec3(0.0, 1.0, 0.0) : uUp;
    vec3 p = iPosSize.xyz + uRight * aCorner.x * iPosSize.w + up * aCorner.y * iPosSize.w * iStretch;
    vCorner = aCorner * 2.0;
    vColour = iColour;
    vStreak = streak ? 1.0 : 0.0;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

constexpr const char* kParticleFs = R"(#version 330 core
in vec2 vCorner;
flat in vec4 vColour;
flat in float vStreak;
out vec4 fragColour;
void main() {
    float a = vStreak > 0.5 ? (1.0 - abs(vCorner.x)) * (1.0 - abs(vCorner.y))
                            : 1.0 - smoothstep(0.4, 1.0, length(vCorner));
    if (a <= 0.0) discard;
    fragColour = vec4(vColour.rgb, vColour.a * a);
}
)";

// Uniform locations looked up once.
struct MeshUniforms {
    GLint viewProj, lightViewProj, tile, texture, shadow, sunDir, sunColour, ambientSky,
        ambientEquator, ambientGround, camera, fogColour, fog, cameraForward, meshUv, shadowOrigin,
        shadowBias, flip;
};

// The mesh program in four builds. A software rasteriser runs every texture
// lookup of a shader for every pixel, whatever branch it sits in, so what
// no shadow can reach (shadows off, or wholly outside the shadow window) is
// drawn by a build without the shadow lookup; and it interpolates every
// input for every pixel, so faces drawn from the front alone (back faces
// culled) are drawn by a build without the back side's light.
constexpr int kShadowed = 1, kTwoSided = 2, kMeshBuilds = 4;
int meshBuild(bool shadowed, bool twoSided) {
    return (shadowed ? kShadowed : 0) | (twoSided ? kTwoSided : 0);
}
std::string meshDefines(int build) {
    return std::string(build & kShadowed ? "#define SHADOW_LOOKUP\n" : "") +
           (build & kTwoSided ? "#define TWO_SIDED\n" : "");
}

glm::vec3 toVec(const engine::Color& c) {
    return {c.r, c.g, c.b};
}

bool isDefaultWhite(const engine::Color& c) {
    return c == engine::Color{};
}

// Sun shadow cover around the view, metres; snapped to shadow texels so the
// edges do not crawl as the camera moves.
constexpr float kShadowRadius = 55.0f;
// The sun's depth range reaches this far either way along the sun's
// direction from where it was centred, metres.
constexpr float kShadowReach = 1500.0f;
// How deep the shadow test sits below the caster, metres of depth.
constexpr float kShadowBiasMetres = 0.67f;
// The casters' constant depth offset in the map's depth steps: about a
// millimetre (16-bit steps are 256 times 24-bit ones, which took 4).
constexpr float kShadowOffsetUnits = 4.0f / 256.0f;
// Frames a caster must keep still before it counts as part of the still
// world, whose shadows are drawn once and kept.
constexpr int kStillFrames = 20;
// Game-made meshes (track pieces, up to hundreds of metres long) are drawn
// in chunks of at most this size, metres, and this many triangles, so that
// a view or a strip of the shadow map draws only the chunks it touches.
constexpr float kChunkSide = 24.0f;
constexpr std::size_t kChunkTriangles = 512;
// Chunks this many indices apart or fewer are drawn by one call.
constexpr std::uint32_t kChunkJoinGap = 3 * 512;
// At most this many rectangles where movers were are drawn back each frame.
constexpr std::size_t kMaxMoverRects = 6;

// A rectangle of shadow texels of the world (not of the map): [lo, hi).
struct TexelRect {
    glm::ivec2 lo{0}, hi{0};
    bool empty() const { return hi.x <= lo.x || hi.y <= lo.y; }
    TexelRect clippedTo(const TexelRect& o) const {
        return {glm::max(lo, o.lo), glm::min(hi, o.hi)};
    }
    bool overlaps(const TexelRect& o) const { return !clippedTo(o).empty(); }
    TexelRect unitedWith(const TexelRect& o) const {
        return {glm::min(lo, o.lo), glm::max(hi, o.hi)};
    }
};

// Which side of a sheet (a unit plane placed by `model`) `camera` is on:
// 1 or -1, or 0 when it lies so near the sheet's plane that a rounding
// could tell either way.
int sideFacing(const glm::mat4& model, glm::vec3 camera) {
    // The plane's normal goes by the inverse transpose, as in the shader.
    const glm::vec3 a0(model[0]), a1(model[1]), a2(model[2]);
    const glm::vec3 n =
        glm::cross(a2, a0) * (glm::dot(a0, glm::cross(a1, a2)) < 0.0f ? -1.0f : 1.0f);
    const glm::vec3 to = camera - glm::vec3(model[3]);
    const float s = glm::dot(to, n);
    const float margin = 1e-3f * glm::length(n) * (glm::length(to) + 1.0f);
    return s > margin ? 1 : (s < -margin ? -1 : 0);
}

int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

struct Renderer::Impl {
    std::array<GLuint, kMeshBuilds> meshPrograms{};
    GLuint shadowProgram = 0, skyProgram = 0, sunProgram = 0, particleProgram = 0;
    std::array<MeshUniforms, kMeshBuilds> mu{};
    // The mesh builds are made on first use (most levels never draw with
    // some of them, and each costs the driver about a megabyte); one that
    // failed is not tried again.
    ProgramCache* programs = nullptr;
    std::array<bool, kMeshBuilds> meshBuildFailed{};
    // What every mesh build is given each frame, kept for one made mid-frame.
    struct MeshFrame {
        glm::mat4 viewProj{1.0f}, lightViewProj{1.0f};
        glm::vec2 shadowOrigin{0.0f};
        glm::vec3 sunDir{0.0f}, sunColour{0.0f}, ambientSky{0.0f}, ambientEquator{0.0f},
            ambientGround{0.0f}, camera{0.0f}, cameraForward{0.0f}, fogColour{0.0f};
        float fogStart = 0.0f, fogEnd = 0.0f;
    } meshFrame;
    GLint shadowLightViewProj = -1;
    GLint skyInvViewProj = -1, skyCamera = -1, skyZenith = -1, skyHorizon = -1, skyGround = -1,
          skySunDir = -1, skySunColour = -1, skySunDisc = -1, skyCells = -1;
    GLint sunViewProj = -1, sunDir = -1, sunReach = -1, sunColour = -1, sunDisc = -1;
    GLint partViewProj = -1, partRight = -1, partUp = -1;

    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };
    // The unit meshes by kind and level of detail (the flat kinds have only level 0).
    std::array<std::array<GpuMesh, kMeshDetailLevels>, kMeshKindCount> meshes{};
    // Game-made meshes, uploaded on first sight and dropped once the
    // geometry is gone.
    struct GeometryMesh {
        GpuMesh gpu;
        std::weak_ptr<const engine::MeshGeometry> source;
        std::vector<MeshChunk> chunks;  // for drawing only what a view or shadow strip touches
    };
    std::unordered_map<const engine::MeshGeometry*, GeometryMesh> geometryMeshes;
    struct GeometryRange {
        const GeometryInstance* item = nullptr;
        bool transparent = false;
        std::size_t first = 0;
        bool shadowed = true;  // drawn by the mesh build with the shadow lookup
        // Its index ranges, in the list's `spans`.
        std::size_t spanFirst = 0, spanCount = 0;
    };
    GLuint instanceBuffer = 0;
    // With base instances (GL 4.2, or its extension) each mesh's instance
    // attributes point at the start of the shared buffer once, and a draw
    // names its slice by its first instance; without, every draw points
    // them at its slice, which makes the driver take the vertex layout in
    // again for each draw.
    bool baseInstance = false;
    std::size_t instanceCapacity = 0;  // bytes
    std::array<GLuint, kTextureKindCount> textures{};

    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;

    // The 3D view at a reduced render scale, blitted up to the window.
    RenderTarget sceneTarget;  // the 3D view drawn smaller, then scaled up

    GLuint skyVao = 0, skyIndices = 0;
    // The sky cells drawn this frame and those in the index buffer.
    std::vector<std::uint16_t> skyCellList, skyCellsUploaded;
    std::vector<glm::mat4> groundSheets;
    GLuint particleVao = 0, particleCorners = 0, particleBuffer = 0;
    std::size_t particleCapacity = 0;

    RenderList list;
    ParticleWorld particles;
    std::vector<MeshInstance> staging;  // every draw's instances back to back, uploaded once
    struct Range {
        int batch = 0;
        bool transparent = false;
        std::size_t first = 0, count = 0;
        int detail = 0;        // the unit mesh's level of detail
        bool shadowed = true;  // drawn by the mesh build with the shadow lookup
    };
    // What one pass draws: slices of the staging buffer.
    struct DrawList {
        std::vector<Range> ranges;
        std::vector<GeometryRange> geometryRanges;
        std::vector<IndexRange> spans;
        void clear() {
            ranges.clear();
            geometryRanges.clear();
            spans.clear();
        }
    };
    DrawList view;  // what the camera sees

    // ---- the sun's shadow map ----
    // The map is a window onto a fixed grid of shadow texels over the
    // world, wrapping round in the map: as the camera moves, only the strip
    // it uncovers is drawn. Casters that have kept still are drawn only
    // there; the others are drawn each frame and the still world is drawn
    // back where they were the frame before.
    struct ShadowPiece {
        glm::mat4 lightViewProj{1.0f};
        glm::ivec4 scissor{0};  // in map texels
        bool clear = true;      // false: drawn over what is there
        DrawList list;
    };
    struct ShadowWindow {
        bool valid = false;
        int size = 0;
        glm::vec3 sunDir{0.0f};
        float depthCentre = 0.0f;  // along the sun, where the depth range is centred
        glm::mat4 lightView{1.0f};
        glm::ivec2 origin{0};               // world texel at the window's low corner
        std::vector<TexelRect> moverRects;  // where moving casters were drawn last frame
    } shadow;
    std::vector<ShadowPiece> shadowPieces;
    std::size_t shadowPieceCount = 0;
    // Each opaque caster's last pose, its bounds there and how many frames
    // it has kept it.
    struct Stillness {
        glm::mat4 model{1.0f};
        BoundingSphere bounds;
        int frames = 0;
        unsigned seen = 0;
    };
    // Where casters drawn with the still world last frame were that have
    // moved or gone since: the still world is drawn again there.
    std::vector<BoundingSphere> stillLeft;
    std::unordered_map<const engine::MeshRenderer*, Stillness> stillness;
    unsigned frameNumber = 0;
    // This frame's shadow casters, moving ([0]) and still ([1]), batch by
    // batch and then the game-made meshes (batch -1), with their bounds.
    struct Caster {
        BoundingSphere bounds;
        int batch = -1;
        std::size_t index = 0;
        int detail = 0;  // the unit mesh's level of detail for the map's texels
    };
    std::array<std::vector<Caster>, 2> casters;
    // Sort scratch for the view: (level of detail and mesh build, depth, index).
    struct Placed {
        int key = 0;
        float depth = 0.0f;
        std::size_t index = 0;
        bool operator<(const Placed& o) const {
            return key != o.key ? key < o.key : depth < o.depth;
        }
    };
    std::vector<Placed> order;

    static void release(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
        m = GpuMesh{};
    }

    ~Impl() {
        for (auto& levels : meshes)
            for (GpuMesh& m : levels)
                release(m);
        for (auto& [key, g] : geometryMeshes)
            release(g.gpu);
        glDeleteBuffers(1, &instanceBuffer);
        glDeleteTextures(kTextureKindCount, textures.data());
        glDeleteFramebuffers(1, &shadowFbo);
        sceneTarget.release();
        glDeleteTextures(1, &shadowTexture);
        glDeleteVertexArrays(1, &skyVao);
        glDeleteBuffers(1, &skyIndices);
        glDeleteVertexArrays(1, &particleVao);
        glDeleteBuffers(1, &particleCorners);
        glDeleteBuffers(1, &particleBuffer);
        for (GLuint p : meshPrograms)
            if (p)
                glDeleteProgram(p);
        for (GLuint p : {shadowProgram, skyProgram, sunProgram, particleProgram})
            if (p)
                glDeleteProgram(p);
    }

    bool buildPrograms(ProgramCache& programs, std::string* error);
    // Makes mesh build `b` (on first use); false when it cannot be made.
    bool makeMeshBuild(int b, std::string* error);
    // Binds mesh build `b` and gives it this frame's meshFrame.
    void setMeshUniforms(int b);
    void buildMeshes();
    bool lightTextures = false;  // bilinear within the nearest mipmap
    GLuint texture(TextureKind kind);
    void ensureShadowMap(int size);
    void bindInstances(std::size_t firstInstance);
    const GeometryMesh& geometryMesh(const std::shared_ptr<const engine::MeshGeometry>& geometry);
    // Stages game-made mesh `g` with the chunks of it that reach into
    // `volume`: nothing when none does. With `shadows`, the chunks a shadow
    // can reach and the others go to the two mesh builds; transparent ones
    // are staged whole, in one range, as their order matters.
    void addGeometry(const GeometryInstance& g, bool transparent, const ViewVolume& volume,
                     bool shadows, DrawList& out);
    std::vector<IndexRange> scratchSpans[2];
    void dropGoneGeometry();
    // What the camera sees, opaque instances front to back, each with its
    // level of detail for `pixelsPerRadian` of view and its mesh build.
    void collectView(const ViewVolume& volume, glm::vec3 camera, glm::vec3 forward,
                     float pixelsPerRadian, float nearClip, bool shadows);
    // Whether a shadow can fall on something within `bounds`.
    bool inShadowWindow(const BoundingSphere& bounds) const {
        return texelRectOf(bounds).overlaps(shadowWindowRect());
    }
    // Notes which opaque casters kept still, and in stillLeft where still
    // ones were that are still no more. Each round caster gets the level of
    // detail that draws its outline to within a third of one of
    // `texelsPerMetre` shadow texels.
    void markStillCasters(float texelsPerMetre);
    // Stages the opaque casters (the still ones, or the moving ones) that
    // reach into `volume`.
    void collectCasters(const ViewVolume& volume, bool still, DrawList& out);
    ShadowPiece& nextShadowPiece();
    // Pieces that draw `rect` of world texels, split where the map wraps.
    void addShadowPieces(const TexelRect& rect, bool still);
    glm::mat4 shadowProjection(const TexelRect& rect) const;
    TexelRect texelRectOf(const BoundingSphere& s) const;
    TexelRect shadowWindowRect() const {
        return {shadow.origin, shadow.origin + glm::ivec2(shadow.size)};
    }
    // Plans this frame's shadow drawing; false when shadows are off.
    bool planShadows(glm::vec3 sunDir, glm::vec3 focus, int size);
    // Draws the list's opaque or transparent part: into the shadow map with
    // the shadow program bound, else with the mesh builds each range asks for.
    void drawList(const DrawList& list, bool transparent, bool shadowPass, int& drawCalls);

    // ---- ahead of the first view ----
    // While a scene draws no view yet (behind its loading screen), what its
    // first views need is made a piece a frame: the textures, the game-made
    // meshes' buffers, the mesh builds, and then one draw of nothing with
    // every program and state the views draw with. A software rasteriser
    // compiles a variant of a program for each new combination of state the
    // first time it draws with it, tens of milliseconds in all on the first
    // view, a few for the first particles mid-drive; here they cost frames
    // nobody watches.
    struct AheadFrame {
        GLuint target = 0;          // the view's framebuffer
        int width = 0, height = 0;  // and its size
        int shadowSize = 0;         // the shadow map's side when the view casts shadows, else 0
        bool particles = false;
        bool sunDisc = false;
    };
    // Does the next piece of that work, if any is left for this scene and
    // these settings.
    void prepareAhead(const AheadFrame& f);
    // The combinations the list's instances draw with, one range each, all
    // on one instance of nothing (staged first).
    DrawList aheadList;
    std::vector<GeometryInstance> aheadGeometries;
    void planAhead(bool shadows);
    void warmView(const AheadFrame& f, int stage);
    std::uint64_t aheadKey = 0;  // what was last drawn ahead
    int aheadStage = 0;          // the next stage of it
};

bool Renderer::Impl::makeMeshBuild(int b, std::string* error) {
    const auto i = static_cast<std::size_t>(b);
    if (meshPrograms[i])
        return true;
    if (meshBuildFailed[i] || !programs)
        return false;
    const GLuint program = programs->build(kMeshVs, kMeshFs, error, meshDefines(b).c_str());
    if (!program) {
        meshBuildFailed[i] = true;
        return false;
    }
    meshPrograms[i] = program;
    auto u = [program](const char* n) { return glGetUniformLocation(program, n); };
    mu[i] = {u("uViewProj"),      u("uLightViewProj"), u("uTile"),
             u("uTexture"),       u("uShadow"),        u("uSunDir"),
             u("uSunColour"),     u("uAmbientSky"),    u("uAmbientEquator"),
             u("uAmbientGround"), u("uCamera"),        u("uFogColour"),
             u("uFog"),           u("uCameraForward"), u("uMeshUv"),
             u("uShadowOrigin"),  u("uShadowBias"),    u("uFlip")};
    return true;
}

void Renderer::Impl::setMeshUniforms(int b) {
    const MeshUniforms& u = mu[static_cast<std::size_t>(b)];
    const MeshFrame& f = meshFrame;
    glUseProgram(meshPrograms[static_cast<std::size_t>(b)]);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(u.lightViewProj, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
    glUniform1f(u.tile, kTextureTileMetres);
    glUniform1i(u.texture, 0);
    glUniform1i(u.shadow, 1);
    glUniform2fv(u.shadowOrigin, 1, glm::value_ptr(f.shadowOrigin));
    glUniform1f(u.shadowBias, kShadowBiasMetres / (2.0f * kShadowReach));
    glUniform3fv(u.sunDir, 1, glm::value_ptr(f.sunDir));
    glUniform3fv(u.sunColour, 1, glm::value_ptr(f.sunColour));
    glUniform3fv(u.ambientSky, 1, glm::value_ptr(f.ambientSky));
    glUniform3fv(u.ambientEquator, 1, glm::value_ptr(f.ambientEquator));
    glUniform3fv(u.ambientGround, 1, glm::value_ptr(f.ambientGround));
    glUniform3fv(u.camera, 1, glm::value_ptr(f.camera));
    glUniform3fv(u.cameraForward, 1, glm::value_ptr(f.cameraForward));
    glUniform3fv(u.fogColour, 1, glm::value_ptr(f.fogColour));
    glUniform2f(u.fog, f.fogStart, f.fogEnd);
    glUniform1i(u.meshUv, 0);
    glUniform1f(u.flip, 1.0f);
}

bool Renderer::Impl::buildPrograms(ProgramCache& cache, std::string* error) {
    // The commonest build now: a context that cannot run the mesh shader
    // is told at once; the others follow on first use.
    programs = &cache;
    if (!makeMeshBuild(0, error))
        return false;
    shadowProgram = cache.build(kShadowVs, kShadowFs, error);
    skyProgram = shadowProgram ? cache.build(kSkyVs, kSkyFs, error) : 0;
    sunProgram = skyProgram ? cache.build(kSunVs, kSunFs, error) : 0;
    particleProgram = sunProgram ? cache.build(kParticleVs, kParticleFs, error) : 0;
    if (!particleProgram)
        return false;
    // The other builds are kept in the cache from the first start on, so
    // that no later start compiles one mid-drive: a start's first compile
    // sets up megabytes of the driver's compiler that stay for good, on a
    // start that otherwise only loads programs.
    for (int b = 1; b < kMeshBuilds; ++b)
        cache.storeAhead(kMeshVs, kMeshFs, meshDefines(b).c_str());

    shadowLightViewProj = glGetUniformLocation(shadowProgram, "uLightViewProj");
    auto s = [this](const char* n) { return glGetUniformLocation(skyProgram, n); };
    skyInvViewProj = s("uInvViewProj");
    skyCamera = s("uCamera");
    skyZenith = s("uZenith");
    skyHorizon = s("uHorizon");
    skyGround = s("uGround");
    skySunDir = s("uSunDir");
    skySunColour = s("uSunColour");
    skySunDisc = s("uSunDisc");
    skyCells = s("uCells");
    sunViewProj = glGetUniformLocation(sunProgram, "uViewProj");
    sunDir = glGetUniformLocation(sunProgram, "uSunDir");
    sunReach = glGetUniformLocation(sunProgram, "uReach");
    sunColour = glGetUniformLocation(sunProgram, "uSunColour");
    sunDisc = glGetUniformLocation(sunProgram, "uSunDisc");
    partViewProj = glGetUniformLocation(particleProgram, "uViewProj");
    partRight = glGetUniformLocation(particleProgram, "uRight");
    partUp = glGetUniformLocation(particleProgram, "uUp");
    return true;
}

void Renderer::Impl::buildMeshes() {
    glGenBuffers(1, &instanceBuffer);
    for (int k = 0; k < kMeshKindCount; ++k)
        for (int detail = 0; detail < kMeshDetailLevels; ++detail) {
            const auto kind = static_cast<engine::MeshKind>(k);
            if (detail > 0 && meshSegments(kind, detail) == 0)
                continue;  // a flat kind: one level
            const MeshData data = makeUnitMesh(kind, detail);
            GpuMesh& m = meshes[static_cast<std::size_t>(k)][static_cast<std::size_t>(detail)];
            glGenVertexArrays(1, &m.vao);
            glBindVertexArray(m.vao);
            glGenBuffers(1, &m.vbo);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                         data.vertices.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glGenBuffers(1, &m.ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                         data.indices.data(), GL_STATIC_DRAW);
            m.indexCount = static_cast<GLsizei>(data.indices.size());
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
            for (GLuint loc = 2; loc <= 8; ++loc) {
                glEnableVertexAttribArray(loc);
                glVertexAttribDivisor(loc, 1);
            }
            if (baseInstance)
                bindInstances(0);
        }
    glBindVertexArray(0);

    // The sky's cells, two triangles each, by their corners: the vertex
    // shader works each corner out once instead of once per cell round it.
    // Which cells are drawn is chosen each frame.
    glGenVertexArrays(1, &skyVao);
    glBindVertexArray(skyVao);
    glGenBuffers(1, &skyIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(6 * kSkyColumns * kSkyRows * sizeof(std::uint16_t)),
                 nullptr, GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    skyCellsUploaded.clear();

    // Particles: one quad of corners, instanced.
    static constexpr float kCorners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                                         -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    glGenBuffers(1, &particleCorners);
    glBindBuffer(GL_ARRAY_BUFFER, particleCorners);
    glBufferData(GL_ARRAY_BUFFER, sizeof kCorners, kCorners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &particleBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    const GLsizei stride = sizeof(ParticleSprite);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ParticleSprite, positionSize)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ParticleSprite, colour)));
    glVertexAttribDivisor(2, 1);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ParticleSprite, stretch)));
    glVertexAttribDivisor(3, 1);
    glBindVertexArray(0);
}

GLuint Renderer::Impl::texture(TextureKind kind) {
    GLuint& t = textures[static_cast<std::size_t>(kind)];
    if (t)
        return t;
    // Made on first use: a scene that shows none (the menus) starts without them.
    // Plain white reads the same from any size: it takes the smallest that
    // still has mipmaps as the patterns do (so it draws with the same shaders).
    const int side = kind == TextureKind::Plain ? 2 : 256;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    auto texels = generateTexture(kind, side);
    int level = 0;
    for (int size = side;; size /= 2, ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        if (size == 1)
            break;
        texels = halveTexture(texels, size);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    lightTextures ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return t;
}

void Renderer::Impl::ensureShadowMap(int size) {
    if (size == shadowSize)
        return;
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTexture);
    shadowFbo = shadowTexture = 0;
    shadowSize = size;
    shadow.valid = false;
    if (size <= 0)
        return;
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    // 16 bits of depth over the sun's 3 km range are 5 cm steps, far finer
    // than the shadow test's bias: half the memory of 24, the same shadows.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    // Linear filtering with compare mode gives 2x2 percentage-closer filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The window wraps round the map.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::Impl::bindInstances(std::size_t first) {
    // Points the instance attributes at the shared buffer from `first` on:
    // once per mesh at 0 with base instances, else before each draw (GL 3.3
    // has no base-instance draw).
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const GLsizei stride = sizeof(MeshInstance);
    const std::size_t base = first * sizeof(MeshInstance);
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(
            2 + i, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<void*>(base + offsetof(MeshInstance, model) + i * sizeof(glm::vec4)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(MeshInstance, colour)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(MeshInstance, extent)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(MeshInstance, textureOffset)));
}

const Renderer::Impl::GeometryMesh& Renderer::Impl::geometryMesh(
    const std::shared_ptr<const engine::MeshGeometry>& geometry) {
    GeometryMesh& slot = geometryMeshes[geometry.get()];
    if (slot.gpu.vao != 0 && !slot.source.expired())
        return slot;
    release(slot.gpu);
    slot.source = geometry;
    slot.chunks = chunkMesh(*geometry, kChunkSide, kChunkTriangles);
    using Vertex = engine::MeshGeometry::Vertex;
    GpuMesh& m = slot.gpu;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(geometry->vertices.size() * sizeof(Vertex)),
                 geometry->vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(geometry->indices.size() * sizeof(std::uint32_t)),
                 geometry->indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<GLsizei>(geometry->indices.size());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    for (GLuint loc = 2; loc <= 8; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }
    if (baseInstance)
        bindInstances(0);
    glBindVertexArray(0);
    return slot;
}

void Renderer::Impl::addGeometry(const GeometryInstance& g, bool transparent,
                                 const ViewVolume& volume, bool shadows, DrawList& out) {
    if (!volume.touches(g.bounds))
        return;
    const GeometryMesh& mesh = geometryMesh(g.geometry);
    const std::size_t instance = staging.size();
    bool added = false;
    auto add = [&](bool shadowed, const std::vector<IndexRange>& spans) {
        if (spans.empty())
            return;
        added = true;
        out.geometryRanges.push_back(
            {&g, transparent, instance, shadowed, out.spans.size(), spans.size()});
        out.spans.insert(out.spans.end(), spans.begin(), spans.end());
    };
    for (auto& s : scratchSpans)
        s.clear();
    if (transparent || !shadows) {
        chunksInView(mesh.chunks, g.instance.model, volume, kChunkJoinGap, scratchSpans[0]);
        add(shadows, scratchSpans[0]);
    } else {
        // Lit alike outside the shadow window: those chunks skip the lookup.
        for (const MeshChunk& c : mesh.chunks) {
            const BoundingSphere bounds = boundsOf(g.instance.model, c.centre, c.halfSize);
            if (!volume.touches(bounds))
                continue;
            const int k = inShadowWindow(bounds) ? 1 : 0;
            std::vector<IndexRange>& spans = scratchSpans[k];
            const std::vector<IndexRange>& other = scratchSpans[1 - k];
            // A range never reaches over chunks the other build draws.
            const bool otherBetween = !spans.empty() && !other.empty() &&
                                      other.back().first >= spans.back().first + spans.back().count;
            addChunkRange(spans, c, otherBetween ? 0 : kChunkJoinGap);
        }
        add(true, scratchSpans[1]);
        add(false, scratchSpans[0]);
    }
    if (added)
        staging.push_back(g.instance);
}

void Renderer::Impl::dropGoneGeometry() {
    for (auto it = geometryMeshes.begin(); it != geometryMeshes.end();) {
        if (it->second.source.expired()) {
            release(it->second.gpu);
            it = geometryMeshes.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Impl::drawList(const DrawList& list, bool transparent, bool shadowPass,
                              int& drawCalls) {
    // The mesh build in use and whether each takes the mesh's own texture
    // coordinates, set only when they change.
    int bound = -1;
    std::array<int, kMeshBuilds> meshUv{-1, -1, -1, -1};
    // False when the build cannot be made: the range is not drawn.
    auto use = [&](bool shadowed, bool twoSided, int uv) {
        if (shadowPass)
            return true;
        const int b = meshBuild(shadowed, twoSided);
        if (b != bound) {
            if (!meshPrograms[static_cast<std::size_t>(b)]) {
                std::string error;
                const bool made = makeMeshBuild(b, &error);
                if (programs)
                    programs->releaseCompiler();  // when the build was compiled
                if (!made) {
                    engine::logger().error("renderer: a mesh build failed: " + error);
                    return false;
                }
                setMeshUniforms(b);
            }
            glUseProgram(meshPrograms[static_cast<std::size_t>(b)]);
            bound = b;
        }
        int& current = meshUv[static_cast<std::size_t>(b)];
        if (current != uv) {
            glUniform1i(mu[static_cast<std::size_t>(b)].meshUv, uv);
            current = uv;
        }
        return true;
    };
    auto drawGeometries = [&] {
        for (const GeometryRange& r : list.geometryRanges) {
            if (r.transparent != transparent)
                continue;
            // Transparent ones are drawn with culling off.
            if (!use(r.shadowed, r.item->geometry->doubleSided || transparent, 1))
                continue;
            const GpuMesh& m = geometryMesh(r.item->geometry).gpu;
            glBindVertexArray(m.vao);
            if (!baseInstance)
                bindInstances(r.first);
            if (!shadowPass) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, texture(r.item->texture));
            }
            const bool twoFaces = r.item->geometry->doubleSided && !shadowPass;
            if (twoFaces)
                glDisable(GL_CULL_FACE);
            for (std::size_t k = r.spanFirst; k < r.spanFirst + r.spanCount; ++k) {
                const IndexRange& span = list.spans[k];
                const auto* indices =
                    reinterpret_cast<void*>(std::size_t{span.first} * sizeof(std::uint32_t));
                if (baseInstance)
                    glDrawElementsInstancedBaseInstance(
                        GL_TRIANGLES, static_cast<GLsizei>(span.count), GL_UNSIGNED_INT, indices, 1,
                        static_cast<GLuint>(r.first));
                else
                    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(span.count),
                                            GL_UNSIGNED_INT, indices, 1);
                ++drawCalls;
            }
            if (twoFaces)
                glEnable(GL_CULL_FACE);
        }
    };
    // Opaque: the track first, it is mostly nearest and hides much of the
    // rest from the fragment work.
    if (!transparent)
        drawGeometries();
    for (const Range& r : list.ranges) {
        if (r.transparent != transparent || r.count == 0)
            continue;
        const int mesh = r.batch / kTextureKindCount;
        // Planes are ground sheets; as casters they would only fill the
        // shadow map with their own depth.
        if (shadowPass && static_cast<engine::MeshKind>(mesh) == engine::MeshKind::Plane)
            continue;
        const int texture = r.batch % kTextureKindCount;
        const bool plane = static_cast<engine::MeshKind>(mesh) == engine::MeshKind::Plane;
        // A sheet is drawn face by face: its front faces, then its back
        // faces with the normal turned round, both by the one-sided builds.
        // They light each side as the two-sided builds do, with no back
        // side's light to interpolate at every pixel, and no build of their
        // own that holds the driver's memory. Other transparent meshes show
        // their back faces through their front ones, in the order of their
        // faces, so they are drawn with culling off by the two-sided builds.
        const bool faceByFace = plane && !shadowPass;
        if (!use(r.shadowed, transparent && !plane, 0))
            continue;
        const GpuMesh& m =
            meshes[static_cast<std::size_t>(mesh)][static_cast<std::size_t>(r.detail)];
        glBindVertexArray(m.vao);
        if (!baseInstance && !faceByFace)
            bindInstances(r.first);
        if (!shadowPass) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, this->texture(static_cast<TextureKind>(texture)));
        }
        auto draw = [&](std::size_t first, std::size_t count) {
            if (baseInstance)
                glDrawElementsInstancedBaseInstance(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT,
                                                    nullptr, static_cast<GLsizei>(count),
                                                    static_cast<GLuint>(first));
            else
                glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                                        static_cast<GLsizei>(count));
            ++drawCalls;
        };
        if (!faceByFace) {
            draw(r.first, r.count);
            continue;
        }
        // Transparent sheets blend in the order they are drawn: a run of
        // them that faces the camera alike is drawn by one pass or the
        // other, in its order, as with culling off. A sheet seen nearly
        // edge-on, whose side a rounding could tell either way, is a run of
        // its own.
        if (transparent)
            glEnable(GL_CULL_FACE);
        const GLint flip = mu[static_cast<std::size_t>(bound)].flip;
        for (std::size_t first = r.first, end = r.first + r.count; first < end;) {
            std::size_t last = end;
            if (transparent) {
                int runSide = 0;
                for (last = first; last < end; ++last) {
                    const int side = sideFacing(staging[last].model, meshFrame.camera);
                    if (last > first && (side == 0 || side != runSide))
                        break;
                    runSide = side;
                    if (side == 0) {
                        ++last;
                        break;
                    }
                }
            }
            if (!baseInstance)
                bindInstances(first);
            draw(first, last - first);
            glCullFace(GL_FRONT);
            glUniform1f(flip, -1.0f);
            draw(first, last - first);
            glUniform1f(flip, 1.0f);
            glCullFace(GL_BACK);
            first = last;
        }
        if (transparent)
            glDisable(GL_CULL_FACE);
    }
    if (transparent)
        drawGeometries();
    glBindVertexArray(0);
}

void Renderer::Impl::collectView(const ViewVolume& volume, glm::vec3 camera, glm::vec3 forward,
                                 float pixelsPerRadian, float nearClip, bool shadows) {
    view.clear();
    for (int pass = 0; pass < 2; ++pass)
        for (int b = 0; b < kBatchCount; ++b) {
            const auto& src = pass == 0 ? list.opaque[static_cast<std::size_t>(b)]
                                        : list.transparent[static_cast<std::size_t>(b)];
            const auto kind = static_cast<engine::MeshKind>(b / kTextureKindCount);
            order.clear();
            for (std::size_t i = 0; i < src.size(); ++i) {
                const BoundingSphere bounds = boundsOf(src[i].model);
                if (!volume.touches(bounds))
                    continue;
                // Transparent ones keep their order and their finest look.
                int key = shadows ? 1 : 0;
                if (pass == 0) {
                    // The nearest it can come, by its bounds; its size on
                    // screen by its own round radius.
                    const float nearest = glm::length(bounds.centre - camera) - bounds.radius;
                    const int detail = nearest > nearClip
                                           ? meshDetailFor(kind, roundRadius(kind, src[i].model) *
                                                                     pixelsPerRadian / nearest)
                                           : 0;
                    key = detail * 2 + (shadows && inShadowWindow(bounds) ? 1 : 0);
                }
                order.push_back({key, glm::dot(bounds.centre - camera, forward), i});
            }
            // Opaque ones front to back (within each level of detail and
            // mesh build), so nearer ones hide the fragments of farther ones.
            if (pass == 0)
                std::sort(order.begin(), order.end());
            for (std::size_t k = 0; k < order.size();) {
                const int key = order[k].key;
                const std::size_t first = staging.size();
                for (; k < order.size() && order[k].key == key; ++k)
                    staging.push_back(src[order[k].index]);
                view.ranges.push_back(
                    {b, pass == 1, first, staging.size() - first, key / 2, key % 2 == 1});
            }
        }
    for (int pass = 0; pass < 2; ++pass)
        for (const GeometryInstance& g : pass == 0 ? list.geometries : list.transparentGeometries)
            addGeometry(g, pass == 1, volume, shadows, view);
}

void Renderer::Impl::markStillCasters(float texelsPerMetre) {
    ++frameNumber;
    stillLeft.clear();
    auto still = [&](const engine::MeshRenderer* source, const glm::mat4& model,
                     const BoundingSphere& bounds) {
        Stillness& s = stillness[source];
        if (s.seen + 1 != frameNumber || s.model != model) {
            // One seen last frame was drawn with the still world there.
            if (s.seen + 1 == frameNumber && s.frames >= kStillFrames)
                stillLeft.push_back(s.bounds);
            s.model = model;
            s.frames = 0;
        } else {
            s.frames = std::min(s.frames + 1, kStillFrames);
        }
        s.bounds = bounds;
        s.seen = frameNumber;
        return s.frames >= kStillFrames;
    };
    for (auto& c : casters)
        c.clear();
    for (int b = 0; b < kBatchCount; ++b) {
        // Planes are ground sheets; as casters they would only fill the
        // shadow map with their own depth.
        if (static_cast<engine::MeshKind>(b / kTextureKindCount) == engine::MeshKind::Plane)
            continue;
        const auto kind = static_cast<engine::MeshKind>(b / kTextureKindCount);
        const auto& src = list.opaque[static_cast<std::size_t>(b)];
        const auto& sources = list.opaqueSources[static_cast<std::size_t>(b)];
        for (std::size_t i = 0; i < src.size(); ++i) {
            const BoundingSphere bounds = boundsOf(src[i].model);
            casters[still(sources[i], src[i].model, bounds) ? 1 : 0].push_back(
                {bounds, b, i,
                 meshDetailFor(kind, roundRadius(kind, src[i].model) * texelsPerMetre)});
        }
    }
    for (std::size_t i = 0; i < list.geometries.size(); ++i) {
        const GeometryInstance& g = list.geometries[i];
        casters[still(g.source, g.instance.model, g.bounds) ? 1 : 0].push_back({g.bounds, -1, i});
    }
    for (auto it = stillness.begin(); it != stillness.end();) {
        if (it->second.seen == frameNumber) {
            ++it;
            continue;
        }
        if (it->second.frames >= kStillFrames)
            stillLeft.push_back(it->second.bounds);
        it = stillness.erase(it);
    }
    // Within each batch, those of one level of detail together: one draw each.
    for (auto& c : casters)
        std::stable_sort(c.begin(), c.end(), [](const Caster& a, const Caster& b) {
            // The game-made meshes (batch -1) stay last, as they were gathered.
            const int ab = a.batch < 0 ? kBatchCount : a.batch;
            const int bb = b.batch < 0 ? kBatchCount : b.batch;
            return ab != bb ? ab < bb : a.detail < b.detail;
        });
}

void Renderer::Impl::collectCasters(const ViewVolume& volume, bool still, DrawList& out) {
    out.clear();
    int batch = -1, detail = 0;
    std::size_t first = 0;
    auto closeBatch = [&] {
        if (batch >= 0 && staging.size() > first)
            out.ranges.push_back({batch, false, first, staging.size() - first, detail});
        batch = -1;
    };
    for (const Caster& c : casters[still ? 1 : 0]) {
        if (!volume.touches(c.bounds))
            continue;
        if (c.batch < 0) {
            closeBatch();
            addGeometry(list.geometries[c.index], false, volume, false, out);
            continue;
        }
        if (c.batch != batch || c.detail != detail) {
            closeBatch();
            batch = c.batch;
            detail = c.detail;
            first = staging.size();
        }
        staging.push_back(list.opaque[static_cast<std::size_t>(c.batch)][c.index]);
    }
    closeBatch();
}

Renderer::Impl::ShadowPiece& Renderer::Impl::nextShadowPiece() {
    if (shadowPieceCount == shadowPieces.size())
        shadowPieces.emplace_back();
    return shadowPieces[shadowPieceCount++];
}

glm::mat4 Renderer::Impl::shadowProjection(const TexelRect& r) const {
    const float texel = 2.0f * kShadowRadius / static_cast<float>(shadow.size);
    return glm::ortho(static_cast<float>(r.lo.x) * texel, static_cast<float>(r.hi.x) * texel,
                      static_cast<float>(r.lo.y) * texel, static_cast<float>(r.hi.y) * texel, 0.0f,
                      2.0f * kShadowReach) *
           shadow.lightView;
}

TexelRect Renderer::Impl::texelRectOf(const BoundingSphere& s) const {
    const float texel = 2.0f * kShadowRadius / static_cast<float>(shadow.size);
    const glm::vec2 c = glm::vec2(shadow.lightView * glm::vec4(s.centre, 1.0f)) / texel;
    const float r = s.radius / texel + 2.0f;  // and the filter's neighbours
    return {glm::ivec2(glm::floor(c - r)), glm::ivec2(glm::ceil(c + r)) + 1};
}

void Renderer::Impl::addShadowPieces(const TexelRect& rect, bool still) {
    const int n = shadow.size;
    const TexelRect r = rect.clippedTo(shadowWindowRect());
    if (r.empty())
        return;
    // Split where the world's texels wrap round the map (at most once per
    // axis, as the rectangle lies inside the window).
    int xs[3] = {r.lo.x, r.hi.x, r.hi.x}, ys[3] = {r.lo.y, r.hi.y, r.hi.y};
    if (const int seam = (floorDiv(r.lo.x, n) + 1) * n; seam < r.hi.x)
        xs[1] = seam;
    if (const int seam = (floorDiv(r.lo.y, n) + 1) * n; seam < r.hi.y)
        ys[1] = seam;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const TexelRect part{{xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}};
            if (part.empty())
                continue;
            const glm::ivec2 tile(floorDiv(part.lo.x, n) * n, floorDiv(part.lo.y, n) * n);
            ShadowPiece& piece = nextShadowPiece();
            // The tile's projection puts world texel t at map texel t - tile.
            piece.lightViewProj = shadowProjection({tile, tile + glm::ivec2(n)});
            piece.scissor = {part.lo - tile, part.hi - part.lo};
            piece.clear = still;
            // One texel more each way for the filter's neighbours.
            collectCasters(ViewVolume(shadowProjection({part.lo - 1, part.hi + 1})), still,
                           piece.list);
        }
}

bool Renderer::Impl::planShadows(glm::vec3 sunDir, glm::vec3 focus, int size) {
    shadowPieceCount = 0;
    markStillCasters(size > 0 ? static_cast<float>(size) / (2.0f * kShadowRadius) : 0.0f);
    if (size <= 0) {
        shadow.valid = false;
        return false;
    }
    const float along = glm::dot(focus, sunDir);
    const bool redraw = !shadow.valid || shadow.size != size || shadow.sunDir != sunDir ||
                        std::abs(along - shadow.depthCentre) > kShadowReach * 0.5f;
    if (redraw) {
        shadow.size = size;
        shadow.sunDir = sunDir;
        shadow.depthCentre = std::round(along);
        const glm::vec3 up = std::abs(sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        // The eye on the sun's line through the world's origin: the texel
        // grid stays put and only the depth range moves along the sun.
        shadow.lightView = glm::lookAt(sunDir * (shadow.depthCentre + kShadowReach),
                                       sunDir * shadow.depthCentre, up);
    }
    const float texel = 2.0f * kShadowRadius / static_cast<float>(size);
    const glm::vec2 centre = glm::vec2(shadow.lightView * glm::vec4(focus, 1.0f)) / texel;
    const glm::ivec2 origin = glm::ivec2(glm::round(centre)) - glm::ivec2(size / 2);
    const TexelRect before = shadowWindowRect();
    const glm::ivec2 moved = origin - shadow.origin;
    shadow.origin = origin;
    const TexelRect now = shadowWindowRect();
    if (redraw || std::abs(moved.x) >= size || std::abs(moved.y) >= size) {
        shadow.moverRects.clear();
        addShadowPieces(now, true);
    } else {
        // The strips the window has moved onto, then where movers were.
        if (moved.x != 0)
            addShadowPieces({{moved.x > 0 ? before.hi.x : now.lo.x, now.lo.y},
                             {moved.x > 0 ? now.hi.x : before.lo.x, now.hi.y}},
                            true);
        if (moved.y != 0)
            addShadowPieces({{now.lo.x, moved.y > 0 ? before.hi.y : now.lo.y},
                             {now.hi.x, moved.y > 0 ? now.hi.y : before.lo.y}},
                            true);
        // A caster that came to rest was drawn as a mover last frame, so
        // the still world drawn back where movers were takes it in; where
        // one that has started moving or gone was drawn with the still
        // world, the still world is drawn back too.
        std::vector<TexelRect>& rects = shadow.moverRects;
        for (const BoundingSphere& b : stillLeft)
            if (const TexelRect r = texelRectOf(b).clippedTo(now); !r.empty())
                rects.push_back(r);
        // Overlapping rectangles drawn once, as their union; many movers
        // far apart are drawn back in a few rectangles, joining those
        // whose union grows least, as each rectangle costs a pass.
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size();)
                if (rects[i].overlaps(rects[j])) {
                    rects[i] = rects[i].unitedWith(rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    j = i + 1;
                } else {
                    ++j;
                }
        auto area = [](const TexelRect& r) {
            return static_cast<double>(r.hi.x - r.lo.x) * static_cast<double>(r.hi.y - r.lo.y);
        };
        while (rects.size() > kMaxMoverRects) {
            std::size_t bi = 0, bj = 1;
            double best = std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < rects.size(); ++i)
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    const double grow =
                        area(rects[i].unitedWith(rects[j])) - area(rects[i]) - area(rects[j]);
                    if (grow < best) {
                        best = grow;
                        bi = i;
                        bj = j;
                    }
                }
            rects[bi] = rects[bi].unitedWith(rects[bj]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
        }
        for (const TexelRect& r : rects)
            addShadowPieces(r, true);
    }
    // The moving casters, over the whole window; where they fall is kept
    // for the next frame.
    shadow.moverRects.clear();
    if (!casters[0].empty()) {
        const std::size_t first = shadowPieceCount;
        addShadowPieces(now, false);
        for (std::size_t k = first; k < shadowPieceCount; ++k) {
            const DrawList& l = shadowPieces[k].list;
            for (const Range& r : l.ranges)
                for (std::size_t i = r.first; i < r.first + r.count; ++i)
                    shadow.moverRects.push_back(
                        texelRectOf(boundsOf(staging[i].model)).clippedTo(now));
            for (const GeometryRange& r : l.geometryRanges)
                shadow.moverRects.push_back(texelRectOf(r.item->bounds).clippedTo(now));
        }
    }
    shadow.valid = true;
    return true;
}

void Renderer::Impl::planAhead(bool shadows) {
    aheadList.clear();
    aheadGeometries.clear();
    // One range for each mesh build × layout × pass the list holds: opaque
    // ones with both shadow builds where shadows can fall (which one a view
    // draws an instance with depends on where the shadow window lies), the
    // transparent ones all with the shadow lookup then, as the view draws
    // them.
    auto lookups = [shadows](int pass) { return shadows && pass == 0 ? 2 : 1; };
    std::array<bool, 2 * kMeshBuilds> seen{};
    for (int pass = 0; pass < 2; ++pass)
        for (int b = 0; b < kBatchCount; ++b) {
            const auto& src = pass == 0 ? list.opaque[static_cast<std::size_t>(b)]
                                        : list.transparent[static_cast<std::size_t>(b)];
            if (src.empty())
                continue;
            // Sheets are drawn by the one-sided builds, face by face.
            const bool plane =
                static_cast<engine::MeshKind>(b / kTextureKindCount) == engine::MeshKind::Plane;
            for (int lit = 0; lit < lookups(pass); ++lit) {
                const bool shadowed = pass == 0 ? lit == 1 : shadows;
                bool& done = seen[static_cast<std::size_t>(
                    pass * kMeshBuilds + meshBuild(shadowed, pass == 1 && !plane))];
                if (done)
                    continue;
                done = true;
                aheadList.ranges.push_back({b, pass == 1, 0, 1, 0, shadowed});
            }
        }
    std::array<bool, 2 * kMeshBuilds> seenGeometry{};
    for (int pass = 0; pass < 2; ++pass)
        for (const GeometryInstance& g : pass == 0 ? list.geometries : list.transparentGeometries)
            for (int lit = 0; lit < lookups(pass); ++lit) {
                const bool shadowed = pass == 0 ? lit == 1 : shadows;
                bool& done = seenGeometry[static_cast<std::size_t>(
                    pass * kMeshBuilds +
                    meshBuild(shadowed, g.geometry->doubleSided || pass == 1))];
                if (done || g.geometry->indices.size() < 3)
                    continue;
                done = true;
                aheadGeometries.push_back(g);
                aheadList.geometryRanges.push_back(
                    {nullptr, pass == 1, 0, shadowed, aheadList.spans.size(), 1});
                aheadList.spans.push_back({0, 3});
            }
    for (std::size_t i = 0; i < aheadGeometries.size(); ++i)
        aheadList.geometryRanges[i].item = &aheadGeometries[i];
}

void Renderer::Impl::prepareAhead(const AheadFrame& f) {
    // The textures the list draws with, one a frame.
    auto uses = [&](TextureKind kind) {
        const int t = static_cast<int>(kind);
        for (int k = 0; k < kMeshKindCount; ++k) {
            const auto b = static_cast<std::size_t>(k * kTextureKindCount + t);
            if (!list.opaque[b].empty() || !list.transparent[b].empty())
                return true;
        }
        for (const auto* gs : {&list.geometries, &list.transparentGeometries})
            for (const GeometryInstance& g : *gs)
                if (g.texture == kind)
                    return true;
        return false;
    };
    for (int t = 0; t < kTextureKindCount; ++t)
        if (!textures[static_cast<std::size_t>(t)] && uses(static_cast<TextureKind>(t))) {
            texture(static_cast<TextureKind>(t));
            return;
        }
    // The game-made meshes' buffers, about a megabyte of them a frame.
    std::size_t bytes = 0;
    constexpr std::size_t kUploadBytes = std::size_t{1} << 20;
    for (const auto* gs : {&list.geometries, &list.transparentGeometries})
        for (const GeometryInstance& g : *gs) {
            const auto it = geometryMeshes.find(g.geometry.get());
            if (it != geometryMeshes.end() && it->second.gpu.vao != 0 &&
                !it->second.source.expired())
                continue;
            if (bytes >= kUploadBytes)
                return;
            geometryMesh(g.geometry);
            bytes += g.geometry->vertices.size() * sizeof(engine::MeshGeometry::Vertex) +
                     g.geometry->indices.size() * sizeof(std::uint32_t);
        }
    if (bytes > 0)
        return;
    // What the views will draw with; drawn once when that changed.
    if (f.shadowSize > 0)
        ensureShadowMap(f.shadowSize);
    planAhead(f.shadowSize > 0);
    std::uint64_t key = kHashSeed;
    const std::uint64_t flags[] = {f.target, static_cast<std::uint64_t>(f.shadowSize),
                                   f.particles ? 1u : 0u, f.sunDisc ? 1u : 0u};
    key = mixHash(key, flags, sizeof flags);
    for (const Range& r : aheadList.ranges) {
        const int parts[] = {
            0, r.batch / kTextureKindCount == static_cast<int>(engine::MeshKind::Plane),
            r.transparent, r.shadowed};
        key = mixHash(key, parts, sizeof parts);
    }
    for (const GeometryRange& r : aheadList.geometryRanges) {
        const int parts[] = {1, r.item->geometry->doubleSided, r.transparent, r.shadowed};
        key = mixHash(key, parts, sizeof parts);
    }
    if (key != aheadKey) {
        aheadKey = key;
        aheadStage = 0;
    }
    // The mesh builds, one a frame (each is loaded from the program cache).
    auto build = [](const Range& r) {
        const bool plane =
            static_cast<engine::MeshKind>(r.batch / kTextureKindCount) == engine::MeshKind::Plane;
        return meshBuild(r.shadowed, r.transparent && !plane);
    };
    auto make = [&](int b) {
        if (meshPrograms[static_cast<std::size_t>(b)] ||
            meshBuildFailed[static_cast<std::size_t>(b)])
            return false;
        std::string error;
        if (!makeMeshBuild(b, &error))
            engine::logger().error("renderer: a mesh build failed: " + error);
        else if (programs)
            programs->releaseCompiler();
        return true;
    };
    for (const Range& r : aheadList.ranges)
        if (make(build(r)))
            return;
    for (const GeometryRange& r : aheadList.geometryRanges)
        if (make(meshBuild(r.shadowed, r.transparent || r.item->geometry->doubleSided)))
            return;
    // One draw of nothing per pass and program, a stage a frame.
    constexpr int kStages = 5;
    if (aheadStage < kStages)
        warmView(f, aheadStage++);
}

void Renderer::Impl::warmView(const AheadFrame& f, int stage) {
    // A single instance of nothing (every corner at one point): the
    // rasteriser draws no pixel of it, but the program's variant for the
    // pass's state is made as for any draw.
    staging.clear();
    MeshInstance nothing;
    nothing.model = glm::mat4(0.0f);
    staging.push_back(nothing);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    if (sizeof(MeshInstance) > instanceCapacity) {
        instanceCapacity = std::max(sizeof(MeshInstance), instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(MeshInstance), staging.data());
    int drawCalls = 0;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    if (stage == 0) {
        // The shadow pass, as render() sets it up.
        if (f.shadowSize > 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
            glViewport(0, 0, shadowSize, shadowSize);
            glEnable(GL_SCISSOR_TEST);
            // The map's pieces are cleared each within its scissor.
            glScissor(0, 0, 1, 1);
            glClear(GL_DEPTH_BUFFER_BIT);
            glScissor(0, 0, shadowSize, shadowSize);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(2.0f, kShadowOffsetUnits);
            glUseProgram(shadowProgram);
            drawList(aheadList, false, true, drawCalls);
            glDisable(GL_POLYGON_OFFSET_FILL);
            shadow.valid = false;  // drawn again in full by the first view
        }
    } else {
        // The view's passes, each as render() sets it up.
        glBindFramebuffer(GL_FRAMEBUFFER, f.target);
        glViewport(0, 0, f.width, f.height);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, f.shadowSize > 0 ? shadowTexture : 0);
        glActiveTexture(GL_TEXTURE0);
        if (stage == 1) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
            drawList(aheadList, false, false, drawCalls);
        } else if (stage == 2) {
            glDisable(GL_CULL_FACE);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            glUseProgram(skyProgram);
            glUniform2i(skyCells, kSkyColumns, kSkyRows);
            glBindVertexArray(skyVao);
            static constexpr std::uint16_t kOnePoint[3] = {0, 0, 0};
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof kOnePoint, kOnePoint);
            skyCellsUploaded.clear();  // the next view uploads its cells again
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
            if (f.sunDisc) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
                glUseProgram(sunProgram);
                glUniform1f(sunReach, 0.0f);  // every corner on the sun's direction
                glDrawArrays(GL_TRIANGLES, 0, 6);
            }
        } else if (stage == 3) {
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            drawList(aheadList, true, false, drawCalls);
        } else if (stage == 4 && f.particles) {
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            ParticleSprite none;
            none.positionSize = glm::vec4(0.0f);  // no width: nothing to draw
            glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
            if (sizeof none > particleCapacity) {
                particleCapacity = std::max(sizeof none, particleCapacity * 2);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity), nullptr,
                             GL_STREAM_DRAW);
            }
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof none, &none);
            glUseProgram(particleProgram);
            glBindVertexArray(particleVao);
            glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof none,
                                  reinterpret_cast<void*>(offsetof(ParticleSprite, positionSize)));
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof none,
                                  reinterpret_cast<void*>(offsetof(ParticleSprite, colour)));
            glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof none,
                                  reinterpret_cast<void*>(offsetof(ParticleSprite, stretch)));
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
        }
        glBindVertexArray(0);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, f.width, f.height);
    staging.clear();
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool isSoftwareRasteriser(std::string_view glRenderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "SWR", "Software Rasterizer"})
        if (glRenderer.find(name) != std::string_view::npos)
            return true;
    return false;
}

bool Renderer::init(ProgramCache& programs, std::string* error) {
    if (!impl_->buildPrograms(programs, error))
        return false;
    const GLubyte* name = glGetString(GL_RENDERER);
    lightProfile_ = isSoftwareRasteriser(name ? reinterpret_cast<const char*>(name) : "");
    impl_->baseInstance =
        epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
    impl_->buildMeshes();
    impl_->lightTextures = lightProfile_;
    impl_->staging.reserve(1024);
    impl_->view.ranges.reserve(2 * kBatchCount);
    return true;
}

void Renderer::step(engine::Engine& engine, float dt) {
    Impl& d = *impl_;
    gatherRenderList(engine, skyFor(engine.renderSettings().skybox).sunDirection, d.list);
    if (d.list.camera.found)
        d.particles.update(engine, d.list.camera.position(), dt, engine.qualityLevel());
}

bool Renderer::drawsView() const {
    return impl_->list.camera.found;
}

void Renderer::render(engine::Engine& engine, int windowWidth, int windowHeight) {
    stats_ = {};
    Impl& d = *impl_;
    const engine::RenderSettings& settings = engine.renderSettings();
    const SkyLook sky = skyFor(settings.skybox);
    stats_.instances = d.list.instanceCount;
    stats_.cameraFound = d.list.camera.found;

    // Below full scale the view draws into a smaller target, blitted up at
    // the end.
    const float scale = std::clamp(view_.renderScale, 0.25f, 1.0f);
    int width = windowWidth, height = windowHeight;
    bool scaled = false;
    if (scale < 0.999f && windowWidth > 0 && windowHeight > 0) {
        width = std::max(1, static_cast<int>(std::lround(windowWidth * scale)));
        height = std::max(1, static_cast<int>(std::lround(windowHeight * scale)));
        scaled = d.sceneTarget.ensure(width, height, true);
        if (!scaled) {
            width = windowWidth;
            height = windowHeight;
        }
    }
    const GLuint target = scaled ? d.sceneTarget.fbo : 0;
    // The view's target is cleared once the shadow map is drawn, right
    // before the view: a software rasteriser hands each render target's
    // work to its threads when the next target is bound, so a clear made
    // before the shadow pass would be a pass of its own, every thread woken
    // for it, instead of part of the view's.
    auto clearView = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        glClearColor(sky.horizon.r, sky.horizon.g, sky.horizon.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    plainFrameKey_ = 0;
    if (!d.list.camera.found || width <= 0 || height <= 0) {
        clearView();
        const glm::vec3 clear = sky.horizon;
        plainFrameKey_ = mixHash(kHashSeed, &clear, sizeof clear) | 1u;
        // A scene with things to draw but no view yet is behind its loading
        // screen: its first views are made ready meanwhile.
        if (d.list.instanceCount > 0 && width > 0 && height > 0) {
            const int quality = engine.qualityLevel();
            const int size = quality >= 2 && !lightProfile_ ? 2048 : (quality >= 1 ? 1024 : 0);
            const bool shadows = view_.shadows && size > 0 && d.list.sunDirection.y > 0.05f;
            d.prepareAhead(
                {target, width, height, shadows ? size : 0, view_.effects, sky.sunDisc > 0.0f});
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (scaled) {
            glViewport(0, 0, windowWidth, windowHeight);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        return;
    }

    // ---- camera -----------------------------------------------------------------
    const CameraView& cam = d.list.camera;
    const float nearClip = std::max(cam.nearClip, 0.01f);
    const float farClip = std::max(cam.farClip, nearClip + 0.1f);
    const glm::mat4 view = viewMatrixFor(cam.world);
    const float fovY = glm::radians(std::clamp(cam.fieldOfView + view_.fovOffset, 1.0f, 179.0f));
    const glm::mat4 proj = glm::perspective(
        fovY, static_cast<float>(width) / static_cast<float>(height), nearClip, farClip);
    const glm::mat4 viewProj = proj * view;
    const glm::vec3 camPos = cam.position();
    const glm::vec3 sunDir = d.list.sunDirection;
    // A level's own light sets the sun; scenes without one (the menus) keep
    // the sun their sky implies.
    const glm::vec3 sunColour = d.list.sunFromScene ? d.list.sunColour : sky.sunColour;

    // ---- what the camera sees, and the shadow map's work ---------------------------
    d.staging.clear();
    const int quality = engine.qualityLevel();
    const int shadowSize = quality >= 2 && !lightProfile_ ? 2048 : (quality >= 1 ? 1024 : 0);
    d.ensureShadowMap(shadowSize);
    const bool shadows = view_.shadows && shadowSize > 0 && sunDir.y > 0.05f;
    // The shadow map covers the view ahead of the camera.
    const float farCover = std::min(farClip, 2.0f * kShadowRadius);
    const glm::vec3 focus = camPos + cam.forward() * (farCover * 0.4f);
    const bool shadowsPlanned = d.planShadows(sunDir, focus, shadows ? shadowSize : 0);
    d.collectView(ViewVolume(viewProj), camPos, cam.forward(),
                  0.5f * static_cast<float>(height) / std::tan(0.5f * fovY), nearClip,
                  shadowsPlanned);
    d.dropGoneGeometry();
    const std::size_t bytes = d.staging.size() * sizeof(MeshInstance);
    glBindBuffer(GL_ARRAY_BUFFER, d.instanceBuffer);
    if (bytes > d.instanceCapacity) {
        d.instanceCapacity = std::max(bytes, d.instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.instanceCapacity), nullptr,
                     GL_STREAM_DRAW);
    }
    if (bytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), d.staging.data());

    // ---- shadow pass ----------------------------------------------------------------
    glm::mat4 lightViewProj(1.0f);
    glm::vec2 shadowOrigin(0.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (shadowsPlanned) {
        lightViewProj = d.shadowProjection(d.shadowWindowRect());
        const glm::ivec2 wrapped = (d.shadow.origin % shadowSize + shadowSize) % shadowSize;
        shadowOrigin = glm::vec2(wrapped) / static_cast<float>(shadowSize);
        if (d.shadowPieceCount > 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
            glViewport(0, 0, shadowSize, shadowSize);
            glEnable(GL_SCISSOR_TEST);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(2.0f, kShadowOffsetUnits);
            glUseProgram(d.shadowProgram);
            for (std::size_t k = 0; k < d.shadowPieceCount; ++k) {
                const Impl::ShadowPiece& piece = d.shadowPieces[k];
                glScissor(piece.scissor.x, piece.scissor.y, piece.scissor.z, piece.scissor.w);
                if (piece.clear)
                    glClear(GL_DEPTH_BUFFER_BIT);
                glUniformMatrix4fv(d.shadowLightViewProj, 1, GL_FALSE,
                                   glm::value_ptr(piece.lightViewProj));
                d.drawList(piece.list, false, true, stats_.drawCalls);
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    clearView();

    // What the banner covers is not drawn: on a software rasteriser those
    // rows cost as much as any. Scaled up, one row fewer is left out, as the
    // blit's filter reaches one row into the strip.
    const int covered = std::clamp(view_.coveredBottom, 0, windowHeight);
    const int skipRows =
        scaled ? std::max(0, covered * height / std::max(windowHeight, 1) - 1) : covered;
    if (skipRows > 0 && skipRows < height) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, skipRows, width, height - skipRows);
    }

    // ---- opaque meshes ----------------------------------------------------------------
    // The z mirror in the view flips winding: counter-clockwise faces in the
    // engine's space arrive clockwise on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    const bool ambientUnset = isDefaultWhite(settings.ambientSkyColor) &&
                              isDefaultWhite(settings.ambientEquatorColor) &&
                              isDefaultWhite(settings.ambientGroundColor);
    const glm::vec3 ambSky = ambientUnset ? sky.zenith * 0.7f : toVec(settings.ambientSkyColor);
    const glm::vec3 ambEq =
        ambientUnset ? sky.horizon * 0.55f : toVec(settings.ambientEquatorColor);
    const glm::vec3 ambGround =
        ambientUnset ? sky.ground * 0.5f : toVec(settings.ambientGroundColor);
    // Fog when the scene asks for it; otherwise only the last stretch before
    // the far clip plane fades into the horizon, so the world's edge does not
    // cut hard against the sky.
    const float fogStart = nearClip + (farClip - nearClip) * (settings.fog ? 0.25f : 0.7f);

    d.meshFrame = {viewProj,  lightViewProj, shadowOrigin,  sunDir,      sunColour, ambSky, ambEq,
                   ambGround, camPos,        cam.forward(), sky.horizon, fogStart,  farClip};
    for (int b = 0; b < kMeshBuilds; ++b)
        if (d.meshPrograms[static_cast<std::size_t>(b)])
            d.setMeshUniforms(b);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowsPlanned ? d.shadowTexture : 0);
    glActiveTexture(GL_TEXTURE0);
    d.drawList(d.view, false, false, stats_.drawCalls);
    // A software rasteriser's threads start on what the frame holds so far
    // (the opaque meshes, most of its pixels) while this thread goes on with
    // the sky, the transparent meshes, the particles and the UI; else they
    // would start on all of it only when the frame is shown, with this
    // thread waiting.
    if (lightProfile_)
        glFlush();

    // ---- sky, behind everything drawn so far ------------------------------------------
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glUseProgram(d.skyProgram);
    const glm::mat4 invViewProj = glm::inverse(viewProj);
    glUniformMatrix4fv(d.skyInvViewProj, 1, GL_FALSE, glm::value_ptr(invViewProj));
    glUniform3fv(d.skyCamera, 1, glm::value_ptr(camPos));
    glUniform3fv(d.skyZenith, 1, glm::value_ptr(sky.zenith));
    glUniform3fv(d.skyHorizon, 1, glm::value_ptr(sky.horizon));
    glUniform3fv(d.skyGround, 1, glm::value_ptr(sky.ground));
    glUniform3fv(d.skySunDir, 1, glm::value_ptr(sunDir));
    glUniform3fv(d.skySunColour, 1, glm::value_ptr(sunColour));
    glUniform1f(d.skySunDisc, sky.sunDisc);
    glUniform2i(d.skyCells, kSkyColumns, kSkyRows);
    // Not where a ground sheet hides it.
    d.groundSheets.clear();
    for (int t = 0; t < kTextureKindCount; ++t)
        for (const MeshInstance& sheet : d.list.opaque[static_cast<std::size_t>(
                 RenderList::batchIndex(engine::MeshKind::Plane, static_cast<TextureKind>(t)))])
            d.groundSheets.push_back(sheet.model);
    skyCells(invViewProj, camPos, cam.forward(), nearClip, farClip, d.groundSheets, kSkyColumns,
             kSkyRows, d.skyCellList);
    glBindVertexArray(d.skyVao);
    if (d.skyCellList != d.skyCellsUploaded) {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(d.skyCellList.size() * sizeof(std::uint16_t)),
                        d.skyCellList.data());
        d.skyCellsUploaded = d.skyCellList;
    }
    if (!d.skyCellList.empty()) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.skyCellList.size()), GL_UNSIGNED_SHORT,
                       nullptr);
        ++stats_.drawCalls;
    }
    if (sky.sunDisc > 0.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glUseProgram(d.sunProgram);
        glUniformMatrix4fv(d.sunViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(d.sunDir, 1, glm::value_ptr(sunDir));
        glUniform1f(d.sunReach, kSunDiscReach);
        glUniform3fv(d.sunColour, 1, glm::value_ptr(sunColour));
        glUniform1f(d.sunDisc, sky.sunDisc);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        ++stats_.drawCalls;
        glDisable(GL_BLEND);
    }
    glDepthFunc(GL_LESS);

    // ---- transparent meshes -------------------------------------------------------------
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    d.drawList(d.view, true, false, stats_.drawCalls);

    // ---- particles, as the last step moved them -------------------------------------------
    const auto& blended = d.particles.blended();
    const auto& additive = d.particles.additive();
    stats_.particles = view_.effects ? static_cast<int>(blended.size() + additive.size()) : 0;
    if (stats_.particles > 0) {
        const std::size_t need =
            static_cast<std::size_t>(stats_.particles) * sizeof(ParticleSprite);
        glBindBuffer(GL_ARRAY_BUFFER, d.particleBuffer);
        if (need > d.particleCapacity) {
            d.particleCapacity = std::max(need, d.particleCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.particleCapacity), nullptr,
                         GL_STREAM_DRAW);
        }
        const std::size_t blendedBytes = blended.size() * sizeof(ParticleSprite);
        if (!blended.empty())
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(blendedBytes),
                            blended.data());
        if (!additive.empty())
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(blendedBytes),
                            static_cast<GLsizeiptr>(additive.size() * sizeof(ParticleSprite)),
                            additive.data());
        glUseProgram(d.particleProgram);
        glUniformMatrix4fv(d.partViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        const glm::vec3 right = glm::normalize(glm::vec3(cam.world[0]));
        const glm::vec3 up = glm::normalize(glm::vec3(cam.world[1]));
        glUniform3fv(d.partRight, 1, glm::value_ptr(right));
        glUniform3fv(d.partUp, 1, glm::value_ptr(up));
        glBindVertexArray(d.particleVao);
        auto drawSlice = [&](std::size_t first, std::size_t count) {
            const GLsizei stride = sizeof(ParticleSprite);
            const std::size_t base = first * sizeof(ParticleSprite);
            glVertexAttribPointer(
                1, 4, GL_FLOAT, GL_FALSE, stride,
                reinterpret_cast<void*>(base + offsetof(ParticleSprite, positionSize)));
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + offsetof(ParticleSprite, colour)));
            glVertexAttribPointer(
                3, 1, GL_FLOAT, GL_FALSE, stride,
                reinterpret_cast<void*>(base + offsetof(ParticleSprite, stretch)));
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(count));
            ++stats_.drawCalls;
        };
        if (!blended.empty())
            drawSlice(0, blended.size());
        if (!additive.empty()) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            drawSlice(blended.size(), additive.size());
        }
        glBindVertexArray(0);
    }

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(0);
    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.sceneTarget.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth, windowHeight);
    }
}

}  // namespace app
