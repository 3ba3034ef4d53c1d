#include <gtest/gtest.h>

#include "platform/physics/CharacterMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// A floor whose top is at y = 0, and a heroine standing on it: a capsule 2 high on her feet, with
// the solid capsule volume that others meet (which her own mover must not bump into).
struct Arena {
    World world{test::quiet_config()};
    Physics& physics = world.emplace_service<Physics>(world);
    SceneObject& hero = world.spawn_object("Hero");
    CharacterMover& mover = hero.add<CharacterMover>();

    Arena() {
        block("Floor", {0, -0.5f, 0}, {60, 1, 60});
        mover.center = {0, 1, 0};
        auto& body = hero.add<TriggerVolume>();
        body.shape = VolumeShape::capsule;
        body.center = {0, 1, 0};
        physics.on_physics_step();
    }
    SceneObject& block(const std::string& name, glm::vec3 at, glm::vec3 size,
                       glm::vec3 euler = glm::vec3(0.0f)) {
        SceneObject& o = world.spawn_object(name);
        o.place().set_position(at);
        o.place().set_euler_angles(euler);
        o.add<TriggerVolume>().size = size;
        physics.sync_transforms();
        physics.on_physics_step();
        return o;
    }
    glm::vec3 at() const { return hero.place().position(); }
    // Moves by `velocity` for `steps` fixed steps, with a fall of 10 units a second.
    void walk(glm::vec3 velocity, int steps, float gravity = 10.0f) {
        for (int i = 0; i < steps; ++i) {
            mover.move((velocity - glm::vec3(0, gravity, 0)) * 0.02f);
            physics.on_physics_step();
        }
    }
};

TEST(CharacterMover, FallsOntoAFloorAndStandsThere) {
    Arena a;
    a.hero.place().set_position({0, 2, 0});
    a.walk({0, 0, 0}, 30);
    EXPECT_TRUE(a.mover.is_grounded());
    EXPECT_NEAR(a.at().y, 0.0f, 2.5f * CharacterMover::kSkin);
    const float resting = a.at().y;
    a.walk({0, 0, 0}, 50);
    EXPECT_FLOAT_EQ(a.at().y, resting);
    EXPECT_TRUE(a.mover.is_grounded());

    // Off the floor's edge it falls and is not grounded.
    a.hero.place().set_position({40, 0.05f, 0});
    a.walk({0, 0, 0}, 5);
    EXPECT_FALSE(a.mover.is_grounded());
    EXPECT_LT(a.at().y, -0.5f);
}

TEST(CharacterMover, NeverPassesThroughAThinWall) {
    const float speeds[] = {5.0f, 10.0f, 20.0f};
    for (float speed : speeds) {
        SCOPED_TRACE(speed);
        Arena a;
        a.block("Wall", {5, 1.5f, 0}, {0.1f, 3, 10});
        a.walk({speed, 0, 0}, 60);
        EXPECT_LE(a.at().x, 5.0f - 0.05f - 0.5f + 1e-4f);
        EXPECT_GT(a.at().x, 5.0f - 0.05f - 0.5f - 0.05f);
        EXPECT_TRUE(a.mover.is_grounded());
    }
    // Nor in one long jump of a move.
    Arena a;
    a.block("Wall", {5, 1.5f, 0}, {0.1f, 3, 10});
    a.mover.move({50, 0, 0});
    EXPECT_LE(a.at().x, 4.45f + 1e-4f);
}

// Solids in a crowd's own tree (an enemy's body) block her like any other.
TEST(CharacterMover, IsBlockedByASolidOnACrowdLayer) {
    Arena a;
    a.physics.set_layers({"Default", "Enemy"}, [](int x, int y) { return x == 0 || y == 0; });
    a.physics.set_crowd_layers(0b10);
    a.block("Brute", {5, 1.5f, 0}, {0.1f, 3, 10}).set_layer(1);
    a.walk({10, 0, 0}, 60);
    EXPECT_LE(a.at().x, 5.0f - 0.05f - 0.5f + 1e-4f);
    EXPECT_GT(a.at().x, 5.0f - 0.05f - 0.5f - 0.05f);
}

TEST(CharacterMover, SlidesAlongAWallItWalksInto) {
    Arena a;
    a.block("Wall", {2, 1.5f, 0}, {0.2f, 3, 40});
    a.walk({5, 0, 5}, 50);
    EXPECT_LE(a.at().x, 2.0f - 0.1f - 0.5f + 1e-4f);
    // Along the wall it loses only what pressed into it.
    EXPECT_GT(a.at().z, 4.5f);
    EXPECT_LE(a.at().z, 5.0f + 1e-4f);

    // In a corner it stops without shaking.
    a.block("Corner", {0, 1.5f, 8}, {10, 3, 0.2f});
    a.walk({5, 0, 5}, 60);
    const glm::vec3 stuck = a.at();
    a.walk({5, 0, 5}, 10);
    EXPECT_LT(glm::distance(a.at(), stuck), 1e-3f);
    EXPECT_LE(a.at().z, 8.0f - 0.1f - 0.5f + 1e-4f);
}

TEST(CharacterMover, ClimbsStepsUpToItsStepOffset) {
    struct Case {
        float height;
        bool climbs;
    };
    const Case cases[] = {{0.1f, true}, {0.25f, true}, {0.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Arena a;
        a.mover.step_offset = 0.3f;
        a.block("Step", {4, c.height * 0.5f, 0}, {4, c.height, 4});
        a.walk({0, 0, 0}, 5);
        a.walk({4, 0, 0}, 50);
        if (c.climbs) {
            EXPECT_GT(a.at().x, 3.0f);
            EXPECT_NEAR(a.at().y, c.height, 2.5f * CharacterMover::kSkin);
            EXPECT_TRUE(a.mover.is_grounded());
        } else {
            EXPECT_LE(a.at().x, 2.0f - 0.5f + 1e-3f);
            EXPECT_NEAR(a.at().y, 0.0f, 2.5f * CharacterMover::kSkin);
        }
    }
}

// The mover's casts leave out what lies clear of the capsule's reach; a ceiling a few centimetres
// over her head is within it, so it still cuts the lift that would take her up the step.
TEST(CharacterMover, ClimbsAStepOnlyWithHeadroomToRise) {
    struct Case {
        const char* name;
        bool ceiling;
        bool climbs;
    };
    const Case cases[] = {{"open sky", false, true}, {"a ceiling 4 cm over her head", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        a.mover.step_offset = 0.3f;
        a.block("Step", {4, 0.125f, 0}, {4, 0.25f, 4});
        if (c.ceiling) a.block("Ceiling", {-1.05f, 2.55f, 0}, {5.9f, 1, 4});
        a.walk({0, 0, 0}, 5);
        a.walk({4, 0, 0}, 50);
        if (c.climbs) {
            EXPECT_GT(a.at().x, 3.0f);
            EXPECT_NEAR(a.at().y, 0.25f, 2.5f * CharacterMover::kSkin);
        } else {
            // Lifted only into the headroom, she rests against the step's edge, her head under the
            // ceiling.
            EXPECT_LT(a.at().x, 2.0f);
            EXPECT_LE(a.at().y + 2.0f, 2.05f + 1e-3f);
        }
    }
}

// However little she starts inside a solid, the push out still looks, and takes her out.
TEST(CharacterMover, StartingInsideASolidPushesOut) {
    struct Case {
        const char* name;
        glm::vec3 start;
        float wall_face;  // x of a wall's near face, or 0 for none
    };
    const Case cases[] = {
        {"sunk 2 mm into the floor", {0, -0.002f, 0}, 0.0f},
        {"sunk 5 cm into the floor", {0, -0.05f, 0}, 0.0f},
        {"10 cm into a wall", {0, 0.05f, 0}, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        if (c.wall_face != 0.0f) a.block("Wall", {c.wall_face + 0.5f, 1.5f, 0}, {1, 3, 10});
        a.hero.place().set_position(c.start);
        a.mover.move({0, 0, 0});
        EXPECT_GE(a.at().y, -1e-3f);
        if (c.wall_face != 0.0f) {
            EXPECT_LE(a.at().x, c.wall_face - 0.5f + 1e-3f);
            EXPECT_GT(a.at().x, c.wall_face - 0.5f - 0.05f);
        }
    }
}

TEST(CharacterMover, WalksUpGentleSlopesButNotSteepOnes) {
    struct Case {
        float degrees;
        bool climbs;
    };
    const Case cases[] = {{20.0f, true}, {60.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Arena a;
        // A long slab tilted about z, rising toward +x, its surface through (3, 0, 0).
        const float t = glm::radians(c.degrees);
        const glm::vec3 n{-std::sin(t), std::cos(t), 0.0f};
        a.block("Ramp", glm::vec3(3.0f + 10.0f * std::cos(t), 10.0f * std::sin(t), 0) - n * 0.5f, {20, 1, 10},
                {0, 0, c.degrees});
        a.walk({0, 0, 0}, 5);
        a.walk({4, 0, 0}, 120);
        if (c.climbs) {
            EXPECT_GT(a.at().y, 1.0f);
        } else {
            EXPECT_LT(a.at().y, 0.2f);
            EXPECT_LT(a.at().x, 3.0f);
        }
    }
}

TEST(CharacterMover, TriggersDoNotBlockItAndSenseItsVolume) {
    Arena a;
    SceneObject& zone = a.block("Zone", {3, 1.5f, 0}, {2, 2, 2});
    zone.get<TriggerVolume>()->is_trigger = true;
    a.physics.on_physics_step();
    a.walk({5, 0, 0}, 20);
    EXPECT_EQ(a.physics.touching_pair_count(), 1u);  // the zone senses her volume
    a.walk({5, 0, 0}, 40);
    EXPECT_GT(a.at().x, 5.9f);
    EXPECT_EQ(a.physics.touching_pair_count(), 0u);  // walked through and out again
    LineHit hit;
    ASSERT_TRUE(a.physics.line_cast(a.at() + glm::vec3(-3, 1, 0), a.at() + glm::vec3(0, 1, 0), &hit));
    EXPECT_EQ(hit.object, &a.hero);
}

TEST(CharacterMover, ABadCapsuleOrAMissingPhysicsLogsAndStaysPut) {
    Arena a;
    a.mover.radius = 0.0f;
    a.mover.move({1, 0, 0});
    a.mover.move({1, 0, 0});
    EXPECT_EQ(a.at(), glm::vec3(0.0f));
    EXPECT_TRUE(
        a.world.log().contains("CharacterMover on \"Hero\": the capsule needs a radius above 0, got 0"));
    EXPECT_EQ(a.world.log().lines().size(), 1u);

    World bare(test::quiet_config());
    auto& lone = bare.spawn_object("Lone").add<CharacterMover>();
    lone.move({1, 0, 0});
    EXPECT_EQ(lone.object().place().position(), glm::vec3(0.0f));
    EXPECT_TRUE(bare.log().contains("this world has no physics"));
}

}  // namespace
}  // namespace vezu
