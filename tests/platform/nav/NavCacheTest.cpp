/*
 * Tests that a navigation mesh read from the on-disk cache is as good as a built one, and that a
 * bad cache entry costs no more than a rebuild. The small level, the world and the captured cache
 * messages come bundled in one fixture, so a test makes one over a folder, calls build and
 * compares polygons, file bytes or messages. Two fixtures over the same folder act as writer and
 * reader, which makes their order part of the test. The last two tests run the whole program
 * instead and compare its traces and the folders it leaves behind.
 */
#include <DetourNavMesh.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nav/NavCache.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "support/Recorder.hpp"
#include "support/VezuProcess.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// Gives a new object a NavSurface of the given size; with walkable false the box is still part of
// the mesh's input, but not as ground to stand on.
void add_box(World& world, const std::string& name, glm::vec3 position, glm::vec3 size,
             bool walkable = true) {
    auto& o = world.spawn_object(name);
    o.place().set_position(position);
    auto& s = o.add<NavSurface>();
    s.size = size;
    s.walkable = walkable;
}

// Two tiles' worth of floor with a wall, so that the file holds more than one tile and their links.
void make_level(World& world) {
    // Taking position as a box's centre, the floor's top is at y = 0 (-0.5 plus half of 1) and the
    // wall stands on it from 0 to 3. The probe points in answers() use y = 0 for that reason, so
    // move them along if the floor moves.
    add_box(world, "Floor", {0, -0.5f, 0}, {40, 1, 30});
    add_box(world, "Wall", {0, 1.5f, 0}, {1, 3, 20}, false);
}

// Clears the path but does not create it, so the cache has to make its own folder and a test may
// put a link there instead. The process id keeps runs side by side apart.
fs::path fresh_folder(const std::string& name) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("vezu_navcache_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    return dir;
}

std::string file_bytes(const fs::path& p) {
    return test::read_file(p);
}

// The stream is a temporary, closed at the end of the statement, so the bytes can be read back as
// soon as this returns.
void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's checksum made right again, as a hostile writer would.
void reseal(std::string& bytes) {
    // 64-bit FNV-1a over everything but the last 8 bytes, where the sum itself is stored. Writing
    // the bound as i + 8 < size keeps the unsigned arithmetic from wrapping on short input, but
    // the copy below still needs at least 8 bytes.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 0x100000001b3ull;
    }
    std::memcpy(bytes.data() + bytes.size() - 8, &h, 8);
}

// World is declared before nav because members are initialised in that order and nav is installed
// into the world. The message callback holds this, so a fixture must stay where it was made. The
// constructor only sets things up; the test calls build() itself, after any change to the
// settings.
struct Built {
    World world{test::quiet_config()};
    NavMesh& nav = NavMesh::install(world);
    std::vector<std::string> notes;
    explicit Built(const fs::path& cache) {
        make_level(world);
        nav.set_cache(cache.string(), [this](const std::string& line) { notes.push_back(line); });
    }
    // Where the heroine would go from the floor's corner, as the crowd asks.
    std::string answers() {
        std::string out;
        // Two points on opposite sides of the wall, and one just past its end: the wall reaches z
        // = 10 (half of 20), the point is at z = 12. The polygon reference goes into the text as
        // well, so two meshes of equal shape but different numbering do not compare equal.
        for (glm::vec3 p : {glm::vec3(-15, 0, -10), glm::vec3(15, 0, 10), glm::vec3(0.2f, 0, 12)}) {
            glm::vec3 at;
            unsigned int ref = 0;
            const bool found = nav.nearest(p, {2, 2, 2}, at, ref);
            out += std::to_string(found) + ":" + std::to_string(ref) + ":" + std::to_string(at.x) + "," +
                   std::to_string(at.y) + "," + std::to_string(at.z) + " ";
        }
        return out;
    }
};

// A mesh from the cache is the mesh the build made: the same polygons under the same references,
// the same file written again.
TEST(NavCache, AMeshFromTheFileIsTheBuiltMesh) {
    const fs::path dir = fresh_folder("same");
    Built built(dir);
    ASSERT_TRUE(built.nav.build());
    EXPECT_FALSE(built.nav.last_from_cache());
    const auto files = std::vector<fs::directory_entry>(fs::directory_iterator(dir), {});
    ASSERT_EQ(files.size(), 1u) << "one file, no temporary left behind";
    const std::string first = file_bytes(files[0].path());

    // The first fixture stays alive, as its polygon count and answers are what this one is
    // compared with.
    Built again(dir);
    ASSERT_TRUE(again.nav.build());
    EXPECT_TRUE(again.nav.last_from_cache());
    EXPECT_EQ(again.nav.poly_count(), built.nav.poly_count());
    EXPECT_EQ(again.answers(), built.answers());
    EXPECT_GE(again.nav.detour_mesh()->getParams()->maxTiles, 2);
    EXPECT_TRUE(again.notes.empty());
    // Written from the loaded mesh, the file is the same bytes.
    NavBuildResult loaded;
    // Only borrowed: the mesh still belongs to again.nav. The release() below must be reached, or
    // it would be freed twice, so use EXPECT and not ASSERT in between, since a failed ASSERT
    // returns at once.
    loaded.mesh.reset(again.nav.detour_mesh());
    loaded.polygons = again.nav.poly_count();
    // The file's name is four characters followed by the key in hexadecimal. Encoding under that
    // same key is needed for equal bytes, because the key is also stored in the file.
    const std::uint64_t key = std::stoull(files[0].path().stem().string().substr(4), nullptr, 16);
    EXPECT_EQ(NavCache::encode(key, loaded), first);
    (void)loaded.mesh.release();

    // Other settings, another file.
    Built other(dir);
    // Changed before build(), so that it counts towards the key. The first file stays, which makes
    // two in the folder.
    other.nav.settings().agent_radius = 0.5f;
    ASSERT_TRUE(other.nav.build());
    EXPECT_FALSE(other.nav.last_from_cache());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    fs::remove_all(dir);
}

// Whatever lies at the file's name, the level gets its mesh, built afresh with one line saying why
// (a FIFO is not waited on);
// a file that was ours is replaced with a good one, anything else is left as it was.
TEST(NavCache, ADamagedOrStrangeFileIsBuiltAfreshWithOneLine) {
    const fs::path dir = fresh_folder("bad");
    std::string good;
    fs::path name;
    {
        Built built(dir);
        ASSERT_TRUE(built.nav.build());
        // The folder was fresh, so its first entry is the one file just written.
        name = fs::directory_iterator(dir)->path();
        good = file_bytes(name);
    }
    // The sum follows the file's layout, and the cases below rely on it: the version is at byte 8
    // and the key at byte 16. With dtNavMeshParams at 28 bytes the header is 60 bytes long and the
    // first tile begins at 64. A change of layout has to be made here too.
    const std::size_t header = 8 + 4 + 4 + 8 + sizeof(dtNavMeshParams) + 4 + 4;
    const std::size_t tile = header + 4;  // the first tile's header
    // make puts something at the file's name, why is a piece of the message expected for it, and
    // replaced tells whether the good file must be back after the build.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
        bool replaced;
    };
    // Each case starts from a fresh copy of the good bytes. change is captured by value because
    // the parameter is gone by the time the returned function runs.
    auto with = [&](std::function<void(std::string&)> change) {
        return [&, change] {
            std::string bytes = good;
            change(bytes);
            write_bytes(name, bytes);
        };
    };
    auto set_int = [](std::string& b, std::size_t at, int v) { std::memcpy(b.data() + at, &v, sizeof v); };
    // The expected reasons also fix the order of the checks. The wrong first byte, version and key
    // are not resealed, yet must be named as such, so they are looked at before the checksum. Half
    // a file still holds a full header and therefore fails on the checksum, not as truncated.
    const std::vector<Case> cases{
        {"empty", with([](std::string& b) { b.clear(); }), "truncated", true},
        {"cut short", with([](std::string& b) { b.resize(b.size() / 2); }), "checksum", true},
        {"a byte changed", with([](std::string& b) { b[b.size() / 2] ^= 0x5a; }), "checksum", true},
        {"not ours", with([](std::string& b) { b[0] = 'X'; }), "not a nav cache file", true},
        {"another mesh's key", with([](std::string& b) { b[16] ^= 1; }), "another mesh", true},
        {"another version", with([](std::string& b) { b[8] = 9; }), "another version", true},
        {"a tile polygon count past its size, resealed", with([&](std::string& b) {
             // Resealing lets the file pass the checksum, so that the check of the tile's contents
             // is what refuses it.
             set_int(b, tile + offsetof(dtMeshHeader, polyCount), 100000);
             reseal(b);
         }),
         "does not match its counts", true},
        {"a polygon corner past the vertices, resealed", with([&](std::string& b) {
             dtMeshHeader h;
             std::memcpy(&h, b.data() + tile, sizeof h);
             // A Detour tile holds its header, then the vertices at 12 bytes each (three floats),
             // then the polygons, each part rounded up to 4 bytes.
             const std::size_t polys = tile + ((sizeof(dtMeshHeader) + 3) & ~std::size_t{3}) +
                                       ((12 * static_cast<std::size_t>(h.vertCount) + 3) & ~std::size_t{3});
             const unsigned short bad = 0xfff0;
             std::memcpy(b.data() + polys + offsetof(dtPoly, verts), &bad, sizeof bad);
             reseal(b);
         }),
         "names a vertex", true},
        {"a polygon without detail triangles, resealed", with([&](std::string& b) {
             dtMeshHeader h;
             std::memcpy(&h, b.data() + tile, sizeof h);
             auto a4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
             // Past the polygons come the links, then the detail meshes. a4 rounds up to a
             // multiple of 4: 5 becomes 8, 8 stays 8.
             const std::size_t details = tile + a4(sizeof(dtMeshHeader)) + a4(12 * std::size_t(h.vertCount)) +
                                         a4(sizeof(dtPoly) * std::size_t(h.polyCount)) +
                                         a4(sizeof(dtLink) * std::size_t(h.maxLinkCount));
             const unsigned char none = 0;
             std::memcpy(b.data() + details + offsetof(dtPolyDetail, triCount), &none, 1);
             reseal(b);
         }),
         "no detail triangles", true},
        {"a detail triangle of one corner, resealed", with([&](std::string& b) {
             dtMeshHeader h;
             std::memcpy(&h, b.data() + tile, sizeof h);
             auto a4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
             const std::size_t tris = tile + a4(sizeof(dtMeshHeader)) + a4(12 * std::size_t(h.vertCount)) +
                                      a4(sizeof(dtPoly) * std::size_t(h.polyCount)) +
                                      a4(sizeof(dtLink) * std::size_t(h.maxLinkCount)) +
                                      a4(sizeof(dtPolyDetail) * std::size_t(h.detailMeshCount)) +
                                      a4(12 * std::size_t(h.detailVertCount));
             // A detail triangle takes 4 bytes: three corner indices and a byte of edge flags.
             // Zeroing the first three makes all its corners the same and leaves the flags alone.
             std::memset(b.data() + tris, 0, 3);
             reseal(b);
         }),
         "degenerate", true},
        {"a polygon whose detail triangles have no outline, resealed", with([&](std::string& b) {
             dtMeshHeader h;
             std::memcpy(&h, b.data() + tile, sizeof h);
             auto a4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
             const std::size_t tris = tile + a4(sizeof(dtMeshHeader)) + a4(12 * std::size_t(h.vertCount)) +
                                      a4(sizeof(dtPoly) * std::size_t(h.polyCount)) +
                                      a4(sizeof(dtLink) * std::size_t(h.maxLinkCount)) +
                                      a4(sizeof(dtPolyDetail) * std::size_t(h.detailMeshCount)) +
                                      a4(12 * std::size_t(h.detailVertCount));
             // Clears the flag byte of each triangle in the tile; for k = 2 that is byte 11 from
             // tris.
             for (int k = 0; k < h.detailTriCount; ++k)
                 b[tris + 4 * std::size_t(k) + 3] = 0;
             reseal(b);
         }),
         "no edge on its outline", true},
        {"a polygon its own neighbour, resealed", with([&](std::string& b) {
             dtMeshHeader h;
             std::memcpy(&h, b.data() + tile, sizeof h);
             const std::size_t polys = tile + ((sizeof(dtMeshHeader) + 3) & ~std::size_t{3}) +
                                       ((12 * static_cast<std::size_t>(h.vertCount) + 3) & ~std::size_t{3});
             // Detour stores a neighbour within the tile as its index plus one, with 0 for none,
             // so 1 in polygon 0 points to itself.
             const unsigned short self = 1;
             std::memcpy(b.data() + polys + offsetof(dtPoly, neis), &self, sizeof self);
             reseal(b);
         }),
         "its own neighbour", true},
        {"a link", [&] { fs::create_symlink("/etc/passwd", name); }, "a link", false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, "a FIFO", false},
        {"a folder", [&] { fs::create_directory(name); }, "a folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the last case left, be it file, FIFO or folder. A link is removed
        // itself, not followed to its target.
        fs::remove_all(name);
        c.make();
        Built built(dir);
        ASSERT_TRUE(built.nav.build()) << "the level still has its mesh";
        EXPECT_FALSE(built.nav.last_from_cache());
        ASSERT_GE(built.notes.size(), 1u);
        EXPECT_NE(built.notes[0].find(c.why), std::string::npos) << built.notes[0];
        EXPECT_NE(built.notes[0].find("built afresh"), std::string::npos) << built.notes[0];
        EXPECT_EQ(built.notes.size(), 1u) << "one line, also when the file cannot be replaced";
        if (c.replaced) {
            // Equal to the last byte, which also requires that building the same level twice gives
            // the same file.
            EXPECT_EQ(file_bytes(name), good);
        } else {
            // lstat looks at the link itself; stat would follow it to a regular file and the check
            // would fail.
            struct stat st {};
            ASSERT_EQ(::lstat(name.c_str(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
        }
        EXPECT_TRUE(built.world.log().contains("nav mesh built")) << "the log says what a build says";
    }
    fs::remove_all(dir);
}

// A cache folder that is a link is not followed, and one that cannot be made is no failure.
TEST(NavCache, AFolderThatIsALinkOrCannotBeMadeOnlyCostsABuild) {
    const fs::path dir = fresh_folder("link");
    const fs::path real = fresh_folder("real");
    fs::create_directories(real);
    fs::create_symlink(real, dir);
    {
        Built built(dir);
        ASSERT_TRUE(built.nav.build());
        EXPECT_EQ(built.notes.size(), 1u);
        EXPECT_TRUE(fs::is_empty(real)) << "nothing written through the link";
    }
    {
        // Folders cannot be created under /proc, not even by root.
        Built built(fs::path("/proc/vezu-cannot-be-here"));
        ASSERT_TRUE(built.nav.build());
        EXPECT_EQ(built.notes.size(), 1u);
    }
    fs::remove(dir);
    fs::remove_all(real);
}

// The run's trace is the same whether the level's mesh came from the cache, was built into an
// empty cache, or was built with the cache off.
TEST(NavCache, TheTraceIsTheSameFromTheCacheAndFromABuild) {
    const fs::path dir = fresh_folder("trace");
    std::vector<std::string> traces;
    // The order matters: the first run is the yardstick without a cache, the second finds the
    // folder empty and fills it, the third reads what the second wrote.
    for (const std::string& cache : {std::string("off"), dir.string(), dir.string()}) {
        const fs::path trace = dir.string() + ".jsonl";
        const int status =
            test::run_vezu({"--headless", "--autoplay", "--scene", "1", "--seconds", "20", "--store",
                            ":memory:", "--nav-cache", cache, "--trace", trace.string()},
                           dir.string() + ".out", dir.string() + ".err");
        ASSERT_EQ(status, 0) << test::read_file(dir.string() + ".err");
        // An empty error output also shows that the cache had nothing to complain about.
        EXPECT_EQ(test::read_file(dir.string() + ".err"), "");
        traces.push_back(test::read_file(trace));
    }
    EXPECT_FALSE(fs::is_empty(dir)) << "the level's mesh was kept";
    // Two empty traces would be equal too, so the comparison needs one of real length first.
    ASSERT_GT(traces[0].size(), 1000u);
    EXPECT_EQ(traces[1], traces[0]) << "built into an empty cache";
    EXPECT_EQ(traces[2], traces[0]) << "from the cache";
    fs::remove_all(dir);
    for (const char* ext : {".jsonl", ".out", ".err"})
        fs::remove(dir.string() + ext);
}

// A headless run leaves the player's cache folder alone unless --nav-cache names one.
TEST(NavCache, AHeadlessRunUsesNoCacheUnlessAskedFor) {
    const fs::path home = fresh_folder("home");
    const fs::path out = home.string() + ".out", err = home.string() + ".err";
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards saved
    // only tells whether the variable was set.
    const std::string kept = saved != nullptr ? saved : "";
    ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
    const std::vector<std::string> level{"--headless", "--scene", "1",       "--frames",
                                         "2",          "--store", ":memory:"};
    EXPECT_EQ(test::run_vezu(level, out, err), 0) << test::read_file(err);
    EXPECT_FALSE(fs::exists(home / "vezu")) << "nothing in the player's cache";
    std::vector<std::string> asked = level;
    // Names the very folder the first run had to leave alone, so the option is the only difference
    // between the two runs.
    asked.insert(asked.end(), {"--nav-cache", (home / "vezu").string()});
    EXPECT_EQ(test::run_vezu(asked, out, err), 0) << test::read_file(err);
    EXPECT_FALSE(fs::is_empty(home / "vezu"));
    // kept is empty both for an unset and for an empty variable, so the pointer decides. The
    // environment belongs to the whole test process and must be put back for later tests.
    if (saved != nullptr)
        ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(home);
    fs::remove(out);
    fs::remove(err);
}

}  // namespace
}  // namespace vezu
