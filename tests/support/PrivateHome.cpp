#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The game under test (in this process or as build/vezu) would read the player's options and
// fill the player's nav mesh cache: a muted player would fail the sound tests, and the tests would
// leave files in a home that is not theirs. Each test process gets folders of its own instead,
// removed as it ends.
namespace {
namespace fs = std::filesystem;

// Kept on the heap, never freed: the removal at exit must outlive every static's destruction.
const std::string* const home = [] {
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / ("vezu-tests-" + std::to_string(::getpid()));
    fs::create_directories(dir / "config", ec);
    fs::create_directories(dir / "cache", ec);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    auto* kept = new std::string(dir.string());
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(*home, ignored);
    });
    return kept;
}();
}  // namespace
