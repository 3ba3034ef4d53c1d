#pragma once

#include <functional>

#include "ui/MGR_UI.hpp"

namespace vezu {

class DevLog;

// The heroine's calls into operations that their classes do not offer yet. Each one forwards to
// its target as soon as that exists; until then it says so in the developer log. A test may
// listen in through the matching hook (and must clear it again).
struct PlayerSeams {
    // MGR_UI::i->UpdateHealthbar(who, damage, health).
    static void UpdateHealthbar(DevLog& log, MGR_UI::iconcharacter who, int damage, int health);

    static inline std::function<void(MGR_UI::iconcharacter, int, int)> update_healthbar_hook;
};

}  // namespace vezu
