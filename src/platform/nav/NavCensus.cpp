/*
 * Raises the crowd's reservation with each agent counted, until the limit is reached.
 */
#include "platform/nav/NavCensus.hpp"

#include "platform/nav/NavCrowd.hpp"

namespace vezu {

bool NavCensus::count(float radius) {
    if (agents_ >= kMaxAgents) return false;
    ++agents_;
    crowd_.reserve(agents_, radius);
    return true;
}

}  // namespace vezu
