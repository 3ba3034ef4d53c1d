/*
 * Checks how panel groups combine down the object tree and what they trace. The static queries
 * take in an object's own group and those above it: opacities multiply, and one group that is not
 * interactable or does not block input decides the answer. Changes through the methods are clamped
 * and traced; direct field writes skip both, so the effective opacity is kept in range when it is
 * read.
 */
#include "platform/ui/PanelGroup.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "support/UiScene.hpp"

namespace vezu {
namespace {

TEST(PanelGroup, GroupsGovernEverythingBelowThem) {
    test::UiScene s;
    SceneObject& outer = s.panel("Outer", s.ui);
    SceneObject& inner = s.panel("Inner", outer);
    SceneObject& leaf = s.element("Leaf", inner, {10, 10}, {10, 10});
    PanelGroup& a = *outer.get<PanelGroup>();
    PanelGroup& b = *inner.get<PanelGroup>();

    a.opacity = 0.5f;
    b.opacity = 0.5f;
    EXPECT_FLOAT_EQ(PanelGroup::effective_opacity(leaf), 0.25f);
    EXPECT_FLOAT_EQ(PanelGroup::effective_opacity(outer), 0.5f);

    a.interactable = false;
    // One group above is enough: b is still interactable here, yet the leaf is not, and a is named
    // as the cause.
    EXPECT_FALSE(PanelGroup::effective_interactable(leaf));
    EXPECT_EQ(PanelGroup::non_interactable_above(leaf), &a);
    b.interactable = false;
    EXPECT_EQ(PanelGroup::non_interactable_above(leaf), &b);  // the nearest

    b.blocks_input = false;
    EXPECT_FALSE(PanelGroup::effective_blocks_input(leaf));
    EXPECT_TRUE(PanelGroup::effective_blocks_input(outer));

    // A clip may overshoot its keys; what is in force stays within 0..1.
    a.opacity = 1.5f;
    b.opacity = -0.5f;
    EXPECT_FLOAT_EQ(PanelGroup::effective_opacity(leaf), 0.0f);

    // A disabled group governs nothing.
    a.set_enabled(false);
    // Both groups still hold interactable false, and b also blocks_input false and opacity -0.5,
    // so the checks below fail if a disabled group still counts.
    b.set_enabled(false);
    EXPECT_FLOAT_EQ(PanelGroup::effective_opacity(leaf), 1.0f);
    EXPECT_TRUE(PanelGroup::effective_interactable(leaf));
    EXPECT_TRUE(PanelGroup::effective_blocks_input(leaf));
}

TEST(PanelGroup, CodeTracesEveryChangeAndDirectWritesTraceNothing) {
    test::UiScene s;
    SceneObject& p = s.panel("Title", s.ui);
    PanelGroup& g = *p.get<PanelGroup>();
    // Drops whatever was traced while the scene was built, so the count of four covers only the
    // calls below.
    s.world.trace().clear_captured();

    g.hide_at_once();
    EXPECT_EQ(g.opacity, 0.0f);
    EXPECT_FALSE(g.interactable);
    EXPECT_FALSE(g.blocks_input);
    g.show_at_once();
    EXPECT_EQ(g.opacity, 1.0f);
    EXPECT_TRUE(g.interactable);
    EXPECT_TRUE(g.blocks_input);
    g.set_opacity(0.3f);
    g.set_opacity(7.0f);

    // As a clip player writes them.
    g.opacity = 0.5f;
    g.blocks_input = false;

    auto events = s.events("group");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["obj"], "UI/Title");
    EXPECT_EQ(events[0]["id"], p.id());
    EXPECT_EQ(events[0]["opacity"], 0.0);
    EXPECT_EQ(events[0]["interactable"], false);
    EXPECT_EQ(events[0]["blocks"], false);
    EXPECT_EQ(events[1]["blocks"], true);
    // This is the double 0.3, which 0.3f widened to double does not equal, so the trace has to
    // round what it writes.
    EXPECT_EQ(events[2]["opacity"], 0.3);
    EXPECT_EQ(events[3]["opacity"], 1.0);

    // Nothing cached: the direct write is in force at once.
    EXPECT_FLOAT_EQ(PanelGroup::effective_opacity(p), 0.5f);
    EXPECT_FALSE(PanelGroup::effective_blocks_input(p));
    EXPECT_EQ(s.canvas.pick({960, 540}), nullptr);
}

TEST(PanelGroup, NotANumberIsRefused) {
    test::UiScene s;
    PanelGroup& g = *s.panel("P", s.ui).get<PanelGroup>();
    g.set_opacity(0.25f);
    // NaN is neither below nor above a bound, so ordinary clamping would let it through.
    g.set_opacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g.opacity, 0.25f);
    EXPECT_TRUE(s.world.log().contains("PanelGroup \"UI/P\": opacity NaN refused"));
}

}  // namespace
}  // namespace vezu
