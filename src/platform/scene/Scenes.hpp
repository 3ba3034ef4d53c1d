#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Signal.hpp"

namespace vezu {

class World;
class Trace;
class DevLog;

// The registry of scenes by number and name, the active scene, and load requests. A load takes
// effect at the end of the frame in which it was asked for.
class Scenes {
public:
    using Builder = std::function<void(World&)>;

    Scenes(Trace& trace, DevLog& log) : trace_(trace), log_(log) {}

    void add(int index, std::string name, Builder build);
    bool has(int index) const { return find(index) != nullptr; }
    bool has(const std::string& name) const { return find(name) != nullptr; }
    // In ascending order.
    std::vector<int> indices() const;

    // Asks for a load at the end of this frame; a later request in the same frame wins.
    void load(int index);
    void load(const std::string& name);

    int active_index() const { return active_index_; }
    const std::string& active_name() const { return active_name_; }

    // Before a scene's objects are created (the old scene's are gone); also for the first scene
    // of a run. Facilities that take something from the content take it here, so that the new
    // objects join with it. The argument is the new scene's number.
    Signal<int> building;
    // After a scene's objects are created and enabled, before their start calls; also for the
    // first scene of a run. The argument is the new scene's number.
    Signal<int> loaded;

private:
    friend class World;
    struct Entry {
        int index;
        std::string name;
        Builder build;
    };
    const Entry* find(int index) const;
    const Entry* find(const std::string& name) const;

    Trace& trace_;
    DevLog& log_;
    std::vector<Entry> entries_;
    std::optional<const Entry*> pending_;
    int active_index_ = -1;
    std::string active_name_;
};

}  // namespace vezu
