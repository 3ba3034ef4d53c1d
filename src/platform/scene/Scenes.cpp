/*
 * Registers scenes by number and name and notes which one to load next. A load request is traced,
 * looked up and left in pending_; nothing is built here.
 */
#include "platform/scene/Scenes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/core/DevLog.hpp"
#include "platform/core/Trace.hpp"

namespace vezu {

// Adding a known number replaces its name and builder in place, so numbers stay unique. Names are
// not checked, and a lookup by name gives the first match in registration order.
void Scenes::add(int index, std::string name, Builder build) {
    for (auto& e : entries_) {
        if (e.index == index) {
            e.name = std::move(name);
            e.build = std::move(build);
            return;
        }
    }
    entries_.push_back({index, std::move(name), std::move(build)});
}

std::vector<int> Scenes::indices() const {
    std::vector<int> out;
    for (const auto& e : entries_)
        out.push_back(e.index);
    std::sort(out.begin(), out.end());
    return out;
}

const Scenes::Entry* Scenes::find(int index) const {
    for (const auto& e : entries_)
        if (e.index == index) return &e;
    return nullptr;
}

const Scenes::Entry* Scenes::find(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

void Scenes::load(int index) {
    trace_.emit("load", {{"index", index}});
    const Entry* e = find(index);
    if (e == nullptr) {
        log_.line(fmt::format("scene load: no scene number {}; the current scene stays", index));
        return;
    }
    // Replaces an earlier request; a failed lookup has returned by now and leaves that request
    // standing.
    pending_ = e;
}

void Scenes::load(const std::string& name) {
    trace_.emit("load", {{"name", name}});
    const Entry* e = find(name);
    if (e == nullptr) {
        log_.line(fmt::format("scene load: no scene named \"{}\"; the current scene stays", name));
        return;
    }
    pending_ = e;
}

}  // namespace vezu
