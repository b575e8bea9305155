// The engine arena: one reserved address range from which every engine block
// comes, so that a block can be referenced by a 32-bit offset (Ref32) inside
// the records that the stored formats and byte code lay out with 32-bit cells.
//
// Blocks come after the bottom pages (below): each is a multiple of
// kArenaGrain bytes at a multiple of it. In builds with AddressSanitizer every
// block is followed by a guard zone of kArenaGuard bytes that stays poisoned,
// the bytes of a block past the size its caller asked for are poisoned too,
// and so are freed blocks and the unused first page: an access one byte past
// what was asked for, or into the next block, is reported. Other builds have
// no guard zones and poison nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Ref32 = uint32_t;  // offset into the arena; 0 is null

// Blocks are multiples of this and aligned to it.
constexpr size_t kArenaGrain = 256;

// Guard zones come with AddressSanitizer. The sanitizer build defines
// FW_ARENA_GUARDS for every file, including the test programs, whose own code
// is compiled without the sanitizer, so that all agree on the layout.
#if !defined(FW_ARENA_GUARDS)
#if defined(__SANITIZE_ADDRESS__)
#define FW_ARENA_GUARDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FW_ARENA_GUARDS 1
#endif
#endif
#endif
#ifdef FW_ARENA_GUARDS
constexpr size_t kArenaGuard = kArenaGrain;
#else
constexpr size_t kArenaGuard = 0;
#endif

// Reserves the range on first use; the size is fixed for the run.
bool ArenaReserve();
// A zeroed block of `bytes` rounded up to the grain; `requested` (at most
// `bytes`; all of it when left out) is the part the caller may use, the rest
// is poisoned in sanitizer builds. Null when out of room.
void* ArenaAlloc(size_t bytes, size_t requested = SIZE_MAX);
// Contents kept up to the smaller of the two requested sizes; grown bytes are
// zero. Null leaves the old block valid.
void* ArenaRealloc(void* block, size_t bytes, size_t requested = SIZE_MAX);
void ArenaFree(void* block);
size_t ArenaBlockSize(const void* block);      // rounded size; 0 for a pointer that is not a live block start
size_t ArenaRequestedSize(const void* block);  // the usable part; 0 as above
// Bytes from p to the end of the usable part of the live block that holds it;
// 0 outside every live block.
size_t ArenaBytesFrom(const void* p);
size_t ArenaBytesInUse();
// Blocks handed out so far (allocations and reallocations that moved or grew a block).
uint64_t ArenaAllocationCount();
bool ArenaContains(const void* p);

// Two fixed areas at the bottom of the arena are never handed out as blocks
// nor counted as in use, so that engine data that script references reach
// has a Ref32 too:
// - the mapped page: 4096 bytes, page-aligned, zeroed, over which the shell
//   maps the shared page file (platform/shared_page.h);
// - the static page (three pages long): engine tables that live for the
//   whole run (the script flags and counters, the picked object, the
//   environment record, the key bindings, the pointer image), handed out once
//   each at start-up by ArenaStatic.
constexpr size_t kArenaMappedPageSize = 4096;
constexpr size_t kArenaStaticSize = 3 * 4096;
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
