#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ui/Button.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/Text.hpp"
#include "platform/ui/UiRect.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::GameWorld;

// The on-screen button bound to one of the heroine's operations, wherever the scene puts it.
SceneObject* button_for(GameWorld& g, const std::string& op) {
    SceneObject* found = nullptr;
    g.world.for_each_object([&](SceneObject& o) {
        if (const Button* b = o.get<Button>(); b && b->op == op && found == nullptr) found = &o;
    });
    return found;
}

// A level as the player meets it after the difficulty pick (scene 4 has none), its first fade done.
void into_the_fight(GameWorld& g, int level, bool first_run) {
    if (!first_run) g.world.store().set_int("inst", 1);
    g.world.store().set_int("rpl", 1);  // straight to the wave fight
    g.start(level);
    g.world.run_frames(2);
    if (level != 4) MGR_UI::i->btn_Difficulty(0);
    g.world.run_frames(60);
}

// After the pick the level's controls are on screen and take the first touch: on a later run at
// once, on the first run once the instructions are put away.
TEST(LevelControls, AfterTheDifficultyPickJabStrikesAtOnce) {
    for (int level : {1, 2, 3, 4})
        for (bool first_run : {false, true}) {
            SCOPED_TRACE("level " + std::to_string(level) + (first_run ? ", first run" : ", a later run"));
            GameWorld g;
            into_the_fight(g, level, first_run);
            auto& canvas = *g.world.service<CanvasSystem>();
            // The endless level opens its controls at once, never through the first-time path.
            if (first_run && level != 4) {
                ASSERT_TRUE(g.at("UI/Panels/Controls/Instructions").active_self());
                ASSERT_TRUE(canvas.click(g.at("UI/Panels/Controls/Instructions/btn_GotIt"), 1));
                g.world.run_frames(40);  // her guard drops while the button's sound plays
            }
            SceneObject* jab = button_for(g, "btn_AttackLight");
            ASSERT_NE(jab, nullptr);
            ASSERT_TRUE(canvas.click(*jab, 1)) << "the jab button took the touch";
            g.world.run_frames(2);
            EXPECT_EQ(MGR_Character::i->stateIs, MGR_Character::state::Attack_Light);
        }
}

// Nothing the player reads or touches on the level's controls lies over anything else there, the
// instructions of the first run over the controls included (a button and its own label aside).
TEST(LevelControls, NothingOnTheControlsOverlaps) {
    for (int level : {1, 2, 3, 4}) {
        SCOPED_TRACE("level " + std::to_string(level));
        GameWorld g;
        into_the_fight(g, level, true);
        g.world.service<CanvasSystem>()->layout();
        struct Shown {
            SceneObject* o;
            ScreenRect r;
        };
        std::vector<Shown> shown;
        std::function<void(SceneObject&)> gather = [&](SceneObject& o) {
            if (!o.active()) return;
            if (o.get<Text>() || o.get<Button>())
                if (auto r = UiRect::screen_rect_of(o)) shown.push_back({&o, *r});
            for (SceneObject* c : o.children())
                gather(*c);
        };
        gather(g.at("UI/Panels/Controls"));
        ASSERT_FALSE(shown.empty());
        const auto related = [](const SceneObject& a, const SceneObject& b) {
            for (const SceneObject* p = b.parent(); p; p = p->parent())
                if (p == &a) return true;
            return false;
        };
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                const Shown& x = shown[a];
                const Shown& y = shown[b];
                if (related(*x.o, *y.o) || related(*y.o, *x.o)) continue;
                const bool apart = x.r.max.x <= y.r.min.x || y.r.max.x <= x.r.min.x ||
                                   x.r.max.y <= y.r.min.y || y.r.max.y <= x.r.min.y;
                EXPECT_TRUE(apart) << x.o->path() << " overlaps " << y.o->path();
            }
    }
}

// The endless level's two numbers say which is which: each has a word beside it on its row, to
// its left and clear of it, shown and hidden with the score display.
TEST(ScoreDisplay, EachNumberHasItsLabelBesideIt) {
    GameWorld g;
    g.start(4);
    g.world.service<CanvasSystem>()->layout();
    SceneObject& scores = g.at("UI/Panels/Game/Scores");
    ASSERT_TRUE(scores.active());
    for (const char* number : {"Current", "High"}) {
        SCOPED_TRACE(number);
        const ScreenRect n = *UiRect::screen_rect_of(*scores.find_child(number));
        const Text* label = nullptr;
        for (SceneObject* o : scores.children()) {
            const Text* t = o->get<Text>();
            const auto r = UiRect::screen_rect_of(*o);
            if (o->name() == "Current" || o->name() == "High" || t == nullptr || !r) continue;
            const bool same_row = std::abs(r->center().y - n.center().y) < 2.0f;
            const bool left_of_it = r->max.x <= n.min.x && n.min.x - r->max.x < 80.0f;
            if (same_row && left_of_it) label = t;
        }
        ASSERT_NE(label, nullptr) << "no label beside the number";
        EXPECT_FALSE(label->text.empty());
        EXPECT_EQ(label->text.find_first_of("0123456789"), std::string::npos) << label->text;
    }
}

}  // namespace
}  // namespace vezu
