#pragma once

#include "game/DAT_Enums.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// The one manager that lives for the whole run: it decides after every scene load whether the
// title sequence or a level runs, loads the level the player picks and goes on to the next.
class MGR_Game : public Behaviour {
    VEZU_COMPONENT(MGR_Game)
public:
    // The instance that lives through the run.
    static Ref<MGR_Game> i;

    int sceneIs = 0;

    static void describe(Schema<MGR_Game>& s);

    void btn_LevelLoad(int index);
    void Level_Next();
    void Footsteps();

    Sequence Level_Opening();
    Sequence Level_Adventure();
    Sequence Level_Close();
    Sequence Level_Load(int index);

    float version() const { return ver; }

protected:
    void on_created() override;
    void on_enabled() override;
    void on_disabled() override;

    void SceneCheck();

private:
    void OnSceneLoaded(int scene);

    float ver = 0.0f;
};

}  // namespace vezu
