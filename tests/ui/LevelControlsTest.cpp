#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/camera/CameraViews.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/PanelGroup.hpp"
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

// The screens the content is laid out for: a laptop, a long phone, a tablet, a small phone.
struct Screen {
    int width, height;
};
constexpr Screen kScreens[] = {{1280, 720}, {2400, 1080}, {1024, 768}, {800, 360}};

std::string screen_name(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// What the player reads or touches below a root, where the canvas lays it out.
struct Shown {
    SceneObject* o;
    ScreenRect r;
};

std::vector<Shown> shown_below(SceneObject& root) {
    std::vector<Shown> shown;
    std::function<void(SceneObject&)> gather = [&](SceneObject& o) {
        if (!o.active()) return;
        if (o.get<Text>() || o.get<Button>())
            if (auto r = UiRect::screen_rect_of(o)) shown.push_back({&o, *r});
        for (SceneObject* c : o.children())
            gather(*c);
    };
    gather(root);
    return shown;
}

// The button an element belongs to (itself, or the nearest above it), or nullptr.
const SceneObject* button_of(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p->get<Button>()) return p;
    return nullptr;
}

// Two elements of one button (its face, its label, a lock over it) may lie on each other.
bool same_button(const SceneObject& a, const SceneObject& b) {
    const SceneObject* x = button_of(a);
    return x != nullptr && x == button_of(b);
}

bool apart(const ScreenRect& x, const ScreenRect& y) {
    return x.max.x <= y.min.x || y.max.x <= x.min.x || x.max.y <= y.min.y || y.max.y <= x.min.y;
}

void expect_on_screen(const Shown& s, const Screen& screen) {
    EXPECT_TRUE(s.r.min.x >= -0.5f && s.r.min.y >= -0.5f && s.r.max.x <= screen.width + 0.5f &&
                s.r.max.y <= screen.height + 0.5f)
        << s.o->path() << " reaches off the screen";
}

void expect_none_overlaps(const std::vector<Shown>& shown) {
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b)
            if (!same_button(*shown[a].o, *shown[b].o)) {
                EXPECT_TRUE(apart(shown[a].r, shown[b].r))
                    << shown[a].o->path() << " overlaps " << shown[b].o->path();
            }
}

// Nothing the player reads or touches on the level's controls lies over anything else there or
// off the screen, the instructions of the first run over the controls included (a button and its
// own label aside), on every screen shape.
TEST(LevelControls, NothingOnTheControlsOverlaps) {
    for (const Screen& screen : kScreens)
        for (int level : {1, 2, 3, 4}) {
            SCOPED_TRACE("level " + std::to_string(level) + " at " + screen_name(screen));
            GameWorld g;
            g.world.service<CameraViews>()->set_screen_size(screen.width, screen.height);
            into_the_fight(g, level, true);
            g.world.service<CanvasSystem>()->layout();
            const std::vector<Shown> shown = shown_below(g.at("UI/Panels/Controls"));
            ASSERT_FALSE(shown.empty());
            for (const Shown& s : shown)
                expect_on_screen(s, screen);
            expect_none_overlaps(shown);
        }
}

// The sidestep buttons rest with the attack buttons in the lower right, under the thumb and
// below the middle of the screen where the fight is.
TEST(LevelControls, SidestepsSitWithTheAttacksLowOnTheRight) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen_name(screen));
        GameWorld g;
        g.world.service<CameraViews>()->set_screen_size(screen.width, screen.height);
        into_the_fight(g, 1, false);
        g.world.service<CanvasSystem>()->layout();
        for (const char* op : {"btn_Sidestep_Left", "btn_Sidestep_Right"}) {
            SceneObject* b = button_for(g, op);
            ASSERT_NE(b, nullptr) << op;
            const ScreenRect r = *UiRect::screen_rect_of(*b);
            EXPECT_LT(r.max.y, screen.height * 0.3f) << op << " rises into the fight";
            EXPECT_GT(r.center().x, screen.width * 0.5f) << op << " is not on the right";
        }
    }
}

// The title's level buttons, its page buttons and a lock over a level: on screen, each clear of
// the others, on every screen shape.
TEST(TitleLayout, TitleButtonsFitAndNeverOverlap) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen_name(screen));
        GameWorld g;
        g.world.service<CameraViews>()->set_screen_size(screen.width, screen.height);
        g.start(0);
        g.world.run_frames(2);
        g.world.service<CanvasSystem>()->layout();
        const std::vector<Shown> shown = shown_below(g.at("UI/Panels/Title"));
        ASSERT_GT(shown.size(), 8u);
        for (const Shown& s : shown)
            expect_on_screen(s, screen);
        expect_none_overlaps(shown);
    }
}

// A page opened from the title lies over it; its Back button has a face that stands out from
// the page's backdrop and covers nothing of the page or of the title beneath.
TEST(TitleLayout, EachPagesBackButtonIsSeenAndCoversNothing) {
    struct Page {
        const char* name;
        int panel;
    };
    for (const Screen& screen : kScreens)
        for (const Page& page :
             {Page{"Controls", 2}, Page{"Menu", 3}, Page{"TheFilm", 4}, Page{"Licences", 5}}) {
            SCOPED_TRACE(std::string(page.name) + " at " + screen_name(screen));
            GameWorld g;
            g.world.service<CameraViews>()->set_screen_size(screen.width, screen.height);
            g.start(0);
            g.world.run_frames(2);
            MGR_UI::i->btn_PnlcOpen(page.panel);
            g.world.run_frames(2);
            g.world.service<CanvasSystem>()->layout();
            SceneObject& panel = g.at(std::string("UI/Panels/") + page.name);
            SceneObject& back = *panel.find_child("btn_Close");
            const ScreenRect r = *UiRect::screen_rect_of(back);
            expect_on_screen({&back, r}, screen);
            std::vector<Shown> others = shown_below(g.at("UI/Panels/Title"));
            for (const Shown& s : shown_below(panel))
                others.push_back(s);
            for (const Shown& s : others)
                if (!same_button(*s.o, back)) {
                    EXPECT_TRUE(apart(s.r, r)) << "Back covers " << s.o->path();
                }
            const Image* face = back.get<Image>();
            const Image* backdrop = panel.get<Image>();
            ASSERT_TRUE(face && backdrop);
            const glm::vec3 d = face->colour - backdrop->colour;
            EXPECT_GT(std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}), 0.2f)
                << "the face melts into the page";
            EXPECT_GE(face->opacity, 0.8f);
        }
}

// On a fresh device levels 2 to 4 are locked: the lock lies over the whole button, drawn after
// the level's name and without letting it through.
TEST(TitleLayout, ALockHidesTheLevelsName) {
    GameWorld g;
    g.start(0);
    g.world.run_frames(2);
    g.world.service<CanvasSystem>()->layout();
    for (int level : {2, 3, 4}) {
        SCOPED_TRACE("level " + std::to_string(level));
        SceneObject& button = g.at("UI/Panels/Title/btn_Level" + std::to_string(level));
        SceneObject& lock = *button.find_child("Lock");
        SceneObject& name = *button.find_child("Label");
        ASSERT_TRUE(lock.active());
        const ScreenRect l = *UiRect::screen_rect_of(lock);
        const ScreenRect n = *UiRect::screen_rect_of(name);
        EXPECT_TRUE(l.min.x <= n.min.x && l.min.y <= n.min.y && l.max.x >= n.max.x && l.max.y >= n.max.y);
        const auto& children = button.children();
        EXPECT_GT(std::find(children.begin(), children.end(), &lock) - children.begin(),
                  std::find(children.begin(), children.end(), &name) - children.begin())
            << "the name is drawn over the lock";
        EXPECT_GE(lock.get<Image>()->opacity * lock.get<PanelGroup>()->opacity, 0.999f);
    }
}

// The words that teach the controls name the buttons by what they read, on the title's Controls
// page and on the level's first-run instructions alike, and no older name for them remains.
TEST(ControlsWords, TheTextsNameTheButtonsAsTheyRead) {
    GameWorld level;
    level.start(1);
    std::vector<std::string> labels;
    for (const char* op : {"btn_AttackLight", "btn_AttackHeavy", "btn_Sidestep_Left", "btn_Sidestep_Right"}) {
        SceneObject* b = button_for(level, op);
        ASSERT_NE(b, nullptr) << op;
        labels.push_back(b->find_child("Label")->get<Text>()->text);
    }
    GameWorld title;
    title.start(0);
    struct Place {
        GameWorld* g;
        const char* path;
    };
    for (const Place& place :
         {Place{&title, "UI/Panels/Controls"}, Place{&level, "UI/Panels/Controls/Instructions"}}) {
        SCOPED_TRACE(place.path + std::string(place.g == &title ? " on the title" : " in a level"));
        std::string words;
        std::function<void(SceneObject&)> read = [&](SceneObject& o) {
            if (const Text* t = o.get<Text>(); t && !button_of(o)) words += t->text + "\n";
            for (SceneObject* c : o.children())
                read(*c);
        };
        read(place.g->at(place.path));
        for (const std::string& label : labels)
            EXPECT_NE(words.find(label), std::string::npos) << "no word for the button " << label << " in:\n"
                                                            << words;
        for (const char* old : {"fist", "wipe", "sidestep button", "heavy one"})
            EXPECT_EQ(words.find(old), std::string::npos) << old << " in:\n" << words;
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
