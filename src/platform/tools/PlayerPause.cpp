/*
 * Decides what each window event does to the pause and applies it in two phases. `see` works out
 * the effect from the state before the event and pauses at once on a focus loss. The caller keeps
 * that effect and passes it to `holds` later, and only there does a press resume. Both change the
 * state through `set`.
 */
#include "platform/tools/PlayerPause.hpp"

#include <fmt/format.h>

#include "platform/window/WindowInput.hpp"

namespace vezu {

namespace {

// A key or press that ends a pause; letting go of one does nothing.
bool is_press(const SDL_Event& e) {
    // A held key keeps sending key-down events; counting only the first stops a key already down
    // when the pause began from ending it.
    return (e.type == SDL_KEYDOWN && e.key.repeat == 0) || e.type == SDL_MOUSEBUTTONDOWN ||
           e.type == SDL_FINGERDOWN || e.type == SDL_CONTROLLERBUTTONDOWN;
}

bool is_input(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        default:
            return false;
    }
}

}  // namespace

PauseEffect pause_effect(const SDL_Event& e, bool paused, bool pause_on_focus_loss) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        return pause_on_focus_loss && !paused ? PauseEffect::pause : PauseEffect::none;
    // Events that are not input pass as `none` even while paused. Paused, a mouse motion gives
    // `swallow` and a mouse button down gives `resume`.
    if (!paused || !is_input(e)) return PauseEffect::none;
    return is_press(e) ? PauseEffect::resume : PauseEffect::swallow;
}

void PlayerPause::set(bool on, const std::string& why, long long frame) {
    // Setting the state it already has changes nothing, so the sound hook and the message run once
    // per change.
    if (on == paused_) return;
    paused_ = on;
    // A step still waiting is dropped on either change, so it cannot run in a later pause.
    step_asked_ = false;
    if (on) input_.release_all();
    if (hold_sound_) hold_sound_(on);
    if (on)
        say_(fmt::format("paused at frame {} ({}); a touch or a key resumes", frame, why));
    else
        say_(fmt::format("resumed at frame {}", frame));
}

bool PlayerPause::is_toggle(const SDL_Event& e) {
    // Without the repeat check, holding P would flip the pause over and over.
    return e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
           (e.key.keysym.sym == SDLK_p || e.key.keysym.sym == SDLK_PAUSE);
}

PauseEffect PlayerPause::see(const SDL_Event& e, long long frame) {
    const PauseEffect effect = pause_effect(e, paused_, on_focus_loss_);
    if (effect == PauseEffect::pause) set(true, "the window lost focus", frame);
    return effect;
}

bool PlayerPause::holds(PauseEffect effect, long long frame) {
    // Paused, a touch or key only resumes; it reaches the game neither now nor later.
    if (effect == PauseEffect::resume) set(false, "", frame);
    // Tests the effect decided earlier, not the current state, so the press that has just resumed
    // is still held back.
    return effect == PauseEffect::resume || effect == PauseEffect::swallow;
}

bool PlayerPause::take_step() {
    const bool step = step_asked_;
    step_asked_ = false;
    return step;
}

}  // namespace vezu
