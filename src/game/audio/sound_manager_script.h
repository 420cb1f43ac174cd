#pragma once
// The one persistent sound manager: music, effects and jingles on three
// channels, and the overall and music volume settings.
//
// Its object carries an engine::AudioListener; children 0, 2 and 3 carry the
// channels' engine::AudioSource (child 1 is not used). Each channel plays one
// clip at a time: starting a sound replaces whatever the channel played.

#include <string>

#include "engine/audio.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/ui.h"

namespace engine {
class Engine;
}

class SoundManager_Script : public engine::Behaviour {
    STUNT_BEHAVIOUR(SoundManager_Script)

    // The live manager: the first one created; later ones destroy themselves.
    static inline engine::Ref<SoundManager_Script> _instance;

    static constexpr int kMusicChild = 0;
    static constexpr int kEffectsChild = 2;
    static constexpr int kJingleChild = 3;

    // Assigned by the menu controller when the menu scene starts.
    engine::Ref<engine::Slider> volumeSilder;
    engine::Ref<engine::Slider> musicSilder;

    engine::ClipPtr mmSound;  // main-menu music
    engine::ClipPtr gpSound;  // gameplay music
    engine::ClipPtr buttonClick;
    engine::ClipPtr levelFail;      // level-failed jingle
    engine::ClipPtr levelComplete;  // level-complete jingle
    engine::ClipPtr transitionSound;
    engine::ClipPtr crowd;  // crowd cheer at the finish
    engine::ClipPtr countdown;
    engine::ClipPtr coins;  // coin add-up
    engine::ClipPtr carUnlock;
    engine::ClipPtr carStart;

    // Claims the slot or, as a late duplicate, destroys its own object; the
    // object survives scene loads either way.
    void awake() override;

    // The channels and the listener; null when the scene left them out.
    engine::AudioSource* musicSource() const;
    engine::AudioSource* effectsSource() const;
    engine::AudioSource* jingleSource() const;
    engine::AudioListener* listener() const;

    // Slider notifications: apply the slider's value and store it
    // ("savedVolume" / "savedMusicVolume").
    void changeVolume();
    void changeMusic_Vol();
    // Apply a stored value and move the slider without storing anything.
    void AudioListinerVolume(float temp);  // global listener volume, 0 to 1
    void AudioListinerMusic(float temp);   // music channel volume, 0 to 1

    // Music channel.
    void playMusic_Sound(engine::ClipPtr temp, float volume);
    void gp_Sound_Stop();
    void gp_Sound_Resume();                             // plays the channel's current clip again
    void otherGP_Sound(engine::ClipPtr temp, bool t1);  // t1 = loop flag
    void Crowd_Sound(engine::ClipPtr temp, float volume);

    // Effects channel.
    void buttonClickSound();
    // The button click when a sound manager exists; most callers only click
    // if there is one.
    static void clickIfPresent() {
        if (SoundManager_Script* sm = _instance.get())
            sm->buttonClickSound();
    }
    void CountDownEffect();
    void TransionSound();
    void CoinAddupSound();
    void CarUnlockedSound();
    void CarStartSound();
    void CarSopSound();  // stops the effects channel

    // Jingle channel.
    void levelFail_Or_CompleteSound(engine::ClipPtr temp);
    void Stop_levelFail_Or_CompleteSound();

    // Builds a complete manager object under `name`: listener, the four
    // children with sources on 0, 2 and 3, and one clip per clip field named
    // after the field. For scenes that have no hand-made manager.
    static SoundManager_Script& createDefault(engine::Engine& e,
                                              const std::string& name = "SoundManager");

  private:
    engine::AudioSource* channel(int child, const char* what) const;
    void playOn(engine::AudioSource* source, const engine::ClipPtr& clip);
};
