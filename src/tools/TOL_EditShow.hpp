#pragma once

#include <vector>

#include "platform/content/Schema.hpp"

namespace vezu {

// A designer's list of scene objects; nothing reads it at run time.
class TOL_EditShow : public Behaviour {
    VEZU_COMPONENT(TOL_EditShow)
public:
    std::vector<Ref<SceneObject>> objects;

    static void describe(Schema<TOL_EditShow>& s) { s.field("objects", &TOL_EditShow::objects); }
};

}  // namespace vezu
