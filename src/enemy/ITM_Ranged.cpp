#include "enemy/ITM_Ranged.hpp"

#include <cmath>

#include <fmt/format.h>

#include "enemy/ITM_Projectile.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void ITM_Ranged::describe(Schema<ITM_Ranged>& s) {
    s.field("fx_fire", &ITM_Ranged::fx_fire)
        .field("obj_projectile", &ITM_Ranged::obj_projectile)
        .field("sfx_audio", &ITM_Ranged::sfx_audio)
        .cue();
}

void ITM_Ranged::after_load(LoadContext& ctx, const std::string& pointer) {
    if (!obj_projectile)
        ctx.fail(pointer + "/obj_projectile",
                 "obj_projectile must name the projectile's template (its root carries an "
                 "ITM_Projectile)");
    // The template's root is checked while content is checked, in the scratch world; builds in
    // play are of checked content and must not build extra trees into the game's world.
    auto* content = dynamic_cast<ContentContext*>(&ctx);
    if (content == nullptr || &content->world() == &content->library().world()) return;
    const ContentLibrary& library = content->library();
    const std::string& name = obj_projectile->name;
    if (library.is_building(name)) return;
    SceneObject& root = library.build_template(name, content->world(), nullptr);
    const bool carries = root.get<ITM_Projectile>() != nullptr;
    content->world().destroy_now(root);
    if (!carries)
        ctx.fail(pointer + "/obj_projectile",
                 fmt::format("the root of template \"{}\" has no ITM_Projectile", name));
}

void ITM_Ranged::on_enabled() {
    if (fx_fire) fx_fire->set_active(false);
}

void ITM_Ranged::Fire(glm::vec3 targetIs, int roundsIs, float rateIs, int damageIs, float accuracyIs) {
    // A point or figure that is not a number would aim the shots nowhere and hand physics NaNs.
    if (!finite(targetIs) || !std::isfinite(rateIs) || !std::isfinite(accuracyIs)) {
        log().line(
            fmt::format("ITM_Ranged: \"{}\" was asked to fire with a target, rate or accuracy that "
                        "is not a number; it does not fire",
                        object().path()));
        return;
    }
    target = targetIs + heightadjustment;
    rounds = roundsIs;
    rate = rateIs;
    damage = damageIs;
    accuracy = accuracyIs;
    start_sequence(Fire());
}

Sequence ITM_Ranged::Fire() {
    // The stored figures are read anew at every shot: a later Fire retargets this burst too.
    for (int counter = 0; counter < rounds; ++counter) {
        if (!obj_projectile) {
            log().line(fmt::format("ITM_Ranged: \"{}\" has no projectile template; no shot leaves",
                                   object().path()));
        } else if (SceneObject* copy = world().instantiate(*obj_projectile, object().place().position(),
                                                           glm::quat{1.0f, 0.0f, 0.0f, 0.0f})) {
            if (ITM_Projectile* shot = copy->get<ITM_Projectile>()) {
                shot->target = target + random().inside_unit_sphere() * accuracy;
                copy->place().look_at(shot->target);
                shot->damg = damage;
            } else {
                log().line(fmt::format("ITM_Ranged: the root of template \"{}\" has no ITM_Projectile",
                                       obj_projectile->name));
            }
        }
        if (fx_fire) fx_fire->set_active(true);
        if (audio().exists() && !sfx_audio.empty()) audio().play(sfx_audio);
        co_await wait(rate);
    }
    co_await wait(1.0);
    if (fx_fire) fx_fire->set_active(false);
}

}  // namespace vezu
