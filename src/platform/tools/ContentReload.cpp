#include "platform/tools/ContentReload.hpp"

#include <exception>
#include <filesystem>

#include <fmt/format.h>

#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace fs = std::filesystem;

namespace {

// Every file under the content folder with its size and modification time: a change to any of
// them changes this text.
std::string content_stamp(const std::string& root) {
    std::string stamp;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        const auto time = it->last_write_time(ec).time_since_epoch().count();
        stamp += fmt::format("{} {} {}\n", it->path().string(), size, time);
    }
    return stamp;
}

}  // namespace

ContentReload::ContentReload(World& world, bool watch, Say say) : watch_(watch), say_(std::move(say)) {
    if (const ContentLibrary* content = world.service<ContentLibrary>())
        if (watch) stamp_ = content_stamp(content->root());
}

void ContentReload::reload(World& world, const char* why) {
    ContentLibrary* content = world.service<ContentLibrary>();
    if (content == nullptr) return;
    try {
        // On an error the library keeps what it had: the scene plays on with the old content.
        content->load();
    } catch (const std::exception& e) {
        if (error_ != e.what()) say_(std::string("content error (") + why + "): " + e.what());
        error_ = e.what();
        return;
    }
    error_.clear();
    // The way the game loads a scene: at the end of the next frame, the old one unloaded first.
    const int scene = world.scenes().active_index();
    world.scenes().load(scene);
    say_(fmt::format("content reloaded from {} ({}); scene {} restarted", content->root(), why, scene));
}

void ContentReload::watch(World& world) {
    const auto now = std::chrono::steady_clock::now();
    if (!watch_ || now < next_watch_) return;
    next_watch_ = now + std::chrono::seconds(1);
    const ContentLibrary* content = world.service<ContentLibrary>();
    if (content == nullptr) return;
    std::string stamp = content_stamp(content->root());
    if (stamp == stamp_) return;
    stamp_ = std::move(stamp);
    reload(world, "a file changed");
}

}  // namespace vezu
