#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class ClipPlayer;

// Advances every playing clip player at the animation stage of the frame, by the frame's game-time
// delta (clips slow down and stop with the game-time scale), in the order the players first
// started a clip. A clip started during a frame shows its first keys at once and begins to move
// in the next frame, so its time is always the game time since the frame it started in.
class ClipSystem : public System {
public:
    explicit ClipSystem(World& world) : world_(world) {}

    void on_animate() override;
    // Players with a clip playing.
    std::size_t playing_count() const;

private:
    friend class ClipPlayer;
    void add(ClipPlayer& player);

    World& world_;
    std::vector<Ref<ClipPlayer>> players_;
};

}  // namespace vezu
