/*
 * Runs a Physics service inside a small World, frame by frame, and checks trigger events, body
 * motion, line casts, re-placement of moved volumes and the loading of layers and shapes from
 * content. Lab builds the world and its objects, and the Contacts on each object write what they
 * hear into one shared journal. A test places objects, steps the world and then takes the journal,
 * so each comparison covers only what happened since the last take. Moves and switches reach
 * physics at a step or an explicit sync, so the step between a change and its check is needed. The
 * content tests write JSON into a temporary directory and load it through ContentLibrary instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/content/Content.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// At 50 frames a second every frame runs exactly one fixed step.
WorldConfig one_step_a_frame() {
    WorldConfig c = test::quiet_config();
    // A frame of 1/50 s matches the 0.02 s step that the expected velocities below are worked out
    // with, so lab.step(10) means exactly ten physics steps.
    c.fps = 50.0;
    return c;
}

// Writes every trigger event it hears: "A enter B" (B being the other volume's object).
class Contacts : public Behaviour {
    VEZU_COMPONENT(Contacts)
public:
    explicit Contacts(std::vector<std::string>& journal) : journal_(journal) {}
    std::function<void(TriggerVolume&)> on_enter;
    std::function<void()> on_fixed;
    // Pointers tell apart two volumes of one object, which the journal's object names cannot. They
    // are for comparing only, since a test may have destroyed the volume since.
    std::vector<TriggerVolume*> entered;

    void on_trigger_enter(TriggerVolume& other) override {
        // The line and the pointer are recorded before the hook runs, so the journal still holds
        // this event when the hook destroys one of the two objects.
        note("enter", other);
        entered.push_back(&other);
        if (on_enter) on_enter(other);
    }
    void on_trigger_exit(TriggerVolume& other) override { note("exit", other); }

protected:
    void on_fixed_step() override {
        if (on_fixed) on_fixed();
    }

private:
    void note(const char* what, TriggerVolume& other) {
        journal_.push_back(object().name() + " " + what + " " + other.object().name());
    }
    // One journal is shared by the Contacts of a whole Lab, so the order of its lines is the order
    // of delivery across objects, not just within one.
    std::vector<std::string>& journal_;
};

using Lines = std::vector<std::string>;

// A small physics world: objects with volumes and a journal of what they hear.
struct Lab {
    // Declared before physics, whose initializer uses it: members are initialized in the order
    // they are declared.
    World world{one_step_a_frame()};
    Physics& physics = world.emplace_service<Physics>(world);
    Lines journal;

    TriggerVolume& box(const std::string& name, glm::vec3 at, glm::vec3 size = glm::vec3(1.0f),
                       bool trigger = false) {
        SceneObject& o = world.spawn_object(name);
        o.place().set_position(at);
        // The volume goes on before the Contacts, and its fields are set before any step reads
        // them.
        auto& v = o.add<TriggerVolume>();
        v.size = size;
        v.is_trigger = trigger;
        o.add<Contacts>(journal);
        return v;
    }
    TriggerVolume& sphere(const std::string& name, glm::vec3 at, float radius, bool trigger = false) {
        // Becomes a sphere before any step has run, so physics never meets it as a box.
        TriggerVolume& v = box(name, at, glm::vec3(1.0f), trigger);
        v.shape = VolumeShape::sphere;
        v.radius = radius;
        return v;
    }
    PhysicsBody& body(TriggerVolume& v, bool gravity = true) {
        auto& b = v.object().add<PhysicsBody>();
        // Without gravity a body moves only by what the test gives it, which keeps expected
        // positions simple.
        b.use_gravity = gravity;
        return b;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            world.step();
    }
    Lines take() {
        Lines out;
        // Swapping leaves the journal empty, so a following take() that returns nothing proves
        // that nothing new was heard.
        out.swap(journal);
        return out;
    }
};

Contacts& contacts_of(TriggerVolume& v) {
    // Needs an object that has a Contacts, as those made by box() and sphere() do. Where a test
    // adds more of them, this is the one box() added first.
    return *v.object().get<Contacts>();
}

// ---- trigger events ------------------------------------------------------------------------

TEST(PhysicsTriggers, EnterAndExitWhenAtLeastOneIsATrigger) {
    struct Case {
        const char* name;
        bool a_trigger, b_trigger, events;
    };
    const Case cases[] = {
        {"trigger and solid", true, false, true},
        {"solid and trigger", false, true, true},
        {"two triggers", true, true, true},
        {"two solids", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lab lab;
        TriggerVolume& a = lab.box("A", {0, 0, 0}, glm::vec3(1.0f), c.a_trigger);
        TriggerVolume& b = lab.box("B", {5, 0, 0}, glm::vec3(1.0f), c.b_trigger);
        // A step with the volumes apart shows an empty journal first, so the enter below can only
        // come from the move.
        lab.step();
        EXPECT_EQ(lab.take(), Lines{});

        // The unit boxes now span -0.5 to 0.5 and 0.3 to 1.3 on x, an overlap of 0.2. At x = 3
        // further down, B starts at 2.5 and is clear again.
        b.object().place().set_position({0.8f, 0, 0});
        lab.step();
        // Both sides hear of the meeting whichever one is the trigger, and the volume made first
        // hears first.
        EXPECT_EQ(lab.take(), c.events ? (Lines{"A enter B", "B enter A"}) : Lines{});
        if (c.events) {
            EXPECT_EQ(contacts_of(a).entered, std::vector<TriggerVolume*>{&b});
            EXPECT_EQ(contacts_of(b).entered, std::vector<TriggerVolume*>{&a});
        }
        // Staying inside says nothing more.
        lab.step(3);
        EXPECT_EQ(lab.take(), Lines{});

        b.object().place().set_position({3, 0, 0});
        lab.step();
        EXPECT_EQ(lab.take(), c.events ? (Lines{"A exit B", "B exit A"}) : Lines{});
    }
}

TEST(PhysicsTriggers, EventsComeAfterTheFixedStepsOfTheSameFrame) {
    Lab lab;
    lab.box("A", {0, 0, 0}, glm::vec3(1.0f), true);
    TriggerVolume& b = lab.box("B", {5, 0, 0});
    Contacts& mover = contacts_of(b);
    lab.step();  // B has started
    // B goes from 5 to 3.9, 2.8, 1.7 and 0.6, and first overlaps A (centres less than 1 apart) in
    // the fourth frame. The enter lines right after the fourth "B fixed" show that the move was
    // seen in its own frame, not one later.
    mover.on_fixed = [&] {
        lab.journal.push_back("B fixed");
        b.object().place().translate({-1.1f, 0, 0});
    };
    lab.step(4);
    EXPECT_EQ(lab.take(), (Lines{"B fixed", "B fixed", "B fixed", "B fixed", "A enter B", "B enter A"}));
}

TEST(PhysicsTriggers, OnlyEnabledBehavioursOfActiveObjectsHear) {
    Lab lab;
    TriggerVolume& zone = lab.box("Zone", {0, 0, 0}, glm::vec3(4.0f), true);
    // Shares the journal with the zone's first Contacts, so if it heard anything there would be a
    // second "Zone enter Hand" line.
    auto& quiet = zone.object().add<Contacts>(lab.journal);
    quiet.set_enabled(false);
    // A child's volume is its own: its events go to the child's behaviours.
    TriggerVolume& arm = lab.box("Arm", {10, 0, 0});
    SceneObject& hand = lab.world.spawn_object("Hand", &arm.object());
    auto& hand_volume = hand.add<TriggerVolume>();
    hand.add<Contacts>(lab.journal);
    // The hand starts at x = 13 in the world. Moving the arm to -3 brings the hand to 0, inside
    // the zone's -2 to 2, while the arm itself spans -3.5 to -2.5 and stays out.
    hand.place().set_local_position({3, 0, 0});
    lab.step();
    EXPECT_EQ(lab.take(), Lines{});

    arm.object().place().set_position({-3, 0, 0});  // the arm stays out, the hand comes in
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Zone enter Hand", "Hand enter Zone"}));
    EXPECT_EQ(contacts_of(zone).entered, std::vector<TriggerVolume*>{&hand_volume});
    EXPECT_TRUE(quiet.entered.empty());
}

// Events go to the object's behaviours in component order, skipping its other components; a
// behaviour that a handler adds hears the same event after those before it, and one switched off
// by an earlier handler hears nothing.
TEST(PhysicsTriggers, BehavioursHearInComponentOrderIncludingOnesAHandlerAdds) {
    Lab lab;
    TriggerVolume& zone = lab.box("Zone", {0, 0, 0}, glm::vec3(4.0f), true);
    auto& second = zone.object().add<Contacts>(lab.journal);
    // With gravity off the zone stays in place although it now has a body.
    zone.object().add<PhysicsBody>().use_gravity = false;  // a component that is no behaviour
    auto& third = zone.object().add<Contacts>(lab.journal);
    bool added = false;
    // Traced for B's entry: the first Contacts writes its line, switches off the third and adds a
    // late one at the end; the second writes its line and its hook's; the third is skipped; the
    // late one writes its own two. Only then does B hear of the zone.
    contacts_of(zone).on_enter = [&](TriggerVolume&) {
        third.set_enabled(false);
        // Keeps the handler to one late behaviour, however many enters it hears.
        if (added) return;
        added = true;
        auto& late = zone.object().add<Contacts>(lab.journal);
        late.on_enter = [&](TriggerVolume&) { lab.journal.push_back("late heard it"); };
    };
    TriggerVolume& b = lab.box("B", {10, 0, 0});
    lab.step();
    second.on_enter = [&](TriggerVolume&) { lab.journal.push_back("second heard it"); };
    b.object().place().set_position({1, 0, 0});
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Zone enter B", "Zone enter B", "second heard it", "Zone enter B",
                                 "late heard it", "B enter Zone"}));
}

TEST(PhysicsTriggers, DisablingOrSwitchingOffInsideSendsExitsAtTheNextStepAndDestroyingSendsNothing) {
    Lab lab;
    lab.box("A", {0, 0, 0}, glm::vec3(1.0f), true);
    // The two overlap from the start, and volumes that begin inside each other still get an enter
    // at their first step.
    TriggerVolume& b = lab.box("B", {0.5f, 0, 0});
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"A enter B", "B enter A"}));

    b.set_enabled(false);
    EXPECT_EQ(lab.take(), Lines{});  // not at once: at the next physics step
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"A exit B", "B exit A"}));
    b.set_enabled(true);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"A enter B", "B enter A"}));

    // A switched-off object's behaviours hear nothing; the other side hears it leave.
    b.object().set_active(false);
    lab.step();
    EXPECT_EQ(lab.take(), Lines{"A exit B"});
    b.object().set_active(true);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"A enter B", "B enter A"}));

    // Off and on again between two steps: the pair never stopped.
    b.set_enabled(false);
    b.set_enabled(true);
    lab.step();
    EXPECT_EQ(lab.take(), Lines{});

    lab.world.destroy(b.object());
    // Unlike switching off, destroying B sends A no exit. The pair and the volume must still be
    // dropped, which the two counts below check.
    lab.step(3);
    EXPECT_EQ(lab.take(), Lines{});
    EXPECT_EQ(lab.physics.touching_pair_count(), 0u);
    EXPECT_EQ(lab.physics.volume_count(), 1u);
}

TEST(PhysicsTriggers, AHandlerMayDestroyTheOtherObjectOrItsOwn) {
    Lab lab;
    TriggerVolume& a = lab.box("A", {0, 0, 0}, glm::vec3(2.0f), true);
    lab.box("B", {0.5f, 0, 0});
    lab.box("C", {-0.5f, 0, 0});
    // B and C both lie inside A's -1 to 1, so two pairs begin in one step. Destroying B while the
    // first is being told must neither stop the second nor let B's side of the first be delivered.
    contacts_of(a).on_enter = [&](TriggerVolume& other) { lab.world.destroy_now(other.object()); };
    lab.step();
    // B and C are gone before their own behaviours hear of A.
    EXPECT_EQ(lab.take(), (Lines{"A enter B", "A enter C"}));
    lab.step(2);
    EXPECT_EQ(lab.take(), Lines{});
    EXPECT_EQ(lab.world.find("B"), nullptr);

    TriggerVolume& d = lab.box("D", {8, 0, 0});
    TriggerVolume& e = lab.box("E", {8.5f, 0, 0}, glm::vec3(1.0f), true);
    // Here the side that hears first destroys itself, so E, which still exists, gets no "E enter
    // D" in this step or the next.
    contacts_of(d).on_enter = [&](TriggerVolume&) { lab.world.destroy_now(d.object()); };
    (void)e;
    lab.step(2);
    EXPECT_EQ(lab.take(), Lines{"D enter E"});
}

TEST(PhysicsTriggers, AVolumeSwitchedOffByAHandlerEntersNothingElseThatStep) {
    Lab lab;
    TriggerVolume& weapon = lab.box("Weapon", {0, 0, 0}, glm::vec3(1.0f), true);
    TriggerVolume& first = lab.box("First", {0.6f, 0, 0});
    // First and Second each overlap the weapon by 0.4 on opposite sides, so both pairs are found
    // in the same step.
    lab.box("Second", {-0.6f, 0, 0});
    // The side that is hit switches the weapon off, so that one swing strikes once.
    contacts_of(first).on_enter = [&](TriggerVolume& other) { other.set_enabled(false); };
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Weapon enter First", "First enter Weapon"}));
    // Second never got an enter, so it gets no exit either: exits go only to pairs that were told
    // they met.
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Weapon exit First", "First exit Weapon"}));
    // With the hook gone both pairs are told, which shows that Second was within reach all along
    // and was left out before only because the weapon was off.
    contacts_of(first).on_enter = nullptr;
    weapon.set_enabled(true);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Weapon enter First", "First enter Weapon", "Weapon enter Second",
                                 "Second enter Weapon"}));
}

TEST(PhysicsTriggers, LayersThatDoNotTouchNeverMeet) {
    Lab lab;
    // The sum is 1 only for layers 0 and 1 together, so that pair is apart, while 0 with 0 (sum 0)
    // and 1 with 1 (sum 2) still touch.
    lab.physics.set_layers({"Default", "Ghost"}, [](int a, int b) { return !(a + b == 1); });
    lab.box("Zone", {0, 0, 0}, glm::vec3(1.0f), true);
    TriggerVolume& ghost = lab.box("Ghost", {0.5f, 0, 0});
    ghost.object().set_layer(1);
    lab.step(2);
    EXPECT_EQ(lab.take(), Lines{});

    // The layer is read at every step.
    ghost.object().set_layer(0);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Zone enter Ghost", "Ghost enter Zone"}));
    ghost.object().set_layer(1);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Zone exit Ghost", "Ghost exit Zone"}));

    // Nor do they collide: the ghost's body falls through the floor, the other lands on it.
    lab.box("Floor", {0, -10, 0}, {20, 1, 20});
    TriggerVolume& falls = lab.box("Falls", {5, -8, 0});
    falls.object().set_layer(1);
    lab.body(falls);
    TriggerVolume& lands = lab.box("Lands", {-5, -8, 0});
    lab.body(lands);
    // Two seconds of falling. The floor's top is at -9.5, so a unit box rests with its centre at
    // -9, while a free fall from -8 covers about 19.8 units and ends far below -12.
    lab.step(100);
    EXPECT_LT(falls.object().place().position().y, -12.0f);
    EXPECT_NEAR(lands.object().place().position().y, -9.0f, 0.05f);
}

// Crowd layers keep their volumes in a tree of their own: they still meet every other layer,
// are seen by casts, and a crowd layer that touches itself is tested as any other.
TEST(PhysicsTriggers, CrowdLayersMeetEveryoneButThemselves) {
    // The same expectations run with and without the crowd setting, because it may change how
    // volumes are stored but not what they meet.
    for (const bool crowd : {false, true}) {
        SCOPED_TRACE(crowd ? "as a crowd" : "as ordinary layers");
        Lab lab;
        // Two layers touch only if one of them is 0, so layers 1 and 2 touch neither themselves
        // nor each other. That is what lets both stay in the crowd mask 0b110.
        lab.physics.set_layers({"Default", "Enemy", "EnemyTrigger"},
                               [](int a, int b) { return a == 0 || b == 0; });
        if (crowd) lab.physics.set_crowd_layers(0b110);
        EXPECT_EQ(lab.physics.crowd_groups(), crowd ? 0b110u : 0u);
        lab.box("Zone", {0, 0, 0}, glm::vec3(2.0f), true);
        TriggerVolume& brute = lab.box("Brute", {6, 0, 0});
        brute.object().set_layer(1);
        lab.body(brute, false).is_kinematic = true;
        TriggerVolume& fist = lab.sphere("Fist", {6, 0, 0.5f}, 0.5f, true);
        fist.object().set_layer(2);
        // Brute, Fist and Other overlap one another at x = 6, so the empty journal comes from
        // their layers and not from distance.
        TriggerVolume& other = lab.sphere("Other", {6, 0, 1.0f}, 0.5f, true);
        other.object().set_layer(2);
        lab.step(2);
        EXPECT_EQ(lab.take(), Lines{}) << "the crowd's own volumes never meet";

        // Brings Brute and Fist to x = 0, inside the zone, and leaves Other behind at x = 6.
        for (TriggerVolume* v : {&brute, &fist})
            v->object().place().set_position(v->object().place().position() - glm::vec3(6, 0, 0));
        lab.step();
        EXPECT_EQ(lab.take(),
                  (Lines{"Zone enter Brute", "Brute enter Zone", "Zone enter Fist", "Fist enter Zone"}));

        LineHit hit;
        // The line runs through Zone, Brute and Fist. The first and last are triggers and are
        // passed through, so the hit must be the solid Brute, found in the crowd's tree when there
        // is one.
        ASSERT_TRUE(lab.physics.line_cast({0, 0, -5}, {0, 0, 5}, &hit));
        EXPECT_EQ(hit.object, &brute.object());

        brute.object().place().set_position({20, 0, 0});
        lab.step();
        EXPECT_EQ(lab.take(), (Lines{"Zone exit Brute", "Brute exit Zone"}));
        // Fist is destroyed while inside the zone, so the zone hears no exit, just as for volumes
        // on ordinary layers.
        lab.world.destroy(fist.object());
        lab.step();
        EXPECT_EQ(lab.take(), Lines{});
    }
    // Touching itself takes a layer out of the crowd; its volumes meet again.
    Lab lab;
    lab.physics.set_layers({"Default", "Enemy"}, [](int a, int b) { return a == 0 || b == 0; });
    lab.physics.set_crowd_layers(0b10);
    TriggerVolume& a = lab.sphere("A", {0, 0, 0}, 0.5f, true);
    // Two spheres of radius 0.5 with centres 0.5 apart overlap, so only the layer rule keeps them
    // silent at first.
    TriggerVolume& b = lab.sphere("B", {0.5f, 0, 0}, 0.5f, true);
    a.object().set_layer(1);
    b.object().set_layer(1);
    lab.step();
    EXPECT_EQ(lab.take(), Lines{});
    // The change clears layer 1 from the crowd mask, from 0b10 to 0, and the next step finds the
    // overlap that was there before.
    lab.physics.set_layers_touch(1, 1, true);
    EXPECT_EQ(lab.physics.crowd_groups(), 0u);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"A enter B", "B enter A"}));
}

TEST(PhysicsTriggers, FiguresThatMakeNoShapeAreLoggedOnceAndTouchNothingUntilMended) {
    Lab lab;
    lab.box("Zone", {0, 0, 0}, glm::vec3(1.0f), true);
    TriggerVolume& flat = lab.box("Flat", {0.5f, 0, 0}, {1, 0, 1});
    // Three steps but a single log line: the volume is not reported again at every step while its
    // figures stay the same.
    lab.step(3);
    EXPECT_EQ(lab.take(), Lines{});
    EXPECT_TRUE(
        lab.world.log().contains("physics: TriggerVolume on \"Flat\": a box needs every side above 0, got "
                                 "[1, 0, 1]; it touches nothing"));
    EXPECT_EQ(lab.world.log().lines().size(), 1u);
    // Setting the field is enough: the next step notices the new size and the volume joins in,
    // with no need to switch it off and on.
    flat.size = {1, 1, 1};
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Zone enter Flat", "Flat enter Zone"}));
}

// ---- bodies --------------------------------------------------------------------------------

TEST(PhysicsBodies, FallFreelyStepByStep) {
    Lab lab;
    TriggerVolume& ball = lab.sphere("Ball", {0, 10, 0}, 0.5f);
    PhysicsBody& body = lab.body(ball);
    lab.step(10);
    // v(n) = -9.81 x 0.02 x n, and each step moves by the new velocity.
    EXPECT_NEAR(body.velocity.y, -9.81f * 0.02f * 10.0f, 1e-4f);
    // Step n moves the ball by 9.81 x 0.02 x 0.02 x n, and 1 + 2 + ... + 10 = 55, so it has fallen
    // about 0.216 and is at 9.784.
    EXPECT_NEAR(ball.object().place().position().y, 10.0f - 9.81f * 0.02f * 0.02f * 55.0f, 1e-4f);
    EXPECT_EQ(lab.physics.step_count(), 10);
}

TEST(PhysicsBodies, ForceDragAndOneStepForces) {
    struct Case {
        const char* name;
        float mass, drag;
        glm::vec3 force, push, velocity;
        float after_one, after_two;
    };
    // Velocity gains force / mass x 0.02 a step: 10 / 2 x 0.02 = 0.1, and 50 / 1 x 0.02 = 1 for
    // the push. Drag scales it by 1 - drag x 0.02: 10 x 0.9 = 9, then 8.1. A drag of 60 would give
    // a factor of -0.2, and the body must stop at 0 rather than turn back.
    const Case cases[] = {
        {"continuous force", 2.0f, 0.0f, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.1f, 0.2f},
        {"drag", 1.0f, 5.0f, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 9.0f, 8.1f},
        {"a push for one step", 1.0f, 0.0f, {0, 0, 0}, {50, 0, 0}, {0, 0, 0}, 1.0f, 1.0f},
        {"drag past stopping", 1.0f, 60.0f, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lab lab;
        PhysicsBody& b = lab.body(lab.sphere("Ball", {0, 0, 0}, 0.5f), false);
        b.mass = c.mass;
        b.drag = c.drag;
        b.force = c.force;
        b.velocity = c.velocity;
        // Unlike the force field, which acts at every step, this is used up by the first one, so
        // the push case stays at 1 after the second.
        b.add_force(c.push);
        lab.step();
        EXPECT_NEAR(b.velocity.x, c.after_one, 1e-4f);
        lab.step();
        EXPECT_NEAR(b.velocity.x, c.after_two, 1e-4f);
        EXPECT_EQ(b.velocity.y, 0.0f);
    }
}

TEST(PhysicsBodies, LandOnAFloorAndCodeMovesThemKeepingTheirVelocity) {
    Lab lab;
    lab.box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    TriggerVolume& crate = lab.box("Crate", {0, 3, 0});
    PhysicsBody& body = lab.body(crate);
    // Keeps the crate from tipping, so its centre rests exactly half its height above the floor's
    // top at y = 0.
    body.freeze_rotation = true;
    lab.step(120);
    EXPECT_NEAR(crate.object().place().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(glm::length(body.velocity), 0.0f, 0.05f);

    PhysicsBody& drifter = lab.body(lab.sphere("Drifter", {0, 50, 0}, 0.5f), false);
    drifter.velocity = {1, 0, 0};
    lab.step();
    // The jump must not be read as speed: the next step adds only 1 x 0.02 to the new place,
    // giving 100.02, and the velocity stays 1.
    drifter.object().place().set_position({100, 50, 0});
    lab.step();
    EXPECT_NEAR(drifter.object().place().position().x, 100.02f, 1e-4f);
    EXPECT_NEAR(drifter.velocity.x, 1.0f, 1e-5f);
}

TEST(PhysicsBodies, AKinematicBodyFollowsItsObjectAndPushes) {
    Lab lab;
    lab.box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    TriggerVolume& crate = lab.box("Crate", {0, 0.5f, 0});
    lab.body(crate).freeze_rotation = true;
    TriggerVolume& ram = lab.box("Ram", {-3, 0.5f, 0}, {1, 1, 1});
    PhysicsBody& ram_body = lab.body(ram);
    // A kinematic body ignores gravity, so its height stays at 0.5 although body() left gravity
    // on.
    ram_body.is_kinematic = true;
    lab.step(20);
    EXPECT_NEAR(crate.object().place().position().x, 0.0f, 1e-3f);
    for (int i = 0; i < 100; ++i) {
        // A hundred moves of 0.04 take the ram from -3 to 1, and 0.04 in 0.02 s is the velocity of
        // 2 it must report. Its front face ends at 1.5, so a crate pushed ahead has its centre
        // near 2; the bound of 1.8 leaves room for contact slack.
        ram.object().place().translate({0.04f, 0, 0});  // 2 m/s
        lab.step();
    }
    // The ram went exactly where code put it; the crate was pushed ahead of it.
    EXPECT_NEAR(ram.object().place().position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(ram.object().place().position().y, 0.5f, 1e-6f);
    EXPECT_GT(crate.object().place().position().x, 1.8f);
    EXPECT_NEAR(ram_body.velocity.x, 2.0f, 1e-2f);

    // Made dynamic again it falls, and with its volume off it sinks through the floor.
    ram_body.is_kinematic = false;
    ram.set_enabled(false);
    // One second of free fall is about 5 units, from 0.5 to about -4.5, which is possible only if
    // the floor no longer holds it.
    lab.step(50);
    EXPECT_LT(ram.object().place().position().y, -3.0f);
}

TEST(PhysicsBodies, ABodyOfSeveralVolumesNamesTheVolumeThatMet) {
    Lab lab;
    TriggerVolume& left = lab.sphere("Dumbbell", {0, 0, 0}, 0.5f);
    left.center = {-2, 0, 0};
    // Both volumes sit on one object and share its one body, with centres at x = -2 and x = 2. The
    // zone at x = 2 reaches only the right one, which the entered pointer must show because the
    // journal just says "Dumbbell".
    auto& right = left.object().add<TriggerVolume>();
    right.shape = VolumeShape::sphere;
    right.radius = 0.5f;
    right.center = {2, 0, 0};
    lab.body(left, false);
    TriggerVolume& zone = lab.box("Zone", {2, 0, 0}, glm::vec3(1.0f), true);
    lab.step();
    EXPECT_EQ(lab.take(), (Lines{"Dumbbell enter Zone", "Zone enter Dumbbell"}));
    EXPECT_EQ(contacts_of(zone).entered, std::vector<TriggerVolume*>{&right});
    EXPECT_EQ(left.attached_body(), left.object().get<PhysicsBody>());
    EXPECT_EQ(zone.attached_body(), nullptr);

    LineHit hit;
    // Casts down through the left sphere only, whose top is 0.5 above its centre.
    ASSERT_TRUE(lab.physics.line_cast({-2, 5, 0}, {-2, -5, 0}, &hit));
    EXPECT_EQ(hit.volume, &left);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
}

// ---- line casts ----------------------------------------------------------------------------

TEST(PhysicsLineCasts, StopAtTheFirstSolidVolume) {
    Lab lab;
    TriggerVolume& wall = lab.box("Wall", {0, 1, 0}, {0.2f, 3, 3});
    lab.box("Behind", {3, 1, 0});
    lab.box("Zone", {-2, 1, 0}, glm::vec3(1.0f), true);
    TriggerVolume& eye = lab.box("Eye", {-5, 1, 0}, glm::vec3(0.5f));
    lab.step();

    LineHit hit;
    ASSERT_TRUE(lab.physics.line_cast({-5, 1, 0}, {5, 1, 0}, &hit));
    // A cast from inside a volume does not see that volume; a trigger is passed through.
    EXPECT_EQ(hit.volume, &wall);
    EXPECT_EQ(hit.object, &wall.object());
    // The wall is 0.2 thick around x = 0, so its near face is at -0.1, 4.9 from the start at -5,
    // and its normal points back toward the start.
    EXPECT_NEAR(hit.point.x, -0.1f, 1e-3f);
    EXPECT_NEAR(hit.distance, 4.9f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // At y = 5 the line passes over the wall, whose top is at 2.5.
    EXPECT_FALSE(lab.physics.line_cast({-5, 5, 0}, {5, 5, 0}));

    // Triggers when asked.
    ASSERT_TRUE(lab.physics.line_cast({-5, 1, 0}, {5, 1, 0}, &hit, Physics::kAllLayers, true));
    EXPECT_EQ(hit.object->name(), "Zone");

    // A volume switched off is not there.
    wall.set_enabled(false);
    ASSERT_TRUE(lab.physics.line_cast({-5, 1, 0}, {5, 1, 0}, &hit));
    EXPECT_EQ(hit.object->name(), "Behind");
    EXPECT_NE(&eye, hit.volume);
}

TEST(PhysicsLineCasts, TheDefaultLayersLeaveOutIgnoreRaycast) {
    Lab lab;
    EXPECT_EQ(lab.physics.default_mask(), Physics::kAllLayers);
    lab.physics.set_layers({"Default", "Player", "Ignore Raycast"});
    // The layer is found by its name in the table, here at index 2, and just that bit is cleared
    // from the mask.
    EXPECT_EQ(lab.physics.default_mask(), ~(1u << 2));
    // A name the table does not have adds no bit and does not spoil the rest of the mask.
    EXPECT_EQ(lab.physics.layer_mask({"Player", "Nothing"}), 1u << 1);
    TriggerVolume& veil = lab.box("Veil", {0, 0, 0}, {0.2f, 3, 3});
    veil.object().set_layer(2);
    lab.box("Wall", {2, 0, 0}, {0.2f, 3, 3}).object().set_layer(1);
    lab.step();
    LineHit hit;
    ASSERT_TRUE(lab.physics.line_cast({-5, 0, 0}, {5, 0, 0}, &hit));
    EXPECT_EQ(hit.object->name(), "Wall");
    ASSERT_TRUE(lab.physics.line_cast({-5, 0, 0}, {5, 0, 0}, &hit, Physics::kAllLayers));
    EXPECT_EQ(hit.object->name(), "Veil");
    // Veil is on layer 2 and Wall on layer 1, so a mask of layer 0 alone hits nothing.
    EXPECT_FALSE(lab.physics.line_cast({-5, 0, 0}, {5, 0, 0}, &hit, lab.physics.layer_mask({"Default"})));
}

TEST(PhysicsLineCasts, SeeVolumesWhereTheLastStepPutThemUnlessSynced) {
    Lab lab;
    TriggerVolume& door = lab.box("Door", {0, 0, 0}, {0.2f, 3, 3});
    lab.step();
    door.object().place().set_position({0, 10, 0});
    // The place has changed but casts still use what the last step stored, so the door is hit
    // where it no longer stands until sync_transforms() carries the move over.
    EXPECT_TRUE(lab.physics.line_cast({-5, 0, 0}, {5, 0, 0}));
    lab.physics.sync_transforms();
    EXPECT_FALSE(lab.physics.line_cast({-5, 0, 0}, {5, 0, 0}));
    EXPECT_TRUE(lab.physics.line_cast({-5, 10, 0}, {5, 10, 0}));
}

// ---- syncing places ------------------------------------------------------------------------

TEST(PhysicsSync, OnlyVolumesAndBodiesWhosePlaceChangedArePlacedAgain) {
    Lab lab;
    TriggerVolume& wall = lab.box("Wall", {0, 0, 0}, {0.2f, 3, 3});
    SceneObject& rig = lab.world.spawn_object("Rig");
    SceneObject& arm = lab.world.spawn_object("Arm", &rig);
    // Wall, arm and pusher stand at z = 0, 20 and 40, and each is only 3 deep, so a cast at one z
    // cannot hit another's volume.
    arm.place().set_local_position({0, 0, 20});
    arm.add<TriggerVolume>().size = {0.2f, 3, 3};
    TriggerVolume& pusher = lab.box("Pusher", {0, 0, 40}, {0.2f, 3, 3});
    lab.body(pusher).is_kinematic = true;
    // Falls freely all along: physics moves it and writes its place back, which is no move of ours.
    lab.body(lab.box("Stone", {100, 50, 0}));
    // Lets the first placements of the new volumes and bodies happen before any counting starts.
    lab.step(2);
    // Runs the change and one step, and returns how many placements that step made.
    auto placed_by = [&lab](const std::function<void()>& act) {
        const long long before = lab.physics.placement_count();
        act();
        lab.step();
        return lab.physics.placement_count() - before;
    };

    // Zero even though the stone falls during the step: writing its place back must not count as a
    // move, or every moving body would be placed again each step.
    EXPECT_EQ(placed_by([] {}), 0);
    EXPECT_EQ(placed_by([&] { wall.object().place().set_position({0, 10, 0}); }), 1);
    EXPECT_TRUE(lab.physics.line_cast({-5, 10, 0}, {5, 10, 0}));
    EXPECT_FALSE(lab.physics.line_cast({-5, 0, 0}, {5, 0, 0}));
    // A parent's move reaches the volume below it.
    EXPECT_EQ(placed_by([&] { rig.place().set_position({0, 10, 0}); }), 1);
    EXPECT_TRUE(lab.physics.line_cast({-5, 10, 20}, {5, 10, 20}));
    EXPECT_FALSE(lab.physics.line_cast({-5, 0, 20}, {5, 0, 20}));
    // ...and so does a new parent.
    SceneObject& rail = lab.world.spawn_object("Rail");
    rail.place().set_position({0, 30, 0});
    // With false the arm keeps its local position, so under the rail it stands at (0, 30, 0) + (0,
    // 0, 20), where the next cast finds it.
    EXPECT_EQ(placed_by([&] { arm.set_parent(&rail, false); }), 1);
    EXPECT_TRUE(lab.physics.line_cast({-5, 30, 20}, {5, 30, 20}));
    EXPECT_FALSE(lab.physics.line_cast({-5, 10, 20}, {5, 10, 20}));
    EXPECT_EQ(placed_by([&] { pusher.object().place().set_position({0, 10, 40}); }), 1);
    EXPECT_TRUE(lab.physics.line_cast({-5, 10, 40}, {5, 10, 40}));
    EXPECT_EQ(placed_by([] {}), 0);
}

TEST(PhysicsSync, AVolumeDestroyedAfterItMovedIsGoneFromPhysics) {
    Lab lab;
    TriggerVolume& door = lab.box("Door", {0, 0, 0}, {0.2f, 3, 3});
    SceneObject& hinge = lab.world.spawn_object("Hinge");
    SceneObject& leaf = lab.world.spawn_object("Leaf", &hinge);
    leaf.add<TriggerVolume>().size = {0.2f, 3, 3};
    lab.step();
    const std::size_t volumes = lab.physics.volume_count();
    // Both moves are still waiting for a step when their volumes are destroyed, so that step must
    // not place a volume that is gone. The leaf moved only through its parent, and is destroyed
    // with it.
    door.object().place().set_position({0, 10, 0});
    hinge.place().set_position({0, 20, 0});
    lab.world.destroy_now(door.object());
    lab.world.destroy_now(hinge);
    lab.step(2);
    EXPECT_EQ(lab.physics.volume_count(), volumes - 2);
    EXPECT_FALSE(lab.physics.line_cast({-5, 10, 0}, {5, 10, 0}));
    EXPECT_FALSE(lab.physics.line_cast({-5, 20, 0}, {5, 20, 0}));
}

// ---- content -------------------------------------------------------------------------------

namespace fs = std::filesystem;

class PhysicsContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vezu-physics-XXXXXX").string();
        // mkdtemp fills in the X's in the string's own buffer, so afterwards pattern holds the
        // name of a new directory that belongs to this test alone.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ / "content";
        fs::create_directories(root_ / "physics");
        fs::create_directories(root_ / "scenes");
        // Pairs listed under "apart" do not touch and the rest do, so Ghost still touches itself
        // and Ignore Raycast.
        std::ofstream(root_ / "physics/layers.json")
            << R"({"layers": ["Default", "Ignore Raycast", "Ghost"], "apart": [["Default", "Ghost"]]})";
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code the removal reports failure there instead of throwing out of
        // TearDown.
        fs::remove_all(base_, ec);
    }
    void scene(const std::string& objects) {
        // Takes the objects as comma-separated JSON and replaces the previous scene. The stream is
        // a temporary, so the text is written out and closed before load() reads it.
        std::ofstream(root_ / "scenes/title.json")
            << R"({"number": 0, "name": "title", "objects": [)" + objects + "]}";
    }
    std::unique_ptr<ContentLibrary> library(World& world) {
        auto lib = std::make_unique<ContentLibrary>(world, root_.string());
        // The component types are registered before the caller runs load(), so the scene's type
        // names can be resolved.
        lib->registry().add<TriggerVolume>();
        lib->registry().add<PhysicsBody>();
        return lib;
    }
    fs::path base_, root_;
};

TEST_F(PhysicsContentTest, TakesTheLayerTableOfItsContent) {
    scene(R"({"name": "Zone", "components": [{"type": "TriggerVolume", "shape": "sphere", "radius": 2,
                                              "is_trigger": true}]},
             {"name": "Ghost", "layer": "Ghost", "position": [1, 0, 0],
              "components": [{"type": "TriggerVolume"}, {"type": "PhysicsBody", "use_gravity": false}]})");
    // As the runner has it: the content is a service of the world.
    World world(one_step_a_frame());
    auto& lib = world.emplace_service<ContentLibrary>(world, root_.string());
    lib.registry().add<TriggerVolume>();
    lib.registry().add<PhysicsBody>();
    Physics& physics = world.emplace_service<Physics>(world);
    lib.load();
    ASSERT_TRUE(world.start_scene(0));
    EXPECT_EQ(physics.layer_names(), (std::vector<std::string>{"Default", "Ignore Raycast", "Ghost"}));
    EXPECT_EQ(physics.default_mask(), ~(1u << 1));
    // The apart pair is Default and Ghost, indices 0 and 2; 1 with 2 is not listed and so touches.
    EXPECT_FALSE(physics.layers_touch(0, 2));
    EXPECT_TRUE(physics.layers_touch(1, 2));
    world.step();
    // The ghost stands 1 from the centre of a trigger sphere of radius 2, so the two overlap, and
    // only the layer table keeps the count at 0.
    EXPECT_EQ(physics.touching_pair_count(), 0u);
    EXPECT_EQ(physics.volume_count(), 2u);
    EXPECT_EQ(physics.body_count(), 1u);
}

// The table is taken before the scene's volumes join: a volume on a layer the table has is never
// said to touch nothing (it does touch), while one that code puts beyond the table still is.
TEST_F(PhysicsContentTest, VolumesJoinUnderTheTableOfTheirContent) {
    const std::string ghost = R"({"name": "Ghost", "layer": "Ghost",
        "components": [{"type": "TriggerVolume", "shape": "sphere", "radius": 1, "is_trigger": true}]})";
    // The same object twice, in the same place and on a layer that touches itself, must give
    // exactly one touching pair.
    scene(ghost + "," + ghost);
    World world(one_step_a_frame());
    auto& lib = world.emplace_service<ContentLibrary>(world, root_.string());
    lib.registry().add<TriggerVolume>();
    Physics& physics = world.emplace_service<Physics>(world);
    lib.load();
    ASSERT_TRUE(world.start_scene(0));
    world.step();
    EXPECT_FALSE(world.log().contains("the layer table does not have"));
    EXPECT_EQ(physics.touching_pair_count(), 1u);

    SceneObject& stray = world.spawn_object("Stray");
    // The table has layers 0 to 2, so 5 lies beyond it. The volume is logged and the pair count
    // stays at 1.
    stray.set_layer(5);
    stray.add<TriggerVolume>();
    world.step();
    EXPECT_TRUE(world.log().contains("\"Stray\" is on layer 5, which the layer table does not have"));
    EXPECT_EQ(physics.touching_pair_count(), 1u) << "it touches nothing indeed";
}

TEST_F(PhysicsContentTest, FiguresThatMakeNoShapeAreContentErrors) {
    struct Case {
        const char* component;
        const char* error;
    };
    // Each error gives the scene file and the path of the field within it. The last case stops
    // after the path, which leaves the rest of that message open.
    const Case cases[] = {
        {R"({"type": "TriggerVolume", "size": [1, 0, 1]})",
         "content/scenes/title.json: /objects/0/components/0/size: a box needs every side above 0, got [1, "
         "0, 1]"},
        {R"({"type": "TriggerVolume", "shape": "capsule", "radius": 0})",
         "content/scenes/title.json: /objects/0/components/0/radius: a capsule needs a radius above 0, got "
         "0"},
        {R"({"type": "PhysicsBody", "mass": 0})",
         "content/scenes/title.json: /objects/0/components/0/mass: a body needs a mass above 0, got 0"},
        {R"({"type": "TriggerVolume", "shape": "cone"})",
         "content/scenes/title.json: /objects/0/components/0/shape: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        scene(std::string(R"({"name": "Thing", "components": [)") + c.component + "]}");
        World world(test::quiet_config());
        // This world has no Physics service, so the errors must come from loading the content. A
        // bad size set in code, as in the Flat test above, is only logged.
        auto lib = library(world);
        try {
            lib->load();
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            // rfind with position 0 matches only at the start, so this checks that the message
            // begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace vezu
