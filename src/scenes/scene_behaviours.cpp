/*
 * Small behaviours the engine runs on scene objects: two move an object from the game clock, one
 * copies the coin bank's total into a text, one runs a postponed build on waking, and one shows or
 * hides its own object through named ops. They share no state with each other. The update methods
 * look up their target every time and do nothing while it is missing.
 */
#include "scenes/scene_behaviours.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "game/core/my_store_handler.h"

namespace scenes {

void PanelSwitch::describe(engine::ClassBuilder<PanelSwitch>& c) {
    c.op("show", &PanelSwitch::show);
    c.op("hide", &PanelSwitch::hide);
}

void PanelSwitch::show() {
    gameObject().setActive(true);
}

void PanelSwitch::hide() {
    gameObject().setActive(false);
}

void BalanceLabel::describe(engine::ClassBuilder<BalanceLabel>&) {}

void BalanceLabel::update() {
    MyStoreHandler* bank = MyStoreHandler::myStoreInstance.get();
    auto* label = gameObject().getComponent<engine::Text>();
    if (bank && label)
        label->text = std::to_string(bank->getTotalCoins());
}

void TrainRun::describe(engine::ClassBuilder<TrainRun>& c) {
    c.field("span", &TrainRun::span);
    c.field("speed", &TrainRun::speed);
}

void TrainRun::update() {
    travelled_ += speed * engine().time().deltaTime;
    // Out and back: a triangle wave from -span to +span.
    const float period = 4.0f * span;
    // With span 10 the period is 40: t = 0 gives z -10, t = 20 gives 10 and t = 30 gives 0 on the
    // way back. The span must not be zero, since fmod by zero yields NaN.
    const float t = std::fmod(travelled_, period);
    if (engine::GameObject* train = gameObject().child(0)) {
        glm::vec3 at = train->transform.localPosition();
        at.z = t < 2.0f * span ? t - span : 3.0f * span - t;
        train->transform.setLocalPosition(at);
    }
}

void BuiltWhenShown::describe(engine::ClassBuilder<BuiltWhenShown>&) {}

void BuiltWhenShown::awake() {
    if (!build)
        return;
    // Taken before the build is cleared, for the lambda below.
    engine::Engine& e = engine();
    engine::GameObject& self = gameObject();
    // Made once: the build and what it holds go with it.
    const auto made = std::exchange(build, nullptr);
    e.buildThenWake([&] { made(e, self); });
}

void DoorMotion::describe(engine::ClassBuilder<DoorMotion>& c) {
    c.field("lift", &DoorMotion::lift);
    c.field("fraction", &DoorMotion::fraction_);
}

void DoorMotion::update() {
    auto* anim = gameObject().getComponent<engine::Animation>();
    engine::GameObject* p = panel.get();
    if (!anim || !p || !anim->enabled() || anim->history().empty())
        return;
    const double now = engine().time().time;
    // Latched on the first update after an animation has played; a negative value means not yet
    // opened.
    if (openedAt_ < 0.0)
        openedAt_ = now;
    // Without a clip the opening takes one second.
    const float length = anim->clips.empty() ? 1.0f : anim->clips.front().length;
    fraction_ = std::clamp(static_cast<float>((now - openedAt_) / length), 0.0f, 1.0f);
    glm::vec3 at = p->transform.localPosition();
    at.y = closedY + fraction_ * lift;
    p->transform.setLocalPosition(at);
}

}  // namespace scenes
