#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationGraph.hpp"

namespace vezu {

class ClipLibrary;
class ComponentRegistry;

// Every animation controller graph of the content, by name (the file's name without ".json"): a
// world service filled from content/controllers/*.json. Controllers hold their graph by shared
// pointer, so replacing the library never pulls a graph from under one.
class ControllerLibrary {
public:
    // The component types that animation events call into, at load and at run time.
    void set_registry(const ComponentRegistry* registry) { registry_ = registry; }
    const ComponentRegistry* registry() const { return registry_; }
    // The clips that states may name, checked as files are read (the clip files are read first).
    void set_clips(const ClipLibrary* clips) { clips_ = clips; }

    // Reads one controller file; its name is the file's name. A bad file adds nothing.
    void add_file(const std::string& file, const Json& json);
    // A graph made by code (tools, tests); it replaces one of the same name.
    void add(AnimationGraph graph);
    // Players hold what they play by shared pointer: clearing never pulls one away.
    void clear() { graphs_.clear(); }

    // nullptr when unknown.
    std::shared_ptr<const AnimationGraph> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Sorted, so listings repeat exactly.
    std::vector<std::string> names() const;
    bool empty() const { return graphs_.empty(); }

private:
    const ComponentRegistry* registry_ = nullptr;
    const ClipLibrary* clips_ = nullptr;
    std::map<std::string, std::shared_ptr<const AnimationGraph>, std::less<>> graphs_;
};

}  // namespace vezu
