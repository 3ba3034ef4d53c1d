#pragma once

#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class Canvas;
class ComponentRegistry;
class GridLayout;

// Touches to the canvases. Positions are screen pixels from the bottom left, y up.
//
// Hit testing walks every enabled canvas on an active object (in order of sort_order, then of
// creation) and its tree depth first; what comes later lies above, so a child lies above its
// parent and a later sibling above an earlier one. The topmost element under the point that
// catches touches gets the press: an enabled Button, Slider or Joystick, or an enabled PanelGroup
// that blocks input. Switched-off objects, and everything under a group whose blocks_input is
// false, catch nothing. An element that catches a touch but does not take it (a button whose click
// handling is off, or under a non-interactable group) swallows it.
//
// A click is a press and a release over the same button. Its count is the number of clicks on
// that button in quick succession, each less than kClickWindow seconds of real time after the one
// before; a press on anything else starts counting again, a press that ends in no click does not.
//
// pointer_down/move/up and click act at once; queue() holds a window's events for the next input
// stage. The runner calls click from its own input step, which runs first in the input stage, so a
// scripted click acts within that stage, before the frame's fixed steps.
class CanvasSystem : public System {
public:
    static constexpr double kClickWindow = 0.3;
    // The pointer id of scripted clicks, apart from any finger.
    static constexpr int kScriptPointer = -1;

    struct PointerEvent {
        enum class Kind { down, move, up };
        Kind kind = Kind::down;
        glm::vec2 position{0.0f};
        int pointer = 0;
    };

    explicit CanvasSystem(World& world) : world_(world) {}

    // Where buttons find their bound operations: the content library's registry.
    void set_registry(const ComponentRegistry* registry) { registry_ = registry; }
    const ComponentRegistry* registry() const { return registry_; }

    void pointer_down(const glm::vec2& position, int pointer = 0) { press(position, pointer); }
    void pointer_move(const glm::vec2& position, int pointer = 0);
    void pointer_up(const glm::vec2& position, int pointer = 0) { release(position, pointer); }
    void queue(const PointerEvent& event) { queued_.push_back(event); }

    // `count` presses and releases at the element's centre, through the same hit testing. True when
    // the element itself took the touch every time; otherwise a developer log line says what
    // caught it instead, or why nothing did.
    bool click(SceneObject& element, int count);

    // Whether a pointer holds a press on the element that it took (a button drawn pressed).
    bool held(const SceneObject& element) const;

    // The topmost element under the point that catches touches, or nullptr; nothing at all while
    // the turn notice covers the screen.
    SceneObject* pick(const glm::vec2& position) const;
    // The content's turn notice while the screen is taller than wide, else empty: it then covers
    // every canvas and holds every touch (an action game with two thumbs wants a phone on its side).
    const std::string& cover_text() const;
    // Every enabled grid layout on an active object, now.
    void layout();

    void on_input() override;
    void on_animate() override { layout(); }
    void on_scene_unload() override;

private:
    friend class Canvas;
    friend class GridLayout;
    void add_canvas(Canvas& c);
    void remove_canvas(Canvas& c);
    void add_grid(GridLayout& g);
    void remove_grid(GridLayout& g);

    enum class Kind { none, button, slider, joystick, surface };
    struct Press {
        Ref<SceneObject> target;
        Kind kind = Kind::none;
        bool taken = false;  // the element took the press (interactable)
    };

    SceneObject* press(const glm::vec2& position, int pointer);
    // True when the pressed element took the touch through to its release.
    bool release(const glm::vec2& position, int pointer);
    std::string explain(const SceneObject& element, const SceneObject* hit) const;

    World& world_;
    const ComponentRegistry* registry_ = nullptr;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Ref<GridLayout>> grids_;
    std::map<int, Press> presses_;
    std::vector<PointerEvent> queued_;
    // The last click, for the count of the next.
    Ref<SceneObject> last_click_;
    double last_click_time_ = 0.0;
    int last_count_ = 0;
};

}  // namespace vezu
