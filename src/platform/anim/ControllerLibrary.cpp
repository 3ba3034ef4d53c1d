/*
 * Parses controller files into graphs and keeps them by name as shared pointers to const.
 * add_file() goes through add(), so a later graph with the same name takes the place of the
 * earlier one. The registry and the clip library are handed to the parser as they are set at that
 * moment, so set them before reading files.
 */
#include "platform/anim/ControllerLibrary.hpp"

#include <filesystem>

namespace vezu {

void ControllerLibrary::add_file(const std::string& file, const Json& json) {
    // The stem drops folder and extension: "content/controllers/Door.json" is stored as "Door".
    add(parse_animation_graph(file, std::filesystem::path(file).stem().string(), json, registry_, clips_));
}

void ControllerLibrary::add(AnimationGraph graph) {
    // Copied before the graph is moved from, because the name is still needed as the key.
    std::string name = graph.name;
    graphs_[std::move(name)] = std::make_shared<const AnimationGraph>(std::move(graph));
}

std::shared_ptr<const AnimationGraph> ControllerLibrary::find(std::string_view name) const {
    auto it = graphs_.find(name);
    return it == graphs_.end() ? nullptr : it->second;
}

std::vector<std::string> ControllerLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(graphs_.size());
    for (const auto& [name, graph] : graphs_)
        out.push_back(name);
    return out;
}

}  // namespace vezu
