/*
 * Tests how a Button calls an operation that it knows only by component and operation name. Gate
 * offers operations with different parameter lists and records each successful call, GateScene
 * puts one Gate and one Button into a UI scene, and TestContext supplies what Button::after_load
 * needs to check a binding. The click tests fill in the button's fields directly and look at the
 * call, the log and the code callback; the content test runs after_load and compares its errors.
 */
#include "platform/ui/Button.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/content/Schema.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

enum class Door { front = 0, back = 1 };

}  // namespace
}  // namespace vezu

// Both namespaces are closed here so that the macro expands at global scope. vezu::Door still
// finds the enum, because members of an unnamed namespace are visible through the enclosing one.
VEZU_ENUM(vezu::Door, {"front", 0}, {"back", 1});

namespace vezu {
namespace {

// What buttons call in these tests.
class Gate : public Behaviour {
    VEZU_COMPONENT(Gate)
public:
    // One text per call, holding the operation and its argument, so a single comparison checks
    // both.
    std::vector<std::string> calls;
    void Open(int index) { calls.push_back("Open " + std::to_string(index)); }
    void Close() { calls.push_back("Close"); }
    void Pick(Door d) { calls.push_back("Pick " + std::to_string(static_cast<int>(d))); }
    // Paint and Move have parameter lists that a button cannot fill; they are here for the refused
    // bindings in the content test.
    void Paint(std::string colour) { calls.push_back("Paint " + colour); }
    void Move(int x, int y) { calls.push_back("Move " + std::to_string(x + y)); }
    void Fail() { throw std::runtime_error("jammed"); }

    // The registration order shows in the "operations: Open, Close, Pick" list of an expected
    // error, so reordering these breaks that case.
    static void describe(Schema<Gate>& s) {
        s.op("Open", &Gate::Open)
            .op("Close", &Gate::Close)
            .op("Pick", &Gate::Pick)
            .op("Paint", &Gate::Paint)
            .op("Move", &Gate::Move)
            .op("Fail", &Gate::Fail);
    }
};

// Looks objects up in the live world and runs deferred work at once. An error thrown by a deferred
// check therefore leaves after_load itself, where the test can catch it.
class TestContext : public LoadContext {
public:
    TestContext(World& w, const ComponentRegistry& r) : world_(w), registry_(r) {}
    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string& path) const override { return world_.find(path); }
    TemplateRef resolve_template(const std::string&) const override { return nullptr; }
    const ComponentRegistry* registry() const override { return &registry_; }
    void defer(std::function<void()> f) override { f(); }

private:
    World& world_;
    const ComponentRegistry& registry_;
    // Expected errors begin with this path, so it must match the prefix in the content test.
    std::string file_ = "content/scenes/title.json";
};

struct GateScene : test::UiScene {
    ComponentRegistry registry;
    SceneObject& manager = world.spawn_object("Manager");
    Gate& gate = manager.add<Gate>();
    std::vector<int> counts;
    // Members initialise in declaration order: manager and counts must come before this line,
    // since the button keeps writing its click counts into counts.
    Button& btn = button("btn", ui, {960, 540}, counts);

    GateScene() {
        register_platform_components(registry);
        registry.add<Gate>();
        canvas.set_registry(&registry);
    }
    // Sets the fields without calling after_load, so a binding made here meets only the checks
    // done at click time.
    void bind(const char* op, int arg = 0) {
        btn.target.reset(&manager);
        btn.component = "Gate";
        btn.op = op;
        btn.arg = arg;
    }
};

TEST(Button, AClickCallsTheBoundOperationWithItsArgument) {
    struct Case {
        const char* op;
        int arg;
        const char* call;
    };
    // Close takes no parameter, so its argument 3 is dropped. Pick gets 1 converted to Door::back,
    // which Gate records as 1 again.
    const Case cases[] = {
        {"Open", 3, "Open 3"},
        {"Close", 3, "Close"},
        {"Pick", 1, "Pick 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        GateScene s;
        s.bind(c.op, c.arg);
        EXPECT_TRUE(s.canvas.click(s.btn.object(), 1));
        EXPECT_EQ(s.gate.calls, std::vector<std::string>{c.call});
        // The code callback runs after the bound operation.
        EXPECT_EQ(s.counts, std::vector<int>{1});
    }
}

TEST(Button, AFailingOperationIsLoggedAndTheClickGoesOn) {
    GateScene s;
    s.bind("Fail");
    EXPECT_TRUE(s.canvas.click(s.btn.object(), 1));
    // The exception stops at the button: it becomes a log line with the object path and the
    // exception's text, and the code callback still runs.
    EXPECT_TRUE(s.world.log().contains("Button \"UI/btn\": Gate.Fail failed: jammed"));
    EXPECT_EQ(s.counts, std::vector<int>{1});

    s.bind("Open");
    // The button keeps its binding while the target goes away, so the next click has to notice the
    // dead reference and not call through it.
    s.world.destroy_now(s.manager);
    EXPECT_TRUE(s.canvas.click(s.btn.object(), 1));
    EXPECT_TRUE(
        s.world.log().contains("Button \"UI/btn\": the target is unset or destroyed; Gate.Open not called"));
    s.world.step();
}

TEST(Button, SwitchingClickHandlingTracesIt) {
    GateScene s;
    s.btn.set_interactable(false);
    s.btn.set_interactable(true);
    auto events = s.events("button");
    // Fatal on purpose, because the lines below index both events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["obj"], "UI/btn");
    EXPECT_EQ(events[0]["on"], false);
    EXPECT_EQ(events[1]["on"], true);
}

TEST(Button, ContentThatBindsNothingCallableIsAnError) {
    struct Case {
        const char* target;
        const char* component;
        const char* op;
        const char* error;  // empty: accepted
    };
    // A button with no binding at all is accepted, while each half-filled binding is refused with
    // the field that is missing or wrong.
    const Case cases[] = {
        {"Manager", "Gate", "Open", ""},
        {"Manager", "Gate", "Close", ""},
        {"Manager", "Gate", "Pick", ""},
        {nullptr, "", "", ""},
        {"Manager", "Gate", "Paint",
         "/c/op: Gate.Paint takes (text); a button passes no argument or one integer"},
        {"Manager", "Gate", "Move", "/c/op: Gate.Move takes (integer, integer)"},
        {"Manager", "Gate", "Opne", "/c/op: Gate has no operation \"Opne\" (operations: Open, Close, Pick"},
        {"Manager", "Gaet", "Open", "/c/component: no component type named \"Gaet\""},
        {"Manager", "", "Open", "/c/component: a button bound to \"Open\" names the component type"},
        {"Manager", "Gate", "", "/c/op: a button bound to Gate names the operation"},
        {"Manager", "", "", "/c/op: a button with a target names the operation to call"},
        {nullptr, "Gate", "Open", "/c/target: a button bound to Gate.Open needs a target object"},
        {"UI", "Gate", "Open", "/c/target: the object \"UI\" has no Gate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.component) + "." + c.op);
        GateScene s;
        s.btn.target.reset(c.target ? s.world.find(c.target) : nullptr);
        s.btn.component = c.component;
        s.btn.op = c.op;
        TestContext ctx(s.world, s.registry);
        try {
            s.btn.after_load(ctx, "/c");
            // Reached only when after_load accepted the binding, so a case that expects an error
            // fails here; the first check in the handler covers the opposite surprise.
            EXPECT_STREQ(c.error, "");
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(c.error), "") << e.what();
            // Position 0 makes this a prefix match, which lets a case give only the start of a
            // long message, as the "Opne" one does.
            EXPECT_EQ(std::string(e.what()).find(std::string("content/scenes/title.json: ") + c.error), 0u)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace vezu
