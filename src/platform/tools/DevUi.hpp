#pragma once

#include <memory>
#include <string>

#include <SDL.h>

namespace vezu {

class Window;

// Dear ImGui over the game's picture, in the window's OpenGL context. Only the window's front end
// makes one; nullptr, with the reason in `error`, when ImGui cannot start.
class DevUi {
public:
    static std::unique_ptr<DevUi> open(Window& window, std::string& error);
    ~DevUi();
    DevUi(const DevUi&) = delete;
    DevUi& operator=(const DevUi&) = delete;

    // One window event for ImGui; true when ImGui takes it (the game must not see it).
    bool handle(const SDL_Event& event);
    void begin_frame();
    void end_frame();

    // A box at the bottom of the screen (a content error).
    static void error_box(const std::string& title, const std::string& text);

private:
    DevUi() = default;
    bool sdl_ = false;
    bool gl_ = false;
};

}  // namespace vezu
