/*
 * Forwards a behaviour's timing calls and service lookups to the world of its object. Scheduler
 * calls pass *this as the owner, so stopping or cancelling concerns this behaviour alone. world()
 * goes through the object pointer, so the component must be attached first.
 */
#include "platform/scene/Behaviour.hpp"

#include "platform/core/Trace.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void Behaviour::start_sequence(Sequence sequence) {
    world().scheduler().start(*this, std::move(sequence));
}
void Behaviour::stop_all_sequences() {
    world().scheduler().stop_all(*this);
}
void Behaviour::cancel_repeats() {
    world().scheduler().cancel_calls(*this);
}

// repeat() and delay() both end here: delay(fn, 2.0) arrives with delay 2.0 and period 0.0. The
// key comes from the method pointer, which is how cancel_repeat() finds the call again.
void Behaviour::add_call(CallKey key, std::function<void()> fn, double delay, double period) {
    world().scheduler().add_call(*this, key, std::move(fn), delay, period);
}
void Behaviour::cancel_call(const CallKey& key) {
    world().scheduler().cancel_call(*this, key);
}
bool Behaviour::has_call(const CallKey& key) const {
    return world().scheduler().has_call(*this, key);
}

Clock& Behaviour::clock() const {
    return world().clock();
}
Scenes& Behaviour::scenes() const {
    return world().scenes();
}
AudioCues& Behaviour::audio() const {
    return world().audio();
}
SettingsStore& Behaviour::store() const {
    return world().store();
}
Random& Behaviour::random() const {
    return world().random();
}
DevLog& Behaviour::log() const {
    return world().log();
}
Trace& Behaviour::trace() const {
    return world().trace();
}
void Behaviour::trace_state(std::string_view of, std::string_view state) const {
    Trace& t = trace();
    // With tracing off, the path and field list are never evaluated.
    if (!t.on()) return;
    t.emit("state", {{"obj", object().path()}, {"id", object().id()}, {"of", of}, {"state", state}});
}
Assets& Behaviour::assets() const {
    return world().assets();
}

}  // namespace vezu
