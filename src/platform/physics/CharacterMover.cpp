#include "platform/physics/CharacterMover.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/content/Schema.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

constexpr int kMaxSlides = 4;
constexpr float kTiny = 1e-6f;
// How far past an edge the mover looks for the floor it bounds.
constexpr float kLedgeProbe = 0.05f;

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void CharacterMover::describe(Schema<CharacterMover>& s) {
    s.field("radius", &CharacterMover::radius)
        .range(0, 1000)
        .field("height", &CharacterMover::height)
        .range(0, 1000)
        .field("center", &CharacterMover::center)
        .field("step_offset", &CharacterMover::step_offset)
        .range(0, 1000)
        .field("slope_limit", &CharacterMover::slope_limit)
        .range(0, 90);
}

std::string CharacterMover::shape_problem() const {
    if (!std::isfinite(radius) || radius <= 0.0f)
        return fmt::format("the capsule needs a radius above 0, got {}", radius);
    if (!std::isfinite(height) || height < 0.0f)
        return fmt::format("the capsule needs a height of 0 or more, got {}", height);
    if (!finite(center)) return "the capsule's centre must be three numbers";
    if (!std::isfinite(step_offset) || step_offset < 0.0f)
        return fmt::format("step_offset must be 0 or more, got {}", step_offset);
    if (!std::isfinite(slope_limit)) return "slope_limit must be a number";
    return {};
}

void CharacterMover::after_load(LoadContext& ctx, const std::string& pointer) {
    if (!(radius > 0.0f))
        schema_detail::fail(ctx, pointer + "/radius",
                            fmt::format("the capsule needs a radius above 0, got {}", radius));
}

void CharacterMover::report_once(const std::string& text) {
    if (text == reported_) return;
    reported_ = text;
    world().log().line(fmt::format("physics: CharacterMover on \"{}\": {}", object().path(), text));
}

bool CharacterMover::walkable(const glm::vec3& normal) const {
    const float limit = std::clamp(slope_limit, 0.0f, 90.0f);
    return normal.y >= std::cos(glm::radians(limit)) - 1e-4f;
}

bool CharacterMover::stands_on(Physics& physics, const glm::vec3& centre, const glm::vec3& point,
                               const glm::vec3& normal, float highest_edge, std::uint32_t mask) {
    if (walkable(normal)) return true;
    // Met on an edge, the capsule's normal leans over whatever the edge bounds. An edge higher
    // than a step above where the move began is a wall's top, not a stair: hanging on it would
    // let the next step climb it.
    if (point.y > highest_edge) return false;
    // Look straight down just past the edge: the top of a step is floor, a steep slope is not.
    glm::vec3 inward{point.x - centre.x, 0.0f, point.z - centre.z};
    const float l = glm::length(inward);
    if (l < 1e-4f) return false;
    inward *= kLedgeProbe / l;
    glm::vec3 face{0.0f};
    const glm::vec3 probe = point + inward;
    return physics.ray_for_mover(probe + glm::vec3(0.0f, 4.0f * kLedgeProbe, 0.0f),
                                 probe - glm::vec3(0.0f, 2.0f * kLedgeProbe, 0.0f), object(), mask, face) &&
           walkable(face);
}

glm::vec3 CharacterMover::slide(Physics& physics, glm::vec3 pos, const glm::vec3& motion,
                                std::uint32_t mask) {
    glm::vec3 remaining = motion;
    glm::vec3 first_wall{0.0f};
    bool have_wall = false;
    for (int round = 0; round < kMaxSlides; ++round) {
        const float len = glm::length(remaining);
        if (len < kTiny) break;
        const glm::vec3 dir = remaining / len;
        Physics::SweepHit hit;
        if (!physics.sweep_capsule(radius, height, pos, pos + remaining, object(), mask, hit)) {
            pos += remaining;
            break;
        }
        const float travel = std::max(0.0f, hit.fraction * len - kSkin);
        pos += dir * travel;
        glm::vec3 n = hit.normal;
        // Walking never climbs what is too steep to stand on: such a surface acts as an upright
        // wall (and a ceiling met on the way does not push down).
        if (!walkable(n)) {
            n.y = 0.0f;
            const float l = glm::length(n);
            if (l < 1e-4f) break;
            n /= l;
        }
        glm::vec3 rest = dir * (len - travel);
        rest -= n * glm::dot(rest, n);
        // Into the first wall again: follow the crease between the two.
        if (have_wall && glm::dot(rest, first_wall) < 0.0f) {
            glm::vec3 crease = glm::cross(first_wall, n);
            const float cl = glm::length(crease);
            if (cl < 1e-4f) break;
            crease /= cl;
            rest = crease * glm::dot(rest, crease);
        }
        // Never turn back against the motion asked for: that is how corners jitter.
        if (glm::dot(rest, motion) <= 0.0f) break;
        first_wall = n;
        have_wall = true;
        remaining = rest;
    }
    return pos;
}

void CharacterMover::move(const glm::vec3& displacement) {
    if (!alive()) return;
    if (!is_active_and_enabled()) {
        report_once("move while switched off; it stays where it is");
        return;
    }
    if (const std::string problem = shape_problem(); !problem.empty()) {
        report_once(problem + "; it does not move");
        return;
    }
    if (!finite(displacement)) {
        report_once("move by a displacement that is not a number; it does not move");
        return;
    }
    Physics* physics = world().service<Physics>();
    if (physics == nullptr) {
        report_once("this world has no physics; it does not move");
        return;
    }
    Place& place = object().place();
    const glm::vec3 offset = place.rotation() * center;
    const glm::vec3 start = place.position() + offset;
    if (!finite(start)) {
        report_once("its place is not a number; it does not move");
        return;
    }
    const std::uint32_t mask = physics->touch_row(std::clamp(object().layer(), 0, Physics::kMaxLayers - 1));
    const bool was_grounded = grounded_;
    grounded_ = false;

    // Out of anything that moved into us since the last move.
    glm::vec3 pos = physics->depenetrate_capsule(radius, height, start, object(), mask);
    const float highest_edge = pos.y - 0.5f * std::max(height, 2.0f * radius) + step_offset + kSkin;

    const glm::vec3 across{displacement.x, 0.0f, displacement.z};
    const float rise = std::max(displacement.y, 0.0f);
    const float fall = std::max(-displacement.y, 0.0f);
    const float step = was_grounded && glm::length(across) > kTiny ? step_offset : 0.0f;

    // 1. Up: the upward part of the motion, and the step height while walking on the ground.
    float climbed = 0.0f;
    if (rise + step > 0.0f) {
        const float up = rise + step;
        Physics::SweepHit hit;
        climbed =
            physics->sweep_capsule(radius, height, pos, pos + glm::vec3(0.0f, up, 0.0f), object(), mask, hit)
                ? std::max(0.0f, hit.fraction * up - kSkin)
                : up;
        pos.y += climbed;
    }

    // 2. Across, sliding along walls.
    pos = slide(*physics, pos, across, mask);

    // 3. Down: the fall asked for, and back down the step height taken in 1.
    glm::vec3 down{0.0f, -(std::max(0.0f, climbed - rise) + fall), 0.0f};
    for (int round = 0; round < kMaxSlides; ++round) {
        const float len = glm::length(down);
        if (len < kTiny) break;
        const glm::vec3 dir = down / len;
        Physics::SweepHit hit;
        if (!physics->sweep_capsule(radius, height, pos, pos + down, object(), mask, hit)) {
            pos += down;
            break;
        }
        const float travel = std::max(0.0f, hit.fraction * len - kSkin);
        pos += dir * travel;
        if (stands_on(*physics, pos, hit.point, hit.normal, highest_edge, mask)) {
            grounded_ = true;
            break;
        }
        // Too steep to stand on: slide down along it.
        glm::vec3 rest = dir * (len - travel);
        rest -= hit.normal * glm::dot(rest, hit.normal);
        if (rest.y >= 0.0f) break;
        down = rest;
    }
    if (!grounded_) {
        // Standing, though nothing was asked of the fall (or it ended on a ledge within the skin).
        Physics::SweepHit hit;
        if (physics->sweep_capsule(radius, height, pos, pos - glm::vec3(0.0f, 3.0f * kSkin, 0.0f), object(),
                                   mask, hit))
            grounded_ = stands_on(*physics, pos, hit.point, hit.normal, highest_edge, mask);
    }

    last_motion_ = pos - start;
    place.set_position(pos - offset);
    // Others' sweeps and casts in this same step see where we went.
    physics->sync_transforms(object());
}

}  // namespace vezu
