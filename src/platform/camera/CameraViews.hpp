#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class CameraView;

// The camera system: the main camera (the object tagged "MainCamera") shows the view of the view
// object switched on most recently; when that one is switched off, the one switched on before it
// that is still on takes over. With no view on, the main camera stays where its own behaviours put
// it. It also holds the screen size, which the canvas and the main camera's aspect ratio follow:
// headless it is a setting (the runner's --width and --height), later the window's.
class CameraViews : public System {
public:
    static constexpr int kDefaultWidth = 1920;
    static constexpr int kDefaultHeight = 1080;

    explicit CameraViews(World& world) : world_(world) {}

    // Sizes below 1 pixel are refused with a log line; the old size stays.
    bool set_screen_size(int width, int height);
    glm::ivec2 screen_size() const { return {width_, height_}; }
    // Width divided by height.
    float aspect() const { return static_cast<float>(width_) / static_cast<float>(height_); }
    // The world's screen size: the service's, or the default when the world has none.
    static glm::ivec2 screen_size_of(const World& world);

    // The view the main camera shows now, or nullptr.
    CameraView* current() const;
    // Puts the main camera at the current view's world position and rotation. Runs when a view is
    // switched on or off and every frame once the after-frame calls are done (a view may move,
    // and follow rigs move their views after the frame).
    void apply();

    void on_present() override { apply(); }

private:
    friend class CameraView;
    void switched_on(CameraView& view);
    void switched_off(CameraView& view);

    World& world_;
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    // Oldest first: the back is the most recently switched on.
    std::vector<Ref<CameraView>> views_;
};

}  // namespace vezu
