// Relocation after a change of the world block's bytes: the addresses the
// script language keeps in its run state and inside the suspended programs,
// the speech bubbles' text addresses, and the objects' links.
#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_values.h"

namespace {

constexpr int32_t kWorldHeader = 256;
constexpr int16_t kEmptySavedValue = -1;

// The change, in the coordinates of the block's offsets: bytes from `at` on
// moved by `change`; a negative change removed [at, at - change). The old
// block lay `displacement` bytes before the new one and used `oldUsed` bytes.
struct Change {
    int32_t at;
    int32_t change;
    ptrdiff_t displacement;
    int32_t oldUsed;
};

// Where an offset of the old layout lies now: unchanged before the change,
// moved by the change after it, -1 inside removed bytes.
int64_t NewOffset(const Change& c, int64_t old) {
    if (old < c.at) return old;
    if (c.change < 0 && old < int64_t(c.at) - c.change) return -1;
    return old + c.change;
}

// An address of the old layout, given as a number in the same space as
// `newBase` (a native address or a Ref32): inside the old block's used bytes
// it becomes the address of the same byte now, 0 for a removed byte;
// anything else is left as it is.
int64_t Relocated(const Change& c, int64_t address, int64_t newBase) {
    const int64_t oldBase = newBase - c.displacement;
    if (address < oldBase || address >= oldBase + c.oldUsed) return address;
    const int64_t at = NewOffset(c, address - oldBase);
    return at < 0 ? 0 : newBase + at;
}

uint8_t* RelocatedPointer(const Change& c, uint8_t* p) {
    if (p == nullptr) return p;
    const int64_t v = Relocated(c, int64_t(reinterpret_cast<uintptr_t>(p)), int64_t(reinterpret_cast<uintptr_t>(gWorldBlock)));
    return reinterpret_cast<uint8_t*>(uintptr_t(v));
}

// A Ref32 stored at `p`.
void RelocateRefAt(const Change& c, uint8_t* p) {
    const uint32_t r = LoadU32(p, 0);
    if (r == 0) return;
    StoreU32(p, 0, uint32_t(Relocated(c, r, RefOf(gWorldBlock))));
}

// The run state of the script language: its registers and the entries of
// the value stack that hold addresses.
void RelocateRunState(const Change& c) {
    gKplIP = RelocatedPointer(c, gKplIP);
    gKplLocalFrame = RelocatedPointer(c, gKplLocalFrame);
    gKplResumeBlock = RelocatedPointer(c, gKplResumeBlock);
    if (!gKplStackTypes || !gKplStackValues) return;
    const int32_t depth = std::min<int32_t>(gKplStackDepth, kKplStackSize);
    for (int32_t i = 0; i < depth; ++i)
        if (gKplStackTypes[i] & kKplTagPointerBit && gKplStackValues[i] != 0)
            gKplStackValues[i] = int32_t(uint32_t(Relocated(c, uint32_t(gKplStackValues[i]), RefOf(gWorldBlock))));
}

// A suspend point: its resume offset (relative to its own field) and the
// values and loop words it saved.
void RelocateSuspend(const Change& c, uint8_t* ins, const uint8_t* end) {
    uint8_t* field = ins + 1 + KPLRESUME_OFFSET;
    if (end - field < KPLRESUME_SLOTS) return;
    const int32_t offset = LoadI32(field, 0);
    const int64_t f = field - gWorldBlock;
    const bool inserted = c.change > 0 && f >= c.at && f < int64_t(c.at) + c.change;
    if (offset != 0 && !inserted) {
        // The target is found from the field's old place, and the offset
        // leads from the field's place now to the target's; a target inside
        // removed bytes leaves no resume point. Inserted code keeps its own
        // offsets.
        const int64_t target = NewOffset(c, (f < c.at ? f : f - c.change) + offset);
        StoreI32(field, 0, target < 0 ? 0 : int32_t(target - f));
    }
    const int32_t values = field[KPLRESUME_VALUES], loops = field[KPLRESUME_LOOPS];
    uint8_t* slot = field + KPLRESUME_SLOTS;
    for (int32_t i = 0; i < values && end - slot >= KPLRESUME_VALUE_SLOT; ++i, slot += KPLRESUME_VALUE_SLOT) {
        const int16_t tag = LoadI16(slot, 0);
        if (tag != kEmptySavedValue && (tag & kKplTagPointerBit)) RelocateRefAt(c, slot + 2);
    }
    for (int32_t i = 0; i < loops && end - slot >= KPLRESUME_LOOP_SLOT; ++i, slot += KPLRESUME_LOOP_SLOT)
        RelocateRefAt(c, slot);
}

// A declaration block: the addresses held by its pointer variables.
void RelocateDeclarations(const Change& c, uint8_t* ins, const uint8_t* end) {
    if (end - ins < DECL_DESCRIPTORS) return;
    const int32_t count = ins[DECL_COUNT];
    uint8_t* base = ins + DECL_DESCRIPTORS;
    const uint8_t* blockEnd = std::min<const uint8_t*>(end, base + std::max<int32_t>(LoadI16(ins, DECL_LENGTH), 0));
    for (int32_t v = 0; v < count; ++v) {
        const uint8_t* d = base + kDeclDescriptorSize * v;
        if (blockEnd - d < kDeclDescriptorSize) return;
        const uint8_t type = d[DECLDESC_STORAGE];
        if (!(type & kKplStorePointerVar)) continue;
        uint8_t* data = base + LoadI16(d, DECLDESC_OFFSET);
        if (data < base || data >= blockEnd) continue;
        if (type & kKplStoreScalar) {
            if (blockEnd - data >= 4) RelocateRefAt(c, data);
            continue;
        }
        if (blockEnd - data < 2) continue;
        const int32_t n = std::max<int32_t>(LoadI16(data, 0), 0);
        uint8_t* e = data + 2;
        for (int32_t k = 0; k < n && blockEnd - e >= 4; ++k, e += 4) RelocateRefAt(c, e);
    }
}

// The compiled code of a program record, instruction by instruction.
void RelocateProgram(const Change& c, uint8_t* code, const uint8_t* end) {
    for (uint8_t* ins = code; ins < end && *ins != KPLOP_END;) {
        const int32_t len = KplInstructionLengthIn(ins, end - ins);
        if (len <= 0) return;
        if (*ins == KPLOP_RESUME) RelocateSuspend(c, ins, ins + len);
        else if (*ins == KPLOP_DEFVAR) RelocateDeclarations(c, ins, ins + len);
        ins += len;
    }
}

// The records of one object: its programs and its speech bubble.
void RelocateRecords(const Change& c, uint8_t* header, const uint8_t* used) {
    bool code = false;
    for (uint8_t* r = header; used - r >= ATTRREC_DATA;) {
        const int16_t type = LoadI16(r, ATTRHEAD_TYPE);
        const uint16_t len = LoadU16(r, ATTRHEAD_LENGTH);
        if (type < 0 || len < ATTRREC_DATA || len > used - r) break;
        const uint8_t* end = r + len;
        switch (type) {
            case ATTR_PROGRAM: RelocateProgram(c, r + ATTRREC_DATA, end), code = true; break;
            case ATTR_LOCAL_TRIGGER_PROGRAM:
            case ATTR_GLOBAL_TRIGGER_PROGRAM: RelocateProgram(c, r + TRIGPROG_CODE, end), code = true; break;
            case ATTR_SPEECH_BUBBLE:
                if (len >= BUBBLE_TEXT + 4) RelocateRefAt(c, r + BUBBLE_TEXT);
                break;
            default: break;
        }
        r += len;
    }
    if (code) KplCodeChanged();
}

// A link of the header at `h` (now): the offset of the old layout becomes
// the offset to the same header now; a link into removed bytes, or out of
// the old data, becomes 0. Returns the header now linked, or null.
uint8_t* RelocateLink(const Change& c, uint8_t* h, int32_t field) {
    const int32_t off = LoadI32(h, size_t(field));
    if (off == 0) return nullptr;
    const int64_t now = h - gWorldBlock;
    const int64_t was = now < c.at ? now : now - c.change;
    const int64_t target = was + off;
    if (target < kWorldHeader || target > int64_t(c.oldUsed) - OBJ_HEADER_SIZE) return nullptr;
    const int64_t moved = NewOffset(c, target);
    if (moved < 0) {
        StoreI32(h, size_t(field), 0);
        return nullptr;
    }
    StoreI32(h, size_t(field), int32_t(moved - now));
    return moved <= int64_t(gWorldBlockUsed) - OBJ_HEADER_SIZE ? gWorldBlock + moved : nullptr;
}

}  // namespace

void RelocateWorldLinks(uint8_t* at, int32_t change, ptrdiff_t displacement, int32_t oldUsed, uint8_t* firstObject) {
    const Change c{int32_t(at - gWorldBlock), change, displacement, oldUsed};
    gDirtyFlags |= CHUNKBIT_WORLD;
    RelocateRunState(c);
    if (change == 0 && displacement == 0) return;
    if (firstObject == nullptr || gWorldBlockUsed < kWorldHeader + OBJ_HEADER_SIZE) return;
    // Every object the links reach, each once: its records, then its links.
    const uint8_t* used = gWorldBlock + gWorldBlockUsed;
    std::vector<bool> seen(size_t(gWorldBlockUsed), false);
    std::vector<uint8_t*> pending{firstObject};
    int32_t visited = 0;
    while (!pending.empty() && visited < kMaxObjects) {
        uint8_t* h = pending.back();
        pending.pop_back();
        const size_t off = size_t(h - gWorldBlock);
        if (seen[off]) continue;
        seen[off] = true;
        ++visited;
        RelocateRecords(c, h, used);
        if (uint8_t* sibling = RelocateLink(c, h, OBJ_SIBLING)) pending.push_back(sibling);
        if (uint8_t* child = RelocateLink(c, h, OBJ_CHILD)) pending.push_back(child);
    }
}
