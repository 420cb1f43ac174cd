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
using physics_detail::ChainLink;
using physics_detail::ChildKey;
using physics_detail::ColliderNative;
using physics_detail::kNoSlot;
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

// The still objects' tree is built top-down to groups of this many leaves.
constexpr int kBottomUpLeaves = 8;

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

// Also records the transforms it read in `chain`, and where the body's
// object sits in it.
Placement place(const GameObject& object, std::vector<ChainLink>& chain, std::size_t& bodyLink) {
    Placement p;
    chain.clear();
    bodyLink = 0;
    if (!object.activeInHierarchy()) {
        p.active = false;
        return p;
    }
    bool found = false;
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (!found) {
            if (RigidBody* b = o->getComponent<RigidBody>()) {
                found = true;
                p.body = b;
                p.belowBody = p.world;
                p.rotationBelowBody = p.rotation;
                bodyLink = chain.size();
            }
        }
        const Transform& t = o->transform;
        chain.push_back({&t, t.localPosition(), t.localRotation(), t.localScale()});
        p.world = t.localMatrix() * p.world;
        p.rotation = t.localRotation() * p.rotation;
        p.scale *= t.localScale();
        if (found)
            p.bodyScale *= t.localScale();
    }
    if (!found)
        bodyLink = chain.size();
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

// The lists of what takes part, swap-removed like the admitted ones.
template <class T>
void joinLive(std::vector<T*>& list, T& item) {
    auto& n = Access::of(item);
    if (n.liveSlot != kNoSlot)
        return;
    n.liveSlot = list.size();
    list.push_back(&item);
}

template <class T>
void leaveLive(std::vector<T*>& list, T& item) {
    auto& n = Access::of(item);
    if (n.liveSlot == kNoSlot)
        return;
    T* last = list.back();
    list[n.liveSlot] = last;
    Access::of(*last).liveSlot = n.liveSlot;
    list.pop_back();
    n.liveSlot = kNoSlot;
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
        w.markDirty(*c);
        return true;
    });
}

// Whether Bullet must test a trigger pair again: not while a trigger that
// has not moved since the last step meets a sleeping body (a held crate, a
// parked lift), which has not moved either. Their overlap stands as last
// found; the pair keeps its place among Bullet's pairs and manifolds, so the
// simulation runs exactly as if it had been tested.
bool stillTriggerPair(const btCollisionObject& a, const btCollisionObject& b, int stamp) {
    auto still = [stamp](const btCollisionObject& trigger, const btCollisionObject& other) {
        return !trigger.hasContactResponse() && trigger.isStaticObject() &&
               trigger.getUserIndex2() != stamp && !other.isActive();
    };
    return still(a, b) || still(b, a);
}

bool identityPlacement(const ChildKey& k) {
    return k.position == glm::vec3(0.0f) && k.rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Wakes the dynamic bodies whose bounds meet [lo, hi].
struct WakeCallback : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (btRigidBody* b = btRigidBody::upcast(o); b && !b->isStaticOrKinematicObject())
            b->activate(true);
        return true;
    }
};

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

// Asked for every overlapping pair in every step. Bullet's own test, in
// line (its release build has nothing more): a pair where neither side is
// awake, or where either side refuses the other, is not tested.
bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!a->isActive() && !b->isActive())
        return false;
    if (!a->checkCollideWith(b) || !b->checkCollideWith(a))
        return false;
    if (stillTriggerPair(*a, *b, stepStamp(*steps)))
        return false;
    if (!a->hasContactResponse() || !b->hasContactResponse())
        ++triggerContactChanges;
    return true;
}

btPersistentManifold* Dispatcher::getNewManifold(const btCollisionObject* a,
                                                 const btCollisionObject* b) {
    ++triggerContactChanges;
    return btCollisionDispatcher::getNewManifold(a, b);
}

void Dispatcher::releaseManifold(btPersistentManifold* manifold) {
    ++triggerContactChanges;
    btCollisionDispatcher::releaseManifold(manifold);
}

void Dispatcher::clearManifold(btPersistentManifold* manifold) {
    ++triggerContactChanges;
    btCollisionDispatcher::clearManifold(manifold);
}

// As Bullet's own: the near callback for each pair in the list's order, but
// a pair where neither side is awake, which needsCollision would turn away
// before anything else is done, is passed over here. Nothing in a pair's
// test adds or removes pairs. With the pairs kept in a fixed order on
// request, Bullet's own walk runs.
void Dispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs,
                                           const btDispatcherInfo& info, btDispatcher* dispatcher) {
    if (info.m_deterministicOverlappingPairs || pairs->hasDeferredRemoval()) {
        btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
        return;
    }
    btNearCallback near = getNearCallback();
    btBroadphasePairArray& list = pairs->getOverlappingPairArray();
    for (int i = 0; i < list.size(); ++i) {
        btBroadphasePair& pair = list[i];
        const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!a->isActive() && !b->isActive())
            continue;
        near(pair, *this, info);
    }
}

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                             btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    if (m_ownsIslandManager) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
    }
    islands_.world = this;
    m_islandManager = &islands_;
    m_ownsIslandManager = false;
}

DynamicsWorld::~DynamicsWorld() = default;

void DynamicsWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    ++membership_;
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* o) {
    ++membership_;
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

void DynamicsWorld::addRigidBody(btRigidBody* body) {
    ++membership_;
    btDiscreteDynamicsWorld::addRigidBody(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    ++membership_;
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
    ++membership_;
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void DynamicsWorld::keepAwake(btCollisionObject* o) {
    ++membership_;
    awakeStatics_.push_back(o);
}

void DynamicsWorld::forgetAwake(btCollisionObject* o) {
    ++membership_;
    eraseValue(awakeStatics_, o);
}

namespace {
void sortByWorldIndex(std::vector<btCollisionObject*>& objects) {
    std::sort(objects.begin(), objects.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) {
                  return a->getWorldArrayIndex() < b->getWorldArrayIndex();
              });
}
}  // namespace

// Sorted again only after the world's objects changed, not in every step.
const std::vector<btCollisionObject*>& DynamicsWorld::movingInOrder() {
    if (movingFor_ != membership_) {
        moving_.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            moving_.push_back(m_nonStaticRigidBodies[i]);
        sortByWorldIndex(moving_);
        movingFor_ = membership_;
    }
    return moving_;
}

std::vector<DynamicsWorld::Update>& DynamicsWorld::updateOrder() {
    if (updatesFor_ != membership_) {
        std::vector<btCollisionObject*> objects = movingInOrder();
        objects.insert(objects.end(), awakeStatics_.begin(), awakeStatics_.end());
        sortByWorldIndex(objects);
        updates_.assign(objects.size(), Update());
        for (std::size_t i = 0; i < objects.size(); ++i)
            updates_[i].object = objects[i];
        updatesFor_ = membership_;
    }
    return updates_;
}

void IslandManager::markStatic(btCollisionObject& o) {
    o.setIslandTag(-1);
    o.setCompanionId(-2);
    o.setHitFraction(btScalar(1));
}

// As Bullet numbers them: the dynamic bodies in the world's order.
void IslandManager::updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) {
    if (!world->allOurs()) {
        btSimulationIslandManager::updateActivationState(colWorld, dispatcher);
        return;
    }
    int index = 0;
    for (btCollisionObject* o : world->movingInOrder()) {
        if (!o->isStaticOrKinematicObject())
            o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(btScalar(1));
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
}

void IslandManager::storeIslandActivationState(btCollisionWorld* colWorld) {
    if (!world->allOurs()) {
        btSimulationIslandManager::storeIslandActivationState(colWorld);
        return;
    }
    int index = 0;
    for (btCollisionObject* o : world->movingInOrder()) {
        if (!o->isStaticOrKinematicObject()) {
            o->setIslandTag(getUnionFind().find(index));
            getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
            o->setCompanionId(-1);
            ++index;
        } else {
            markStatic(*o);
        }
    }
}

// Only a kinematic body has a kinematic state, and every one is among the
// non-static bodies: the engine sets a body's kind before it joins the world.
void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    if (!allOurs()) {
        btDiscreteDynamicsWorld::saveKinematicState(timeStep);
        return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

// Bullet damps and moves every dynamic body here, asleep or not; a sleeping
// body stands still (Bullet zeroes its velocities as it falls asleep), so
// damping leaves it as it is and the pose predicted for it is never read: a
// body it wakes this step is moved from its pose as it stands, and one woken
// before the step is awake here. Only a sleeping body with a velocity left
// on it is walked as Bullet walks it.
void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject())
            continue;
        if (!body->isActive() && body->getLinearVelocity().isZero() &&
            body->getAngularVelocity().isZero())
            continue;
        body->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
}

namespace {
// What the broadphase's setAabb does with the bounds a proxy of its moving
// set already has, when its tree's leaf holds them: the tree is left as it
// is, no pairs are looked for, and the proxy is counted as updated and
// relinked at the head of the current stage's list (so it is not moved to
// the still set). Answers false, doing nothing, for any other proxy.
bool keepStill(btDbvtBroadphase& bp, btDbvtProxy& proxy) {
    if (proxy.stage == btDbvtBroadphase::STAGECOUNT || !proxy.leaf)
        return false;
    const btDbvtVolume bounds = btDbvtVolume::FromMM(proxy.m_aabbMin, proxy.m_aabbMax);
    if (!Intersect(proxy.leaf->volume, bounds) || !proxy.leaf->volume.Contain(bounds))
        return false;
    ++bp.m_updates_call;
    btDbvtProxy*& from = bp.m_stageRoots[proxy.stage];
    if (proxy.links[0])
        proxy.links[0]->links[1] = proxy.links[1];
    else
        from = proxy.links[1];
    if (proxy.links[1])
        proxy.links[1]->links[0] = proxy.links[0];
    btDbvtProxy*& to = bp.m_stageRoots[bp.m_stageCurrent];
    proxy.links[0] = nullptr;
    proxy.links[1] = to;
    if (to)
        to->links[0] = &proxy;
    to = &proxy;
    proxy.stage = bp.m_stageCurrent;
    return true;
}
}  // namespace

// The objects that can be awake, in the world's own order, as Bullet's walk
// takes them: the broadphase sees the same updates in the same order.
void DynamicsWorld::updateAabbs() {
    if (!allOurs() || getForceUpdateAllAabbs()) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    for (Update& u : updateOrder()) {
        btCollisionObject* o = u.object;
        if (!o->isActive())
            continue;
        // Bullet hands a static object's bounds to the broadphase in every
        // step it is awake, worked out from its shape and pose; a trigger
        // that has neither moved nor changed shape since gets the bounds it
        // was given last, which the broadphase keeps.
        if (o->isStaticObject() && u.boundsKnown && u.shape == o->getCollisionShape() &&
            u.at == o->getWorldTransform() && u.threshold == gContactBreakingThreshold) {
            btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            const btVector3 lo = proxy->m_aabbMin, hi = proxy->m_aabbMax;
            if (!dbvt || !keepStill(*dbvt, *static_cast<btDbvtProxy*>(proxy)))
                getBroadphase()->setAabb(proxy, lo, hi, getDispatcher());
            continue;
        }
        updateSingleAabb(o);
        if (o->isStaticObject()) {
            u.boundsKnown = true;
            u.shape = o->getCollisionShape();
            u.at = o->getWorldTransform();
            u.threshold = gContactBreakingThreshold;
        }
    }
}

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
    dispatcher = std::make_unique<physics_detail::Dispatcher>(config.get());
    dispatcher->steps = &steps;
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<physics_detail::DynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                            solver.get(), config.get());
    world->tags = &tags;
    world->dbvt = broadphase.get();
    world->setGravity(toBt(gravity));
    world->getPairCache()->setOverlapFilterCallback(&filter);
    // Static colliders update their bounds when they move (syncStandalone).
    world->setForceUpdateAllAabbs(false);
    // Bullet keeps the resting time as one setting for the whole process.
    gDeactivationTime = physics_detail::kSleepAfter;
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
    attach(c, nullptr);
    purgePairs(n.link.id);
    unlist(colliders, c);
    leaveLive(liveColliders, c);
    if (n.dirty)
        eraseValue(dirtyColliders, &c);
    if (n.moved)
        eraseValue(movedColliders, &c);
    n.dirty = false;
    n.moved = false;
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
    // Its colliders find their new place (static, or another body) next step.
    for (Collider* c : n.attached) {
        Access::of(*c).body = nullptr;
        Access::of(*c).member = false;
        markDirty(*c);
    }
    n.attached.clear();
    unlist(bodies, b);
    leaveLive(liveBodies, b);
    if (n.dirty)
        eraseValue(dirtyBodies, &b);
    n.dirty = false;
    n.link = {};
    n.live = false;
}

void PhysicsWorld::Impl::forget(ConstantForce& f) {
    auto& n = Access::of(f);
    unlist(forces, f);
    leaveLive(liveForces, f);
    if (n.dirty)
        eraseValue(dirtyForces, &f);
    n.dirty = false;
    n.link = {};
}

// ---- change tracking -------------------------------------------------------------

void PhysicsWorld::Impl::markDirty(Collider& c) {
    ColliderNative& n = Access::of(c);
    if (n.dirty || n.link.world != &self)
        return;
    n.dirty = true;
    dirtyColliders.push_back(&c);
}

void PhysicsWorld::Impl::markDirty(RigidBody& b) {
    BodyNative& n = Access::of(b);
    if (n.dirty || n.link.world != &self)
        return;
    n.dirty = true;
    dirtyBodies.push_back(&b);
}

// Transform changes: a live collider is looked at in the next step; one out
// of the simulation is placed afresh when it joins.
void PhysicsWorld::Impl::noteMoved(Collider& c) {
    ColliderNative& n = Access::of(c);
    if (n.moved || !n.live || n.link.world != &self)
        return;
    n.moved = true;
    movedColliders.push_back(&c);
}

void PhysicsWorld::Impl::noteMoved(RigidBody& b) {
    Access::of(b).moved = true;
}

void PhysicsWorld::Impl::markDirty(ConstantForce& f) {
    auto& n = Access::of(f);
    if (n.dirty || n.link.world != &self)
        return;
    n.dirty = true;
    dirtyForces.push_back(&f);
}

void PhysicsWorld::Impl::markSubtree(GameObject& root) {
    for (const auto& component : root.components()) {
        Component* k = component.get();
        if (auto* c = dynamic_cast<Collider*>(k))
            markDirty(*c);
        else if (auto* b = dynamic_cast<RigidBody*>(k))
            markDirty(*b);
        else if (auto* f = dynamic_cast<ConstantForce*>(k))
            markDirty(*f);
    }
    for (GameObject* child : root.children())
        markSubtree(*child);
}

// Moves a collider to another body's attached list (or to none).
void PhysicsWorld::Impl::attach(Collider& c, RigidBody* body) {
    ColliderNative& n = Access::of(c);
    if (n.body == body)
        return;
    if (n.body) {
        BodyNative& old = Access::of(*n.body);
        Collider* last = old.attached.back();
        old.attached[n.attachedSlot] = last;
        Access::of(*last).attachedSlot = n.attachedSlot;
        old.attached.pop_back();
        old.membersChanged = true;
    }
    n.body = body;
    n.member = false;
    if (body) {
        BodyNative& b = Access::of(*body);
        n.attachedSlot = b.attached.size();
        b.attached.push_back(&c);
        b.membersChanged = true;
    }
}

// Bodies first (a collider takes part only with its body), then colliders,
// then forces.
void PhysicsWorld::Impl::processDirty() {
    for (std::size_t i = 0; i < dirtyBodies.size(); ++i) {
        RigidBody& b = *dirtyBodies[i];
        BodyNative& n = Access::of(b);
        n.dirty = false;
        n.moved = true;  // its parent may have changed
        const GameObject& o = b.gameObject();
        const bool live = b.enabled() && o.activeInHierarchy() && !o.pendingDestroy();
        if (live != n.live)
            for (Collider* c : n.attached)
                markDirty(*c);
        n.live = live;
        if (live) {
            joinLive(liveBodies, b);
            continue;
        }
        leaveLive(liveBodies, b);
        if (n.inWorld) {
            removeObject(*n.body);
            n.inWorld = false;
            // Back at rest when it returns.
            n.body->setLinearVelocity(btVector3(0, 0, 0));
            n.body->setAngularVelocity(btVector3(0, 0, 0));
            n.body->clearForces();
        }
        n.poseKnown = false;
    }
    dirtyBodies.clear();
    for (std::size_t i = 0; i < dirtyColliders.size(); ++i) {
        Collider& c = *dirtyColliders[i];
        Access::of(c).dirty = false;
        syncCollider(c);
    }
    dirtyColliders.clear();
    for (ConstantForce* f : dirtyForces) {
        Access::of(*f).dirty = false;
        const GameObject& o = f->gameObject();
        if (f->enabled() && o.activeInHierarchy() && !o.pendingDestroy())
            joinLive(liveForces, *f);
        else
            leaveLive(liveForces, *f);
    }
    dirtyForces.clear();
}

// Whether a live collider must be placed again: a transform on its chain or
// one of its settings changed. A solid child of a body moves with the body,
// so the body's own pose (and what is above it) matters only by its scale.
bool PhysicsWorld::Impl::changed(const Collider& c) const {
    const ColliderNative& n = Access::of(c);
    if (!c.enabled())
        return true;
    const std::size_t count = n.chain.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ChainLink& l = n.chain[i];
        const Transform& t = *l.transform;
        if (t.localScale() != l.scale)
            return true;
        if (n.member && i >= n.bodyLink)
            continue;
        if (t.localPosition() != l.position || t.localRotation() != l.rotation)
            return true;
    }
    return !(physics_detail::paramsOf(c) == n.params);
}

void PhysicsWorld::Impl::wakeAround(const btCollisionObject& o, const btVector3& oldLo,
                                    const btVector3& oldHi) {
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    lo.setMin(oldLo);
    hi.setMax(oldHi);
    WakeCallback wake;
    broadphase->aabbTest(lo, hi, wake);
}

void PhysicsWorld::Impl::purgePairs(std::uint64_t id) {
    auto involves = [id](const physics_detail::PairRecord& p) {
        return p.idA == id || p.idB == id;
    };
    std::erase_if(current, involves);
    std::erase_if(previous, involves);
    std::erase_if(waiting, involves);
}

void PhysicsWorld::Impl::addObject(btRigidBody& o, const ObjectTag& tag, int group, int mask) {
    // The broadphase asks the filter about new pairs inside addRigidBody.
    tags[&o] = &tag;
    physics_detail::carryTag(o, &tag);
    world->addRigidBody(&o, group, mask);
    if (o.isStaticObject())
        physics_detail::IslandManager::markStatic(o);
    if (o.isStaticObject() && !tag.trigger)
        joinedStatics.push_back(&o);
    if (tag.trigger)
        world->keepAwake(&o);
}

void PhysicsWorld::Impl::removeObject(btRigidBody& o) {
    if (!joinedStatics.empty())
        eraseValue(joinedStatics, &o);
    world->removeRigidBody(&o);
    if (const ObjectTag* tag = tagOf(&o); tag && tag->trigger)
        world->forgetAwake(&o);
    tags.erase(&o);
    physics_detail::carryTag(o, nullptr);
}

const ObjectTag* PhysicsWorld::Impl::tagOf(const btCollisionObject* o) const {
    return physics_detail::carriedTag(o);
}

// ---- syncing the scene into Bullet ---------------------------------------------

void PhysicsWorld::Impl::syncScene() {
    admitFresh();
    processDirty();
    // Only what moved is looked at, in the order of the live list, so that
    // Bullet sees the same moves in the same order whatever else the scene
    // holds.
    std::sort(movedColliders.begin(), movedColliders.end(), [](Collider* a, Collider* b) {
        return Access::of(*a).liveSlot < Access::of(*b).liveSlot;
    });
    for (Collider* c : movedColliders) {
        ColliderNative& n = Access::of(*c);
        n.moved = false;
        if (n.live && changed(*c))
            syncCollider(*c);
    }
    movedColliders.clear();
    // A level's road joins as a few dozen meshes at once.
    physics_detail::buildTrees(pendingTrees);
    for (RigidBody* b : liveBodies)
        syncBody(*b);
}

void PhysicsWorld::Impl::syncCollider(Collider& c) {
    ColliderNative& n = Access::of(c);
    const GameObject& o = c.gameObject();
    const Placement p = place(o, n.chain, n.bodyLink);
    // An inactive collider keeps the body it had: it is looked at again
    // once it becomes active.
    if (p.active)
        attach(c, p.body);
    BodyNative* body = p.body ? &Access::of(*p.body) : nullptr;

    bool live = p.active && c.enabled() && !o.pendingDestroy() && (!body || body->live);
    const bool inCompound = live && body && !c.isTrigger();
    const bool dynamicChild = inCompound && !p.body->isKinematic;
    if (live && c.shape() == ColliderShape::Mesh) {
        const auto& mesh = static_cast<const MeshCollider&>(c);
        if (mesh.triangles().size() < 3) {
            reportMesh(c, n, "no triangles; it is ignored");
            live = false;
        } else if (dynamicChild && !mesh.convex()) {
            reportMesh(c, n, "a dynamic body needs a convex mesh; using its hull");
        }
    }
    n.params = physics_detail::paramsOf(c);

    const bool wasMember = n.member;
    n.member = live && inCompound;
    if (n.compoundOwner && n.compoundOwner != (n.member ? p.body : nullptr))
        detachFromCompound(c);
    if (wasMember != n.member && n.body)
        Access::of(*n.body).membersChanged = true;
    n.live = live;
    if (!live) {
        leaveLive(liveColliders, c);
        removeStandalone(c);
        return;
    }
    joinLive(liveColliders, c);
    if (n.member) {
        removeStandalone(c);
        ChildKey key;
        key.colliderId = n.link.id;
        key.shape = physics_detail::shapeKeyOf(c, p.scale, dynamicChild);
        key.position = glm::vec3(glm::scale(glm::mat4(1.0f), p.bodyScale) * p.belowBody *
                                 glm::vec4(c.center(), 1.0f));
        key.rotation = p.rotationBelowBody;
        key.friction = c.friction();
        key.bounciness = c.bounciness();
        if (!(key == n.childKey))
            body->membersChanged = true;
        n.childKey = key;
        return;
    }
    syncStandalone(c, glm::vec3(p.world * glm::vec4(c.center(), 1.0f)), p.rotation,
                   physics_detail::shapeKeyOf(c, p.scale, false), body ? body->link.id : 0);
}

void PhysicsWorld::Impl::syncStandalone(Collider& c, const glm::vec3& position,
                                        const glm::quat& rotation, const ShapeKey& key,
                                        std::uint64_t bodyId) {
    ColliderNative& n = Access::of(c);
    if (!n.object || !(key == n.builtKey)) {
        removeStandalone(c);
        physics_detail::Shape shape = physics_detail::makeShape(c, key, true);
        if (shape.mesh)
            pendingTrees.push_back(
                {static_cast<btBvhTriangleMeshShape*>(shape.shape.get()), shape.mesh->triangles()});
        else if (shape.madeTree)
            pendingTrees.push_back({static_cast<btBvhTriangleMeshShape*>(shape.shape.get()),
                                    static_cast<int>(shape.madeTree->triangles().size() / 3),
                                    shape.madeTree.get()});
        if (!n.object) {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.shape.get());
            n.object = std::make_unique<btRigidBody>(info);
        } else {
            n.object->setCollisionShape(shape.shape.get());
        }
        if (n.shape.mesh || n.shape.madeTree)  // the shape it replaces goes now
            std::erase_if(pendingTrees,
                          [old = n.shape.shape.get()](const auto& t) { return t.shape == old; });
        n.shape = std::move(shape);
        n.builtKey = key;
    }
    const ObjectTag tag{nullptr, &c, bodyId, false, c.isTrigger()};
    if (!(tag == n.tag)) {
        removeStandalone(c);  // the pair filter sees tags only when objects join
        n.tag = tag;
    }

    btRigidBody& o = *n.object;
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                        (c.isTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    o.setFriction(c.friction());
    o.setRestitution(c.bounciness());
    if (!n.inWorld || position != n.pushedPosition || rotation != n.pushedRotation) {
        const btTransform t(toBt(rotation), toBt(position));
        btVector3 oldLo, oldHi;
        if (n.inWorld)
            o.getCollisionShape()->getAabb(o.getWorldTransform(), oldLo, oldHi);
        o.setWorldTransform(t);
        o.setInterpolationWorldTransform(t);
        n.pushedPosition = position;
        n.pushedRotation = rotation;
        if (n.inWorld) {
            world->updateSingleAabb(&o);
            // Bodies resting on a moving door or lift wake with it.
            if (c.isTrigger())
                wakeTrigger(c);
            else
                wakeAround(o, oldLo, oldHi);
        }
    }
    if (!n.inWorld) {
        addObject(o, n.tag,
                  c.isTrigger() ? int(btBroadphaseProxy::SensorTrigger)
                                : int(btBroadphaseProxy::StaticFilter),
                  c.isTrigger() ? kTriggerMask : kAll);
        n.inWorld = true;
        // Bullet puts static objects to sleep, and two sleeping objects are
        // never tested; a trigger riding a kinematic body must stay awake.
        if (c.isTrigger()) {
            o.forceActivationState(DISABLE_DEACTIVATION);
            wakeTrigger(c);
        } else {
            wakeAround(o, toBt(position), toBt(position));
        }
    }
}

// The dispatcher tests a trigger against a sleeping body only in a step in
// which the trigger joined or moved.
void PhysicsWorld::Impl::wakeTrigger(Collider& c) {
    Access::of(c).object->setUserIndex2(physics_detail::stepStamp(steps));
}

void PhysicsWorld::Impl::removeStandalone(Collider& c) {
    ColliderNative& n = Access::of(c);
    if (!n.inWorld)
        return;
    // What rested on it falls.
    if (!n.tag.trigger) {
        btVector3 lo, hi;
        n.object->getCollisionShape()->getAabb(n.object->getWorldTransform(), lo, hi);
        wakeAround(*n.object, lo, hi);
    }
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
    useShape(b);
    b.massDirty = true;
    b.membersChanged = true;
    if (wasIn)
        addBody(b);
}

void PhysicsWorld::Impl::addBody(BodyNative& n) {
    addObject(*n.body, n.tag,
              n.tag.dynamic ? int(btBroadphaseProxy::DefaultFilter)
                            : int(btBroadphaseProxy::KinematicFilter),
              kAll);
    n.inWorld = true;
    n.body->activate(true);
}

void PhysicsWorld::Impl::syncBody(RigidBody& b) {
    BodyNative& n = Access::of(b);
    btRigidBody& body = *n.body;
    if (n.membersChanged) {
        n.membersChanged = false;
        n.wanted.clear();
        for (Collider* c : n.attached) {
            const ColliderNative& cn = Access::of(*c);
            if (cn.live && cn.member)
                n.wanted.push_back({c, cn.childKey});
        }
        // In the order the colliders were made, as Bullet's first child
        // gives the body its material.
        std::sort(n.wanted.begin(), n.wanted.end(),
                  [](const auto& x, const auto& y) { return x.key.colliderId < y.key.colliderId; });
        const bool same = n.children.size() == n.wanted.size() &&
                          std::equal(n.children.begin(), n.children.end(), n.wanted.begin(),
                                     [](const physics_detail::BodyChild& c,
                                        const BodyNative::Wish& w) { return c.key == w.key; });
        if (!same)
            rebuildCompound(b);
    }
    const ObjectTag tag{&b, nullptr, n.link.id, !b.isKinematic, false};
    if (!(tag == n.tag)) {
        if (n.inWorld)
            removeObject(body);
        n.inWorld = false;
        n.tag = tag;
    }
    settleBody(b);

    // A transform set by hand since the last step moves the body there. The
    // world pose is read again only when a transform on the way to the root
    // changed: a sleeping or parked body in the world costs a flag.
    if (n.inWorld && n.poseKnown && !n.moved)
        return;
    const bool same = n.poseKnown && !n.moved;
    const glm::vec3 position = same ? n.lastPosition : b.transform().position();
    const glm::quat rotation = same ? n.lastRotation : b.transform().rotation();
    const btTransform t(toBt(rotation), toBt(position));
    if (!n.inWorld || !n.poseKnown) {
        body.setWorldTransform(t);
        body.setInterpolationWorldTransform(t);
    } else if (position != n.lastPosition || rotation != n.lastRotation) {
        body.setWorldTransform(t);
        // Bullet derives a kinematic body's velocity from the last two poses.
        if (!b.isKinematic)
            body.setInterpolationWorldTransform(t);
        body.activate(true);
    }
    n.lastPosition = position;
    n.lastRotation = rotation;
    n.poseKnown = true;
    n.moved = false;

    if (!n.inWorld)
        addBody(n);
}

// A body of one child placed at its origin is that child's plain shape;
// otherwise the compound of all of them.
void PhysicsWorld::Impl::useShape(BodyNative& n) {
    btCollisionShape* shape = n.compound.get();
    if (n.children.size() == 1 && identityPlacement(n.children.front().key))
        shape = n.children.front().shape.shape.get();
    n.plain = shape == n.compound.get() ? nullptr : shape;
    if (n.body->getCollisionShape() != shape)
        n.body->setCollisionShape(shape);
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
        physics_detail::Shape shape = physics_detail::makeShape(*w.collider, w.key.shape);
        if (!shape.shape)
            continue;
        n.compound->addChildShape(btTransform(toBt(w.key.rotation), toBt(w.key.position)),
                                  shape.shape.get());
        n.children.push_back({w.collider, w.key, std::move(shape)});
        Access::of(*w.collider).compoundOwner = &b;
    }
    n.compound->recalculateLocalAabb();
    useShape(n);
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
            // A kinematic body sleeps once it has stood still for Bullet's
            // deactivation time; syncBody wakes it when it is moved.
            body.forceActivationState(b.canSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        } else {
            btVector3 inertia(1, 1, 1);
            if (n.children.empty())
                inertia *= 0.1f * mass;  // a solid ball of radius 0.5 m
            else
                body.getCollisionShape()->calculateLocalInertia(mass, inertia);
            body.setCollisionFlags(
                body.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
            body.setMassProps(mass, inertia);
            body.forceActivationState(b.canSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        }
        body.updateInertiaTensor();
        body.activate(true);
        n.massDirty = false;
        n.settledMass = mass;
        n.settledKinematic = b.isKinematic;
    }
    const int state = body.getActivationState();
    if (!b.canSleep && state != DISABLE_DEACTIVATION)
        body.forceActivationState(DISABLE_DEACTIVATION);
    else if (b.canSleep && state == DISABLE_DEACTIVATION)
        body.forceActivationState(ACTIVE_TAG);
    const bool falls = b.useGravity && !b.isKinematic;
    if (falls != n.settledGravity) {
        n.settledGravity = falls;
        body.activate(true);
    }
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(falls ? toBt(gravity) : btVector3(0, 0, 0));
    // Worked out again only when a drag or the step changes (two powers per
    // body and step otherwise).
    if (const glm::vec3 dampedFor(b.drag, b.angularDrag, dt); dampedFor != n.dampedFor) {
        n.dampedFor = dampedFor;
        body.setDamping(bulletDamping(b.drag, dt), bulletDamping(b.angularDrag, dt));
    }
    // Bullet keeps one material per object: the first collider's.
    if (!n.children.empty()) {
        body.setFriction(n.children.front().key.friction);
        body.setRestitution(n.children.front().key.bounciness);
    }
}

void PhysicsWorld::Impl::applyConstantForces() {
    for (ConstantForce* f : liveForces) {
        RigidBody* b = f->gameObject().getComponent<RigidBody>();
        if (!b || b->isKinematic || !Access::of(*b).inWorld)
            continue;
        const glm::vec3 total = f->force + b->transform().rotation() * f->relativeForce;
        if (total == glm::vec3(0.0f))
            continue;
        btRigidBody& body = *Access::of(*b).body;
        body.activate(true);
        body.applyCentralForce(toBt(total));
    }
}

// Bullet's broadphase keeps two trees: one of the objects that moved in the
// last two steps, one of those that stand still. A static collider joins the
// first; two steps later Bullet moves it to the second, one leaf at a time,
// and then tidies that tree a hundredth at a time over the next hundred
// steps, which with hundreds of props costs more than the rest of each of
// those steps. Instead the statics that joined are moved over at the end of
// the step they joined, and the tree is built again at once. Bullet would
// have moved them in its next step's pair search, which then also checks
// part of the pair list for pairs that no longer meet: that check still
// runs there. The pairs found are the same either way (a later search may
// find two new ones in another order: it follows the tree's shape).
void PhysicsWorld::Impl::fileStatics() {
    if (joinedStatics.empty())
        return;
    constexpr int kStill = btDbvtBroadphase::STAGECOUNT;
    btDbvtBroadphase& bp = *broadphase;
    for (btRigidBody* o : joinedStatics) {
        auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
        // One woken by hand stays with the moving ones, as Bullet has it.
        if (!proxy || proxy->stage == kStill || o->isActive())
            continue;
        // Out of its stage's list, into the list of the still ones (Bullet's
        // lists link both ways; links[0] is the previous one).
        btDbvtProxy*& stage = bp.m_stageRoots[proxy->stage];
        if (proxy->links[0])
            proxy->links[0]->links[1] = proxy->links[1];
        else
            stage = proxy->links[1];
        if (proxy->links[1])
            proxy->links[1]->links[0] = proxy->links[0];
        btDbvtProxy*& still = bp.m_stageRoots[kStill];
        proxy->links[0] = nullptr;
        proxy->links[1] = still;
        if (still)
            still->links[0] = proxy;
        still = proxy;
        bp.m_sets[0].remove(proxy->leaf);
        proxy->leaf =
            bp.m_sets[1].insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
        proxy->stage = kStill;
    }
    joinedStatics.clear();
    // Split top-down to small groups, each joined bottom-up (which costs the
    // cube of its size).
    bp.m_sets[1].optimizeTopDown(kBottomUpLeaves);
    bp.m_fixedleft = 0;
    bp.m_needcleanup = true;  // for the next step's search, as Bullet's move asks for it
}

void PhysicsWorld::Impl::writeBack() {
    // Parents before children, so each child lands relative to its parent's
    // new pose.
    std::vector<std::pair<int, RigidBody*>>& moved = movedScratch;
    moved.clear();
    for (RigidBody* b : liveBodies) {
        const BodyNative& n = Access::of(*b);
        // A sleeping body has not moved since its last pose was written.
        if (n.inWorld && !b->isKinematic && (n.body->isActive() || !n.restWritten))
            moved.emplace_back(depthOf(b->gameObject()), b);
    }
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // A body's pose as its transform reads it back is final once written:
    // what is written after it sits no higher up. So is a parent's by the
    // time its children are written; the pieces of a prop share one, worked
    // out for the first of them.
    const GameObject* lastParent = nullptr;
    Transform::ParentPose parentPose;
    for (auto& [depth, b] : moved) {
        BodyNative& n = Access::of(*b);
        const btTransform& t = n.body->getWorldTransform();
        const GameObject* parent = b->gameObject().parent();
        if (parent && parent != lastParent) {
            parentPose = parent->transform.worldPose();
            lastParent = parent;
        }
        const glm::vec3 position = toGlm(t.getOrigin());
        const glm::quat rotation = toGlm(t.getRotation());
        const Transform::Pose pose = parent ? b->transform().setPose(position, rotation, parentPose)
                                            : b->transform().setPose(position, rotation);
        n.restWritten = !n.body->isActive();
        n.lastPosition = pose.position;
        n.lastRotation = pose.rotation;
        n.moved = false;
    }
    // What was heard of moves since the last step has been read (syncScene)
    // and the bodies' flags cleared: from here on every move must be heard
    // again, so a new epoch starts.
    engine.newTransformEpoch();
}

void PhysicsWorld::hierarchyChanged(GameObject& root) {
    impl_->markSubtree(root);
}

void PhysicsWorld::componentAdded(Component& c) {
    // Colliders and forces are new anyway; a body changes what is below it.
    if (dynamic_cast<RigidBody*>(&c))
        impl_->markSubtree(c.gameObject());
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
    w.fileStatics();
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
    for (RigidBody* b : impl_->liveBodies)
        Access::of(*b).body->activate(true);
}

std::uint64_t PhysicsWorld::stepCount() const {
    return impl_->steps;
}

btDiscreteDynamicsWorld& PhysicsWorld::native() {
    return *impl_->world;
}

}  // namespace engine
