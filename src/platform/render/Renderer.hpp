#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/ShellBox.hpp"

#include "platform/render/RenderQuality.hpp"

namespace vezu {

class World;

// What the last frame cost the renderer, for the benchmark and the developer panel.
struct RenderStats {
    int draw_calls = 0;
    int triangles = 0;
    int shapes = 0;         // drawn in the view (after culling)
    double build_ms = 0.0;  // reading the world into instance and canvas buffers, before any GL call
};

// Draws the world after a frame: the main camera's 3D view, then every canvas on top. It only
// reads the world; it never writes to it, so a run with a window traces exactly as one without.
// Every call needs the OpenGL 3.3 core context current on the calling thread.
class Renderer {
public:
    // Whether an OpenGL context is current: the window that made it knows. Without one the
    // renderer never calls GL (the loader would end the process), and what it made went with the
    // context.
    using ContextCheck = bool (*)();

    explicit Renderer(ContextCheck has_context);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles shaders and loads the font. False, with one line in `error`, when the context
    // cannot do what the renderer needs.
    bool init(const std::string& font_path, std::string& error);
    // Why texts are not drawn (the font could not be read), or empty. Not a reason to fail init:
    // the game is playable without its texts.
    const std::string& font_note() const;

    // One frame into the bound framebuffer of `width` x `height` pixels. A size of zero draws
    // nothing (a minimized window).
    void draw(const World& world, int width, int height);

    // Whether the editor overlay's spheres and lines are drawn.
    void set_overlay_shown(bool shown) { overlay_shown_ = shown; }
    bool overlay_shown() const { return overlay_shown_; }
    // Whether the physics volumes and the nav mesh are drawn over the game (the inspector's
    // toggles; see DebugGeometry for their colours). Off, they cost nothing.
    void set_physics_shown(bool shown) { physics_shown_ = shown; }
    void set_navmesh_shown(bool shown) { navmesh_shown_ = shown; }
    // All three at once, as the window's tools switch them.
    void set_debug_shown(bool overlay, bool physics, bool navmesh) {
        overlay_shown_ = overlay;
        physics_shown_ = physics;
        navmesh_shown_ = navmesh;
    }

    // A line across the middle of the picture, over the interface, in the game's own font; empty
    // for none (the window's pause shows "Paused").
    void set_banner(std::string text) { banner_ = std::move(text); }

    // The player's pages (pause, options) over the interface, under the banner.
    void set_shell(std::vector<ShellBox> boxes) { shell_ = std::move(boxes); }
    // Texts on the screen drawn this much larger or smaller (the player's text size).
    void set_text_scale(float scale) { text_scale_ = scale; }

    // The picture's quality, from the next frame on; any time, also before init (an options
    // page may change it mid-game). Never changes what the game does.
    void set_quality(RenderQuality quality) { quality_ = quality; }
    RenderQuality quality() const { return quality_; }

    const RenderStats& stats() const { return stats_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
    bool overlay_shown_ = false;
    bool physics_shown_ = false;
    bool navmesh_shown_ = false;
    RenderQuality quality_ = kDefaultRenderQuality;
    std::string banner_;
    std::vector<ShellBox> shell_;
    float text_scale_ = 1.0f;
};

}  // namespace vezu
