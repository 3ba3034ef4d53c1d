/*
 * Checks the world places that objects keep between reads against places worked out afresh from
 * the local values. The fresh_ helpers climb the parents on every call and keep nothing, and
 * expect_fresh compares their results with position, rotation and matrix. The tests read every
 * place first, change something above or beside an object, and read again, so a kept value that
 * was not renewed shows up as a difference. Reparenting and destroyed children are covered as
 * well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// The world place composed afresh from the locals up the parents, as the kept one must equal it to
// the bit.
glm::mat4 fresh_matrix(const SceneObject& o) {
    // Multiplies the parent's finished matrix by the local one, parent on the left. Float products
    // depend on their grouping, so the kept matrix must be built in the same order to be equal to
    // the bit.
    const SceneObject* parent = o.parent();
    return parent == nullptr ? o.place().local_matrix() : fresh_matrix(*parent) * o.place().local_matrix();
}

glm::vec3 fresh_position(const SceneObject& o) {
    const SceneObject* parent = o.parent();
    if (parent == nullptr) return o.place().local_position();
    // The 1 in the fourth component makes this a point, so the parent's translation is applied
    // along with its turn and scale.
    return glm::vec3(fresh_matrix(*parent) * glm::vec4(o.place().local_position(), 1.0f));
}

glm::quat fresh_rotation(const SceneObject& o) {
    const SceneObject* parent = o.parent();
    // Composes the quaternions directly and not from the matrix, where scale is mixed in. A root
    // starts from the identity, whose w comes first. Normalizing at each level is part of the
    // expected result.
    const glm::quat up = parent == nullptr ? glm::quat{1.0f, 0.0f, 0.0f, 0.0f} : fresh_rotation(*parent);
    return glm::normalize(up * o.place().local_rotation());
}

void expect_fresh(const SceneObject& o, const std::string& when) {
    // Exact comparison, no tolerance: a kept value that is merely close was worked out in another
    // way or from old values.
    EXPECT_EQ(o.place().position(), fresh_position(o)) << o.name() << " after " << when;
    EXPECT_EQ(o.place().rotation(), fresh_rotation(o)) << o.name() << " after " << when;
    EXPECT_EQ(o.place().world_matrix(), fresh_matrix(o)) << o.name() << " after " << when;
}

TEST(PlaceCache, KeptWorldPlacesFollowEveryChangeAboveThemAndOnlyThose) {
    World world(test::quiet_config());
    SceneObject& root = world.spawn_object("Root");
    SceneObject& mid = world.spawn_object("Mid", &root);
    SceneObject& leaf = world.spawn_object("Leaf", &mid);
    SceneObject& other = world.spawn_object("Other");
    root.place().set_position({1, 2, 3});
    mid.place().set_local_position({0, 0, 2});
    // Before the first row the leaf is at 1 + 0.5, 2, 3 + 2, that is 1.5, 2, 5.
    leaf.place().set_local_position({0.5f, 0, 0});
    other.place().set_position({-4, 0, 1});
    other.place().set_euler_angles({0, 45, 0});
    const std::vector<SceneObject*> all{&root, &mid, &leaf, &other};

    // In order: each row starts from the places the rows above left. `moves` says whether the
    // leaf's world place may have changed, which its version must tell.
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const std::vector<Case> cases{
        {"the leaf moves itself",
         [&] {
             leaf.place().set_local_position({0.5f, 1, 0});
         },
         true},
        {"its parent turns",
         [&] {
             // Changes nothing in the leaf itself; its world place has to follow through the
             // parent.
             mid.place().set_local_euler_angles({0, 90, 0});
         },
         true},
        {"its grandparent scales",
         [&] {
             root.place().set_local_scale({2, 2, 2});
         },
         true},
        {"its grandparent moves in the world",
         [&] {
             root.place().set_position({5, 0, 0});
         },
         true},
        {"its grandparent turns in the world",
         [&] {
             root.place().rotate_world({0, 30, 0});
         },
         true},
        {"an unrelated object moves",
         [&] {
             other.place().translate({1, 0, 0});
         },
         false},
        {"nothing happens", [] {}, false},
        {"it moves under another parent, keeping its place", [&] { leaf.set_parent(&other); }, true},
        {"its old grandparent moves",
         [&] {
             // The leaf now hangs under Other, so the chain it left may move without touching it.
             root.place().set_position({-3, 0, 0});
         },
         false},
        {"its new parent moves",
         [&] {
             other.place().set_local_position({0, 3, 0});
         },
         true},
        {"it becomes a root without keeping its place", [&] { leaf.set_parent(nullptr, false); }, true},
        {"its old parent moves",
         [&] {
             other.place().set_local_position({0, 4, 0});
         },
         false},
        {"it goes under the middle again", [&] { leaf.set_parent(&mid); }, true},
        {"the grandparent moves twice before anyone reads",
         [&] {
             // The second move comes while the places below are already out of date, as nobody has
             // read them since the first. The leaf must still end up below the last position.
             root.place().set_position({7, 0, 0});
             root.place().set_position({8, 0, 0});
         },
         true},
    };
    for (const Case& c : cases) {
        // Reading everything first fills the kept values. Without it a missed update could go
        // unseen, because the first read would compute the place anyway.
        for (const SceneObject* o : all)
            expect_fresh(*o, "reading before");
        const std::uint64_t before = leaf.place().world_version();
        const glm::vec3 at = leaf.place().position();
        c.act();
        // Checked before the places are read again, so the version alone has to tell whether the
        // leaf may have moved.
        EXPECT_EQ(leaf.place().world_version() != before, c.moves) << c.what;
        for (const SceneObject* o : all)
            expect_fresh(*o, c.what);
        if (!c.moves) {
            EXPECT_EQ(leaf.place().position(), at) << c.what;
        }
    }
}

TEST(PlaceCache, ReparentingKeepsTheWorldPlaceAndThenFollowsTheNewParent) {
    World world(test::quiet_config());
    SceneObject& a = world.spawn_object("A");
    SceneObject& b = world.spawn_object("B");
    SceneObject& c = world.spawn_object("C", &a);
    a.place().set_position({10, 0, 0});
    b.place().set_position({0, 0, 10});
    b.place().set_euler_angles({0, 90, 0});
    c.place().set_local_position({1, 0, 0});
    // The local 1 added to the parent's 10. This read also makes the object keep a place that the
    // reparenting has to replace.
    ASSERT_EQ(c.place().position(), glm::vec3(11, 0, 0));

    c.set_parent(&b);
    // The new local place is worked out back through a parent turned by 90 degrees, so rounding is
    // allowed here, unlike in the test above.
    EXPECT_NEAR(glm::distance(c.place().position(), glm::vec3(11, 0, 0)), 0.0f, 1e-5f);
    b.place().translate({0, 5, 0});
    EXPECT_NEAR(glm::distance(c.place().position(), glm::vec3(11, 5, 0)), 0.0f, 1e-5f);
    // The former parent moves a long way, and the object must stay with the new one.
    a.place().translate({0, 100, 0});
    EXPECT_NEAR(glm::distance(c.place().position(), glm::vec3(11, 5, 0)), 0.0f, 1e-5f);
}

TEST(PlaceCache, AParentMovesSafelyAfterAChildIsDestroyed) {
    World world(test::quiet_config());
    SceneObject& parent = world.spawn_object("P");
    SceneObject& gone = world.spawn_object("Gone", &parent);
    SceneObject& kept = world.spawn_object("Kept", &parent);
    kept.place().set_local_position({0, 1, 0});
    gone.place().set_local_position({0, 2, 0});
    // Makes the object keep its place now, so that the later move of the parent has an old value
    // to replace.
    ASSERT_EQ(gone.place().position(), glm::vec3(0, 2, 0));
    // Gone from its parent's children but not yet freed: it still reads its place as it stands.
    world.destroy_now(gone);
    // The destroyed object still has to learn of this move, although its parent no longer lists it
    // as a child: 0, 2, 0 becomes 1, 2, 0.
    parent.place().set_position({1, 0, 0});
    EXPECT_EQ(gone.place().position(), glm::vec3(1, 2, 0));
    expect_fresh(gone, "its parent moved after it was destroyed");
    world.step();  // frees it
    // By now the child is freed, so the parent must no longer reach for it when it passes its move
    // on.
    parent.place().set_position({3, 0, 0});
    EXPECT_EQ(kept.place().position(), glm::vec3(3, 1, 0));
    expect_fresh(kept, "the parent moved");
}

}  // namespace
}  // namespace vezu
