#pragma once
// Pieces every scene of the game starts from. Each builder creates its
// objects in the engine's current scene and answers the root object; the
// persistent ones (bank, sound manager) keep only the first copy per process.

#include "engine/engine.h"
#include "scenes/assets.h"

class ConsentScript;
class MyStoreHandler;
class SoundManager_Script;

namespace scenes {

// "MyStoreHandler": the coin bank with its price and reward tables. Vehicle
// prices come from vehicles.json in vehicle order.
MyStoreHandler& buildCoinBank(engine::Engine& e, const Assets& assets);

// "SoundManager": the sound manager with its audio listener and the children
// 0 "MusicSource", 1 "UnusedSource", 2 "EffectsSource", 3 "JingleSource",
// each with an AudioSource, and the eleven clips of audio.json.
SoundManager_Script& buildSoundManager(engine::Engine& e, const Assets& assets);

// "ConsentScript" with its first child "ConsentDialog" (hidden until the
// gate decides): texts and the buttons "YesButton", "NoButton",
// "PrivacyButton" and "TermsButton" bound to Yes, No, openPrivacyPolicy and
// openTermPolicy. Its Canvas draws it above every other UI tree.
inline constexpr int kConsentSortingOrder = 100;
ConsentScript& buildConsentGate(engine::Engine& e, const Assets& assets);

}  // namespace scenes
