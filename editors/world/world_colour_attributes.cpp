/*
 * Backs the dialogue that edits an object's four colour attribute types, in which a record stores
 * one colour byte per facet number. PrepareColourAttribute lists the shape's facets in the shared
 * world edit buffer and copies their colours into a dialogue block in list order.
 * RunColourAttributePass runs the dialogue on that block, and ColourAttributeResult moves the list
 * position or writes the edits back and carries out the chosen button. The record copy is the
 * master, so after each button the block is built from it again. Changes to the shape or to a
 * sibling record call the caller's beginStep first.
 */
#include "editors/world/world_colour_attributes.h"

#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr const char* kSetColourDialogue = "EDIT_SETCOL";
constexpr uint32_t kResultFamilyMask = 0xFF000000u;
constexpr uint32_t kButtonFamily = 0x54000000u;
// List results are offsets around this value: 257 moves the position one down, 255 one up.
constexpr int32_t kListScrollBias = 256;

uint8_t* Work() { return gWorldEditBuffer; }
uint8_t* DialogueBlock() { return Work() + COLOURLIST_BLOCK; }
// Gives 0 without a work buffer, so loops over the list then do nothing.
int32_t Listed() { return Work() ? LoadI16(Work(), COLOURLIST_COUNT) : 0; }
int32_t ListedFacet(int32_t i) { return LoadU16(Work(), size_t(COLOURLIST_FACETS + 2 * i)); }
int32_t RecordLength(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }
bool IsLit(int32_t type) { return type == ATTR_LIT_COLOURS || type == ATTR_INITIAL_LIT_COLOURS; }

// The object's shape (null for none or a number outside the shapes).
uint8_t* ShapeOf(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? ShapeRecordOf(LoadI16(h, OBJ_SHAPE)) : nullptr;
}

// Calls f(facet number) for each record of the facet section that lies whole
// inside it, in section order, as many as its count names (at most the list's room).
template <typename F>
int32_t ForEachFacetRecord(const uint8_t* facets, F f) {
    // A missing section, or one too short to hold its count, lists nothing.
    if (!facets) return 0;
    const int32_t length = LoadU16(facets, T_SHAPESECTION::kLength);
    if (length < kSectionRecords) return 0;
    const int32_t count = LoadU16(facets, kSectionCount);
    int32_t at = kSectionRecords, listed = 0;
    // The fixed part of a facet must fit before its vertex count is read, because the count
    // decides the full size tested next.
    while (listed < count && listed < kMaxListedFacets && at + T_SHAPEFACET::Size(0) <= length) {
        const int32_t size = T_SHAPEFACET::Size(facets[at + T_SHAPEFACET::kVertexCount]);
        if (at + size > length) break;
        f(int32_t(LoadU16(facets, size_t(at + T_SHAPEFACET::kNumber))));
        ++listed;
        at += size;
    }
    // May be lower than the section's own count, when records are cut short or the list is full.
    return listed;
}

// The record copy becomes `source` (a whole record) with type word `type`;
// false when it would not fit the data block.
bool TakeRecord(uint8_t* record, const uint8_t* source, int32_t length, int16_t type) {
    // The type indexes the table of minimum lengths, so it must be a valid attribute type. A
    // refusal leaves the record as it was.
    if (length < gAttrMinLength[type] || length > kAttributeBlockRoom) return false;
    std::memmove(record, source, size_t(length));
    // The source may be a shape section or a record of another type, so both head words are set
    // anew after the copy.
    StoreI16(record, ATTRHEAD_TYPE, type);
    StoreU16(record, ATTRHEAD_LENGTH, uint16_t(length));
    return true;
}

// Fills the block in list order from the record's facet order. With facets 4 and 2 listed, block
// colour 0 is facet 4's and block colour 1 is facet 2's. A facet whose byte lies outside the
// record shows colour 0.
void Rebuild(const uint8_t* record) {
    uint8_t* block = DialogueBlock();
    const int32_t length = RecordLength(record);
    for (int32_t i = 0; i < Listed(); ++i) {
        const int32_t at = kColourRecordFacetBase + ListedFacet(i);
        block[ATTRREC_DATA + i] = at >= ATTRREC_DATA && at < length ? record[at] : 0;
    }
}

// The shape's colour section's payload takes the record's colours.
void ToShape(const uint8_t* record, int16_t object, const std::function<void()>& beginStep) {
    uint8_t* colours = CheckedShapeSection(ShapeOf(object), SHAPE_SECTION_COLOURS);
    if (!colours) return;
    const int32_t payload = LoadU16(colours, T_SHAPESECTION::kLength) - T_SHAPESECTION::kHeadSize;
    // Only the colours both sides have room for are copied: with a payload of 40 and a record of
    // 30 colours, the shape's last 10 stay as they are.
    const int32_t n = std::min(payload, RecordLength(record) - ATTRREC_DATA);
    if (n <= 0) return;
    beginStep();
    // Must come before the copy, since it saves the old colours. The whole payload is saved even
    // when fewer bytes change.
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPES, payload, payload, colours + T_SHAPESECTION::kData);
    std::memcpy(colours + T_SHAPESECTION::kData, record + ATTRREC_DATA, size_t(n));
    gDirtyFlags |= CHUNKBIT_SHAPES;
}

// Each colour lowered while the colour below it lies higher in its shade range.
void Normalize(uint8_t* record) {
    // Without the shade table the colours stay as they are.
    if (!gPaletteShadeRanges) return;
    const auto* shade = reinterpret_cast<const int8_t*>(gPaletteShadeRanges);
    for (int32_t at = ATTRREC_DATA; at < RecordLength(record); ++at) {
        // With shade values 0, 5, 3, 1 for colours 19 to 22, colour 22 steps down to 21 and then
        // 20, and stops there because 0 is not above 5.
        int32_t c = record[at];
        while (c > 0 && shade[c - 1] > shade[c]) --c;
        record[at] = uint8_t(c);
    }
}

// The sibling record replaced by the record copy under the sibling's type
// word; the edited record's offset taken again. False when memory ran out.
bool ToSibling(int16_t type, const uint8_t* record, int16_t object, int32_t oldLength, int32_t* offset,
               const std::function<void()>& beginStep) {
    const int16_t siblingType = ColourSiblingType(type);
    uint8_t* sibling = GetObjectAttr(uint32_t(object), siblingType);
    uint8_t* h = GetObjectHeader(uint32_t(object));
    // With no sibling record there is nothing to replace; that counts as success and no step is
    // begun.
    if (!sibling || !h) return true;
    const int32_t length = RecordLength(record), siblingLength = RecordLength(sibling);
    // The object's run length is a 16-bit word. At 65,530 bytes, replacing a 20-byte sibling with
    // a 28-byte record would give 65,538, so it is refused with an alert, and true lets the
    // editing go on.
    if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + length - siblingLength > 0xFFFF) {
        AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return true;
    }
    // The type word is changed in a separate copy, so the edited record keeps its own type.
    std::vector<uint8_t> copy(record, record + length);
    StoreI16(copy.data(), ATTRHEAD_TYPE, siblingType);
    beginStep();
    PutAttributeRecord(sibling, siblingLength, copy.data(), length, UNDO_KIND_WORLD);
    if (gOutOfMemoryFlag) return false;
    gDirtyFlags |= CHUNKBIT_WORLD;
    // Replacing the sibling can shift the records in the object, so the offset is looked up again
    // from fresh pointers. An oldLength of 0 leaves the offset alone.
    if (oldLength > 0) {
        const uint8_t* hh = GetObjectHeader(uint32_t(object));
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        if (!hh || !r) return false;
        *offset = int32_t(r - hh);
    }
    return true;
}

// The colour picker on one byte preset with the colour at the list position
// (the first listed facet's when the position is outside the list); OK gives
// every colour of the record copy the chosen one.
void SetAll(uint8_t* record) {
    const int32_t position = LoadI16(Work(), COLOURLIST_POSITION);
    const int32_t listed = Listed();
    uint8_t colour = listed > 0 ? DialogueBlock()[ATTRREC_DATA + (position >= 0 && position < listed ? position : 0)] : 0;
    uint32_t answer;
    {
        // The dialogue works on the local byte only while this scope lasts; the record is touched
        // only after OK.
        DialogueDataScope scope(&colour, 0, 1);
        answer = uint32_t(RunDialogue(kSetColourDialogue));
    }
    if (answer != RESULT_OK) return;
    // Covers the whole record, including bytes of facets that are not in the list.
    std::memset(record + ATTRREC_DATA, colour, size_t(RecordLength(record) - ATTRREC_DATA));
}

}  // namespace

bool IsColourAttribute(int32_t type) {
    return type == ATTR_CURRENT_COLOURS || type == ATTR_INITIAL_COLOURS || IsLit(type);
}

// The pairing works both ways: applying it twice gives the type back. Other types give -1.
int16_t ColourSiblingType(int32_t type) {
    switch (type) {
        case ATTR_CURRENT_COLOURS: return ATTR_INITIAL_COLOURS;
        case ATTR_INITIAL_COLOURS: return ATTR_CURRENT_COLOURS;
        case ATTR_LIT_COLOURS: return ATTR_INITIAL_LIT_COLOURS;
        case ATTR_INITIAL_LIT_COLOURS: return ATTR_LIT_COLOURS;
        default: return -1;
    }
}

// Builds the starting record for an object, first from the shape's colour section and then, where
// one exists, from a sibling record that overwrites it. False, after an alert, when the shape has
// no facets or the colours don't fit.
bool ColourRecordDefault(int16_t type, int16_t object, uint8_t* record) {
    uint8_t* shape = ShapeOf(object);
    const uint8_t* facets = CheckedShapeSection(shape, SHAPE_SECTION_FACETS);
    if (!facets || LoadU16(facets, T_SHAPESECTION::kLength) < kSectionRecords || LoadU16(facets, kSectionCount) == 0) {
        if (Work()) StoreI16(Work(), COLOURLIST_COUNT, 0);
        AlertBox(Msg(MSG_NO_ENTRY_SIZE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    if (const uint8_t* colours = CheckedShapeSection(shape, SHAPE_SECTION_COLOURS)) {
        const int32_t length = LoadU16(colours, T_SHAPESECTION::kLength);
        if (length > kAttributeBlockRoom) {
            AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
            return false;
        }
        // The section is copied head and all, which relies on its colours lying where an attribute
        // record keeps its data.
        TakeRecord(record, colours, length, type);
    }
    // A sibling record gives the colours instead; the lit types fall back on the current colours.
    const uint8_t* sibling = GetObjectAttr(uint32_t(object), ColourSiblingType(type));
    if (!sibling && IsLit(type)) sibling = GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS);
    if (sibling && !TakeRecord(record, sibling, RecordLength(sibling), type)) {
        AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    return true;
}

// Gives 0 when the shape has no readable facets. Numbers need not rise in section order, so the
// whole list is searched.
int32_t LargestFacetNumber(int16_t object) {
    int32_t largest = 0;
    ForEachFacetRecord(CheckedShapeSection(ShapeOf(object), SHAPE_SECTION_FACETS),
                       [&](int32_t number) { largest = number > largest ? number : largest; });
    return largest;
}

void PrepareColourAttribute(int16_t object, const uint8_t* record, const char* name) {
    uint8_t* work = Work();
    if (!work) return;
    int32_t listed = 0;
    // The walk stops at the list's room, so the numbers stored here cannot run into what follows
    // the list.
    ForEachFacetRecord(CheckedShapeSection(ShapeOf(object), SHAPE_SECTION_FACETS), [&](int32_t number) {
        StoreU16(work, size_t(COLOURLIST_FACETS + 2 * listed), uint16_t(number));
        ++listed;
    });
    StoreI16(work, COLOURLIST_COUNT, int16_t(listed));
    StoreI16(work, COLOURLIST_POSITION, 0);
    uint8_t* block = DialogueBlock();
    StoreI16(block, ATTRHEAD_TYPE, LoadI16(record, ATTRHEAD_TYPE));
    StoreI16(block, ATTRHEAD_LENGTH, int16_t(ATTRREC_DATA + listed));
    // Needs the facet numbers and the count stored above, since it reads both from the work
    // buffer.
    Rebuild(record);
    // The list item's last selector is counted from 0: 12 facets give 11.
    if (uint8_t* dialogue = FindDialogueByName(name))
        SetDialItemValue(dialogue, kColourListItem, kColourListLastSelector, uint32_t(listed - 1));
}

uint32_t RunColourAttributePass(const char* name) {
    // The scope also opens the bytes in front of the block back to the list position, so the
    // dialogue can reach that word as well as the colours.
    DialogueDataScope scope(DialogueBlock(), COLOURLIST_BLOCK - COLOURLIST_POSITION,
                            kWorldEditBufferSize - COLOURLIST_BLOCK);
    return uint32_t(RunDialogue(name));
}

void WriteBackColours(uint8_t* record) {
    if (!Work()) return;
    const uint8_t* block = DialogueBlock();
    const int32_t length = RecordLength(record);
    // Runs from the last entry to the first, so when a facet number is listed twice the earlier
    // entry wins: for facets 3, 5, 3 the colour at position 0 replaces the one from position 2.
    for (int32_t i = Listed() - 1; i >= 0; --i) {
        const int32_t at = kColourRecordFacetBase + ListedFacet(i);
        if (at >= ATTRREC_DATA && at < length) record[at] = block[ATTRREC_DATA + i];
    }
}

// Handles one result of the dialogue. False means there is no work buffer or the sibling could not
// be replaced; true also covers buttons that change nothing further.
bool ColourAttributeResult(int16_t type, uint32_t result, uint8_t* record, int16_t object, int32_t oldLength,
                           int32_t* offset, const std::function<void()>& beginStep) {
    if (!Work()) return false;
    // The top byte tells buttons from list codes. A list code of 258 at position 3 moves it to 5;
    // zero and negative codes leave it. The position isn't limited here, so SetAll checks it
    // before use.
    if ((result & kResultFamilyMask) != kButtonFamily) {
        // A list item's code moves the list position.
        if (int32_t(result) > 0)
            StoreI16(Work(), COLOURLIST_POSITION,
                     int16_t(LoadI16(Work(), COLOURLIST_POSITION) + int32_t(result) - kListScrollBias));
        return true;
    }
    // The edits in the block go into the record before any command runs, as the rebuild at the end
    // would otherwise overwrite them.
    WriteBackColours(record);
    const int16_t siblingType = ColourSiblingType(type);
    switch (result) {
        case COLOURRESULT_TO_SHAPE:
            // For the lit types this button leaves the shape alone and lowers the record's colours
            // within their shade ranges instead.
            if (IsLit(type)) Normalize(record);
            else ToShape(record, object, beginStep);
            break;
        case COLOURRESULT_FROM_SHAPE:
            // Lit types take the object's current colours rather than the shape's. Without a
            // source, or with one that doesn't fit, the record stays as edited.
            if (IsLit(type)) {
                if (const uint8_t* current = GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS))
                    TakeRecord(record, current, RecordLength(current), type);
            } else if (const uint8_t* colours = CheckedShapeSection(ShapeOf(object), SHAPE_SECTION_COLOURS)) {
                TakeRecord(record, colours, LoadU16(colours, T_SHAPESECTION::kLength), type);
            }
            break;
        case COLOURRESULT_TO_SIBLING:
            if (!ToSibling(type, record, object, oldLength, offset, beginStep)) return false;
            break;
        case COLOURRESULT_FROM_SIBLING:
            if (const uint8_t* sibling = GetObjectAttr(uint32_t(object), siblingType))
                TakeRecord(record, sibling, RecordLength(sibling), type);
            break;
        case COLOURRESULT_SET_ALL: SetAll(record); break;
        default: break;
    }
    // The command may have changed the record, so the block is filled again for the next pass.
    Rebuild(record);
    return true;
}
