#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Sequence.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Scheduler.hpp"

namespace vezu {

class Assets;
class AudioCues;
class Clock;
class DevLog;
class Random;
class Scenes;
class SettingsStore;
class Trace;
class TriggerVolume;

// A component with per-frame calls, timed sequences and repeating calls. The game's classes are
// behaviours.
class Behaviour : public Component {
public:
    bool has_started() const { return started_; }

    // Runs the sequence up to its first wait inside this call.
    void start_sequence(Sequence sequence);
    // Ends every sequence of this behaviour; one that is running now ends at its next wait.
    void stop_all_sequences();

    template <class T>
    void repeat(void (T::*fn)(), double first_delay, double period) {
        add_call(CallKey::of(fn), bind(fn), first_delay, period);
    }
    template <class T>
    void delay(void (T::*fn)(), double seconds) {
        add_call(CallKey::of(fn), bind(fn), seconds, 0.0);
    }
    template <class T>
    void cancel_repeat(void (T::*fn)()) {
        cancel_call(CallKey::of(fn));
    }
    template <class T>
    bool is_repeating(void (T::*fn)()) const {
        return has_call(CallKey::of(fn));
    }
    void cancel_repeats();

    // The engine's services, for the game's code.
    Clock& clock() const;
    Scenes& scenes() const;
    AudioCues& audio() const;
    SettingsStore& store() const;
    Random& random() const;
    DevLog& log() const;
    Trace& trace() const;
    Assets& assets() const;
    // The `state` trace event {obj, id, of, state} of a state machine entering `state`.
    void trace_state(std::string_view of, std::string_view state) const;

protected:
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_fixed_step() {}
    virtual void on_after_frame() {}

public:
    // Sent after a physics step to the behaviours of both objects when two volumes begin or stop
    // overlapping (at least one of them a trigger); `other` is the other object's volume.
    virtual void on_trigger_enter(TriggerVolume& other) { (void)other; }
    virtual void on_trigger_exit(TriggerVolume& other) { (void)other; }
    // Sent every frame while an animation controller on the object runs: where root motion would
    // move the body. A behaviour that moves the body itself overrides it.
    virtual void on_would_move() {}

private:
    friend class World;
    friend class Scheduler;

    template <class T>
    std::function<void()> bind(void (T::*fn)()) {
        static_assert(std::is_base_of_v<Behaviour, T>);
        T* self = static_cast<T*>(this);
        return [self, fn] { (self->*fn)(); };
    }
    void add_call(CallKey key, std::function<void()> fn, double delay, double period);
    void cancel_call(const CallKey& key);
    bool has_call(const CallKey& key) const;

    bool started_ = false;
    bool start_pending_ = false;
    std::vector<std::uint32_t> sequence_slots_;
    std::vector<std::uint32_t> call_slots_;
};

}  // namespace vezu
