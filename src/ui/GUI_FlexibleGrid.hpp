#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class GridLayout;

// Fits a grid designed for a 16:9 screen to the screen's real aspect ratio, once, before its
// first frame.
class GUI_FlexibleGrid : public Behaviour {
    VEZU_COMPONENT(GUI_FlexibleGrid)
public:
    // Not 16 / 9 = 1.777778: the ratio the grids were designed at.
    float defaultRatio16_9 = 1.777133f;

    static void describe(Schema<GUI_FlexibleGrid>& s);

protected:
    void on_start() override;

private:
    Ref<GridLayout> layout;
};

}  // namespace vezu
