#include "level/MGR_Level.hpp"

#include <fmt/format.h>

#include "enemy/MGR_Enemy.hpp"
#include "game/MGR_Game.hpp"
#include "level/ITM_Strobe.hpp"
#include "platform/CutscenePlayer.hpp"
#include "platform/PanelGroup.hpp"
#include "platform/World.hpp"
#include "player/MGR_Character.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {

namespace {

using P = DAT_Enums::panelstate;
using L = DAT_Enums::levelstate;
using C = MGR_UI::cliplength;

const char* stage_name(L s) {
    switch (s) {
        case L::SceneStart:
            return "SceneStart";
        case L::LevelGame:
            return "LevelGame";
        case L::SceneEnd:
            return "SceneEnd";
        case L::BossFight:
            return "BossFight";
        case L::LevelEnd:
            return "LevelEnd";
    }
    return "?";
}

CutscenePlayer* cutscene_of(const SceneObject& group) {
    return group.get_in_children<CutscenePlayer>(true);
}

}  // namespace

Ref<MGR_Level> MGR_Level::i;

void MGR_Level::describe(Schema<MGR_Level>& s) {
    s.field("level", &MGR_Level::level)
        .field("char_Vezu", &MGR_Level::char_Vezu)
        .field("caras", &MGR_Level::caras)
        .field("aud_sfx_ambient", &MGR_Level::aud_sfx_ambient)
        .field("aud_mus_ambient", &MGR_Level::aud_mus_ambient)
        .field("bool_scenestart", &MGR_Level::bool_scenestart)
        .field("bool_levelgame", &MGR_Level::bool_levelgame)
        .field("bool_sceneend", &MGR_Level::bool_sceneend)
        .field("bool_bossfight", &MGR_Level::bool_bossfight)
        .field("set_scenestart", &MGR_Level::set_scenestart)
        .field("set_levelgame", &MGR_Level::set_levelgame)
        .field("set_sceneend", &MGR_Level::set_sceneend)
        .field("set_live", &MGR_Level::set_live)
        .field("endless", &MGR_Level::endless)
        .field("tran_vezuSpawn", &MGR_Level::tran_vezuSpawn)
        .field("firstcara", &MGR_Level::firstcara)
        .field("waveIs", &MGR_Level::waveIs)
        .field("miniIs", &MGR_Level::miniIs)
        .op("RunLevel", &MGR_Level::RunLevel)
        .op("SceneStart_End", &MGR_Level::SceneStart_End)
        .op("SceneEnd_End", &MGR_Level::SceneEnd_End)
        .op("VezuDeath", &MGR_Level::VezuDeath)
        .op("Win", &MGR_Level::Win)
        .op("IdleEnemies", &MGR_Level::IdleEnemies)
        .op("StartWaves", &MGR_Level::StartWaves);
}

void MGR_Level::after_load(LoadContext& ctx, const std::string& pointer) {
    // A cutscene stage without its cutscene would hold the level in that stage for good.
    const auto need_cutscene = [&](bool flag, const char* flag_name, const Ref<SceneObject>& group,
                                   const char* group_name) {
        if (!flag) return;
        if (!group)
            schema_detail::fail(
                ctx, pointer + "/" + group_name,
                fmt::format("{} is set, so {} must name the cutscene's group", flag_name, group_name));
        if (cutscene_of(*group) == nullptr)
            schema_detail::fail(
                ctx, pointer + "/" + group_name,
                fmt::format("the group \"{}\" has no CutscenePlayer on it or below it", group->path()));
    };
    need_cutscene(bool_scenestart, "bool_scenestart", set_scenestart, "set_scenestart");
    need_cutscene(bool_sceneend, "bool_sceneend", set_sceneend, "set_sceneend");
}

// ---- life cycle -----------------------------------------------------------------------------

void MGR_Level::on_created() {
    if (!i) i = this;
}

void MGR_Level::on_start() {
    waveIs = 0;
    miniIs = 0;
    const int rpl = store().get_int("rpl", 0);
    if (bool_scenestart) {
        if (rpl == 0) {
            bool_levelgame = true;
        } else if (rpl == 1) {
            bool_scenestart = false;
            bool_levelgame = true;
        } else if (rpl == 2 && bool_bossfight) {
            bool_scenestart = false;
            bool_levelgame = false;
        }
    }
    if (MGR_UI* ui = MGR_UI::i.get()) {
        if (ui->pnl_scores)
            ui->pnl_scores->set_active(endless);
        else
            log().line("MGR_Level: MGR_UI.pnl_scores is not set; the score panel was not switched");
    } else {
        log().line("MGR_Level: no MGR_UI in the scene; the score panel was not switched");
    }
    RunLevel(L::SceneStart);
}

// ---- stages ---------------------------------------------------------------------------------

bool MGR_Level::has_stage(L s) const {
    switch (s) {
        case L::SceneStart:
            return bool_scenestart;
        case L::LevelGame:
            return bool_levelgame;
        case L::SceneEnd:
            return bool_sceneend;
        case L::BossFight:
            return bool_bossfight;
        case L::LevelEnd:
            return true;
    }
    return false;
}

void MGR_Level::RunLevel(levelstate stage) {
    int s = static_cast<int>(stage);
    if (s < static_cast<int>(L::SceneStart) || s > static_cast<int>(L::LevelEnd)) {
        log().line(fmt::format("MGR_Level.RunLevel: {} is no stage; nothing changed", s));
        return;
    }
    // A stage never inherits the wave check or a sequence of the one before.
    for (;; ++s) {
        cancel_repeats();
        stop_all_sequences();
        if (has_stage(static_cast<L>(s))) break;
    }
    enter(static_cast<L>(s));
}

void MGR_Level::enter(L s) {
    trace().emit("stage", {{"stage", stage_name(s)}});
    switch (s) {
        case L::SceneStart:
            SceneStart();
            break;
        case L::LevelGame:
            LevelGame();
            break;
        case L::SceneEnd:
            SceneEnd();
            break;
        case L::BossFight:
            BossFight();
            break;
        case L::LevelEnd:
            LevelEnd();
            break;
    }
}

void MGR_Level::SceneStart_End() {
    RunLevel(L::LevelGame);
}

void MGR_Level::SceneEnd_End() {
    RunLevel(L::BossFight);
}

void MGR_Level::SceneStart() {
    if (MGR_UI* ui = MGR_UI::i.get()) {
        ui->PanelOff(P::Controls, C::n);
        ui->PanelOff(P::Game, C::n);
    }
    switch_groups(true, false, false);
    play_cutscene(set_scenestart, "set_scenestart");
    bool_wasscene = true;
}

void MGR_Level::LevelGame() {
    // After the intro the screen is already clear; a level that starts here fades in.
    if (MGR_UI* ui = MGR_UI::i.get()) ui->PanelOff(P::Fade, bool_wasscene ? C::n : C::s);
    play_if_quiet(aud_sfx_ambient);
    play_if_quiet(aud_mus_ambient);
    switch_groups(false, false, false);
    RunLevels();
}

void MGR_Level::RunLevels() {
    if (world().find_with_tag("Player") == nullptr) {
        if (!char_Vezu)
            log().line("MGR_Level.RunLevels: char_Vezu is not set; no heroine was created");
        else if (!tran_vezuSpawn)
            log().line("MGR_Level.RunLevels: tran_vezuSpawn is not set; no heroine was created");
        else
            world().instantiate(*char_Vezu, tran_vezuSpawn->place().position(),
                                tran_vezuSpawn->place().rotation());
    }
    waveIs = 0;
    MGR_UI* ui = MGR_UI::i.get();
    if (ui == nullptr) {
        log().line("MGR_Level.RunLevels: no MGR_UI in the scene; the wave fight cannot be opened");
        return;
    }
    ui->IconOff();
    // The last panel: the difficulty choice in scenes 1 to 3; scene 4 starts the waves at once.
    ui->btn_PnlcOpen(static_cast<int>(ui->pnl_groups.size()) - 1);
}

void MGR_Level::SceneEnd() {
    CleanLevel();
    if (firstcara)
        world().destroy(*firstcara);
    else
        log().line("MGR_Level.SceneEnd: firstcara is not set or already gone; nothing destroyed");
    if (MGR_UI* ui = MGR_UI::i.get()) {
        ui->PanelOff(P::Title, C::n);
        ui->PanelOff(P::Fade, C::s);
        ui->PanelOff(P::Controls, C::n);
        ui->PanelOff(P::Game, C::n);
    }
    play_if_quiet(aud_mus_ambient);
    switch_groups(false, true, false);
    if (level == 3)
        if (ITM_Strobe* strobe = object().get<ITM_Strobe>()) strobe->StrobeOn();
    play_cutscene(set_sceneend, "set_sceneend");
}

void MGR_Level::BossFight() {
    if (MGR_UI* ui = MGR_UI::i.get()) {
        const auto boss = static_cast<std::size_t>(MGR_UI::iconcharacter::Boss);
        SceneObject* icon = boss < ui->icn_groups.size() ? ui->icn_groups[boss].get() : nullptr;
        PanelGroup* group = icon != nullptr ? icon->get<PanelGroup>() : nullptr;
        if (group != nullptr)
            group->set_opacity(1.0f);
        else
            log().line(
                fmt::format("MGR_Level.BossFight: MGR_UI.icn_groups has no Boss portrait with a panel group "
                            "(it holds {}); the portrait was not shown",
                            ui->icn_groups.size()));
        ui->PanelOn(P::Controls);
        ui->PanelOn(P::Game);
    }
    play_if_quiet(aud_mus_ambient);
    switch_groups(false, false, true);
    start_sequence(ThinkLikeABoss());
}

Sequence MGR_Level::ThinkLikeABoss() {
    co_await wait(1.5);
    SceneObject* body = world().find_with_tag("Enemy");
    if (body == nullptr) {
        log().line(
            "MGR_Level.ThinkLikeABoss: no object tagged \"Enemy\" 1.5 s into the boss fight; no boss set to "
            "think");
        co_return;
    }
    if (MGR_Enemy* boss = body->get<MGR_Enemy>())
        boss->think = true;
    else
        log().line(fmt::format("MGR_Level.ThinkLikeABoss: \"{}\" is tagged \"Enemy\" but has no MGR_Enemy",
                               body->path()));
}

void MGR_Level::LevelEnd() {
    store().set_int("rpl", 0);
    store().set_int("lvl", level);
    if (MGR_Character::i)
        MGR_Character::i->canDo = false;
    else
        log().line("MGR_Level.LevelEnd: no heroine to hold still");
    if (MGR_Game::i)
        MGR_Game::i->Level_Next();
    else
        log().line("MGR_Level.LevelEnd: no MGR_Game to load the next level");
}

void MGR_Level::StartWaves() {
    log().line("MGR_Level.StartWaves");
}

// ---- death and win --------------------------------------------------------------------------

void MGR_Level::VezuDeath() {
    if (MGR_UI* ui = MGR_UI::i.get()) {
        ui->PanelOn(P::Died);
        ui->ButtonsOff();
    } else {
        log().line("MGR_Level.VezuDeath: no MGR_UI for the died panel");
    }
    IdleEnemies();
    // A spawn under way goes on until the reload.
    start_sequence(RestartLevel());
}

void MGR_Level::IdleEnemies() {
    cancel_repeats();
    for (SceneObject* body : world().find_all_with_tag("Enemy")) {
        MGR_Enemy* enemy = body->get_in_children<MGR_Enemy>();
        if (enemy == nullptr) {
            log().line(
                fmt::format("MGR_Level.IdleEnemies: \"{}\" is tagged \"Enemy\" but has no MGR_Enemy; skipped",
                            body->path()));
            continue;
        }
        enemy->ResetAnimAttributes();
        enemy->stateIs = MGR_Enemy::state::Stop;
        enemy->State_Stop();
    }
}

Sequence MGR_Level::RestartLevel() {
    if (store().get_int("rpl", 0) != 2) store().set_int("rpl", 1);
    co_await wait(2.0);
    if (MGR_UI::i) MGR_UI::i->PanelOn(P::Fade);
    audio().stop_all(2.0);
    co_await wait(3.0);
    CleanLevel();
    if (MGR_UI::i) MGR_UI::i->PanelOff(P::Died, C::n);
    co_await wait(2.0);
    scenes().load(scenes().active_name());
}

void MGR_Level::CleanLevel() {
    if (SceneObject* dead = world().find_with_tag("dead"))
        world().destroy(*dead);
    else
        log().line("MGR_Level.CleanLevel: no object tagged \"dead\"; no heroine to remove");
    const std::vector<SceneObject*> enemies = world().find_all_with_tag("Enemy");
    if (enemies.empty()) log().line("MGR_Level.CleanLevel: no object tagged \"Enemy\"; no enemy to remove");
    for (SceneObject* body : enemies) {
        // An enemy's tagged body sits one level below the root that goes with it.
        if (SceneObject* root = body->parent()) {
            world().destroy(*root);
        } else {
            log().line(fmt::format(
                "MGR_Level.CleanLevel: \"{}\" is tagged \"Enemy\" at the scene root; removed alone",
                body->path()));
            world().destroy(*body);
        }
    }
}

void MGR_Level::Win() {
    stop_all_sequences();
    start_sequence(ie_Win());
}

Sequence MGR_Level::ie_Win() {
    // Beating the final Boss opens every level: the boss fight ends here, never at LevelEnd,
    // so Level_Next never gets to store the last unlock.
    if (store().get_int("lck", 0) < 4) store().set_int("lck", 4);
    audio().stop_all(1.0);
    audio().play("aud_mus_win");
    co_await wait(1.0);
    if (MGR_UI::i) {
        MGR_UI::i->PanelOff(P::Controls, C::s);
        MGR_UI::i->PanelOff(P::Game, C::s);
    }
    co_await wait(0.5);
    if (MGR_Character::i)
        MGR_Character::i->State(MGR_Character::state::Win);
    else
        log().line("MGR_Level.ie_Win: no heroine to enter Win");
    if (MGR_UI::i)
        MGR_UI::i->PanelOn(P::Win);
    else
        log().line("MGR_Level.ie_Win: no MGR_UI for the win panel");
}

// ---- helpers --------------------------------------------------------------------------------

void MGR_Level::switch_group(const Ref<SceneObject>& group, bool on) {
    if (group) group->set_active(on);
}

void MGR_Level::switch_groups(bool scenestart, bool sceneend, bool live) {
    switch_group(set_scenestart, scenestart);
    switch_group(set_sceneend, sceneend);
    if (set_levelgame)
        set_levelgame->set_active(true);
    else
        log().line("MGR_Level: set_levelgame is not set; the level's group was not switched on");
    switch_group(set_live, live);
}

void MGR_Level::play_cutscene(const Ref<SceneObject>& group, const char* field) {
    if (!group) {
        log().line(fmt::format("MGR_Level: {} is not set; no cutscene plays", field));
        return;
    }
    if (CutscenePlayer* player = cutscene_of(*group))
        player->play();
    else
        log().line(fmt::format("MGR_Level: the group \"{}\" has no cutscene player; no cutscene plays",
                               group->path()));
}

void MGR_Level::play_if_quiet(const std::string& cue) {
    if (!cue.empty() && !audio().is_playing(cue)) audio().play(cue);
}

}  // namespace vezu
