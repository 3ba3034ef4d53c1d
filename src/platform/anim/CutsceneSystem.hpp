#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class CutscenePlayer;

// Advances every playing cutscene player at the animation stage of the frame, in the order they
// first played; a timeline's time is the game time since its play() call. A player started during
// this stage (by another's signal) runs its moments in the same stage.
class CutsceneSystem : public System {
public:
    explicit CutsceneSystem(World& world) : world_(world) {}

    void on_animate() override;
    std::size_t playing_count() const;

private:
    friend class CutscenePlayer;
    void add(CutscenePlayer& player);

    World& world_;
    std::vector<Ref<CutscenePlayer>> players_;
};

}  // namespace vezu
