/*
 * Gives the same bad value to the script parser, as a `set` step, and to edit_field, then compares
 * the two complaints once their differing prefixes are cut off. The parser refuses by throwing
 * ContentError, while edit_field returns its complaint as text, empty when the value was written.
 * A second test covers values that are taken.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/Probe.hpp"
#include "app/Script.hpp"
#include "platform/content/FieldEdit.hpp"
#include "support/Recorder.hpp"

// The inspector's field edits go through the same description as the runner's `set`: what the
// script checker refuses, the panel refuses with the same words, and the field keeps its value.

namespace vezu {
namespace {

using test::Probe;

struct Edit {
    const char* field;
    const char* value;  // JSON
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Edit's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const Edit& e, std::ostream* os) {
    *os << e.field << " = " << e.value;
}

// What follows "FILE: /pointer: " in a content error.
std::string what_of(const std::string& message, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the very start. A message without its
    // prefix comes back marked, so it fails the comparison and still shows its full text.
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : "(no " + prefix + ") " + message;
}

class InspectorEdit : public ::testing::TestWithParam<Edit> {
protected:
    InspectorEdit() {
        registry.add<Probe>();
        probe = &world.create_object("P").add<Probe>();
    }
    World world{test::quiet_config()};
    ComponentRegistry registry;
    Probe* probe = nullptr;
};

TEST_P(InspectorEdit, ARefusedEditSaysWhatTheRunnersSetSaysAndKeepsTheField) {
    const Edit& e = GetParam();
    const Json value = Json::parse(e.value);
    std::string runner;
    try {
        // The value is spliced in as raw JSON: the first case becomes {"at": 0, "set":
        // "P:Probe.stat_health", "value": 501}.
        app::parse_script(Json::parse(std::string(R"({"steps": [{"at": 0, "set": "P:Probe.)") + e.field +
                                      R"(", "value": )" + e.value + "}]}"),
                          "s.json", registry);
        ADD_FAILURE() << "the runner took it";
    } catch (const ContentError& error) {
        runner = what_of(error.what(), "s.json: /steps/0/value: ");
    }
    const Json before = registry.find("Probe")->field(e.field)->get(*probe);
    const std::string refused = edit_field(world, registry, *probe, e.field, value);
    EXPECT_EQ(what_of(refused, "inspector: /value: "), runner);
    // Two refusals that both gave no reason would compare equal, so the reason must also have
    // words in it.
    EXPECT_FALSE(runner.empty());
    EXPECT_EQ(registry.find("Probe")->field(e.field)->get(*probe), before);
}

// 501 lies just past the top of the range, as the next test has 500 accepted.
INSTANTIATE_TEST_SUITE_P(Values, InspectorEdit,
                         ::testing::Values(Edit{"stat_health", "501"}, Edit{"stat_health", "-1"},
                                           Edit{"stat_health", "2.5"}, Edit{"speed", "\"fast\""},
                                           Edit{"stance", "\"sprint\""}, Edit{"offset", "[1, 2]"},
                                           Edit{"bool_guard", "1"}, Edit{"allies", "\"P\""}));

TEST(InspectorEditTakes, AGoodValueIsWrittenAndAReferenceResolvesInTheLiveWorld) {
    World world{test::quiet_config()};
    ComponentRegistry registry;
    registry.add<Probe>();
    Probe& probe = world.create_object("P").add<Probe>();
    SceneObject& other = world.create_object("Q");
    EXPECT_EQ(edit_field(world, registry, probe, "stat_health", 500), "");
    EXPECT_EQ(probe.stat_health, 500);
    EXPECT_EQ(edit_field(world, registry, probe, "stance", "rush"), "");
    EXPECT_EQ(probe.stance, test::Stance::rush);
    EXPECT_EQ(edit_field(world, registry, probe, "target", "Q"), "");
    EXPECT_EQ(probe.target.get(), &other);
    EXPECT_EQ(edit_field(world, registry, probe, "nothing", 1), "inspector: no field Probe.nothing");
}

}  // namespace
}  // namespace vezu
