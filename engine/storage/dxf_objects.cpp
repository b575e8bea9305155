// A built drawing block and its inserts to world objects: one object per
// sub-object node, placed and sized in world units, linked into a tree; the
// block's inserts become children with the inserting transformation, and a
// mirrored insert gets a mirrored copy of its shape.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_local.h"

// Records in these lists are linked by byte offsets, not pointers, because AppendDxfBytes may move
// a list whenever it grows. A pointer into any of them is good only until the next append.
uint8_t* gDxfObjects;
int32_t gDxfObjectBytes;
uint8_t* gDxfObjectNames;
int32_t gDxfObjectNameBytes;
int32_t gDxfObjectCount;
// Also the offset of the first object appended, which AddDxfObject uses to tell that object from
// later ones.
int32_t gDxfRootLength = kDxfRootLengthInitial;

namespace {

// Head 4, two triples of int16 angles 12, two bytes left zero, three int32 offsets 12: 30 bytes.
constexpr int32_t kRotationRecordSize = 30;
// Head 4, three int32 left zero, three int32 extents: 28 bytes.
constexpr int32_t kExtentRecordSize = 28;
// 27 characters and a five-character suffix such as "[001]" fill the 32-byte name field exactly.
constexpr int32_t kObjectNameChars = 27;
constexpr double kIntLimit = 2147483647.0;
// A facet whose edges are not known is shaded as a facet of three.
constexpr int32_t kFacetEdgesUnknown = 3;

// Signed size in world units of the block being expanded, negative on a mirrored axis until
// BuildDxfObject turns it positive. Each expansion overwrites it together with sPos, so both hold
// only while that block's own nodes are built.
int32_t sExt[3];
// Position of the block's object relative to the corner of its parent's object; added for node 0
// only.
int32_t sPos[3];
// One counter for both recursions, through a block's nodes and through nested inserts. Each
// increment is paired with a decrement after the call, so it returns to its old value on failure
// as well.
int32_t sDepth;
std::vector<int32_t> sObjectOffsets;  // every object appended, for checking offsets handed in

int32_t* const sInsertOffset[3] = {&gDxfInsertOffsetX, &gDxfInsertOffsetY, &gDxfInsertOffsetZ};

double LoadD(const uint8_t* b, int32_t off) { return fwbytes::Load<double>(b, off); }
void StoreD(uint8_t* b, int32_t off, double v) { fwbytes::Store<double>(b, off, v); }

// Guards the casts from double to int32, which are undefined in C++ for values out of range. NaN
// and infinity fail. The limit is symmetric, so -2147483648 is refused too and a value that passed
// can be negated without overflow.
bool Fits(double v) { return std::isfinite(v) && std::fabs(v) <= kIntLimit; }

// Offsets come in from the converter and are later written through as link positions, so one that
// does not start a record would corrupt the list. 0 is accepted as the root object.
bool KnownOffset(int32_t off) {
    return off == 0 || std::find(sObjectOffsets.begin(), sObjectOffsets.end(), off) != sObjectOffsets.end();
}

// The root object that starts the list: a header, zeros and the end mark.
bool StartObjectList() {
    if (gDxfObjects) return true;
    // The root must at least hold a header and the two-byte end mark, since both are written into
    // it below; a length out of range falls back to the initial one.
    if (gDxfRootLength < OBJ_HEADER_SIZE + 2 || gDxfRootLength > 0x10000) gDxfRootLength = kDxfRootLengthInitial;
    std::vector<uint8_t> root(size_t(gDxfRootLength), 0);
    StoreI16(root.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreU16(root.data(), OBJ_RUN_LENGTH, uint16_t(gDxfRootLength));
    StoreI16(root.data(), OBJ_SHAPE, -1);
    StoreI16(root.data(), gDxfRootLength - 2, -1);
    // Offsets noted for an earlier list mean nothing in the new one.
    sObjectOffsets.clear();
    return AppendDxfBytes(gDxfObjects, gDxfObjectBytes, root.data(), gDxfRootLength);
}

// The node record n of the block, or null when the block has none that far.
uint8_t* NodeOf(uint8_t* block, int32_t n) {
    int32_t count = LoadI16(block, DXFBLOCK_NODE_COUNT);
    auto* nodes = PtrAs<uint8_t>(LoadU32(block, DXFBLOCK_NODES));
    // The range test on n comes first: once it passes, count is positive and its conversion to
    // size_t cannot wrap.
    if (!nodes || n < 0 || n >= count || ArenaRequestedSize(nodes) < size_t(count) * kDxfNodeSize) return nullptr;
    return nodes + n * kDxfNodeSize;
}

// The facet numbers of a node, checked against its count and the block's pairs.
const uint8_t* NodeFacets(uint8_t* block, const uint8_t* node, int32_t* count) {
    *count = LoadI32(node, DXFNODE_FACETS);
    auto* list = PtrAs<uint8_t>(LoadU32(node, DXFNODE_LIST));
    // A list shorter than its count is treated as having no facets. The count is zeroed along with
    // the null result, so callers can loop over it without testing the pointer.
    if (*count <= 0 || !list || ArenaRequestedSize(list) < size_t(*count) * 4) {
        *count = 0;
        return nullptr;
    }
    return list;
}

// The edge count of each facet a node holds, in the order of its list with
// the taken-out ones passed over: its shape stores them so. Empty when the
// node's shape does not hold its facets (the one-object form's nodes stand
// for a shape of the world).
std::vector<int32_t> NodeFacetEdges(const uint8_t* node, const uint8_t* list, int32_t count) {
    if (gDxfOptions & DXFOPT_ONE_OBJECT) return {};
    int32_t held = 0;
    for (int32_t k = 0; k < count; ++k) held += LoadI32(list, 4 * k) >= 0 ? 1 : 0;
    std::vector<int32_t> edges = DxfShapeFacetEdges(LoadI16(node, DXFNODE_SHAPE));
    // A differing number of facets means the two lists cannot be matched by position, so none of
    // the edge counts is used.
    if (int32_t(edges.size()) != held) edges.clear();
    return edges;
}

// Looks up a built facet's colour and intensity by its 1-based number. An unknown number gives
// colour 0, which stands for the block's colour, and intensity 0.
int32_t PairColour(uint8_t* block, int32_t facet, int32_t* intensity) {
    auto* pairs = PtrAs<uint8_t>(LoadU32(block, DXFBLOCK_PAIRS));
    int32_t built = LoadI32(block, DXFBLOCK_BUILT_FACETS);
    int32_t limit = pairs ? int32_t(ArenaRequestedSize(pairs) / 4) : 0;
    *intensity = 0;
    // Numbers up to 12 are accepted even when fewer facets were built, but never past the end of
    // the pair table's arena block.
    if (facet < 1 || facet > std::max(built, 12) || facet > limit) return 0;
    *intensity = LoadI16(pairs, (facet - 1) * 4 + 2);
    return LoadI16(pairs, (facet - 1) * 4);
}

// Where the object of an inserting block lies in that block's own frame (the
// frame its inserts' points are given in: from its base point, scaled as the
// block is inserted, in world units): its minimum corner, or its maximum on a
// mirrored axis, the corner its object's position names. False when that
// lies outside the world.
bool ParentCorner(const uint8_t* parent, double u, int32_t corner[3]) {
    for (int k = 0; k < 3; ++k) {
        const double scale = LoadD(parent, DXFBLOCK_INSERT_SCALE + 8 * k);
        const double base = LoadD(parent, DXFBLOCK_BASE + 8 * k);
        const double at = LoadD(parent, (scale < 0 ? DXFBLOCK_MAX : DXFBLOCK_MIN) + 8 * k);
        // With u 1, scale 2, base 0 and minimum 1 the corner is 2. With scale -2 and maximum 10 it
        // is -20, the lower end of the mirrored extent.
        const double v = u * scale * (at - base);
        if (!Fits(v)) return false;
        corner[k] = int32_t(v);
    }
    return true;
}

}  // namespace

// ---- shapes --------------------------------------------------------------------------------------

int32_t AddDxfShape(int32_t s, const char* name) {
    // A shape of this name is reused, so repeated inserts mirrored the same way share one copy.
    // Its number comes back negated, and the caller tells a reused shape from a new one by whether
    // gDxfShapeCount grew. The search starts at 2, past the leading -1 mark.
    for (int32_t off = 2; off + kDxfNameRecordSize <= gDxfShapeNameBytes; off += kDxfNameRecordSize)
        if (std::strncmp(reinterpret_cast<const char*>(gDxfShapeNames + off + T_SHAPENAME::kName), name, kDxfRecordNameSize) == 0)
            return -LoadI16(gDxfShapeNames, off + T_SHAPENAME::kSlot);
    int32_t length = 0;
    uint8_t* run = DxfShapeRun(s < 0 ? -1 : s, &length);
    if (!run) return -1;
    // The run lies inside gDxfShapes, the list about to be appended to, and could move during the
    // append; hence the copy.
    std::vector<uint8_t> copy(run, run + length);
    uint8_t rec[kDxfNameRecordSize];
    MakeNameGroup(rec, NAME_KIND_SHAPE, uint16_t(gDxfShapeCount), name);
    if (!AppendDxfBytes(gDxfShapes, gDxfShapeBytes, copy.data(), length) ||
        !AppendDxfBytes(gDxfShapeNames, gDxfShapeNameBytes, rec, kDxfNameRecordSize))
        return -1;
    return gDxfShapeCount++;
}

// Mirrors a shape in place, so it must be given a copy that no unmirrored object uses. Points are
// reflected on each negative axis; facets are turned round only for an odd number of negative
// axes, because two reflections cancel and keep the orientation.
void MirrorDxfShape(int32_t s, int32_t sx, int32_t sy, int32_t sz) {
    int32_t length = 0;
    uint8_t* run = DxfShapeRun(s, &length);
    if (!run) return;
    const bool flip[3] = {sx < 0, sy < 0, sz < 0};
    int32_t negatives = int32_t(flip[0]) + int32_t(flip[1]) + int32_t(flip[2]);
    for (int32_t off = 0; off + T_SHAPESECTION::kHeadSize <= length - 2;) {
        int32_t type = LoadI16(run, off + T_SHAPESECTION::kType);
        int32_t len = LoadU16(run, off + T_SHAPESECTION::kLength);
        // A length below the head size would keep the walk from advancing, and one past the run
        // would lead outside it.
        if (len < T_SHAPESECTION::kHeadSize || off + len > length) return;
        uint8_t* sec = run + off;
        if (type == SHAPE_SECTION_POINTS) {
            int32_t n = LoadU16(sec, kPointsCount);
            for (int32_t p = 0; p < n && kPointsFirst + (p + 1) * 8 <= len; ++p) {
                uint8_t* pt = sec + kPointsFirst + p * 8 + T_SHAPEPOINT::kData;
                // Shape coordinates span 0 to 0x4000, so reflecting keeps them in range: 0x1000
                // becomes 0x3000.
                for (int a = 0; a < 3; ++a)
                    if (flip[a]) StoreI16(pt, 2 * a, int16_t(0x4000 - LoadI16(pt, 2 * a)));
            }
        } else if (type == SHAPE_SECTION_FACETS && negatives % 2 == 1) {
            int32_t n = LoadU16(sec, kSectionCount);
            int32_t at = kSectionRecords;
            for (int32_t f = 0; f < n && at + 4 <= len; ++f) {
                int32_t edges = LoadU8(sec, at);
                // A facet record is 4 bytes and 2 per edge, 10 for a triangle; one that overruns
                // its section ends the pass.
                if (at + 4 + 2 * edges > len) break;
                uint8_t* refs = sec + at + 4;
                // Reversing the order of the edges reverses the facet's direction. With an odd
                // count the middle edge stays where it is.
                for (int32_t k = 0; k < edges / 2; ++k) {
                    uint16_t lo = LoadU16(refs, 2 * k), hi = LoadU16(refs, 2 * (edges - 1 - k));
                    StoreU16(refs, 2 * k, hi);
                    StoreU16(refs, 2 * (edges - 1 - k), lo);
                }
                // Bit 0x8000 gives the direction in which an edge is run through. Every edge needs
                // it toggled, the middle one included, or the reversed edges would no longer join
                // end to end: a, b, c becomes c, b, a, each run backwards.
                for (int32_t k = 0; k < edges; ++k) StoreU16(refs, 2 * k, uint16_t(LoadU16(refs, 2 * k) ^ 0x8000));
                at += 4 + 2 * edges;
            }
        }
        off += len;
    }
}

// ---- objects -------------------------------------------------------------------------------------

uint8_t* AddDxfObject(const uint8_t* header, const uint8_t* first, const uint8_t* second, const uint8_t* colours,
                      const char* name) {
    if (!StartObjectList() || gDxfObjectCount >= kDxfMaxObjects) return nullptr;
    int32_t before = gDxfObjectBytes;
    int32_t total = LoadU16(header, OBJ_RUN_LENGTH);
    std::vector<uint8_t> rec(header, header + OBJ_HEADER_SIZE);
    if (first) rec.insert(rec.end(), first, first + kRotationRecordSize);
    if (second) rec.insert(rec.end(), second, second + kExtentRecordSize);
    if (colours) rec.insert(rec.end(), colours, colours + LoadU16(colours, ATTRHEAD_LENGTH));
    rec.push_back(0xFF);
    rec.push_back(0xFF);
    // The run length in the header must equal what was assembled, since readers step through the
    // records by it.
    if (int32_t(rec.size()) != total || !AppendDxfBytes(gDxfObjects, gDxfObjectBytes, rec.data(), total))
        return nullptr;
    // The root lies at offset 0, so the first object's absolute offset is also its link relative
    // to the root.
    if (before == gDxfRootLength) StoreI32(gDxfObjects, OBJ_CHILD, before);
    char text[kDxfRecordNameSize + 8];
    size_t len = strnlen(name, 31);
    if (len > size_t(kObjectNameChars)) len = kObjectNameChars;
    // The suffix holds the last three digits of the object number: object 1234 of block DOOR is
    // named DOOR[234].
    std::snprintf(text, sizeof text, "%.*s[%3.3d]", int(len), name, int(gDxfObjectCount + 1) % 1000);
    uint8_t nameRec[kDxfNameRecordSize];
    MakeNameGroup(nameRec, NAME_KIND_OBJECT, uint16_t(gDxfObjectCount + 1), text, kDxfRecordNameSize);
    if (!AppendDxfBytes(gDxfObjectNames, gDxfObjectNameBytes, nameRec, kDxfNameRecordSize)) {
        gDxfObjectBytes = before;
        return nullptr;
    }
    ++gDxfObjectCount;
    sObjectOffsets.push_back(before);
    return gDxfObjects + before;
}

// Builds the object of node n, then recurses into its child and its sibling. a is the offset of
// the parent object and b that of the previous sibling, 0 for none; b decides which link is
// written. It reads sExt, sPos and the insert offsets, so ExpandDxfBlockInsert must have set them
// for this block. Null means stopped, skipped or failed.
uint8_t* BuildDxfObject(uint8_t* block, int32_t n, int32_t a, int32_t b) {
    // Inert nodes only link their chain.
    uint8_t* node = NodeOf(block, n);
    for (int32_t guard = 0; node && LoadI16(node, DXFNODE_KIND) == DXFNODE_KIND_INERT; ++guard) {
        n = LoadI16(node, DXFNODE_SIBLING);
        // The guard ends a chain of inert nodes that links back to itself.
        if (n < 0 || guard > LoadI16(block, DXFBLOCK_NODE_COUNT)) return nullptr;
        node = NodeOf(block, n);
        if (!node) return nullptr;
    }
    if (AskDxfInterrupted() != 0) return nullptr;
    uint8_t fallback[kDxfNodeSize] = {};
    // Without a node record the block still gets an object, a group with the empty shape -1 and
    // the block's full extent, so that its inserts have a parent to hang from.
    if (!node) {
        StoreI16(fallback, DXFNODE_KIND, DXFNODE_KIND_GROUP);
        StoreI16(fallback, DXFNODE_PARENT, -1);
        StoreI16(fallback, DXFNODE_CHILD, -1);
        StoreI16(fallback, DXFNODE_SIBLING, -1);
        for (int k = 0; k < 3; ++k) StoreD(fallback, DXFNODE_FACTOR + 8 * k, 1.0);
        StoreI16(fallback, DXFNODE_SHAPE, -1);
        node = fallback;
    }
    int32_t child = LoadI16(node, DXFNODE_CHILD);
    int32_t sibling = LoadI16(node, DXFNODE_SIBLING);
    gDxfActivity = child >= 0 ? DXFACT_GROUP : DXFACT_OBJECT;
    UpdateDxfProgress();
    int32_t shape = LoadI16(node, DXFNODE_SHAPE);
    const char* blockName = reinterpret_cast<const char*>(block + DXFBLOCK_NAME);

    // A mirrored insert takes a mirrored copy of the node's shape.
    if (sExt[0] < 0 || sExt[1] < 0 || sExt[2] < 0) {
        char name[kDxfRecordNameSize + 16];
        std::snprintf(name, sizeof name, "%s", DxfShapeName(shape));
        // Cut to 24 characters to leave room for the suffix, which tells the mirrored variants of
        // one shape apart.
        if (std::strlen(name) > 23) name[24] = 0;
        size_t len = std::strlen(name);
        std::snprintf(name + len, sizeof name - len, "(%cX%cY%cZ)", sExt[0] < 0 ? '-' : '+', sExt[1] < 0 ? '-' : '+',
                      sExt[2] < 0 ? '-' : '+');
        name[kDxfRecordNameSize - 1] = 0;
        int32_t before = gDxfShapeCount;
        int32_t copy = AddDxfShape(shape, name);
        if (gDxfShapeCount > before) {
            MirrorDxfShape(copy, sExt[0], sExt[1], sExt[2]);
            shape = copy;
        } else {
            // The count did not grow, so the shape was already listed and its number came back
            // negated.
            shape = -copy;
        }
        for (int k = 0; k < 3; ++k)
            if (sExt[k] < 0) {
                *sInsertOffset[k] -= sExt[k];
                sPos[k] += sExt[k];
                sExt[k] = -sExt[k];
            }
    }

    uint8_t header[OBJ_HEADER_SIZE] = {};
    StoreI16(header, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(header, OBJ_NUMBER, int16_t(gDxfObjectCount + 1));
    for (int k = 0; k < 3; ++k) {
        // Node positions are fractions of the block's extent in 16384ths: extent 1000 and position
        // 8192 give 500.
        double pos = double(sExt[k]) * LoadI16(node, DXFNODE_POSITION + 2 * k) / kDxfShapeUnits;
        double size = double(sExt[k]) * LoadD(node, DXFNODE_FACTOR + 8 * k);
        if (!Fits(pos) || !Fits(size)) return nullptr;
        // Only node 0 carries the insert's position; the other nodes are placed relative to their
        // parent object. The sum is made in 64 bits and clamped, as two values that each fit may
        // not fit together.
        int64_t p = int64_t(pos) + (n == 0 ? sPos[k] : 0);
        StoreI32(header, OBJ_POSITION + 4 * k, int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)));
        StoreI32(header, OBJ_SIZE + 4 * k, int32_t(size));
    }
    StoreI16(header, OBJ_SHAPE, int16_t(shape));
    StoreI16(header, OBJ_LAYER, int16_t(FindDxfLayerNumber(reinterpret_cast<const char*>(block + DXFBLOCK_LAYER))));

    int32_t total = OBJ_HEADER_SIZE + 2;
    uint8_t rotation[kRotationRecordSize] = {}, extent[kExtentRecordSize] = {};
    bool rotated = false;
    // The insert's rotation belongs to the block's top object alone; its children turn with it.
    if (n == 0)
        for (int k = 0; k < 3; ++k) rotated |= LoadD(block, DXFBLOCK_ROTATION + 8 * k) != 0;
    if (rotated) {
        StoreI16(rotation, ATTRHEAD_TYPE, ATTR_ROTATIONS);
        StoreI16(rotation, ATTRHEAD_LENGTH, kRotationRecordSize);
        for (int k = 0; k < 3; ++k) {
            double deg = LoadD(block, DXFBLOCK_ROTATION + 8 * k);
            // A full turn is 65536 steps, so 45 degrees is 8192 and angles from 180 degrees up
            // wrap to negative int16 values. A value too large to convert, or NaN, counts as no
            // rotation.
            int16_t angle = Fits(deg * 65536.0) ? int16_t(int64_t(deg * (1.0 / 360.0) * 65536.0)) : 0;
            StoreI16(rotation, 4 + 2 * k, angle);
            StoreI16(rotation, 10 + 2 * k, angle);
            StoreI32(rotation, 18 + 4 * k, *sInsertOffset[k]);
        }
        StoreI16(extent, ATTRHEAD_TYPE, ATTR_SORTING_CUBOID);
        StoreI16(extent, ATTRHEAD_LENGTH, kExtentRecordSize);
        // The cuboid's first three numbers stay zero, so it reaches from the object's corner to
        // its extent.
        for (int k = 0; k < 3; ++k) StoreI32(extent, 16 + 4 * k, sExt[k]);
        total += kRotationRecordSize + kExtentRecordSize;
    }
    std::vector<uint8_t> colours;
    if (LoadI16(node, DXFNODE_KIND) == DXFNODE_KIND_FACETS) {
        int32_t count = 0;
        const uint8_t* list = NodeFacets(block, node, &count);
        const std::vector<int32_t> edges = NodeFacetEdges(node, list, count);
        colours.assign(4, 0);
        for (int32_t k = 0, stored = 0; k < count; ++k) {
            int32_t f = LoadI32(list, 4 * k);
            // Facets taken out have no entry in the shape, so they get no colour byte and do not
            // advance stored, which keeps the bytes in step with the shape's facets.
            if (f < 0) continue;
            int32_t intensity = 0;
            int32_t c = PairColour(block, f, &intensity);
            const int32_t n = size_t(stored) < edges.size() ? edges[size_t(stored)] : kFacetEdgesUnknown;
            ++stored;
            colours.push_back(DxfColourByte(block, c, intensity, n));
        }
        // A one-facet record is padded to the type's least length.
        if (colours.size() < size_t(gAttrMinLength[ATTR_CURRENT_COLOURS]))
            colours.resize(size_t(gAttrMinLength[ATTR_CURRENT_COLOURS]), 0);
        StoreI16(colours.data(), ATTRHEAD_TYPE, ATTR_CURRENT_COLOURS);
        // A size above 65535 is cut here, but the total then fails the check below and the record
        // is never appended.
        StoreU16(colours.data(), ATTRHEAD_LENGTH, uint16_t(colours.size()));
        total += int32_t(colours.size());
    }
    if (total > 0xFFFF) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return nullptr;
    }
    StoreU16(header, OBJ_RUN_LENGTH, uint16_t(total));
    uint8_t* obj = AddDxfObject(header, rotated ? rotation : nullptr, rotated ? extent : nullptr,
                                colours.empty() ? nullptr : colours.data(), blockName);
    if (!obj) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return nullptr;
    }
    // Kept as an offset because the recursive calls below append objects and may move the list.
    int32_t at = int32_t(obj - gDxfObjects);
    // Links are relative to the record that holds them: an object at 606 following one at 536 gets
    // the sibling link 70. The first object of the list is passed over here, as AddDxfObject has
    // already linked it to the root.
    if (b != 0)
        StoreI32(gDxfObjects, b + OBJ_SIBLING, at - b);
    else if (a != 0 || at != gDxfRootLength)
        StoreI32(gDxfObjects, a + OBJ_CHILD, at - a);
    if (child >= 0 && child != n) {
        gDxfActivity = DXFACT_CHILDREN;
        if (++sDepth <= kDxfMaxDepth) BuildDxfObject(block, child, at, 0);
        --sDepth;
    }
    // An error in the recursion frees the output lists, so the offset must not be used before this
    // test.
    if (gDxfState == DXFSTATE_ABANDON || !gDxfObjects) return nullptr;
    if (sibling >= 0 && sibling != n) {
        if (++sDepth <= kDxfMaxDepth) BuildDxfObject(block, sibling, at, at);
        --sDepth;
    }
    if (gDxfState == DXFSTATE_ABANDON || !gDxfObjects) return nullptr;
    return gDxfObjects + at;
}

// Places a block by its INSERT_* fields, which must be filled beforehand, builds its nodes, then
// expands each of its inserts as a child by writing the insert's transformation into the inserted
// block's record and calling itself. a and b are the parent and previous sibling offsets as in
// BuildDxfObject. INSERT_AT is overwritten with the computed position, so it has to be set anew
// before each expansion.
uint8_t* ExpandDxfBlockInsert(uint8_t* block, int32_t a, int32_t b, uint8_t* parentBlock) {
    // Both names are read as C strings further on, so each must end within its field.
    if (DxfBlockIndex(block) < 0 || (parentBlock && DxfBlockIndex(parentBlock) < 0) ||
        !std::memchr(block + DXFBLOCK_NAME, 0, kDxfNameSize) || !std::memchr(block + DXFBLOCK_LAYER, 0, kDxfNameSize)) {
        ReportDxfError("A block that is not in the block table");
        return nullptr;
    }
    if (LoadU16(block, DXFBLOCK_FLAGS) & DXFBLOCKF_UNBUILT) return nullptr;
    if (!StartObjectList()) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return nullptr;
    }
    if ((a != 0 && !KnownOffset(a)) || (b != 0 && !KnownOffset(b))) {
        ReportDxfError("An object offset %d that is not in the object list", a != 0 && !KnownOffset(a) ? a : b);
        return nullptr;
    }
    // This also ends a block that inserts itself, directly or through others.
    if (sDepth >= kDxfMaxDepth) {
        ReportDxfError("Block %s is inserted more than %d deep", reinterpret_cast<const char*>(block + DXFBLOCK_NAME),
                       kDxfMaxDepth);
        return nullptr;
    }
    for (int k = 0; k < 3; ++k) {
        double r = LoadD(block, DXFBLOCK_ROTATION + 8 * k);
        if (r >= 360) StoreD(block, DXFBLOCK_ROTATION + 8 * k, r - 360);
    }
    gDxfActivity = DXFACT_OBJECT;
    UpdateDxfProgress();
    double u = gDxfUnitScale;
    int32_t corner[3] = {0, 0, 0};
    if (parentBlock && !ParentCorner(parentBlock, u, corner)) {
        ReportDxfError("Block %s lies outside the world", reinterpret_cast<const char*>(block + DXFBLOCK_NAME));
        return nullptr;
    }
    for (int k = 0; k < 3; ++k) {
        double B = LoadD(block, DXFBLOCK_BASE + 8 * k), m = LoadD(block, DXFBLOCK_MIN + 8 * k);
        double M = LoadD(block, DXFBLOCK_MAX + 8 * k), P = LoadD(block, DXFBLOCK_INSERT_AT + 8 * k);
        double S = LoadD(block, DXFBLOCK_INSERT_SCALE + 8 * k);
        // P2 is where the block's minimum corner lands in world units. With u 1, insertion point
        // 100, base 0, minimum 5 and scale 2 it is 110.
        double P2 = u * P - u * (B - m) * S;
        // Only the difference of hi and lo is used: the P2 term cancels and leaves u * S * (M -
        // m), negative for a mirrored axis.
        double hi = u * P2 - S * u * (B - M), lo = u * P2 - S * u * (B - m), off = u * (B - m) * S;
        // Everything is tested before the first cast, the differences too, since two values in
        // range can lie too far apart for an int32.
        if (!Fits(P2) || !Fits(hi) || !Fits(lo) || !Fits(off) || !Fits(double(int64_t(hi) - int64_t(lo))) ||
            !Fits(double(int64_t(P2) - corner[k]))) {
            ReportDxfError("Block %s lies outside the world", reinterpret_cast<const char*>(block + DXFBLOCK_NAME));
            return nullptr;
        }
        StoreD(block, DXFBLOCK_INSERT_AT + 8 * k, P2);
        sExt[k] = int32_t(int64_t(hi) - int64_t(lo));
        *sInsertOffset[k] = int32_t(off);
        // The object is a child of the parent's object: its place is taken
        // from the parent object's corner.
        sPos[k] = int32_t(int64_t(P2) - corner[k]);
    }
    // Called once extent and offsets are known and before the objects are built. The callback may
    // alter the block table, so the block is looked up again afterwards.
    if (void* cell = gApiVectors[APICELL_DXF_INSERT_CALLBACK])
        reinterpret_cast<void (*)(uint8_t*, uint8_t*)>(cell)(block, parentBlock);
    if (DxfBlockIndex(block) < 0) return nullptr;
    ++sDepth;
    // The block's own nodes come before its inserts, because the nested expansions overwrite sExt,
    // sPos and the insert offsets.
    uint8_t* first = BuildDxfObject(block, 0, a, b);
    --sDepth;
    if (!first) return nullptr;
    int32_t d = int32_t(first - gDxfObjects);
    int32_t count = LoadI16(block, DXFBLOCK_INSERT_COUNT);
    if (uint8_t* inserts = DxfInsertArray(block)) {
        int32_t last = 0;
        // The inserts are appended behind the children that came from nodes, so the chain is
        // followed to its end. With no child, last stays 0 and the first insert becomes the first
        // child.
        if (int32_t c = LoadI32(gDxfObjects, d + OBJ_CHILD)) {
            last = d + c;
            for (int32_t s; (s = LoadI32(gDxfObjects, last + OBJ_SIBLING)) != 0;) last += s;
        }
        for (int32_t k = 0; k < count; ++k) {
            uint8_t* ins = inserts + k * kDxfInsertSize;
            int32_t number = LoadI32(ins, DXFINSERT_BLOCK);
            if (number < 1 || number > gDxfBlockCount) {
                ReportDxfError("Insert %d of block %s names no block", k + 1,
                               reinterpret_cast<const char*>(block + DXFBLOCK_NAME));
                return nullptr;
            }
            uint8_t* target = gDxfBlocks + (number - 1) * kDxfBlockSize;
            for (int c = 0; c < 3; ++c) {
                // The insertion point in this block's own frame: from its
                // base point, scaled as this block is (ParentCorner below).
                const double scale = LoadD(block, DXFBLOCK_INSERT_SCALE + 8 * c);
                const double base = LoadD(block, DXFBLOCK_BASE + 8 * c);
                // With this block's scale 2, base 0 and minimum 1, an insert at 5 gets 10; the
                // nested call subtracts this block's corner 2, and a target whose base is its
                // minimum corner lies at 8.
                StoreD(target, DXFBLOCK_INSERT_AT + 8 * c, scale * (LoadD(ins, DXFINSERT_AT + 8 * c) - base));
                // Scales multiply down the nesting, while the rotation is taken over as it is,
                // since the child object lies within its parent's rotated frame.
                StoreD(target, DXFBLOCK_INSERT_SCALE + 8 * c, scale * LoadD(ins, DXFINSERT_SCALE + 8 * c));
                StoreD(target, DXFBLOCK_ROTATION + 8 * c, LoadD(ins, DXFINSERT_ROTATION + 8 * c));
            }
            std::memcpy(target + DXFBLOCK_EXTRA, ins + DXFINSERT_EXTRA, kDxfExtraSize);
            // The inserted block takes the layer of the block inserting it, and passes it on to
            // its own inserts. A block inserting itself is left out because memcpy must not be
            // given overlapping ranges.
            if (target != block) std::memcpy(target + DXFBLOCK_LAYER, block + DXFBLOCK_LAYER, kDxfNameSize);
            ++sDepth;
            uint8_t* obj = ExpandDxfBlockInsert(target, d, last, block);
            --sDepth;
            if (gDxfState == DXFSTATE_ABANDON || !gDxfObjects) return nullptr;
            // A skipped or unbuilt block gives null without ending the conversion; last then
            // stays, and the next insert is linked to the last object really built.
            if (obj) last = int32_t(obj - gDxfObjects);
        }
    }
    // Set after the inserts, whose expansions set it too, so the outermost block's object is what
    // remains.
    gDxfLastObject = d;
    return gDxfObjects + d;
}
