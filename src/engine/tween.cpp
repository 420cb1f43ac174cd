/*
 * Moves numbers linearly over game time. value() queues an entry and answers its id; step()
 * advances the queued entries, reports each new value, and drops an entry once it finishes or its
 * owner is gone. Ids are never reused, so a stale one simply matches nothing.
 */
#include "engine/tween.h"

#include <algorithm>

#include "engine/render.h"
#include "engine/time.h"

namespace engine {

std::uint64_t Tweens::value(const Tracked* owner, float from, float to, float duration, Step step,
                            Done done) {
    Tween t{nextId_++, owner != nullptr,         {},   owner,           from,
            to,        std::max(duration, 0.0f), 0.0f, std::move(step), std::move(done)};
    // Without an owner the token stays empty and would read as expired, which is why step() tests
    // the owned flag first.
    if (owner)
        t.owner = owner->lifeToken();
    tweens_.push_back(std::move(t));
    return tweens_.back().id;
}

std::uint64_t Tweens::fieldOfView(Camera& camera, float to, float duration) {
    Ref<Camera> cam(&camera);
    return value(&camera, camera.fieldOfView, to, duration, [cam](float v) {
        if (Camera* c = cam.get())
            c->fieldOfView = v;
    });
}

void Tweens::cancel(std::uint64_t id) {
    std::erase_if(tweens_, [id](const Tween& t) { return t.id == id; });
}

void Tweens::cancelAll(const Tracked* owner) {
    std::erase_if(tweens_, [owner](const Tween& t) { return t.ownerPtr == owner; });
}

bool Tweens::isTweening(std::uint64_t id) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [id](const Tween& t) { return t.id == id; });
}

void Tweens::step(const Time& time) {
    // Callbacks may start or cancel tweens: walk a snapshot of the ids.
    std::vector<std::uint64_t> ids;
    ids.reserve(tweens_.size());
    for (const Tween& t : tweens_)
        ids.push_back(t.id);
    for (std::uint64_t id : ids) {
        auto it = std::find_if(tweens_.begin(), tweens_.end(),
                               [id](const Tween& t) { return t.id == id; });
        if (it == tweens_.end())
            continue;
        if (it->owned && it->owner.expired()) {
            tweens_.erase(it);
            continue;
        }
        it->elapsed += time.deltaTime;
        bool finished = it->elapsed >= it->duration;
        // From 60 to 80 over 2 s, 0.5 s in gives 65. A zero duration counts as finished at once,
        // so the division never sees it.
        float v = finished ? it->to : it->from + (it->to - it->from) * (it->elapsed / it->duration);
        // Callbacks are copied and a finished entry erased before either runs, because a callback
        // that starts or cancels tweens can invalidate the iterator.
        Step step = it->step;
        Done done = finished ? it->done : Done{};
        if (finished)
            tweens_.erase(it);
        if (step)
            step(v);
        if (done)
            done();
    }
}

}  // namespace engine
