/*
 * Sends a health bar change to the scene's MGR_UI, after the test hook, if one is set, has
 * received the same three values.
 */
#include "player/PlayerSeams.hpp"

#include <fmt/format.h>

#include "platform/core/DevLog.hpp"

namespace vezu {

namespace {

template <class UI>
void forward_healthbar(UI* ui, DevLog& log, MGR_UI::iconcharacter who, int damage, int health) {
    // Settled at compile time for the given UI type. Because this is a template, the branch not
    // taken is discarded, so a UI type without the method still builds.
    if constexpr (requires { ui->UpdateHealthbar(who, damage, health); }) {
        if (ui != nullptr)
            ui->UpdateHealthbar(who, damage, health);
        else
            log.line(fmt::format("no MGR_UI in the scene; health bar {} not set to {}", static_cast<int>(who),
                                 damage));
    } else {
        (void)ui;
        (void)health;
        log.line(fmt::format("MGR_UI has no UpdateHealthbar yet; health bar {} not set to {}",
                             static_cast<int>(who), damage));
    }
}

}  // namespace

void PlayerSeams::UpdateHealthbar(DevLog& log, MGR_UI::iconcharacter who, int damage, int health) {
    if (update_healthbar_hook) update_healthbar_hook(who, damage, health);
    forward_healthbar(MGR_UI::i.get(), log, who, damage, health);
}

}  // namespace vezu
