/*
 * Reads a content folder of JSON into what a world plays from: settings, texts, layers, templates
 * and scenes, with the cues handed to the audio. load() drives it: it parses the files in a fixed
 * order, builds the templates and scenes in scratch worlds, and then registers the scenes with the
 * real world. The parsed JSON is kept, so a later build walks the same tree that was checked. A
 * failed check throws, and load() puts its saved tables back before passing the exception on; the
 * builders used in play catch, log and keep what they have built.
 */
#include "platform/content/Content.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/content/ContentParts.hpp"
#include "platform/content/CueContent.hpp"
#include "platform/io/Browser.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace fs = std::filesystem;
using content_parts::index_pointer;
using schema_detail::describe_json;
using schema_detail::fail;

// ---- ContentLibrary -------------------------------------------------------------------------

struct ContentLibrary::SceneSource {
    int number = 0;
    std::string name;
    std::string file;
    // Shared, so that copies of this source, such as the one each scene builder captures, hold one
    // parsed tree.
    std::shared_ptr<const Json> json;
};

struct ContentLibrary::Impl {
    struct TemplateSource {
        std::string file;
        std::shared_ptr<const Json> json;
    };
    // Keyed by the name inside the file, not by the file's name. build_template() looks here;
    // templates_ holds the handles given to callers.
    std::map<std::string, TemplateSource> template_sources;
    // These run on each new scratch world and again between templates, so a setup must cope with a
    // world it has already set up.
    std::vector<std::function<void(World&)>> scratch_setups;
    // Names of the templates being built, outermost first.
    std::vector<std::string> building;
    // Builders handed out (templates, scenes) hold it weakly: one that outlives the library logs
    // and builds nothing rather than reach a library that is gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

ContentLibrary::ContentLibrary(World& world, std::string root)
    : world_(world), root_(std::move(root)), impl_(std::make_unique<Impl>()) {
    fs::path p = fs::path(root_).lexically_normal();
    // The label stands for the root in messages. "game/content/" has no filename after
    // normalizing, so its parent is taken and the label is "content".
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    std::string label = p.filename().string();
    // A root such as "." has no name of its own and is shown as it was given, less its trailing
    // slashes; a lone "/" stays.
    if (label.empty() || label == "." || label == "..") {
        label = root_;
        while (label.size() > 1 && label.back() == '/')
            label.pop_back();
    }
    root_label_ = label;
    layer_names_ = {"Default"};
    // The table is square, a row and a column for each layer name; the one starting layer touches
    // itself.
    layer_touch_ = {{true}};
}

// Defined here because unique_ptr needs the complete Impl to delete it. This also drops the only
// strong count of `alive`, which is how the builders handed out learn that the library is gone.
ContentLibrary::~ContentLibrary() = default;

// Loaders run in the order they were added. The shelf may be null; any other is held as a bare
// pointer that load() uses, so it must live as long as load() may be called.
void ContentLibrary::add_folder_loader(std::string folder, FolderLoader loader, FolderShelf* shelf) {
    folder_loaders_.push_back({std::move(folder), std::move(loader), shelf});
}

void ContentLibrary::add_scratch_setup(std::function<void(World&)> setup) {
    impl_->scratch_setups.push_back(std::move(setup));
}

// With the root "game/content", "scenes/a.json" is shown as "content/scenes/a.json".
std::string ContentLibrary::display_path(const std::string& relative) const {
    return root_label_ + "/" + relative;
}

// Gives paths relative to the root, such as "scenes/a.json", without going into subfolders. An
// absent folder gives an empty list, so a kind of content may be left out; a failure while listing
// throws.
std::vector<std::string> ContentLibrary::json_files(const std::string& folder) const {
    std::vector<std::string> names;
    const fs::path dir = fs::path(root_) / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return names;
    // The error-code forms do not throw. `ec` is tested again after the loop, so that a folder
    // read halfway is not taken for a whole one.
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string file = p.filename().string();
        // Editors' hidden copies are not content.
        if (file.empty() || file[0] == '.' || p.extension() != ".json") continue;
        // Whatever it is (a FIFO, a folder, a link out of the content folder), the reader says
        // why it is no content file rather than pass over it.
        names.push_back(file);
    }
    if (ec) throw ContentError(display_path(folder) + ": cannot read the folder: " + ec.message());
    // The order a folder lists its files in differs between systems; sorted, the load order and
    // the first error reported are the same everywhere.
    std::sort(names.begin(), names.end());
    for (auto& n : names)
        n = folder + "/" + n;
    return names;
}

// Fills the caller's table rather than the world's, so a bad file does not disturb the cues in
// use. With `found` false the table is left untouched.
void ContentLibrary::load_cues(CueTable& table, bool& found) const {
    const std::string rel = "audio/cues.json";
    std::error_code ec;
    found = fs::exists(fs::path(root_) / rel, ec);
    if (!found) return;
    const std::string file = display_path(rel);
    const Json j = parse_content_json(file, read_file_in_content(root_, rel, file));
    read_cue_table(file, j, root_, table);
}
// settings.json holds more (the font, read by the renderer); the address is the game's, the
// notice the canvas's.
ContentLibrary::Settings ContentLibrary::read_settings() const {
    const std::string rel = "settings.json";
    std::error_code ec;
    if (!fs::exists(fs::path(root_) / rel, ec)) return {};
    const std::string file = display_path(rel);
    const Json j = parse_content_json(file, read_file_in_content(root_, rel, file));
    if (!j.is_object())
        throw ContentError(file, "", "expected an object of settings, got " + describe_json(j));
    Settings settings;
    if (auto it = j.find("website"); it != j.end()) {
        if (!it->is_string())
            throw ContentError(file, "/website",
                               "expected a text (the game's web address), got " + describe_json(*it));
        settings.website = it->get<std::string>();
        // An empty address is accepted unchecked. For any other, a non-empty answer from check()
        // is the reason it was refused.
        if (!settings.website.empty())
            if (std::string why = Browser::check(settings.website); !why.empty())
                throw ContentError(file, "/website", why);
    }
    if (auto it = j.find("turn_notice"); it != j.end()) {
        // Only an object with "key" as its single member counts; end() stands for every other
        // shape. {"key": ""} and {"key": "x", "n": 1} both fall through to the error below.
        auto key = it->is_object() && it->size() == 1 ? it->find("key") : it->end();
        if (key != it->end() && key->is_string() && !key->get<std::string>().empty())
            settings.turn_notice_key = key->get<std::string>();
        else if (it->is_string())
            settings.turn_notice = it->get<std::string>();
        else
            throw ContentError(file, "/turn_notice",
                               "expected a text or {\"key\": \"...\"} (what a screen taller than wide "
                               "shows), got " +
                                   describe_json(*it));
    }
    return settings;
}

// A text settings.json names by key, from the string tables just read.
std::string ContentLibrary::settings_text(const std::string& key, const std::string& field) const {
    const std::string file = display_path("settings.json");
    if (const std::string* text = strings_.find(key)) return *text;
    if (strings_.empty())
        throw ContentError(file, field,
                           "names the key \"" + key + "\", but there is no string table (strings/en.json)");
    throw ContentError(file, field,
                       "names the key \"" + key + "\", which strings/en.json does not have" +
                           did_you_mean(key, strings_.keys()));
}

// Takes effect at the next load(). An empty code means the base language. `asked` marks a language
// named with --lang: if its table is missing that is a warning, where a system language gets a
// plain log line.
void ContentLibrary::set_language(std::string code, bool asked) {
    language_ = code.empty() ? std::string(kBaseLanguage) : std::move(code);
    language_asked_ = asked;
}

// Lists the files whose stem is already in the form language_code() gives, the same test
// read_strings() puts to every translation.
std::vector<std::string> ContentLibrary::languages() const {
    std::vector<std::string> out;
    for (const std::string& rel : json_files("strings")) {
        const std::string stem = fs::path(rel).stem().string();
        if (language_code(stem) == stem) out.push_back(stem);
    }
    return out;
}

// Every table of strings/ is read and checked, whichever language plays: a translation with a
// typo fails at start on every machine, not only on the translator's. English is the base: every
// other table may hold only its keys, and falls back to it for the keys it lacks.
Strings ContentLibrary::read_strings() const {
    const std::string base_rel = "strings/" + std::string(kBaseLanguage) + ".json";
    const std::vector<std::string> files = json_files("strings");
    if (files.empty()) {
        // Content with no tables at all is allowed. Only the part before '-' is compared, so
        // "en-GB" gets no warning; without a '-', find() gives npos and the whole code is
        // compared.
        if (language_asked_ && language_.substr(0, language_.find('-')) != kBaseLanguage)
            world_.log().warning("--lang " + language_ + ": the content has no texts by language (no " +
                                 display_path("strings/") + "); the texts are as the scenes write them");
        return {};
    }
    if (std::find(files.begin(), files.end(), base_rel) == files.end())
        throw ContentError(display_path(base_rel) +
                           ": missing; the other languages of strings/ translate it");
    const std::string base_file = display_path(base_rel);
    StringTable base = parse_string_table(base_file, read_file_in_content(root_, base_rel, base_file));
    std::vector<std::string> base_keys;
    for (const auto& entry : base)
        base_keys.push_back(entry.first);
    StringTable chosen;
    // "pt-BR" is read from pt-BR.json, else from pt.json; "en-GB" is the base language.
    const std::string primary = language_.substr(0, language_.find('-'));
    const bool base_chosen = primary == kBaseLanguage;
    bool found = base_chosen;
    std::string chosen_rel;
    // The full code is tried before its primary part. For "pt-BR" with only pt.json there, the
    // first pass finds nothing and the second picks strings/pt.json; once chosen_rel is set, a
    // later pass cannot replace it.
    for (const std::string& want : {language_, primary})
        if (!base_chosen && chosen_rel.empty() &&
            std::find(files.begin(), files.end(), "strings/" + want + ".json") != files.end())
            chosen_rel = "strings/" + want + ".json";
    for (const std::string& rel : files) {
        if (rel == base_rel) continue;
        const std::string file = display_path(rel);
        const std::string stem = fs::path(rel).stem().string();
        if (language_code(stem) != stem)
            throw ContentError(
                file +
                ": not a language's table: name it by its language code, such as cs.json or pt-BR.json");
        StringTable table = parse_string_table(file, read_file_in_content(root_, rel, file));
        for (const auto& entry : table)
            if (!base.contains(entry.first))
                throw ContentError(
                    file, "/" + pointer_key(entry.first),
                    "no key \"" + entry.first + "\" in " + base_file + did_you_mean(entry.first, base_keys));
        // The table is kept only after its keys have passed; those of other languages are dropped
        // at the end of their turn.
        if (rel == chosen_rel) {
            chosen = std::move(table);
            found = true;
        }
    }
    if (!found) {
        const std::string line =
            (language_asked_ ? "--lang " + language_ : "the system's language \"" + language_ + "\"") +
            ": no " + display_path("strings/" + language_ + ".json") +
            "; the texts are in English (languages: " + join_names(languages()) + ")";
        if (language_asked_)
            world_.log().warning(line);
        else
            world_.log().line(line);
        return Strings(std::move(base), {}, std::string(kBaseLanguage));
    }
    // The language recorded is that of the table, not the one asked for: "pt-BR" read from pt.json
    // is recorded as "pt".
    Strings strings(std::move(base), std::move(chosen),
                    base_chosen ? std::string(kBaseLanguage) : fs::path(chosen_rel).stem().string());
    if (const std::vector<std::string> missing = strings.missing(); !missing.empty())
        world_.log().warning(fmt::format("{}: {} text(s) not translated, shown in English: {}",
                                         display_path(chosen_rel), missing.size(),
                                         join_names(missing, missing.size())));
    return strings;
}

// Folders go in the order they were added and files by name, so a loader may build on what an
// earlier folder has loaded.
void ContentLibrary::run_folder_loaders() {
    for (const auto& [folder, loader, shelf] : folder_loaders_) {
        for (const std::string& rel : json_files(folder)) {
            const std::string file = display_path(rel);
            const Json j = parse_content_json(file, read_file_in_content(root_, rel, file));
            try {
                loader(file, j);
            } catch (const ContentError&) {
                // Passed on as it is; the next handler would wrap it in a second ContentError and
                // lose its own place in the file.
                throw;
            } catch (const std::exception& e) {
                throw ContentError(file, "", e.what());
            }
        }
    }
}

// Both maps are filled aside and moved in at the end, so a bad file halfway leaves the earlier
// templates whole. Only the outer shape is checked here; what the root object holds is checked
// when load() builds it.
void ContentLibrary::read_templates() {
    std::map<std::string, Impl::TemplateSource> sources;
    std::map<std::string, TemplateRef> refs;
    for (const std::string& rel : json_files("templates")) {
        const std::string file = display_path(rel);
        Json j = parse_content_json(file, read_file_in_content(root_, rel, file));
        if (!j.is_object())
            throw ContentError(
                file, "", "expected a template {\"name\": ..., \"root\": {...}}, got " + describe_json(j));
        expect_keys(file, "", j, {"name", "root"}, "a template");
        auto name_it = j.find("name");
        if (name_it == j.end()) throw ContentError(file, "", "a template needs \"name\"");
        if (!name_it->is_string() || name_it->get<std::string>().empty())
            throw ContentError(file, "/name", "expected a template name, got " + describe_json(*name_it));
        const std::string name = name_it->get<std::string>();
        auto root_it = j.find("root");
        if (root_it == j.end()) throw ContentError(file, "", "a template needs \"root\", its root object");
        if (!root_it->is_object())
            throw ContentError(file, "/root", "expected the root object, got " + describe_json(*root_it));
        if (auto other = sources.find(name); other != sources.end())
            throw ContentError(file, "/name",
                               "template \"" + name + "\" is also defined in " + other->second.file);
        // `j` is moved away here, which is why the name was copied out of it first.
        sources[name] = Impl::TemplateSource{file, std::make_shared<const Json>(std::move(j))};
        // Captures the name, not the JSON: a handle kept from before a reload builds what the name
        // stands for now. The weak count is tested before `this` is used.
        auto build = [this, name, alive = std::weak_ptr<int>(impl_->alive)](
                         World& w, SceneObject* parent) -> SceneObject& {
            SceneObject* home = parent != nullptr && !parent->is_destroyed() ? parent : nullptr;
            // Marks where a new object would appear. With 3 children before the build, one that
            // failed partway is found at list[3].
            const std::size_t before = home ? home->children().size() : w.roots().size();
            try {
                if (alive.expired()) throw ContentError("the content library is gone");
                return build_template(name, w, parent);
            } catch (const std::exception& e) {
                // Cannot happen for content that passed load(); keep what was built.
                w.log().warning(
                    fmt::format("content: template \"{}\" could not be built: {}", name, e.what()));
                const auto& list = home ? home->children() : w.roots();
                if (list.size() > before) return *list[before];
                // The builder has to return a reference, so when the failed build added nothing,
                // an empty object with the template's name takes its place.
                SceneObject& empty = w.create_object(name);
                if (home) empty.set_parent(home, false);
                return empty;
            }
        };
        refs[name] = std::make_shared<const Template>(Template{name, build});
    }
    impl_->template_sources = std::move(sources);
    templates_ = std::move(refs);
}

// Takes the JSON by value because the returned source ends up owning it. Checks only the outer
// shape; the objects themselves are checked by building them.
ContentLibrary::SceneSource ContentLibrary::check_scene_json(const std::string& file, Json j) const {
    if (!j.is_object())
        throw ContentError(
            file, "",
            "expected a scene {\"number\": ..., \"name\": ..., \"objects\": [...]}, got " + describe_json(j));
    expect_keys(file, "", j, {"number", "name", "objects"}, "a scene");
    SceneSource s;
    s.file = file;
    auto number = j.find("number");
    if (number == j.end()) throw ContentError(file, "", "a scene needs \"number\"");
    // Signed and unsigned numbers are compared each in their own type, since a huge unsigned value
    // could turn negative as a long long. Both -1 and 2147483648 are refused, so get<int>() below
    // always gets a value that fits.
    const bool fits = number->is_number_integer() &&
                      (number->is_number_unsigned()
                           ? number->get<unsigned long long>() <= INT32_MAX
                           : number->get<long long>() >= 0 && number->get<long long>() <= INT32_MAX);
    if (!fits)
        throw ContentError(file, "/number",
                           "expected a scene number (an integer from 0), got " + describe_json(*number));
    s.number = number->get<int>();
    auto name = j.find("name");
    if (name == j.end()) throw ContentError(file, "", "a scene needs \"name\"");
    if (!name->is_string() || name->get<std::string>().empty())
        throw ContentError(file, "/name", "expected a scene name, got " + describe_json(*name));
    s.name = name->get<std::string>();
    // A scene without "objects" is allowed and builds as an empty one.
    if (auto objects = j.find("objects"); objects != j.end() && !objects->is_array())
        throw ContentError(file, "/objects", "expected a list of objects, got " + describe_json(*objects));
    s.json = std::make_shared<const Json>(std::move(j));
    return s;
}

std::vector<ContentLibrary::SceneSource> ContentLibrary::read_scenes() const {
    std::vector<SceneSource> scenes;
    for (const std::string& rel : json_files("scenes")) {
        const std::string file = display_path(rel);
        SceneSource s =
            check_scene_json(file, parse_content_json(file, read_file_in_content(root_, rel, file)));
        // Files come in sorted order, so of two scenes that clash the later file gets the error
        // and the earlier is named in it.
        for (const auto& other : scenes) {
            if (other.number == s.number)
                throw ContentError(
                    file, "/number",
                    fmt::format("scene number {} is already taken by {}", s.number, other.file));
            if (other.name == s.name)
                throw ContentError(
                    file, "/name",
                    fmt::format("the scene name \"{}\" is already taken by {}", s.name, other.file));
        }
        scenes.push_back(std::move(s));
    }
    return scenes;
}

// All roots share one context, and finish() runs once, after the last of them is built. Throws on
// bad content; the caller decides whether that refuses a load or is only logged.
void ContentLibrary::build_scene(const SceneSource& scene, World& world) const {
    ContentContext ctx(*this, world, scene.file);
    if (auto objects = scene.json->find("objects"); objects != scene.json->end())
        for (std::size_t k = 0; k < objects->size(); ++k)
            ctx.add_root(build_object(world, (*objects)[k], nullptr, ctx, index_pointer("/objects", k)));
    ctx.finish();
}

std::unique_ptr<World> ContentLibrary::make_scratch_world(const CueTable& cues) const {
    WorldConfig config;
    // The log is not echoed and the store is named as an in-memory one, so that a check stays
    // apart from the real world's output and saved data.
    config.echo_log = false;
    config.store_path = ":memory:";
    auto scratch = std::make_unique<World>(config);
    // after_load may check cue names against the table.
    scratch->audio().set_table(cues);
    // The setups run last, in the order added, so they find the cue table already in place.
    for (const auto& setup : impl_->scratch_setups)
        setup(*scratch);
    return scratch;
}

// The order of the steps matters: strings come before anything that resolves a text key, layers
// and folder data before the objects that may use them, and the real world is changed last. The
// copies saved first are what the handler at the end puts back.
void ContentLibrary::load() {
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) throw ContentError(root_ + ": no content folder here");
    auto saved_templates = templates_;
    auto saved_sources = impl_->template_sources;
    auto saved_names = layer_names_;
    auto saved_touch = layer_touch_;
    auto saved_crowd = crowd_layers_;
    Strings saved_strings = strings_;
    std::vector<std::function<void()>> restore_shelves;
    // Each snapshot is a function that puts a shelf's contents back, so it has to be taken before
    // the shelves are cleared below.
    for (const Folder& f : folder_loaders_)
        if (f.shelf != nullptr) restore_shelves.push_back(f.shelf->snapshot());
    try {
        // Cleared so that entries whose files are gone do not linger after a reload. This stands
        // inside the try, so a later failure brings them back.
        for (const Folder& f : folder_loaders_)
            if (f.shelf != nullptr) f.shelf->clear();
        CueTable cues;
        bool have_cues = false;
        load_cues(cues, have_cues);
        Settings settings = read_settings();
        // Before anything is built: texts given by key resolve while the scenes are checked.
        strings_ = read_strings();
        if (!settings.turn_notice_key.empty())
            settings.turn_notice = settings_text(settings.turn_notice_key, "/turn_notice/key");
        load_layers();
        run_folder_loaders();
        read_templates();
        std::vector<SceneSource> scenes = read_scenes();
        // Every template and scene is built once, dormant, into a scratch world that is then
        // thrown away: what would fail in play fails here. The templates share one world, each
        // tree gone once checked and the setups run again before the next: a world per template
        // cost more than the templates themselves.
        const CueTable& table = have_cues ? cues : world_.audio().table();
        if (!templates_.empty()) {
            auto scratch = make_scratch_world(table);
            bool first = true;
            for (const auto& entry : templates_) {
                // The first template uses the setup that make_scratch_world() has just done.
                if (!first)
                    for (const auto& setup : impl_->scratch_setups)
                        setup(*scratch);
                first = false;
                // Destroyed at once, so that objects of this template are not there to be found
                // while the next one is checked.
                scratch->destroy_now(build_template(entry.first, *scratch, nullptr));
            }
        }
        // Each scene gets a world of its own, as in play, so that a scene cannot pass its check by
        // leaning on another's objects.
        for (const auto& scene : scenes) {
            auto scratch = make_scratch_world(table);
            build_scene(scene, *scratch);
        }
        // `cues` is moved only now, because `table` may refer to it while the scratch worlds are
        // built. The content checks are done by this point, and the real world starts to change.
        if (have_cues) world_.audio().set_table(std::move(cues));
        website_ = std::move(settings.website);
        turn_notice_ = std::move(settings.turn_notice);
        // The builder captures its own copy of the scene, since the local list ends with load();
        // the copy is cheap because the JSON is shared.
        for (const auto& scene : scenes)
            world_.scenes().add(
                scene.number, scene.name, [this, scene, alive = std::weak_ptr<int>(impl_->alive)](World& w) {
                    try {
                        if (alive.expired()) throw ContentError("the content library is gone");
                        build_scene(scene, w);
                    } catch (const std::exception& e) {
                        // Cannot happen for content that passed load(); keep what was built.
                        w.log().warning(fmt::format("content: scene {} \"{}\" could not be built: {}",
                                                    scene.number, scene.name, e.what()));
                    }
                });
    } catch (...) {
        // Reached for any exception, not only ContentError. The saved copies are not needed again
        // and can be moved.
        templates_ = std::move(saved_templates);
        impl_->template_sources = std::move(saved_sources);
        layer_names_ = std::move(saved_names);
        layer_touch_ = std::move(saved_touch);
        crowd_layers_ = std::move(saved_crowd);
        strings_ = std::move(saved_strings);
        for (const auto& restore : restore_shelves)
            restore();
        throw;
    }
}

// Tries a scene's text without registering it. It is built against the templates, layers and cues
// loaded now, and its number and name are not compared with those of other scenes.
void ContentLibrary::check_scene_text(const std::string& file, std::string_view text) const {
    SceneSource scene = check_scene_json(file, parse_content_json(file, text));
    auto scratch = make_scratch_world(world_.audio().table());
    build_scene(scene, *scratch);
}

// Null for an unknown name. The handle is shared, so one already held outlasts a reload.
TemplateRef ContentLibrary::find_template(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

std::vector<std::string> ContentLibrary::template_names() const {
    std::vector<std::string> out;
    for (const auto& entry : templates_)
        out.push_back(entry.first);
    return out;
}

// Used both by the checks in load() and by the handles in play. It throws on failure and may leave
// a partly built tree in the world; the handle's own fallback looks for that tree.
SceneObject& ContentLibrary::build_template(const std::string& name, World& world,
                                            SceneObject* parent) const {
    auto it = impl_->template_sources.find(name);
    if (it == impl_->template_sources.end())
        throw ContentError("no template named \"" + name + "\" is loaded");
    // Held here: a reload may replace the sources while this build runs.
    const std::shared_ptr<const Json> json = it->second.json;
    ContentContext ctx(*this, world, it->second.file);
    // The stack lets is_building() tell when a template is asked for inside its own build, which
    // would otherwise never end.
    impl_->building.push_back(name);
    // The destructor takes the name off even when build_object() throws; a name left behind would
    // make later builds of the template look nested in themselves.
    struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{impl_->building};
    SceneObject& root = build_object(world, json->at("root"), parent, ctx, "/root");
    ctx.set_relative_root(root);
    ctx.finish();
    return root;
}

// Like build_template(), but for a tree the caller supplies: nothing goes on the building stack,
// and `pointer` says where in `file` the tree stands.
SceneObject& ContentLibrary::build_tree(World& world, const Json& json, const std::string& file,
                                        const std::string& pointer, SceneObject* parent) const {
    ContentContext ctx(*this, world, file);
    SceneObject& root = build_object(world, json, parent, ctx, pointer);
    ctx.set_relative_root(root);
    ctx.finish();
    return root;
}

bool ContentLibrary::is_building(const std::string& name) const {
    return std::find(impl_->building.begin(), impl_->building.end(), name) != impl_->building.end();
}

// Spells out a cycle for a message. With "a" building "b" and "a" asked for again, the result is
// "a -> b -> a". A name that is not on the stack comes back alone.
std::string ContentLibrary::build_chain(const std::string& name) const {
    auto from = std::find(impl_->building.begin(), impl_->building.end(), name);
    std::string out;
    for (auto it = from; it != impl_->building.end(); ++it)
        out += *it + " -> ";
    return out + name;
}

// Gives -1 for an empty or unknown name, which layers_touch() answers with false, so the result
// can be passed on unchecked.
int ContentLibrary::layer_index(const std::string& name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < layer_names_.size(); ++i)
        if (layer_names_[i] == name) return static_cast<int>(i);
    return -1;
}

// Both indexes are checked against the number of rows, which relies on the table being square.
bool ContentLibrary::layers_touch(int a, int b) const {
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= layer_touch_.size() ||
        static_cast<std::size_t>(b) >= layer_touch_.size())
        return false;
    return layer_touch_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

namespace {

// A folder that is what its path says: no link anywhere on the way.
bool plain_folder(const fs::path& path) {
    // canonical() follows links and needs the path to exist, while lexically_normal() only tidies
    // the text, so a link on the way makes the two differ. A relative path fails too, since the
    // canonical one is absolute.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return !ec && real == path.lexically_normal() && fs::is_directory(real, ec);
}

// The binary's own folder, links resolved; empty where the system does not say.
fs::path running_binary() {
    // The result is the path of the executable itself; find_content_root() takes its parent.
    // Without a /proc the read fails and the path is empty.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

}  // namespace

// Looks first in the share folder beside the binary's own, then in the source checkout, but only
// for a binary standing directly in the build folder. Any other binary gets an empty string rather
// than a checkout it does not belong to. An empty `binary` goes straight to the checkout.
std::string find_content_root(const std::string& binary, const std::string& build_dir,
                              const std::string& source_content) {
    std::error_code ec;
    if (!binary.empty()) {
        const fs::path folder = fs::canonical(fs::path(binary), ec).parent_path();
        if (ec) return {};
        // A binary at /opt/vezu/bin/vezu looks for /opt/vezu/share/vezu/content.
        const fs::path installed = folder.parent_path() / "share" / "vezu" / "content";
        if (plain_folder(installed)) return installed.string();
        // Both sides are canonical, so a build folder reached through a link still compares equal.
        // One that does not exist sets `ec` and ends the search.
        const fs::path build = fs::canonical(fs::path(build_dir), ec);
        if (ec || folder != build) return {};
    }
    // The developer's own checkout, links and all.
    return fs::is_directory(source_content, ec) ? source_content : std::string();
}

std::string default_content_root() {
    // A variable that is set but empty counts as unset. Any other value wins over the search and
    // is returned as it is; load() throws if no folder is there.
    if (const char* env = std::getenv("VEZU_CONTENT"); env != nullptr && *env != '\0') return env;
#ifdef __EMSCRIPTEN__
    // The page has no binary on a disk: its content is preloaded at /content.
    const std::string checkout_content = "/content";
#else
    const std::string checkout_content = VEZU_SOURCE_DIR "/content";
#endif
    return find_content_root(running_binary().string(), VEZU_BUILD_DIR, checkout_content);
}

}  // namespace vezu
