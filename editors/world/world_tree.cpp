/*
 * Maintains the tree of objects that lies in the single growable world block, along with the
 * current object, its drag snapshot and the undo data for link changes. Child and sibling links
 * are offsets from an object's own header, so inserting or removing bytes goes through
 * ReplaceWorldBytes, which shifts what follows, corrects the stored positions and rebuilds the
 * object tables. Pointers into the block therefore hold only until the next replacement. Linking
 * functions rewrite link words in place and finish by renumbering the tree. Searches through the
 * tree are capped by kMaxObjects, so a damaged chain cannot hold them forever.
 */
#include "editors/world/world_tree.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/world/world_snapshot.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/world_editor_services.h"

// CountSubtreeObjects adds to these three totals and does not clear them; the caller zeroes them
// first, as TakeDragSnapshot does.
int32_t gSubtreeRecordBytes;
int32_t gSubtreeNameBytes;
int32_t gSubtreeAttributeCells;
// Address and former value of the last link word changed. There is room for one change, so the
// next SetLink overwrites it.
uint8_t* gLinkUndoWord;
int32_t gLinkUndoOld;
// The second word of an unlink, the removed object's own sibling link; null after a plain SetLink.
uint8_t* gLinkUndoSiblingWord;
int32_t gLinkUndoSiblingOld;

namespace {

constexpr int32_t kWorldHeader = kChunkHeaderSize;
// A link word saved for undo: four bytes replaced by four.
constexpr int32_t kLinkWordSize = 4;
// An object may hold others this many levels deep, its own subtree included.
constexpr int32_t kMaxContainmentDepth = 32;
// The end word of an object's records and of a typed-record group.
constexpr uint16_t kRecordListEnd = 0xFFFF;
constexpr int32_t kRecordListEndSize = 2;

// The root is the first object, directly after the chunk header. Null while the block is absent or
// too short for a whole object header.
uint8_t* RootHeader() {
    return gWorldBlock && gWorldBlockUsed >= kWorldHeader + OBJ_HEADER_SIZE ? gWorldBlock + kWorldHeader : nullptr;
}

// Links may point backward: a re-parented object keeps its place in the block.
uint8_t* Linked(const uint8_t* h, int32_t field) {
    // The offset counts from the start of h, not from the link word: a header at 1000 with a link
    // of -400 leads to 600. An offset of 0 means no link, and a target without room for a whole
    // header in the used bytes is treated the same way.
    const int32_t off = LoadI32(h, size_t(field));
    const int64_t at = int64_t(h - gWorldBlock) + off;
    if (off == 0 || at < kWorldHeader || at > gWorldBlockUsed - OBJ_HEADER_SIZE) return nullptr;
    return gWorldBlock + at;
}

uint8_t* ParentHeader(const uint8_t* h) {
    // Unlike child and sibling, the parent is kept as a Ref32 of the header itself, with 0 for
    // none.
    const Ref32 r = LoadU32(h, OBJ_PARENT);
    return r ? static_cast<uint8_t*>(PtrOf(r)) : nullptr;
}

void SetParent(uint8_t* h, const uint8_t* parent) { StoreU32(h, OBJ_PARENT, parent ? RefOf(parent) : 0); }

void MarkWorldChanged() {
    if (gEditorKind == EDITOR_WORLD) gDirtyFlags |= CHUNKBIT_WORLD;
}

// Points the link `field` of h at `target` (0 for none), recording the change.
void SetLink(uint8_t* h, int32_t field, const uint8_t* target) {
    gLinkUndoWord = h + field;
    gLinkUndoOld = LoadI32(h, size_t(field));
    // Cleared so that RecordUnlinkUndo does not save a sibling word left over from an earlier
    // unlink. UnlinkObject sets it after its own SetLink for this reason.
    gLinkUndoSiblingWord = nullptr;
    StoreI32(h, size_t(field), target ? int32_t(target - h) : 0);
}

// The object's ROTATIONS record when it is long enough to hold the centre.
const uint8_t* RotationsOf(const uint8_t* h) {
    const uint8_t* r = GetObjectAttr(LoadU16(h, OBJ_NUMBER), ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}

// Returns `first` itself when it has no sibling. The step limit ends the walk on a chain that
// loops.
uint8_t* LastOfChain(uint8_t* first) {
    uint8_t* last = first;
    for (int32_t steps = 0; steps < kMaxObjects; ++steps) {
        uint8_t* next = Linked(last, OBJ_SIBLING);
        if (!next) break;
        last = next;
    }
    return last;
}

// Whether c's box holds obj, whose position is relative to c.
bool Holds(const uint8_t* c, const uint8_t* obj) {
    // The container's box runs from 0 to its size on each axis, edges included. In a container 100
    // wide, an unrotated object at 20 with size 80 spans 20 to 100 and is held; with size 81 it is
    // not. RebaseObjectPosition has to run first to make the position relative.
    if (LoadU32(c, OBJ_FLAGS_A) & kFlagsAHoldsNone) return false;
    int32_t mn[3], mx[3];
    RotatedBox(obj, RotationsOf(obj), &mn[0], &mx[0], &mn[1], &mx[1], &mn[2], &mx[2]);
    for (int i = 0; i < 3; ++i)
        if (mn[i] < 0 || mx[i] > LoadI32(c, size_t(OBJ_SIZE + 4 * i))) return false;
    return true;
}

// ---- byte replacement ----------------------------------------------------------------------------

// Drops the newest undo record when it saved the bytes at `at` of the world
// block (kinds 0 and 1): the change it was to undo never happened.
void DropUndoRecordAt(int32_t at) {
    uint8_t* top = gUndoJournalTop;
    if (top == nullptr || int8_t(top[UNDOREC_GROUP]) <= 0) return;
    const uint8_t kind = top[UNDOREC_KIND];
    if (kind != UNDO_KIND_WORLD && kind != UNDO_KIND_WORLD_RECORDS) return;
    if (LoadI32(top, UNDOREC_OFFSET) != at) return;
    // The journal grows towards lower addresses, so the newest record is dropped by moving the top
    // up over its header and saved bytes.
    gUndoJournalTop = top + UNDOREC_HEADER_SIZE + LoadI32(top, UNDOREC_LENGTH);
}

// The world block could not grow: the alert, and what the operation changed
// so far is rolled back through the undo journal.
void GiveUpGrowing(int32_t at) {
    AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
    // The record of the failed replacement has to go before the rollback, which would otherwise
    // undo a change the block never received.
    DropUndoRecordAt(at);
    RecordUndoStepHeader(0);
    RollBackUndoStep(-1);
    // Set last because ReplaceWorldBytes clears this flag on entry, and a rollback running through
    // it would lose the mark.
    gOutOfMemoryFlag = 1;
}

}  // namespace

// ---- the current object ------------------------------------------------------------------------

void SetCurrentObject(int16_t n) {
    // Zero and negative numbers are stored as given, with no selected header; a positive number
    // that has no object becomes -1. The current, drag and snapshot numbers all take the same
    // value.
    if (n <= 0) {
        gSelectedObject = nullptr;
    } else {
        uint8_t* h = n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr;
        gSelectedObject = h;
        if (!h) n = -1;
    }
    const int16_t previous = gDragObject;
    gCurrentObject = gDragObject = gSnapshotObject = n;
    // A new drag object, or none captured yet (the editor entered again).
    if (n != previous || gSnapshotCount == 0) TakeDragSnapshot();
}

// Keeps the selection when it is n or one of the objects that contain it. With 5 inside 3 and 3
// selected, asking for 5 changes nothing; with 7 selected, 5 becomes current.
void SelectObjectUnlessAncestorCurrent(int16_t n) {
    const uint8_t* h = n >= 0 && n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr;
    for (int32_t steps = 0; h && steps < kMaxObjects && LoadI16(h, OBJ_NUMBER) > 0; ++steps) {
        if (h == gSelectedObject) return;
        h = ParentHeader(h);
    }
    SetCurrentObject(n);
}

void TakeDragSnapshot() {
    uint8_t* h = gSnapshotObject >= 0 && gSnapshotObject < kMaxObjects ? GetObjectHeader(uint32_t(gSnapshotObject)) : nullptr;
    if (!h) {
        FreeDragSnapshot();
        ++gSnapshotTakes;
        // This calls back into TakeDragSnapshot through SetCurrentObject. The recursion ends
        // there, since the snapshot number is then -1 and this line is skipped.
        if (gSnapshotObject >= 0) SetCurrentObject(-1);
        return;
    }
    // The count below adds to these totals, so they must start at zero for each snapshot.
    gSubtreeRecordBytes = gSubtreeNameBytes = gSubtreeAttributeCells = 0;
    const int32_t count = CountSubtreeObjects(h);
    if (!AllocDragSnapshot(count + 1)) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    CaptureSnapshotRecords(h, count + 1, false);
}

int16_t GetDragObject() { return gDragObject; }
int16_t GetSnapshotObject() { return gSnapshotObject; }

// ---- the world block ----------------------------------------------------------------------------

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
    const int32_t at = int32_t(dst - gWorldBlock);
    const int32_t delta = newLength - oldLength;
    uint8_t* const oldBase = gWorldBlock;
    // A source inside the block is remembered by its offset, because its address goes stale when
    // the block is reallocated.
    const bool sourceInside = source != nullptr && source >= gWorldBlock && source < gWorldBlock + gWorldBlockCapacity;
    const ptrdiff_t sourceOffset = sourceInside ? source - gWorldBlock : 0;

    // Replace; while the block is too small, grow it by half again.
    while (ReplaceBlockBytes(gWorldBlock + at, newLength, oldLength, gWorldBlock + gWorldBlockCapacity, source,
                             gWorldBlockUsed - at) < 0) {
        int64_t want = int64_t(gWorldBlockCapacity) + gWorldBlockCapacity / 2;
        // A capacity of 1000 asks for 1500. A capacity of 1 gains nothing from its half (1 + 0),
        // so the size is taken from the bytes needed plus 8.
        if (want <= gWorldBlockCapacity) want = int64_t(gWorldBlockUsed) + delta + 8;  // a block too small to grow by half
        void* grown = want <= INT32_MAX ? ReallocMemory(gWorldBlock, int32_t(want)) : nullptr;
        if (grown == nullptr) {
            GiveUpGrowing(at);
            return gWorldBlock - oldBase;
        }
        const ptrdiff_t d = static_cast<uint8_t*>(grown) - gWorldBlock;
        // These pointers are moved by hand because they are kept across the edit. The object
        // tables need no such care here, as they are rebuilt at the end.
        if (d != 0) {
            if (gWorldRecordList) gWorldRecordList += d;
            for (uint8_t*& v : gViewpointTable)
                if (v) v += d;
        }
        gWorldBlock = static_cast<uint8_t*>(grown);
        gWorldBlockCapacity = int32_t(want);
        if (sourceInside) source = gWorldBlock + sourceOffset;
    }
    dst = gWorldBlock + at;
    if (source == nullptr && newLength > 0) std::memset(dst, 0, size_t(newLength));
    const ptrdiff_t moved = gWorldBlock - oldBase;

    // What lies at or after the change moves with it.
    if (delta != 0) {
        const int32_t oldUsed = gWorldBlockUsed;
        // A record list that starts exactly at the change moves too: 12 bytes inserted at 5000,
        // right before a list at 5000, put it at 5012. The offset in the chunk header has to
        // follow.
        if (gWorldRecordList && gWorldRecordList >= dst) {
            gWorldRecordList += delta;
            StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, int32_t(gWorldRecordList - gWorldBlock));
        }
        gWorldBlockUsed += delta;
        const int32_t stamp = LoadI32(gWorldBlock, CHUNK_STAMP_OFFSET);
        // An offset of 0 means there is no stamp and must stay 0.
        if (stamp != 0 && stamp >= at) StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, stamp + delta);
        // Here the comparison is strict: a viewpoint exactly at the change keeps its address,
        // unlike the record list.
        for (uint8_t*& v : gViewpointTable)
            if (v && v > dst) v += delta;
        RelocateWorldLinks(dst, delta, moved, oldUsed, gWorldBlock + kWorldHeader);
    }
    // The object tables are rebuilt; a moved block also renews the current object.
    RebuildObjectTables();
    if (moved != 0) SetCurrentObject(gCurrentObject);
    return moved;
}

// Raises a length to the minimum of its type: with a minimum of 40, 30 becomes 40 and 50 stays.
// Unknown types and lengths of 0 or less come back unchanged, so a deletion stays a deletion.
int32_t HeldRecordLength(int32_t type, int32_t length) {
    if (type < 0 || type >= kAttrTypeCount || length <= 0) return length;
    return std::max<int32_t>(length, gAttrMinLength[type]);
}

// Writes one attribute record over oldLength bytes, with oldLength 0 inserting it. The result is
// the distance the block moved, as from ReplaceWorldBytes.
ptrdiff_t PutAttributeRecord(uint8_t* at, int32_t oldLength, const uint8_t* record, int32_t length, int32_t undoKind) {
    assert(record && length >= ATTRREC_DATA && oldLength >= 0);
    const int16_t type = LoadI16(record, ATTRHEAD_TYPE);
    const int32_t held = HeldRecordLength(type, length);
    // A copy: the record may lie in the bytes the replacement moves.
    std::vector<uint8_t> bytes(record, record + length);
    if (held > length) {
        bytes.resize(size_t(held), 0);
        // The record's own length word must count the padding, or a walk by lengths would land
        // inside the zeros.
        StoreU16(bytes.data(), ATTRHEAD_LENGTH, uint16_t(held));
    }
    // Saved before the replacement, while the old bytes are still there, and with the padded
    // length, which is what the block will hold. A negative kind saves nothing.
    if (undoKind >= 0) SaveUndoBytes(UNDO_GROUP_WORLD, undoKind, oldLength, held, at);
    return ReplaceWorldBytes(at, held, oldLength, gWorldBlock + gWorldBlockUsed, bytes.data());
}

void RebuildObjectTables() {
    // A pool that cannot grow (the alert was shown) indexes the objects it
    // holds; the old arrays point into bytes the edit may have moved.
    GrowAttributePool();
    gAttrPoolCursor = 0;
    if (gAttrPointerPool != nullptr)
        std::memset(gAttrPointerPool, 0, sizeof(uint8_t*) * size_t(gAttributePoolCapacity));
    // Each object starts without attributes, and the walk from the root fills the tables in again.
    // Entries left from before would point at bytes that have since moved.
    for (int16_t& top : gObjectAttrTop) top = -1;
    std::memset(gObjectAttrTable, 0, sizeof gObjectAttrTable);
    if (uint8_t* root = RootHeader()) BuildObjectIndex(root, nullptr, false);
    gDirtyFlags |= CHUNKBIT_WORLD;
    // The current display device learns that the object tables changed.
    if (gCurrentDisplayDevice >= 0) CallDisplayOp(DISPOP_WORLD_CHANGED, nullptr);
}

// ---- links -----------------------------------------------------------------------------------------

void UnlinkObject(uint8_t* obj) {
    uint8_t* root = RootHeader();
    if (!root || obj == nullptr) return;
    uint8_t* parent = ParentHeader(obj);
    uint8_t* next = Linked(obj, OBJ_SIBLING);
    if (parent && Linked(parent, OBJ_CHILD) == obj) {
        SetLink(parent, OBJ_CHILD, next);
    } else {
        // An object without a parent stands in the top-level chain, which begins with the root.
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
    // Has to follow SetLink, which clears this word.
    gLinkUndoSiblingWord = obj + OBJ_SIBLING;
    gLinkUndoSiblingOld = LoadI32(obj, OBJ_SIBLING);
    StoreI32(obj, OBJ_SIBLING, 0);
    MarkWorldChanged();
}

// Saves the one or two link words of the last change. Call it right after UnlinkObject: another
// SetLink overwrites the kept words, and a replacement may move the bytes they point to.
void RecordUnlinkUndo() {
    for (auto [word, old] : {std::pair{gLinkUndoWord, gLinkUndoOld}, std::pair{gLinkUndoSiblingWord, gLinkUndoSiblingOld}}) {
        if (!word) continue;
        // The journal keeps the word as it was before the change.
        const int32_t now = LoadI32(word, 0);
        // The old value goes back just long enough for SaveUndoBytes to read it; the new one is
        // then restored.
        StoreI32(word, 0, old);
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, kLinkWordSize, kLinkWordSize, word);
        StoreI32(word, 0, now);
    }
}

// Turns a position in world coordinates into one relative to newParent. For a rotated object the
// pivot is converted, since it is the point that rotation leaves in place. Position 100 with pivot
// 20 converts 120; if that gives 70, the stored position is 50.
void RebaseObjectPosition(int32_t, uint8_t* newParent, uint8_t* obj) {
    if (newParent == nullptr || obj == nullptr) return;
    const uint8_t* rot = RotationsOf(obj);
    int32_t p[3], centre[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (rot) centre[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
        // The sum is made in unsigned arithmetic so that an extreme position wraps instead of
        // overflowing a signed value.
        p[i] = int32_t(uint32_t(LoadI32(obj, size_t(OBJ_POSITION + 4 * i))) + uint32_t(centre[i]));
    }
    // Through the parent's chain from the outermost ancestor down.
    WorldToLocalPosition(&p[0], &p[1], &p[2], LoadU16(newParent, OBJ_NUMBER));
    for (int i = 0; i < 3; ++i)
        StoreI32(obj, size_t(OBJ_POSITION + 4 * i), int32_t(uint32_t(p[i]) - uint32_t(centre[i])));
}

// Finds a container whose box holds the object and links it there. On entry the position must be
// in world coordinates, and the object's own sibling link must be 0, as UnlinkObject leaves it,
// because it is not written here. Movable objects skip the search and go to the end of the
// top-level chain.
void LinkObjectIntoTree(uint8_t* obj) {
    uint8_t* root = RootHeader();
    if (!root || obj == nullptr || obj == root) return;
    MarkWorldChanged();
    if (LoadU32(obj, OBJ_FLAGS_A) & kFlagsAMovable) {
        SetLink(LastOfChain(root), OBJ_SIBLING, obj);
        SetParent(obj, nullptr);
        return RenumberObjectTree();
    }
    // Levels the object brings along reduce how deep it may go: a subtree 3 deep leaves a limit of
    // 29.
    const int32_t limit = kMaxContainmentDepth - SubtreeDepth(obj);
    uint8_t saved[12];
    // Each test overwrites the position with a relative one, so the world position is put back
    // before the next candidate is tried.
    std::memcpy(saved, obj + OBJ_POSITION, sizeof saved);
    // Pass 1 starts at the root, or at the movable objects after it; pass 2
    // searches the root's children with the root as the container.
    uint8_t* candidate = Linked(root, OBJ_SIBLING) ? Linked(root, OBJ_SIBLING) : root;
    uint8_t* container = nullptr;
    int32_t depth = 0;
    for (int32_t steps = 0; candidate && steps < 2 * kMaxObjects; ++steps) {
        RebaseObjectPosition(0, candidate, obj);
        const bool holds = depth < limit && Holds(candidate, obj);
        uint8_t* child = Linked(candidate, OBJ_CHILD);
        // A container without children ends the search, and the object becomes its first child
        // with the rebased position kept.
        if (holds && !child) {
            SetLink(candidate, OBJ_CHILD, obj);
            SetParent(obj, candidate);
            return RenumberObjectTree();
        }
        std::memcpy(obj + OBJ_POSITION, saved, sizeof saved);
        if (holds) {
            // The container is remembered while its children are tried, in case none of them holds
            // the object.
            container = candidate;
            ++depth;
            candidate = child;
            continue;
        }
        if (uint8_t* next = Linked(candidate, OBJ_SIBLING)) {
            candidate = next;
            continue;
        }
        // The chain ran out, so `candidate` is the container's last child and the object is
        // appended after it. The position was restored above and has to be rebased once more.
        if (container) {
            RebaseObjectPosition(0, container, obj);
            SetLink(candidate, OBJ_SIBLING, obj);
            SetParent(obj, container);
            return RenumberObjectTree();
        }
        // Nothing in pass 1 held the object. With the root as container, the next chain to run out
        // takes the branch above, so there is no third pass.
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

// Links without searching for a container and leaves the position as it stands. The object goes to
// the end of the top-level chain when movable, otherwise to the end of the root's children.
void LinkObjectAtTopLevel(uint8_t* obj) {
    uint8_t* root = RootHeader();
    if (!root || obj == nullptr || obj == root) return;
    StoreI32(obj, OBJ_SIBLING, 0);
    if (LoadU32(obj, OBJ_FLAGS_A) & kFlagsAMovable) {
        SetLink(LastOfChain(root), OBJ_SIBLING, obj);
        SetParent(obj, nullptr);
    } else if (uint8_t* first = Linked(root, OBJ_CHILD)) {
        SetLink(LastOfChain(first), OBJ_SIBLING, obj);
        SetParent(obj, root);
    } else {
        SetLink(root, OBJ_CHILD, obj);
        SetParent(obj, root);
    }
    RenumberObjectTree();
}

uint8_t* WorldRootHeader() { return RootHeader(); }
uint8_t* StoredObjectLink(const uint8_t* h, int32_t field) { return Linked(h, field); }
uint8_t* IndexedParentHeader(const uint8_t* h) { return ParentHeader(h); }

// ---- boxes and counts ----------------------------------------------------------------------------

int16_t SubtreeDepth(const uint8_t* h) {
    struct Level {
        const uint8_t* first;
        int32_t depth;
    };
    std::vector<Level> pending;
    if (const uint8_t* child = Linked(h, OBJ_CHILD)) pending.push_back({child, 1});
    int32_t deepest = 0, steps = 0;
    while (!pending.empty() && steps < kMaxObjects) {
        const Level l = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, l.depth);
        for (const uint8_t* o = l.first; o && steps < kMaxObjects; o = Linked(o, OBJ_SIBLING), ++steps)
            if (const uint8_t* child = Linked(o, OBJ_CHILD)) pending.push_back({child, l.depth + 1});
    }
    return int16_t(deepest);
}

// The box around the object's eight corners, in the coordinates its position is given in. Without
// a rotation record it is simply position to position plus size.
void RotatedBox(const uint8_t* h, const uint8_t* rot, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY,
                int32_t* minZ, int32_t* maxZ) {
    int32_t pos[3], size[3], mn[3] = {}, mx[3] = {};
    for (int i = 0; i < 3; ++i) {
        pos[i] = LoadI32(h, size_t(OBJ_POSITION + 4 * i));
        size[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i));
    }
    T_MATRIX3 m{};
    int16_t code = 0;
    if (rot)
        code = Mat3FromAnglesYXZ(LoadU16(rot, ROT_ANGLES), LoadU16(rot, ROT_ANGLES + 2), LoadU16(rot, ROT_ANGLES + 4), &m);
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 has bits 4 and 1 set, giving (size x, 0, size z).
        int32_t v[3] = {(k & 4) ? size[0] : 0, (k & 2) ? size[1] : 0, (k & 1) ? size[2] : 0};
        if (rot) {
            int32_t c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
                // The rotation turns about the pivot, so the pivot is taken off before and added
                // back after.
                v[i] = int32_t(uint32_t(v[i]) - uint32_t(c[i]));
            }
            RotateVector32(v, &m, code);
            for (int i = 0; i < 3; ++i) v[i] = int32_t(uint32_t(v[i]) + uint32_t(c[i]));
        }
        for (int i = 0; i < 3; ++i) {
            const int32_t p = int32_t(uint32_t(v[i]) + uint32_t(pos[i]));
            mn[i] = k == 0 ? p : std::min(mn[i], p);
            mx[i] = k == 0 ? p : std::max(mx[i], p);
        }
    }
    *minX = mn[0], *maxX = mx[0], *minY = mn[1], *maxY = mx[1], *minZ = mn[2], *maxZ = mx[2];
}

// Lists, by object number, the first object-name record of each group, null where there is none. A
// record that does not fit ends the walk, and what was found until then is returned.
std::vector<uint8_t*> ObjectNameRecords() {
    std::vector<uint8_t*> found(size_t(kMaxObjects), nullptr);
    uint8_t* q = gWorldRecordList;
    const uint8_t* end = gWorldBlock ? gWorldBlock + gWorldBlockUsed : nullptr;
    if (!q || !end || q < gWorldBlock || q > end) return found;
    auto recordLength = [&](const uint8_t* r) -> uint16_t {
        if (end - r < 4) return 0;
        const uint16_t len = LoadU16(r, T_SHAPENAME::kLength);
        // A length below 4 is rejected because the record could not hold its own head, and a
        // length of 0 would keep the walk on the same spot.
        return len >= 4 && len <= end - r ? len : 0;
    };
    // The world-level records up to their end word.
    for (;;) {
        if (end - q < kRecordListEndSize) return found;
        if (LoadU16(q, T_SHAPENAME::kKind) == kRecordListEnd) break;
        const uint16_t len = recordLength(q);
        if (len == 0) return found;
        q += len;
    }
    q += kRecordListEndSize;
    // The groups: a record numbers its group from where it stands on.
    while (end - q >= kRecordListEndSize && LoadU16(q, T_SHAPENAME::kKind) != kRecordListEnd) {
        uint32_t group = kRecordListEnd;
        for (;;) {
            if (end - q < kRecordListEndSize) return found;
            const uint16_t kind = LoadU16(q, T_SHAPENAME::kKind);
            if (kind == kRecordListEnd) break;
            const uint16_t len = recordLength(q);
            if (len == 0) return found;
            // The number is read before the name test, so one record may both number its group and
            // name the object. It stays in force for the records after it in the group.
            if (NumbersItsGroup(kind) && len >= T_SHAPENAME::kSlot + 2) group = LoadU16(q, T_SHAPENAME::kSlot);
            if (kind == NAME_KIND_OBJECT && group < uint32_t(kMaxObjects) && !found[group]) found[group] = q;
            q += len;
        }
        q += kRecordListEndSize;
    }
    return found;
}

// Counts h and everything below it, and adds their sizes to the three subtree totals. Null counts
// as 0.
int32_t CountSubtreeObjects(const uint8_t* h) {
    if (h == nullptr) return 0;
    const uint8_t* listEnd = gWorldBlock ? gWorldBlock + gWorldBlockUsed : nullptr;
    const std::vector<uint8_t*> names = ObjectNameRecords();
    int32_t count = 0;
    std::vector<const uint8_t*> pending{h};
    bool top = true;
    while (!pending.empty() && count < kMaxObjects) {
        const uint8_t* o = pending.back();
        pending.pop_back();
        ++count;
        gSubtreeRecordBytes += LoadU16(o, OBJ_RUN_LENGTH);
        // One cell for each type number from 0 to the object's highest: a top type of 4 adds 5,
        // and a negative one still adds 1.
        gSubtreeAttributeCells += std::max<int32_t>(LoadI16(o, OBJ_TOP_TYPE), 0) + 1;
        // The object's group of named records: up to its end word, and the word.
        const uint16_t number = LoadU16(o, OBJ_NUMBER);
        if (const uint8_t* rec = number < kMaxObjects ? names[number] : nullptr) {
            const uint8_t* r = rec;
            while (listEnd - r >= kRecordListEndSize && LoadU16(r, T_SHAPENAME::kKind) != kRecordListEnd) {
                const uint16_t len = listEnd - r >= 4 ? LoadU16(r, T_SHAPENAME::kLength) : 0;
                if (len < 4 || len > listEnd - r) break;
                r += len;
            }
            // Records of 12 and 20 bytes add 34, the end word included. An object without a name
            // record adds nothing.
            gSubtreeNameBytes += int32_t(r - rec) + kRecordListEndSize;
        }
        // The siblings of h itself lie outside its subtree, so they are skipped for the first
        // object only.
        if (!top)
            if (const uint8_t* sibling = Linked(o, OBJ_SIBLING)) pending.push_back(sibling);
        if (const uint8_t* child = Linked(o, OBJ_CHILD)) pending.push_back(child);
        top = false;
    }
    return count;
}
