#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/Clip.hpp"

namespace vezu {

// Every clip of the content, by name: a world service filled from content/clips/*.json. Players
// hold the clip they play by shared pointer, so replacing or clearing the library never pulls a
// clip from under a player.
class ClipLibrary {
public:
    // Reads one clip file and adds its clips. A file with an error adds nothing; a name that another
    // file already defined is an error too.
    void add_file(const std::string& file, const Json& json, const ComponentRegistry& registry);
    // A clip made by code (tools, tests); it replaces one of the same name.
    void add(Clip clip);

    // nullptr when unknown.
    std::shared_ptr<const Clip> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Sorted, so listings repeat exactly.
    std::vector<std::string> names() const;
    bool empty() const { return clips_.empty(); }
    std::size_t size() const { return clips_.size(); }
    void clear() { clips_.clear(); }

private:
    std::map<std::string, std::shared_ptr<const Clip>, std::less<>> clips_;
};

}  // namespace vezu
