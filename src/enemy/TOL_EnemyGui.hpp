#pragma once

#include <string>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class MGR_Enemy;
class Overlay;

// A level designer's aid on or near an enemy: while the overlay draws, it shows the enemy's
// sight, melee and ranged distances around this object, its patrol route and its wander area as
// translucent shapes. `resetWaypoints` gathers every waypoint at the wander centre once. It has
// no effect on play.
class TOL_EnemyGui : public Behaviour {
    VEZU_COMPONENT(TOL_EnemyGui)
public:
    Ref<MGR_Enemy> mgr_enemy;
    bool draw_sightdist = true;
    bool draw_rangedist = true;
    bool draw_meleedist = true;
    bool draw_patrolpath = true;
    bool draw_wanderdist = true;
    // Acts at the next drawing, then clears itself.
    bool resetWaypoints = false;

    static void describe(Schema<TOL_EnemyGui>& s);

    // The overlay's drawing call, once a frame while drawing is on and this is enabled.
    void on_draw_overlay(Overlay& overlay);

protected:
    void on_created() override;
    void on_destroyed() override;

private:
    void ResetWaypoints();
    // Says so once until the fault clears, so a frame-by-frame drawer does not flood the log.
    void note(bool fault, bool& noted, const std::string& text);

    bool noted_enemy_ = false;
    bool noted_point_ = false;
    bool noted_root_ = false;
};

}  // namespace vezu
