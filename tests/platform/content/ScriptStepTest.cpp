/*
 * Tests how a script step finds the component it acts on, and that a step written as JSON reads
 * back as an equal step. For the first, each case builds a fresh Targets scene, alters it if
 * needed, and checks either the component found or the text explaining the miss. For the second,
 * steps go through script_step_json, a text dump and read_script_step, with a registry that knows
 * Probe.
 */
#include <functional>

#include <gtest/gtest.h>

#include "app/Probe.hpp"
#include "platform/content/ScriptStep.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

using test::Chief;
using test::Probe;

// A scene where every way of missing the right target is one object away: an inactive object, a
// disabled component, a live instance that was destroyed, a path to an object of another class.
struct Targets {
    ComponentRegistry registry = [] {
        ComponentRegistry r;
        r.add<Probe>();
        r.add<Chief>();
        return r;
    }();
    World world{test::quiet_config()};

    // Spawn order carries the expectations: the Probes on Off, Child and Disabled come before
    // First, so a search that forgot to skip one of them would return the wrong name. First
    // likewise precedes Second, and C1 precedes C2.
    Targets() {
        SceneObject& off = world.spawn_object("Off");
        off.add<Probe>();
        off.set_active(false);
        world.spawn_object("Child", &off).add<Probe>();
        world.spawn_object("Disabled").add<Probe>().set_enabled(false);
        world.spawn_object("First").add<Probe>();
        world.spawn_object("Second").add<Probe>();
        world.spawn_object("Bare");
        world.spawn_object("C1").add<Chief>();
        world.spawn_object("C2").add<Chief>();
    }
    // Chief::i is static and outlives the scene, so without this reset the next case would start
    // with a pointer into a destroyed world.
    ~Targets() { Chief::i = nullptr; }

    Chief& chief(const char* name) { return *world.find(name)->get<Chief>(); }
};

struct TargetCase {
    const char* what;
    std::function<void(Targets&)> arrange;
    const char* path;
    const char* type;
    const char* found;  // the object's name, or nullptr
    const char* why;
};

TEST(StepTarget, PathThenLiveInstanceWhileAliveThenFirstLiveEnabledOnAnActiveObject) {
    const TargetCase cases[] = {
        {"first active, enabled one", {}, "", "Probe", "First", ""},
        {"a path reaches an object under an inactive parent", {}, "Off/Child", "Probe", "Child", ""},
        {"a path picks that object", {}, "Second", "Probe", "Second", ""},
        {"no such path", {}, "Nowhere", "Probe", nullptr, "no object at \"Nowhere\""},
        {"the object lacks the class", {}, "Bare", "Probe", nullptr, "the object \"Bare\" has no Probe"},
        {"the live instance before the first one", [](Targets& t) { Chief::i = &t.chief("C2"); }, "", "Chief",
         "C2", ""},
        {"a destroyed live instance is passed over",
         [](Targets& t) {
             // C2 becomes the live instance first and is destroyed afterwards, so the search must
             // fall through to the first remaining Chief, C1.
             Chief::i = &t.chief("C2");
             t.world.destroy_now(*t.world.find("C2"));
         },
         "", "Chief", "C1", ""},
        {"none left",
         [](Targets& t) {
             // Three Probes still exist after this, on Off, Child and Disabled, yet none of them
             // is enabled on an active object.
             t.world.destroy_now(*t.world.find("First"));
             t.world.destroy_now(*t.world.find("Second"));
         },
         "", "Probe", nullptr, "no live or active Probe in the scene"},
    };
    for (const TargetCase& c : cases) {
        Targets t;
        if (c.arrange) c.arrange(t);
        std::string why;
        Component* found = find_step_target(t.world, t.registry, c.path, c.type, why);
        if (c.found == nullptr) {
            EXPECT_EQ(found, nullptr) << c.what;
            EXPECT_EQ(why, c.why) << c.what;
        } else {
            ASSERT_NE(found, nullptr) << c.what << ": " << why;
            EXPECT_EQ(found->object().name(), c.found) << c.what;
            EXPECT_EQ(std::string(found->type_name()), c.type) << c.what;
        }
    }
}

// What the recorder and the inspector write is what the script reader reads back, key for key.
TEST(ScriptStepJson, EveryRecordedStepReadsBackAsTheSameStep) {
    ComponentRegistry registry;
    registry.add<Probe>();
    ScriptStep steps[] = {
        ScriptStep::click_on("UI/Start"),
        ScriptStep::axis_to("Horizontal", 0.7f),
        ScriptStep::key_to("space", true),
        ScriptStep::call_of("Probe", "Hit", Json::array({3})),
        ScriptStep::set_of("Hero", "Probe", "speed", 2.5),
        ScriptStep::set_of("", "Probe", "label", "x"),
    };
    // By reference, so the time set here is still in the steps when the exact texts are checked
    // after the loop. 1.25 is exact in binary, which lets it be compared with plain equality.
    for (ScriptStep& s : steps) {
        s.at = 1.25;
        const nlohmann::ordered_json j = script_step_json(s);
        // ordered_json keeps insertion order, so begin() is the key written first.
        EXPECT_EQ(j.begin().key(), "at") << j.dump();
        const ScriptStep back = read_script_step(Json::parse(j.dump()), "rec.json", "/steps/0", registry);
        // Fields the action does not use are compared too, so they must come back with the values
        // the factory left in them.
        EXPECT_EQ(back.action, s.action) << j.dump();
        EXPECT_EQ(back.at, s.at) << j.dump();
        EXPECT_EQ(back.target, s.target) << j.dump();
        EXPECT_EQ(back.path, s.path) << j.dump();
        EXPECT_EQ(back.type_name, s.type_name) << j.dump();
        EXPECT_EQ(back.member, s.member) << j.dump();
        EXPECT_EQ(back.args, s.args) << j.dump();
        EXPECT_EQ(back.value, s.value) << j.dump();
        EXPECT_EQ(back.down, s.down) << j.dump();
        EXPECT_EQ(back.count, s.count) << j.dump();
    }
    EXPECT_EQ(script_step_json(steps[0]).dump(), R"({"at":1.25,"click":"UI/Start"})");
    EXPECT_EQ(script_step_json(steps[4]).dump(), R"({"at":1.25,"set":"Hero:Probe.speed","value":2.5})");
}

}  // namespace
}  // namespace vezu
