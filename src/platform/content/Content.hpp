#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/ContentJson.hpp"
#include "platform/content/FolderShelf.hpp"
#include "platform/content/Schema.hpp"
#include "platform/content/Strings.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

class ContentLibrary;
class CueTable;
class World;

// The LoadContext of one file (a scene, a template instance, a clip): its name in errors, how its
// paths resolve, the fix-ups that wait for its whole tree, and the components loaded from it.
class ContentContext : public LoadContext {
public:
    ContentContext(const ContentLibrary& library, World& world, std::string file);

    const std::string& file() const override { return file_; }
    // In a scene, from the file's root objects ("UI/Panels/Title"); in a template, relative to its
    // root ("" is the root itself, "Body/Eye" below it). Objects outside the file are never found.
    SceneObject* resolve_object(const std::string& path) const override;
    TemplateRef resolve_template(const std::string& name) const override;
    const ComponentRegistry* registry() const override;
    const Strings* strings() const override;
    void defer(std::function<void()> fixup) override;

    const ContentLibrary& library() const { return library_; }
    // The world being built into: the scratch world while content is checked.
    World& world() const { return world_; }

    // Paths resolve from these objects, in the order added...
    void add_root(SceneObject& root) { roots_.push_back(&root); }
    // ...or, once this is set, relative to this one object.
    void set_relative_root(SceneObject& root) { relative_root_ = &root; }

    // The builder notes every component it loads, for after_load.
    void loaded(Component& component, std::string pointer);
    // Runs the fix-ups in the order they were deferred, then every loaded component's after_load.
    void finish();

private:
    void check_cues(const Component& component, const std::string& pointer) const;

    const ContentLibrary& library_;
    World& world_;
    std::string file_;
    std::vector<SceneObject*> roots_;
    SceneObject* relative_root_ = nullptr;
    std::vector<std::function<void()>> fixups_;
    std::vector<std::pair<Component*, std::string>> loaded_;
};

// Builds one <object> of a content file under `parent` (or as a root): the object, its components
// with their fields, its children, or a template's tree for {"template": ...}. The tree stays
// dormant, even under an awake parent, until the caller awakens it. References are deferred to
// `ctx`; the caller runs ctx.finish() once the file's whole tree exists. Throws ContentError.
SceneObject& build_object(World& world, const Json& json, SceneObject* parent, ContentContext& ctx,
                          const std::string& pointer);

// Everything under the content root: scenes, templates, the audio cue table, the physics layer
// table, and further folders (clips, timelines, controllers) read by loaders that facilities
// register. load() reads and checks every file, building each scene once into a scratch world,
// so that a bad reference or value is an error at start and never a crash in play.
class ContentLibrary {
public:
    ContentLibrary(World& world, std::string root);
    ~ContentLibrary();
    ContentLibrary(const ContentLibrary&) = delete;
    ContentLibrary& operator=(const ContentLibrary&) = delete;

    const std::string& root() const { return root_; }
    World& world() const { return world_; }
    ComponentRegistry& registry() { return registry_; }
    const ComponentRegistry& registry() const { return registry_; }

    // A loader for every *.json file of `folder` (relative to the root), run in file-name order
    // before templates and scenes are read. It throws ContentError for a bad file. `shelf`, when
    // given, is what the loader fills: every load empties it first, and a failed one puts back
    // what it held.
    using FolderLoader = std::function<void(const std::string& file, const Json& json)>;
    void add_folder_loader(std::string folder, FolderLoader loader, FolderShelf* shelf = nullptr);

    // Runs on every scratch world before anything is built into it, and again before each
    // template when templates share one: a facility whose components need a world service while
    // they load (in after_load) installs it here, or starts it over when it is there.
    void add_scratch_setup(std::function<void(World&)> setup);

    // Reads and checks everything and registers the scenes with world.scenes().
    // Throws ContentError naming the file, the JSON path and what was expected; then no scene is
    // registered, and the templates, the layer table and every folder loader's shelf are as they
    // were: a reload is all or nothing.
    void load();

    // Checks one scene file's text as load() would, building it into a scratch world, without
    // registering it. For the fuzzer and for tools; `file` names it in errors.
    void check_scene_text(const std::string& file, std::string_view text) const;

    TemplateRef find_template(const std::string& name) const;
    std::vector<std::string> template_names() const;

    // A template's tree, dormant, under `parent` (or as a root); throws ContentError. Play builds
    // go through Template::build, which cannot throw: content was checked by load().
    SceneObject& build_template(const std::string& name, World& world, SceneObject* parent) const;
    // One object tree from JSON, dormant, references relative to its root, fix-ups and after_load
    // done; for the runner and tests. `file` and `pointer` name it in errors.
    SceneObject& build_tree(World& world, const Json& json, const std::string& file,
                            const std::string& pointer = "", SceneObject* parent = nullptr) const;

    // Physics layers by name and number, and which pairs touch.
    int layer_index(const std::string& name) const;  // -1 when unknown
    const std::vector<std::string>& layer_names() const { return layer_names_; }
    bool layers_touch(int a, int b) const;
    // Names of the layers the table marks as crowds (apart from each other and from themselves).
    const std::vector<std::string>& crowd_layers() const { return crowd_layers_; }

    // The game's web page from settings.json ("website"); empty when the content sets none.
    const std::string& website() const { return website_; }
    // What covers the screen while it is taller than wide (settings.json "turn_notice"); empty: the
    // canvas is shown as it is.
    const std::string& turn_notice() const { return turn_notice_; }

    // The language load() reads the texts in, strings/<code>.json over strings/en.json. `asked`:
    // the player named it (--lang), so that a language the content lacks is a warning; one taken
    // from the system's locale falls back to English with a plain log line.
    void set_language(std::string code, bool asked);
    // The player's texts by key: the chosen language's, else English; empty without strings/.
    const Strings& strings() const { return strings_; }
    // The languages strings/ has, by code, sorted.
    std::vector<std::string> languages() const;

    // A file below the root as errors name it: "content/scenes/title.json".
    std::string display_path(const std::string& relative) const;

    // Where a template build stands, so that a template that contains itself is an error and not
    // an endless build.
    bool is_building(const std::string& name) const;
    std::string build_chain(const std::string& name) const;

private:
    struct Impl;
    struct SceneSource;
    void load_cues(CueTable& table, bool& found) const;
    void load_layers();
    struct Settings {
        std::string website;
        std::string turn_notice;
        // The notice given by key: resolved once the string tables are read.
        std::string turn_notice_key;
    };
    Settings read_settings() const;
    Strings read_strings() const;
    std::string settings_text(const std::string& key, const std::string& field) const;
    void run_folder_loaders();
    void read_templates();
    std::vector<SceneSource> read_scenes() const;
    SceneSource check_scene_json(const std::string& file, Json json) const;
    void build_scene(const SceneSource& scene, World& world) const;
    std::unique_ptr<World> make_scratch_world(const CueTable& cues) const;
    std::vector<std::string> json_files(const std::string& folder) const;

    World& world_;
    std::string root_;
    std::string root_label_;
    ComponentRegistry registry_;
    struct Folder {
        std::string folder;
        FolderLoader loader;
        FolderShelf* shelf = nullptr;
    };
    std::vector<Folder> folder_loaders_;
    std::map<std::string, TemplateRef> templates_;
    std::vector<std::string> layer_names_;
    std::vector<std::vector<bool>> layer_touch_;
    std::vector<std::string> crowd_layers_;
    std::string website_;
    Strings strings_;
    std::string language_{kBaseLanguage};
    bool language_asked_ = false;
    std::string turn_notice_;
    std::unique_ptr<Impl> impl_;
};

// Where the content is when no --content is given: $VEZU_CONTENT when set; else the installed
// folder beside the binary, `<binary's folder>/../share/vezu/content`; else, for a binary that
// lives in its own build tree, the repository's content/. Empty when none of these holds content.
std::string default_content_root();

// The search of default_content_root() past the environment, from a binary's path, the build
// folder and the repository's content folder. A folder reached through a link is not taken: an
// installed copy reads only what was installed beside it.
std::string find_content_root(const std::string& binary, const std::string& build_dir,
                              const std::string& source_content);

}  // namespace vezu
