/*
 * Keeps the switched-on views in order and copies the place of the newest usable one onto the main
 * camera. Switching a view on or off edits the list and then applies the result straight away,
 * while the screen size is kept apart from the views.
 */
#include "platform/camera/CameraViews.hpp"

#include <algorithm>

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

CameraView* CameraViews::current() const {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if (CameraView* v = it->get(); v && v->is_active_and_enabled()) return v;
    return nullptr;
}

void CameraViews::apply() {
    CameraView* view = current();
    if (view == nullptr) return;
    SceneObject* camera = world_.find_with_tag("MainCamera");
    // A view that sits on the camera object itself already has the right place.
    if (camera == nullptr || camera == &view->object()) return;
    camera->place().set_position(view->object().place().position());
    camera->place().set_rotation(view->object().place().rotation());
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
