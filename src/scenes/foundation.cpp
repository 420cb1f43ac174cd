#include "scenes/foundation.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/audio.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "game/services/consent_script.h"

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
static_assert(std::size(kClipMembers) == kSoundClipFields.size(),
              "kClipMembers and kSoundClipFields must list the same clip fields");

engine::Text& addText(engine::Engine& e, engine::GameObject& parent, std::string name,
                      std::string text, engine::RectLayout rect, int fontSize) {
    engine::GameObject& o = e.createObject(std::move(name), &parent);
    auto& t = o.addComponent<engine::Text>();
    t.text = std::move(text);
    t.rect = rect;
    t.fontSize = fontSize;
    return t;
}

engine::Button& addButton(engine::Engine& e, engine::GameObject& parent, std::string name,
                          std::string label, engine::RectLayout rect, engine::GameObject& target,
                          std::string className, std::string op) {
    engine::GameObject& o = e.createObject(std::move(name), &parent);
    auto& b = o.addComponent<engine::Button>();
    b.label = std::move(label);
    b.rect = rect;
    b.onClick.push_back(
        {engine::Ref<engine::GameObject>(target), std::move(className), std::move(op), {}});
    return b;
}

}  // namespace

MyStoreHandler& buildCoinBank(engine::Engine& e, const Assets& assets) {
    engine::GameObject& o = e.createObject("MyStoreHandler");
    auto& bank = o.addComponent<MyStoreHandler>();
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
    for (const auto& [field, member] : kClipMembers) {
        auto it = assets.clips.find(field);
        if (it == assets.clips.end())
            throw std::logic_error("assets without the clip " + std::string(field));
        manager.*member = std::make_shared<const engine::AudioClip>(it->second);
    }
    return manager;
}

ConsentScript& buildConsentGate(engine::Engine& e, const Assets& assets) {
    engine::GameObject& root = e.createObject("ConsentScript");
    engine::GameObject& dialog = e.createObject("ConsentDialog", &root);
    // The gate shows the dialog at its first frame when the question is open.
    dialog.setActive(false);
    auto& panel = dialog.addComponent<engine::Image>();
    panel.sprite = "dialog_panel";
    panel.rect = {460, 200, 1000, 680};

    addText(e, dialog, "ConsentTitle", "Your privacy", {510, 240, 900, 80}, 56);
    addText(e, dialog, "ConsentMessage",
            "Stunt Run is free thanks to ads. May our ad partners use data from this device "
            "to show ads that suit you? You can read how we use it below.",
            {510, 340, 900, 220}, 36);
    addButton(e, dialog, "YesButton", "Yes", {560, 600, 360, 110}, root, "ConsentScript", "Yes");
    addButton(e, dialog, "NoButton", "No", {1000, 600, 360, 110}, root, "ConsentScript", "No");
    addButton(e, dialog, "PrivacyButton", "Privacy Policy", {560, 760, 360, 70}, root,
              "ConsentScript", "openPrivacyPolicy");
    addButton(e, dialog, "TermsButton", "Terms & Conditions", {1000, 760, 360, 70}, root,
              "ConsentScript", "openTermPolicy");

    auto& gate = root.addComponent<ConsentScript>();
    gate.PrivacyPolicyLink = assets.consent.privacyPolicyLink;
    gate.TermConditionsLink = assets.consent.termConditionsLink;
    if (!assets.consent.tempPrivacyPolicyLink.empty())
        gate.TempPrivacyPolicyLink = assets.consent.tempPrivacyPolicyLink;
    return gate;
}

}  // namespace scenes
