#include "platform/nav/RecastBlocks.hpp"

#include <RecastAlloc.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace vezu::recast_blocks {

namespace {

struct alignas(16) Header {
    std::size_t capacity;
};

constexpr std::size_t kSmallest = 4096;         // smaller blocks come and go through malloc as they are
constexpr std::size_t kKeepAtMost = 32u << 20;  // bytes a thread holds on to

struct Cache {
    std::vector<Header*> kept;
    std::size_t bytes = 0;

    void release() {
        for (Header* h : kept)
            std::free(h);
        kept.clear();
        bytes = 0;
    }
    ~Cache() { release(); }
};

thread_local Cache cache;

// The smallest kept block that fits without wasting more than half of it, or null.
Header* take(std::size_t size) {
    std::vector<Header*>& kept = cache.kept;
    std::size_t best = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i]->capacity >= size && kept[i]->capacity / 2 <= size &&
            (best == kept.size() || kept[i]->capacity < kept[best]->capacity))
            best = i;
    if (best == kept.size()) return nullptr;
    Header* h = kept[best];
    kept[best] = kept.back();
    kept.pop_back();
    cache.bytes -= h->capacity;
    return h;
}

void* alloc(std::size_t size, rcAllocHint) {
    if (size >= kSmallest)
        if (Header* h = take(size)) return h + 1;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (h == nullptr) return nullptr;
    h->capacity = size;
    return h + 1;
}

void release(void* p) {
    if (p == nullptr) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->capacity >= kSmallest && cache.bytes + h->capacity <= kKeepAtMost) {
        try {
            cache.kept.push_back(h);
            cache.bytes += h->capacity;
            return;
        } catch (const std::bad_alloc&) {
            // no room to remember it: it goes back now
        }
    }
    std::free(h);
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { rcAllocSetCustom(alloc, release); });
}

void release_kept() {
    cache.release();
}

}  // namespace vezu::recast_blocks
