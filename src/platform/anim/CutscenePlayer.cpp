/*
 * Walks a timeline's event list with a single cursor, next_, and carries out each event whose time
 * has come. play() finds the timeline, resets the cursor and runs the opening switches; later
 * calls of advance_to() continue from there. run() acts on one event by switching an object,
 * starting a clip on a ClipPlayer or passing a signal to run_signal(), which looks up an operation
 * by name and invokes it. Events can stop, restart or destroy the player, so both loops check for
 * that after each one.
 */
#include "platform/anim/CutscenePlayer.hpp"

#include <vector>

#include <fmt/format.h>

#include "platform/anim/ClipPlayer.hpp"
#include "platform/anim/CutsceneSystem.hpp"
#include "platform/anim/Timeline.hpp"
#include "platform/anim/TimelineLibrary.hpp"
#include "platform/content/OperationCall.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void CutscenePlayer::describe(Schema<CutscenePlayer>& s) {
    s.field("timeline", &CutscenePlayer::timeline)
        .op("play", &CutscenePlayer::play)
        .op("stop", &CutscenePlayer::stop);
}

void CutscenePlayer::after_load(LoadContext& ctx, const std::string& pointer) {
    // Only against a library: a world without one (a tool's scratch world) has nothing to check by.
    const TimelineLibrary* library = world().service<TimelineLibrary>();
    if (library == nullptr) return;
    if (timeline.empty()) schema_detail::fail(ctx, pointer + "/timeline", "expected the name of a timeline");
    if (!library->contains(timeline)) {
        std::string known = library->empty() ? " (there are no timeline files)" : "";
        schema_detail::fail(ctx, pointer + "/timeline",
                            "no timeline named \"" + timeline + "\" in the timeline files" + known);
    }
}

void CutscenePlayer::note(const std::string& what) const {
    world().log().line(fmt::format("cutscene player \"{}\": {}", object().path(), what));
}

// Taken from the clock's difference, not summed up from frame steps, so no rounding error builds
// up.
double CutscenePlayer::time() const {
    return playing_ ? world().clock().time() - start_time_ : 0.0;
}

void CutscenePlayer::use_timeline(std::shared_ptr<const Timeline> t) {
    // Stopping first also changes generation_, so a pass that called this from one of its events
    // ends there.
    stop();
    timeline_ = nullptr;
    if (!t) return;
    // Indexed here, so that a timeline built by code cannot point outside its lists.
    auto own = std::make_shared<Timeline>(*t);
    own->index_events();
    // play() compares this name with the held timeline's, so setting it makes play() use this copy
    // instead of asking the library.
    timeline = own->name;
    timeline_ = std::move(own);
}

void CutscenePlayer::stop() {
    if (!playing_) return;
    playing_ = false;
    // Ends a pass in progress: if an event switches off this player's own object, on_disabled()
    // leads here and the events after it do not run.
    ++generation_;
}

void CutscenePlayer::on_disabled() {
    stop();
}

void CutscenePlayer::play() {
    if (!alive() || !is_active_and_enabled()) {
        note(fmt::format("cannot play \"{}\" while switched off", timeline));
        return;
    }
    // A timeline already held under the right name is reused without asking the library, so a
    // replaced library entry is not picked up until the name changes or use_timeline() clears the
    // held one.
    if (!timeline_ || timeline_->name != timeline) {
        const TimelineLibrary* library = world().service<TimelineLibrary>();
        std::shared_ptr<const Timeline> found = library ? library->find(timeline) : nullptr;
        if (!found) {
            note(fmt::format("no timeline named \"{}\"", timeline));
            return;
        }
        timeline_ = std::move(found);
    }
    ++generation_;
    playing_ = true;
    start_time_ = world().clock().time();
    next_ = 0;
    if (CutsceneSystem* system = world().service<CutsceneSystem>())
        system->add(*this);
    else
        note(fmt::format("\"{}\" shows its start only: this world has no cutscene system", timeline_->name));
    // The switches at time 0 are part of the call, so the first shot is on when play() returns.
    const auto life = lifetime();
    const std::uint64_t mine = generation_;
    // Held here: a moment may replace the timeline.
    const std::shared_ptr<const Timeline> held = timeline_;
    const auto& events = held->events;
    // The first clip or signal ends this loop and stays at the cursor for advance_to(). With a
    // switch and then a clip at time 0, only the switch runs here and next_ is left at 1.
    while (next_ < events.size() && events[next_].at <= Clock::kEpsilon &&
           events[next_].kind != TimelineEvent::Kind::clip &&
           events[next_].kind != TimelineEvent::Kind::signal) {
        // The cursor moves before the event runs: if the event calls play(), next_ restarts at 0,
        // and an increment afterwards would disturb the new play.
        const TimelineEvent& e = events[next_++];
        // The lifetime is checked before generation_, which is a member and must not be read once
        // the player is gone.
        if (!run(e) || !life->alive || generation_ != mine) return;
    }
}

void CutscenePlayer::advance_to(double now) {
    if (!playing_ || !timeline_) return;
    const auto life = lifetime();
    const std::uint64_t mine = generation_;
    // The timeline is held here: a moment may replace it.
    const std::shared_ptr<const Timeline> t = timeline_;
    // A long frame catches up on everything due: with events at 0.5, 1.0 and 1.2 and now at 1.1,
    // the first two run and next_ stops at the third.
    while (next_ < t->events.size() && t->events[next_].at <= now + Clock::kEpsilon) {
        const TimelineEvent& e = t->events[next_++];
        if (!run(e) || !life->alive || generation_ != mine) return;
    }
    // Both conditions must hold. Events may end before the length, and an event placed after the
    // length keeps the play going until it has run.
    if (next_ >= t->events.size() && now >= t->length - Clock::kEpsilon) playing_ = false;
}

SceneObject* CutscenePlayer::resolve(const std::string& path) const {
    // A leading slash searches from the world: "/Hall/Door" looks up "Hall/Door" there, while
    // "Door" is looked up below the player's object.
    if (!path.empty() && path.front() == '/') return world().find(std::string_view(path).substr(1));
    return object().find_child(path);
}

bool CutscenePlayer::run(const TimelineEvent& e) {
    using Kind = TimelineEvent::Kind;
    // The calling loop holds its own share of this timeline, so t stays valid even if the event
    // replaces timeline_.
    const Timeline& t = *timeline_;
    switch (e.kind) {
        case Kind::switch_on:
        case Kind::switch_off: {
            // The event holds only a kind and an index; the kind decides which of the timeline's
            // lists the index refers to.
            const TimelineActivation& a = t.activations[e.index];
            SceneObject* target = resolve(a.path);
            if (target == nullptr) {
                note(fmt::format("\"{}\" at {:.3f} s: no object at \"{}\" to switch {}", t.name, e.at, a.path,
                                 e.kind == Kind::switch_on ? "on" : "off"));
                // A missing target counts as handled, so the events after it still run.
                return true;
            }
            target->set_active(e.kind == Kind::switch_on);
            return true;
        }
        case Kind::clip: {
            const TimelineClip& c = t.clips[e.index];
            SceneObject* target = resolve(c.path);
            ClipPlayer* player = target != nullptr ? target->get<ClipPlayer>() : nullptr;
            if (player == nullptr) {
                note(fmt::format("\"{}\" at {:.3f} s: {} to play \"{}\"", t.name, e.at,
                                 target == nullptr ? fmt::format("no object at \"{}\"", c.path)
                                                   : fmt::format("no clip player on \"{}\"", target->path()),
                                 c.clip));
                return true;
            }
            // The clip player makes its own checks, so a clip it does not list ends as a log line
            // there and the timeline goes on.
            player->play(c.clip);
            return true;
        }
        case Kind::signal:
            run_signal(t.signals[e.index]);
            return true;
    }
    return true;
}

void CutscenePlayer::run_signal(const TimelineSignal& s) {
    const Timeline& t = *timeline_;
    const auto skip = [&](const std::string& why) {
        note(fmt::format("\"{}\" at {:.3f} s: signal {} skipped: {}", t.name, s.at, s.op, why));
    };
    const TimelineLibrary* library = world().service<TimelineLibrary>();
    const ComponentRegistry* registry = library ? library->registry() : nullptr;
    if (registry == nullptr) return skip("no component registry to find operations by name");

    // Without a target: this object, then its ancestors, nearest first.
    std::vector<SceneObject*> chain;
    if (s.target.empty()) {
        for (SceneObject* o = &object(); o != nullptr; o = o->parent())
            chain.push_back(o);
    } else {
        SceneObject* target = resolve(s.target);
        if (target == nullptr) return skip(fmt::format("no object at \"{}\"", s.target));
        chain.push_back(target);
    }
    FoundOperation found;
    SceneObject* receiver = nullptr;
    // The nearest object that has the operation takes the signal; the ones above it are not asked.
    for (SceneObject* o : chain) {
        found = find_operation(*o, *registry, s.component, s.op);
        if (found) {
            receiver = o;
            break;
        }
    }
    if (!found) {
        const std::string who = s.component.empty() ? std::string("no component") : "no " + s.component;
        const std::string where = s.target.empty() ? "on \"" + object().path() + "\" or above it"
                                                   : "on \"" + chain.front()->path() + "\"";
        return skip(fmt::format("{} {} has that operation", who, where));
    }
    const Json args = call_arguments(s.arg);
    // Checked before the trace is written, so a signal with the wrong number of arguments leaves a
    // log line but no trace entry.
    if (found.op->params.size() != args.size())
        return skip(fmt::format("{}.{} takes {} argument(s), the signal gives {}",
                                found.component->type_name(), s.op, found.op->params.size(), args.size()));

    TraceFields fields{{"obj", object().path()}, {"id", object().id()}, {"op", s.op}};
    if (!s.arg.is_null()) fields["arg"] = s.arg;
    // The receiver's path is read and traced before the call, since the operation may move or
    // destroy the receiver.
    fields["target"] = receiver->path();
    world().trace().emit("signal", std::move(fields));
    // Only std::invalid_argument is turned into a log line, and the signal has been traced by
    // then; other exceptions pass on to the caller.
    try {
        found.op->invoke(*found.component, args);
    } catch (const std::invalid_argument& e) {
        skip(fmt::format("{}.{}: {}", found.component->type_name(), s.op, e.what()));
    }
}

}  // namespace vezu
