// Bullet shapes from collider settings, and the broadphase pair filter.

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"
#include "engine/side_by_side.h"

namespace engine::physics_detail {

namespace {
constexpr float kMinExtent = 0.001f;  // m; Bullet misbehaves on zero-sized shapes
constexpr float kBoxMargin = 0.04f;   // Bullet's default collision margin
constexpr std::size_t kTrianglesPerHelper = 400;
constexpr int kMaxTreeHelpers = 7;

std::unique_ptr<btCollisionShape> makeBox(const glm::vec3& size) {
    const glm::vec3 half = glm::max(glm::abs(size) * 0.5f, glm::vec3(kMinExtent));
    auto box = std::make_unique<btBoxShape>(toBt(half));
    // The margin sits inside the box; keep it well inside thin ones.
    box->setMargin(std::min(kBoxMargin, 0.2f * std::min({half.x, half.y, half.z})));
    return box;
}

// Three corners a triangle, scaled; a last incomplete triangle left out.
std::vector<btVector3> cornersOf(const std::vector<glm::vec3>& v, const glm::vec3& scale) {
    std::vector<btVector3> corners;
    corners.reserve(v.size() / 3 * 3);
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        for (std::size_t k = i; k < i + 3; ++k)
            corners.push_back(toBt(v[k] * scale));
    return corners;
}

// Gives `shape`, made on the tree's triangles, the tree, built if need be.
void takeTree(btBvhTriangleMeshShape& shape, const MeshTree& made) {
    made.build();
    shape.setOptimizedBvh(Access::of(made).tree.get());
}

Shape makeMesh(const MeshCollider& mesh, const ShapeKey& key, bool treeLater) {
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
    // A tree made for the very triangles unscaled is the one the step
    // would build for them.
    if (const std::shared_ptr<const MeshTree>& made = mesh.tree();
        made && key.dims == glm::vec3(1.0f) && Access::of(*made).mesh) {
        auto shape =
            std::make_unique<btBvhTriangleMeshShape>(Access::of(*made).mesh.get(), true, false);
        if (!treeLater)
            takeTree(*shape, *made);
        out.madeTree = made;
        out.shape = std::move(shape);
        return out;
    }
    out.mesh = std::make_unique<TriangleList>(cornersOf(v, key.dims));
    out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true, !treeLater);
    return out;
}
}  // namespace

TriangleList::TriangleList(std::vector<btVector3> corners) : vertices_(std::move(corners)) {
    indices_.resize(vertices_.size());
    for (std::size_t i = 0; i < indices_.size(); ++i)
        indices_[i] = static_cast<int>(i);
    btIndexedMesh part;
    part.m_numTriangles = triangles();
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices_.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(vertices_.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices_.data());
    part.m_vertexStride = sizeof(btVector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    addIndexedMesh(part, PHY_INTEGER);
    // The box Bullet's own search would find: each side at the corner
    // farthest out along it.
    if (vertices_.empty())
        return;
    btVector3 lo = vertices_.front(), hi = vertices_.front();
    for (const btVector3& p : vertices_) {
        lo.setMin(p);
        hi.setMax(p);
    }
    setPremadeAabb(lo, hi);
}

}  // namespace engine::physics_detail

namespace engine {

MeshTree::MeshTree(std::vector<glm::vec3> triangles)
    : triangles_(std::move(triangles)),
      native_(std::make_unique<physics_detail::MeshTreeNative>()) {
    if (triangles_.size() >= 3)
        native_->mesh = std::make_unique<physics_detail::TriangleList>(
            physics_detail::cornersOf(triangles_, glm::vec3(1.0f)));
}

void MeshTree::build() const {
    std::call_once(built_, [this] {
        physics_detail::TriangleList* mesh = native_->mesh.get();
        if (!mesh)
            return;
        // The bounds a shape of these triangles builds its tree in.
        const btBvhTriangleMeshShape bounds(mesh, true, false);
        native_->tree = std::make_unique<btOptimizedBvh>();
        native_->tree->build(mesh, true, bounds.getLocalAabbMin(), bounds.getLocalAabbMax());
    });
}

MeshTree::~MeshTree() = default;

}  // namespace engine

namespace engine::physics_detail {

void buildTrees(std::vector<PendingTree>& trees) {
    if (trees.empty())
        return;
    // The same shape may be asked for twice; it must be built once.
    std::sort(trees.begin(), trees.end(), [](const PendingTree& a, const PendingTree& b) {
        return a.triangles != b.triangles ? a.triangles > b.triangles : a.shape < b.shape;
    });
    trees.erase(
        std::unique(trees.begin(), trees.end(),
                    [](const PendingTree& a, const PendingTree& b) { return a.shape == b.shape; }),
        trees.end());
    std::size_t total = 0;
    for (const PendingTree& t : trees)
        total += static_cast<std::size_t>(t.triangles);
    // Largest first, taken in turn by whichever thread is free. A thread
    // pays for itself only on a few hundred triangles (a level's road is
    // some thousands).
    forEachSideBySide(trees.size(),
                      std::min(helperThreads(total, kTrianglesPerHelper, kMaxTreeHelpers),
                               static_cast<int>(trees.size()) - 1),
                      [&trees](std::size_t i) {
                          if (trees[i].made)
                              takeTree(*trees[i].shape, *trees[i].made);
                          else
                              trees[i].shape->buildOptimizedBvh();
                      });
    trees.clear();
}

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

Shape makeShape(const Collider& c, const ShapeKey& key, bool treeLater) {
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
            out = makeMesh(mesh, key, treeLater);
            break;
        }
    }
    return out;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto find = [](btBroadphaseProxy* p) {
        return carriedTag(static_cast<const btCollisionObject*>(p->m_clientObject));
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
