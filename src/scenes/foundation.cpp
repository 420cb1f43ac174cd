/*
 * Creates the coin bank, the sound manager and the consent gate as engine objects and fills them
 * from the loaded Assets. The three functions do not depend on each other; each one creates its
 * root object, adds components, sets their public fields and returns the main component. The order
 * inside a function matters, because a component added to a running scene wakes at once and should
 * find its child objects in place.
 */
#include "scenes/foundation.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/audio.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "game/services/consent_script.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

using ClipField = engine::ClipPtr SoundManager_Script::*;

// The members behind the clip fields of audio.json.
constexpr std::pair<std::string_view, ClipField> kClipMembers[] = {
    {"mmSound", &SoundManager_Script::mmSound},
    {"gpSound", &SoundManager_Script::gpSound},
    {"buttonClick", &SoundManager_Script::buttonClick},
    {"levelFail", &SoundManager_Script::levelFail},
    {"levelComplete", &SoundManager_Script::levelComplete},
    {"transitionSound", &SoundManager_Script::transitionSound},
    {"crowd", &SoundManager_Script::crowd},
    {"countdown", &SoundManager_Script::countdown},
    {"coins", &SoundManager_Script::coins},
    {"carUnlock", &SoundManager_Script::carUnlock},
    {"carStart", &SoundManager_Script::carStart},
};
// Compares only the counts. A name that differs between the two lists shows up at run time, in the
// lookup of buildSoundManager.
static_assert(std::size(kClipMembers) == kSoundClipFields.size(),
              "kClipMembers and kSoundClipFields must list the same clip fields");

}  // namespace

MyStoreHandler& buildCoinBank(engine::Engine& e, const Assets& assets) {
    engine::GameObject& o = e.createObject("MyStoreHandler");
    auto& bank = o.addComponent<MyStoreHandler>();
    // The prices are appended one by one, so anything already in the list has to go first: the
    // index must equal the vehicle number.
    bank.costOfProduct.clear();
    for (const VehicleData& v : assets.vehicles)
        bank.costOfProduct.push_back(v.price);
    bank.totalRewardsPerLevel = assets.economy.totalRewardsPerLevel;
    bank.costOfColors = assets.economy.costOfColors;
    bank.costOfDecles = assets.economy.costOfDecles;
    bank.videoReward = assets.economy.videoReward;
    return bank;
}

SoundManager_Script& buildSoundManager(engine::Engine& e, const Assets& assets) {
    engine::GameObject& root = e.createObject("SoundManager");
    root.addComponent<engine::AudioListener>();
    const char* names[] = {"MusicSource", "UnusedSource", "EffectsSource", "JingleSource"};
    for (const char* name : names) {
        engine::GameObject& child = e.createObject(name, &root);
        auto& source = child.addComponent<engine::AudioSource>();
        // Menu and gameplay music loop; nothing in the game sets that flag.
        source.loop = child.name == "MusicSource";
    }
    // Children first: a manager added to a running scene wakes at once.
    auto& manager = root.addComponent<SoundManager_Script>();
    // The member pointer sends each clip to its own field, "coins" to manager.coins for instance.
    // The manager gets a copy of the clip, independent of the lifetime of `assets`.
    for (const auto& [field, member] : kClipMembers) {
        auto it = assets.clips.find(field);
        // loadClips delivers each field or throws, so a gap here means a mistake in code and not
        // in the data, hence logic_error instead of DataError.
        if (it == assets.clips.end())
            throw std::logic_error("assets without the clip " + std::string(field));
        manager.*member = std::make_shared<const engine::AudioClip>(it->second);
    }
    return manager;
}

ConsentScript& buildConsentGate(engine::Engine& e, const Assets& assets) {
    engine::GameObject& root = e.createObject("ConsentScript");
    // The gate is created before the menu so that it runs first; its dialog
    // must still sit above every other dialog, the welcome one included.
    root.addComponent<engine::Canvas>().sortingOrder = kConsentSortingOrder;
    engine::GameObject& dialog = e.createObject("ConsentDialog", &root);
    // The gate shows the dialog at its first frame when the question is open.
    dialog.setActive(false);
    dialog.addComponent<engine::Dialog>();
    auto& panel = dialog.addComponent<engine::Image>();
    panel.sprite = "dialog_panel";
    // Position first, then size: the panel covers x 460 to 1460 and y 200 to 880. The texts and
    // buttons below use the same coordinates and stay inside it, the last row ending at y 830.
    panel.rect = {460, 200, 1000, 680};

    text(e, "ConsentTitle", &dialog, {510, 240, 900, 80}, "Your privacy", 56);
    text(e, "ConsentMessage", &dialog, {510, 340, 900, 220},
         "Stunt Run is free thanks to ads. May our ad partners use data from this device "
         "to show ads that suit you? You can read how we use it below.",
         36);
    // The handlers are bound by component and method name as text, so the compiler does not notice
    // when a method of ConsentScript is renamed; the strings below must change with it.
    const char* kGate = "ConsentScript";
    button(e, "YesButton", &dialog, {560, 600, 360, 110}, "Yes",
           {clickSound(), binding(&root, kGate, "Yes")});
    button(e, "NoButton", &dialog, {1000, 600, 360, 110}, "No",
           {clickSound(), binding(&root, kGate, "No")});
    button(e, "PrivacyButton", &dialog, {560, 760, 360, 70}, "Privacy Policy",
           {clickSound(), binding(&root, kGate, "openPrivacyPolicy")});
    button(e, "TermsButton", &dialog, {1000, 760, 360, 70}, "Terms & Conditions",
           {clickSound(), binding(&root, kGate, "openTermPolicy")});

    // Added once the dialog and its buttons exist, as with the sound manager. The links are set
    // after that, so code that runs on waking must not count on them.
    auto& gate = root.addComponent<ConsentScript>();
    gate.PrivacyPolicyLink = assets.consent.privacyPolicyLink;
    gate.TermConditionsLink = assets.consent.termConditionsLink;
    if (!assets.consent.tempPrivacyPolicyLink.empty())
        gate.TempPrivacyPolicyLink = assets.consent.tempPrivacyPolicyLink;
    return gate;
}

}  // namespace scenes
