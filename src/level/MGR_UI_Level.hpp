#pragma once

#include <vector>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// The lines of dialogue of a level's cutscenes, one shown at a time in the dialogue panel; the
// cutscene timelines call TalkStart and TalkStop.
class MGR_UI_Level : public Behaviour {
    VEZU_COMPONENT(MGR_UI_Level)
public:
    Ref<SceneObject> pnl_dialogue;
    std::vector<Ref<SceneObject>> obj_dialogues;

    static void describe(Schema<MGR_UI_Level>& s);

    // Shows line `index` alone and the dialogue panel.
    void TalkStart(int index);
    // Hides every line; the panel stays on.
    void TalkStop();

private:
    void lines_off();
};

}  // namespace vezu
