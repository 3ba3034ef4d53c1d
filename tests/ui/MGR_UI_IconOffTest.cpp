/*
 * Checks which portraits MGR_UI::IconOff fades by reading the world's trace instead of sampling
 * opacity. The fixture builds the UI object and turns capture on, then each test fills icn_groups
 * through portraits() and calls IconOff(). Finally faded() turns the recorded clip events into
 * object paths, in the order they were captured.
 */
#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "support/Recorder.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

// UI (MGR_UI) with one portrait per given opacity, each with a panel group and a clip player.
class IconOff : public ::testing::Test {
protected:
    IconOff() : world(test::quiet_config()) {
        install_platform_services(world);
        world.service<ClipLibrary>()->add(
            Clip{"ani_icn_fade_off", 0.5, false, {}, "content/clips/test.json"});
        ui = &world.spawn_object("UI").add<MGR_UI>();
        world.trace().capture(true);
    }

    void portraits(std::initializer_list<float> opacities) {
        int k = 0;
        for (float opacity : opacities) {
            SceneObject& icon = world.spawn_object("Icon" + std::to_string(k++), &ui->object());
            icon.add<PanelGroup>().opacity = opacity;
            icon.add<ClipPlayer>().clips = {"ani_icn_fade_off"};
            // List position matters: IconOff treats entry 0 differently from the rest, so the
            // first opacity passed belongs to the portrait that stays.
            ui->icn_groups.emplace_back(&icon);
        }
    }

    std::vector<std::string> faded() const {
        std::vector<std::string> out;
        for (const auto& e : world.trace().captured())
            if (e["ev"] == "clip" && e["clip"] == "ani_icn_fade_off")
                out.push_back(e["obj"].get<std::string>());
        return out;
    }

    World world;
    MGR_UI* ui = nullptr;
};

TEST_F(IconOff, FadesOnlyTheBossPortraitsThatAreFullyShown) {
    // Entry 0 stays although it is at 1.0; 0.95 passes the threshold and 0.9 does not.
    portraits({1.0f, 0.95f, 0.9f, 1.0f});
    ui->IconOff();
    EXPECT_EQ(faded(), (std::vector<std::string>{"UI/Icon1", "UI/Icon3"}))
        << "the heroine's portrait stays, and one at exactly 0.9 is left alone";
}

TEST_F(IconOff, AShortListStopsAtTheMissingPortrait) {
    // Index 1 still fades; the failed lookup of index 2 shows up in the log.
    portraits({1.0f, 1.0f});
    ui->IconOff();
    EXPECT_EQ(faded(), std::vector<std::string>{"UI/Icon1"});
    EXPECT_TRUE(world.log().contains("MGR_UI.IconOff: icn_groups has no entry 2 (it holds 2)"));
}

}  // namespace
}  // namespace vezu
