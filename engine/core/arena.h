// The engine arena: one reserved address range from which every engine block
// comes, so that a block can be referenced by a 32-bit offset (Ref32) inside
// the records that the stored formats and byte code lay out with 32-bit cells.
#pragma once

#include <cstddef>
#include <cstdint>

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

// 0 for null; any pointer inside the arena has a reference.
Ref32 RefOf(const void* p);
void* PtrOf(Ref32 r);
template <typename T>
inline T* PtrAs(Ref32 r) {
    return static_cast<T*>(PtrOf(r));
}
