/*
 * Draws an enemy's distances, patrol loop and wander area through the overlay service. The
 * component registers a drawer when created and removes it when destroyed; each call of that
 * drawer reads the enemy's current fields, so changed values show at the next drawing. A missing
 * enemy stops the whole drawing, while a missing waypoint or wander root costs just the shapes
 * that need it.
 */
#include "enemy/TOL_EnemyGui.hpp"

#include <cstddef>

#include <fmt/format.h>

#include "enemy/MGR_Enemy.hpp"
#include "enemy/TOL_WanderRoot.hpp"
#include "platform/content/Schema.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/debug/Overlay.hpp"

namespace vezu {

void TOL_EnemyGui::describe(Schema<TOL_EnemyGui>& s) {
    s.field("mgr_enemy", &TOL_EnemyGui::mgr_enemy)
        .field("draw_sightdist", &TOL_EnemyGui::draw_sightdist)
        .field("draw_rangedist", &TOL_EnemyGui::draw_rangedist)
        .field("draw_meleedist", &TOL_EnemyGui::draw_meleedist)
        .field("draw_patrolpath", &TOL_EnemyGui::draw_patrolpath)
        .field("draw_wanderdist", &TOL_EnemyGui::draw_wanderdist)
        .field("resetWaypoints", &TOL_EnemyGui::resetWaypoints);
}

void TOL_EnemyGui::on_created() {
    if (Overlay* overlay = world().service<Overlay>())
        overlay->add_drawer(*this, [this](Overlay& o) { on_draw_overlay(o); });
    else
        log().line(fmt::format("TOL_EnemyGui: \"{}\" finds no overlay; nothing is drawn", object().path()));
}

void TOL_EnemyGui::on_destroyed() {
    // The drawer holds a pointer to this object, so it has to leave the overlay before the object
    // is gone.
    if (Overlay* overlay = world().service<Overlay>()) overlay->remove_drawers(*this);
}

// A latch for one kind of fault: with the fault there in frames 1 to 5, gone in 6 and back in 7,
// it logs in 1 and 7. It must be called on good frames too, since those rearm it.
void TOL_EnemyGui::note(bool fault, bool& noted, const std::string& text) {
    if (!fault) {
        noted = false;
        return;
    }
    if (noted) return;
    noted = true;
    log().line(text);
}

void TOL_EnemyGui::on_draw_overlay(Overlay& overlay) {
    MGR_Enemy* enemy = mgr_enemy.get();
    note(enemy == nullptr, noted_enemy_,
         fmt::format("TOL_EnemyGui: \"{}\" has no mgr_enemy; nothing is drawn", object().path()));
    if (enemy == nullptr) return;

    // The three distance spheres centre on this object, not on the enemy's body, so they are true
    // only while it sits where the enemy is.
    const glm::vec3 here = object().place().position();
    if (draw_sightdist) {
        overlay.set_color(1, 0, 0, 0.1f);
        overlay.solid_sphere(here, static_cast<float>(enemy->dist_sight));
    }
    if (draw_meleedist) {
        overlay.set_color(0, 1, 0, 0.15f);
        overlay.solid_sphere(here, enemy->dist_melee);
    }
    if (draw_rangedist) {
        overlay.set_color(0, 1, 0, 0.1f);
        overlay.solid_sphere(here, enemy->dist_ranged);
    }
    if (draw_patrolpath) {
        overlay.set_color(0, 0, 1, 0.75f);
        const auto& points = enemy->points;
        bool missing = false;
        // Each waypoint to the next, the last back to the first; a missing waypoint leaves a gap
        // in the loop where it should be.
        for (std::size_t k = 0; k < points.size(); ++k) {
            SceneObject* from = points[k].get();
            // The remainder closes the loop: with 3 waypoints the pairs are 0-1, 1-2 and 2-0.
            SceneObject* to = points[(k + 1) % points.size()].get();
            if (from == nullptr || to == nullptr) {
                missing = true;
                continue;
            }
            overlay.line(from->place().position(), to->place().position());
        }
        note(missing, noted_point_,
             fmt::format("TOL_EnemyGui: \"{}\" has a missing waypoint; its lines are not drawn",
                         enemy->object().path()));
    }
    TOL_WanderRoot* root = enemy->tran_wanderroot.get();
    note((draw_wanderdist || resetWaypoints) && root == nullptr, noted_root_,
         fmt::format("TOL_EnemyGui: \"{}\" has no tran_wanderroot; no wander area, no waypoint reset",
                     enemy->object().path()));
    if (draw_wanderdist && root != nullptr) {
        overlay.set_color(0, 0, 1, 0.05f);
        overlay.solid_sphere(root->object().place().position(), static_cast<float>(enemy->dist_wander));
    }
    // While the root is missing the flag stays set, so the reset happens once there is one.
    if (resetWaypoints && root != nullptr) ResetWaypoints();
}

// Call it only with the enemy and its wander root both present, as on_draw_overlay does: both are
// dereferenced here.
void TOL_EnemyGui::ResetWaypoints() {
    resetWaypoints = false;
    MGR_Enemy& enemy = *mgr_enemy;
    const glm::vec3 centre = enemy.tran_wanderroot->object().place().position();
    for (auto& point : enemy.points)
        if (SceneObject* p = point.get()) p->place().set_position(centre);
}

}  // namespace vezu
