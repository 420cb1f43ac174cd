// Trigger pairs from Bullet's contact manifolds, their enter/exit events, and
// the world's queries.

#include <algorithm>
#include <iterator>

#include "engine/physics/physics_internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::BodyNative;
using physics_detail::ObjectTag;
using physics_detail::PairRecord;
using physics_detail::toBt;
using physics_detail::toGlm;
using physics_detail::TouchingPair;

namespace {

constexpr float kPointSlack = 0.05f;  // m, around a child's bounds when matching a point

// Live: may send and receive events now.
bool live(const Collider* c) {
    if (!c || !Access::of(*c).live || !c->enabled())
        return false;
    const GameObject& o = c->gameObject();
    return !o.pendingDestroy() && o.activeInHierarchy();
}

bool receives(const Behaviour* b) {
    if (!b || !b->awoken() || !b->enabled())
        return false;
    const GameObject& o = b->gameObject();
    return !o.pendingDestroy() && o.activeInHierarchy();
}

// One side of a pair: behaviours on the collider's object and, when the
// collider sits on a body's descendant, on the body's object.
void notifySide(const Ref<Collider>& self, const Ref<Collider>& other, bool enter) {
    if (!live(self.get()))
        return;
    std::vector<GameObject*> objects{&self->gameObject()};
    if (RigidBody* body = self->attachedRigidbody(); body && &body->gameObject() != objects[0])
        objects.push_back(&body->gameObject());
    std::vector<Ref<Behaviour>> receivers;
    for (GameObject* o : objects)
        for (const auto& c : o->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get()))
                receivers.emplace_back(b);
    // Handlers may end either collider or any receiver: check before each.
    for (const Ref<Behaviour>& r : receivers) {
        Behaviour* b = r.get();
        Collider* o = other.get();
        if (!receives(b) || !live(self.get()) || !live(o))
            continue;
        if (enter)
            b->onTriggerEnter(*o);
        else
            b->onTriggerExit(*o);
    }
}

// False when the pair is no longer live and nothing was delivered.
bool deliver(const PairRecord& p, bool enter) {
    if (!live(p.a.get()) || !live(p.b.get()))
        return false;
    notifySide(p.a, p.b, enter);
    notifySide(p.b, p.a, enter);
    return true;
}

bool contains(const btVector3& lo, const btVector3& hi, const btVector3& p) {
    for (int i = 0; i < 3; ++i)
        if (p[i] < lo[i] - kPointSlack || p[i] > hi[i] + kPointSlack)
            return false;
    return true;
}

}  // namespace

// The collider behind a Bullet object at a contact or ray hit. Bullet names
// a compound's child by (part -1, index child); a triangle mesh child
// overwrites that with its own part and triangle, so fall back to bounds.
Collider* PhysicsWorld::Impl::colliderAt(const btCollisionObject* o, int part, int index,
                                         const btVector3& worldPoint) const {
    const ObjectTag* t = tagOf(o);
    if (!t)
        return nullptr;
    if (t->collider)
        return t->collider;
    if (!t->body)
        return nullptr;
    const BodyNative& n = Access::of(*t->body);
    if (n.children.empty())
        return nullptr;
    if (n.children.size() == 1)
        return n.children.front().collider;
    if (part == -1 && index >= 0 && static_cast<std::size_t>(index) < n.children.size())
        return n.children[static_cast<std::size_t>(index)].collider;
    const btTransform& bodyPose = o->getWorldTransform();
    for (int i = 0; i < n.compound->getNumChildShapes(); ++i) {
        btVector3 lo, hi;
        n.compound->getChildShape(i)->getAabb(bodyPose * n.compound->getChildTransform(i), lo, hi);
        if (contains(lo, hi, worldPoint))
            return n.children[static_cast<std::size_t>(i)].collider;
    }
    return n.children.front().collider;
}

Collider* PhysicsWorld::Impl::soleCollider(const ObjectTag* t) {
    if (t->collider)
        return t->collider;
    if (!t->body)
        return nullptr;
    const BodyNative& n = Access::of(*t->body);
    return n.children.size() == 1 ? n.children.front().collider : nullptr;
}

void PhysicsWorld::Impl::collectPairs() {
    // Every touching point names a pair: sorted and made unique first, so
    // that each pair takes its handles once. The list is read again only
    // when a trigger's contacts may have changed: while crates rest in their
    // volume and nothing passes through one, the last step's list stands.
    std::vector<TouchingPair>& touching = touchingScratch;
    const std::uint64_t readFor = world->membership() + dispatcher->triggerContactChanges;
    if (readFor != touchingFor) {
        touchingFor = readFor;
        readTouching(touching);
    }
    matchTouching(touching);
}

void PhysicsWorld::Impl::readTouching(std::vector<TouchingPair>& touching) const {
    touching.clear();
    const int manifolds = dispatcher->getNumManifolds();
    btPersistentManifold* const* all = dispatcher->getInternalManifoldPointer();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = all[i];
        // Only triggers stand back from contacts.
        if (m->getBody0()->hasContactResponse() && m->getBody1()->hasContactResponse())
            continue;
        const ObjectTag* ta = tagOf(m->getBody0());
        const ObjectTag* tb = tagOf(m->getBody1());
        if (!ta || !tb || !(ta->trigger || tb->trigger) || (!ta->bodyId && !tb->bodyId))
            continue;
        auto add = [&touching](Collider* a, Collider* b) {
            if (!a || !b || a == b)
                return;
            std::uint64_t ia = Access::of(*a).link.id, ib = Access::of(*b).link.id;
            if (ia > ib) {
                std::swap(a, b);
                std::swap(ia, ib);
            }
            if (touching.empty() || touching.back().idA != ia || touching.back().idB != ib)
                touching.push_back({ia, ib, a, b});
        };
        // Triggers are never compound children, so only one side can hold
        // several colliders; each touching point names one of them. Two
        // sides of one collider each (a crate in a volume) are one pair
        // however many points touch.
        Collider* soleA = soleCollider(ta);
        Collider* soleB = soleCollider(tb);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > 0.0f)
                continue;  // within reach, not touching
            if (soleA && soleB) {
                add(soleA, soleB);
                break;
            }
            add(colliderAt(m->getBody0(), pt.m_partId0, pt.m_index0, pt.getPositionWorldOnA()),
                colliderAt(m->getBody1(), pt.m_partId1, pt.m_index1, pt.getPositionWorldOnB()));
        }
    }
    // Ordered by collider ids: events come in the same order on every run.
    auto key = [](const TouchingPair& p) { return std::pair(p.idA, p.idB); };
    std::sort(touching.begin(), touching.end(),
              [&](const TouchingPair& x, const TouchingPair& y) { return key(x) < key(y); });
}

void PhysicsWorld::Impl::matchTouching(const std::vector<TouchingPair>& touching) {
    auto key = [](const TouchingPair& p) { return std::pair(p.idA, p.idB); };
    // Two steps without a dispatch between: the handles the last step's
    // pairs took over go back to the last dispatch's records first, which
    // still have to tell who left.
    if (lentHandles) {
        std::size_t k = 0;
        for (PairRecord& r : current) {
            while (k < previous.size() && previous[k] < r)
                ++k;
            if (k < previous.size() && previous[k].sameAs(r) && previous[k].a.empty())
                previous[k] = std::move(r);
        }
        lentHandles = false;
    }
    current.clear();
    waiting.clear();
    dispatched = false;
    // A pair still touching keeps the handles it took when it entered: the
    // last dispatch's record gives them up (only its ids are read again,
    // to tell who left).
    std::size_t k = 0;
    for (std::size_t i = 0; i < touching.size(); ++i) {
        if (i > 0 && key(touching[i]) == key(touching[i - 1]))
            continue;
        while (k < previous.size() &&
               key(touching[i]) > std::pair(previous[k].idA, previous[k].idB))
            ++k;
        if (k < previous.size() && previous[k].idA == touching[i].idA &&
            previous[k].idB == touching[i].idB && !previous[k].a.empty() &&
            !previous[k].b.empty()) {
            current.push_back(std::move(previous[k]));  // its ids stay behind as well
            lentHandles = true;
            continue;
        }
        current.push_back({touching[i].idA, touching[i].idB, Ref<Collider>(touching[i].a),
                           Ref<Collider>(touching[i].b)});
    }
}

void PhysicsWorld::Impl::dispatch() {
    if (dispatched) {
        // Again with no step between: only the enters held back last time
        // are tried again.
        std::vector<PairRecord> retry;
        retry.swap(waiting);
        for (PairRecord& p : retry) {
            if (p.a.empty() || p.b.empty())
                continue;
            if (!deliver(p, true)) {
                waiting.push_back(std::move(p));
                continue;
            }
            previous.insert(std::lower_bound(previous.begin(), previous.end(), p), std::move(p));
        }
        return;
    }
    // The same pairs as at the last dispatch, as while crates stand in their
    // volume: nothing enters or leaves, and the step's records, handles and
    // all, become the dispatch's record as they are. The step's list keeps
    // the old one, of the same ids, which only the next step's clear reads.
    const bool samePairs =
        current.size() == previous.size() &&
        std::equal(current.begin(), current.end(), previous.begin(),
                   [](const PairRecord& x, const PairRecord& y) { return x.sameAs(y); }) &&
        std::all_of(current.begin(), current.end(),
                    [](const PairRecord& p) { return !p.a.empty() && !p.b.empty(); });
    if (samePairs) {
        previous.swap(current);
        lentHandles = false;
        dispatched = true;
        return;
    }
    std::vector<PairRecord> exits, enters;
    std::set_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                        std::back_inserter(exits));
    std::set_difference(current.begin(), current.end(), previous.begin(), previous.end(),
                        std::back_inserter(enters));
    for (const PairRecord& p : exits)
        deliver(p, false);
    std::vector<PairRecord> heldBack;  // not entered yet: once both colliders are live again
    for (const PairRecord& p : enters)
        if (!deliver(p, true))
            heldBack.push_back(p);
    // The step's pairs become the dispatch's record, handles and all; the
    // step's list keeps only its ids, and the next step lends them back.
    previous.clear();
    for (PairRecord& p : current) {
        if (p.a.empty() || p.b.empty())
            continue;
        const bool held = std::binary_search(heldBack.begin(), heldBack.end(), p);
        (held ? waiting : previous).push_back(std::move(p));
    }
    lentHandles = false;
    dispatched = true;
}

// ---- queries -----------------------------------------------------------------

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const PhysicsWorld::Impl& w, const btVector3& from, const btVector3& to,
                bool withTriggers)
        : ClosestRayResultCallback(from, to), world(w), hitTriggers(withTriggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const ObjectTag* t =
            world.tagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return t && (hitTriggers || !t->trigger);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        part = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : -2;
        index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }

    const PhysicsWorld::Impl& world;
    bool hitTriggers;
    int part = -2;
    int index = -1;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction,
                                                float maxDistance, bool hitTriggers) const {
    const float length = glm::length(direction);
    if (length <= 0.0f || !(maxDistance > 0.0f))
        return std::nullopt;
    const glm::vec3 end = origin + direction / length * maxDistance;
    RayCallback cb(*impl_, toBt(origin), toBt(end), hitTriggers);
    impl_->world->rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
    if (!cb.hasHit())
        return std::nullopt;
    RaycastHit hit;
    hit.point = toGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(toGlm(cb.m_hitNormalWorld));
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.collider = impl_->colliderAt(cb.m_collisionObject, cb.part, cb.index, cb.m_hitPointWorld);
    return hit;
}

std::vector<TriggerPair> PhysicsWorld::overlaps() const {
    // After the dispatch the step's pairs sit in its record and, for those
    // held back, beside it.
    std::vector<const PairRecord*> pairs;
    if (impl_->dispatched) {
        for (const PairRecord& p : impl_->previous)
            pairs.push_back(&p);
        for (const PairRecord& p : impl_->waiting)
            pairs.push_back(&p);
        std::sort(pairs.begin(), pairs.end(),
                  [](const PairRecord* x, const PairRecord* y) { return *x < *y; });
    } else {
        for (const PairRecord& p : impl_->current)
            pairs.push_back(&p);
    }
    std::vector<TriggerPair> out;
    for (const PairRecord* p : pairs)
        if (p->a && p->b)
            out.push_back({p->a.get(), p->b.get()});
    return out;
}

}  // namespace engine
