#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vezu {

class Clock;
class DevLog;

// Named axes (0 at rest, -1..1) and held keys. Fed by the runner's script now, by a window later;
// the on-screen joystick writes its two axes here.
class Input {
public:
    Input(const Clock& clock, DevLog& log) : clock_(clock), log_(log) {}

    // Held until changed; clamped into -1..1. An empty name or a value that is not a number is
    // refused with a log line.
    bool set_axis(std::string_view name, float value);
    // 0 for an axis never set.
    float axis(std::string_view name) const;

    // Key names: "space", the letters "a".."z", the digits "0".."9", and the arrows "up", "down",
    // "left", "right". An unknown name is refused with a log line.
    bool set_key(std::string_view name, bool down);
    bool key(std::string_view name) const;
    // Went down / up during this frame (the frame's input stage or later in it).
    bool key_down(std::string_view name) const;
    bool key_up(std::string_view name) const;
    static bool is_key_name(std::string_view name);

    // Every axis to 0 and every key up, as when the window loses focus.
    void release_all();

private:
    struct KeyState {
        bool held = false;
        long long down_frame = -1;
        long long up_frame = -1;
    };

    const Clock& clock_;
    DevLog& log_;
    std::map<std::string, float, std::less<>> axes_;
    std::map<std::string, KeyState, std::less<>> keys_;
};

}  // namespace vezu
