/*
 * Keeps built navigation meshes on disk, one file per distinct build input, so that the same
 * geometry and settings need not be built twice. `key` hashes the input into a number that names
 * the file; `store` runs a built mesh through `encode` and renames the finished file into place;
 * `load` reads a file whole and hands it to `decode`. `decode` trusts nothing it reads: identity
 * and checksum come first, then the mesh settings, then `tile_problem` on each tile before Detour
 * is given it. A failed call returns false, with the reason in `why` when there is something worth
 * telling. `encode`, `decode` and `tile_problem` share one byte layout and have to change
 * together, along with `kFormat`.
 */
#include "platform/nav/NavCache.hpp"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "platform/core/Files.hpp"

namespace vezu {

namespace {

// Bumped whenever the layout below or what the builder makes of the same input changes.
constexpr std::uint32_t kFormat = 1;
// Eight characters without a terminating zero, so it is written and compared by its size, never as
// a C string.
constexpr char kMagic[8] = {'V', 'E', 'Z', 'U', 'N', 'A', 'V', 'C'};
// A level's mesh is a few hundred KiB; anything far larger is not ours.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// The 64-bit FNV-1a hash, used both for the key over the build input and for the checksum at the
// end of a file. Bytes fed in several calls hash the same as in one run, so a caller hashing lists
// of varying length has to mark where each ends.
class Fnv {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 0x100000001b3ull;
        }
    }
    template <class T>
    void value(const T& v) {
        // The object's raw bytes are hashed, so a type with padding does not belong here, and 0.0f
        // and -0.0f give different results.
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    std::uint64_t done() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

template <class T>
void put(std::string& out, const T& v) {
    // Values go out in the machine's own byte order and layout, and `Reader::get` copies them back
    // the same way.
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Walks a byte view from the front. `at_` never passes the end, so the subtractions below cannot
// wrap, and a read that does not fit returns false and moves nothing. What `take` gives out points
// into the caller's bytes and lives only as long as they do.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool get(T& v) {
        // Compared with what is left instead of adding to `at_`, since a sum with a large size
        // could wrap.
        if (bytes_.size() - at_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool take(std::size_t n, std::string_view& out) {
        if (bytes_.size() - at_ < n) return false;
        out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Rounds up to a multiple of 4, as Detour pads each part of a tile: 12 stays 12, 13 becomes 16.
// The result is an int, so counts read from a file are limited before they come here.
constexpr int align4(long long n) {
    return static_cast<int>((n + 3) & ~3ll);
}

// A part of the tile, copied out whole (an empty part is no copy: its data may be null).
template <class T>
void copy_out(std::vector<T>& to, const unsigned char* from) {
    // The vector must already have its final size. A tile may start at any address in the file's
    // bytes, so its parts are copied and not read in place through typed pointers.
    if (!to.empty()) std::memcpy(to.data(), from, to.size() * sizeof(T));
}

// A coordinate a level can have: distances squared between such points stay finite.
bool plausible(float v) {
    // Two such points differ by less than 2e7 on an axis, so their squared distance stays below
    // 1.2e15, far inside a float.
    return std::isfinite(v) && std::abs(v) < 1e7f;
}

bool plausible3(const float* v) {
    return plausible(v[0]) && plausible(v[1]) && plausible(v[2]);
}

// Detour walks a ray or a path from polygon to polygon and stops only where it leaves the mesh:
// on polygons that are not convex, or neighbours that do not share the edge they are across, it
// could walk in a circle for ever. Built meshes have neither.
std::string shape_problem(const std::vector<dtPoly>& polys, int index, const std::vector<float>& verts) {
    // Needs each polygon's corner count, corner indices and neighbours already checked by
    // `tile_problem`, since it indexes with them freely.
    const dtPoly& poly = polys[static_cast<std::size_t>(index)];
    const int n = poly.vertCount;
    // The index wraps, so k + 1 and k + 2 may run past the last corner. Height is left out: the
    // shape is judged from above, in x and z.
    auto x = [&](int k) { return verts[static_cast<std::size_t>(poly.verts[k % n]) * 3]; };
    auto z = [&](int k) { return verts[static_cast<std::size_t>(poly.verts[k % n]) * 3 + 2]; };
    double area = 0.0;
    int sign = 0;
    for (int k = 0; k < n; ++k) {
        if (poly.verts[k] == poly.verts[(k + 1) % n]) return "a tile polygon repeats a corner";
        // The turn at corner k + 1, as the cross product of the ways from corner k to the next
        // two. For (0,0), (1,0), (1,1) it is 1 * 1 - 1 * 0 = 1; walked the other way round the
        // sign flips. Doubles keep float rounding from deciding the sign.
        const double cross = (static_cast<double>(x(k + 1)) - x(k)) * (static_cast<double>(z(k + 2)) - z(k)) -
                             (static_cast<double>(x(k + 2)) - x(k)) * (static_cast<double>(z(k + 1)) - z(k));
        const int s = cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
        // Either winding is accepted as long as each turn goes the same way. Three corners in a
        // line give 0, which neither sets the sign nor breaks it.
        if (s != 0 && sign != 0 && s != sign) return "a tile polygon is not convex";
        if (s != 0) sign = s;
        area += static_cast<double>(x(k)) * z(k + 1) - static_cast<double>(x(k + 1)) * z(k);
    }
    // `area` is twice the signed area; corners that all lie on one line end here.
    if (sign == 0 || area == 0.0) return "a tile polygon has no area";
    for (int j = 0; j < n; ++j) {
        const unsigned short nei = poly.neis[j];
        // 0 is an edge with nothing across it, and the flag marks an edge on the tile's border;
        // neither names a polygon of this tile to compare with.
        if (nei == 0 || (nei & DT_EXT_LINK)) continue;
        const dtPoly& other = polys[static_cast<std::size_t>(nei - 1)];
        if (nei - 1 == index) return "a tile polygon is its own neighbour";
        // Neighbours are stored as index + 1. If polygon 0 has the edge 4-7 with neighbour 3,
        // polygon 2 must have an edge between corners 4 and 7, in either order, whose own
        // neighbour entry is 1.
        const unsigned short a = poly.verts[j], b = poly.verts[(j + 1) % n];
        bool shared = false;
        for (int k = 0; k < other.vertCount && !shared; ++k) {
            const unsigned short c = other.verts[k], d = other.verts[(k + 1) % other.vertCount];
            shared = ((c == b && d == a) || (c == a && d == b)) && other.neis[k] == index + 1;
        }
        if (!shared) return "a tile polygon's neighbour does not share its edge";
    }
    return "";
}

// Everything Detour reads by index in a tile, checked against the tile's own counts and size, so
// that no tile a file holds can make Detour read or write outside it.
std::string tile_problem(const unsigned char* data, std::size_t size, int max_polys) {
    // Has to come before the header is copied out. The checks below build on each other in the
    // same way: counts, then sizes, then contents.
    if (size < sizeof(dtMeshHeader)) return "a tile is shorter than its header";
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return "a tile is not a Detour tile";
    constexpr int kMaxCount = 1 << 20;
    // The limit keeps every size computed below within an int, as `align4` needs, and the vectors
    // small enough to allocate.
    for (int n : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                  h.detailTriCount, h.bvNodeCount, h.offMeshConCount})
        if (n < 0 || n > kMaxCount) return "a tile count is out of range";
    if (h.polyCount == 0 || h.polyCount > max_polys) return "a tile's polygon count is out of range";
    // Polygons name their corners with 16-bit indices.
    if (h.vertCount > 0xffff) return "a tile has too many vertices";
    // When a tile is added, Detour strings its links into a free list and ends it at link
    // maxLinkCount - 1, which has to exist.
    if (h.maxLinkCount < 1) return "a tile has no room for links";
    if (!plausible3(h.bmin) || !plausible3(h.bmax) || !std::isfinite(h.bvQuantFactor) ||
        !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) ||
        !std::isfinite(h.walkableClimb))
        return "a tile's bounds are not finite";
    // The parts in the order they lie in the tile. A vertex is three floats, hence 12 bytes, and a
    // detail triangle is four bytes: three corners and the edge flags.
    const long long header_size = align4(sizeof(dtMeshHeader));
    const long long verts_size = align4(12ll * h.vertCount);
    const long long polys_size = align4(static_cast<long long>(sizeof(dtPoly)) * h.polyCount);
    const long long links_size = align4(static_cast<long long>(sizeof(dtLink)) * h.maxLinkCount);
    const long long detail_meshes_size =
        align4(static_cast<long long>(sizeof(dtPolyDetail)) * h.detailMeshCount);
    const long long detail_verts_size = align4(12ll * h.detailVertCount);
    const long long detail_tris_size = align4(4ll * h.detailTriCount);
    const long long bv_size = align4(static_cast<long long>(sizeof(dtBVNode)) * h.bvNodeCount);
    const long long expected = header_size + verts_size + polys_size + links_size + detail_meshes_size +
                               detail_verts_size + detail_tris_size + bv_size;
    // An exact match, not just enough room: from here on, each part is known to lie inside `data`.
    if (static_cast<long long>(size) != expected) return "a tile's size does not match its counts";
    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return "a tile has off-mesh links";
    // Detail meshes are looked up by polygon index, so there has to be one for each.
    if (h.detailMeshCount != h.polyCount) return "a tile's detail meshes do not match its polygons";

    // `p` steps through the parts in the order of the sizes above; each step has to match that
    // order.
    const unsigned char* p = data + header_size;
    std::vector<float> verts(static_cast<std::size_t>(h.vertCount) * 3);
    copy_out(verts, p);
    for (float v : verts)
        if (!plausible(v)) return "a tile vertex is not finite or lies too far out";
    p += verts_size;
    std::vector<dtPoly> polys(static_cast<std::size_t>(h.polyCount));
    copy_out(polys, p);
    // Steps over the links unread: Detour writes them anew when the tile is added.
    p += polys_size + links_size;
    std::vector<dtPolyDetail> details(static_cast<std::size_t>(h.detailMeshCount));
    copy_out(details, p);
    p += detail_meshes_size;
    std::vector<float> detail_verts(static_cast<std::size_t>(h.detailVertCount) * 3);
    copy_out(detail_verts, p);
    for (float v : detail_verts)
        if (!plausible(v)) return "a tile detail vertex is not finite or lies too far out";
    p += detail_verts_size;
    // Plain bytes need no alignment, so the triangles are read where they lie.
    const unsigned char* tris = p;
    p += detail_tris_size;
    std::vector<dtBVNode> nodes(static_cast<std::size_t>(h.bvNodeCount));
    copy_out(nodes, p);

    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& poly = polys[static_cast<std::size_t>(i)];
        if (poly.getType() != DT_POLYTYPE_GROUND) return "a tile polygon is not ground";
        // Checked before the loop below, as a polygon's corner and neighbour arrays have only
        // DT_VERTS_PER_POLYGON places.
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return "a tile polygon has a bad corner count";
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= h.vertCount) return "a tile polygon names a vertex it does not have";
            const unsigned short nei = poly.neis[j];
            if (nei == 0) continue;
            if (nei & DT_EXT_LINK) {
                // The low byte of a border edge is its side, 0 to 7, with 0xff let through as
                // well: 0x8004 passes, 0x8009 is refused.
                if ((nei & 0xff) > 7 && (nei & 0xff) != 0xff) return "a tile polygon has a bad border side";
            } else if (nei - 1 >= h.polyCount) {
                // Neighbours count from 1: in a tile of 10 polygons 10 is the last one and 11 is
                // refused.
                return "a tile polygon names a neighbour it does not have";
            }
        }
        const dtPolyDetail& d = details[static_cast<std::size_t>(i)];
        // Detour's nearest point walks a polygon's detail triangles and has none to fall back on.
        if (d.triCount == 0) return "a tile polygon has no detail triangles";
        // Added as long long, because the 32-bit bases come from the file and could wrap past the
        // test.
        if (static_cast<long long>(d.vertBase) + d.vertCount > h.detailVertCount ||
            static_cast<long long>(d.triBase) + d.triCount > h.detailTriCount)
            return "a tile detail mesh lies outside the tile";
        // Detour's nearest point on a polygon falls back on the edges of its detail triangles
        // that lie on its outline, and has nothing to fall back on without one.
        unsigned outline = 0;
        for (unsigned k = 0; k < d.triCount; ++k) {
            const unsigned char* t = tris + (static_cast<std::size_t>(d.triBase) + k) * 4;
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return "a tile detail triangle is degenerate";
            // Detail corners count through the polygon's own corners first, then its extra detail
            // vertices: with 5 corners and 2 extra vertices, 0 to 6 are valid.
            for (int c = 0; c < 3; ++c)
                if (t[c] >= poly.vertCount + d.vertCount)
                    return "a tile detail triangle names a vertex it does not have";
            outline |= t[3] & 0x15u;  // the boundary bit of each edge's two
        }
        if (outline == 0) return "a tile polygon's detail triangles have no edge on its outline";
    }
    // Once every polygon's corners and neighbours are known to be in range.
    for (int i = 0; i < h.polyCount; ++i)
        if (std::string problem = shape_problem(polys, i, verts); !problem.empty()) return problem;
    for (const dtBVNode& n : nodes) {
        if (n.i >= h.polyCount) return "a tile search node names a polygon it does not have";
        // A negative index is how many nodes to skip when a box is missed: in a tree of 9 nodes -9
        // passes and -10 does not. It is widened first, since the lowest int has no positive
        // counterpart.
        if (n.i < 0 && -static_cast<long long>(n.i) > h.bvNodeCount)
            return "a tile search node jumps outside the tree";
    }
    return "";
}

// The cache folder as an open descriptor: made when missing (mode 0700), and it must be a real
// folder, not a link to one elsewhere.
int open_folder(const std::string& folder, bool make, std::string& why) {
    // Only `store` asks for the folder to be made; looking for a mesh leaves the disk as it was.
    if (make) {
        // Its parent (~/.cache) may be missing on a fresh account; only the last part is ours.
        const std::string::size_type slash = folder.find_last_of('/');
        // The result is ignored: if the parent is still missing, making the folder itself fails
        // next and gives the reason. `slash > 0` skips a folder directly under the root.
        if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
        // Something already at the name is no failure yet; the open below decides whether it is a
        // real folder.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = fmt::format("cannot make the folder ({})", std::strerror(errno));
            return -1;
        }
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that does not exist returns -1 with an empty `why`, because for `load` that is just
    // a mesh not cached yet.
    if (fd < 0) why = errno == ENOENT ? "" : fmt::format("cannot open the folder ({})", std::strerror(errno));
    return fd;
}

// Closes its descriptor at the end of the scope, on each early return too. It is never copied
// here: a copy would close the same descriptor a second time.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// An absolute XDG_CACHE_HOME wins, then HOME; unset or relative values are passed over, so the
// cache never depends on the working directory. With HOME=/home/u alone the result is
// /home/u/.cache/vezu.
std::string NavCache::default_folder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/vezu";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/vezu";
    return "";
}

// Whatever can change the built mesh has to go in here. A setting left out would let a file built
// with its old value be loaded for the new one.
std::uint64_t NavCache::key(const NavGeometry& g, const NavBuildSettings& s) {
    Fnv h;
    h.value(kFormat);
    h.value(static_cast<int>(DT_NAVMESH_VERSION));
    for (float v :
         {s.agent_radius, s.agent_height, s.agent_climb, s.max_slope, s.cell_size, s.cell_height,
          s.max_edge_length, s.max_simplification_error, s.detail_sample_distance, s.detail_sample_max_error})
        h.value(v);
    for (int v : {s.tile_size, s.min_region_size, s.merge_region_size, static_cast<int>(s.partition)})
        h.value(v);
    // Each list's length goes in before its contents, so that values moved from the end of one
    // list to the start of the next give another key.
    h.value(g.vertices.size());
    h.bytes(g.vertices.data(), g.vertices.size() * sizeof(float));
    h.value(g.triangles.size());
    h.bytes(g.triangles.data(), g.triangles.size() * sizeof(int));
    h.value(g.areas.size());
    h.bytes(g.areas.data(), g.areas.size() * sizeof(int));
    h.value(g.boxes.size());
    for (const NavBox& b : g.boxes) {
        // Boxes go in member by member, so no padding between members can make equal boxes hash
        // differently.
        h.bytes(&b.place, sizeof(float) * 16);
        h.bytes(&b.center, sizeof(float) * 3);
        h.bytes(&b.half, sizeof(float) * 3);
        h.value(b.area);
    }
    return h.done();
}

// Sixteen hex digits, zero-padded: key 0x2a gives nav-000000000000002a.bin.
std::string NavCache::file_name(std::uint64_t key) {
    return fmt::format("nav-{:016x}.bin", key);
}

// Writes the magic, the format, Detour's version, the key, the mesh settings, the polygon and tile
// counts, then each tile as a 32-bit size and its bytes, and last the checksum. Without a mesh the
// result is empty.
std::string NavCache::encode(std::uint64_t key, const NavBuildResult& built) {
    std::string out;
    if (!built.mesh) return out;
    const dtNavMesh& mesh = *built.mesh;
    out.append(kMagic, sizeof kMagic);
    put(out, kFormat);
    put(out, static_cast<std::uint32_t>(DT_NAVMESH_VERSION));
    put(out, key);
    const dtNavMeshParams* params = mesh.getParams();
    put(out, *params);
    put(out, static_cast<std::int32_t>(built.polygons));
    std::vector<const dtMeshTile*> tiles;
    // In slot order, which is the order they were added: added again in that order they get the
    // same slots, so every polygon keeps its reference.
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
        // A slot without a header holds no tile.
        if (t != nullptr && t->header != nullptr && t->data != nullptr) tiles.push_back(t);
    }
    put(out, static_cast<std::int32_t>(tiles.size()));
    for (const dtMeshTile* t : tiles) {
        put(out, static_cast<std::uint32_t>(t->dataSize));
        // The links part is Detour's own work area, rebuilt when the tile is added again: zeroed,
        // so that the same mesh always writes the same bytes.
        std::string data(reinterpret_cast<const char*>(t->data), static_cast<std::size_t>(t->dataSize));
        const dtMeshHeader& h = *t->header;
        // The links follow the header, the vertices and the polygons; this is the same arithmetic
        // as in `tile_problem`.
        const std::size_t links_at =
            static_cast<std::size_t>(align4(sizeof(dtMeshHeader)) + align4(12ll * h.vertCount) +
                                     align4(static_cast<long long>(sizeof(dtPoly)) * h.polyCount));
        const std::size_t links_size =
            static_cast<std::size_t>(align4(static_cast<long long>(sizeof(dtLink)) * h.maxLinkCount));
        if (links_at + links_size <= data.size()) std::memset(data.data() + links_at, 0, links_size);
        // Likewise each polygon's first link.
        auto* polys = reinterpret_cast<dtPoly*>(data.data() + align4(sizeof(dtMeshHeader)) +
                                                align4(12ll * h.vertCount));
        for (int i = 0; i < h.polyCount; ++i) {
            // Changed through a local copy, as the string's bytes need not be aligned for a
            // dtPoly.
            dtPoly p;
            std::memcpy(&p, polys + i, sizeof p);
            p.firstLink = DT_NULL_LINK;
            std::memcpy(polys + i, &p, sizeof p);
        }
        out += data;
    }
    // Covers everything written so far, the magic included, so it has to come last.
    Fnv sum;
    sum.bytes(out.data(), out.size());
    put(out, sum.done());
    return out;
}

// `out` is emptied first and filled only after the last check, so a failure never leaves half a
// mesh in it. Format and key are compared before the checksum is judged, so a file of another
// format or key is reported as that and not as damaged.
bool NavCache::decode(std::string_view bytes, std::uint64_t key, NavBuildResult& out, std::string& why) {
    out = NavBuildResult{};
    // Also keeps the size subtractions below from wrapping.
    if (bytes.size() < sizeof kMagic + sizeof(std::uint64_t)) {
        why = "it is truncated";
        return false;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "it is not a nav cache file";
        return false;
    }
    Fnv sum;
    sum.bytes(bytes.data(), bytes.size() - sizeof(std::uint64_t));
    std::uint64_t stored_sum = 0;
    std::memcpy(&stored_sum, bytes.data() + bytes.size() - sizeof stored_sum, sizeof stored_sum);
    // Reads only what lies between the magic and the checksum: of a 100-byte file, the 84 bytes
    // from offset 8.
    Reader r(bytes.substr(sizeof kMagic, bytes.size() - sizeof kMagic - sizeof stored_sum));
    std::uint32_t format = 0, detour = 0;
    std::uint64_t stored_key = 0;
    if (!r.get(format) || !r.get(detour) || !r.get(stored_key)) {
        why = "it is truncated";
        return false;
    }
    if (format != kFormat || detour != DT_NAVMESH_VERSION) {
        why = "it was written by another version";
        return false;
    }
    if (stored_key != key) {
        why = "it holds another mesh";
        return false;
    }
    if (stored_sum != sum.done()) {
        why = "its checksum is wrong (damaged or truncated)";
        return false;
    }
    dtNavMeshParams params;
    std::int32_t polygons = 0, tiles = 0;
    if (!r.get(params) || !r.get(polygons) || !r.get(tiles)) {
        why = "it is truncated";
        return false;
    }
    // Written as !(x > 0) so that a NaN is refused too. The upper limits bound what Detour
    // allocates for the tile table.
    if (!plausible3(params.orig) || !(params.tileWidth > 0.0f) || !(params.tileHeight > 0.0f) ||
        !plausible(params.tileWidth) || !plausible(params.tileHeight) || params.maxTiles < 1 ||
        params.maxTiles > (1 << 14) || params.maxPolys < 1 || params.maxPolys > (1 << 22) || tiles < 1 ||
        tiles > params.maxTiles || polygons < 1) {
        why = "its mesh settings are out of range";
        return false;
    }
    NavMeshPtr mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        why = "Detour refuses its mesh settings";
        return false;
    }
    long long counted = 0;
    for (int k = 0; k < tiles; ++k) {
        std::uint32_t size = 0;
        std::string_view data;
        // The size is held against the bytes left before anything is allocated for it.
        if (!r.get(size) || !r.take(size, data)) {
            why = "it is truncated";
            return false;
        }
        if (std::string problem = tile_problem(reinterpret_cast<const unsigned char*>(data.data()),
                                               data.size(), params.maxPolys);
            !problem.empty()) {
            why = problem;
            return false;
        }
        // Detour keeps the buffer and writes into it, and with DT_TILE_FREE_DATA frees it by its
        // own allocator, so it must be a copy from dtAlloc.
        auto* copy = static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
        if (copy == nullptr) {
            why = "out of memory";
            return false;
        }
        std::memcpy(copy, data.data(), data.size());
        if (dtStatusFailed(
                mesh->addTile(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            // A tile that was refused was not taken over, so its buffer is still ours to free;
            // after a success it belongs to the mesh.
            dtFree(copy);
            why = "Detour refuses one of its tiles";
            return false;
        }
        counted += reinterpret_cast<const dtMeshHeader*>(copy)->polyCount;
    }
    // Bytes left over, or tiles whose polygons do not sum to the stored count, mean the file is
    // not what `encode` writes.
    if (r.left() != 0 || counted != polygons) {
        why = "its contents do not add up";
        return false;
    }
    out.mesh = std::move(mesh);
    out.polygons = polygons;
    out.tiles = tiles;
    return true;
}

// False with an empty `why` is an ordinary miss: the cache is off, the folder cannot be opened or
// there is no such file. A filled `why` means something at the name could not be used.
bool NavCache::load(std::uint64_t key, NavBuildResult& out, std::string& why) const {
    why.clear();
    if (!on()) return false;
    // A folder that cannot be opened is told by store(), which cannot write to it either.
    std::string folder_problem;
    Fd dir{open_folder(folder_, false, folder_problem)};
    if (dir.fd < 0) return false;
    const std::string name = file_name(key);
    // Never waits on a FIFO, never follows a link.
    Fd file{::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno != ENOENT)
            why = errno == ELOOP ? "it is a link" : fmt::format("cannot open it ({})", std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        why = fmt::format("cannot read it ({})", std::strerror(errno));
        return false;
    }
    // Asked of the open descriptor, not of the name, so the answer is about the very file that is
    // read.
    if (const std::string kind = non_regular_kind(st.st_mode); !kind.empty()) {
        why = "it is " + kind + ", not a regular file";
        return false;
    }
    // Tested before the buffer is allocated.
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
        why = "it is larger than a nav mesh can be";
        return false;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // A read may return less than asked or be interrupted by a signal. If the file ends early,
    // only what came is kept, and `decode` refuses it.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return decode(bytes, key, out, why);
}

// Writes to a temporary name and renames it, so a reader finds either the old file or the whole
// new one. False with an empty `why` means the cache is off or there is no mesh to write.
bool NavCache::store(std::uint64_t key, const NavBuildResult& built, std::string& why) const {
    why.clear();
    if (!on() || !built.mesh) return false;
    Fd dir{open_folder(folder_, true, why)};
    if (dir.fd < 0) {
        if (why.empty()) why = "the folder cannot be opened";
        return false;
    }
    const std::string name = file_name(key);
    // Only our own regular file is replaced: a link, a FIFO or a folder at the name is left alone.
    struct stat st {};
    if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const std::string kind = non_regular_kind(st.st_mode); !kind.empty()) {
            why = name + " is " + kind + ", left as it is";
            return false;
        }
    }
    const std::string bytes = encode(key, built);
    // The process id keeps two programs storing the same mesh out of each other's file; process
    // 4242 writes .nav-000000000000002a.bin.4242.tmp. O_EXCL then refuses a name that is already
    // there, even a link.
    const std::string temp = fmt::format(".{}.{}.tmp", name, static_cast<long>(::getpid()));
    Fd file{::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) {
        why = fmt::format("cannot write {} ({})", temp, std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == bytes.size();
    // Closed by hand because a write error may show only at the close. The descriptor is then set
    // to -1, or the destructor would close that number again.
    const int close_status = ::close(file.fd);
    file.fd = -1;
    if (!written || close_status != 0) {
        why = fmt::format("cannot write {} ({})", temp, std::strerror(errno));
        ::unlinkat(dir.fd, temp.c_str(), 0);
        return false;
    }
    // Both names are relative to the open folder, so the file stays in the one that was checked
    // even if its path has changed meanwhile.
    if (::renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) {
        why = fmt::format("cannot rename {} to {} ({})", temp, name, std::strerror(errno));
        ::unlinkat(dir.fd, temp.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace vezu
