#pragma once

#include <vector>

#include "platform/Schema.hpp"

namespace vezu {

class MGR_Character;

// The level director of a level scene. For now it holds what the menus need: the further
// heroines of the scene, the endless flag and the start of the waves.
class MGR_Level : public Behaviour {
    VEZU_COMPONENT(MGR_Level)
public:
    static Ref<MGR_Level> i;

    int level = 0;
    std::vector<Ref<MGR_Character>> caras;
    bool endless = false;

    static void describe(Schema<MGR_Level>& s);

    void StartWaves();

protected:
    void on_created() override;
};

}  // namespace vezu
