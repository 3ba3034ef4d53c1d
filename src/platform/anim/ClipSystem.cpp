/*
 * Steps the listed clip players once per frame and afterwards drops those that no longer play. A
 * player enters the list through add() when it starts a clip, and its listed_ mark, kept in step
 * with the list, prevents a second entry. The list holds references, not ownership, so an entry
 * whose player was destroyed reads as null.
 */
#include "platform/anim/ClipSystem.hpp"

#include <algorithm>

#include "platform/anim/ClipPlayer.hpp"

namespace vezu {

void ClipSystem::add(ClipPlayer& player) {
    // A replay while still listed keeps the player's old place in the order.
    if (player.listed_) return;
    player.listed_ = true;
    players_.emplace_back(&player);
}

void ClipSystem::on_animate() {
    const double dt = world_.clock().delta_time();
    const long long frame = world_.clock().frame();
    // By index and only over those listed now: a write may start clips elsewhere, and those
    // begin to move next frame anyway.
    const std::size_t n = players_.size();
    // add() may grow the vector during this loop, which would invalidate iterators. With three
    // players listed and a fourth added by a write, the loop still ends after the third.
    for (std::size_t i = 0; i < n; ++i) {
        ClipPlayer* p = players_[i].get();
        if (p == nullptr || !p->playing_ || p->started_frame_ == frame) continue;
        if (!p->is_active_and_enabled()) {
            p->stop();
            continue;
        }
        p->advance(dt);
    }
    // Removal waits until the loop is over, so indices do not shift under it. Clearing listed_
    // lets a later play() add the player again, at the end of the list.
    std::erase_if(players_, [](const Ref<ClipPlayer>& r) {
        ClipPlayer* p = r.get();
        if (p == nullptr) return true;
        if (p->playing_) return false;
        p->listed_ = false;
        return true;
    });
}

// Asks each player, since one that stopped stays listed until the next sweep.
std::size_t ClipSystem::playing_count() const {
    return static_cast<std::size_t>(
        std::count_if(players_.begin(), players_.end(),
                      [](const Ref<ClipPlayer>& r) { return r.get() != nullptr && r->is_playing(); }));
}

}  // namespace vezu
