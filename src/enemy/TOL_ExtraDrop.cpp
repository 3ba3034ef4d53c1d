/*
 * Drops an item from a template that content must name: loading refuses a body without one, and
 * ExtraDrop tests again in play, where a missing template costs only the item.
 */
#include "enemy/TOL_ExtraDrop.hpp"

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/Place.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void TOL_ExtraDrop::describe(Schema<TOL_ExtraDrop>& s) {
    s.field("obj_extra", &TOL_ExtraDrop::obj_extra).op("ExtraDrop", &TOL_ExtraDrop::ExtraDrop);
}

void TOL_ExtraDrop::after_load(LoadContext& ctx, const std::string& pointer) {
    if (!obj_extra)
        throw ContentError(ctx.file(), pointer + "/obj_extra",
                           "obj_extra must name the template of the item to drop");
}

void TOL_ExtraDrop::ExtraDrop() {
    audio().play("sfx_item_drop");
    if (!obj_extra) {
        log().line(
            fmt::format("TOL_ExtraDrop: \"{}\" has no obj_extra; nothing is dropped", object().path()));
        return;
    }
    // The offset follows the world's up axis, so a tilted body still drops its item above itself.
    world().instantiate(*obj_extra, object().place().position() + axes::up,
                        glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
}

}  // namespace vezu
