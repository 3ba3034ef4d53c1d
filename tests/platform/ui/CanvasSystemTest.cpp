/*
 * Tests how CanvasSystem turns pointer presses and releases into clicks and slider moves. Most
 * tests use click, which aims at an element's centre and returns whether that element got the
 * clicks, with a log line when it did not; others send pointer_down, pointer_move and pointer_up
 * themselves or queue events for the next step. Between them they cover which element catches a
 * touch, how presses pair with releases, how quick clicks are counted and what happens when a
 * button is switched off or destroyed.
 */
#include "platform/ui/CanvasSystem.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ClickHandler.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/Text.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

// UI (canvas)
//   Under      a button behind everything, at the centre of the screen
//   Back       a full-screen panel with its button btn at the same spot
//   Front      a full-screen panel above both, shown or hidden per case
struct Layered : test::UiScene {
    std::vector<int> under_clicks, btn_clicks;
    // The children are added from back to front: a later sibling lies above an earlier one, so the
    // order of these declarations is the stacking order that the cases rely on.
    Button& under = button("Under", ui, {960, 540}, under_clicks);
    SceneObject& back = panel("Back", ui);
    Button& btn = button("btn", back, {960, 540}, btn_clicks);
    SceneObject& front = panel("Front", ui);

    // Dereferences without a check, so pass only objects that carry a PanelGroup, such as back and
    // front.
    PanelGroup& group(SceneObject& o) { return *o.get<PanelGroup>(); }
};

TEST(CanvasSystem, TouchesStopAtTheTopmostElementThatCatchesThem) {
    struct Case {
        const char* name;
        std::function<void(Layered&)> setup;
        bool received;
        int btn_clicks;
        int under_clicks;
        const char* log;  // a fragment of the line explaining a miss
    };
    const Case cases[] = {
        {"a hidden front panel lets the touch through", [](Layered& s) { s.group(s.front).hide_at_once(); },
         true, 1, 0, ""},
        {"a shown front panel blocks it", [](Layered& s) { s.group(s.front).show_at_once(); }, false, 0, 0,
         "\"UI/Front\" lies above it and caught the touch"},
        {"a blocking panel blocks also while invisible",
         [](Layered& s) {
             // Hiding comes first because a hidden panel lets touches through, as the first case
             // shows; the flag is then raised again to get a panel that is invisible but blocks.
             s.group(s.front).hide_at_once();
             s.group(s.front).blocks_input = true;
         },
         false, 0, 0, "\"UI/Front\" lies above it"},
        {"a switched-off button gets nothing; its panel catches the touch",
         [](Layered& s) {
             s.group(s.front).hide_at_once();
             // An inactive button no longer catches touches, so the touch lands on Back at the
             // same spot and does not reach Under.
             s.btn.object().set_active(false);
         },
         false, 0, 0, "it is switched off; \"UI/Back\" caught the touch"},
        {"a button whose click handling is off swallows the touch",
         [](Layered& s) {
             s.group(s.front).hide_at_once();
             // Unlike an inactive button, this one still catches the touch and drops it, so
             // neither Back nor Under comes into play.
             s.btn.set_interactable(false);
         },
         false, 0, 0, "its click handling is off"},
        {"a non-interactable group above the button switches it off for clicks",
         [](Layered& s) {
             s.group(s.front).hide_at_once();
             s.group(s.back).interactable = false;
         },
         false, 0, 0, "the group on \"UI/Back\" is not interactable"},
        {"a group that does not block lets touches through to what lies behind",
         [](Layered& s) {
             s.group(s.front).hide_at_once();
             // Back's own button stops catching touches as well, so the touch falls through to
             // Under and counts there.
             s.group(s.back).blocks_input = false;
         },
         false, 0, 1,
         "the group on \"UI/Back\" does not block input, so nothing under it catches touches; \"UI/Under\" "
         "caught"},
        {"a switched-off panel takes its button with it",
         [](Layered& s) {
             s.group(s.front).hide_at_once();
             s.back.set_active(false);
         },
         false, 0, 1, "switched off (an object above it is off)"},
        {"a disabled group governs nothing",
         [](Layered& s) {
             // Front would block the touch and Back would refuse the click, but both groups are
             // disabled, so the button is clicked as if neither existed.
             s.group(s.front).show_at_once();
             s.group(s.front).set_enabled(false);
             s.group(s.back).interactable = false;
             s.group(s.back).set_enabled(false);
         },
         true, 1, 0, ""},
        {"a disabled canvas catches nothing",
         [](Layered& s) {
             s.group(s.front).hide_at_once();
             // Under is on the same canvas and gets nothing either.
             s.ui.get<Canvas>()->set_enabled(false);
         },
         false, 0, 0, "its canvas is disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layered s;
        c.setup(s);
        // The set-up may have logged something; clearing it lets the checks below count only what
        // the click writes.
        s.world.log().clear();
        // The result is about btn alone: when the touch falls through to Under, click returns
        // false although Under counts a click.
        EXPECT_EQ(s.canvas.click(s.btn.object(), 1), c.received);
        EXPECT_EQ(s.btn_clicks.size(), static_cast<std::size_t>(c.btn_clicks));
        EXPECT_EQ(s.under_clicks.size(), static_cast<std::size_t>(c.under_clicks));
        if (c.received) {
            EXPECT_TRUE(s.world.log().lines().empty());
        } else {
            // Fatal, because the next checks index the first line.
            ASSERT_EQ(s.world.log().lines().size(), 1u);
            EXPECT_NE(s.world.log().lines()[0].find("click on \"UI/Back/btn\": "), std::string::npos);
            EXPECT_NE(s.world.log().lines()[0].find(c.log), std::string::npos) << s.world.log().lines()[0];
        }
    }
}

TEST(CanvasSystem, ALaterCanvasLiesAboveUnlessItsSortOrderIsLower) {
    test::UiScene s;
    std::vector<int> low, high;
    s.button("btn", s.ui, {960, 540}, low);
    SceneObject& overlay = s.world.spawn_object("Overlay");
    Canvas& top = overlay.add<Canvas>();
    s.button("btn", overlay, {960, 540}, high);

    EXPECT_TRUE(s.canvas.click(*s.world.find("Overlay/btn"), 1));
    // Aimed at the lower button, but both share one spot and the touch goes to the overlay's
    // button, which is why high ends up with two clicks.
    EXPECT_FALSE(s.canvas.click(*s.world.find("UI/btn"), 1));
    // Takes effect on the very next click, without a world step in between.
    top.sort_order = -1;
    EXPECT_TRUE(s.canvas.click(*s.world.find("UI/btn"), 1));
    EXPECT_EQ(high.size(), 2u);  // the second click landed on the canvas above
    EXPECT_EQ(low.size(), 1u);
}

TEST(CanvasSystem, AClickNeedsThePressAndTheReleaseOnTheSameButton) {
    test::UiScene s;
    std::vector<int> a_clicks, b_clicks;
    s.button("A", s.ui, {300, 300}, a_clicks);
    s.button("B", s.ui, {900, 300}, b_clicks);

    s.canvas.pointer_down({300, 300});
    // The press was on A and the release is on B, so neither may count a click.
    s.canvas.pointer_up({900, 300});
    EXPECT_TRUE(a_clicks.empty());
    EXPECT_TRUE(b_clicks.empty());

    // Two fingers at once: each release ends its own press.
    s.canvas.pointer_down({300, 300}, 1);
    // With one press slot shared by all pointers, this press would replace A's and the last
    // release would click nothing. Finger 2 also lifts first, so releases need not follow the
    // order of the presses.
    s.canvas.pointer_down({900, 300}, 2);
    s.canvas.pointer_up({900, 300}, 2);
    s.canvas.pointer_up({300, 300}, 1);
    EXPECT_EQ(a_clicks, std::vector<int>{1});
    EXPECT_EQ(b_clicks, std::vector<int>{1});

    // Switched off between press and release: no click.
    s.canvas.pointer_down({300, 300});
    // The press was accepted while A was still interactable, so this shows that the state is
    // looked at again on release.
    s.world.find("UI/A")->get<Button>()->set_interactable(false);
    s.canvas.pointer_up({300, 300});
    EXPECT_EQ(a_clicks, std::vector<int>{1});
}

TEST(CanvasSystem, ClicksInQuickSuccessionCountUp) {
    // Gaps in frames at 60 fps between single clicks; the window is 0.3 s of real time.
    struct Case {
        const char* name;
        // One entry fewer than counts, because the first click happens before any gap.
        std::vector<int> gaps;
        std::vector<int> counts;
    };
    // 17 frames are about 0.283 s and continue the count, while 18 frames are exactly 0.3 s and
    // start again at 1, so the window excludes its end. In "spaced", 30 frames (0.5 s) reset the
    // count and the next 6 (0.1 s) bring it to 2.
    const Case cases[] = {
        {"in one frame", {0, 0}, {1, 2, 3}},      {"a tenth of a second apart", {6, 6}, {1, 2, 3}},
        {"just inside the window", {17}, {1, 2}}, {"exactly the window apart", {18}, {1, 1}},
        {"spaced", {30, 6}, {1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiScene s;
        std::vector<int> counts;
        Button& b = s.button("btn", s.ui, {960, 540}, counts);
        s.world.step();
        EXPECT_TRUE(s.canvas.click(b.object(), 1));
        for (int gap : c.gaps) {
            s.world.run_frames(gap);
            EXPECT_TRUE(s.canvas.click(b.object(), 1));
        }
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(CanvasSystem, APressOnAnythingElseStartsTheCountAgain) {
    test::UiScene s;
    std::vector<int> counts, other;
    Button& b = s.button("btn", s.ui, {960, 540}, counts);
    Button& o = s.button("other", s.ui, {300, 300}, other);
    EXPECT_TRUE(s.canvas.click(b.object(), 2));
    EXPECT_TRUE(s.canvas.click(o.object(), 1));
    // No time has passed since the first two clicks, so without the press on the other button this
    // would count as 3.
    EXPECT_TRUE(s.canvas.click(b.object(), 1));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

// A plain component that also implements ClickHandler; being on the button's object is all it
// takes to be told of clicks.
class ClickLog : public Component, public ClickHandler {
    VEZU_COMPONENT(ClickLog)
public:
    std::vector<int> counts;
    void on_click(int count) override { counts.push_back(count); }
};

TEST(CanvasSystem, ClickHandlersNextToTheButtonGetEachClickWithItsCount) {
    test::UiScene s;
    std::vector<int> counts;
    Button& b = s.button("btn", s.ui, {960, 540}, counts);
    ClickLog& handler = b.object().add<ClickLog>();
    // A second handler of the same type on the same object, disabled to show that handlers are
    // skipped one by one.
    ClickLog& off = b.object().add<ClickLog>();
    off.set_enabled(false);
    EXPECT_TRUE(s.canvas.click(b.object(), 2));
    EXPECT_EQ(handler.counts, (std::vector<int>{1, 2}));
    EXPECT_TRUE(off.counts.empty());
}

TEST(CanvasSystem, QueuedPointerEventsActAtTheNextInputStage) {
    test::UiScene s;
    std::vector<int> counts;
    s.button("btn", s.ui, {960, 540}, counts);
    s.canvas.queue({CanvasSystem::PointerEvent::Kind::down, {960, 540}, 0});
    s.canvas.queue({CanvasSystem::PointerEvent::Kind::up, {960, 540}, 0});
    // Queueing alone does nothing. The step below then handles both events in one frame, press
    // before release.
    EXPECT_TRUE(counts.empty());
    s.world.step();
    EXPECT_EQ(counts, std::vector<int>{1});
}

TEST(CanvasSystem, ClickExplainsWhatCannotBeClicked) {
    test::UiScene s;
    SceneObject& loose = s.world.spawn_object("Loose");
    SceneObject& label = s.element("Label", s.ui, {960, 540}, {100, 50});
    label.add<Text>();
    std::vector<int> counts;
    Button& far = s.button("Far", s.ui, {5000, 540}, counts);
    struct Case {
        SceneObject* element;
        int count;
        const char* log;
    };
    // The last case uses the same off-screen button but expects the message about the count, so
    // the count must be looked at before the position.
    const Case cases[] = {
        {&loose, 1, "click on \"Loose\": the element is on no canvas"},
        {&label, 1, "click on \"UI/Label\": it catches no touches"},
        {&far.object(), 1, "click on \"UI/Far\": its centre (5000, 540) lies off the screen"},
        {&far.object(), 0, "click on \"UI/Far\": a count of 0 presses nothing"},
    };
    for (const auto& c : cases) {
        s.world.log().clear();
        EXPECT_FALSE(s.canvas.click(*c.element, c.count));
        ASSERT_EQ(s.world.log().lines().size(), 1u);
        // Prefix match, so the log line may say more after the expected text.
        EXPECT_EQ(s.world.log().lines()[0].rfind(c.log, 0), 0u) << s.world.log().lines()[0];
    }
}

TEST(CanvasSystem, AClickThatDestroysTheButtonEndsTheRunOfClicks) {
    test::UiScene s;
    std::vector<int> counts;
    Button& b = s.button("btn", s.ui, {960, 540}, counts);
    SceneObject& obj = b.object();
    // Replaces the recording callback from button(). The count is stored before the object is
    // destroyed, so the first click is on record.
    b.set_on_click([&](int count) {
        counts.push_back(count);
        s.world.destroy_now(obj);
    });
    // Three clicks were asked for and only the first landed, so the result is false even though
    // the callback ran once.
    EXPECT_FALSE(s.canvas.click(obj, 3));
    EXPECT_EQ(counts, std::vector<int>{1});
    EXPECT_TRUE(s.world.log().contains("destroyed by an earlier click"));
    s.world.step();
}

TEST(CanvasSystem, SliderFollowsThePointerWhileInteractable) {
    test::UiScene s;
    // Centred at x 500 and 400 wide, the slider spans 300 to 700. A press at 400 is (400 - 300) /
    // 400 = 0.25 of the way, and 0.25 of 80 gives 20.
    Slider& slider = s.element("Slider", s.ui, {500, 500}, {400, 40}).add<Slider>();
    slider.max_value = 80.0f;
    s.canvas.pointer_down({400, 500});  // a quarter of the way along
    EXPECT_FLOAT_EQ(slider.value, 20.0f);
    // The drag has left the slider's area and still drives it, held at the maximum.
    s.canvas.pointer_move({1000, 500});  // past the right end
    EXPECT_FLOAT_EQ(slider.value, 80.0f);
    s.canvas.pointer_up({1000, 500});
    slider.interactable = false;
    // The left end would set the value to 0, so a value that stays at 80 shows that the press was
    // ignored.
    s.canvas.pointer_down({300, 500});
    EXPECT_FLOAT_EQ(slider.value, 80.0f);
}

}  // namespace
}  // namespace vezu
