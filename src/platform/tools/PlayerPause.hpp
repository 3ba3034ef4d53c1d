#pragma once

#include <functional>
#include <string>

#include <SDL.h>

namespace vezu {

class WindowInput;

// What a window event does to the player's pause, decided before the game may see the event:
// the window losing focus pauses (unless nobody needs to be at the window: the bot plays); while
// paused, a press of a key, button or finger resumes, and no input at all reaches the game.
// Regaining focus does nothing: the player resumes by a touch or a key. P and the inspector's
// checkbox toggle the pause besides.
enum class PauseEffect { none, pause, resume, swallow };
PauseEffect pause_effect(const SDL_Event& event, bool paused, bool pause_on_focus_loss);

// The player's pause in the window: no frames step while it holds (but the one the inspector's
// step asks for), and the game never sees it.
class PlayerPause {
public:
    using Say = std::function<void(const std::string&)>;

    // `hold_sound` holds every voice while paused, and lets them go on resuming.
    using HoldSound = std::function<void(bool held)>;
    PlayerPause(WindowInput& input, HoldSound hold_sound, Say say, bool on_focus_loss)
        : input_(input),
          hold_sound_(std::move(hold_sound)),
          say_(std::move(say)),
          on_focus_loss_(on_focus_loss) {}

    bool paused() const { return paused_; }
    // Pauses or resumes, saying so with the frame and `why`. Held keys and fingers are let go on
    // pausing, as when the window loses focus: nothing stays pressed through a pause whose
    // releases the game never sees. Every voice holds while paused.
    void set(bool on, const std::string& why, long long frame);
    // P and the Pause key toggle it.
    static bool is_toggle(const SDL_Event& event);

    // An event's effect, before anything else sees it: a focus loss pauses here.
    PauseEffect see(const SDL_Event& event, long long frame);
    // After the developer's keys and panel: true when the event ends here (a press that resumes,
    // any input while paused).
    bool holds(PauseEffect effect, long long frame);

    // The inspector's step: one frame, then paused again.
    void ask_step() { step_asked_ = true; }
    bool take_step();

private:
    WindowInput& input_;
    HoldSound hold_sound_;
    Say say_;
    bool on_focus_loss_ = true;
    bool paused_ = false;
    bool step_asked_ = false;
};

}  // namespace vezu
