#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

struct dtCrowdAgentParams;

namespace vezu {

class NavMesh;

// A path-following agent on the nav mesh, one DetourCrowd agent. The crowd moves it once per frame
// (NavMesh's on_animate); then, with update_position on, its object's world position is set to the
// agent's; with it off only the agent simulates (next_position) and code moves the body, typically
// in on_would_move. With update_rotation on the body turns about world up toward its steering
// direction at up to angular_speed degrees per second, whichever drives the position.
//
// - Enabled on an active object it joins the crowd at its body's position (within 2 m across and
//   4 m up or down of the mesh; a log line says when it is not), or waits for a free slot while the
//   crowd is full. Disabled, or switched off, it leaves the crowd, stops at once and forgets its
//   destination.
// - set_destination snaps the point to the mesh. path_pending() is true from a new destination until
//   the crowd update that finds its path: while the request waits in DetourCrowd (requesting,
//   waiting for the path queue, waiting for the path). The crowd's own repairs of an existing path
//   do not count. Setting the same point again changes nothing.
// - remaining_distance(): along the path's corners to its end; while pending, the straight distance
//   to the destination; 0 without a destination or when no path could be found. A partial path
//   (the destination cannot be reached) measures to its end, the reachable point nearest it.
// - is_stopped keeps the path but lets the agent brake at its acceleration and stand; set_velocity
//   replaces the velocity at once (zero: stand this instant; the crowd then accelerates again).
// - The agent brakes ahead so that it comes to rest stopping_distance short of the destination.
// - Refused with a developer log line (the value stays): a NaN or infinite point or vector; a
//   speed, angular speed, acceleration or stopping distance that is negative or not finite; a
//   radius or height that is not positive and finite.
class NavAgent : public Component {
    VEZU_COMPONENT(NavAgent)
public:
    NavAgent() = default;
    ~NavAgent() override;

    static void describe(Schema<NavAgent>& s);
    // While content is checked: counts the agent for the crowd's size (NavCensus).
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    float speed() const { return speed_; }
    void set_speed(float metres_per_second);
    float angular_speed() const { return angular_speed_; }
    void set_angular_speed(float degrees_per_second);
    float acceleration() const { return acceleration_; }
    void set_acceleration(float metres_per_second2);
    float stopping_distance() const { return stopping_distance_; }
    void set_stopping_distance(float metres);
    float radius() const { return radius_; }
    void set_radius(float metres);
    float height() const { return height_; }
    void set_height(float metres);
    bool update_position() const { return update_position_; }
    void set_update_position(bool on);
    bool update_rotation() const { return update_rotation_; }
    void set_update_rotation(bool on) { update_rotation_ = on; }
    bool is_stopped() const { return is_stopped_; }
    void set_stopped(bool stopped) { is_stopped_ = stopped; }

    // False (and nothing changes) while the agent is not on the mesh, or when no mesh is within
    // 20 m of the point.
    bool set_destination(const glm::vec3& point);
    bool has_destination() const { return has_destination_; }
    // The destination snapped onto the mesh.
    glm::vec3 destination() const { return destination_; }
    bool path_pending() const;
    float remaining_distance() const;

    glm::vec3 velocity() const;
    void set_velocity(const glm::vec3& velocity);
    // The agent's simulated position after this frame's crowd update; the body's position while it
    // is not on the mesh.
    glm::vec3 next_position() const;
    bool is_on_nav_mesh() const;
    // Moves the agent to the mesh point nearest `point` (and its body, with update_position on) and
    // drops its path. False when it is disabled or no mesh is near.
    bool warp(const glm::vec3& point);

protected:
    void on_enabled() override;
    void on_disabled() override;

private:
    friend class NavCrowd;

    // Crowd side, called by NavCrowd around dtCrowd::update.
    void before_crowd_update(double now);
    void after_crowd_update(float dt);
    // Fills the crowd's parameters; max_speed is the speed the crowd may steer at this frame.
    void fill_params(dtCrowdAgentParams& p, float max_speed) const;
    // Takes a crowd slot at the nearest mesh point; false while no mesh is near.
    bool try_place();
    bool ensure_placed();
    // A crowd slot at `at`; false (with a log line the first time) while the crowd is full.
    bool take_slot(const glm::vec3& at);
    // The radius the crowd steers it at: its own, or the crowd's widest when it is wider.
    float crowd_radius() const;
    void placed_at(int index);
    void unplace() { crowd_index_ = -1; }
    void leave_crowd();
    void apply_destination(double now);
    void follow_body();
    float braking_speed() const;
    // Checks fields written past the setters (content, the runner's set).
    void sanitise();
    bool refuse(const char* what, float value) const;
    void note(const std::string& text) const;

    float speed_ = 3.5f;
    float angular_speed_ = 120.0f;
    float acceleration_ = 8.0f;
    float stopping_distance_ = 0.0f;
    float radius_ = 0.4f;
    float height_ = 1.8f;
    bool update_position_ = true;
    bool update_rotation_ = true;
    bool is_stopped_ = false;

    // The values last accepted, restored when a field is found broken.
    struct Good {
        float speed, angular_speed, acceleration, stopping_distance, radius, height;
    } good_{3.5f, 120.0f, 8.0f, 0.0f, 0.4f, 1.8f};

    NavMesh* nav_ = nullptr;
    bool joined_ = false;
    int crowd_index_ = -1;
    bool placement_logged_ = false;
    bool full_logged_ = false;
    mutable bool wide_logged_ = false;
    bool has_destination_ = false;
    bool request_ = false;  // a new destination not yet handed to the crowd
    glm::vec3 destination_{0.0f};
    unsigned int destination_ref_ = 0;
    double full_request_time_ = -1e30;
    bool applied_update_position_ = true;
    bool has_written_ = false;  // the body was last placed by us, at written_
    glm::vec3 written_{0.0f};
    // What the crowd was last given: steering speed, acceleration, radius, height.
    float applied_[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

}  // namespace vezu
