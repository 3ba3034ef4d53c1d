#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/anim/NamedLibraryFwd.hpp"
#include "platform/content/FolderShelf.hpp"
#include "platform/content/JsonFwd.hpp"

namespace vezu {

class ComponentRegistry;

// Every item of one content folder by name (clips, animation controller graphs, cutscene
// timelines): a world service the folder's loader fills. Players hold what they play by shared
// pointer, so replacing or clearing the library never pulls an item from under one.
//
// `Item::read_file(file, json, library)` reads one file into items (a bad file throws
// ContentError and adds nothing); `Item::name` is the name it is found by.
template <class Item>
class NamedLibrary : public FolderShelf {
public:
    // The component types items call into or animate, at load and at run time.
    void set_registry(const ComponentRegistry* registry) { registry_ = registry; }
    const ComponentRegistry* registry() const { return registry_; }
    // The clips that items may name, checked as files are read (the clip files are read first).
    void set_clips(const ClipLibrary* clips) { clips_ = clips; }
    const ClipLibrary* clips() const { return clips_; }

    // Reads one file and adds its items; a file with an error adds nothing.
    void add_file(const std::string& file, const Json& json) {
        for (Item& item : Item::read_file(file, json, *this))
            add(std::move(item));
    }
    // An item made by code (tools, tests); it replaces one of the same name.
    void add(Item item) {
        if constexpr (requires { item.index_events(); }) item.index_events();
        std::string name = item.name;
        items_[std::move(name)] = std::make_shared<const Item>(std::move(item));
    }

    // nullptr when unknown.
    std::shared_ptr<const Item> find(std::string_view name) const {
        auto it = items_.find(name);
        return it == items_.end() ? nullptr : it->second;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Sorted, so listings repeat exactly.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        out.reserve(items_.size());
        for (const auto& entry : items_)
            out.push_back(entry.first);
        return out;
    }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }

    void clear() override { items_.clear(); }
    std::function<void()> snapshot() override {
        return [this, kept = items_] { items_ = kept; };
    }

private:
    const ComponentRegistry* registry_ = nullptr;
    const ClipLibrary* clips_ = nullptr;
    std::map<std::string, std::shared_ptr<const Item>, std::less<>> items_;
};

}  // namespace vezu
