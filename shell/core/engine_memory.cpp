// The engine allocator the shell lends the engine: every block is a whole
// number of 256-byte units from the engine arena, so any engine block can be
// referenced by a 32-bit offset.
#include <cerrno>

#include "engine/core/arena.h"
#include "engine/shell_services.h"

// The size a request gets: rounded down to a multiple of 256, plus 256 bytes;
// -1 for a request that is refused (negative, or above 0x7FFFFEFF).
static int32_t RoundedSize(int32_t size) {
    if (size < 0 || uint32_t(size) > 0x7FFFFEFFu) return -1;
    return (size & ~0xFF) + 256;
}

void* AllocMemory(int32_t size) {
    errno = 0;
    int32_t r = RoundedSize(size);
    if (r <= 0) return nullptr;
    // The block holds the rounded size; what lies past `size` is the guard
    // zone's in sanitizer builds.
    return ArenaAlloc(size_t(r), size_t(size));
}

void* ReallocMemory(void* block, int32_t size) {
    if (!block) return AllocMemory(size);
    int32_t r = RoundedSize(size);
    if (r <= 0) return block;
    return ArenaRealloc(block, size_t(r), size_t(size));
}

int32_t FreeMemory(void* block) {
    if (block) ArenaFree(block);
    return 0;
}
