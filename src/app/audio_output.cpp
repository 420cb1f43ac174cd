#include "app/audio_output.h"

#include <SDL.h>

namespace app {

AudioOutput::~AudioOutput() {
    if (device_)
        SDL_CloseAudioDevice(device_);
}

bool AudioOutput::open(std::string* error) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 21 ms a block at 48 kHz
    want.callback = &AudioOutput::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The mix is made at whatever rate the device prefers; format and
    // channel count are fixed so the callback can copy floats straight out.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    core_ = std::make_unique<MixerCore>(have.freq);
    device_ = id;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::lock() {
    if (device_)
        SDL_LockAudioDevice(device_);
}

void AudioOutput::unlock() {
    if (device_)
        SDL_UnlockAudioDevice(device_);
}

void AudioOutput::fill(void* self, std::uint8_t* stream, int bytes) {
    auto* out = static_cast<AudioOutput*>(self);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    out->core_->render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace app
