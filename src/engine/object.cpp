/*
 * Transforms store only local values: world values are worked out by walking up the parents on
 * each call, and world setters convert to local before storing. A setter that changes a value
 * reaches GameObject::transformMoved, which tells followers at most once per transform epoch.
 * Behaviours own their sequences and invokes and join an engine pass with the first one; the frame
 * then drives stepSequences and stepInvokes until the lists are empty. Activation is cached
 * against the engine's hierarchy epoch, so a change must advance the epoch before anyone asks
 * again.
 */
#include "engine/object.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

// ---- Transform -------------------------------------------------------------

void Transform::setLocalPosition(const glm::vec3& p) {
    if (assignIfChanged(localPosition_, p))
        moved();
}

void Transform::setLocalRotation(const glm::quat& q) {
    if (assignIfChanged(localRotation_, q))
        moved();
}

void Transform::setLocalScale(const glm::vec3& s) {
    if (assignIfChanged(localScale_, s))
        moved();
}

void Transform::moved() {
    owner_.transformMoved();
}

glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::worldMatrix() const {
    GameObject* parent = owner_.parent();
    return parent ? parent->transform.worldMatrix() * localMatrix() : localMatrix();
}

glm::vec3 Transform::position() const {
    return glm::vec3(worldMatrix()[3]);
}

void Transform::setPosition(const glm::vec3& world) {
    GameObject* parent = owner_.parent();
    // The parent's inverse matrix turns the world point into a local one, with w = 1 so that
    // translation counts. Under an unrotated root at (10, 0, 0) with scale 2, world (14, 0, 0) is
    // stored as (2, 0, 0).
    setLocalPosition(
        parent ? glm::vec3(glm::inverse(parent->transform.worldMatrix()) * glm::vec4(world, 1.0f))
               : world);
}

glm::quat Transform::rotation() const {
    GameObject* parent = owner_.parent();
    return parent ? parent->transform.rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(const glm::quat& world) {
    GameObject* parent = owner_.parent();
    // The inverse goes on the left because rotation() multiplies parent first: 90 degrees about y
    // under a parent turned 30 is stored as 60.
    setLocalRotation(parent ? glm::inverse(parent->transform.rotation()) * world : world);
}

// The last column of translate * rotate * scale as glm's products work it
// out, zeros multiplied in and sums in their order: a signed zero or an
// infinity comes out as localMatrix() has it.
glm::vec4 Transform::localTranslation() const {
    const glm::vec3& p = localPosition_;
    const glm::vec4 t(
        1.0f * p.x + 0.0f * p.y + 0.0f * p.z + 0.0f, 0.0f * p.x + 1.0f * p.y + 0.0f * p.z + 0.0f,
        0.0f * p.x + 0.0f * p.y + 1.0f * p.z + 0.0f, 0.0f * p.x + 0.0f * p.y + 0.0f * p.z + 1.0f);
    // Times the rotation's last column (0, 0, 0, 1); the scale leaves it.
    return glm::vec4(1.0f * 0.0f + 0.0f * 0.0f + 0.0f * 0.0f + t.x * 1.0f,
                     0.0f * 0.0f + 1.0f * 0.0f + 0.0f * 0.0f + t.y * 1.0f,
                     0.0f * 0.0f + 0.0f * 0.0f + 1.0f * 0.0f + t.z * 1.0f,
                     0.0f * 0.0f + 0.0f * 0.0f + 0.0f * 0.0f + t.w * 1.0f);
}

Transform::ParentPose Transform::worldPose() const {
    return {worldMatrix(), rotation()};
}

Transform::Pose Transform::setPose(const glm::vec3& position, const glm::quat& rotation) {
    GameObject* parent = owner_.parent();
    if (!parent) {
        // Two separate flags, since a single || expression would skip storing the rotation once
        // the position had changed. Followers are told once, with both values in place.
        const bool newPosition = assignIfChanged(localPosition_, position);
        const bool newRotation = assignIfChanged(localRotation_, rotation);
        if (newPosition || newRotation)
            moved();
        return {glm::vec3(localTranslation()), localRotation_};
    }
    return setPose(position, rotation, parent->transform.worldPose());
}

Transform::Pose Transform::setPose(const glm::vec3& position, const glm::quat& rotation,
                                   const ParentPose& parent) {
    const bool newPosition = assignIfChanged(
        localPosition_, glm::vec3(glm::inverse(parent.matrix) * glm::vec4(position, 1.0f)));
    const bool newRotation =
        assignIfChanged(localRotation_, glm::inverse(parent.rotation) * rotation);
    if (newPosition || newRotation)
        moved();
    // (parent.matrix * localMatrix())[3], as glm's product sums it.
    const glm::vec4 t = localTranslation();
    const glm::mat4& m = parent.matrix;
    return {glm::vec3(m[0] * t.x + m[1] * t.y + m[2] * t.z + m[3] * t.w),
            parent.rotation * localRotation_};
}

glm::vec3 Transform::eulerAngles() const {
    return glm::degrees(glm::eulerAngles(rotation()));
}

void Transform::setEulerAngles(const glm::vec3& degrees) {
    setRotation(glm::quat(glm::radians(degrees)));
}

// ---- Component -------------------------------------------------------------

Transform& Component::transform() const {
    return owner_->transform;
}
Engine& Component::engine() const {
    return owner_->engine();
}

// ---- Behaviour -------------------------------------------------------------

void Behaviour::setEnabled(bool on) {
    if (on == enabled())
        return;
    // Stored before wake or sleep, so that code they run reads the new state from enabled().
    Component::setEnabled(on);
    // Before its creation handler a behaviour is told nothing; waking it
    // later tells it whether it is enabled.
    if (!awoken_ || gameObject().pendingDestroy())
        return;
    if (on)
        Engine::wake(*this);
    else
        Engine::sleep(*this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled() && gameObject().activeInHierarchy();
}

std::uint64_t Behaviour::startSequence(Sequence seq) {
    if (!seq.valid())
        return 0;
    if (!gameObject().activeInHierarchy()) {
        logger().error("Sequence not started: " + gameObject().name + " is inactive");
        return 0;
    }
    auto slot = std::make_unique<SequenceSlot>();
    slot->sequence = std::move(seq);
    // Ids start at 1, which leaves 0 free to mean that nothing was started.
    slot->id = nextSequenceId_++;
    // The slot lives on the heap, so this pointer holds even if begin() starts further sequences
    // and sequences_ reallocates.
    SequenceSlot* s = slot.get();
    sequences_.push_back(std::move(slot));
    // The flag prevents a double listing; the engine clears it when it drops the behaviour from
    // the pass. Joining before begin() means a slot whose start throws is still swept up by
    // stepSequences.
    if (!inSequencePass_) {
        inSequencePass_ = true;
        engine().joinPass(engine().sequencePass_, *this);
    }
    // While this is set, a sequence that stops itself is only marked cancelled; destroying it here
    // would pull away code that is still executing. It is released once the call returns.
    s->running = true;
    try {
        s->sequence.begin(engine());
    } catch (...) {
        s->running = false;
        s->cancelled = true;
        throw;
    }
    s->running = false;
    if (s->cancelled)
        s->sequence = Sequence();
    return s->id;
}

void Behaviour::stopSequence(std::uint64_t id) {
    // Slots are marked, not erased, because a sequence may call this while stepSequences is
    // walking the vector. That walk erases them at its end.
    for (auto& s : sequences_) {
        if (s->id != id || s->cancelled)
            continue;
        s->cancelled = true;
        if (!s->running)
            s->sequence = Sequence();
    }
}

void Behaviour::stopAllSequences() {
    for (auto& s : sequences_) {
        s->cancelled = true;
        if (!s->running)
            s->sequence = Sequence();
    }
}

std::size_t Behaviour::runningSequences() const {
    std::size_t n = 0;
    for (auto& s : sequences_)
        if (!s->cancelled && !s->sequence.done())
            ++n;
    return n;
}

void Behaviour::stepSequences() {
    // Sequences started during this walk already ran to their first wait.
    const std::size_t count = sequences_.size();
    for (std::size_t i = 0; i < count; ++i) {
        SequenceSlot* s = sequences_[i].get();
        if (s->cancelled || !s->sequence.ready())
            continue;
        s->running = true;
        try {
            s->sequence.resume();
        } catch (...) {
            s->running = false;
            s->cancelled = true;
            // The rethrow also skips the remaining slots and the erase below; both wait for the
            // next call.
            s->sequence = Sequence();
            throw;
        }
        s->running = false;
        if (s->cancelled)
            s->sequence = Sequence();
    }
    std::erase_if(sequences_, [](const std::unique_ptr<SequenceSlot>& s) {
        return !s->running && (s->cancelled || s->sequence.done());
    });
}

void Behaviour::invokeRepeating(std::string method, double delay, double interval) {
    // The due time is absolute game time. Queuing a method twice keeps two entries, and
    // cancelInvoke(method) removes both.
    invokes_.push_back({std::move(method), engine().time().time + delay, interval});
    if (!inInvokePass_) {
        inInvokePass_ = true;
        engine().joinPass(engine().invokePass_, *this);
    }
}

void Behaviour::cancelInvoke(std::string_view method) {
    std::erase_if(invokes_, [&](const PendingInvoke& p) { return p.method == method; });
}

void Behaviour::cancelInvoke() {
    invokes_.clear();
}

bool Behaviour::isInvoking(std::string_view method) const {
    return std::any_of(invokes_.begin(), invokes_.end(),
                       [&](const PendingInvoke& p) { return p.method == method; });
}

void Behaviour::stepInvokes() {
    const double now = engine().time().time;
    // Names are collected first and called afterwards, because an operation may add or cancel
    // invokes and so invalidate the iterator. An entry cancelled by an earlier call in the same
    // step therefore still runs.
    std::vector<std::string> due;
    for (auto it = invokes_.begin(); it != invokes_.end();) {
        // The slack absorbs rounding in the summed frame times: an entry due at 1.0 runs when now
        // is 0.99999995.
        if (it->nextAt > now + 1e-7) {
            ++it;
            continue;
        }
        due.push_back(it->method);
        if (it->interval > 0) {
            // Advances from the planned time, not from now, so the rhythm does not drift, and by
            // one interval per step. With interval 0.5, due 1.0 and now 1.7, it runs once, moves
            // to 1.5 and runs again next step.
            it->nextAt += it->interval;
            ++it;
        } else {
            // Removed before its call, so the operation can queue itself again.
            it = invokes_.erase(it);
        }
    }
    for (const std::string& method : due) {
        const OperationInfo* op = classInfo().operation(method);
        if (!op || op->arg != ArgKind::None) {
            logger().error("Invoke: " + std::string(typeName()) + " has no operation " + method);
            continue;
        }
        op->call(*this, Value{});
    }
}

// ---- GameObject ------------------------------------------------------------

GameObject::GameObject(Engine& engine, std::string objectName)
    : name(std::move(objectName)), engine_(engine) {}

GameObject::~GameObject() = default;

// Kept until the next change of activation or parent anywhere: the loop asks
// for every behaviour several times a frame.
bool GameObject::activeInHierarchy() const {
    const std::uint64_t epoch = engine_.hierarchyEpoch_;
    if (activeEpoch_ != epoch) {
        // An ancestor is asked only if this object is active itself, and it caches its own answer,
        // which its other children then reuse.
        activeInHierarchy_ = activeSelf_ && (!parent_ || parent_->activeInHierarchy());
        activeEpoch_ = epoch;
    }
    return activeInHierarchy_;
}

void GameObject::setActive(bool active) {
    if (active == activeSelf_)
        return;
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    // Must come between the flag and the next query, or activeInHierarchy() would return the
    // cached old answer.
    ++engine_.hierarchyEpoch_;
    engine_.structureChanged();
    const bool now = activeInHierarchy();
    // Below an inactive parent both are false: the flag is kept for later, but nobody is notified
    // now.
    if (was != now) {
        engine_.hierarchyChanged(*this);
        engine_.activateSubtree(*this, now);
    }
}

GameObject* GameObject::find(std::string_view childName) const {
    // Each child's whole branch is searched before the next child, so a grandchild under the first
    // child wins over a second child of the same name. The object itself is not compared.
    for (GameObject* c : children_) {
        if (c->name == childName)
            return c;
        if (GameObject* d = c->find(childName))
            return d;
    }
    return nullptr;
}

Behaviour* GameObject::behaviourNamed(std::string_view typeName) const {
    for (auto& c : components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->typeName() == typeName)
            return b;
    return nullptr;
}

bool GameObject::persistent() const {
    // Only the root's flag is read; a mark on a child has no effect while it has a parent.
    const GameObject* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->keepAcrossLoads_;
}

// An object already told in this epoch was told with everything below it;
// objects that joined the subtree since then were told by their parenting. A
// branch without followers (a car's wheels and meshes) has no one to tell.
void GameObject::transformMoved() {
    const std::uint64_t epoch = engine_.transformEpoch_;
    // Later moves in the same epoch are not announced, so a follower that copies the pose inside
    // transformChanged would miss them.
    if (movedEpoch_ == epoch)
        return;
    // Recorded before the calls, so a follower that moves this object again does not recurse.
    movedEpoch_ = epoch;
    if (hasFollowers_)
        for (auto& c : components_)
            if (c->followsTransform())
                c->transformChanged();
    for (GameObject* child : children_)
        if (child->followingBelow_ > 0)
            child->transformMoved();
}

void GameObject::addFollowing(int objects) {
    for (GameObject* o = this; o; o = o->parent_)
        o->followingBelow_ += objects;
}

void GameObject::adopt(std::unique_ptr<Component> c) {
    // Set first, because gameObject(), transform() and engine() all go through the owner.
    c->owner_ = this;
    Component* raw = c.get();
    if (!hasFollowers_ && raw->followsTransform()) {
        // Objects are counted, not components: a second follower here adds nothing, while the
        // first raises the count of this object and each ancestor by one.
        hasFollowers_ = true;
        addFollowing(1);
    }
    components_.push_back(std::move(c));
    engine_.structureChanged();
    engine_.componentAdded(*raw);
    // Registration comes last, so handlers it runs already find the component in components_.
    if (auto* b = dynamic_cast<Behaviour*>(raw))
        engine_.registerBehaviour(*b);
}

}  // namespace engine
