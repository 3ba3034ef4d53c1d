/*
 * Flies one shot and ends it. after_load refuses content whose volume or body could not carry the
 * flight. on_enabled then sets `fired`, and while that holds on_fixed_step pushes the body forward
 * and counts down. on_trigger_enter clears `fired` and leaves the ending to Terminate, so a shot
 * is removed by one path or the other.
 */
#include "enemy/ITM_Projectile.hpp"

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void ITM_Projectile::describe(Schema<ITM_Projectile>& s) {
    s.field("damg", &ITM_Projectile::damg)
        .field("target", &ITM_Projectile::target)
        .field("fx_impact", &ITM_Projectile::fx_impact)
        .field("coll", &ITM_Projectile::coll)
        .field("rb", &ITM_Projectile::rb)
        .field("velocity", &ITM_Projectile::velocity)
        .field("sfx_impact", &ITM_Projectile::sfx_impact)
        .cue()
        .field("special", &ITM_Projectile::special);
}

void ITM_Projectile::after_load(LoadContext& ctx, const std::string& pointer) {
    // Without its volume a shot never ends on contact; without its body it never leaves the muzzle.
    if (!coll) ctx.fail(pointer + "/coll", "coll must name the projectile's contact volume");
    // Reads through coll, so it relies on the fail above not returning when coll is null.
    if (!coll->is_trigger)
        ctx.fail(pointer + "/coll",
                 fmt::format("the contact volume on \"{}\" must be a trigger (is_trigger true)",
                             coll->object().path()));
    if (coll->object().get<ITM_Projectile>() != this)
        ctx.fail(pointer + "/coll",
                 "the contact volume must be on the projectile's own object, where its contacts "
                 "reach it");
    if (!rb) ctx.fail(pointer + "/rb", "rb must name the projectile's physics body");
}

void ITM_Projectile::on_enabled() {
    // The weapon sets `target` only after this, once the copy exists; it aims the copy itself.
    fired = true;
    if (fx_impact) fx_impact->set_active(false);
    object().place().look_at(target);
}

void ITM_Projectile::on_fixed_step() {
    if (!fired) return;
    if (rb) {
        rb->add_force(object().place().forward() * static_cast<float>(velocity));
    } else if (!bool_nobody_logged) {
        bool_nobody_logged = true;
        log().line(
            fmt::format("ITM_Projectile: \"{}\" has no physics body (rb); it cannot move", object().path()));
    }
    // 0.1 at 0.02 a step gives about five steps of aiming again, which lets a `target` set after
    // on_enabled still take effect.
    if (time_stopwatch > 0.0f) {
        time_stopwatch -= 0.02f;
        object().place().look_at(target);
    }
    // From 2.0 at 0.02 a step, the flight lasts about 100 fixed steps.
    if (time_terminate > 0.0f)
        time_terminate -= 0.02f;
    else
        world().destroy(object());
}

void ITM_Projectile::on_trigger_enter(TriggerVolume& other) {
    (void)other;
    // Stops both the push and the countdown, so the flight time cannot run out during Terminate's
    // wait.
    fired = false;
    if (coll)
        coll->set_enabled(false);
    else
        log().line(fmt::format("ITM_Projectile: \"{}\" has no contact volume (coll) to switch off",
                               object().path()));
    if (audio().exists() && !sfx_impact.empty()) audio().play(sfx_impact);
    start_sequence(Terminate());
}

Sequence ITM_Projectile::Terminate() {
    co_await wait(1.5);
    world().destroy(object());
}

}  // namespace vezu
