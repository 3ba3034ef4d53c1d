#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <glm/vec2.hpp>

#include "platform/content/ScriptStep.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"
#include "platform/window/InputMap.hpp"
#include "platform/window/WindowSize.hpp"

namespace vezu {

class ComponentRegistry;

// Translates the window's events into the game's input. Events are taken between frames and held;
// the frame's input stage applies them in the order they came, so what the game sees is per frame,
// exactly like the runner's scripted input:
// - fingers and the mouse (one finger) go through the canvas's pointer dispatch;
// - keys reach the input's key state; W/A/S/D and the arrows, and the controller's left stick,
//   write the two axes the on-screen stick writes (the stick wins while it is held);
// - mapped keys and controller buttons press on-screen buttons at their centre, as a tap would.
// It also hands the canvas the window's pixel size, which the trace never depends on.
class WindowInput : public System {
public:
    // Pointer ids: the mouse, fingers from kFirstFinger, and one per action tap from kFirstTap.
    static constexpr int kMousePointer = 0;
    static constexpr int kFirstFinger = 1;
    static constexpr int kFirstTap = 1000;

    WindowInput(World& world, const ComponentRegistry& registry, InputMap map)
        : world_(world), registry_(registry), map_(std::move(map)) {}

    // One window event, with the window's size when it came.
    void handle(const SDL_Event& event, const WindowSize& size);
    // The window's pixel size, taken at the next input stage (nothing while it is empty).
    void set_size(const WindowSize& size) { size_ = size; }
    // Every held key, finger and stick let go, as when the window loses focus.
    void release_all();
    // Before SDL shuts down.
    void close_controllers();

    void on_input() override;

    // What the player did, handed to `recorder` as runner script steps as the input stage applies
    // them (keys, clicks on buttons, the axes as the stick, keys and pad left them each frame,
    // operation calls), stamped with the game time of the frame that took them, so that a replay
    // of them runs them in the same frames. Keeping them is the recorder's business.
    using Recorder = std::function<void(nlohmann::ordered_json step)>;
    void set_recorder(Recorder recorder) { recorder_ = std::move(recorder); }

    // Key names the window gives the game ("" for keys it does not pass on).
    static std::string key_name(SDL_Keycode key);
    // What the map does with a key, a controller button.
    const InputMap& map() const { return map_; }

    // A step taken outside the game's input (the player's pages), recorded at the next input
    // stage, stamped with that frame's time, before what that stage applies.
    void record_later(ScriptStep step);
    // A short shake of every connected game controller that can.
    void rumble(float strength, int ms);

    // Window and finger coordinates to the canvas's pixels from the bottom left.
    glm::vec2 to_pixels(float x, float y, const WindowSize& size) const;
    glm::vec2 finger_to_pixels(float x, float y, const WindowSize& size) const;

private:
    struct Pending {
        enum class Kind { pointer_down, pointer_move, pointer_up, key, action };
        Kind kind = Kind::key;
        glm::vec2 position{0.0f};
        int pointer = 0;
        std::string name;  // key
        bool down = false;
        const InputMap::Action* action = nullptr;

        static Pending touch(Kind kind, glm::vec2 position, int id) {
            Pending p;
            p.kind = kind;
            p.position = position;
            p.pointer = id;
            return p;
        }
        static Pending key(std::string name, bool down) {
            Pending p;
            p.name = std::move(name);
            p.down = down;
            return p;
        }
        static Pending act(const InputMap::Action* action) {
            Pending p;
            p.kind = Kind::action;
            p.action = action;
            return p;
        }
    };

    int finger_pointer(SDL_FingerID id, bool pressing);
    void key_event(const SDL_KeyboardEvent& e);
    void controller_added(int device_index);
    void controller_removed(SDL_JoystickID id);
    void press_action(const InputMap::Action& action, int pointer);
    bool call_operation(const InputMap::Call& call);
    void write_axes();
    bool stick_held() const;
    void record(ScriptStep step);
    // Whether a release here would click the button pressed by the same pointer.
    SceneObject* clicked_button(const glm::vec2& position, int pointer) const;

    World& world_;
    const ComponentRegistry& registry_;
    InputMap map_;
    WindowSize size_;
    std::vector<Pending> pending_;
    std::set<std::string> held_keys_;  // every key name held, the axis keys among them
    bool mouse_down_ = false;
    glm::vec2 mouse_at_{0.0f};
    std::map<SDL_FingerID, int> fingers_;
    std::map<int, glm::vec2> finger_at_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    std::map<SDL_JoystickID, glm::vec2> sticks_;  // raw, -1..1, y up
    int next_tap_ = 0;
    glm::vec2 written_{0.0f};
    // A call is made once per scene: a second Escape during the load it asked for asks nothing.
    int scene_seen_ = -1;
    bool called_in_scene_ = false;
    Recorder recorder_;
    std::vector<ScriptStep> later_;
    std::map<int, Ref<SceneObject>> pressed_;  // for the recording: what each pointer pressed
};

}  // namespace vezu
