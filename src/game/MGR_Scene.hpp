#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Marks a scene's root for the level designer; it declares nothing and does nothing.
class MGR_Scene : public Behaviour {
    VEZU_COMPONENT(MGR_Scene)
public:
    static void describe(Schema<MGR_Scene>&) {}
};

}  // namespace vezu
