/*
 * Checks the JSON snapshot that app::dump_world takes of a world, and app::dump_text, its text
 * form. The fixture tests set up a few objects in a fresh world, dump it together with a registry
 * of component descriptions, and find objects in the result by their path from the root, such as
 * A/B/C. What a component shows under its fields depends on that registry. The last test leaves
 * the fixture aside and dumps a user-interface scene to check layout rectangles.
 */
#include <map>

#include <gtest/gtest.h>

#include "app/Dump.hpp"
#include "app/Probe.hpp"
#include "platform/scene/Place.hpp"
#include "support/Recorder.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

using app::DumpJson;
using test::Probe;

struct WorldDump : ::testing::Test {
    // Probe is the one type registered here; the test for components without a description relies
    // on Recorder staying out of this registry.
    WorldDump() { registry.add<Probe>(); }

    std::vector<std::string> journal;  // outlives the world
    ComponentRegistry registry;
    World world{test::quiet_config()};

    // Keeps the order of the dump, so comparing the result with a list checks the order of the
    // objects as well as their presence.
    std::vector<std::string> paths(const DumpJson& dump) {
        std::vector<std::string> out;
        for (const auto& o : dump["objects"])
            out.push_back(o["obj"].get<std::string>());
        return out;
    }
    // The reference points into the dump passed in, so it must not be kept longer than that dump;
    // a temporary dump is good only within the same statement.
    const DumpJson& object(const DumpJson& dump, const std::string& path) {
        for (const auto& o : dump["objects"])
            if (o["obj"] == path) return o;
        ADD_FAILURE() << "no object " << path;
        // Static, so that the returned reference stays valid after the call: ADD_FAILURE records
        // the failure but does not leave the function.
        static const DumpJson none;
        return none;
    }
};

TEST_F(WorldDump, ObjectsComeDepthFirstFromTheRootsInOrder) {
    auto& a = world.spawn_object("A");
    auto& d = world.spawn_object("D");
    // D is spawned before B, yet has to come after all of A's subtree: the dump follows the tree,
    // not the order of creation.
    auto& b = world.spawn_object("B", &a);
    world.spawn_object("E", &a);
    world.spawn_object("C", &b);
    world.spawn_object("F", &d);
    DumpJson dump = app::dump_world(world, registry);
    EXPECT_EQ(paths(dump), (std::vector<std::string>{"A", "A/B", "A/B/C", "A/E", "D", "D/F"}));
    // Ids are the objects' own, unique in the run.
    EXPECT_EQ(object(dump, "A/B")["id"], b.id());
}

TEST_F(WorldDump, PlaceIsInWorldSpaceAndActiveIsTheObjectsOwnFlag) {
    auto& parent = world.spawn_object("P");
    parent.place().set_local_position({1.0f, 0.0f, 0.0f});
    parent.place().set_local_euler_angles({0.0f, 90.0f, 0.0f});
    auto& child = world.spawn_object("C", &parent);
    // Two units ahead of a parent that stands at x = 1 and is turned by 90 degrees: world x is 1 +
    // 2 = 3 and world z is 0. A dump of local values would read 0, 0, 2 instead.
    child.place().set_local_position({0.0f, 0.0f, 2.0f});
    auto& grandchild = world.spawn_object("G", &child);
    child.set_active(false);
    child.set_tag("Enemy");
    child.set_layer(8);

    DumpJson dump = app::dump_world(world, registry);
    const DumpJson& c = object(dump, "P/C");
    // Forward (+Z) turned by 90 degrees about up points along +X.
    EXPECT_NEAR(c["position"][0].get<double>(), 3.0, 1e-5);
    EXPECT_NEAR(c["position"][1].get<double>(), 0.0, 1e-5);
    EXPECT_NEAR(c["position"][2].get<double>(), 0.0, 1e-5);
    // The child has no turn of its own; the 90 degrees come from its parent.
    EXPECT_EQ(c["rotation"], DumpJson::array({0.0, 90.0, 0.0}));
    EXPECT_EQ(c["active"], false);
    EXPECT_EQ(c["tag"], "Enemy");
    EXPECT_EQ(c["layer"], 8);
    // Switched off through its parent only: its own flag is still on.
    EXPECT_FALSE(grandchild.active());
    EXPECT_EQ(object(dump, "P/C/G")["active"], true);
    // No rotation reads 0, never 359.99...
    EXPECT_EQ(object(dump, "P")["rotation"], DumpJson::array({0.0, 90.0, 0.0}));
    auto& plain = world.spawn_object("Q");
    // Wrapped into 0 to 360 degrees, this tiny negative turn would read about 359.99999; the
    // comparison below is exact, so it has to come out as 0.
    plain.place().set_local_euler_angles({0.0f, -0.00001f, 0.0f});
    EXPECT_EQ(object(app::dump_world(world, registry), "Q")["rotation"], DumpJson::array({0.0, 0.0, 0.0}));
}

TEST_F(WorldDump, FieldsShowAsTheirDescriptionsGiveThem) {
    auto& o = world.spawn_object("Boss");
    auto& body = world.spawn_object("Body", &o);
    auto& gone = world.spawn_object("Gone");
    auto& p = o.add<Probe>();
    p.stance = test::Stance::rush;
    p.target.reset(&body);
    p.allies = {Ref<SceneObject>(&body), Ref<SceneObject>(&gone)};
    p.set_enabled(false);
    // Destroyed only after allies took a reference to it, so the list keeps two entries and the
    // second one is dead. No frame runs before the dump, hence destroy_now.
    world.destroy_now(gone);

    DumpJson dump = app::dump_world(world, registry);
    const DumpJson& comp = object(dump, "Boss")["components"][0];
    EXPECT_EQ(comp["type"], "Probe");
    EXPECT_EQ(comp["enabled"], false);
    const DumpJson& f = comp["fields"];
    // Health, guard, label and offset are not set above: they show the values a new Probe starts
    // with.
    EXPECT_EQ(f["stat_health"], 100);
    EXPECT_EQ(f["bool_guard"], false);
    EXPECT_EQ(f["label"], "probe");
    EXPECT_EQ(f["stance"], "rush");
    EXPECT_EQ(f["offset"], DumpJson::array({1.0, 2.0, 3.0}));
    EXPECT_EQ(f["target"], "Boss/Body");
    // A destroyed target reads null, in a list too.
    EXPECT_EQ(f["allies"], DumpJson::parse(R"(["Boss/Body", null])"));
    // In description order, and a float field holding 0.3 reads 0.3.
    std::vector<std::string> names;
    for (auto it = f.begin(); it != f.end(); ++it)
        names.push_back(it.key());
    // Comparing the key order needs a JSON type that keeps insertion order; with sorted keys
    // allies would come first.
    EXPECT_EQ(names, (std::vector<std::string>{"stat_health", "speed", "bool_guard", "label", "stance",
                                               "offset", "target", "allies"}));
    // Looks at the text because the digits matter: 0.3f widened to double would print as
    // 0.30000001192092896.
    EXPECT_NE(app::dump_text(world, registry).find("\"speed\": 0.3,"), std::string::npos);
}

TEST_F(WorldDump, ComponentWithoutDescriptionShowsNoFields) {
    auto& o = world.spawn_object("R");
    o.add<test::Recorder>(journal, "r");
    DumpJson dump = app::dump_world(world, registry);
    const DumpJson& comp = object(dump, "R")["components"][0];
    EXPECT_EQ(comp["type"], "Recorder");
    EXPECT_EQ(comp["enabled"], true);
    // The key is still there and holds an empty object, so a reader of the dump can walk the
    // fields without testing for null.
    EXPECT_TRUE(comp["fields"].is_object());
    EXPECT_TRUE(comp["fields"].empty());
}

TEST_F(WorldDump, FrameTimeSceneAndStore) {
    world.scenes().add(5, "arena", [](World& w) { w.create_object("Floor"); });
    ASSERT_TRUE(world.start_scene(5));
    world.store().set_int("int_level", 3);
    world.store().set_float("float_volume", 0.7f);
    world.run_frames(31);  // frames 0..30

    DumpJson dump = app::dump_world(world, registry);
    EXPECT_EQ(dump["f"], 30);
    // The time belongs to the last frame run, not to the one after it: 30 / 60 = 0.5 seconds.
    EXPECT_EQ(dump["t"], 0.5);
    EXPECT_EQ(dump["scene"], DumpJson::parse(R"({"index": 5, "name": "arena"})"));
    // The volume was stored as a float, and 0.7f widened to double is about 0.69999999, so this
    // matches only if the dump gives the short decimal form.
    EXPECT_EQ(dump["store"], DumpJson::parse(R"({"float_volume": 0.7, "int_level": 3})"));
    EXPECT_EQ(paths(dump), std::vector<std::string>{"Floor"});
    // The keys in the order the runner's interface gives them.
    std::vector<std::string> keys;
    for (auto it = dump.begin(); it != dump.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"f", "t", "scene", "store", "objects"}));
    std::vector<std::string> object_keys;
    for (auto it = dump["objects"][0].begin(); it != dump["objects"][0].end(); ++it)
        object_keys.push_back(it.key());
    // No rect key here: Floor has no UiRect, and the key is left out rather than set to null.
    EXPECT_EQ(object_keys, (std::vector<std::string>{"obj", "id", "tag", "layer", "active", "position",
                                                     "rotation", "components"}));
}

TEST_F(WorldDump, ObjectsDestroyedThisFrameAreGoneFromTheDump) {
    auto& a = world.spawn_object("A");
    world.spawn_object("B");
    world.destroy(a);
    // The frame that lets destroy take effect; one step has to be enough for A to vanish.
    world.step();
    EXPECT_EQ(paths(app::dump_world(world, registry)), std::vector<std::string>{"B"});
}

// A 1920x1080 design on a 1280x720 screen: one canvas unit is 2/3 of a pixel.
TEST(WorldDumpRect, ElementsWithALayoutRectShowItInScreenPixelsFromTheBottomLeft) {
    test::UiScene ui(1280, 720);
    // The position is the element's centre: 300 and 150 units are 200 and 100 pixels, and the size
    // is 160 by 80. Taking off half the size gives the left edge 200 - 80 = 120 and the bottom
    // edge 100 - 40 = 60.
    ui.element("btn_Go", ui.ui, {300.0f, 150.0f}, {240.0f, 120.0f});
    SceneObject& loose = ui.world.spawn_object("Loose");
    loose.add<UiRect>();  // on no canvas
    // Left empty: the rect has to appear without any component description being registered.
    ComponentRegistry registry;
    const DumpJson dump = app::dump_world(ui.world, registry);
    // Keeps two cases apart: the word none stands for an object without a rect key, while null is
    // a rect that is present but cannot be worked out, as for a UiRect on no canvas.
    std::map<std::string, DumpJson> rects;
    for (const auto& o : dump["objects"])
        rects[o["obj"].get<std::string>()] = o.contains("rect") ? o["rect"] : DumpJson("none");
    EXPECT_EQ(rects["UI/btn_Go"], DumpJson::parse("[120.0, 60.0, 160.0, 80.0]"));
    EXPECT_EQ(rects["Loose"], DumpJson(nullptr));
    EXPECT_EQ(rects["UI"], DumpJson("none"));  // the canvas itself has no layout rect
}

}  // namespace
}  // namespace vezu
