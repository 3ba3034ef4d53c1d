#include "platform/camera/CameraViews.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "platform/camera/CameraView.hpp"

namespace vezu {

bool CameraViews::set_screen_size(int width, int height) {
    if (width < 1 || height < 1) {
        world_.log().line(fmt::format("camera views: screen size {}x{} refused; keeping {}x{}", width, height,
                                      width_, height_));
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

glm::ivec2 CameraViews::screen_size_of(const World& world) {
    if (const CameraViews* views = world.service<CameraViews>()) return views->screen_size();
    return {kDefaultWidth, kDefaultHeight};
}

void CameraViews::set_safe_insets(const Insets& insets) {
    const auto edge = [](float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; };
    insets_ = {edge(insets.left), edge(insets.top), edge(insets.right), edge(insets.bottom)};
}

CameraViews::Insets CameraViews::safe_insets_of(const World& world) {
    if (const CameraViews* views = world.service<CameraViews>()) return views->safe_insets();
    return {};
}

float CameraViews::dpi_of(const World& world) {
    if (const CameraViews* views = world.service<CameraViews>()) return views->dpi();
    return 0.0f;
}

CameraView* CameraViews::current() const {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if (CameraView* v = it->get(); v && v->is_active_and_enabled()) return v;
    return nullptr;
}

namespace {

// The heading of a rotation's forward about world up, in radians (0 faces +Z, pi/2 faces +X).
float heading_of(const glm::quat& rotation) {
    const glm::vec3 f = rotation * axes::forward;
    return std::atan2(f.x, f.z);
}

// An angle brought into (-pi, pi]: the short way round.
float short_way(float radians) {
    constexpr float kPi = std::numbers::pi_v<float>;
    radians = std::remainder(radians, 2.0f * kPi);
    return radians <= -kPi ? radians + 2.0f * kPi : radians;
}

}  // namespace

void CameraViews::apply() {
    CameraView* view = current();
    // The camera is left where it is. Not forgotten yet: the heading tool switches the old view
    // off before the new one on for two of its four turns.
    if (view == nullptr) return;
    SceneObject* camera = world_.find_with_tag("MainCamera");
    if (camera == nullptr || camera == &view->object()) return;
    if (view != shown_.get()) {
        const CameraView* before = shown_.get();
        shown_ = Ref<CameraView>(view);
        if (view->blend > 0.0f && before != nullptr && before->blend > 0.0f)
            begin_blend(*camera, *view);
        else
            blend_.to.reset();
    }
    if (blend_.to.get() == view) {
        show_blend(*camera, *view);
        return;
    }
    blend_.to.reset();
    camera->place().set_position(view->object().place().position());
    camera->place().set_rotation(view->object().place().rotation());
    focus_ = view->focus;
}

void CameraViews::on_present() {
    if (current() == nullptr) {
        // A frame ended with no view on: whatever shows next cuts in.
        shown_.reset();
        blend_.to.reset();
        focus_ = 0.0f;
        return;
    }
    if (blend_.to) {
        blend_.elapsed += static_cast<float>(world_.clock().unscaled_delta_time());
        if (blend_.elapsed >= blend_.to->blend) blend_.to.reset();
    }
    apply();
}

// From wherever the camera is now, a view switched on in the middle of a blend included.
void CameraViews::begin_blend(const SceneObject& camera, CameraView& view) {
    blend_ = Blend{};
    blend_.to = Ref<CameraView>(&view);
    SceneObject* frame = view.object().parent();
    blend_.frame = Ref<SceneObject>(frame);
    blend_.position = camera.place().position();
    blend_.rotation = camera.place().rotation();
    if (frame != nullptr) {
        blend_.position = frame->place().inverse_transform_point(blend_.position);
        blend_.rotation = glm::inverse(frame->place().rotation()) * blend_.rotation;
    }
    blend_.focus = focus_;
}

// The camera turns about world up the short way from the old heading to the new one while its tilt
// eases across, and it keeps to the line from its focus point, which glides from the old view's to
// the new one's: between two views of one rig that frame the same spot it swings round that spot.
void CameraViews::show_blend(SceneObject& camera, const CameraView& view) {
    const float t = view.blend > 0.0f ? std::clamp(blend_.elapsed / view.blend, 0.0f, 1.0f) : 1.0f;
    const float e = t * t * (3.0f - 2.0f * t);
    glm::vec3 from_position = blend_.position;
    glm::quat from_rotation = blend_.rotation;
    if (const SceneObject* frame = blend_.frame.get()) {
        from_position = frame->place().transform_point(from_position);
        from_rotation = frame->place().rotation() * from_rotation;
    }
    const glm::vec3 to_position = view.object().place().position();
    const glm::quat to_rotation = view.object().place().rotation();

    const float from_heading = heading_of(from_rotation), to_heading = heading_of(to_rotation);
    const glm::quat from_tilt = glm::angleAxis(-from_heading, axes::up) * from_rotation;
    const glm::quat to_tilt = glm::angleAxis(-to_heading, axes::up) * to_rotation;
    const float heading = from_heading + short_way(to_heading - from_heading) * e;
    const glm::quat rotation =
        glm::normalize(glm::angleAxis(heading, axes::up) * glm::slerp(from_tilt, to_tilt, e));

    const glm::vec3 from_focus = from_position + from_rotation * axes::forward * blend_.focus;
    const glm::vec3 to_focus = to_position + to_rotation * axes::forward * view.focus;
    focus_ = blend_.focus + (view.focus - blend_.focus) * e;
    camera.place().set_position(from_focus + (to_focus - from_focus) * e - rotation * axes::forward * focus_);
    camera.place().set_rotation(rotation);
}

void CameraViews::switched_on(CameraView& view) {
    // Taking the view out first keeps it in the list once, so switching it on again moves it to
    // the back. Empty refs are swept out in the same pass.
    std::erase_if(views_, [&](const Ref<CameraView>& r) { return !r || r.get() == &view; });
    views_.emplace_back(view);
    apply();
}

void CameraViews::switched_off(CameraView& view) {
    std::erase_if(views_, [&](const Ref<CameraView>& r) { return !r || r.get() == &view; });
    apply();
}

}  // namespace vezu
