/*
 * Keeps a working copy of one shape in gShapeEditBuffer and carries it to and from the shape
 * chunk. CopyShapeToEditBuffer fills the buffer, adds empty forms of missing sections and points
 * the shape index at it; the primitives then cut and renumber bytes there; CommitShapeEditBuffer
 * tidies the buffer, writes it over the stored record and copies it afresh. gShapeEditUsed and
 * gShapeEditSections describe the buffer, so a change that moves sections needs
 * IndexCurrentShapeSections before the next lookup. Undo relies on bytes saved around each change.
 */
#include "editors/shape/shape_edit_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Length in bytes of the chunk's record of this shape, end mark included; 0 when the chunk holds
// none. The commit passes it as the old size to replace, and a negative value stops the commit.
int32_t gShapeStoredLength;
// Runs from -1 upwards, so the index tables are read at number + 1 and entry 0 belongs to -1.
int32_t gShapeEditNumber = -1;

namespace {

// gShapeEditUsed counts these two bytes, so the mark sits at used - 2.
constexpr int32_t kEndMarkSize = 2;
constexpr int32_t kHighestShapeAttr = ATTR_TEXTURES_USED;
// The step code that names a commit in the undo journal.
constexpr int32_t kUndoStepCommit = 8;
// A name table with no group: its two end words; and the header word that points at the table.
constexpr int32_t kEmptyNameTableSize = 4;
constexpr int32_t kShapeNameTableFieldSize = 4;

// Empty forms of the sections the copy adds when a shape lacks them.
constexpr uint8_t kEmptyPoints[] = {0, 0, 8, 0, 0, 0, 1, 0};
// The length word of each form must match its array's size: AddMissingSections inserts the bytes
// as they stand, and the section walks step by that word.
constexpr uint8_t kEmptyEdges[] = {1, 0, 6, 0, 0, 0};
constexpr uint8_t kEmptyFacets[] = {2, 0, 6, 0, 0, 0};
constexpr uint8_t kEmptyColours[] = {3, 0, 4, 0};
constexpr uint8_t kEmptyText[] = {5, 0, 5, 0, 0};
constexpr uint8_t kEmptyProgram[] = {7, 0, 5, 0, 0};
constexpr uint8_t kEmptyTextures[] = {9, 0, 6, 0, 0, 0};
constexpr uint8_t kEmptyTextureList[] = {10, 0, 8, 0, 1, 0, 0, 0};

uint8_t* Buffer() { return gShapeEditBuffer; }
uint8_t* BufferEnd() { return gShapeEditBuffer + kShapeEditBufferSize; }
// Null when the shape lacks the section. The pointer goes stale as soon as bytes before the
// section are inserted or cut.
uint8_t* Section(int32_t type) { return gShapeEditSections[type]; }
// The length includes the section's own head, so s + SectionLength(s) is where the next section
// starts.
int32_t SectionLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }

bool UndoOff() { return (gUndoFlags & UNDOFLAG_OFF) != 0; }

void Refuse(int32_t message) {
    if (!gShapeScriptMode) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// Replaces oldLen bytes at `at` by newLen bytes (src, or zeros when null)
// inside the used part; false when the buffer has no room (nothing changed).
bool ReplaceInBuffer(uint8_t* at, int32_t newLen, int32_t oldLen, const uint8_t* src) {
    // Everything from `at` to the end of the used part, end mark included, is the span that has to
    // be handed over for moving.
    const int32_t fromAt = gShapeEditUsed - int32_t(at - Buffer());
    if (ReplaceBlockBytes(at, newLen, oldLen, BufferEnd(), src, fromAt) < 0) return false;
    // Only the grown part is cleared: growing 4 bytes to 10 without a source zeroes bytes 4 to 9.
    if (!src && newLen > oldLen) std::memset(at + oldLen, 0, size_t(newLen - oldLen));
    gShapeEditUsed += newLen - oldLen;
    return true;
}

// Cuts `count` bytes at `at` out of a section and shortens the section's length word.
void CutFromSection(uint8_t* section, uint8_t* at, int32_t count) {
    // The head lies before `at`, so the cut leaves it in place. Later sections move down and the
    // index is not rebuilt here: callers that go on to look up sections must do that themselves.
    StoreU16(section, T_SHAPESECTION::kLength, uint16_t(SectionLength(section) - count));
    ReplaceInBuffer(at, 0, count, nullptr);
}

void RemoveSection(int32_t type) {
    if (uint8_t* s = Section(type)) {
        ReplaceInBuffer(s, 0, SectionLength(s), nullptr);
        IndexCurrentShapeSections();
    }
}

void AppendBeforeEnd(const uint8_t* bytes, int32_t length) {
    // Inserting in front of the end mark keeps the mark last: with 100 bytes used, the new section
    // starts at offset 98.
    ReplaceInBuffer(Buffer() + gShapeEditUsed - kEndMarkSize, length, 0, bytes);
}

// ---- the facets section ----------------------------------------------------------------------------
int32_t FacetCount() { return Section(SHAPE_SECTION_FACETS) ? LoadU16(Section(SHAPE_SECTION_FACETS), kSectionCount) : 0; }
int32_t EdgeCount() { return Section(SHAPE_SECTION_EDGES) ? LoadU16(Section(SHAPE_SECTION_EDGES), kSectionCount) : 0; }

// Calls fn(record) for every facet record that lies whole inside its section;
// fn returns how far the walk moves on (the record's size, or 0 to look at
// the same place again after it removed the record). Removals change only
// bytes at and after the record, so the walk keeps its place.
template <typename Fn>
void ForEachFacet(Fn fn) {
    uint8_t* f = Section(SHAPE_SECTION_FACETS) ? Section(SHAPE_SECTION_FACETS) + kSectionRecords : nullptr;
    // Section and count are read again on each turn, because fn may remove facets and so move or
    // shorten the section.
    for (int32_t i = 0; f && Section(SHAPE_SECTION_FACETS) && i < FacetCount();) {
        uint8_t* s = Section(SHAPE_SECTION_FACETS);
        uint8_t* end = s + SectionLength(s);
        // The first test makes sure that the vertex count byte lies inside the section before the
        // second one uses it to work out the record's size.
        if (f + T_SHAPEFACET::kEdgeRefs > end || f + T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]) > end) return;
        // After a removal i stays as it is too: the count has dropped by one and the next record
        // has slid into this place.
        const int32_t step = fn(f);
        if (step != 0) {
            f += step;
            ++i;
        }
    }
}

bool IsMeshHead(const uint8_t* f) {
    // The edge words of such a record hold the two dimensions of the mesh, not edge numbers, so
    // code that marks or renumbers edges has to pass it by.
    return (f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) && f[T_SHAPEFACET::kVertexCount] == 4;
}

// ---- the copy --------------------------------------------------------------------------------------
// Alerts for stored sections past the point and edge limits; true when one was past.
bool StoredLimitsExceeded(const uint8_t* shape, int32_t length) {
    // The walk goes on after the first excess, so a shape past both limits raises both alerts.
    bool exceeded = false;
    for (const uint8_t* s = shape; s + T_SHAPESECTION::kHeadSize <= shape + length - kEndMarkSize;
         s += SectionLength(s)) {
        const int16_t type = LoadI16(s, T_SHAPESECTION::kType);
        if (type == SHAPE_SECTION_POINTS && LoadU16(s, kPointsCount) > kMaxShapePoints) {
            Refuse(MSG_SHAPE_TOO_MANY_POINTS);
            exceeded = true;
        } else if (type == SHAPE_SECTION_EDGES && LoadU16(s, kSectionCount) > kMaxShapeEdges) {
            Refuse(MSG_SHAPE_TOO_MANY_EDGES);
            exceeded = true;
        }
    }
    return exceeded;
}

void FillFromStored(const uint8_t* stored, int32_t length) {
    gShapeEditUsed = 0;
    // When a test fails the used length stays 0, and the buffer becomes a shape made of nothing
    // but the end mark.
    if (stored && length > kEndMarkSize && !StoredLimitsExceeded(stored, length)) {
        if (length > kMaxEditableShapeLength) {
            Refuse(MSG_SHAPE_TOO_LONG);
        } else {
            // The stored mark is left out and written anew below: a stored length of 102 copies
            // 100 bytes and ends with 102 used.
            gShapeEditUsed = length - kEndMarkSize;
            std::memcpy(Buffer(), stored, size_t(gShapeEditUsed));
        }
    }
    StoreI16(Buffer(), size_t(gShapeEditUsed), kShapeEndMark);
    gShapeEditUsed += kEndMarkSize;
    IndexCurrentShapeSections();
    // Cells are numbered from 1 and PointCells bounds them, so a count of 0 would leave dynamic
    // points without a reachable cell.
    if (uint8_t* points = Section(SHAPE_SECTION_POINTS); points && LoadU16(points, kPointsCells) == 0)
        StoreU16(points, kPointsCells, 1);
}

void AddMissingSections() {
    // Indexing after each append lets the next test see the new section and gives the next
    // insertion a correct picture of the buffer.
    auto add = [](int32_t type, const uint8_t* bytes, int32_t length) {
        if (!Section(type)) {
            AppendBeforeEnd(bytes, length);
            IndexCurrentShapeSections();
        }
    };
    add(SHAPE_SECTION_EDGES, kEmptyEdges, sizeof kEmptyEdges);
    add(SHAPE_SECTION_FACETS, kEmptyFacets, sizeof kEmptyFacets);
    add(SHAPE_SECTION_COLOURS, kEmptyColours, sizeof kEmptyColours);
    if (!Section(SHAPE_SECTION_SIZE)) {
        uint8_t size[kSizeSectionLength] = {};
        StoreI16(size, T_SHAPESECTION::kType, SHAPE_SECTION_SIZE);
        StoreU16(size, T_SHAPESECTION::kLength, kSizeSectionLength);
        // A shape without a size section takes the three 32-bit sizes of the object that shows it.
        std::memcpy(size + T_SHAPESECTION::kData, gSelectedObject + OBJ_SIZE, 12);
        add(SHAPE_SECTION_SIZE, size, sizeof size);
    }
    if (!Section(SHAPE_SECTION_POINTS)) {
        // The points section goes to the very front, unlike the others, so every section already
        // present moves and must be indexed again.
        ReplaceInBuffer(Buffer(), sizeof kEmptyPoints, 0, kEmptyPoints);
        IndexCurrentShapeSections();
    }
    add(SHAPE_SECTION_TEXT, kEmptyText, sizeof kEmptyText);
    add(SHAPE_SECTION_PROGRAM, kEmptyProgram, sizeof kEmptyProgram);
    add(SHAPE_SECTION_TEXTURES, kEmptyTextures, sizeof kEmptyTextures);
    add(SHAPE_SECTION_TEXTURELIST, kEmptyTextureList, sizeof kEmptyTextureList);
}

uint8_t* NameRecordOf(int32_t n) {
    if (n < 0 || !gShapeNameTable || !gShapeBlock) return nullptr;
    return NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(n), NAME_KIND_SHAPE);
}

void TakeName(int32_t n) {
    // Clearing the whole field first keeps the tail of a longer earlier name from showing behind a
    // shorter one.
    std::memset(gShapeEditName, 0, T_SHAPENAME::kNameSize);
    if (const uint8_t* rec = NameRecordOf(n))
        for (int32_t i = 0; i < kShapeNameChars && rec[T_SHAPENAME::kName + i]; ++i)
            gShapeEditName[i] = char(rec[T_SHAPENAME::kName + i]);
}

// The object's animation attribute shows every cell of the shape.
void ShowAllCells(uint8_t* object) {
    // The walk starts at the object itself and steps over its head by the length word, just as it
    // does for the attributes behind it. A negative type ends it, and the guard bounds it should
    // the list never end.
    const uint8_t* run = object;
    for (int32_t guard = 0; guard < kAttrTypeCount * 4 && LoadI16(run, ATTRHEAD_TYPE) >= 0; ++guard) {
        const int32_t len = LoadU16(run, ATTRHEAD_LENGTH);
        if (len < 4) return;
        if (LoadI16(run, ATTRHEAD_TYPE) == ATTR_ANIMATIONS) {
            uint8_t* a = const_cast<uint8_t*>(run);
            // Takes no more channels than the record's length has room for.
            const int32_t channels = std::min<int32_t>(kShapeAnimChannels, (len - ATTRREC_ENTRIES) / kAnimEntrySize);
            const int32_t cells = ShapeCellCount();
            for (int32_t c = 0; c < channels; ++c) {
                uint8_t* ch = a + ATTRREC_ENTRIES + c * kAnimEntrySize;
                ch[ANIM_FIRST_CELL] = 1;
                // The last cell is kept in one byte, so a shape of 300 cells is shown up to cell
                // 255.
                ch[ANIM_LAST_CELL] = uint8_t(cells > 255 ? 255 : cells);
            }
            return;
        }
        run += len;
    }
}

// ---- the commit's tidy -------------------------------------------------------------------------------
// Edges no facet (other than a mesh head) refers to go, the highest first, so
// that the numbers below stay as the one walk over the facets found them.
void DropUnusedEdges() {
    std::vector<uint8_t> used(size_t(EdgeCount()), 0);
    ForEachFacet([&](uint8_t* f) {
        const int32_t n = f[T_SHAPEFACET::kVertexCount];
        if (!IsMeshHead(f))
            for (int32_t k = 0; k < n; ++k) {
                const size_t e = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * k)) & kEdgeRefIndex;
                // The mask strips the bits of the reference that are not part of the edge number;
                // a number past the edge count is ignored.
                if (e < used.size()) used[e] = 1;
            }
        return T_SHAPEFACET::Size(n);
    });
    // With edges 1 and 3 unused, 3 goes first and 1 keeps its number. The other way round, edge 3
    // would have become 2 before its turn. No facet is lost here, since none refers to these
    // edges.
    for (int32_t e = int32_t(used.size()) - 1; e >= 0; --e)
        if (!used[size_t(e)]) DeleteShapeEdge(e);
}

int32_t HighestFacetNumber() {
    // Returns 0 when there are no facets.
    int32_t m = 0;
    ForEachFacet([&](uint8_t* f) {
        m = std::max<int32_t>(m, LoadU16(f, T_SHAPEFACET::kNumber));
        return T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
    });
    return m;
}

void TrimColours() {
    if (FacetCount() == 0) {
        RemoveSection(SHAPE_SECTION_FACETS);
        RemoveSection(SHAPE_SECTION_COLOURS);
        RemoveSection(SHAPE_SECTION_ANIMCOLOURS);
        return;
    }
    // The colours are cut by the highest number in use, not by the facet count, so gaps in the
    // numbering keep their bytes. With highest number 5 and 9 bytes of data, the last 4 go.
    const int32_t m = HighestFacetNumber();
    if (uint8_t* c = Section(SHAPE_SECTION_COLOURS); c && SectionLength(c) - T_SHAPESECTION::kData > m) {
        CutFromSection(c, c + T_SHAPESECTION::kData + m, SectionLength(c) - T_SHAPESECTION::kData - m);
        IndexCurrentShapeSections();
    }
    // Looked up only now, because cutting the colours may have moved this section.
    uint8_t* a = Section(SHAPE_SECTION_ANIMCOLOURS);
    if (!a || LoadU16(a, T_SHAPEANIMCOLOURS::kColours) <= m) return;
    const int32_t n = LoadU16(a, T_SHAPEANIMCOLOURS::kColours);
    const int32_t steps = LoadU16(a, T_SHAPEANIMCOLOURS::kSteps);
    // Rows from the last to the first, so that the rows before stay in place.
    for (int32_t row = steps - 1; row >= 0; --row) {
        // Each row loses its entries from m on: with 3 rows of 8 and m = 5, three bytes go at
        // table offsets 21, 13 and then 5. The offsets use the old row length n, so the count word
        // is changed only after the loop.
        uint8_t* at = a + T_SHAPEANIMCOLOURS::kTable + row * n + m;
        if (at + (n - m) > a + SectionLength(a)) continue;
        CutFromSection(a, at, n - m);
    }
    StoreU16(a, T_SHAPEANIMCOLOURS::kColours, uint16_t(m));
    IndexCurrentShapeSections();
}

bool FacetNumberExists(int32_t number) {
    bool found = false;
    ForEachFacet([&](uint8_t* f) {
        found = found || LoadU16(f, T_SHAPEFACET::kNumber) == number;
        return T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
    });
    return found;
}

void DropStaleTextures() {
    uint8_t* t = Section(SHAPE_SECTION_TEXTURES);
    if (!t) return;
    // i moves on only past an entry that stays; after a cut the next entry stands at the same
    // index.
    for (int32_t i = 0; i < LoadU16(t, kSectionCount);) {
        uint8_t* e = t + kSectionRecords + i * T_SHAPETEXTURE::kSize;
        if (e + T_SHAPETEXTURE::kSize > t + SectionLength(t)) break;
        if (FacetNumberExists(LoadU16(e, T_SHAPETEXTURE::kFacet))) {
            ++i;
            continue;
        }
        StoreU16(t, kSectionCount, uint16_t(LoadU16(t, kSectionCount) - 1));
        CutFromSection(t, e, T_SHAPETEXTURE::kSize);
        IndexCurrentShapeSections();
        t = Section(SHAPE_SECTION_TEXTURES);
    }
    const int32_t entries = LoadU16(t, kSectionCount);
    // The list is reached through the texture entries, so it goes together with the last of them.
    if (entries == 0) {
        RemoveSection(SHAPE_SECTION_TEXTURES);
        RemoveSection(SHAPE_SECTION_TEXTURELIST);
        return;
    }
    uint8_t* list = Section(SHAPE_SECTION_TEXTURELIST);
    if (!list) return;
    // Captures t by reference, so it follows the pointer when the loop below refreshes it after a
    // cut.
    auto entry = [&](int32_t k) { return t + kSectionRecords + k * T_SHAPETEXTURE::kSize; };
    // Starts at 1: list item 0 stays even when no entry uses it.
    for (int32_t i = 1; i < LoadU16(list, kSectionCount);) {
        bool used = false;
        for (int32_t k = 0; k < entries && !used; ++k) used = LoadU16(entry(k), T_SHAPETEXTURE::kListIndex) == i;
        if (used) {
            ++i;
            continue;
        }
        for (int32_t k = 0; k < entries; ++k) {
            uint8_t* e = entry(k);
            const uint16_t index = LoadU16(e, T_SHAPETEXTURE::kListIndex);
            // Indexes above the dropped item close the gap: when item 2 goes, 3 becomes 2 and 4
            // becomes 3. No entry holds i itself, as the search above has just shown.
            if (index > i) {
                StoreU16(e, T_SHAPETEXTURE::kListIndex, uint16_t(index - 1));
                StoreU16(e, T_SHAPETEXTURE::kSecondSet, uint16_t(index - 1));
            }
        }
        uint8_t* at = list + kSectionRecords + 2 * i;
        if (at + 2 > list + SectionLength(list)) break;
        StoreU16(list, kSectionCount, uint16_t(LoadU16(list, kSectionCount) - 1));
        CutFromSection(list, at, 2);
        IndexCurrentShapeSections();
        t = Section(SHAPE_SECTION_TEXTURES);
        list = Section(SHAPE_SECTION_TEXTURELIST);
    }
}

bool OnlySection(const uint8_t* s) {
    // True when the section starts the buffer and the end mark follows it directly, so that
    // removing it would leave nothing but the mark.
    return s == Buffer() && LoadI16(s + SectionLength(s), 0) == kShapeEndMark;
}

void Tidy() {
    // The order matters. Unused edges go first, so the edge count tested below is final. The
    // points come last, because OnlySection must see what the other removals left: an otherwise
    // empty shape keeps its points section. A section of two or more cells also stays, even
    // without points, since it holds the cell count.
    DropUnusedEdges();
    TrimColours();
    if (uint8_t* e = Section(SHAPE_SECTION_EDGES); e && LoadU16(e, kSectionCount) == 0) RemoveSection(SHAPE_SECTION_EDGES);
    if (uint8_t* t = Section(SHAPE_SECTION_TEXT); t && t[T_SHAPESECTION::kData] == 0) RemoveSection(SHAPE_SECTION_TEXT);
    if (uint8_t* p = Section(SHAPE_SECTION_PROGRAM); p && p[T_SHAPESECTION::kData] == 0) RemoveSection(SHAPE_SECTION_PROGRAM);
    DropStaleTextures();
    if (uint8_t* p = Section(SHAPE_SECTION_POINTS);
        p && LoadU16(p, kPointsCount) == 0 && LoadU16(p, kPointsCells) < 2 && !OnlySection(p))
        RemoveSection(SHAPE_SECTION_POINTS);
}

// ---- the commit's steps --------------------------------------------------------------------------------
void JournalBeforeCommit() {
    BeginUndoStep();
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeEditUsed));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 4, 4, reinterpret_cast<uint8_t*>(&gShapeStoredLength));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 12, 12, gSelectedObject + OBJ_SIZE);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 2, 2, gSelectedObject + OBJ_SHAPE);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, T_SHAPENAME::kNameSize, T_SHAPENAME::kNameSize,
                  reinterpret_cast<uint8_t*>(gShapeEditName));
    // The first half of a pair: the whole buffer is recorded as taken away, and the commit records
    // the tidied one as put in. This has to run before Tidy changes any byte.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, gShapeEditUsed, 0, Buffer());
}

// Where the stored shape lies in the chunk now: its index entry, or the list
// end for a shape the chunk does not hold yet.
uint8_t* StoredPlace(int32_t n) {
    if (n >= -1 && n <= kMaxShapeNumber && gShapeRecordTable[n + 1]) return gShapeRecordTable[n + 1];
    // A shape with a stored length but no index entry gets null, so the commit stops instead of
    // appending a second copy.
    return gShapeStoredLength == 0 ? ShapeListEnd() : nullptr;
}

void WriteName(int32_t n) { WriteShapeSlotName(n, gShapeEditName); }

// The chunk's name table, made empty at the chunk's end when it has none,
// with the four bytes and the header word that points at them recorded, so
// that an undo takes the table away again. -1 when it cannot be made.
int32_t EnsureRecordedNameTable() {
    if (!gShapeBlock) return -1;
    if (LoadI32(gShapeBlock, kShapeNameTableField) != 0) return EnsureShapeNameTable();
    // Both saves must come before EnsureShapeNameTable, which changes the header word whose old
    // value is recorded here.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, 0, kEmptyNameTableSize, gShapeBlock + gShapeBlockUsed);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, kShapeNameTableFieldSize, kShapeNameTableFieldSize,
                  gShapeBlock + kShapeNameTableField);
    return EnsureShapeNameTable();
}

}  // namespace

void WriteShapeSlotName(int32_t n, const char* name) {
    char copy[T_SHAPENAME::kNameSize];  // the name may lie in the chunk, which can move
    StoreNameField(reinterpret_cast<uint8_t*>(copy), name);
    // Shape -1 has no name record, so nothing is written for it.
    if (n < 0 || EnsureRecordedNameTable() != 0) return;
    uint8_t* rec = NameRecordOf(n);
    if (!rec) {
        uint8_t group[kNewNameGroupSize];
        // The new group starts with an empty name; the copy at the end of the function then fills
        // it, just as it does for a record that was there before.
        MakeNameGroup(group, NAME_KIND_SHAPE, uint16_t(n), "");
        uint8_t* groups = NameTableGroups(gShapeNameTable, gShapeBlock + gShapeBlockUsed);
        if (!groups) return;
        // Recorded as 0 old bytes and one group of new ones, so that an undo cuts the group out
        // again.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, 0, kNewNameGroupSize, groups);
        if (InsertShapeNameGroup(group, kNewNameGroupSize) != 0) return;
        // The insertion shifts the chunk's contents, so the index is rebuilt and the record looked
        // up afresh.
        IndexShapeBlock();
        rec = NameRecordOf(n);
        if (!rec) return;
    } else {
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, T_SHAPENAME::kSize, T_SHAPENAME::kSize, rec);
    }
    std::memcpy(rec + T_SHAPENAME::kName, copy, sizeof copy);
}

// Refuses a span that reaches outside the used part, and negative lengths. Only the bytes and
// gShapeEditUsed change: the caller must correct the section's length word and index the sections
// again.
bool ReplaceShapeBufferBytes(uint8_t* at, int32_t newLen, int32_t oldLen, const uint8_t* src) {
    if (!gShapeEditBuffer || at < Buffer() || at + oldLen > Buffer() + gShapeEditUsed || newLen < 0 || oldLen < 0)
        return false;
    return ReplaceInBuffer(at, newLen, oldLen, src);
}

int32_t ShapeHighestFacetNumber() { return HighestFacetNumber(); }

// This and JournalShapeBufferAfter bracket a change that may alter the buffer's length. Each reads
// gShapeEditUsed at the moment of the call, so one must run before the first changed byte and the
// other after the last.
void JournalShapeBufferBefore() { SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, gShapeEditUsed, 0, Buffer()); }
void JournalShapeBufferAfter() { SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 0, gShapeEditUsed, Buffer()); }

void JournalShownCells() {
    if (gShapeEditObject)
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kShapeAnimAttrLength, kShapeAnimAttrLength,
                      gShapeEditObject + SEOBJ_ANIMATION);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, sizeof gShapeCurrentCell, sizeof gShapeCurrentCell,
                  reinterpret_cast<uint8_t*>(&gShapeCurrentCell));
}

// ---- the index entries of the shape under edit --------------------------------------------------------
void IndexCurrentShapeSections() {
    // Cleared before the checks, so a section the shape lacks, or an early return, leaves null and
    // not a stale pointer.
    std::memset(gShapeEditSections, 0, sizeof gShapeEditSections);
    if (gEditorKind != EDITOR_SHAPE || !gShapeEditBuffer || !gShapeEditObject) return;
    const int32_t n = LoadI16(gShapeEditObject, OBJ_SHAPE);
    if (n < -1 || n > kMaxShapeNumber) return;
    // From here on readers of the index get the edited bytes instead of the chunk's, until
    // IndexShapeBlock runs again.
    gShapeRecordTable[n + 1] = gShapeEditBuffer;
    gShapeEdgeSections[n + 1] = gShapeFacetSections[n + 1] = gShapeNormalSections[n + 1] = nullptr;
    const uint8_t* end = gShapeEditBuffer + gShapeEditUsed;
    for (uint8_t* s = gShapeEditBuffer; s + T_SHAPESECTION::kHeadSize <= end; s += SectionLength(s)) {
        const int16_t type = LoadI16(s, T_SHAPESECTION::kType);
        // A length shorter than the head would stall the walk or step into the section itself, and
        // one past the end would reach outside the used bytes; both end the walk like the end
        // mark.
        if (type == kShapeEndMark || SectionLength(s) < T_SHAPESECTION::kHeadSize || s + SectionLength(s) > end) break;
        if (type < 0 || type > SHAPE_SECTION_NORMALS || type == 4) continue;
        // For edges and facets the index holds the address of the count word, not of the section's
        // start.
        if (type == SHAPE_SECTION_EDGES) gShapeEdgeSections[n + 1] = s + kSectionCount;
        if (type == SHAPE_SECTION_FACETS) gShapeFacetSections[n + 1] = s + kSectionCount;
        if (type == SHAPE_SECTION_NORMALS && !gShapeNormalSections[n + 1]) gShapeNormalSections[n + 1] = s;
        gShapeEditSections[type] = s;
    }
    // The object under edit draws its colours and textures from the sections.
    const int32_t number = LoadI16(gShapeEditObject, OBJ_NUMBER);
    // Only when the object's number leads back to this very object, and its attribute table
    // already reaches the highest cell written here, are the cells replaced.
    if (number >= 0 && number < kMaxObjects && GetObjectHeader(uint32_t(number)) == gShapeEditObject &&
        gObjectAttrTop[number] >= kHighestShapeAttr) {
        uint8_t** cells = gObjectAttrTable[number];
        cells[ATTR_CURRENT_COLOURS] = gShapeEditSections[SHAPE_SECTION_COLOURS];
        cells[ATTR_ANIMATED_COLOURS] = gShapeEditSections[SHAPE_SECTION_ANIMCOLOURS];
        cells[ATTR_LIT_COLOURS] = nullptr;
        cells[ATTR_TEXTURE] = gShapeEditSections[SHAPE_SECTION_TEXTURES];
        cells[ATTR_TEXTURES_USED] = gShapeEditSections[SHAPE_SECTION_TEXTURELIST];
        gObjectAttrTop[number] = kHighestShapeAttr;
    }
    // Eight numbers come before the stored points, so 20 stored points fill kinds 0 to 27. A point
    // without data gets kind 0.
    const int32_t points = std::min<int32_t>(ShapeStoredPointCount() + 8, kShapePointSlots);
    for (int32_t p = 0; p < points; ++p) {
        int16_t kind = 0;
        gShapePointKinds[p] = GetShapePointData(p, 1, &kind) ? kind : 0;
    }
    MarkObjectsUsingShape(n);
}

// ---- the copy and the commit ----------------------------------------------------------------------------
void CopyShapeToEditBuffer(int32_t recordUndo) {
    // The index may still point at the edit buffer. Rebuilding it from the chunk makes `stored`
    // below the chunk's record, not the buffer that is about to be overwritten.
    IndexShapeBlock();
    if (!gShapeEditBuffer || !gSelectedObject) return;
    if (recordUndo) {
        // The old contents are recorded as removed here and the new ones as inserted below;
        // together the two records let an undo swap whole buffers of different lengths.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, gShapeEditUsed, 0, Buffer());
        // The new shape's cells are shown.
        if (gSelectedObject == gShapeEditObject) JournalShownCells();
    }
    int32_t n = LoadI16(gSelectedObject, OBJ_SHAPE);
    // An object that names a shape the index does not hold is switched to shape -1.
    if (n < -1 || n > kMaxShapeNumber || !gShapeRecordTable[n + 1]) {
        n = -1;
        StoreI16(gSelectedObject, OBJ_SHAPE, -1);
    }
    gShapeEditNumber = n;
    const uint8_t* stored = gShapeRecordTable[n + 1];
    const int32_t length = stored ? ShapeStoredLength(stored, gShapeBlock + gShapeBlockUsed) : 0;
    // A shape the index holds has a sound length; a damaged one is never written over.
    gShapeStoredLength = length;
    // Without a sound stored record the buffer starts empty, and AddMissingSections then builds
    // every section it knows.
    FillFromStored(length > 0 ? stored : nullptr, length);
    AddMissingSections();
    IndexCurrentShapeSections();
    if (recordUndo) {
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 0, gShapeEditUsed, Buffer());
        // The object's size and the name are saved at this point because the lines after this
        // block overwrite them.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, 12, 12, gSelectedObject + OBJ_SIZE);
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, T_SHAPENAME::kNameSize, T_SHAPENAME::kNameSize,
                      reinterpret_cast<uint8_t*>(gShapeEditName));
    }
    // An object that has a child keeps its own size; without one it takes the shape's.
    if (LoadI32(gSelectedObject, OBJ_CHILD) == 0)
        if (const uint8_t* size = Section(SHAPE_SECTION_SIZE))
            std::memcpy(gSelectedObject + OBJ_SIZE, size + T_SHAPESECTION::kData, 12);
    TakeName(n);
    gShapeEditModified = 0;
    ShowAllCells(gSelectedObject);
}

void CommitShapeEditBuffer() {
    if (!gShapeEditBuffer || !gSelectedObject || gShapeStoredLength < 0) return;
    const int32_t n = gShapeEditNumber;
    // Comes before the first change, including the clearing of the name just below, so that the
    // old values are the ones recorded.
    JournalBeforeCommit();
    // An edited free slot loses its "__EMPTY" name (the journal holds it);
    // naming it comes with the rename dialogue, until then it is stored
    // without a name.
    if (std::strcmp(gShapeEditName, gEmptySlotName) == 0 &&
        (gShapeEditUsed < kNewShapeTemplateSize || std::memcmp(Buffer(), gNewShapeTemplate, kNewShapeTemplateSize) != 0))
        std::memset(gShapeEditName, 0, T_SHAPENAME::kNameSize);
    Tidy();
    // The second half of the pair begun in JournalBeforeCommit, taken after Tidy because its
    // length is the tidied one.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 0, gShapeEditUsed, Buffer());
    IndexShapeBlock();
    IndexCurrentShapeSections();
    // The object's present size goes into the shape, the reverse of what the copy does.
    if (uint8_t* size = Section(SHAPE_SECTION_SIZE))
        std::memcpy(size + T_SHAPESECTION::kData, gSelectedObject + OBJ_SIZE, 12);
    // The chunk's copy of the shape (the index points at the chunk again).
    IndexShapeBlock();
    uint8_t* place = StoredPlace(n);
    // Nothing has been written to the chunk yet; the index is turned back to the buffer so that
    // editing can go on.
    if (!place) {
        IndexCurrentShapeSections();
        return;
    }
    // Saved before the resize with both lengths, while `place` still holds the old record.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPES, gShapeStoredLength, gShapeEditUsed, place);
    ResizeShapeBlock(place, gShapeEditUsed, gShapeStoredLength, gShapeBlock + gShapeBlockCapacity, Buffer());
    // gShapeStoredLength keeps its old value here, so a later commit still replaces the right
    // number of bytes.
    if (gOutOfMemoryFlag) {
        IndexShapeBlock();
        IndexCurrentShapeSections();
        return;
    }
    gShapeStoredLength = gShapeEditUsed;
    // The resize shifts what lies behind the shape, so the index is rebuilt before WriteName looks
    // for the name table.
    IndexShapeBlock();
    WriteName(n);
    // Must be tested before the copy below, which sets gShapeEditModified to 0.
    if (gShapeEditModified) gDirtyFlags |= CHUNKBIT_SHAPES;
    IndexShapeBlock();
    // Brings back the empty sections Tidy removed, so editing continues on a complete buffer, and
    // records that swap in the same undo step.
    CopyShapeToEditBuffer(1);
    RecordUndoStepHeader(kUndoStepCommit);
    // A free slot left as it was stays free (moving on to the next shape
    // comes with the shape slot commands).
    if (std::strcmp(gShapeEditName, gEmptySlotName) == 0) gShapeEditModified = 0;
}

// ---- removal primitives ------------------------------------------------------------------------------------
void DeleteShapeFacet(uint8_t* facet) {
    uint8_t* s = Section(SHAPE_SECTION_FACETS);
    if (!s || !facet) return;
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, kSectionRecords, kSectionRecords, s);
    // A mesh group that holds the facet shrinks to one row of a x b - 1.
    uint8_t* head = nullptr;
    int32_t left = 0;
    // Walks from the first facet to find whether this one belongs to a mesh. A 3 x 4 head sets
    // left to 12 and each following facet takes one off, so left is above 0 at the target only
    // when it is one of those 12.
    for (uint8_t* f = s + kSectionRecords; f < facet; f += T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount])) {
        if (IsMeshHead(f)) {
            head = f;
            left = LoadU16(f, T_SHAPEFACET::kEdgeRefs) * LoadU16(f, T_SHAPEFACET::kEdgeRefs + 2);
        } else if (left > 0) {
            --left;
            if (left == 0) head = nullptr;
        }
    }
    // A grid with a hole can no longer be described by two dimensions, so 3 x 4 becomes 11 x 1.
    // Deleting the head itself changes no dimensions.
    if (head && left > 0 && !IsMeshHead(facet)) {
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, 4, 4, head + T_SHAPEFACET::kEdgeRefs);
        const int32_t ab = LoadU16(head, T_SHAPEFACET::kEdgeRefs) * LoadU16(head, T_SHAPEFACET::kEdgeRefs + 2);
        StoreU16(head, T_SHAPEFACET::kEdgeRefs, uint16_t(ab - 1));
        StoreU16(head, T_SHAPEFACET::kEdgeRefs + 2, 1);
    }
    const int32_t size = T_SHAPEFACET::Size(facet[T_SHAPEFACET::kVertexCount]);
    // Recorded as `size` old bytes and no new ones, before the cut, so that an undo can put the
    // record back.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, size, 0, facet);
    StoreU16(s, kSectionCount, uint16_t(LoadU16(s, kSectionCount) - 1));
    CutFromSection(s, facet, size);
    IndexCurrentShapeSections();
}

// One walk does both jobs: facets that use edge e are deleted, and in the others references above
// e drop by one. Afterwards the edge record itself is cut.
void DeleteShapeEdge(int32_t e) {
    const bool wasOff = UndoOff();
    ForEachFacet([&](uint8_t* f) -> int32_t {
        const int32_t n = f[T_SHAPEFACET::kVertexCount];
        // The words of a mesh head are dimensions; renumbering them would change the mesh's size.
        if (IsMeshHead(f)) return T_SHAPEFACET::Size(n);
        for (int32_t k = 0; k < n; ++k)
            if ((LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * k)) & kEdgeRefIndex) == e) {
                // The nested deletion keeps no records of its own. Recording is switched on again
                // only if it was on at the start, so a caller that had it off finds it off.
                DisableUndoRecording(1);
                DeleteShapeFacet(f);
                if (!wasOff) DisableUndoRecording(0);
                return 0;
            }
        for (int32_t k = 0; k < n; ++k) {
            const size_t at = size_t(T_SHAPEFACET::kEdgeRefs + 2 * k);
            const uint16_t ref = LoadU16(f, at);
            // Subtracting from the whole word leaves the bits outside the edge number alone: the
            // number is above e, hence at least 1 for a valid edge, and nothing is borrowed.
            if ((ref & kEdgeRefIndex) > e) StoreU16(f, at, uint16_t(ref - 1));
        }
        return T_SHAPEFACET::Size(n);
    });
    // Fetched after the walk, because deleting facets may have moved the edges section.
    uint8_t* s = Section(SHAPE_SECTION_EDGES);
    if (!s || e < 0 || e >= LoadU16(s, kSectionCount)) return;
    StoreU16(s, kSectionCount, uint16_t(LoadU16(s, kSectionCount) - 1));
    CutFromSection(s, s + kSectionRecords + T_SHAPEEDGE::kSize * e, T_SHAPEEDGE::kSize);
    IndexCurrentShapeSections();
}

// ---- point primitives ----------------------------------------------------------------------------------
namespace {

// The selection is a linked list through gPointSelectionLinks: a selected point's link holds the
// next point's number, or -2 at the end of the list, while -1 marks a point that is not selected.
// The number alone therefore answers both questions.
constexpr int16_t kSelectionEnd = -2;
constexpr int16_t kNotSelected = -1;
// Numbers 0 to 7 are the box corners, which have no record in the points section.
constexpr int32_t kFirstStoredPoint = 8;
// Relative coordinates are fractions of the box in 1/16384.
constexpr int64_t kRelativeOne = 16384;
constexpr int32_t kMaxGeometricMultiplier = 255;

int32_t PointCells() {
    const uint8_t* p = Section(SHAPE_SECTION_POINTS);
    return p ? LoadU16(p, kPointsCells) : 0;
}

int32_t PointRecordBytes(const uint8_t* record) {
    // A dynamic point holds its kind word and then one data block per cell, so its size depends on
    // the section's cell count; a static one has a fixed size.
    return (LoadU16(record, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) ? 2 + T_SHAPEPOINT::kCellData * PointCells()
                                                                     : T_SHAPEPOINT::kStaticSize;
}

// The record of stored point n (8 and up) in the buffer, or null.
uint8_t* StoredPointRecord(int32_t n) {
    return const_cast<uint8_t*>(LocateShapePoint(Section(SHAPE_SECTION_POINTS), n, 1));
}

// The data of a point record for `cell` (the only cell of a static point), or null past the record's cells.
uint8_t* PointCellData(uint8_t* record, int32_t cell) {
    if (!(LoadU16(record, T_SHAPEPOINT::kKind) & POINT_DYNAMIC)) return record + T_SHAPEPOINT::kData;
    if (cell < 1 || cell > PointCells()) return nullptr;
    // Cell 1 is the first block behind the kind word, hence cell - 1.
    return record + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * (cell - 1);
}

// Puts p at the front of the list. The caller must know that p is not selected yet: a second entry
// would overwrite its link and could close the list into a ring.
void SelectPoint(int32_t p) {
    gPointSelectionLinks[p] = gShapeSelectionHead < 0 ? kSelectionEnd : gShapeSelectionHead;
    gShapeSelectionHead = int16_t(p);
    ++gShapeSelectionCount;
}

void UnselectHead() {
    // Needs a list that is not empty. After the last point the head becomes -2, and negative heads
    // count as empty.
    const int32_t p = gShapeSelectionHead;
    gShapeSelectionHead = gPointSelectionLinks[p];
    gPointSelectionLinks[p] = kNotSelected;
    --gShapeSelectionCount;
}

// Calls fn(number) for every selected point, most recent first; a damaged
// list (a link out of range, or more links than points) ends the walk.
template <typename Fn>
void ForEachSelectedPoint(Fn fn) {
    int32_t p = gShapeSelectionHead;
    for (int32_t visited = 0; p >= 0 && p < kShapePointSlots && visited < kShapePointSlots; ++visited) {
        // The link of p is read after fn returns, so fn must not unselect the point it is given.
        fn(p);
        p = gPointSelectionLinks[p];
    }
}

// Takes point d out of the numbering of the selection and display arrays.
void ShiftSelectionDown(int32_t d) {
    // With d = 10, a link to 12 becomes 11, while the negative marks stay as they are. Point d
    // must be unselected already: a link equal to d would afterwards name the point that followed
    // it.
    for (int16_t& link : gPointSelectionLinks)
        if (link > d) --link;
    std::memmove(&gPointSelectionLinks[d], &gPointSelectionLinks[d + 1],
                 sizeof(int16_t) * size_t(kShapePointSlots - 1 - d));
    std::memmove(&gShapePointShown[d], &gShapePointShown[d + 1], size_t(kShapePointSlots - 1 - d));
    gPointSelectionLinks[kShapePointSlots - 1] = kNotSelected;
    // The slot freed at the top starts out unselected and shown.
    gShapePointShown[kShapePointSlots - 1] = 255;
    if (gShapeSelectionHead > d) --gShapeSelectionHead;
}

// Edges that end at d go (with the facets that use them); ends above d move down.
void DropEdgesOfPoint(int32_t d) {
    for (int32_t e = 0; e < EdgeCount();) {
        // Looked up on each turn, since deleting an edge can also delete facets and move this
        // section. After a deletion e stays, because the next edge has taken its place.
        uint8_t* edge = Section(SHAPE_SECTION_EDGES) + kSectionRecords + T_SHAPEEDGE::kSize * e;
        if (edge + T_SHAPEEDGE::kSize > Section(SHAPE_SECTION_EDGES) + SectionLength(Section(SHAPE_SECTION_EDGES)))
            return;
        const int32_t a = LoadU16(edge, T_SHAPEEDGE::kPointA), b = LoadU16(edge, T_SHAPEEDGE::kPointB);
        if (a == d || b == d) {
            DeleteShapeEdge(e);
            continue;
        }
        // With d = 10 an edge from 9 to 12 becomes 9 to 11.
        if (a > d) StoreU16(edge, T_SHAPEEDGE::kPointA, uint16_t(a - 1));
        if (b > d) StoreU16(edge, T_SHAPEEDGE::kPointB, uint16_t(b - 1));
        ++e;
    }
}

// Geometric points built on d join the selection (a later pass deletes them);
// in the others, base numbers above d move down.
void FollowGeometricBases(int32_t d) {
    const int32_t count = ShapeStoredPointCount();
    for (int32_t n = kFirstStoredPoint; n < count + kFirstStoredPoint; ++n) {
        // The record of d is gone, so n counts in the new numbering, while the base fields read
        // below still use the old one. That is why a base equal to d still means the deleted
        // point.
        uint8_t* rec = StoredPointRecord(n);
        if (!rec) return;
        if ((LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_KIND_MASK) != POINT_GEOMETRIC) continue;
        const int32_t cells = (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) ? PointCells() : 1;
        bool onD = false;
        for (int32_t c = 1; c <= cells; ++c) {
            const uint8_t* data = PointCellData(rec, c);
            // One cell built on d is enough to condemn the whole point.
            onD = onD || LoadI16(data, GEOPOINT_BASE_A) == d || LoadI16(data, GEOPOINT_BASE_B) == d;
        }
        if (onD) {
            // The test keeps a point that is selected already from entering the list twice.
            if (gPointSelectionLinks[n] == kNotSelected) SelectPoint(n);
            continue;
        }
        for (int32_t c = 1; c <= cells; ++c) {
            uint8_t* data = PointCellData(rec, c);
            for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                const int16_t base = LoadI16(data, size_t(field));
                if (base > d) StoreI16(data, size_t(field), int16_t(base - 1));
            }
        }
    }
}

// One geometric step along the point's line: the fraction multiplier / 2^shift
// moves by 1 / 2^exponent and is kept in lowest terms. False when the
// multiplier would not fit its byte (the point stays).
bool StepGeometric(uint8_t* data, int32_t direction, int32_t exponent) {
    // A stored factor of 0 stands for 1. With exponent 3, a step up from 1/2 goes through 4/8 to
    // 5/8, and one from 3/8 reaches 4/8 and is stored as 1/2. A stored shift above the exponent is
    // kept, so the step is then 1 / 2^shift.
    int32_t m = data[GEOPOINT_FACTOR] == 0 ? 1 : data[GEOPOINT_FACTOR];
    int32_t shift = data[GEOPOINT_SHIFT];
    for (; shift < exponent; ++shift) m *= 2;
    m += direction;
    // The fraction never reaches 0: a step down from 1/8 stays at 1/8.
    if (m == 0) m = 1;
    for (; shift > 0 && m != 1 && m % 2 == 0; --shift) m /= 2;
    if (m > kMaxGeometricMultiplier) return false;
    data[GEOPOINT_SHIFT] = uint8_t(shift);
    data[GEOPOINT_FACTOR] = uint8_t(m == 1 ? 0 : m);
    return true;
}

int32_t RelativeStep(int32_t d, int32_t size) {
    // A size of 0 counts as 1 to avoid dividing by zero. Adding half the size rounds to the
    // nearest unit for positive steps: 7 in a box of 1000 is 114.7 units and gives 115.
    const int64_t s = size == 0 ? 1 : size;
    return int32_t((d * kRelativeOne + s / 2) / s);
}

}  // namespace

void DeleteSelectedPoints() {
    // Runs until the list is empty, so points that FollowGeometricBases selects along the way are
    // deleted in later turns. The guard bounds the loop if the list is damaged.
    for (int32_t guard = 0; gShapeSelectionHead >= 0 && gShapeSelectionHead < kShapePointSlots &&
                            guard < 2 * kShapePointSlots;
         ++guard) {
        const int32_t d = gShapeSelectionHead;
        uint8_t* rec = d >= kFirstStoredPoint ? StoredPointRecord(d) : nullptr;
        UnselectHead();
        if (!rec) continue;  // a corner (or no stored point) is only unselected
        // No record of its own: the callers journal the whole buffer around
        // the deletion, and a record inside that pair would be replayed into
        // the emptied buffer and stop the undo there.
        uint8_t* points = Section(SHAPE_SECTION_POINTS);
        StoreU16(points, kPointsCount, uint16_t(LoadU16(points, kPointsCount) - 1));
        CutFromSection(points, rec, PointRecordBytes(rec));
        IndexCurrentShapeSections();
        // The selection is renumbered before FollowGeometricBases, which adds points under their
        // new numbers; the other way round, those fresh entries would be shifted once too often.
        ShiftSelectionDown(d);
        DropEdgesOfPoint(d);
        FollowGeometricBases(d);
    }
}

void SaveSelectedPointsForUndo() {
    ForEachSelectedPoint([](int32_t p) {
        if (p < kFirstStoredPoint) return;
        if (uint8_t* rec = StoredPointRecord(p)) {
            // Old and new sizes are equal, so this suits changes inside the records, such as a
            // move, but not deletions.
            const int32_t size = PointRecordBytes(rec);
            SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, size, size, rec);
        }
    });
}

void MoveSelectedPoints(int32_t dx, int32_t dy, int32_t dz) {
    int16_t headKind = 0;
    // The head of the selection decides what moves: selected points of another kind stay where
    // they are, and nothing moves when the head has no data for the current cell.
    if (gShapeSelectionHead < 0 || !GetShapePointData(gShapeSelectionHead, gShapeCurrentCell, &headKind)) return;
    const int32_t kind = headKind & POINT_KIND_MASK;
    const int32_t size[3] = {LoadI32(gSelectedObject, OBJ_SIZE), LoadI32(gSelectedObject, OBJ_SIZE + 4),
                             LoadI32(gSelectedObject, OBJ_SIZE + 8)};
    const int32_t delta[3] = {dx, dy, dz};
    const int32_t exponent = LoadI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP);
    ForEachSelectedPoint([&](int32_t p) {
        if (p < kFirstStoredPoint) return;
        uint8_t* rec = StoredPointRecord(p);
        if (!rec || (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_KIND_MASK) != kind) return;
        // A dynamic point changes in the current cell alone; a static one has a single position
        // for all cells.
        uint8_t* data = PointCellData(rec, gShapeCurrentCell);
        if (!data) return;
        if (kind == POINT_GEOMETRIC) {
            // For geometric points only the sign of dy counts: each call is one step along the
            // point's line, however large dy is.
            if (!StepGeometric(data, dy > 0 ? 1 : dy < 0 ? -1 : 0, exponent)) return;
        } else {
            for (int a = 0; a < 3; ++a) {
                // Relative points store fractions of the box, so the distance is converted per
                // axis; other kinds take it as it is.
                const int32_t step = kind == POINT_RELATIVE ? RelativeStep(delta[a], size[a]) : delta[a];
                const size_t at = size_t(T_SHAPEPOINT::Coord(a));
                StoreI16(data, at, int16_t(LoadI16(data, at) + step));
            }
        }
        gShapeEditModified = 1;
    });
    MarkObjectsUsingShape(gShapeEditNumber);
}

// ---- the view rectangle ---------------------------------------------------------------------------------
void SetViewRectFromHalfSizes() {
    uint8_t* v = gCurrentView;
    const int32_t w = LoadI16(v, VIEWREC_HALF_WIDTH), h = LoadI16(v, VIEWREC_HALF_HEIGHT);
    const int32_t cx = LoadI16(v, VIEWREC_CENTRE_X), cy = LoadI16(v, VIEWREC_CENTRE_Y);
    const int32_t left = cx - w, right = cx + w, top = cy - h, bottom = cy + h;
    StoreI16(v, VIEWREC_LEFT, int16_t(left));
    StoreI16(v, VIEWREC_RIGHT, int16_t(right));
    StoreI16(v, VIEWREC_TOP, int16_t(top));
    StoreI16(v, VIEWREC_BOTTOM, int16_t(bottom));
    const int32_t corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    // The corner list is written twice, 16 bytes apart: four x, y pairs of 16-bit words, from
    // bottom left through bottom right and top right to top left.
    for (int32_t copy = 0; copy < 2; ++copy)
        for (int32_t i = 0; i < 4; ++i) {
            StoreI16(v, size_t(VIEWREC_CORNERS + copy * 16 + i * 4), int16_t(corners[i][0]));
            StoreI16(v, size_t(VIEWREC_CORNERS + 2 + copy * 16 + i * 4), int16_t(corners[i][1]));
        }
    const int32_t one = 16384;
    // The longer side scales the other axis down from 16384: half sizes 400 x 300 give 12288 for x
    // and 16384 for y, and 300 x 400 the reverse. The tests on w and h keep zero out of the
    // divisions.
    if (w > 0 && h < w) {
        StoreI16(v, VIEWREC_ASPECT_X, int16_t(one * h / w));
        StoreI16(v, VIEWREC_ASPECT_Y, int16_t(one));
    } else {
        StoreI16(v, VIEWREC_ASPECT_X, int16_t(one));
        StoreI16(v, VIEWREC_ASPECT_Y, int16_t(h > 0 ? one * w / h : one));
    }
}
