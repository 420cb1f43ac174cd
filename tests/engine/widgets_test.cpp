/*
 * Checks that operations and fields can be used by name, that buttons and sliders reach them
 * through bindings, and that tweens run over engine frames. The widget tests act on a widget, then
 * read the outcome from the probe, the journal or the log. The tween tests call eng.frame
 * repeatedly, since frames advance the time a tween runs on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "probe.h"

namespace enginetest {
namespace {

using engine::Binding;
using engine::Button;
using engine::Engine;
using engine::Slider;
using engine::Value;

class WidgetTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::logger().clear(); }
    // Declared before eng, so it is built first and destroyed after the engine and the probe that
    // was given it.
    Journal journal;
    Engine eng;
    engine::GameObject& target = eng.createObject("target");
    Probe& probe = target.addComponent<Probe>(journal, "p");
};

TEST_F(WidgetTest, OperationsByNameConvertTheirArgument) {
    const auto& info = probe.classInfo();
    struct Case {
        const char* op;
        Value arg;
        bool fits;
    };
    // Scale accepts an int as well as a float, but Add does not cut 2.5 down to an int, and text
    // and numbers are not turned into each other.
    const Case cases[] = {
        {"Add", 3, true},   {"Add", 2.5f, false},    {"Add", std::string("3"), false},
        {"Scale", 2, true}, {"Scale", 0.5f, true},   {"Say", std::string("hi"), true},
        {"Say", 1, false},  {"Ping", Value{}, true},
    };
    for (const Case& c : cases) {
        const auto* op = info.operation(c.op);
        ASSERT_NE(op, nullptr) << c.op;
        EXPECT_EQ(op->call(probe, c.arg), c.fits) << c.op << " " << engine::valueToString(c.arg);
    }
    // Refused calls must leave no trace: had Add taken 2.5 as 2, this would be 5.
    EXPECT_EQ(probe.counter, 3);
    EXPECT_FLOAT_EQ(probe.factor, 0.5f);
    EXPECT_EQ(probe.said, "hi");
    EXPECT_EQ(info.operation("Missing"), nullptr);
}

TEST_F(WidgetTest, FieldsReadAndWriteByName) {
    const auto* f = probe.classInfo().field("counter");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->set(probe, 42));
    EXPECT_EQ(std::get<int>(f->get(probe)), 42);
    EXPECT_FALSE(f->set(probe, std::string("x")));
}

TEST_F(WidgetTest, ButtonRunsItsBindingsInOrderOnlyWhenPressable) {
    auto& btnObj = eng.createObject("btn");
    auto& btn = btnObj.addComponent<Button>();
    btn.onClick.push_back(Binding{&target, "Probe", "Add", 2});
    btn.onClick.push_back(Binding{{}, "Probe", "Ping", {}});  // resolved by class
    EXPECT_TRUE(btn.click());
    EXPECT_EQ(probe.counter, 2);
    EXPECT_EQ(journal.back(), "p:Ping");

    btn.interactable = false;
    EXPECT_FALSE(btn.click());
    btn.interactable = true;
    btnObj.setActive(false);
    EXPECT_FALSE(btn.click());
    EXPECT_EQ(probe.counter, 2);
}

TEST_F(WidgetTest, ABindingToADestroyedTargetIsReportedNotFollowed) {
    auto& btn = eng.createObject("btn").addComponent<Button>();
    btn.onClick.push_back(Binding{&target, "Probe", "Add", 1});
    eng.destroy(target);
    eng.frame(kFrame);
    // click() answers whether the press was accepted, so a binding that finds no target does not
    // turn it false.
    EXPECT_TRUE(btn.click());
    EXPECT_TRUE(engine::logger().contains("Binding Probe.Add: no live Probe"));
}

TEST_F(WidgetTest, SliderNotifiesOnlyWhenItsValueChanges) {
    auto& slider = eng.createObject("slider").addComponent<Slider>();
    slider.onValueChanged.push_back(Binding{&target, "Probe", "Scale", {}});
    slider.setValue(0.25f);
    EXPECT_FLOAT_EQ(probe.factor, 0.25f);
    // A mark no notification would leave: the slider's values end at 1, so a 9 that survives shows
    // nothing was sent.
    probe.factor = 9;
    slider.setValue(0.25f);
    EXPECT_FLOAT_EQ(probe.factor, 9) << "same value, no notification";
    slider.setValueWithoutNotify(0.5f);
    EXPECT_FLOAT_EQ(probe.factor, 9);
    // Clamped to 1, which differs from the silent 0.5, so the binding runs and receives 1 rather
    // than 3.
    slider.setValue(3.0f);
    EXPECT_FLOAT_EQ(slider.value(), 1.0f) << "clamped to the range";
    EXPECT_FLOAT_EQ(probe.factor, 1.0f);
}

// ---- tweens ----------------------------------------------------------------

TEST_F(WidgetTest, TweenEndsOnExactlyItsEndValue) {
    std::vector<float> seen;
    bool done = false;
    eng.tweens().value(
        nullptr, 100, 137, 1.3f, [&](float v) { seen.push_back(v); }, [&] { done = true; });
    // The cap of 200 frames, about 3.3 s, ends the loop even if done is never set; 1.3 s needs
    // about 78.
    for (int i = 0; i < 200 && !done; ++i)
        eng.frame(1.0 / 60);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 137.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_NEAR(static_cast<double>(seen.size()), 1.3 * 60, 1.0);
}

TEST_F(WidgetTest, TweenStopsWhenItsOwnerIsDestroyed) {
    auto& owner = eng.createObject("owner");
    int steps = 0;
    eng.tweens().value(&owner, 0, 1, 1.0f, [&](float) { ++steps; });
    eng.frame(kFrame);
    eng.destroy(owner);
    eng.frame(kFrame);
    // Sampled one frame after destroy(), so only steps later than that frame count against the
    // tween.
    const int atDestroy = steps;
    for (int i = 0; i < 10; ++i)
        eng.frame(kFrame);
    EXPECT_EQ(steps, atDestroy);
    EXPECT_EQ(eng.tweens().active(), 0u);
}

TEST_F(WidgetTest, FieldOfViewTweenFollowsGameTime) {
    auto& cam = eng.createObject("cam").addComponent<engine::Camera>();
    cam.fieldOfView = 60;
    eng.tweens().fieldOfView(cam, 80, 0.5f);
    eng.time().timeScale = 0.5f;
    for (int i = 0; i < 30; ++i)
        eng.frame(1.0 / 60);  // 0.25 s of game time
    // Half of the 0.5 s has passed, so the way from 60 to 80 stands near 70; unscaled time would
    // have finished it.
    EXPECT_NEAR(cam.fieldOfView, 70, 0.5);
    for (int i = 0; i < 40; ++i)
        eng.frame(1.0 / 60);
    EXPECT_FLOAT_EQ(cam.fieldOfView, 80);
}

}  // namespace
}  // namespace enginetest
