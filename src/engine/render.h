#pragma once
// Render data: what the front end draws. The game sets it; nothing here
// draws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/object.h"
#include "engine/ui.h"

namespace engine {

class Camera : public Component {
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;  // metres
};

struct RenderSettings {
    std::string skybox;
    Color ambientSkyColor;
    Color ambientEquatorColor;
    Color ambientGroundColor;
    bool fog = false;
};

struct Material {
    std::string name;
    Color color;
    std::string texture;  // procedural texture name: "checker", "stripes", "arrows" …
    glm::vec2 textureOffset{0.0f};
};

// A light in the scene. Directional is a sun: it shines along its object's
// forward axis from infinitely far away, so only the object's rotation
// counts. The front end lights the scene with the first enabled one on an
// active object, in colour times intensity.
enum class LightType { Directional };

class Light : public Component {
  public:
    LightType type = LightType::Directional;
    Color color;
    float intensity = 1.0f;

    // What it lights with: the colour times the intensity, alpha as given.
    Color litColor() const {
        return {color.r * intensity, color.g * intensity, color.b * intensity, color.a};
    }
};

enum class MeshKind { Box, Ramp, Cylinder, Sphere, Plane };

// A mesh made by the game (track pieces): vertices with normals and texture
// coordinates in metres of surface, three indices per triangle, counter-
// clockwise about the outward normal. Shared and never changed once built,
// so many objects and frames can draw the same one.
struct MeshGeometry {
    struct Vertex {
        glm::vec3 position;
        glm::vec3 normal;
        glm::vec2 uv;  // metres: u across, v along the surface
    };
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    bool doubleSided = false;  // both faces drawn (thin sheets seen from either side)
};

class MeshRenderer : public Component {
  public:
    MeshKind mesh = MeshKind::Box;  // ignored when `geometry` is set
    glm::vec3 size{1.0f};           // scales the unit mesh or the geometry
    Material material;
    std::shared_ptr<const MeshGeometry> geometry;
};

// Gives `o` a MeshRenderer of `kind` scaled to `size`, in `colour`, with an
// optional procedural texture; the scene builders' one way to add a mesh.
inline MeshRenderer& addMesh(GameObject& o, MeshKind kind, const glm::vec3& size,
                             const Color& colour, const std::string& texture = {}) {
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.material.color = colour;
    r.material.texture = texture;
    return r;
}

// Named clips on an object (doors opening, the intro lift, cut-scene shots).
class Animation : public Component {
  public:
    struct Clip {
        std::string name;
        float length = 1.0f;  // seconds of game time
    };
    std::vector<Clip> clips;

    void play(const std::string& clip);  // unknown clip: error line, nothing plays
    void stop();
    bool isPlaying() const;
    const std::string& current() const { return current_; }
    const std::vector<std::string>& history() const { return history_; }

  private:
    std::string current_;
    double endsAt_ = 0.0;
    std::vector<std::string> history_;
};

enum class ParticleKind { Snow, Rain, Burst, Flame, Smoke, Dust, Sparks };

class ParticleSystem : public Component {
  public:
    ParticleKind kind = ParticleKind::Burst;
    float rate = 1.0f;  // emission of the streaming kinds, times their usual rate
    void play() {
        playing_ = true;
        ++plays_;
    }
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int plays() const { return plays_; }

  private:
    bool playing_ = false;
    int plays_ = 0;
};

}  // namespace engine
