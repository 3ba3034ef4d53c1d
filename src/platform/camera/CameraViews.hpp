#pragma once

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class CameraView;

// The camera system: the main camera (the object tagged "MainCamera") shows the view of the view
// object switched on most recently; when that one is switched off, the one switched on before it
// that is still on takes over. With no view on, the main camera stays where its own behaviours put
// it. A switch between two views that both have a `blend` is a turn rather than a cut: the camera
// eases from where it was to the new view over the new view's blend time, turning about their
// focus points. The blend is presentation: it moves the main camera only, on the frame's real time,
// so the game it shows plays the same. It also holds the screen size, which the canvas and the main camera's
// aspect ratio follow: headless it is a setting (the runner's --width and --height), later the window's.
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

    // The screen's edges that a notch, rounded corners or a system bar cover, in pixels; the canvas
    // keeps what the player reads and touches inside the rest (the safe area). None on a desktop.
    struct Insets {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        bool operator==(const Insets&) const = default;
    };
    // Negative or non-finite insets count as 0.
    void set_safe_insets(const Insets& insets);
    const Insets& safe_insets() const { return insets_; }
    // The screen's pixels per inch, 0 when the display does not say.
    void set_dpi(float dpi) { dpi_ = dpi > 0.0f && dpi < 1.0e5f ? dpi : 0.0f; }
    float dpi() const { return dpi_; }
    // The world's safe insets and density, none and unknown when the world has no camera views.
    static Insets safe_insets_of(const World& world);
    static float dpi_of(const World& world);

    // The view the main camera shows now, or nullptr.
    CameraView* current() const;
    // Puts the main camera at the current view's world position and rotation, or on its way there
    // while a blend runs. Runs when a view is switched on or off and every frame once the
    // after-frame calls are done (a view may move, and follow rigs move their views after the
    // frame).
    void apply();
    // How far ahead of the main camera, along its forward, what it shows stands: the current
    // view's focus (eased with a blend), 0 with no view. The sound's listener stands there.
    float focus() const { return focus_; }
    // True while the camera is on its way from one view to another.
    bool blending() const { return static_cast<bool>(blend_.to); }

    // A blend runs on in real time, frame by frame.
    void on_present() override;

private:
    friend class CameraView;
    // Where the camera was when a blend began, kept in the frame of the new view's parent so that
    // the blend travels with a rig that moves.
    struct Blend {
        Ref<CameraView> to;
        Ref<SceneObject> frame;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float focus = 0.0f;
        float elapsed = 0.0f;
    };

    void switched_on(CameraView& view);
    void switched_off(CameraView& view);
    void begin_blend(const SceneObject& camera, CameraView& view);
    void show_blend(SceneObject& camera, const CameraView& view);

    World& world_;
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    Insets insets_;
    float dpi_ = 0.0f;
    // Oldest first: the back is the most recently switched on.
    std::vector<Ref<CameraView>> views_;
    // The view the camera showed at the last apply().
    Ref<CameraView> shown_;
    Blend blend_;
    float focus_ = 0.0f;
};

}  // namespace vezu
