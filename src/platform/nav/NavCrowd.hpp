#pragma once

#include <vector>

class dtCrowd;
class dtNavMesh;
struct dtCrowdAgent;
struct dtCrowdAgentParams;

namespace vezu {

class NavAgent;
class NavMesh;

// The DetourCrowd behind the enabled NavAgents. Agents join when enabled and leave when disabled;
// a joined agent takes a crowd slot ("placed") once a mesh exists near its body. The crowd grows
// (doubling its slots) and widens (its largest radius) as agents need, re-placing every agent at
// its simulated position; rebuilding the mesh re-places them too. Either way destinations are
// asked for again, so their paths are pending for a frame.
class NavCrowd {
public:
    explicit NavCrowd(NavMesh& nav);
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    // A new crowd on `mesh` (nullptr: none); every joined agent is re-placed on it.
    void reset(dtNavMesh* mesh);
    bool ready() const { return crowd_ != nullptr; }

    void join(NavAgent& agent);
    void leave(NavAgent& agent);
    const std::vector<NavAgent*>& members() const { return members_; }

    // A slot for an agent at `pos` (on the mesh), growing the crowd when it is full; -1 without a
    // crowd. The agent's radius must fit (fit_radius first).
    int add(const float* pos, const dtCrowdAgentParams& params);
    void remove(int index);
    dtCrowdAgent* agent(int index) const;
    dtCrowd* detour() const { return crowd_; }
    // Refits the crowd when an agent's radius outgrows it; true when it was recreated.
    bool fit_radius(float radius);

    // Syncs every agent into the crowd, runs dtCrowd::update, and moves the bodies.
    void update(float dt);

    // Wall time spent in dtCrowd::update and in the whole update, summed since start (for the
    // benchmark's overhead figure).
    double detour_seconds() const { return detour_seconds_; }
    double update_seconds() const { return update_seconds_; }

private:
    void recreate(int capacity, float max_radius, bool place_waiting);

    NavMesh& nav_;
    dtNavMesh* mesh_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    int capacity_ = 128;
    float max_radius_ = 1.0f;
    std::vector<NavAgent*> members_;
    double detour_seconds_ = 0.0;
    double update_seconds_ = 0.0;
};

}  // namespace vezu
