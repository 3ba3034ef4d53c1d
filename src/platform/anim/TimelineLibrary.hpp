#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/Timeline.hpp"

namespace vezu {

class ClipLibrary;
class ComponentRegistry;

// Every cutscene timeline of the content, by name (the file's name without ".json"): a world
// service filled from content/timelines/*.json. Players hold the timeline they play by shared
// pointer, so replacing the library never pulls one from under a player.
class TimelineLibrary {
public:
    // The component types that signals call into, at load and at run time.
    void set_registry(const ComponentRegistry* registry) { registry_ = registry; }
    const ComponentRegistry* registry() const { return registry_; }
    // Clip names are checked against this one while files are read, when it has clips.
    void set_clips(const ClipLibrary* clips) { clips_ = clips; }

    // Reads one timeline file; its name is the file's name. A bad file adds nothing.
    void add_file(const std::string& file, const Json& json);
    // A timeline made by code (tools, tests); it replaces one of the same name.
    void add(Timeline timeline);
    // Players hold what they play by shared pointer: clearing never pulls one away.
    void clear() { timelines_.clear(); }

    // nullptr when unknown.
    std::shared_ptr<const Timeline> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Sorted, so listings repeat exactly.
    std::vector<std::string> names() const;
    bool empty() const { return timelines_.empty(); }

private:
    const ComponentRegistry* registry_ = nullptr;
    const ClipLibrary* clips_ = nullptr;
    std::map<std::string, std::shared_ptr<const Timeline>, std::less<>> timelines_;
};

}  // namespace vezu
