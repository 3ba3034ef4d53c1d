#pragma once

#include <string>

namespace vezu {

// What the tools ask of the window's picture: which debug drawings show, and the banner across
// it. The tools keep it; the window's loop hands it to the renderer before each picture.
struct PictureSwitches {
    bool overlay = false;  // the enemy overlay: F1 and the panel
    bool physics = false;  // the physics volumes: the panel
    bool navmesh = false;  // the nav mesh: the panel
    std::string banner;    // "Paused" while the pause holds, else empty
};

}  // namespace vezu
