/*
 * Each setter here stores its value and, only if that value changed, asks the collider's world to
 * place it again. The world does that work at its next step, so several changes between steps cost
 * one placement. Until a world admits the collider, its link is null and the values simply wait in
 * the fields.
 */
#include "engine/physics/colliders.h"

#include "engine/physics/physics_internal.h"
#include "engine/physics/rigid_body.h"

namespace engine {

Collider::Collider() : native_(std::make_unique<physics_detail::ColliderNative>()) {
    // The derived part does not exist yet, so shape() must not be called from here.
    physics_detail::enlist(*this);
}

Collider::~Collider() {
    physics_detail::withdraw(*this);
}

void Collider::setEnabled(bool on) {
    Component::setEnabled(on);
    if (PhysicsWorld* w = native_->link.world)
        physics_detail::Access::impl(*w).markDirty(*this);
}

void Collider::settingsChanged() {
    if (PhysicsWorld* w = native_->link.world)
        physics_detail::Access::impl(*w).markDirty(*this);
}

void Collider::transformChanged() {
    // A move goes on its own list, apart from changed settings.
    if (PhysicsWorld* w = native_->link.world)
        physics_detail::Access::impl(*w).noteMoved(*this);
}

void Collider::setTrigger(bool trigger) {
    if (assignIfChanged(isTrigger_, trigger))
        settingsChanged();
}

void Collider::setCenter(const glm::vec3& offset) {
    if (assignIfChanged(center_, offset))
        settingsChanged();
}

void Collider::setFriction(float f) {
    if (assignIfChanged(friction_, f))
        settingsChanged();
}

void Collider::setBounciness(float b) {
    if (assignIfChanged(bounciness_, b))
        settingsChanged();
}

void BoxCollider::setSize(const glm::vec3& size) {
    if (assignIfChanged(size_, size))
        settingsChanged();
}

void SphereCollider::setRadius(float radius) {
    if (assignIfChanged(radius_, radius))
        settingsChanged();
}

RigidBody* Collider::attachedRigidbody() const {
    // Starts at the collider's own object, so a body there wins over one on a parent.
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (RigidBody* b = o->getComponent<RigidBody>())
            return b;
    return nullptr;
}

bool Collider::inSimulation() const {
    return native_->live;
}

MeshCollider::MeshCollider(std::vector<glm::vec3> triangles, bool isConvex) : convex_(isConvex) {
    setTriangles(std::move(triangles));
}

MeshCollider::MeshCollider(std::shared_ptr<const MeshTree> tree)
    : convex_(false), tree_(std::move(tree)) {
    ++revision_;
    settingsChanged();
}

void MeshCollider::setConvex(bool convex) {
    if (assignIfChanged(convex_, convex))
        settingsChanged();
}

void MeshCollider::setTriangles(std::vector<glm::vec3> triangles) {
    triangles_ = std::move(triangles);
    // triangles() prefers the tree, so keeping it would hide the new list.
    tree_.reset();
    // A mesh's ShapeKey holds scale, not vertices: without a new revision, new triangles at the
    // same scale would compare equal and the old shape would stay.
    ++revision_;
    settingsChanged();
}

std::vector<glm::vec3> MeshCollider::wedge(const glm::vec3& size) {
    // Size (2, 1, 4) gives h = (1, 0.5, 2): the slope climbs from y -0.5 at z -2 to y 0.5 at z 2.
    const glm::vec3 h = size * 0.5f;
    // Bottom corners a b (front, -z) c d (back, +z); top back edge e f.
    const glm::vec3 a{-h.x, -h.y, -h.z}, b{h.x, -h.y, -h.z};
    const glm::vec3 c{-h.x, -h.y, h.z}, d{h.x, -h.y, h.z};
    const glm::vec3 e{-h.x, h.y, h.z}, f{h.x, h.y, h.z};
    // Counter-clockwise seen from outside.
    return {a, b, d, a, d, c,  // bottom
            c, d, f, c, f, e,  // back
            a, e, f, a, f, b,  // slope
            a, c, e,           // left side
            b, f, d};          // right side
}

}  // namespace engine
