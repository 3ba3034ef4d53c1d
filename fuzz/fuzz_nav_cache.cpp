// Feeds arbitrary bytes to the nav cache reader as one cache file's contents: once as they are,
// and once with the key it is asked for taken from the bytes and the checksum made right, so that
// mutations reach the tile checks behind them. A mesh it accepts is then walked as the crowd and
// the enemies walk it. A crash, a sanitizer report or an exception is a bug; a refusal must say why.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_nav_cache
//   build-fuzz/fuzz_nav_cache /tmp/new-units fuzz/corpus/nav_cache

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/nav/NavCache.hpp"

namespace {

using namespace vezu;

constexpr std::size_t kKeyAt = 16;

void walk(const NavBuildResult& built) {
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (query == nullptr || dtStatusFailed(query->init(built.mesh.get(), 256))) {
        dtFreeNavMeshQuery(query);
        return;
    }
    const dtNavMeshParams* params = built.mesh->getParams();
    dtQueryFilter filter;
    const float ext[3] = {50.0f, 50.0f, 50.0f};
    float a[3] = {params->orig[0] + 1.0f, params->orig[1], params->orig[2] + 1.0f};
    float b[3] = {params->orig[0] + params->tileWidth * 1.5f, params->orig[1], params->orig[2] + 10.0f};
    dtPolyRef ra = 0, rb = 0;
    float pa[3], pb[3];
    query->findNearestPoly(a, ext, &filter, &ra, pa);
    query->findNearestPoly(b, ext, &filter, &rb, pb);
    if (ra != 0 && rb != 0) {
        dtPolyRef path[64];
        int count = 0;
        query->findPath(ra, rb, pa, pb, &filter, path, &count, 64);
        float straight[64 * 3];
        int n = 0;
        if (count > 0) query->findStraightPath(pa, pb, path, count, straight, nullptr, nullptr, &n, 64);
        float t = 0.0f, normal[3];
        query->raycast(ra, pa, pb, &filter, &t, normal, path, &count, 64);
        float h = 0.0f;
        query->getPolyHeight(ra, pa, &h);
        float closest[3];
        query->closestPointOnPoly(rb, pa, closest, nullptr);
    }
    dtFreeNavMeshQuery(query);
}

void read(std::string_view bytes, std::uint64_t key) {
    NavBuildResult out;
    std::string why;
    if (NavCache::decode(bytes, key, out, why)) {
        if (!out.mesh || out.polygons <= 0) {
            std::fprintf(stderr, "fuzz_nav_cache: accepted without a mesh\n");
            std::abort();
        }
        walk(out);
    } else if (why.empty()) {
        std::fprintf(stderr, "fuzz_nav_cache: refused without a reason\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    read(bytes, 0);
    if (size < kKeyAt + 8 + 8) return 0;
    std::string sealed(bytes);
    std::uint64_t key = 0;
    std::memcpy(&key, sealed.data() + kKeyAt, sizeof key);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i + 8 < sealed.size(); ++i) {
        h ^= static_cast<unsigned char>(sealed[i]);
        h *= 0x100000001b3ull;
    }
    std::memcpy(sealed.data() + sealed.size() - 8, &h, sizeof h);
    read(sealed, key);
    return 0;
}
