#include "engine/run/sorting_cuboids.h"

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/run/renderer.h"

// Sums that may pass 32 bits wrap as 32-bit hardware does.
static inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// ---- placing drawing-list entries by their sorting boxes ---------------------------------------------

static uint8_t* EntryAt(const uint8_t* node, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(node, field))); }

// The object's box: its SORTING_CUBOID record's corner and extent when it has
// one, else its position and size. An entry without an object has an empty box
// at the origin.
static void EntryBox(const uint8_t* entry, int32_t mn[3], int32_t mx[3]) {
    const uint8_t* header = EntryAt(entry, DLE_HEADER);
    if (!header) {
        for (int i = 0; i < 3; ++i) mn[i] = mx[i] = 0;
        return;
    }
    const uint8_t* cuboid = nullptr;
    if (LoadI16(header, OBJ_TOP_TYPE) >= ATTR_SORTING_CUBOID) {
        uint8_t* const* attrs = static_cast<uint8_t* const*>(PtrOf(LoadU32(header, OBJ_ATTRS)));
        if (attrs) cuboid = attrs[ATTR_SORTING_CUBOID];
    }
    for (int i = 0; i < 3; ++i) {
        int32_t position = LoadI32(header, OBJ_POSITION + 4 * i);
        if (cuboid) {
            mn[i] = Wrap32(static_cast<int64_t>(position) + LoadI32(cuboid, SORTBOX_OFFSET + 4 * i));
            mx[i] = Wrap32(static_cast<int64_t>(mn[i]) + LoadI32(cuboid, SORTBOX_SIZE + 4 * i));
        } else {
            mn[i] = position;
            mx[i] = Wrap32(static_cast<int64_t>(position) + LoadI32(header, OBJ_SIZE + 4 * i));
        }
    }
}

// Copies the entry (its head and records up to and including its -1 mark) to
// the write position of drawing list 0 when it fits before the buffer's end;
// the list's end mark then stands behind the copy. Returns the copy or null
// (a copy that does not fit is noted as left out for want of room).
static uint8_t* CopyEntryToList0(const uint8_t* entry) {
    uint8_t* dest = gDrawListWritePtrs[0];
    uint8_t* bufferEnd = gDrawListBuffers[0] ? gDrawListBuffers[0] + gDrawListCapacity : nullptr;
    if (!dest || !bufferEnd || dest >= bufferEnd) {
        NoteDrawListFull();
        return nullptr;
    }
    size_t limit = static_cast<size_t>(bufferEnd - dest);
    size_t length = 0;
    while (true) {
        int16_t kind = LoadI16(entry, length);
        if (kind == -1) {
            length += 2;
            break;
        }
        uint16_t recordLength = LoadU16(entry, length + 2);
        if (recordLength < 4) return nullptr;
        length += recordLength;
        if (length + 2 > limit) break;
    }
    if (length + 2 > limit) {
        NoteDrawListFull();
        return nullptr;
    }
    std::memmove(dest, entry, length);
    StoreI16(dest, length, -1);
    gDrawListWritePtrs[0] = dest + length;
    return dest;
}

void SortBySortingCuboids(uint8_t* tree, uint8_t* list) {
    if (!tree) return;
    uint8_t* p = list;
    while (p && LoadI16(p, DLE_OBJECT) != 0) {
        uint8_t* following = EntryAt(p, DLE_NEXT);
        int32_t pMin[3], pMax[3];
        EntryBox(p, pMin, pMax);

        int32_t offset[3] = {0, 0, 0};
        bool placed = false, visited = false;
        uint8_t* linkNode = tree;
        int32_t linkField = DLE_FIRST_CHILD;
        uint8_t* n = EntryAt(tree, DLE_FIRST_CHILD);
        while (n) {
            visited = true;
            const uint8_t* header = EntryAt(n, DLE_HEADER);
            if (!header) {
                linkNode = n;
                linkField = DLE_NEXT;
                n = EntryAt(n, DLE_NEXT);
                continue;
            }
            int32_t position[3], lo[3], hi[3];
            bool contains = true, overlaps = true;
            for (int i = 0; i < 3; ++i) {
                position[i] = LoadI32(header, OBJ_POSITION + 4 * i);
                offset[i] = Wrap32(static_cast<int64_t>(offset[i]) + position[i]);
                lo[i] = offset[i];
                hi[i] = Wrap32(static_cast<int64_t>(offset[i]) + LoadI32(header, OBJ_SIZE + 4 * i));
                contains = contains && lo[i] <= pMin[i] && hi[i] >= pMax[i];
                overlaps = overlaps && lo[i] < pMax[i] && hi[i] > pMin[i];
            }
            if (contains) {
                linkNode = n;
                linkField = DLE_FIRST_CHILD;
                n = EntryAt(n, DLE_FIRST_CHILD);
                continue;
            }
            if (overlaps) {
                uint8_t* node = placed ? CopyEntryToList0(p) : p;
                placed = true;
                if (node) {
                    StoreU32(node, DLE_NEXT, LoadU32(n, DLE_FIRST_CHILD));
                    StoreU32(n, DLE_FIRST_CHILD, RefOf(node));
                }
            }
            for (int i = 0; i < 3; ++i) offset[i] = Wrap32(static_cast<int64_t>(offset[i]) - position[i]);
            linkNode = n;
            linkField = DLE_NEXT;
            n = EntryAt(n, DLE_NEXT);
        }
        if (!placed && visited) {
            StoreU32(linkNode, linkField, RefOf(p));
            StoreU32(p, DLE_NEXT, 0);
        }
        p = following;
    }
}
