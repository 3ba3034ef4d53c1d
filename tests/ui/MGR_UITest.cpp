/*
 * Runs MGR_UI inside whole game scenes and checks what panels, buttons, health bars and scores do
 * there. Each test builds its own GameWorld, starts a scene by index, and only then calls methods
 * through MGR_UI::i. Results are read back from scene objects, the store, the log, and the trace
 * of cues and events. Where a test counts events, clear_trace comes after the setup, so that the
 * scene's own start is not counted. Fades and delayed cues need frames to be run before they can
 * be read.
 */
#include <gtest/gtest.h>

#include "game/MGR_Game.hpp"
#include "platform/ui/Slider.hpp"
#include "support/GameWorld.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::GameWorld;

// Which entries of pnl_groups read fully shown (opacity 1) after an operation.
std::vector<int> shown_panels(MGR_UI& ui) {
    // The comparison with exactly 1 leaves out a panel that is still fading. Indices come out in
    // ascending order, so the expected lists must be written in that order too.
    std::vector<int> out;
    for (std::size_t k = 0; k < ui.pnl_groups.size(); ++k)
        if (ui.pnl_groups[k]->get<PanelGroup>()->opacity == 1.0f) out.push_back(static_cast<int>(k));
    return out;
}

// The panels are read right after the call, with no frame run in between, so this covers what
// opens at once and not what fades in later.
TEST(MGR_UI, PnlcOpenShowsPanelsByScene) {
    struct Case {
        int scene;
        int index;
        std::vector<int> shown;
    };
    // The scene decides as much as the index does. Index 9 opens panel 9 over the title in scene 0
    // and alone in scenes 1 and 3, but in scene 4 it gives panels 1 and 2 without 9. Index 3 is
    // added to 1 and 2 in scenes 2 and 4.
    const Case cases[] = {
        {0, 3, {0, 3}}, {0, 0, {0}},       {0, 9, {0, 9}},  // the title stays under what opens
        {1, 9, {9}},    {2, 3, {1, 2, 3}}, {3, 9, {9}},     // levels: the difficulty choice alone
        {4, 9, {1, 2}}, {4, 3, {1, 2, 3}},                  // endless: no difficulty panel at all
    };
    for (const Case& c : cases) {
        GameWorld g;
        g.start(c.scene);
        MGR_UI::i->btn_PnlcOpen(c.index);
        EXPECT_EQ(shown_panels(*MGR_UI::i), c.shown) << "scene " << c.scene << " index " << c.index;
        // A cue reads as its name, an @ and the frame it played on; no frame has been run here,
        // hence 0. Only the last cue is compared, which leaves room for cues from the scene's
        // start.
        EXPECT_EQ(g.cues().back(), "sys_button_a@0");
    }
}

// Scene 4 has no difficulty choice to wait for, so opening index 9 must itself start the waves. In
// scene 1 they are expected after btn_Difficulty.
TEST(MGR_UI, EndlessPnlcOpenStartsTheWaves) {
    GameWorld g;
    g.start(4);
    MGR_UI::i->btn_PnlcOpen(9);
    EXPECT_TRUE(g.world.log().contains("MGR_Level.StartWaves"));
}

// The length n hides the group directly and gives a group event, while s and l each play a fade
// clip of their own.
TEST(MGR_UI, PanelOffByClipLength) {
    GameWorld g;
    g.start(1);
    using P = DAT_Enums::panelstate;
    MGR_UI::i->btn_PnlcOpen(3);
    g.clear_trace();
    MGR_UI::i->PanelOff(P::Menu, MGR_UI::cliplength::n);
    EXPECT_EQ(g.group("UI/Panels/Menu").opacity, 0.0f) << "hidden in the same frame";
    MGR_UI::i->PanelOff(P::Game, MGR_UI::cliplength::s);
    MGR_UI::i->PanelOff(P::Controls, MGR_UI::cliplength::l);
    // A value that names no length must do nothing: the counts below stay at two clips and one
    // group event, the latter from the n call.
    MGR_UI::i->PanelOff(P::Controls, static_cast<MGR_UI::cliplength>(7));
    auto clips = g.events("clip");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]["clip"], "ani_pnl_fade_off");
    EXPECT_EQ(clips[1]["clip"], "ani_pnl_fade_off_long");
    EXPECT_EQ(g.events("group").size(), 1u);
}

// Closing a panel while its fade-in still plays: the hide holds, the fade does not bring it back.
TEST(MGR_UI, AHideAtOnceStopsTheFadeStillPlaying) {
    GameWorld g;
    g.start(1);
    using P = DAT_Enums::panelstate;
    MGR_UI::i->PanelOn(P::Controls);
    // Twelve frames leave the fade partly played. The 60 frames run after the close give a clip
    // that was still running time to raise the opacity again, which a check straight after the
    // close would miss.
    g.world.run_frames(12);
    ASSERT_GT(g.group("UI/Panels/Controls").opacity, 0.0f) << "the fade is under way";
    MGR_UI::i->btn_PnlClose(static_cast<int>(P::Controls));
    g.world.run_frames(60);
    EXPECT_EQ(g.group("UI/Panels/Controls").opacity, 0.0f);
    EXPECT_FALSE(g.group("UI/Panels/Controls").blocks_input);
}

TEST(MGR_UI, LockCheckValueTable) {
    struct Case {
        int stored;  // -1: no key
        std::vector<bool> locked;
        int stored_after;
    };
    // A stored value v leaves the entries below v open, and entry 0 is open in every case: with 2,
    // entries 0 and 1 are open while 2 and 3 stay locked. A missing key is written as 0, and 9
    // opens all four and is kept as it is, not cut down to 4.
    const Case cases[] = {
        {-1, {false, true, true, true}, 0},   {0, {false, true, true, true}, 0},
        {1, {false, true, true, true}, 1},    {2, {false, false, true, true}, 2},
        {3, {false, false, false, true}, 3},  {4, {false, false, false, false}, 4},
        {9, {false, false, false, false}, 9},
    };
    for (const Case& c : cases) {
        GameWorld g;
        // The value has to be in the store before the scene starts, because the locks are read
        // right after the start with no other call in between.
        if (c.stored >= 0) g.world.store().set_int("lck", c.stored);
        g.start(0);
        std::vector<bool> locked;
        for (auto& overlay : MGR_UI::i->lck_groups)
            locked.push_back(overlay->active_self());
        EXPECT_EQ(locked, c.locked) << "lck " << c.stored;
        // The fallback of -5 matches no expected value, so a key that was not written fails the
        // check and cannot pass for a stored 0.
        EXPECT_EQ(g.world.store().get_int("lck", -5), c.stored_after);
    }
}

// The first PanelOn shows the instructions and stores 1 under inst. The second must actively hide
// them, since nothing closes the panel between the two calls.
TEST(MGR_UI, InstructionsShowOnlyTheFirstTime) {
    GameWorld g;
    g.start(0);
    auto& instructions = g.at("UI/Panels/Controls/Instructions");
    MGR_UI::i->PanelOn(DAT_Enums::panelstate::Controls);
    EXPECT_TRUE(instructions.active_self());
    EXPECT_EQ(g.world.store().get_int("inst", 0), 1);
    MGR_UI::i->PanelOn(DAT_Enums::panelstate::Controls);
    EXPECT_FALSE(instructions.active_self());
}

TEST(MGR_UI, DifficultyClosesThePanelAndStartsTheWavesEvenOutsideTheTable) {
    for (int index : {0, 2, 7}) {
        GameWorld g;
        g.start(1);
        MGR_UI::i->btn_PnlcOpen(9);
        // Opening the panel logs lines too; with them gone, a StartWaves line found below can only
        // come from btn_Difficulty.
        g.world.log().clear();
        MGR_UI::i->btn_Difficulty(index);
        EXPECT_TRUE(g.world.log().contains("btn_Difficulty"));
        EXPECT_EQ(g.group("UI/Panels/Difficulty").opacity, 0.0f);
        EXPECT_TRUE(g.world.log().contains("MGR_Level.StartWaves")) << index;
        // The trace still holds clips from before the button, so only the last two are compared:
        // Controls first, then Game.
        auto clips = g.events("clip");
        ASSERT_GE(clips.size(), 2u);
        EXPECT_EQ(clips[clips.size() - 2]["obj"], "UI/Panels/Controls");
        EXPECT_EQ(clips.back()["obj"], "UI/Panels/Game");
    }
}

TEST(MGR_UI, ButtonsOffStopsClicksUntilButtonsOn) {
    GameWorld g;
    g.start(0);
    MGR_UI::i->ButtonsOff();
    for (auto& b : MGR_UI::i->all_buttons)
        EXPECT_FALSE(b->interactable);
    MGR_UI::i->ButtonsOn();
    for (auto& b : MGR_UI::i->all_buttons)
        EXPECT_TRUE(b->interactable);
}

// The close cue plays before the panel is looked up, and the time scale is set after it. Index 12
// therefore leaves the cue but no timescale event. The message for -1 must keep its sign.
TEST(MGR_UI, AnIndexOutsideThePanelsStopsTheOperationAndLogs) {
    GameWorld g;
    g.start(0);
    g.clear_trace();
    MGR_UI::i->btn_PnlClose(12);
    EXPECT_TRUE(g.world.log().contains("pnl_groups has no entry 12"));
    EXPECT_EQ(g.cues(), (std::vector<std::string>{"sys_button_b@0"})) << "the step before stays done";
    EXPECT_TRUE(g.events("timescale").empty()) << "the steps after are not done";
    MGR_UI::i->PanelOn(static_cast<DAT_Enums::panelstate>(-1));
    EXPECT_TRUE(g.world.log().contains("pnl_groups has no entry -1"));
}

TEST(MGR_UI, HellYeahReturnsToTheTitleThreeSecondsLater) {
    GameWorld g;
    g.start(3);
    g.world.audio().play("aud_mus_win");
    // The step below moves the clock to this frame, so it is the one on which the button is
    // pressed and the music must stop.
    const long long at = g.world.clock().frame() + 1;
    g.world.step();
    MGR_UI::i->btn_HellYeah();
    // The 3.1 seconds run a little past the load, which is due 180 frames after the press: three
    // seconds at 60 frames each.
    g.world.run_until(g.world.clock().time() + 3.1);
    auto stops = g.cues("stop");
    EXPECT_NE(std::find(stops.begin(), stops.end(), "aud_mus_win@" + std::to_string(at)), stops.end());
    auto loads = g.events("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]["index"], 0);
    EXPECT_EQ(loads[0]["f"].get<long long>(), at + 180);
}

TEST(MGR_UI, ActionButtonsFollowCanDo) {
    GameWorld g;
    g.start(1);
    // No heroine in the scene yet: the attack buttons do nothing, not even their cue.
    g.clear_trace();
    MGR_UI::i->btn_AttackLight();
    MGR_UI::i->btn_Sidestep_Left();
    EXPECT_TRUE(g.cues().empty());
}

// Padding to two digits applies to the number without its sign, so -5 gives -05. Groups of three
// are counted from the right, as in 1,234,567.
TEST(Score, FormatHasTwoDigitsAndThousandsSeparators) {
    const std::pair<int, const char*> cases[] = {{0, "00"},
                                                 {5, "05"},
                                                 {7, "07"},
                                                 {42, "42"},
                                                 {999, "999"},
                                                 {1234, "1,234"},
                                                 {1234567, "1,234,567"},
                                                 {-5, "-05"},
                                                 {-1234, "-1,234"}};
    for (auto [value, text] : cases)
        EXPECT_EQ(format_score(value), text) << value;
}

// The score's own cues; the endless waves play their door cues beside them.
std::vector<std::string> score_cues(const GameWorld& g) {
    // The prefix matches both sfx_score and sfx_score_high.
    std::vector<std::string> out;
    for (const auto& c : g.cues())
        if (c.rfind("sfx_score", 0) == 0) out.push_back(c);
    return out;
}

TEST(Score, EndlessFirstKillScoresWithItsCuesAndStoresTheHighScore) {
    GameWorld g;
    g.start(4);
    auto& current = *g.at("UI/Panels/Game/Scores/Current").get<Text>();
    auto& high = *g.at("UI/Panels/Game/Scores/High").get<Text>();
    EXPECT_EQ(current.text, "00");
    g.clear_trace();
    const long long f = g.world.clock().frame();
    MGR_UI::i->TallyScore(10);
    EXPECT_EQ(current.text, "10");
    EXPECT_EQ(high.text, "10");
    EXPECT_EQ(g.world.store().get_int("scr", 0), 10);
    // The score cue comes 15 frames after the high-score cue, so 20 frames are enough to catch
    // both.
    g.world.run_frames(20);
    EXPECT_EQ(score_cues(g), (std::vector<std::string>{"sfx_score_high@" + std::to_string(f),
                                                       "sfx_score@" + std::to_string(f + 15)}));

    // Below the stored best: only the score cue; the high text shows the stored value.
    g.world.store().set_int("scr", 100);
    g.clear_trace();
    MGR_UI::i->TallyScore(5);
    g.world.run_frames(20);
    EXPECT_EQ(high.text, "100");
    EXPECT_EQ(score_cues(g).size(), 1u);
    // Reaching it again: stored again, but the high-score cue plays once per scene.
    g.clear_trace();
    // The running score is 10 + 5 = 15, and 85 more makes exactly 100. Equalling the best counts
    // as reaching it, so one store event is expected although the value stays the same.
    MGR_UI::i->TallyScore(85);
    g.world.run_frames(20);
    EXPECT_EQ(g.world.store().get_int("scr", 0), 100);
    EXPECT_EQ(score_cues(g).size(), 1u);
    EXPECT_EQ(g.events("store").size(), 1u);
}

// The language gives the labels and the separator between the digits' groups; the digits, the
// stored best and the cues are the same in every language.
TEST(Score, TheLanguageGivesTheLabelsAndTheSeparatorOnly) {
    // The Czech separator is a no-break space, U+00A0; a plain space would not compare equal.
    const struct {
        const char* language;
        const char* label;
        const char* score;
    } cases[] = {{"en", "Score", "1,234"}, {"cs", "Skóre", "1\u00A0234"}};
    std::vector<std::vector<std::string>> cues;
    for (const auto& c : cases) {
        GameWorld g(c.language);
        g.start(4);
        EXPECT_EQ(g.at("UI/Panels/Game/Scores/CurrentLabel").get<Text>()->text, c.label) << c.language;
        g.clear_trace();
        MGR_UI::i->TallyScore(1234);
        g.world.run_frames(20);
        EXPECT_EQ(g.at("UI/Panels/Game/Scores/Current").get<Text>()->text, c.score) << c.language;
        EXPECT_EQ(g.at("UI/Panels/Game/Scores/High").get<Text>()->text, c.score) << c.language;
        EXPECT_EQ(g.world.store().get_int("scr", 0), 1234) << c.language;
        cues.push_back(score_cues(g));
    }
    // The cue strings carry their frames, so this compares timing as well as names.
    EXPECT_EQ(cues[0], cues[1]);
}

// The first tally is silent and stores nothing, yet its points count: the second stores 10 + 10 =
// 20.
TEST(Score, FirstTallyOutsideTheEndlessLevelIsSilent) {
    GameWorld g;
    g.start(1);
    g.clear_trace();
    MGR_UI::i->TallyScore(10);
    g.world.run_frames(20);
    EXPECT_TRUE(g.cues().empty());
    EXPECT_FALSE(g.world.store().has("scr"));
    MGR_UI::i->TallyScore(10);
    EXPECT_EQ(g.world.store().get_int("scr", 0), 20);
}

}  // namespace
}  // namespace vezu

namespace vezu {
namespace {

// The bar holds the raw health, 60 and not 0.6. IconOn then finds no enemy to take a maximum from,
// sets it to 0 and logs that, but still plays the portrait's clip.
TEST(MGR_UI, UpdateHealthbarReachesTheFixedBarAndIconOnPreparesIt) {
    test::GameWorld g;
    g.start(2);
    auto& judy_final = *g.at("UI/Bars/Judy/Final").get<Slider>();
    MGR_UI::i->UpdateHealthbar(MGR_UI::iconcharacter::Judy, 60, 100);
    EXPECT_EQ(judy_final.value, 60.0f);

    // No Judy in the scene yet: the bar starts at 0 and the portrait still fades in.
    g.clear_trace();
    MGR_UI::i->IconOn(MGR_UI::iconcharacter::Judy);
    EXPECT_EQ(judy_final.max_value, 0.0f);
    auto clips = g.events("clip");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]["obj"], "UI/Portraits/Judy");
    EXPECT_EQ(clips[0]["clip"], "ani_icn_fade_on");
    EXPECT_TRUE(g.world.log().contains("no enemy tagged \"Boss_Judy\""));

    MGR_UI::i->UpdateHealthbar(static_cast<MGR_UI::iconcharacter>(7), 1, 1);
    EXPECT_TRUE(g.world.log().contains("hea_groups has no entry 7"));
}

}  // namespace
}  // namespace vezu
