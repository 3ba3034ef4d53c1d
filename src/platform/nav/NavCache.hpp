#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/nav/NavMeshBuilder.hpp"

namespace vezu {

// Built nav meshes kept on disk between runs, one file per level geometry and build settings:
// a level loads its mesh from the file instead of voxelising the level again. The file is outside
// input like any other: it is read only when it is a regular file in the cache folder (no link is
// followed, a FIFO or a device is not waited on), checked whole (its key, a checksum, and every
// tile's counts and indices against its size), and anything wrong with it means a fresh build.
class NavCache {
public:
    // The folder the game keeps it in: $XDG_CACHE_HOME/vezu, else ~/.cache/vezu; "" with neither.
    static std::string default_folder();

    // "" switches the cache off.
    explicit NavCache(std::string folder) : folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }
    bool on() const { return !folder_.empty(); }

    // What the mesh is built from and how: the same key, the same mesh. The worker count is left
    // out, as the tiles come out the same however many build them.
    static std::uint64_t key(const NavGeometry& geometry, const NavBuildSettings& settings);
    static std::string file_name(std::uint64_t key);

    // The mesh of `key` from its file: true with `out` set, else false with `why` ("" when there is
    // simply no file yet, else what was wrong with it).
    bool load(std::uint64_t key, NavBuildResult& out, std::string& why) const;
    // Writes the mesh under `key`: a temporary file in the folder renamed over the old one, so a
    // reader never sees half a file. Only a regular file (or none) is replaced. False with `why`.
    bool store(std::uint64_t key, const NavBuildResult& built, std::string& why) const;

    // The file's bytes for a mesh, and back; decode checks everything a hostile file could get
    // wrong before Detour sees it.
    static std::string encode(std::uint64_t key, const NavBuildResult& built);
    static bool decode(std::string_view bytes, std::uint64_t key, NavBuildResult& out, std::string& why);

private:
    std::string folder_;
};

}  // namespace vezu
