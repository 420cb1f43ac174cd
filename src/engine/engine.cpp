/*
 * Keeps the tree of game objects and decides when their behaviours wake, sleep and die, and how
 * one scene replaces another. A behaviour wakes as it registers unless building_ is set; then
 * wakeMadeSince wakes it once the build is over. Destruction has two stages: destroy marks a
 * subtree and queues its root, and flushDestroyed later runs the handlers, unlinks and frees.
 * Handlers may themselves create or destroy objects, so the code around them works on copied
 * lists, Refs and nulled entries.
 */
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <unordered_set>

#include "engine/log.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {
// Live engines in the order they were made; the last is current.
std::vector<Engine*>& liveEngines() {
    static std::vector<Engine*> engines;
    return engines;
}
Engine* g_current = nullptr;
// Structure epochs come from one clock for the whole process (engines are
// made on the loading thread too), so a kept value never matches another
// engine's.
std::atomic<std::uint64_t> g_structureClock{0};
}  // namespace

void Engine::structureChanged() {
    // fetch_add returns the value before the addition, so the first epoch handed out is 1 and 0
    // stays free to mean "nothing read yet". Relaxed order is enough: only the number's uniqueness
    // matters, and no other data is published through it.
    structureEpoch_ = g_structureClock.fetch_add(1, std::memory_order_relaxed) + 1;
}

Engine::Engine() : prefs_(makeMemoryPreferences()) {
    structureChanged();
    liveEngines().push_back(this);
    // Set before the physics world is made, so that current() already answers with this engine
    // while the world is constructed.
    g_current = this;
    physicsWorld_ = std::make_unique<PhysicsWorld>(*this);
    physics_ = physicsWorld_.get();
}

Engine::~Engine() {
    // The teardown's handlers reach the façades, which must see this engine.
    g_current = this;
    // Roots are enough, since destroy takes everything below them along. The flush runs here,
    // while the engine's members still exist for the handlers to use.
    for (auto& o : objects_)
        if (!o->parent_)
            destroy(*o);
    flushDestroyed();
    std::erase(liveEngines(), this);
    // Engines need not go in reverse order: with A, B and C alive, destroying A leaves C current.
    g_current = liveEngines().empty() ? nullptr : liveEngines().back();
}

Engine& Engine::current() {
    assert(g_current && "no engine exists; create an engine::Engine first");
    return *g_current;
}

bool Engine::hasCurrent() {
    return g_current != nullptr;
}

PhysicsWorld& Engine::physics() {
    return *physicsWorld_;
}

void Engine::setPhysics(PhysicsHook* hook) {
    physics_ = hook ? hook : physicsWorld_.get();
}

// ---- objects ---------------------------------------------------------------

GameObject& Engine::createObject(std::string name, GameObject* parent) {
    // Held by pointer, so the reference returned below stays valid when objects_ grows.
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    structureChanged();
    GameObject& o = *objects_.back();
    o.creationIndex_ = nextCreationIndex_++;
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    return o;
}

void Engine::setParent(GameObject& child, GameObject* parent) {
    // Walks from the new parent up to its root: a loop in the tree would leave walks along parent_
    // without an end.
    for (GameObject* p = parent; p; p = p->parent_)
        assert(p != &child && "an object cannot become its own descendant");
    // Read before relinking and compared afterwards, so handlers run only if the move changed the
    // effective state, as when a child goes from an active parent to an inactive one.
    const bool was = child.activeInHierarchy();
    if (child.parent_) {
        std::erase(child.parent_->children_, &child);
        // The child's count leaves the old parent here and joins the new one below, which keeps
        // both parents' totals in step with what hangs under them.
        child.parent_->addFollowing(-child.followingBelow_);
    }
    child.parent_ = parent;
    ++hierarchyEpoch_;
    structureChanged();
    if (parent) {
        parent->children_.push_back(&child);
        parent->addFollowing(child.followingBelow_);
    }
    hierarchyChanged(child);
    const bool now = child.activeInHierarchy();
    if (was != now)
        activateSubtree(child, now);
}

void Engine::hierarchyChanged(GameObject& root) {
    // The pointer is still null while the constructor is making the world.
    if (physicsWorld_)
        physicsWorld_->hierarchyChanged(root);
}

void Engine::componentAdded(Component& c) {
    if (physicsWorld_)
        physicsWorld_->componentAdded(c);
}

void Engine::registerBehaviour(Behaviour& b) {
    // The numbers only grow, so appending keeps the lists below sorted by them; joinPass uses the
    // same number as its sort key.
    b.registered_ = nextBehaviourIndex_++;
    behaviours_.push_back(&b);
    const unsigned callbacks = b.frameCallbacks();
    if (callbacks & kUpdateCallback)
        updaters_.push_back(&b);
    if (callbacks & kFixedUpdateCallback)
        fixedUpdaters_.push_back(&b);
    if (callbacks & kLateUpdateCallback)
        lateUpdaters_.push_back(&b);
    // During a build the object's fields and neighbours may not be set yet; wakeMadeSince does the
    // waking afterwards.
    if (!building_)
        wake(b);
}

// In creation order; a behaviour joining before the one the pass is at
// waits for the next pass, as it would in a walk over every behaviour.
void Engine::joinPass(PassList& pass, Behaviour& b) {
    // With items numbered 2, 5, 9 and the pass at 5 (walking 1), number 4 goes in at index 1 and
    // walking becomes 2, still pointing at 5. Without that step 5 would run twice. Number 7 goes
    // in at index 2, ahead of the pass, and is still reached this time.
    const auto at = std::upper_bound(
        pass.items.begin(), pass.items.end(), &b,
        [](const Behaviour* x, const Behaviour* y) { return x->registered_ < y->registered_; });
    const auto index = static_cast<std::size_t>(at - pass.items.begin());
    pass.items.insert(at, &b);
    if (pass.walking != PassList::kNotWalking && index <= pass.walking)
        ++pass.walking;
}

void Engine::wake(Behaviour& b) {
    const GameObject& o = b.gameObject();
    if (!o.activeInHierarchy() || o.pendingDestroy())
        return;
    if (!b.awoken_) {
        // Set before the call, so a handler that leads back here cannot run awake twice. The count
        // covers behaviours woken but not started; flushDestroyed takes back those that die in
        // between.
        b.awoken_ = true;
        ++b.engine().waitingStarts_;
        b.awake();
    }
    // The creation handler may have switched the object or the behaviour off.
    if (b.enabled() && !b.enableNotified_ && o.activeInHierarchy() && !o.pendingDestroy()) {
        b.enableNotified_ = true;
        b.onEnable();
    }
}

void Engine::sleep(Behaviour& b) {
    if (b.enableNotified_) {
        // Cleared first, so a nested sleep finds nothing left to tell. onDisable thus pairs with
        // an onEnable that was really sent.
        b.enableNotified_ = false;
        b.onDisable();
    }
}

namespace {
// Lists parents before their children. With onlyActive, a child that is switched off is skipped
// with all below it, but the root is listed whatever its own state.
void collectSubtree(GameObject& root, std::vector<GameObject*>& out, bool onlyActive) {
    out.push_back(&root);
    for (GameObject* c : root.children())
        if (!onlyActive || c->activeSelf())
            collectSubtree(*c, out, onlyActive);
}
}  // namespace

void Engine::activateSubtree(GameObject& root, bool nowActive) {
    // Nothing is woken in the middle of a build; wakeMadeSince looks at the final state when it
    // ends.
    if (building_)
        return;
    std::vector<GameObject*> subtree;
    // A child that is itself switched off stays inactive whichever way the root goes, so its
    // branch needs no callbacks.
    collectSubtree(root, subtree, true);
    std::vector<Ref<Behaviour>> affected;
    for (GameObject* o : subtree)
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()))
                affected.emplace_back(b);
    // Callbacks may change the hierarchy: re-check each behaviour before it.
    for (Ref<Behaviour>& ref : affected) {
        Behaviour* b = ref.get();
        if (!b || b->gameObject().pendingDestroy())
            continue;
        if (nowActive) {
            wake(*b);
        } else if (!b->gameObject().activeInHierarchy()) {
            // Reached only if the object is still inactive: one that an earlier handler switched
            // back on keeps its sequences.
            sleep(*b);
            b->stopAllSequences();
        }
    }
}

void Engine::destroy(GameObject& object) {
    // Already marked, by its own destroy or by one above it; queueing it again would repeat the
    // teardown.
    if (object.pendingDestroy_)
        return;
    std::vector<GameObject*> subtree;
    collectSubtree(object, subtree, false);
    // The whole subtree is marked at once, so searches pass it over from here on although it is
    // freed later. Only the top object is queued.
    for (GameObject* o : subtree)
        o->pendingDestroy_ = true;
    structureChanged();
    hierarchyChanged(object);
    destroyQueue_.push_back(&object);
}

void Engine::keepAcrossLoads(GameObject& object) {
    // The mark goes on the root because unloadScene looks at roots only; a mark on a child would
    // be ignored.
    GameObject* root = &object;
    while (root->parent_)
        root = root->parent_;
    if (root != &object)
        logger().warning("keepAcrossLoads on " + object.name + ": keeping its root " + root->name);
    root->keepAcrossLoads_ = true;
}

void Engine::flushDestroyed() {
    // Most frames destroy nothing: then no list has a hole to close either.
    if (destroyQueue_.empty())
        return;
    // onDestroy handlers may destroy more: drain until quiet.
    while (!destroyQueue_.empty()) {
        // Takes the queue away before walking it: a handler that calls destroy then adds to an
        // empty queue for the next round, not to the vector being walked.
        std::vector<GameObject*> roots = std::exchange(destroyQueue_, {});
        for (GameObject* root : roots) {
            std::vector<GameObject*> subtree;
            collectSubtree(*root, subtree, false);
            std::vector<Behaviour*> bs;
            for (GameObject* o : subtree)
                for (auto& c : o->components_)
                    if (auto* b = dynamic_cast<Behaviour*>(c.get()))
                        bs.push_back(b);
            // Done for the whole subtree before the first onDestroy, so those handlers run with
            // their neighbours already disabled and without sequences or invokes.
            for (Behaviour* b : bs) {
                sleep(*b);
                b->stopAllSequences();
                b->cancelInvoke();
            }
            // A behaviour that was never woken, such as one on an object that was never active,
            // gets no onDestroy.
            for (Behaviour* b : bs)
                if (b->awoken_)
                    b->onDestroy();
            for (Behaviour* b : bs) {
                // Entries are nulled rather than erased, so positions in these lists hold until
                // the holes are closed at the end.
                auto at = std::find(behaviours_.begin(), behaviours_.end(), b);
                if (at == behaviours_.end())
                    continue;
                if (b->awoken_ && !b->started_)
                    --waitingStarts_;
                *at = nullptr;
                const unsigned callbacks = b->frameCallbacks();
                for (auto [bit, list] : {std::pair{kUpdateCallback, &updaters_},
                                         std::pair{kFixedUpdateCallback, &fixedUpdaters_},
                                         std::pair{kLateUpdateCallback, &lateUpdaters_}})
                    if (callbacks & bit)
                        std::replace(list->begin(), list->end(), b,
                                     static_cast<Behaviour*>(nullptr));
                if (b->inSequencePass_)
                    std::erase(sequencePass_.items, b);
                if (b->inInvokePass_)
                    std::erase(invokePass_.items, b);
            }
            for (GameObject* o : subtree)
                tweens_.cancelAll(o);
            // Unlinking also prevents a second teardown: if a child was queued before its parent,
            // the parent's subtree no longer contains it when its turn comes.
            if (root->parent_) {
                std::erase(root->parent_->children_, root);
                root->parent_->addFollowing(-root->followingBelow_);
            }
            root->parent_ = nullptr;
            ++hierarchyEpoch_;
            structureChanged();
        }
        // Decide what goes before freeing anything: erasing frees objects
        // while the walk goes on, and a child's parent may already be gone.
        std::unordered_set<const GameObject*> doomed;
        for (auto& o : objects_) {
            if (!o->pendingDestroy_)
                continue;
            // Only objects whose teardown ran above (roots queued later stay).
            bool queuedLater = false;
            // If a handler destroyed X, which has a child Y, both are marked but only X is queued.
            // The walk up from Y must reach X to spare Y until its own handlers have run in the
            // next round.
            for (const GameObject* p = o.get(); p && !queuedLater; p = p->parent_)
                queuedLater =
                    std::find(destroyQueue_.begin(), destroyQueue_.end(), p) != destroyQueue_.end();
            if (!queuedLater)
                doomed.insert(o.get());
        }
        std::erase_if(objects_, [&](const std::unique_ptr<GameObject>& o) {
            return doomed.count(o.get()) > 0;
        });
        // Moves on once more after the freeing, so that results read by handlers during the
        // teardown are not kept with dangling pointers.
        structureChanged();
    }
    for (auto* list : {&behaviours_, &updaters_, &fixedUpdaters_, &lateUpdaters_})
        std::erase(*list, nullptr);
}

std::vector<GameObject*> Engine::objects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (auto& o : objects_)
        out.push_back(o.get());
    return out;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    // objects_ is appended to and erased from without reordering, so the first match is the one
    // created earliest.
    for (auto& o : objects_)
        if (o->tag == tag && o->activeInHierarchy() && !o->pendingDestroy())
            return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o->tag == tag && o->activeInHierarchy() && !o->pendingDestroy())
            out.push_back(o.get());
    return out;
}

GameObject* Engine::findNamed(std::string_view name, bool includeInactive) const {
    for (auto& o : objects_)
        if (o->name == name && !o->pendingDestroy() && (includeInactive || o->activeInHierarchy()))
            return o.get();
    return nullptr;
}

Behaviour* Engine::findBehaviourNamed(std::string_view typeName) const {
    // The earliest match on an inactive object, returned only when the walk finds no active one.
    Behaviour* fallback = nullptr;
    for (Behaviour* b : behaviours_) {
        if (!b || b->typeName() != typeName || b->gameObject().pendingDestroy())
            continue;
        if (b->gameObject().activeInHierarchy())
            return b;
        if (!fallback)
            fallback = b;
    }
    return fallback;
}

std::vector<Behaviour*> Engine::behaviours() const {
    std::vector<Behaviour*> out;
    // Handlers may ask during flushDestroyed, when entries already torn down are null.
    for (Behaviour* b : behaviours_)
        if (b && !b->gameObject().pendingDestroy())
            out.push_back(b);
    return out;
}

// ---- scenes ----------------------------------------------------------------

void Engine::loadScene(int index) {
    if (!hasScene(index)) {
        logger().error("Scene " + std::to_string(index) + " is not in the build");
        return;
    }
    // Only noted here; a later request made before the load replaces this one.
    pendingScene_ = index;
}

void Engine::unloadScene() {
    // Children follow their root, kept or destroyed. The flush completes the teardown before the
    // next scene is built.
    for (auto& o : objects_)
        if (!o->parent_ && !o->keepAcrossLoads_)
            destroy(*o);
    flushDestroyed();
}

void Engine::loadSceneNow(int index) {
    assert(!inFrame_ && "loadSceneNow during a frame; use loadScene");
    auto it = scenes_.find(index);
    if (it == scenes_.end()) {
        logger().error("Scene " + std::to_string(index) + " is not in the build");
        return;
    }
    // Cleared before the teardown and the build, so a loadScene called from either stays pending
    // instead of being wiped.
    pendingScene_ = -1;
    unloadScene();
    // Changed after the unload: onDestroy handlers of the old scene still read the old index.
    activeScene_ = index;
    // Taken after the unload too, so objects made by teardown handlers do not count as part of the
    // new scene.
    const std::uint64_t firstNew = nextCreationIndex_;
    building_ = true;
    try {
        it->second(*this);
    } catch (...) {
        // Left set, the flag would keep later behaviours from waking as they register.
        building_ = false;
        throw;
    }
    building_ = false;
    // Creation and enable handlers of the new scene, in creation order, once
    // every object and reference of the scene exists.
    wakeMadeSince(firstNew);
}

void Engine::buildThenWake(const std::function<void()>& build) {
    const std::uint64_t firstNew = nextCreationIndex_;
    // In a nested build the flag stays set and nothing is woken here. The outermost call wakes
    // these objects too, because its firstNew is no higher than this one.
    const bool outer = building_;
    building_ = true;
    try {
        build();
    } catch (...) {
        building_ = outer;
        throw;
    }
    building_ = outer;
    if (!outer)
        wakeMadeSince(firstNew);
}

void Engine::wakeMadeSince(std::uint64_t firstNew) {
    // A snapshot, because handlers may add to objects_ during the walk. What they add wakes as it
    // registers, since building_ is off by now. The Refs are read again before use, as an earlier
    // handler may have destroyed the target.
    std::vector<Ref<GameObject>> built;
    for (auto& o : objects_)
        if (o->creationIndex_ >= firstNew)
            built.emplace_back(o.get());
    for (Ref<GameObject>& ref : built) {
        GameObject* o = ref.get();
        if (!o || o->pendingDestroy() || !o->activeInHierarchy())
            continue;
        std::vector<Ref<Behaviour>> bs;
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()))
                bs.emplace_back(b);
        // An earlier handler may have woken this one already, for example by switching its object
        // off and on.
        for (Ref<Behaviour>& br : bs)
            if (Behaviour* b = br.get(); b && !b->awoken_)
                wake(*b);
    }
}

}  // namespace engine
