/*
 * Plays music, effects and jingles through audio sources on fixed children of the manager's
 * object, and keeps the volume settings in step with the sliders and the preferences. The play
 * methods pick a channel and go through playOn(), which swaps the clip and starts it. Volume
 * changes run two ways: from a slider into the audio and the store, or from a stored value into
 * the audio and the slider. A channel without a source is logged and the request dropped.
 */
#include "game/audio/sound_manager_script.h"

#include <memory>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/pref_keys.h"

// Bindings reach these operations by the strings given here, so a changed string breaks every
// binding that uses the old one. The methods taking a clip are absent: an engine::Value has no
// alternative that could carry one.
void SoundManager_Script::describe(engine::ClassBuilder<SoundManager_Script>& c) {
    c.op("changeVolume", &SoundManager_Script::changeVolume);
    c.op("changeMusic_Vol", &SoundManager_Script::changeMusic_Vol);
    c.op("AudioListinerVolume", &SoundManager_Script::AudioListinerVolume);
    c.op("AudioListinerMusic", &SoundManager_Script::AudioListinerMusic);
    c.op("gp_Sound_Stop", &SoundManager_Script::gp_Sound_Stop);
    c.op("gp_Sound_Resume", &SoundManager_Script::gp_Sound_Resume);
    c.op("buttonClickSound", &SoundManager_Script::buttonClickSound);
    c.op("CountDownEffect", &SoundManager_Script::CountDownEffect);
    c.op("TransionSound", &SoundManager_Script::TransionSound);
    c.op("CoinAddupSound", &SoundManager_Script::CoinAddupSound);
    c.op("CarUnlockedSound", &SoundManager_Script::CarUnlockedSound);
    c.op("CarStartSound", &SoundManager_Script::CarStartSound);
    c.op("CarSopSound", &SoundManager_Script::CarSopSound);
    c.op("Stop_levelFail_Or_CompleteSound", &SoundManager_Script::Stop_levelFail_Or_CompleteSound);
}

// The slot is compared with this object, so a manager that already holds it does not destroy
// itself if awake() runs again.
void SoundManager_Script::awake() {
    if (!_instance) {
        _instance = this;
    } else if (_instance.get() != this) {
        // The first manager owns the music for the whole run; a second one
        // arriving with a scene would cut it off.
        engine().destroy(gameObject());
    }
    engine().keepAcrossLoads(gameObject());
}

// ---- parts -----------------------------------------------------------------

engine::AudioSource* SoundManager_Script::channel(int child, const char* what) const {
    // Channels are found by child position on every call, so inserting or reordering children
    // redirects the sounds. A missing child and a child without a source give the same error line
    // and a null result, which callers have to check.
    engine::GameObject* o = gameObject().child(static_cast<std::size_t>(child));
    engine::AudioSource* source = o ? o->getComponent<engine::AudioSource>() : nullptr;
    if (!source)
        engine::logger().error("SoundManager_Script on " + gameObject().name + ": child " +
                               std::to_string(child) + " (" + what + ") has no AudioSource");
    return source;
}

engine::AudioSource* SoundManager_Script::musicSource() const {
    return channel(kMusicChild, "music");
}

engine::AudioSource* SoundManager_Script::effectsSource() const {
    return channel(kEffectsChild, "effects");
}

engine::AudioSource* SoundManager_Script::jingleSource() const {
    return channel(kJingleChild, "jingle");
}

engine::AudioListener* SoundManager_Script::listener() const {
    // Unlike the channels, a missing listener is not logged.
    return gameObject().getComponent<engine::AudioListener>();
}

void SoundManager_Script::playOn(engine::AudioSource* source, const engine::ClipPtr& clip) {
    if (!source)
        return;
    // The clip goes in before play(), which starts whatever clip the source holds at that moment.
    source->clip = clip;
    source->play();
}

// ---- volumes ---------------------------------------------------------------

void SoundManager_Script::changeVolume() {
    engine::Slider* slider = volumeSilder.get();
    if (!slider) {
        engine::logger().error("SoundManager_Script.changeVolume: volumeSilder is not assigned");
        return;
    }
    // Slider::setValue stores the new value before it runs its bindings, so a call made from there
    // already reads the new position.
    const float v = slider->value();
    engine().audio().listenerVolume = v;
    engine().prefs().setFloat(keys::savedVolume, v);
}

void SoundManager_Script::changeMusic_Vol() {
    engine::Slider* slider = musicSilder.get();
    if (!slider) {
        engine::logger().error("SoundManager_Script.changeMusic_Vol: musicSilder is not assigned");
        return;
    }
    const float v = slider->value();
    // The setting is stored even when the music source is missing, so the choice is not lost with
    // the channel.
    if (engine::AudioSource* music = musicSource())
        music->volume = v;
    engine().prefs().setFloat(keys::savedMusicVolume, v);
}

// The sliders are moved without their notification: applying a stored value
// must not store it again.
void SoundManager_Script::AudioListinerVolume(float temp) {
    engine().audio().listenerVolume = temp;
    // A missing slider is no error here, since the volume is already applied; changeVolume() has
    // nothing to read without one. Only the handle is clamped to the slider's limits, the listener
    // gets temp as given.
    if (engine::Slider* slider = volumeSilder.get())
        slider->setValueWithoutNotify(temp);
}

void SoundManager_Script::AudioListinerMusic(float temp) {
    if (engine::AudioSource* music = musicSource())
        music->volume = temp;
    if (engine::Slider* slider = musicSilder.get())
        slider->setValueWithoutNotify(temp);
}

// ---- music channel ---------------------------------------------------------

void SoundManager_Script::playMusic_Sound(engine::ClipPtr temp, float volume) {
    // The volume is set on the channel alone: it is not stored and the slider does not move. It
    // stays in force for later clips on this channel until something sets it again.
    engine::AudioSource* music = musicSource();
    playOn(music, temp);
    if (music)
        music->volume = volume;
}

void SoundManager_Script::gp_Sound_Stop() {
    if (engine::AudioSource* music = musicSource())
        music->stop();
}

void SoundManager_Script::gp_Sound_Resume() {
    if (engine::AudioSource* music = musicSource())
        music->play();
}

void SoundManager_Script::otherGP_Sound(engine::ClipPtr temp, bool t1) {
    // Leaves the channel's volume as it was. The loop flag outlives this clip, because
    // playMusic_Sound() does not touch it.
    engine::AudioSource* music = musicSource();
    playOn(music, temp);
    if (music)
        music->loop = t1;
}

void SoundManager_Script::Crowd_Sound(engine::ClipPtr temp, float volume) {
    // The crowd shares the music channel, so it replaces the music, and a later gp_Sound_Resume()
    // plays the crowd clip rather than the earlier track.
    playMusic_Sound(std::move(temp), volume);
}

// ---- effects channel -------------------------------------------------------

void SoundManager_Script::buttonClickSound() {
    // All effects share one source, so a click cuts off a countdown or coin sound still playing.
    playOn(effectsSource(), buttonClick);
}

void SoundManager_Script::CountDownEffect() {
    playOn(effectsSource(), countdown);
}

void SoundManager_Script::TransionSound() {
    playOn(effectsSource(), transitionSound);
}

void SoundManager_Script::CoinAddupSound() {
    playOn(effectsSource(), coins);
}

void SoundManager_Script::CarUnlockedSound() {
    playOn(effectsSource(), carUnlock);
}

void SoundManager_Script::CarStartSound() {
    playOn(effectsSource(), carStart);
}

void SoundManager_Script::CarSopSound() {
    // Stops whichever effect is playing, not just the car start.
    if (engine::AudioSource* effects = effectsSource())
        effects->stop();
}

// ---- jingle channel --------------------------------------------------------

void SoundManager_Script::levelFail_Or_CompleteSound(engine::ClipPtr temp) {
    playOn(jingleSource(), temp);
}

void SoundManager_Script::Stop_levelFail_Or_CompleteSound() {
    if (engine::AudioSource* jingle = jingleSource())
        jingle->stop();
}

// ---- default set-up --------------------------------------------------------

SoundManager_Script& SoundManager_Script::createDefault(engine::Engine& e,
                                                        const std::string& name) {
    engine::GameObject& root = e.createObject(name);
    root.addComponent<engine::AudioListener>();
    const char* childNames[] = {"Music", "Unused", "Effects", "Jingle"};
    // Child 1 gets no source but must exist: it holds the place that puts Effects at 2 and Jingle
    // at 3, where the channel constants look for them.
    for (int i = 0; i < 4; ++i) {
        engine::GameObject& child = e.createObject(childNames[i], &root);
        if (i != 1)
            child.addComponent<engine::AudioSource>();
    }
    // Children first: a manager added to a running scene wakes at once.
    auto& manager = root.addComponent<SoundManager_Script>();
    auto clip = [](const char* clipName, float seconds) {
        return std::make_shared<const engine::AudioClip>(engine::AudioClip{clipName, seconds});
    };
    // The clips arrive after the component was added, and so possibly after awake() has run;
    // awake() therefore cannot rely on them.
    manager.mmSound = clip("mmSound", 120.0f);
    manager.gpSound = clip("gpSound", 120.0f);
    manager.buttonClick = clip("buttonClick", 0.2f);
    manager.levelFail = clip("levelFail", 3.0f);
    manager.levelComplete = clip("levelComplete", 3.0f);
    manager.transitionSound = clip("transitionSound", 1.0f);
    manager.crowd = clip("crowd", 10.0f);
    manager.countdown = clip("countdown", 3.0f);
    manager.coins = clip("coins", 0.5f);
    manager.carUnlock = clip("carUnlock", 1.5f);
    manager.carStart = clip("carStart", 1.5f);
    return manager;
}
