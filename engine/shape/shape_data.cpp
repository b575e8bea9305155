/*
 * Reads shapes stored as runs of length-prefixed sections closed by an end mark, works out point
 * positions from them, and checks shape chunks and name tables. The reading functions follow the
 * stored lengths with few or no bounds of their own, so they need data whose sections and end mark
 * are intact; the checking functions test those lengths against a known end. Checking goes from
 * the chunk to each shape, to each section, and then to the references between sections. A failed
 * check returns -1 and, when the caller passes a string, puts the reason in it.
 */
#include "engine/shape/shape_data.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/shape/name_table.h"

// {0, 8, 0, 1} {1, 6, 0} {2, 6, 0} {3, 4} {7, 5, 0} {5, 5, 0}
// {6, 16, 10000, 10000, 10000} {9, 6, 0} {10, 8, 1, 0} -1
const uint8_t gNewShapeTemplate[kNewShapeTemplateSize] = {
    0, 0, 8, 0, 0, 0, 1, 0,                  // points: none beyond the corners, 1 cell
    1, 0, 6, 0, 0, 0,                        // edges: none
    2, 0, 6, 0, 0, 0,                        // facets: none
    3, 0, 4, 0,                              // colours: none
    7, 0, 5, 0, 0,                           // program: empty
    5, 0, 5, 0, 0,                           // text: empty
    6, 0, 16, 0, 0x10, 0x27, 0, 0, 0x10, 0x27, 0, 0, 0x10, 0x27, 0, 0,  // size 10000^3
    9, 0, 6, 0, 0, 0,                        // textures: none
    10, 0, 8, 0, 1, 0, 0, 0,                 // texture list: entry 0 only
    0xFF, 0xFF,
};

// {6, 16, 1000, 1000, 1000} -1: 18 bytes.
const uint8_t gEmptySlotShape[kEmptySlotShapeSize] = {
    6, 0, 16, 0, 0xE8, 0x03, 0, 0, 0xE8, 0x03, 0, 0, 0xE8, 0x03, 0, 0, 0xFF, 0xFF,
};

const char gEmptySlotName[8] = "__EMPTY";

// Corner i follows the bits of its index: 4 selects x, 2 selects y and 1 selects z, as in
// PointPositionAt. The value 16384 is the full box size on the scale of relative points: 16384 *
// 10000 >> 14 gives 10000.
const int16_t gShapeCubeCorners[8][3] = {
    {0, 0, 0},         {0, 0, 16384},         {0, 16384, 0},         {0, 16384, 16384},
    {16384, 0, 0},     {16384, 0, 16384},     {16384, 16384, 0},     {16384, 16384, 16384},
};

// ---- reading shapes -----------------------------------------------------------------------------

int32_t ShapeStoredLength(const uint8_t* shape, const uint8_t* limit) {
    // The length counts the end mark too, so gEmptySlotShape, one section of 16 bytes and the
    // mark, measures 18. A null limit turns the bounds tests off, and the walk then relies on the
    // end mark being there.
    if (!shape) return -1;
    const uint8_t* p = shape;
    for (;;) {
        if (limit && p + 2 > limit) return -1;
        if (LoadI16(p, T_SHAPESECTION::kType) == kShapeEndMark) break;
        if (limit && p + 4 > limit) return -1;
        uint16_t len = LoadU16(p, T_SHAPESECTION::kLength);
        if (len < T_SHAPESECTION::kHeadSize) return -1;
        if (limit && len > limit - p) return -1;
        p += len;
        // Tested after each section, which adds at most 65535 bytes, so the sum with the 2 bytes
        // of the mark still fits the int32 result.
        if (p - shape > 0x7FFFFF00) return -1;
    }
    return static_cast<int32_t>(p - shape) + 2;
}

// Returns the first section of the type, so a later one of the same type is never reached. There
// is no limit argument: the walk stops only at the type, the end mark or a length too short for a
// head.
const uint8_t* FindShapeSection(const uint8_t* shape, int16_t type) {
    if (!shape) return nullptr;
    const uint8_t* p = shape;
    while (LoadI16(p, T_SHAPESECTION::kType) != kShapeEndMark) {
        if (LoadI16(p, T_SHAPESECTION::kType) == type) return p;
        uint16_t len = LoadU16(p, T_SHAPESECTION::kLength);
        if (len < T_SHAPESECTION::kHeadSize) return nullptr;
        p += len;
    }
    return nullptr;
}

uint8_t* FindShapeSection(uint8_t* shape, int16_t type) {
    return const_cast<uint8_t*>(FindShapeSection(static_cast<const uint8_t*>(shape), type));
}

// Bytes of a point record for a shape of `cells` cells.
static int32_t PointRecordSize(uint16_t kind, int32_t cells) {
    // A dynamic point stores one block of data per cell after its kind word, while a static point
    // has one fixed size whatever the cell count. With 0 cells a dynamic record shrinks to its
    // 2-byte kind word.
    return (kind & POINT_DYNAMIC) ? 2 + T_SHAPEPOINT::kCellData * cells : T_SHAPEPOINT::kStaticSize;
}

// Finds the record by walking from the first one, because static and dynamic records differ in
// size and a point's offset cannot be computed from its number. Numbers below 8 are box corners
// and have no record, so point 8 is the first record of the section. Cells count from 1.
const uint8_t* LocateShapePoint(const uint8_t* section, int32_t n, int32_t cell) {
    if (!section || n < 8) return nullptr;
    int32_t count = LoadU16(section, kPointsCount);
    int32_t cells = LoadU16(section, kPointsCells);
    if (n >= 8 + count) return nullptr;
    // A cell count of 0 passes here for the sake of static points, which do not use the cell; a
    // dynamic point in such a section is turned down once its kind is known.
    if (cell < 1 || (cells != 0 && cell > cells)) return nullptr;
    const uint8_t* end = section + LoadU16(section, T_SHAPESECTION::kLength);
    const uint8_t* p = section + kPointsFirst;
    for (int32_t i = 8; i < n; ++i) {
        if (p + 2 > end) return nullptr;
        p += PointRecordSize(LoadU16(p, T_SHAPEPOINT::kKind), cells);
    }
    if (p + 2 > end) return nullptr;
    uint16_t kind = LoadU16(p, T_SHAPEPOINT::kKind);
    if (!(kind & POINT_DYNAMIC)) cell = 1;
    if (p + PointRecordSize(kind, cells) > end) return nullptr;
    if ((kind & POINT_DYNAMIC) && cell > cells) return nullptr;
    return p;
}

// Resolves a point to object coordinates, calling itself for the two base points of a geometric
// point. Returns false when the point has no record or carries no position; out may then be unset,
// so a caller must supply its own value.
static bool PointPositionAt(const uint8_t* points, int32_t n, int32_t cell, const int32_t size[3],
                            int32_t out[3], int depth) {
    if (n < 0) {  // a negative base number places the point at the origin
        out[0] = out[1] = out[2] = 0;
        return true;
    }
    if (n < 8) {
        out[0] = (n & 4) ? size[0] : 0;
        out[1] = (n & 2) ? size[1] : 0;
        out[2] = (n & 1) ? size[2] : 0;
        return true;
    }
    const uint8_t* rec = LocateShapePoint(points, n, cell);
    if (!rec) return false;
    uint16_t kind = LoadU16(rec, T_SHAPEPOINT::kKind);
    if (kind & POINT_NO_POSITION) return false;
    const uint8_t* d = rec + T_SHAPEPOINT::kData;
    // Cells are numbered from 1, so cell 1 uses the data right after the kind word and cell 3
    // skips two blocks.
    if (kind & POINT_DYNAMIC) d += T_SHAPEPOINT::kCellData * (cell - 1);
    switch (kind & POINT_KIND_MASK) {
    case POINT_RELATIVE: {
        int64_t s[3] = {size[0], size[1], size[2]};
        int k = 14;
        // Halves all three sizes together until they fit 15 bits, dropping one bit of the final
        // shift for each halving so the scale is kept. With size 40000 and coordinate 8192, the
        // size becomes 20000 and k 13, and 8192 * 20000 >> 13 gives 20000, half the size. The low
        // bits of the smaller sizes are lost on the way. A negative size never clears its high
        // bits, so the k > 0 test is what ends the loop.
        while ((static_cast<uint64_t>(s[0] | s[1] | s[2]) & ~0x7FFFull) != 0 && k > 0) {
            s[0] >>= 1, s[1] >>= 1, s[2] >>= 1;
            --k;
        }
        for (int a = 0; a < 3; ++a) out[a] = static_cast<int32_t>((LoadI16(d, T_SHAPEPOINT::Coord(a)) * s[a]) >> k);
        return true;
    }
    case POINT_GEOMETRIC: {
        // Base points lie before the point in any sound shape; the depth bound
        // keeps a shape whose points refer to each other from recursing forever.
        if (depth > kMaxShapePoints + 8) return false;
        int32_t a[3], b[3];
        // A base that cannot be resolved counts as the origin instead of failing the whole point.
        // Both bases are read in the same cell as the point itself, so a point between two
        // animated ones follows them from cell to cell.
        if (!PointPositionAt(points, LoadI16(d, GEOPOINT_BASE_A), cell, size, a, depth + 1)) a[0] = a[1] = a[2] = 0;
        if (!PointPositionAt(points, LoadI16(d, GEOPOINT_BASE_B), cell, size, b, depth + 1)) b[0] = b[1] = b[2] = 0;
        int shift = LoadU8(d, GEOPOINT_SHIFT) & 31;
        int mult = LoadU8(d, GEOPOINT_FACTOR);
        for (int i = 0; i < 3; ++i) {
            int64_t diff = static_cast<int64_t>(b[i]) - a[i];
            // The point lies at a + (b - a) * factor / 2^shift, and a factor of 0 means 1. With a
            // = 100, b = 500, factor 3 and shift 2, the difference 400 becomes 1200, then 300, and
            // the point is at 400. The difference is held in 64 bits so that the multiplication
            // cannot overflow.
            if (mult) diff *= mult;
            out[i] = static_cast<int32_t>(a[i] + (diff >> shift));
        }
        return true;
    }
    // Differs from the default case only in sign: a stored 0xFFFF is 65535 here and -1 there.
    case POINT_ABSOLUTE_UNSIGNED:
        for (int i = 0; i < 3; ++i) out[i] = LoadU16(d, T_SHAPEPOINT::Coord(i));
        return true;
    default:
        for (int i = 0; i < 3; ++i) out[i] = LoadI16(d, T_SHAPEPOINT::Coord(i));
        return true;
    }
}

int32_t ShapePointPosition(const uint8_t* shape, int32_t n, int32_t cell, int32_t sx, int32_t sy,
                           int32_t sz, int32_t out[3]) {
    const int32_t size[3] = {sx, sy, sz};
    const uint8_t* points = FindShapeSection(shape, SHAPE_SECTION_POINTS);
    // Corners and negative numbers need no record, so they resolve even in a shape without a
    // points section.
    if (n >= 8 && !points) return 0;
    int32_t pos[3];
    if (!PointPositionAt(points, n, cell, size, pos, 0)) return 0;
    // Copied only after success, so the caller's out keeps its old values when 0 is returned.
    out[0] = pos[0], out[1] = pos[1], out[2] = pos[2];
    return 1;
}

// ---- checking a chunk --------------------------------------------------------------------------------

static int32_t Damaged(std::string* why, const std::string& text) {
    if (why) *why = text;
    return -1;
}

// Checks the data of one section against its own length.
static bool CheckSection(const uint8_t* s, int32_t len, std::string* why) {
    // The caller has already made sure that len covers the section head and stays inside the
    // chunk. Each case tests the fixed part of its section before reading a count from it.
    int16_t type = LoadI16(s, T_SHAPESECTION::kType);
    auto fail = [&](const char* what) {
        if (why) *why = std::string(what);
        return false;
    };
    switch (type) {
    case SHAPE_SECTION_POINTS: {
        if (len < kPointsFirst) return fail("a points section is too short");
        int32_t count = LoadU16(s, kPointsCount), cells = LoadU16(s, kPointsCells);
        int32_t at = kPointsFirst;
        for (int32_t i = 0; i < count; ++i) {
            if (at + 2 > len) return fail("the points do not fit their section");
            // The size of a dynamic record depends on the section's cell count, so the records are
            // stepped through one by one instead of multiplying a count by a size.
            at += PointRecordSize(LoadU16(s, at), cells);
            if (at > len) return fail("the points do not fit their section");
        }
        return true;
    }
    case SHAPE_SECTION_EDGES:
        if (len < kSectionRecords) return fail("an edges section is too short");
        if (kSectionRecords + T_SHAPEEDGE::kSize * LoadU16(s, kSectionCount) > len)
            return fail("the edges do not fit their section");
        return true;
    case SHAPE_SECTION_FACETS: {
        if (len < kSectionRecords) return fail("a facets section is too short");
        int32_t count = LoadU16(s, kSectionCount);
        int32_t at = kSectionRecords;
        for (int32_t i = 0; i < count; ++i) {
            // The fixed part of the facet must fit before its first byte, the vertex count, is
            // read; that count then gives the facet's full size for the second test.
            if (at + T_SHAPEFACET::kEdgeRefs > len) return fail("the facets do not fit their section");
            at += T_SHAPEFACET::Size(LoadU8(s, at));
            if (at > len) return fail("the facets do not fit their section");
        }
        return true;
    }
    case SHAPE_SECTION_TEXT:
        // The zero byte has to lie within the section, otherwise reading the text as a string
        // would run on into whatever follows.
        if (len < T_SHAPESECTION::kData + 1 || !std::memchr(s + T_SHAPESECTION::kData, 0, len - T_SHAPESECTION::kData))
            return fail("a text section has no end");
        return true;
    case SHAPE_SECTION_SIZE:
        if (len < kSizeSectionLength) return fail("a size section is too short");
        return true;
    case SHAPE_SECTION_ANIMCOLOURS: {
        if (len < T_SHAPEANIMCOLOURS::kTable) return fail("an animated-colours section is too short");
        int32_t table = LoadU16(s, T_SHAPEANIMCOLOURS::kColours) * LoadU16(s, T_SHAPEANIMCOLOURS::kSteps);
        if (T_SHAPEANIMCOLOURS::kTable + table > len) return fail("the animated colours do not fit their section");
        return true;
    }
    case SHAPE_SECTION_TEXTURES:
        if (len < kSectionRecords) return fail("a textures section is too short");
        if (kSectionRecords + T_SHAPETEXTURE::kSize * LoadU16(s, kSectionCount) > len)
            return fail("the textures do not fit their section");
        return true;
    case SHAPE_SECTION_TEXTURELIST:
        if (len < kSectionRecords) return fail("a texture-list section is too short");
        if (kSectionRecords + 2 * LoadU16(s, kSectionCount) > len)
            return fail("the texture list does not fit its section");
        return true;
    case SHAPE_SECTION_NORMALS:
        if (len < T_SHAPENORMALS::kHeadSize) return fail("a normals section is too short");
        return true;
    // Types without a case here, such as the program section, pass on their length alone.
    default:
        return true;
    }
}

// Follows the same layout as the walks in name_table.cpp, but reports why a table does not fit
// instead of answering null. On success it returns 0 and, if asked, gives the position just past
// the final 0xFFFF.
int32_t CheckNameTable(const uint8_t* table, const uint8_t* end, std::string* why,
                       const uint8_t** tableEnd) {
    const uint8_t* p = table;
    for (;;) {  // leading records up to the -1
        if (p + 2 > end) return Damaged(why, "the name table has no end");
        if (LoadI16(p, T_NAMELEAD::kType) == kNameLeadEnd) break;
        if (p + T_NAMELEAD::kHeadSize > end) return Damaged(why, "the name table has no end");
        uint16_t len = LoadU16(p, T_NAMELEAD::kLength);
        if (len < T_NAMELEAD::kHeadSize || len > end - p)
            return Damaged(why, "a name-table record does not fit the chunk");
        p += len;
    }
    p += 2;
    for (;;) {  // groups
        if (p + 2 > end) return Damaged(why, "the name table has no end");
        if (LoadU16(p, T_NAMERECORD::kKind) == kNameGroupEnd) break;  // the empty group ends the table
        while (LoadU16(p, T_NAMERECORD::kKind) != kNameGroupEnd) {
            if (p + T_NAMERECORD::kHeadSize > end) return Damaged(why, "the name table has no end");
            uint16_t kind = LoadU16(p, T_NAMERECORD::kKind), len = LoadU16(p, T_NAMERECORD::kLength);
            if (len < T_NAMERECORD::kHeadSize || len > end - p)
                return Damaged(why, "a name-table record does not fit the chunk");
            // Only these three kinds are held to the fixed name record with a zero byte inside its
            // name field. Object and program records are checked by length alone.
            if (kind == NAME_KIND_SHAPE || kind == NAME_KIND_SOUND || kind == NAME_KIND_IMAGE) {
                if (len < T_SHAPENAME::kSize) return Damaged(why, "a name record is too short");
                if (!std::memchr(p + T_SHAPENAME::kName, 0, T_SHAPENAME::kNameSize))
                    return Damaged(why, "a name has no end");
            }
            p += len;
            // The loop condition reads the next kind word straight away, so the 2 bytes must be
            // known to exist first.
            if (p + 2 > end) return Damaged(why, "the name table has no end");
        }
        p += 2;
    }
    if (tableEnd) *tableEnd = p + 2;
    return 0;
}

// Every edge reference of the facets section (checked already) names an
// edge of the edges section: the renderer and the editors index the edges
// with them. The first section of each kind is the one they use. A facet that
// is not drawn holds counts (a sorted group's size), not edges.
static bool FacetEdgesExist(const uint8_t* facets, const uint8_t* edges) {
    int32_t edgeCount = LoadU16(edges, kSectionCount);
    int32_t at = kSectionRecords;
    for (int32_t i = LoadU16(facets, kSectionCount); i > 0; --i) {
        int32_t n = LoadU8(facets, at + T_SHAPEFACET::kVertexCount);
        bool drawn = !(LoadU8(facets, at + T_SHAPEFACET::kAttributes) & FACET_MESH_HEAD);
        // The mask strips the bits of the reference that are not part of the index. With 12 edges,
        // index 11 passes and 12 fails.
        for (int32_t v = 0; drawn && v < n; ++v)
            if ((LoadU16(facets, at + T_SHAPEFACET::kEdgeRefs + 2 * v) & kEdgeRefIndex) >= edgeCount) return false;
        // Undrawn facets are stepped over with the same size formula, so the position stays right
        // for the facets after them.
        at += T_SHAPEFACET::Size(n);
    }
    return true;
}

// Checks the shape at `p` (its sections and end mark) up to `end`: its
// length, or -1 with `why` set.
static int32_t CheckOneShape(const uint8_t* shape, const uint8_t* end, std::string* why) {
    const uint8_t* p = shape;
    const uint8_t *edges = nullptr, *facets = nullptr;
    for (;;) {
        if (p + 2 > end) return Damaged(why, "a shape has no end");
        if (LoadI16(p, T_SHAPESECTION::kType) == kShapeEndMark) break;
        if (p + 4 > end) return Damaged(why, "a shape has no end");
        uint16_t len = LoadU16(p, T_SHAPESECTION::kLength);
        if (len < T_SHAPESECTION::kHeadSize || len > end - p)
            return Damaged(why, "a section length runs past the chunk");
        if (!CheckSection(p, len, why)) return -1;
        int16_t type = LoadI16(p, T_SHAPESECTION::kType);
        if (type == SHAPE_SECTION_EDGES && !edges) edges = p;
        if (type == SHAPE_SECTION_FACETS && !facets) facets = p;
        p += len;
    }
    // Left until the end mark because the sections may come in either order, and both must have
    // passed their own check before they are read together.
    if (edges && facets && !FacetEdgesExist(facets, edges))
        return Damaged(why, "a facet names an edge its shape does not have");
    return int32_t(p + 2 - shape);
}

int32_t CheckShapeRun(const uint8_t* shape, int32_t length, std::string* why) {
    if (!shape || length < 2) return Damaged(why, "a shape has no end");
    const int32_t used = CheckOneShape(shape, shape + length, why);
    if (used < 0) return -1;
    // The run must hold exactly one shape; bytes beyond its end mark are refused.
    if (used != length) return Damaged(why, "a shape has bytes after its end");
    return 0;
}

int32_t CheckShapeChunk(const uint8_t* chunk, int32_t length, std::string* why) {
    if (!chunk || length < kShapeChunkHeader + 2) return Damaged(why, "the chunk holds no shape list");
    const uint8_t* end = chunk + length;
    const uint8_t* p = chunk + kShapeChunkHeader;
    int32_t shapes = 0;
    for (;;) {
        if (p + 2 > end) return Damaged(why, "the shape list has no end");
        // A shape's own end mark was consumed with the shape, so an end mark found here, where a
        // first section would start, closes the list. An empty shape therefore cannot stand in the
        // list: it would read as its end.
        if (LoadI16(p, T_SHAPESECTION::kType) == kShapeEndMark) break;
        if (++shapes > kShapeTableEntries) return Damaged(why, "the chunk holds more than 5000 shapes");
        // This length is that of one shape and hides the parameter inside the loop; the offset
        // tests further down use the chunk's length again.
        const int32_t length = CheckOneShape(p, end, why);
        if (length < 0) return -1;
        p += length;
    }
    const uint8_t* listEnd = p + 2;
    int32_t table = LoadI32(chunk, kShapeNameTableField);
    if (table != 0) {
        // Offsets count from the start of the chunk. The table may begin right after the list's
        // end mark at the earliest, and must leave 2 bytes for its first word; an offset of 0
        // means there is no table.
        if (table < listEnd - chunk || table > length - 2)
            return Damaged(why, "the name table lies outside the chunk");
        if (CheckNameTable(chunk + table, end, why, nullptr) != 0) return -1;
    }
    int32_t stamp = LoadI32(chunk, kShapeStampField);
    if (stamp < 0 || stamp > length) return Damaged(why, "the stamp offset lies outside the chunk");
    return 0;
}

// Builds one name record followed by the 0xFFFF that closes its group, so out needs
// kNewNameGroupSize bytes. Clearing it first leaves the rest of the name field zero.
void MakeNameGroup(uint8_t* out, uint16_t kind, uint16_t number, const char* name, int32_t nameChars) {
    std::memset(out, 0, kNewNameGroupSize);
    StoreU16(out, T_SHAPENAME::kKind, kind);
    StoreU16(out, T_SHAPENAME::kLength, T_SHAPENAME::kSize);
    StoreU16(out, T_SHAPENAME::kSlot, number);
    // nameChars has to be smaller than the name field, so that a zero byte remains after a long
    // name; CheckNameTable refuses shape, sound and image names without one.
    if (name) std::memcpy(out + T_SHAPENAME::kName, name, strnlen(name, size_t(nameChars)));
    StoreU16(out, T_SHAPENAME::kSize, kNameGroupEnd);
}
