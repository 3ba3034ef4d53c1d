/*
 * Pins down the order in which a world calls its components, and the lifetime of objects, scenes,
 * templates and the clock. Recorder components write each call they get into a shared journal as
 * name:call, and the tests compare that journal with the exact expected list. They often clear it
 * after the set-up so that a list covers just the step under test. Frames are advanced by hand
 * with step, run_frames or run_until. Destroying objects and loading scenes mostly wait for the
 * end of a frame, so many checks look both before and after a step.
 */
#include <gtest/gtest.h>

#include "support/Recorder.hpp"

namespace vezu {
namespace {

using test::Recorder;

// A behaviour that overrides the after-frame call only, and a component that is no behaviour.
class AfterOnly : public Behaviour {
    VEZU_COMPONENT(AfterOnly)
public:
    explicit AfterOnly(std::vector<std::string>& journal) : journal_(journal) {}

protected:
    // The single override, which makes this class take part in the after-frame stage and in no
    // other. It writes a fixed name, so one instance per journal is enough to tell it apart.
    void on_after_frame() override { journal_.push_back("x:after"); }

private:
    // Held by reference: the vector must outlive the component.
    std::vector<std::string>& journal_;
};

class Plain : public Component {
    VEZU_COMPONENT(Plain)
};

TEST(Frame, OrderOfCallsInOneFrame) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& o = world.create_object("A");
    o.add<Recorder>(j, "a");
    // create_object sends nothing by itself; awaken sends created and enabled to the components
    // attached up to then.
    world.awaken(o);
    EXPECT_EQ(j, (std::vector<std::string>{"a:created", "a:enabled"}));
    j.clear();
    world.step();  // frame 0 at t = 0 holds one fixed step
    // No a:fixed appears, because the fixed step of frame 0 runs before the behaviour has had its
    // start call.
    EXPECT_EQ(j, (std::vector<std::string>{"a:start", "a:frame", "a:after"}));
    j.clear();
    // One fixed step in two frames: 1/60 is about 0.017 and short of 0.02, while 2/60 is about
    // 0.033 and past it.
    world.run_frames(2);  // t = 1/60: no fixed step due; t = 2/60: the step of 0.02
    EXPECT_EQ(j, (std::vector<std::string>{"a:frame", "a:after", "a:fixed", "a:frame", "a:after"}));
}

TEST(Frame, AClassTakesPartInTheStagesItOverridesInTheOrderOfAttaching) {
    // The stages are a set of bits worked out from the class alone, before any object exists. A
    // plain component has none and is left out of every frame call.
    EXPECT_EQ(StagesOf<Recorder>::value, kStageBehaviour | kStageFrame | kStageFixedStep | kStageAfterFrame);
    EXPECT_EQ(StagesOf<AfterOnly>::value, kStageBehaviour | kStageAfterFrame);
    EXPECT_EQ(StagesOf<Plain>::value, 0u);

    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& o = world.create_object("O");
    o.add<Recorder>(j, "a");
    o.add<AfterOnly>(j);
    o.add<Plain>();
    o.add<Recorder>(j, "b");
    world.awaken(o);
    world.step();
    // Two recorders with two calls each make four entries; the other two components write nothing
    // here.
    j.erase(j.begin(), j.begin() + 4);  // created and enabled
    // A stage runs through all components before the next stage begins, so b:start comes before
    // a:frame. Within a stage the order of attaching counts, which puts x between a and b.
    EXPECT_EQ(j, (std::vector<std::string>{"a:start", "b:start", "a:frame", "b:frame", "a:after", "x:after",
                                           "b:after"}));
    j.clear();
    world.run_frames(2);
    EXPECT_EQ(j,
              (std::vector<std::string>{"a:frame", "b:frame", "a:after", "x:after", "b:after", "a:fixed",
                                        "b:fixed", "a:frame", "b:frame", "a:after", "x:after", "b:after"}));
}

TEST(Frame, FixedStepsComeBeforeStartAndFrame) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& o = world.spawn_object("A");
    // On an object that is already awake, adding the component sends created and enabled at once;
    // the clear below removes them.
    o.add<Recorder>(j, "a");
    j.clear();
    // Frame 0 gives the start call and frame 1 has no fixed step due, so the third step is the
    // first to begin with one.
    world.step();
    world.step();
    j.clear();
    world.step();
    EXPECT_EQ(j.front(), "a:fixed");
    // 50 fixed steps per second of game time at any frame rate.
    int fixed = 0;
    j.clear();
    // The steps at 0 and 0.02 are already over. Those from 0.04 to 1.02 remain, which makes 50.
    world.run_until(1.0 + 2.0 / 60.0);
    for (auto& e : j)
        fixed += e == "a:fixed";
    EXPECT_EQ(fixed, 50);
}

TEST(Frame, OneFrameRunsAtMostTheCapOfFixedStepsAndDropsTheRest) {
    // One run of three frames: the frame rate, the time scale, the fixed steps expected in each
    // frame, and whether the log must mention the cap.
    struct Case {
        double fps;
        double scale;
        std::vector<int> per_frame;  // fixed steps in frames 0 (before its start call), 1, 2
        bool logged;
    };
    const Case cases[] = {
        {1.0, 1.0, {0, 50, 50}, false},    // the slowest frame rate still runs every step
        {1.0, 10.0, {0, 100, 100}, true},  // ten seconds a frame: the rest is dropped, no backlog
        {60.0, 1e6, {0, 100, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        std::vector<std::string> j;
        WorldConfig config = test::quiet_config();
        config.fps = c.fps;
        World world(config);
        // The scale multiplies the game time of a frame: at 1 frame a second and scale 10, a frame
        // holds 10 seconds or 500 steps of 0.02, of which 100 run.
        world.clock().set_time_scale(c.scale);
        auto& o = world.spawn_object("A");
        o.add<Recorder>(j, "a");
        std::vector<int> counts;
        for (int frame = 0; frame < 3; ++frame) {
            // Cleared for every frame, so each count belongs to one frame alone.
            j.clear();
            world.step();
            counts.push_back(static_cast<int>(std::count(j.begin(), j.end(), "a:fixed")));
        }
        EXPECT_EQ(counts, c.per_frame);
        // The message has to appear when steps were dropped and must be absent when all 50 fit.
        EXPECT_EQ(world.log().contains("ran the most fixed steps a frame may (100)"), c.logged);
    }
}

TEST(Frame, SwitchedOffObjectSendsDisabledAndGetsNoUpdates) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& parent = world.spawn_object("P");
    auto& child = world.spawn_object("C", &parent);
    child.add<Recorder>(j, "c");
    world.step();
    j.clear();
    // Switching off the parent reaches the component of the child at once, with no step in
    // between.
    parent.set_active(false);
    EXPECT_EQ(j, (std::vector<std::string>{"c:disabled"}));
    EXPECT_FALSE(child.active());
    // The child's own switch is untouched; active() also takes the parents into account. That is
    // why it comes back by itself when the parent does.
    EXPECT_TRUE(child.active_self());
    j.clear();
    world.run_frames(3);
    EXPECT_TRUE(j.empty());
    parent.set_active(true);
    // Switching on again sends enabled alone: created and start are given once in a lifetime.
    EXPECT_EQ(j, (std::vector<std::string>{"c:enabled"}));
}

TEST(Frame, DisabledBehaviourGetsNoCallsAndStartsWhenFirstEnabled) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& o = world.create_object("A");
    auto& r = o.add<Recorder>(j, "a");
    // Disabled before awaken, so created is sent but enabled is held back.
    r.set_enabled(false);
    world.awaken(o);
    EXPECT_EQ(j, (std::vector<std::string>{"a:created"}));
    world.run_frames(2);
    EXPECT_EQ(j.size(), 1u);
    r.set_enabled(true);
    // The start call comes in the first step after enabling, ahead of that step's frame call, even
    // though the world has already run two frames.
    world.step();
    EXPECT_EQ(j, (std::vector<std::string>{"a:created", "a:enabled", "a:start", "a:frame", "a:after"}));
}

TEST(Frame, InactiveObjectIsCreatedOnItsFirstActivation) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& o = world.create_object("A");
    // Unlike a disabled component, one on a switched-off object does not even get its created call
    // until the object is active.
    o.set_active(false);
    o.add<Recorder>(j, "a");
    world.awaken(o);
    EXPECT_TRUE(j.empty());
    o.set_active(true);
    EXPECT_EQ(j, (std::vector<std::string>{"a:created", "a:enabled"}));
}

TEST(Objects, DestroyTakesEffectAtEndOfFrameDestroyNowAtOnce) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& a = world.spawn_object("A");
    a.set_tag("Enemy");
    auto& b = world.spawn_object("B");
    b.set_tag("Enemy");
    auto& rb = b.add<Recorder>(j, "b");
    // A reference that notices when its target is destroyed, to show that this happens before the
    // memory is freed.
    Ref<Recorder> ref_b{rb};
    world.step();

    // Just marks the object: lookups still find it until the step below has ended.
    world.destroy(a);
    EXPECT_EQ(world.find_all_with_tag("Enemy").size(), 2u) << "destroy waits for the end of the frame";
    EXPECT_EQ(world.find("A"), &a);

    j.clear();
    // The calls go out inside destroy_now, and lookups, tags and refs lose the object before it
    // returns. The memory is kept until the end of the frame.
    world.destroy_now(b);
    EXPECT_EQ(j, (std::vector<std::string>{"b:disabled", "b:destroyed"}));
    EXPECT_FALSE(ref_b) << "a ref reads empty at once";
    EXPECT_EQ(world.find_all_with_tag("Enemy").size(), 1u);
    EXPECT_EQ(world.find("B"), nullptr);

    world.step();
    EXPECT_TRUE(world.find_all_with_tag("Enemy").empty());
    EXPECT_EQ(world.find("A"), nullptr);
    // Both objects are gone now, the one destroyed at once and the one that waited.
    EXPECT_EQ(world.object_count(), 0u);
    // The journal was cleared just before b was destroyed, so this counts frame calls that came
    // after its end.
    EXPECT_EQ(std::count(j.begin(), j.end(), "b:frame"), 0);
}

TEST(Objects, DestroyedObjectStaysReadableUntilEndOfFrame) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& a = world.spawn_object("A");
    auto& r = a.add<Recorder>(j, "a");
    // Destroys its own object from inside its frame call and keeps using itself afterwards.
    r.on_frame_do = [&] {
        // The running function is itself a member of the component being destroyed, so freeing the
        // object here would pull it away in the middle of the call.
        world.destroy_now(a);
        j.push_back(a.name() + " still readable");
    };
    world.step();
    // Being the last entry also shows that no after-frame call followed for the destroyed
    // behaviour.
    EXPECT_EQ(j.back(), "A still readable");
}

TEST(Objects, AComponentAddedToADestroyedObjectGetsNoCalls) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& a = world.spawn_object("A");
    world.destroy_now(a);
    // Adding still returns a valid reference to a component, but the ref made from it is empty
    // from the start. No created call is sent, and a log line tells why.
    Ref<Recorder> late{a.add<Recorder>(j, "late")};
    EXPECT_FALSE(late);
    world.run_frames(3);  // the object and the component are freed after the first
    EXPECT_TRUE(j.empty());
    EXPECT_TRUE(world.log().contains("add: Recorder on the destroyed object \"A\" gets no calls"));
}

TEST(Objects, TagLookupsReturnObjectsInCreationOrder) {
    World world(test::quiet_config());
    auto& a = world.spawn_object("A");
    auto& b = world.spawn_object("B");
    auto& c = world.spawn_object("C");
    auto& d = world.spawn_object("D");
    // Tagged out of order; one tagged again, one switched off and on.
    for (SceneObject* o : {&c, &a, &d, &b})
        o->set_tag("Enemy");
    // Taking the tag away and giving it back must not move the object to the end of the list.
    a.set_tag("Untagged");
    a.set_tag("Enemy");
    c.set_active(false);
    c.set_active(true);
    // The tags were given in the order C, A, D, B, so the result can only follow the order in
    // which the objects were made.
    EXPECT_EQ(world.find_all_with_tag("Enemy"), (std::vector<SceneObject*>{&a, &b, &c, &d}));
    EXPECT_EQ(world.find_with_tag("Enemy"), &a);

    world.destroy_now(a);
    auto& e = world.spawn_object("E");
    e.set_tag("Enemy");
    // After A is destroyed the rest keep their order, and a new object joins at the end.
    EXPECT_EQ(world.find_all_with_tag("Enemy"), (std::vector<SceneObject*>{&b, &c, &d, &e}));
    EXPECT_EQ(world.find_with_tag("Enemy"), &b);
}

TEST(Objects, RefToChildReadsEmptyWhenParentIsDestroyed) {
    World world(test::quiet_config());
    auto& p = world.spawn_object("P");
    auto& c = world.spawn_object("C", &p);
    Ref<SceneObject> ref{c};
    EXPECT_TRUE(ref);
    // Destroying the parent takes its children along, so the ref empties right away and stays
    // empty once the memory is freed.
    world.destroy_now(p);
    EXPECT_FALSE(ref);
    world.step();
    EXPECT_FALSE(ref);
}

TEST(Objects, LookupsByTagPathAndComponent) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    auto& ui = world.spawn_object("UI");
    auto& panels = world.spawn_object("Panels", &ui);
    auto& title = world.spawn_object("Title", &panels);
    title.set_tag("GameController");
    title.add<Recorder>(j, "t");
    auto& off = world.spawn_object("Off", &panels);
    off.set_tag("GameController");
    off.add<Recorder>(j, "o");
    // Switched off after its tag and component are in place, so the lookups below differ by its
    // state alone.
    off.set_active(false);

    EXPECT_EQ(world.find("UI/Panels/Title"), &title);
    EXPECT_EQ(world.find("UI/Panels/Off"), &off) << "paths find inactive objects too";
    EXPECT_EQ(world.find("UI/Nope"), nullptr);
    EXPECT_EQ(world.find_with_tag("GameController"), &title);
    EXPECT_EQ(world.find_all_with_tag("GameController").size(), 1u) << "tag lookups see active objects only";
    EXPECT_EQ(ui.get_all_in_children<Recorder>().size(), 1u);
    // Passing true includes switched-off objects; without it they are skipped, as in the line
    // above.
    EXPECT_EQ(ui.get_all_in_children<Recorder>(true).size(), 2u);
    EXPECT_EQ(ui.get_in_children<Recorder>(), title.get<Recorder>());
    EXPECT_EQ(title.path(), "UI/Panels/Title");
}

TEST(Scenes, LoadOrderCreatedEnabledThenLoadedThenStart) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    // The function is the scene: it is run each time the scene is built, and awakening the new
    // objects follows after it.
    world.scenes().add(0, "title", [&](World& w) { w.create_object("T").add<Recorder>(j, "t"); });
    world.scenes().add(1, "level", [&](World& w) { w.create_object("L").add<Recorder>(j, "l"); });
    world.scenes().loaded.subscribe(&j, [&](int index) { j.push_back("loaded:" + std::to_string(index)); });

    // The first scene is built at once, while later loads wait. Its loaded event comes after
    // enabled and before any start call.
    ASSERT_TRUE(world.start_scene(0));
    EXPECT_EQ(j, (std::vector<std::string>{"t:created", "t:enabled", "loaded:0"}));
    world.step();
    j.clear();
    world.scenes().load(1);
    EXPECT_EQ(world.scenes().active_index(), 0) << "a load waits for the end of the frame";
    world.step();
    // The old scene finishes its frame, is taken down completely, and only then is the new one
    // built. Its start calls wait for the next frame.
    EXPECT_EQ(j, (std::vector<std::string>{"t:frame", "t:after", "t:disabled", "t:destroyed", "l:created",
                                           "l:enabled", "loaded:1"}));
    EXPECT_EQ(world.scenes().active_index(), 1);
    EXPECT_EQ(world.scenes().active_name(), "level");
    j.clear();
    world.step();
    EXPECT_EQ(j.front(), "l:start");
}

TEST(Scenes, MarkedObjectsSurviveLoads) {
    std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
    World world(test::quiet_config());
    world.scenes().add(0, "a", [&](World& w) {
        auto& keep = w.create_object("Keep");
        w.create_object("Child", &keep).add<Recorder>(j, "k");
        w.create_object("Gone");
    });
    world.scenes().add(1, "b", [](World& w) { w.create_object("New"); });
    world.start_scene(0);
    // Marks the child alone, yet the path Keep/Child still works after the load: its root is kept
    // with it.
    world.keep_on_load(*world.find("Keep/Child"));
    world.step();
    world.scenes().load(1);
    world.step();
    EXPECT_NE(world.find("Keep/Child"), nullptr);
    EXPECT_EQ(world.find("Gone"), nullptr);
    EXPECT_NE(world.find("New"), nullptr);
    EXPECT_EQ(std::count(j.begin(), j.end(), "k:start"), 1) << "a survivor does not start again";
}

// A run that ends with the frame that asks for a load looks first and never builds the scene; the
// gate's yes builds it as before, and the gate sees the load's own event before the build.
TEST(Scenes, TheLoadGateDecidesWhetherTheAskedSceneIsBuilt) {
    // Runs the same story twice, with the gate refusing and then agreeing.
    for (const bool go_on : {false, true}) {
        World world(test::quiet_config());
        world.trace().capture(true);
        int built = 0;
        world.scenes().add(0, "a", [](World& w) { w.create_object("A"); });
        world.scenes().add(1, "b", [&built](World& w) {
            ++built;
            w.create_object("B");
        });
        world.start_scene(0);
        std::vector<std::string> seen;
        // The gate takes the captured events out of the buffer, which also clears away the scene
        // event of the first scene. What is found later must therefore come from the second.
        world.set_scene_load_gate([&] {
            for (const auto& e : world.trace().take_captured())
                seen.push_back(e["ev"].get<std::string>());
            return go_on;
        });
        // A step with no load pending must not ask the gate at all, so seen stays empty.
        world.step();
        EXPECT_TRUE(seen.empty()) << "asked only when a load is pending";
        world.scenes().load(1);
        world.step();
        // The first event comes from start_scene and the second from the load request. A scene
        // event for the new scene would come after these, so nothing was built before the gate
        // answered.
        EXPECT_EQ(seen, (std::vector<std::string>{"scene", "load"})) << go_on;
        EXPECT_EQ(built, go_on ? 1 : 0);
        EXPECT_EQ(world.scenes().active_index(), go_on ? 1 : 0);
        // A refusal leaves the old scene standing, with its objects and its index; an agreement
        // replaces both.
        EXPECT_EQ(world.find("A") != nullptr, !go_on);
        bool scene_traced = false;
        for (const auto& e : world.trace().captured())
            scene_traced = scene_traced || e["ev"] == "scene";
        EXPECT_EQ(scene_traced, go_on) << "no scene event for a scene that is not built";
    }
}

TEST(Scenes, UnknownSceneIsLoggedAndIgnored) {
    World world(test::quiet_config());
    world.scenes().add(0, "a", [](World& w) { w.create_object("A"); });
    world.start_scene(0);
    world.scenes().load(7);
    // The step gives the load its chance to take effect at the end of the frame; the running scene
    // has to stay as it was.
    world.step();
    EXPECT_EQ(world.scenes().active_index(), 0);
    EXPECT_TRUE(world.log().contains("no scene number 7"));
}

// Errors list the scenes there are; in the order they were added they read as noise.
TEST(Scenes, IndicesAreInAscendingOrder) {
    World world(test::quiet_config());
    // Neither ascending nor descending, so the sorted result cannot come about by chance.
    for (int index : {4, 0, 90, 2})
        world.scenes().add(index, "s" + std::to_string(index), [](World&) {});
    EXPECT_EQ(world.scenes().indices(), (std::vector<int>{0, 2, 4, 90}));
}

TEST(Templates, InstantiateManyTimesAtPlaces) {
    std::vector<std::string> j;
    World world(test::quiet_config());
    world.trace().capture(true);
    int built = 0;
    // Builds one copy each time it is called and returns its root. It uses create_object, so the
    // recorders stay silent until the whole copy stands, and built gives each copy its own number.
    Template tmpl{"enemy", [&](World& w, SceneObject* parent) -> SceneObject& {
                      auto& root = w.create_object("Enemy", parent);
                      auto& body = w.create_object("Body", &root);
                      body.set_tag("Enemy");
                      body.place().set_local_position({0, 1, 0});
                      body.add<Recorder>(j, "e" + std::to_string(built++));
                      return root;
                  }};
    auto* a = world.instantiate(tmpl, {5, 0, 0}, quat_from_euler({0, 90, 0}));
    auto* b = world.instantiate(tmpl, {-5, 0, 0}, glm::quat{1, 0, 0, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(world.find_all_with_tag("Enemy").size(), 2u);
    // The body sits 1 above its root on the axis of the turn, so the 90 degrees about y do not
    // shift it: 5, 0, 0 becomes 5, 1, 0.
    auto p = a->find_child("Body")->place().position();
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    EXPECT_EQ(j, (std::vector<std::string>{"e0:created", "e0:enabled", "e1:created", "e1:enabled"}));
    int spawns = 0;
    // One event for each copy and not for each object: two copies of two objects make two spawns.
    for (auto& e : world.trace().captured())
        spawns += e["ev"] == "spawn";
    EXPECT_EQ(spawns, 2);
}

TEST(Clock, TimeScaleHookSeesEverySet) {
    World world(test::quiet_config());
    world.trace().capture(true);
    world.clock().set_time_scale(1.0);
    // Sets the value it already has. This must be reported again, so setting the same scale may
    // not be skipped as no change.
    world.clock().set_time_scale(1.0);
    int n = 0;
    for (auto& e : world.trace().captured())
        n += e["ev"] == "timescale";
    EXPECT_EQ(n, 2);
}

TEST(Clock, GameTimeIsFrameCountTimesDuration) {
    Clock clock(1.0 / 60.0);
    for (int i = 0; i < 180; ++i)
        clock.advance_frame();
    // 180 frames of 1/60 make 3 seconds. The comparison allows only the last few bits, so rounding
    // must not pile up from frame to frame.
    EXPECT_DOUBLE_EQ(clock.time(), 3.0);
    clock.set_time_scale(0.5);
    for (int i = 0; i < 60; ++i)
        clock.advance_frame();
    // Another 60 frames at half scale add 0.5 to game time, while real time ignores the scale and
    // counts all 240 frames as 4 seconds.
    EXPECT_DOUBLE_EQ(clock.time(), 3.5);
    EXPECT_DOUBLE_EQ(clock.real_time(), 4.0);
}

}  // namespace
}  // namespace vezu
