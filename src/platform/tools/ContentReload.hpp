#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vezu {

class World;

// The content folder read again while the game plays, by F5 or, with --watch, when a file in it
// changes (looked at once a second): the scene restarts with the new content. A file that does
// not load leaves the old content playing; its error stays shown until a reload succeeds.
class ContentReload {
public:
    using Say = std::function<void(const std::string&)>;

    ContentReload(World& world, bool watch, Say say);

    // `why` is said with the outcome.
    void reload(World& world, const char* why);
    // With --watch: reloads when a file changed since the last look.
    void watch(World& world);
    // The last reload's error, empty once one succeeded.
    const std::string& error() const { return error_; }

private:
    bool watch_ = false;
    Say say_;
    std::string error_;
    std::string stamp_;
    std::chrono::steady_clock::time_point next_watch_{};
};

}  // namespace vezu
