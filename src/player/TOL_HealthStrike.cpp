#include "player/TOL_HealthStrike.hpp"

#include "platform/content/Schema.hpp"

// TOL_HealthStrike has no behaviour beyond its type: scene objects may carry it as a marker.
