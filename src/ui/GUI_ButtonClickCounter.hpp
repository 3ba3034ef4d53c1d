#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/ui/ClickHandler.hpp"

namespace vezu {

// A developer aid on a button: logs single, double and multiple clicks.
class GUI_ButtonClickCounter : public Behaviour, public ClickHandler {
    VEZU_COMPONENT(GUI_ButtonClickCounter)
public:
    static void describe(Schema<GUI_ButtonClickCounter>&) {}

    void on_click(int count) override;

private:
    void OnSingleClick();
    void OnDoubleClick();
    void OnMultiClick();
};

}  // namespace vezu
