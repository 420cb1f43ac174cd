/*
 * Finds the closest hit of a segment in a Bullet world, either by asking the broadphase for each
 * segment or by gathering the objects in a box once and casting many segments against them. Both
 * ways feed their candidates to the same caster, which clips boxes, spheres and polyhedra
 * directly, hands other shapes to Bullet and keeps the smallest fraction. Filtering happens before
 * any shape is tested. The vehicle raycaster uses the gathered set when it is prepared and covers
 * the segment, and otherwise makes a fresh cast. A gathered set is a snapshot, so it must be taken
 * again once the world has changed.
 */
#include "kit/wheel_rays.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kit {

namespace {

// Also the squared length below which a segment counts as a point, which is about 0.00003 units
// long.
constexpr btScalar kParallel = btScalar(1e-9);
// Loose bodies under this share of the car's mass are passed by its wheels.
constexpr float kLooseShare = 0.05f;

// A segment in a shape's local space and the best hit so far on it.
struct LocalRay {
    btVector3 from;
    btVector3 delta;  // to - from
};

// The part of the segment, as fractions, that lies inside all the planes seen so far. It starts as
// the whole segment and only shrinks; enter beyond exit means a miss.
struct Clip {
    btScalar enter = 0;
    btScalar exit = 1;
    btVector3 normal{0, 0, 0};  // local; zero while the segment starts inside
};

// One bounding plane n·x + d <= 0 (outward n) clipping the segment.
bool clipPlane(const LocalRay& r, const btVector3& n, btScalar d, Clip& c) {
    const btScalar start = n.dot(r.from) + d;
    const btScalar along = n.dot(r.delta);
    // A parallel segment never crosses the plane, so it is wholly inside or wholly outside, and
    // dividing by `along` would blow up.
    if (std::abs(along) < kParallel)
        return start <= 0;
    // For the face x <= 1, a segment from x = 3 with delta -4 has start 2 and along -4, so it
    // enters at t = 0.5.
    const btScalar t = -start / along;
    // Heading inwards is an entry, and the latest entry is the face really hit, so its normal is
    // kept. A segment that starts inside has only negative entry times, which leaves enter at 0
    // and the normal zero.
    if (along < 0) {
        if (t > c.enter) {
            c.enter = t;
            c.normal = n;
        }
    } else {
        c.exit = std::min(c.exit, t);
    }
    return c.enter <= c.exit;
}

// Treats the box as six planes, two opposite ones per axis, centred on the local origin.
bool clipBox(const LocalRay& r, const btVector3& half, Clip& c) {
    for (int a = 0; a < 3; ++a) {
        btVector3 n(0, 0, 0);
        n[a] = 1;
        if (!clipPlane(r, n, -half[a], c) || !clipPlane(r, -n, -half[a], c))
            return false;
    }
    return true;
}

// The hull's faces, pushed out by its collision margin as the contacts see it.
bool clipPolyhedron(const LocalRay& r, const btConvexPolyhedron& p, btScalar margin, Clip& c) {
    for (int i = 0; i < p.m_faces.size(); ++i) {
        const btScalar* pl = p.m_faces[i].m_plane;
        // Lowering the offset moves the face outwards: an offset of -1 with margin 0.04 becomes
        // -1.04, a face 1.04 from the origin. This needs unit face normals.
        if (!clipPlane(r, btVector3(pl[0], pl[1], pl[2]), pl[3] - margin, c))
            return false;
    }
    return true;
}

// Solves a·t² + 2b·t + k = 0, so the usual factors of 2 and 4 drop out. From (3,0,0) with delta
// (-4,0,0) and radius 1: a = 16, b = -12, k = 8, disc = 16 and t = 0.5.
bool clipSphere(const LocalRay& r, btScalar radius, Clip& c) {
    const btScalar a = r.delta.length2();
    const btScalar b = r.from.dot(r.delta);
    const btScalar k = r.from.length2() - radius * radius;
    if (k <= 0)
        return true;  // starts inside
    const btScalar disc = b * b - a * k;
    if (a < kParallel || disc < 0)
        return false;
    // The smaller root is the near side. The start is outside by now, so a negative t means the
    // sphere lies behind it.
    const btScalar t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1)
        return false;
    c.enter = t;
    c.normal = (r.from + r.delta * t).normalized();
    return true;
}

// Writes straight into the caller's hit through `best`. The found flag makes the first offer count
// whatever that hit held before, and a miss leaves it untouched.
struct Caster {
    btCollisionWorld& world;
    btVector3 from;
    btVector3 to;
    RayHit& best;
    bool found = false;

    void offer(const btCollisionObject* o, btScalar t, const btVector3& worldNormal) {
        // On equal fractions the first one offered stays, so candidate order decides ties.
        if (found && t >= best.fraction)
            return;
        found = true;
        best.object = o;
        best.fraction = t;
        best.point = from.lerp(to, t);
        best.normal = worldNormal;
    }

    void shape(const btCollisionObject* o, const btCollisionShape* s, const btTransform& at) {
        const int type = s->getShapeType();
        if (type == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(s);
            // Children are tested with their transforms combined, but the hit still names the
            // outer object.
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                shape(o, compound->getChildShape(i), at * compound->getChildTransform(i));
            return;
        }
        const btTransform inv = at.inverse();
        // The transform is rigid, so a fraction found in local space holds unchanged on the world
        // segment.
        const LocalRay r{inv(from), inv(to) - inv(from)};
        Clip c;
        bool hit = false;
        if (type == BOX_SHAPE_PROXYTYPE) {
            hit = clipBox(r, static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin(), c);
        } else if (type == SPHERE_SHAPE_PROXYTYPE) {
            hit = clipSphere(r, static_cast<const btSphereShape*>(s)->getRadius(), c);
        } else if (const auto* poly =
                       s->isPolyhedral() ? static_cast<const btPolyhedralConvexShape*>(s) : nullptr;
                   poly && poly->getConvexPolyhedron()) {
            // Bullet keeps this pointer null until a hull's face data has been built; hulls
            // without it take the exact() branch.
            hit = clipPolyhedron(r, *poly->getConvexPolyhedron(), poly->getMargin(), c);
        } else {
            exact(o, s, at);
            return;
        }
        if (!hit)
            return;
        // A zero normal means the segment began inside, so the normal is set against the ray.
        // Otherwise only the rotation is applied, as a normal has no position.
        const btVector3 n =
            c.normal.isZero() ? -(to - from).normalized() : at.getBasis() * c.normal.normalized();
        offer(o, c.enter, n);
    }

    // Bullet's own test: exact for triangle meshes.
    void exact(const btCollisionObject* o, const btCollisionShape* s, const btTransform& at) {
        // A fresh callback for each shape reports that shape's own closest hit; offer() then
        // compares it with the others.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btTransform f, t;
        f.setIdentity();
        t.setIdentity();
        f.setOrigin(from);
        t.setOrigin(to);
        btCollisionWorld::rayTestSingle(f, t, const_cast<btCollisionObject*>(o), s, at, cb);
        if (cb.hasHit())
            offer(o, cb.m_closestHitFraction, cb.m_hitNormalWorld.normalized());
    }
};

// Only collects during the tree walk; filtering and shape tests follow afterwards.
struct Candidates : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*> objects;
    bool process(const btBroadphaseProxy* proxy) override {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// A dynamic body lighter than `kg`.
bool lighterThan(const btCollisionObject& o, float kg) {
    const btRigidBody* body = btRigidBody::upcast(&o);
    // Compares without dividing: a 20 kg body against a limit of 60 gives 0.05 * 60 = 3, which is
    // over 1, so it is lighter. Static and kinematic bodies never count as light.
    return body && !body->isStaticOrKinematicObject() && body->getInvMass() * kg > 1.0f;
}

// Which objects a cast under `filter` may hit at all.
bool sees(const btCollisionObject* o, const RayFilter& filter) {
    // An object that is not in a broadphase has no handle and is not seen.
    const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    // Bullet's default ray: group "default", mask "all".
    return o != filter.ignore && o->hasContactResponse() && proxy &&
           (proxy->m_collisionFilterMask & btBroadphaseProxy::DefaultFilter) &&
           !(filter.unmovingOnly && !o->isStaticOrKinematicObject()) &&
           !(filter.lighterThan > 0.0f && lighterThan(*o, filter.lighterThan));
}

// The segment as the broadphase's ray test takes it.
struct BroadRay {
    btVector3 inverse;
    unsigned int signs[3];
    btScalar lambdaMax;

    // Needs two distinct points, since the direction is normalized; callers turn away tiny
    // segments first. For a segment of 2 straight down, signs are 0, 1, 0 and lambdaMax is 2. The
    // large value stands in for dividing by a zero component.
    BroadRay(const btVector3& from, const btVector3& to) {
        const btVector3 delta = to - from;
        const btVector3 dir = delta.normalized();
        for (int a = 0; a < 3; ++a) {
            inverse[a] = dir[a] == 0 ? BT_LARGE_FLOAT : 1 / dir[a];
            signs[a] = inverse[a] < 0;
        }
        lambdaMax = dir.dot(delta);
    }
};

}  // namespace

bool castWheelRay(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                  const btCollisionObject* ignore, RayHit& hit) {
    return castSolidRay(world, from, to, RayFilter{ignore}, hit);
}

bool castSolidRay(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                  const RayFilter& filter, RayHit& hit) {
    if ((to - from).length2() < kParallel)
        return false;
    const BroadRay ray(from, to);
    Candidates cands;
    cands.m_rayDirectionInverse = ray.inverse;
    for (int a = 0; a < 3; ++a)
        cands.m_signs[a] = ray.signs[a];
    cands.m_lambda_max = ray.lambdaMax;
    world.getBroadphase()->rayTest(from, to, cands);

    Caster caster{world, from, to, hit};
    // Candidates come in no order of distance, so all of them are tried and offer() keeps the
    // nearest.
    for (const btCollisionObject* o : cands.objects)
        if (sees(o, filter))
            caster.shape(o, o->getCollisionShape(), o->getWorldTransform());
    return caster.found;
}

namespace {

struct Gatherer : btBroadphaseAabbCallback {
    const RayFilter& filter;
    std::vector<RayCandidates::Candidate>& out;
    Gatherer(const RayFilter& f, std::vector<RayCandidates::Candidate>& o) : filter(f), out(o) {}
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The filter is applied only while gathering; cast() does not check it again, so a
        // different filter needs a new gather.
        if (!sees(o, filter))
            return true;
        // The bounds the broadphase's own ray test tries: its tree's leaf,
        // which may be wider than the object's box and lag a moved one.
        btVector3 lo = proxy->m_aabbMin, hi = proxy->m_aabbMax;
        // The cast to btDbvtProxy requires the world to use a btDbvtBroadphase.
        if (const auto* leaf = static_cast<const btDbvtProxy*>(proxy)->leaf) {
            lo = leaf->volume.Mins();
            hi = leaf->volume.Maxs();
        }
        out.push_back({o, lo, hi});
        return true;
    }
};

// A mesh's triangles, corner by corner.
struct TriangleCollector : btTriangleCallback {
    std::vector<btVector3>& out;
    explicit TriangleCollector(std::vector<btVector3>& o) : out(o) {}
    void processTriangle(btVector3* corners, int, int) override {
        // Adds exactly three corners per triangle, which the index arithmetic in gather() and
        // cast() relies on.
        out.insert(out.end(), corners, corners + 3);
    }
};

// Bullet's own ray-triangle test, the one its mesh casts use: the closest
// hit, either face, with the normal facing the ray's origin.
struct TriangleHit : btTriangleRaycastCallback {
    btVector3 normal{0, 0, 0};
    bool found = false;
    using btTriangleRaycastCallback::btTriangleRaycastCallback;
    btScalar reportHit(const btVector3& n, btScalar fraction, int, int) override {
        normal = n;
        found = true;
        // The base class stores the returned value as its new limit, so later triangles are
        // reported only when nearer and the last normal kept is the closest one.
        return fraction;
    }
};

// The box [lo, hi] in the space of `at`, as a box there.
void boxInto(const btTransform& at, const btVector3& lo, const btVector3& hi, btVector3& outLo,
             btVector3& outHi) {
    const btTransform inv = at.inverse();
    outLo = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    outHi = -outLo;
    // The bits of k choose low or high per axis: k = 5 takes high x, low y, high z. The result
    // encloses the turned box, so it may be larger than needed but leaves nothing out.
    for (int k = 0; k < 8; ++k) {
        const btVector3 p = inv(
            btVector3(k & 1 ? hi.x() : lo.x(), k & 2 ? hi.y() : lo.y(), k & 4 ? hi.z() : lo.z()));
        outLo.setMin(p);
        outHi.setMax(p);
    }
}

}  // namespace

void RayCandidates::gather(btCollisionWorld& world, const btVector3& lo, const btVector3& hi,
                           const RayFilter& filter, bool splitMeshes) {
    world_ = &world;
    lo_ = lo;
    hi_ = hi;
    objects_.clear();
    meshes_.clear();
    triangles_.clear();
    Gatherer g(filter, objects_);
    world.getBroadphase()->aabbTest(lo, hi, g);
    if (!splitMeshes)
        return;
    // Compacts the list in place: `kept` never passes the entry being read, so no unread candidate
    // is overwritten.
    std::size_t kept = 0;
    for (const Candidate& c : objects_) {
        const btCollisionShape* shape = c.object->getCollisionShape();
        if (shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            objects_[kept++] = c;
            continue;
        }
        btVector3 localLo, localHi;
        boxInto(c.object->getWorldTransform(), lo, hi, localLo, localHi);
        const std::size_t first = triangles_.size();
        TriangleCollector collect(triangles_);
        static_cast<const btConcaveShape*>(shape)->processAllTriangles(&collect, localLo, localHi);
        // Twelve new corners make a part of 4 triangles. A mesh with none in the box is dropped
        // altogether.
        if (triangles_.size() > first)
            meshes_.push_back({c.object, first, (triangles_.size() - first) / 3});
    }
    objects_.resize(kept);
}

// Testing both ends is enough, because a box is convex. Before the first gather the answer is
// false.
bool RayCandidates::covers(const btVector3& from, const btVector3& to) const {
    auto inside = [this](const btVector3& p) {
        return p.x() >= lo_.x() && p.y() >= lo_.y() && p.z() >= lo_.z() && p.x() <= hi_.x() &&
               p.y() <= hi_.y() && p.z() <= hi_.z();
    };
    return world_ && inside(from) && inside(to);
}

bool RayCandidates::cast(const btVector3& from, const btVector3& to, RayHit& hit) const {
    if (!world_ || (to - from).length2() < kParallel)
        return false;
    const BroadRay ray(from, to);
    Caster caster{*world_, from, to, hit};
    for (const Candidate& c : objects_) {
        const btVector3 bounds[2] = {c.lo, c.hi};
        btScalar enter = 0;
        // A cheap test against the gathered bounds before the shape is looked at. The length limit
        // stays that of the whole segment, whatever has been hit so far.
        if (btRayAabb2(from, ray.inverse, ray.signs, bounds, enter, 0, ray.lambdaMax))
            caster.shape(c.object, c.object->getCollisionShape(), c.object->getWorldTransform());
    }
    // In the mesh's own space, as Bullet casts against a mesh.
    for (const MeshPart& m : meshes_) {
        const btTransform& at = m.object->getWorldTransform();
        const btTransform inv = at.inverse();
        // Moving the segment into mesh space avoids transforming every stored corner. One test
        // object serves the whole mesh, so its limit tightens from triangle to triangle.
        TriangleHit test(inv * from, inv * to);
        for (std::size_t i = 0; i < m.count; ++i) {
            btVector3 corners[3] = {triangles_[m.first + 3 * i], triangles_[m.first + 3 * i + 1],
                                    triangles_[m.first + 3 * i + 2]};
            test.processTriangle(corners, 0, static_cast<int>(i));
        }
        if (test.found)
            caster.offer(m.object, test.m_hitFraction, (at.getBasis() * test.normal).normalized());
    }
    return caster.found;
}

RayFilter WheelRaycaster::filter() const {
    RayFilter filter{&chassis_};
    // For a 1200 kg chassis the limit is 0.05 * 1200 = 60 kg. A chassis with zero inverse mass
    // gets no limit, which also avoids the division by zero.
    if (const btRigidBody* body = btRigidBody::upcast(&chassis_); body && body->getInvMass() > 0)
        filter.lighterThan = kLooseShare / body->getInvMass();
    return filter;
}

// Keeps raw object pointers and the bounds of this moment, so call forget() before bodies are
// removed or the set goes out of date.
void WheelRaycaster::prepare(const btVector3& lo, const btVector3& hi) {
    near_.gather(world_, lo, hi, filter(), true);
    prepared_ = true;
}

void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to,
                              btVehicleRaycasterResult& result) {
    RayHit hit;
    // A segment reaching outside the prepared box could hit something that was not gathered, so it
    // gets a full cast under the same filter.
    const bool found = prepared_ && near_.covers(from, to)
                           ? near_.cast(from, to, hit)
                           : castSolidRay(world_, from, to, filter(), hit);
    // Null tells Bullet the wheel has no ground, and `result` is then left as it was.
    if (!found)
        return nullptr;
    result.m_hitPointInWorld = hit.point;
    result.m_hitNormalInWorld = hit.normal;
    result.m_distFraction = hit.fraction;
    return const_cast<btCollisionObject*>(hit.object);
}

}  // namespace kit
