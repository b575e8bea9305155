// The index over the shape chunk (gShapeBlock): per-shape pointers rebuilt
// after every change, the resize routine through which every insertion into
// or removal from the chunk goes, the comparison of two shapes, the list of
// named shapes, and the exchange with other shape files (load a SHAP chunk,
// merge chosen shapes without duplicates, pack chosen shapes for export).
#pragma once

#include <cstdint>

#include "engine/core/bytes.h"
#include "engine/shape/shape_data.h"

// ---- per-shape tables (entry n + 1 for shape n = -1..4999; null = absent) ------------------
extern uint8_t* gShapeRecordTable[kShapeTableEntries];    // start of the shape's first section
extern uint8_t* gShapeEdgeSections[kShapeTableEntries];    // edges section data (the count word)
extern uint8_t* gShapeFacetSections[kShapeTableEntries];   // facets section data (the count word)
extern uint8_t* gShapeNormalSections[kShapeTableEntries];  // first normals section, from its head
extern uint8_t** const gShapeRecordIndex;                 // &gShapeRecordTable[1]

// The shape record of shape number n (null for a number outside -1..4999 or
// an absent shape).
inline uint8_t* ShapeRecordOf(int32_t n) { return n < -1 || n > kMaxShapeNumber ? nullptr : gShapeRecordIndex[n]; }
// A section of a shape whose length covers at least its head (null for none).
inline uint8_t* CheckedShapeSection(uint8_t* shape, int16_t type) {
    uint8_t* s = shape ? FindShapeSection(shape, type) : nullptr;
    return s && LoadU16(s, T_SHAPESECTION::kLength) >= T_SHAPESECTION::kHeadSize ? s : nullptr;
}

// Section pointers of the shape under edit (types 0, 1, 2, 3, 5, 6, 7, 8, 9,
// 10 and the last type 11), into the edit buffer; index by section type.
extern uint8_t* gShapeEditSections[12];

// A SHAP chunk read from a file, held until it is merged (an engine block).
extern uint8_t* gShapeLoadedBlock;
extern int32_t gShapeLoadedLength;
// Null, or a 256-byte colour map applied to the colours of merged shapes.
extern uint8_t* gClipArtRemapTable;
// The chunk's used length when the editor last accounted for it.
extern int32_t gShapeChunkLengthMark;

// ---- shape lists: 9-byte entries {Ref32 name; i32 shape number; byte flags}, null name ends ----
constexpr int32_t kShapeListEntrySize = 9;
const char* ShapeListName(const uint8_t* list, int32_t i);
int32_t ShapeListNumber(const uint8_t* list, int32_t i);
void SetShapeListEntry(uint8_t* list, int32_t i, const char* name, int32_t number, uint8_t flags);
void SetShapeListNumber(uint8_t* list, int32_t i, int32_t number);
int32_t ShapeListCount(const uint8_t* list);  // entries before the null name

// ---- index ----------------------------------------------------------------------------------
// Rebuilds the four tables and gShapeNameTable from gShapeBlock. The walk
// stays inside the used bytes and indexes at most 5001 shapes; shapes past a
// damaged one are left out.
void IndexShapeBlock();
// Re-points the edited shape's entries and the attribute slots of the object
// under edit at the edit buffer; nothing outside the shape editor. Defined by
// the shape editor (editors/shape).
void IndexCurrentShapeSections();
// Number of shapes the last IndexShapeBlock found (shape -1 included).
int32_t CountIndexedShapes();
// The list-end word of gShapeBlock (the -1 after the last shape), or null
// when the chunk is damaged.
uint8_t* ShapeListEnd();

// ---- resizing ---------------------------------------------------------------------------------
// Replaces oldLen bytes at dst in gShapeBlock by newLen bytes from src,
// growing the block to 3/2 of its capacity as often as needed. Returns how far
// the block moved (0 when it stayed). Out of memory: the alert, this call's
// own undo record is dropped (the step in progress is not undone),
// gOutOfMemoryFlag is set and the chunk is unchanged.
int32_t ResizeShapeBlock(uint8_t* dst, int32_t newLen, int32_t oldLen, uint8_t* blockEnd,
                         const uint8_t* src);

// Inserts a name group (records and their 0xFFFF) at the start of the
// chunk's name groups, creating the name table (FF FF FF FF at the end of the
// used bytes) when the chunk has none. 0, or -1 when the chunk could not grow
// (gOutOfMemoryFlag) or its name table is damaged.
int32_t InsertShapeNameGroup(const uint8_t* group, int32_t length);
// Creates an empty name table when the chunk has none; 0 or -1.
int32_t EnsureShapeNameTable();

// ---- slot services (device-library cells 393 and 394) ----------------------------------------------
// 1 + the highest shape number (0..4999) that has a shape; 0 when none.
int32_t CountShapeSlots();
// Stores the shape at `shape` under `name` and returns the slot used, or -1
// (slot number beyond 4999, a malformed shape, or the chunk could not grow).
int32_t StoreShapeInSlot(const uint8_t* shape, const char* name, int32_t n);
// The same service under its service-table name.
int16_t StoreShapeSlot(const uint8_t* shape, const char* name, int32_t n);
// Frees slot n (0..4999): 0 when slot n was freed, else -1.
int16_t ClearShapeSlot(int32_t n);
