/*
 * Keeps the latest value of each named axis and the held state of each key. Key changes are
 * stamped with the clock's current frame, and `key_down` and `key_up` compare that stamp with the
 * frame at the time of asking, so their answers lapse by themselves once the frame advances.
 */
#include "platform/io/Input.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/core/Clock.hpp"
#include "platform/core/DevLog.hpp"

namespace vezu {

bool Input::set_axis(std::string_view name, float value) {
    if (name.empty()) {
        log_.line("input: an axis needs a name");
        return false;
    }
    // Clamping would let NaN through and turn infinity into a full deflection.
    if (!std::isfinite(value)) {
        log_.line(fmt::format("input: axis \"{}\" refused {}; it keeps {}", name, value, axis(name)));
        return false;
    }
    const float v = std::clamp(value, -1.0f, 1.0f);
    if (auto it = axes_.find(name); it != axes_.end())
        it->second = v;
    else
        axes_.emplace(std::string(name), v);
    return true;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

bool Input::is_key_name(std::string_view name) {
    if (name.size() == 1) return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
    return name == "space" || name == "up" || name == "down" || name == "left" || name == "right";
}

bool Input::set_key(std::string_view name, bool down) {
    if (!is_key_name(name)) {
        log_.line(
            fmt::format("input: unknown key \"{}\" (keys: space, a..z, 0..9, up, down, left, right)", name));
        return false;
    }
    auto it = keys_.find(name);
    if (it == keys_.end()) it = keys_.emplace(std::string(name), KeyState{}).first;
    KeyState& k = it->second;
    // Repeating the current state keeps the old stamp, so a key held from frame 10 and reported
    // down again at frame 12 is not newly pressed. Releasing a key never pressed also ends here.
    if (k.held == down) return true;
    k.held = down;
    (down ? k.down_frame : k.up_frame) = clock_.frame();
    return true;
}

bool Input::key(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.held;
}

bool Input::key_down(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.down_frame == clock_.frame();
}

bool Input::key_up(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.up_frame == clock_.frame();
}

void Input::release_all() {
    for (auto& [name, value] : axes_)
        value = 0.0f;
    // Only held keys get an up stamp, so `key_up` reports just those released here.
    for (auto& [name, k] : keys_)
        if (k.held) {
            k.held = false;
            k.up_frame = clock_.frame();
        }
}

}  // namespace vezu
