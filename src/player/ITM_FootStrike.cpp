#include "player/ITM_FootStrike.hpp"

#include "platform/content/Schema.hpp"

// ITM_FootStrike has no behaviour beyond its type: scene objects may carry it as a marker.
