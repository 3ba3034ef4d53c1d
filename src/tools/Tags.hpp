#pragma once

namespace vezu {

// The object tags the game looks objects up by.
struct Tags {
    static constexpr const char* player = "Player";
    static constexpr const char* enemy = "Enemy";
    static constexpr const char* gameController = "GameController";
};

}  // namespace vezu
