/*
 * Keeps parsed clips in a map under their names, each behind a shared pointer to const. add_file()
 * parses, checks the names and only then inserts, while add() overwrites directly; find() hands
 * out another share of the stored clip.
 */
#include "platform/anim/ClipLibrary.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void ClipLibrary::add_file(const std::string& file, const Json& json, const ComponentRegistry& registry) {
    std::vector<Clip> clips = parse_clip_file(file, json, registry);
    // All names are checked before any is added, so a bad file leaves the library as it was.
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (auto it = clips_.find(clips[i].name); it != clips_.end())
            throw ContentError(file, "/clips/" + std::to_string(i) + "/name",
                               "clip \"" + clips[i].name + "\" is already defined in " + it->second->file);
    for (Clip& c : clips) {
        // The key is copied out first: the call below moves c away, and the order in which its
        // arguments are evaluated is not fixed.
        std::string name = c.name;
        clips_.emplace(std::move(name), std::make_shared<const Clip>(std::move(c)));
    }
}

void ClipLibrary::add(Clip clip) {
    std::string name = clip.name;
    clips_[std::move(name)] = std::make_shared<const Clip>(std::move(clip));
}

std::shared_ptr<const Clip> ClipLibrary::find(std::string_view name) const {
    // The map's std::less<> lets a string_view be looked up without building a string.
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> ClipLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& [name, clip] : clips_)
        out.push_back(name);
    return out;
}

}  // namespace vezu
