// Bullet shapes from collider settings, and the broadphase pair filter.

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine::physics_detail {

namespace {
constexpr float kMinExtent = 0.001f;  // m; Bullet misbehaves on zero-sized shapes
constexpr float kBoxMargin = 0.04f;   // Bullet's default collision margin

std::unique_ptr<btCollisionShape> makeBox(const glm::vec3& size) {
    const glm::vec3 half = glm::max(glm::abs(size) * 0.5f, glm::vec3(kMinExtent));
    auto box = std::make_unique<btBoxShape>(toBt(half));
    // The margin sits inside the box; keep it well inside thin ones.
    box->setMargin(std::min(kBoxMargin, 0.2f * std::min({half.x, half.y, half.z})));
    return box;
}

Shape makeMesh(const MeshCollider& mesh, const ShapeKey& key) {
    const std::vector<glm::vec3>& v = mesh.triangles();
    Shape out;
    if (key.convex) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const glm::vec3& p : v)
            hull->addPoint(toBt(p * key.dims), false);
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        // Face data gives flat, stable contacts on ramps.
        hull->initializePolyhedralFeatures();
        out.shape = std::move(hull);
        return out;
    }
    out.mesh = std::make_unique<btTriangleMesh>();
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        out.mesh->addTriangle(toBt(v[i] * key.dims), toBt(v[i + 1] * key.dims),
                              toBt(v[i + 2] * key.dims));
    out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true);
    return out;
}
}  // namespace

ShapeKey shapeKeyOf(const Collider& c, const glm::vec3& scale, bool forceConvex) {
    ShapeKey key;
    key.kind = c.shape();
    const glm::vec3 s = glm::abs(scale);
    switch (key.kind) {
        case ColliderShape::Box:
            key.dims = static_cast<const BoxCollider&>(c).size() * s;
            break;
        case ColliderShape::Sphere:
            key.dims.x = std::abs(static_cast<const SphereCollider&>(c).radius()) *
                         std::max({s.x, s.y, s.z});
            break;
        case ColliderShape::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(c);
            key.dims = scale;
            key.revision = mesh.revision();
            key.convex = mesh.convex() || forceConvex;
            break;
        }
    }
    return key;
}

ColliderParams paramsOf(const Collider& c) {
    ColliderParams p;
    p.kind = c.shape();
    switch (p.kind) {
        case ColliderShape::Box:
            p.dims = static_cast<const BoxCollider&>(c).size();
            break;
        case ColliderShape::Sphere:
            p.dims.x = static_cast<const SphereCollider&>(c).radius();
            break;
        case ColliderShape::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(c);
            p.revision = mesh.revision();
            p.convex = mesh.convex();
            break;
        }
    }
    p.center = c.center();
    p.friction = c.friction();
    p.bounciness = c.bounciness();
    p.trigger = c.isTrigger();
    return p;
}

Shape makeShape(const Collider& c, const ShapeKey& key) {
    Shape out;
    switch (key.kind) {
        case ColliderShape::Box:
            out.shape = makeBox(key.dims);
            break;
        case ColliderShape::Sphere:
            out.shape = std::make_unique<btSphereShape>(std::max(key.dims.x, kMinExtent));
            break;
        case ColliderShape::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(c);
            if (mesh.triangles().size() < 3)
                return out;
            out = makeMesh(mesh, key);
            break;
        }
    }
    return out;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto find = [this](btBroadphaseProxy* p) -> const ObjectTag* {
        auto it = tags->find(static_cast<const btCollisionObject*>(p->m_clientObject));
        return it == tags->end() ? nullptr : it->second;
    };
    const ObjectTag* a = find(p0);
    const ObjectTag* b = find(p1);
    if (!a || !b) {
        // Someone else's object: Bullet's own group and mask rule.
        return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
               (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    }
    if (a->bodyId != 0 && a->bodyId == b->bodyId)
        return false;
    if (a->dynamic || b->dynamic)
        return true;
    return (a->trigger || b->trigger) && (a->bodyId != 0 || b->bodyId != 0);
}

}  // namespace engine::physics_detail
