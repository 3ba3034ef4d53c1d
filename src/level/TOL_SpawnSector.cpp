/*
 * Keeps two independent flags for a spawn door and moves the door itself. The trigger callbacks
 * set player as tagged volumes enter and leave, while DoorSwing sets open and then starts the
 * matching clip and sound. The clip names are checked at load, so DoorSwing plays them without a
 * further check.
 */
#include "level/TOL_SpawnSector.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/anim/ClipPlayer.hpp"
#include "platform/content/Schema.hpp"
#include "platform/io/AudioCues.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

// The heroine's volume may sit on her object or be part of her body.
bool is_player(TriggerVolume& volume) {
    if (volume.object().compare_tag("Player")) return true;
    // Reached only when the volume's own object lacks the tag; a volume with no body then does not
    // count as the player.
    PhysicsBody* body = volume.attached_body();
    return body != nullptr && body->object().compare_tag("Player");
}

}  // namespace

void TOL_SpawnSector::describe(Schema<TOL_SpawnSector>& s) {
    s.field("player", &TOL_SpawnSector::player)
        .field("open", &TOL_SpawnSector::open)
        .field("doorswing", &TOL_SpawnSector::doorswing)
        .field("str_open", &TOL_SpawnSector::str_open)
        .field("str_close", &TOL_SpawnSector::str_close)
        .field("aud_open", &TOL_SpawnSector::aud_open)
        .cue()
        .field("aud_close", &TOL_SpawnSector::aud_close)
        .cue()
        .op("DoorSwing", &TOL_SpawnSector::DoorSwing);
}

void TOL_SpawnSector::after_load(LoadContext& ctx, const std::string& pointer) {
    // Without a clip player the two names are never used, so they are not checked.
    if (doorswing) {
        // A door that cannot play its swing would stand still through every spawn.
        const auto need_clip = [&](const std::string& name, const char* field) {
            const auto& clips = doorswing->clips;
            if (std::find(clips.begin(), clips.end(), name) == clips.end())
                ctx.fail(pointer + "/" + field,
                         fmt::format("\"{}\" is not one of the clips of the door's clip player \"{}\"", name,
                                     doorswing->object().path()));
        };
        need_clip(str_open, "str_open");
        need_clip(str_close, "str_close");
    }
}

// The flag changes before the early return, so a sector without a clip player still reports its
// state, but it plays no cue either.
void TOL_SpawnSector::DoorSwing(bool openIs) {
    open = openIs;
    if (!doorswing) return;
    doorswing->play(openIs ? str_open : str_close);
    const std::string& cue = openIs ? aud_open : aud_close;
    if (!cue.empty() && audio().exists()) audio().play(cue);
}

// Volumes that are not the player's, on entering or leaving, do not change the flag.
void TOL_SpawnSector::on_trigger_enter(TriggerVolume& other) {
    if (is_player(other)) player = true;
}

void TOL_SpawnSector::on_trigger_exit(TriggerVolume& other) {
    if (is_player(other)) player = false;
}

}  // namespace vezu
