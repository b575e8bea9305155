#include "editors/world/world_object_paste.h"

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_object_insert.h"
#include "editors/world/world_placement.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/whole_file.h"

bool (*gImportVrmlFileHook)(const std::string& path) = nullptr;

namespace {

constexpr const char* kWorldId = "WRLD";
constexpr const char* kShapeId = "SHAP";
constexpr const char* kDamaged = "The clipboard's objects are damaged and were not pasted.";
constexpr const char* kFileExtension = ".WRL";
constexpr const char* kFileTitle = "Import VRML File";
constexpr uint32_t kFileTypeBits = FILETYPE_VRML | FILETYPE_ALL;
constexpr const char* kNotAvailable = "\"Import VRML...\" is not available in this version of the world editor.";
constexpr int16_t kEndWord = -1;
constexpr int32_t kWordSize = 2;
// A name group {int16 kind, int16 38, int16 number, char[32], int16 -1}.
constexpr int32_t kNameGroupSize = 40, kNameGroupNumber = 4, kNameGroupText = 6, kNameGroupTextSize = 32;

// The clipboard's chunk of `id` as loaded (with its 256-byte header); empty when absent.
std::vector<uint8_t> ClipboardChunk(const char* id) {
    const int32_t size = ClipboardChunkSize(id);
    if (size <= 0) return {};
    std::vector<uint8_t> chunk(size_t(size) + kChunkHeaderSize);
    const int32_t got = ClipboardGetChunk(chunk.data(), int32_t(chunk.size()), id);
    if (got < kChunkHeaderSize) return {};
    chunk.resize(size_t(got));
    return chunk;
}

// The record table offset of a chunk: past the header, room for the end
// word before it and the table's own end word after it; -1 when not.
int32_t TableOffset(const std::vector<uint8_t>& chunk) {
    const int64_t size = int64_t(chunk.size());
    if (size < kChunkHeaderSize + 2 * kWordSize) return -1;
    const int32_t table = LoadI32(chunk.data(), CHUNK_TABLE_OFFSET);
    if (table < kChunkHeaderSize + kWordSize || int64_t(table) + kWordSize > size) return -1;
    if (LoadI16(chunk.data(), size_t(table - kWordSize)) != kEndWord) return -1;
    return table;
}

// The name groups of a table from `table` (its leading -1 skipped) to its end word.
bool NameGroups(const std::vector<uint8_t>& chunk, int32_t table, int16_t kind, std::vector<uint8_t>& groups) {
    size_t at = size_t(table);
    if (LoadI16(chunk.data(), at) != kEndWord) return false;
    at += kWordSize;
    for (;;) {
        if (at + kWordSize > chunk.size()) return false;
        if (LoadI16(chunk.data(), at) == kEndWord) return true;
        if (at + kNameGroupSize > chunk.size() || LoadI16(chunk.data(), at) != kind ||
            LoadI16(chunk.data(), at + kWordSize) != kNameGroupSize - kWordSize ||
            LoadI16(chunk.data(), at + kNameGroupSize - kWordSize) != kEndWord)
            return false;
        groups.insert(groups.end(), chunk.begin() + ptrdiff_t(at), chunk.begin() + ptrdiff_t(at + kNameGroupSize));
        at += kNameGroupSize;
    }
}

std::string GroupText(const uint8_t* group) {
    const char* text = reinterpret_cast<const char*>(group + kNameGroupText);
    return std::string(text, strnlen(text, kNameGroupTextSize - 1));
}

// The shape runs after shape -1 and their names; false when damaged.
bool ReadShapes(const std::vector<uint8_t>& chunk, T_OBJECTINSERT& in) {
    const int32_t table = TableOffset(chunk);
    if (table < 0) return false;
    const uint8_t* end = chunk.data() + table - kWordSize;
    const uint8_t* at = chunk.data() + kChunkHeaderSize;
    for (int32_t s = -1; at < end; ++s) {
        const int32_t length = ShapeStoredLength(at, end);
        if (length < kWordSize || length > end - at) return false;
        // Each shape is checked as opening a world checks it: the redraw
        // walks its facets and edges without further checks.
        if (s >= 0 && CheckShapeRun(at, length, nullptr) != 0) return false;
        if (s >= 0) in.shapeRuns.emplace_back(at, at + length);
        at += length;
        if (int32_t(in.shapeRuns.size()) > kMaxShapeNumber) return false;
    }
    std::vector<uint8_t> groups;
    if (!NameGroups(chunk, table, NAME_KIND_SHAPE, groups)) return false;
    in.shapeNames.assign(in.shapeRuns.size(), std::string());
    for (size_t g = 0; g < groups.size(); g += kNameGroupSize) {
        const int16_t number = LoadI16(groups.data(), g + kNameGroupNumber);
        if (number >= 0 && size_t(number) < in.shapeNames.size()) in.shapeNames[size_t(number)] = GroupText(&groups[g]);
    }
    return true;
}

// The object runs under a root header of our own whose first child is the
// chunk's first object; false when damaged.
bool ReadObjects(const std::vector<uint8_t>& chunk, std::vector<uint8_t>& list, T_OBJECTINSERT& in) {
    const int32_t table = TableOffset(chunk);
    if (table < 0 || table - kWordSize <= kChunkHeaderSize) return false;
    list.assign(OBJ_HEADER_SIZE, 0);
    StoreI16(list.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI32(list.data(), OBJ_CHILD, OBJ_HEADER_SIZE);
    list.insert(list.end(), chunk.begin() + kChunkHeaderSize, chunk.begin() + (table - kWordSize));
    if (!NameGroups(chunk, table, 0, in.objectNames)) return false;
    in.objects = list.data();
    in.bytes = int32_t(list.size());
    in.rootLength = OBJ_HEADER_SIZE;
    return true;
}

void Alert(const char* text) { AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK); }

}  // namespace

int32_t PasteClipboardObjects() {
    const std::vector<uint8_t> world = ClipboardChunk(kWorldId);
    if (world.empty()) return -1;
    const std::vector<uint8_t> shapes = ClipboardChunk(kShapeId);
    T_OBJECTINSERT in;
    std::vector<uint8_t> list;
    if ((!shapes.empty() && !ReadShapes(shapes, in)) || !ReadObjects(world, list, in)) {
        Alert(kDamaged);
        return -1;
    }
    DoWaitCursor(1);
    std::vector<int16_t> top;
    const int32_t r = InsertObjectList(in, &top);
    if (r == 0) SettleAtThePastePoint(top);
    DoWaitCursor(0);
    return r;
}

void SettleAtThePastePoint(const std::vector<int16_t>& top) {
    // Each new subtree settles from the paste point.
    const int32_t pasteX = LoadI16(gCurrentView, VIEWREC_CENTRE_X);
    const int32_t pasteY = LoadI16(gCurrentView, VIEWREC_CENTRE_Y) + LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / 2;
    for (int16_t number : top) {
        gPastePointX = pasteX;
        gPastePointY = pasteY;
        gPlacementMode = 1;
        if (uint8_t* h = GetObjectHeader(uint32_t(number))) SettleInsertedObject(h);
        gPlacementMode = 0;
    }
    if (!top.empty()) SetCurrentObject(top.front());
    RedrawWorldView();
}

void WorldCmd_ImportVrml() {
    if (!gImportVrmlFileHook) {
        Alert(kNotAvailable);
        return;
    }
    const char* path = SelectFile("", kFileExtension, kFileTitle, kFileTypeBits);
    if (!path || !*path) return;
    const std::string chosen = path;
    gImportVrmlFileHook(chosen);
}
