/*
 * Both trigger handlers filter contacts by tag and pass the new state to set_weapon, which writes
 * it straight to the weapon volume or logs that none is set.
 */
#include "player/TOL_ActiveCheck.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {
constexpr const char* kActiveCheck = "ActiveCheck";
}

void TOL_ActiveCheck::describe(Schema<TOL_ActiveCheck>& s) {
    s.field("weapon", &TOL_ActiveCheck::weapon);
}

void TOL_ActiveCheck::on_start() {
    col = object().get<TriggerVolume>();
}

void TOL_ActiveCheck::on_trigger_enter(TriggerVolume& other) {
    if (other.object().compare_tag(kActiveCheck)) set_weapon(false);
}

// Contacts are not counted: with two tagged volumes inside, the first to leave already switches
// the weapon on.
void TOL_ActiveCheck::on_trigger_exit(TriggerVolume& other) {
    if (other.object().compare_tag(kActiveCheck)) set_weapon(true);
}

void TOL_ActiveCheck::set_weapon(bool on) {
    if (!weapon) {
        log().line("TOL_ActiveCheck: \"" + object().path() + "\" has no weapon volume; nothing to switch");
        return;
    }
    weapon->set_enabled(on);
}

}  // namespace vezu
