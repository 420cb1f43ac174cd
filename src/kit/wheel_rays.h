#pragma once
// Exact ray casts for the wheels and the camera (kit-internal; includes
// Bullet).
//
// Bullet's own ray test against a convex shape is an iterative cast whose
// error grows with the shape: on a long track box it reports hits tens of
// centimetres off or none at all, and the car shudders or sinks. Here the
// broadphase picks the candidates and boxes, convex hulls with face data
// and spheres are intersected exactly; anything else (triangle meshes) goes
// to Bullet's per-object test, which is exact for triangles.

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <vector>

namespace kit {

struct RayHit {
    const btCollisionObject* object = nullptr;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};  // unit, facing the ray's origin
    btScalar fraction = 1;      // 0 at `from`, 1 at `to`
};

// Closest solid hit on the segment `from`→`to` of objects in Bullet's
// default ray group (so not the engine's triggers) that have contact
// response, skipping `ignore`. A segment that starts inside a shape hits at
// fraction 0 with the normal against the ray.
bool castWheelRay(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                  const btCollisionObject* ignore, RayHit& hit);

// Which solid objects a cast sees besides the defaults above.
struct RayFilter {
    const btCollisionObject* ignore = nullptr;
    bool unmovingOnly = false;  // static colliders and kinematic bodies, no dynamic ones
    float lighterThan = 0.0f;   // kg; > 0: dynamic bodies lighter than this are passed
};

// castWheelRay with a filter: the camera's sight lines use it too.
bool castSolidRay(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                  const RayFilter& filter, RayHit& hit);

// The objects a bundle of casts near one another may hit, asked of the
// broadphase once for all of them (the camera's sight lines: many per frame
// from one point). A segment inside the gathered box gets castSolidRay's
// closest fraction; of two objects hit at the very same fraction, the one
// reported may differ.
//
// With `splitMeshes`, a triangle mesh is asked once too, for its triangles
// in the box, and each cast tries only those: the better deal for a few
// short casts in a small box (a car's four wheels), where walking the
// mesh's tree for every cast costs more than the triangles themselves.
class RayCandidates {
  public:
    struct Candidate {
        const btCollisionObject* object;
        btVector3 lo, hi;  // the broadphase's bounds of it
    };

    void gather(btCollisionWorld& world, const btVector3& lo, const btVector3& hi,
                const RayFilter& filter, bool splitMeshes = false);
    bool cast(const btVector3& from, const btVector3& to, RayHit& hit) const;
    // Whether the segment lies in the gathered box, where cast() is exact.
    bool covers(const btVector3& from, const btVector3& to) const;

  private:
    struct MeshPart {
        const btCollisionObject* object;
        std::size_t first, count;  // triangles_[first, first + count), three corners each
    };

    btCollisionWorld* world_ = nullptr;
    btVector3 lo_{0, 0, 0}, hi_{0, 0, 0};
    std::vector<Candidate> objects_;
    std::vector<MeshPart> meshes_;
    std::vector<btVector3> triangles_;  // in their mesh's own space
};

// Bullet's vehicle raycaster interface over castWheelRay. Loose bodies
// much lighter than the car (crates, debris) do not hold its wheels up: the
// rays pass them and the car drives through, where a wheel riding up a
// crate at speed would throw it over.
//
// A step's four casts are best asked together: prepare() with the box
// around them gathers what they may hit once, and castRay answers from it
// (for a segment inside the box) until forget().
class WheelRaycaster : public btVehicleRaycaster {
  public:
    WheelRaycaster(btCollisionWorld& world, const btCollisionObject& chassis)
        : world_(world), chassis_(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override;
    void prepare(const btVector3& lo, const btVector3& hi);
    void forget() { prepared_ = false; }

  private:
    RayFilter filter() const;

    btCollisionWorld& world_;
    const btCollisionObject& chassis_;
    RayCandidates near_;
    bool prepared_ = false;
};

}  // namespace kit
