/*
 * Keeps timelines in a map by name, as shared pointers to const. Parsed files and timelines built
 * by code both enter through add().
 */
#include "platform/anim/TimelineLibrary.hpp"

#include <filesystem>

namespace vezu {

void TimelineLibrary::add_file(const std::string& file, const Json& json) {
    add(parse_timeline(file, std::filesystem::path(file).stem().string(), json, registry_, clips_));
}

void TimelineLibrary::add(Timeline timeline) {
    // A timeline built by code may arrive with its events missing or out of date.
    timeline.index_events();
    // Copied out first, because the timeline itself is moved from below.
    std::string name = timeline.name;
    timelines_[std::move(name)] = std::make_shared<const Timeline>(std::move(timeline));
}

std::shared_ptr<const Timeline> TimelineLibrary::find(std::string_view name) const {
    auto it = timelines_.find(name);
    return it == timelines_.end() ? nullptr : it->second;
}

std::vector<std::string> TimelineLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(timelines_.size());
    for (const auto& [name, timeline] : timelines_)
        out.push_back(name);
    return out;
}

}  // namespace vezu
