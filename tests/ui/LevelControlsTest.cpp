#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include "platform/camera/Camera.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/Text.hpp"
#include "platform/ui/UiFit.hpp"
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

// The phones the content is laid out for, each with its density and its safe-area insets (a notch
// at the sides, a home bar below, a status bar above), and one whose display tells no density.
struct Phone {
    const char* name;
    Screen screen;
    float dpi;
    CameraViews::Insets insets;
};
constexpr Phone kPhones[] = {
    {"a 5-inch 16:9 phone", {1280, 720}, 294.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"a 6.5-inch 19.5:9 phone with a notch", {2400, 1080}, 405.0f, {120.0f, 0.0f, 120.0f, 50.0f}},
    {"a 9.7-inch 4:3 tablet with a status bar", {1024, 768}, 132.0f, {0.0f, 40.0f, 0.0f, 0.0f}},
    {"a 4-inch small phone", {800, 360}, 219.0f, {30.0f, 0.0f, 30.0f, 15.0f}},
    {"a 16:9 screen that tells no density", {1280, 720}, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
};

void as_phone(GameWorld& g, const Phone& p) {
    auto& views = *g.world.service<CameraViews>();
    views.set_screen_size(p.screen.width, p.screen.height);
    views.set_dpi(p.dpi);
    views.set_safe_insets(p.insets);
}

void expect_in_safe_area(const Shown& s, const Phone& p) {
    const float l = p.insets.left - 0.5f, b = p.insets.bottom - 0.5f;
    const float r = p.screen.width - p.insets.right + 0.5f, t = p.screen.height - p.insets.top + 0.5f;
    EXPECT_TRUE(s.r.min.x >= l && s.r.min.y >= b && s.r.max.x <= r && s.r.max.y <= t)
        << s.o->path() << " reaches out of the safe area: [" << s.r.min.x << ", " << s.r.min.y << ", "
        << s.r.max.x << ", " << s.r.max.y << "]";
}

// Where the heroine stands on the screen: her body's box (0.9 m across, 1.9 m high) seen through
// the main camera as the renderer draws it.
ScreenRect heroine_on_screen(GameWorld& g, const Screen& screen) {
    const SceneObject* cam = g.world.find_with_tag("MainCamera");
    const SceneObject* her = g.world.find_with_tag("Player");
    if (cam == nullptr || her == nullptr) {
        ADD_FAILURE() << "no camera or no heroine";
        return {};
    }
    const Camera* c = cam->get<Camera>();
    const glm::vec3 eye = cam->place().position();
    const glm::mat4 view = glm::lookAtLH(eye, eye + cam->place().forward(), cam->place().up());
    const glm::mat4 projection = glm::perspectiveLH_NO(
        glm::radians(c ? c->field_of_view : 60.0f),
        static_cast<float>(screen.width) / static_cast<float>(screen.height), 0.1f, 500.0f);
    const glm::vec3 feet = her->place().position();
    ScreenRect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (float dx : {-0.45f, 0.45f})
        for (float dy : {0.0f, 1.9f})
            for (float dz : {-0.45f, 0.45f}) {
                const glm::vec4 clip = projection * view * glm::vec4(feet + glm::vec3(dx, dy, dz), 1.0f);
                const glm::vec2 ndc = glm::vec2(clip) / clip.w;
                const glm::vec2 px = (ndc * 0.5f + 0.5f) * glm::vec2(screen.width, screen.height);
                r.min = glm::min(r.min, px);
                r.max = glm::max(r.max, px);
            }
    return r;
}

// The stick and the four action buttons of the fight.
std::vector<Shown> fight_controls(GameWorld& g) {
    std::vector<Shown> out;
    g.world.for_each_object([&](SceneObject& o) {
        const Button* b = o.get<Button>();
        const bool action = b && (b->op == "btn_AttackLight" || b->op == "btn_AttackHeavy" ||
                                  b->op == "btn_Sidestep_Left" || b->op == "btn_Sidestep_Right");
        if ((action || o.get<Joystick>()) && o.active())
            if (auto r = UiRect::screen_rect_of(o)) out.push_back({&o, *r});
    });
    return out;
}

// On every phone, in every level: what the fight shows stays in the safe area and clear of
// itself; the stick and the action buttons are at least 9 mm on the glass (or, where the display
// tells no density, an eighth of the short side), and none of them covers the heroine.
TEST(PhoneLayout, TheFightFitsEveryPhone) {
    for (const Phone& phone : kPhones)
        for (int level : {1, 2, 3, 4})
            for (bool first_run : {false, true}) {
                SCOPED_TRACE(std::string(phone.name) + ", level " + std::to_string(level) +
                             (first_run ? ", first run" : ""));
                GameWorld g;
                as_phone(g, phone);
                into_the_fight(g, level, first_run);
                g.world.run_frames(120);  // the first enemies are on their way
                g.world.service<CanvasSystem>()->layout();
                std::vector<Shown> shown = shown_below(g.at("UI/Panels/Controls"));
                expect_none_overlaps(shown);
                for (const char* more : {"UI/Panels/Game", "UI/Portraits", "UI/Bars"})
                    for (const Shown& s : shown_below(g.at(more)))
                        shown.push_back(s);
                for (const Shown& s : shown)
                    expect_in_safe_area(s, phone);
                const std::vector<Shown> controls = fight_controls(g);
                ASSERT_EQ(controls.size(), 5u);
                const float least = phone.dpi > 0.0f
                                        ? 9.0f / 25.4f * phone.dpi
                                        : 0.12f * std::min(phone.screen.width, phone.screen.height);
                const ScreenRect her = heroine_on_screen(g, phone.screen);
                for (const Shown& c : controls) {
                    const glm::vec2 size = c.r.size();
                    EXPECT_GE(std::min(size.x, size.y), least - 0.5f)
                        << c.o->path() << " is too small to hit";
                    if (!first_run) {
                        EXPECT_TRUE(apart(c.r, her)) << c.o->path() << " covers the heroine";
                    }
                }
            }
}

// The title on every phone: its buttons and texts in the safe area and clear of each other, and
// each page's Back button too.
TEST(PhoneLayout, TheTitleFitsEveryPhone) {
    for (const Phone& phone : kPhones) {
        SCOPED_TRACE(phone.name);
        GameWorld g;
        as_phone(g, phone);
        g.start(0);
        g.world.run_frames(2);
        g.world.service<CanvasSystem>()->layout();
        const std::vector<Shown> shown = shown_below(g.at("UI/Panels/Title"));
        expect_none_overlaps(shown);
        for (const Shown& s : shown)
            expect_in_safe_area(s, phone);
        for (const char* page : {"Controls", "Menu", "TheFilm", "Licences", "Difficulty"})
            for (const Shown& s : shown_below(g.at(std::string("UI/Panels/") + page)))
                expect_in_safe_area(s, phone);
    }
}

// The top of a fight on every phone: the heroine's portrait and bar on the left, a boss's on the
// right, each in the safe area, the two bars clear of each other and both clear of the top centre
// (kept free for a small button there).
TEST(PhoneLayout, TheTopKeepsEachBarToItsSideAndTheCentreFree) {
    for (const Phone& phone : kPhones)
        for (const char* boss : {"Judy", "Lenny", "Boss"}) {
            SCOPED_TRACE(std::string(phone.name) + ", " + boss);
            GameWorld g;
            as_phone(g, phone);
            into_the_fight(g, 3, false);
            g.world.service<CanvasSystem>()->layout();
            const float unit = phone.screen.height / 1080.0f;
            const float mid = (phone.insets.left + phone.screen.width - phone.insets.right) * 0.5f;
            const ScreenRect centre{{mid - 80.0f * unit, phone.screen.height - 200.0f * unit},
                                    {mid + 80.0f * unit, static_cast<float>(phone.screen.height)}};
            std::vector<Shown> top;
            for (const std::string& who : {std::string("Vezu"), std::string(boss)})
                for (const char* kind : {"UI/Portraits/", "UI/Bars/"}) {
                    SceneObject& o = g.at(kind + who);
                    top.push_back({&o, *UiRect::screen_rect_of(o)});
                }
            EXPECT_TRUE(apart(top[1].r, top[3].r)) << "the heroine's bar runs into " << boss << "'s";
            for (const Shown& s : top) {
                expect_in_safe_area(s, phone);
                EXPECT_TRUE(apart(s.r, centre)) << s.o->path() << " reaches the top centre";
            }
        }
}

// The Difficulty page's three choices read as buttons: each face stands out from the page's dark
// backdrop, on the title and in the levels alike.
TEST(PhoneLayout, TheDifficultyChoicesStandOutFromTheirPage) {
    for (int scene : {0, 1}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        GameWorld g;
        g.start(scene);
        SceneObject& page = g.at("UI/Panels/Difficulty");
        const Image* backdrop = page.get<Image>();
        ASSERT_NE(backdrop, nullptr);
        int buttons = 0;
        for (SceneObject* o : page.children()) {
            if (o->get<Button>() == nullptr) continue;
            ++buttons;
            const Image* face = o->get<Image>();
            ASSERT_NE(face, nullptr) << o->path();
            const glm::vec3 d = face->colour - backdrop->colour;
            EXPECT_GT(std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}), 0.2f)
                << o->path() << " melts into the page";
        }
        EXPECT_EQ(buttons, 3);
    }
}

// A screen taller than wide is covered by the turn notice, which holds every touch; turned on
// its side the same screen plays.
TEST(PhoneLayout, AScreenTallerThanWideShowsTheTurnNoticeAndHoldsTouches) {
    struct Case {
        Screen screen;
        bool covered;
    };
    for (const Case& c : {Case{{720, 1280}, true}, Case{{1280, 720}, false}, Case{{1000, 1000}, false}}) {
        SCOPED_TRACE(screen_name(c.screen));
        GameWorld g;
        g.world.service<CameraViews>()->set_screen_size(c.screen.width, c.screen.height);
        g.start(0);
        g.world.run_frames(200);  // past the title's fade
        auto& canvas = *g.world.service<CanvasSystem>();
        EXPECT_EQ(canvas.cover_text().empty(), !c.covered);
        SceneObject& controls = g.at("UI/Panels/Title/btn_Controls");
        EXPECT_EQ(canvas.click(controls, 1), !c.covered);
        EXPECT_EQ(g.at("UI/Panels/Controls").get<PanelGroup>()->opacity > 0.5f, !c.covered);
        if (c.covered) {
            EXPECT_TRUE(g.world.log().contains("the turn notice covers the screen"));
        }
    }
}

}  // namespace
}  // namespace vezu
