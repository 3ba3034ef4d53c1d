/*
 * Collects keyboard, mouse, touch and game controller events between frames, then applies them to
 * the canvas, the input state and the recorder in one step per frame. handle() turns taps, drags,
 * keys and mapped buttons into a queue, while held keys and stick positions are kept as state.
 * on_input() drains that queue in arrival order and then has write_axes() derive the two axes from
 * the held state. Mapped actions become taps on on-screen buttons, or an operation call when no
 * button can be pressed. With a recorder set, what takes effect is also reported as script steps.
 */
#include "platform/window/WindowInput.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/camera/CameraViews.hpp"
#include "platform/content/OperationCall.hpp"
#include "platform/content/Schema.hpp"
#include "platform/content/ScriptStep.hpp"
#include "platform/io/Input.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

namespace {

// Window lines go to standard error only: the developer log is part of the trace, and the window
// never changes the trace.
void say(const std::string& line) {
    std::fprintf(stderr, "vezu: window: %s\n", line.c_str());
}

// Turns rounding residue, and negative zero, into plain 0, because write_axes() compares its
// wanted values exactly with 0 and with the last written ones.
float dead_zoned(float v) {
    return std::abs(v) < 1e-6f ? 0.0f : v;
}

}  // namespace

// The letter and digit ranges rely on SDL giving them consecutive keycodes. The result is what
// held_keys_ stores and what the action map is asked for, so an empty name makes key_event() drop
// the key.
std::string WindowInput::key_name(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('a' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
    switch (key) {
        case SDLK_SPACE:
            return "space";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        case SDLK_ESCAPE:
            return "escape";
        case SDLK_RETURN:
            return "return";
        case SDLK_TAB:
            return "tab";
        case SDLK_BACKSPACE:
            return "backspace";
        case SDLK_AC_BACK:
            return "ac_back";
        default:
            return "";
    }
}

// The added half aims at the middle of a window unit. With a 1280x720 window over 2560x1440 pixels
// both factors are 2, so the top left unit (0, 0) becomes (1, 1439). A window side of zero falls
// back to a factor of 1 instead of dividing by it.
glm::vec2 WindowInput::to_pixels(float x, float y, const WindowSize& size) const {
    // Window coordinates (y down) to the canvas's pixels from the bottom left.
    const float sx =
        size.window.x > 0 ? static_cast<float>(size.pixels.x) / static_cast<float>(size.window.x) : 1.0f;
    const float sy =
        size.window.y > 0 ? static_cast<float>(size.pixels.y) / static_cast<float>(size.window.y) : 1.0f;
    return {(x + 0.5f) * sx, static_cast<float>(size.pixels.y) - (y + 0.5f) * sy};
}

// SDL gives finger positions as fractions of the window, so the window's own size plays no part:
// (0.25, 0.25) on 1280x720 pixels becomes (320, 540).
glm::vec2 WindowInput::finger_to_pixels(float x, float y, const WindowSize& size) const {
    return {x * static_cast<float>(size.pixels.x), (1.0f - y) * static_cast<float>(size.pixels.y)};
}

// Gives a touch the same small id from press to release. A finger that is not known and is not
// pressing gets -1, which handle() ignores; that is what happens to a finger still down after
// release_all() forgot it.
int WindowInput::finger_pointer(SDL_FingerID id, bool pressing) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!pressing) return -1;
    // The lowest free id, so that ids stay small however many touches a session has.
    int p = kFirstFinger;
    // With ids 1 and 3 taken, p stops at 2.
    while (std::any_of(fingers_.begin(), fingers_.end(), [p](const auto& f) { return f.second == p; }))
        ++p;
    fingers_[id] = p;
    return p;
}

void WindowInput::handle(const SDL_Event& e, const WindowSize& size) {
    // Kept for on_input(), which passes the pixel size on to the camera views.
    size_ = size;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // A touch comes as a finger event; its mouse echo is not a second pointer.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // A press while already down, or a release while already up, is dropped. After
            // release_all() has queued a release, the real one therefore does not produce a
            // second.
            if (down == mouse_down_) return;
            mouse_down_ = down;
            mouse_at_ = to_pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y), size);
            pending_.push_back(Pending::touch(down ? Pending::Kind::pointer_down : Pending::Kind::pointer_up,
                                              mouse_at_, kMousePointer));
            return;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) return;
            mouse_at_ = to_pixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), size);
            pending_.push_back(Pending::touch(Pending::Kind::pointer_move, mouse_at_, kMousePointer));
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The mouse's own touch echo: the mouse is already one pointer.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            const int p = finger_pointer(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (p < 0) return;
            const glm::vec2 at = finger_to_pixels(e.tfinger.x, e.tfinger.y, size);
            finger_at_[p] = at;
            const Pending::Kind kind = e.type == SDL_FINGERDOWN ? Pending::Kind::pointer_down
                                       : e.type == SDL_FINGERUP ? Pending::Kind::pointer_up
                                                                : Pending::Kind::pointer_move;
            pending_.push_back(Pending::touch(kind, at, p));
            // The id is free again as soon as the release is queued. A new finger may take it
            // within the same frame, and queue order still puts the old release before the new
            // press.
            if (e.type == SDL_FINGERUP) {
                fingers_.erase(e.tfinger.fingerId);
                finger_at_.erase(p);
            }
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(e.key);
            return;
        case SDL_CONTROLLERDEVICEADDED:
            controller_added(e.cdevice.which);
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            controller_removed(e.cdevice.which);
            return;
        case SDL_CONTROLLERAXISMOTION: {
            auto it = sticks_.find(e.caxis.which);
            if (it == sticks_.end()) return;
            // SDL's axis runs from -32768 to 32767, so the lowest value would come out just below
            // -1 without the clamp.
            const float v = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) it->second.x = v;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) it->second.y = -v;  // SDL's y points down
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN: {
            const char* name =
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
            if (name == nullptr) return;
            if (const InputMap::Action* a = map_.for_button(name)) pending_.push_back(Pending::act(a));
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_all();
            return;
        default:
            return;
    }
}

// Updates held_keys_ at once, but queues the key change and any mapped action for the input stage.
void WindowInput::key_event(const SDL_KeyboardEvent& e) {
    if (e.repeat != 0) return;
    const std::string name = key_name(e.keysym.sym);
    if (name.empty()) return;
    const bool down = e.type == SDL_KEYDOWN;
    // Lets through real changes only: a second press of a held key, or a release of one that
    // release_all() already let go, ends here.
    if (down == held_keys_.contains(name)) return;
    if (down)
        held_keys_.insert(name);
    else
        held_keys_.erase(name);
    // A key the input does not know is still held in held_keys_, where write_axes() can read it,
    // and may still trigger an action. The action is queued after the key change and on the press
    // alone.
    if (Input::is_key_name(name)) pending_.push_back(Pending::key(name, down));
    if (down)
        if (const InputMap::Action* a = map_.for_key(name)) pending_.push_back(Pending::act(a));
}

// SDL's added event carries a device index, while later axis and removal events carry an instance
// id. The maps are keyed by the latter, so it is looked up once the pad is open.
void WindowInput::controller_added(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) {
        say(std::string("a game controller could not be opened: ") + SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (controllers_.contains(id)) {
        SDL_GameControllerClose(pad);  // SDL reopens the same one: keep one handle
        return;
    }
    controllers_[id] = pad;
    sticks_[id] = glm::vec2(0.0f);
    const char* name = SDL_GameControllerName(pad);
    say(std::string("game controller \"") + (name ? name : "unnamed") + "\" connected");
}

// With the stick's entry gone, the next write_axes() no longer counts it, so an axis it held falls
// back to what the keys and other pads ask for.
void WindowInput::controller_removed(SDL_JoystickID id) {
    auto it = controllers_.find(id);
    if (it == controllers_.end()) return;
    SDL_GameControllerClose(it->second);
    controllers_.erase(it);
    // Its stick lets go with it; its buttons only ever tapped.
    sticks_.erase(id);
    say("a game controller was disconnected");
}

void WindowInput::close_controllers() {
    for (auto& [id, pad] : controllers_)
        SDL_GameControllerClose(pad);
    controllers_.clear();
    sticks_.clear();
}

// Queues releases instead of applying them, so the game sees them at the next input stage, after
// whatever was already waiting. Controllers stay open; a stick still tilted reads as centred until
// its next motion event.
void WindowInput::release_all() {
    for (const std::string& name : held_keys_)
        if (Input::is_key_name(name)) pending_.push_back(Pending::key(name, false));
    held_keys_.clear();
    if (mouse_down_) pending_.push_back(Pending::touch(Pending::Kind::pointer_up, mouse_at_, kMousePointer));
    mouse_down_ = false;
    for (const auto& [p, at] : finger_at_)
        pending_.push_back(Pending::touch(Pending::Kind::pointer_up, at, p));
    fingers_.clear();
    finger_at_.clear();
    for (auto& [id, stick] : sticks_)
        stick = glm::vec2(0.0f);
}

void WindowInput::record_later(ScriptStep step) {
    later_.push_back(std::move(step));
}

void WindowInput::rumble(float strength, int ms) {
    // The clamp keeps the product inside 16 bits: 0.5 gives 32767 and anything from 1 up gives
    // 65535. The call's result is ignored, so a pad that cannot shake is passed over.
    const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 65535.0f);
    for (auto& [id, pad] : controllers_)
        SDL_GameControllerRumble(pad, level, level, static_cast<Uint32>(std::max(ms, 0)));
}

void WindowInput::on_input() {
    // What the player's pages took between frames comes first: it came before this stage's input.
    for (ScriptStep& step : later_)
        record(std::move(step));
    later_.clear();
    // An empty size leaves the views with the last usable one, and an unchanged size is not set
    // again.
    if (!size_.empty())
        if (CameraViews* views = world_.service<CameraViews>(); views && views->screen_size() != size_.pixels)
            views->set_screen_size(size_.pixels.x, size_.pixels.y);
    if (world_.scenes().active_index() != scene_seen_) {
        scene_seen_ = world_.scenes().active_index();
        called_in_scene_ = false;
    }
    CanvasSystem* canvas = world_.service<CanvasSystem>();
    Input* input = world_.service<Input>();
    // Read before any event is dispatched, so that an axis moved by dragging the on-screen stick
    // also shows up as a change at the end.
    const glm::vec2 axes_before =
        input ? glm::vec2(input->axis(map_.horizontal_axis), input->axis(map_.vertical_axis))
              : glm::vec2(0.0f);
    std::vector<Pending> events;
    // The swap leaves pending_ empty: whatever is queued while these events run waits for the next
    // stage, and the list being walked cannot be reallocated.
    events.swap(pending_);
    for (const Pending& e : events) {
        switch (e.kind) {
            case Pending::Kind::pointer_down:
                if (canvas == nullptr) break;
                if (recorder_) {
                    canvas->layout();
                    pressed_[e.pointer].reset(canvas->pick(e.position));
                }
                canvas->pointer_down(e.position, e.pointer);
                break;
            case Pending::Kind::pointer_move:
                if (canvas) canvas->pointer_move(e.position, e.pointer);
                break;
            case Pending::Kind::pointer_up:
                if (canvas == nullptr) break;
                // Asked before pointer_up(), since the click may run an operation that hides or
                // removes the button, and before pressed_ forgets what this pointer pressed.
                if (recorder_)
                    if (SceneObject* b = clicked_button(e.position, e.pointer))
                        record(ScriptStep::click_on(b->path()));
                pressed_.erase(e.pointer);
                canvas->pointer_up(e.position, e.pointer);
                break;
            case Pending::Kind::key:
                if (input && input->set_key(e.name, e.down)) record(ScriptStep::key_to(e.name, e.down));
                break;
            case Pending::Kind::action:
                // Tap ids cycle through 1000 to 1063, clear of the mouse and of the low ids
                // fingers get.
                press_action(*e.action, kFirstTap + next_tap_);
                next_tap_ = (next_tap_ + 1) % 64;
                break;
        }
    }
    // Runs after the events, so a press or release of the on-screen stick in this frame already
    // counts when stick_held() is asked.
    write_axes();
    // The axes as this stage left them: the stick's drag, the keys and the pad alike.
    if (input != nullptr) {
        const float h = input->axis(map_.horizontal_axis);
        const float v = input->axis(map_.vertical_axis);
        if (h != axes_before.x) record(ScriptStep::axis_to(map_.horizontal_axis, h));
        if (v != axes_before.y) record(ScriptStep::axis_to(map_.vertical_axis, v));
    }
}

// Overwrites the step's time with the current game time, which is how steps held by record_later()
// get the time of the frame that takes them.
void WindowInput::record(ScriptStep step) {
    if (!recorder_) return;
    step.at = world_.clock().time();
    recorder_(script_step_json(step));
}

// Returns the button only if the same object is under both press and release and still takes
// clicks. Sliding off it, a press on nothing or an object gone in between gives null.
SceneObject* WindowInput::clicked_button(const glm::vec2& position, int pointer) const {
    auto it = pressed_.find(pointer);
    if (it == pressed_.end()) return nullptr;
    SceneObject* o = it->second.get();
    const CanvasSystem* canvas = world_.service<CanvasSystem>();
    if (o == nullptr || canvas == nullptr) return nullptr;
    const Button* b = o->get<Button>();
    if (b == nullptr || !b->takes_clicks() || canvas->pick(position) != o) return nullptr;
    return o;
}

// Walks the action's paths in order and taps the first button that is active, takes clicks and is
// what pick() finds at its own centre, so one covered by a dialog is skipped. Only when none
// qualifies is the fallback call considered, and only in the scenes it lists.
void WindowInput::press_action(const InputMap::Action& action, int pointer) {
    CanvasSystem* canvas = world_.service<CanvasSystem>();
    if (canvas != nullptr) {
        canvas->layout();
        for (const std::string& path : action.press) {
            SceneObject* o = world_.find(path);
            if (o == nullptr || !o->active()) continue;
            const Button* b = o->get<Button>();
            if (b == nullptr || !b->takes_clicks()) continue;
            const auto rect = UiRect::screen_rect_of(*o);
            if (!rect || canvas->pick(rect->center()) != o) continue;
            // A tap at its centre: the canvas counts the click and the button's operation runs.
            record(ScriptStep::click_on(o->path()));
            canvas->pointer_down(rect->center(), pointer);
            canvas->pointer_up(rect->center(), pointer);
            return;
        }
    }
    const InputMap::Call& call = action.otherwise;
    if (!call || called_in_scene_) return;
    const int scene = world_.scenes().active_index();
    if (std::find(call.scenes.begin(), call.scenes.end(), scene) == call.scenes.end()) return;
    // Stays false when the call fails, so a later press in the same scene can try again.
    called_in_scene_ = call_operation(call);
    if (called_in_scene_) record(ScriptStep::call_of(call.component, call.op, call_arguments(call.arg)));
}

// Returns true only if the operation ran to its end. A missing type, operation or target gives a
// silent false; a standard exception is reported and goes no further, so the input stage carries
// on.
bool WindowInput::call_operation(const InputMap::Call& call) {
    const ComponentType* type = registry_.find(call.component);
    const OpInfo* op = type ? type->op(call.op) : nullptr;
    if (op == nullptr || !op->invoke) return false;
    std::string why;
    Component* target = find_step_target(world_, registry_, "", call.component, why);
    if (target == nullptr) return false;
    try {
        op->invoke(*target, call_arguments(call.arg));
    } catch (const std::exception& e) {
        say(call.component + "." + call.op + " failed: " + e.what());
        return false;
    }
    return true;
}

bool WindowInput::stick_held() const {
    bool held = false;
    world_.for_each_object([&](const SceneObject& o) {
        // The walk has no early exit here, so the remaining objects are just passed over.
        if (held) return;
        if (const Joystick* j = o.get<Joystick>(); j && j->held()) held = true;
    });
    return held;
}

// Works from what is held now, not from the queue: a direction key pressed and released between
// two frames leaves the axes alone, though both its key changes are still applied.
void WindowInput::write_axes() {
    auto key = [&](const char* a, const char* b) { return held_keys_.contains(a) || held_keys_.contains(b); };
    // Two keys for one direction count once, and opposite directions cancel: D with the right
    // arrow gives 1, D with A gives 0.
    glm::vec2 want{static_cast<float>(key("d", "right")) - static_cast<float>(key("a", "left")),
                   static_cast<float>(key("w", "up")) - static_cast<float>(key("s", "down"))};
    for (const auto& [id, raw] : sticks_) {
        // A radial dead zone, the rest rescaled so the stick still reaches full travel.
        const float length = std::hypot(raw.x, raw.y);
        // With a dead zone of 0.2, a length of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. A stick pushed
        // into a corner can be longer than 1, hence the min. For a dead zone of zero or more, this
        // test also keeps a centred stick from dividing by zero below.
        if (length <= map_.stick_dead_zone) continue;
        const float scaled = std::min(1.0f, (length - map_.stick_dead_zone) / (1.0f - map_.stick_dead_zone));
        want += raw / length * scaled;
    }
    // Each axis is limited on its own, so a key and a stick pushing the same way give 1, and two
    // keys held diagonally give (1, 1).
    want = glm::clamp(want, glm::vec2(-1.0f), glm::vec2(1.0f));
    want = {dead_zoned(want.x), dead_zoned(want.y)};
    Input* input = world_.service<Input>();
    if (input == nullptr) return;
    // Written when the keys or the pad change, or when something else moved an axis they hold;
    // otherwise a script's or the bot's axes are left alone.
    const bool x = want.x != written_.x || (want.x != 0.0f && input->axis(map_.horizontal_axis) != want.x);
    const bool y = want.y != written_.y || (want.y != 0.0f && input->axis(map_.vertical_axis) != want.y);
    if (!x && !y) return;
    // The on-screen stick wins while it is held; once it lets go the keys and the pad take over.
    if (stick_held()) return;
    if (x) input->set_axis(map_.horizontal_axis, want.x);
    if (y) input->set_axis(map_.vertical_axis, want.y);
    written_ = want;
}

}  // namespace vezu
