/*
 * Checks how a dialogue panel shows one line by index, hides it again and turns away an index it
 * has no line for. The fixture links a switched-off box and three lines to the component, and
 * lines() gives their flags as a string such as "010". No frame is run, so each check reads the
 * state left by the call before it.
 */
#include <gtest/gtest.h>

#include "level/MGR_UI_Level.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Dialogue (MGR_UI_Level) / Box (off) / Line0, Line1, Line2 (off).
class MGR_UI_LevelTest : public ::testing::Test {
protected:
    MGR_UI_LevelTest() : world(test::quiet_config()) {
        SceneObject& dialogue = world.spawn_object("Dialogue");
        talk = &dialogue.add<MGR_UI_Level>();
        box = &world.spawn_object("Box", &dialogue);
        box->set_active(false);
        for (const char* name : {"Line0", "Line1", "Line2"}) {
            SceneObject& line = world.spawn_object(name, box);
            line.set_active(false);
            talk->obj_dialogues.emplace_back(&line);
        }
        talk->pnl_dialogue = box;
    }

    std::string lines() const {
        std::string out;
        for (const auto& line : talk->obj_dialogues)
            out += line->active_self() ? "1" : "0";
        return out;
    }

    World world;
    MGR_UI_Level* talk = nullptr;
    SceneObject* box = nullptr;
};

TEST_F(MGR_UI_LevelTest, OneLineAtATimeAndThePanelStaysOn) {
    talk->TalkStart(0);
    EXPECT_TRUE(box->active_self());
    EXPECT_EQ(lines(), "100");
    talk->TalkStart(2);
    EXPECT_EQ(lines(), "001");
    talk->TalkStop();
    EXPECT_EQ(lines(), "000");
    EXPECT_TRUE(box->active_self());
}

TEST_F(MGR_UI_LevelTest, AnIndexOutsideTheLinesLogsAndChangesNothing) {
    talk->TalkStart(1);
    for (int index : {3, -1}) {
        world.log().clear();
        talk->TalkStart(index);
        EXPECT_TRUE(world.log().contains("obj_dialogues has no entry " + std::to_string(index))) << index;
        EXPECT_EQ(lines(), "010") << index;
        EXPECT_TRUE(box->active_self());
    }
}

}  // namespace
}  // namespace vezu
