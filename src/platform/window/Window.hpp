#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/window/WindowSize.hpp"

namespace vezu {

struct WindowSettings {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string title = "Vezu";
};

// The game's window: SDL2 with an OpenGL 3.3 core context through libepoxy, vsync where the
// driver offers it. Anything that keeps it from opening is one line in `error`, and the caller
// plays on without a window.
class Window {
public:
    static std::unique_ptr<Window> open(const WindowSettings& settings, std::string& error);
    // Whether an OpenGL context is current on this thread (the renderer asks before calling GL).
    static bool context_current();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes every waiting event; each goes to `handle`. False once the window was closed.
    bool poll(const std::function<void(const SDL_Event&)>& handle);
    bool closed() const { return closed_; }
    // Both sizes now; empty while minimized or resized to nothing.
    WindowSize size() const;
    bool minimized() const;
    // The display's drawable pixels per inch, 0 when it does not say (the browser: the page's
    // pixel ratio times 96 per CSS inch).
    float pixels_per_inch() const;
    // The edges of the drawable that a notch or a system bar covers, in its pixels: left, top,
    // right, bottom. A desktop window has none; the browser reads the page's safe-area insets.
    std::array<float, 4> safe_insets() const;

    // Makes the context current for drawing; false, with one line said once, when it is lost.
    bool begin_frame();
    void present();
    // The first OpenGL error since the last call (0 for none); the others are let go.
    unsigned take_gl_error();
    // The window opens hidden and shows once the first frame is ready, so a player (or a test
    // driving it) never sees, nor presses into, a window whose game has not started.
    void show();

    // The bound framebuffer's pixels, top row first, RGB.
    std::vector<std::uint8_t> read_pixels(int width, int height) const;
    const std::string& gl_renderer() const { return renderer_; }
    // For what draws into the window besides the renderer (the developer panel).
    SDL_Window* sdl_window() const { return window_; }
    SDL_GLContext gl_context() const { return context_; }
    bool vsync() const { return vsync_; }

private:
    Window() = default;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool closed_ = false;
    bool shown_ = false;
    bool vsync_ = false;
    bool lost_ = false;
    bool reset_status_ = false;
    std::string renderer_;
};

}  // namespace vezu
