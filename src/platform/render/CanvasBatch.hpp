#pragma once

#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/FontAtlas.hpp"
#include "platform/render/ShellBox.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

class CanvasSystem;
class SceneGather;
class SceneObject;

// One corner of a canvas quad: 16 floats, the layout of the canvas vertex buffer.
struct CanvasVertex {
    float position[3];  // screen pixels (z 0), or world units for a canvas in the world
    float uv[2];        // atlas texel for text
    float colour[4];    // display colour (sRGB) and opacity
    float box[4];       // from the quad's centre, and its half size, in the quad's own units
    float shape[3];     // corner radius, ring thickness, kind (0 rounded box, 1 text, 2 flat)
};

// The canvases as triangles, in drawing order: every screen canvas by sort order, each tree depth
// first (a child above its parent, a later sibling above an earlier one), and every canvas in the
// world far to near. Rounded corners, rings and discs are drawn exactly by the fragment shader
// from `box` and `shape`, so the whole interface is two draws whatever it holds.
class CanvasBatch {
public:
    void build(const SceneGather& scene, const CanvasSystem* canvas_system, const FontAtlas* font, int width,
               int height);

    // A line of text across the middle of the screen, in the canvas's own font, on a dark band
    // over everything built so far (the pause's "Paused").
    void banner(const std::string& text, int width, int height);
    // The whole screen dark under a few lines of text across its middle, wrapped to its width
    // (the notice of a screen taller than wide).
    void cover(const std::string& text, int width, int height);

    // The player's pages over everything built so far.
    void shell(const std::vector<ShellBox>& boxes, int width, int height);

    // Texts on the screen's canvases are drawn this much larger (the player's text size); the
    // layout of everything else stays.
    float text_scale = 1.0f;

    std::vector<CanvasVertex> screen;
    std::vector<CanvasVertex> world;

private:
    struct Target {
        std::vector<CanvasVertex>* out;
        glm::mat4 to_world{1.0f};
        bool in_world = false;
    };

    void visit(const SceneObject& o, const ScreenRect& rect, float scale, float opacity, bool root);
    // `text` laid out in `rect` by the font, as glyph quads; the font must be there.
    void write(const std::string& text, const ScreenRect& rect, float size, TextAlign align,
               TextVerticalAlign vertical_align, bool wrap, const glm::vec4& colour);
    void box(const ScreenRect& r, const glm::vec3& colour, float opacity, float radius, float ring);
    void quad(const ScreenRect& r, const glm::vec2& uv0, const glm::vec2& uv1, const glm::vec4& colour,
              const glm::vec3& shape);

    Target target_{};
    const CanvasSystem* canvas_system_ = nullptr;
    const FontAtlas* font_ = nullptr;
    std::vector<GlyphQuad> glyphs_;
};

}  // namespace vezu
