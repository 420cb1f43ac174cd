/*
 * Playing and stopping set a flag, log an event and then tell the mixer, if there is one; the end
 * of a clip is computed on demand.
 */
#include "engine/audio.h"

#include "engine/engine.h"

namespace engine {

void AudioSource::play() {
    Audio& audio = engine().audio();
    playing_ = true;
    startedAt_ = engine().time().realtime;
    audio.record({gameObject().name, "play", clip ? clip->name : ""});
    if (audio.mixer())
        audio.mixer()->played(*this);
}

void AudioSource::stop() {
    Audio& audio = engine().audio();
    playing_ = false;
    audio.record({gameObject().name, "stop", clip ? clip->name : ""});
    if (audio.mixer())
        audio.mixer()->stopped(*this);
}

// playing_ stays true after a clip runs out, so elapsed time decides: 2 s at pitch 2 lasts 1 s.
bool AudioSource::isPlaying() const {
    if (!playing_ || !clip)
        return false;
    if (loop)
        return true;
    // Sound plays in real time whatever the time scale.
    return engine().time().realtime - startedAt_ < clip->length / std::max(pitch, 0.01f);
}

}  // namespace engine
