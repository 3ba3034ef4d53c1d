#pragma once

#include <string>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class ClipPlayer;

// A spawn sector: a trigger volume in front of a door. It tracks whether the heroine stands in
// it, so the level director can spawn through the other door, and swings its door open and shut
// around each spawn.
class TOL_SpawnSector : public Behaviour {
    VEZU_COMPONENT(TOL_SpawnSector)
public:
    // The heroine is inside the trigger volume.
    bool player = false;
    // The door is open.
    bool open = false;
    // The door's clip player; without one only `open` changes.
    Ref<ClipPlayer> doorswing;
    std::string str_open;
    std::string str_close;
    // The door's own cues; empty for none.
    std::string aud_open;
    std::string aud_close;

    static void describe(Schema<TOL_SpawnSector>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Opens (true) or shuts (false) the door.
    void DoorSwing(bool openIs);

    void on_trigger_enter(TriggerVolume& other) override;
    void on_trigger_exit(TriggerVolume& other) override;
};

}  // namespace vezu
