#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Signal.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

class Physics;
class PhysicsBody;
struct VolumeRecord;

enum class VolumeShape { box = 0, sphere = 1, capsule = 2 };

}  // namespace vezu

VEZU_ENUM(vezu::VolumeShape, {"box", 0}, {"sphere", 1}, {"capsule", 2});

namespace vezu {

// A collision volume of its object: a box, a sphere or an upright capsule around `center` (in the
// object's own axes), scaled by the object's world scale. A solid volume blocks bodies, the
// character mover and line casts; a trigger only senses. When two enabled volumes begin or stop
// overlapping, and at least one is a trigger, the behaviours of both objects get
// on_trigger_enter / on_trigger_exit with the other volume. The volume is on its object's layer.
class TriggerVolume : public Component {
    VEZU_COMPONENT(TriggerVolume)
public:
    VolumeShape shape = VolumeShape::box;
    glm::vec3 size{1.0f};  // box: full extents
    float radius = 0.5f;   // sphere, capsule
    float height = 2.0f;   // capsule: end to end along the object's y axis, at least 2 x radius
    glm::vec3 center{0.0f};
    bool is_trigger = false;

    // Sent after the behaviours of the volume's object have heard of a volume that began to overlap
    // this one. It reaches its subscribers whether or not they are switched off, so an owner
    // elsewhere (a body above a child's volume) or one that has stopped its frame work still hears.
    Signal<TriggerVolume&> entered;

    static void describe(Schema<TriggerVolume>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // In the physics world now (enabled, object active, a physics service present).
    bool is_in_physics() const { return record_ != nullptr; }
    // The dynamic or kinematic body it is part of, if any (a solid volume on a body's object).
    PhysicsBody* attached_body() const;
    // Unique for the run once it has been in a physics world (0 before); orders the events of
    // one pair of objects.
    std::uint64_t serial() const { return serial_; }
    // Whether a world point lies inside the volume as the physics world last placed it.
    bool contains_point(const glm::vec3& world_point) const;
    // A problem with the shape's figures, or "" when they are usable; `field` names the field.
    std::string shape_problem(std::string* field = nullptr) const;

protected:
    void on_enabled() override;
    void on_disabled() override;
    void on_destroyed() override;

private:
    friend class Physics;
    Physics* physics_ = nullptr;
    VolumeRecord* record_ = nullptr;
    std::uint64_t serial_ = 0;
};

}  // namespace vezu
