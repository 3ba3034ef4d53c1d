#include "app/PlayerShell.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Schema.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/window/InputMap.hpp"
#include "support/GameWorld.hpp"

// The player's pages on the shipped content, in a world of their own: what the back action
// does where, and what the pages ask of the game.

namespace vezu::app {
namespace {

struct Shelled {
    test::GameWorld g;
    OptionsFile options{OptionsFile::kMemory, [](const std::string&) {}};
    PlayerShell* shell = nullptr;

    explicit Shelled(int scene, int lck = 0, int inst = 1) {
        const std::string root = g.content.root();
        const InputMap map = load_content_input_map(root, "input.json", g.content.registry());
        ShellLayout layout = load_shell_layout(root, "shell.json");
        const auto back = map.actions.at(layout.back_action).press;
        shell = &g.world.emplace_service<PlayerShell>(g.world, g.content.registry(), std::move(layout), back,
                                                      options);
        shell->set_screen({1920.0f, 1080.0f});
        g.world.store().set_int("lck", lck);
        g.world.store().set_int("rpl", 1);
        g.world.store().set_int("inst", inst);
        g.start(scene);
    }
};

// Where the back action goes: a page of the game's closes first, a level pauses, the title has
// nothing to pause; on the pages it goes back one page at a time.
TEST(PlayerShellTest, TheBackActionClosesTheGamesPageFirstThenPausesOnlyInALevel) {
    struct Case {
        const char* where;
        int scene;
        bool instructions;  // the level's instructions overlay is up
        bool pauses;
    };
    const Case cases[] = {
        {"a level's fight", 1, false, true},
        {"the last level", 4, false, true},
        {"a level's instructions", 1, true, false},
        {"the title", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Shelled s(c.scene, 0, c.instructions ? 0 : 1);
        if (c.scene == 1) {
            auto& canvas = *s.g.world.service<CanvasSystem>();
            ASSERT_TRUE(canvas.click(s.g.at("UI/Panels/Difficulty/btn_Normal"), 1));
            s.g.world.run_frames(30);
        }
        EXPECT_EQ(s.shell->takes_back(), c.pauses);
        s.shell->scripted_back();
        EXPECT_EQ(s.shell->page(), c.pauses ? PlayerShell::Page::pause : PlayerShell::Page::none);
        if (c.instructions) {
            s.g.world.run_frames(1);
            EXPECT_FALSE(s.g.at("UI/Panels/Controls/Instructions").active_self()) << "Got it was pressed";
        }
        if (!c.pauses) continue;
        EXPECT_EQ(s.shell->click("Shell/Pause/Options"), "");
        EXPECT_EQ(s.shell->click("Shell/Options/Reset"), "");
        EXPECT_EQ(s.shell->page(), PlayerShell::Page::confirm_reset);
        for (PlayerShell::Page back :
             {PlayerShell::Page::options, PlayerShell::Page::pause, PlayerShell::Page::none}) {
            EXPECT_TRUE(s.shell->back());
            EXPECT_EQ(s.shell->page(), back);
        }
    }
}

// The pages ask the game for nothing while they are only looked at: no event, no frame.
TEST(PlayerShellTest, OpeningAndClosingThePagesWritesNothingToTheTrace) {
    Shelled s(4);
    s.g.world.run_frames(10);
    s.g.clear_trace();
    ASSERT_TRUE(s.shell->back());
    for (const char* e : {"Shell/Pause/Options", "Shell/Options/MusicDown", "Shell/Options/Mute",
                          "Shell/Options/TextSize", "Shell/Options/Back", "Shell/Pause/Resume"})
        EXPECT_EQ(s.shell->click(e), "") << e;
    EXPECT_TRUE(s.g.world.trace().captured().empty());
    EXPECT_EQ(s.options.options().music_volume, 90);
    EXPECT_TRUE(s.options.options().mute);
    EXPECT_NE(s.shell->click("Shell/Pause/Resume"), "") << "not shown once closed";
}

// Reset progress, from the title's menu: Keep changes nothing; Reset locks the levels again and
// sets the high score to 0 at the next frame; the other stored values stay as they were.
TEST(PlayerShellTest, ResetProgressClearsTheUnlocksAndTheHighScoreOnly) {
    Shelled s(0, 4);
    s.g.world.store().set_int("scr", 1200);
    s.g.world.store().set_int("lvl", 3);
    s.g.world.run_until(4.0);
    EXPECT_FALSE(s.shell->back()) << "the title has no pause page";
    ASSERT_TRUE(s.g.world.service<CanvasSystem>()->click(s.g.at("UI/Panels/Title/btn_Menu"), 1));
    s.g.world.run_frames(60);
    ASSERT_EQ(s.shell->click("Shell/OptionsButton"), "");
    ASSERT_EQ(s.shell->click("Shell/Options/Reset"), "");
    ASSERT_EQ(s.shell->click("Shell/Confirm/Keep"), "");
    s.g.world.run_frames(1);
    EXPECT_EQ(s.g.world.store().get_int("lck"), 4);
    ASSERT_EQ(s.shell->click("Shell/Options/Reset"), "");
    ASSERT_EQ(s.shell->click("Shell/Confirm/Reset"), "");
    EXPECT_EQ(s.g.world.store().get_int("lck"), 4) << "not before the frame";
    ASSERT_EQ(s.shell->click("Shell/Options/Back"), "");
    s.g.clear_trace();
    s.g.world.run_frames(1);
    EXPECT_EQ(s.g.world.store().get_int("lck"), 0);
    EXPECT_EQ(s.g.world.store().get_int("scr"), 0);
    EXPECT_EQ(s.g.world.store().get_int("lvl"), 3);
    EXPECT_EQ(s.g.world.store().get_int("inst"), 1);
    EXPECT_EQ(s.g.world.store().get_float("ver"), 1.0f);
    EXPECT_EQ(s.g.events("store").size(), 2u);
    EXPECT_TRUE(s.g.at("UI/Panels/Title/btn_Level2/Lock").active_self()) << "locked again at once";
    EXPECT_FALSE(s.g.at("UI/Panels/Title/btn_Level1/Lock").active_self());
}

// Her blows that land and her heavy swing shake the device while vibration is on; nothing else.
TEST(PlayerShellTest, OnlyTheRumblesCuesShakeAndOnlyWhileVibrationIsOn) {
    Shelled s(1);
    struct Case {
        const char* cue;
        bool vibration;
        bool shakes;
    };
    const Case cases[] = {
        {"sfx_impact_light", true, true}, {"sfx_impact_heavy", true, true},
        {"sfx_swing_heavy", true, true},  {"sfx_swing_light", true, false},
        {"aud_mus_yard", true, false},    {"sfx_impact_heavy", false, false},
    };
    for (const Case& c : cases) {
        if (s.options.options().vibration != c.vibration) {
            ASSERT_TRUE(s.shell->back());
            ASSERT_EQ(s.shell->click("Shell/Pause/Options"), "");
            ASSERT_EQ(s.shell->click("Shell/Options/Vibration"), "");
            ASSERT_TRUE(s.shell->back());
            ASSERT_TRUE(s.shell->back());
        }
        const ShellLayout::Rumble* r = s.shell->rumble_for(c.cue);
        EXPECT_EQ(r != nullptr, c.shakes) << c.cue << (c.vibration ? "" : " with vibration off");
        if (r) {
            EXPECT_TRUE(r->strength > 0.0f && r->ms > 0) << c.cue;
        }
    }
}

// Bad layouts name the file, the JSON path and what was expected; a folder without one has no
// pages at all.
TEST(PlayerShellTest, ABadShellFileNamesItsFieldAndAMissingOneMeansNoPages) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("vezu_shell_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_TRUE(load_shell_layout(dir.string(), "content/shell.json").pause_scenes.empty());
    struct Case {
        const char* json;
        const char* pointer;
    };
    const Case cases[] = {
        {R"({"pause_scenes": [1]})", "/version"},
        {R"({"version": 2})", "/version"},
        {R"({"version": 1, "pause_scenes": [1.5]})", "/pause_scenes/0"},
        {R"({"version": 1, "pause_button": {"size": [10, 10]}})", "/pause_button/shown_with"},
        {R"({"version": 1, "pause_button": {"shown_with": "UI/P", "size": [10]}})", "/pause_button/size"},
        {R"({"version": 1, "pause_button": {"shown_with": "UI/P", "colour": 1}})", "/pause_button"},
        {R"({"version": 1, "rumble": {"sfx_a": {"strength": 2, "ms": 50}}})", "/rumble/sfx_a/strength"},
        {R"({"version": 1, "rumble": {"sfx_a": {"strength": 0.5, "ms": 0}}})", "/rumble/sfx_a/ms"},
        {R"({"version": 1, "pages": 3})", "/"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "shell.json") << c.json;
        try {
            load_shell_layout(dir.string(), "content/shell.json");
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const ContentError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(std::string("content/shell.json: ") + c.pointer, 0), 0u) << what;
        }
    }
    fs::remove_all(dir);
}

// Quit to title is the game's own title load, once per scene: asked again during its fade it
// asks for nothing; the title then loads once.
TEST(PlayerShellTest, QuitToTitleIsAskedOncePerScene) {
    Shelled s(4);
    s.g.world.run_frames(10);
    s.g.clear_trace();
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(s.shell->back());
        ASSERT_EQ(s.shell->click("Shell/Pause/Quit"), "");
        EXPECT_EQ(s.shell->page(), PlayerShell::Page::none);
        s.g.world.run_frames(1);
    }
    // The title load's two clicks, at the first ask's frame only.
    EXPECT_EQ(s.g.cues(), (std::vector<std::string>{"sys_button_a@11", "sys_button_b@11"}));
    s.g.world.run_frames(200);
    EXPECT_EQ(s.g.world.scenes().active_index(), 0);
    EXPECT_EQ(s.g.events("load").size(), 1u);
}

}  // namespace
}  // namespace vezu::app
