#pragma once

#include <string>
#include <vector>

#include "game/DAT_Enums.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

class MGR_Character;
class SpawnGroup;
class TOL_SpawnSector;

// The level director of a level scene. At the scene's start it decides from the stage flags and
// the restart mode "rpl" where the level begins, then runs the stages in their fixed order:
// SceneStart (the intro cutscene), LevelGame (the wave fight), SceneEnd (the outro cutscene),
// BossFight and LevelEnd, passing over those the level does not have. It also handles the
// heroine's death (the died panel and a reload) and the final Boss's defeat (the win panel).
class MGR_Level : public Behaviour {
    VEZU_COMPONENT(MGR_Level)
public:
    using levelstate = DAT_Enums::levelstate;

    // The director of the running scene.
    static Ref<MGR_Level> i;

    int level = 0;
    // The heroine, created at tran_vezuSpawn when the wave fight starts and none is in the scene.
    TemplateRef char_Vezu;
    // Further heroines of the scene besides MGR_Character::i; the difficulty choice sets them too.
    std::vector<Ref<MGR_Character>> caras;
    std::string aud_sfx_ambient;
    std::string aud_mus_ambient;
    // Which stages the level has; the start-up may clear the first two for a restart.
    bool bool_scenestart = false;
    bool bool_levelgame = true;
    bool bool_sceneend = false;
    bool bool_bossfight = false;
    // The object groups of the intro, of the level itself (on in every stage), of the outro and of
    // the boss fight. The two cutscene groups carry a cutscene player.
    Ref<SceneObject> set_scenestart;
    Ref<SceneObject> set_levelgame;
    Ref<SceneObject> set_sceneend;
    Ref<SceneObject> set_live;
    bool endless = false;
    Ref<SceneObject> tran_vezuSpawn;
    // Destroyed when the outro begins.
    Ref<SceneObject> firstcara;
    // The waves, in fight order: objects below the director, each with a SpawnGroup.
    std::vector<Ref<SpawnGroup>> waves;
    // Follows the last wave; none when unset.
    TemplateRef char_miniBoss;
    // The spawn points behind the two doors, and their sectors.
    Ref<SceneObject> tran_sectorA;
    Ref<SceneObject> tran_sectorB;
    Ref<TOL_SpawnSector> scr_sectorA;
    Ref<TOL_SpawnSector> scr_sectorB;
    // The next wave to spawn, and whether the mini boss has been spawned.
    int waveIs = 0;
    int miniIs = 0;

    static void describe(Schema<MGR_Level>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Enters the given stage, or the first later one that the level has.
    void RunLevel(levelstate levelstate);
    // The intro's and the outro's end signals.
    void SceneStart_End();
    void SceneEnd_End();
    // Called by the heroine when she dies: the died panel, every enemy halted, a reload.
    void VezuDeath();
    // Called by the final Boss when it dies: any enemy still standing stops, the win music and
    // then the win panel.
    void Win();
    // Stops every enemy where it stands.
    void IdleEnemies();
    // Starts the wave check: at once, then every 1.5 s, until the wave fight is over.
    void StartWaves();
    // Whether any active object is tagged "Enemy" (bodies of the dead count until removed).
    bool enemiesPresent();
    // Whether any active object is tagged "Player".
    bool vezuPresent() const;
    // Chooses the sector to spawn through and returns its spawn point (null when it is unset).
    SceneObject* bestSpawnPoint();

    bool was_scene() const { return bool_wasscene; }
    // The sector chosen by the last bestSpawnPoint.
    TOL_SpawnSector* chosen_sector() const { return scr_sector.get(); }

protected:
    void on_created() override;
    void on_start() override;

private:
    bool has_stage(levelstate s) const;
    void enter(levelstate s);
    void SceneStart();
    void LevelGame();
    void SceneEnd();
    void BossFight();
    void LevelEnd();
    void RunLevels();
    void CleanLevel();
    Sequence ThinkLikeABoss();
    Sequence ie_Win();
    Sequence RestartLevel();

    void CheckWave();
    void SpawnCharacter(const TemplateRef& character, SceneObject* spawnpoint);
    Sequence SpawnWave();
    Sequence SpawnEndless();
    Sequence CheckDoors();
    // The spawn sequences' door step after each spawn, and their closing step.
    void open_chosen_door();
    void shut_open_doors();
    void play_doorswing();
    // The wave at waveIs, or null (logged) when there is none.
    SpawnGroup* current_wave(const char* operation);

    // Switches a stage group; one that is not set is passed over (the level has no such group).
    void switch_group(const Ref<SceneObject>& group, bool on);
    void switch_groups(bool scenestart, bool sceneend, bool live);
    void play_cutscene(const Ref<SceneObject>& group, const char* field);
    void play_if_quiet(const std::string& cue);

    bool bool_wasscene = false;
    Ref<TOL_SpawnSector> scr_sector;
    std::vector<Ref<SceneObject>> enemies;
};

}  // namespace vezu
