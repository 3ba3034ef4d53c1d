/*
 * Describes the camera's one content field, with its allowed range, and works out the aspect ratio
 * afresh from the world's screen size.
 */
#include "platform/camera/Camera.hpp"

#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"

namespace vezu {

void Camera::describe(Schema<Camera>& s) {
    s.field("field_of_view", &Camera::field_of_view).range(1, 179);
}

float Camera::aspect() const {
    const glm::ivec2 size = CameraViews::screen_size_of(world());
    return static_cast<float>(size.x) / static_cast<float>(size.y);
}

}  // namespace vezu
