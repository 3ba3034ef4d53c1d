#pragma once

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vezu::test {

// What the renderer asks before it calls GL: a window's context, made by SDL.
inline bool gl_context_current() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

// An OpenGL 3.3 core context on a hidden SDL window, drawing into an offscreen framebuffer of a
// given size. Without an X display it asks SDL for its offscreen (EGL) driver; when no context
// can be made at all, `why` says so and the test skips.
class GlTestContext {
public:
    GlTestContext(int width, int height) : width_(width), height_(height) {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why = std::string("no video: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("vezu test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            why = std::string("no window: ") + SDL_GetError();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return;
        }
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(2, buffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            why = "the offscreen framebuffer is incomplete";
            return;
        }
        ok = true;
    }

    ~GlTestContext() {
#if defined(__SANITIZE_ADDRESS__)
        // Leaks are judged now, while the GL driver is still loaded: unloading it later leaves
        // what it allocated unreachable, and the end-of-process check would blame us for it.
        // This is the process's one leak check; the one at exit is then skipped.
        __lsan_do_leak_check();
#endif
        if (context_ != nullptr) {
            glDeleteRenderbuffers(2, buffers_);
            glDeleteFramebuffers(1, &fbo_);
            SDL_GL_DeleteContext(context_);
        }
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    }

    // The whole picture, RGBA, rows from the bottom.
    std::vector<std::uint8_t> read() const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
        bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    glm::ivec4 pixel(const std::vector<std::uint8_t>& pixels, int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    int width() const {
        return width_;
    }
    int height() const {
        return height_;
    }

    bool ok = false;
    std::string why;

private:
    int width_;
    int height_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint fbo_ = 0;
    GLuint buffers_[2] = {0, 0};
};

}  // namespace vezu::test
