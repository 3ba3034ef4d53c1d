#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/Autoplay.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "player/CTL_Controller.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"

// The competent bot's answer to a fist winding up near her, in the yard's fights: a sidestep
// 0.15 s after the enemy enters Melee, and no blow of her own started for 0.45 s from then. A
// press made before the wind-up may still start its blow inside that time, when the fighter held
// it until her cool-down ran out: the bot presses nothing in it.

namespace vezu {
namespace {

struct Windup {
    double t;
    std::string enemy;
};

float flat_distance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec3(a.x - b.x, 0.0f, a.z - b.z));
}

TEST(AutoplayWindups, ANearFistWindingUpIsSidesteppedAfterAReactionAndNoBlowStartsMeanwhile) {
    test::GameWorld g;
    // The bot says its steps into a file nobody reads.
    std::FILE* quiet = std::tmpfile();
    ASSERT_NE(quiet, nullptr);
    auto& bot = g.world.emplace_service<app::Autoplay>(g.world, quiet, app::Autoplay::Skill::competent, 0, 1);

    std::vector<Windup> windups;
    // Every melee wind-up on screen, near or not: each one may call for a step of its own.
    std::vector<double> all_windups;
    std::vector<double> blows, presses, slides;
    // Shots call for sidesteps of their own: only the fights before the first one count.
    double first_shot = 1e9;
    // Per frame: whether she was free to step (able to act, not mid-step).
    std::vector<std::pair<double, bool>> free;
    bot.set_listener([&](const TraceFields& e) {
        const std::string ev = e.value("ev", "");
        const double t = e.value("t", 0.0);
        if (ev == "state" && e.value("of", "") == "MGR_Enemy" && e.value("state", "") == "Melee") {
            all_windups.push_back(t);
            const SceneObject* body = g.world.find(e.value("obj", ""));
            const MGR_Character* heroine = MGR_Character::i.get();
            if (body != nullptr && heroine != nullptr &&
                flat_distance(body->place().position(), heroine->object().place().position()) < 3.0f)
                windups.push_back({t, e.value("obj", "")});
        } else if (ev == "state" && e.value("of", "") == "MGR_Character" &&
                   e.value("state", "").rfind("Attack_", 0) == 0) {
            blows.push_back(t);
        } else if (ev == "spawn" && e.value("template", "") == "projectile") {
            first_shot = std::min(first_shot, t);
        } else if (ev == "cue" && e.value("op", "") == "play" &&
                   (e.value("cue", "") == "sys_button_light" || e.value("cue", "") == "sys_button_heavy")) {
            presses.push_back(t);
        } else if (ev == "anim" && e.contains("writes")) {
            // One line holds an object's writes of a frame.
            for (const auto& w : e["writes"])
                if (w.value("param", "") == "Slide_Left" || w.value("param", "") == "Slide_Right")
                    slides.push_back(t);
        }
    });

    g.start(1);
    // The yard's first fights: brawlers only, until the last wave's shooter.
    while (g.world.clock().time() < 75.0) {
        g.world.step();
        bot.observe();
        const MGR_Character* heroine = MGR_Character::i.get();
        const CTL_Controller* mover = heroine != nullptr ? heroine->object().get<CTL_Controller>() : nullptr;
        free.emplace_back(g.world.clock().time(), heroine != nullptr && mover != nullptr && heroine->canDo &&
                                                      !mover->bool_sidestep_left &&
                                                      !mover->bool_sidestep_right);
    }
    std::fclose(quiet);
    ASSERT_GE(windups.size(), 3u) << "the yard's brawlers wind up beside her";

    const double frame = 1.0 / 60.0;
    int seen = 0, answered = 0, could_step = 0;
    for (const Windup& w : windups) {
        if (w.t + 0.45 >= first_shot) continue;
        ++seen;
        // A blow begun in the wind-up's own frame was chosen before the wind-up could be seen.
        const double from = w.t + 0.5 * frame, to = w.t + 0.45 - 0.5 * frame;
        for (double p : presses)
            EXPECT_FALSE(p > from && p < to) << "a press at " << p << " s, within 0.45 s of " << w.enemy
                                             << "'s wind-up at " << w.t << " s";
        for (double b : blows) {
            if (b <= from || b >= to) continue;
            bool held = false;
            for (double p : presses)
                held = held || p <= w.t + 0.5 * frame;
            EXPECT_TRUE(held) << "a blow at " << b << " s with no press before the wind-up at " << w.t
                              << " s";
        }
        bool stepped_early = false, stepped = false;
        for (double s : slides) {
            // A step early for this wind-up may be the answer to an earlier one.
            bool answers_another = false;
            for (double o : all_windups)
                answers_another = answers_another || (o < w.t && std::abs(s - (o + 0.15)) <= 3.5 * frame);
            stepped_early =
                stepped_early || (!answers_another && s > w.t + 0.5 * frame && s < w.t + 0.15 - 0.5 * frame);
            stepped = stepped || (s >= w.t + 0.15 - 0.5 * frame && s <= w.t + 0.15 + 3.5 * frame);
        }
        EXPECT_FALSE(stepped_early) << "a sidestep before the reaction time, wind-up at " << w.t << " s";
        // The answer can only be a step where she is free to take one, and not too soon after the last.
        bool able = false;
        for (const auto& [at, ok] : free)
            if (at >= w.t + 0.15 - 0.5 * frame && at <= w.t + 0.15 + 0.5 * frame) able = ok;
        for (double s : slides)
            able = able && !(s < w.t + 0.15 - 0.5 * frame && s > w.t + 0.15 - 0.6);
        if (!able) continue;
        ++could_step;
        answered += stepped;
        EXPECT_TRUE(stepped) << w.enemy << "'s wind-up at " << w.t
                             << " s, with her free to step, was not sidestepped "
                             << "0.15 s later";
    }
    EXPECT_GE(seen, 3) << "the brawlers wind up beside her before any shot";
    EXPECT_GE(could_step, 1) << "at least one wind-up found her free to step";
    EXPECT_EQ(answered, could_step);
}

}  // namespace
}  // namespace vezu
