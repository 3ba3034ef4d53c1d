#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

struct Timeline;
struct TimelineEvent;
struct TimelineSignal;

class SceneObject;

// Plays the prepared timeline named by `timeline` on game time, advanced by the CutsceneSystem at
// the animation stage of the frame.
//
// - play() starts the timeline from its beginning, also while it plays. Switches at time 0 happen
//   inside the call; clips and signals at time 0 in the animation stage of the same frame (or
//   the next one, when play() comes after that stage).
// - Everything whose time the timeline has reached (within Clock::kEpsilon) happens in that
//   frame, in time order: an activation switches its object on at its start and off at its end
//   (traced as `active`), a clip start plays the clip on the target's ClipPlayer (traced as
//   `clip`), and a signal is traced as `signal` and then calls its operation.
// - A target that is missing when its moment comes is logged and skipped; so is an operation
//   that no component of the target (or, without a target, of the player's object and then its
//   ancestors) has.
// - Switching the object off, or disabling the player, stops the timeline; it does not resume.
//   At its length the timeline ends; what it switched stays as it is.
class CutscenePlayer : public Component {
    VEZU_COMPONENT(CutscenePlayer)
public:
    // The timeline file's name, without ".json".
    std::string timeline;

    static void describe(Schema<CutscenePlayer>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    void play();
    void stop();
    bool is_playing() const { return playing_; }
    // Seconds of game time since play(), while it plays.
    double time() const;

    // Replaces the timeline (tools, tests); a play in progress stops.
    void use_timeline(std::shared_ptr<const Timeline> timeline);

protected:
    void on_disabled() override;

private:
    friend class CutsceneSystem;

    // Runs every moment up to `now` seconds; ends the play at the length.
    void advance_to(double now);
    // False once a moment stopped, restarted or destroyed this player.
    bool run(const TimelineEvent& e);
    void run_signal(const TimelineSignal& s);
    SceneObject* resolve(const std::string& path) const;
    void note(const std::string& what) const;

    std::shared_ptr<const Timeline> timeline_;
    bool playing_ = false;
    double start_time_ = 0.0;
    std::size_t next_ = 0;  // the first event not yet run
    // Counts plays and stops, so that a moment whose side effects restart the player ends the pass.
    std::uint64_t generation_ = 0;
    bool listed_ = false;  // in the CutsceneSystem's list
};

}  // namespace vezu
