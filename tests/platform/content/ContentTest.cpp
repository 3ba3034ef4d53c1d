/*
 * Writes small content folders to disk, loads them through ContentLibrary and checks the result,
 * either as objects built in a World or as the exact text of a ContentError. The Sample component
 * carries the field kinds under check and records what it saw at creation and after loading, so
 * order of work can be asserted as well as values. The ContentTest fixture owns the temporary
 * folder: a test writes files, makes a world and then a library on it, calls load(), and reads
 * back through the world. Further tests cover reloads that must leave earlier content in place,
 * layer tables, folder loaders, the lookup of the content root, and cue sounds from patches,
 * patterns, WAV and Ogg files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ControllerLibrary.hpp"
#include "platform/anim/TimelineLibrary.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/CueContent.hpp"
#include "platform/scene/World.hpp"
#include "support/OggFixture.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Content may give a value by its name or its number: the scene below writes "angry" and the
// template writes 1, and both must load as Temper::angry.
enum class Temper { calm = 0, angry = 1 };

}  // namespace
}  // namespace vezu

// Placed at global scope between two openings of the namespaces, so the type is spelled in full.
// That spelling is also what error messages show, as in "sleepy" is not a vezu::Temper.
VEZU_ENUM(vezu::Temper, {"calm", 0}, {"angry", 1});

namespace vezu {
namespace {

namespace fs = std::filesystem;

// Every kind of field content can set, and a check of its own after loading.
class Sample : public Behaviour {
    // Content names this component by the text "Sample" in a "type" key, and override keys use the
    // same name, as in ":Sample.stat_health".
    VEZU_COMPONENT(Sample)
public:
    // The default of 10 is a value that no content in these tests sets, so a field that was not
    // applied cannot be mistaken for a loaded one.
    int stat_health = 10;
    float speed = 1.0f;
    bool bool_boss = false;
    std::string cue;
    std::vector<std::string> cues;
    Temper mood = Temper::calm;
    glm::vec3 offset{0.0f};
    PlaceValue spot;
    // Written in content as a path of object names. Inside a template the path starts below the
    // template's root, and an empty path means that root itself.
    Ref<SceneObject> target;
    // A reference to a component rather than an object: content still gives an object's path, and
    // loading fails if the object there has no Sample.
    Ref<Sample> buddy;
    std::vector<Ref<SceneObject>> friends;
    TemplateRef spawn;

    // What the component saw when its object woke, and when loading was done.
    int health_when_created = -1;
    // Set from after_load(), so it tells whether the reference could already be followed at that
    // point, not merely whether it works once the test looks.
    bool target_set_after_load = false;

    // Lists the fields content may set. A call such as range() or cue() qualifies the field named
    // just before it, so the order of the chain matters: range(0, 500) belongs to stat_health and
    // makes 900 an error, and the second cue() makes every entry of the cues list subject to the
    // cue table. The two observation members are left out because they are written by the
    // component itself.
    static void describe(Schema<Sample>& s) {
        s.field("stat_health", &Sample::stat_health)
            .range(0, 500)
            .field("speed", &Sample::speed)
            .field("bool_boss", &Sample::bool_boss)
            .field("cue", &Sample::cue)
            .cue()
            .field("cues", &Sample::cues)
            .cue()
            .field("mood", &Sample::mood)
            .field("offset", &Sample::offset)
            .field("spot", &Sample::spot)
            .field("target", &Sample::target)
            .field("buddy", &Sample::buddy)
            .field("friends", &Sample::friends)
            .field("spawn", &Sample::spawn);
    }

    // Runs once references are resolved, including those to objects that stand later in the same
    // file.
    void after_load(LoadContext&, const std::string&) override {
        target_set_after_load = static_cast<bool>(target);
    }

protected:
    // Copies the health at the moment of creation. A result of 10 would mean that creation ran
    // before the content's fields were applied, and -1 that it did not run at all.
    void on_created() override { health_when_created = stat_health; }
};

// A content root in a fresh temporary folder named "content", so errors read "content/...".
class ContentTest : public ::testing::Test {
protected:
    // Also called directly by the table of malformed files, so it has to work more than once on
    // the same fixture and must set both paths anew.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vezu-content-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in the buffer it is given, so it needs the
        // string's own writable storage, and pattern holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ / "content";
        // Made even if a test writes no file, so that a load of an empty content folder is a valid
        // case.
        fs::create_directories(root_);
    }
    // Removes the whole temporary folder, not just the content root in it. The error_code overload
    // keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Takes a path relative to the content root and creates the folders on the way. Writing the
    // same path again replaces the file, which the reload tests rely on. Binary mode keeps the
    // bytes of the WAV and Ogg data as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before a load reads it.
    void write(const std::string& rel, const std::string& text) {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // Returns a library that knows Sample but has loaded nothing yet, so a test can still add
    // folder loaders. The library is given the world by reference; the tests declare the world
    // first, so the library is destroyed before it.
    std::unique_ptr<ContentLibrary> library(World& world) {
        auto lib = std::make_unique<ContentLibrary>(world, root_.string());
        lib->registry().add<Sample>();
        return lib;
    }

    // The message load() fails with, or "" when it succeeds.
    std::string load_error() {
        // A world and library of its own for each call, so nothing registered by an earlier load
        // can affect the message.
        World world(test::quiet_config());
        auto lib = library(world);
        try {
            lib->load();
        } catch (const ContentError& e) {
            // Just ContentError is turned into text. An exception of another type leaves this
            // function and fails the test, so errors that were not wrapped with a file and a place
            // are noticed.
            return e.what();
        }
        return {};
    }

    // The temporary folder itself, the one that teardown deletes; root_ is the "content" folder
    // inside it that libraries are pointed at.
    fs::path base_;
    fs::path root_;
};

TEST_F(ContentTest, GoodSceneWithTemplatesForwardReferencesAndTemplateRefs) {
    // A layer's number is its position in the list, and an empty name leaves a hole. Here Default
    // is 0, 1 is unused, Player is 2 and Enemy is 3.
    write("physics/layers.json", R"({"layers": ["Default", "", "Player", "Enemy"]})");
    // amb_wind can go without a length because it loops; a cue that does not loop needs one.
    write("audio/cues.json", R"({"cues": {"sfx_swing_light": {"length": 0.4}, "amb_wind": {"loop": true}}})");
    // The brawler names the projectile, whose file is read after its own.
    write("templates/brawler.json", R"({"name": "brawler", "root": {
        "name": "Brawler", "tag": "Enemy", "layer": "Enemy",
        "children": [{"name": "Body", "position": [0, 1, 0],
            "components": [{"type": "Sample", "stat_health": 300, "target": "", "buddy": "Body/Eye",
                            "spawn": "projectile", "cue": "sfx_swing_light"}],
            "children": [{"name": "Eye", "components": [{"type": "Sample", "mood": 1}]}]}]}})");
    write(
        "templates/z_projectile.json",
        R"({"name": "projectile", "root": {"name": "Projectile", "components": [{"type": "Sample", "speed": 12.5}]}})");
    // Director stands first and refers to objects further down, two of them inside a template
    // instance, so its paths can be resolved only after the whole scene has been built. The null
    // among its friends is a legal, empty reference.
    write("scenes/title.json", R"({"number": 0, "name": "title", "objects": [
        {"name": "Director", "components": [{"type": "Sample", "enabled": false,
            "target": "Arena/Boss/Body", "friends": ["Arena/Boss/Body/Eye", "Director", null],
            "mood": "angry", "offset": [1, 2, 3], "bool_boss": true,
            "spot": {"position": [1, 0, 0], "rotation": [0, 90, 0]}}]},
        {"name": "Arena", "position": [10, 0, 0], "children": [
            {"template": "brawler", "name": "Boss", "position": [0, 0, 5], "rotation": [0, 90, 0], "tag": "Boss_Boss"},
            {"name": "Door", "active": false, "layer": 2, "scale": [2, 2, 2],
             "components": [{"type": "Sample"}]}]}]})");

    World world(test::quiet_config());
    auto lib = library(world);
    lib->load();
    // Templates are known by the "name" inside the file and not by the file's own name:
    // z_projectile.json defines "projectile".
    EXPECT_EQ(lib->template_names(), (std::vector<std::string>{"brawler", "projectile"}));
    EXPECT_EQ(lib->layer_index("Enemy"), 3);
    EXPECT_NE(world.audio().table().find("amb_wind"), nullptr);
    ASSERT_TRUE(world.scenes().has("title"));
    // Checking built nothing into the game's world.
    EXPECT_EQ(world.object_count(), 0u);

    // Scenes are started by the number given in the file. This is the step that builds the objects
    // which the checks below look up.
    ASSERT_TRUE(world.start_scene(0));
    SceneObject* director = world.find("Director");
    SceneObject* boss = world.find("Arena/Boss");
    SceneObject* body = world.find("Arena/Boss/Body");
    SceneObject* eye = world.find("Arena/Boss/Body/Eye");
    SceneObject* door = world.find("Arena/Door");
    // Stops here if any path failed to resolve, since the checks below follow these pointers.
    ASSERT_TRUE(director && boss && body && eye && door);

    // The instance's tag replaces the template's "Enemy", while the layer, which the instance does
    // not mention, still comes from the template as 3.
    EXPECT_EQ(boss->tag(), "Boss_Boss");
    EXPECT_EQ(boss->layer(), 3);
    // A tag on the root is not handed down: Body gives none, so it has the default one.
    EXPECT_EQ(body->tag(), "Untagged");
    EXPECT_EQ(door->layer(), 2);
    EXPECT_FALSE(door->active_self());
    EXPECT_EQ(door->place().local_scale(), glm::vec3(2.0f));
    // Inside the arena at (10, 0, 0), turned a quarter: the body's local (0, 1, 0) stays above.
    EXPECT_NEAR(glm::distance(boss->place().position(), glm::vec3(10, 0, 5)), 0.0f, 1e-5f);
    // The positions add up through the parents: (10, 0, 0) for the arena, (0, 0, 5) for the boss
    // and (0, 1, 0) for the body give (10, 1, 5). The boss's turn is about the vertical axis, so
    // it does not move a point straight above it.
    EXPECT_NEAR(glm::distance(body->place().position(), glm::vec3(10, 1, 5)), 0.0f, 1e-5f);
    // Unturned, forward is +z; 90 degrees about y bring it to +x. The tolerance absorbs the
    // rounding of the turn in float.
    EXPECT_NEAR(glm::distance(boss->place().forward(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);

    auto* d = director->get<Sample>();
    ASSERT_NE(d, nullptr);
    // "enabled" switches off the component alone. Its object stays active, and its fields and
    // references are filled in all the same.
    EXPECT_FALSE(d->is_enabled());
    EXPECT_EQ(d->target.get(), body);
    ASSERT_EQ(d->friends.size(), 3u);
    EXPECT_EQ(d->friends[0].get(), eye);
    EXPECT_EQ(d->friends[1].get(), director);
    // A null entry keeps its place in the list instead of being dropped, so the indices match
    // those in the file.
    EXPECT_EQ(d->friends[2].get(), nullptr);
    EXPECT_EQ(d->mood, Temper::angry);
    EXPECT_EQ(d->offset, glm::vec3(1, 2, 3));
    EXPECT_EQ(d->spot.rotation, glm::vec3(0, 90, 0));
    EXPECT_TRUE(d->bool_boss);
    EXPECT_TRUE(d->target_set_after_load);

    auto* b = body->get<Sample>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->stat_health, 300);
    // 300 rather than the default 10 shows that the fields were applied before on_created() ran.
    EXPECT_EQ(b->health_when_created, 300);
    // The empty path in the template means the instance's root. It finds the boss although the
    // scene renamed that root from "Brawler" to "Boss".
    EXPECT_EQ(b->target.get(), boss);
    // The path "Body/Eye" counts from the template's root, not from the object that holds the
    // component. Being a component reference, it yields the Sample on Eye.
    EXPECT_EQ(b->buddy.get(), eye->get<Sample>());
    // The field holds the very template the library hands out, so it can be passed to
    // instantiate() as is, which happens below.
    EXPECT_EQ(b->spawn, lib->find_template("projectile"));
    EXPECT_EQ(eye->get<Sample>()->mood, Temper::angry);
    // A switched-off object's components wait for its first activation.
    EXPECT_FALSE(door->get<Sample>()->is_created());

    // In play, under an awake parent: the fields are there before the created call.
    SceneObject* spawned = world.instantiate(*b->spawn, glm::vec3(0, 0, 2), glm::quat(1, 0, 0, 0), boss);
    ASSERT_NE(spawned, nullptr);
    // With no name given by a scene, the new object takes the name of the template's root,
    // "Projectile", and not the template's name "projectile".
    EXPECT_EQ(spawned->path(), "Arena/Boss/Projectile");
    ASSERT_NE(spawned->get<Sample>(), nullptr);
    EXPECT_TRUE(spawned->get<Sample>()->is_created());
    EXPECT_FLOAT_EQ(spawned->get<Sample>()->speed, 12.5f);
    SceneObject* second =
        world.instantiate(*lib->find_template("brawler"), glm::vec3(0), glm::quat(1, 0, 0, 0), boss);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->find_child("Body")->get<Sample>()->health_when_created, 300);
    // References are resolved anew for each instance. The second brawler's body must point at the
    // second root and not at the boss that was built earlier from the same template.
    EXPECT_EQ(second->find_child("Body")->get<Sample>()->target.get(), second);
}

// Runs each case in a fresh folder and compares the whole message, so the wording, the suggestions
// and the place of an error are all fixed here. A change to a message in the loader needs the same
// change in this table.
TEST_F(ContentTest, MalformedFilesGiveExactErrors) {
    // Files are written over the common base in the order listed, so a case may replace one of the
    // base files by using its path. The error is the full text expected from load_error().
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    };
    // Puts a list of objects into an otherwise valid scene file. The text is inserted between the
    // brackets as it stands, so it may hold several objects separated by commas, as the cases with
    // /objects/1 do.
    auto scene = [](const std::string& objects) {
        return std::pair<std::string, std::string>{
            "scenes/bad.json", R"({"number": 1, "name": "bad", "objects": [)" + objects + "]}"};
    };
    // Narrows scene() to one object with one Sample, so a faulty field is found at
    // /objects/0/components/0/ followed by its name.
    auto sample = [&](const std::string& fields) {
        return scene(R"({"name": "A", "components": [{"type": "Sample", )" + fields + "}]}");
    };
    // 200 opening brackets, with 128 levels allowed: the 129th bracket is the first one too deep,
    // hence column 129 in the expected error.
    const std::string deep(200, '[');
    // Places are JSON pointers: list indices count from 0, and a slash within a key is written ~1,
    // so the key "Lid/Top:..." appears as "Lid~1Top:...". An unknown key is reported at that key,
    // a missing one at the object that should hold it. Some numbers follow from a pattern's shape:
    // one bar of 4 beats with 4 steps each has 16 steps, so a3, 15 rests and c4 make 17, one too
    // many; 256 bars of 16 beats at 20 a minute last 256 x 16 x 3 = 12288 s, printed as 1.229e+04.
    const Case cases[] = {
        {{{"scenes/bad.json", "{\"number\": 0,\n \"name\": }"}},
         "content/scenes/bad.json: line 2, column 10: malformed JSON: syntax error while parsing value - "
         "unexpected "
         "'}'; expected '[', '{', or a literal"},
        {{{"scenes/bad.json", deep}},
         "content/scenes/bad.json: line 1, column 129: lists and objects nested deeper than 128 levels"},
        {{{"scenes/bad.json", "[]"}},
         "content/scenes/bad.json: /: expected a scene {\"number\": ..., \"name\": ..., \"objects\": [...]}, "
         "got a list"},
        {{{"scenes/bad.json", R"({"number": 0, "name": "t", "object": []})"}},
         "content/scenes/bad.json: /object: unknown key of a scene (did you mean objects?)"},
        {{{"scenes/bad.json", R"({"number": -1, "name": "t"})"}},
         "content/scenes/bad.json: /number: expected a scene number (an integer from 0), got -1"},
        {{{"scenes/bad.json", R"({"number": 0, "name": "t", "objects": [{"name": "A", "name": "B"}]})"}},
         "content/scenes/bad.json: /objects/0/name: the key \"name\" is given twice in one object"},
        {{scene(R"({"name": "A", "positon": [0, 0, 0]})")},
         "content/scenes/bad.json: /objects/0/positon: unknown key of an object (did you mean position?)"},
        {{scene(R"({"tag": "Player"})")}, "content/scenes/bad.json: /objects/0: an object needs \"name\""},
        {{scene(R"({"name": "A/B"})")},
         "content/scenes/bad.json: /objects/0/name: an object name may not contain '/', which separates the "
         "names of "
         "a path"},
        {{scene(R"({"name": "A", "position": [0, 0]})")},
         "content/scenes/bad.json: /objects/0/position: expected a vector [x, y, z], got a list"},
        {{scene(R"({"name": "A", "layer": "Enemies"})")},
         "content/scenes/bad.json: /objects/0/layer: no layer \"Enemies\" in the layer table (did you mean "
         "Enemy?)"},
        {{scene(R"({"name": "A", "layer": 1})")},
         "content/scenes/bad.json: /objects/0/layer: layer 1 is not in the layer table (layers: 0 Default, 2 "
         "Player, "
         "3 Enemy)"},
        {{scene(R"({"name": "A", "components": [{"type": "Sampel"}]})")},
         "content/scenes/bad.json: /objects/0/components/0/type: unknown component type \"Sampel\" (did you "
         "mean "
         "Sample?)"},
        {{scene(R"({"name": "A", "components": [{"enabled": true}]})")},
         "content/scenes/bad.json: /objects/0/components/0: a component needs \"type\""},
        {{sample(R"("stat_helth": 3)")},
         "content/scenes/bad.json: /objects/0/components/0/stat_helth: Sample has no field \"stat_helth\" "
         "(did you "
         "mean stat_health?)"},
        {{sample(R"("stat_health": "lots")")},
         "content/scenes/bad.json: /objects/0/components/0/stat_health: expected an integer, got the text "
         "\"lots\""},
        {{{"scenes/title.json",
           R"({"number": 0, "name": "title", "objects": [{"name": "A"}, {"name": "B"}, {"name": "C"},
               {"name": "D", "components": [{"type": "Sample", "stat_health": 900}]}]})"}},
         "content/scenes/title.json: /objects/3/components/0/stat_health: 900 is outside 0..500"},
        {{sample(R"("mood": "sleepy")")},
         "content/scenes/bad.json: /objects/0/components/0/mood: \"sleepy\" is not a vezu::Temper (one of "
         "calm, "
         "angry)"},
        {{sample(R"("target": "Nowhere/Else")")},
         "content/scenes/bad.json: /objects/0/components/0/target: no object at path \"Nowhere/Else\" in "
         "this file"},
        {{scene(R"({"name": "A", "children": [{"name": "B"}],
             "components": [{"type": "Sample", "buddy": "A/B"}]})")},
         "content/scenes/bad.json: /objects/0/components/0/buddy: the object \"A/B\" has no Sample"},
        {{sample(R"("spawn": "ey")")},
         "content/scenes/bad.json: /objects/0/components/0/spawn: no template named \"ey\""},
        {{sample(R"("cue": "sfx_missing")")},
         "content/scenes/bad.json: /objects/0/components/0/cue: no audio cue \"sfx_missing\" in the cue "
         "table"},
        {{sample(R"("cue": "sfx_hti")")},
         "content/scenes/bad.json: /objects/0/components/0/cue: no audio cue \"sfx_hti\" in the cue table "
         "(did you mean sfx_hit?)"},
        {{sample(R"("cues": ["sfx_hit", "sfx_hitt"])")},
         "content/scenes/bad.json: /objects/0/components/0/cues/1: no audio cue \"sfx_hitt\" in the cue "
         "table (did you mean sfx_hit?)"},
        {{scene(R"({"template": "eyes"})")},
         "content/scenes/bad.json: /objects/0/template: no template named \"eyes\" (did you mean eye?)"},
        {{scene(R"({"template": "eye", "components": []})")},
         "content/scenes/bad.json: /objects/0/components: unknown key of a template instance (expected "
         "template, name, position, rotation, active, tag, overrides, children)"},
        // Overrides are checked like the fields they change, at the key that names them.
        {{scene(R"({"template": "eye", "overrides": [1]})")},
         "content/scenes/bad.json: /objects/0/overrides: expected {\"PATH:TYPE.FIELD\": value, ...}, got a "
         "list"},
        {{scene(R"({"template": "eye", "overrides": {"Sample.stat_health": 3}})")},
         "content/scenes/bad.json: /objects/0/overrides/Sample.stat_health: expected a key "
         "\"PATH:TYPE.FIELD\" "
         "such as \"Body:MGR_Enemy.stat_health\" (an empty PATH is the instance's root), got "
         "\"Sample.stat_health\""},
        {{scene(R"({"template": "eye", "overrides": {"Lid/Top:Sample.stat_health": 3}})")},
         "content/scenes/bad.json: /objects/0/overrides/Lid~1Top:Sample.stat_health: no object \"Lid/Top\" "
         "in "
         "template \"eye\""},
        {{scene(R"({"template": "eye", "overrides": {":Sampel.stat_health": 3}})")},
         "content/scenes/bad.json: /objects/0/overrides/:Sampel.stat_health: the root of template \"eye\" "
         "has no Sampel component (its components: Sample)"},
        {{scene(R"({"template": "eye", "overrides": {":Sample.stat_helth": 3}})")},
         "content/scenes/bad.json: /objects/0/overrides/:Sample.stat_helth: Sample has no field "
         "\"stat_helth\" (did you mean stat_health?)"},
        {{scene(R"({"template": "eye", "overrides": {":Sample.stat_health": 900}})")},
         "content/scenes/bad.json: /objects/0/overrides/:Sample.stat_health: 900 is outside 0..500"},
        {{scene(R"({"template": "eye", "overrides": {":Sample.mood": "sleepy"}})")},
         "content/scenes/bad.json: /objects/0/overrides/:Sample.mood: \"sleepy\" is not a vezu::Temper (one "
         "of calm, angry)"},
        // An override's paths start at the instance's root, as the template's own do.
        {{scene(R"({"name": "Eye"}, {"template": "eye", "overrides": {":Sample.target": "Eye"}})")},
         "content/scenes/bad.json: /objects/1/overrides/:Sample.target: no object at path \"Eye\" in this "
         "file"},
        {{scene(R"({"template": "eye", "overrides": {":Sample.cue": "sfx_hti"}})")},
         "content/scenes/bad.json: /objects/0/overrides/cue: no audio cue \"sfx_hti\" in the cue table (did "
         "you mean sfx_hit?)"},
        {{{"templates/variant.json", R"({"name": "variant", "root": {"template": "eye",
             "children": [{"name": "Lid", "scale": 2}]}})"}},
         "content/templates/variant.json: /root/children/0/scale: expected a vector [x, y, z], got 2"},
        // A scene's paths start at its own root objects, never in another file.
        {{{"scenes/a.json", R"({"number": 2, "name": "a", "objects": [{"name": "Shared"}]})"},
          scene(R"({"name": "A", "components": [{"type": "Sample", "target": "Shared"}]})")},
         "content/scenes/bad.json: /objects/0/components/0/target: no object at path \"Shared\" in this "
         "file"},
        {{{"scenes/a.json", R"({"number": 1, "name": "one"})"},
          {"scenes/b.json", R"({"number": 1, "name": "uno"})"}},
         "content/scenes/b.json: /number: scene number 1 is already taken by content/scenes/a.json"},
        {{{"scenes/a.json", R"({"number": 1, "name": "one"})"},
          {"scenes/b.json", R"({"number": 2, "name": "one"})"}},
         "content/scenes/b.json: /name: the scene name \"one\" is already taken by content/scenes/a.json"},
        {{{"templates/bad.json", R"({"name": "bad", "root": {"name": "R", "components": [{"type": "Sample",
             "stat_health": 600}]}})"}},
         "content/templates/bad.json: /root/components/0/stat_health: 600 is outside 0..500"},
        // In a template, paths start at its root.
        {{{"templates/bad.json", R"({"name": "bad", "root": {"name": "R", "children": [{"name": "Body"}],
             "components": [{"type": "Sample", "target": "R/Body"}]}})"}},
         "content/templates/bad.json: /root/components/0/target: no object at path \"R/Body\" in this file"},
        {{{"templates/bad.json", R"({"name": "bad"})"}},
         "content/templates/bad.json: /: a template needs \"root\", its root object"},
        {{{"templates/bad.json", R"({"name": "eye", "root": {"name": "E"}})"}},
         "content/templates/eye.json: /name: template \"eye\" is also defined in content/templates/bad.json"},
        {{{"templates/a.json", R"({"name": "a", "root": {"name": "A", "children": [{"template": "b"}]}})"},
          {"templates/b.json", R"({"name": "b", "root": {"name": "B", "children": [{"template": "a"}]}})"}},
         "content/templates/b.json: /root/children/0/template: template \"a\" contains itself (a -> b -> a)"},
        {{{"templates/c.json", R"({"name": "c", "root": {"template": "c"}})"}},
         "content/templates/c.json: /root/template: template \"c\" contains itself (c -> c)"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"length": -1}}})"}},
         "content/audio/cues.json: /cues/sfx_a/length: -1 is not a length (a finite number of seconds from "
         "0)"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"length": 1, "lop": true}}})"}},
         "content/audio/cues.json: /cues/sfx_a/lop: unknown key of a cue (did you mean loop?)"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"loop": false}}})"}},
         "content/audio/cues.json: /cues/sfx_a: a cue that does not loop needs \"length\" (seconds)"},
        // What a cue sounds like is checked like everything else.
        {{{"audio/cues.json",
           R"({"cues": {"sfx_a": {"patch": {"wave": "sine", "decay": 0.2, "sustian": 1}}}})"}},
         "content/audio/cues.json: /cues/sfx_a/patch/sustian: unknown key of a patch (did you mean "
         "sustain?)"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"patch": {"wave": "pulse", "decay": 0.2}}}})"}},
         "content/audio/cues.json: /cues/sfx_a/patch/wave: expected a wave: square, saw, triangle, sine or "
         "noise, "
         "got the text \"pulse\""},
        {{{"audio/cues.json",
           R"({"cues": {"sfx_a": {"patch": {"wave": "sine", "frequency": 30000, "decay": 1}}}})"}},
         "content/audio/cues.json: /cues/sfx_a/patch/frequency: 30000 is out of range: expected a frequency "
         "in Hz "
         "from 20 to 20000"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"patch": {"wave": "sine"}}}})"}},
         "content/audio/cues.json: /cues/sfx_a/patch: a patch needs a length: attack + sustain + decay is 0 "
         "seconds"},
        {{{"audio/cues.json",
           R"({"cues": {"sfx_a": {"length": 0.5, "patch": {"wave": "noise", "attack": 0.1, "decay": 0.3}}}})"}},
         "content/audio/cues.json: /cues/sfx_a/length: 0.5 s, but its patch lasts 0.4 s (attack + sustain + "
         "decay)"},
        {{{"audio/cues.json",
           R"({"cues": {"sfx_a": {"length": 1, "volume": 2, "patch": {"wave": "sine", "decay": 1}}}})"}},
         "content/audio/cues.json: /cues/sfx_a/volume: 2 is out of range: expected a volume from 0 to 1"},
        {{{"audio/cues.json",
           R"({"cues": {"sfx_a": {"patch": {"wave": "sine", "decay": 1}, "file": "a.wav"}}})"}},
         "content/audio/cues.json: /cues/sfx_a: a cue sounds one way: give one of \"patch\", \"pattern\" or "
         "\"file\""},
        {{{"audio/cues.json",
           R"({"cues": {"mus": {"loop": true, "length": 4, "pattern": {"tempo": 120, "bars": 1,
             "voices": [{"patch": {"wave": "saw", "decay": 0.1}, "notes": "a3 - h3 ."}]}}}})"}},
         "content/audio/cues.json: /cues/mus/pattern/voices/0/notes: token 3, \"h3\", is not a step: "
         "expected a "
         "note (a to g, then # or b, then an octave 0 to 8), x (the patch's own pitch), - (hold) or . "
         "(rest)"},
        {{{"audio/cues.json", R"({"cues": {"mus": {"loop": true, "pattern": {"tempo": 120, "bars": 1,
             "voices": [{"patch": {"wave": "saw", "decay": 0.1}, "notes": "- a3"}]}}}})"}},
         "content/audio/cues.json: /cues/mus/pattern/voices/0/notes: token 1, \"-\", holds a note, but no "
         "note "
         "comes before it"},
        {{{"audio/cues.json", R"({"cues": {"mus": {"loop": true, "pattern": {"tempo": 120, "bars": 1,
             "voices": [{"patch": {"wave": "saw", "decay": 0.1}, "notes": "a3 .*17"}]}}}})"}},
         "content/audio/cues.json: /cues/mus/pattern/voices/0/notes: token 2 repeats \".\" 17 times: "
         "expected 1 "
         "to 16"},
        {{{"audio/cues.json", R"({"cues": {"mus": {"loop": true, "pattern": {"tempo": 120, "bars": 1,
             "voices": [{"patch": {"wave": "saw", "decay": 0.1}, "notes": "a3 .*15 c4"}]}}}})"}},
         "content/audio/cues.json: /cues/mus/pattern/voices/0/notes: the sequence has 17 steps, more than "
         "the "
         "pattern's 16"},
        // A loop lasts its bars exactly: 2 bars of 4 beats at 120 beats a minute are 4 s.
        {{{"audio/cues.json",
           R"({"cues": {"mus": {"loop": true, "length": 5, "pattern": {"tempo": 120, "bars": 2,
             "voices": [{"patch": {"wave": "saw", "decay": 0.1}, "notes": "a3"}]}}}})"}},
         "content/audio/cues.json: /cues/mus/length: 5 s, but its pattern lasts 4 s (bars x beats x 60 / "
         "tempo)"},
        {{{"audio/cues.json", R"({"cues": {"mus": {"loop": true, "pattern": {"bars": 2, "voices": []}}}})"}},
         "content/audio/cues.json: /cues/mus/pattern: a pattern needs \"tempo\""},
        // Rendered whole before play, so bounded: 256 bars of 16 beats at 20 a minute would be hours.
        {{{"audio/cues.json",
           R"({"cues": {"mus": {"loop": true, "pattern": {"tempo": 20, "beats": 16, "bars": 256,
             "voices": [{"patch": {"wave": "saw", "decay": 0.1}, "notes": "a3"}]}}}})"}},
         "content/audio/cues.json: /cues/mus: the pattern would last 1.229e+04 s; a synthesized sound lasts "
         "at "
         "most 600 s"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"file": "audio/missing.wav"}}})"}},
         "content/audio/cues.json: /cues/sfx_a/file: the sound file \"audio/missing.wav\" cannot be opened"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"file": "../secret.wav"}}})"}},
         "content/audio/cues.json: /cues/sfx_a/file: \"../secret.wav\" is outside the content folder; name a "
         "file below it"},
        {{{"audio/cues.json", R"({"cues": {"sfx_a": {"file": "audio/cues.json"}}})"}},
         "content/audio/cues.json: /cues/sfx_a/file: the sound file \"audio/cues.json\" is not a WAV or Ogg "
         "Vorbis file"},
        {{{"audio/broken.ogg", "OggS and then nothing a decoder could read"},
          {"audio/cues.json", R"({"cues": {"sfx_a": {"file": "audio/broken.ogg"}}})"}},
         "content/audio/cues.json: /cues/sfx_a/file: the sound file \"audio/broken.ogg\" is cut short (its "
         "last "
         "page runs past the end of the file)"},
        {{{"physics/layers.json", R"({"layers": ["Default", "Player", "Player"]})"}},
         "content/physics/layers.json: /layers/2: the layer name \"Player\" is given twice"},
        {{{"physics/layers.json", R"({"layers": ["", "Player"]})"}},
         "content/physics/layers.json: /layers/0: layer 0 needs a name: it holds every object that names no "
         "layer"},
        {{{"physics/layers.json", R"({"layers": ["Default"], "touch": [["Default", "Water"]]})"}},
         "content/physics/layers.json: /touch/0/1: no layer \"Water\" in the layer table (layers: 0 "
         "Default)"},
        {{{"physics/layers.json", R"({"layers": ["Default"], "touch": [], "apart": []})"}},
         "content/physics/layers.json: /apart: give either \"touch\" or \"apart\", not both"},
        {{{"physics/layers.json", R"({"layers": ["Default", "Enemy"], "crowd": ["Enemy"]})"}},
         "content/physics/layers.json: /crowd/0: crowd layers must be apart from themselves, but \"Enemy\" "
         "touches itself"},
        {{{"physics/layers.json",
           R"({"layers": ["Default", "Enemy", "Fist"], "apart": [["Enemy", "Enemy"], ["Fist", "Fist"]],
               "crowd": ["Enemy", "Fist"]})"}},
         "content/physics/layers.json: /crowd/1: crowd layers must be apart from each other, but \"Fist\" "
         "touches \"Enemy\""},
        {{{"physics/layers.json", R"({"layers": ["Default"], "crowd": "Default"})"}},
         "content/physics/layers.json: /crowd: expected a list of layer names, got the text \"Default\""},
    };
    for (const Case& c : cases) {
        // Drops the folder of the previous case, or the one gtest prepared for the first, so no
        // file leaks into the next. TearDown() has to come first, because SetUp() overwrites the
        // path to delete. The last folder is left to gtest's own teardown.
        TearDown();
        SetUp();
        // The common base that the cases lean on. The suggestions come from it: "Enemies" leads to
        // Enemy, "sfx_hti" to sfx_hit and "eyes" to eye. The list of valid layers in one message
        // is this table too.
        write("physics/layers.json", R"({"layers": ["Default", "", "Player", "Enemy"]})");
        write("audio/cues.json", R"({"cues": {"sfx_hit": {"length": 0.2}}})");
        // The file name matters for the case that defines "eye" a second time: bad.json is read
        // before eye.json, so the error is reported in eye.json and names bad.json as the first
        // owner.
        write("templates/eye.json",
              R"({"name": "eye", "root": {"name": "Eye", "components": [{"type": "Sample"}]}})");
        // Comes after the base so that a case's own layers.json or cues.json wins over the common
        // one.
        for (const auto& [rel, text] : c.files)
            write(rel, text);
        // On a mismatch the last file of the case is printed, since a table entry has no name of
        // its own.
        EXPECT_EQ(load_error(), c.error) << c.files.back().second;
    }
}

// A variant is its base template plus changed fields and added objects: spawned by its own name,
// every override is in place before any component hears it was created, its references reach the
// added objects, and the base itself stays as it was. A scene's instance can override the variant
// again.
TEST_F(ContentTest, AVariantTemplateIsItsBaseWithOverridesAndAddedObjects) {
    // The base's values differ from those of the variant in each field compared below, so a value
    // that comes from the wrong template shows up.
    write("templates/base.json", R"({"name": "base", "root": {"name": "Brawler", "children": [
        {"name": "Body", "components": [{"type": "Sample", "stat_health": 75, "mood": "calm"}]}]}})");
    // An override key is the object's path below the root, a colon, the component type, a dot and
    // the field. The friends name objects that only the variant's "children" add, so the
    // references must be resolved after both the base and the additions are in place.
    write("templates/variant.json", R"({"name": "variant", "root": {"template": "base",
        "overrides": {"Body:Sample.stat_health": 120, "Body:Sample.friends": ["Route/A", "Route/B"],
                      "Body:Sample.target": "", "Body:Sample.mood": "angry"},
        "children": [{"name": "Route", "children": [{"name": "A", "position": [3, 0, 0]},
                                                    {"name": "B", "position": [0, 0, 3]}]}]}})");
    // Three layers of values for one field: the base says 75, the variant 120 and this instance
    // 200, and the outermost must win. Mood and friends are not mentioned here and must come
    // through from the variant.
    write("scenes/title.json", R"({"number": 0, "name": "title", "objects": [
        {"template": "variant", "name": "Guard", "overrides": {"Body:Sample.stat_health": 200}}]})");
    World world(test::quiet_config());
    auto lib = library(world);
    lib->load();

    struct Case {
        const char* name;
        int health;
        Temper mood;
        std::size_t friends;
    };
    // The base comes from the same loaded library as the variant. If the overrides had been
    // written into the base itself, its row would show 120 and angry.
    const Case cases[] = {{"base", 75, Temper::calm, 0}, {"variant", 120, Temper::angry, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* made =
            world.instantiate(*lib->find_template(c.name), glm::vec3(0), glm::quat(1, 0, 0, 0));
        ASSERT_NE(made, nullptr);
        // Neither template's name is used. The root's name comes from the base, since the variant
        // gives no name of its own.
        EXPECT_EQ(made->name(), "Brawler");
        Sample* body = made->find_child("Body")->get<Sample>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->stat_health, c.health);
        EXPECT_EQ(body->health_when_created, c.health) << "overridden before it woke";
        EXPECT_EQ(body->mood, c.mood);
        ASSERT_EQ(body->friends.size(), c.friends);
        // The base sets neither friends nor a target, so these checks apply to the variant alone.
        // The target's empty path must lead to the object just made.
        if (c.friends > 0) {
            EXPECT_EQ(body->friends[1].get(), made->find_child("Route/B"));
            EXPECT_EQ(body->target.get(), made);
            EXPECT_TRUE(body->target_set_after_load);
        }
        // Removes the object at once, so the next template and the scene are not built beside
        // leftovers.
        world.destroy_now(*made);
    }

    ASSERT_TRUE(world.start_scene(0));
    // The instance's name "Guard" replaces "Brawler" in the path, while the names below the root
    // stay those of the template.
    Sample* guard = world.find("Guard/Body")->get<Sample>();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->stat_health, 200);
    EXPECT_EQ(guard->mood, Temper::angry) << "the variant's own overrides hold below the scene's";
    ASSERT_EQ(guard->friends.size(), 2u);
    EXPECT_EQ(guard->friends[0].get(), world.find("Guard/Route/A"));
}

// One layer more than the 32 allowed. The names L0 to L32 all differ, so the limit is the only
// rule broken.
TEST_F(ContentTest, TooManyLayers) {
    std::string names;
    // The comma goes before every name but the first, which keeps the list valid JSON.
    for (int i = 0; i < 33; ++i)
        names += (i ? ", \"L" : "\"L") + std::to_string(i) + "\"";
    write("physics/layers.json", "{\"layers\": [" + names + "]}");
    EXPECT_EQ(load_error(), "content/physics/layers.json: /layers: 33 layers, at most 32");
}

TEST_F(ContentTest, ScratchBuildCatchesASceneThatIsNeverLoaded) {
    write("scenes/a_title.json", R"({"number": 0, "name": "title", "objects": [{"name": "Logo"}]})");
    // Gate has no children, so "Gate/Hinge" leads nowhere. The file prefixes put the good scene
    // first, so it has already been read when this one fails.
    write("scenes/b_unused.json", R"({"number": 7, "name": "unused", "objects": [
        {"name": "Gate", "components": [{"type": "Sample", "target": "Gate/Hinge"}]}]})");
    World world(test::quiet_config());
    auto lib = library(world);
    try {
        lib->load();
        // Without this line the test would pass if load() did not throw at all, as the checks in
        // the handler would be skipped.
        FAIL() << "a dangling reference in an unused scene loaded";
    } catch (const ContentError& e) {
        EXPECT_STREQ(
            e.what(),
            "content/scenes/b_unused.json: /objects/0/components/0/target: no object at path \"Gate/Hinge\" "
            "in this file");
    }
    // A failed load registers nothing, not even the good scene before it.
    EXPECT_FALSE(world.scenes().has(0));
    // The trial build that found the bad reference left no object in the game's world.
    EXPECT_EQ(world.object_count(), 0u);
}

// The reload changes the layer table in a valid way and adds a faulty template. The layers must
// then be rolled back although their own file was fine.
TEST_F(ContentTest, FailedReloadKeepsWhatWasLoaded) {
    write("physics/layers.json", R"({"layers": ["Default", "Player"]})");
    write("templates/eye.json", R"({"name": "eye", "root": {"name": "Eye"}})");
    World world(test::quiet_config());
    auto lib = library(world);
    lib->load();
    // Held across the failed reload, so the comparison below proves that the template is the same
    // one and not an equal copy read again.
    TemplateRef eye = lib->find_template("eye");
    write("physics/layers.json", R"({"layers": ["Default"]})");
    write("templates/bad.json", R"({"name": "bad", "root": {"name": "B", "layer": "Nope"}})");
    EXPECT_THROW(lib->load(), ContentError);
    EXPECT_EQ(lib->find_template("eye"), eye);
    EXPECT_EQ(lib->find_template("bad"), nullptr);
    // The new file has no Player layer, so finding it at 1 shows that the earlier table is still
    // in force.
    EXPECT_EQ(lib->layer_index("Player"), 1);
}

// A reload that fails on its last file leaves every part of the content as the good load left
// it: the folder loaders' libraries too, and the layer table's crowd layers.
TEST_F(ContentTest, AReloadWithOneBadFileRestoresEverything) {
    // Enemy is listed as apart from itself because a crowd layer may not touch itself; without
    // that pair this first load would fail.
    write("physics/layers.json", R"({"layers": ["Default", "Enemy"],
                                     "apart": [["Enemy", "Enemy"]], "crowd": ["Enemy"]})");
    write("clips/fades.json", R"({"clips": [{"name": "fade", "length": 1, "tracks": []}]})");
    write("controllers/hero.json", R"({"states": [{"name": "Idle", "length": 1}]})");
    write("timelines/intro.json", R"({"length": 2})");
    write("templates/eye.json", R"({"name": "eye", "root": {"name": "Eye"}})");
    World world(test::quiet_config());
    // The library is a service of the world here, because install_platform_services() is handed
    // the world alone. Components are registered and services installed before load(), so the
    // folders of clips, controllers and timelines are taken in by that first load.
    auto& lib = world.emplace_service<ContentLibrary>(world, root_.string());
    register_platform_components(lib.registry());
    install_platform_services(world);
    lib.load();
    // These references are taken once and read again after both later loads, so a load has to
    // change the contents of the libraries in place and not replace the library objects.
    const auto& clips = *world.service<ClipLibrary>();
    const auto& controllers = *world.service<ControllerLibrary>();
    const auto& timelines = *world.service<TimelineLibrary>();
    // Kept to compare by identity later: after the failed reload, find() must return this same
    // clip.
    const auto fade = clips.find("fade");
    ASSERT_NE(fade, nullptr);

    // Every folder changes, and the one scene is bad.
    write("physics/layers.json", R"({"layers": ["Default", "Enemy"]})");
    // The file is replaced rather than joined by another, so a completed load must lose "fade" as
    // well as gain "blink". The controllers and timelines get an additional file instead and must
    // keep their old entry.
    write("clips/fades.json", R"({"clips": [{"name": "blink", "length": 1, "tracks": []}]})");
    write("controllers/rain.json", R"({"states": [{"name": "Fall", "length": 1}]})");
    write("timelines/outro.json", R"({"length": 3})");
    write("templates/ear.json", R"({"name": "ear", "root": {"name": "Ear"}})");
    // The only fault in the folder: the layer "Nope" is in no table. Everything else written above
    // would load.
    write("scenes/bad.json", R"({"number": 0, "name": "bad", "objects": [{"name": "A", "layer": "Nope"}]})");
    EXPECT_THROW(lib.load(), ContentError);

    EXPECT_EQ(clips.names(), std::vector<std::string>{"fade"});
    EXPECT_EQ(clips.find("fade"), fade);
    EXPECT_EQ(controllers.names(), std::vector<std::string>{"hero"});
    EXPECT_EQ(timelines.names(), std::vector<std::string>{"intro"});
    EXPECT_NE(lib.find_template("eye"), nullptr);
    EXPECT_EQ(lib.find_template("ear"), nullptr);
    // The new layers.json has neither "apart" nor "crowd". Had it stayed in force, this list would
    // be empty and layer 1 would touch itself in the next check.
    EXPECT_EQ(lib.crowd_layers(), std::vector<std::string>{"Enemy"});
    EXPECT_FALSE(lib.layers_touch(1, 1));
    EXPECT_FALSE(world.scenes().has(0));

    // Once the file is fixed the next load takes every change.
    write("scenes/bad.json", R"({"number": 0, "name": "good", "objects": [{"name": "A"}]})");
    lib.load();
    // The completed load replaces the old set: fades.json no longer defines "fade", so that name
    // is gone, while hero and intro remain because their files are still there.
    EXPECT_EQ(clips.names(), std::vector<std::string>{"blink"});
    EXPECT_EQ(controllers.names(), (std::vector<std::string>{"hero", "rain"}));
    EXPECT_EQ(timelines.names(), (std::vector<std::string>{"intro", "outro"}));
    EXPECT_TRUE(lib.crowd_layers().empty());
}

// A template reference may be held longer than the library that made it. Using it then must still
// give an object and a log line, not a crash or null.
TEST_F(ContentTest, ATemplateThatOutlivesItsLibraryBuildsAnEmptyObject) {
    write("templates/eye.json",
          R"({"name": "eye", "root": {"name": "Eye", "components": [{"type": "Sample"}]}})");
    World world(test::quiet_config());
    TemplateRef eye;
    {
        auto lib = library(world);
        lib->load();
        // Assigned to the outer variable, so the reference survives the end of this block while
        // the library does not.
        eye = lib->find_template("eye");
    }
    SceneObject* made = world.instantiate(*eye, glm::vec3(0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(made, nullptr);
    // The template's own name in lower case, not the root's name "Eye": the description of the
    // root went with the library, and with it the Sample.
    EXPECT_EQ(made->name(), "eye");
    EXPECT_TRUE(made->components().empty());
    EXPECT_TRUE(
        world.log().contains("content: template \"eye\" could not be built: the content library is gone"));
}

TEST_F(ContentTest, LayerTables) {
    {
        World world(test::quiet_config());
        auto lib = library(world);
        // The folder holds no files at all here, which must count as valid content.
        lib->load();  // no layer file: one layer that touches itself
        EXPECT_EQ(lib->layer_names(), std::vector<std::string>{"Default"});
        EXPECT_TRUE(lib->layers_touch(0, 0));
        // Layer 1 does not exist in this table, so the question is answered with false and not
        // with an error.
        EXPECT_FALSE(lib->layers_touch(0, 1));
    }
    // With "touch", just the listed pairs touch. A pair may mix a name and a number: ["Enemy", 2]
    // joins layer 3 with Player.
    write(
        "physics/layers.json",
        R"({"layers": ["Default", "", "Player", "Enemy"], "touch": [["Default", "Default"], ["Enemy", 2]]})");
    {
        World world(test::quiet_config());
        auto lib = library(world);
        lib->load();
        // The pair was listed once as Enemy and 2 but must hold in both directions.
        EXPECT_TRUE(lib->layers_touch(3, 2));
        EXPECT_TRUE(lib->layers_touch(2, 3));
        // Player was not paired with itself, so it does not touch itself; that is not implied by
        // its touching another layer.
        EXPECT_FALSE(lib->layers_touch(2, 2));
        EXPECT_FALSE(lib->layers_touch(0, 3));
        // The empty text marks a hole in the table and is not a name, so looking it up finds
        // nothing and not slot 1.
        EXPECT_EQ(lib->layer_index(""), -1);
        EXPECT_EQ(lib->layer_index("Enemy"), 3);
    }
    // "apart" works the other way round from "touch": all pairs touch except those listed, so only
    // Enemy with Enemy is false here.
    write("physics/layers.json",
          R"({"layers": ["Default", "Player", "Enemy"], "apart": [["Enemy", "Enemy"]]})");
    {
        World world(test::quiet_config());
        auto lib = library(world);
        lib->load();
        EXPECT_TRUE(lib->layers_touch(1, 2));
        EXPECT_TRUE(lib->layers_touch(0, 0));
        EXPECT_FALSE(lib->layers_touch(2, 2));
    }
}

TEST_F(ContentTest, FolderLoadersRunInNameOrderAndNameTheFile) {
    // Written with b before a, so an order that merely followed the creation of the files would be
    // noticed.
    write("clips/b.json", R"({"n": 2})");
    write("clips/a.json", R"({"n": 1})");
    // Neither this file nor the text file below holds JSON, so the load would fail if the folder
    // loader picked either of them up.
    write("clips/.a.json.swp", "not content");
    write("clips/notes.txt", "not content");
    World world(test::quiet_config());
    auto lib = library(world);
    std::vector<std::string> seen;
    // The loader gets the file's display path and its parsed JSON, and must be added before
    // load(). It keeps a reference to seen, which therefore has to live as long as the library may
    // call it.
    lib->add_folder_loader("clips", [&seen](const std::string& file, const Json& json) {
        seen.push_back(file + "=" + json.at("n").dump());
    });
    lib->load();
    EXPECT_EQ(seen, (std::vector<std::string>{"content/clips/a.json=1", "content/clips/b.json=2"}));

    // A loader that fails with a plain exception still names the file.
    World other(test::quiet_config());
    auto failing = library(other);
    // at() throws the JSON library's own exception for the missing key, which knows nothing of the
    // file it came from.
    failing->add_folder_loader("clips",
                               [](const std::string&, const Json& json) { (void)json.at("missing"); });
    try {
        failing->load();
        FAIL() << "the loader's failure was lost";
    } catch (const ContentError& e) {
        // rfind with position 0 asks whether the message starts with this text. The rest is the
        // wording of the inner exception and is left open. The place is just "/" because the
        // loader gave no key.
        EXPECT_EQ(std::string(e.what()).rfind("content/clips/a.json: /: ", 0), 0u) << e.what();
    }
}

TEST_F(ContentTest, SceneTextFromMemoryIsCheckedWithoutRegistering) {
    write("templates/eye.json", R"({"name": "eye", "root": {"name": "Eye"}})");
    World world(test::quiet_config());
    auto lib = library(world);
    lib->load();
    // The text is checked against what the library has loaded, here the template "eye". An
    // instance and an object that refers to it by its new name "Left" must both pass.
    EXPECT_NO_THROW(lib->check_scene_text("memory.json", R"({"number": 3, "name": "m", "objects": [
        {"template": "eye", "name": "Left"}, {"name": "A", "components": [{"type": "Sample", "target": "Left"}]}]})"));
    EXPECT_FALSE(world.scenes().has(3));
    try {
        // The same scene number as before is accepted again, since the first check registered
        // nothing. The file name passed in opens the message as given, without the "content/" of
        // files on disk.
        lib->check_scene_text("memory.json",
                              R"({"number": 3, "name": "m", "objects": [{"name": "A", "tag": ""}]})");
        FAIL() << "an empty tag passed";
    } catch (const ContentError& e) {
        EXPECT_STREQ(
            e.what(),
            "memory.json: /objects/0/tag: a tag may not be empty (objects without a tag are \"Untagged\")");
    }
}

// Where a binary looks for its content: installed beside it, else the repository's for a binary
// in its build tree; never through a link, never the repository's for a copy elsewhere.
TEST(ContentRoot, FoundBesideTheBinaryOrInTheBuildTree) {
    std::string pattern = (fs::temp_directory_path() / "vezu-root-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The temporary folder may itself be reached through a link. With the real path as base, the
    // expected results can be compared as plain text.
    const fs::path base = fs::canonical(pattern);
    // Creates an empty file and the folders above it. The lookup is asked about paths alone, so
    // the binaries need no content.
    auto touch = [](const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "";
    };
    touch(base / "usr/bin/vezu");
    fs::create_directories(base / "usr/share/vezu/content/scenes");
    touch(base / "opt/bin/vezu");
    fs::create_directories(base / "elsewhere/content");
    fs::create_directories(base / "opt/share/vezu");
    // The installed layout, except that the content folder is a link to another place, which the
    // lookup must refuse.
    fs::create_directory_symlink(base / "elsewhere/content", base / "opt/share/vezu/content");
    touch(base / "build/vezu");
    fs::create_directories(base / "src/content");
    fs::create_directories(base / "links");
    // The link is to the binary, not to the content. Following it leads to usr/bin, and the
    // content is looked for beside that.
    fs::create_symlink(base / "usr/bin/vezu", base / "links/vezu");
    const std::string build = (base / "build").string();
    const std::string source = (base / "src/content").string();

    struct Case {
        std::string binary;
        std::string found;
    };
    const Case cases[] = {
        {"usr/bin/vezu", "usr/share/vezu/content"},  // installed
        {"links/vezu", "usr/share/vezu/content"},    // started through a link to the installed one
        {"opt/bin/vezu", ""},                        // its share/vezu/content is a link out
        {"build/vezu", "src/content"},               // in the build tree
        {"gone/vezu", ""},                           // no such binary
    };
    for (const Case& c : cases) {
        // An empty expectation has to stay empty text; joined to base, it would turn into the base
        // folder's path.
        const std::string want = c.found.empty() ? "" : (base / c.found).string();
        EXPECT_EQ(find_content_root((base / c.binary).string(), build, source), want) << c.binary;
    }
    // This test does not use the fixture, so it has to remove its folder itself.
    fs::remove_all(base);
}

TEST(ContentRoot, EnvironmentOverridesTheRepositoryFolder) {
    const char* old = std::getenv("VEZU_CONTENT");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // environment is changed below.
    std::string saved = old ? old : "";
    unsetenv("VEZU_CONTENT");
    EXPECT_EQ(default_content_root(), std::string(VEZU_SOURCE_DIR) + "/content");
    // The folder does not exist: the variable's value is passed on as given, without a check.
    setenv("VEZU_CONTENT", "/somewhere/else", 1);
    EXPECT_EQ(default_content_root(), "/somewhere/else");
    // Tells a variable that was unset from one that was set to empty text, so later tests see the
    // environment as it was.
    if (old)
        setenv("VEZU_CONTENT", saved.c_str(), 1);
    else
        unsetenv("VEZU_CONTENT");
}

}  // namespace
}  // namespace vezu

namespace vezu {
namespace {

// A 16-bit PCM WAV file of `frames` frames of a rising ramp.
std::string pcm16_wav(int rate, int channels, int frames) {
    std::string out;
    // Appends the lowest byte first, as WAV requires, whatever the byte order of the machine. The
    // rate 24000 is 0x5DC0 and becomes C0 5D 00 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    auto u16 = [&](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    // Two bytes for each sample of each channel: 2400 stereo frames make 9600 bytes.
    const std::uint32_t bytes = static_cast<std::uint32_t>(frames * channels * 2);
    out += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the format
    // chunk with its header, 8 for the header of the data chunk, and then the samples.
    u32(36 + bytes);
    out += "WAVEfmt ";
    // The length of the format chunk's body, which the six fields after it fill: 2 + 2 + 4 + 4 + 2
    // + 2 bytes. The first of them, 1, stands for plain PCM.
    u32(16);
    u16(1);
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    // Bytes per second, followed by bytes per frame. Both depend on the channel count and must
    // agree with the rate and the 16 bits, or the header contradicts itself.
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint32_t>(channels * 2));
    u16(16);
    out += "data";
    u32(bytes);
    // Runs over the samples of all channels, interleaved. The value climbs by 7 from -10000 and
    // starts over before it reaches 10000, so it fits 16 bits for any number of samples used here.
    // The double cast gives the two's complement pattern of a negative value.
    for (int i = 0; i < frames * channels; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 7 % 20000 - 10000)));
    return out;
}

TEST_F(ContentTest, CueSoundsLoadWithTheirLengths) {
    // 2400 frames at 24000 a second are 0.1 s. With two channels, a length counted in samples
    // instead of frames would come out as 0.2 s.
    write("audio/door.wav", pcm16_wav(24000, 2, 2400));
    write("audio/cues.json", R"({"cues": {
        "sfx_door": {"file": "audio/door.wav", "volume": 0.5},
        "sfx_hit": {"patch": {"wave": "noise", "frequency": 3000, "attack": 0.01, "sustain": 0.04, "decay": 0.15,
                              "vibrato": {"rate": 6}, "lowpass": 2000}},
        "mus": {"loop": true, "pattern": {"tempo": 90, "beats": 3, "bars": 2,
                "voices": [{"patch": {"wave": "saw", "decay": 0.2}, "notes": "a2 - c#3 | eb3 .*3 x"}]}},
        "mus_end": {"length": 3, "pattern": {"tempo": 120, "bars": 1,
                    "voices": [{"patch": {"wave": "sine", "decay": 1}, "notes": "a4"}]}},
        "sfx_quiet": {"length": 0.2}}})");
    World world(test::quiet_config());
    // The library is a temporary and is gone after this line. The cue table belongs to the world's
    // audio, so it can be read afterwards.
    library(world)->load();
    const CueTable& table = world.audio().table();

    const CueDef* door = table.find("sfx_door");
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(door->sound && door->sound->data);
    EXPECT_EQ(door->sound->kind, CueSound::Kind::file);
    EXPECT_EQ(door->sound->data->channels, 2);
    EXPECT_DOUBLE_EQ(door->length, 0.1);
    EXPECT_DOUBLE_EQ(door->volume, 0.5);

    const CueDef* hit = table.find("sfx_hit");
    ASSERT_TRUE(hit && hit->sound);
    EXPECT_EQ(hit->sound->patch.wave, Wave::noise);
    // No length is given in the file, so it comes from the patch: 0.01 attack + 0.04 sustain +
    // 0.15 decay.
    EXPECT_DOUBLE_EQ(hit->length, 0.2);
    EXPECT_DOUBLE_EQ(hit->sound->patch.vibrato_rate, 6.0);
    // The vibrato in the file names just a rate, so this is the default depth.
    EXPECT_DOUBLE_EQ(hit->sound->patch.vibrato_depth, 0.5);

    // 2 bars of 3 beats of 4 steps at 90 beats a minute.
    const CueDef* mus = table.find("mus");
    ASSERT_TRUE(mus && mus->sound);
    // 6 beats of 60 / 90 s each are 4 s. The file gives no length for this loop.
    EXPECT_NEAR(mus->length, 4.0, 1e-9);
    const PatternVoice& voice = mus->sound->pattern.voices.at(0);
    // The steps of the written sequence, not of the pattern, which has 24: a2, its hold, c#3, eb3,
    // three rests and x.
    EXPECT_EQ(voice.steps, 8);
    // Holds and rests take up steps but make no notes of their own, so a2, c#3, eb3 and x remain.
    ASSERT_EQ(voice.notes.size(), 4u);
    // The "-" after a2 lengthens it by one step, which is why the next note starts at step 2 and
    // not 1.
    EXPECT_EQ(voice.notes[0].hold, 1);
    EXPECT_NEAR(voice.notes[0].frequency, 110.0, 1e-9);
    EXPECT_EQ(voice.notes[1].step, 2);
    EXPECT_EQ(voice.notes[2].step, 3);  // "|" counts for nothing
    // eb3 is at step 3 and ".*3" fills steps 4 to 6.
    EXPECT_EQ(voice.notes[3].step, 7);
    EXPECT_NEAR(voice.notes[3].frequency, 440.0, 1e-9);  // "x": the patch's own pitch

    // A one-shot pattern may ring out past its bars.
    EXPECT_DOUBLE_EQ(table.find("mus_end")->length, 3.0);
    // A cue with a length and no patch, pattern or file is valid; it has no sound to play.
    EXPECT_EQ(table.find("sfx_quiet")->sound, nullptr);
}

// An Ogg file is decoded whole while content loads, headless too: a stream that is broken or lies
// past its first header stops the load with the file and the field, instead of playing silent or
// oversized in the window.
TEST_F(ContentTest, AnOggCueIsDecodedAtLoadAndABrokenOneIsAContentError) {
    // 4410 samples at 22050 a second, one channel, so the cue must come out 0.2 s long.
    const std::vector<unsigned char> good = test::encode_ogg(1, 22050, test::sine(1, 22050, 4410));
    // The byte offsets at which the Ogg pages start; the broken variants below are cut and changed
    // at these places.
    const std::vector<std::size_t> pages = test::ogg_pages(good);
    // Guards the use of pages[2] below and makes sure that the stream has pages left after it.
    ASSERT_GT(pages.size(), 4u);
    auto text = [](const std::vector<unsigned char>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    };

    write("audio/door.ogg", text(good));
    write("audio/cues.json", R"({"cues": {"sfx_door": {"file": "audio/door.ogg"}}})");
    {
        World world(test::quiet_config());
        library(world)->load();
        const CueDef* door = world.audio().table().find("sfx_door");
        ASSERT_TRUE(door && door->sound && door->sound->data);
        EXPECT_DOUBLE_EQ(door->length, 0.2);
        // The samples are there right after the load, although nothing has been played.
        EXPECT_EQ(door->sound->data->samples.size(), 4410u);
    }

    auto damaged = good;
    // Byte 30 lies past the 27 fixed bytes of an Ogg page header, so the page is still recognised
    // as one but its checksum no longer fits. The error gives the start of the page and not the
    // changed byte.
    damaged[pages[2] + 30] ^= 0x5A;
    auto hour = good;
    // The granule position of a Vorbis stream's last page states its total length in samples: 3600
    // x 22050 = 79380000, far above the 600 s allowed, although the file is as small as before.
    test::set_granule(hour, pages.back(), std::int64_t{3600} * 22050);
    // Ends exactly at a page boundary, so nothing is cut short. What remains is the stream's
    // headers without audio.
    const std::vector<unsigned char> headers(good.begin(), good.begin() + static_cast<long>(pages[2]));
    const std::string field =
        "content/audio/cues.json: /cues/sfx_door/file: the sound file \"audio/door.ogg\" ";
    const std::pair<std::vector<unsigned char>, std::string> cases[] = {
        {damaged, "is damaged at byte " + std::to_string(pages[2])},
        {hour, "would last 3600.0 s (79380000 samples); a sound file holds at most 600 s"},
        {headers, "holds no samples"},
    };
    for (const auto& [bytes, error] : cases) {
        // Replaces the sound file alone; cues.json from the good load still points at it.
        write("audio/door.ogg", text(bytes));
        // Compares the start of the message as far as the expected text goes, so details that may
        // follow it are left open.
        EXPECT_EQ(load_error().substr(0, field.size() + error.size()), field + error);
    }
}

// a4 is 440 Hz, an octave down halves it, and a semitone is a factor of the twelfth root of 2: c4
// lies nine semitones below a4, which gives 261.6256. c#4 and db4 are the same pitch. In "bb1" the
// first b is the note and the second the flat. Text that is not a note gives 0 and not an error:
// an unknown letter, an octave above 8, or no octave at all.
TEST(NoteFrequencyTest, NamesNotesOfTheEqualTemperedScale) {
    const std::pair<const char*, double> cases[] = {{"a4", 440.0},     {"a3", 220.0},     {"c4", 261.6256},
                                                    {"c#4", 277.1826}, {"db4", 277.1826}, {"bb1", 58.2705},
                                                    {"b0", 30.8677},   {"g8", 6271.927},  {"h4", 0.0},
                                                    {"a9", 0.0},       {"a", 0.0},        {"a#", 0.0}};
    for (const auto& [name, hz] : cases)
        EXPECT_NEAR(note_frequency(name), hz, 1e-3) << name;
}

}  // namespace
}  // namespace vezu
