/*
 * Checks a component that plays a graph of states read from JSON: how parameters choose the next
 * state, when events fire, how motion and clips reach the objects, and what is traced, logged or
 * refused. The base fixture loads one graph and puts a listening behaviour and the controller on
 * the same object; a second fixture builds on it with a child rig and clips. A test writes
 * parameters, steps the world, then reads the state, the listener's counters, the captured trace
 * or the log. Written parameters move the state only at the next step, and the frame counts rest
 * on sixty frames a second.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/anim/AnimationSystem.hpp"
#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/anim/ControllerLibrary.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "support/AnimWrites.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Hears the would-move notification and animation events, and notes them in a journal.
class Mover : public Behaviour {
    VEZU_COMPONENT(Mover)
public:
    // The journal is borrowed and may be null; then only the counters are kept.
    explicit Mover(std::vector<std::string>* journal = nullptr) : journal_(journal) {}

    int would_moves = 0;
    int footsteps = 0;
    // Stays -1 until Step runs, which tells an event that never came from one that brought its
    // argument.
    int last_step_arg = -1;
    glm::vec3 seen_delta{0.0f};

    void Footsteps() { ++footsteps; }
    void Step(int foot) { last_step_arg = foot; }
    // These are the operation names a graph's events may use. Step takes an integer, so an event
    // that calls it without "arg" is refused when the graph is parsed.
    static void describe(Schema<Mover>& s) { s.op("Footsteps", &Mover::Footsteps).op("Step", &Mover::Step); }

    // The delta is read inside the notification, so seen_delta holds the motion of the latest
    // frame in which this was called.
    void on_would_move() override {
        ++would_moves;
        if (auto* c = object().get<AnimationController>()) seen_delta = c->delta_position();
        note("would_move");
    }

protected:
    void on_frame() override { note("frame"); }
    void on_after_frame() override { note("after"); }

private:
    void note(const char* what) {
        if (journal_ != nullptr) journal_->push_back(what);
    }
    std::vector<std::string>* journal_;
};

// Several gaps are deliberate test conditions: Idle has no direct way to Run, Attack does not test
// its own trigger, and Dead has no transition of its own, so it can be watched beyond its length.
// Speed starts at 0, between the limits of -1 and 5, so it moves nothing until a test writes it.
constexpr const char* kGraph = R"({
    "parameters": [{"name": "Attack", "kind": "trigger"}, {"name": "Move", "kind": "bool"},
                   {"name": "Speed", "kind": "float", "default": 0}, {"name": "Die", "kind": "trigger"}],
    "states": [{"name": "Idle", "length": 1, "loop": true},
               {"name": "Walk", "length": 1, "loop": true, "events": [{"at": 0.5, "op": "Footsteps"}]},
               {"name": "Run", "length": 0.5, "loop": true},
               {"name": "Attack", "length": 0.5, "events": [{"at": 0, "op": "Step", "arg": 2}]},
               {"name": "Dead", "length": 2},
               {"name": "Glide", "length": 1, "loop": true, "motion": [0, 0, 2]}],
    "default": "Idle",
    "transitions": [
        {"from": "any", "to": "Dead", "conditions": [{"param": "Die"}]},
        {"from": "Idle", "to": "Attack", "conditions": [{"param": "Attack"}]},
        {"from": "Attack", "to": "Idle", "exit_time": true},
        {"from": "Idle", "to": "Walk", "conditions": [{"param": "Move", "is": true}]},
        {"from": "Walk", "to": "Idle", "conditions": [{"param": "Move", "is": false}]},
        {"from": "Walk", "to": "Run", "conditions": [{"param": "Speed", "above": 5}]},
        {"from": "Run", "to": "Walk", "conditions": [{"param": "Speed", "below": 5}]},
        {"from": "Idle", "to": "Glide", "conditions": [{"param": "Speed", "below": -1}]}]})";

// Starts each test with the hero graph assigned but no frame run, so the first step is frame 0, in
// which Idle begins.
class AnimationControllerTest : public ::testing::Test {
protected:
    AnimationControllerTest() : world(test::quiet_config()) {
        register_platform_components(registry);
        registry.add<Mover>();
        install_platform_services(world);
        // The library needs the registry, with Mover in it, before the graph is added: adding
        // parses the file, and an event whose operation no registered type has is an error.
        library().set_registry(&registry);
        library().add_file("content/controllers/hero.json", Json::parse(kGraph));
        body = &world.spawn_object("Hero");
        mover = &body->add<Mover>(&journal);
        anim = &body->add<AnimationController>();
        anim->controller = "hero";
        // Capturing starts last, so the tests see only what happens after the setup.
        world.trace().capture(true);
    }

    ControllerLibrary& library() { return *world.service<ControllerLibrary>(); }
    // Reads the trace through with_anim_writes(), which gives one entry for each parameter write
    // even where the trace holds them together in a single line.
    std::vector<TraceFields> events(std::string_view ev) const {
        std::vector<TraceFields> out;
        for (const auto& e : test::with_anim_writes(world.trace().captured()))
            if (e["ev"] == ev) out.push_back(e);
        return out;
    }

    // Declared before the world so that it is destroyed after it; the controller library inside
    // the world was given its address.
    ComponentRegistry registry;
    World world;
    std::vector<std::string> journal;
    // These three point at things that live in the world and are not owned here.
    SceneObject* body = nullptr;
    Mover* mover = nullptr;
    AnimationController* anim = nullptr;
};

// Follows one trigger through its life: taken by the transition that tests it, kept while no
// transition from the current state does, then taken at the first chance.
TEST_F(AnimationControllerTest, TriggerIsConsumedByItsTransitionAndWaitsUntilOneTakesIt) {
    world.step();  // frame 0: Idle begins
    EXPECT_EQ(anim->state(), "Idle");
    anim->set_trigger("Attack");
    world.step();  // frame 1
    EXPECT_EQ(anim->state(), "Attack");
    EXPECT_FALSE(anim->get_bool("Attack"));
    EXPECT_EQ(mover->last_step_arg, 2) << "the event at 0 fires as the state begins";

    // Set again while attacking: nothing from Attack tests it, so it stays set.
    anim->set_trigger("Attack");
    // Attack began in frame 1 at time 0, so frame 30 stands at 29/60 = 0.483 s and the exit at 0.5
    // s is still one frame away.
    world.run_frames(29);  // frames 2..30: 29/60 s into Attack, just short of its 0.5 s
    EXPECT_EQ(anim->state(), "Attack");
    EXPECT_TRUE(anim->get_bool("Attack"));
    world.step();  // frame 31: the length is over, exit to Idle
    EXPECT_EQ(anim->state(), "Idle");
    // A step takes one transition at most: frame 31 went from Attack to Idle, and only now is
    // Idle's own transition tried.
    world.step();  // frame 32: the waiting trigger starts the next attack
    EXPECT_EQ(anim->state(), "Attack");
    EXPECT_FALSE(anim->get_bool("Attack"));

    anim->reset_trigger("Attack");
    // Attack began in frame 32 and ends 30 frames later, in frame 62. The 31st frame gives a
    // trigger left set the chance to start another attack.
    world.run_frames(31);
    EXPECT_EQ(anim->state(), "Idle");
    world.run_frames(5);
    EXPECT_EQ(anim->state(), "Idle") << "a reset trigger starts nothing";
}

TEST_F(AnimationControllerTest, BoolAndFloatConditions) {
    struct Case {
        const char* param;
        float value;  // bools: 0 or 1
        const char* state;
    };
    // The rows run in order on one object, each starting from the state the last one left. Speed
    // is still 9 when Move leads to Walk, but one step takes one transition, so Run is not
    // reached; the next row lowers Speed to 5 before it could be. The limits are strict: exactly 5
    // satisfies neither "above" nor "below".
    const Case cases[] = {
        {"Speed", 9.0f, "Idle"},                           // Idle has no way to Run
        {"Move", 1.0f, "Walk"},  {"Speed", 5.0f, "Walk"},  // not above 5
        {"Speed", 5.5f, "Run"},  {"Speed", 5.0f, "Run"},   // not below 5
        {"Speed", 4.9f, "Walk"}, {"Move", 0.0f, "Idle"},  {"Speed", -2.0f, "Glide"},
    };
    world.step();
    for (const Case& c : cases) {
        // The setter has to fit the kind of the parameter, since a float written to a bool is
        // ignored.
        if (std::string_view(c.param) == "Move")
            anim->set_bool(c.param, c.value != 0.0f);
        else
            anim->set_float(c.param, c.value);
        world.step();
        EXPECT_EQ(anim->state(), c.state) << c.param << " = " << c.value;
    }
}

TEST_F(AnimationControllerTest, AnyStateReentersOnlyThroughATrigger) {
    world.step();
    // With both set, Idle could go to Walk or to Dead, so the result shows which transition is
    // tried first.
    anim->set_bool("Move", true);
    anim->set_trigger("Die");
    world.step();
    EXPECT_EQ(anim->state(), "Dead") << "from any state, tried before the state's own";
    // 30 frames are 0.5 s, a quarter of Dead's 2 s.
    world.run_frames(30);
    EXPECT_NEAR(anim->normalized_time(), 0.25, 1e-9);
    anim->set_trigger("Die");
    world.step();
    EXPECT_EQ(anim->state(), "Dead");
    EXPECT_DOUBLE_EQ(anim->state_time(), 0.0) << "the trigger restarts the state";
    // 200 frames are about 3.3 s, well over the length. Normalized time runs on past 1 instead of
    // stopping there, and Move, still true, leads nowhere from Dead.
    world.run_frames(200);
    EXPECT_EQ(anim->state(), "Dead");
    EXPECT_GT(anim->normalized_time(), 1.0) << "a finished state holds";
}

TEST_F(AnimationControllerTest, EveryWriteIsTracedAndUnknownOnesChangeNothing) {
    // No frame has run yet; writes are accepted, traced and readable before the first step.
    anim->set_trigger("Die");
    anim->set_bool("Die", false);  // triggers and bools are both flags
    anim->set_float("Speed", 2.5f);
    anim->set_bool("Move", true);
    anim->set_bool("Move", true);   // no change: no event
    anim->reset_trigger("Attack");  // clear already
    const auto written = events("anim");
    // Six calls, four entries: the repeated bool and the reset of a clear trigger leave none.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0]["obj"], "Hero");
    EXPECT_EQ(written[0]["param"], "Die");
    EXPECT_EQ(written[0]["op"], "trigger");
    EXPECT_EQ(written[0]["value"], true);
    EXPECT_EQ(written[1]["op"], "bool");
    EXPECT_EQ(written[1]["value"], false);
    EXPECT_EQ(written[2]["op"], "float");
    EXPECT_EQ(written[2]["value"], 2.5);
    EXPECT_EQ(written[3]["param"], "Move");
    EXPECT_EQ(written[3]["value"], true);
    // The bool write cleared the trigger, so it is no longer waiting for a transition.
    EXPECT_FALSE(anim->get_bool("Die"));
    // One object's writes in one frame are one line, in the order written.
    std::size_t lines = 0;
    // This loop counts the raw lines, without the splitting that events() does, to show that the
    // four writes share one.
    for (const auto& e : world.trace().captured())
        lines += e["ev"] == "anim";
    EXPECT_EQ(lines, 1u);

    // Trace and log are emptied so that the counts below cover only the bad writes.
    world.trace().clear_captured();
    world.log().clear();
    anim->set_trigger("Jump");
    anim->set_trigger("Jump");
    // Move was set to true above, and the refused write must leave it so.
    anim->set_float("Move", 3.0f);  // a bool written as a number
    EXPECT_TRUE(events("anim").empty());
    EXPECT_TRUE(anim->get_bool("Move"));
    EXPECT_FALSE(anim->has_parameter("Jump"));
    // Two lines for three bad writes: the second "Jump" is silent, and the other line belongs to
    // "Move".
    ASSERT_EQ(world.log().lines().size(), 2u) << "once per name";
    EXPECT_TRUE(
        world.log().contains("animation controller \"Hero\": no parameter \"Jump\" in controller \"hero\""));
    EXPECT_TRUE(world.log().contains("parameter \"Move\" is a bool; float ignored"));
}

// With no graph there are no declared names or kinds to check against, so values are stored under
// any name and traced, and nothing is logged.
TEST_F(AnimationControllerTest, WithoutAGraphEveryNameIsKept) {
    auto& bare = world.spawn_object("Bare").add<AnimationController>();
    bare.set_bool("Idle", true);
    bare.set_float("Speed", 3.0f);
    EXPECT_TRUE(bare.get_bool("Idle"));
    EXPECT_FLOAT_EQ(bare.get_float("Speed"), 3.0f);
    EXPECT_EQ(bare.state(), "");
    EXPECT_EQ(events("anim").size(), 2u);
    EXPECT_TRUE(world.log().lines().empty());
}

// A bool, float or reset that leaves the parameter as it holds it changes nothing the graph sees
// and is no event; one that changes it is. A trigger set is a request, counted every time.
TEST_F(AnimationControllerTest, AWriteThatChangesNothingIsNotTraced) {
    // The step in before sets up the parameter and its trace is thrown away; only what write
    // leaves behind is counted. An empty before means the parameter still has its default.
    struct Case {
        const char* what;
        std::function<void(AnimationController&)> before;
        std::function<void(AnimationController&)> write;
        bool traced;
    };
    // The row with -0 matters because -0.0f == 0.0f is true in C++: a plain comparison would drop
    // that write, yet it has to be traced.
    const std::vector<Case> cases{
        {"reset of a clear trigger", {}, [](auto& a) { a.reset_trigger("Attack"); }, false},
        {"trigger while set", [](auto& a) { a.set_trigger("Attack"); },
         [](auto& a) { a.set_trigger("Attack"); }, true},
        {"trigger while clear", {}, [](auto& a) { a.set_trigger("Attack"); }, true},
        {"bool to its value", [](auto& a) { a.set_bool("Move", true); },
         [](auto& a) { a.set_bool("Move", true); }, false},
        {"bool to its default", {}, [](auto& a) { a.set_bool("Move", false); }, false},
        {"float to its value", [](auto& a) { a.set_float("Speed", 1.5f); },
         [](auto& a) { a.set_float("Speed", 1.5f); }, false},
        {"float to -0 over 0", {}, [](auto& a) { a.set_float("Speed", -0.0f); }, true},
        {"float to another value", [](auto& a) { a.set_float("Speed", 1.5f); },
         [](auto& a) { a.set_float("Speed", 1.25f); }, true},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps the rows apart, and as the world is never stepped, no
        // transition can consume a trigger between before and write.
        auto& a = world.spawn_object(c.what).add<AnimationController>();
        a.controller = "hero";
        if (c.before) c.before(a);
        world.trace().clear_captured();
        c.write(a);
        EXPECT_EQ(events("anim").size(), c.traced ? 1u : 0u) << c.what;
    }
}

TEST_F(AnimationControllerTest, WouldMoveEveryFrameWhileRunningBetweenFrameAndAfterFrameCalls) {
    // The expected total goes 3, 3, 5, 5, 6, 6: it grows only while the controller, its object and
    // the listener are all switched on.
    world.run_frames(3);
    EXPECT_EQ(mover->would_moves, 3);
    // Frame 0 has no frame call yet: the behaviour starts in frame 0's start stage, then frames.
    const std::vector<std::string> frame = {"frame", "would_move", "after"};
    ASSERT_GE(journal.size(), 3u);
    // The last three entries are one whole frame, which fixes the order: the notification comes
    // after the frame call and before the after-frame call.
    EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()), frame);

    anim->set_enabled(false);
    world.run_frames(4);
    EXPECT_EQ(mover->would_moves, 3);
    anim->set_enabled(true);
    world.run_frames(2);
    EXPECT_EQ(mover->would_moves, 5);
    body->set_active(false);
    world.run_frames(2);
    EXPECT_EQ(mover->would_moves, 5);
    body->set_active(true);
    world.step();
    EXPECT_EQ(mover->would_moves, 6);
    // The controller itself keeps running here; only the listener is off.
    mover->set_enabled(false);
    world.step();
    EXPECT_EQ(mover->would_moves, 6) << "a disabled behaviour does not hear it";
}

TEST_F(AnimationControllerTest, EventsFireOncePerPassOfALoopingState) {
    world.step();
    anim->set_bool("Move", true);
    world.step();           // frame 1: Walk begins
    // An event fires in the frame that reaches its time, so the one at exactly 2.5 s is included.
    world.run_frames(150);  // up to 150/60 = 2.5 s into Walk
    EXPECT_EQ(mover->footsteps, 3) << "at 0.5, 1.5 and 2.5 s";
    // 209 frames into Walk are 3.483 s, just short of the event at 3.5 s; the next step lands on
    // it.
    world.run_frames(59);
    EXPECT_EQ(mover->footsteps, 3);
    world.step();
    EXPECT_EQ(mover->footsteps, 4);
}

TEST_F(AnimationControllerTest, RootMotionMovesTheBodyAlongItsHeadingWhenAsked) {
    // Glide's motion points along +Z in the body's own space, so a quarter turn about Y makes it
    // +X in the world.
    body->place().set_euler_angles({0.0f, 90.0f, 0.0f});  // facing +X
    world.step();
    anim->set_float("Speed", -2.0f);
    world.step();  // frame 1: Glide begins, no motion in its first frame
    world.run_frames(60);
    // Two units a second make 2/60 in each frame. The delta is already turned to the body's
    // heading, and it is reported even while root_motion is off.
    EXPECT_NEAR(glm::distance(mover->seen_delta, glm::vec3(2.0f / 60.0f, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(body->place().position(), glm::vec3(0.0f)), 0.0f, 1e-6f)
        << "without root_motion the body stays";
    anim->root_motion = true;
    // 60 frames of 2/60 add up to 2 units. The wider tolerance leaves room for rounding over the
    // many small steps.
    world.run_frames(60);
    EXPECT_NEAR(glm::distance(body->place().position(), glm::vec3(2, 0, 0)), 0.0f, 1e-4f);
}

TEST_F(AnimationControllerTest, AGraphBuiltByCodeThatPointsOutsideItsListsIsRefused) {
    AnimationGraph g;
    g.name = "broken";
    g.states.push_back({"Idle", 1.0, true, glm::vec3(0.0f), {}, ""});
    // The graph has a single state, yet the transition leads to index 3, and its condition names
    // parameter 0 of an empty list. Handing the graph over directly skips the checks that parsing
    // a file would make, so the controller has to find this itself.
    g.transitions.push_back({AnimTransition::kAny, 3, {{0, AnimTest::trigger_set, false, 0.0f}}, false});
    anim->use_graph(std::make_shared<const AnimationGraph>(g));
    world.run_frames(3);
    // A refused graph is not kept, so the object is left as if it had no controller graph.
    EXPECT_EQ(anim->graph(), nullptr);
    EXPECT_EQ(anim->state(), "");
    EXPECT_TRUE(world.log().contains(
        "controller \"broken\" cannot play: transition 0 names a state that is not there"));
    EXPECT_EQ(mover->would_moves, 3) << "it still runs, without states";
}

// A trigger fired with the one that takes the body into a final state stays set, and nothing, not
// even a transition from any state, takes the body out again.
TEST_F(AnimationControllerTest, AFinalStateIsLeftByNoTransition) {
    // Dead is given two ways out that must not work: the transition to Hurt from any state, and
    // its own exit to Idle, which would otherwise be due after 0.5 s.
    library().add_file("content/controllers/mortal.json", Json::parse(R"({
        "parameters": [{"name": "Hit", "kind": "trigger"}, {"name": "Die", "kind": "trigger"}],
        "states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Hurt", "length": 0.2},
                   {"name": "Dead", "length": 0.5, "final": true}],
        "transitions": [{"from": "any", "to": "Dead", "conditions": [{"param": "Die"}]},
                        {"from": "any", "to": "Hurt", "conditions": [{"param": "Hit"}]},
                        {"from": "Hurt", "to": "Idle", "exit_time": true},
                        {"from": "Dead", "to": "Idle", "exit_time": true}]})"));
    anim->controller = "mortal";
    world.step();
    // Both are set before one step. The transition to Dead is listed first and wins, which leaves
    // Hit set with a transition waiting for it.
    anim->set_trigger("Hit");
    anim->set_trigger("Die");
    // 60 frames are twice the length of Dead, so the exit time passes well inside the loop, and
    // the state is checked in every frame.
    for (int k = 0; k < 60; ++k) {
        world.step();
        ASSERT_EQ(anim->state(), "Dead") << "frame " << k;
        if (k == 20) anim->set_trigger("Hit");
    }
}

// The parser is called directly, so a bad graph reaches neither the library nor the controller.
TEST_F(AnimationControllerTest, GraphErrorsNameTheFileAndThePointer) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each graph has one mistake, and the message starts with the JSON pointer to it. The row for
    // "lenght" gives only the pointer, leaving the rest of that text open.
    const Case cases[] = {
        {R"({"states": []})", "/states: a controller needs at least one state"},
        {R"({"states": [{"name": "A"}]})", "/states/0: missing \"length\""},
        {R"({"states": [{"name": "A", "length": 0}]})",
         "/states/0/length: a state's length must be more than 0"},
        {R"({"states": [{"name": "A", "length": 1, "lenght": 2}]})", "/states/0/lenght: "},
        {R"({"parameters": [{"name": "P", "kind": "int"}], "states": [{"name": "A", "length": 1}]})",
         "/parameters/0/kind: \"int\" is not a parameter kind"},
        {R"({"states": [{"name": "A", "length": 1}], "default": "B"})", "/default: no state \"B\""},
        {R"({"states": [{"name": "A", "length": 1}], "transitions": [{"from": "any", "to": "A"}]})",
         "/transitions/0: a transition needs a condition or \"exit_time\": true"},
        {R"({"parameters": [{"name": "Move", "kind": "bool"}], "states": [{"name": "A", "length": 1}],
            "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "Move"}]}]})",
         "/transitions/0/conditions/0: \"Move\" is a bool: give \"is\": true or false"},
        {R"({"parameters": [{"name": "Speed", "kind": "float"}], "states": [{"name": "A", "length": 1}],
            "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "Sped", "above": 1}]}]})",
         "/transitions/0/conditions/0/param: no parameter \"Sped\""},
        {R"({"states": [{"name": "A", "length": 1, "events": [{"at": 1.5, "op": "Footsteps"}]}]})",
         "/states/0/events/0/at: 1.5 is outside 0..1"},
        {R"({"states": [{"name": "A", "length": 1, "events": [{"at": 0.5, "op": "Footstep"}]}]})",
         "/states/0/events/0/op: no component type has an operation \"Footstep\""},
        {R"({"states": [{"name": "A", "length": 1, "events": [{"at": 0.5, "op": "Step"}]}]})",
         "/states/0/events/0/op: Mover.Step takes one argument (integer)"},
    };
    for (const Case& c : cases) {
        try {
            parse_animation_graph("content/controllers/bad.json", "bad", Json::parse(c.json), &registry);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const ContentError& e) {
            const std::string what = e.what();
            // rfind with position 0 can match only at the very start, so this asks whether the
            // message begins with the file name.
            EXPECT_EQ(what.rfind("content/controllers/bad.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

// A controller whose states pose a child through clips, as characters' bodies do.
constexpr const char* kPoseClips = R"({"clips": [
    {"name": "swing", "length": 0.5, "tracks": [
        {"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [-90, 0, 0]]]}]},
    {"name": "rest", "length": 0.25, "tracks": [
        {"path": "Arm", "property": "rotation", "keys": [[0.25, [0, 0, 0]]]}]}
]})";

// Attack can be entered again from itself through "any", which lets a test restart its clip
// halfway. Walk names no clip on purpose.
constexpr const char* kPoseGraph = R"({
    "parameters": [{"name": "Attack", "kind": "trigger"}, {"name": "Move", "kind": "bool"}],
    "states": [{"name": "Idle", "length": 1, "loop": true, "clip": "rest"},
               {"name": "Attack", "length": 0.5, "clip": "swing"},
               {"name": "Walk", "length": 1, "loop": true}],
    "default": "Idle",
    "transitions": [
        {"from": "any", "to": "Attack", "conditions": [{"param": "Attack"}]},
        {"from": "Attack", "to": "Idle", "exit_time": true},
        {"from": "Idle", "to": "Walk", "conditions": [{"param": "Move", "is": true}]}]})";

// The least a load check needs: file() supplies the name that error messages begin with,
// references resolve to null, and deferred work is dropped.
class FileContext : public LoadContext {
public:
    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string&) const override { return nullptr; }
    TemplateRef resolve_template(const std::string&) const override { return nullptr; }
    void defer(std::function<void()>) override {}

private:
    std::string file_ = "content/templates/hero.json";
};

// Hangs Rig below Hero and Arm below Rig. The clip player sits on Rig, so the controller has to
// find it among its descendants, and the clips' path "Arm" starts from there.
class PoseTest : public AnimationControllerTest {
protected:
    PoseTest() {
        clips().set_registry(&registry);
        // Clips go in before the graph, because the library checks the clip names of the states
        // while it adds the file.
        clips().add_file("content/clips/poses.json", Json::parse(kPoseClips));
        library().add_file("content/controllers/posed.json", Json::parse(kPoseGraph));
        rig.set_parent(body, false);
        arm.set_parent(&rig, false);
        player = &rig.add<ClipPlayer>();
        player->clips = {"swing", "rest"};
        // Replaces the "hero" set by the base fixture; no frame has run yet, so that graph has not
        // played.
        anim->controller = "posed";
    }

    ClipLibrary& clips() { return *world.service<ClipLibrary>(); }
    // Brings angles above 180 into the negative range, so a swing of -45 degrees reads as -45 even
    // when the angle comes back as 315.
    float arm_pitch() const {
        const float x = arm.place().local_euler_angles().x;
        return x > 180.0f ? x - 360.0f : x;
    }

    // The base fixture is complete before these members are initialized, so its world can already
    // spawn objects, and both exist when the constructor body links them.
    SceneObject& rig = world.spawn_object("Rig");
    SceneObject& arm = world.spawn_object("Arm");
    ClipPlayer* player = nullptr;
};

TEST_F(PoseTest, EnteringAStatePlaysItsClipOnTheNearestClipPlayer) {
    world.step();  // frame 0: Idle begins and starts "rest"
    ASSERT_EQ(events("clip").size(), 1u);
    EXPECT_EQ(events("clip")[0]["obj"], "Hero/Rig");
    EXPECT_EQ(events("clip")[0]["clip"], "rest");

    anim->set_trigger("Attack");
    world.step();  // frame 1: Attack begins, its clip's first keys show at once
    ASSERT_EQ(events("clip").size(), 2u);
    EXPECT_EQ(events("clip")[1]["clip"], "swing");
    EXPECT_TRUE(player->is_playing("swing"));
    EXPECT_NEAR(arm_pitch(), 0.0f, 1e-3f);
    // 0.25 s is halfway through the 0.5 s swing from 0 to -90 degrees, hence -45.
    world.run_frames(15);  // a quarter second into the swing
    EXPECT_NEAR(arm_pitch(), -45.0f, 0.5f) << "the pose follows the clip frame by frame";
    // The trigger comes in the middle of Attack, and the transition from any state enters it anew
    // from its first key.
    anim->set_trigger("Attack");
    world.step();
    EXPECT_EQ(events("clip").size(), 3u) << "entering the state again starts its clip again";
    EXPECT_NEAR(arm_pitch(), 0.0f, 1e-3f);

    // 30 frames complete the restarted attack's 0.5 s, and its exit leads to Idle.
    world.run_frames(30);  // back to Idle, which rests the arm
    EXPECT_EQ(anim->state(), "Idle");
    EXPECT_TRUE(player->is_playing("rest"));
    // 20 frames are 0.33 s, past the 0.25 s key of "rest" that brings the arm to zero.
    world.run_frames(20);
    EXPECT_NEAR(arm_pitch(), 0.0f, 1e-3f);

    anim->set_bool("Move", true);
    world.run_frames(3);
    EXPECT_EQ(anim->state(), "Walk");
    // The four are rest, swing, swing and rest; Walk has added none.
    EXPECT_EQ(events("clip").size(), 4u) << "a state without a clip starts none";
    EXPECT_TRUE(world.log().lines().empty());
}

TEST_F(PoseTest, TheNamedClipPlayerWinsAndAMissingOneIsLoggedOnce) {
    SceneObject& other = world.spawn_object("Other");
    other.set_parent(body, false);
    ClipPlayer& second = other.add<ClipPlayer>();
    second.clips = {"swing", "rest"};
    // Both players list the clips, so only the explicit choice can decide which one plays.
    anim->clip_player = &other;
    world.step();
    EXPECT_TRUE(second.is_playing("rest"));
    EXPECT_FALSE(player->is_playing());

    world.destroy_now(rig);  // the descendant's player is gone; the named one is gone too
    // With both objects destroyed, neither the named player nor the search below the body can find
    // one.
    world.destroy_now(other);
    world.step();
    // Clears whatever the step after the removal logged, so the count below belongs to the attacks
    // alone.
    world.log().clear();
    // Attack is entered three times with no player, yet the missing one is reported once.
    for (int k = 0; k < 3; ++k) {
        anim->set_trigger("Attack");
        world.run_frames(2);
    }
    // States go on changing even though their clips cannot be played.
    EXPECT_EQ(anim->state(), "Attack");
    ASSERT_EQ(world.log().lines().size(), 1u);
    EXPECT_TRUE(world.log().contains("state \"Attack\": no clip player for clip \"swing\"; skipped"));
}

TEST_F(PoseTest, ContentChecksTheStatesClipsAndTheirPlayer) {
    FileContext ctx;
    // The second argument is the component's JSON pointer, which error messages extend with the
    // name of the field.
    EXPECT_NO_THROW(anim->after_load(ctx, "/root/children/0/components/1"));

    struct Case {
        std::vector<std::string> listed;
        bool with_player;
        const char* message;
    };
    // The row without a player must stay last: it destroys the rig, and player points into it.
    const Case cases[] = {
        {{"swing"},
         true,
         "content/templates/hero.json: /root/children/0/components/1/controller: state \"Idle\" of "
         "controller "
         "\"posed\" plays clip \"rest\", which the clip player of \"Rig\" does not list in its clips"},
        {{},
         false,
         "content/templates/hero.json: /root/children/0/components/1/controller: state \"Idle\" of "
         "controller "
         "\"posed\" plays clip \"rest\", but the object or its descendants has no clip player"},
    };
    for (const Case& c : cases) {
        // Set while the rig still exists; the next line may destroy the object that holds this
        // player.
        player->clips = c.listed;
        if (!c.with_player) world.destroy_now(rig);
        try {
            anim->after_load(ctx, "/root/children/0/components/1");
            ADD_FAILURE() << c.message;
        } catch (const ContentError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(PoseTest, AnUnknownClipInAStateIsAnErrorOfTheControllerFile) {
    // The bad name is in the second state, so the pointer in the message has to say /states/1.
    const Json graph = Json::parse(
        R"({"states": [{"name": "A", "length": 1}, {"name": "B", "length": 1, "clip": "swng"}]})");
    try {
        parse_animation_graph("content/controllers/bad.json", "bad", graph, &registry, &clips());
        ADD_FAILURE() << "an unknown clip was accepted";
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(),
                     "content/controllers/bad.json: /states/1/clip: no clip named \"swng\" in the clip files "
                     "(did you mean swing?)");
    }
    // An empty clip name is an error and does not mean "no clip"; a state without one leaves the
    // key out.
    const Json empty = Json::parse(R"({"states": [{"name": "A", "length": 1, "clip": ""}]})");
    EXPECT_THROW(parse_animation_graph("content/controllers/bad.json", "bad", empty, &registry, &clips()),
                 ContentError);
    EXPECT_NO_THROW(parse_animation_graph("content/controllers/bad.json", "bad", graph, &registry, nullptr))
        << "without clips to check by, the name is kept for later";
    // Through the library, which is given the clips when the platform is installed.
    EXPECT_THROW(library().add_file("content/controllers/bad.json", graph), ContentError);
}

}  // namespace
}  // namespace vezu
