/*
 * Drives a level through its stages, in the order intro, waves, end cutscene, boss fight and level
 * end, skipping those whose flag is off. RunLevel is the gate between stages: it stops the repeats
 * and sequences of the old stage before it enters the new one. In the wave stage a repeating check
 * looks for objects tagged "Enemy" and, once there are none, spawns more or moves on. Spawning
 * picks a door first and opens it afterwards, with the choice kept in a shared member. The
 * heroine's death reloads the scene, and the stored "rpl" value tells the next start which stages
 * to skip.
 */
#include "level/MGR_Level.hpp"

#include <fmt/format.h>

#include "enemy/MGR_Enemy.hpp"
#include "game/MGR_Game.hpp"
#include "level/ITM_Strobe.hpp"
#include "level/SpawnGroup.hpp"
#include "level/TOL_SpawnSector.hpp"
#include "platform/anim/CutscenePlayer.hpp"
#include "platform/content/Schema.hpp"
#include "platform/core/Random.hpp"
#include "platform/io/Assets.hpp"
#include "platform/io/AudioCues.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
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

// Used both by after_load and by play_cutscene, so a group accepted at load is searched the same
// way when its stage begins.
CutscenePlayer* cutscene_of(const SceneObject& group) {
    return group.get_in_children<CutscenePlayer>(true);
}

}  // namespace

Ref<MGR_Level> MGR_Level::i;

// after_load builds its error pointers from these same field names, so a field renamed here has to
// be renamed there too. The stage methods are listed as operations beside the data because the
// level waits for calls from outside: a cutscene stage for its _End method, the wave stage for
// StartWaves.
void MGR_Level::describe(Schema<MGR_Level>& s) {
    s.field("level", &MGR_Level::level)
        .field("char_Vezu", &MGR_Level::char_Vezu)
        .field("caras", &MGR_Level::caras)
        .field("aud_sfx_ambient", &MGR_Level::aud_sfx_ambient)
        .cue()
        .field("aud_mus_ambient", &MGR_Level::aud_mus_ambient)
        .cue()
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
        .field("waves", &MGR_Level::waves)
        .field("char_miniBoss", &MGR_Level::char_miniBoss)
        .field("tran_sectorA", &MGR_Level::tran_sectorA)
        .field("tran_sectorB", &MGR_Level::tran_sectorB)
        .field("scr_sectorA", &MGR_Level::scr_sectorA)
        .field("scr_sectorB", &MGR_Level::scr_sectorB)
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
        // A group may stay unset as long as its stage is off.
        if (!flag) return;
        if (!group)
            ctx.fail(pointer + "/" + group_name,
                     fmt::format("{} is set, so {} must name the cutscene's group", flag_name, group_name));
        // This dereferences the group, so it counts on the failure above not returning here.
        if (cutscene_of(*group) == nullptr)
            ctx.fail(pointer + "/" + group_name,
                     fmt::format("the group \"{}\" has no CutscenePlayer on it or below it", group->path()));
    };
    need_cutscene(bool_scenestart, "bool_scenestart", set_scenestart, "set_scenestart");
    need_cutscene(bool_sceneend, "bool_sceneend", set_sceneend, "set_sceneend");

    // The wave fight: an empty slot would stall the fight at that wave, an endless level without
    // templates would never spawn, and spawning needs both doors.
    for (std::size_t k = 0; k < waves.size(); ++k)
        if (!waves[k])
            ctx.fail(pointer + "/waves/" + std::to_string(k),
                     "expected the path of an object with a SpawnGroup, got null");
    // Only the first wave is examined, because endless spawning leaves waveIs at 0 and so draws
    // from that wave alone. Reading waves[0] relies on the loop above having refused null slots.
    if (endless && (waves.empty() || waves[0]->waveEnemies.empty()))
        ctx.fail(pointer + "/waves",
                 waves.empty() ? "endless is set, so waves must hold at least one wave"
                               : "endless is set, so the first wave must hold at least one template "
                                 "(the endless draws pick from it)");
    // StartWaves returns early in the same case, so nothing is spawned, the mini boss included,
    // and the doors are not needed.
    if (waves.empty() && !endless) return;
    const auto need = [&](bool present, const char* field, const char* what) {
        if (!present)
            ctx.fail(pointer + "/" + field,
                     fmt::format("the level has waves, so {} must name {}", field, what));
    };
    need(static_cast<bool>(tran_sectorA), "tran_sectorA", "sector A's spawn point");
    need(static_cast<bool>(tran_sectorB), "tran_sectorB", "sector B's spawn point");
    need(static_cast<bool>(scr_sectorA), "scr_sectorA", "an object with a TOL_SpawnSector");
    need(static_cast<bool>(scr_sectorB), "scr_sectorB", "an object with a TOL_SpawnSector");
}

// ---- life cycle -----------------------------------------------------------------------------

void MGR_Level::on_created() {
    // The first instance holds the place: another one created while it is set does not replace it.
    if (!i) i = this;
}

void MGR_Level::on_start() {
    waveIs = 0;
    miniIs = 0;
    // "rpl" carries the kind of start across a scene load. It is 0 for a first play, which shows
    // the intro; 1 after a death, which goes straight to the waves; and 2, in a level with a boss
    // fight, for a start beyond the waves. It changes the flags only in a level that has an intro.
    const int rpl = store().get_int("rpl", 0);
    if (bool_scenestart) {
        if (rpl == 0) {
            bool_levelgame = true;
        } else if (rpl == 1) {
            bool_scenestart = false;
            bool_levelgame = true;
        } else if (rpl == 2 && bool_bossfight) {
            // With both flags off, RunLevel below passes stages 0 and 1 and lands on SceneEnd if
            // the level has one, otherwise on BossFight.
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
    // Asks for the first stage in every case; the flags set above decide where RunLevel really
    // stops.
    RunLevel(L::SceneStart);
}

// ---- stages ---------------------------------------------------------------------------------

bool MGR_Level::has_stage(L s) const {
    // LevelEnd needs no flag, which is what guarantees that the search in RunLevel ends. The final
    // return is reached only by a value that is none of the listed stages.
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
    // The stage can arrive as a bare number from content, so it is range-checked before the loop
    // uses it as a counter.
    int s = static_cast<int>(stage);
    if (s < static_cast<int>(L::SceneStart) || s > static_cast<int>(L::LevelEnd)) {
        log().line(fmt::format("MGR_Level.RunLevel: {} is no stage; nothing changed", s));
        return;
    }
    // A stage never inherits the wave check or a sequence of the one before.
    for (;; ++s) {
        cancel_repeats();
        stop_all_sequences();
        // Takes the requested stage or the next one present. With only bool_bossfight set, a
        // request for SceneStart (0) passes 1 and 2 and stops at BossFight (3); with no flags set
        // it stops at LevelEnd (4).
        if (has_stage(static_cast<L>(s))) break;
    }
    // Entered after the loop has cancelled everything, so that sequences started by the new stage
    // are not stopped along with the old ones.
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

// The way out of the intro: SceneStart itself starts no timer, so the stage lasts until this is
// called.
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
    // The group is switched on before its cutscene is told to play.
    switch_groups(true, false, false);
    play_cutscene(set_scenestart, "set_scenestart");
    // Read by LevelGame to choose how the fade panel goes off.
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
    // Reset here as well as in on_start, so a wave stage entered again begins with the first wave.
    // miniIs is left alone, so a mini boss already spawned does not come a second time.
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
    // Clears the field of enemies before the cutscene's group is shown.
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
    // Coming from the waves the music is normally playing already and goes on unbroken; on a start
    // that skipped the waves, this is where it begins.
    play_if_quiet(aud_mus_ambient);
    switch_groups(false, true, false);
    if (level == 3)
        if (ITM_Strobe* strobe = object().get<ITM_Strobe>()) strobe->StrobeOn();
    play_cutscene(set_sceneend, "set_sceneend");
}

void MGR_Level::BossFight() {
    if (MGR_UI* ui = MGR_UI::i.get()) {
        // The enumerator's value is used as an index into a list filled by content, so it is
        // checked against the list's size before use.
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
    // The boss does nothing until its think flag is set, so this sequence is what really opens the
    // fight.
    start_sequence(ThinkLikeABoss());
}

Sequence MGR_Level::ThinkLikeABoss() {
    co_await wait(1.5);
    // Takes the one body the tag search returns, and looks for MGR_Enemy on that object itself,
    // not on its children.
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
    // Back to 0 so that the next level is treated as a first play and shows its intro. Both values
    // are stored before Level_Next is called, which starts the change of level.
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

// ---- waves ----------------------------------------------------------------------------------

void MGR_Level::StartWaves() {
    // Marks in the log when the choice (or the endless level) opened the fight.
    log().line("MGR_Level.StartWaves");
    // Without waves the wave fight never ends, as the level designer asked.
    if (waves.empty() && !endless) return;
    // The first check is due at once, then one every 1.5 seconds until the repeats are cancelled
    // by RunLevel or IdleEnemies.
    repeat(&MGR_Level::CheckWave, 0.0, 1.5);
}

// One step of the wave fight. While an enemy is present it waits; on an empty field it tries in
// turn an endless batch, the next wave, the mini boss and the end of the stage. An endless level
// returns at the first of these, so it never gets to the others.
void MGR_Level::CheckWave() {
    // Every check frees what the spawns before no longer use.
    assets().release_unused();
    if (enemiesPresent()) return;
    if (endless) {
        start_sequence(SpawnEndless());
        return;
    }
    // waveIs counts finished waves. With 3 waves, values 0 to 2 start one, and 3 falls through to
    // the mini boss.
    if (waveIs < static_cast<int>(waves.size())) {
        start_sequence(SpawnWave());
        return;
    }
    if (char_miniBoss && miniIs == 0) {
        // Set before the spawn, so the mini boss gets one attempt: should it fail, the next check
        // finds an empty field and moves on instead of trying again.
        miniIs = 1;
        SpawnCharacter(char_miniBoss, bestSpawnPoint());
        if (MGR_UI* ui = MGR_UI::i.get()) {
            if (level == 2) ui->IconOn(MGR_UI::iconcharacter::Judy);
            if (level == 3) ui->IconOn(MGR_UI::iconcharacter::Lenny);
        } else if (level == 2 || level == 3) {
            log().line("MGR_Level.CheckWave: no MGR_UI; the mini boss's portrait was not shown");
        }
        return;
    }
    if (bool_sceneend) {
        // The living heroine has to be removed here, since CleanLevel in SceneEnd looks only for
        // one tagged "dead".
        if (SceneObject* vezu = world().find_with_tag("Player")) world().destroy(*vezu);
        cancel_repeats();
        RunLevel(L::SceneEnd);
    } else {
        // Without an end cutscene the waves lead straight to LevelEnd, and RunLevel does not pass
        // through BossFight on this path.
        RunLevel(L::LevelEnd);
    }
}

// Rebuilds the list from the tag at each call instead of tracking deaths. Anything tagged "Enemy"
// counts, with or without an MGR_Enemy, so one such object left in the scene holds the wave fight
// open.
bool MGR_Level::enemiesPresent() {
    enemies.clear();
    for (SceneObject* body : world().find_all_with_tag("Enemy"))
        enemies.emplace_back(body);
    return !enemies.empty();
}

bool MGR_Level::vezuPresent() const {
    return world().find_with_tag("Player") != nullptr;
}

// Picks the door away from the heroine: if she is in sector A the enemy comes from B, and the
// reverse. With her in neither, the draw decides; 10 or 60 gives A, while 0, 30 or 80 gives B.
SceneObject* MGR_Level::bestSpawnPoint() {
    bool a = false;
    if (scr_sectorA && scr_sectorA->player) {
        a = false;
    } else if (scr_sectorB && scr_sectorB->player) {
        a = true;
    } else {
        // 49 chances in 100 for A, 51 for B.
        const int r = random().range(0, 100);
        a = (r >= 1 && r <= 24) || (r >= 50 && r <= 74);
    }
    // Remembered for open_chosen_door, so this method has to run before the door is opened. The
    // sector is set even when the spawn point turns out to be missing.
    scr_sector = a ? scr_sectorA : scr_sectorB;
    SceneObject* point = (a ? tran_sectorA : tran_sectorB).get();
    if (point == nullptr)
        log().line(fmt::format("MGR_Level.bestSpawnPoint: tran_sector{} is not set or gone; no spawn point",
                               a ? 'A' : 'B'));
    return point;
}

void MGR_Level::SpawnCharacter(const TemplateRef& character, SceneObject* spawnpoint) {
    if (!character || spawnpoint == nullptr) {
        log().line(fmt::format("MGR_Level.SpawnCharacter: {}; nothing spawned",
                               !character ? "no template" : "no spawn point"));
        return;
    }
    // Scatters the spawn within 1.5 units of the point in any direction, height included, so that
    // enemies from one door do not all appear on the same spot. The quaternion is the identity:
    // the point's own rotation is not used.
    const glm::vec3 position = spawnpoint->place().position() + random().inside_unit_sphere() * 1.5f;
    SceneObject* spawned = world().instantiate(*character, position, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
    if (spawned == nullptr) {
        log().line(fmt::format("MGR_Level.SpawnCharacter: \"{}\" could not be created", character->name));
        return;
    }
    // Spawned enemies come through the door already chasing the heroine.
    if (MGR_Enemy* enemy = spawned->get_in_children<MGR_Enemy>(true))
        enemy->state_initial = MGR_Enemy::state::Pursue;
    else
        log().line(fmt::format("MGR_Level.SpawnCharacter: \"{}\" has no MGR_Enemy; its first state stays",
                               character->name));
    // Each successful spawn runs its own door timer, which is how the mini boss, spawned outside
    // any wave sequence, gets a door opened and shut. The early returns above start none.
    start_sequence(CheckDoors());
}

Sequence MGR_Level::CheckDoors() {
    open_chosen_door();
    play_doorswing();
    co_await wait(3.0);
    shut_open_doors();
}

// Spawns the current wave in list order, one template a second, then shuts the doors and advances
// waveIs. For three templates the spawns fall at about 0.5, 1.5 and 2.5 seconds, and the doors
// shut and waveIs rises at about 6 seconds.
Sequence MGR_Level::SpawnWave() {
    // The wave is re-read at every step: the designer's list may change under a running fight.
    for (std::size_t k = 0;; ++k) {
        SpawnGroup* wave = current_wave("SpawnWave");
        if (wave == nullptr || k >= wave->waveEnemies.size()) break;
        co_await wait(0.5);
        // The pointer from before the wait is not reused, because the wave or its list may have
        // changed in the meantime.
        wave = current_wave("SpawnWave");
        if (wave == nullptr || k >= wave->waveEnemies.size()) break;
        SpawnCharacter(wave->waveEnemies[k], bestSpawnPoint());
        open_chosen_door();
        play_doorswing();
        co_await wait(0.5);
    }
    co_await wait(3.0);
    shut_open_doors();
    // Also reached when the loop broke off because the wave was gone, so the fight passes on to
    // the next one.
    ++waveIs;
}

Sequence MGR_Level::SpawnEndless() {
    // The upper bound is exclusive, as the pick below shows by using a range up to the list's size
    // as an index. A batch is therefore 0 to 5 enemies, 1.5 seconds apart: four come at about 0.5,
    // 2, 3.5 and 5 seconds, and the doors shut at about 9.
    const int wavesize = random().range(0, 6);
    for (int k = 0; k < wavesize; ++k) {
        co_await wait(0.5);
        if (SpawnGroup* wave = current_wave("SpawnEndless"); wave != nullptr && !wave->waveEnemies.empty()) {
            const int pick = random().range(0, static_cast<int>(wave->waveEnemies.size()));
            SpawnCharacter(wave->waveEnemies[static_cast<std::size_t>(pick)], bestSpawnPoint());
        } else if (wave != nullptr) {
            log().line("MGR_Level.SpawnEndless: the wave holds no template; nothing spawned");
        }
        open_chosen_door();
        play_doorswing();
        co_await wait(1.0);
    }
    co_await wait(3.0);
    shut_open_doors();
}

// Checks the index at both ends and the slot itself before giving out the wave. Callers must
// handle null, and should ask again after each wait instead of keeping the pointer.
SpawnGroup* MGR_Level::current_wave(const char* operation) {
    if (waveIs < 0 || waveIs >= static_cast<int>(waves.size()) || !waves[static_cast<std::size_t>(waveIs)]) {
        log().line(fmt::format("MGR_Level.{}: waves has no wave {} (it holds {}); the step is skipped",
                               operation, waveIs, waves.size()));
        return nullptr;
    }
    return waves[static_cast<std::size_t>(waveIs)].get();
}

void MGR_Level::open_chosen_door() {
    // A door already open is not swung again, so several spawns in a row through one door leave it
    // as it is.
    if (scr_sector && !scr_sector->open) scr_sector->DoorSwing(true);
}

// Looks at both sectors, not just the last one chosen, since the spawns of one wave may have used
// both doors.
void MGR_Level::shut_open_doors() {
    if (scr_sectorA && scr_sectorA->open) scr_sectorA->DoorSwing(false);
    if (scr_sectorB && scr_sectorB->open) scr_sectorB->DoorSwing(false);
    play_doorswing();
}

void MGR_Level::play_doorswing() {
    if (audio().exists()) audio().play("sfx_doorswing");
}

// ---- death and win --------------------------------------------------------------------------

void MGR_Level::VezuDeath() {
    if (MGR_UI* ui = MGR_UI::i.get()) {
        ui->PanelOn(P::Died);
        ui->ButtonsOff();
    } else {
        log().line("MGR_Level.VezuDeath: no MGR_UI for the died panel");
    }
    // Has to come before the restart. RestartLevel empties the field while it runs, and a wave
    // check still repeating would take that for a beaten wave and could move the level to another
    // stage, stopping the restart with it.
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
        // The order matters: State_Stop turns "Idle" on, and a reset after it would clear that
        // again. The state is stored directly, without going through State.
        enemy->ResetAnimAttributes();
        enemy->stateIs = MGR_Enemy::state::Stop;
        enemy->State_Stop();
    }
}

// Reloads the current scene about 7 seconds after the death: 2 until the fade, 3 more until the
// field is cleared, and 2 until the load. The value for the next start is stored first, and a 2 is
// kept so that a start beyond the waves is not turned back into one at the waves.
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
    // The bodies are collected before the first one is destroyed, so the loop does not search the
    // world while removing from it.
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
    // Comes before ie_Win is started, which it would otherwise stop too. It also ends a
    // RestartLevel under way, so a win that arrives during the restart delay is not followed by
    // the reload.
    stop_all_sequences();
    // Whoever fought beside the Boss stands down with him: a win is not to be lost to a helper's
    // blow. The fallen are left as they lie.
    for (SceneObject* body : world().find_all_with_tag("Enemy")) {
        MGR_Enemy* enemy = body->get_in_children<MGR_Enemy>();
        // State_Stop ends an enemy's sequences, so it is kept from those already dying or halted.
        if (enemy == nullptr || enemy->stateIs == MGR_Enemy::state::Die ||
            enemy->stateIs == MGR_Enemy::state::DieBoss || enemy->stateIs == MGR_Enemy::state::Stop)
            continue;
        enemy->ResetAnimAttributes();
        enemy->stateIs = MGR_Enemy::state::Stop;
        enemy->State_Stop();
    }
    start_sequence(ie_Win());
}

Sequence MGR_Level::ie_Win() {
    // Beating the final Boss opens every level: the boss fight ends here, never at LevelEnd,
    // so Level_Next never gets to store the last unlock.
    if (store().get_int("lck", 0) < 4) store().set_int("lck", 4);
    // The old sounds are stopped before the win music starts; the other way round, the stop would
    // take in the new music as well.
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

// The level's own group is switched on whatever the flags say, so it stays visible through each
// stage. The other three follow their flags; the stages pass at most one as true, which also hides
// the group of the stage before.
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

// An empty name means that the level has no such sound. The test for a cue already playing lets
// successive stages ask for the same music without starting it over.
void MGR_Level::play_if_quiet(const std::string& cue) {
    if (!cue.empty() && !audio().is_playing(cue)) audio().play(cue);
}

}  // namespace vezu
