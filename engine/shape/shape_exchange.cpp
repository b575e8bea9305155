/*
 * Moves shapes between the world's block and separate shape chunks, in both directions. For
 * import, LoadShapeChunkFile reads and checks a file, keeps it in gShapeLoadedBlock and returns a
 * list of its named shapes; MergeLoadedShapes then takes that list, appends the listed shapes the
 * world lacks, rewrites the list's numbers to world numbers and frees the loaded chunk. For
 * export, BuildShapeBlockForExport packs the listed world shapes and their names into a new chunk.
 * The index over gShapeBlock is shared state: it must be rebuilt with IndexShapeBlock whenever the
 * block changes or is swapped, since the look-ups by number go through it.
 */
#include "engine/shape/shape_exchange.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core_upcalls.h"
#include "engine/shape/name_table.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"

// ---- comparing -----------------------------------------------------------------------------------

static int32_t SectionLength(const uint8_t* s) { return s ? LoadU16(s, T_SHAPESECTION::kLength) : 0; }
// The count word ends at byte 6, so a missing section or a shorter one counts as 0 records.
static int32_t SectionCount(const uint8_t* s) {
    return s && SectionLength(s) >= 6 ? LoadU16(s, kSectionCount) : 0;
}
// Compares whole sections, heads included. Callers first make sure that the counts or lengths are
// equal and not zero, so no null pointer reaches memcmp.
static bool SameBytes(const uint8_t* a, const uint8_t* b) {
    return SectionLength(a) == SectionLength(b) && std::memcmp(a, b, SectionLength(a)) == 0;
}

// Gives 0 for equal and 1 for different. Two shapes without facets are equal whatever else they
// hold. Otherwise facets, edges, points, colours, textures and the texture list must match byte
// for byte, while sections of other types, such as size, text or normals, are not looked at.
int32_t CompareShapes(const uint8_t* shape, const uint8_t* other) {
    const uint8_t* a = FindShapeSection(shape, SHAPE_SECTION_FACETS);
    const uint8_t* b = FindShapeSection(other, SHAPE_SECTION_FACETS);
    if (SectionCount(a) == 0 && SectionCount(b) == 0) return 0;
    if (SectionCount(a) != SectionCount(b) || !SameBytes(a, b)) return 1;
    for (int16_t type : {SHAPE_SECTION_EDGES, SHAPE_SECTION_POINTS}) {
        a = FindShapeSection(shape, type);
        b = FindShapeSection(other, type);
        if (SectionCount(a) != SectionCount(b)) return 1;
        if (SectionCount(a) != 0 && !SameBytes(a, b)) return 1;
    }
    // These sections are compared by length, not by count: a colours section has no count word. A
    // missing section has length 0 and so matches only another missing one.
    for (int16_t type : {SHAPE_SECTION_COLOURS, SHAPE_SECTION_TEXTURES, SHAPE_SECTION_TEXTURELIST}) {
        a = FindShapeSection(shape, type);
        b = FindShapeSection(other, type);
        if (SectionLength(a) != SectionLength(b)) return 1;
        if (SectionLength(a) != 0 && !SameBytes(a, b)) return 1;
    }
    return 0;
}

// ---- lists ------------------------------------------------------------------------------------------

static bool IsEmptySlotName(const uint8_t* record) {
    // The limit of 32 keeps the comparison inside the name field even when a name fills it without
    // a NUL.
    return std::strncmp(reinterpret_cast<const char*>(record + T_SHAPENAME::kName), gEmptySlotName, 32) == 0;
}

// A list of every kind-1 name record of a table (not "__EMPTY"), in table
// order, with room for at least `minEntries` + 4 entries; null without memory.
static uint8_t* ListNamedShapes(uint8_t* table, const uint8_t* end, int32_t minEntries) {
    // Counts every shape record, including those the second pass skips, so the count is an upper
    // bound for the entries written. With 10 records and minEntries 0 the list gets 14 entries,
    // and those not filled stay zero.
    int32_t names = 0;
    NameTableForEach(table, end, NAME_KIND_SHAPE, [&](uint8_t*) { ++names; });
    int32_t entries = std::max(minEntries, names) + 4;
    auto* list = static_cast<uint8_t*>(AllocMemory(entries * kShapeListEntrySize));
    if (!list) return nullptr;
    std::memset(list, 0, static_cast<size_t>(entries) * kShapeListEntrySize);
    int32_t i = 0;
    NameTableForEach(table, end, NAME_KIND_SHAPE, [&](uint8_t* record) {
        if (LoadU16(record, T_SHAPENAME::kLength) < T_SHAPENAME::kSize || IsEmptySlotName(record)) return;
        // The slot is read as signed, so a stored 0xFFFF becomes shape -1, the first shape.
        SetShapeListEntry(list, i++, reinterpret_cast<const char*>(record + T_SHAPENAME::kName),
                          LoadI16(record, T_SHAPENAME::kSlot), 0);
    });
    return list;
}

// Indexes the block first, because the name table pointer and the shape count passed on come from
// the index. The list is a new allocation that goes to the caller; null means there was no memory
// for it.
uint8_t* BuildShapeList(const char* title, int32_t flags, int32_t preselected) {
    IndexShapeBlock();
    uint8_t* list = ListNamedShapes(gShapeNameTable, gShapeBlock + gShapeBlockUsed, CountIndexedShapes());
    if (!list) return nullptr;
    RunShapePickList(title, list, flags, preselected);
    if (gEditorKind == EDITOR_SHAPE) IndexCurrentShapeSections();
    return list;
}

// ---- the loaded chunk -----------------------------------------------------------------------------

static void FreeLoadedBlock() {
    // Pointer and length are cleared together: a null gShapeLoadedBlock is how LoadedNameTable and
    // MergeLoadedShapes see that no chunk is loaded.
    FreeMemory(gShapeLoadedBlock);
    gShapeLoadedBlock = nullptr;
    gShapeLoadedLength = 0;
}

// The list-end word of a checked chunk.
static uint8_t* LoadedListEnd(uint8_t* chunk, int32_t length) {
    // Relies on CheckShapeChunk having passed: for a damaged shape ShapeStoredLength gives -1,
    // which would move p backwards instead of on to the next shape.
    uint8_t* p = chunk + kShapeChunkHeader;
    while (LoadI16(p, T_SHAPESECTION::kType) != kShapeEndMark) p += ShapeStoredLength(p, chunk + length);
    return p;
}

// The name table of the loaded chunk: right after its shape list, found by
// walking the shapes (a copied chunk's header may be stale). Null when the
// chunk ends there or a stamp follows instead.
static uint8_t* LoadedNameTable() {
    if (!gShapeLoadedBlock) return nullptr;
    uint8_t* after = LoadedListEnd(gShapeLoadedBlock, gShapeLoadedLength) + 2;
    int32_t at = static_cast<int32_t>(after - gShapeLoadedBlock);
    if (at + 2 > gShapeLoadedLength) return nullptr;
    if (LoadI32(gShapeLoadedBlock, kShapeStampField) == at) return nullptr;
    return after;
}

// Shape k (-1 first) of the loaded chunk, or null.
static uint8_t* LoadedShape(int32_t k, int32_t* length) {
    // The walk has the same precondition as LoadedListEnd, a checked chunk. The length is written
    // only when the shape is found.
    const uint8_t* end = gShapeLoadedBlock + gShapeLoadedLength;
    uint8_t* p = gShapeLoadedBlock + kShapeChunkHeader;
    for (int32_t i = -1; LoadI16(p, T_SHAPESECTION::kType) != kShapeEndMark; ++i) {
        int32_t len = ShapeStoredLength(p, end);
        if (i == k) {
            *length = len;
            return p;
        }
        p += len;
    }
    return nullptr;
}

// On success the chunk stays in gShapeLoadedBlock for MergeLoadedShapes and the caller owns the
// returned list. Null means failure or, in interactive use, that no entry was left in the list. A
// file whose size cannot be read leaves an earlier loaded chunk in place.
uint8_t* LoadShapeChunkFile(const char* path, int32_t interactive) {
    if (interactive) ShowShapeStatusMessage(Msg(MSG_LOADING_SHAPES), 0);
    int32_t size = GetChunkFileSize(path, "SHAP", 2);
    if (size < 0) return nullptr;
    FreeLoadedBlock();
    gShapeLoadedBlock = static_cast<uint8_t*>(AllocMemory(size));
    if (!gShapeLoadedBlock) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return nullptr;
    }
    int32_t n = LoadChunkFile(path, gShapeLoadedBlock, size, "SHAP", 1);
    if (n < 0) {
        FreeLoadedBlock();
        return nullptr;
    }
    gShapeLoadedLength = std::min(n, size);

    // A damaged chunk is refused before anything is read through it.
    std::string why;
    bool sound = CheckShapeChunk(gShapeLoadedBlock, gShapeLoadedLength, &why) == 0;
    if (sound) {
        // LoadedNameTable walks the shapes, so it may run only after the chunk check has passed.
        // The table is checked again here because it is found by that walk and need not be the one
        // the header points to.
        if (uint8_t* table = LoadedNameTable())
            sound = CheckNameTable(table, gShapeLoadedBlock + gShapeLoadedLength, &why, nullptr) == 0;
    }
    if (!sound) {
        std::string text = std::string(path ? path : "") + ": damaged shape file (" + why + ").";
        AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        FreeLoadedBlock();
        return nullptr;
    }

    // Bytes between the world's list-end word and its name table go first, so
    // that merged shapes and the names stay together.
    uint8_t* listEnd = ShapeListEnd();
    int32_t table = gShapeBlock ? LoadI32(gShapeBlock, kShapeNameTableField) : 0;
    if (listEnd && table > 0) {
        // With the list-end word at 1000 and the table at 1010, the gap is 8 bytes, 1002 to 1009.
        // A header without a table offset skips this step.
        int32_t gap = table - static_cast<int32_t>(listEnd + 2 - gShapeBlock);
        if (gap > 0) {
            ResizeShapeBlock(listEnd + 2, 0, gap, gShapeBlock + gShapeBlockCapacity, nullptr);
            if (gOutOfMemoryFlag) {
                FreeLoadedBlock();
                return nullptr;
            }
        }
    }

    uint8_t* list = ListNamedShapes(LoadedNameTable(), gShapeLoadedBlock + gShapeLoadedLength, 0);
    if (!list) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        FreeLoadedBlock();
        return nullptr;
    }
    if (interactive) {
        // The pick list previews shapes through the index: show it the loaded chunk.
        uint8_t* block = gShapeBlock;
        int32_t used = gShapeBlockUsed, capacity = gShapeBlockCapacity;
        // Pointer, used length and capacity are swapped as a set and must be restored before the
        // second IndexShapeBlock; otherwise the index would go on pointing into the loaded chunk,
        // which is freed later.
        gShapeBlock = gShapeLoadedBlock;
        gShapeBlockUsed = gShapeBlockCapacity = gShapeLoadedLength;
        IndexShapeBlock();
        // The preselected number -2 lies below the lowest shape number, -1, so it stands for no
        // shape.
        RunShapePickList(Msg(MSG_CHOOSE_SHAPES), list, 0, -2);
        gShapeBlock = block;
        gShapeBlockUsed = used;
        gShapeBlockCapacity = capacity;
        IndexShapeBlock();
        IndexCurrentShapeSections();
        // An empty first entry means there is nothing to merge, so list and chunk are both
        // released here.
        if (!ShapeListName(list, 0)) {
            FreeMemory(list);
            FreeLoadedBlock();
            return nullptr;
        }
    }
    return list;
}

// ---- merging --------------------------------------------------------------------------------------

static void RemapColours(uint8_t* shape) {
    // Changes the colour bytes in place, in the loaded chunk. Data starts at byte 4 in types 3 and
    // 4, and at byte 8 in animated colours, behind the two count words that must not be remapped.
    // The walk needs valid section lengths.
    for (uint8_t* s = shape; LoadI16(s, T_SHAPESECTION::kType) != kShapeEndMark;
         s += LoadU16(s, T_SHAPESECTION::kLength)) {
        int16_t type = LoadI16(s, T_SHAPESECTION::kType);
        int32_t len = LoadU16(s, T_SHAPESECTION::kLength);
        int32_t from = 0;
        if ((type == SHAPE_SECTION_COLOURS || type == 4) && len >= 5) from = 4;
        if (type == SHAPE_SECTION_ANIMCOLOURS && len >= 9) from = 8;
        if (from)
            for (int32_t i = from; i < len; ++i) s[i] = gClipArtRemapTable[s[i]];
    }
}

// Whether the world's name table already holds a shape named `name`.
static bool WorldHasShapeName(const uint8_t* name) {
    bool found = false;
    NameTableForEach(gShapeNameTable, gShapeBlock + gShapeBlockUsed, NAME_KIND_SHAPE, [&](uint8_t* record) {
        if (LoadU16(record, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize &&
            std::strncmp(reinterpret_cast<const char*>(record + T_SHAPENAME::kName),
                         reinterpret_cast<const char*>(name), 32) == 0)
            found = true;
    });
    return found;
}

// Gives a clashing name the number i: at its first "[" or its end, after at
// most 28 characters (27 when i > 9, 26 when i > 99).
static void NumberName(uint8_t* field, int32_t i) {
    // Works on a terminated copy, since the field may lack a NUL. Cutting at the bracket replaces
    // an old number instead of adding a second one: "Box[3]" is cut to "Box" before the text for i
    // is added.
    char name[32];
    std::memcpy(name, field, 32);
    name[31] = 0;
    size_t at = std::strlen(name);
    if (const char* bracket = std::strchr(name, '[')) at = static_cast<size_t>(bracket - name);
    size_t limit = i > 99 ? 26 : i > 9 ? 27 : 28;
    at = std::min(at, limit);
    std::string text = std::string(name, at) + FormatChecked(Msg(MSG_NAME_NUMBER), {i});
    StoreNameField(field, text.c_str());
}

// Returns 0 when done and -1 on failure; a loaded chunk is freed either way. A null list merges
// nothing and just drops the chunk. After a failure partway, shapes already appended stay in the
// world and their list entries are already renumbered.
int32_t MergeLoadedShapes(uint8_t* list) {
    if (!gShapeLoadedBlock) return list ? -1 : 0;
    if (!gShapeBlock) {
        FreeLoadedBlock();
        return -1;
    }
    IndexShapeBlock();
    // i is the index of the next new shape and i - 1 its number, as numbering starts at -1: a
    // world of 10 shapes holds -1 to 8, and the next one becomes 9.
    int32_t i = CountIndexedShapes();
    uint8_t* p = ShapeListEnd();
    if (!p) {
        FreeLoadedBlock();
        return -1;
    }
    uint8_t* loadedTable = LoadedNameTable();
    const uint8_t* loadedEnd = gShapeLoadedBlock + gShapeLoadedLength;
    for (int32_t e = 0; list && ShapeListName(list, e); ++e) {
        int32_t k = ShapeListNumber(list, e);
        int32_t length = 0;
        uint8_t* shape = LoadedShape(k, &length);
        if (!shape) {  // a number the loaded chunk does not hold
            SetShapeListNumber(list, e, -1);
            continue;
        }
        // Must come before the comparison, so that colours are compared in the world's numbering.
        if (gClipArtRemapTable) RemapColours(shape);

        // The first equal world shape stands for it; free slots are not candidates.
        bool same = false;
        for (int32_t w = 0; w < CountIndexedShapes() && !same; ++w) {
            uint8_t* name = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed,
                                          static_cast<uint16_t>(w - 1), NAME_KIND_SHAPE);
            // The fixed empty-slot shape has no facets, so without this test any loaded shape
            // without facets would be matched to a free slot.
            if (name && LoadU16(name, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize && IsEmptySlotName(name))
                continue;
            if (CompareShapes(shape, gShapeRecordTable[w]) == 0) {
                SetShapeListNumber(list, e, w - 1);
                same = true;
            }
        }
        if (same) continue;

        if (i - 1 > kMaxShapeNumber) {  // no shape number left
            FreeLoadedBlock();
            return -1;
        }
        // The shape goes in front of the list-end word. The returned value corrects p for the
        // resize, and adding the length puts p back on the list-end word for the next shape.
        p += ResizeShapeBlock(p, length, 0, gShapeBlock + gShapeBlockCapacity, shape);
        if (gOutOfMemoryFlag) {
            FreeLoadedBlock();
            return -1;
        }
        p += length;

        uint8_t* record = loadedTable ? NameTableFind(loadedTable, loadedEnd, static_cast<uint16_t>(k),
                                                      NAME_KIND_SHAPE)
                                      : nullptr;
        // A shape without a usable name record is still merged, only without a name.
        if (record && LoadU16(record, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize) {
            uint8_t* groupEnd = NameTableGroupEnd(record, loadedEnd);
            if (groupEnd) {
                if (WorldHasShapeName(record + T_SHAPENAME::kName)) NumberName(record + T_SHAPENAME::kName, i);
                // The insertion may move the block, so p is kept as an offset and rebuilt
                // afterwards.
                int32_t offset = static_cast<int32_t>(p - gShapeBlock);
                if (InsertShapeNameGroup(record, static_cast<int32_t>(groupEnd + 2 - record)) != 0) {
                    FreeLoadedBlock();
                    return -1;
                }
                p = gShapeBlock + offset;
                // The copy (now the world's first group) takes the new number;
                // the loaded record keeps its own for later look-ups.
                uint8_t* copy = NameTableGroups(gShapeBlock + LoadI32(gShapeBlock, kShapeNameTableField),
                                                gShapeBlock + gShapeBlockUsed);
                if (copy) StoreU16(copy, T_SHAPENAME::kSlot, static_cast<uint16_t>(i - 1));
            }
        }
        SetShapeListNumber(list, e, i - 1);
        ++i;
        // Reindexing lets the next pass see the shape just added, so two equal shapes in one file
        // end up as a single world shape.
        IndexShapeBlock();
    }
    FreeLoadedBlock();
    return 0;
}

// ---- export -----------------------------------------------------------------------------------------

uint8_t* BuildShapeBlockForExport(uint8_t* list, int32_t* outLength) {
    if (!gShapeBlock || !list) return nullptr;
    IndexShapeBlock();
    const uint8_t* used = gShapeBlock + gShapeBlockUsed;
    int32_t entries = ShapeListCount(list);

    // A listed number the chunk does not hold is exported as the empty shape,
    // so that every entry keeps its place.
    auto shapeOf = [&](int32_t e, int32_t* length) -> const uint8_t* {
        // Shape n sits at index n + 1 of the record table, so shape -1 uses entry 0.
        int32_t n = ShapeListNumber(list, e);
        if (n >= -1 && n + 1 < CountIndexedShapes()) {
            *length = ShapeStoredLength(gShapeRecordTable[n + 1], used);
            if (*length > 0) return gShapeRecordTable[n + 1];
        }
        *length = kEmptySlotShapeSize;
        return gEmptySlotShape;
    };
    auto groupOf = [&](int32_t e, int32_t* length) -> const uint8_t* {
        int32_t n = ShapeListNumber(list, e);
        if (n < -1 || n > kMaxShapeNumber) return nullptr;
        uint8_t* record = NameTableFind(gShapeNameTable, used, static_cast<uint16_t>(n), NAME_KIND_SHAPE);
        if (!record || LoadU16(record, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return nullptr;
        uint8_t* groupEnd = NameTableGroupEnd(record, used);
        if (!groupEnd) return nullptr;
        *length = static_cast<int32_t>(groupEnd + 2 - record);
        return record;
    };

    // First pass: adds up the sizes. The copying passes call the same two helpers, so the list and
    // the world block must not change in between.
    int64_t total = 0;
    for (int32_t e = 0; e < entries; ++e) {
        int32_t length = 0;
        shapeOf(e, &length);
        total += length;
        if (groupOf(e, &length)) total += length;
    }
    // Covers the chunk header and three words: the end of the shape list, the -1 that opens the
    // name table and the end word that closes it. One 66-byte shape with a 40-byte name group
    // gives 368.
    total += 262;
    // The sum is kept in 64 bits and tested before the cast, so an oversized total is reported as
    // out of memory instead of wrapping to a small allocation.
    auto* block = total > 0x7FFFFEFF ? nullptr : static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(total)));
    if (!block) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return nullptr;
    }

    std::memcpy(block, gShapeBlock, kShapeChunkHeader);
    StoreI32(block, kShapeStampField, 0);
    int32_t counter = LoadI32(block, kShapeCounterField) + 1;
    // Only the exported copy gets the raised counter; the world's header is not written.
    StoreI32(block, kShapeCounterField, counter);
    std::string text = FormatChecked(Msg(MSG_SHAPE_EXPORT_HEADER),
                                     {gComponentName[COMP_SHAPES].c_str(), counter, 5, 10});
    // At most 151 of the 152 text bytes are filled, so byte 199 stays zero and ends the text.
    std::memset(block + kShapeHeaderText, 0, kShapeHeaderTextEnd - kShapeHeaderText);
    std::memcpy(block + kShapeHeaderText, text.data(),
                std::min<size_t>(text.size(), kShapeHeaderTextEnd - kShapeHeaderText - 1));

    int32_t at = kShapeChunkHeader;
    for (int32_t e = 0; e < entries; ++e) {
        int32_t length = 0;
        const uint8_t* shape = shapeOf(e, &length);
        std::memcpy(block + at, shape, length);
        at += length;
    }
    StoreI16(block, at, kShapeEndMark);
    at += 2;
    // The table starts right after the list-end word, which is where LoadedNameTable looks for it
    // when the chunk is loaded again.
    StoreI32(block, kShapeNameTableField, at);
    StoreI16(block, at, -1);  // the table's leading records: none
    at += 2;
    for (int32_t e = 0; e < entries; ++e) {
        int32_t length = 0;
        if (const uint8_t* group = groupOf(e, &length)) {
            std::memcpy(block + at, group, length);
            // Names take the number their shape has in the new chunk: entry 0 becomes -1, stored
            // as 0xFFFF, and entry 1 becomes 0.
            StoreU16(block, at + T_SHAPENAME::kSlot, static_cast<uint16_t>(e - 1));
            at += length;
        }
    }
    // Renumbers the list only now, because shapeOf and groupOf look shapes up by the old numbers.
    for (int32_t e = 0; e < entries; ++e) SetShapeListNumber(list, e, e - 1);
    // Each copied group brings its own end word; this extra one closes the table as a whole.
    StoreU16(block, at, kNameGroupEnd);
    at += 2;
    if (outLength) *outLength = at;
    return block;
}
