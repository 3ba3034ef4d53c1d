/*
 * Settles how the run ends once, at construction, then tests that against the frame count, the bot
 * or the world's clock.
 */
#include "app/RunEnd.hpp"

#include <fmt/format.h>

#include "app/Autoplay.hpp"
#include "platform/scene/World.hpp"

namespace vezu::app {

RunEnd::RunEnd(const RunOptions& o, const Autoplay* bot, bool until_closed) : bot_(bot), frames_(o.frames) {
    to_goal_ = bot != nullptr && !o.frames && !o.seconds;
    // Reads to_goal_, so it comes second: a bot without limits plays to its goal even in a window.
    endless_ = until_closed && !o.frames && !o.seconds && !to_goal_;
    seconds_ = to_goal_ ? Autoplay::kTimeLimit : o.seconds.value_or(kDefaultRunSeconds);
    // A 10 s run may take 160 s of unscaled time.
    real_limit_ = 10.0 * seconds_ + 60.0;
}

bool RunEnd::reached(World& world, long long count) const {
    // Ahead of the first-frame rule, so --frames 0 runs nothing.
    if (frames_) return count >= *frames_;
    // The first frame always runs.
    if (endless_ || count == 0) return false;
    const Clock& clock = world.clock();
    // Looks one frame ahead; the epsilon keeps rounding from dropping the last frame.
    if (to_goal_ ? bot_->done() : clock.time() + clock.delta_time() > seconds_ + Clock::kEpsilon) return true;
    if (clock.real_time() + clock.unscaled_delta_time() <= real_limit_ + Clock::kEpsilon) return false;
    if (to_goal_)
        world.log().warning(fmt::format("run: game time stood at {:.3f} s; the bot stopped after {} frames",
                                        clock.time(), clock.frame() + 1));
    else
        world.log().warning(fmt::format("run: game time stood at {:.3f} s of {} s; stopped after {} frames",
                                        clock.time(), seconds_, clock.frame() + 1));
    return true;
}

}  // namespace vezu::app
