/*
 * Keeps one State per pointer from its press until its Ended touch has been reported, and turns
 * the events in between into touches once a frame. press(), move(), release() and releaseAll()
 * only edit states_; frame() picks the phases and drops the finished states. pointers_ is a copy
 * of the states not yet released, so each of these methods ends its change with refreshPointers().
 */
#include "app/touch_tracker.h"

#include <algorithm>

namespace app {

// Released states are skipped, so a key pressed again before its Ended was reported gets a second
// State with an id of its own.
TouchTracker::State* TouchTracker::findState(std::int64_t key) {
    for (State& s : states_)
        if (s.pointer.key == key && !s.pointer.released)
            return &s;
    return nullptr;
}

const TouchTracker::Pointer* TouchTracker::find(std::int64_t key) const {
    for (const Pointer& p : pointers_)
        if (p.key == key)
            return &p;
    return nullptr;
}

int TouchTracker::freeId() const {
    // The lowest id no pointer holds, ended ones awaiting report included, so
    // the first finger is touch 0 the way mobile platforms number them.
    for (int id = 0;; ++id) {
        bool used = std::any_of(states_.begin(), states_.end(),
                                [id](const State& s) { return s.pointer.id == id; });
        if (!used)
            return id;
    }
}

void TouchTracker::press(std::int64_t key, glm::vec2 position) {
    if (State* s = findState(key)) {
        s->pointer.position = position;
        refreshPointers();
        return;
    }
    State s;
    s.pointer.key = key;
    s.pointer.id = freeId();
    s.pointer.position = position;
    s.pointer.pressedThisFrame = true;
    s.lastFramePosition = position;
    states_.push_back(s);
    refreshPointers();
}

void TouchTracker::move(std::int64_t key, glm::vec2 position) {
    if (State* s = findState(key)) {
        s->pointer.position = position;
        refreshPointers();
    }
}

void TouchTracker::release(std::int64_t key, glm::vec2 position) {
    if (State* s = findState(key)) {
        s->pointer.position = position;
        s->pointer.released = true;
        refreshPointers();
    }
}

void TouchTracker::releaseAll() {
    for (State& s : states_)
        s.pointer.released = true;
    refreshPointers();
}

// Moves between two calls merge into one delta: from (10, 10) through (14, 10) to (20, 10) gives
// (10, 0). The next call refills the returned vector.
const std::vector<engine::Touch>& TouchTracker::frame() {
    touches_.clear();
    for (State& s : states_) {
        engine::Touch t;
        t.id = s.pointer.id;
        t.position = s.pointer.position;
        if (s.pointer.pressedThisFrame) {
            t.phase = engine::TouchPhase::Began;
            s.pointer.pressedThisFrame = false;
        } else {
            // An ending touch carries its last movement too, since the phase is chosen after the
            // delta.
            t.deltaPosition = s.pointer.position - s.lastFramePosition;
            if (s.pointer.released)
                t.phase = engine::TouchPhase::Ended;
            else if (t.deltaPosition != glm::vec2(0.0f))
                t.phase = engine::TouchPhase::Moved;
            else
                t.phase = engine::TouchPhase::Stationary;
        }
        s.lastFramePosition = s.pointer.position;
        touches_.push_back(t);
    }
    // A pointer released in the frame it began stays for its Ended next time.
    std::erase_if(states_, [this](const State& s) {
        if (!s.pointer.released)
            return false;
        // The phase just reported decides, not the released flag alone; ids are unique within
        // states_, so the id finds the right touch even when two states share a key.
        for (const engine::Touch& t : touches_)
            if (t.id == s.pointer.id)
                return t.phase == engine::TouchPhase::Ended;
        return false;
    });
    refreshPointers();
    return touches_;
}

void TouchTracker::refreshPointers() {
    pointers_.clear();
    for (const State& s : states_)
        if (!s.pointer.released)
            pointers_.push_back(s.pointer);
}

}  // namespace app
