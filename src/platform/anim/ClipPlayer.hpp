#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/Clip.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class SceneObject;

// Plays one named clip at a time on its object and the object's descendants (panel fades,
// portrait fades, door swings, the strobe, the camera zoom). Clips run on game time and are
// advanced by the ClipSystem at the animation stage of the frame.
//
// - play(name) starts the clip from its beginning, also when it is the one playing; it replaces
//   whatever played. The clip's time-0 values are written at once, inside the call.
// - While a clip plays it writes its tracks every frame; after its end its last values simply
//   stay (nothing writes them any more).
// - Switching the object off, or disabling the player, stops the clip where it is; switching on
//   again does not resume it.
// - Targets are found when the clip starts; a missing object or component is logged and its
//   track skipped for that play.
class ClipPlayer : public Component {
    VEZU_COMPONENT(ClipPlayer)
public:
    // The clips this player may play, by name.
    std::vector<std::string> clips;

    static void describe(Schema<ClipPlayer>& s);

    // An unknown clip, one not in `clips`, or a player that is switched off: a log line, and the
    // clip that plays (if any) goes on.
    void play(std::string name);
    void stop();
    bool is_playing() const { return playing_; }
    bool is_playing(std::string_view name) const { return playing_ && clip_ && clip_->name == name; }
    // The clip playing or played last; empty before the first play.
    std::string_view clip_name() const { return clip_ ? std::string_view(clip_->name) : std::string_view(); }
    // Seconds of game time into the current clip.
    double clip_time() const { return time_; }

    void after_load(LoadContext& ctx, const std::string& pointer) override;

protected:
    void on_disabled() override;

private:
    friend class ClipSystem;

    // A track with its target, found at the start of a play.
    struct Binding {
        const ClipTrack* track = nullptr;
        Ref<SceneObject> object;
        Ref<Component> component;  // field tracks only
        float* number = nullptr;
        bool* flag = nullptr;
        bool reported = false;  // the target's loss was logged once
    };

    void bind_tracks();
    // Moves on by `dt` seconds of game time and writes the values there.
    void advance(double dt);
    void apply();
    void note(const std::string& what) const;

    std::shared_ptr<const Clip> clip_;
    std::vector<Binding> bindings_;
    double time_ = 0.0;
    bool playing_ = false;
    long long started_frame_ = -1;
    // Counts plays, so that a write whose side effects start another clip ends the old one's pass.
    std::uint64_t generation_ = 0;
    bool listed_ = false;  // in the ClipSystem's list
};

}  // namespace vezu
