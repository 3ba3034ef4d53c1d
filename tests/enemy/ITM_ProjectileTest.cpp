#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "enemy/RangeLab.hpp"
#include "platform/scene/Place.hpp"

namespace vezu {
namespace {

using test::RangeLab;
using test::ShotSetup;

// Counts the fixed steps its object's behaviours get, into a count that outlives the object.
class StepCounter : public Behaviour {
    VEZU_COMPONENT(StepCounter)
public:
    explicit StepCounter(int& steps) : steps_(steps) {}

protected:
    void on_fixed_step() override { ++steps_; }

private:
    int& steps_;
};

// Stands in for the heroine's contact handling: reads what a projectile carries, then removes it
// at the end of the frame.
class HeroineStandIn : public Behaviour {
    VEZU_COMPONENT(HeroineStandIn)
public:
    struct Hit {
        int damg;
        bool special;
        long long frame;
    };
    std::vector<Hit> hits;

    void on_trigger_enter(TriggerVolume& other) override {
        SceneObject& o = other.object();
        if (!o.compare_tag("Damage_Vezu_Ranged")) return;
        ITM_Projectile* p = o.get<ITM_Projectile>();
        ASSERT_NE(p, nullptr);
        hits.push_back({p->damg, p->special, world().clock().frame()});
        world().destroy(o);
    }
};

bool faces(const ITM_Projectile& p, const glm::vec3& point, float degrees) {
    const Place& place = p.object().place();
    return angle_between(place.forward(), point - place.position()) < degrees;
}

TEST(ITM_Projectile, TurnsBackToItsTargetOnItsFirstFiveFixedStepsOnly) {
    for (double fps : {50.0, 60.0}) {
        RangeLab lab(fps);
        const glm::vec3 target{0, 0, 10};
        ITM_Projectile& p = lab.launch({0, 0, 0}, target);
        EXPECT_FALSE(p.fx_impact->active_self()) << "the impact effect is off while it flies";
        int turned_back = 0;
        bool turned_after_a_miss = false;
        for (int n = 0; n < 20; ++n) {
            // Knocked off its aim before every frame; only the re-aim window brings it back.
            p.object().place().set_rotation(look_rotation(axes::right));
            lab.world.step();
            const bool back = faces(p, target, 5.0f);
            if (back && turned_back == 5) turned_after_a_miss = true;
            if (back) ++turned_back;
        }
        EXPECT_EQ(turned_back, 5) << fps << " fps";
        EXPECT_FALSE(turned_after_a_miss) << fps << " fps";
        EXPECT_TRUE(p.is_fired());
    }
}

TEST(ITM_Projectile, WithoutContactItEndsOnItsHundredAndSecondFixedStep) {
    for (double fps : {50.0, 60.0}) {
        RangeLab lab(fps);
        ITM_Projectile& p = lab.launch({0, 0, 0}, {0, 0, 100});
        Ref<SceneObject> shot{p.object()};
        int steps = 0;
        p.object().add<StepCounter>(steps);
        float last_z = 0.0f;
        for (int n = 0; n < 400 && shot; ++n) {
            lab.world.step();
            if (!shot) break;
            // Pushed along its aim all the way.
            EXPECT_GE(shot->place().position().z, last_z);
            last_z = shot->place().position().z;
        }
        EXPECT_FALSE(shot);
        EXPECT_EQ(steps, 102) << fps << " fps";
        EXPECT_GT(last_z, 1.0f);
        EXPECT_TRUE(lab.cues_played().empty()) << "running out is not an impact";
    }
}

TEST(ITM_Projectile, AContactStopsItPlaysItsCueOnceAndRemovesIt1_5SecondsLater) {
    ShotSetup setup;
    setup.mass = 25.0f;  // 10 m/s/s under its push
    setup.sfx_impact = "sfx_impact_light";
    RangeLab lab(50, 1, setup);
    lab.wall("Wall", {0, 0, 3}, {4, 4, 1});
    lab.wall("Beyond", {0, 0, 6}, {4, 4, 1});
    ITM_Projectile& p = lab.launch({0, 0, 0}, {0, 0, 20});
    Ref<SceneObject> shot{p.object()};
    lab.world.trace().clear_captured();

    long long contact = -1;
    for (int n = 0; n < 100 && contact < 0; ++n) {
        lab.world.step();
        if (!lab.cues_played().empty()) contact = lab.world.clock().frame();
    }
    ASSERT_GE(contact, 0) << "never met the wall";
    EXPECT_FALSE(p.is_fired());
    EXPECT_FALSE(p.coll->is_enabled());
    const glm::vec3 coasting = p.rb->velocity;
    EXPECT_GT(coasting.z, 0.0f);

    // It coasts on without its push, through the next wall, and never hears another contact.
    lab.world.run_frames(74);
    ASSERT_TRUE(shot) << "still there 1.5 s after the contact, less a frame";
    EXPECT_NEAR(p.rb->velocity.z, coasting.z, 1e-4f);
    EXPECT_GT(shot->place().position().z, 6.5f);
    EXPECT_EQ(lab.cues_played(), std::vector<std::string>{"sfx_impact_light"});
    // Past the 102 fixed steps of a free flight: the contact stopped that countdown.
    EXPECT_GT(lab.world.clock().frame(), 103);

    lab.world.step();
    EXPECT_FALSE(shot);
    EXPECT_EQ(lab.frames_of("destroy", contact), std::vector<long long>{75});
}

TEST(ITM_Projectile, AShotThatStrikesTheHeroineCarriesTheWeaponsDamageAndItsSpecialFlag) {
    for (bool special : {false, true}) {
        ShotSetup setup;
        setup.mass = 1.0f;
        setup.drag = 10.0f;  // about 20 m/s, as shipped
        setup.special = special;
        setup.sfx_impact = "sfx_impact_light";
        RangeLab lab(60, 1, setup);
        SceneObject& vezu = lab.world.create_object("Vezu");
        vezu.set_tag("Player");
        vezu.place().set_position({0, 0, 8});
        auto& body = vezu.add<TriggerVolume>();
        body.shape = VolumeShape::capsule;
        body.radius = 0.4f;
        body.height = 2.0f;
        body.center = {0, 1, 0};
        auto& heroine = vezu.add<HeroineStandIn>();
        lab.world.awaken(vezu);

        ITM_Ranged& gun = lab.gun({0, 1.5f, 0});
        lab.world.step();
        gun.Fire(vezu.place().position(), 1, 0.0f, 17, 0.0f);
        Ref<SceneObject> shot{lab.world.find_with_tag("Damage_Vezu_Ranged")};
        ASSERT_TRUE(shot);
        lab.world.trace().clear_captured();
        for (int n = 0; n < 120 && heroine.hits.empty(); ++n)
            lab.world.step();

        ASSERT_EQ(heroine.hits.size(), 1u) << "special " << special;
        EXPECT_EQ(heroine.hits[0].damg, 17);
        EXPECT_EQ(heroine.hits[0].special, special);
        // Her removal takes the shot at the end of that frame; it still heard the contact itself.
        EXPECT_FALSE(shot);
        EXPECT_EQ(lab.cues_played(), std::vector<std::string>{"sfx_impact_light"});
        EXPECT_EQ(lab.frames_of("cue", heroine.hits[0].frame), std::vector<long long>{0});
        lab.world.run_frames(100);
        EXPECT_EQ(heroine.hits.size(), 1u);
    }
}

}  // namespace
}  // namespace vezu
