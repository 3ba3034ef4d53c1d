// Who may include whom, as docs/architecture.md draws it: every #include of every file under src/
// is read and checked against the folder table below. A failure names the file, the line and the
// rule it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vezu {
namespace {

namespace fs = std::filesystem;

// Names here are matched against the first folder under src/, while kFrontEnds is matched against
// the folder below src/platform. "tools" stands in both sets and means two places: src/tools here,
// src/platform/tools there.
const std::set<std::string> kGameFolders = {"game", "level", "player", "enemy", "ui", "camera", "tools"};
// A name in this set gets three things at once: a row in platform_rules() that sees the whole
// engine, the right to include the window libraries, and a ban on being included by game code.
const std::set<std::string> kFrontEnds = {"window", "render", "audio", "tools"};

// Platform folders and the platform folders their files may include ("" is src/platform itself,
// the registration file that installs every facility). A folder always sees itself.
const std::map<std::string, std::set<std::string>>& platform_rules() {
    // Built once, on the first call, by a lambda that runs in place. A row never lists its own
    // folder; broken_rule() lets a folder see itself before it looks at the row.
    static const std::map<std::string, std::set<std::string>> rules = [] {
        std::map<std::string, std::set<std::string>> r;
        r["core"] = {};
        r["io"] = {"core"};
        r["scene"] = {"core", "io"};
        r["content"] = {"core", "io", "scene"};
        // Physics, navigation, cameras and the look stand side by side and never see each other
        // or io.
        r["physics"] = {"core", "scene", "content"};
        r["nav"] = {"core", "scene", "content"};
        r["camera"] = {"core", "scene", "content"};
        r["look"] = {"core", "scene", "content"};
        // Copied into the rows of anim, ui, kit and debug. None of those four is in it, so they
        // cannot see each other: platform/ui including platform/anim/Clip.hpp is a break.
        const std::set<std::string> middle = {"core",    "io",  "scene",  "content",
                                              "physics", "nav", "camera", "look"};
        for (const char* top : {"anim", "ui", "kit", "debug"})
            r[top] = middle;
        // Everything except the front ends, with "" for files directly in src/platform. The "" row
        // gets this set too, so the registration file may include platform/kit but not
        // platform/render.
        std::set<std::string> engine = middle;
        engine.insert({"anim", "ui", "kit", "debug", ""});
        r[""] = engine;
        // The front ends stand side by side and never see each other, except that the developer
        // tools draw in the game's window.
        for (const std::string& f : kFrontEnds)
            r[f] = engine;
        // Must follow the loop above, which assigns the whole row and would wipe out an earlier
        // insert.
        r["tools"].insert("window");
        return r;
    }();
    return rules;
}

// Known breaks that may stay for now, each with why; none today.
const std::set<std::string> kKnownExceptions = {};

// Filled by position, both in read_includes() and in the case table at the end, so the order of
// the fields matters. With angled last and false by default, a quoted include can leave it out.
struct Include {
    std::string file;  // relative to the source root, "src/..."
    int line = 0;
    std::string target;  // as written
    bool angled = false;
};

// Reads lines as plain text and does not follow the preprocessor: an include inside an inactive
// #if block is listed too, while one behind // is not, because its line does not begin with #.
std::vector<Include> read_includes(const fs::path& root) {
    std::vector<Include> out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "src"))
        if (e.is_regular_file() && (e.path().extension() == ".hpp" || e.path().extension() == ".cpp" ||
                                    e.path().extension() == ".h"))
            files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the failure report the same from run
    // to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path);
        std::string text;
        int n = 0;
        while (std::getline(in, text)) {
            ++n;
            const auto first = text.find_first_not_of(" \t");
            if (first == std::string::npos || text.compare(first, 1, "#") != 0) continue;
            // Blanks may stand between # and the word, so "#  include" counts as well.
            const auto word = text.find_first_not_of(" \t", first + 1);
            if (word == std::string::npos || text.compare(word, 7, "include") != 0) continue;
            // An include that names a macro has neither quote nor bracket and is passed over.
            const auto open = text.find_first_of("\"<", word + 7);
            if (open == std::string::npos) continue;
            const char close_char = text[open] == '"' ? '"' : '>';
            // In #include "level/X.hpp" the opening quote is at 9 and the closing one at 21, so
            // the target is the 11 characters from 10 on.
            const auto close = text.find(close_char, open + 1);
            if (close == std::string::npos) continue;
            // generic_string() writes forward slashes on every platform, which the "src/..."
            // comparisons and the exception keys depend on.
            out.push_back({fs::relative(path, root).generic_string(), n,
                           text.substr(open + 1, close - open - 1), close_char == '>'});
        }
    }
    return out;
}

// "src/platform/physics/Physics.cpp" -> {"platform", "physics"}; "src/level/X.hpp" -> {"level", ""}.
struct Spot {
    std::string top;  // first folder under src/
    std::string sub;  // second folder, for platform files ("" at src/platform itself)
};

// Works on the text of the path alone, so the file need not exist. Folders below the second are
// ignored, and a file directly under src/ gets its own name as top, which no rule knows.
Spot place_of_file(const std::string& file) {
    const fs::path p = fs::path(file).lexically_relative("src");
    auto it = p.begin();
    Spot at;
    at.top = it->generic_string();
    if (at.top == "platform") {
        ++it;
        auto next = it;
        ++next;
        // The second part is a folder only if something follows it. "platform/physics/Physics.cpp"
        // gives "physics"; in "platform/PlatformComponents.cpp" the second part is the file
        // itself, so sub stays empty.
        at.sub = next == p.end() ? std::string() : it->generic_string();
    }
    return at;
}

// An include of ours names a path from src/: "platform/scene/World.hpp", "level/MGR_Level.hpp".
Spot place_of_include(const std::string& target) {
    // A bare name such as "Walker.hpp" gets itself as top folder and is therefore refused, even
    // when the file lies beside its includer.
    return place_of_file("src/" + target);
}

bool is_header(const std::string& file) {
    return file.size() > 4 && (file.ends_with(".hpp") || file.ends_with(".h"));
}

std::string label(const Spot& p) {
    return p.top == "platform" ? (p.sub.empty() ? "src/platform" : "platform/" + p.sub) : p.top;
}

// What the include breaks, or "" when it is allowed.
std::string broken_rule(const Include& inc) {
    const Spot from = place_of_file(inc.file);
    // The front-end set is asked only for platform files, so src/tools, a game folder, gains no
    // right to the window libraries.
    const bool front_end_or_app = from.top == "app" || (from.top == "platform" && kFrontEnds.count(from.sub));
    // Angled includes are checked by library prefix alone. One that matches no prefix, like
    // <vector>, is allowed from anywhere, and the folder table is not consulted.
    if (inc.angled) {
        const std::string& t = inc.target;
        const bool window_stack = t.starts_with("SDL") || t.starts_with("epoxy/") || t.starts_with("GL/") ||
                                  t.starts_with("GLES3/") || t.starts_with("imgui") || t.starts_with("stb");
        // render/ is a front end and would pass the general window check below, so SDL needs this
        // test of its own.
        if (t.starts_with("SDL") && from.top == "platform" && from.sub == "render")
            return "render/ draws through OpenGL alone: the window owns SDL";
        if (window_stack && !front_end_or_app)
            return "only window/, render/, audio/, tools/ and src/app see SDL2, OpenGL, ImGui and stb";
        // Any angled name that begins with "bt" is taken for Bullet, whatever library it comes
        // from.
        const bool bullet = t.starts_with("bt") || t.starts_with("Bullet") || t.starts_with("LinearMath/");
        if (bullet && !(from.top == "platform" && from.sub == "physics"))
            return "only platform/physics sees Bullet";
        const bool recast = t.starts_with("Recast") || t.starts_with("Detour");
        if (recast && !(from.top == "platform" && from.sub == "nav"))
            return "only platform/nav sees Recast and Detour";
        const bool vorbis = t.starts_with("vorbis/") || t.starts_with("ogg/");
        if (vorbis && !(from.top == "platform" && from.sub == "io"))
            return "only platform/io (the sound file reader) sees libvorbis and libogg";
        return "";
    }
    // Keys have the form "src/level/A.hpp -> player/B.hpp". Angled includes have returned by now,
    // so an exception cannot excuse a library break.
    if (kKnownExceptions.count(inc.file + " -> " + inc.target)) return "";
    const Spot to = place_of_include(inc.target);
    if (from.top == "platform") {
        if (to.top != "platform") return "nothing under src/platform includes game or app code";
        const auto& rules = platform_rules();
        const auto rule = rules.find(from.sub);
        // Both ends need a row, so a new platform folder fails here until platform_rules() places
        // it, even when it includes only itself.
        if (rule == rules.end())
            return "platform/" + from.sub + " has no place in the folder table (docs/architecture.md)";
        if (rules.find(to.sub) == rules.end())
            return "platform/" + to.sub + " has no place in the folder table (docs/architecture.md)";
        if (to.sub == from.sub || rule->second.count(to.sub)) return "";
        return label(from) + " may not include " + label(to) + " (docs/architecture.md)";
    }
    if (kGameFolders.count(from.top)) {
        if (to.top == "platform") {
            // The other platform folders are open to game code without a look at the table.
            if (kFrontEnds.count(to.sub)) return "game code never includes a front end (" + label(to) + ")";
            return "";
        }
        if (to.top == "app") return "game code never includes src/app";
        if (!kGameFolders.count(to.top)) return "unknown folder " + to.top;
        // From here on only a header reaching into another game folder is left. MGR_Level.cpp may
        // include player/MGR_Character.hpp; MGR_Level.hpp may not.
        if (to.top == from.top || !is_header(inc.file)) return "";
        if (inc.target == "game/DAT_Enums.hpp") return "";
        return "a game header includes another game folder's header (" + to.top +
               "/): only .cpp files may, or game/DAT_Enums.hpp";
    }
    if (from.top == "app") {
        // App headers and sources alike may include any platform folder, front ends among them.
        if (to.top == "platform" || to.top == "app") return "";
        if (!kGameFolders.count(to.top)) return "unknown folder " + to.top;
        // The runner's headers stay off the game's: a change to a behaviour rebuilds only the .cpp
        // files that register or drive it.
        if (is_header(inc.file))
            return "an app header includes a game header (" + to.top + "/): only .cpp files may";
        return "";
    }
    return "src/" + from.top + " has no place in the folder table (docs/architecture.md)";
}

TEST(IncludeRules, EveryIncludeUnderSrcFollowsTheFolderTable) {
    const std::vector<Include> includes = read_includes(VEZU_SOURCE_DIR);
    // A scan that found next to nothing would report no breaks and pass, so a minimum count is
    // required first.
    ASSERT_GT(includes.size(), 100u) << "read no sources under " << VEZU_SOURCE_DIR << "/src";
    std::string report;
    // All breaks are gathered into one report, so a single run shows the full list.
    for (const Include& inc : includes)
        if (const std::string rule = broken_rule(inc); !rule.empty())
            report += inc.file + ":" + std::to_string(inc.line) + ": #include " + (inc.angled ? "<" : "\"") +
                      inc.target + (inc.angled ? ">" : "\"") + ": " + rule + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

// The checker itself, on a table of includes a careless edit would add.
TEST(IncludeRules, TheCheckerCatchesEachKindOfBreak) {
    // In the rows below, a true inside the inner braces marks an angled include; the value after
    // them says whether a break is expected.
    struct Case {
        Include inc;
        bool broken;
    };
    // The paths are only strings to broken_rule() and need not exist. Several breaks have an
    // allowed counterpart, such as the same include from a .cpp, so a rule that grows too strict
    // fails as well.
    const std::vector<Case> cases = {
        {{"src/platform/physics/Physics.cpp", 1, "platform/nav/NavMesh.hpp"}, true},
        {{"src/platform/nav/NavAgent.hpp", 1, "platform/physics/Physics.hpp"}, true},
        {{"src/platform/io/Input.hpp", 1, "platform/scene/World.hpp"}, true},
        {{"src/platform/core/Ref.hpp", 1, "platform/io/Input.hpp"}, true},
        {{"src/platform/scene/World.hpp", 1, "platform/content/Schema.hpp"}, true},
        {{"src/platform/camera/Camera.cpp", 1, "platform/io/Input.hpp"}, true},
        {{"src/platform/ui/Button.cpp", 1, "platform/anim/Clip.hpp"}, true},
        {{"src/platform/look/Shape.hpp", 1, "platform/physics/TriggerVolume.hpp"}, true},
        {{"src/platform/scene/World.cpp", 1, "level/MGR_Level.hpp"}, true},
        {{"src/platform/PlatformComponents.cpp", 1, "platform/render/Renderer.hpp"}, true},
        {{"src/platform/physics/Physics.cpp", 1, "SDL2/SDL.h", true}, true},
        {{"src/platform/nav/NavMesh.cpp", 1, "btBulletDynamicsCommon.h", true}, true},
        {{"src/level/MGR_Level.hpp", 1, "player/MGR_Character.hpp"}, true},
        {{"src/level/MGR_Level.cpp", 1, "platform/window/Window.hpp"}, true},
        {{"src/enemy/MGR_Enemy.cpp", 1, "app/Runner.hpp"}, true},
        {{"src/platform/render/Renderer.cpp", 1, "platform/window/Window.hpp"}, true},
        {{"src/platform/render/Renderer.cpp", 1, "SDL2/SDL.h", true}, true},
        {{"src/platform/window/Window.hpp", 1, "SDL.h", true}, false},
        {{"src/platform/window/Window.cpp", 1, "platform/render/Renderer.hpp"}, true},
        {{"src/platform/audio/AudioDevice.cpp", 1, "platform/tools/Inspector.hpp"}, true},
        {{"src/platform/tools/Inspector.cpp", 1, "platform/render/DebugGeometry.hpp"}, true},
        {{"src/app/Runner.hpp", 1, "level/MGR_Level.hpp"}, true},
        {{"src/app/Runner.cpp", 1, "nonsense/Thing.hpp"}, true},
        {{"src/game/GameRegistry.cpp", 1, "app/Runner.hpp"}, true},
        {{"src/platform/audio/Synthesizer.cpp", 1, "vorbis/vorbisfile.h", true}, true},
        {{"src/platform/content/CueContent.cpp", 1, "stb_vorbis.h", true}, true},
        {{"src/platform/scene/World.cpp", 1, "platform/io/Input.hpp"}, false},
        {{"src/platform/ui/Button.cpp", 1, "platform/camera/Camera.hpp"}, false},
        {{"src/platform/kit/Walker.cpp", 1, "platform/physics/BodyMotion.hpp"}, false},
        {{"src/platform/PlatformComponents.cpp", 1, "platform/kit/Walker.hpp"}, false},
        {{"src/platform/render/Renderer.cpp", 1, "epoxy/gl.h", true}, false},
        {{"src/platform/physics/Physics.cpp", 1, "btBulletDynamicsCommon.h", true}, false},
        {{"src/platform/io/SoundFile.cpp", 1, "vorbis/vorbisfile.h", true}, false},
        {{"src/level/MGR_Level.hpp", 1, "game/DAT_Enums.hpp"}, false},
        {{"src/level/MGR_Level.cpp", 1, "player/MGR_Character.hpp"}, false},
        {{"src/ui/MGR_UI.hpp", 1, "ui/GUI_HealthBar.hpp"}, false},
        {{"src/app/Runner.cpp", 1, "level/MGR_Level.hpp"}, false},
        {{"src/app/WindowRun.hpp", 1, "platform/tools/Inspector.hpp"}, false},
        {{"src/platform/tools/DevUi.cpp", 1, "platform/window/Window.hpp"}, false},
        {{"src/platform/render/DebugGeometry.cpp", 1, "platform/debug/Overlay.hpp"}, false},
    };
    // Only whether a rule is broken is compared, not which message comes back.
    for (const Case& c : cases)
        EXPECT_EQ(!broken_rule(c.inc).empty(), c.broken) << c.inc.file << " -> " << c.inc.target;
}

}  // namespace
}  // namespace vezu
