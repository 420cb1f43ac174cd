#pragma once
// Collision shapes on scene objects.
//
// A collider with no RigidBody on its object or an ancestor is static: it
// moves only when its transform does (doors and lifts driven by animation).
// With one, a solid collider is part of that body's shape. A trigger never
// collides; overlaps with it are reported to behaviours as trigger enter and
// exit (see PhysicsWorld). Sizes are in the object's local units and follow
// its scale. Add colliders with GameObject::addComponent.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/glm.hpp>

#include "engine/object.h"

namespace engine {

class PhysicsWorld;
class RigidBody;
namespace physics_detail {
struct Access;
struct ColliderNative;
struct MeshTreeNative;
}  // namespace physics_detail

enum class ColliderShape { Box, Sphere, Mesh };

class Collider : public Component {
  public:
    ~Collider() override;

    // Settings; a change places the collider again at the next step.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool trigger);
    const glm::vec3& center() const { return center_; }  // offset from the origin, local units
    void setCenter(const glm::vec3& offset);
    float friction() const { return friction_; }  // 0..1; Bullet multiplies the two sides'
    void setFriction(float f);
    float bounciness() const { return bounciness_; }  // 0..1; multiplied like friction
    void setBounciness(float b);

    virtual ColliderShape shape() const = 0;
    void setEnabled(bool on) override;

    // The RigidBody on this object or the nearest ancestor, else null.
    RigidBody* attachedRigidbody() const;
    // Took part in the last fixed step.
    bool inSimulation() const;

  protected:
    Collider();
    // A setting changed: the world places the collider again.
    void settingsChanged();
    bool followsTransform() const override { return true; }
    void transformChanged() override;

  private:
    friend struct physics_detail::Access;
    std::unique_ptr<physics_detail::ColliderNative> native_;
    bool isTrigger_ = false;
    glm::vec3 center_{0.0f};
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
};

class BoxCollider : public Collider {
  public:
    explicit BoxCollider(const glm::vec3& boxSize = glm::vec3(1.0f)) : size_(boxSize) {}
    ColliderShape shape() const override { return ColliderShape::Box; }

    const glm::vec3& size() const { return size_; }  // full edge lengths
    void setSize(const glm::vec3& size);

  private:
    glm::vec3 size_;
};

class SphereCollider : public Collider {
  public:
    explicit SphereCollider(float sphereRadius = 0.5f) : radius_(sphereRadius) {}
    ColliderShape shape() const override { return ColliderShape::Sphere; }

    float radius() const { return radius_; }  // scaled by the largest axis of the object's scale
    void setRadius(float radius);

  private:
    float radius_;
};

// Exact triangles and their collision search tree, for a MeshCollider, the
// tree built ahead of the physics step that first meets the mesh: building
// the trees of a big mesh (a level's road) is work that step would otherwise
// do itself. Colliders in any world may share one, from any thread.
class MeshTree {
  public:
    // `triangles`: three vertices per triangle, local space.
    explicit MeshTree(std::vector<glm::vec3> triangles);
    ~MeshTree();
    MeshTree(const MeshTree&) = delete;
    MeshTree& operator=(const MeshTree&) = delete;

    const std::vector<glm::vec3>& triangles() const { return triangles_; }
    // Builds the search tree, once: on whichever thread asks first, while
    // any other that asks waits for it. A step that meets the tree not yet
    // built builds it then.
    void build() const;

  private:
    friend struct physics_detail::Access;
    std::vector<glm::vec3> triangles_;
    mutable std::once_flag built_;
    std::unique_ptr<physics_detail::MeshTreeNative> native_;  // its tree set once, by build()
};

class MeshCollider : public Collider {
  public:
    // `triangles`: three vertices per triangle, local space.
    explicit MeshCollider(std::vector<glm::vec3> triangles = {}, bool isConvex = true);
    // The tree's exact triangles, not convex. Its search tree is used as
    // made while the object is unscaled; scaled, the step builds its own.
    explicit MeshCollider(std::shared_ptr<const MeshTree> tree);
    ColliderShape shape() const override { return ColliderShape::Mesh; }

    // Convex: the hull of the vertices, usable on any body. Not convex: the
    // exact triangles, for static colliders and kinematic bodies only (on a
    // dynamic body it falls back to the hull, with a warning).
    bool convex() const { return convex_; }
    void setConvex(bool convex);

    // Replaces the triangles, and the tree they came with.
    void setTriangles(std::vector<glm::vec3> triangles);
    const std::vector<glm::vec3>& triangles() const {
        return tree_ ? tree_->triangles() : triangles_;
    }
    const std::shared_ptr<const MeshTree>& tree() const { return tree_; }  // null: none
    std::uint64_t revision() const { return revision_; }                   // bumped by setTriangles

    // A ramp: a wedge filling the box `size` centred on the origin, its slope
    // rising from the bottom edge at -z to the top edge at +z.
    static std::vector<glm::vec3> wedge(const glm::vec3& size);

  private:
    bool convex_ = true;
    std::vector<glm::vec3> triangles_;  // unless tree_ holds them
    std::shared_ptr<const MeshTree> tree_;
    std::uint64_t revision_ = 0;
};

}  // namespace engine
