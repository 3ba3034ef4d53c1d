/*
 * Reads a view's blend and focus from content within set ranges, and tells the world's camera
 * system, when there is one, that the view went on or off.
 */
#include "platform/camera/CameraView.hpp"

#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"

namespace vezu {

void CameraView::describe(Schema<CameraView>& s) {
    s.field("blend", &CameraView::blend).range(0, 5).field("focus", &CameraView::focus).range(0, 100);
}

void CameraView::on_enabled() {
    if (CameraViews* views = world().service<CameraViews>()) views->switched_on(*this);
}

void CameraView::on_disabled() {
    if (CameraViews* views = world().service<CameraViews>()) views->switched_off(*this);
}

}  // namespace vezu
