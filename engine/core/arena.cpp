#include "engine/core/arena.h"

#include <sys/mman.h>

#include <cstring>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define FW_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define FW_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define FW_POISON(p, n) ((void)(p), (void)(n))
#define FW_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// 1 GiB of address space; pages are committed by the kernel as they are touched.
constexpr size_t kArenaSize = size_t(1) << 30;

// The bottom pages: page 0 stays unused so that Ref32 0 means null; page 1 is
// the mapped page, page 2 the static tables; blocks come from page 3 on.
constexpr size_t kArenaPage = 4096;
constexpr size_t kMappedPageOffset = kArenaPage;
constexpr size_t kStaticPageOffset = 2 * kArenaPage;
constexpr size_t kFirstBlockOffset = 3 * kArenaPage;

uint8_t* gArenaBase = nullptr;
size_t gArenaTop = kFirstBlockOffset;
size_t gStaticUsed = 0;
size_t gArenaInUse = 0;
uint64_t gArenaAllocations = 0;
std::map<size_t, size_t> gLiveBlocks;  // offset -> size
std::map<size_t, size_t> gFreeBlocks;  // offset -> size, coalesced

size_t RoundUp(size_t n) {
    if (n == 0) n = 1;
    return (n + kArenaGrain - 1) & ~(kArenaGrain - 1);
}

size_t TakeFree(size_t size) {
    for (auto it = gFreeBlocks.begin(); it != gFreeBlocks.end(); ++it) {
        if (it->second < size) continue;
        size_t off = it->first;
        size_t left = it->second - size;
        gFreeBlocks.erase(it);
        if (left) gFreeBlocks.emplace(off + size, left);
        return off;
    }
    if (gArenaTop + size > kArenaSize || gArenaTop + size < gArenaTop) return 0;
    size_t off = gArenaTop;
    gArenaTop += size;
    return off;
}

void GiveBack(size_t off, size_t size) {
    auto next = gFreeBlocks.lower_bound(off);
    if (next != gFreeBlocks.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == off) {
            off = prev->first;
            size += prev->second;
            gFreeBlocks.erase(prev);
        }
    }
    if (next != gFreeBlocks.end() && off + size == next->first) {
        size += next->second;
        gFreeBlocks.erase(next);
    }
    if (off + size == gArenaTop) {
        gArenaTop = off;  // the top shrinks instead of keeping a free tail
        return;
    }
    gFreeBlocks.emplace(off, size);
}

}  // namespace

bool ArenaReserve() {
    if (gArenaBase) return true;
    void* p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    gArenaBase = static_cast<uint8_t*>(p);
    // Nothing above the top is ever handed out, so only freed blocks need
    // poisoning (a whole-range poison would cost a second per process).
    return true;
}

void* ArenaAlloc(size_t bytes) {
    if (!ArenaReserve() || bytes > kArenaSize) return nullptr;
    ++gArenaAllocations;
    size_t size = RoundUp(bytes);
    size_t off = TakeFree(size);
    if (!off) return nullptr;
    gLiveBlocks.emplace(off, size);
    gArenaInUse += size;
    uint8_t* p = gArenaBase + off;
    FW_UNPOISON(p, size);
    std::memset(p, 0, size);
    return p;
}

void ArenaFree(void* block) {
    if (!block || !ArenaContains(block)) return;
    size_t off = static_cast<uint8_t*>(block) - gArenaBase;
    auto it = gLiveBlocks.find(off);
    if (it == gLiveBlocks.end()) return;
    size_t size = it->second;
    gLiveBlocks.erase(it);
    gArenaInUse -= size;
    FW_POISON(gArenaBase + off, size);
    GiveBack(off, size);
}

void* ArenaRealloc(void* block, size_t bytes) {
    if (!block) return ArenaAlloc(bytes);
    size_t old = ArenaBlockSize(block);
    if (!old) return nullptr;
    size_t size = RoundUp(bytes);
    size_t off = static_cast<uint8_t*>(block) - gArenaBase;
    if (size <= old) {
        if (size < old) {
            gLiveBlocks[off] = size;
            gArenaInUse -= old - size;
            FW_POISON(gArenaBase + off + size, old - size);
            GiveBack(off + size, old - size);
        }
        return block;
    }
    // Grow in place when the next bytes are free or at the top.
    ++gArenaAllocations;
    size_t want = size - old;
    size_t end = off + old;
    if (end == gArenaTop && gArenaTop + want <= kArenaSize) {
        gArenaTop += want;
    } else {
        auto nf = gFreeBlocks.find(end);
        if (nf != gFreeBlocks.end() && nf->second >= want) {
            size_t left = nf->second - want;
            gFreeBlocks.erase(nf);
            if (left) gFreeBlocks.emplace(end + want, left);
        } else {
            void* fresh = ArenaAlloc(bytes);
            if (!fresh) return nullptr;
            std::memcpy(fresh, block, old);
            ArenaFree(block);
            return fresh;
        }
    }
    gLiveBlocks[off] = size;
    gArenaInUse += want;
    FW_UNPOISON(gArenaBase + end, want);
    std::memset(gArenaBase + end, 0, want);
    return block;
}

size_t ArenaBlockSize(const void* block) {
    if (!block || !ArenaContains(block)) return 0;
    auto it = gLiveBlocks.find(static_cast<const uint8_t*>(block) - gArenaBase);
    return it == gLiveBlocks.end() ? 0 : it->second;
}

uint8_t* ArenaMappedPage() { return ArenaReserve() ? gArenaBase + kMappedPageOffset : nullptr; }

void* ArenaStaticAlloc(size_t bytes, size_t alignment) {
    if (!ArenaReserve() || alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    size_t at = (gStaticUsed + alignment - 1) & ~(alignment - 1);
    if (at > kArenaStaticSize || bytes > kArenaStaticSize - at) return nullptr;
    gStaticUsed = at + bytes;
    return gArenaBase + kStaticPageOffset + at;
}

size_t ArenaBytesInUse() { return gArenaInUse; }

uint64_t ArenaAllocationCount() { return gArenaAllocations; }

bool ArenaContains(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return gArenaBase && b >= gArenaBase && b < gArenaBase + kArenaSize;
}

Ref32 RefOf(const void* p) {
    if (!p || !ArenaContains(p)) return 0;
    return static_cast<Ref32>(static_cast<const uint8_t*>(p) - gArenaBase);
}

void* PtrOf(Ref32 r) {
    if (!r || !gArenaBase || r >= kArenaSize) return nullptr;
    return gArenaBase + r;
}
