#pragma once
// The engine: owns every scene object, the clocks, input, device, audio,
// render settings, tweens and the preferences store, and runs the frame.
// One engine is current at a time (Engine::current()); the game's static
// façades reach the device and the store through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/prefs/preferences.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace engine {

class PhysicsWorld;

// What the frame's fixed steps call for physics: the engine's own world, or
// a stand-in that wraps it (a benchmark timing its steps, a test recording
// them). Each fixed step calls step(fixedDeltaTime), then every behaviour's
// fixedUpdate, then dispatchTriggers().
class PhysicsHook {
  public:
    virtual ~PhysicsHook() = default;
    virtual void step(float dt) = 0;      // one fixed step
    virtual void dispatchTriggers() = 0;  // enter/exit after the step
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine made last of those still alive: destroying a second engine
    // hands current() back to the one before it.
    static Engine& current();
    static bool hasCurrent();

    // Clocks, services and state.
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    std::uint64_t frameCount() const { return frameCount_; }
    Input& input() { return input_; }
    Device& device() { return device_; }
    Audio& audio() { return audio_; }
    Tweens& tweens() { return tweens_; }
    RenderSettings& renderSettings() { return renderSettings_; }
    int qualityLevel() const { return qualityLevel_; }
    void setQualityLevel(int level) { qualityLevel_ = level; }
    // Whether someone sees the frames (a window draws them). Work that
    // serves only the picture, such as keeping the camera's view clear,
    // may be left out of a run nobody watches. On unless told otherwise.
    bool framesDrawn() const { return framesDrawn_; }
    void setFramesDrawn(bool drawn) { framesDrawn_ = drawn; }
    PreferencesStore& prefs() { return *prefs_; }
    void setPrefs(std::unique_ptr<PreferencesStore> store) { prefs_ = std::move(store); }
    // The engine's own Bullet world (engine/physics/physics_world.h).
    PhysicsWorld& physics();
    // Puts `hook` in the world's place for the fixed steps; null puts the
    // engine's own world back. The hook must outlive its use.
    void setPhysics(PhysicsHook* hook);

    // Scenes by build index.
    using SceneBuilder = std::function<void(Engine&)>;
    void setScene(int index, SceneBuilder builder) { scenes_[index] = std::move(builder); }
    bool hasScene(int index) const { return scenes_.count(index) > 0; }
    int activeSceneIndex() const { return activeScene_; }
    // Requests a load; it happens at the end of the current frame (or of the
    // next one when called outside a frame). Unknown index: error line.
    void loadScene(int index);
    // Unloads the current scene and builds `index` at once. Not during a frame.
    void loadSceneNow(int index);
    bool sceneLoadPending() const { return pendingScene_ >= 0; }
    // Runs `build`, which makes objects (part of a scene made later than the
    // rest of it), and only then wakes what it made, in creation order, as a
    // scene load does: creation handlers see every object and field the
    // build sets, whatever order it sets them in.
    void buildThenWake(const std::function<void()>& build);

    // Transform changes reach an object's followers (colliders, bodies) once
    // per epoch; whoever consumed what they heard (the physics world, after
    // it placed them) starts a new epoch, so that the next change is heard.
    void newTransformEpoch() { ++transformEpoch_; }

    // Objects.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    void setParent(GameObject& child, GameObject* parent);
    // Marks the object and everything below it; they go at the end of the
    // frame, after onDisable and onDestroy.
    void destroy(GameObject& object);
    void keepAcrossLoads(GameObject& object);
    // Live objects in creation order (pending destruction included).
    std::vector<GameObject*> objects() const;
    // Moves on whenever an object is made, marked for destruction or freed,
    // changes parent or activation, or gains a component: what is read from
    // the object tree alone (which roots hold widgets, which dialogs are
    // open) can be kept while it stays. No two engines of a process, and no
    // two states of one, share a value.
    std::uint64_t structureEpoch() const { return structureEpoch_; }

    GameObject* findWithTag(std::string_view tag) const;  // active objects only
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    GameObject* findNamed(std::string_view name, bool includeInactive = false) const;
    // The live behaviour of a class: an active one first, else any.
    Behaviour* findBehaviourNamed(std::string_view typeName) const;
    std::vector<Behaviour*> behaviours() const;  // live, in creation order

    template <class T>
    T* findObjectOfType() const {
        for (auto& o : objects_)
            if (o->activeInHierarchy() && !o->pendingDestroy())
                if (T* t = o->getComponent<T>())
                    return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o->activeInHierarchy() && !o->pendingDestroy())
                for (T* t : o->getComponents<T>())
                    out.push_back(t);
        return out;
    }

    // One frame of `realDt` seconds (see loop.cpp for the order). The
    // frame's saved writes are made durable together when it ends; a save
    // that failed is shown to the player once (device().notices()). When
    // something throws, the engine leaves the frame (inFrame() is false
    // again), saves what the frame wrote, and the exception propagates.
    void frame(double realDt);
    bool inFrame() const { return inFrame_; }

    // Work the host runs every frame after the behaviours (service
    // stand-ins, the renderer's hand-off).
    void addFrameHook(std::function<void(Engine&)> hook) { frameHooks_.push_back(std::move(hook)); }

  private:
    friend class GameObject;
    friend class Behaviour;

    void registerBehaviour(Behaviour& b);
    // The one rule for waking a behaviour on an active, live object: its
    // creation handler once, then its enable handler when it is enabled and
    // has not been told yet. sleep() is the matching disable handler.
    static void wake(Behaviour& b);
    static void sleep(Behaviour& b);
    void activateSubtree(GameObject& root, bool nowActive);
    // Activation, parent, components or destruction changed at or below
    // `root`: the physics world re-reads what sits there.
    void hierarchyChanged(GameObject& root);
    void componentAdded(Component& c);
    void flushDestroyed();
    void unloadScene();
    // Wakes the active objects made from creation index `firstNew` on.
    void wakeMadeSince(std::uint64_t firstNew);
    void runFixedSteps();
    void runFrame(double realDt);
    void endFrameSaves();
    template <class F>
    void forEachRunning(const std::vector<Behaviour*>& list, F&& f);

    // The behaviours that may have work in the sequences or the invokes
    // pass, in creation order. One joins when it is given work; the pass
    // drops those left with none once it is over.
    struct PassList {
        static constexpr std::size_t kNotWalking = ~std::size_t{0};
        std::vector<Behaviour*> items;
        std::size_t walking = kNotWalking;  // the pass's position in items
    };
    void joinPass(PassList& pass, Behaviour& b);
    template <class F, class Done>
    void walkPass(PassList& pass, F&& step, Done&& done);

    Time time_;
    std::uint64_t frameCount_ = 0;
    Input input_;
    Device device_;
    Audio audio_;
    Tweens tweens_;
    RenderSettings renderSettings_;
    int qualityLevel_ = 2;
    bool framesDrawn_ = true;
    std::unique_ptr<PreferencesStore> prefs_;
    // Declared before objects_ so it outlives every collider and body.
    std::unique_ptr<PhysicsWorld> physicsWorld_;
    PhysicsHook* physics_ = nullptr;  // never null once constructed

    std::map<int, SceneBuilder> scenes_;
    int activeScene_ = -1;
    int pendingScene_ = -1;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::uint64_t transformEpoch_ = 1;
    // Moves on at every change of an object's activation or parent.
    std::uint64_t hierarchyEpoch_ = 1;
    std::uint64_t structureEpoch_ = 0;
    void structureChanged();
    std::vector<Behaviour*> behaviours_;  // null once destroyed; compacted after the frame
    // The behaviours whose class overrides update, fixedUpdate, lateUpdate:
    // each in the order of behaviours_, nulled and compacted with it.
    std::vector<Behaviour*> updaters_;
    std::vector<Behaviour*> fixedUpdaters_;
    std::vector<Behaviour*> lateUpdaters_;
    PassList sequencePass_;
    PassList invokePass_;
    std::uint64_t nextBehaviourIndex_ = 0;
    std::size_t waitingStarts_ = 0;  // live behaviours woken but not yet started
    std::vector<GameObject*> destroyQueue_;
    std::uint64_t nextCreationIndex_ = 0;
    bool building_ = false;
    bool inFrame_ = false;
    std::string reportedSaveProblem_;
    std::vector<std::function<void(Engine&)>> frameHooks_;
};

// findObjectsOfType<T> for a caller that asks every frame: the components of
// type T on active objects (not marked for destruction), in creation order,
// read again only once the engine's structure has moved on. A level holds
// thousands of objects, and each search reads the kind of every component.
// Whether each one is enabled is the caller's to check.
template <class T>
class ActiveComponents {
  public:
    const std::vector<T*>& of(const Engine& engine) {
        if (epoch_ != engine.structureEpoch()) {
            found_ = engine.findObjectsOfType<T>();
            epoch_ = engine.structureEpoch();
        }
        return found_;
    }

  private:
    std::uint64_t epoch_ = 0;  // no engine's structure is ever at 0
    std::vector<T*> found_;
};

}  // namespace engine
