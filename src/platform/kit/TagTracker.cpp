/*
 * Moves its object onto a tagged one each frame and switches a list of other objects on or off
 * with the search's success. With nothing found, the object stays at its last place.
 */
#include "platform/kit/TagTracker.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void TagTracker::describe(Schema<TagTracker>& s) {
    s.field("tag", &TagTracker::tag)
        .field("rotation", &TagTracker::rotation)
        .field("shown", &TagTracker::shown);
}

void TagTracker::on_frame() {
    // Searched again only when the one followed is gone or switched off.
    if (!tracked_ || !tracked_->active()) tracked_ = world().find_with_tag(tag);
    SceneObject* t = tracked_.get();
    if (t != nullptr) {
        object().place().set_position(t->place().position());
        if (rotation) object().place().set_rotation(t->place().rotation());
    }
    show(t != nullptr);
}

void TagTracker::show(bool on) {
    // The first call always goes through; later ones act only on a change.
    if (showing_known_ && showing_ == on) return;
    showing_ = on;
    showing_known_ = true;
    for (const Ref<SceneObject>& o : shown)
        if (o) o->set_active(on);
}

}  // namespace vezu
