/*
 * Lets a test observe the order in which the world calls a behaviour. Each lifecycle override
 * appends to a journal owned by the test, and several recorders can share one journal, so their
 * entries show how calls interleave across objects. The two hooks let a test act from inside a
 * call.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/World.hpp"

namespace vezu::test {

// A behaviour that writes each call it gets into a shared journal, "name:call".
class Recorder : public Behaviour {
    VEZU_COMPONENT(Recorder)
public:
    // Only a reference to the journal is kept, so the journal must outlive the recorder.
    Recorder(std::vector<std::string>& journal, std::string name)
        : journal_(journal), name_(std::move(name)) {}

    std::function<void()> on_frame_do;
    std::function<void()> on_start_do;
    // When false, the three per-frame notes stop, but on_frame_do still runs.
    bool record_frames = true;

protected:
    void on_created() override { note("created"); }
    void on_enabled() override { note("enabled"); }
    void on_disabled() override { note("disabled"); }
    void on_start() override {
        // Noted before the hook runs, so whatever the hook causes is journalled after "start".
        note("start");
        if (on_start_do) on_start_do();
    }
    void on_frame() override {
        if (record_frames) note("frame");
        if (on_frame_do) on_frame_do();
    }
    void on_fixed_step() override {
        if (record_frames) note("fixed");
    }
    void on_after_frame() override {
        if (record_frames) note("after");
    }
    void on_destroyed() override { note("destroyed"); }

private:
    void note(const char* what) { journal_.push_back(name_ + ":" + what); }
    std::vector<std::string>& journal_;
    std::string name_;
};

inline WorldConfig quiet_config() {
    WorldConfig c;
    c.echo_log = false;
    return c;
}

}  // namespace vezu::test
