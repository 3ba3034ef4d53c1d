#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "enemy/RangeLab.hpp"
#include "platform/scene/Place.hpp"
#include "support/GameWorld.hpp"

namespace vezu {
namespace {

using test::RangeLab;

// Where each shot of a run of frames went and when the muzzle went off, counted from the call.
struct BurstLog {
    std::vector<long long> shots;
    bool muzzle_lit_by_shots = false;
    long long muzzle_off = -1;
    std::size_t shot_cues = 0;
};

BurstLog fire_and_watch(RangeLab& lab, int rounds, float rate, int frames) {
    ITM_Ranged& gun = lab.gun({0, 1, 0}, "sfx_swing_light");
    SceneObject& muzzle = *gun.object().find_child("Muzzle");
    lab.world.step();
    const long long from = lab.world.clock().frame();
    lab.world.trace().clear_captured();
    // Between frames, that is late in frame `from`, as the enemy's shot sequence calls it.
    gun.Fire({0, 0, 20}, rounds, rate, 10, 0.0f);
    BurstLog log;
    log.muzzle_lit_by_shots = muzzle.active_self();
    // A muzzle effect left on by something else still goes off when the burst closes.
    if (!log.muzzle_lit_by_shots) muzzle.set_active(true);
    for (int n = 0; n < frames && log.muzzle_off < 0; ++n) {
        lab.world.step();
        if (!muzzle.active_self()) log.muzzle_off = lab.world.clock().frame() - from;
    }
    log.shots = lab.frames_of("spawn", from);
    for (const std::string& cue : lab.cues_played())
        if (cue == "sfx_swing_light") ++log.shot_cues;
    return log;
}

TEST(ITM_Ranged, BurstLeavesOneShotPerRateAndTheMuzzleGoesOffASecondAfterTheLast) {
    struct Case {
        double fps;
        int rounds;
        float rate;
        std::vector<long long> shots;  // frames after the call
        long long muzzle_off;
    };
    const Case cases[] = {
        // 0, 0.5 and 1.0 s; the last wait ends at 1.5 s, the muzzle goes off at 2.5 s.
        {50, 3, 0.5f, {0, 25, 50}, 125},
        {60, 3, 0.5f, {0, 30, 60}, 150},
        // A wait of 0 lasts until the next frame: one shot a frame.
        {50, 4, 0.0f, {0, 1, 2, 3}, 54},
        {60, 1, 0.0f, {0}, 61},
        // No shot at all; the closing switch still comes a second later.
        {50, 0, 0.5f, {}, 50},
        {50, -3, 0.5f, {}, 50},
    };
    for (const Case& c : cases) {
        RangeLab lab(c.fps);
        const BurstLog log = fire_and_watch(lab, c.rounds, c.rate, 400);
        const std::string label = std::to_string(c.rounds) + " x " + std::to_string(c.rate) + " s at " +
                                  std::to_string(static_cast<int>(c.fps)) + " fps";
        EXPECT_EQ(log.shots, c.shots) << label;
        EXPECT_EQ(log.muzzle_lit_by_shots, !c.shots.empty()) << label;
        EXPECT_EQ(log.muzzle_off, c.muzzle_off) << label;
        EXPECT_EQ(log.shot_cues, c.shots.size()) << label;
    }
}

TEST(ITM_Ranged, ShotsScatterWithinTheAccuracyAboveTheGivenPointAndRepeatWithTheSeed) {
    const glm::vec3 given{4, 0, 10};
    const glm::vec3 aim = given + glm::vec3{0, 1.5f, 0};
    auto burst = [&](std::uint32_t seed, float accuracy) {
        RangeLab lab(50, seed);
        ITM_Ranged& gun = lab.gun({0, 1, 0});
        gun.Fire(given, 8, 0.0f, 7, accuracy);
        lab.world.run_frames(10);
        std::vector<glm::vec3> targets;
        for (ITM_Projectile* p : lab.shots()) {
            targets.push_back(p->target);
            EXPECT_EQ(p->damg, 7);
            // Each shot turned to its own point.
            const glm::vec3 to_target = p->target - p->object().place().position();
            EXPECT_LT(angle_between(p->object().place().forward(), to_target), 0.1f);
        }
        EXPECT_EQ(targets.size(), 8u);
        return targets;
    };

    for (const glm::vec3& t : burst(1, 0.0f))
        EXPECT_EQ(t, aim);

    const std::vector<glm::vec3> scattered = burst(1, 1.5f);
    bool spread = false;
    for (const glm::vec3& t : scattered) {
        EXPECT_LE(glm::distance(t, aim), 1.5f + 1e-5f);
        spread = spread || t != scattered.front();
    }
    EXPECT_TRUE(spread);
    EXPECT_EQ(burst(1, 1.5f), scattered);
    EXPECT_NE(burst(2, 1.5f), scattered);
}

TEST(ITM_Ranged, ALaterFireChangesWhatARunningBurstFiresNext) {
    RangeLab lab;
    ITM_Ranged& gun = lab.gun({0, 1, 0});
    lab.world.step();
    const long long from = lab.world.clock().frame();
    gun.Fire({0, 0, 10}, 3, 0.5f, 5, 0.0f);
    lab.world.run_frames(10);
    gun.Fire({10, 0, 0}, 3, 0.5f, 9, 0.0f);
    lab.world.run_frames(80);

    // Both bursts run side by side; from the second call on, both fire its point and damage.
    EXPECT_EQ(lab.frames_of("spawn", from), (std::vector<long long>{0, 10, 25, 35, 50, 60}));
    const std::vector<ITM_Projectile*> shots = lab.shots();
    ASSERT_EQ(shots.size(), 6u);
    EXPECT_EQ(shots[0]->target, glm::vec3(0, 1.5f, 10));
    EXPECT_EQ(shots[0]->damg, 5);
    for (std::size_t k = 1; k < shots.size(); ++k) {
        EXPECT_EQ(shots[k]->target, glm::vec3(10, 1.5f, 0)) << k;
        EXPECT_EQ(shots[k]->damg, 9) << k;
    }
}

TEST(ITM_Ranged, AWeaponWithoutATemplateLogsAndStillRunsItsBurst) {
    RangeLab lab;
    ITM_Ranged& gun = lab.gun({0, 1, 0}, "sfx_swing_light");
    gun.obj_projectile.reset();
    gun.Fire({0, 0, 10}, 2, 0.0f, 5, 0.0f);
    gun.Fire({0, 0, 10}, 1, std::nanf(""), 5, 0.0f);
    lab.world.run_frames(5);
    EXPECT_TRUE(lab.shots().empty());
    EXPECT_EQ(lab.cues_played().size(), 2u);
    EXPECT_GE(lab.world.log().lines().size(), 3u);
}

// The shipped template: shots of one burst leave from the same point and must not stop each
// other, and what the heroine looks for is on the root.
TEST(ITM_Ranged, ShippedProjectilesOfOneBurstFlyOnTogether) {
    test::GameWorld game;
    game.start(0);
    SceneObject& o = game.world.spawn_object("Gun");
    o.place().set_position({200, 1, 0});
    auto& gun = o.add<ITM_Ranged>();
    gun.obj_projectile = game.content.find_template("projectile");
    ASSERT_TRUE(gun.obj_projectile);
    gun.Fire({200, 0, 30}, 4, 0.0f, 12, 0.0f);
    game.world.run_frames(12);

    std::vector<SceneObject*> shots = game.world.find_all_with_tag("Damage_Vezu_Ranged");
    ASSERT_EQ(shots.size(), 4u);
    for (SceneObject* s : shots) {
        ITM_Projectile* p = s->get<ITM_Projectile>();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->is_fired()) << s->path();
        EXPECT_EQ(p->damg, 12);
        EXPECT_GT(s->place().position().z, 1.0f) << "moving along its aim";
    }
}

}  // namespace
}  // namespace vezu
