// A plain DetourCrowd set up as NavAgent's defaults set up ours, for the benchmarks' bare
// baselines: the same avoidance, the same agent figures, one agent at each start.
#pragma once

#include <DetourCrowd.h>

#include <glm/vec3.hpp>

#include <vector>

namespace vezu::bench {

inline dtCrowd* make_bare_crowd(dtNavMesh* mesh, const std::vector<glm::vec3>& at, float max_speed) {
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(static_cast<int>(at.size()), 1.0f, mesh);
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    dtCrowdAgentParams p{};
    p.radius = 0.4f;
    p.height = 1.8f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = max_speed;
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    for (const glm::vec3& q : at) {
        const float pos[3] = {q.x, q.y, q.z};
        crowd->addAgent(pos, &p);
    }
    return crowd;
}

}  // namespace vezu::bench
