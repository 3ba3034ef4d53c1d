#pragma once

#include <string>
#include <vector>

#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Ties a rig placed in a scene to an object created at run time, found by its tag: every frame
// its object takes the world position (and, with `rotation`, the world rotation) of the first
// switched-on object tagged `tag`. The objects in `shown` are switched on while such an object
// exists and off while none does, so a camera rig shows nothing before the heroine is there.
// It acts in the frame calls; list it first on its object so the others read this frame's pose.
class TagTracker : public Behaviour {
    VEZU_COMPONENT(TagTracker)
public:
    std::string tag = "Player";
    bool rotation = true;
    std::vector<Ref<SceneObject>> shown;

    static void describe(Schema<TagTracker>& s);

    // The object followed now, or nullptr.
    SceneObject* tracked() const { return tracked_.get(); }

protected:
    void on_enabled() override { showing_known_ = false; }
    void on_frame() override;

private:
    void show(bool on);

    Ref<SceneObject> tracked_;
    bool showing_ = false;
    bool showing_known_ = false;  // so the first frame sets `shown` either way
};

}  // namespace vezu
