/*
 * Playback is pure timekeeping: play stores an end time on the game clock and isPlaying compares
 * against it, so nothing runs per frame.
 */
#include "engine/render.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

void Animation::play(const std::string& clip) {
    auto it =
        std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.name == clip; });
    // Returning here leaves a clip already playing, and its end time, untouched.
    if (it == clips.end()) {
        logger().error("Animation on " + gameObject().name + ": no clip \"" + clip + "\"");
        return;
    }
    current_ = clip;
    endsAt_ = engine().time().time + it->length;
    history_.push_back(clip);
}

void Animation::stop() {
    current_.clear();
}

bool Animation::isPlaying() const {
    return !current_.empty() && engine().time().time < endsAt_;
}

}  // namespace engine
