#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

class Physics;

// Moves its object as an upright capsule by a displacement: slides along walls, climbs steps up
// to `step_offset`, stands on floors no steeper than `slope_limit`, and never passes through a
// solid volume, however far it moves in one call (the motion is swept, not sampled). Gravity is
// the caller's: pass the fall in the displacement. The capsule itself is not a volume; the object
// carries a solid TriggerVolume for others to meet, which the mover skips, as it skips every
// volume on its object and below it.
class CharacterMover : public Component {
    VEZU_COMPONENT(CharacterMover)
public:
    float radius = 0.5f;
    float height = 2.0f;        // end to end, at least 2 x radius
    glm::vec3 center{0.0f};     // of the capsule, in the object's own axes
    float step_offset = 0.3f;   // highest ledge climbed while walking on the ground
    float slope_limit = 45.0f;  // degrees; steeper surfaces are walls

    // Moves by `displacement` (world units) at once.
    void move(const glm::vec3& displacement);
    // Whether the last move ended standing on a floor.
    bool is_grounded() const { return grounded_; }
    // The distance actually travelled by the last move.
    const glm::vec3& last_motion() const { return last_motion_; }

    static void describe(Schema<CharacterMover>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;
    // A problem with the capsule's figures, or "" when they are usable.
    std::string shape_problem() const;

    // Distance kept between the capsule and what it touches.
    static constexpr float kSkin = 0.01f;

private:
    glm::vec3 slide(Physics& physics, glm::vec3 pos, const glm::vec3& motion, std::uint32_t mask);
    bool walkable(const glm::vec3& normal) const;
    bool stands_on(Physics& physics, const glm::vec3& centre, const glm::vec3& point, const glm::vec3& normal,
                   float highest_edge, std::uint32_t mask);
    void report_once(const std::string& text);

    bool grounded_ = false;
    glm::vec3 last_motion_{0.0f};
    std::string reported_;
};

}  // namespace vezu
