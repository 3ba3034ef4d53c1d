#pragma once

#include <string_view>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Watches the heading of its object every frame and switches on the one of four prepared views
// that belongs to it: north (+Z), east (+X), south (-Z) or west (-X). Each view is an object that
// the camera system shows while it is switched on.
class TOL_VirtualDirections : public Behaviour {
    VEZU_COMPONENT(TOL_VirtualDirections)
public:
    Ref<SceneObject> vcam_north;
    Ref<SceneObject> vcam_west;
    Ref<SceneObject> vcam_south;
    Ref<SceneObject> vcam_east;

    static void describe(Schema<TOL_VirtualDirections>& s);

protected:
    void on_frame() override;

private:
    // Switches the four views in the order north, south, east, west, only `chosen` on.
    void SwitchTo(const Ref<SceneObject>& chosen);
    void SetView(const Ref<SceneObject>& view, std::string_view field, int bit, bool on);

    // One log line per missing view and per vertical spell, not one a frame.
    int reported_missing_views_ = 0;
    bool reported_vertical_ = false;
};

}  // namespace vezu
