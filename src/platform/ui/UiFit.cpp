/*
 * Works out how much a canvas element must grow to reach its least size, and which part of its
 * parent it may be anchored in. Layout asks area_in for the rectangle and grow for the factor;
 * grow takes the largest own_need among the members of its group. Elements on a canvas in the
 * world keep their parent's rectangle and have no need of their own. Results are computed afresh
 * on each call from the current screen, density and object tree.
 */
#include "platform/ui/UiFit.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Canvas.hpp"

namespace vezu {

namespace {

constexpr float kMmPerInch = 25.4f;

const UiFit* enabled_fit(const SceneObject& o) {
    const UiFit* fit = o.get<UiFit>();
    return fit != nullptr && fit->alive() && fit->is_enabled() ? fit : nullptr;
}

}  // namespace

void UiFit::describe(Schema<UiFit>& s) {
    s.field("safe_area", &UiFit::safe_area)
        .field("min_mm", &UiFit::min_mm)
        .range(0, 100)
        .field("min_short", &UiFit::min_short)
        .range(0, 1)
        .field("group", &UiFit::group);
}

void UiFit::after_load(LoadContext& ctx, const std::string& pointer) {
    const UiRect* rect = object().get<UiRect>();
    if (rect == nullptr)
        schema_detail::fail(ctx, pointer + "/type", "UiFit needs a UiRect on the same object");
    // A least size is measured on the element's own size, which a stretched one does not have.
    const bool pinned = rect->anchor_min.x == rect->anchor_max.x && rect->anchor_min.y == rect->anchor_max.y;
    if (!pinned && (min_mm > 0.0f || min_short > 0.0f))
        schema_detail::fail(ctx, pointer + (min_mm > 0.0f ? "/min_mm" : "/min_short"),
                            "a least size needs an element pinned at a point (its UiRect's anchor_min equal "
                            "to its anchor_max)");
}

ScreenRect UiFit::area_in(const ScreenRect& parent) const {
    const Canvas* canvas = Canvas::of(object());
    if (!safe_area || canvas == nullptr || canvas->in_world()) return parent;
    const glm::ivec2 screen = CameraViews::screen_size_of(world());
    const CameraViews::Insets in = CameraViews::safe_insets_of(world());
    // Insets larger than the screen leave a safe area of no size in its middle rather than none.
    const float w = static_cast<float>(screen.x);
    const float h = static_cast<float>(screen.y);
    // Capping each inset at half the screen keeps left <= right and bottom <= top, which
    // std::clamp requires. With a width of 1000 and insets of 100 and 50, a parent spanning
    // 0..1000 becomes 100..950, while one spanning 200..400 stays as it is.
    const float left = std::min(in.left, w * 0.5f);
    const float right = std::max(w - in.right, w * 0.5f);
    const float bottom = std::min(in.bottom, h * 0.5f);
    const float top = std::max(h - in.top, h * 0.5f);
    ScreenRect r;
    r.min = {std::clamp(parent.min.x, left, right), std::clamp(parent.min.y, bottom, top)};
    r.max = {std::clamp(parent.max.x, left, right), std::clamp(parent.max.y, bottom, top)};
    return r;
}

float UiFit::own_need() const {
    const UiRect* rect = object().get<UiRect>();
    const Canvas* canvas = Canvas::of(object());
    if (rect == nullptr || canvas == nullptr || canvas->in_world()) return 1.0f;
    const float dpi = CameraViews::dpi_of(world());
    const glm::ivec2 screen = CameraViews::screen_size_of(world());
    float wanted = 0.0f;
    if (dpi > 0.0f)
        wanted = min_mm / kMmPerInch * dpi;
    else
        wanted = min_short * static_cast<float>(std::min(screen.x, screen.y));
    // At 254 dpi, min_mm 10 wants 100 pixels; a 120 by 40 element at canvas scale 2 has a shorter
    // side of 80, so its need is 1.25.
    const float side = std::min(rect->size.x, rect->size.y) * canvas->scale();
    // Written as negated comparisons so that NaN also ends in a factor of 1.
    if (!(wanted > 0.0f) || !(side > 0.0f)) return 1.0f;
    const float need = wanted / side;
    return std::isfinite(need) ? std::max(1.0f, need) : 1.0f;
}

float UiFit::grow() const {
    float need = own_need();
    const Canvas* canvas = Canvas::of(object());
    if (group.empty() || canvas == nullptr) return need;
    std::function<void(const SceneObject&)> gather = [&](const SceneObject& o) {
        if (o.is_destroyed()) return;
        // own_need is asked here, not grow: two members calling each other's grow would recurse
        // without end.
        if (const UiFit* f = enabled_fit(o); f && f != this && f->group == group)
            need = std::max(need, f->own_need());
        for (const SceneObject* c : o.children())
            if (c != nullptr) gather(*c);
    };
    gather(canvas->object());
    return need;
}

float UiFit::grow_of(const SceneObject& o) {
    const UiFit* fit = enabled_fit(o);
    return fit != nullptr ? fit->grow() : 1.0f;
}

float UiFit::scale_inside(const SceneObject& o) {
    float grown = 1.0f;
    for (const SceneObject* at = &o; at != nullptr; at = at->parent()) {
        // The walk stops before the canvas object's own fit is counted. Canvas scale 2 and a
        // button grown by 1.5 give 3 for the button's label.
        if (const Canvas* c = at->get<Canvas>()) return c->scale() * grown;
        grown *= grow_of(*at);
    }
    return 0.0f;
}

}  // namespace vezu
