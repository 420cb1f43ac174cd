#pragma once
// Scene objects, their transforms and components, and the behaviour base
// with the engine's callbacks.
//
// Callback order within one scene load: creation (awake) and enable for every
// active object, in creation order; then first-frame (start) before the
// behaviour's first update. Deactivating an object calls onDisable below it
// and ends the timed sequences of those behaviours.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/sequence.h"

namespace engine {

class Engine;
class GameObject;
class Collider;

// Stores `value` in `field` when it differs; answers whether it did. For
// setters that tell others of a change.
template <class T>
bool assignIfChanged(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    // Relative to the parent. A change that alters a value tells the
    // components that follow this transform or one below it (colliders,
    // bodies), so the physics world re-reads only what moved.
    const glm::vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const glm::vec3& p);
    const glm::quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const glm::quat& q);
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalScale(const glm::vec3& s);

    glm::mat4 localMatrix() const;
    glm::mat4 worldMatrix() const;

    glm::vec3 position() const;  // world position
    void setPosition(const glm::vec3& world);
    glm::quat rotation() const;  // world rotation
    void setRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const;  // world, degrees
    void setEulerAngles(const glm::vec3& degrees);

    // Both world values at once, for the physics' write-back: the locals come
    // out as setPosition then setRotation make them, with the parent's pose
    // worked out once, and the world pose is handed back as position() and
    // rotation() now read it.
    struct Pose {
        glm::vec3 position;
        glm::quat rotation;
    };
    Pose setPose(const glm::vec3& position, const glm::quat& rotation);
    // The same under a parent whose world pose the caller has worked out
    // (parentPose of the same object, nothing moved since), for writing
    // several children of one parent.
    struct ParentPose {
        glm::mat4 matrix;  // worldMatrix()
        glm::quat rotation;
    };
    ParentPose worldPose() const;
    Pose setPose(const glm::vec3& position, const glm::quat& rotation, const ParentPose& parent);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

  private:
    void moved();
    // localMatrix()'s last column, worked out alone.
    glm::vec4 localTranslation() const;

    GameObject& owner_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
};

class Component : public Tracked {
  public:
    virtual ~Component() = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Engine& engine() const;

    // Renderers, colliders, listeners and behaviours can be switched off
    // without deactivating their object.
    bool enabled() const { return enabled_; }
    virtual void setEnabled(bool on) { enabled_ = on; }

  protected:
    // Components that place themselves from the object's world transform
    // answer true and hear of every change to it (own, an ancestor's) in
    // transformChanged; the others cost nothing when something moves.
    virtual bool followsTransform() const { return false; }
    virtual void transformChanged() {}

  private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
};

// A sequence started by a behaviour, with its bookkeeping.
struct SequenceSlot {
    Sequence sequence;
    std::uint64_t id = 0;
    bool running = false;  // inside resume(); destroy after it returns
    bool cancelled = false;
};

struct PendingInvoke {
    std::string method;
    double nextAt = 0.0;    // game time
    double interval = 0.0;  // 0 = once
};

// The per-frame callbacks a behaviour class may override. The frame's passes
// visit only the behaviours whose class overrides the pass's callback.
enum FrameCallback : unsigned {
    kUpdateCallback = 1u << 0,
    kFixedUpdateCallback = 1u << 1,
    kLateUpdateCallback = 1u << 2,
    kEveryFrameCallback = kUpdateCallback | kFixedUpdateCallback | kLateUpdateCallback,
};

class Behaviour : public Component {
  public:
    virtual std::string_view typeName() const = 0;
    virtual const ClassInfo& classInfo() const = 0;
    // The FrameCallback bits this class overrides. STUNT_BEHAVIOUR answers
    // from the class itself; a class declared without it is given every pass.
    virtual unsigned frameCallbacks() const { return kEveryFrameCallback; }

    void setEnabled(bool on) override;
    bool isActiveAndEnabled() const;

    // Engine callbacks; every one is optional.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}

    // Starts a sequence owned by this behaviour: it runs to its first wait
    // now. Answers an id for stopSequence. A behaviour whose object is not
    // active in the hierarchy cannot start sequences (the call is ignored
    // and answers 0), as its sequences would be ended at once.
    std::uint64_t startSequence(Sequence seq);
    void stopSequence(std::uint64_t id);
    void stopAllSequences();
    std::size_t runningSequences() const;

    // Calls the operation `method` of this behaviour's class table after
    // `delay` seconds of game time, then every `interval` seconds when
    // interval > 0. Unknown methods are reported on the log when due.
    void invoke(std::string method, double delay) { invokeRepeating(std::move(method), delay, 0); }
    void invokeRepeating(std::string method, double delay, double interval);
    void cancelInvoke(std::string_view method);
    void cancelInvoke();
    bool isInvoking(std::string_view method) const;
    const std::vector<PendingInvoke>& pendingInvokes() const { return invokes_; }

    // Engine bookkeeping.
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

  private:
    friend class Engine;
    friend class GameObject;
    void stepSequences();
    void stepInvokes();

    std::uint64_t registered_ = 0;  // creation order among the engine's behaviours
    bool awoken_ = false;
    bool started_ = false;
    bool inSequencePass_ = false;  // listed for the engine's sequences pass
    bool inInvokePass_ = false;    // and for its invokes pass
    bool enableNotified_ = false;  // onEnable called without a matching onDisable
    std::vector<std::unique_ptr<SequenceSlot>> sequences_;
    std::uint64_t nextSequenceId_ = 1;
    std::vector<PendingInvoke> invokes_;
};

// The FrameCallback bits of a class, from the types of its callbacks: a
// callback the class (or a base between it and Behaviour) overrides is a
// member of that class, not of Behaviour.
template <class Update, class FixedUpdate, class LateUpdate>
constexpr unsigned overriddenFrameCallbacks() {
    using Inherited = void (Behaviour::*)();
    return (std::is_same_v<Update, Inherited> ? 0u : kUpdateCallback) |
           (std::is_same_v<FixedUpdate, Inherited> ? 0u : kFixedUpdateCallback) |
           (std::is_same_v<LateUpdate, Inherited> ? 0u : kLateUpdateCallback);
}

class GameObject : public Tracked {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    Transform transform{*this};

    Engine& engine() const { return engine_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    GameObject* child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // First descendant (depth first) with this name, or null.
    GameObject* find(std::string_view childName) const;

    // Adds a component; for behaviours in a running scene its creation and
    // enable handlers run at once when the object is active.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        adopt(std::move(owned));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren() const {  // this object first, then descendants
        if (auto* t = getComponent<T>())
            return t;
        for (auto* c : children_)
            if (auto* t = c->getComponentInChildren<T>())
                return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        return out;
    }
    Behaviour* behaviourNamed(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool pendingDestroy() const { return pendingDestroy_; }
    bool persistent() const;  // survives scene loads (itself or a root marked so)
    std::uint64_t creationIndex() const { return creationIndex_; }

  private:
    friend class Engine;
    friend class Transform;
    void adopt(std::unique_ptr<Component> c);
    // This object's world transform changed: tells its followers and those
    // below it, once per transform epoch of the engine.
    void transformMoved();

    Engine& engine_;
    bool activeSelf_ = true;
    bool pendingDestroy_ = false;
    bool keepAcrossLoads_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::uint64_t creationIndex_ = 0;
    bool hasFollowers_ = false;      // a component that follows the transform
    int followingBelow_ = 0;         // objects with followers, this one and those below it
    void addFollowing(int objects);  // to this one's count and its ancestors'
    std::uint64_t movedEpoch_ = 0;   // the epoch this subtree last heard a move in

    // activeInHierarchy() as of the engine's hierarchy epoch activeEpoch_.
    mutable bool activeInHierarchy_ = false;
    mutable std::uint64_t activeEpoch_ = 0;
};

// getComponent<T> for a component asked after every step or frame: the
// answer is kept while that component lives. Components are only ever added
// behind the others, so the first one found stays the first; while there is
// none, every call looks again.
template <class T>
class ComponentLink {
  public:
    T* of(const GameObject& object) const {
        if (T* kept = kept_.get(); kept && &kept->gameObject() == &object)
            return kept;
        T* found = object.getComponent<T>();
        kept_ = Ref<T>(found);
        return found;
    }

  private:
    mutable Ref<T> kept_;
};

}  // namespace engine
