#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "enemy/MGR_Enemy.hpp"
#include "level/MGR_Level.hpp"
#include "level/SpawnGroup.hpp"
#include "level/TOL_SpawnSector.hpp"
#include "platform/core/Random.hpp"
#include "platform/io/Assets.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "support/GameWorld.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// A root with a child tagged "Enemy" carrying a switched-off MGR_Enemy, as enemy templates are.
TemplateRef enemy_template(const std::string& name, const std::string& root_tag = "Untagged") {
    auto t = std::make_shared<Template>();
    t->name = name;
    t->build = [name, root_tag](World& w, SceneObject* parent) -> SceneObject& {
        SceneObject& root = w.create_object(name, parent);
        root.set_tag(root_tag);
        SceneObject& body = w.create_object("Body", &root);
        body.set_tag("Enemy");
        body.add<MGR_Enemy>().set_enabled(false);
        return root;
    };
    return t;
}

// The first seed whose first draws of range(0, max) are `draws`.
std::uint32_t seed_drawing(std::vector<int> draws, int max) {
    for (std::uint32_t seed = 1;; ++seed) {
        Random r(seed);
        bool ok = true;
        for (int d : draws)
            ok = ok && r.range(0, max) == d;
        if (ok) return seed;
    }
}

// Level (MGR_Level) with two sectors, each with its spawn point; no user interface, so the
// wave fight starts only when a test calls StartWaves.
class Waves : public ::testing::Test {
protected:
    Waves() : world(test::quiet_config()) {
        world.trace().capture(true);
        SceneObject& level = world.spawn_object("Level");
        director = &level.add<MGR_Level>();
        for (const char* name : {"SectorA", "SectorB"}) {
            SceneObject& sector = world.spawn_object(name, &level);
            sector.place().set_local_position({name[6] == 'A' ? -10.0f : 10.0f, 0.0f, 0.0f});
            SceneObject& point = world.spawn_object("SpawnPoint", &sector);
            (name[6] == 'A' ? director->tran_sectorA : director->tran_sectorB).reset(&point);
            (name[6] == 'A' ? director->scr_sectorA : director->scr_sectorB)
                .reset(&sector.add<TOL_SpawnSector>());
        }
        world.step();  // the director's start-up: straight to the wave fight
    }

    SpawnGroup& add_wave(std::vector<TemplateRef> enemies) {
        SceneObject& o = world.spawn_object("Wave" + std::to_string(director->waves.size() + 1));
        SpawnGroup& wave = o.add<SpawnGroup>();
        wave.waveEnemies = std::move(enemies);
        director->waves.emplace_back(&wave);
        return wave;
    }

    // Starts the waves and runs `seconds` of game time from the first check, which comes in the
    // next frame; times are taken from that check.
    void run_waves(double seconds) {
        world.trace().clear_captured();
        director->StartWaves();
        world.step();
        start = world.clock().time();
        world.run_until(start + seconds + 1e-9);
    }

    // "what@seconds since the start" for the events of one kind.
    std::vector<std::string> events(const std::string& ev, const std::string& key = "") const {
        std::vector<std::string> out;
        for (const auto& e : world.trace().captured()) {
            if (e["ev"] != ev) continue;
            const double t = e["t"].get<double>() - start;
            std::string what =
                key.empty() ? ev : (e[key].is_string() ? e[key].get<std::string>() : e[key].dump());
            out.push_back(what + "@" + fmt::format("{:.1f}", t));
        }
        return out;
    }
    std::vector<std::string> doorswings() const {
        std::vector<std::string> out;
        for (const std::string& cue : events("cue", "cue"))
            if (cue.rfind("sfx_doorswing@", 0) == 0) out.push_back(cue);
        return out;
    }
    void clear_enemies() {
        for (SceneObject* body : world.find_all_with_tag("Enemy"))
            world.destroy_now(*body->parent());
    }

    World world;
    MGR_Level* director = nullptr;
    double start = 0.0;
};

TEST_F(Waves, AWaveSpawnsItsTemplatesInOrderOneSecondApartAndAdvancesAfterThreeAndAHalf) {
    add_wave({enemy_template("a"), enemy_template("b"), enemy_template("c")});
    run_waves(5.99);
    EXPECT_EQ(events("spawn", "template"), (std::vector<std::string>{"a@0.5", "b@1.5", "c@2.5"}));
    EXPECT_EQ(director->waveIs, 0) << "not before 6 s";
    world.run_until(start + 6.0 + 1e-9);
    EXPECT_EQ(director->waveIs, 1);
    // Each spawn plays the swing twice (its CheckDoors and the wave); each CheckDoors closes 3 s
    // after its spawn, the wave itself 3.5 s after its last spawn.
    EXPECT_EQ(doorswings(),
              (std::vector<std::string>{"sfx_doorswing@0.5", "sfx_doorswing@0.5", "sfx_doorswing@1.5",
                                        "sfx_doorswing@1.5", "sfx_doorswing@2.5", "sfx_doorswing@2.5",
                                        "sfx_doorswing@3.5", "sfx_doorswing@4.5", "sfx_doorswing@5.5",
                                        "sfx_doorswing@6.0"}));
    EXPECT_FALSE(director->scr_sectorA->open);
    EXPECT_FALSE(director->scr_sectorB->open);
}

TEST_F(Waves, TheCheckRunsEveryOneAndAHalfSecondsAndReleasesAssetsFirst) {
    // An enemy in the field holds the next wave back; the check still runs and releases.
    add_wave({enemy_template("a")});
    SceneObject& standing = world.spawn_object("Standing");
    world.spawn_object("Body", &standing).set_tag("Enemy");
    run_waves(4.6);
    EXPECT_EQ(events("release"),
              (std::vector<std::string>{"release@0.0", "release@1.5", "release@3.0", "release@4.5"}));
    EXPECT_TRUE(events("spawn").empty());
    // Once it is gone, the next check spawns the wave.
    world.destroy_now(standing);
    world.run_until(start + 6.0 + 0.5 + 1e-9);
    EXPECT_EQ(events("spawn", "template"), std::vector<std::string>{"a@6.5"});
}

TEST_F(Waves, ALevelWithoutWavesNeverStartsTheCheck) {
    run_waves(10.0);
    EXPECT_TRUE(events("release").empty());
    EXPECT_EQ(world.assets().release_count(), 0);
    EXPECT_TRUE(events("stage").empty()) << "the wave fight never ends";
}

TEST_F(Waves, TheSectorIsTheOneTheHeroineIsNotIn) {
    struct Case {
        bool in_a, in_b;
        const char* sector;
    };
    const Case cases[] = {{true, false, "SectorB"}, {false, true, "SectorA"}, {true, true, "SectorB"}};
    for (const Case& c : cases) {
        director->scr_sectorA->player = c.in_a;
        director->scr_sectorB->player = c.in_b;
        for (int k = 0; k < 20; ++k) {  // no draw decides it
            SceneObject* point = director->bestSpawnPoint();
            ASSERT_NE(director->chosen_sector(), nullptr);
            EXPECT_EQ(director->chosen_sector()->object().name(), c.sector) << c.in_a << c.in_b;
            EXPECT_EQ(
                point,
                (std::string(c.sector) == "SectorA" ? director->tran_sectorA : director->tran_sectorB).get());
        }
    }
}

TEST_F(Waves, WithTheHeroineInNeitherSectorTheDrawGivesAFortyNineToFiftyOneSplit) {
    struct Case {
        int r;
        const char* sector;
    };
    const Case cases[] = {{0, "SectorB"},  {1, "SectorA"},  {24, "SectorA"}, {25, "SectorB"}, {49, "SectorB"},
                          {50, "SectorA"}, {74, "SectorA"}, {75, "SectorB"}, {99, "SectorB"}};
    for (const Case& c : cases) {
        world.random().seed(seed_drawing({c.r}, 100));
        director->bestSpawnPoint();
        EXPECT_EQ(director->chosen_sector()->object().name(), c.sector) << "r = " << c.r;
    }
}

TEST_F(Waves, AnEndlessDrawOfNoneSpawnsNothingShutsTheDoorsAndTheNextCheckDrawsAgain) {
    director->endless = true;
    add_wave({enemy_template("a")});
    director->scr_sectorA->DoorSwing(true);  // left open by an earlier spawn
    world.random().seed(seed_drawing({0, 0}, 6));
    run_waves(4.6);
    EXPECT_TRUE(events("spawn").empty());
    EXPECT_FALSE(director->scr_sectorA->open) << "shut 3 s after the first draw";
    // Each draw of 0 waits out its 3 s and plays the closing swing: the second began at 1.5 s.
    EXPECT_EQ(doorswings(), (std::vector<std::string>{"sfx_doorswing@3.0", "sfx_doorswing@4.5"}));
    EXPECT_EQ(director->waveIs, 0);
}

TEST_F(Waves, EndlessWavesDrawFromTheFirstWaveAndSpawnOneAndAHalfSecondsApart) {
    director->endless = true;
    add_wave({enemy_template("a"), enemy_template("b")});
    add_wave({enemy_template("never")});
    world.random().seed(seed_drawing({3}, 6));
    run_waves(30.0);
    std::vector<std::string> spawns = events("spawn", "template");
    ASSERT_FALSE(spawns.empty());
    for (const std::string& s : spawns)
        EXPECT_NE(s.rfind("never", 0), 0u) << s;
    // Within one draw the spawns are 1.5 s apart (a draw starts only when the field is clear).
    const auto& lines = world.trace().captured();
    std::vector<double> times;
    for (const auto& e : lines)
        if (e["ev"] == "spawn") times.push_back(e["t"].get<double>());
    // The draw of 3 fills the field, so no second draw comes.
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0] - start, 0.5, 1e-6);
    EXPECT_NEAR(times[1] - times[0], 1.5, 1e-6);
    EXPECT_NEAR(times[2] - times[1], 1.5, 1e-6);
    EXPECT_EQ(director->waveIs, 0);
}

TEST_F(Waves, SpawnedEnemiesAndTheMiniBossStartOutInPursuit) {
    add_wave({enemy_template("a")});
    director->char_miniBoss = enemy_template("mini");
    run_waves(1.0);
    ASSERT_EQ(events("spawn", "template"), std::vector<std::string>{"a@0.5"});
    clear_enemies();
    director->waveIs = 1;
    world.run_until(start + 1.5 + 1e-9);
    ASSERT_EQ(events("spawn", "template"), (std::vector<std::string>{"a@0.5", "mini@1.5"}));
    EXPECT_EQ(director->miniIs, 1);
    SceneObject* body = world.find_with_tag("Enemy");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->get<MGR_Enemy>()->state_initial, MGR_Enemy::state::Pursue);
    // The mini boss comes once; with it gone the wave fight ends.
    clear_enemies();
    world.run_until(start + 3.0 + 1e-9);
    EXPECT_EQ(events("spawn", "template").size(), 2u);
    EXPECT_EQ(events("stage", "stage"), std::vector<std::string>{"LevelEnd@3.0"});
}

TEST_F(Waves, TheSectorTracksTheHeroineAndSwingsItsDoor) {
    TOL_SpawnSector& sector = *director->scr_sectorA;
    SceneObject& vezu = world.spawn_object("Vezu");
    vezu.set_tag("Player");
    TriggerVolume& hers = vezu.add<TriggerVolume>();
    SceneObject& other = world.spawn_object("Brawler");
    other.set_tag("Enemy");
    TriggerVolume& theirs = other.add<TriggerVolume>();
    sector.on_trigger_enter(theirs);
    EXPECT_FALSE(sector.player);
    sector.on_trigger_enter(hers);
    EXPECT_TRUE(sector.player);
    sector.on_trigger_exit(theirs);
    EXPECT_TRUE(sector.player);
    sector.on_trigger_exit(hers);
    EXPECT_FALSE(sector.player);
    // Without a clip player only the flag changes.
    sector.aud_open = "sfx_door_open";
    sector.DoorSwing(true);
    EXPECT_TRUE(sector.open);
    EXPECT_TRUE(events("cue").empty());
}

// ---- the shipped levels -----------------------------------------------------------------------

using test::GameWorld;

// The guards that levels 2 and 3 place before the first wave hold the wave check back while they
// stand; these cases are about the waves, so the guards go first.
void without_guards(GameWorld& g) {
    if (SceneObject* guards = g.world.find("Level/Arena/Guards")) g.world.destroy_now(*guards);
}

TEST(WavesInLevels, TheMiniBossBringsUpItsPortraitInLevelsTwoAndThreeOnly) {
    struct Case {
        int scene;
        int level;
        const char* boss;
        const char* portrait;  // "" for none
    };
    const Case cases[] = {{2, 2, "boss_judy", "UI/Portraits/Judy"},
                          {3, 3, "boss_lenny", "UI/Portraits/Lenny"},
                          {1, 1, "boss_judy", ""}};
    for (const Case& c : cases) {
        GameWorld g;
        g.world.start_scene(c.scene);
        without_guards(g);
        MGR_Level& d = *MGR_Level::i;
        d.level = c.level;
        d.char_miniBoss = g.content.find_template(c.boss);
        g.world.step();
        g.clear_trace();
        d.waveIs = static_cast<int>(d.waves.size());  // every wave fought: the mini boss is next
        d.StartWaves();
        g.world.step();
        std::vector<std::string> spawned, portraits;
        for (const auto& e : g.events("spawn"))
            spawned.push_back(e["template"].get<std::string>());
        for (const auto& e : g.events("clip"))
            if (e["clip"] == "ani_icn_fade_on") portraits.push_back(e["obj"].get<std::string>());
        EXPECT_EQ(spawned, std::vector<std::string>{c.boss}) << c.scene;
        EXPECT_EQ(portraits, *c.portrait ? std::vector<std::string>{c.portrait} : std::vector<std::string>{})
            << c.scene;
    }
}

TEST(WavesInLevels, TheEndOfTheWaveFightGoesToTheOutroOrTheLevelsEnd) {
    struct Case {
        int scene;
        const char* stage;
        bool heroine_kept;
    };
    const Case cases[] = {{3, "SceneEnd", false}, {2, "LevelEnd", true}};
    for (const Case& c : cases) {
        GameWorld g;
        g.world.start_scene(c.scene);
        without_guards(g);
        MGR_Level& d = *MGR_Level::i;
        d.char_miniBoss = nullptr;
        d.bool_scenestart = false;  // begin at the wave fight, with the heroine in the scene
        g.world.step();
        ASSERT_NE(g.world.find_with_tag("Player"), nullptr);
        g.clear_trace();
        d.waveIs = static_cast<int>(d.waves.size());  // every wave fought
        d.StartWaves();
        g.world.step();
        std::vector<std::string> stages, destroyed, loads;
        for (const auto& e : g.world.trace().captured()) {
            if (e["ev"] == "stage") stages.push_back(e["stage"].get<std::string>());
            if (e["ev"] == "destroy") destroyed.push_back(e["obj"].get<std::string>());
            if (e["ev"] == "load") loads.push_back(e.dump());
        }
        EXPECT_EQ(stages, std::vector<std::string>{c.stage}) << c.scene;
        if (c.heroine_kept) {
            // The level's end hands over to the next level at once; the heroine goes with the scene.
            EXPECT_EQ(loads.size(), 1u) << c.scene;
        } else {
            // Before the outro the heroine is removed; the outro's own heroine takes over.
            EXPECT_NE(std::find(destroyed.begin(), destroyed.end(), "Vezu"), destroyed.end());
            EXPECT_TRUE(loads.empty());
        }
    }
}

TEST(WavesInLevels, EveryLevelSpawnsThroughItsDoors) {
    for (int scene : {1, 2, 3, 4}) {
        GameWorld g;
        g.start(scene);
        without_guards(g);
        MGR_Level& d = *MGR_Level::i;
        ASSERT_TRUE(d.scr_sectorA && d.scr_sectorB) << scene;
        ASSERT_FALSE(d.waves.empty()) << scene;
        g.clear_trace();
        d.StartWaves();
        g.world.run_frames(60);
        std::vector<std::string> doors;
        for (const auto& e : g.events("clip"))
            if (e["clip"] == "ani_door_open") doors.push_back(e["obj"].get<std::string>());
        // Level 4's endless draw may be 0 at this seed; the others always spawn their first enemy.
        if (scene != 4) {
            ASSERT_EQ(doors.size(), 1u) << scene;
            EXPECT_TRUE(doors[0] == "Level/Arena/SectorA/Door" || doors[0] == "Level/Arena/SectorB/Door")
                << scene;
        }
    }
}

// The market and the tower hold guards before the first wave: brawlers on a patrol route and
// shooters wandering their area; until they are down the first wave waits.
TEST(WavesInLevels, TheMarketAndTheTowerAreGuardedBeforeTheFirstWave) {
    for (int scene : {2, 3}) {
        SCOPED_TRACE(scene);
        GameWorld g;
        g.start(scene);
        int patrols = 0, wanderers = 0;
        for (SceneObject* body : g.world.find_all_with_tag("Enemy")) {
            const MGR_Enemy& e = *body->get<MGR_Enemy>();
            if (e.stateIs == MGR_Enemy::state::Patrol && e.attack_kind() == MGR_Enemy::attack::Melee)
                ++patrols;
            if (e.stateIs == MGR_Enemy::state::Wander && e.attack_kind() == MGR_Enemy::attack::Ranged) {
                ++wanderers;
                EXPECT_TRUE(e.fleeTarget) << "a ranged guard backs off to its flee point";
            }
        }
        EXPECT_GE(patrols, 2);
        EXPECT_GE(wanderers, 1);
        g.clear_trace();
        MGR_Level::i->StartWaves();
        g.world.run_frames(5 * 60);
        for (const auto& e : g.events("spawn"))
            EXPECT_NE(e["template"].get<std::string>().rfind("enemy_", 0), 0u)
                << "a wave came past the guards";
    }
}

TEST(WavesInLevels, ADoorSwingPlaysItsClipThenItsCue) {
    GameWorld g;
    g.start(1);
    TOL_SpawnSector& sector = *g.at("Level/Arena/SectorA").get<TOL_SpawnSector>();
    sector.aud_open = "sfx_doorswing";
    sector.aud_close = "";
    g.clear_trace();
    sector.DoorSwing(true);
    sector.DoorSwing(false);
    std::vector<std::string> seen;
    for (const auto& e : g.world.trace().captured()) {
        if (e["ev"] == "clip")
            seen.push_back(e["obj"].get<std::string>() + " " + e["clip"].get<std::string>());
        if (e["ev"] == "cue") seen.push_back("cue " + e["cue"].get<std::string>());
    }
    // Shutting has no cue of its own here: an empty id plays nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"Level/Arena/SectorA/Door ani_door_open", "cue sfx_doorswing",
                                              "Level/Arena/SectorA/Door ani_door_close"}));
    EXPECT_FALSE(sector.open);
}

TEST(WavesInLevels, ADoorClipTheClipPlayerDoesNotHoldIsAContentError) {
    GameWorld g;
    const std::string text = R"({"number": 70, "name": "x", "objects": [{"name": "S", "components": [
        {"type": "TOL_SpawnSector", "doorswing": "S/Door", "str_open": "ani_door_open", "str_close": "ani_door_shut"}],
        "children": [{"name": "Door", "components": [{"type": "ClipPlayer", "clips": ["ani_door_open"]}]}]}]})";
    try {
        g.content.check_scene_text("content/scenes/x.json", text);
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "content/scenes/x.json: /objects/0/components/0/str_close: \"ani_door_shut\" is not one of the "
            "clips of the door's clip player \"S/Door\"");
    }
}

TEST(WavesInLevels, AnEndlessLevelWithoutATemplateIsAContentError) {
    GameWorld g;
    const char* head =
        R"({"number": 70, "name": "x", "objects": [{"name": "Level", "components": [{"type": "MGR_Level", "endless": true, )";
    const char* tail = R"(}], "children": [{"name": "W", "components": [{"type": "SpawnGroup"}]}]}]})";
    struct Case {
        const char* fields;
        const char* error;
    };
    const Case cases[] = {
        {R"("waves": [])",
         "content/scenes/x.json: /objects/0/components/0/waves: endless is set, so waves must hold at least "
         "one wave"},
        {R"("waves": ["Level/W"])",
         "content/scenes/x.json: /objects/0/components/0/waves: endless is set, so the first wave must hold "
         "at "
         "least one template (the endless draws pick from it)"},
    };
    for (const Case& c : cases) {
        try {
            g.content.check_scene_text("content/scenes/x.json", std::string(head) + c.fields + tail);
            ADD_FAILURE() << "accepted: " << c.fields;
        } catch (const ContentError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

}  // namespace
}  // namespace vezu
