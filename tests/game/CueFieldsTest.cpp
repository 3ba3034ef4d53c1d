/*
 * Runs scene text with a misspelt cue name through the content checker and compares the whole
 * error message, then walks the component registry to tie cue checking to field names. The first
 * test proves the check on eight known fields; the second extends it to the text fields of each
 * registered type, so a field added later falls under the same rule. Neither test starts a scene.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/GameWorld.hpp"

namespace vezu {
namespace {

// A cue name given wrong plays nothing at all, so every field that names one is checked at load.
TEST(CueFields, AnUnknownCueInAnyFieldThatNamesOneIsAContentErrorWithASuggestion) {
    test::GameWorld game;
    struct Case {
        const char* type;
        const char* field;
    };
    const Case cases[] = {
        {"MGR_Level", "aud_sfx_ambient"}, {"MGR_Level", "aud_mus_ambient"}, {"MGR_Enemy", "sfx_melee"},
        {"MGR_Enemy", "sfx_ranged"},      {"ITM_Projectile", "sfx_impact"}, {"ITM_Ranged", "sfx_audio"},
        {"TOL_SpawnSector", "aud_open"},  {"TOL_SpawnSector", "aud_close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        // The type and field are spliced into a scene with one object and one component, so the
        // path in the error begins with /objects/0/components/0/ in each case.
        const std::string text = std::string(R"({"number": 77, "name": "cues", "objects": [{"name": "A",
            "components": [{"type": ")") +
                                 c.type + R"(", ")" + c.field + R"(": "sfx_impact_ligth"}]}]})";
        try {
            game.content.check_scene_text("scenes/cues.json", text);
            // Reached only when nothing was thrown; without it a field that accepts the
            // misspelling would pass.
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("scenes/cues.json: /objects/0/components/0/") + c.field +
                          ": no audio cue \"sfx_impact_ligth\" in the cue table (did you "
                          "mean sfx_impact_light?)");
        }
    }
}

// A new field named like a cue is checked as one without anyone remembering to.
TEST(CueFields, EveryGameFieldNamedLikeACueIsDescribedAsOne) {
    test::GameWorld game;
    const ComponentRegistry& registry = game.content.registry();
    for (const std::string& name : registry.names()) {
        const ComponentType* type = registry.find(name);
        for (const FieldInfo& f : type->fields) {
            if (f.kind != FieldKind::text) continue;
            const bool cue_like =
                f.name.rfind("aud_", 0) == 0 || f.name.rfind("sfx_", 0) == 0 || f.name.rfind("mus_", 0) == 0;
            // Equality works both ways: a text field with one of the three prefixes must be
            // described as a cue, and one without them must not be.
            EXPECT_EQ(f.names_cue, cue_like) << name << "." << f.name;
        }
    }
}

}  // namespace
}  // namespace vezu
