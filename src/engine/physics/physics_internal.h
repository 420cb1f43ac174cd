#pragma once
// Bullet-side state of the physics components and the world's internals.
// Only the physics sources include this (and with it Bullet's headers).

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics_world.h"

namespace engine::physics_detail {

constexpr float kMinMass = 0.001f;  // kg; Bullet reads mass 0 as static

// A body sleeps once it has moved slower than kSleepSpeed and turned slower
// than kSleepSpin for kSleepAfter seconds. Bullet's own rule (0.8 m/s and
// 1 rad/s for 2 s) kept a stack of freed crates awake, and costly, for two
// seconds after it had settled, and froze a crate still sliding at half a
// metre a second.
constexpr float kSleepSpeed = 0.2f;  // m/s
constexpr float kSleepSpin = 0.25f;  // rad/s
constexpr float kSleepAfter = 0.5f;  // s

inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline glm::quat toGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

// A component's place in its world's lists.
struct Enlistment {
    PhysicsWorld* world = nullptr;  // null while waiting in fresh()
    std::size_t slot = 0;           // index in the world's list
    std::uint64_t id = 0;           // unique per world, in admission order
};

// What the world knows about one of its collision objects; drives the pair
// filter and maps Bullet's answers back to components.
struct ObjectTag {
    RigidBody* body = nullptr;     // set on a body's own object
    Collider* collider = nullptr;  // set on a standalone collider's object
    std::uint64_t bodyId = 0;      // the body it moves with; 0 = none
    bool dynamic = false;          // a dynamic body's own object
    bool trigger = false;
    bool operator==(const ObjectTag&) const = default;
};

// Everything a collider's Bullet shape is built from; a change rebuilds it.
struct ShapeKey {
    ColliderShape kind = ColliderShape::Box;
    glm::vec3 dims{0.0f};        // box: scaled size; sphere: scaled radius in x; mesh: scale
    std::uint64_t revision = 0;  // mesh triangles
    bool convex = true;          // mesh: as built (a dynamic body forces the hull)
    bool operator==(const ShapeKey&) const = default;
};

// A triangle mesh as Bullet reads it, filled in one go: three vertices a
// triangle, in btTriangleMesh's layout (four-float vertices, 32-bit indices),
// with its bounds worked out on the way instead of by a search of every
// triangle per side.
class TriangleList final : public btTriangleIndexVertexArray {
  public:
    explicit TriangleList(std::vector<btVector3> corners);
    int triangles() const { return static_cast<int>(indices_.size() / 3); }

  private:
    std::vector<btVector3> vertices_;
    std::vector<int> indices_;
};

// A MeshTree's Bullet side: its triangles as Bullet reads them and their
// search tree, as a triangle mesh shape of the same triangles would build it.
struct MeshTreeNative {
    std::unique_ptr<TriangleList> mesh;    // null without a whole triangle
    std::unique_ptr<btOptimizedBvh> tree;  // null until built
};

struct Shape {
    // Before `shape`, which refers to them: its own triangles, or the
    // shared ones of a tree made in advance.
    std::unique_ptr<TriangleList> mesh;
    std::shared_ptr<const MeshTree> madeTree;
    std::unique_ptr<btCollisionShape> shape;
};

// Null when the collider has nothing to build from (a mesh without triangles).
// With `treeLater`, a triangle mesh's search tree is left to buildTrees: it
// must be built before the shape is tested against anything.
Shape makeShape(const Collider& c, const ShapeKey& key, bool treeLater = false);

// A triangle mesh whose search tree is still to be built.
struct PendingTree {
    btBvhTriangleMeshShape* shape = nullptr;
    int triangles = 0;
    const MeshTree* made = nullptr;  // the shape takes this tree, once built
};
// Builds the trees side by side (each tree is the same, whichever thread
// builds it) and empties the list.
void buildTrees(std::vector<PendingTree>& trees);
ShapeKey shapeKeyOf(const Collider& c, const glm::vec3& scale, bool forceConvex);

// A solid collider of a body, placed in the body's frame.
struct ChildKey {
    std::uint64_t colliderId = 0;
    ShapeKey shape;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float friction = 0.0f;
    float bounciness = 0.0f;
    bool operator==(const ChildKey&) const = default;
};

// What a collider's settings were when it was last placed.
struct ColliderParams {
    ColliderShape kind = ColliderShape::Box;
    glm::vec3 dims{0.0f};  // box: size; sphere: radius in x
    std::uint64_t revision = 0;
    bool convex = true;
    glm::vec3 center{0.0f};
    float friction = 0.0f;
    float bounciness = 0.0f;
    bool trigger = false;
    bool operator==(const ColliderParams&) const = default;
};
ColliderParams paramsOf(const Collider& c);

// One object on the way from a collider's object to the root, as last read.
struct ChainLink {
    const Transform* transform = nullptr;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

constexpr std::size_t kNoSlot = ~std::size_t(0);

struct ColliderNative {
    Enlistment link;
    bool live = false;  // took part in the last step
    // Standalone (static or trigger) object.
    Shape shape;
    ShapeKey builtKey;
    std::unique_ptr<btRigidBody> object;
    ObjectTag tag;
    bool inWorld = false;
    glm::vec3 pushedPosition{0.0f};
    glm::quat pushedRotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Or a child of this body's compound (never both).
    RigidBody* compoundOwner = nullptr;
    std::uint64_t reportedRevision = ~0ull;  // mesh problems are logged once per revision

    // Placement as last read from the hierarchy; a step re-reads it only
    // when a transform on the chain or a setting changed.
    bool dirty = false;              // waiting in the world's dirty list
    bool moved = false;              // waiting in the world's moved list
    std::size_t liveSlot = kNoSlot;  // in the world's live list
    RigidBody* body = nullptr;       // the body it moves with, as last resolved
    std::size_t attachedSlot = 0;    // in that body's attached list
    std::vector<ChainLink> chain;    // own object first
    std::size_t bodyLink = 0;        // index of the body's object in chain; size() if none
    ColliderParams params;
    bool member = false;  // a solid child of its body's shape
    ChildKey childKey;    // as such a child
};

struct BodyChild {
    Collider* collider = nullptr;  // its compoundOwner is this body
    ChildKey key;
    Shape shape;
};

struct BodyNative {
    Enlistment link;
    bool live = false;
    std::vector<BodyChild> children;  // index = compound child index
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* plain = nullptr;  // the one child's own shape when that is all there is
    std::unique_ptr<btRigidBody> body;
    ObjectTag tag;
    bool inWorld = false;
    bool massDirty = true;
    float settledMass = -1.0f;
    bool settledKinematic = false;
    bool settledGravity = false;
    glm::vec3 dampedFor{-1.0f};  // the drag, angular drag and step Bullet's damping is set for
    bool restWritten = false;    // asleep, with its resting pose written back
    // Pose as last pushed or written back, to see a hand-set transform.
    bool poseKnown = false;
    glm::vec3 lastPosition{0.0f};
    glm::quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool moved = false;  // a transform on the way to the root changed since

    bool dirty = false;
    std::size_t liveSlot = kNoSlot;
    std::vector<Collider*> attached;  // colliders that resolved to this body
    bool membersChanged = true;       // its children must be compared again
    // Scratch: the solid colliders that belong to the body now.
    struct Wish {
        Collider* collider;
        ChildKey key;
    };
    std::vector<Wish> wanted;
};

struct ForceNative {
    Enlistment link;
    bool dirty = false;
    std::size_t liveSlot = kNoSlot;
};

struct Access {
    static ColliderNative& of(const Collider& c) { return *c.native_; }
    static BodyNative& of(const RigidBody& b) { return *b.native_; }
    static ForceNative& of(const ConstantForce& f) { return *f.native_; }
    static const MeshTreeNative& of(const MeshTree& t) { return *t.native_; }  // tree: once built
    static PhysicsWorld::Impl& impl(PhysicsWorld& w) { return *w.impl_; }
    static const PhysicsWorld::Impl& impl(const PhysicsWorld& w) { return *w.impl_; }
};

// Overlapping collider pair, lower id first.
struct PairRecord {
    std::uint64_t idA = 0;
    std::uint64_t idB = 0;
    Ref<Collider> a;
    Ref<Collider> b;
    bool operator<(const PairRecord& o) const { return idA != o.idA ? idA < o.idA : idB < o.idB; }
    bool sameAs(const PairRecord& o) const { return idA == o.idA && idB == o.idB; }
};

// A touching point's pair, before it takes handles.
struct TouchingPair {
    std::uint64_t idA = 0;
    std::uint64_t idB = 0;
    Collider* a = nullptr;
    Collider* b = nullptr;
};

using TagMap = std::unordered_map<const btCollisionObject*, const ObjectTag*>;

// An object in the tag map also carries its tag itself, under this mark, so
// that the per-step walks over contacts read it without a lookup.
constexpr int kTaggedMark = 0x57a6;
inline void carryTag(btCollisionObject& o, const ObjectTag* tag) {
    o.setUserPointer(const_cast<ObjectTag*>(tag));
    o.setUserIndex3(tag ? kTaggedMark : -1);
}
inline const ObjectTag* carriedTag(const btCollisionObject* o) {
    return o->getUserIndex3() == kTaggedMark ? static_cast<const ObjectTag*>(o->getUserPointer())
                                             : nullptr;
}

// Decides which broadphase pairs Bullet examines: contacts need a dynamic
// body; trigger pairs need a trigger and a body on either side; a body never
// meets itself.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's dispatcher, leaving out trigger pairs where nothing moved.
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    const std::uint64_t* steps = nullptr;  // the world's step count
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
    // Bullet's walk over every pair, passing over those where neither side
    // is awake without calling out for each (crates come to rest on a road
    // and on each other, and their pairs stay).
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;

    // Counts what can change a trigger's contacts: a test of a pair with a
    // trigger in it, and a contact manifold made, emptied or let go.
    std::uint64_t triggerContactChanges = 0;
    btPersistentManifold* getNewManifold(const btCollisionObject* a,
                                         const btCollisionObject* b) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    void clearManifold(btPersistentManifold* manifold) override;
};

// Bullet's world, with two of its per-step walks over every collision object
// narrowed to the objects that can need them, so that static props cost
// nothing there either. Static objects sleep from the moment they join and
// only a forced activation wakes one (the triggers, kept awake, are listed);
// a static collider that moves has its bounds updated when it is placed.
// While the world holds objects this engine did not add, Bullet's own walks
// run.
struct DynamicsWorld;

// Bullet's island bookkeeping over the bodies that can move, instead of over
// every collision object. Each step Bullet marks every static object as in
// no island (island -1, companion -2, hit fraction 1); nothing else changes
// those marks, so a static object is given them once, when it joins
// (markStatic), and left alone after.
struct IslandManager : btSimulationIslandManager {
    DynamicsWorld* world = nullptr;
    void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override;
    void storeIslandActivationState(btCollisionWorld* colWorld) override;
    static void markStatic(btCollisionObject& o);
};

struct DynamicsWorld : btDiscreteDynamicsWorld {
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config);
    ~DynamicsWorld() override;
    const TagMap* tags = nullptr;      // the engine's objects in the world
    btDbvtBroadphase* dbvt = nullptr;  // the broadphase, when it is the world's own
    void saveKinematicState(btScalar timeStep) override;
    void predictUnconstraintMotion(btScalar timeStep) override;
    void updateAabbs() override;

    // Every way in and out of the world: each one may renumber the world's
    // objects, so the orders below are worked out again at their next use.
    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* o) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

    // The static objects kept awake (triggers), in the world.
    void keepAwake(btCollisionObject* o);
    void forgetAwake(btCollisionObject* o);

    bool allOurs() const { return tags && int(tags->size()) == m_collisionObjects.size(); }
    // Changes with every object that joins or leaves.
    std::uint64_t membership() const { return membership_; }
    // The bodies that are not static, in the order of the world's objects.
    const std::vector<btCollisionObject*>& movingInOrder();

  private:
    // One object of updateAabbs's walk. For a static one, what its bounds
    // were last worked out from.
    struct Update {
        btCollisionObject* object = nullptr;
        bool boundsKnown = false;
        const btCollisionShape* shape = nullptr;
        btTransform at = btTransform::getIdentity();
        btScalar threshold = 0;  // Bullet's contact breaking threshold
    };
    // Those bodies and the awake statics, in the world's order.
    std::vector<Update>& updateOrder();

    IslandManager islands_;
    std::vector<btCollisionObject*> awakeStatics_;  // in no order
    std::uint64_t membership_ = 0;                  // counts the changes of the world's objects
    std::vector<btCollisionObject*> moving_;
    std::uint64_t movingFor_ = ~0ull;  // the membership moving_ was sorted for
    std::vector<Update> updates_;
    std::uint64_t updatesFor_ = ~0ull;
};

// A step number as a collision object's user index holds it.
inline int stepStamp(std::uint64_t steps) {
    return static_cast<int>(steps & 0x7fffffff);
}

// Components made since the last step of their world. A component cannot
// know its object, nor so its engine, while it is being constructed: each
// world takes its own from here when it steps.
struct Fresh {
    std::vector<Collider*> colliders;
    std::vector<RigidBody*> bodies;
    std::vector<ConstantForce*> forces;
};
Fresh& fresh();

void enlist(Collider& c);
void enlist(RigidBody& b);
void enlist(ConstantForce& f);
void withdraw(Collider& c);
void withdraw(RigidBody& b);
void withdraw(ConstantForce& f);

}  // namespace engine::physics_detail

namespace engine {

struct PhysicsWorld::Impl {
    Impl(PhysicsWorld& world, Engine& owner);
    ~Impl();

    PhysicsWorld& self;
    Engine& engine;

    // Bullet, in construction order.
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<physics_detail::Dispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    physics_detail::PairFilter filter;
    std::unique_ptr<physics_detail::DynamicsWorld> world;
    physics_detail::TagMap tags;

    // Admitted components.
    std::vector<Collider*> colliders;
    std::vector<RigidBody*> bodies;
    std::vector<ConstantForce*> forces;
    std::uint64_t nextId = 1;
    // Those that take part now. Colliders among them are looked at only when
    // their transforms move (movedColliders); the rest cost nothing until a
    // change in the hierarchy or a setting puts them on the dirty lists.
    std::vector<Collider*> liveColliders;
    std::vector<RigidBody*> liveBodies;
    std::vector<ConstantForce*> liveForces;
    std::vector<Collider*> dirtyColliders;
    std::vector<RigidBody*> dirtyBodies;
    std::vector<ConstantForce*> dirtyForces;
    // Live colliders whose transform (or an ancestor's) changed since the
    // last step; the rest are not looked at.
    std::vector<Collider*> movedColliders;
    std::vector<std::pair<int, RigidBody*>> movedScratch;  // writeBack's
    // Standalone triangle meshes placed in this step, their trees still to
    // be built (all at once, before the step tests anything against them).
    std::vector<physics_detail::PendingTree> pendingTrees;
    // Static colliders that joined the world in this step, still in the
    // broadphase's tree of moving objects (see fileStatics).
    std::vector<btRigidBody*> joinedStatics;

    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    float dt = 0.02f;  // of the last step
    std::uint64_t steps = 0;

    std::vector<physics_detail::TouchingPair> touchingScratch;  // collectPairs's
    // What touchingScratch was read from: the world's membership and the
    // dispatcher's count of trigger contact changes, summed.
    std::uint64_t touchingFor = ~0ull;
    std::vector<physics_detail::PairRecord>
        current;  // after the last step (ids only once dispatched)
    std::vector<physics_detail::PairRecord> previous;  // as of the last dispatch
    std::vector<physics_detail::PairRecord> waiting;   // held back by the last dispatch
    bool lentHandles = false;                          // some of previous's handles sit in current
    bool dispatched = false;  // current's handles have moved on to previous and waiting

    // Membership.
    void admitFresh();
    void forget(Collider& c);
    void forget(RigidBody& b);
    void forget(ConstantForce& f);
    void purgePairs(std::uint64_t colliderId);

    // World membership of Bullet objects.
    void addObject(btRigidBody& o, const physics_detail::ObjectTag& tag, int group, int mask);
    void removeObject(btRigidBody& o);
    void addBody(physics_detail::BodyNative& n);  // with the groups its tag asks for

    // Change tracking.
    void markDirty(Collider& c);
    void markDirty(RigidBody& b);
    void noteMoved(Collider& c);
    void noteMoved(RigidBody& b);
    void markDirty(ConstantForce& f);
    void markSubtree(GameObject& root);
    void processDirty();
    bool changed(const Collider& c) const;
    void attach(Collider& c, RigidBody* body);
    void wakeAround(const btCollisionObject& o, const btVector3& oldLo, const btVector3& oldHi);
    void wakeTrigger(Collider& c);

    // The step's parts (physics_world.cpp).
    void syncScene();
    void syncCollider(Collider& c);
    void syncStandalone(Collider& c, const glm::vec3& position, const glm::quat& rotation,
                        const physics_detail::ShapeKey& key, std::uint64_t bodyId);
    void removeStandalone(Collider& c);
    void detachFromCompound(Collider& c);
    void syncBody(RigidBody& b);
    void rebuildCompound(RigidBody& b);
    void useShape(physics_detail::BodyNative& n);
    void settleBody(RigidBody& b);
    void applyConstantForces();
    void fileStatics();
    void writeBack();

    // Triggers (triggers.cpp).
    Collider* colliderAt(const btCollisionObject* o, int part, int index,
                         const btVector3& worldPoint) const;
    // The collider every contact on the object names, whatever the point:
    // a standalone collider or a body's only one; null when points differ.
    static Collider* soleCollider(const physics_detail::ObjectTag* t);
    void collectPairs();
    void readTouching(std::vector<physics_detail::TouchingPair>& touching) const;
    void matchTouching(const std::vector<physics_detail::TouchingPair>& touching);
    void dispatch();
    const physics_detail::ObjectTag* tagOf(const btCollisionObject* o) const;
};

}  // namespace engine
