#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

class Physics;
struct BodyRecord;

// A rigid body. Its shape is the enabled solid TriggerVolumes on its own object; with none it
// still moves (falls, takes forces) but touches nothing. A dynamic body is moved by the
// simulation and writes its pose back to its object after every physics step; code that sets the
// object's place moves it there (its velocity kept). A kinematic body follows its object's place,
// which code moves, and pushes dynamic bodies out of its way. The fields are read at every
// physics step, so code may change any of them at any time.
class PhysicsBody : public Component {
    VEZU_COMPONENT(PhysicsBody)
public:
    float mass = 1.0f;
    // The share of its velocity a dynamic body loses per second: v *= max(0, 1 - drag x dt).
    float drag = 0.0f;
    bool is_kinematic = false;
    bool use_gravity = true;
    // Keeps the body's rotation as its object has it (characters that must not tip over).
    bool freeze_rotation = false;
    // A continuous force in world axes (newtons), applied at every fixed step while set.
    glm::vec3 force{0.0f};
    // World velocity, units per second: read after a step, write to change it before the next.
    glm::vec3 velocity{0.0f};

    // A force for the next physics step only, on top of `force`.
    void add_force(const glm::vec3& f);
    const glm::vec3& pending_force() const { return pending_force_; }

    static void describe(Schema<PhysicsBody>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    bool is_in_physics() const { return record_ != nullptr; }

protected:
    void on_enabled() override;
    void on_disabled() override;
    void on_destroyed() override;

private:
    friend class Physics;
    Physics* physics_ = nullptr;
    BodyRecord* record_ = nullptr;
    glm::vec3 pending_force_{0.0f};
};

}  // namespace vezu
