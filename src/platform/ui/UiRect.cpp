/*
 * Turns anchors, pivot, position and size into a rectangle in screen pixels. screen_rect_of climbs
 * from an object to the nearest canvas, then descends again, handing each rectangle to rect_in as
 * the parent of the next. The scale travels along and picks up the growth of each object passed.
 * Loading rejects anchors outside 0..1 or in the wrong order.
 */
#include "platform/ui/UiRect.hpp"

#include <vector>

#include "platform/content/Schema.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/UiFit.hpp"

namespace vezu {

void UiRect::describe(Schema<UiRect>& s) {
    s.field("anchor_min", &UiRect::anchor_min)
        .field("anchor_max", &UiRect::anchor_max)
        .field("pivot", &UiRect::pivot)
        .field("position", &UiRect::position)
        .field("size", &UiRect::size);
}

void UiRect::after_load(LoadContext& ctx, const std::string& pointer) {
    for (int k = 0; k < 2; ++k) {
        const char* axis = k == 0 ? "x" : "y";
        if (anchor_min[k] < 0.0f || anchor_min[k] > 1.0f)
            schema_detail::fail(ctx, pointer + "/anchor_min/" + std::to_string(k),
                                std::string("anchor_min.") + axis + " must lie within 0..1");
        if (anchor_max[k] < 0.0f || anchor_max[k] > 1.0f)
            schema_detail::fail(ctx, pointer + "/anchor_max/" + std::to_string(k),
                                std::string("anchor_max.") + axis + " must lie within 0..1");
        if (anchor_min[k] > anchor_max[k])
            schema_detail::fail(ctx, pointer + "/anchor_max/" + std::to_string(k),
                                std::string("anchor_max.") + axis + " must not be below anchor_min." + axis);
    }
}

ScreenRect UiRect::rect_in(const ScreenRect& parent_rect, float canvas_scale) const {
    // A fit beside the rectangle anchors it in the safe part of its parent and grows it.
    ScreenRect parent = parent_rect;
    float scale = canvas_scale;
    // object() is asked for only when attached, since a rectangle may be placed without any
    // object.
    const UiFit* fit = attached() ? object().get<UiFit>() : nullptr;
    if (fit && fit->alive() && fit->is_enabled()) {
        parent = fit->area_in(parent_rect);
        scale *= fit->grow();
    }
    const glm::vec2 psize = parent.size();
    const glm::vec2 amin = parent.min + glm::vec2(anchor_min) * psize;
    const glm::vec2 amax = parent.min + glm::vec2(anchor_max) * psize;
    // Example on one axis: parent 0..1000, both anchors 1, pivot 1, position -20, size 100, scale
    // 2. The anchor area is the point 1000, own is 200, the pivot lands at 960, and the rectangle
    // spans 760..960.
    const glm::vec2 own = (amax - amin) + glm::vec2(size) * scale;
    const glm::vec2 piv(pivot);
    const glm::vec2 pivot_at = amin + (amax - amin) * piv + glm::vec2(position) * scale;
    ScreenRect r;
    r.min = pivot_at - piv * own;
    r.max = r.min + own;
    return r;
}

std::optional<ScreenRect> UiRect::screen_rect_of(const SceneObject& o) {
    // The chain from the object up to the nearest canvas, then down again.
    std::vector<const SceneObject*> chain;
    const Canvas* canvas = nullptr;
    for (const SceneObject* at = &o; at != nullptr; at = at->parent()) {
        if (const Canvas* c = at->get<Canvas>()) {
            canvas = c;
            break;
        }
        chain.push_back(at);
    }
    if (canvas == nullptr) return std::nullopt;
    float scale = canvas->scale();
    ScreenRect rect = canvas->screen_rect();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // rect_in applies the object's own fit itself, so the scale takes that growth only
        // afterwards, for the children; multiplying first would count it twice. An object without
        // a UiRect passes the rectangle on unchanged.
        if (const UiRect* r = (*it)->get<UiRect>()) rect = r->rect_in(rect, scale);
        scale *= UiFit::grow_of(**it);
    }
    return rect;
}

}  // namespace vezu
