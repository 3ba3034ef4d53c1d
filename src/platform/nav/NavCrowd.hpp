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
// a joined agent takes a crowd slot ("placed") once a mesh exists near its body.
//
// The crowd is sized before it starts and never grows: DetourCrowd cannot grow in place, and a
// re-created crowd drops every agent's path. Content sizes it while it is checked (NavCensus): room
// for the most agents a scene holds and for the widest agent of any scene or template, never less
// than kMinAgents and kMinRadius. A crowd already running keeps its size; a new mesh (each scene
// load) starts a crowd of the reserved size and re-places every agent on it. Past its capacity an
// agent waits off the crowd, with a log line, until a slot frees; an agent wider than the crowd's
// widest steers as the widest.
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

    static constexpr int kMinAgents = 128;
    static constexpr float kMinRadius = 1.0f;
    // Room for `agents` at once and agents up to `radius` wide, from the next crowd on (the next
    // mesh). Only grows; the radius is rounded up to half metres.
    void reserve(int agents, float radius);
    int capacity() const { return capacity_; }
    float max_radius() const { return max_radius_; }

    // A slot for an agent at `pos` (on the mesh); -1 without a crowd or when it is full.
    int add(const float* pos, const dtCrowdAgentParams& params);
    void remove(int index);
    dtCrowdAgent* agent(int index) const;
    dtCrowd* detour() const { return crowd_; }

    // Syncs every agent into the crowd, runs dtCrowd::update, and moves the bodies.
    void update(float dt);

    // Wall time spent in dtCrowd::update and in the whole update, summed since start (for the
    // benchmark's overhead figure).
    double detour_seconds() const { return detour_seconds_; }
    double update_seconds() const { return update_seconds_; }

private:
    void recreate();

    NavMesh& nav_;
    dtNavMesh* mesh_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    int capacity_ = kMinAgents;
    float max_radius_ = kMinRadius;
    std::vector<NavAgent*> members_;
    double detour_seconds_ = 0.0;
    double update_seconds_ = 0.0;
};

}  // namespace vezu
