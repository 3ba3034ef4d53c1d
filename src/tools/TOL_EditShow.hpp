#pragma once

#include <vector>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A designer's list of scene objects; nothing reads it at run time.
class TOL_EditShow : public Behaviour {
    VEZU_COMPONENT(TOL_EditShow)
public:
    std::vector<Ref<SceneObject>> objects;

    static void describe(Schema<TOL_EditShow>& s);
};

}  // namespace vezu
