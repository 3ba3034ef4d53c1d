#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

// On an enemy body: the item it leaves behind as its body is removed.
class TOL_ExtraDrop : public Behaviour {
    VEZU_COMPONENT(TOL_ExtraDrop)
public:
    TemplateRef obj_extra;

    static void describe(Schema<TOL_ExtraDrop>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Plays "sfx_item_drop" and creates obj_extra 1 unit above the body, unrotated.
    void ExtraDrop();
};

}  // namespace vezu
