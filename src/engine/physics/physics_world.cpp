#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/physics/physics_internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::BodyNative;
using physics_detail::ChildKey;
using physics_detail::ColliderNative;
using physics_detail::ObjectTag;
using physics_detail::ShapeKey;
using physics_detail::toBt;
using physics_detail::toGlm;

namespace {

// Bullet's pools grow on demand; small ones keep creating an engine cheap.
constexpr int kPoolSize = 256;

// Collision groups only steer ray queries (pairs go through PairFilter):
// triggers leave out the default group so Bullet's own closest-hit rays,
// such as a raycast vehicle's wheels, pass through them.
constexpr int kAll = btBroadphaseProxy::AllFilter;
constexpr int kTriggerMask = kAll & ~btBroadphaseProxy::DefaultFilter;

// Where a collider's object sits, from one walk up its hierarchy.
struct Placement {
    bool active = true;
    RigidBody* body = nullptr;  // the nearest RigidBody, self included
    glm::mat4 world{1.0f};      // the object's world matrix
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};      // product of local scales to the root
    glm::mat4 belowBody{1.0f};  // the object in its body object's local space
    glm::quat rotationBelowBody{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 bodyScale{1.0f};  // the body object's own world scale
};

Placement place(const GameObject& object) {
    Placement p;
    // Most colliders of a scene sit in inactive levels: skip their matrices.
    if (!object.activeInHierarchy()) {
        p.active = false;
        return p;
    }
    bool found = false;
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (!o->activeSelf())
            p.active = false;
        if (!found) {
            if (RigidBody* b = o->getComponent<RigidBody>()) {
                found = true;
                p.body = b;
                p.belowBody = p.world;
                p.rotationBelowBody = p.rotation;
            }
        }
        const Transform& t = o->transform;
        p.world = t.localMatrix() * p.world;
        p.rotation = t.localRotation * p.rotation;
        p.scale *= t.localScale;
        if (found)
            p.bodyScale *= t.localScale;
    }
    return p;
}

int depthOf(const GameObject& o) {
    int d = 0;
    for (const GameObject* p = o.parent(); p; p = p->parent())
        ++d;
    return d;
}

// Bullet damps by (1 - d)^dt per step; this d gives 1 / (1 + drag * dt).
float bulletDamping(float drag, float dt) {
    if (drag <= 0.0f || dt <= 0.0f)
        return 0.0f;
    return 1.0f - std::pow(1.0f + drag * dt, -1.0f / dt);
}

template <class T>
void eraseValue(std::vector<T*>& list, T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Swap-remove from an admitted list, keeping slots right.
template <class T>
void unlist(std::vector<T*>& list, T& item) {
    const std::size_t slot = Access::of(item).link.slot;
    T* last = list.back();
    list[slot] = last;
    Access::of(*last).link.slot = slot;
    list.pop_back();
}

// Takes this world's components from the fresh list, in the order made.
template <class T>
void admit(PhysicsWorld::Impl& w, std::vector<T*>& waiting, std::vector<T*>& list) {
    std::erase_if(waiting, [&](T* c) {
        if (&c->gameObject().engine().physics() != &w.self)
            return false;
        auto& link = Access::of(*c).link;
        link.world = &w.self;
        link.id = w.nextId++;
        link.slot = list.size();
        list.push_back(c);
        return true;
    });
}

// Logs a collider's mesh problem once per revision of its triangles.
void reportMesh(const Collider& c, ColliderNative& n, const std::string& problem) {
    const auto& mesh = static_cast<const MeshCollider&>(c);
    if (n.reportedRevision == mesh.revision())
        return;
    n.reportedRevision = mesh.revision();
    logger().warning("MeshCollider on " + c.gameObject().name + ": " + problem);
}

}  // namespace

// ---- enlisting ---------------------------------------------------------------

namespace physics_detail {

Fresh& fresh() {
    // Never destroyed: components of a static engine may outlive statics.
    static Fresh* lists = new Fresh;
    return *lists;
}

void enlist(Collider& c) {
    fresh().colliders.push_back(&c);
}
void enlist(RigidBody& b) {
    fresh().bodies.push_back(&b);
}
void enlist(ConstantForce& f) {
    fresh().forces.push_back(&f);
}

void withdraw(Collider& c) {
    if (PhysicsWorld* w = Access::of(c).link.world)
        Access::impl(*w).forget(c);
    else
        eraseValue(fresh().colliders, &c);
}

void withdraw(RigidBody& b) {
    if (PhysicsWorld* w = Access::of(b).link.world)
        Access::impl(*w).forget(b);
    else
        eraseValue(fresh().bodies, &b);
}

void withdraw(ConstantForce& f) {
    if (PhysicsWorld* w = Access::of(f).link.world)
        Access::impl(*w).forget(f);
    else
        eraseValue(fresh().forces, &f);
}

}  // namespace physics_detail

// ---- the world -----------------------------------------------------------------

PhysicsWorld::Impl::Impl(PhysicsWorld& outer, Engine& owner) : self(outer), engine(owner) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kPoolSize;
    config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), config.get());
    world->setGravity(toBt(gravity));
    filter.tags = &tags;
    world->getPairCache()->setOverlapFilterCallback(&filter);
}

PhysicsWorld::Impl::~Impl() {
    // The engine destroys its objects first; unlink anything left anyway.
    while (!colliders.empty())
        forget(*colliders.back());
    while (!bodies.empty())
        forget(*bodies.back());
    while (!forces.empty())
        forget(*forces.back());
}

void PhysicsWorld::Impl::admitFresh() {
    physics_detail::Fresh& waiting = physics_detail::fresh();
    admit(*this, waiting.bodies, bodies);
    admit(*this, waiting.colliders, colliders);
    admit(*this, waiting.forces, forces);
}

// Component destructors land here: nothing of the hierarchy is touched, as
// the objects around may already be gone.
void PhysicsWorld::Impl::forget(Collider& c) {
    ColliderNative& n = Access::of(c);
    removeStandalone(c);
    detachFromCompound(c);
    purgePairs(n.link.id);
    unlist(colliders, c);
    n.link = {};
    n.live = false;
}

void PhysicsWorld::Impl::forget(RigidBody& b) {
    BodyNative& n = Access::of(b);
    if (n.inWorld)
        removeObject(*n.body);
    n.inWorld = false;
    for (auto& child : n.children)
        Access::of(*child.collider).compoundOwner = nullptr;
    unlist(bodies, b);
    n.link = {};
    n.live = false;
}

void PhysicsWorld::Impl::forget(ConstantForce& f) {
    unlist(forces, f);
    Access::of(f).link = {};
}

void PhysicsWorld::Impl::purgePairs(std::uint64_t id) {
    auto involves = [id](const physics_detail::PairRecord& p) {
        return p.idA == id || p.idB == id;
    };
    std::erase_if(current, involves);
    std::erase_if(previous, involves);
}

void PhysicsWorld::Impl::addObject(btRigidBody& o, const ObjectTag& tag, int group, int mask) {
    // The broadphase asks the filter about new pairs inside addRigidBody.
    tags[&o] = &tag;
    world->addRigidBody(&o, group, mask);
}

void PhysicsWorld::Impl::removeObject(btRigidBody& o) {
    world->removeRigidBody(&o);
    tags.erase(&o);
}

const ObjectTag* PhysicsWorld::Impl::tagOf(const btCollisionObject* o) const {
    auto it = tags.find(o);
    return it == tags.end() ? nullptr : it->second;
}

// ---- syncing the scene into Bullet ---------------------------------------------

void PhysicsWorld::Impl::syncScene() {
    admitFresh();
    // Bodies first: a collider takes part only with its body.
    for (RigidBody* b : bodies) {
        BodyNative& n = Access::of(*b);
        const GameObject& o = b->gameObject();
        n.live = b->enabled() && o.activeInHierarchy() && !o.pendingDestroy();
        n.wanted.clear();
    }
    for (Collider* c : colliders)
        syncCollider(*c);
    for (RigidBody* b : bodies)
        syncBody(*b);
}

void PhysicsWorld::Impl::syncCollider(Collider& c) {
    ColliderNative& n = Access::of(c);
    const GameObject& o = c.gameObject();
    const Placement p = place(o);
    BodyNative* body = p.body ? &Access::of(*p.body) : nullptr;

    bool live = p.active && c.enabled() && !o.pendingDestroy() && (!body || body->live);
    const bool inCompound = live && body && !c.isTrigger;
    const bool dynamicChild = inCompound && !p.body->isKinematic;
    if (live && c.shape() == ColliderShape::Mesh) {
        const auto& mesh = static_cast<const MeshCollider&>(c);
        if (mesh.triangles().size() < 3) {
            reportMesh(c, n, "no triangles; it is ignored");
            live = false;
        } else if (dynamicChild && !mesh.convex) {
            reportMesh(c, n, "a dynamic body needs a convex mesh; using its hull");
        }
    }

    if (n.compoundOwner && n.compoundOwner != (live && inCompound ? p.body : nullptr))
        detachFromCompound(c);
    n.live = live;
    if (!live) {
        removeStandalone(c);
        return;
    }
    if (inCompound) {
        removeStandalone(c);
        ChildKey key;
        key.colliderId = n.link.id;
        key.shape = physics_detail::shapeKeyOf(c, p.scale, dynamicChild);
        key.position = glm::vec3(glm::scale(glm::mat4(1.0f), p.bodyScale) * p.belowBody *
                                 glm::vec4(c.center, 1.0f));
        key.rotation = p.rotationBelowBody;
        key.friction = c.friction;
        key.bounciness = c.bounciness;
        body->wanted.push_back({&c, key});
        return;
    }
    syncStandalone(c, glm::vec3(p.world * glm::vec4(c.center, 1.0f)), p.rotation,
                   physics_detail::shapeKeyOf(c, p.scale, false), body ? body->link.id : 0);
}

void PhysicsWorld::Impl::syncStandalone(Collider& c, const glm::vec3& position,
                                        const glm::quat& rotation, const ShapeKey& key,
                                        std::uint64_t bodyId) {
    ColliderNative& n = Access::of(c);
    if (!n.object || !(key == n.builtKey)) {
        removeStandalone(c);
        physics_detail::Shape shape = physics_detail::makeShape(c, key);
        if (!n.object) {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.shape.get());
            n.object = std::make_unique<btRigidBody>(info);
        } else {
            n.object->setCollisionShape(shape.shape.get());
        }
        n.shape = std::move(shape);
        n.builtKey = key;
    }
    const ObjectTag tag{nullptr, &c, bodyId, false, c.isTrigger};
    if (!(tag == n.tag)) {
        removeStandalone(c);  // the pair filter sees tags only when objects join
        n.tag = tag;
    }

    btRigidBody& o = *n.object;
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                        (c.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    o.setFriction(c.friction);
    o.setRestitution(c.bounciness);
    if (!n.inWorld || position != n.pushedPosition || rotation != n.pushedRotation) {
        const btTransform t(toBt(rotation), toBt(position));
        o.setWorldTransform(t);
        o.setInterpolationWorldTransform(t);
        n.pushedPosition = position;
        n.pushedRotation = rotation;
        if (n.inWorld)
            world->updateSingleAabb(&o);
    }
    if (!n.inWorld) {
        addObject(o, n.tag,
                  c.isTrigger ? int(btBroadphaseProxy::SensorTrigger)
                              : int(btBroadphaseProxy::StaticFilter),
                  c.isTrigger ? kTriggerMask : kAll);
        // Bullet puts static objects to sleep, and two sleeping objects are
        // never tested; a trigger riding a kinematic body must stay awake.
        if (c.isTrigger)
            o.forceActivationState(DISABLE_DEACTIVATION);
        n.inWorld = true;
    }
}

void PhysicsWorld::Impl::removeStandalone(Collider& c) {
    ColliderNative& n = Access::of(c);
    if (!n.inWorld)
        return;
    removeObject(*n.object);
    n.inWorld = false;
}

void PhysicsWorld::Impl::detachFromCompound(Collider& c) {
    ColliderNative& n = Access::of(c);
    if (!n.compoundOwner)
        return;
    BodyNative& b = Access::of(*n.compoundOwner);
    n.compoundOwner = nullptr;
    auto it = std::find_if(b.children.begin(), b.children.end(),
                           [&](const physics_detail::BodyChild& ch) { return ch.collider == &c; });
    if (it == b.children.end())
        return;
    // Out of the world while the shape changes, so no collision algorithm
    // keeps the removed child.
    const bool wasIn = b.inWorld;
    if (wasIn)
        removeObject(*b.body);
    const auto index = static_cast<std::size_t>(it - b.children.begin());
    // Bullet moves the last child into the hole; mirror it.
    b.compound->removeChildShapeByIndex(static_cast<int>(index));
    std::swap(b.children[index], b.children.back());
    b.children.pop_back();
    b.compound->recalculateLocalAabb();
    b.massDirty = true;
    if (wasIn)
        addBody(b);
}

void PhysicsWorld::Impl::addBody(BodyNative& n) {
    addObject(*n.body, n.tag,
              n.tag.dynamic ? int(btBroadphaseProxy::DefaultFilter)
                            : int(btBroadphaseProxy::KinematicFilter),
              kAll);
    n.inWorld = true;
}

void PhysicsWorld::Impl::syncBody(RigidBody& b) {
    BodyNative& n = Access::of(b);
    btRigidBody& body = *n.body;
    if (!n.live) {
        if (n.inWorld) {
            removeObject(body);
            n.inWorld = false;
            // Back at rest when it returns.
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.clearForces();
        }
        n.poseKnown = false;
        return;
    }

    const bool same = n.children.size() == n.wanted.size() &&
                      std::equal(n.children.begin(), n.children.end(), n.wanted.begin(),
                                 [](const physics_detail::BodyChild& c, const BodyNative::Wish& w) {
                                     return c.key == w.key;
                                 });
    if (!same)
        rebuildCompound(b);
    const ObjectTag tag{&b, nullptr, n.link.id, !b.isKinematic, false};
    if (!(tag == n.tag)) {
        if (n.inWorld)
            removeObject(body);
        n.inWorld = false;
        n.tag = tag;
    }
    settleBody(b);

    // A transform set by hand since the last step moves the body there.
    const glm::vec3 position = b.transform().position();
    const glm::quat rotation = b.transform().rotation();
    const btTransform t(toBt(rotation), toBt(position));
    if (!n.inWorld || !n.poseKnown) {
        body.setWorldTransform(t);
        body.setInterpolationWorldTransform(t);
    } else if (position != n.lastPosition || rotation != n.lastRotation) {
        body.setWorldTransform(t);
        // Bullet derives a kinematic body's velocity from the last two poses.
        if (!b.isKinematic)
            body.setInterpolationWorldTransform(t);
    }
    n.lastPosition = position;
    n.lastRotation = rotation;
    n.poseKnown = true;

    if (!n.inWorld)
        addBody(n);
}

void PhysicsWorld::Impl::rebuildCompound(RigidBody& b) {
    BodyNative& n = Access::of(b);
    if (n.inWorld)
        removeObject(*n.body);
    n.inWorld = false;
    while (!n.children.empty()) {
        n.compound->removeChildShapeByIndex(static_cast<int>(n.children.size() - 1));
        Access::of(*n.children.back().collider).compoundOwner = nullptr;
        n.children.pop_back();
    }
    for (const BodyNative::Wish& w : n.wanted) {
        detachFromCompound(*w.collider);
        physics_detail::Shape shape = physics_detail::makeShape(*w.collider, w.key.shape);
        if (!shape.shape)
            continue;
        n.compound->addChildShape(btTransform(toBt(w.key.rotation), toBt(w.key.position)),
                                  shape.shape.get());
        n.children.push_back({w.collider, w.key, std::move(shape)});
        Access::of(*w.collider).compoundOwner = &b;
    }
    n.compound->recalculateLocalAabb();
    n.massDirty = true;
}

void PhysicsWorld::Impl::settleBody(RigidBody& b) {
    BodyNative& n = Access::of(b);
    btRigidBody& body = *n.body;
    const float mass = std::max(b.mass, physics_detail::kMinMass);
    if (n.massDirty || mass != n.settledMass || b.isKinematic != n.settledKinematic) {
        if (b.isKinematic) {
            body.setMassProps(0.0f, btVector3(0, 0, 0));
            // setMassProps(0) marks the body static; kinematic is not static.
            body.setCollisionFlags(
                (body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            btVector3 inertia(1, 1, 1);
            if (n.children.empty())
                inertia *= 0.1f * mass;  // a solid ball of radius 0.5 m
            else
                n.compound->calculateLocalInertia(mass, inertia);
            body.setCollisionFlags(
                body.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
            body.setMassProps(mass, inertia);
        }
        body.updateInertiaTensor();
        n.massDirty = false;
        n.settledMass = mass;
        n.settledKinematic = b.isKinematic;
    }
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(b.useGravity && !b.isKinematic ? toBt(gravity) : btVector3(0, 0, 0));
    body.setDamping(bulletDamping(b.drag, dt), bulletDamping(b.angularDrag, dt));
    // Bullet keeps one material per object: the first collider's.
    if (!n.children.empty()) {
        body.setFriction(n.children.front().key.friction);
        body.setRestitution(n.children.front().key.bounciness);
    }
}

void PhysicsWorld::Impl::applyConstantForces() {
    for (ConstantForce* f : forces) {
        const GameObject& o = f->gameObject();
        if (!f->enabled() || !o.activeInHierarchy() || o.pendingDestroy())
            continue;
        RigidBody* b = o.getComponent<RigidBody>();
        if (!b || b->isKinematic || !Access::of(*b).inWorld)
            continue;
        const glm::vec3 total = f->force + b->transform().rotation() * f->relativeForce;
        Access::of(*b).body->applyCentralForce(toBt(total));
    }
}

void PhysicsWorld::Impl::writeBack() {
    // Parents before children, so each child lands relative to its parent's
    // new pose.
    std::vector<std::pair<int, RigidBody*>> moved;
    for (RigidBody* b : bodies)
        if (Access::of(*b).inWorld && !b->isKinematic)
            moved.emplace_back(depthOf(b->gameObject()), b);
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [depth, b] : moved) {
        const btTransform& t = Access::of(*b).body->getWorldTransform();
        b->transform().setPosition(toGlm(t.getOrigin()));
        b->transform().setRotation(toGlm(t.getRotation()));
    }
    for (auto& [depth, b] : moved) {
        BodyNative& n = Access::of(*b);
        n.lastPosition = b->transform().position();
        n.lastRotation = b->transform().rotation();
    }
}

// ---- PhysicsWorld ----------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>(*this, engine)) {}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step(float dt) {
    Impl& w = *impl_;
    w.dt = dt;
    w.syncScene();
    w.applyConstantForces();
    w.world->stepSimulation(dt, 0);  // 0 sub-steps: exactly one step of dt
    ++w.steps;
    w.writeBack();
    w.collectPairs();
}

void PhysicsWorld::dispatchTriggers() {
    impl_->dispatch();
}

glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::setGravity(const glm::vec3& g) {
    impl_->gravity = g;
    impl_->world->setGravity(toBt(g));
}

std::uint64_t PhysicsWorld::stepCount() const {
    return impl_->steps;
}

btDiscreteDynamicsWorld& PhysicsWorld::native() {
    return *impl_->world;
}

}  // namespace engine
