#include "platform/nav/NavCrowd.hpp"

#include <DetourCrowd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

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
    recreate(capacity_, max_radius_, true);
}

void NavCrowd::recreate(int capacity, float max_radius, bool place_waiting) {
    // Where everyone stands, so that a bigger crowd or a wider radius loses no position.
    struct Kept {
        NavAgent* agent;
        float pos[3];
        float vel[3];
    };
    std::vector<Kept> kept;
    for (NavAgent* a : members_) {
        if (a->crowd_index_ < 0) continue;
        const dtCrowdAgent* ag = agent(a->crowd_index_);
        Kept k{a, {}, {}};
        std::copy(ag->npos, ag->npos + 3, k.pos);
        std::copy(ag->vel, ag->vel + 3, k.vel);
        kept.push_back(k);
        a->unplace();
    }
    if (crowd_ != nullptr) dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    capacity_ = capacity;
    max_radius_ = max_radius;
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
        std::copy(k.vel, k.vel + 3, crowd_->getEditableAgent(idx)->vel);
        k.agent->placed_at(idx);
    }
    // On a new mesh, those that were waiting for one try now at their bodies.
    if (place_waiting)
        for (NavAgent* a : std::vector<NavAgent*>(members_))
            if (a->crowd_index_ < 0) a->try_place();
}

void NavCrowd::join(NavAgent& agent) {
    if (std::find(members_.begin(), members_.end(), &agent) == members_.end()) members_.push_back(&agent);
}

void NavCrowd::leave(NavAgent& agent) {
    if (agent.crowd_index_ >= 0) remove(agent.crowd_index_);
    agent.unplace();
    std::erase(members_, &agent);
}

int NavCrowd::add(const float* pos, const dtCrowdAgentParams& params) {
    if (crowd_ == nullptr) return -1;
    int idx = crowd_->addAgent(pos, &params);
    if (idx < 0 && crowd_->getAgentCount() > 0) {
        recreate(capacity_ * 2, max_radius_, false);
        if (crowd_ == nullptr) return -1;
        idx = crowd_->addAgent(pos, &params);
    }
    return idx;
}

void NavCrowd::remove(int index) {
    if (crowd_ != nullptr && index >= 0 && index < crowd_->getAgentCount()) crowd_->removeAgent(index);
}

dtCrowdAgent* NavCrowd::agent(int index) const {
    if (crowd_ == nullptr || index < 0 || index >= crowd_->getAgentCount()) return nullptr;
    return crowd_->getEditableAgent(index);
}

bool NavCrowd::fit_radius(float radius) {
    if (radius <= max_radius_ || crowd_ == nullptr) return false;
    // Rounded up to half metres so that a slowly growing radius does not recreate every frame.
    recreate(capacity_, std::ceil(radius * 2.0f) / 2.0f, false);
    return true;
}

void NavCrowd::update(float dt) {
    const auto t0 = WallClock::now();
    if (crowd_ == nullptr) return;
    const double now = nav_.world().clock().time();
    // By index: a placement may recreate the crowd, which walks the members itself.
    for (std::size_t i = 0; i < members_.size(); ++i)
        members_[i]->before_crowd_update(now);
    if (crowd_ == nullptr) return;
    const auto t1 = WallClock::now();
    crowd_->update(dt, nullptr);
    detour_seconds_ += seconds_since(t1);
    for (std::size_t i = 0; i < members_.size(); ++i)
        members_[i]->after_crowd_update(dt);
    update_seconds_ += seconds_since(t0);
}

}  // namespace vezu
