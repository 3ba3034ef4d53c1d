/*
 * Flattens canvas object trees into plain triangle lists, one for the screen and one for the
 * world. build empties both lists, picks the font, and walks each canvas with visit, which hands
 * rectangle, scale and opacity down from parent to child. Boxes and glyphs end in quad, which
 * appends to the list that target_ names, so the order of calls is the drawing order. banner,
 * cover and shell append to the screen list and use the font kept by build, so they must come
 * after it.
 */
#include "platform/render/CanvasBatch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/ext/matrix_transform.hpp>

#include "platform/render/FontAtlas.hpp"
#include "platform/render/SceneGather.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/Text.hpp"
#include "platform/ui/UiFit.hpp"

namespace vezu {

namespace {

// Compares the component's own type name before the static cast, so a component with another name
// gives null, even if its class derives from T.
template <class T>
const T* as(const Component& c) {
    return c.type_name() == T::kTypeName ? static_cast<const T*>(&c) : nullptr;
}

// Content colours are linear, like the 3D view's; the canvas blends in display colours.
// From a table: a frame converts a few colours per element, and pow() showed in profiles.
float to_display(float linear) {
    // Built once, on the first call: 1025 samples of the sRGB curve, so that the 1024 steps
    // between them have a sample at both ends.
    static const auto table = [] {
        std::array<float, 1025> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const float c = static_cast<float>(i) / 1024.0f;
            t[i] = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
        }
        return t;
    }();
    const float at = std::clamp(linear, 0.0f, 1.0f) * 1024.0f;
    // Held to 1023 because the next line reads entry i + 1. For linear 1.0, at is 1024, i is 1023
    // and f is 1, which gives the last entry exactly.
    const auto i = std::min(static_cast<std::size_t>(at), std::size_t{1023});
    const float f = at - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Only the colour goes through the curve; opacity is a blend weight and is merely clamped.
glm::vec4 display(const glm::vec3& linear, float opacity) {
    return {to_display(linear.x), to_display(linear.y), to_display(linear.z),
            std::clamp(opacity, 0.0f, 1.0f)};
}

// These values go into shape[2] of each vertex and must agree with the kinds listed at
// CanvasVertex.
constexpr float kBox = 0.0f;
constexpr float kText = 1.0f;

}  // namespace

void CanvasBatch::build(const SceneGather& scene, const CanvasSystem* canvas_system, const FontAtlas* font,
                        int width, int height) {
    // Emptied before the size check, so a window without area leaves no triangles from the frame
    // before.
    screen.clear();
    world.clear();
    canvas_system_ = canvas_system;
    // A font that is not loaded counts as none: boxes are still drawn and texts are skipped. The
    // pointer is kept after build returns, so the font must outlive the later banner, cover and
    // shell calls.
    font_ = font && font->loaded() ? font : nullptr;
    if (width <= 0 || height <= 0) return;

    // On the screen: the canvas fills the window, scaled by height, as the canvas system lays it out.
    target_ = {&screen, glm::mat4(1.0f), false};
    const ScreenRect window{{0.0f, 0.0f}, {static_cast<float>(width), static_cast<float>(height)}};
    for (const Canvas* c : scene.screen_canvases) {
        // Pixels per canvas unit: a window 1080 high with a design height of 720 gives 1.5. A
        // design height of zero or less falls back to 1 instead of dividing by it.
        const float scale = c->design_height > 0.0f ? static_cast<float>(height) / c->design_height : 1.0f;
        visit(c->object(), window, scale, 1.0f, true);
    }

    // In the world: the design rectangle centred on the object, in canvas units, read from the
    // side the object's forward axis points to (so its x runs along the object's -x).
    if (!scene.camera.found) return;
    for (const WorldCanvas& wc : scene.world_canvases) {
        const Canvas* c = wc.canvas;
        // The scale applies first, in the canvas's plane, then the object's transform. With a
        // world_scale of 0.01, canvas x = 100 lands at -1 on the object's x axis.
        target_ = {&world,
                   wc.world * glm::scale(glm::mat4(1.0f), glm::vec3(-c->world_scale, c->world_scale, 1.0f)),
                   true};
        const glm::vec2 half{c->design_width * 0.5f, c->design_height * 0.5f};
        visit(c->object(), {-half, half}, 1.0f, 1.0f, true);
    }
}

// Appends the element's own parts in a fixed order (image, slider, joystick, text), then its
// children over them. scale and opacity are by value, so changes here reach the children but never
// the siblings.
void CanvasBatch::visit(const SceneObject& o, const ScreenRect& parent_rect, float scale, float opacity,
                        bool root) {
    ScreenRect rect = parent_rect;
    const Image* image = nullptr;
    const Button* button = nullptr;
    const Slider* slider = nullptr;
    const Joystick* joystick = nullptr;
    const Text* text = nullptr;
    float grow = 1.0f;
    for (const auto& c : o.components()) {
        if (!c->alive()) continue;
        // A canvas's own rectangle is the screen, whatever its UiRect says.
        if (const UiRect* r = as<UiRect>(*c)) {
            // Uses the scale as the parent passed it. grow is applied only after the loop, so the
            // order of the components does not change the rectangle.
            if (!root) rect = r->rect_in(parent_rect, scale);
            continue;
        }
        // What lies inside a grown element grows with it: its corners, its label, a stick's knob.
        if (const UiFit* f = as<UiFit>(*c); f && !root && !target_.in_world && f->is_enabled()) {
            grow = f->grow();
            continue;
        }
        // Stands below the UiRect case on purpose: a disabled UiRect still places its element,
        // while the other kinds count only when enabled.
        if (!c->is_enabled()) continue;
        if (const PanelGroup* g = as<PanelGroup>(*c)) opacity *= std::clamp(g->opacity, 0.0f, 1.0f);
        // The first enabled component of each kind is drawn and later ones are ignored, unlike
        // panel groups, whose opacities multiply.
        if (const Image* i = as<Image>(*c); i && !image) image = i;
        if (const Button* b = as<Button>(*c); b && !button) button = b;
        if (const Slider* s = as<Slider>(*c); s && !slider) slider = s;
        if (const Joystick* j = as<Joystick>(*c); j && !joystick) joystick = j;
        if (const Text* t = as<Text>(*c); t && !text) text = t;
    }
    // A hidden group hides everything below it.
    if (!(opacity > 0.001f)) return;
    scale *= grow;

    glm::vec3 tint{1.0f};
    if (button != nullptr) {
        if (!button->takes_clicks()) {
            tint = button->disabled_tint;
            // Changes the running opacity, so a disabled button fades its slider, joystick, text
            // and children too; the tint touches only its own image. Under a group at 0.5, a
            // disabled_opacity of 0.5 leaves 0.25.
            opacity *= std::clamp(button->disabled_opacity, 0.0f, 1.0f);
        } else if (canvas_system_ != nullptr && canvas_system_->held(o)) {
            tint = button->pressed_tint;
        } else {
            tint = button->normal_tint;
        }
    }
    const glm::vec2 size = rect.size();
    if (image != nullptr)
        box(rect, image->colour * tint, image->opacity * opacity, image->corner_radius * scale, 0.0f);
    if (slider != nullptr && size.x > 0.0f && size.y > 0.0f) {
        box(rect, slider->back_colour, slider->back_opacity * opacity, 0.0f, 0.0f);
        ScreenRect fill = rect;
        // The fill keeps the left edge and shortens the right one: a bar from x = 10, 200 wide, at
        // value 0.25 is filled up to x = 60. At value 0 the fill has no width and is left out.
        fill.max.x = rect.min.x + size.x * slider->normalized_value();
        if (fill.max.x > fill.min.x)
            box(fill, slider->fill_colour, slider->fill_opacity * opacity, 0.0f, 0.0f);
    }
    if (joystick != nullptr && size.x > 0.0f && size.y > 0.0f) {
        const glm::vec2 centre = rect.center();
        // Half the shorter side, used both as the half size and the corner radius, which turns the
        // square box into a disc that fits a rectangle of any proportions.
        const float r = 0.5f * std::min(size.x, size.y);
        box({centre - r, centre + r}, joystick->base_colour, joystick->base_opacity * opacity, r,
            std::min(joystick->base_ring * scale, r));
        // knob_size is a diameter, hence the half. The knob's travel comes from the joystick's own
        // radius, not from the rectangle, so the knob may reach past the base.
        const float k = 0.5f * joystick->knob_size * scale;
        const glm::vec2 at = centre + joystick->deflection() * joystick->radius * scale;
        if (k > 0.0f) box({at - k, at + k}, joystick->knob_colour, joystick->knob_opacity * opacity, k, 0.0f);
    }
    if (text != nullptr && font_ != nullptr && !text->text.empty() && text->size > 0.0f) {
        write(text->text, rect, text->size * scale * (target_.in_world ? 1.0f : text_scale), text->align,
              text->vertical_align, text->wrap, display(text->colour, text->opacity * opacity));
    }

    // An inactive or destroyed child takes its whole subtree with it. Children are laid out in
    // this element's rectangle, with its scale after grow.
    for (const SceneObject* child : o.children())
        if (child != nullptr && !child->is_destroyed() && child->active())
            visit(*child, rect, scale, opacity, false);
}

void CanvasBatch::banner(const std::string& text, int width, int height) {
    if (text.empty() || width <= 0 || height <= 0) return;
    target_ = {&screen, glm::mat4(1.0f), false};
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // A tenth of the height, but at least 24 pixels. At 720 high the text is 72 and the band, 1.6
    // times that, runs from 302.4 to 417.6.
    const float size = std::max(24.0f, h / 10.0f);
    const ScreenRect band{{0.0f, h * 0.5f - size * 0.8f}, {w, h * 0.5f + size * 0.8f}};
    box(band, glm::vec3(0.0f), 0.75f, 0.0f, 0.0f);
    if (font_ == nullptr) return;
    write(text, band, size, TextAlign::center, TextVerticalAlign::middle, false,
          display(glm::vec3(1.0f), 1.0f));
}

void CanvasBatch::cover(const std::string& text, int width, int height) {
    if (width <= 0 || height <= 0) return;
    target_ = {&screen, glm::mat4(1.0f), false};
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // The panels' dark, opaque: the game behind it cannot be read or touched anyway.
    box({{0.0f, 0.0f}, {w, h}}, glm::vec3(0.005f, 0.009f, 0.014f), 1.0f, 0.0f, 0.0f);
    if (font_ == nullptr || text.empty()) return;
    // Follows the width, since the text wraps to it: 30 pixels at a width of 420, and never under
    // 20.
    const float size = std::max(20.0f, w / 14.0f);
    const ScreenRect band{{w * 0.08f, h * 0.3f}, {w * 0.92f, h * 0.7f}};
    write(text, band, size, TextAlign::center, TextVerticalAlign::middle, true,
          display(glm::vec3(1.0f), 1.0f));
}

void CanvasBatch::shell(const std::vector<ShellBox>& boxes, int width, int height) {
    if (boxes.empty() || width <= 0 || height <= 0) return;
    target_ = {&screen, glm::mat4(1.0f), false};
    const glm::vec4 white = display(glm::vec3(0.85f, 0.88f, 0.9f), 1.0f);
    // Each label follows its own box, so a later box covers earlier labels where they overlap. A
    // box with zero opacity draws nothing, but its label is still written.
    for (const ShellBox& b : boxes) {
        box(b.rect, b.colour, b.opacity, b.radius, 0.0f);
        if (font_ == nullptr || b.text.empty() || !(b.text_size > 0.0f)) continue;
        write(b.text, b.rect, b.text_size * text_scale, TextAlign::center, TextVerticalAlign::middle, false,
              white);
    }
}

void CanvasBatch::write(const std::string& text, const ScreenRect& rect, float size, TextAlign align,
                        TextVerticalAlign vertical_align, bool wrap, const glm::vec4& colour) {
    // A member rather than a local, so its storage is reused from one text to the next.
    glyphs_.clear();
    font_->layout(text, rect, size, align, vertical_align, wrap, glyphs_);
    for (const GlyphQuad& g : glyphs_)
        quad({{g.x0, g.y0}, {g.x1, g.y1}}, {g.u0, g.v0}, {g.u1, g.v1}, colour, {0.0f, 0.0f, kText});
}

void CanvasBatch::box(const ScreenRect& r, const glm::vec3& colour, float opacity, float radius, float ring) {
    const glm::vec2 size = r.size();
    // Written as negated comparisons so that NaN is dropped along with zero and negative values.
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !(opacity > 0.0f)) return;
    // Neither radius nor ring can pass the middle of the box: a 100 by 40 box asked for a radius
    // of 50 gets 20, which makes its short ends half circles.
    const float limit = 0.5f * std::min(size.x, size.y);
    quad(r, {0.0f, 0.0f}, {0.0f, 0.0f}, display(colour, opacity),
         {std::clamp(radius, 0.0f, limit), std::clamp(ring, 0.0f, limit), kBox});
}

void CanvasBatch::quad(const ScreenRect& r, const glm::vec2& uv0, const glm::vec2& uv1,
                       const glm::vec4& colour, const glm::vec3& shape) {
    const glm::vec2 half = r.size() * 0.5f;
    const glm::vec2 corners[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
    const glm::vec2 uvs[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
    // Stays in the quad's own units even for a world canvas, where only the position is
    // transformed, so radius and ring compare directly with these distances.
    const glm::vec2 local[4] = {-half, {half.x, -half.y}, half, {-half.x, half.y}};
    CanvasVertex v[4];
    for (int i = 0; i < 4; ++i) {
        glm::vec3 p{corners[i], 0.0f};
        if (target_.in_world) p = glm::vec3(target_.to_world * glm::vec4(p, 1.0f));
        v[i] = {{p.x, p.y, p.z},
                {uvs[i].x, uvs[i].y},
                {colour.x, colour.y, colour.z, colour.w},
                {local[i].x, local[i].y, half.x, half.y},
                {shape.x, shape.y, shape.z}};
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2, written out as six vertices
    // because the list has no indices.
    target_.out->insert(target_.out->end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
}

}  // namespace vezu
