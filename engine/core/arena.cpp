#include "engine/core/arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>

#ifdef FW_ARENA_GUARDS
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

struct LiveBlock {
    size_t size;       // rounded to the grain; the guard zone follows
    size_t requested;  // the part the caller may use
};

// The bottom pages: page 0 stays unused so that Ref32 0 means null; page 1 is
// the mapped page, pages 2 to 4 the static page of tables; blocks come after
// them.
constexpr size_t kArenaPage = 4096;
constexpr size_t kMappedPageOffset = kArenaPage;
constexpr size_t kStaticPageOffset = 2 * kArenaPage;
constexpr size_t kFirstBlockOffset = kStaticPageOffset + kArenaStaticSize;

uint8_t* gArenaBase = nullptr;
size_t gArenaTop = kFirstBlockOffset;
// Every byte at or above this offset is still as the kernel mapped it: zero.
// The top can shrink below it again when blocks at the top are freed.
size_t gArenaTouched = kFirstBlockOffset;
size_t gStaticUsed = 0;
size_t gArenaInUse = 0;
uint64_t gArenaAllocations = 0;
std::map<size_t, LiveBlock> gLiveBlocks;  // offset -> block
std::map<size_t, size_t> gFreeBlocks;     // offset -> extent, coalesced

size_t RoundUp(size_t n) {
    if (n == 0) n = 1;
    return (n + kArenaGrain - 1) & ~(kArenaGrain - 1);
}

// A block's bytes in the range: its size and the guard zone behind it.
size_t Extent(size_t size) { return size + kArenaGuard; }

size_t TakeFree(size_t extent) {
    for (auto it = gFreeBlocks.begin(); it != gFreeBlocks.end(); ++it) {
        if (it->second < extent) continue;
        size_t off = it->first;
        size_t left = it->second - extent;
        gFreeBlocks.erase(it);
        if (left) gFreeBlocks.emplace(off + extent, left);
        return off;
    }
    if (gArenaTop + extent > kArenaSize || gArenaTop + extent < gArenaTop) return 0;
    size_t off = gArenaTop;
    gArenaTop += extent;
    return off;
}

void GiveBack(size_t off, size_t extent) {
    assert(off >= kFirstBlockOffset && off + extent <= gArenaTop);
    auto next = gFreeBlocks.lower_bound(off);
    // A block given back overlaps no free range: no block is freed twice.
    assert(next == gFreeBlocks.end() || off + extent <= next->first);
    if (next != gFreeBlocks.begin()) {
        auto prev = std::prev(next);
        assert(prev->first + prev->second <= off);
        if (prev->first + prev->second == off) {
            off = prev->first;
            extent += prev->second;
            gFreeBlocks.erase(prev);
        }
    }
    if (next != gFreeBlocks.end() && off + extent == next->first) {
        extent += next->second;
        gFreeBlocks.erase(next);
    }
    if (off + extent == gArenaTop) {
        gArenaTop = off;  // the top shrinks instead of keeping a free tail
        return;
    }
    gFreeBlocks.emplace(off, extent);
}

// Makes the first `requested` bytes of the block at `off` usable and poisons
// the rest of it with its guard zone.
void Fence(size_t off, const LiveBlock& b) {
    uint8_t* p = gArenaBase + off;
    FW_UNPOISON(p, b.requested);
    FW_POISON(p + b.requested, Extent(b.size) - b.requested);
}

size_t Requested(size_t bytes, size_t requested) { return std::min(requested, RoundUp(bytes)); }

// Zeroes the bytes [from, to) of the range that were ever handed out; fresh
// pages above them are zero already and are not touched (filling them would
// only make the kernel commit them early).
void ZeroUsed(size_t from, size_t to) {
    if (from < gArenaTouched) std::memset(gArenaBase + from, 0, std::min(to, gArenaTouched) - from);
}

void NoteTouched(size_t end) { gArenaTouched = std::max(gArenaTouched, end); }

}  // namespace

bool ArenaReserve() {
    if (gArenaBase) return true;
    void* p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    gArenaBase = static_cast<uint8_t*>(p);
    // Nothing above the top is ever handed out, and every block ends in a
    // guard zone, so only the unused first page and freed blocks need
    // poisoning (a whole-range poison would cost a second per process).
    FW_POISON(gArenaBase, kArenaPage);
    return true;
}

void* ArenaAlloc(size_t bytes, size_t requested) {
    if (!ArenaReserve() || bytes > kArenaSize) return nullptr;
    ++gArenaAllocations;
    LiveBlock b{RoundUp(bytes), Requested(bytes, requested)};
    size_t off = TakeFree(Extent(b.size));
    if (!off) return nullptr;
    // A block lies wholly below the top, above the static pages, and its
    // usable part within its rounded size.
    assert(off >= kFirstBlockOffset && off + Extent(b.size) <= gArenaTop && b.requested <= b.size);
    gLiveBlocks.emplace(off, b);
    gArenaInUse += b.size;
    uint8_t* p = gArenaBase + off;
    FW_UNPOISON(p, b.size);
    ZeroUsed(off, off + b.size);
    NoteTouched(off + Extent(b.size));
    Fence(off, b);
    return p;
}

void ArenaFree(void* block) {
    if (!block || !ArenaContains(block)) return;
    size_t off = static_cast<uint8_t*>(block) - gArenaBase;
    auto it = gLiveBlocks.find(off);
    if (it == gLiveBlocks.end()) return;
    size_t size = it->second.size;
    gLiveBlocks.erase(it);
    assert(gArenaInUse >= size);
    gArenaInUse -= size;
    FW_POISON(gArenaBase + off, Extent(size));
    GiveBack(off, Extent(size));
}

void* ArenaRealloc(void* block, size_t bytes, size_t requested) {
    if (!block) return ArenaAlloc(bytes, requested);
    if (!ArenaContains(block) || bytes > kArenaSize) return nullptr;
    size_t off = static_cast<uint8_t*>(block) - gArenaBase;
    auto it = gLiveBlocks.find(off);
    if (it == gLiveBlocks.end()) return nullptr;
    const LiveBlock old = it->second;
    LiveBlock b{RoundUp(bytes), Requested(bytes, requested)};
    uint8_t* p = gArenaBase + off;
    if (b.size <= old.size) {
        if (b.size < old.size) {
            gArenaInUse -= old.size - b.size;
            FW_POISON(p + Extent(b.size), old.size - b.size);
            GiveBack(off + Extent(b.size), old.size - b.size);
        }
    } else {
        // Grow in place when the bytes behind the guard zone are free or at the top.
        size_t want = b.size - old.size;
        size_t end = off + Extent(old.size);
        if (end == gArenaTop && gArenaTop + want <= kArenaSize) {
            gArenaTop += want;
        } else {
            auto nf = gFreeBlocks.find(end);
            if (nf != gFreeBlocks.end() && nf->second >= want) {
                size_t left = nf->second - want;
                gFreeBlocks.erase(nf);
                if (left) gFreeBlocks.emplace(end + want, left);
            } else {
                void* fresh = ArenaAlloc(bytes, requested);
                if (!fresh) return nullptr;
                std::memcpy(fresh, block, std::min(old.requested, b.requested));
                ArenaFree(block);
                return fresh;
            }
        }
        ++gArenaAllocations;
        gArenaInUse += want;
    }
    // Bytes the caller could not use before start out zero.
    FW_UNPOISON(p, Extent(b.size));
    if (b.requested > old.requested) ZeroUsed(off + old.requested, off + b.requested);
    NoteTouched(off + Extent(b.size));
    it->second = b;
    Fence(off, b);
    return block;
}

size_t ArenaBlockSize(const void* block) {
    if (!block || !ArenaContains(block)) return 0;
    auto it = gLiveBlocks.find(static_cast<const uint8_t*>(block) - gArenaBase);
    return it == gLiveBlocks.end() ? 0 : it->second.size;
}

size_t ArenaRequestedSize(const void* block) {
    if (!block || !ArenaContains(block)) return 0;
    auto it = gLiveBlocks.find(static_cast<const uint8_t*>(block) - gArenaBase);
    return it == gLiveBlocks.end() ? 0 : it->second.requested;
}

uint8_t* ArenaMappedPage() { return ArenaReserve() ? gArenaBase + kMappedPageOffset : nullptr; }

void* ArenaStaticAlloc(size_t bytes, size_t alignment) {
    if (!ArenaReserve() || alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    size_t at = (gStaticUsed + alignment - 1) & ~(alignment - 1);
    if (at > kArenaStaticSize || bytes > kArenaStaticSize - at) return nullptr;
    gStaticUsed = at + bytes;
    return gArenaBase + kStaticPageOffset + at;
}

size_t ArenaBytesFrom(const void* p) {
    if (!p || !ArenaContains(p)) return 0;
    size_t off = static_cast<size_t>(static_cast<const uint8_t*>(p) - gArenaBase);
    auto it = gLiveBlocks.upper_bound(off);
    if (it == gLiveBlocks.begin()) return 0;
    --it;
    const size_t end = it->first + it->second.requested;  // the guard zone after it is not the block's
    return off < end ? end - off : 0;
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
