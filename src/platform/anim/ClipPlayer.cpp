/*
 * Samples the tracks of one clip at the player's current time and writes the values straight into
 * scene objects and component fields. play() picks the clip, bind_tracks() turns its tracks into
 * bindings to live targets, and apply() writes them once at time 0; after that the clip system
 * calls advance(), which moves the time and calls apply() again. Since a write can run other code,
 * a pass compares generation_ with the value it started with to notice that another play took
 * over.
 */
#include "platform/anim/ClipPlayer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ClipSystem.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void ClipPlayer::describe(Schema<ClipPlayer>& s) {
    s.field("clips", &ClipPlayer::clips).op("play", &ClipPlayer::play);
}

void ClipPlayer::note(const std::string& what) const {
    world().log().line(fmt::format("clip player \"{}\": {}", object().path(), what));
}

void ClipPlayer::after_load(LoadContext& ctx, const std::string& pointer) {
    // Only against a library: a world without one (a tool's scratch world) has nothing to check by.
    const ClipLibrary* library = world().service<ClipLibrary>();
    if (library == nullptr) return;
    for (std::size_t k = 0; k < clips.size(); ++k)
        if (!library->contains(clips[k])) {
            // An empty library has no names to suggest, so it gets its own hint. The index goes
            // into the path: the third name is reported at ".../clips/2".
            const std::string hint =
                library->empty() ? " (there are no clip files)" : did_you_mean(clips[k], library->names());
            schema_detail::fail(ctx, pointer + "/clips/" + std::to_string(k),
                                "no clip named \"" + clips[k] + "\" in the clip files" + hint);
        }
}

void ClipPlayer::play(std::string name) {
    if (!alive() || !is_active_and_enabled()) {
        note(fmt::format("cannot play \"{}\" while switched off", name));
        return;
    }
    // The checks come before any member changes, which is why a refused call leaves the running
    // clip alone.
    if (std::find(clips.begin(), clips.end(), name) == clips.end()) {
        note(fmt::format("\"{}\" is not one of its clips", name));
        return;
    }
    const ClipLibrary* library = world().service<ClipLibrary>();
    std::shared_ptr<const Clip> clip = library ? library->find(name) : nullptr;
    if (!clip) {
        note(fmt::format("no clip named \"{}\"", name));
        return;
    }
    // From here on the old play is replaced. A pass of apply() further up the call stack sees the
    // new number and returns before it touches bindings_ again.
    ++generation_;
    clip_ = std::move(clip);
    time_ = 0.0;
    playing_ = true;
    started_frame_ = world().clock().frame();
    if (world().trace().wants("clip"))
        world().trace().emit("clip",
                             {{"obj", object().path()}, {"id", object().id()}, {"clip", clip_->name}});
    // The bindings still point into the tracks of the previous clip, so they must be rebuilt after
    // clip_ changes and before apply() reads them.
    bind_tracks();
    if (ClipSystem* system = world().service<ClipSystem>())
        system->add(*this);
    else
        note(fmt::format("\"{}\" shows its first keys only: this world has no clip system", clip_->name));
    const std::uint64_t mine = generation_;
    apply();
    // A clip of no length is over as soon as it is shown.
    if (generation_ == mine && !clip_->loop && clip_->length <= Clock::kEpsilon) playing_ = false;
}

void ClipPlayer::stop() {
    // Time, clip and bindings stay, so clip_name() and clip_time() still answer. generation_ stays
    // too: a pass of apply() under way writes its remaining tracks. The clip system drops the
    // player from its list at the end of its next pass.
    playing_ = false;
}

void ClipPlayer::on_disabled() {
    stop();
}

void ClipPlayer::bind_tracks() {
    bindings_.clear();
    bindings_.reserve(clip_->tracks.size());
    for (const ClipTrack& track : clip_->tracks) {
        Binding b;
        // Points into the clip's own track list, which clip_ keeps alive for as long as these
        // bindings are in use.
        b.track = &track;
        SceneObject* target = object().find_child(track.path);
        if (target == nullptr) {
            note(fmt::format("\"{}\": no object at \"{}\"; its {} track is skipped", clip_->name, track.path,
                             track.describe()));
            continue;
        }
        b.object.reset(target);
        if (track.property == ClipProperty::number_field || track.property == ClipProperty::flag_field) {
            Component* found = nullptr;
            // With several components of the same type on the target, the first live one is
            // driven.
            for (const auto& c : target->components())
                if (c->alive() && c->type_name() == track.component) {
                    found = c.get();
                    break;
                }
            if (found != nullptr) {
                if (track.property == ClipProperty::number_field && track.number_slot)
                    b.number = track.number_slot(*found);
                if (track.property == ClipProperty::flag_field && track.flag_slot)
                    b.flag = track.flag_slot(*found);
            }
            // Both are null when the component is missing and also when the track has no slot
            // function for its kind of field.
            if (b.number == nullptr && b.flag == nullptr) {
                note(fmt::format("\"{}\": no {} on \"{}\"; its {} track is skipped", clip_->name,
                                 track.component, target->path(), track.describe()));
                continue;
            }
            // The number and flag pointers lead into this component, so the reference is kept to
            // tell when they may no longer be followed.
            b.component.reset(found);
        }
        bindings_.push_back(std::move(b));
    }
}

void ClipPlayer::advance(double dt) {
    if (!playing_ || !clip_) return;
    time_ += dt;
    bool finished = false;
    if (clip_->loop) {
        // The remainder is kept so that a loop does not drift: with length 2.0, a time of 1.9 plus
        // a step of 0.25 gives 2.15 and goes on at 0.15.
        if (time_ >= clip_->length - Clock::kEpsilon) time_ = std::fmod(time_, clip_->length);
        // fmod leaves a time just short of the length as it is, and that already counts as the
        // end, so it becomes the start.
        if (time_ >= clip_->length - Clock::kEpsilon) time_ = 0.0;
    } else if (time_ >= clip_->length - Clock::kEpsilon) {
        // Set to the exact length, so the last write shows the end values however far the step
        // went past it.
        time_ = clip_->length;
        finished = true;
    }
    // A write in apply() may call play() again; playing_ then belongs to the new clip and must not
    // be cleared for the old one.
    const std::uint64_t mine = generation_;
    apply();
    if (finished && generation_ == mine) playing_ = false;
}

void ClipPlayer::apply() {
    const std::uint64_t mine = generation_;
    const auto life = lifetime();
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        // A write may switch objects and so run code that replays this player or destroys it.
        if (generation_ != mine || !life->alive) return;
        Binding& b = bindings_[i];
        const ClipTrack& track = *b.track;
        SceneObject* target = b.object.get();
        // Field tracks need both the object and the component; position, rotation and active
        // tracks need only the object.
        const bool lost = target == nullptr || ((b.number != nullptr || b.flag != nullptr) && !b.component);
        if (lost) {
            // Logged once per play, not once per frame; the next play builds new bindings with the
            // mark cleared.
            if (!b.reported) {
                b.reported = true;
                note(fmt::format("\"{}\": the target of its {} track is gone; the track is skipped",
                                 clip_->name, track.describe()));
            }
            continue;
        }
        const glm::vec3 v = track.sample(time_);
        switch (track.property) {
            case ClipProperty::number_field:
                *b.number = v.x;
                break;
            // Flags are stored as 0 or 1 in a float, so 0.5 separates them clearly.
            case ClipProperty::flag_field:
                *b.flag = v.x > 0.5f;
                break;
            case ClipProperty::position:
                target->place().set_local_position(v);
                break;
            case ClipProperty::rotation:
                target->place().set_local_euler_angles(v);
                break;
            case ClipProperty::active:
                target->set_active(v.x > 0.5f);
                break;
        }
    }
}

}  // namespace vezu
