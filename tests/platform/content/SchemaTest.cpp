/*
 * Registers a component type, looks it up by name, and then reads, writes and calls its members
 * through JSON instead of C++ names. A value goes from JSON through a field's setter into the
 * component, with a load context turning object paths into references and holding back deferred
 * work until finish(). The first test follows good values in and out again; the second feeds in
 * bad ones and checks the text of the error.
 */
#include <gtest/gtest.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

enum class Mood { calm = 0, angry = 1 };

}  // namespace
}  // namespace vezu

// Sits at global scope, so the enum is written with its namespace. These strings are what the
// field loads from and dumps to, and an error lists them in this order.
VEZU_ENUM(vezu::Mood, {"calm", 0}, {"angry", 1});

namespace vezu {
namespace {

class Sample : public Behaviour {
    VEZU_COMPONENT(Sample)
public:
    int stat_health = 10;
    float speed = 1.5f;
    float reach = 1.0f;
    bool bool_boss = false;
    std::string txt = "hi";
    Mood mood = Mood::calm;
    glm::vec3 offset{0.0f};
    Ref<SceneObject> target;
    std::vector<Ref<Sample>> friends;
    // Left out of describe(), so JSON can change it only by way of the Hit operation.
    int hits = 0;
    void Hit(int damage) { hits += damage; }
    void Calm() { mood = Mood::calm; }

    // Each range() applies to the field named just before it, so moving a line in this chain can
    // move a limit to another field.
    static void describe(Schema<Sample>& s) {
        s.field("stat_health", &Sample::stat_health)
            .range(0, 500)
            .field("speed", &Sample::speed)
            .field("reach", &Sample::reach)
            .range(0, 1e20)
            .field("bool_boss", &Sample::bool_boss)
            .field("txt", &Sample::txt)
            .field("mood", &Sample::mood)
            .field("offset", &Sample::offset)
            .field("target", &Sample::target)
            .field("friends", &Sample::friends)
            .op("Hit", &Sample::Hit)
            .op("Calm", &Sample::Calm);
    }
};

// Resolves paths straight from the world's objects and knows no templates.
class FlatContext : public LoadContext {
public:
    explicit FlatContext(World& w) : world_(w) {}
    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string& path) const override { return world_.find(path); }
    TemplateRef resolve_template(const std::string&) const override { return nullptr; }
    void defer(std::function<void()> f) override { fixups_.push_back(std::move(f)); }
    // Runs the fix-ups in the order they were deferred. The list is not cleared, so call this once
    // per context.
    void finish() {
        for (auto& f : fixups_)
            f();
    }

private:
    World& world_;
    std::string file_ = "content/scenes/test.json";
    std::vector<std::function<void()>> fixups_;
};

TEST(Schema, LoadsDumpsAndCallsByName) {
    ComponentRegistry registry;
    registry.add<Sample>();
    const ComponentType* type = registry.find("Sample");
    ASSERT_NE(type, nullptr);

    World world(test::quiet_config());
    auto& a = world.spawn_object("A");
    auto& b = world.spawn_object("B");
    auto& sa = static_cast<Sample&>(a.add_component(type->create()));
    // "B" in the friends list has to lead to a Sample, so the object needs one before the load.
    b.add<Sample>();
    FlatContext ctx(world);
    Json content = Json::parse(R"({"stat_health": 400, "speed": 2, "bool_boss": true, "txt": "yo",
        "mood": "angry", "offset": [1, 2, 3], "target": "B", "friends": ["B", "A"]})");
    // The last argument is the pointer that an error would quote. Each key must be a registered
    // field, because the result of field(k) is used unchecked.
    for (auto& [k, v] : content.items())
        type->field(k)->set(sa, v, ctx, "/objects/0/components/0/" + k);
    // Has to come before the references are read, since setters may have deferred work.
    ctx.finish();
    EXPECT_EQ(sa.stat_health, 400);
    EXPECT_EQ(sa.mood, Mood::angry);
    EXPECT_EQ(sa.target.get(), &b);
    ASSERT_EQ(sa.friends.size(), 2u);
    // The path "A" names an object, yet the reference ends at the Sample on it, here the very
    // component being loaded.
    EXPECT_EQ(sa.friends[1].get(), &sa);
    EXPECT_EQ(type->field("mood")->get(sa), "angry");
    EXPECT_EQ(type->field("friends")->get(sa), Json::parse(R"(["B", "A"])"));
    EXPECT_EQ(type->field("offset")->kind_name(), "vector");

    type->op("Hit")->invoke(sa, Json::array({25}));
    EXPECT_EQ(sa.hits, 25);
    // An argument of the wrong type and a missing argument are refused alike.
    EXPECT_THROW(type->op("Hit")->invoke(sa, Json::array({"x"})), std::invalid_argument);
    EXPECT_THROW(type->op("Hit")->invoke(sa, Json::array()), std::invalid_argument);
}

TEST(Schema, BadValuesNameTheFileAndThePointer) {
    ComponentRegistry registry;
    registry.add<Sample>();
    const ComponentType* type = registry.find("Sample");
    World world(test::quiet_config());
    auto& a = world.spawn_object("A");
    auto& s = a.add<Sample>();
    struct Case {
        const char* field;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"stat_health", "900", "content/scenes/test.json: /c/stat_health: 900 is outside 0..500"},
        // A designer range beyond what a long long holds prints as a number, not a wrapped integer.
        {"reach", "-1", "content/scenes/test.json: /c/reach: -1 is outside 0..1e+20"},
        {"stat_health", "1.5", "content/scenes/test.json: /c/stat_health: expected an integer, got 1.5"},
        {"mood", "\"sleepy\"", "\"sleepy\" is not a vezu::Mood (one of calm, angry)"},
        {"offset", "[1, 2]", "expected a vector [x, y, z]"},
        {"target", "\"Nowhere\"", "/c/target: no object at path \"Nowhere\" in this file"},
        {"friends", "[\"A\", 3]", "/c/friends/1: expected a path to an object or null, got 3"},
        {"bool_boss", "1", "expected true or false, got 1"},
    };
    for (const auto& c : cases) {
        // A fresh context for each case, so fix-ups left behind by a failed one never run in the
        // next.
        FlatContext ctx(world);
        try {
            type->field(c.field)->set(s, Json::parse(c.value), ctx, std::string("/c/") + c.field);
            // Kept inside the try, so an error counts whether it comes from the setter or from a
            // deferred fix-up.
            ctx.finish();
            ADD_FAILURE() << c.field << " accepted " << c.value;
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vezu
