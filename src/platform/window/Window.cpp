#include "platform/window/Window.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The browser's WebGL2 is OpenGL ES 3.0, through emscripten's own header; the desktop's is 3.3
// core through libepoxy.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#else
#include <epoxy/gl.h>
#endif

#include "platform/core/Assert.hpp"

namespace vezu {

namespace {

#ifdef __EMSCRIPTEN__
constexpr bool kEs = true;
#else
constexpr bool kEs = false;
#endif

std::string sdl_error() {
    const char* e = SDL_GetError();
    return e != nullptr && *e != '\0' ? e : "no reason given";
}

// What the window took of SDL; SDL as a whole goes (its D-Bus connection too) once nothing else,
// such as the audio device, still uses it.
void release_sdl() {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

bool Window::context_current() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

std::unique_ptr<Window> Window::open(const WindowSettings& settings, std::string& error) {
    // One source per press: touches come as finger events only, the mouse as mouse events only.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A display that cannot be opened must not end in an invisible offscreen window: unless the
    // driver is named, only the desktop's own drivers are tried.
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (!kEs && (named == nullptr || *named == '\0')) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland != nullptr && *wayland != '\0' ? "wayland,x11" : "x11");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = "no display could be opened (" + sdl_error() + ")";
        release_sdl();
        return nullptr;
    }
    // Controllers are a bonus: a machine without them still plays.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    std::unique_ptr<Window> w(new Window());
    // The browser's WebGL2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kEs ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        kEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    int width = settings.width;
    int height = settings.height;
#ifdef __EMSCRIPTEN__
    // The page is the window: the canvas fills it, and SDL follows its resizes from here on.
    width = EM_ASM_INT({ return window.innerWidth; });
    height = EM_ASM_INT({ return window.innerHeight; });
#endif
    // A screen smaller than the asked window: fit it, and say so once.
    SDL_Rect usable;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!settings.fullscreen && driver != "offscreen" && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
        usable.w > 0 && usable.h > 0 && (width > usable.w || height > usable.h)) {
        const int fit_w = std::min(width, usable.w);
        const int fit_h = std::min(height, usable.h);
        std::fprintf(stderr,
                     "vezu: window: the screen has room for %dx%d; the window is %dx%d instead of %dx%d\n",
                     usable.w, usable.h, fit_w, fit_h, width, height);
        width = fit_w;
        height = fit_h;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, flags);
    if (w->window_ == nullptr) {
        error = "no window could be opened (" + sdl_error() + ")";
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_ == nullptr) {
        error = "no OpenGL 3.3 core context (" + sdl_error() + ")";
        return nullptr;
    }
#ifndef __EMSCRIPTEN__
    if (epoxy_gl_version() < 33) {
        error = "the OpenGL context is version " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10) + ", below the 3.3 the game needs";
        return nullptr;
    }
    // Where the driver can tell, a reset context is noticed before anything is drawn with it.
    w->reset_status_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness");
#endif
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    w->renderer_ = renderer != nullptr ? renderer : "unknown";
    // Adaptive vsync first, then plain; without either the runner's own pacing holds the rate.
    w->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    return w;
}

Window::~Window() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    release_sdl();
}

bool Window::poll(const std::function<void(const SDL_Event&)>& handle) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                                   e.window.windowID == SDL_GetWindowID(window_)))
            closed_ = true;
        handle(e);
    }
    return !closed_;
}

bool Window::minimized() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

WindowSize Window::size() const {
    WindowSize s;
    if (minimized()) return s;
    SDL_GetWindowSize(window_, &s.window.x, &s.window.y);
    SDL_GL_GetDrawableSize(window_, &s.pixels.x, &s.pixels.y);
    return s;
}

float Window::pixels_per_inch() const {
#ifdef __EMSCRIPTEN__
    const double ppi = EM_ASM_DOUBLE({
        var f = globalThis['vezuScreenShape'];
        return f ? f()[0] : 0;
    });
    return ppi > 0.0 ? static_cast<float>(ppi) : 0.0f;
#else
    const int display = SDL_GetWindowDisplayIndex(window_);
    float diagonal = 0.0f;
    if (display < 0 || SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0 || !(diagonal > 0.0f))
        return 0.0f;
    // SDL counts the display's points; a high-density drawable has more pixels than points.
    const WindowSize s = size();
    const float ratio =
        s.window.x > 0 ? static_cast<float>(s.pixels.x) / static_cast<float>(s.window.x) : 1.0f;
    return diagonal * ratio;
#endif
}

std::array<float, 4> Window::safe_insets() const {
#ifdef __EMSCRIPTEN__
    // The page measures once; each edge is then read from what it measured.
    EM_ASM({
        var f = globalThis['vezuScreenShape'];
        Module['vezuShapeNow'] = f ? f() : new Array(5).fill(0);
    });
    return {static_cast<float>(EM_ASM_DOUBLE({ return Module['vezuShapeNow'][1]; })),
            static_cast<float>(EM_ASM_DOUBLE({ return Module['vezuShapeNow'][2]; })),
            static_cast<float>(EM_ASM_DOUBLE({ return Module['vezuShapeNow'][3]; })),
            static_cast<float>(EM_ASM_DOUBLE({ return Module['vezuShapeNow'][4]; }))};
#else
    return {};
#endif
}

bool Window::begin_frame() {
    if (lost_) return false;
    std::string why;
    if (SDL_GL_MakeCurrent(window_, context_) != 0) why = sdl_error();
#ifdef __EMSCRIPTEN__
    else if (emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context()))
        why = "the browser took it back";
#else
    else if (reset_status_ && glGetGraphicsResetStatus() != GL_NO_ERROR)
        why = "the driver reset it";
#endif
    if (why.empty()) return true;
    // Said once; from here on the game plays without a picture until the window is closed.
    std::fprintf(stderr,
                 "vezu: window: the OpenGL context is lost (%s); the game goes on without a picture\n",
                 why.c_str());
    lost_ = true;
    return false;
}

void Window::present() {
    VEZU_ASSERT(SDL_GL_GetCurrentContext() == context_,
                "a picture is presented from the window's own context");
    SDL_GL_SwapWindow(window_);
}

void Window::show() {
    if (shown_) return;
    SDL_ShowWindow(window_);
    shown_ = true;
}

std::vector<std::uint8_t> Window::read_pixels(int width, int height) const {
    VEZU_ASSERT(SDL_GL_GetCurrentContext() == context_, "pixels are read from the window's own context");
    std::vector<std::uint8_t> rgb;
    if (width <= 0 || height <= 0) return rgb;
    const std::size_t w = static_cast<std::size_t>(width);
    // RGBA, the one format ES 3.0 promises to read back; the alpha is dropped below.
    std::vector<std::uint8_t> flipped(w * 4 * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    // OpenGL's rows go bottom up; a picture file's top down.
    rgb.resize(w * 3 * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = flipped.data() + static_cast<std::size_t>(height - 1 - y) * w * 4;
        std::uint8_t* to = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (std::size_t x = 0; x < w; ++x)
            std::copy_n(from + x * 4, 3, to + x * 3);
    }
    return rgb;
}

unsigned Window::take_gl_error() {
    const GLenum first = glGetError();
    if (first != GL_NO_ERROR)
        while (glGetError() != GL_NO_ERROR) {
        }
    return first;
}

}  // namespace vezu
