#pragma once
// The audio model: clips, sources on objects, the listener and the global
// listener volume. A Mixer turns it into sound; the null mixer only records
// what played, which is what tests and the scenario runner read.

#include <memory>
#include <string>
#include <vector>

#include "engine/recent.h"

#include "engine/object.h"

namespace engine {

struct AudioClip {
    std::string name;
    float length = 1.0f;  // seconds; a non-looping source stops after it
};
using ClipPtr = std::shared_ptr<const AudioClip>;

class AudioSource;

struct AudioEvent {
    std::string source;  // object name of the source
    std::string action;  // "play" or "stop"
    std::string clip;    // clip name, "" when none
};

class Mixer {
  public:
    virtual ~Mixer() = default;
    virtual void played(AudioSource& source) = 0;
    virtual void stopped(AudioSource& source) = 0;
    // A clip the game will play before long: a mixer that makes its clips
    // may make this one ahead, off the frame it is first played in.
    virtual void prepare(const AudioClip& clip) { (void)clip; }
};

class AudioSource : public Component {
  public:
    ClipPtr clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = false;

    void play();  // restarts the current clip from its beginning
    void stop();
    bool isPlaying() const;
    double startedAt() const { return startedAt_; }  // real time of the last play

  private:
    bool playing_ = false;
    double startedAt_ = 0.0;
};

// The ear of the scene. Switching it off silences everything.
class AudioListener : public Component {};

class Audio {
  public:
    float listenerVolume = 1.0f;  // scales every source
    void setMixer(Mixer* mixer) { mixer_ = mixer; }
    Mixer* mixer() const { return mixer_; }
    // Hands the mixer a clip to make ahead of its first play (see Mixer::prepare).
    void prepare(const ClipPtr& clip) {
        if (mixer_ && clip)
            mixer_->prepare(*clip);
    }

    // What the sources played and stopped, in order (the most recent).
    const Recent<AudioEvent>& events() const { return events_; }
    void record(AudioEvent e) { events_.push_back(std::move(e)); }
    void clearEvents() { events_.clear(); }

  private:
    Mixer* mixer_ = nullptr;
    Recent<AudioEvent> events_;
};

}  // namespace engine
