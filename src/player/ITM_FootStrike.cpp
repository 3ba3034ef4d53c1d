#include "player/ITM_FootStrike.hpp"

// ITM_FootStrike has no behaviour beyond its type: scene objects may carry it as a marker.
