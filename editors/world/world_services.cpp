#include "editors/world/world_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"

uint8_t* gSelectedObject;
uint16_t gWorldEditorFlags = 1;
int16_t gLayerCount;
char gEditorPromptText[257];
int16_t gColourGridRow;
int16_t gColourGridMove;
uint8_t* gHighlightList;
int16_t gHighlightObject;
uint16_t gHighlightFlags;
int32_t gDragGuide[6][3];
int32_t gDragGuideActive;
uint8_t* gEditorLight;

namespace {

constexpr int32_t kWorldHeader = 256;
constexpr int32_t kLayerEntry = 36;
constexpr int32_t kLayerNameSize = 34;
constexpr int16_t kLayerRecordType = 4;

// An object header's child/sibling link as offsets from the block start.
struct Link {
    int32_t header;
    int32_t child;    // -1 none
    int32_t sibling;  // -1 none
};

int32_t LinkTarget(int32_t header, int32_t field) {
    int32_t off = LoadI32(gWorldBlock, header + field);
    if (off <= 0 || off >= gWorldBlockUsed - header) return -1;
    return header + off;
}

// Every object header reachable from the root, with its links, in the
// block's present layout. Stops on a cycle or a link that leaves the block.
std::vector<Link> CollectLinks() {
    std::vector<Link> links;
    if (gWorldBlock == nullptr || gWorldBlockUsed < kWorldHeader + OBJ_HEADER_SIZE) return links;
    std::vector<int32_t> pending{kWorldHeader};
    std::vector<bool> seen(static_cast<size_t>(gWorldBlockUsed), false);
    while (!pending.empty() && links.size() < static_cast<size_t>(kMaxObjects)) {
        int32_t h = pending.back();
        pending.pop_back();
        if (h < kWorldHeader || h > gWorldBlockUsed - OBJ_HEADER_SIZE || seen[static_cast<size_t>(h)]) continue;
        seen[static_cast<size_t>(h)] = true;
        Link l{h, LinkTarget(h, OBJ_CHILD), LinkTarget(h, OBJ_SIBLING)};
        links.push_back(l);
        if (l.sibling >= 0) pending.push_back(l.sibling);
        if (l.child >= 0) pending.push_back(l.child);
    }
    return links;
}

// Where an offset of the old layout lies after the replacement; -1 inside
// the replaced bytes.
int32_t Moved(int32_t off, int32_t dst, int32_t oldLength, int32_t delta) {
    if (off < dst) return off;
    if (off < dst + oldLength) return -1;
    return off + delta;
}

void RebuildObjectTables() {
    if (GrowAttributePool() < 0) return;
    gAttrPoolCursor = 0;
    std::memset(gAttrPointerPool, 0, sizeof(uint8_t*) * static_cast<size_t>(gAttributePoolCapacity));
    for (int16_t& top : gObjectAttrTop) top = -1;
    std::memset(gObjectAttrTable, 0, sizeof gObjectAttrTable);
    if (gWorldBlock != nullptr && gWorldBlockUsed >= kWorldHeader + OBJ_HEADER_SIZE)
        BuildObjectIndex(gWorldBlock + kWorldHeader, nullptr);
    gDirtyFlags |= CHUNKBIT_WORLD;
}

// The end of the used part of the world block.
const uint8_t* WorldEnd() { return gWorldBlock ? gWorldBlock + gWorldBlockUsed : nullptr; }

// The first run of the record list: calls visit(record) for each record and
// returns the end mark's address, or null when the run is damaged.
template <typename Visit>
uint8_t* WalkFirstRun(Visit visit) {
    uint8_t* q = gWorldRecordList;
    const uint8_t* end = WorldEnd();
    if (q == nullptr || end == nullptr || q < gWorldBlock || q >= end) return nullptr;
    for (;;) {
        if (end - q < 2) return nullptr;
        if (LoadU16(q, 0) == 0xFFFF) return q;
        if (end - q < 4) return nullptr;
        uint16_t len = LoadU16(q, 2);
        if (len < 4 || len > end - q) return nullptr;
        if (visit(q)) return q;
        q += len;
    }
}

bool LayerNumberUsed(const uint8_t* record, int32_t count, const std::vector<uint16_t>& added, uint16_t n) {
    for (int32_t i = 0; i < count; ++i)
        if (LoadU16(record, 6 + kLayerEntry * i) == n) return true;
    return std::find(added.begin(), added.end(), n) != added.end();
}

}  // namespace

// ---- world block and object tree ----------------------------------------------------------

ptrdiff_t ReplaceWorldBytes(uint8_t* dst, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    gOutOfMemoryFlag = 0;
    if (gWorldBlock == nullptr || dst < gWorldBlock || newLength < 0 || oldLength < 0 ||
        dst + oldLength > gWorldBlock + gWorldBlockUsed) {
        gOutOfMemoryFlag = 1;
        return 0;
    }
    const int32_t at = static_cast<int32_t>(dst - gWorldBlock);
    const int32_t delta = newLength - oldLength;
    std::vector<Link> links = CollectLinks();
    int32_t selected = gSelectedObject ? LoadI16(gSelectedObject, OBJ_NUMBER) : -1;

    // Grow by half again until the change fits.
    uint8_t* oldBase = gWorldBlock;
    bool sourceInside = source != nullptr && source >= gWorldBlock && source < gWorldBlock + gWorldBlockCapacity;
    int32_t sourceOffset = sourceInside ? static_cast<int32_t>(source - gWorldBlock) : 0;
    while (delta > 0 && gWorldBlockCapacity - gWorldBlockUsed < delta + 8) {
        int32_t want = gWorldBlockCapacity + gWorldBlockCapacity / 2;
        if (want <= gWorldBlockCapacity) want = gWorldBlockUsed + delta + 8;
        void* grown = ReallocMemory(gWorldBlock, want);
        if (grown == nullptr) {
            AlertBox(Msg(2551), 3, 1);
            gOutOfMemoryFlag = 1;
            return gWorldBlock - oldBase;
        }
        gWorldBlock = static_cast<uint8_t*>(grown);
        gWorldBlockCapacity = want;
    }
    const ptrdiff_t moved = gWorldBlock - oldBase;
    if (moved != 0) {
        if (gWorldRecordList) gWorldRecordList += moved;
        for (uint8_t*& v : gViewpointTable)
            if (v >= oldBase && v < oldBase + gWorldBlockCapacity) v += moved;
        if (sourceInside) source = gWorldBlock + sourceOffset;
    }
    dst = gWorldBlock + at;
    ReplaceBlockBytes(dst, newLength, oldLength, gWorldBlock + gWorldBlockCapacity, source,
                      gWorldBlockUsed - at);
    if (source == nullptr && newLength > 0) std::memset(dst, 0, static_cast<size_t>(newLength));

    if (delta != 0) {
        if (gWorldRecordList && gWorldRecordList > dst) {
            gWorldRecordList += delta;
            StoreI32(gWorldBlock, 240, static_cast<int32_t>(gWorldRecordList - gWorldBlock));
        }
        int32_t stamp = LoadI32(gWorldBlock, 236);
        if (stamp != 0 && stamp >= at) StoreI32(gWorldBlock, 236, stamp + delta);
        for (uint8_t*& v : gViewpointTable)
            if (v > dst && v < gWorldBlock + gWorldBlockUsed) v += delta;
        gWorldBlockUsed += delta;
        for (const Link& l : links) {
            int32_t h = Moved(l.header, at, oldLength, delta);
            if (h < 0) continue;
            int32_t child = l.child >= 0 ? Moved(l.child, at, oldLength, delta) : -1;
            int32_t sibling = l.sibling >= 0 ? Moved(l.sibling, at, oldLength, delta) : -1;
            StoreI32(gWorldBlock, h + OBJ_CHILD, child > h ? child - h : 0);
            StoreI32(gWorldBlock, h + OBJ_SIBLING, sibling > h ? sibling - h : 0);
        }
    }
    RebuildObjectTables();
    gSelectedObject = selected >= 0 ? GetObjectHeader(static_cast<uint32_t>(selected)) : nullptr;
    return moved;
}

// The object editing commands need the world editor, which is not built yet.
int16_t AddObjectRecord(const uint8_t*, const char*, int32_t) { return -1; }
int16_t DeleteObjectByNumber(int32_t) { return -1; }
void UnlinkObject(uint8_t*) {}
void LinkObjectIntoTree(uint8_t*) {}
void RebaseObjectPosition(int32_t, uint8_t*, uint8_t*) {}
// Texture-mapping records are made by the world editor's texture tools; until
// they exist there are none to recompute.
void RefreshObjectTextureMaps(int16_t) {}

uint8_t* FindLayerRecord() {
    uint8_t* found = nullptr;
    WalkFirstRun([&](uint8_t* rec) {
        if (LoadI16(rec, 0) != kLayerRecordType || LoadU16(rec, 2) < 6) return false;
        found = rec;
        return true;
    });
    gLayerCount = 0;
    if (found) {
        // Only the entries that lie inside the record count.
        int32_t room = (LoadU16(found, 2) - 6) / kLayerEntry;
        gLayerCount = static_cast<int16_t>(std::min<int32_t>(LoadU16(found, 4), room));
    }
    return found;
}

int16_t EnsureLayers(uint16_t countIn) {
    if (gWorldRecordList == nullptr) return -1;
    int32_t count = std::min<int32_t>(countIn, 256);
    uint8_t* rec = FindLayerRecord();
    if (gLayerCount >= count) return 0;
    if (rec == nullptr) {
        uint8_t* endMark = WalkFirstRun([](uint8_t*) { return false; });
        if (endMark == nullptr) return -1;
        uint8_t fresh[6 + 2 * kLayerEntry] = {};
        StoreI16(fresh, 0, kLayerRecordType);
        StoreU16(fresh, 2, sizeof fresh);
        StoreU16(fresh, 4, 2);
        StoreU16(fresh, 6, 0);
        std::memcpy(fresh + 8, "Default", 7);
        StoreU16(fresh, 6 + kLayerEntry, 1);
        std::memcpy(fresh + 8 + kLayerEntry, "System", 6);
        ReplaceWorldBytes(endMark, sizeof fresh, 0, gWorldBlock + gWorldBlockCapacity, fresh);
        if (gOutOfMemoryFlag) return -1;
        rec = FindLayerRecord();
        if (rec == nullptr) return -1;
        if (gLayerCount >= count) return 0;
    }
    int32_t have = gLayerCount;
    std::vector<uint16_t> numbers;
    std::vector<uint8_t> entries;
    for (int32_t i = have; i < count; ++i) {
        uint16_t n = 0;
        while (n < 256 && LayerNumberUsed(rec, have, numbers, n)) ++n;
        numbers.push_back(n);
        uint8_t e[kLayerEntry] = {};
        StoreU16(e, 0, n);
        std::snprintf(reinterpret_cast<char*>(e + 2), kLayerNameSize, "Layer %d", i);
        entries.insert(entries.end(), e, e + kLayerEntry);
    }
    int32_t oldLength = LoadU16(rec, 2);
    int32_t recOffset = static_cast<int32_t>(rec - gWorldBlock);
    ReplaceWorldBytes(rec + 6 + kLayerEntry * have, static_cast<int32_t>(entries.size()),
                      oldLength - 6 - kLayerEntry * have, gWorldBlock + gWorldBlockCapacity, entries.data());
    if (gOutOfMemoryFlag) return -1;
    rec = gWorldBlock + recOffset;
    StoreU16(rec, 2, static_cast<uint16_t>(6 + kLayerEntry * count));
    StoreU16(rec, 4, static_cast<uint16_t>(count));
    gLayerCount = static_cast<int16_t>(count);
    return 0;
}

int16_t HighestLayerInUse() {
    int16_t highest = 0;
    for (int32_t n = 0; n < kMaxObjects; ++n) {
        uint8_t* h = GetObjectHeader(static_cast<uint32_t>(n));
        if (h == nullptr) continue;
        uint16_t layer = LoadU16(h, OBJ_LAYER);
        if (layer >= 256) {
            StoreU16(h, OBJ_LAYER, 0);
            layer = 0;
        }
        highest = std::max<int16_t>(highest, static_cast<int16_t>(layer));
    }
    return highest;
}

// ---- dialogues and prompts ------------------------------------------------------------------
// The editor's dialogues are not built yet.
void RunPaletteDialogue(const char*) {}
void RunFacetColourDialogue(const char*) {}
void RunFacetDirectionDialogue(const char*) {}
void RunHorizonDialogue(const char*) {}
void RunViewpointDialogue(const char*) {}

void ShowEditorPrompt(const char* text, int32_t) {
    std::snprintf(gEditorPromptText, sizeof gEditorPromptText, "%s", text ? text : "");
}

int16_t StorePalette(const uint8_t*, int32_t) { return -1; }
int16_t DeletePalette(int32_t) { return -1; }

// ---- autosounds ------------------------------------------------------------------------------
void SetAutosoundFocusObject(int16_t, int32_t) {}
void UpdateAutosounds(uint8_t*, void*) {}
