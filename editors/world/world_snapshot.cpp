/*
 * Rescales the geometry of an object and its subtree when the object's box changes size. For a
 * drag, AllocDragSnapshot reserves records, CaptureSnapshotRecords fills them in tree order with
 * the object itself first, and RescaleFromSnapshot works out each value from the captured one, so
 * repeated steps do not add up rounding errors. The same pass can compare instead of store, which
 * SnapshotStillFits uses to tell whether a snapshot still describes the world.
 * ScaleObjectToSizeBlock needs no snapshot: it scales the live values once, from the old and new
 * sizes in the dialogue's data block, and saves undo as it goes.
 */
#include "editors/world/world_snapshot.h"

#include <cstring>

#include "editors/world/world_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

int16_t gSnapshotCount;
// Goes up with each call of AllocDragSnapshot, including calls that fail.
uint32_t gSnapshotTakes;

namespace {

// Fields of the records the rescale reads.
enum : int32_t {
    // Three int32 from offset 4 end at byte 16, the length asked of these records before they are
    // read.
    INITVAL_XYZ = 4,             // INITIAL_SIZE, INITIAL_POSITION: int32 x3
    DYN_CLIMB = 32,              // int16 current, +34 initial
    DYN_INITIAL_CLIMB = 34,
    DYN_TRIPLE_MAX = 84,         // int32 x3 current maximum velocity
    DYN_TRIPLE_MAX_INITIAL = 96,
    DYN_TRIPLE_FALL = 180,
    DYN_TRIPLE_FALL_INITIAL = 192,
    // The last triple starts at 192 and takes 12 bytes, which gives 204.
    kDynamicsRescaleEnd = 204,   // the record must reach this far for the triples
};
constexpr int32_t kDynTriples[4] = {DYN_TRIPLE_MAX, DYN_TRIPLE_MAX_INITIAL, DYN_TRIPLE_FALL, DYN_TRIPLE_FALL_INITIAL};
constexpr int32_t kSnapshotCuboids = 8;
// The types whose records the rescale may change, in the order their undo is saved.
constexpr int16_t kRescaledTypes[] = {ATTR_INITIAL_POSITION, ATTR_INITIAL_SIZE, ATTR_SORTING_CUBOID, ATTR_ROTATIONS,
                                      ATTR_COLLISION_CUBOIDS, ATTR_DISTANCE_INSTANCE, ATTR_DYNAMICS};

// One object's values as they were at capture. Fields whose record was absent or too short stay
// zero, except centre, which then holds half the box.
struct T_DRAGSNAPSHOT {
    int16_t object;
    int32_t box[3];
    int32_t position[3];
    int32_t initialSize[3];
    int32_t initialPosition[3];
    int32_t sortSize[3];
    int32_t sortPosition[3];
    int32_t centre[3];
    int32_t distance[2];
    int32_t climb[2];
    int32_t triples[4][3];
    int16_t cuboids;  // captured cuboids (at most eight)
    uint8_t cuboid[kSnapshotCuboids][kCuboidEntrySize];
};

// Owned here: AllocDragSnapshot allocates the array and FreeDragSnapshot releases it. Record 0 is
// the object whose box sets the scale.
T_DRAGSNAPSHOT* gDragSnapshot;
int32_t gSnapshotCapacity;

// A record of the object that holds at least `need` bytes, else null.
uint8_t* Record(const uint8_t* header, int16_t type, int32_t need) {
    // The length test lets callers read fixed offsets up to `need` without checking again; a short
    // record counts as absent.
    uint8_t* r = GetObjectAttr(uint32_t(LoadI16(header, OBJ_NUMBER)), type);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= need ? r : nullptr;
}
int32_t CuboidCount(const uint8_t* r) {
    // A stored count larger than the record has room for is cut to the whole entries that fit.
    const int32_t room = (LoadU16(r, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / kCuboidEntrySize;
    const int32_t n = LoadU16(r, ATTRREC_COUNT);
    return n < room ? n : room;
}

uint8_t* Parent(const uint8_t* h) {
    const Ref32 r = LoadU32(h, OBJ_PARENT);
    return r ? static_cast<uint8_t*>(PtrOf(r)) : nullptr;
}

void LoadXyz(const uint8_t* p, int32_t at, int32_t out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = LoadI32(p, size_t(at + 4 * i));
}

// Must run before the values change. Attribute records are saved whole, because a rescale may
// write several separate fields in one record.
void SaveObjectRescaleUndo(uint8_t* h) {
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 24, 24, h + OBJ_SIZE);
    for (int16_t type : kRescaledTypes)
        if (uint8_t* r = GetObjectAttr(uint32_t(LoadI16(h, OBJ_NUMBER)), type)) {
            const int32_t len = LoadU16(r, ATTRHEAD_LENGTH);
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, len, len, r);
        }
}

void Capture(uint8_t* h, T_DRAGSNAPSHOT& s) {
    std::memset(&s, 0, sizeof s);
    s.object = LoadI16(h, OBJ_NUMBER);
    LoadXyz(h, OBJ_SIZE, s.box);
    LoadXyz(h, OBJ_POSITION, s.position);
    if (const uint8_t* r = Record(h, ATTR_INITIAL_SIZE, 16)) LoadXyz(r, INITVAL_XYZ, s.initialSize);
    if (const uint8_t* r = Record(h, ATTR_INITIAL_POSITION, 16)) LoadXyz(r, INITVAL_XYZ, s.initialPosition);
    if (const uint8_t* r = Record(h, ATTR_SORTING_CUBOID, SORTBOX_MIN_LENGTH)) {
        LoadXyz(r, SORTBOX_SIZE, s.sortSize);
        LoadXyz(r, SORTBOX_OFFSET, s.sortPosition);
    }
    if (const uint8_t* r = Record(h, ATTR_ROTATIONS, ROT_MIN_LENGTH)) LoadXyz(r, ROT_PIVOT, s.centre);
    else
        for (int i = 0; i < 3; ++i) s.centre[i] = s.box[i] / 2;
    if (const uint8_t* r = Record(h, ATTR_DISTANCE_INSTANCE, 12)) {
        s.distance[0] = LoadI32(r, DISTINST_KEEP_PASSED);
        s.distance[1] = LoadI32(r, DISTINST_PASS);
    }
    if (const uint8_t* r = Record(h, ATTR_DYNAMICS, kDynamicsRescaleEnd)) {
        s.climb[0] = LoadI16(r, DYN_CLIMB);
        s.climb[1] = LoadI16(r, DYN_INITIAL_CLIMB);
        for (int t = 0; t < 4; ++t) LoadXyz(r, kDynTriples[t], s.triples[t]);
    }
    if (const uint8_t* r = Record(h, ATTR_COLLISION_CUBOIDS, ATTRREC_ENTRIES)) {
        const int32_t n = CuboidCount(r);
        // Entries after the eighth are not captured, and the snapshot rescale leaves them as they
        // are.
        s.cuboids = int16_t(n < kSnapshotCuboids ? n : kSnapshotCuboids);
        for (int i = 0; i < s.cuboids; ++i)
            std::memcpy(s.cuboid[i], r + ATTRREC_ENTRIES + i * kCuboidEntrySize, kCuboidEntrySize);
    }
}

// Captures parent before children and children in sibling order, the order SnapshotStillFits
// expects. `limit` applies to each sibling list, not to the total: with 3, every captured object
// brings at most its first three children. The total is bounded by the capacity.
void CaptureWalk(uint8_t* h, int32_t limit, bool undo, int32_t depth) {
    if (depth >= kMaxTreeDepth) return;
    for (int32_t taken = 0; h && taken < limit; ++taken) {
        if (gSnapshotCount >= gSnapshotCapacity) return;
        if (undo) SaveObjectRescaleUndo(h);
        Capture(h, gDragSnapshot[gSnapshotCount++]);
        if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD)) CaptureWalk(child, limit, undo, depth + 1);
        // The root of the capture does not bring its siblings.
        if (depth == 0) return;
        h = FollowObjectLink(h, OBJ_SIBLING);
    }
}

// One rescale pass: computes every value and stores it (apply) or compares it.
struct Rescaler {
    // Refers to record 0, so at least one object must have been captured before a Rescaler is
    // made.
    const T_DRAGSNAPSHOT& root;
    int32_t size[3];
    float f[3];
    float fa;
    bool check;
    bool same = true;

    Rescaler(int32_t a, int32_t b, int32_t c, bool checking) : root(gDragSnapshot[0]), size{a, b, c}, check(checking) {
        // With a box of 100, 200, 300 going to 200, 200, 300 the factors are 2, 1 and 1. An axis
        // whose old size is 0 has no ratio and gets 1.
        for (int i = 0; i < 3; ++i) f[i] = root.box[i] != 0 ? float(size[i]) / float(root.box[i]) : 1.0f;
        // The overall factor compares the sums of the sides, here 700 / 600 or about 1.17. The
        // sums are 64-bit because three int32 sides can overflow 32 bits.
        const int64_t sum = int64_t(root.box[0]) + root.box[1] + root.box[2];
        fa = sum != 0 ? float(int64_t(a) + b + c) / float(sum) : 1.0f;
    }
    // The conversion drops the fraction towards zero: 7 at factor 0.5 gives 3, and -7 gives -3.
    static int32_t Scaled(int32_t v, float factor) { return int32_t((long double)v * factor); }
    int32_t SizeRule(int32_t v, int axis) const {
        // A size equal to the old box gets the new box exactly. Going from 10 to 7, the float
        // factor lies just under 0.7, so scaling 10 would give 6. When the old side is 0, sizes of
        // 0 take the new side and others stay unchanged.
        if (v == root.box[axis]) return size[axis];
        return root.box[axis] != 0 ? Scaled(v, f[axis]) : v;
    }
    int32_t PositionRule(int32_t v, int axis) const { return root.box[axis] != 0 ? Scaled(v, f[axis]) : v; }
    void Put32(uint8_t* p, int32_t at, int32_t v) {
        // One difference makes `same` false for good. When storing, it is never touched and stays
        // true.
        if (check) same = same && LoadI32(p, size_t(at)) == v;
        else StoreI32(p, size_t(at), v);
    }
    void Put16(uint8_t* p, int32_t at, int32_t v) {
        // Compares after narrowing to 16 bits, so the test is against the value a store would have
        // left.
        if (check) same = same && LoadI16(p, size_t(at)) == int16_t(v);
        else StoreI16(p, size_t(at), int16_t(v));
    }

    void Object(const T_DRAGSNAPSHOT& s, bool isRoot) {
        uint8_t* h = GetObjectHeader(uint32_t(s.object));
        if (!h) return;
        // The root's own size, position and pivot are not written by this pass; only its attribute
        // records below are.
        if (!isRoot) {
            for (int i = 0; i < 3; ++i) {
                Put32(h, OBJ_SIZE + 4 * i, SizeRule(s.box[i], i));
                Put32(h, OBJ_POSITION + 4 * i, PositionRule(s.position[i], i));
            }
            if (uint8_t* r = Record(h, ATTR_ROTATIONS, ROT_MIN_LENGTH))
                for (int i = 0; i < 3; ++i)
                    Put32(r, ROT_PIVOT + 4 * i, root.box[i] != 0 ? Scaled(s.centre[i], f[i]) : size[i] / 2);
        }
        if (uint8_t* r = Record(h, ATTR_INITIAL_POSITION, 16))
            for (int i = 0; i < 3; ++i) {
                if (isRoot) {
                    // The root's initial position follows its live position in the header instead
                    // of being scaled from the capture.
                    if (root.box[i] != 0) Put32(r, INITVAL_XYZ + 4 * i, LoadI32(h, size_t(OBJ_POSITION + 4 * i)));
                } else {
                    Put32(r, INITVAL_XYZ + 4 * i, PositionRule(s.initialPosition[i], i));
                }
            }
        if (uint8_t* r = Record(h, ATTR_INITIAL_SIZE, 16))
            for (int i = 0; i < 3; ++i) Put32(r, INITVAL_XYZ + 4 * i, SizeRule(s.initialSize[i], i));
        if (uint8_t* r = Record(h, ATTR_SORTING_CUBOID, SORTBOX_MIN_LENGTH))
            for (int i = 0; i < 3; ++i) {
                Put32(r, SORTBOX_SIZE + 4 * i, SizeRule(s.sortSize[i], i));
                Put32(r, SORTBOX_OFFSET + 4 * i, PositionRule(s.sortPosition[i], i));
            }
        if (uint8_t* r = Record(h, ATTR_COLLISION_CUBOIDS, ATTRREC_ENTRIES)) {
            // The record may hold fewer cuboids now than at capture, so the smaller count bounds
            // the loop.
            const int32_t n = CuboidCount(r) < s.cuboids ? CuboidCount(r) : s.cuboids;
            for (int k = 0; k < n; ++k) {
                uint8_t* e = r + ATTRREC_ENTRIES + k * kCuboidEntrySize;
                const uint8_t* c = s.cuboid[k];
                for (int i = 0; i < 3; ++i) {
                    Put32(e, CUBOID_SIZE + 4 * i, SizeRule(LoadI32(c, size_t(CUBOID_SIZE + 4 * i)), i));
                    Put32(e, CUBOID_INITIAL_SIZE + 4 * i, SizeRule(LoadI32(c, size_t(CUBOID_INITIAL_SIZE + 4 * i)), i));
                    Put32(e, CUBOID_OFFSET + 4 * i, PositionRule(LoadI32(c, size_t(CUBOID_OFFSET + 4 * i)), i));
                    Put32(e, CUBOID_INITIAL_OFFSET + 4 * i,
                          PositionRule(LoadI32(c, size_t(CUBOID_INITIAL_OFFSET + 4 * i)), i));
                }
            }
        }
        if (uint8_t* r = Record(h, ATTR_DISTANCE_INSTANCE, 12)) {
            // A distance belongs to no single axis, so it uses the overall factor.
            Put32(r, DISTINST_KEEP_PASSED, Scaled(s.distance[0], fa));
            Put32(r, DISTINST_PASS, Scaled(s.distance[1], fa));
        }
        if (uint8_t* r = Record(h, ATTR_DYNAMICS, kDynamicsRescaleEnd)) {
            // Climb values follow the second axis only.
            Put16(r, DYN_CLIMB, Scaled(s.climb[0], f[1]));
            Put16(r, DYN_INITIAL_CLIMB, Scaled(s.climb[1], f[1]));
            for (int t = 0; t < 4; ++t)
                for (int i = 0; i < 3; ++i) Put32(r, kDynTriples[t] + 4 * i, Scaled(s.triples[t][i], f[i]));
        }
    }
};

// ---- rescale from a size block -----------------------------------------------------------------

struct SizeScaler {
    // Works on live values, so each value may pass through only once; a second run would scale the
    // result again.
    int32_t newSize[3], oldSize[3];
    bool distances;

    int32_t Scaled(int32_t v, int axis) const {
        // Multiplies before dividing: 5 with a size going from 10 to 7 gives 35 / 10, stored as 3.
        // Callers must rule out an old size of 0 on the axis.
        return int32_t((long double)v * float(newSize[axis]) / float(oldSize[axis]));
    }
    int32_t SizeRule(int32_t v, int axis) const {
        if (v == oldSize[axis]) return newSize[axis];
        return oldSize[axis] != 0 ? Scaled(v, axis) : v;
    }
    int32_t PositionRule(int32_t v, int axis) const { return oldSize[axis] != 0 ? Scaled(v, axis) : v; }
    static void Save(uint8_t* p, int32_t length) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p); }
    void Sizes(uint8_t* p) const {
        // The three old values go to the undo journal before the loop overwrites them.
        Save(p, 12);
        for (int i = 0; i < 3; ++i) StoreI32(p, size_t(4 * i), SizeRule(LoadI32(p, size_t(4 * i)), i));
    }
    void Positions(uint8_t* p) const {
        Save(p, 12);
        for (int i = 0; i < 3; ++i) StoreI32(p, size_t(4 * i), PositionRule(LoadI32(p, size_t(4 * i)), i));
    }

    // Only the box in the header is skipped for this object; its initial size and other records
    // are still scaled.
    uint8_t* sizeSetElsewhere = nullptr;  // an object whose box size the caller writes

    // Handles h and the siblings after it, and goes down into the children of each. `positions`
    // decides for the top level only, since children always move with the box that holds them.
    void Chain(uint8_t* h, bool positions, int32_t depth) {
        for (; h && depth < kMaxTreeDepth; h = FollowObjectLink(h, OBJ_SIBLING)) {
            if (h != sizeSetElsewhere) Sizes(h + OBJ_SIZE);
            if (uint8_t* r = Record(h, ATTR_INITIAL_SIZE, 16)) Sizes(r + INITVAL_XYZ);
            // Object 0 keeps its position even when positions are scaled.
            if (LoadI16(h, OBJ_NUMBER) != 0 && positions) {
                Positions(h + OBJ_POSITION);
                if (uint8_t* r = Record(h, ATTR_INITIAL_POSITION, 16)) Positions(r + INITVAL_XYZ);
            }
            if (uint8_t* r = Record(h, ATTR_ROTATIONS, ROT_MIN_LENGTH)) Positions(r + ROT_PIVOT);
            // Distances use the first axis alone here, unlike the snapshot pass; the test also
            // keeps Scaled from dividing by 0.
            if (distances && oldSize[0] != 0)
                if (uint8_t* r = Record(h, ATTR_DISTANCE_INSTANCE, 12)) {
                    Save(r + DISTINST_KEEP_PASSED, 8);
                    StoreI32(r, DISTINST_KEEP_PASSED, Scaled(LoadI32(r, DISTINST_KEEP_PASSED), 0));
                    StoreI32(r, DISTINST_PASS, Scaled(LoadI32(r, DISTINST_PASS), 0));
                }
            if (uint8_t* r = Record(h, ATTR_SORTING_CUBOID, SORTBOX_MIN_LENGTH)) {
                // One save of 24 bytes from the offset covers both triples changed below.
                Save(r + SORTBOX_OFFSET, 24);
                for (int i = 0; i < 3; ++i) {
                    StoreI32(r, size_t(SORTBOX_SIZE + 4 * i), SizeRule(LoadI32(r, size_t(SORTBOX_SIZE + 4 * i)), i));
                    StoreI32(r, size_t(SORTBOX_OFFSET + 4 * i),
                             PositionRule(LoadI32(r, size_t(SORTBOX_OFFSET + 4 * i)), i));
                }
            }
            if (uint8_t* r = Record(h, ATTR_COLLISION_CUBOIDS, ATTRREC_ENTRIES)) {
                Save(r, LoadU16(r, ATTRHEAD_LENGTH));
                for (int k = 0, n = CuboidCount(r); k < n; ++k) {
                    uint8_t* e = r + ATTRREC_ENTRIES + k * kCuboidEntrySize;
                    for (int i = 0; i < 3; ++i) {
                        for (int32_t at : {CUBOID_SIZE, CUBOID_INITIAL_SIZE})
                            StoreI32(e, size_t(at + 4 * i), SizeRule(LoadI32(e, size_t(at + 4 * i)), i));
                        for (int32_t at : {CUBOID_OFFSET, CUBOID_INITIAL_OFFSET})
                            StoreI32(e, size_t(at + 4 * i), PositionRule(LoadI32(e, size_t(at + 4 * i)), i));
                    }
                }
            }
            if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD)) Chain(child, true, depth + 1);
        }
    }
};

}  // namespace

void FreeDragSnapshot() {
    // Clearing the pointer and both counts makes the capture and rescale functions do nothing
    // until the next allocation.
    if (gDragSnapshot) FreeMemory(gDragSnapshot);
    gDragSnapshot = nullptr;
    gSnapshotCapacity = 0;
    gSnapshotCount = 0;
}

bool AllocDragSnapshot(int32_t records) {
    FreeDragSnapshot();
    ++gSnapshotTakes;
    if (records < 1) return false;
    // The array is not cleared here; Capture zeroes each record before filling it.
    gDragSnapshot = static_cast<T_DRAGSNAPSHOT*>(AllocMemory(int32_t(sizeof(T_DRAGSNAPSHOT)) * records));
    if (!gDragSnapshot) return false;
    gSnapshotCapacity = records;
    return true;
}

void CaptureSnapshotRecords(uint8_t* header, int32_t limit, bool recordUndo) {
    // Records are added behind those already captured, so the first object captured after an
    // allocation stays the reference for the scale.
    if (!gDragSnapshot || !header) return;
    CaptureWalk(header, limit, recordUndo, 0);
}

// Saves undo for the object and its whole subtree without needing a snapshot. Unlike a capture, it
// has no limit on siblings.
void SaveRescaleUndo(uint8_t* header) {
    struct Walk {
        static void Run(uint8_t* h, int32_t depth, bool siblings) {
            // The object itself is taken without its siblings; the levels below follow the full
            // sibling lists.
            for (; h && depth < kMaxTreeDepth; h = siblings ? FollowObjectLink(h, OBJ_SIBLING) : nullptr) {
                SaveObjectRescaleUndo(h);
                if (uint8_t* c = FollowObjectLink(h, OBJ_CHILD)) Run(c, depth + 1, true);
            }
        }
    };
    Walk::Run(header, 0, false);
}

void RescaleGroup(int32_t x, int32_t y, int32_t z) { RescaleFromSnapshot(x, y, z, false); }

int32_t RescaleFromSnapshot(int32_t x, int32_t y, int32_t z, bool check) {
    if (!gDragSnapshot || gSnapshotCount <= 0) return 0;
    Rescaler r(x, y, z, check);
    // A comparison stops at the first object that differs. A storing pass goes through every
    // record and returns 1.
    for (int32_t i = 0; i < gSnapshotCount && r.same; ++i) r.Object(gDragSnapshot[i], i == 0);
    // A comparison changes nothing, so only a storing pass marks the world as changed.
    if (!check) gDirtyFlags |= CHUNKBIT_WORLD;
    return r.same ? 1 : 0;
}

// Returns 1 when the drag object's subtree still has the captured objects in the captured order
// and each compared value equals what the snapshot gives for the present box. A capture cut short
// by its limit or capacity does not fit, because this walk visits every object.
int32_t SnapshotStillFits() {
    if (gDragObject < 0 || !gDragSnapshot || gSnapshotCount <= 0) return 0;
    uint8_t* start = gDragObject < kMaxObjects ? GetObjectHeader(uint32_t(gDragObject)) : nullptr;
    if (!start) return 0;
    const uint8_t* stop = Parent(start);
    int32_t i = 0;
    for (uint8_t* h = start; h;) {
        if (i >= gSnapshotCount || LoadI16(h, OBJ_NUMBER) != gDragSnapshot[i].object) return 0;
        ++i;
        if (uint8_t* c = FollowObjectLink(h, OBJ_CHILD)) {
            h = c;
            continue;
        }
        // Climb until an object below the drag object has a next sibling.
        uint8_t* next = nullptr;
        // For A with children B and D, where B has child C, the order is A, B, C, D. From C the
        // climb reaches B and finds D; from D it reaches A, the start, and the walk ends without
        // looking at A's siblings.
        for (uint8_t* up = h; up && up != start && up != stop && !next; up = Parent(up))
            next = FollowObjectLink(up, OBJ_SIBLING);
        h = next;
    }
    // Catches objects that were captured but are no longer reached by the walk.
    if (i != gSnapshotCount) return 0;
    return RescaleFromSnapshot(LoadI32(start, OBJ_SIZE), LoadI32(start, OBJ_SIZE + 4), LoadI32(start, OBJ_SIZE + 8),
                               true);
}

void ScaleObjectToSizeBlock(uint8_t* header, bool scalePositions, bool scaleDistances, bool ownSizeSet) {
    // The block must hold the new and old sizes before the call; without a block or an object
    // nothing changes.
    const uint8_t* b = static_cast<const uint8_t*>(gDialogueData);
    if (!b || !header) return;
    SizeScaler s{};
    for (int i = 0; i < 3; ++i) {
        s.newSize[i] = LoadI32(b, size_t(SIZECHANGE_NEW + 4 * i));
        s.oldSize[i] = LoadI32(b, size_t(SIZECHANGE_OLD + 4 * i));
    }
    s.distances = scaleDistances;
    // For a caller that writes the object's new box itself, so that the box is not scaled as well.
    if (ownSizeSet) s.sizeSetElsewhere = header;
    s.Chain(header, scalePositions, 0);
    gDirtyFlags |= CHUNKBIT_WORLD;
}
