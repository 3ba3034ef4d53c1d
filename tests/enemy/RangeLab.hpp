#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "enemy/ITM_Projectile.hpp"
#include "enemy/ITM_Ranged.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"
#include "tools/TOL_OffTimer.hpp"

namespace vezu::test {

// What a code-made projectile template is made of. Heavy by default, so that shots stay near
// where they left while a test looks at them.
struct ShotSetup {
    float mass = 50.0f;
    float drag = 0.0f;
    float radius = 0.15f;
    bool special = false;
    std::string sfx_impact;
};

// A small world for the ranged weapon: physics with a projectile layer that does not touch
// itself (as the shipped layer table has it), a weapon with its muzzle effect, and a projectile
// template built in code. 50 frames a second by default, so every frame runs one fixed step.
struct RangeLab {
    static constexpr int kProjectileLayer = 1;

    World world;
    Physics& physics;
    ShotSetup setup;
    TemplateRef shot;

    explicit RangeLab(double fps = 50.0, std::uint32_t seed = 1, ShotSetup s = {})
        : world(config(fps, seed)), physics(world.emplace_service<Physics>(world)), setup(std::move(s)) {
        physics.set_layers({"Default", "Projectile"},
                           [](int a, int b) { return !(a == kProjectileLayer && b == kProjectileLayer); });
        shot = make_shot(setup);
        world.trace().capture(true);
    }

    static WorldConfig config(double fps, std::uint32_t seed) {
        WorldConfig c = quiet_config();
        c.fps = fps;
        c.seed = seed;
        return c;
    }

    static TemplateRef make_shot(const ShotSetup& setup) {
        return std::make_shared<const Template>(
            Template{"shot", [setup](World& w, SceneObject* parent) -> SceneObject& {
                         SceneObject& root = w.create_object("Shot", parent);
                         root.set_tag("Damage_Vezu_Ranged");
                         root.set_layer(kProjectileLayer);
                         auto& projectile = root.add<ITM_Projectile>();
                         auto& body = root.add<PhysicsBody>();
                         body.mass = setup.mass;
                         body.drag = setup.drag;
                         body.use_gravity = false;
                         auto& volume = root.add<TriggerVolume>();
                         volume.shape = VolumeShape::sphere;
                         volume.radius = setup.radius;
                         volume.is_trigger = true;
                         SceneObject& impact = w.create_object("Impact", &root);
                         impact.add<TOL_OffTimer>();
                         projectile.fx_impact = &impact;
                         projectile.coll = &volume;
                         projectile.rb = &body;
                         projectile.special = setup.special;
                         projectile.sfx_impact = setup.sfx_impact;
                         return root;
                     }});
    }

    // A weapon at `at` with a muzzle effect below it, switched on as a designer leaves it.
    ITM_Ranged& gun(glm::vec3 at, const std::string& sfx = "") {
        SceneObject& o = world.create_object("Gun");
        o.place().set_position(at);
        SceneObject& muzzle = world.create_object("Muzzle", &o);
        auto& weapon = o.add<ITM_Ranged>();
        weapon.fx_fire = &muzzle;
        weapon.obj_projectile = shot;
        weapon.sfx_audio = sfx;
        world.awaken(o);
        return weapon;
    }

    // A solid, unmoving box.
    TriggerVolume& wall(const std::string& name, glm::vec3 at, glm::vec3 size) {
        SceneObject& o = world.spawn_object(name);
        o.place().set_position(at);
        auto& v = o.add<TriggerVolume>();
        v.size = size;
        return v;
    }

    // A projectile as the weapon leaves it: created at `at`, aimed at `target`.
    ITM_Projectile& launch(glm::vec3 at, glm::vec3 target) {
        SceneObject* o = world.instantiate(*shot, at, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
        auto& p = *o->get<ITM_Projectile>();
        p.target = target;
        o->place().look_at(target);
        return p;
    }

    std::vector<ITM_Projectile*> shots() const {
        std::vector<ITM_Projectile*> out;
        for (SceneObject* o : world.find_all_with_tag("Damage_Vezu_Ranged"))
            out.push_back(o->get<ITM_Projectile>());
        return out;
    }

    std::vector<TraceFields> events(const std::string& ev) const {
        std::vector<TraceFields> out;
        for (const auto& line : world.trace().captured())
            if (line["ev"] == ev) out.push_back(line);
        return out;
    }
    // Frames of this event, counted from `from`.
    std::vector<long long> frames_of(const std::string& ev, long long from) const {
        std::vector<long long> out;
        for (const auto& e : events(ev))
            out.push_back(e["f"].get<long long>() - from);
        return out;
    }
    std::vector<std::string> cues_played() const {
        std::vector<std::string> out;
        for (const auto& e : events("cue"))
            if (e["op"] == "play") out.push_back(e["cue"].get<std::string>());
        return out;
    }
};

}  // namespace vezu::test
