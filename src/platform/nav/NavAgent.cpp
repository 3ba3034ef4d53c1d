/*
 * Keeps a scene object and its DetourCrowd agent in step. An agent joins the crowd when enabled,
 * but holds a slot (crowd_index_ of 0 or more) only once it stands near the mesh and a slot is
 * free; nearly everything else depends on that index. Setters and set_destination only record
 * wishes. before_crowd_update passes them to Detour, after first taking over any move the body
 * made, and after_crowd_update copies the result back to the body. written_ remembers that last
 * copy, which is how an outside move is told from the agent's own.
 */
#include "platform/nav/NavAgent.hpp"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "platform/content/Schema.hpp"
#include "platform/core/Assert.hpp"
#include "platform/nav/NavCensus.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

// How far from the mesh a body may stand to join it, and a destination may lie to be snapped.
constexpr glm::vec3 kPlaceExtents{2.0f, 4.0f, 2.0f};
// The small box is tried first and the large one only when it finds nothing, so a point close to
// the mesh snaps within its own surroundings.
constexpr glm::vec3 kDestinationNear{1.0f, 2.0f, 1.0f};
constexpr glm::vec3 kDestinationFar{20.0f, 10.0f, 20.0f};
// A destination that moved less than this is reached by stretching the current path's end along
// the mesh instead of a new search, so an agent chasing a moving point does not search every frame.
constexpr float kStretchDistance = 2.0f;
// ...but at least this often (game seconds) a chased destination gets a full search, so the path
// does not trail the target's track.
constexpr double kReplanInterval = 1.0;
// A body moved further than this by code (1 mm) takes the agent with it.
constexpr float kFollowEpsilon2 = 1e-6f;

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 vec(const float* p) {
    return {p[0], p[1], p[2]};
}

// True from the moment a target is requested until its path is found; a valid, failed or absent
// target gives false.
bool pending_state(unsigned char s) {
    return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// Brings an angle into -180 up to but not including 180. For 190, fmod(370, 360) is 10 and the
// result is -170; for -190, fmod gives -10, which is lifted to 350 and ends as 170. Without the
// lift, negative input would fall out of the range.
float wrap180(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d - 180.0f;
}

}  // namespace

// After on_disabled, joined_ is already false and this does nothing; it matters when an agent is
// destroyed while still joined, since the crowd's userData points at it.
NavAgent::~NavAgent() {
    if (nav_ != nullptr && joined_) nav_->crowd().leave(*this);
}

// The names are bound straight to the private fields, so a value loaded this way passes no setter
// and does not reach good_. sanitise makes up for that before the values go to the crowd.
void NavAgent::describe(Schema<NavAgent>& s) {
    s.field("speed", &NavAgent::speed_)
        .range(0, 100)
        .field("angular_speed", &NavAgent::angular_speed_)
        .range(0, 3600)
        .field("acceleration", &NavAgent::acceleration_)
        .range(0, 1000)
        .field("stopping_distance", &NavAgent::stopping_distance_)
        .range(0, 1000)
        .field("radius", &NavAgent::radius_)
        .range(0.05, 10)
        .field("height", &NavAgent::height_)
        .range(0.1, 20)
        .field("update_position", &NavAgent::update_position_)
        .field("update_rotation", &NavAgent::update_rotation_)
        .field("is_stopped", &NavAgent::is_stopped_);
}

// Without a census service nothing is counted and loading goes on. With one, the agent for which
// count returns false is reported at its own place in the content.
void NavAgent::after_load(LoadContext& ctx, const std::string& pointer) {
    auto* census = world().service<NavCensus>();
    if (census != nullptr && !census->count(radius_))
        ctx.fail(pointer,
                 fmt::format("more than {} nav agents in one scene or template; the crowd holds no more",
                             NavCensus::kMaxAgents));
}

void NavAgent::note(const std::string& text) const {
    world().log().line(fmt::format("nav agent \"{}\": {}", object().path(), text));
}

bool NavAgent::refuse(const char* what, float value) const {
    note(fmt::format("refused {} {}", what, value));
    return false;
}

// ---- settings -------------------------------------------------------------------------------

void NavAgent::set_speed(float v) {
    if (!std::isfinite(v) || v < 0.0f)
        refuse("speed", v);
    else
        speed_ = good_.speed = v;
}

void NavAgent::set_angular_speed(float v) {
    if (!std::isfinite(v) || v < 0.0f)
        refuse("angular speed", v);
    else
        angular_speed_ = good_.angular_speed = v;
}

void NavAgent::set_acceleration(float v) {
    if (!std::isfinite(v) || v < 0.0f)
        refuse("acceleration", v);
    else
        acceleration_ = good_.acceleration = v;
}

void NavAgent::set_stopping_distance(float v) {
    if (!std::isfinite(v) || v < 0.0f)
        refuse("stopping distance", v);
    else
        stopping_distance_ = good_.stopping_distance = v;
}

void NavAgent::set_radius(float v) {
    if (!std::isfinite(v) || v <= 0.0f)
        refuse("radius", v);
    else
        radius_ = good_.radius = v;
}

void NavAgent::set_height(float v) {
    if (!std::isfinite(v) || v <= 0.0f)
        refuse("height", v);
    else
        height_ = good_.height = v;
}

void NavAgent::set_update_position(bool on) {
    update_position_ = on;
}

// Brings the fields and good_ back together: a usable value becomes the new good one, a broken one
// is logged and replaced. A speed of NaN written past the setter returns to 3.5 if nothing else
// was accepted before. Zero is allowed for the first four but not for radius and height. Because
// the field is repaired at once, each bad write is logged once, not every frame.
void NavAgent::sanitise() {
    auto check = [this](float& v, float& good, const char* what, bool zero_ok) {
        if (std::isfinite(v) && (zero_ok ? v >= 0.0f : v > 0.0f)) {
            good = v;
            return;
        }
        refuse(what, v);
        v = good;
    };
    check(speed_, good_.speed, "speed", true);
    check(angular_speed_, good_.angular_speed, "angular speed", true);
    check(acceleration_, good_.acceleration, "acceleration", true);
    check(stopping_distance_, good_.stopping_distance, "stopping distance", true);
    check(radius_, good_.radius, "radius", false);
    check(height_, good_.height, "height", false);
}

// ---- joining and leaving --------------------------------------------------------------------

void NavAgent::on_enabled() {
    // nav_ and joined_ must be set before try_place, which gives up without them. The destination
    // is cleared too, so placed_at has nothing old to ask for again.
    nav_ = &NavMesh::install(world());
    joined_ = true;
    placement_logged_ = false;
    has_destination_ = false;
    request_ = false;
    nav_->crowd().join(*this);
    // During a scene's build the mesh comes with the loaded notification; otherwise join now.
    if (nav_->has_mesh()) try_place();
}

void NavAgent::on_disabled() {
    leave_crowd();
}

// The crowd is told while crowd_index_ still holds the slot; only then is the index cleared.
// Calling it twice is harmless, as joined_ is false the second time. nav_ stays set, so code that
// uses it must also check joined_ or the index.
void NavAgent::leave_crowd() {
    if (nav_ != nullptr && joined_) nav_->crowd().leave(*this);
    joined_ = false;
    crowd_index_ = -1;
    has_destination_ = false;
    request_ = false;
    has_written_ = false;
}

void NavAgent::placed_at(int index) {
    crowd_index_ = index;
    placement_logged_ = false;
    // No accepted setting is negative, so -1 makes the next before_crowd_update send all the
    // parameters again. The request time far in the past likewise rules out stretching a path
    // until this slot has had a full search.
    std::fill(std::begin(applied_), std::end(applied_), -1.0f);
    full_request_time_ = -1e30;
    // A fresh slot has no path: the destination is asked for again, snapped anew since the slot
    // may be on a new mesh.
    if (!has_destination_) return;
    // destination_ is also the output of nearest, so the search point is kept apart for the second
    // try. If both fail, the destination is dropped and the agent stands without one.
    const glm::vec3 wanted = destination_;
    request_ = nav_->nearest(wanted, kDestinationNear, destination_, destination_ref_) ||
               nav_->nearest(wanted, kDestinationFar, destination_, destination_ref_);
    has_destination_ = request_;
}

// Safe to call repeatedly: a placed agent returns true at once, and before_crowd_update tries
// again at every update while there is no slot. placement_logged_ keeps those retries from
// repeating the log line; it is reset on enabling and on getting a slot.
bool NavAgent::try_place() {
    if (crowd_index_ >= 0) return true;
    if (!joined_ || nav_ == nullptr || !nav_->crowd().ready()) return false;
    sanitise();
    const glm::vec3 body = object().place().position();
    glm::vec3 at;
    unsigned int ref = 0;
    if (!finite(body) || !nav_->nearest(body, kPlaceExtents, at, ref)) {
        if (!placement_logged_)
            note(fmt::format("not on the nav mesh at ({:.2f}, {:.2f}, {:.2f})", body.x, body.y, body.z));
        placement_logged_ = true;
        return false;
    }
    if (!take_slot(at)) return false;
    // The body may stand up to 2 m aside of the mesh point taken. Forgetting the last written
    // position keeps follow_body from reading that gap as an outside move; the next
    // after_crowd_update brings the body to the agent.
    has_written_ = false;
    return true;
}

// Callers must run sanitise first, since the fields go to the crowd as they are. A stopped agent
// starts with a top speed of 0, so it does not creep before its first parameter update.
// full_logged_ is cleared on success, so a later wait for a slot is logged again.
bool NavAgent::take_slot(const glm::vec3& at) {
    NavCrowd& crowd = nav_->crowd();
    dtCrowdAgentParams p;
    fill_params(p, is_stopped_ ? 0.0f : speed_);
    const float pos[3] = {at.x, at.y, at.z};
    const int idx = crowd.add(pos, p);
    if (idx < 0) {
        if (!full_logged_)
            note(fmt::format("the crowd is full ({} agents); waits for a free slot", crowd.capacity()));
        full_logged_ = true;
        return false;
    }
    full_logged_ = false;
    placed_at(idx);
    return true;
}

// Used when game code needs the slot now: unlike try_place it has the mesh built first, so a
// destination can be set before the next crowd update.
bool NavAgent::ensure_placed() {
    if (crowd_index_ >= 0) return true;
    if (!joined_ || nav_ == nullptr) return false;
    nav_->ensure_built();
    return try_place();
}

// Starts from a zeroed struct so no member is left undefined. The query ranges grow with the
// agent's own radius (0.4 gives 4.8 and 12), while the steering radius is capped by crowd_radius.
// userData takes a non-const pointer, hence the cast.
void NavAgent::fill_params(dtCrowdAgentParams& p, float max_speed) const {
    p = dtCrowdAgentParams{};
    p.radius = crowd_radius();
    p.height = height_;
    p.maxAcceleration = acceleration_;
    p.maxSpeed = max_speed;
    p.collisionQueryRange = radius_ * 12.0f;
    p.pathOptimizationRange = radius_ * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = const_cast<NavAgent*>(this);
}

float NavAgent::crowd_radius() const {
    const float widest = nav_ != nullptr ? nav_->crowd().max_radius() : radius_;
    if (radius_ <= widest) return radius_;
    if (!wide_logged_)
        note(fmt::format("radius {} is wider than the crowd's {}; steers as {}", radius_, widest, widest));
    wide_logged_ = true;
    return widest;
}

// ---- destination and queries ----------------------------------------------------------------

bool NavAgent::set_destination(const glm::vec3& point) {
    if (!finite(point)) {
        note(fmt::format("refused destination ({}, {}, {})", point.x, point.y, point.z));
        return false;
    }
    if (!is_active_and_enabled() || !ensure_placed()) return false;
    glm::vec3 snapped;
    unsigned int ref = 0;
    if (!nav_->nearest(point, kDestinationNear, snapped, ref) &&
        !nav_->nearest(point, kDestinationFar, snapped, ref))
        return false;
    if (has_destination_ && glm::dot(snapped - destination_, snapped - destination_) < 1e-8f) return true;
    destination_ = snapped;
    destination_ref_ = ref;
    has_destination_ = true;
    request_ = true;
    return true;
}

bool NavAgent::path_pending() const {
    if (!has_destination_ || crowd_index_ < 0) return false;
    if (request_) return true;
    const dtCrowdAgent* ag = nav_->crowd().agent(crowd_index_);
    // targetReplan marks a search the crowd began by itself to repair a path, which callers should
    // not see as a new one.
    return ag != nullptr && pending_state(ag->targetState) && !ag->targetReplan;
}

// Tries the cheapest source first: the straight line while pending, then the crowd's corner list,
// then a path query. A failed target gives 0, so a caller testing for arrival should also check
// has_destination and path_pending.
float NavAgent::remaining_distance() const {
    if (!has_destination_ || crowd_index_ < 0) return 0.0f;
    const dtCrowdAgent* ag = nav_->crowd().agent(crowd_index_);
    if (ag == nullptr) return 0.0f;
    const glm::vec3 pos = vec(ag->npos);
    if (path_pending()) return glm::distance(pos, destination_);
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return 0.0f;
    const glm::vec3 end = vec(ag->corridor.getTarget());
    // The crowd's look-ahead corners hold the whole rest of the path when they reach its end.
    if (ag->ncorners == 0) return glm::distance(pos, end);
    if (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) {
        float d = 0.0f;
        glm::vec3 from = pos;
        for (int i = 0; i < ag->ncorners; ++i) {
            const glm::vec3 c = vec(&ag->cornerVerts[i * 3]);
            d += glm::distance(from, c);
            from = c;
        }
        return d;
    }
    // Otherwise the straight path along the whole corridor.
    const int npath = ag->corridor.getPathCount();
    // Room for the start, the end and one corner per polygon of the corridor. The first point
    // returned is the start itself, which adds nothing to the sum.
    std::vector<float> verts(static_cast<std::size_t>(npath + 2) * 3);
    std::vector<unsigned char> flags(static_cast<std::size_t>(npath + 2));
    std::vector<dtPolyRef> refs(static_cast<std::size_t>(npath + 2));
    int count = 0;
    if (dtStatusFailed(nav_->query()->findStraightPath(ag->npos, ag->corridor.getTarget(),
                                                       ag->corridor.getPath(), npath, verts.data(),
                                                       flags.data(), refs.data(), &count, npath + 2)) ||
        count == 0)
        return glm::distance(pos, end);
    float d = 0.0f;
    glm::vec3 from = pos;
    for (int i = 0; i < count; ++i) {
        const glm::vec3 c = vec(&verts[static_cast<std::size_t>(i) * 3]);
        d += glm::distance(from, c);
        from = c;
    }
    return d;
}

glm::vec3 NavAgent::velocity() const {
    const dtCrowdAgent* ag = crowd_index_ >= 0 ? nav_->crowd().agent(crowd_index_) : nullptr;
    return ag != nullptr ? vec(ag->vel) : glm::vec3(0.0f);
}

void NavAgent::set_velocity(const glm::vec3& v) {
    if (!finite(v)) {
        note(fmt::format("refused velocity ({}, {}, {})", v.x, v.y, v.z));
        return;
    }
    // Without a slot the call is dropped, not kept for later. Both vectors are set because the
    // crowd accelerates vel toward nvel; with vel alone, the old nvel would still pull at it.
    dtCrowdAgent* ag = crowd_index_ >= 0 ? nav_->crowd().agent(crowd_index_) : nullptr;
    if (ag == nullptr) return;
    const float vel[3] = {v.x, v.y, v.z};
    dtVcopy(ag->vel, vel);
    dtVcopy(ag->nvel, vel);
}

glm::vec3 NavAgent::next_position() const {
    const dtCrowdAgent* ag = crowd_index_ >= 0 ? nav_->crowd().agent(crowd_index_) : nullptr;
    return ag != nullptr ? vec(ag->npos) : object().place().position();
}

// Holding a slot is not enough: the crowd can mark an agent invalid when its polygon is gone.
bool NavAgent::is_on_nav_mesh() const {
    const dtCrowdAgent* ag = crowd_index_ >= 0 ? nav_->crowd().agent(crowd_index_) : nullptr;
    return ag != nullptr && ag->state != DT_CROWDAGENT_STATE_INVALID;
}

bool NavAgent::warp(const glm::vec3& point) {
    if (!finite(point)) {
        note(fmt::format("refused warp to ({}, {}, {})", point.x, point.y, point.z));
        return false;
    }
    if (!is_active_and_enabled() || !joined_ || nav_ == nullptr) return false;
    nav_->ensure_built();
    glm::vec3 at;
    unsigned int ref = 0;
    // Everything that can fail for lack of mesh is checked before the old slot is given up, so a
    // refused warp leaves the agent and its path alone.
    if (!nav_->crowd().ready() || !nav_->nearest(point, kPlaceExtents, at, ref)) return false;
    if (crowd_index_ >= 0) nav_->crowd().remove(crowd_index_);
    crowd_index_ = -1;
    // Cleared before take_slot, because placed_at would otherwise ask for the old destination
    // again. Removing the old slot first also lets a warp succeed in a full crowd.
    has_destination_ = false;
    request_ = false;
    sanitise();
    if (!take_slot(at)) return false;
    if (update_position_) {
        object().place().set_position(at);
        written_ = object().place().position();
        has_written_ = true;
    } else {
        has_written_ = false;
    }
    return true;
}

// ---- the crowd update -----------------------------------------------------------------------

void NavAgent::follow_body() {
    if (!update_position_ || !has_written_) return;
    const glm::vec3 body = object().place().position();
    const glm::vec3 moved = body - written_;
    if (glm::dot(moved, moved) <= kFollowEpsilon2 || !finite(body)) return;
    // Moved by code (or physics): the agent slides along the mesh after it, keeping its path; one
    // that cannot follow (a wall between, off the mesh) is placed again at the body.
    dtCrowdAgent* ag = nav_->crowd().agent(crowd_index_);
    VEZU_ASSERT(ag != nullptr, "a placed agent has its crowd slot");
    if (ag == nullptr) return;
    const float target[3] = {body.x, body.y, body.z};
    if (ag->corridor.movePosition(target, nav_->query(), nav_->filter())) {
        const glm::vec3 got = vec(ag->corridor.getPos());
        const float dx = got.x - body.x, dz = got.z - body.z;
        // Height is left out, so a body lifted straight up keeps its path. With radius 0.4, an
        // agent that ends 0.3 away on the ground is accepted and one 0.5 away is placed anew.
        if (dx * dx + dz * dz <= radius_ * radius_) {
            dtVcopy(ag->npos, ag->corridor.getPos());
            written_ = body;
            return;
        }
    }
    // Its destination is asked for again once it has its new slot.
    nav_->crowd().remove(crowd_index_);
    crowd_index_ = -1;
    try_place();
}

// Gives the top speed for this update, which is how braking is done without touching the path. It
// brakes only when the path's end is among the corners; remaining_distance then just adds those up
// and runs no query. With 1.25 left, a stopping distance of 1 and acceleration 8, sqrt(2 * 8 *
// 0.25) is 2, below the default speed of 3.5. Zero acceleration skips the formula, which would
// give 0.
float NavAgent::braking_speed() const {
    const dtCrowdAgent* ag = nav_->crowd().agent(crowd_index_);
    VEZU_ASSERT(ag != nullptr, "a placed agent has its crowd slot");
    if (is_stopped_ || ag == nullptr) return 0.0f;
    if (!has_destination_ || request_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->ncorners == 0 ||
        (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) == 0)
        return speed_;
    float left = remaining_distance() - stopping_distance_;
    if (left <= 0.0f) return 0.0f;
    // Slow enough to stop in what is left at our acceleration.
    return acceleration_ > 0.0f ? std::min(speed_, std::sqrt(2.0f * acceleration_ * left)) : speed_;
}

// Chooses between stretching the present path, waiting for a running search and starting a new
// one. request_ is lowered first and raised again only when waiting, so that case is looked at
// again next update.
void NavAgent::apply_destination(double now) {
    request_ = false;
    NavCrowd& crowd = nav_->crowd();
    dtCrowdAgent* ag = crowd.agent(crowd_index_);
    VEZU_ASSERT(ag != nullptr, "a placed agent has its crowd slot");
    if (ag == nullptr) return;
    const float dest[3] = {destination_.x, destination_.y, destination_.z};
    const float moved = glm::distance(vec(ag->targetPos), destination_);
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial && moved < kStretchDistance &&
        now - full_request_time_ < kReplanInterval) {
        // The corridor's end may get stuck at an edge short of the point, so it must land within 1
        // cm on the ground and less than the agent's height above or below. A stretch does not
        // renew full_request_time_, so a constantly moving target still gets a full search after a
        // second.
        if (ag->corridor.moveTargetPosition(dest, nav_->query(), nav_->filter())) {
            const glm::vec3 got = vec(ag->corridor.getTarget());
            const float dx = got.x - destination_.x, dz = got.z - destination_.z;
            if (dx * dx + dz * dz < 1e-4f && std::abs(got.y - destination_.y) < height_) {
                ag->targetRef = ag->corridor.getLastPoly();
                dtVcopy(ag->targetPos, ag->corridor.getTarget());
                return;
            }
        }
    }
    // A search is already under way toward nearly this point: let it finish and stretch after.
    if (pending_state(ag->targetState) && !ag->targetReplan && moved < kStretchDistance * 0.5f) {
        request_ = true;
        return;
    }
    if (crowd.detour()->requestMoveTarget(crowd_index_, destination_ref_, dest)) full_request_time_ = now;
}

// The order matters: fields are checked before use, the body's move is applied before the
// destination so the path starts from the right place, and the speed is worked out last because a
// new request changes it.
void NavAgent::before_crowd_update(double now) {
    if (crowd_index_ < 0 && !try_place()) return;
    sanitise();
    if (update_position_ != applied_update_position_) {
        // Switched on: the body goes to the agent at this update, not the other way round.
        applied_update_position_ = update_position_;
        has_written_ = false;
    }
    follow_body();
    // follow_body may have given up the slot without finding a new one.
    if (crowd_index_ < 0) return;

    NavCrowd& crowd = nav_->crowd();
    if (request_ && has_destination_) apply_destination(now);

    const float max_speed = braking_speed();
    // Compared with what was last sent, so the crowd is only updated on a change; while braking,
    // that is nearly every frame.
    if (max_speed != applied_[0] || acceleration_ != applied_[1] || radius_ != applied_[2] ||
        height_ != applied_[3]) {
        dtCrowdAgentParams p;
        fill_params(p, max_speed);
        crowd.detour()->updateAgentParameters(crowd_index_, &p);
        applied_[0] = max_speed;
        applied_[1] = acceleration_;
        applied_[2] = radius_;
        applied_[3] = height_;
    }
}

void NavAgent::after_crowd_update(float dt) {
    if (crowd_index_ < 0) return;
    const dtCrowdAgent* ag = nav_->crowd().agent(crowd_index_);
    if (ag == nullptr || ag->state == DT_CROWDAGENT_STATE_INVALID) return;
    Place& place = object().place();
    if (update_position_) {
        place.set_position(vec(ag->npos));
        // Read back from the place, so follow_body later compares two values that came the same
        // way.
        written_ = place.position();
        has_written_ = true;
    }
    if (!update_rotation_ || angular_speed_ <= 0.0f) return;
    // Turn toward where the crowd steers, about world up only.
    const float sx = ag->dvel[0], sz = ag->dvel[2];
    // Below 0.01 units per second the steering has no useful direction, so the heading is kept;
    // the next test does the same for a body facing straight up or down.
    if (sx * sx + sz * sz < 1e-4f) return;
    const glm::vec3 f = place.forward();
    if (f.x * f.x + f.z * f.z < 1e-8f) return;
    const float heading = glm::degrees(std::atan2(f.x, f.z));
    const float want = glm::degrees(std::atan2(sx, sz));
    // At 120 degrees per second and a frame of 1/60 s this is 2 degrees; the clamp also stops the
    // turn exactly at the wanted heading.
    const float step = angular_speed_ * dt;
    const float turn = std::clamp(wrap180(want - heading), -step, step);
    if (turn != 0.0f) place.rotate_world({0.0f, turn, 0.0f});
}

}  // namespace vezu
