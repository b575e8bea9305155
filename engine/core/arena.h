// The engine arena: one reserved address range from which every engine block
// comes, so that a block can be referenced by a 32-bit offset (Ref32) inside
// the records that the stored formats and byte code lay out with 32-bit cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Ref32 = uint32_t;  // offset into the arena; 0 is null

// Blocks are multiples of this and aligned to it.
constexpr size_t kArenaGrain = 256;

// Reserves the range on first use; the size is fixed for the run.
bool ArenaReserve();
void* ArenaAlloc(size_t bytes);                // zeroed, null when out of room
void* ArenaRealloc(void* block, size_t bytes);  // contents kept; null leaves the old block valid
void ArenaFree(void* block);
size_t ArenaBlockSize(const void* block);       // 0 for a pointer that is not a live block start
size_t ArenaBytesInUse();
// Blocks handed out so far (allocations and reallocations that moved or grew a block).
uint64_t ArenaAllocationCount();
bool ArenaContains(const void* p);

// Two fixed pages at the bottom of the arena are never handed out as blocks
// nor counted as in use, so that engine data that script references reach
// has a Ref32 too:
// - the mapped page: 4096 bytes, page-aligned, zeroed, over which the shell
//   maps the shared page file (platform/shared_page.h);
// - the static page: engine tables that live for the whole run (the script
//   flags and counters, the picked object, the environment record), handed
//   out once each at start-up by ArenaStatic.
constexpr size_t kArenaMappedPageSize = 4096;
constexpr size_t kArenaStaticSize = 4096;
uint8_t* ArenaMappedPage();
// `bytes` zeroed bytes of the static page at `alignment` (a power of two);
// null when the page is used up.
void* ArenaStaticAlloc(size_t bytes, size_t alignment);
// A table of type T on the static page, for a global reference to bind to:
//   uint8_t (&gKplFlags)[256] = ArenaStatic<uint8_t[256]>();
template <typename T>
inline T& ArenaStatic() {
    void* p = ArenaStaticAlloc(sizeof(T), alignof(T));
    if (!p) std::abort();  // the page is sized for the tables named above
    return *static_cast<T*>(p);
}

// 0 for null; any pointer inside the arena has a reference.
Ref32 RefOf(const void* p);
void* PtrOf(Ref32 r);
template <typename T>
inline T* PtrAs(Ref32 r) {
    return static_cast<T*>(PtrOf(r));
}
