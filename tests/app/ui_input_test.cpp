/*
 * Drives pointer input and widget traversal against small widget trees built in a live engine,
 * without a window. A press picks the topmost widget under the point, and a release on the same
 * button fires its handlers, which a recorder object in the same engine logs as strings or as a
 * last value. The hit tests and the draw-order walk are checked together because the widget
 * visited last is the one on top, so it must also be the one that takes the press.
 */
#include "app/ui_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recorder.h"

namespace app {
namespace {

using apptest::bindTo;
using apptest::Recorder;

class WidgetInputTest : public ::testing::Test {
  protected:
    engine::Engine engine;
    // Initialised from the engine, so it must stay declared after it: members are built in
    // declaration order. The object's name is the one the handlers are bound to.
    Recorder& recorder = engine.createObject("Recorder").addComponent<Recorder>();

    // Creation order matters to callers, since later siblings are drawn over earlier ones. A null
    // parent makes the widget a root; the rect is x, y, width, height.
    template <class W>
    W& widget(const char* name, engine::RectLayout rect, engine::GameObject* parent = nullptr) {
        auto& w = engine.createObject(name, parent).addComponent<W>();
        w.rect = rect;
        return w;
    }
    // The default operation logs "hit"; a test with two buttons gives one of them another name so
    // that the log tells which was clicked.
    engine::Button& button(const char* name, engine::RectLayout rect, const char* op = "hit") {
        auto& b = widget<engine::Button>(name, rect);
        b.onClick.push_back(bindTo("Recorder", op));
        return b;
    }
};

TEST_F(WidgetInputTest, PressAndReleaseOnAButtonClicksIt) {
    button("Play", {100, 100, 200, 80});
    WidgetPointer p;
    ASSERT_TRUE(p.press(engine, {150, 120}));
    EXPECT_TRUE(recorder.calls.empty());  // not on press
    EXPECT_TRUE(p.release(engine, {160, 130}));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"hit"});
}

TEST_F(WidgetInputTest, ReleasingElsewhereCancelsTheClick) {
    button("A", {0, 0, 100, 100});
    button("B", {200, 0, 100, 100}, "other");
    WidgetPointer p;
    ASSERT_TRUE(p.press(engine, {50, 50}));
    EXPECT_FALSE(p.release(engine, {250, 50}));  // went down on A, up on B
    // The same pointer is used again after a cancelled click, so a failed release must leave it
    // ready for a new press.
    ASSERT_TRUE(p.press(engine, {50, 50}));
    EXPECT_FALSE(p.release(engine, {500, 500}));  // up on nothing
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(WidgetInputTest, ALabelOnAButtonIsPartOfIt) {
    auto& b = button("Play", {100, 100, 400, 100});
    auto& label = widget<engine::Text>("Label", {120, 110, 360, 80}, &b.gameObject());
    label.text = "PLAY";
    // The point lies inside both rects: the label covers x 120 to 480 and y 110 to 190, the button
    // x 100 to 500 and y 100 to 200. The child is drawn over its parent, so it is the hit, while
    // the button is found from it through the parent.
    const WidgetTarget t = hitTestWidgets(engine, {200, 150});
    EXPECT_EQ(t.hit, &label);
    EXPECT_EQ(t.button, &b);
    WidgetPointer p;
    p.press(engine, {200, 150});
    EXPECT_TRUE(p.release(engine, {200, 150}));
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(WidgetInputTest, TheTopmostWidgetTakesThePress) {
    button("Under", {0, 0, 500, 500});
    // Drawn later, so on top: a panel without a button blocks the one beneath.
    widget<engine::Image>("Popup", {100, 100, 200, 200});
    auto& onTop = button("Close", {150, 150, 50, 50}, "other");

    // At (110, 110) the popup, spanning 100 to 300, covers the big button, but the small one
    // starts at 150. The hit is therefore the popup and no button is reported, even though one
    // lies beneath.
    EXPECT_EQ(hitTestWidgets(engine, {110, 110}).button, nullptr);
    EXPECT_NE(hitTestWidgets(engine, {110, 110}).hit, nullptr);
    EXPECT_EQ(hitTestWidgets(engine, {160, 160}).button, &onTop);
    EXPECT_NE(hitTestWidgets(engine, {400, 400}).button, nullptr);

    WidgetPointer p;
    EXPECT_TRUE(p.press(engine, {110, 110}));  // consumed by the popup
    // A press can be consumed and still click nothing: the result of a release tells whether a
    // button was clicked.
    EXPECT_FALSE(p.release(engine, {110, 110}));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(WidgetInputTest, HiddenOrSwitchedOffWidgetsAreNotHit) {
    auto& hiddenParent = engine.createObject("Hidden Menu");
    auto& inMenu = widget<engine::Button>("In Menu", {0, 0, 100, 100}, &hiddenParent);
    inMenu.onClick.push_back(bindTo("Recorder", "hit"));
    // Only the parent is switched off; the button's own object and component stay on, so the hit
    // test has to take ancestors into account. The second button covers the other case, a disabled
    // component on an active object.
    hiddenParent.setActive(false);
    auto& off = button("Off", {200, 0, 100, 100});
    off.setEnabled(false);
    EXPECT_EQ(hitTestWidgets(engine, {50, 50}).hit, nullptr);
    EXPECT_EQ(hitTestWidgets(engine, {250, 50}).hit, nullptr);
    WidgetPointer p;
    EXPECT_FALSE(p.press(engine, {50, 50}));
}

TEST_F(WidgetInputTest, ALockedButtonTakesThePressButDoesNotClick) {
    auto& b = button("Locked", {0, 0, 100, 100});
    b.interactable = false;
    WidgetPointer p;
    // The press is still consumed, so a locked button shields whatever lies under it.
    EXPECT_TRUE(p.press(engine, {50, 50}));
    EXPECT_FALSE(p.release(engine, {50, 50}));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(WidgetInputTest, SliderFollowsThePointerAndNotifies) {
    auto& s = widget<engine::Slider>("Volume", {100, 0, 400, 50});
    s.minValue = 0.0f;
    s.maxValue = 2.0f;
    s.onValueChanged.push_back(bindTo("Recorder", "value"));
    WidgetPointer p;
    ASSERT_TRUE(p.press(engine, {200, 25}));
    // The value follows the pointer's share of the width: (200 - 100) / 400 = 0.25, and 0.25 of
    // the range 0 to 2 is 0.5. At x = 400 the share is 0.75, giving 1.5.
    EXPECT_FLOAT_EQ(s.value(), 0.5f);
    EXPECT_FLOAT_EQ(recorder.lastValue, 0.5f);
    p.drag({400, 25});
    EXPECT_FLOAT_EQ(s.value(), 1.5f);
    p.drag({900, 300});  // off the slider: pinned at the end
    EXPECT_FLOAT_EQ(s.value(), 2.0f);
    // The release position counts as a last move: x = 0 is left of the slider, so the value is
    // pinned at the minimum.
    p.release(engine, {0, 25});
    EXPECT_FLOAT_EQ(s.value(), 0.0f);
    p.drag({300, 25});  // after release the slider no longer follows
    EXPECT_FLOAT_EQ(s.value(), 0.0f);
    // One notification each for the press, the two drags and the release; the drag after the
    // release adds none.
    EXPECT_EQ(recorder.calls.size(), 4u);
}

TEST_F(WidgetInputTest, WidgetsAreVisitedParentsFirstInCreationOrder) {
    auto& a = widget<engine::Image>("A", {});
    auto& b = widget<engine::Image>("B", {});
    // Made after B yet visited before it, because a subtree is finished before the next root
    // starts. The empty rects show that the walk does not depend on a widget's size.
    auto& a1 = widget<engine::Image>("A1", {}, &a.gameObject());
    std::vector<std::string> order;
    forEachWidget(engine, [&](engine::Widget& w, int depth) {
        order.push_back(w.gameObject().name + ":" + std::to_string(depth));
    });
    (void)b;
    (void)a1;
    EXPECT_EQ(order, (std::vector<std::string>{"A:0", "A1:1", "B:0"}));
}

// A tree created first but with a higher Canvas order is drawn last and
// takes the press where it overlaps a later tree, as the consent dialog
// does over the welcome dialog.
TEST_F(WidgetInputTest, ACanvasSortingOrderLiftsItsTreeAboveLaterOnes) {
    auto& consent = button("Consent", {0, 0, 400, 400}, "other");
    consent.gameObject().addComponent<engine::Canvas>().sortingOrder = 100;
    button("Welcome", {0, 0, 400, 400}, "hit");
    auto& behind = widget<engine::Image>("Behind", {});
    // Welcome has no Canvas and lands between -1 and 100, so a negative order puts a tree beneath
    // those without one, even when it was created last.
    behind.gameObject().addComponent<engine::Canvas>().sortingOrder = -1;
    std::vector<std::string> order;
    forEachWidget(engine, [&](engine::Widget& w, int) { order.push_back(w.gameObject().name); });
    EXPECT_EQ(order, (std::vector<std::string>{"Behind", "Welcome", "Consent"}));
    WidgetPointer p;
    ASSERT_TRUE(p.press(engine, {200, 200}));
    EXPECT_TRUE(p.release(engine, {200, 200}));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"other"});
}

// The walks keep what they read from the object tree between calls; every
// kind of change to the tree, and a sorting order changed in place, must
// show in the next call.
TEST_F(WidgetInputTest, TheDrawOrderAndTheOpenDialogsFollowEveryChangeBetweenCalls) {
    struct Case {
        const char* change;
        std::function<void(engine::Engine&, engine::GameObject& hud, engine::GameObject& pause)>
            apply;
        const char* seen;  // widgets in draw order | open dialogs
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&, auto&, auto&) {}, "Hud Resume|Pause"},
        {"dialog hidden", [](auto&, auto&, auto& pause) { pause.setActive(false); }, "Hud|"},
        {"dialog destroyed", [](auto& e, auto&, auto& pause) { e.destroy(pause); }, "Hud|"},
        {"dialog added",
         [](auto&, auto& hud, auto&) { hud.template addComponent<engine::Dialog>(); },
         "Hud Resume|Hud Pause"},
        {"order raised",
         [](auto&, auto& hud, auto&) {
             // Written straight into the component, with no call on the engine that could announce
             // a change, so the walk has to compare the order itself. The template keyword is
             // needed because the parameter's type is deduced.
             hud.template getComponent<engine::Canvas>()->sortingOrder = 5;
         },
         "Resume Hud|Pause"},
        {"new root",
         [](auto& e, auto&, auto&) {
             e.createObject("Late").template addComponent<engine::Text>();
         },
         "Hud Resume Late|Pause"},
        {"moved under a hidden parent",
         [](auto& e, auto&, auto& pause) {
             auto& hidden = e.createObject("Hidden");
             hidden.setActive(false);
             // The dialog's own active flag stays on; it drops out, along with its button, only
             // because its new parent is hidden.
             e.setParent(pause, &hidden);
         },
         "Hud|"},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps one change from leaking into the next.
        engine::Engine e;
        auto& hud = e.createObject("Hud");
        hud.addComponent<engine::Image>();
        hud.addComponent<engine::Canvas>();
        auto& pause = e.createObject("Pause");
        pause.addComponent<engine::Dialog>();
        e.createObject("Resume", &pause).addComponent<engine::Button>();
        // Objects that are neither widgets nor dialogs; they must not show up in either list.
        for (int i = 0; i < 3; ++i)
            e.createObject("Scenery").addComponent<engine::MeshRenderer>();
        auto seen = [&] {
            std::string out;
            forEachWidget(e, [&](engine::Widget& w, int) {
                out += (out.empty() ? "" : " ") + w.gameObject().name;
            });
            out += "|";
            // The separator needs its own flag here, since the text already holds at least the
            // bar. With no open dialog the result ends in the bar, as in "Hud|".
            bool first = true;
            for (const engine::GameObject* d : openDialogs(e)) {
                out += (first ? "" : " ") + d->name;
                first = false;
            }
            return out;
        };
        // Without this first read nothing would have been kept yet, and the second read could not
        // reveal a stale result.
        EXPECT_EQ(seen(), "Hud Resume|Pause") << c.change;  // read once before the change
        c.apply(e, hud, pause);
        EXPECT_EQ(seen(), c.seen) << c.change;
    }
}

}  // namespace
}  // namespace app
