/*
 * Runs a scene's panels, buttons, portraits and score display, mostly through operations
 * registered by name in describe. Panels, portraits and bars are found by enum value or index in
 * lists, and the helpers log a missing entry and tell the caller to stop. The store carries the
 * state that outlasts a scene: "scr" for the high score, "lck" for the level locks and "inst" for
 * the instructions. Button handlers pass the player's choices on to the level director and the
 * heroine, and set the time scale back to 1 where a panel closes.
 */
#include "ui/MGR_UI.hpp"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "enemy/MGR_Enemy.hpp"
#include "game/MGR_Game.hpp"
#include "level/MGR_Level.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/io/Browser.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "player/MGR_Character.hpp"

namespace vezu {

namespace {

using P = DAT_Enums::panelstate;

// The enum's numeric value is the panel's place in pnl_groups, so that list has to be filled in
// the enum's order.
int as_index(P panel) {
    return static_cast<int>(panel);
}

}  // namespace

Ref<MGR_UI> MGR_UI::i;

std::string format_score(int value, std::string_view separator) {
    // Widened before the sign is dropped, because the lowest int has no positive counterpart in 32
    // bits.
    long long v = value;
    bool negative = v < 0;
    std::string digits = std::to_string(negative ? -v : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // A separator goes in wherever the digits still to come form whole groups of three:
        // 1234567 gets one before the 2 (six left) and one before the 5 (three left). The k > 0
        // test keeps 123 from starting with a separator.
        if (k > 0 && (digits.size() - k) % 3 == 0) out.append(separator);
        out.push_back(digits[k]);
    }
    return negative ? "-" + out : out;
}

void MGR_UI::describe(Schema<MGR_UI>& s) {
    // The strings are separate from the C++ names: renaming a member here does not change the name
    // it is registered under.
    s.field("pnl_groups", &MGR_UI::pnl_groups)
        .field("lck_groups", &MGR_UI::lck_groups)
        .field("icn_groups", &MGR_UI::icn_groups)
        .field("hea_groups", &MGR_UI::hea_groups)
        .field("all_buttons", &MGR_UI::all_buttons)
        .field("pnl_instructions", &MGR_UI::pnl_instructions)
        .field("pnl_scores", &MGR_UI::pnl_scores)
        .field("txt_currentscore", &MGR_UI::txt_currentscore)
        .field("txt_highscore", &MGR_UI::txt_highscore)
        .field("btn_website", &MGR_UI::btn_website)
        .op("PanelOn", &MGR_UI::PanelOn)
        .op("PanelOff", &MGR_UI::PanelOff)
        .op("PanelOffAll", &MGR_UI::PanelOffAll)
        .op("ButtonsOff", &MGR_UI::ButtonsOff)
        .op("ButtonsOn", &MGR_UI::ButtonsOn)
        .op("btn_PnlcOpen", &MGR_UI::btn_PnlcOpen)
        .op("btn_PnlClose", &MGR_UI::btn_PnlClose)
        .op("btn_Difficulty", &MGR_UI::btn_Difficulty)
        .op("btn_GotIt", &MGR_UI::btn_GotIt)
        .op("btn_HellYeah", &MGR_UI::btn_HellYeah)
        .op("btn_Website", &MGR_UI::btn_Website)
        .op("btn_AttackLight", &MGR_UI::btn_AttackLight)
        .op("btn_AttackHeavy", &MGR_UI::btn_AttackHeavy)
        .op("btn_Sidestep_Left", &MGR_UI::btn_Sidestep_Left)
        .op("btn_Sidestep_Right", &MGR_UI::btn_Sidestep_Right)
        .op("btn_Sidetep", &MGR_UI::btn_Sidetep)
        .op("LockCheck", &MGR_UI::LockCheck)
        .op("IconOn", &MGR_UI::IconOn)
        .op("IconOff", &MGR_UI::IconOff)
        .op("UpdateHealthbar", &MGR_UI::UpdateHealthbar)
        .op("TallyScore", &MGR_UI::TallyScore)
        .op("ResetScores", &MGR_UI::ResetScores);
}

// ---- life cycle -----------------------------------------------------------------------------

void MGR_UI::on_created() {
    // The first manager keeps the shared reference; one created while it is still set does not
    // take over.
    if (!i) i = this;
}

void MGR_UI::on_enabled() {
    // The callback captures this object, so the subscription must end with on_disabled, which uses
    // the same key to remove it.
    scenes().loaded.subscribe(this, [this](int scene) { OnSceneLoaded(scene); });
}

void MGR_UI::on_disabled() {
    scenes().loaded.unsubscribe(this);
}

void MGR_UI::OnSceneLoaded(int) {
    // Clearing both flags makes the next tally silent again and lets the high-score sound play
    // once more.
    bool_alert = false;
    bool_first = false;
}

void MGR_UI::on_start() {
    currentscore = 0;
    highscore = store().has("scr") ? store().get_int("scr", 0) : 0;
    if (txt_highscore) txt_highscore->set_text(format_score(highscore, score_separator()));
    if (txt_currentscore) txt_currentscore->set_text(format_score(currentscore, score_separator()));
    bool_alert = false;
    bool_first = false;
    // A tally of 0 uses up the silent first call, so in scene 4 the first real points already
    // start ScoreSound. It has to come after bool_first is cleared, or the opening tally would
    // make a sound itself.
    if (scenes().active_index() == 4) TallyScore(0);
    LockCheck();
    if (btn_website && website().empty()) btn_website->set_active(false);
}

// The language's thousands separator: the score's digits are the same in every language.
std::string MGR_UI::score_separator() const {
    const ContentLibrary* content = world().service<ContentLibrary>();
    return content != nullptr ? content->strings().text("score.thousands_separator", ",") : std::string(",");
}

const std::string& MGR_UI::website() const {
    // The function returns a reference, so the empty result needs storage that outlives the call.
    static const std::string none;
    const ContentLibrary* content = world().service<ContentLibrary>();
    return content != nullptr ? content->website() : none;
}

// ---- panel helpers --------------------------------------------------------------------------

SceneObject* MGR_UI::panel_at(int index, const char* operation) {
    // The negative test comes first because the cast to an unsigned size would turn -1 into a huge
    // index. Callers may pass computed indexes, such as the size minus one of an empty list.
    if (index < 0 || static_cast<std::size_t>(index) >= pnl_groups.size()) {
        log().line(
            fmt::format("MGR_UI.{}: pnl_groups has no entry {} (it holds {}); the operation stops here",
                        operation, index, pnl_groups.size()));
        return nullptr;
    }
    SceneObject* panel = pnl_groups[static_cast<std::size_t>(index)].get();
    if (panel == nullptr)
        log().line(
            fmt::format("MGR_UI.{}: pnl_groups entry {} is empty or destroyed; the operation stops here",
                        operation, index));
    return panel;
}

PanelGroup* MGR_UI::group_of(SceneObject& panel, const char* operation) {
    PanelGroup* group = panel.get<PanelGroup>();
    if (group == nullptr)
        log().line(
            fmt::format("MGR_UI.{}: panel \"{}\" has no panel group; step skipped", operation, panel.path()));
    return group;
}

void MGR_UI::play_clip(SceneObject& panel, const char* clip, const char* operation) {
    if (ClipPlayer* player = panel.get<ClipPlayer>())
        player->play(clip);
    else
        log().line(fmt::format("MGR_UI.{}: panel \"{}\" has no clip player for \"{}\"; step skipped",
                               operation, panel.path(), clip));
}

// "At once" wins over a fade still playing on the panel, which would otherwise keep writing the
// panel's group until it ends (closing a panel just after it began to fade in).
void MGR_UI::stop_fade(SceneObject& panel) {
    if (ClipPlayer* player = panel.get<ClipPlayer>()) player->stop();
}

// False means only that the panel itself is missing, which makes callers stop. A panel without a
// group is logged and still counts as done, so loops over the panels go on past it.
bool MGR_UI::hide_at_once(int index, const char* operation) {
    SceneObject* panel = panel_at(index, operation);
    if (panel == nullptr) return false;
    stop_fade(*panel);
    if (PanelGroup* group = group_of(*panel, operation)) group->hide_at_once();
    return true;
}

bool MGR_UI::show_at_once(int index, const char* operation) {
    SceneObject* panel = panel_at(index, operation);
    if (panel == nullptr) return false;
    stop_fade(*panel);
    if (PanelGroup* group = group_of(*panel, operation)) group->show_at_once();
    return true;
}

// ---- panels ---------------------------------------------------------------------------------

void MGR_UI::PanelOn(DAT_Enums::panelstate panel) {
    SceneObject* target = panel_at(as_index(panel), "PanelOn");
    if (target == nullptr) return;
    play_clip(*target, "ani_pnl_fade_on", "PanelOn");
    // Opening a panel, whichever it is, brings the lock overlays up to date with the store.
    LockCheck();
    if (panel != P::Controls) return;
    // The instructions show only the first time the controls panel opens with this store. "inst"
    // is set to 1 on that same call, before the player has closed them, so later openings switch
    // them off.
    const bool first_time = store().get_int("inst", 0) == 0;
    if (first_time) store().set_int("inst", 1);
    if (pnl_instructions)
        pnl_instructions->set_active(first_time);
    else
        log().line("MGR_UI.PanelOn: pnl_instructions is not set; step skipped");
}

void MGR_UI::PanelOff(DAT_Enums::panelstate panel, cliplength time) {
    // Only n acts at once and stops a running fade; s and l start a fade-out clip and return while
    // it plays.
    switch (time) {
        case cliplength::n:
            hide_at_once(as_index(panel), "PanelOff");
            break;
        case cliplength::s:
            if (SceneObject* target = panel_at(as_index(panel), "PanelOff"))
                play_clip(*target, "ani_pnl_fade_off", "PanelOff");
            break;
        case cliplength::l:
            if (SceneObject* target = panel_at(as_index(panel), "PanelOff"))
                play_clip(*target, "ani_pnl_fade_off_long", "PanelOff");
            break;
        default:
            break;
    }
}

void MGR_UI::PanelOffAll() {
    // The first empty entry ends the loop, so panels after it keep their state.
    for (std::size_t k = 0; k < pnl_groups.size(); ++k)
        if (!hide_at_once(static_cast<int>(k), "PanelOffAll")) return;
}

void MGR_UI::set_buttons(bool on) {
    // Unlike the panel loops, an empty entry here does not stop the rest: the remaining buttons
    // are still switched. The flag also picks the operation's name for the log, since both public
    // calls share this loop.
    for (std::size_t k = 0; k < all_buttons.size(); ++k) {
        if (Button* button = all_buttons[k].get())
            button->set_interactable(on);
        else
            log().line(fmt::format("MGR_UI.{}: all_buttons entry {} is empty or destroyed; skipped",
                                   on ? "ButtonsOn" : "ButtonsOff", k));
    }
}

void MGR_UI::ButtonsOff() {
    set_buttons(false);
}
void MGR_UI::ButtonsOn() {
    set_buttons(true);
}

void MGR_UI::btn_PnlcOpen(int index) {
    audio().play("sys_button_a");
    // The game manager's scene number is preferred; the active scene's index stands in when there
    // is no manager.
    const int s = MGR_Game::i ? MGR_Game::i->sceneIs : scenes().active_index();
    for (std::size_t k = 0; k < pnl_groups.size(); ++k) {
        const int entry = static_cast<int>(k);
        bool shown;
        // Each entry is either shown or hidden, so one pass replaces whatever was open. Asking for
        // 5 in scene 1 leaves 1, 2 and 5 on; in scene 0 it leaves 0 and 5; asking for 9 in scene 1
        // leaves 9 alone, while in scene 4 it leaves 1, 2 and 9.
        if (s == 0)
            shown = entry == 0 || entry == index;
        else if (s == 4)
            shown = entry == 1 || entry == 2 || entry == index;
        else if (index == 9)
            shown = entry == 9;
        else
            shown = entry == 1 || entry == 2 || entry == index;
        bool done = shown ? show_at_once(entry, "btn_PnlcOpen") : hide_at_once(entry, "btn_PnlcOpen");
        if (!done) return;
    }
    if (s != 4) return;
    // This runs after the loop, so the difficulty panel ends up hidden even if it was the one
    // asked for. From here on, opening a panel in scene 4 also starts the waves.
    if (!hide_at_once(as_index(P::Difficulty), "btn_PnlcOpen")) return;
    if (MGR_Level::i)
        MGR_Level::i->StartWaves();
    else
        log().line("MGR_UI.btn_PnlcOpen: no level director to start the waves");
}

bool MGR_UI::close_panel(int index, const char* operation) {
    audio().play("sys_button_b");
    // Without the panel the time scale stays as it was, and the caller learns that nothing was
    // closed. The sound has already played by then.
    if (!hide_at_once(index, operation)) return false;
    clock().set_time_scale(1.0);
    return true;
}

void MGR_UI::btn_PnlClose(int index) {
    close_panel(index, "btn_PnlClose");
}

void MGR_UI::btn_Difficulty(int index) {
    // The autoplay test searches the trace for exactly this text to see that the difficulty panel
    // was answered.
    log().line("btn_Difficulty");
    if (index >= 0 && index <= 2) {
        if (MGR_Level::i) {
            // The entries in caras get the normal stats whatever was picked; the choice itself
            // goes only to the heroine below. An index outside 0 to 2 changes no stats but still
            // closes the panel and starts the waves.
            for (auto& cara : MGR_Level::i->caras)
                if (cara) cara->SetStats(DAT_Enums::difficulty::normal);
        }
        if (MGR_Character::i)
            MGR_Character::i->SetStats(static_cast<DAT_Enums::difficulty>(index));
        else
            log().line("MGR_UI.btn_Difficulty: no heroine to take the difficulty");
    }
    // The panel closed is the last in pnl_groups, so a panel appended to the list would be closed
    // in its place. An empty list gives -1, which panel_at refuses, and the waves then do not
    // start.
    if (!close_panel(static_cast<int>(pnl_groups.size()) - 1, "btn_Difficulty")) return;
    PanelOn(P::Controls);
    PanelOn(P::Game);
    if (MGR_Level::i)
        MGR_Level::i->StartWaves();
    else
        log().line("MGR_UI.btn_Difficulty: no level director to start the waves");
}

void MGR_UI::btn_GotIt() {
    audio().play("sys_button_b");
    if (pnl_instructions) pnl_instructions->set_active(false);
    // The scale is set to 1 right here and once more by TimeStart a second later, so another value
    // set in between does not last.
    start_sequence(TimeStart());
    clock().set_time_scale(1.0);
}

Sequence MGR_UI::TimeStart() {
    // Waits in real time, so the delay does not depend on the time scale it is about to set.
    co_await wait_real(1.0);
    clock().set_time_scale(1.0);
}

void MGR_UI::btn_HellYeah() {
    start_sequence(ie_HellYeah());
}

Sequence MGR_UI::ie_HellYeah() {
    audio().play("sys_button_b");
    // The buttons go off before the wait, so none in all_buttons can be used during the three
    // seconds before scene 0 loads.
    ButtonsOff();
    clock().set_time_scale(1.0);
    if (audio().is_playing("aud_mus_win")) audio().stop("aud_mus_win", 1.0);
    PanelOn(P::Fade);
    co_await wait(3.0);
    scenes().load(0);
}

void MGR_UI::btn_Website() {
    audio().play("sys_button_a");
    // The same test hides the button in on_start; it is repeated here because the operation can
    // also be called by name.
    if (website().empty())
        log().line("MGR_UI.btn_Website: the content sets no web address (settings.json \"website\")");
    else if (Browser* browser = world().service<Browser>())
        browser->open(website());
    else
        log().line("MGR_UI.btn_Website: no browser facility; the address was not opened");
}

void MGR_UI::btn_AttackLight() {
    // A press the heroine cannot act on is dropped before the sound, so the click is heard only
    // when the attack is passed on. The sidestep handlers below leave that decision to her and
    // play nothing themselves.
    if (!MGR_Character::i || !MGR_Character::i->canDo) return;
    audio().play("sys_button_light");
    MGR_Character::i->btn_AttackLight();
}

void MGR_UI::btn_AttackHeavy() {
    if (!MGR_Character::i || !MGR_Character::i->canDo) return;
    audio().play("sys_button_heavy");
    MGR_Character::i->btn_AttackHeavy();
}

void MGR_UI::btn_Sidestep_Left() {
    if (MGR_Character::i) MGR_Character::i->btn_Sidestep_Left();
}

void MGR_UI::btn_Sidestep_Right() {
    if (MGR_Character::i) MGR_Character::i->btn_Sidestep_Right();
}

void MGR_UI::btn_Sidetep() {
    if (MGR_Character::i) MGR_Character::i->btn_Sidesetp();
}

void MGR_UI::LockCheck() {
    int u = 0;
    if (store().has("lck")) {
        const int v = store().get_int("lck", 0);
        // u is the highest overlay index that is unlocked. A stored 0 and a stored 1 both give 0,
        // so the first level is open from the start; 2, stored when the first level has been
        // finished, gives 1 and opens the second as well. A negative value stays negative and
        // locks them all.
        u = v > 0 ? v - 1 : v;
    } else {
        store().set_int("lck", 0);
    }
    for (std::size_t k = 0; k < lck_groups.size(); ++k) {
        if (SceneObject* overlay = lck_groups[k].get())
            overlay->set_active(static_cast<int>(k) > u);
        else
            log().line(
                fmt::format("MGR_UI.LockCheck: lck_groups entry {} is empty or destroyed; skipped", k));
    }
}

// ---- portraits and bars --------------------------------------------------------------------

GUI_HealthBar* MGR_UI::bar_at(iconcharacter who, const char* operation) {
    const auto k = static_cast<std::size_t>(who);
    if (static_cast<int>(who) < 0 || k >= hea_groups.size()) {
        log().line(
            fmt::format("MGR_UI.{}: hea_groups has no entry {} (it holds {}); the operation stops here",
                        operation, static_cast<int>(who), hea_groups.size()));
        return nullptr;
    }
    GUI_HealthBar* bar = hea_groups[k].get();
    if (bar == nullptr)
        log().line(fmt::format(
            "MGR_UI.{}: hea_groups entry {} is empty or destroyed; the operation stops here", operation, k));
    return bar;
}

void MGR_UI::IconOn(iconcharacter who) {
    // The heroine has no tag here, so her bar starts at 0 without a search or a log line.
    const char* tag = who == iconcharacter::Boss    ? "Boss_Boss"
                      : who == iconcharacter::Lenny ? "Boss_Lenny"
                      : who == iconcharacter::Judy  ? "Boss_Judy"
                                                    : nullptr;
    int start = 0;
    if (tag != nullptr) {
        SceneObject* boss = world().find_with_tag(tag);
        // The enemy component may sit on the tagged object's children. If no boss is found the
        // operation goes on with 0, so the portrait still appears.
        if (MGR_Enemy* enemy = boss ? boss->get_in_children<MGR_Enemy>() : nullptr)
            start = enemy->stat_health;
        else
            log().line(fmt::format("MGR_UI.IconOn: no enemy tagged \"{}\"; its bar starts at 0", tag));
    }
    GUI_HealthBar* bar = bar_at(who, "IconOn");
    if (bar == nullptr) return;
    // SetInitialBoss sets the sliders but not the rectangles, so a boss's bar keeps its laid-out
    // width however large the health is. It runs before the portrait check, so the bar is ready
    // even if the portrait is missing.
    bar->SetInitialBoss(start);
    const auto k = static_cast<std::size_t>(who);
    if (k >= icn_groups.size() || !icn_groups[k]) {
        log().line(fmt::format("MGR_UI.IconOn: icn_groups has no entry {}; the operation stops here", k));
        return;
    }
    play_clip(*icn_groups[k], "ani_icn_fade_on", "IconOn");
}

void MGR_UI::UpdateHealthbar(iconcharacter who, int damage, int health) {
    // The damage argument reaches SetDamage as the slider's new value; health is passed along but
    // has no effect there.
    if (GUI_HealthBar* bar = bar_at(who, "UpdateHealthbar")) bar->SetDamage(damage, health);
}

void MGR_UI::IconOff() {
    // The heroine's portrait (entry 0) stays; a portrait not (nearly) fully shown is left alone.
    for (iconcharacter who : {iconcharacter::Judy, iconcharacter::Lenny, iconcharacter::Boss}) {
        const auto k = static_cast<std::size_t>(who);
        if (k >= icn_groups.size()) {
            log().line(fmt::format(
                "MGR_UI.IconOff: icn_groups has no entry {} (it holds {}); the operation stops here", k,
                icn_groups.size()));
            return;
        }
        SceneObject* icon = icn_groups[k].get();
        if (icon == nullptr) {
            log().line(fmt::format(
                "MGR_UI.IconOff: icn_groups entry {} is empty or destroyed; the operation stops here", k));
            return;
        }
        PanelGroup* group = group_of(*icon, "IconOff");
        // The opacity tells whether a portrait is on show, as no flag records it. One still fading
        // in at 0.5 is therefore not faded out by this call.
        if (group != nullptr && group->opacity > 0.9f) play_clip(*icon, "ani_icn_fade_off", "IconOff");
    }
}

// ---- score ----------------------------------------------------------------------------------

int MGR_UI::TallyScore(int points) {
    // Held at the 32-bit limits rather than wrapping into a negative score.
    const long long sum = static_cast<long long>(currentscore) + points;
    currentscore = static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
    if (txt_currentscore) txt_currentscore->set_text(format_score(currentscore, score_separator()));
    // Read again from the store on each tally, because ScoreSound writes a new record there and
    // leaves the member as it was. With 500 stored and a score of 480, adding 30 reads 500 here,
    // and ScoreSound then stores 510; the next tally reads 510.
    highscore = store().get_int("scr", 0);
    if (txt_highscore) txt_highscore->set_text(format_score(highscore, score_separator()));
    // The first tally after a reset of the flag only refreshes the texts; later ones also play the
    // sound and may store a record.
    if (bool_first)
        start_sequence(ScoreSound());
    else
        bool_first = true;
    return currentscore;
}

Sequence MGR_UI::ScoreSound() {
    // Equalling the record counts as reaching it. From then on each higher tally is stored at
    // once, so the record survives even if the level is left early.
    if (currentscore >= highscore) {
        if (txt_highscore) txt_highscore->set_text(format_score(currentscore, score_separator()));
        store().set_int("scr", currentscore);
        // The high-score sound plays once until bool_alert is cleared, although the record may
        // keep rising with each tally.
        if (!bool_alert) {
            bool_alert = true;
            audio().play("sfx_score_high");
        }
    }
    // The quarter second keeps the ordinary score sound from starting together with the high-score
    // one.
    co_await wait(0.25);
    audio().play("sfx_score");
}

void MGR_UI::ResetScores() {
    currentscore = 0;
    if (txt_currentscore) txt_currentscore->set_text(format_score(currentscore, score_separator()));
    // Only the member and the label go to 0; "scr" is not touched here. In scene 4 the tally below
    // reads the store again, so the label returns to whatever record is kept there. If a tally has
    // already been made, that call also starts ScoreSound.
    highscore = 0;
    if (txt_highscore) txt_highscore->set_text(format_score(highscore, score_separator()));
    if (scenes().active_index() == 4) TallyScore(0);
}

}  // namespace vezu
