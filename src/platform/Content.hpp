#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Schema.hpp"
#include "platform/Template.hpp"

namespace vezu {

class World;

// Everything under the content root: scenes, templates, the audio cue table, the physics layer
// table, and further folders (clips, timelines, controllers) read by loaders that facilities
// register. load() reads and checks every file, building each scene once into a scratch world,
// so that a bad reference or value is an error at start and never a crash in play.
class ContentLibrary {
public:
    ContentLibrary(World& world, std::string root);
    ~ContentLibrary();

    const std::string& root() const { return root_; }
    ComponentRegistry& registry() { return registry_; }
    const ComponentRegistry& registry() const { return registry_; }

    // A loader for every *.json file of `folder` (relative to the root), run in file-name order
    // before templates and scenes are read. It throws ContentError for a bad file.
    using FolderLoader = std::function<void(const std::string& file, const Json& json)>;
    void add_folder_loader(std::string folder, FolderLoader loader);

    // Reads and checks everything and registers the scenes with world.scenes().
    // Throws ContentError naming the file, the JSON path and what was expected.
    void load();

    TemplateRef find_template(const std::string& name) const;
    std::vector<std::string> template_names() const;

    // Physics layers by name and number, and which pairs touch.
    int layer_index(const std::string& name) const;  // -1 when unknown
    const std::vector<std::string>& layer_names() const { return layer_names_; }
    bool layers_touch(int a, int b) const;

private:
    struct Impl;
    World& world_;
    std::string root_;
    ComponentRegistry registry_;
    std::vector<std::pair<std::string, FolderLoader>> folder_loaders_;
    std::map<std::string, TemplateRef> templates_;
    std::vector<std::string> layer_names_;
    std::vector<std::vector<bool>> layer_touch_;
    std::unique_ptr<Impl> impl_;
};

// The repository's content folder, for runs from the build tree.
std::string default_content_root();

}  // namespace vezu
