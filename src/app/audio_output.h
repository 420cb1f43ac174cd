#pragma once
// The SDL audio device that plays a MixerCore: float stereo, mixed on SDL's
// audio thread under the device lock.

#include <cstdint>
#include <memory>
#include <string>

#include "app/mixer.h"

namespace app {

class AudioOutput {
  public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default output (SDL's audio subsystem must be initialised).
    // False with the reason in `error` when there is no usable device.
    bool open(std::string* error);
    bool isOpen() const { return device_ != 0; }

    MixerCore& core() { return *core_; }
    void lock();
    void unlock();

  private:
    static void fill(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    std::unique_ptr<MixerCore> core_;
};

}  // namespace app
