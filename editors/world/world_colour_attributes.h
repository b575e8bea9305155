// The attribute editor's steps for the four colour records: CURRENT_COLOURS
// (type 1, EDIT_W_COL), INITIAL_COLOURS (2, EDIT_W_DEF), LIT_COLOURS (23,
// EDIT_W_LIT) and INITIAL_LIT_COLOURS (24, EDIT_W_DLC). Types 1 and 2 are
// siblings, and so are 23 and 24.
//
// Colour record: {i16 type, u16 length = 4 + colours, one u8 palette index
// per facet}; facet n (from 1) at record byte 3 + n.
//
// The dialogue sees the colours in the order of the shape's facet section,
// not by facet number: the facet-ordered block in gWorldEditBuffer holds
//   +0     i16 the number of listed facets (the facet section's records, at
//          most kMaxListedFacets)
//   +8+2i  u16 the facet number of the i-th record of the facet section
//   +8190  i16 the list position word (preset 0)
//   +8192  the dialogue's block {i16 type, i16 length = 4 + count, count
//          colours in section order}
// while the record copy stays in the standard data block. Every button
// writes the block back into the record copy first and rebuilds it after.
//
// Results of the colour dialogues besides OK, Cancel and Delete:
//   0x54000010  types 1, 2: the record's colours into the shape's colour
//               section (saved for undo in the edit's step; shapes marked
//               changed); types 23, 24: each colour lowered to the first
//               colour of its shade range (gPaletteShadeRanges)
//   0x54000011  types 1, 2: the record copy from the shape's colour section;
//               types 23, 24: from the object's CURRENT_COLOURS
//   0x54000012  the sibling record replaced by the record copy (saved for
//               undo in the edit's step)
//   0x54000013  the record copy from the sibling record
//   0x54000014  the Select Color picker EDIT_SETCOL on one byte; OK sets
//               every colour of the record copy to the chosen one
//   other 0x54xxxxxx: written back and rebuilt only; any other positive code
//   r moves the list position word by r - 256. A button that needs a record
//   or section the object or its shape lacks changes nothing.
#pragma once

#include <cstdint>
#include <functional>

// The facet-ordered block in gWorldEditBuffer.
enum : int32_t {
    COLOURLIST_COUNT = 0,            // i16
    COLOURLIST_FACETS = 8,           // u16 per listed facet
    COLOURLIST_POSITION = 8190,      // i16 the list position word
    COLOURLIST_BLOCK = 8192,         // the dialogue's block
};
constexpr int32_t kMaxListedFacets = (COLOURLIST_POSITION - COLOURLIST_FACETS) / 2;
// Record byte of facet n: 3 + n.
constexpr int32_t kColourRecordFacetBase = 3;

enum : uint32_t {
    COLOURRESULT_TO_SHAPE = 0x54000010,    // lit types: normalize
    COLOURRESULT_FROM_SHAPE = 0x54000011,  // lit types: from the current colours
    COLOURRESULT_TO_SIBLING = 0x54000012,
    COLOURRESULT_FROM_SIBLING = 0x54000013,
    COLOURRESULT_SET_ALL = 0x54000014,
};
// The in-world dialogue's list item and the selector that takes the last list index.
constexpr int32_t kColourListItem = 2;
constexpr int32_t kColourListLastSelector = 56;

// Types 1, 2, 23 and 24.
bool IsColourAttribute(int32_t type);
// The sibling type of a colour type (1 <-> 2, 23 <-> 24); -1 for others.
int16_t ColourSiblingType(int32_t type);

// The default of a new record of `type` for `object` in `record` (zeroed to
// the minimum length, head set): the shape's colour section, then a sibling
// record in its place. False when the shape has no facets (message 2597, the
// count in the work buffer 0) or the default would not fit the data block
// (message 2609); the dialogue is then not run.
bool ColourRecordDefault(int16_t type, int16_t object, uint8_t* record);
// The largest facet number of `object`'s shape's facet section (0 when it
// has none).
int32_t LargestFacetNumber(int16_t object);
// Builds the facet-ordered block from the record copy for `object`'s shape
// and gives the in-world dialogue `name` its list length.
void PrepareColourAttribute(int16_t object, const uint8_t* record, const char* name);
// One pass of the dialogue on the facet-ordered block; its result.
uint32_t RunColourAttributePass(const char* name);
// The block's colours into the record copy (facets the record does not
// reach are left out).
void WriteBackColours(uint8_t* record);
// Acts on a result other than OK, Cancel and Delete (write back, act,
// rebuild). `beginStep` opens the edit's undo step before a change is saved;
// *offset is the edited record's offset in the object header when the record
// exists (oldLength > 0), taken again after the sibling moved. False when the
// edit ends (memory ran out).
bool ColourAttributeResult(int16_t type, uint32_t result, uint8_t* record, int16_t object, int32_t oldLength,
                           int32_t* offset, const std::function<void()>& beginStep);
