/*
 * Keeps the list of started cutscene players and, once per animation stage, moves the playing ones
 * to the world clock's time, then sweeps out those that have stopped or are gone. A player's
 * listed_ flag mirrors its place in that list, so add() needs no search for duplicates.
 */
#include "platform/anim/CutsceneSystem.hpp"

#include <algorithm>

#include "platform/anim/CutscenePlayer.hpp"

namespace vezu {

void CutsceneSystem::add(CutscenePlayer& player) {
    if (player.listed_) return;
    player.listed_ = true;
    players_.emplace_back(&player);
}

void CutsceneSystem::on_animate() {
    const double now = world_.clock().time();
    // By index, and over players listed during the pass too; each runs at most once in it.
    for (std::size_t i = 0; i < players_.size(); ++i) {
        CutscenePlayer* p = players_[i].get();
        if (p == nullptr || !p->playing_) continue;
        if (!p->is_active_and_enabled()) {
            p->stop();
            continue;
        }
        p->advance_to(now - p->start_time_);
    }
    // Removal waits until the pass is over, so the indexes above stay valid. Clearing listed_ lets
    // add() list the player again.
    std::erase_if(players_, [](const Ref<CutscenePlayer>& r) {
        CutscenePlayer* p = r.get();
        if (p == nullptr) return true;
        if (p->playing_) return false;
        p->listed_ = false;
        return true;
    });
}

std::size_t CutsceneSystem::playing_count() const {
    return static_cast<std::size_t>(
        std::count_if(players_.begin(), players_.end(),
                      [](const Ref<CutscenePlayer>& r) { return r.get() != nullptr && r->is_playing(); }));
}

}  // namespace vezu
