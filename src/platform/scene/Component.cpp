/*
 * Sends the lifecycle callbacks, each guarded by a flag that changes before the callback runs, so
 * a repeated or re-entrant send returns at once.
 */
#include "platform/scene/Component.hpp"

#include "platform/core/Assert.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

World& Component::world() const {
    return object_->world();
}

bool Component::is_active_and_enabled() const {
    return enabled_ && !destroyed_ && object_ != nullptr && object_->active();
}

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Before creation or on an inactive object, only the flag changes.
    if (destroyed_ || !created_ || !object_->active()) return;
    if (on)
        send_enabled();
    else
        send_disabled();
}

void Component::send_created() {
    if (created_ || destroyed_) return;
    created_ = true;
    on_created();
}

void Component::send_enabled() {
    if (live_enabled_ || destroyed_) return;
    VEZU_ASSERT(created_, "a component is created before it is enabled");
    live_enabled_ = true;
    if (stages() & kStageBehaviour) {
        auto& b = static_cast<Behaviour&>(*this);
        // Queued before on_enabled(), and again on a later enabling if still not started.
        if (!b.has_started()) world().enqueue_start(b);
    }
    on_enabled();
}

void Component::send_disabled() {
    if (!live_enabled_) return;
    live_enabled_ = false;
    on_disabled();
}

// Sends no on_disabled() itself, so send_disabled() must come first to keep the calls balanced. A
// component never created skips on_destroyed() but still ends its lifetime.
void Component::send_destroyed() {
    if (destroyed_) return;
    destroyed_ = true;
    if (created_) on_destroyed();
    end_lifetime();
}

}  // namespace vezu
