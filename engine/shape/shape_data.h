// The stored form of shapes: the shape chunk ("SHAP") with its shapes and its
// name table, the records a shape is made of, the fixed shapes, the check of a
// whole chunk, the evaluation of points, and the three slot services that
// device libraries call.
//
// Every field is read and written through the byte helpers (engine/core/bytes.h);
// the T_ structs below only name offsets and sizes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/shape/name_table.h"

// ---- the chunk ----------------------------------------------------------------------------
constexpr int32_t kShapeChunkHeader = kChunkHeaderSize;       // the shapes start here
constexpr int32_t kShapeStampField = CHUNK_STAMP_OFFSET;      // int32 offset of a world stamp, 0 none
constexpr int32_t kShapeNameTableField = CHUNK_TABLE_OFFSET;  // int32 offset of the name table, 0 none
constexpr int32_t kShapeCounterField = 250;  // int32 save counter
constexpr int32_t kShapeHeaderText = 48;     // header text, up to byte 199
constexpr int32_t kShapeHeaderTextEnd = 200;

constexpr int32_t kMaxShapeNumber = 4999;       // shapes -1 .. 4999
constexpr int32_t kShapeTableEntries = 5001;    // entry n + 1 for shape n
constexpr int32_t kMaxShapePoints = 2040;       // stored points (2048 with the corners)
constexpr int32_t kMaxShapeEdges = 2048;
constexpr int32_t kMaxEditableShapeLength = 499900;
constexpr int32_t kShapeNameChars = 31;

// ---- T_SHAPE and T_SHAPESECTION ---------------------------------------------------------------
// A shape is a run of sections ended by an i16 -1; its stored length is the
// sum of its section lengths plus 2.
enum SHAPE_SECTION : int16_t {
    SHAPE_SECTION_POINTS = 0,
    SHAPE_SECTION_EDGES = 1,
    SHAPE_SECTION_FACETS = 2,
    SHAPE_SECTION_COLOURS = 3,
    SHAPE_SECTION_TEXT = 5,
    SHAPE_SECTION_SIZE = 6,
    SHAPE_SECTION_PROGRAM = 7,
    SHAPE_SECTION_ANIMCOLOURS = 8,
    SHAPE_SECTION_TEXTURES = 9,
    SHAPE_SECTION_TEXTURELIST = 10,
    SHAPE_SECTION_NORMALS = 11,
};
constexpr int16_t kShapeEndMark = -1;

struct T_SHAPESECTION {
    static constexpr int kType = 0;    // i16
    static constexpr int kLength = 2;  // u16, including this head
    static constexpr int kData = 4;
    static constexpr int kHeadSize = 4;
};
struct T_SHAPE {};  // a run of T_SHAPESECTION ended by kShapeEndMark

// Points section data: u16 points beyond the 8 corners, u16 cells, records.
constexpr int kPointsCount = 4;
constexpr int kPointsCells = 6;
constexpr int kPointsFirst = 8;
// Edges and facets sections: u16 count at +4, records from +6.
constexpr int kSectionCount = 4;
constexpr int kSectionRecords = 6;

// ---- T_SHAPEPOINT ------------------------------------------------------------------------------
struct T_SHAPEPOINT {
    static constexpr int kKind = 0;         // i16 kind word
    static constexpr int kData = 2;         // 6 bytes per cell
    static constexpr int kCellData = 6;
    static constexpr int kStaticSize = 8;
    // Absolute and relative cell data: i16 (or u16) x, y, z; axis a at Coord(a).
    static constexpr int Coord(int a) { return 2 * a; }
};
enum : uint16_t {
    POINT_ABSOLUTE = 0,
    POINT_RELATIVE = 1,
    POINT_GEOMETRIC = 2,
    POINT_ABSOLUTE_UNSIGNED = 3,
    POINT_KIND_MASK = 0x0003,
    POINT_NO_POSITION = 0x0004,
    POINT_CHANNEL_MASK = 0x0038,  // animation channel 0..7 in bits 3-5
    POINT_ORIGIN = 0x4000,
    POINT_DYNAMIC = 0x8000,
};
constexpr int kPointChannelShift = 3;
// Geometric data: i16 base a, i16 base b, byte shift, byte multiplier.
enum : int32_t {
    GEOPOINT_BASE_A = 0,
    GEOPOINT_BASE_B = 2,
    GEOPOINT_SHIFT = 4,
    GEOPOINT_FACTOR = 5,
};

// ---- T_SHAPEEDGE, T_SHAPEFACET ---------------------------------------------------------------------
struct T_SHAPEEDGE {
    static constexpr int kPointA = 0;  // u16
    static constexpr int kPointB = 2;  // u16
    static constexpr int kSize = 4;
};
struct T_SHAPEFACET {
    static constexpr int kVertexCount = 0;  // byte n
    static constexpr int kAttributes = 1;   // byte
    static constexpr int kNumber = 2;       // u16 facet number, from 1
    static constexpr int kEdgeRefs = 4;     // n x u16: edge index in bits 0-14, bit 15 reversed
    static constexpr int Size(int n) { return 4 + 2 * n; }
};
constexpr uint16_t kEdgeRefReversed = 0x8000;
constexpr uint16_t kEdgeRefIndex = 0x7FFF;
// Point `end` (0 the first, 1 the second) of edge e in an edge list, read
// through the byte helpers: a shape's sections lie at any address.
inline uint16_t EdgeListPoint(const int16_t* edges, int32_t e, int32_t end) {
    return LoadU16(edges, size_t(T_SHAPEEDGE::kSize) * size_t(e) + size_t(end ? T_SHAPEEDGE::kPointB : T_SHAPEEDGE::kPointA));
}
enum : uint8_t {
    FACET_MESH_LINK = 0x01,
    FACET_BOTH_SIDES = 0x02,
    FACET_LIGHT_LINK = 0x04,
    FACET_HOLE = 0x08,
    FACET_MESH_HEAD = 0x10,  // {4, 0x10, number, a, b, 0, 0}: a x b facets follow
    FACET_INSIDE = 0x20,
    FACET_ASSOC_LINK = 0x40,
    FACET_TEXTURED = 0x80,
};

// Text section: a NUL-terminated text from the section data (T_SHAPESECTION::kData).
// Size section: the box size as three i32 (x, y, z) from the section data, 16 bytes in all.
constexpr int kSizeSectionLength = 16;
// Animated-colours section: u16 colours per step, u16 steps, then the table.
struct T_SHAPEANIMCOLOURS {
    static constexpr int kColours = 4;
    static constexpr int kSteps = 6;
    static constexpr int kTable = 8;
};

// ---- T_SHAPETEXTURE, texture list, T_SHAPENORMALS -------------------------------------------------
struct T_SHAPETEXTURE {
    static constexpr int kFacet = 0;        // word 0
    static constexpr int kListIndex = 2;    // word 1 (and word 7 for the second set)
    static constexpr int kScaleX = 4;       // 8.8
    static constexpr int kScaleY = 6;
    static constexpr int kOffsetX = 8;
    static constexpr int kOffsetY = 10;
    static constexpr int kPixelSize = 12;
    static constexpr int kSecondSet = 14;   // words 7-12
    static constexpr int kSize = 26;
};
struct T_SHAPENORMALS {
    static constexpr int kSlots = 4;   // u16 vertex slots per cell
    static constexpr int kCells = 6;   // u16
    static constexpr int kZero = 8;    // u16 0
    static constexpr int kCheck = 10;  // u16 check word
    static constexpr int kHeadSize = 12;
    static constexpr int kMaxPerSection = 10920;
};

// ---- T_SHAPENAME: a shape's record in the name table (engine/shape/name_table.h) ----------------
struct T_SHAPENAME {
    static constexpr int kKind = 0;    // u16: 1 shape, 6 sound, 7 image
    static constexpr int kLength = 2;  // u16 38
    static constexpr int kSlot = 4;    // u16 slot number
    static constexpr int kName = 6;    // char[32], NUL-terminated
    static constexpr int kSize = 38;
    static constexpr int kNameSize = 32;
};
constexpr int32_t kNewNameGroupSize = 40;  // a name record and its group end
// Writes a group of one name record into `out` (kNewNameGroupSize bytes): the
// record {kind, length T_SHAPENAME::kSize, number, name} and the group's end.
// The name keeps at most `nameChars` characters (31 leave it terminated; 32
// fill the field), zero-filled; a null name is empty.
void MakeNameGroup(uint8_t* out, uint16_t kind, uint16_t number, const char* name,
                   int32_t nameChars = T_SHAPENAME::kNameSize - 1);

// ---- fixed shapes ----------------------------------------------------------------------------------
constexpr int32_t kNewShapeTemplateSize = 66;
constexpr int32_t kEmptySlotShapeSize = 18;  // {6, 16, 1000, 1000, 1000} and the end mark
extern const uint8_t gNewShapeTemplate[kNewShapeTemplateSize];
extern const uint8_t gEmptySlotShape[kEmptySlotShapeSize];
extern const char gEmptySlotName[8];  // "__EMPTY"
// The eight box corners, (x, y, z) per corner in 1/16384 of the box.
extern const int16_t gShapeCubeCorners[8][3];

// ---- reading shapes ----------------------------------------------------------------------------------
// The length of the shape at `shape` (sections + end mark), reading no byte at
// or beyond `limit` (null: no limit); -1 when a section length is below 4 or
// the shape runs past the limit.
int32_t ShapeStoredLength(const uint8_t* shape, const uint8_t* limit);
// The first section of `type` of a shape, or null.
uint8_t* FindShapeSection(uint8_t* shape, int16_t type);
const uint8_t* FindShapeSection(const uint8_t* shape, int16_t type);

// The record of point n (8 and up) in a points section when cell c (from 1)
// is valid for it; null for a corner, a point beyond the list or an invalid
// cell. The data for cell c lies at record + 2 (+ 6 x (c - 1) when dynamic).
const uint8_t* LocateShapePoint(const uint8_t* pointsSection, int32_t n, int32_t cell);

// Position of point n of a shape in object units for a box of size (sx, sy, sz)
// at cell c. Corners give the box corners; a point that cannot be located,
// or one marked POINT_NO_POSITION, gives 0 with out untouched; else 1.
int32_t ShapePointPosition(const uint8_t* shape, int32_t n, int32_t cell, int32_t sx, int32_t sy,
                           int32_t sz, int32_t out[3]);

// ---- checking a chunk ----------------------------------------------------------------------------------
// Checks that a shape chunk of `length` bytes can be read safely: every
// section lies inside its shape and the chunk, point, edge, facet, texture and
// colour counts fit their sections, there are at most 5001 shapes, and the
// name table (header 240) and the stamp offset (header 236) lie inside the
// chunk with every record fitting. 0 when sound; otherwise -1 with `why` set
// to a short description of the first damage found.
int32_t CheckShapeChunk(const uint8_t* chunk, int32_t length, std::string* why);
// The same checks for one shape of `length` bytes (its sections and end
// mark, as it is copied into a world): 0 when sound and exactly `length`
// long, else -1 with `why` set.
int32_t CheckShapeRun(const uint8_t* shape, int32_t length, std::string* why);
// Checks a name table that starts at `table` and may run to `end`; 0 or -1
// with `why` set. `tableEnd` (optional) receives the position after it.
int32_t CheckNameTable(const uint8_t* table, const uint8_t* end, std::string* why,
                       const uint8_t** tableEnd);
