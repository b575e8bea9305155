#include "engine/world_editor_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/shape/shape_data.h"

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

constexpr int32_t kWorldHeader = kChunkHeaderSize;

// An object header's child/sibling link as offsets from the block start.
struct Link {
    int32_t header;
    int32_t child;    // -1 none
    int32_t sibling;  // -1 none
};

// Links may point backward: a re-parented object keeps its place in the block.
int32_t LinkTarget(int32_t header, int32_t field) {
    int32_t off = LoadI32(gWorldBlock, header + field);
    int64_t at = int64_t(header) + off;
    if (off == 0 || at < kWorldHeader || at >= gWorldBlockUsed) return -1;
    return int32_t(at);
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
    // A pool that cannot grow (the alert was shown) indexes the objects it
    // holds; the old arrays point into bytes the edit may have moved.
    GrowAttributePool();
    gAttrPoolCursor = 0;
    if (gAttrPointerPool != nullptr)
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
        if (LoadU16(q, T_SHAPENAME::kKind) == kNameGroupEnd) return q;
        if (end - q < 4) return nullptr;
        uint16_t len = LoadU16(q, T_SHAPENAME::kLength);
        if (len < 4 || len > end - q) return nullptr;
        if (visit(q)) return q;
        q += len;
    }
}

bool LayerNumberUsed(const uint8_t* record, int32_t count, const std::vector<uint16_t>& added, uint16_t n) {
    for (int32_t i = 0; i < count; ++i)
        if (LoadU16(record, size_t(LAYERREC_ENTRIES + kLayerEntry * i + LAYER_NUMBER)) == n) return true;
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
    // Dialogues on a data block in the world (a program's variable) close
    // before the bytes move.
    CloseDialoguesOnBlock(gWorldBlock);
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
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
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
            StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, static_cast<int32_t>(gWorldRecordList - gWorldBlock));
        }
        int32_t stamp = LoadI32(gWorldBlock, CHUNK_STAMP_OFFSET);
        if (stamp != 0 && stamp >= at) StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, stamp + delta);
        for (uint8_t*& v : gViewpointTable)
            if (v > dst && v < gWorldBlock + gWorldBlockUsed) v += delta;
        gWorldBlockUsed += delta;
        for (const Link& l : links) {
            int32_t h = Moved(l.header, at, oldLength, delta);
            if (h < 0) continue;
            int32_t child = l.child >= 0 ? Moved(l.child, at, oldLength, delta) : -1;
            int32_t sibling = l.sibling >= 0 ? Moved(l.sibling, at, oldLength, delta) : -1;
            StoreI32(gWorldBlock, h + OBJ_CHILD, child >= 0 ? child - h : 0);
            StoreI32(gWorldBlock, h + OBJ_SIBLING, sibling >= 0 ? sibling - h : 0);
        }
    }
    RebuildObjectTables();
    gSelectedObject = selected >= 0 ? GetObjectHeader(static_cast<uint32_t>(selected)) : nullptr;
    return moved;
}

// The object editing commands need the world editor, which is not built yet.
int16_t AddObjectRecord(const uint8_t*, const char*, int32_t) { return -1; }
int16_t DeleteObjectByNumber(int32_t) { return -1; }

// ---- the object tree -------------------------------------------------------------------------------
uint8_t* gLinkUndoWord;
int32_t gLinkUndoOld;
uint8_t* gLinkUndoSiblingWord;
int32_t gLinkUndoSiblingOld;

namespace {

constexpr int32_t kMaxContainmentDepth = 32;
constexpr int32_t kRotLength = 30;

uint8_t* RootHeader() {
    return gWorldBlock && gWorldBlockUsed >= kWorldHeader + OBJ_HEADER_SIZE ? gWorldBlock + kWorldHeader : nullptr;
}

// The header a link leads to, when a whole header lies there inside the world.
uint8_t* Linked(uint8_t* h, int32_t field) {
    int32_t target = LinkTarget(int32_t(h - gWorldBlock), field);
    return target >= 0 && target <= gWorldBlockUsed - OBJ_HEADER_SIZE ? gWorldBlock + target : nullptr;
}

uint8_t* ParentHeader(const uint8_t* h) {
    Ref32 r = LoadU32(h, OBJ_PARENT);
    return r ? static_cast<uint8_t*>(PtrOf(r)) : nullptr;
}

void SetParent(uint8_t* h, const uint8_t* parent) { StoreU32(h, OBJ_PARENT, parent ? RefOf(parent) : 0); }

void MarkWorldChanged() {
    if (gEditorKind == EDITOR_WORLD) gDirtyFlags |= CHUNKBIT_WORLD;
}

// Points the link `field` of h at `target` (0 for none), recording the change.
void SetLink(uint8_t* h, int32_t field, const uint8_t* target) {
    gLinkUndoWord = h + field;
    gLinkUndoOld = LoadI32(h, field);
    gLinkUndoSiblingWord = nullptr;
    StoreI32(h, field, target ? int32_t(target - h) : 0);
}

// The object's ROTATIONS record when it is long enough to hold the pivot.
const uint8_t* RotationsOf(const uint8_t* h) {
    const uint8_t* r = GetObjectAttr(LoadU16(h, OBJ_NUMBER), ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= kRotLength ? r : nullptr;
}

// The last object of the chain that starts at `first`.
uint8_t* LastOfChain(uint8_t* first) {
    uint8_t* last = first;
    for (int32_t steps = 0; steps < kMaxObjects; ++steps) {
        uint8_t* next = Linked(last, OBJ_SIBLING);
        if (!next) break;
        last = next;
    }
    return last;
}

// Levels below the object (0 for a leaf).
int32_t SubtreeDepth(uint8_t* h) {
    struct Level {
        uint8_t* first;
        int32_t depth;
    };
    std::vector<Level> pending;
    if (uint8_t* child = Linked(h, OBJ_CHILD)) pending.push_back({child, 1});
    int32_t deepest = 0, steps = 0;
    while (!pending.empty() && steps < kMaxObjects) {
        Level l = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, l.depth);
        for (uint8_t* o = l.first; o && steps < kMaxObjects; o = Linked(o, OBJ_SIBLING), ++steps)
            if (uint8_t* child = Linked(o, OBJ_CHILD)) pending.push_back({child, l.depth + 1});
    }
    return deepest;
}

// The object's box in its parent's frame: position .. position + size, or the
// bounds of its eight corners turned about the pivot by its rotation.
void RotatedBox(const uint8_t* h, int32_t mn[3], int32_t mx[3]) {
    int32_t pos[3], size[3];
    for (int i = 0; i < 3; ++i) {
        pos[i] = LoadI32(h, size_t(OBJ_POSITION + 4 * i));
        size[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i));
    }
    const uint8_t* rot = RotationsOf(h);
    T_MATRIX3 m{};
    int16_t code = 0;
    if (rot)
        code = Mat3FromAnglesYXZ(LoadU16(rot, ROT_ANGLES), LoadU16(rot, ROT_ANGLES + 2), LoadU16(rot, ROT_ANGLES + 4), &m);
    for (int k = 0; k < 8; ++k) {
        int32_t v[3] = {(k & 4) ? size[0] : 0, (k & 2) ? size[1] : 0, (k & 1) ? size[2] : 0};
        if (rot) {
            int32_t c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
                v[i] = int32_t(uint32_t(v[i]) - uint32_t(c[i]));
            }
            RotateVector32(v, &m, code);
            for (int i = 0; i < 3; ++i) v[i] = int32_t(uint32_t(v[i]) + uint32_t(c[i]));
        }
        for (int i = 0; i < 3; ++i) {
            int32_t p = int32_t(uint32_t(v[i]) + uint32_t(pos[i]));
            mn[i] = k == 0 ? p : std::min(mn[i], p);
            mx[i] = k == 0 ? p : std::max(mx[i], p);
        }
    }
}

// Whether c's box holds obj, whose position is relative to c.
bool Holds(const uint8_t* c, const uint8_t* obj) {
    if (LoadU32(c, OBJ_FLAGS_A) & kFlagsAHoldsNone) return false;
    int32_t mn[3], mx[3];
    RotatedBox(obj, mn, mx);
    for (int i = 0; i < 3; ++i)
        if (mn[i] < 0 || mx[i] > LoadI32(c, size_t(OBJ_SIZE + 4 * i))) return false;
    return true;
}

}  // namespace

void UnlinkObject(uint8_t* obj) {
    uint8_t* root = RootHeader();
    if (!root || obj == nullptr) return;
    uint8_t* parent = ParentHeader(obj);
    uint8_t* next = Linked(obj, OBJ_SIBLING);
    if (parent && Linked(parent, OBJ_CHILD) == obj) {
        SetLink(parent, OBJ_CHILD, next);
    } else {
        uint8_t* prev = parent ? Linked(parent, OBJ_CHILD) : root;
        for (int32_t steps = 0; prev && steps < kMaxObjects; ++steps) {
            uint8_t* following = Linked(prev, OBJ_SIBLING);
            if (following == obj) {
                SetLink(prev, OBJ_SIBLING, next);
                break;
            }
            prev = following;
        }
    }
    gLinkUndoSiblingWord = obj + OBJ_SIBLING;
    gLinkUndoSiblingOld = LoadI32(obj, OBJ_SIBLING);
    StoreI32(obj, OBJ_SIBLING, 0);
    MarkWorldChanged();
}

void RebaseObjectPosition(int32_t, uint8_t* newParent, uint8_t* obj) {
    if (newParent == nullptr || obj == nullptr) return;
    const uint8_t* rot = RotationsOf(obj);
    int32_t p[3], centre[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (rot) centre[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
        p[i] = int32_t(uint32_t(LoadI32(obj, size_t(OBJ_POSITION + 4 * i))) + uint32_t(centre[i]));
    }
    // Through the parent's chain from the outermost ancestor down.
    WorldToLocalPosition(&p[0], &p[1], &p[2], LoadU16(newParent, OBJ_NUMBER));
    for (int i = 0; i < 3; ++i)
        StoreI32(obj, size_t(OBJ_POSITION + 4 * i), int32_t(uint32_t(p[i]) - uint32_t(centre[i])));
}

void LinkObjectIntoTree(uint8_t* obj) {
    uint8_t* root = RootHeader();
    if (!root || obj == nullptr || obj == root) return;
    MarkWorldChanged();
    if (LoadU32(obj, OBJ_FLAGS_A) & kFlagsAMovable) {
        SetLink(LastOfChain(root), OBJ_SIBLING, obj);
        SetParent(obj, nullptr);
        return RenumberObjectTree();
    }
    const int32_t limit = kMaxContainmentDepth - SubtreeDepth(obj);
    uint8_t saved[12];
    std::memcpy(saved, obj + OBJ_POSITION, sizeof saved);
    // Pass 1 starts at the root, or at the movable objects after it; pass 2
    // searches the root's children with the root as the container.
    uint8_t* candidate = Linked(root, OBJ_SIBLING) ? Linked(root, OBJ_SIBLING) : root;
    uint8_t* container = nullptr;
    int32_t depth = 0;
    for (int32_t steps = 0; candidate && steps < 2 * kMaxObjects; ++steps) {
        RebaseObjectPosition(0, candidate, obj);
        bool holds = depth < limit && Holds(candidate, obj);
        uint8_t* child = Linked(candidate, OBJ_CHILD);
        if (holds && !child) {
            SetLink(candidate, OBJ_CHILD, obj);
            SetParent(obj, candidate);
            return RenumberObjectTree();
        }
        std::memcpy(obj + OBJ_POSITION, saved, sizeof saved);
        if (holds) {
            container = candidate;
            ++depth;
            candidate = child;
            continue;
        }
        if (uint8_t* next = Linked(candidate, OBJ_SIBLING)) {
            candidate = next;
            continue;
        }
        if (container) {
            RebaseObjectPosition(0, container, obj);
            SetLink(candidate, OBJ_SIBLING, obj);
            SetParent(obj, container);
            return RenumberObjectTree();
        }
        container = root;
        depth = 0;
        candidate = Linked(root, OBJ_CHILD);
    }
    // The root has no children (or the tree could not be searched): the
    // object becomes the root's first child.
    RebaseObjectPosition(0, root, obj);
    SetLink(root, OBJ_CHILD, obj);
    SetParent(obj, root);
    RenumberObjectTree();
}
// Texture-mapping records are made by the world editor's texture tools; until
// they exist there are none to recompute.
void RefreshObjectTextureMaps(int16_t) {}

uint8_t* FindLayerRecord() {
    uint8_t* found = nullptr;
    WalkFirstRun([&](uint8_t* rec) {
        if (LoadI16(rec, T_SHAPENAME::kKind) != kLayerRecordType || LoadU16(rec, T_SHAPENAME::kLength) < LAYERREC_ENTRIES)
            return false;
        found = rec;
        return true;
    });
    gLayerCount = 0;
    if (found) {
        // Only the entries that lie inside the record count.
        int32_t room = (LoadU16(found, T_SHAPENAME::kLength) - LAYERREC_ENTRIES) / kLayerEntry;
        gLayerCount = static_cast<int16_t>(std::min<int32_t>(LoadU16(found, LAYERREC_COUNT), room));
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
        uint8_t fresh[LAYERREC_ENTRIES + 2 * kLayerEntry] = {};
        StoreI16(fresh, T_SHAPENAME::kKind, kLayerRecordType);
        StoreU16(fresh, T_SHAPENAME::kLength, sizeof fresh);
        StoreU16(fresh, LAYERREC_COUNT, 2);
        uint8_t* layer = fresh + LAYERREC_ENTRIES;
        StoreU16(layer, LAYER_NUMBER, 0);
        std::memcpy(layer + LAYER_NAME, "Default", 7);
        StoreU16(layer + kLayerEntry, LAYER_NUMBER, 1);
        std::memcpy(layer + kLayerEntry + LAYER_NAME, "System", 6);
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
        StoreU16(e, LAYER_NUMBER, n);
        std::snprintf(reinterpret_cast<char*>(e + LAYER_NAME), kLayerNameSize, "Layer %d", i);
        entries.insert(entries.end(), e, e + kLayerEntry);
    }
    int32_t oldLength = LoadU16(rec, T_SHAPENAME::kLength);
    int32_t recOffset = static_cast<int32_t>(rec - gWorldBlock);
    ReplaceWorldBytes(rec + LAYERREC_ENTRIES + kLayerEntry * have, static_cast<int32_t>(entries.size()),
                      oldLength - LAYERREC_ENTRIES - kLayerEntry * have, gWorldBlock + gWorldBlockCapacity, entries.data());
    if (gOutOfMemoryFlag) return -1;
    rec = gWorldBlock + recOffset;
    StoreU16(rec, T_SHAPENAME::kLength, static_cast<uint16_t>(LAYERREC_ENTRIES + kLayerEntry * count));
    StoreU16(rec, LAYERREC_COUNT, static_cast<uint16_t>(count));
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
