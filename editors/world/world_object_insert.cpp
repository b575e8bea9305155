/*
 * Checks a prepared object list and its shapes completely, then puts both into the world as one
 * undo step. CheckObjectList walks the list into object offsets and top-level offsets, and
 * InsertObjectList renumbers a copy of the objects, so the caller's list stays as it was. Inside
 * the step the order is fixed: shapes and their names first, then object names, then the objects,
 * and last the links under the root. Refusals come before BeginUndoStep; a failure after it is
 * taken back and the shape index and object tables are rebuilt.
 */
#include "editors/world/world_object_insert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_create.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_subtree_copy.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr uint16_t kEndMark = 0xFFFF;
constexpr int32_t kEndMarkSize = 2;
constexpr const char* kTooManyShapes = "The objects have more shapes than the world has free shape slots.";
constexpr const char* kDamagedOutput = "The objects to insert are damaged and were not inserted.";
// A name group {int16 0, int16 38, int16 number, char[32], int16 -1}.
constexpr size_t kNameGroupSize = 40, kNameGroupNumber = 4, kNameGroupText = 6, kNameGroupTextSize = 32;

void Alert(const char* text) { AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK); }

// The shapes back to back with their end marks, each checked as opening a
// world checks a shape.
bool CollectShapes(const T_OBJECTINSERT& in, std::vector<uint8_t>& runs) {
    // Names and runs are paired by index, so unequal counts refuse the whole insert.
    if (in.shapeNames.size() != in.shapeRuns.size()) return false;
    for (const std::vector<uint8_t>& run : in.shapeRuns) {
        const int32_t length = int32_t(run.size());
        // A run must at least hold its end mark before CheckShapeRun looks at it; a result other
        // than 0 means a damaged shape.
        if (length < kEndMarkSize || CheckShapeRun(run.data(), length, nullptr) != 0) return false;
        runs.insert(runs.end(), run.begin(), run.end());
    }
    return true;
}

// Puts the shapes and their names into the shape chunk with undo records;
// false when the chunk could not grow (the caller takes the step back).
bool InsertShapes(const T_OBJECTINSERT& in, const std::vector<uint8_t>& runs, int32_t firstNumber) {
    const int32_t count = int32_t(in.shapeRuns.size());
    // A shape chunk without a name table gets one first. Both undo records, the link field and the
    // four bytes at the end of the used part, are taken before EnsureShapeNameTable changes them.
    if (LoadI32(gShapeBlock, kShapeNameTableField) == 0) {
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPE_NAMES, 4, 4, gShapeBlock + kShapeNameTableField);
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPE_NAMES, 0, 4, gShapeBlock + gShapeBlockUsed);
        if (EnsureShapeNameTable() != 0) return false;
    }
    if (!runs.empty()) {
        uint8_t* end = ShapeListEnd();
        if (!end) return false;
        // The old length of 0 marks a pure insertion. The record is taken before the resize, while
        // `end` still points into the block as it stands.
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPES, 0, int32_t(runs.size()), end);
        ResizeShapeBlock(end, int32_t(runs.size()), 0, gShapeBlock + gShapeBlockCapacity, runs.data());
        if (gOutOfMemoryFlag) return false;
    }
    // One name group per shape, numbered on from firstNumber: with firstNumber 12 and three shapes
    // the groups are for 12, 13 and 14.
    std::vector<uint8_t> groups(size_t(count) * kNewNameGroupSize);
    for (int32_t s = 0; s < count; ++s)
        FillNameGroup(groups.data() + size_t(s) * kNewNameGroupSize, int16_t(firstNumber + s),
                      in.shapeNames[size_t(s)].c_str(), NAME_KIND_SHAPE);
    if (!groups.empty()) {
        // The table's place is read only now, because the shapes put in above have changed the
        // block since the first look at this field.
        const int32_t table = LoadI32(gShapeBlock, kShapeNameTableField);
        if (table <= 0 || table > gShapeBlockUsed - kEndMarkSize) return false;
        uint8_t* at = NameTableGroups(gShapeBlock + table, gShapeBlock + gShapeBlockUsed);
        if (!at) return false;
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPE_NAMES, 0, int32_t(groups.size()), at);
        ResizeShapeBlock(at, int32_t(groups.size()), 0, gShapeBlock + gShapeBlockCapacity, groups.data());
        if (gOutOfMemoryFlag) return false;
    }
    // The index still describes the chunk before the insertion, so it is rebuilt before the new
    // shape numbers are used.
    IndexShapeBlock();
    gDirtyFlags |= CHUNKBIT_SHAPES;
    return true;
}

}  // namespace

// Works in three passes: run lengths and shape numbers, then links, then the top level. The links
// can only be judged once all object starts are known. The vectors are appended to, so callers
// pass empty ones, and their content means nothing when the result is false.
bool CheckObjectList(const uint8_t* list, int32_t bytes, int32_t rootLength, int32_t shapeCount,
                     std::vector<T_LISTOBJECT>& objects, std::vector<int32_t>& topLevel) {
    if (!list || bytes < rootLength || rootLength < OBJ_HEADER_SIZE) return false;
    for (int32_t off = rootLength; off < bytes;) {
        if (bytes - off < OBJ_HEADER_SIZE + kEndMarkSize) return false;
        const int32_t len = LoadU16(list, size_t(off + OBJ_RUN_LENGTH));
        // A run holds at least its header and end mark and ends inside the list: with 100 bytes
        // left, a length of 120 is refused. The minimum also makes each pass move forward.
        if (len < OBJ_HEADER_SIZE + kEndMarkSize || len > bytes - off) return false;
        const int32_t shape = LoadI16(list, size_t(off + OBJ_SHAPE));
        if (shape < -1 || shape >= shapeCount) return false;
        objects.push_back({off, len});
        if (objects.size() > size_t(kMaxObjects)) return false;
        off += len;
    }
    // Every link lands on the start of a later object.
    std::vector<int32_t> starts;
    for (const T_LISTOBJECT& o : objects) starts.push_back(o.offset);  // ascending
    // The offsets were collected in ascending order, which the binary search relies on.
    auto isStart = [&](int32_t at) { return std::binary_search(starts.begin(), starts.end(), at); };
    for (const T_LISTOBJECT& o : objects)
        for (int32_t field : {int32_t(OBJ_CHILD), int32_t(OBJ_SIBLING)}) {
            // Links count from the object itself and must be positive, so a chain only runs
            // forward and cannot loop. An object at 200 with a child link of 100 needs an object
            // starting at 300.
            const int32_t link = LoadI32(list, size_t(o.offset + field));
            if (link != 0 && (link <= 0 || !isStart(o.offset + link))) return false;
        }
    // The top level: the root's first child and its siblings.
    const int32_t first = LoadI32(list, OBJ_CHILD);
    // The root lies at offset 0, so its relative child link is already an offset in the list;
    // sibling links after it are added to the current offset.
    for (int32_t at = first, steps = 0; at != 0 && steps <= int32_t(objects.size()); ++steps) {
        if (!isStart(at)) return false;
        topLevel.push_back(at);
        const int32_t next = LoadI32(list, size_t(at + OBJ_SIBLING));
        at = next ? at + next : 0;
    }
    // Objects that no top-level chain leads to would be lost in the world, so they are refused; a
    // list with no objects passes.
    return !objects.empty() ? !topLevel.empty() : true;
}

int32_t InsertObjectList(const T_OBJECTINSERT& in, std::vector<int16_t>* topNumbers) {
    if (!gWorldBlock || !gShapeBlock) return -1;
    const int32_t shapeCount = int32_t(in.shapeRuns.size());
    const int32_t rootLength = in.rootLength;
    std::vector<T_LISTOBJECT> objects;
    std::vector<int32_t> topLevel;
    std::vector<uint8_t> runs;
    IndexShapeBlock();
    // New shapes are numbered from here. With firstShape 12, a header's shape 1 becomes 13 below,
    // unless the headers already use the world's numbers.
    const int32_t firstShape = CountIndexedShapes() - 1;
    // With world numbers a header may name an existing shape or one of the new ones, so the limit
    // covers both.
    const int32_t headerShapes = in.worldShapeNumbers ? firstShape + shapeCount : shapeCount;
    if (!CheckObjectList(in.objects, in.bytes, in.rootLength, headerShapes, objects, topLevel) || !CollectShapes(in, runs)) {
        Alert(kDamagedOutput);
        return -1;
    }
    if (objects.empty() && shapeCount == 0) return 0;
    if (firstShape + shapeCount - 1 > kMaxShapeNumber) {
        Alert(kTooManyShapes);
        return -1;
    }
    // Asks for one free number more than the list needs.
    if (CountFreeObjectNumbers() < int32_t(objects.size()) + 1) {
        Alert(Msg(MSG_NO_FREE_OBJECT_NUMBER));
        return -1;
    }
    // The objects as they go into the world: fresh numbers, the world's shape numbers.
    std::vector<uint8_t> records(in.objects + rootLength, in.objects + in.bytes);
    std::vector<uint8_t> names;
    int32_t number = 0;
    int64_t cells = 0;
    for (const T_LISTOBJECT& o : objects) {
        uint8_t* h = records.data() + (o.offset - rootLength);
        // The search goes on after the last number given out, because numbers chosen here are not
        // in the world yet and would be found again.
        number = LowestFreeObjectNumber(number + 1);
        if (number < 0) return -1;
        // The list's own number is read before it is overwritten, since the given names are keyed
        // by it.
        const int16_t dxfNumber = LoadI16(h, OBJ_NUMBER);
        StoreI16(h, OBJ_NUMBER, int16_t(number));
        const int16_t shape = LoadI16(h, OBJ_SHAPE);
        if (shape >= 0 && !in.worldShapeNumbers) StoreI16(h, OBJ_SHAPE, int16_t(firstShape + shape));
        // Its name from the name list, when one is there.
        std::string name;
        const std::vector<uint8_t>& given = in.objectNames;
        for (size_t at = 0; at + kNameGroupSize <= given.size(); at += kNameGroupSize)
            if (LoadI16(given.data(), at + kNameGroupNumber) == dxfNumber) {
                const char* text = reinterpret_cast<const char*>(given.data() + at + kNameGroupText);
                // At most 31 characters are taken, so a name field without a terminator is not
                // read past its end.
                name.assign(text, strnlen(text, kNameGroupTextSize - 1));
                break;
            }
        uint8_t group[kNewNameGroupSize];
        FillNameGroup(group, int16_t(number), name.c_str());
        names.insert(names.end(), group, group + kNewNameGroupSize);
        cells += CountAttributeSlots(h);
    }
    // The index and memory checks come before the undo step opens, so a refusal here has nothing
    // to take back.
    if (!WorldIndexTakes(cells)) return -1;
    if (!WorldRoomFor(int64_t(records.size()) + int64_t(names.size()) + 2 * kEndMarkSize)) {
        Alert(Msg(MSG_OUT_OF_MEMORY));
        return -1;
    }

    BeginUndoStep();
    HoldUndoSteps(1);
    // A world block that cannot grow rolls the step back itself; any other failure is taken back here.
    bool ok = InsertShapes(in, runs, firstShape);
    bool worldRolledBack = false;
    ok = ok && MakeRecordList(true);
    // Tells the two kinds of failure apart: after a rollback by the world block itself, a second
    // WorldTakeStepBack must not follow.
    worldRolledBack = !ok && gOutOfMemoryFlag;
    uint8_t* place = ok ? FirstObjectGroup() : nullptr;
    if (ok && place && !names.empty()) {
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD_RECORDS, 0, int32_t(names.size()), place);
        ReplaceInRecordList(place, int32_t(names.size()), 0, names.data());
        ok = !gOutOfMemoryFlag;
        worldRolledBack = !ok;
    } else if (!place) {
        ok = false;
    }
    int32_t atOffset = 0;
    if (ok && !records.empty()) {
        uint8_t* at = ObjectTreeEnd();
        // Kept as an offset, because the world block may move when it grows.
        atOffset = int32_t(at - gWorldBlock);
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, int32_t(records.size()), at);
        ReplaceWorldBytes(at, int32_t(records.size()), 0, gWorldBlock + gWorldBlockCapacity, records.data());
        ok = !gOutOfMemoryFlag;
        worldRolledBack = !ok;
        // The new objects' own links, as prepared (nothing outside points at them yet).
        if (ok) std::memcpy(gWorldBlock + atOffset, records.data(), records.size());
    }
    if (ok) {
        // The top-level objects under the root, in the drawing's order.
        for (int32_t top : topLevel) {
            // Turns a list offset into a world address: with a root of 100 bytes, an object at 240
            // in the list lies 140 bytes after atOffset.
            uint8_t* h = gWorldBlock + atOffset + (top - rootLength);
            LinkObjectAtTopLevel(h);
            RecordUnlinkUndo();
        }
        RebuildObjectTables();
        // A second pass, because the filter and the reported numbers are handled only after all
        // top-level objects are linked and the tables rebuilt.
        for (int32_t top : topLevel) {
            uint8_t* h = gWorldBlock + atOffset + (top - rootLength);
            AddNewObjectToFilter(h);
            if (topNumbers) topNumbers->push_back(LoadI16(h, OBJ_NUMBER));
        }
    }
    HoldUndoSteps(0);
    // The shape index and object tables may still describe the attempted insertion, so both are
    // rebuilt after the bytes are back.
    if (!ok) {
        if (!worldRolledBack) WorldTakeStepBack(UNDO_STEP_CREATE);
        IndexShapeBlock();
        RebuildObjectTables();
        return -1;
    }
    RecordUndoStepHeader(UNDO_STEP_CREATE);
    gDirtyFlags |= CHUNKBIT_WORLD;
    return 0;
}
