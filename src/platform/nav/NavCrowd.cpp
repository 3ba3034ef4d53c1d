/*
 * Runs a Detour crowd for a list of joined agents that it points to but does not own. Each update
 * calls every agent before and after the Detour step, so state goes in and results come out in
 * that order. Joining only lists an agent; its slot comes from add(). A change of mesh goes
 * through recreate(), the one place where reserved sizes take effect.
 */
#include "platform/nav/NavCrowd.hpp"

#include <DetourCrowd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/Assert.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavMesh.hpp"

namespace vezu {

namespace {

using WallClock = std::chrono::steady_clock;

double seconds_since(WallClock::time_point t0) {
    return std::chrono::duration<double>(WallClock::now() - t0).count();
}

}  // namespace

NavCrowd::NavCrowd(NavMesh& nav) : nav_(nav) {}

// Agents may outlive this object, so each one still listed is detached and loses its nav_ pointer
// first.
NavCrowd::~NavCrowd() {
    for (NavAgent* a : members_) {
        a->unplace();
        a->joined_ = false;
        a->nav_ = nullptr;
    }
    if (crowd_ != nullptr) dtFreeCrowd(crowd_);
}

void NavCrowd::reset(dtNavMesh* mesh) {
    mesh_ = mesh;
    recreate();
}

void NavCrowd::reserve(int agents, float radius) {
    capacity_ = std::max(capacity_, agents);
    // Doubling, rounding up and halving gives half-metre steps: 1.2 becomes 2.4, then 3, then 1.5.
    // A radius that is not finite is ignored, though the agent count above still applies.
    if (std::isfinite(radius)) max_radius_ = std::max(max_radius_, std::ceil(radius * 2.0f) / 2.0f);
}

void NavCrowd::recreate() {
    // Where everyone stands, so that the crowd on the new mesh loses no position.
    struct Kept {
        NavAgent* agent;
        float pos[3];
        float vel[3];
    };
    // Holds copies, not pointers into the slots, because those slots are freed with the old crowd
    // below.
    std::vector<Kept> kept;
    for (NavAgent* a : members_) {
        if (a->crowd_index_ < 0) continue;
        const dtCrowdAgent* ag = agent(a->crowd_index_);
        VEZU_ASSERT(ag != nullptr, "a placed agent's crowd index names a slot of the crowd");
        if (ag == nullptr) continue;
        Kept k{a, {}, {}};
        std::copy(ag->npos, ag->npos + 3, k.pos);
        std::copy(ag->vel, ag->vel + 3, k.vel);
        kept.push_back(k);
        a->unplace();
    }
    if (crowd_ != nullptr) dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    // Without a mesh the agents stay listed but unplaced, and the positions kept above are
    // dropped.
    if (mesh_ == nullptr) return;

    crowd_ = dtAllocCrowd();
    if (crowd_ == nullptr || !crowd_->init(capacity_, max_radius_, mesh_)) {
        if (crowd_ != nullptr) dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        nav_.world().log().line("nav crowd: Detour could not start the crowd");
        return;
    }
    // One avoidance setting for everyone: 22 velocity samples, the middle of DetourCrowd's range.
    dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    crowd_->setObstacleAvoidanceParams(0, &avoid);

    for (const Kept& k : kept) {
        dtCrowdAgentParams p;
        k.agent->fill_params(p, k.agent->speed_);
        const int idx = crowd_->addAgent(k.pos, &p);
        if (idx < 0) continue;
        // addAgent starts a slot with zero velocity, so the saved one has to go in afterwards.
        std::copy(k.vel, k.vel + 3, crowd_->getEditableAgent(idx)->vel);
        k.agent->placed_at(idx);
    }
    // On a new mesh, those that were waiting for one try now at their bodies.
    for (NavAgent* a : std::vector<NavAgent*>(members_))
        if (a->crowd_index_ < 0) a->try_place();
}

void NavCrowd::join(NavAgent& agent) {
    if (std::find(members_.begin(), members_.end(), &agent) == members_.end()) members_.push_back(&agent);
}

void NavCrowd::leave(NavAgent& agent) {
    // The slot is freed first, while the agent still holds its index.
    if (agent.crowd_index_ >= 0) remove(agent.crowd_index_);
    agent.unplace();
    std::erase(members_, &agent);
}

int NavCrowd::add(const float* pos, const dtCrowdAgentParams& params) {
    if (crowd_ == nullptr) return -1;
    return crowd_->addAgent(pos, &params);
}

void NavCrowd::remove(int index) {
    VEZU_ASSERT(crowd_ == nullptr || (index >= 0 && index < crowd_->getAgentCount()),
                "a crowd index names a slot of the crowd");
    if (crowd_ != nullptr && index >= 0 && index < crowd_->getAgentCount()) crowd_->removeAgent(index);
}

dtCrowdAgent* NavCrowd::agent(int index) const {
    // getAgentCount gives the crowd's capacity, not the number of slots in use, so an index in
    // range may still name an empty slot.
    if (crowd_ == nullptr || index < 0 || index >= crowd_->getAgentCount()) return nullptr;
    return crowd_->getEditableAgent(index);
}

void NavCrowd::update(float dt) {
    const auto t0 = WallClock::now();
    if (crowd_ == nullptr) return;
    const double now = nav_.world().clock().time();
    // By index, like the walk after the update.
    for (std::size_t i = 0; i < members_.size(); ++i)
        members_[i]->before_crowd_update(now);
    // The agents' calls above could have led to a reset that left no crowd, so the pointer is
    // tested again.
    if (crowd_ == nullptr) return;
    const auto t1 = WallClock::now();
    crowd_->update(dt, nullptr);
    detour_seconds_ += seconds_since(t1);
    // Indexing survives a join during the walk, which could reallocate members_ and invalidate an
    // iterator.
    for (std::size_t i = 0; i < members_.size(); ++i)
        members_[i]->after_crowd_update(dt);
    update_seconds_ += seconds_since(t0);
}

}  // namespace vezu
