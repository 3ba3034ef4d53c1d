#include "camera/TOL_VirtualDirections.hpp"

#include <glm/geometric.hpp>

#include "platform/content/Schema.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

// A heading that lies on a boundary belongs to the earlier direction of the test order. The
// angle of a heading set to exactly 45 degrees comes back a few millionths off, so the test
// allows for that rounding.
constexpr float kHalfSector = 45.0f;
constexpr float kRounding = 1e-3f;

bool within_sector(const glm::vec3& f, const glm::vec3& axis) {
    return angle_between(f, axis) <= kHalfSector + kRounding;
}

}  // namespace

void TOL_VirtualDirections::describe(Schema<TOL_VirtualDirections>& s) {
    s.field("vcam_north", &TOL_VirtualDirections::vcam_north)
        .field("vcam_west", &TOL_VirtualDirections::vcam_west)
        .field("vcam_south", &TOL_VirtualDirections::vcam_south)
        .field("vcam_east", &TOL_VirtualDirections::vcam_east);
}

void TOL_VirtualDirections::on_frame() {
    glm::vec3 f = object().place().forward();
    f.y = 0.0f;
    if (glm::dot(f, f) < 1e-12f) {
        // Looking straight up or down has no compass heading: keep the view we have.
        if (!reported_vertical_)
            log().line("TOL_VirtualDirections on " + ref_path(&object()) +
                       ": forward is vertical, no heading; views unchanged");
        reported_vertical_ = true;
        return;
    }
    reported_vertical_ = false;
    f = glm::normalize(f);

    const Ref<SceneObject>* chosen = nullptr;
    if (within_sector(f, axes::forward)) {
        log().line("North");
        chosen = &vcam_north;
    } else if (within_sector(f, axes::right)) {
        log().line("East");
        chosen = &vcam_east;
    } else if (within_sector(f, -axes::forward)) {
        log().line("South");
        chosen = &vcam_south;
    } else {
        log().line("West");
        chosen = &vcam_west;
    }
    // Already showing: leave every view as it is, even another one that is also on.
    if (*chosen && (*chosen)->active_self()) return;
    SwitchTo(*chosen);
}

void TOL_VirtualDirections::SwitchTo(const Ref<SceneObject>& chosen) {
    SetView(vcam_north, "vcam_north", 1, &vcam_north == &chosen);
    SetView(vcam_south, "vcam_south", 2, &vcam_south == &chosen);
    SetView(vcam_east, "vcam_east", 4, &vcam_east == &chosen);
    SetView(vcam_west, "vcam_west", 8, &vcam_west == &chosen);
}

void TOL_VirtualDirections::SetView(const Ref<SceneObject>& view, std::string_view field, int bit, bool on) {
    if (!view) {
        // An unset or destroyed view is skipped; the others still switch.
        if ((reported_missing_views_ & bit) == 0)
            log().line("TOL_VirtualDirections on " + ref_path(&object()) + ": " + std::string(field) +
                       " is unset or destroyed; skipped");
        reported_missing_views_ |= bit;
        return;
    }
    reported_missing_views_ &= ~bit;
    view->set_active(on);
}

}  // namespace vezu
