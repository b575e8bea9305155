/*
 * Builds the display lists for one view of the world. RenderView picks the fallback shape, empties
 * the lists, computes the eye and view matrix, then lets WalkObjects go through the object tree.
 * WalkObjects writes an entry per drawn object into list 0, with its children's entries behind it,
 * and has facets, decorations, speech bubbles and shape-editor marks added while that object's
 * origin and rotation still apply. Those emitters share sWrite, gCurrentDrawEntry, the
 * gObjectOrigin values and the rotation depth, so code that changes one of them must put it back.
 * Running out of room only sets a flag, which FinishView turns into a warning at the end.
 */
#include "engine/run/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/clipping.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/dynamics.h"
#include "engine/run/facet_output.h"
#include "engine/run/sorting_cuboids.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

uint8_t* gCurrentAnimAttribute;
uint8_t* gCurrentBendAttribute;
// Sum of the positions from the top of the walk down to the current object. WalkObjects adds an
// object's position on the way in and takes it off again on the way out, and DrawMarker shifts it
// for a moment.
int32_t gObjectOriginX, gObjectOriginY, gObjectOriginZ;
int32_t gFacetCount;
uint8_t* gCurrentShapeRecord;
// Points behind the count word of the edges section, while gCurrentShapeFacets points at the count
// word of its own. SelectShape and the built-in shapes both keep to this difference.
int16_t* gCurrentShapeEdges;
uint8_t* gCurrentShapeFacets;
uint8_t* gCurrentDrawEntry;
// Set when something other than the object's own facets went into the entry. WalkObjects then
// keeps the entry even if it holds no primitives.
int32_t gCurrentEntryExtraItems;
// Nothing here clears this, so the warning box comes up once and not again for later views.
// gDrawListCutShort, by contrast, starts at 0 in each RenderView that has a list.
int32_t gDrawListWarningShown;
int32_t gDrawListCutShort;

namespace {

constexpr const char* kDrawListTooSmall =
    "Drawing List too small!\nSome objects may not be drawn correctly.\nTo resolve the problem, increase the "
    "DrawSize\nvalue in the Preferences Script, save\npreferences, then restart KMX.";

inline int16_t ViewWord(int32_t off) { return LoadI16(gCurrentView, static_cast<size_t>(off)); }
inline int32_t Eye(int i) { return LoadI32(gCurrentView, static_cast<size_t>(VIEWREC_EYE + 4 * i)); }
// Reduces a 64-bit sum modulo 2^32, so 0x7FFFFFFF + 1 becomes the lowest negative number. Adding a
// position to the origin and subtracting it later therefore gives back the exact old origin, even
// if the sum wrapped in between.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

uint16_t NumberOf(const uint8_t* h) { return static_cast<uint16_t>(LoadI16(h, OBJ_NUMBER)); }
uint8_t* Attr(const uint8_t* h, int32_t type) { return GetObjectAttr(NumberOf(h), type); }

// One past the last byte of list 0, or null when the list has no buffer; callers take null as no
// room.
uint8_t* ListLimit() { return gDrawListBuffers[0] ? gDrawListBuffers[0] + gDrawListCapacity : nullptr; }
// Keeps kDrawListMargin bytes in reserve. WalkObjects writes the entry head, the attachments item
// and the empty section with no further test, so it must ask here before it starts an object.
bool ListHasRoom(const uint8_t* w) {
    uint8_t* limit = ListLimit();
    return limit && w < limit - kDrawListMargin;
}

void WarnListTooSmall() {
    if (gDrawListWarningShown) return;
    gDrawListWarningShown = 1;
    AlertBox(kDrawListTooSmall, ALERT_WARNING, ALERT_BUTTONS_OK);
}

// Every object, facet or item the view left out for want of room says so
// through NoteDrawListFull; the warning comes once the view is rendered.
int32_t FinishView(int32_t result) {
    if (gDrawListCutShort) WarnListTooSmall();
    return result;
}

// The layers are a bit map of 32 to a word, and a set bit hides the layer: layer 37 is bit 5 of
// word 1. Numbers outside 0 to 255 have no bit and count as shown.
bool LayerHidden(const uint8_t* h) {
    int32_t layer = LoadI16(h, OBJ_LAYER);
    if (layer < 0 || layer > 255) return false;
    return (gLayerVisibility[layer >> 5] >> (layer & 31)) & 1;
}

// ---- built-in shapes ------------------------------------------------------------------------------

// A shape laid out in a static buffer: sections {type, length, data}, -1 end.
struct BuiltInShape {
    // The Put functions do not check the fill. The drag handles need the most: 1348 bytes of
    // points, 674 of edges, 506 of facets and 68 of colours, 2596 besides the section heads and
    // the end mark. A larger shape needs a new sum.
    uint8_t bytes[4096];
    int32_t used;
    uint8_t* record;
    int16_t* edges;      // behind the count word
    uint8_t* facets;     // at the count word
    uint8_t* colours;    // the colour section
};

// Appends a section of `count` 16-bit words at the fill position. The stored length includes the
// head, since FindDrawnShapeSection adds it to the section's start to reach the next one.
void PutSection(BuiltInShape& s, int16_t type, const uint16_t* words, int32_t count) {
    uint8_t* at = s.bytes + s.used;
    StoreI16(at, T_SHAPESECTION::kType, type);
    StoreU16(at, T_SHAPESECTION::kLength, static_cast<uint16_t>(T_SHAPESECTION::kHeadSize + 2 * count));
    for (int32_t i = 0; i < count; ++i) StoreU16(at, T_SHAPESECTION::kData + 2 * i, words[i]);
    // The edges pointer skips the count word and the facets pointer does not, which is the form
    // the facet output calls get for ordinary shapes too.
    if (type == SHAPE_SECTION_EDGES) s.edges = reinterpret_cast<int16_t*>(at + kSectionRecords);
    if (type == SHAPE_SECTION_FACETS) s.facets = at + kSectionCount;
    s.used += T_SHAPESECTION::kHeadSize + 2 * count;
}
// Byte-wise counterpart of PutSection. With a 4-byte head, a single colour byte gives (4 + 1 + 1)
// & ~1 = 6, so the next section's words start on an even offset; the spare byte is 0 because the
// shape was cleared when made.
void PutBytes(BuiltInShape& s, int16_t type, const uint8_t* data, int32_t count) {
    uint8_t* at = s.bytes + s.used;
    // The section keeps an even length.
    const int32_t length = (T_SHAPESECTION::kHeadSize + count + 1) & ~1;
    StoreI16(at, T_SHAPESECTION::kType, type);
    std::memcpy(at + T_SHAPESECTION::kData, data, static_cast<size_t>(count));
    if (type == SHAPE_SECTION_COLOURS) s.colours = at;
    s.used += length;
    StoreU16(at, T_SHAPESECTION::kLength, static_cast<uint16_t>(length));
}

// The twelve box edges: the four around z = 0, the four around z = size,
// and the four joining them.
constexpr uint16_t kBoxEdges[25] = {12, 0, 4, 4, 6, 6, 2, 2, 0, 1, 5, 5, 7, 7, 3, 3, 1, 0, 1, 4, 5, 6, 7, 2, 3};

// Corners are numbered by bits: 4 for the far x side, 2 for y, 1 for z, so corner 6 lies at full x
// and y and at z = 0. The box transform supplies these eight points, and the shape itself adds
// none.
BuiltInShape MakeWireBox() {
    BuiltInShape s{};
    // The first word is the number of extra points, here 0, so the edges may name just the corners
    // 0 to 7.
    const uint16_t points[2] = {0, 0};
    PutSection(s, SHAPE_SECTION_POINTS, points, 2);
    PutSection(s, SHAPE_SECTION_EDGES, kBoxEdges, 25);
    // One two-vertex facet per edge, all facet number 0.
    uint16_t facets[1 + 12 * 4];
    facets[0] = 12;
    for (int e = 0; e < 12; ++e) {
        facets[1 + 4 * e] = 2;  // byte n = 2, byte attributes 0
        facets[2 + 4 * e] = 0;
        facets[3 + 4 * e] = static_cast<uint16_t>(e);
        // The high bit runs an edge backwards. The facet goes along edge e and returns over the
        // same edge, which closes it with two vertices.
        facets[4 + 4 * e] = static_cast<uint16_t>(e | 0x8000);
    }
    PutSection(s, SHAPE_SECTION_FACETS, facets, 1 + 12 * 4);
    const uint8_t colour[1] = {7};
    PutBytes(s, SHAPE_SECTION_COLOURS, colour, 1);
    // The negative type is what stops FindDrawnShapeSection, so it has to follow the last section.
    StoreI16(s.bytes, static_cast<size_t>(s.used), -1);
    s.used += 2;
    s.record = s.bytes;
    return s;
}

// Shapeless objects shown as boxes: six quads facing outwards.
BuiltInShape MakeSolidBox() {
    // Used as the fallback in slot 0 of the shape tables while the option to show shapeless
    // objects as boxes is on.
    BuiltInShape s{};
    const uint16_t points[2] = {0, 0};
    PutSection(s, SHAPE_SECTION_POINTS, points, 2);
    PutSection(s, SHAPE_SECTION_EDGES, kBoxEdges, 25);
    // Marks an edge walked from its second corner to its first. The x = 0 face reads edge 3
    // backwards (0 to 2), 11 forwards (2 to 3), 7 forwards (3 to 1) and 8 backwards (1 to 0),
    // giving the loop 0 2 3 1.
    constexpr uint16_t R = 0x8000;
    const uint16_t faces[6][4] = {
        {0, 1, 2, 3},                  // z = 0: corners 0 4 6 2
        {7 | R, 6 | R, 5 | R, 4 | R},  // z = size: 1 3 7 5
        {3 | R, 11, 7, 8 | R},         // x = 0: 0 2 3 1
        {9, 5, 10 | R, 1 | R},         // x = size: 4 5 7 6
        {8, 4, 9 | R, 0 | R},          // y = 0: 0 1 5 4
        {2 | R, 10, 6, 11 | R},        // y = size: 2 6 7 3
    };
    uint16_t facets[1 + 6 * 6];
    facets[0] = 6;
    for (int f = 0; f < 6; ++f) {
        facets[1 + 6 * f] = 4;
        // Facets are numbered from 1 in the order of the six colours below, so the z = 0 face
        // stands beside colour 2 and the last one beside colour 7.
        facets[2 + 6 * f] = static_cast<uint16_t>(f + 1);
        for (int k = 0; k < 4; ++k) facets[3 + 6 * f + k] = faces[f][k];
    }
    PutSection(s, SHAPE_SECTION_FACETS, facets, 1 + 6 * 6);
    const uint8_t colours[6] = {2, 3, 4, 5, 6, 7};
    PutBytes(s, SHAPE_SECTION_COLOURS, colours, 6);
    uint8_t size[12];
    for (int i = 0; i < 3; ++i) StoreI32(size, 4 * i, 1000);
    PutBytes(s, SHAPE_SECTION_SIZE, size, 12);
    StoreI16(s.bytes, static_cast<size_t>(s.used), -1);
    s.used += 2;
    s.record = s.bytes;
    return s;
}

// The editor box: brackets at the corners, ticks at the middle of the edges
// and small crosses on the faces (points 8 to 79, fractions of the box), then
// the six drag-guide points (80 to 85, filled in while a drag shows its
// guide) with a line between each pair.
constexpr int32_t kGuideFirstPoint = 80;
constexpr int32_t kGuidePoints = 6;

// Both variants hold the same points and edges; `guide` only decides whether the three guide lines
// also become facets. That keeps point numbers 80 to 85 the same in both.
BuiltInShape MakeEditorBox(bool guide) {
    BuiltInShape s{};
    constexpr int32_t kExtra = kGuideFirstPoint - 8 + kGuidePoints;
    // The count is written before the points exist, so the code below must add exactly 78: 24 for
    // brackets, 24 for ticks, 24 for crosses and 6 for the guide. Adding a mark also moves
    // kGuideFirstPoint.
    uint16_t points[2 + 4 * kExtra] = {kExtra, 0};
    int32_t n = 0;
    // A point takes four words, its kind and three coordinates. Kind 1 is used for fractions of
    // the box, where 0x4000 is the full size; the guide's placeholders use kind 0.
    auto point = [&](uint16_t kind, const int32_t f[3]) {
        points[2 + 4 * n] = kind;
        for (int i = 0; i < 3; ++i) points[3 + 4 * n + i] = static_cast<uint16_t>(f[i]);
        ++n;
    };
    // Turns a corner number into fractions, reading bit 2 for x, bit 1 for y and bit 0 for z:
    // corner 6 gives {0x4000, 0x4000, 0}.
    auto cornerFractions = [](int32_t c, int32_t f[3]) {
        for (int i = 0; i < 3; ++i) f[i] = (c >> (2 - i)) & 1 ? 0x4000 : 0;
    };
    uint16_t edges[1 + 2 * 64] = {0};
    // edges[0] is the running count as well as the word that is stored in the section, so it also
    // gives the place of the next pair. There is room for 64 edges and 51 are used.
    auto edge = [&](int32_t a, int32_t b) {
        edges[1 + 2 * edges[0]] = static_cast<uint16_t>(a);
        edges[2 + 2 * edges[0]] = static_cast<uint16_t>(b);
        ++edges[0];
    };
    // Indexed by edge number, as each line facet is made from one edge. The entry has to be set
    // before edge() is called, because that call advances the count.
    std::array<uint16_t, 64> facetNumbers{};
    // Corner brackets: a short line from each corner along each of its edges.
    for (int32_t c = 0; c < 8; ++c)
        for (int a = 0; a < 3; ++a) {
            int32_t f[3];
            cornerFractions(c, f);
            // 0x800 is one eighth of 0x4000, so a bracket arm covers an eighth of the edge,
            // measured inwards from whichever end the corner is on.
            f[a] = f[a] ? 0x4000 - 0x800 : 0x800;
            facetNumbers[edges[0]] = 1;
            // This names the point that the next line adds: 8 box corners come first, then n extra
            // points. Swapping the two calls would make the edge refer to one point too far.
            edge(c, 8 + n);
            point(1, f);
        }
    // Ticks across the middle of the twelve edges.
    for (int32_t e = 0; e < 12; ++e) {
        int32_t c0 = kBoxEdges[1 + 2 * e], c1 = kBoxEdges[2 + 2 * e];
        // The two corners of an edge differ in a single bit, and that bit tells the axis. Edge 0
        // joins corners 0 and 4, whose XOR is 4, so it runs along x.
        int32_t axis = (c0 ^ c1) == 4 ? 0 : (c0 ^ c1) == 2 ? 1 : 2;
        int32_t f[3];
        cornerFractions(c0, f);
        facetNumbers[edges[0]] = 2;
        edge(8 + n, 9 + n);
        // The tick runs from 7/16 to 9/16 of the edge, evenly about the middle at 0x2000.
        f[axis] = 0x1C00;
        point(1, f);
        f[axis] = 0x2400;
        point(1, f);
    }
    // A cross at the centre of each face.
    for (int a = 0; a < 3; ++a)
        for (int side = 0; side < 2; ++side) {
            const int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
            int32_t f[3];
            f[a] = side ? 0x4000 : 0;
            for (int axis : {u, v})
                for (int32_t d : {-0x400, 0x400}) {
                    // Both coordinates go back to the face's middle for each point, so that one
                    // axis alone is moved by 0x400, a sixteenth of the box. The four points come
                    // in pairs, first along u and then along v.
                    f[u] = f[v] = 0x2000;
                    f[axis] += d;
                    point(1, f);
                }
            facetNumbers[edges[0]] = 3;
            // Here the four points already exist, so the edges count back from the end: the first
            // pair is n - 4 and n - 3, the second n - 2 and n - 1.
            edge(8 + n - 4, 8 + n - 3);
            facetNumbers[edges[0]] = 3;
            edge(8 + n - 2, 8 + n - 1);
        }
    // The guide: three lines, each between a pair of guide points.
    const int32_t origin[3] = {0, 0, 0};
    // Placeholders that reserve the numbers 80 to 85. DrawMarker writes the transformed gDragGuide
    // positions over them when it draws the guide variant.
    for (int32_t g = 0; g < kGuidePoints; ++g) point(0, origin);
    // The edge count without the guide: 24 brackets, 12 ticks and 12 cross lines make 48. The
    // guide raises it to 51.
    const int32_t shown = edges[0];
    for (int32_t g = 0; g < kGuidePoints; g += 2) {
        facetNumbers[edges[0]] = 4;
        edge(kGuideFirstPoint + g, kGuideFirstPoint + g + 1);
    }
    const int32_t facetCount = guide ? edges[0] : shown;
    PutSection(s, SHAPE_SECTION_POINTS, points, 2 + 4 * n);
    PutSection(s, SHAPE_SECTION_EDGES, edges, 1 + 2 * edges[0]);
    uint16_t facets[1 + 64 * 4];
    facets[0] = static_cast<uint16_t>(facetCount);
    for (int32_t e = 0; e < facetCount; ++e) {
        facets[1 + 4 * e] = 2;
        facets[2 + 4 * e] = facetNumbers[e];
        facets[3 + 4 * e] = static_cast<uint16_t>(e);
        facets[4 + 4 * e] = static_cast<uint16_t>(e | 0x8000);
    }
    PutSection(s, SHAPE_SECTION_FACETS, facets, 1 + 4 * facetCount);
    const uint8_t colours[4] = {15, 7, 7, 14};  // brackets, ticks, crosses, guide
    PutBytes(s, SHAPE_SECTION_COLOURS, colours, 4);
    StoreI16(s.bytes, static_cast<size_t>(s.used), -1);
    s.used += 2;
    s.record = s.bytes;
    return s;
}

// The drag handles: one quad per handle lying on a face of the box (points
// as fractions of the box, 0x4000 the whole size). Face-corner and face-
// centre handles face outwards; edge handles are strips along the middle of
// their edge on one of its two faces, seen from both sides.
constexpr int32_t kHandleCount = 42;
// The colour section is longer than the 42 handles that have a quad; DefaultHandleColour covers
// the whole range up to 68.
constexpr int32_t kHandleColourCount = 68;
// Corners of the edge handles 1 to 12 and the axis each edge runs along.
constexpr uint8_t kEdgeHandleCorners[12][3] = {{0, 1, 2}, {0, 4, 0}, {4, 5, 2}, {1, 5, 0}, {3, 1, 1}, {2, 3, 2},
                                               {2, 0, 1}, {2, 6, 0}, {6, 4, 1}, {6, 7, 2}, {7, 5, 1}, {3, 7, 0}};
// Side masks (bit 2 max x, bit 1 max y, bit 0 max z) and drag planes (0 x-y,
// 1 x-z, 2 y-z) of the face-corner handles 13 to 36.
constexpr uint8_t kCornerHandleMasks[24] = {2, 6, 4, 0, 3, 2, 7, 6, 1, 3, 7, 5, 0, 1, 4, 5, 5, 7, 6, 4, 0, 2, 3, 1};
// The entries run in groups of four, one group per face, with the face's side given by the mask.
// Handles 13 to 16 have plane 0 and masks without bit 0, so they are the four corners of the z = 0
// face.
constexpr uint8_t kCornerHandlePlanes[24] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
// The face-centre handles 37 to 42: the face's normal axis and side.
constexpr uint8_t kCentreHandleFaces[6][2] = {{2, 0}, {1, 1}, {2, 1}, {1, 0}, {0, 0}, {0, 1}};
// Default colours of handles 1 to 68.
constexpr uint8_t DefaultHandleColour(int32_t h) {
    return h <= 12 ? 10 : h <= 16 ? 13 : h <= 20 ? 7 : h <= 24 ? 13 : h <= 28 ? 7 : h <= 36 ? 8 : h <= 42 ? 4 : h <= 66 ? 0 : 9;
}

// Builds 42 separate quads, each with four points, four edges and one facet of its own. No point
// is shared, so a handle can be moved or resized without touching its neighbours.
BuiltInShape MakeDragHandles() {
    BuiltInShape s{};
    constexpr int32_t kPoints = 4 * kHandleCount;
    std::array<uint16_t, 2 + 4 * kPoints> points{};
    std::array<uint16_t, 1 + 2 * kPoints> edges{};
    std::array<uint16_t, 1 + 6 * kHandleCount> facets{};
    points[0] = kPoints;
    int32_t n = 0;
    // A quad on the plane `axis` = `at`, spanning [u0, u1] x [v0, v1] on the
    // two other axes (lower axis first); `outward` is the side its front faces.
    auto quad = [&](int32_t handle, int32_t axis, int32_t at, const int32_t u[2], const int32_t v[2], bool outwardMax,
                    uint8_t attributes) {
        // The two axes that span the quad, the lower one as u. Callers must pass their ranges in
        // that order.
        const int32_t ua = axis == 0 ? 1 : 0, va = axis == 2 ? 1 : 2;
        // The front faces the side where the turn u, v of its vertices runs clockwise.
        const bool reverse = (axis == 1) != outwardMax;
        // For z = 0 the order is not reversed and visits corners 0 4 6 2, the same turn as that
        // face of the solid box. For y = 0 it is reversed and visits 1 5 4 0, again the solid
        // box's turn for that face.
        const int32_t order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const int32_t first = n;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t* o = order[reverse ? 3 - k : k];
            int32_t f[3];
            f[axis] = at;
            f[ua] = u[o[0]];
            f[va] = v[o[1]];
            points[2 + 4 * n] = 1;
            for (int i = 0; i < 3; ++i) points[3 + 4 * n + i] = static_cast<uint16_t>(f[i]);
            ++n;
        }
        const int32_t e = edges[0];
        for (int32_t k = 0; k < 4; ++k) {
            // Joins point k to the next one, and the modulo brings the last edge back to the first
            // point. The 8 skips the box corners that come before a shape's own points.
            edges[1 + 2 * (e + k)] = static_cast<uint16_t>(8 + first + k);
            edges[2 + 2 * (e + k)] = static_cast<uint16_t>(8 + first + (k + 1) % 4);
        }
        edges[0] = static_cast<uint16_t>(e + 4);
        uint16_t* f = &facets[1 + 6 * facets[0]];
        // The vertex count is in the low byte and the attributes in the high byte: an edge handle
        // gives 0x0204, a corner or centre handle 0x0004.
        f[0] = static_cast<uint16_t>(4 | attributes << 8);
        // The handle number is recoverable from the facet number by taking off kHandleFacetBase,
        // so handles can be told apart in the output.
        f[1] = static_cast<uint16_t>(kHandleFacetBase + handle);
        for (int32_t k = 0; k < 4; ++k) f[2 + k] = static_cast<uint16_t>(e + k);
        ++facets[0];
    };
    constexpr int32_t kWhole = 0x4000;
    constexpr int32_t kMiddle[2] = {0x1A00, 0x2600};
    // The ranges at the far side mirror those at the near side about 0x2000: 0x4000 - 0xA00 =
    // 0x3600 and 0x4000 - 0x200 = 0x3E00. Corner handles stay 0x200 clear of the edge, whereas the
    // strips below reach it.
    constexpr int32_t kNearMin[2] = {0x200, 0xA00}, kNearMax[2] = {0x3600, 0x3E00};
    constexpr int32_t kStripMin[2] = {0, 0x600}, kStripMax[2] = {0x3A00, kWhole};
    constexpr uint8_t kBothSides = 0x02;
    for (int32_t h = 1; h <= 12; ++h) {
        const uint8_t* e = kEdgeHandleCorners[h - 1];
        // One corner is enough to place the strip, since both ends of the edge agree on the two
        // axes it does not run along.
        const int32_t axis = e[2], c = e[0];
        const int32_t o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
        const bool max1 = (c >> (2 - o1)) & 1, max2 = (c >> (2 - o2)) & 1;
        // On the face across o1, a strip from the edge inwards along o2.
        const int32_t* along = kMiddle;
        const int32_t* across = max2 ? kStripMax : kStripMin;
        // The quad lies across o1, so it is spanned by `axis` and o2, and the lower of them must
        // come first. Handle 1 runs along z with o2 = y, so the strip's width is passed as u and
        // its length as v.
        const int32_t* u = axis < o2 ? along : across;
        const int32_t* v = axis < o2 ? across : along;
        quad(h, o1, max1 ? kWhole : 0, u, v, max1, kBothSides);
    }
    for (int32_t h = 13; h <= 36; ++h) {
        // Handle 13 has mask 2 and plane 0: the normal is z, bit 0 is clear so the quad lies at z
        // = 0, and it sits near the low end of x and the high end of y.
        const int32_t mask = kCornerHandleMasks[h - 13], plane = kCornerHandlePlanes[h - 13];
        const int32_t axis = plane == 0 ? 2 : plane == 1 ? 1 : 0;
        const int32_t ua = axis == 0 ? 1 : 0, va = axis == 2 ? 1 : 2;
        const bool maxN = (mask >> (2 - axis)) & 1;
        quad(h, axis, maxN ? kWhole : 0, (mask >> (2 - ua)) & 1 ? kNearMax : kNearMin,
             (mask >> (2 - va)) & 1 ? kNearMax : kNearMin, maxN, 0);
    }
    for (int32_t h = 37; h <= 42; ++h) {
        const uint8_t* face = kCentreHandleFaces[h - 37];
        quad(h, face[0], face[1] ? kWhole : 0, kMiddle, kMiddle, face[1] != 0, 0);
    }
    PutSection(s, SHAPE_SECTION_POINTS, points.data(), 2 + 4 * n);
    PutSection(s, SHAPE_SECTION_EDGES, edges.data(), 1 + 2 * edges[0]);
    PutSection(s, SHAPE_SECTION_FACETS, facets.data(), 1 + 6 * facets[0]);
    uint8_t colours[kHandleColourCount];
    for (int32_t h = 1; h <= kHandleColourCount; ++h) colours[h - 1] = DefaultHandleColour(h);
    PutBytes(s, SHAPE_SECTION_COLOURS, colours, kHandleColourCount);
    StoreI16(s.bytes, static_cast<size_t>(s.used), -1);
    s.used += 2;
    s.record = s.bytes;
    return s;
}

// These shapes are built once at start-up and shared by all views. A colour that DrawMarker puts
// into one stays there until another replaces it.
BuiltInShape sWireBox = MakeWireBox();
BuiltInShape sDragHandles = MakeDragHandles();
BuiltInShape sEditorBox = MakeEditorBox(false);
BuiltInShape sEditorBoxGuide = MakeEditorBox(true);
BuiltInShape sSolidBox = MakeSolidBox();

// Per-frame state of the decorations.
int32_t sDecoratedThisFrame;
// Lets the shape-editor marks be added for one object per view; RenderView clears it along with
// the flag above.
int32_t sOverlaysThisFrame;

// Sets gCurrentShape* for shape number n.
void SelectShape(int16_t n) {
    // Slot 0 of the three tables is the fallback for objects without a usable shape number, and
    // the edges and facets of shape n are in slot n + 1. RenderView decides what slot 0 holds.
    uint8_t* record = gShapeRecordTable[0];
    uint8_t* edges = gShapeEdgeSections[0];
    uint8_t* facets = gShapeFacetSections[0];
    if (n >= 0 && n <= kMaxShapeNumber) {
        // A number with no record borrows the fallback's record, while its edges and facets still
        // come from its own slot.
        record = gShapeRecordIndex[n] ? gShapeRecordIndex[n] : gShapeRecordTable[0];
        edges = gShapeEdgeSections[n + 1];
        facets = gShapeFacetSections[n + 1];
    }
    const uint8_t* points = FindDrawnShapeSection(record, SHAPE_SECTION_POINTS);
    // The eight box corners are transformed together with the shape's own points, so they count
    // towards the limit. A shape with no points section has just those eight.
    int32_t pointCount = points ? LoadU16(points, kPointsCount) + 8 : 8;
    int32_t edgeCount = edges ? LoadU16(edges - kSectionCount, kSectionCount) : 0;  // edges: the count word
    // A shape with more points or edges than the render limits is dropped as a whole. WalkObjects
    // sees null facets and draws none, though decorations can still appear.
    if (pointCount > kMaxRenderPoints || edgeCount > kMaxRenderEdges) {
        record = nullptr;
        edges = nullptr;
        facets = nullptr;
    }
    gCurrentShapeRecord = record;
    gCurrentShapeEdges = edges ? reinterpret_cast<int16_t*>(edges + 2) : nullptr;
    gCurrentShapeFacets = facets;
}

// Writes an entry head at w, linked behind `previous`.
uint8_t* WriteEntryHead(uint8_t* w, const uint8_t* h, uint8_t* previous) {
    // Clearing the head leaves the next and first-child links at 0, meaning none. They are filled
    // in later, when a following sibling or a child has been written.
    std::memset(w, 0, kDrawEntryHeadSize);
    StoreI16(w, DLE_HEADER_LENGTH, kDrawEntryHeadSize);
    StoreI16(w, DLE_OBJECT, LoadI16(h, OBJ_NUMBER));
    StoreU32(w, DLE_HEADER, RefOf(h));
    StoreU32(w, DLE_PREV, RefOf(previous));
    // Sets the forward link from the previous entry. If this entry is dropped afterwards,
    // WalkObjects has to clear the link again.
    if (previous) StoreU32(previous, DLE_NEXT, RefOf(w));
    return w + kDrawEntryHeadSize;
}

// Leaves a primitives section with no polygons as a starting point for the facets. The returned
// position is that of the end mark, so whatever is written next replaces the mark.
uint8_t* WriteEmptySection(uint8_t* w) {
    StoreI16(w, ITEM_KIND, DRAWREC_PRIMITIVES);
    StoreU16(w, ITEM_LENGTH, ITEM_POLYGONS);
    StoreI16(w, ITEM_COUNT, 0);
    StoreI16(w, ITEM_POLYGONS, DISPITEM_END);
    return w + ITEM_POLYGONS;
}

// Whether any kind-1 section of the entry holds primitives.
bool EntryHasPrimitives(const uint8_t* entry, const uint8_t* end) {
    uint32_t at = kDrawEntryHeadSize;
    while (entry + at + kItemHeadSize <= end) {
        int16_t kind = LoadI16(entry, at + ITEM_KIND);
        uint16_t length = LoadU16(entry, at + ITEM_LENGTH);
        // A length shorter than the head would leave the loop on the same spot or inside a head,
        // so it ends the search just like the end mark.
        if (kind == DISPITEM_END || length < kItemHeadSize) break;
        if (kind == DRAWREC_PRIMITIVES && LoadI16(entry, at + ITEM_COUNT) > 0) return true;
        at += length;
    }
    return false;
}

uint8_t* sWrite;  // the list-0 write position while an object's items are emitted

// Where the entry's items end (its -1 mark): the current write position.
uint8_t* AppendRecord(int16_t kind, int32_t length) {
    uint8_t* limit = ListLimit();
    // The 8 extra bytes leave room for the end marks behind the record. On failure nothing has
    // been written and sWrite has not moved, so callers can simply stop.
    if (!limit || sWrite + length + 8 > limit) {
        NoteDrawListFull();
        return nullptr;
    }
    uint8_t* r = sWrite;
    StoreI16(r, ITEM_KIND, kind);
    StoreU16(r, ITEM_LENGTH, static_cast<uint16_t>(length));
    sWrite += length;
    // The mark lies at the new write position and is not counted in it. The next record overwrites
    // it, and until then the entry is properly closed.
    StoreI16(sWrite, ITEM_KIND, DISPITEM_END);
    gCurrentEntryExtraItems = 1;
    return r;
}

// Draws marker `shape` into the current entry over `box` (relative to the
// current object's origin).
void DrawMarker(BuiltInShape& shape, const int32_t* box, uint8_t colour) {
    // Draws a built-in shape as if it were an object at this place. It makes a temporary header
    // with the marker's size, shifts the origin by the box's offset, runs the usual transform and
    // facet output, and then restores the borrowed state so that the walk can go on with the real
    // object.
    if (!gCurrentDrawEntry) return;
    static uint8_t header[OBJ_HEADER_SIZE];
    std::memset(header, 0, sizeof header);
    StoreU16(header, OBJ_NUMBER, gCurrentObjectNumber);
    for (int i = 0; i < 3; ++i) StoreI32(header, OBJ_SIZE + 4 * i, box[3 + i]);
    int32_t* origin[3] = {&gObjectOriginX, &gObjectOriginY, &gObjectOriginZ};
    int32_t saved[3];
    for (int i = 0; i < 3; ++i) {
        // The offset is added to the origin because the box transform gets just a size from the
        // header. Box offset 50 with origin 1000 draws at 1050, and the saved value returns the
        // origin to 1000.
        saved[i] = *origin[i];
        *origin[i] = Wrap32(int64_t(*origin[i]) + box[i]);
    }
    uint8_t* savedRecord = gCurrentShapeRecord;
    int16_t* savedEdges = gCurrentShapeEdges;
    uint8_t* savedFacets = gCurrentShapeFacets;
    uint8_t* savedBends = gCurrentBendAttribute;
    int32_t savedCount = gTransformedPointCount;
    gDrawingDecoration = 1;
    gCurrentBendAttribute = nullptr;  // the object's bends do not bend its markers
    int16_t* pw = gTransformedPoints;
    uint16_t codes = TransformObjectBox(header, &pw);
    // The low byte of the codes tells that the whole box lies outside one side of the view, in
    // which case nothing is drawn. A high byte of 0 means that no point is outside, so the output
    // below can go without clipping.
    if ((codes & 0xFF) == 0) {
        int32_t pointCount = 8;
        const uint8_t* points = FindDrawnShapeSection(shape.record, SHAPE_SECTION_POINTS);
        // The wire box adds no points, so it keeps the codes and the eight corners of the box
        // transform.
        if (points && LoadU16(points, kPointsCount) > 0) {
            codes = TransformShapePoints(points, &pw);
            pointCount = gTransformedPointCount;
            // The guide's end points are world positions, not fractions of the box, so points 80
            // to 85 are transformed separately and replace the placeholders. The clip codes were
            // computed for the placeholders and have to be made again for the whole set.
            if (&shape == &sEditorBoxGuide && pointCount >= kGuideFirstPoint + kGuidePoints) {
                TransformWorldPoints(gDragGuide, kGuidePoints, gTransformedPoints + kGuideFirstPoint * kViewPointWords);
                codes = static_cast<uint16_t>(ComputeClipCodes(gTransformedPoints, gClipCodes, pointCount));
            }
        }
        gCurrentShapeRecord = shape.record;
        gCurrentShapeEdges = shape.edges;
        gCurrentShapeFacets = shape.facets;
        // Behind the 4-byte section head this is the first colour. Colour 0 means to leave the
        // section's colours as they are.
        if (colour) shape.colours[4] = colour;
        gMarkerColourSection = shape.colours;
        if ((codes >> 8) == 0)
            OutputFacetsQuick(shape.facets, shape.edges, &sWrite, &gCurrentDrawEntry, pointCount);
        else
            OutputFacetsClipped(shape.facets, shape.edges, &sWrite, &gCurrentDrawEntry);
        // The marker colours apply to this output alone; leaving the pointer set would carry them
        // over to the next object's facets.
        gMarkerColourSection = nullptr;
        gCurrentEntryExtraItems = 1;
    }
    gDrawingDecoration = 0;
    gCurrentBendAttribute = savedBends;
    gTransformedPointCount = savedCount;
    gCurrentShapeRecord = savedRecord;
    gCurrentShapeEdges = savedEdges;
    gCurrentShapeFacets = savedFacets;
    for (int i = 0; i < 3; ++i) *origin[i] = saved[i];
}

// Colour 7 stands in while no settings are loaded.
uint8_t SettingsColour(int32_t index) { return gCnfgSettings ? gCnfgSettings[index] : 7; }

void ObjectBox(const uint8_t* h, int32_t* box) {
    for (int i = 0; i < 3; ++i) {
        box[i] = 0;
        box[3 + i] = LoadI32(h, OBJ_SIZE + 4 * i);
    }
}

bool InHighlightList(uint16_t number) {
    if (!gHighlightList) return false;
    // The comparison leaves out bit 15 on both sides, so an entry with that bit set still matches
    // its object number.
    int32_t count = LoadI16(gHighlightList, HIGHLIGHT_COUNT);
    for (int32_t i = 0; i < count && i < kMaxObjects; ++i)
        if ((LoadU16(gHighlightList, HIGHLIGHT_OBJECTS + 2 * i) & 0x7FFF) == (number & 0x7FFF)) return true;
    return false;
}

// Set by the walk while the object being decorated has its own rotation on
// the rotation stack.
int32_t sOwnRotationPushed;

bool HasTurn(const uint8_t* h) {
    // A rotation attribute whose three angles are 0 counts as no turn, as does one too short to
    // reach the end of the angles. ORing the angles tests them in one go.
    const uint8_t* r = Attr(h, ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_INITIAL &&
           (LoadU16(r, ROT_ANGLES) | LoadU16(r, ROT_ANGLES + 2) | LoadU16(r, ROT_ANGLES + 4)) != 0;
}

// A marker over the axis-aligned box that the object's box {lo, lo + size}
// covers once turned by the object's rotation, drawn outside that rotation.
void DrawTurnedBox(uint8_t* h, const int32_t lo[3], const int32_t size[3], uint8_t colour) {
    // RotatedBoxBounds gives bounds that include the object's position, so the position is taken
    // off again to get a box relative to the origin, which is what DrawMarker expects.
    int32_t mn[3], mx[3], box[6];
    RotatedBoxBounds(h, lo, size, mn, mx);
    for (int i = 0; i < 3; ++i) {
        box[i] = Wrap32(int64_t(mn[i]) - LoadI32(h, OBJ_POSITION + 4 * i));
        box[3 + i] = Wrap32(int64_t(mx[i]) - mn[i]);
    }
    const int32_t depth = gObjectRotationDepth;
    // Lowers the depth by one level without a pop. The object's own turn is already in the bounds,
    // while the turns of its parents still have to apply; the old depth afterwards makes the
    // untouched stack level valid again.
    if (sOwnRotationPushed && gObjectRotationDepth > 0) --gObjectRotationDepth;
    DrawMarker(sWireBox, box, colour);
    gObjectRotationDepth = depth;
}

// A marker over a box given in world coordinates: drawn with no rotation,
// relative to the object's origin.
void DrawWorldBox(const int64_t mn[3], const int64_t mx[3], uint8_t colour) {
    // Subtracting the origin here cancels the one DrawMarker's transform adds, so the box lands on
    // its world coordinates. With origin 1000, a box starting at 1200 is passed on as 200.
    const int32_t origin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
    int32_t box[6];
    for (int i = 0; i < 3; ++i) {
        box[i] = Wrap32(mn[i] - origin[i]);
        box[3 + i] = Clamp32(mx[i] - mn[i]);
    }
    const int32_t depth = gObjectRotationDepth;
    // World coordinates have the rotations worked in already, so the entire stack is switched off
    // for this marker.
    gObjectRotationDepth = 0;
    DrawMarker(sWireBox, box, colour);
    gObjectRotationDepth = depth;
}

}  // namespace

// Steps from section to section by the stored length and returns the section's head, or null. A
// negative type, a length shorter than a head, or 64 sections without a match end the search, so a
// damaged shape cannot loop forever.
const uint8_t* FindDrawnShapeSection(const uint8_t* shape, int16_t type) {
    if (!shape) return nullptr;
    const uint8_t* s = shape;
    for (int guard = 0; guard < 64; ++guard) {
        int16_t t = LoadI16(s, T_SHAPESECTION::kType);
        if (t < 0) return nullptr;
        if (t == type) return s;
        uint16_t length = LoadU16(s, T_SHAPESECTION::kLength);
        if (length < T_SHAPESECTION::kHeadSize) return nullptr;
        s += length;
    }
    return nullptr;
}

// ---- level of detail ------------------------------------------------------------------------------

uint8_t* SelectDistanceInstance(uint8_t* h) {
    // Chooses which instance of an object to draw from a chain ordered by distance, comparing the
    // distance from eye to centre with each instance's limits. The outcome is kept in a flag in
    // the object headers and influences the next call. Null means that nothing is to be drawn.
    if (!h) return nullptr;
    const uint8_t* d = Attr(h, ATTR_DISTANCE_INSTANCE);
    if (!d || static_cast<uint16_t>(LoadI16(d, DISTINST_NEXT)) == NumberOf(h)) return h;
    int32_t c[3];
    // Half the size is the object's centre in its own space, which the call below turns into world
    // coordinates.
    for (int i = 0; i < 3; ++i) c[i] = LoadI32(h, OBJ_SIZE + 4 * i) >> 1;
    LocalToWorldPosition(&c[0], &c[1], &c[2], NumberOf(h), 0, nullptr);
    int64_t sum = 0;
    // The distance is the sum of the three axis differences, not a straight line: 300, 400 and 0
    // give 700. The limits in the attribute are compared with this measure.
    for (int i = 0; i < 3; ++i) sum += std::llabs(int64_t(c[i]) - Eye(i));
    int32_t dist = Clamp32(sum);
    // A view scale of 0 or less has no zoom to undo (and would never reach 0x4000).
    int32_t s = ViewWord(VIEWREC_SCALE);
    if (s > 0) {
        // Halves the distance for each doubling needed to reach 0x4000. A scale of 0x1000 needs
        // two, so the object is treated as four times nearer.
        while (s < 0x4000) {
            s *= 2;
            dist >>= 1;
        }
    }
    // A positive detail level shortens the distance by a fifth per step, 1000 becoming 800 and
    // then 640, which favours instances early in the chain. A negative level lengthens it by a
    // quarter per step.
    for (int32_t k = 0; k < gDetailLevel; ++k) dist = static_cast<int32_t>(int64_t(dist) * 4 / 5);
    for (int32_t k = 0; k < -gDetailLevel; ++k) dist = Clamp32((int64_t(dist) * 5) >> 2);

    const uint32_t parent = LoadU32(h, OBJ_PARENT);
    uint8_t* chosen = nullptr;
    uint8_t* inst = h;
    for (int32_t guard = 0; inst && guard < kMaxObjects; ++guard) {
        const uint8_t* di = Attr(inst, ATTR_DISTANCE_INSTANCE);
        uint32_t flagsB = LoadU32(inst, OBJ_FLAGS_B);
        if (!chosen) {
            // Two limits stop an instance from flickering at the border. With a pass limit of 1000
            // and a keep limit of 900, distance 950 leaves a passed instance passed, but does not
            // pass one that was not. An instance without the attribute cannot be passed and so
            // ends the choice.
            bool passed = di && dist >= LoadI32(di, DISTINST_KEEP_PASSED) &&
                          (dist >= LoadI32(di, DISTINST_PASS) || (flagsB & kFlagsBDistancePassed));
            if (passed) {
                flagsB |= kFlagsBDistancePassed;
            } else {
                chosen = inst;
                flagsB &= ~kFlagsBDistancePassed;
            }
        } else {
            // Instances behind the chosen one are marked as passed, so when the choice first
            // reaches them their keep limit is the one that counts.
            flagsB |= kFlagsBDistancePassed;
        }
        StoreU32(inst, OBJ_FLAGS_B, flagsB);
        if (!di) break;
        uint16_t next = static_cast<uint16_t>(LoadI16(di, DISTINST_NEXT));
        if (next == 0 || next == NumberOf(inst)) break;
        uint8_t* nextHeader = GetObjectHeader(next);
        if (!nextHeader) break;
        // The chain must stay under one parent, because the walk draws the chosen instance in that
        // parent's space. A link to another parent drops the object.
        if (LoadU32(nextHeader, OBJ_PARENT) != parent) return nullptr;
        inst = nextHeader;
    }
    // Still null if the last instance was passed as well: the viewer is then too far away for the
    // object to appear.
    return chosen;
}

// ---- the walk ---------------------------------------------------------------------------------------

// Levels of WalkObjects open: a tree deeper than the loader allows is cut there.
static int32_t sWalkDepth;

int16_t WalkObjects(uint8_t* object, uint8_t** writePtr, int16_t invisibleMode) {
    // Counts the entries of this sibling chain and not those of the children. A caller that gets 0
    // knows that the list has nothing new to link to.
    int16_t made = 0;
    uint8_t* w = *writePtr;
    uint8_t* last = nullptr;  // this chain's last entry
    int32_t guard = 0;
    // Only objects the index holds are walked, and only through links that
    // lead forward to them (FollowObjectLink).
    if (object && GetObjectHeader(NumberOf(object)) != object) object = nullptr;
    for (uint8_t* o = object; o && guard < kMaxObjects; ++guard) {
        // Taken from o before o may be exchanged for another distance instance, so the walk stays
        // on the original chain whatever was chosen.
        uint8_t* following = FollowObjectLink(o, OBJ_SIBLING);
        const uint32_t flagsA = LoadU32(o, OBJ_FLAGS_A);
        const bool invisible = (LoadU32(o, OBJ_FLAGS_B) & kFlagsBInvisible) || invisibleMode;
        uint8_t* h = nullptr;
        bool normal = false, hidden = false;
        if (!invisible) {
            // An object with this flag is skipped together with its children, since they are
            // reached further down in this pass.
            if (!(flagsA & kFlagsANotDrawn)) {
                h = SelectDistanceInstance(o);
                if (h && ListHasRoom(w)) normal = true;
                else if (h) NoteDrawListFull();
            }
        } else if (gWorldConfigFlags & kConfigFlagShowInvisibleObjects) {
            // Invisible objects are shown on request, by their decorations alone: no shape is
            // selected and no facets are output for them.
            h = SelectDistanceInstance(o);
            if (h && ListHasRoom(w)) hidden = true;
            else if (h) NoteDrawListFull();
        }
        if (!normal && !hidden) {
            o = following;
            continue;
        }

        const uint16_t number = NumberOf(h);
        // The emitters called below get the object through these globals, so they are set afresh
        // for each object and must precede the transforms.
        gCurrentObjectNumber = number;
        gCurrentBendAttribute = GetObjectAttr(number, ATTR_BENDING);
        gCurrentAnimAttribute = GetObjectAttr(number, ATTR_ANIMATIONS);
        int16_t* pw = gTransformedPoints;
        if (normal) SelectShape(LoadI16(h, OBJ_SHAPE));
        int32_t position[3];
        int32_t* origin[3] = {&gObjectOriginX, &gObjectOriginY, &gObjectOriginZ};
        for (int i = 0; i < 3; ++i) {
            position[i] = LoadI32(h, OBJ_POSITION + 4 * i);
            *origin[i] = Wrap32(int64_t(*origin[i]) + position[i]);
        }
        const bool cullable = !(LoadU32(h, OBJ_FLAGS_A) & kFlagsANeverCulled);
        // Most objects outside the view are culled here, before their
        // rotation and box are transformed; the box test below decides the rest.
        if (cullable && ObjectSurelyOutsideView(h)) {
            // The rotation has not been pushed yet at this point, so only the origin is undone
            // here and leave() is not used.
            gTransformedPointCount = 0;
            for (int i = 0; i < 3; ++i) *origin[i] = Wrap32(int64_t(*origin[i]) - position[i]);
            o = following;
            continue;
        }
        // Tells whether a rotation really went onto the stack. leave() pops under the same
        // condition, which keeps the stack level for the next sibling.
        const int32_t pushed = PushObjectRotation(h);
        auto leave = [&]() {
            for (int i = 0; i < 3; ++i) *origin[i] = Wrap32(int64_t(*origin[i]) - position[i]);
            if (pushed) PopObjectRotation();
        };
        uint16_t codes = TransformObjectBox(h, &pw);
        // Wholly outside one side of the view: the object is left out along with its children.
        // Objects flagged against culling go on regardless.
        if ((codes & 0xFF) && cullable) {
            gTransformedPointCount = 0;
            leave();
            o = following;
            continue;
        }
        if (normal) {
            // The shape's points follow the eight corners in the same buffer, and the new codes
            // take the place of those of the box.
            codes = TransformShapePoints(FindDrawnShapeSection(gCurrentShapeRecord, SHAPE_SECTION_POINTS), &pw);
            // Copies the view-space points of one requested object for a caller outside the walk,
            // limited to what the buffer of transformed points holds.
            if (gCapturePointBuffer && static_cast<int16_t>(number) == gCaptureObjectNumber)
                std::memcpy(gCapturePointBuffer, gTransformedPoints,
                            static_cast<size_t>(std::clamp(gTransformedPointCount, 0, kViewPointCount)) *
                                kViewPointWords * sizeof(int16_t));
        }

        uint8_t* entry = w;
        sWrite = WriteEntryHead(w, h, last);
        if (normal) {
            // The count is held down three ways: by the stored number, by how many entries fit the
            // attribute's length, and by 1000. This bounds an item that is written without its own
            // room check.
            if (const uint8_t* att = GetObjectAttr(number, ATTR_ATTACHMENTS)) {
                int32_t n = std::min<int32_t>(LoadU16(att, ATTRREC_COUNT),
                                              std::max(0, (LoadU16(att, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / kAttachEntrySize));
                n = std::min<int32_t>(n, 1000);
                // The entry's attachments item: the attached objects, one word each.
                StoreI16(sWrite, ITEM_KIND, DRAWREC_ATTACHMENTS);
                // The length covers the two head words and n object numbers: three attachments
                // make (3 + 2) * 2 = 10 bytes.
                StoreU16(sWrite, ITEM_LENGTH, static_cast<uint16_t>((n + 2) * 2));
                for (int32_t i = 0; i < n; ++i)
                    StoreU16(sWrite, kItemHeadSize + 2 * i,
                             LoadU16(att, ATTRREC_ENTRIES + kAttachEntrySize * i + ATTACH_OBJECT) & 0x7FFF);
                sWrite += (n + 2) * 2;
            }
        }
        sWrite = WriteEmptySection(sWrite);
        gCurrentDrawEntry = entry;
        // Cleared before anything is added to the entry, so that at the end it speaks for this
        // object alone.
        gCurrentEntryExtraItems = 0;
        // A hidden layer suppresses the object's own facets and decorations, but its children are
        // still walked and follow their own layers.
        if (!LayerHidden(h)) {
            if (normal) {
                if (gCurrentShapeFacets && gCurrentShapeEdges) {
                    if ((codes >> 8) == 0)
                        OutputFacetsQuick(gCurrentShapeFacets, gCurrentShapeEdges, &sWrite, &gCurrentDrawEntry,
                                          gTransformedPointCount);
                    else
                        OutputFacetsClipped(gCurrentShapeFacets, gCurrentShapeEdges, &sWrite, &gCurrentDrawEntry);
                }
                // Set for each object just before its decorations, because walking a child
                // overwrites it.
                sOwnRotationPushed = pushed;
                AddObjectDecorations(h, gCurrentDrawEntry, 0);
                AddSpeechBubble(gCurrentDrawEntry);
                if (gShapeViewOptions) AddShapeEditorOverlays();
            } else {
                sOwnRotationPushed = pushed;
                AddObjectDecorations(h, gCurrentDrawEntry, 1);
            }
        }
        entry = gCurrentDrawEntry;  // facet groups may have split the entry
        // Closes the items. The next entry begins behind this mark, and the list-end mark put
        // there keeps the list readable if nothing follows.
        StoreI16(sWrite, ITEM_KIND, DISPITEM_END);
        w = sWrite + 2;
        StoreI16(w, DLE_TYPE, kDrawListEnd);
        int16_t children = 0;
        uint8_t* child = FollowObjectLink(h, OBJ_CHILD);
        if (child && sWalkDepth < kMaxTreeDepth) {
            // The link is written before the children exist, as their first entry will land
            // exactly at w. It is cleared again if none of them made an entry.
            StoreU32(entry, DLE_FIRST_CHILD, RefOf(w));
            ++sWalkDepth;
            // Children of an invisible object are walked in invisible mode, so they too appear as
            // decorations and not with their shapes.
            children = WalkObjects(child, &w, hidden ? 1 : 0);
            --sWalkDepth;
            if (children == 0) StoreU32(entry, DLE_FIRST_CHILD, 0);
        }
        // An entry that shows nothing and has no children is taken back: the write position
        // returns to its start and the previous sibling's link is cleared. An attachments item
        // alone does not save it. Objects shown in invisible mode keep their entries.
        if (normal && children == 0 && !gCurrentEntryExtraItems && !EntryHasPrimitives(entry, w)) {
            w = entry;
            StoreI16(w, DLE_TYPE, kDrawListEnd);
            if (last) StoreU32(last, DLE_NEXT, 0);
        } else {
            last = entry;
            ++made;
        }
        // Undone after the children, which need this object's origin and rotation as the base for
        // their own.
        leave();
        o = following;
    }
    StoreI16(w, DLE_TYPE, kDrawListEnd);
    *writePtr = w;
    return made;
}

namespace {

// The record a device that renders whole views gets.
struct T_VIEWRENDERREQUEST {
    // RenderView fills this record by position, so a change in the order of the fields has to be
    // made there as well.
    uint8_t* root;
    int16_t viewpointObject;
    uint8_t** edgeTable;
    uint8_t** facetTable;
    uint8_t** writePointers;
    int16_t viewType;
    int16_t planView;
    int16_t planViewKind;
    uint8_t** normalsTable;
    uint32_t shapeViewOptions;
    void* pointTable;
    void* selectionLinks;
};

}  // namespace

void NoteDrawListFull() { gDrawListCutShort = 1; }

uint32_t CurrentViewpointObject() {
    // A user number outside the view slots gives viewpoint -1. If there is no record for the
    // viewpoint, the result is kNoObject.
    int32_t vpn = (gCurrentUser >= 0 && gCurrentUser < kViewSlots) ? gViewViewpoints[gCurrentUser] : -1;
    const uint8_t* vp = ViewpointRecord(vpn);
    return vp ? LoadU16(vp, VP_OBJECT) : kNoObject;
}

// Renders the tree below `root`, and then the siblings of root, into list 0. The result is 0
// unless the display device renders views itself, in which case it is the device's own answer.
int32_t RenderView(uint8_t* root) {
    if (gEditorKind != EDITOR_SHAPE) {
        if (gWorldConfigFlags & kConfigFlagShapelessAsBoxes) {
            gShapeRecordTable[0] = sSolidBox.record;
            // Steps back over the count word, since the table's edge pointers lead to that word
            // and the built-in shape's pointer leads behind it. SelectShape adds the 2 bytes
            // again.
            gShapeEdgeSections[0] = reinterpret_cast<uint8_t*>(sSolidBox.edges) - 2;
            gShapeFacetSections[0] = sSolidBox.facets;
        } else {
            // Without the box option the fallback is the first record of the shape block, provided
            // the block holds more than its header and one word. It has no edges or facets in the
            // tables, so nothing is drawn from it.
            gShapeRecordTable[0] = (gShapeBlock && gShapeBlockUsed > kShapeChunkHeader + 2) ? gShapeBlock + kShapeChunkHeader
                                                                                               : nullptr;
            gShapeEdgeSections[0] = nullptr;
            gShapeFacetSections[0] = nullptr;
        }
    }
    uint8_t* list = gDrawListBuffers[0];
    if (!list) return 0;
    gDrawListCutShort = 0;
    CloseDisplayRecords();
    // Lists 1 and 2 are emptied by putting the end mark at their start.
    for (int l = 1; l < 3; ++l) {
        gDrawListWritePtrs[l] = gDrawListBuffers[l];
        if (gDrawListWritePtrs[l]) StoreI16(gDrawListWritePtrs[l], DLE_TYPE, kDrawListEnd);
    }
    // List 0 begins with a head that stands for the root and has no items of its own. The objects
    // are written behind it and hang on its first-child link.
    std::memset(list, 0, kDrawEntryHeadSize);
    StoreU16(list, DLE_HEADER_LENGTH, kDrawEntryHeadSize);
    StoreI16(list, kDrawEntryHeadSize, DISPITEM_END);
    uint8_t* w = list + kDrawEntryHeadSize + 2;
    StoreU32(list, DLE_FIRST_CHILD, RefOf(w));
    StoreI16(w, DLE_TYPE, kDrawListEnd);
    gDrawListWritePtrs[0] = w;
    gObjectOriginX = gObjectOriginY = gObjectOriginZ = 0;

    // Such a device gets the tables and the write positions and does the rest alone, so the eye,
    // the matrix and the walk below are skipped. At this point the list has just the root head.
    if (CurrentScreenFlags() & SCREEN_RENDERS_VIEWS) {
        static T_VIEWRENDERREQUEST request;
        request = {root,
                   static_cast<int16_t>(CurrentViewpointObject()),
                   gShapeEdgeSections,
                   gShapeFacetSections,
                   gDrawListWritePtrs,
                   gViewType,
                   gPlanView,
                   gPlanViewKind,
                   gShapeNormalSections,
                   gShapeViewOptions,
                   nullptr,
                   nullptr};
        return FinishView(static_cast<int32_t>(reinterpret_cast<intptr_t>(CallDisplayOp(DISPOP_VIEW, &request))));
    }

    gObjectRotationDepth = 0;
    gFacetCount = 0;
    gPolygonSkipCount = 0;
    sDecoratedThisFrame = 0;
    sOverlaysThisFrame = 0;
    int32_t eye[3];
    // The offsets start as positions relative to the viewpoint object, and the call below turns
    // them into world coordinates. A plan view uses them as world coordinates directly, with
    // angles of 0.
    for (int i = 0; i < 3; ++i) eye[i] = LoadI32(gCurrentView, static_cast<size_t>(VIEWREC_OFFSETS + 4 * i));
    ANGLE16 angles[3] = {0, 0, 0};
    if (!gPlanView) LocalToWorldPosition(&eye[0], &eye[1], &eye[2], CurrentViewpointObject(), gCurrentView[VIEWREC_LOCKS], angles);
    for (int i = 0; i < 3; ++i) {
        // Stored in the view before the walk because SelectDistanceInstance measures from this eye
        // position.
        StoreI32(gCurrentView, static_cast<size_t>(VIEWREC_EYE + 4 * i), eye[i]);
        StoreU16(gCurrentView, static_cast<size_t>(VIEWREC_ROTATION + 2 * i), angles[i]);
    }

    T_MATRIX3 a, b, c;
    Mat3FromAnglesZXY(angles[0], angles[1], angles[2], &a);
    Mat3FromAnglesZXY(LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS), LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2),
                      LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4), &b);
    // Combines the view's own turn with that of the viewpoint object. The aspect matrix then
    // multiplies from the left, which scales the x and y rows and leaves the depth row unchanged.
    Mat3Multiply(&b, &a, &c);
    T_MATRIX3 aspect{{ViewWord(VIEWREC_ASPECT_X), 0, 0, 0, ViewWord(VIEWREC_ASPECT_Y), 0, 0, 0, kFixedOne}};
    Mat3Multiply(&aspect, &c, &gViewMatrix);

    if (gWorldConfigFlags & kConfigFlagLighting) {
        gLightCount = 0;
        SetUpLights(root);
    }

    gRotationShift = 0;
    // A root that the object index does not hold is not walked; the view ends with the empty list
    // built above.
    if (!root || GetObjectHeader(NumberOf(root)) != root) return FinishView(0);
    sWalkDepth = 0;
    int16_t made = 0;
    // The root itself gets no entry from the walk, which starts with its first child.
    if (uint8_t* first = FollowObjectLink(root, OBJ_CHILD)) made = WalkObjects(first, &w, 0);
    if (made == 0) {
        // A second header, so that the list has a node where the sibling chain starts.
        std::memset(w, 0, kDrawEntryHeadSize);
        StoreU16(w, DLE_HEADER_LENGTH, kDrawEntryHeadSize);
        StoreI16(w, kDrawEntryHeadSize, DISPITEM_END);
        w += kDrawEntryHeadSize + 2;
        StoreI16(w, DLE_TYPE, kDrawListEnd);
    }
    if (uint8_t* next = FollowObjectLink(root, OBJ_SIBLING)) {
        // Remembers where the second group begins, as the sorting needs the start of both groups.
        uint8_t* siblings = w;
        if (WalkObjects(next, &w, 0) > 0) {
            // The sorting works with the shared write position, so it has to be current before the
            // call and is read back after it.
            gDrawListWritePtrs[0] = w;
            SortBySortingCuboids(list, siblings);
            w = gDrawListWritePtrs[0];
        }
    }
    gDrawListWritePtrs[0] = w;
    StoreI16(w, DLE_TYPE, kDrawListEnd);
    return FinishView(0);
}

// ---- per-object emitters ---------------------------------------------------------------------------

namespace {

// The box the drag handles sit on: every axis at least max(128, largest
// size / 16), widened about the box's centre.
std::array<int32_t, 6> HandleBoxOf(const int32_t* box) {
    std::array<int32_t, 6> wide{};
    // For a box of 3200 x 100 x 100 the least size is 3200 / 16 = 200. The y and z sizes grow from
    // 100 to 200 and their offsets move by -50, so the centre stays in place and thin objects keep
    // handles of a usable size.
    const int32_t least = std::max(std::max({box[3], box[4], box[5]}) / 16, 128);
    for (int i = 0; i < 3; ++i) {
        const int32_t size = box[3 + i];
        wide[i] = box[i];
        wide[3 + i] = size;
        if (size < least) {
            wide[i] = Wrap32(int64_t(box[i]) - (int64_t(least) - size) / 2);
            wide[3 + i] = least;
        }
    }
    return wide;
}

}  // namespace

// Adds the boxes and handles that the options ask for to the current entry. It depends on the walk
// having set the origin, the rotation and sWrite for this object, so it cannot be called on its
// own afterwards.
void AddObjectDecorations(uint8_t* h, uint8_t* entry, int16_t invisibleMode) {
    if (!h || !entry) return;
    // In the shape editor one object per view is decorated, the first to come here.
    if (gEditorKind == EDITOR_SHAPE) {
        if (sDecoratedThisFrame) return;
        sDecoratedThisFrame = 1;
    }
    const uint16_t number = NumberOf(h);
    const uint32_t flagsA = LoadU32(h, OBJ_FLAGS_A);
    int32_t box[6];
    ObjectBox(h, box);
    const bool shapeless = LoadI16(h, OBJ_SHAPE) == -1;
    // A shapeless object that is already drawn as a solid box gets no bounding box on top of it.
    if ((gWorldConfigFlags & kConfigFlagBoundingBoxes) && !invisibleMode && (!shapeless || !(gWorldConfigFlags & kConfigFlagShapelessAsBoxes)))
        DrawMarker(sWireBox, box, SettingsColour(3));
    // Boxes of objects whose boxes follow their rotation are drawn as the
    // axis-aligned box of the turned corners.
    const bool turnedBoxes = (flagsA & FLAGA_HAS_ROTATIONS) && HasTurn(h);
    if (gEditorKind == EDITOR_WORLD) {
        bool listed = InHighlightList(number);
        if (listed || static_cast<int16_t>(number) == gHighlightObject) {
            // Being in the highlight list outranks being the single highlighted object: an object
            // that is both gets colour 11.
            uint8_t colour = listed ? 11 : 9;
            if (turnedBoxes) DrawTurnedBox(h, box, box + 3, colour);
            else DrawMarker(sWireBox, box, colour);
        }
    }
    if (gWorldConfigFlags & kConfigFlagSortingCuboids) {
        const uint8_t* cuboid = Attr(h, ATTR_SORTING_CUBOID);
        // An attribute too short to hold offset and size is treated as missing.
        if (cuboid && LoadU16(cuboid, ATTRHEAD_LENGTH) < SORTBOX_MIN_LENGTH) cuboid = nullptr;
        int32_t cb[6];
        // Without a cuboid the object's own box is used, but it is drawn only if the object is
        // turned. An unturned object without a cuboid gets no marker here.
        for (int i = 0; i < 3; ++i) {
            cb[i] = cuboid ? LoadI32(cuboid, SORTBOX_OFFSET + 4 * i) : 0;
            cb[3 + i] = cuboid ? LoadI32(cuboid, SORTBOX_SIZE + 4 * i) : box[3 + i];
        }
        if (turnedBoxes) DrawTurnedBox(h, cb, cb + 3, SettingsColour(9));
        else if (cuboid) DrawMarker(sWireBox, cb, SettingsColour(9));
    }
    if ((gWorldConfigFlags & kConfigFlagCollisionBoxes) && !(flagsA & kFlagsAGroupBoxes)) {
        bool ancestorExempt = false;
        // The flag on an object keeps collision boxes off the object and everything below it, so
        // the parents are searched up to the top. The guard ends the search if the parent links
        // form a ring.
        const uint8_t* p = static_cast<const uint8_t*>(PtrOf(LoadU32(h, OBJ_PARENT)));
        for (int guard = 0; p && guard < kMaxObjects; ++guard) {
            if (LoadU32(p, OBJ_FLAGS_A) & kFlagsAGroupBoxes) {
                ancestorExempt = true;
                break;
            }
            p = static_cast<const uint8_t*>(PtrOf(LoadU32(p, OBJ_PARENT)));
        }
        if (!ancestorExempt) {
            // The boxes the collisions use, in world coordinates.
            const uint8_t colour = (flagsA & kFlagsABoxesColour7) ? 7 : SettingsColour(8);
            const int32_t count = CountCollisionBoxes(h);
            for (int32_t k = 0; k < count; ++k) {
                int64_t mn[3], mx[3];
                GetCollisionBox(h, k, mn, mx);
                DrawWorldBox(mn, mx, colour);
            }
        }
    }
    if ((gWorldConfigFlags & kConfigFlagSelectionBox) && gEditorKind == EDITOR_WORLD && gSelectedObject == h) {
        if (gHighlightFlags & kHighlightEditorBox)
            DrawEditorBox(entry, box);
        else
            DrawMarker(sWireBox, box, SettingsColour(27));
    }
    // The handles go on the widened box, not on the object's real one, so they can stand a little
    // off a thin object.
    if (gEditorKind == EDITOR_WORLD && (gRenderOptionFlags & RENDEROPT_HANDLES) && gSelectedObject == h)
        DrawDragHandles(HandleBoxOf(box).data());
    if ((gWorldConfigFlags & kConfigFlagShowInvisibleObjects) && (invisibleMode || (LoadU32(h, OBJ_FLAGS_B) & kFlagsBInvisible)))
        DrawMarker(sWireBox, box, SettingsColour(28));
}

void DrawMarkerShape(int32_t shape, const int32_t* box, uint8_t colour) {
    if (!box) return;
    // A nonzero colour replaces the first colour of the chosen shape, which for the editor box is
    // that of the corner brackets.
    DrawMarker(shape == MARKER_EDITOR_BOX ? (gDragGuideActive ? sEditorBoxGuide : sEditorBox) : sWireBox, box, colour);
}

uint8_t* DragHandleShape() { return sDragHandles.record; }

void DrawDragHandles(const int32_t* box) {
    // Colour 0 leaves the handles' own colours in place; a nonzero one would overwrite that of
    // handle 1.
    if (box) DrawMarker(sDragHandles, box, 0);
}

void DrawEditorBox(uint8_t*, const int32_t* box) {
    if (!box) return;
    int32_t wide[6];
    int32_t biggest = std::max({box[3], box[4], box[5]});
    int32_t least = std::max(biggest / 16, 128);
    for (int i = 0; i < 3; ++i) {
        int32_t size = box[3 + i];
        // Grows a thin axis evenly to both sides, by the same rule as the handle box: a size of 0
        // with a least size of 128 starts 64 lower and becomes 128 long.
        int32_t grown = std::max(size, least);
        wide[i] = Wrap32(int64_t(box[i]) - (int64_t(grown) - size) / 2);
        wide[3 + i] = grown;
    }
    DrawMarker(gDragGuideActive ? sEditorBoxGuide : sEditorBox, wide, 0);
}

namespace {

// Writes a two-point polygon (a line, facet 0) at p; returns its end.
uint8_t* WriteLinePolygon(uint8_t* p, const int16_t* xy, uint8_t colour, int32_t ps) {
    StoreI16(p, POLY_FACET, 0);
    p[POLY_FLAGS] = 0;
    p[POLY_COLOUR] = colour;
    StoreU16(p, POLY_COUNT, 2);
    for (int v = 0; v < 2; ++v) {
        // The vertex is prepared at full size in a cleared buffer and then cut to ps bytes, so
        // fields beyond the list's vertex size simply fall away. This needs ps to be at most 20,
        // which the callers ensure by clamping.
        uint8_t vertex[20] = {};
        StoreI16(vertex, VERTEX_X, xy[2 * v]);
        StoreI16(vertex, VERTEX_Y, xy[2 * v + 1]);
        vertex[VERTEX_MARK] = 255;
        std::memcpy(p + POLY_VERTICES + v * ps, vertex, static_cast<size_t>(ps));
    }
    return p + POLY_VERTICES + 2 * ps;
}

}  // namespace

// `line` holds x0, y0, x1, y1 in screen coordinates. The line gets a section of its own, so
// nothing has to be known about what was written before; if there is no room it is left out.
void AddLinePrimitive(const int16_t* line, uint8_t colour) {
    if (!line) return;
    const int32_t ps = std::clamp<int32_t>(gDrawListPointSize, 4, 20);
    uint8_t* r = AppendRecord(DRAWREC_PRIMITIVES, int32_t{ITEM_POLYGONS} + POLY_VERTICES + 2 * ps);
    if (!r) return;
    StoreI16(r, ITEM_COUNT, 1);
    WriteLinePolygon(r + ITEM_POLYGONS, line, colour, ps);
}

void AddTextItem(int16_t x, int16_t y, uint8_t font, uint8_t colour, int16_t clipX, int16_t clipY, uint8_t flags,
                 uint8_t options, const char* text) {
    if (!text) return;
    // At most 1000 characters are taken; longer text is cut there.
    int32_t length = static_cast<int32_t>(strnlen(text, 1000));
    uint8_t* r = AppendRecord(DRAWREC_TEXT, length + 22);
    if (!r) return;
    uint8_t* rec = r + 4;
    std::memset(rec, 0, kTextRecordSize);
    StoreI16(rec, TEXTREC_X, x);
    StoreI16(rec, TEXTREC_Y, y);
    StoreI16(rec, TEXTREC_FORMAT, options);
    StoreI16(rec, TEXTREC_FONT, font);
    StoreI16(rec, TEXTREC_COUNT, -1);
    rec[TEXTREC_BACKGROUND] = 0;
    rec[TEXTREC_FOREGROUND] = colour;
    // The text is copied behind the record and the record refers to this copy. Callers may thus
    // pass a short-lived buffer, as the point numbering below does.
    char* copy = reinterpret_cast<char*>(rec + kTextRecordSize);
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    StoreU32(rec, TEXTREC_TEXT, RefOf(copy));
    // Flags of 0 are replaced by 2.
    rec[TEXTREC_FLAGS] = static_cast<uint8_t>(flags ? flags : 2);
    (void)clipX;
    (void)clipY;
}

// Places the bubble's image and text relative to the middle of the object's polygons on the
// screen. It must run after the facets were output, because it reads their vertices back from the
// entry.
void AddSpeechBubble(uint8_t* entry) {
    if (!entry) return;
    const uint8_t* bubble = GetObjectAttr(static_cast<uint16_t>(gCurrentObjectNumber), ATTR_SPEECH_BUBBLE);
    if (!bubble || LoadU16(bubble, ATTRHEAD_LENGTH) < BUBBLE_MIN_LENGTH) return;
    // The object's screen box from its first section's polygons.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    const int32_t ps = std::clamp<int32_t>(gDrawListPointSize, 4, 20);
    uint32_t at = kDrawEntryHeadSize;
    while (entry + at + kItemHeadSize <= sWrite) {
        int16_t kind = LoadI16(entry, at + ITEM_KIND);
        uint16_t length = LoadU16(entry, at + ITEM_LENGTH);
        if (kind == DISPITEM_END || length < kItemHeadSize) break;
        if (kind == DRAWREC_PRIMITIVES) {
            const uint8_t* p = entry + at + ITEM_POLYGONS;
            const uint8_t* end = entry + at + length;
            // Both the stored count and the end of the section limit the loop, so a count that is
            // too high does not lead past the section.
            for (int32_t i = 0; i < LoadI16(entry, at + ITEM_COUNT) && p + POLY_VERTICES <= end; ++i) {
                int32_t n = LoadU16(p, POLY_COUNT) & kPolyCountMask;
                if (!(p[POLY_FLAGS] & POLYFLAG_ELLIPSE)) {  // not a texture record
                    for (int32_t v = 0; v < n && p + POLY_VERTICES + v * ps + 4 <= end; ++v) {
                        const uint8_t* vertex = p + POLY_VERTICES + v * ps;
                        int32_t x = LoadI16(vertex, VERTEX_X), y = LoadI16(vertex, VERTEX_Y);
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
                // Also done for skipped items, as their vertices take up space too and the next
                // polygon follows them.
                p += POLY_VERTICES + n * ps;
            }
            break;
        }
        at += length;
    }
    // With no vertex found the right edge is still at its starting value. An object that ends at
    // or left of x = 0 gets no bubble either.
    if (right <= 0 || right == INT32_MIN) return;
    const int32_t ax = (left + right + 1) >> 1, ay = (top + bottom + 1) >> 1;

    // The bubble image, through the object's textures-used list.
    int32_t image = LoadI16(bubble, BUBBLE_IMAGE);
    // If the object has a textures-used list, the bubble's number is an index into it; otherwise
    // it is the image number itself. An index outside the list gives -1, which the test below
    // rejects.
    if (const uint8_t* list = GetObjectAttr(static_cast<uint16_t>(gCurrentObjectNumber), ATTR_TEXTURES_USED)) {
        int32_t count = std::min<int32_t>(LoadU16(list, ATTRREC_COUNT), (LoadU16(list, ATTRHEAD_LENGTH) - ATTRREC_ENTRIES) / 2);
        image = (image >= 0 && image < count) ? LoadI16(list, ATTRREC_ENTRIES + 2 * image) : -1;
    }
    uint8_t* imageItem = nullptr;
    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    int32_t d = gCurrentDisplayDevice;
    const uint8_t* table = (d >= 0 && d < kDevicesPerClass) ? gWindowImageTables[d] : nullptr;
    if (table && image >= 1 && image < std::min<int32_t>(gImageCount > 0 ? gImageCount : kWorldImageCount,
                                                          kWorldImageCount)) {
        const uint8_t* rec = table + kImageRecordSize * image;
        int32_t iw = LoadI16(rec, IMAGEREC_WIDTH), ih = LoadI16(rec, IMAGEREC_HEIGHT);
        // An image wider or taller than the view could not be shifted fully into it, so it is left
        // out.
        if (iw > 0 && ih > 0 && iw <= 2 * ViewWord(VIEWREC_HALF_WIDTH) && ih <= 2 * ViewWord(VIEWREC_HALF_HEIGHT)) {
            imageItem = AppendRecord(DRAWREC_IMAGE, 4 + kImageRecordSize);
            if (imageItem) {
                uint8_t* r = imageItem + 4;
                std::memcpy(r, rec, kImageRecordSize);
                int32_t x = ax + LoadI16(bubble, BUBBLE_IMAGE_X), y = ay + LoadI16(bubble, BUBBLE_IMAGE_Y);
                StoreI16(r, IMAGEREC_X, Clamp16(x));
                StoreI16(r, IMAGEREC_Y, Clamp16(y));
                StoreI16(r, IMAGEREC_MODE, 2);
                StoreU32(r, IMAGEREC_STATE, 0);
                // The hot spot is the image point that lies on x, y, so the image begins that much
                // further left and up. The right and bottom edges are inclusive, hence the - 1.
                int32_t hx = LoadI16(r, IMAGEREC_HOT_X), hy = LoadI16(r, IMAGEREC_HOT_Y);
                bx0 = x - hx;
                by0 = y - hy;
                bx1 = bx0 + iw - 1;
                by1 = by0 + ih - 1;
            }
        }
    }
    uint8_t* textItem = nullptr;
    const char* text = static_cast<const char*>(PtrOf(LoadU32(bubble, BUBBLE_TEXT)));
    if (text) {
        int32_t tx = ax + LoadI16(bubble, BUBBLE_TEXT_X), ty = ay + LoadI16(bubble, BUBBLE_TEXT_Y);
        // AddTextItem returns nothing, so a moved write position is the sign that the item was
        // made. The old position is then where the item begins.
        uint8_t* before = sWrite;
        AddTextItem(Clamp16(tx), Clamp16(ty), 0, bubble[BUBBLE_TEXT_COLOUR], 0, 0, 2, 0, text);
        if (sWrite != before) {
            textItem = before;
            // AddTextItem sets the background to 0, so the bubble's own colour is put in
            // afterwards.
            textItem[int32_t{kItemHeadSize} + TEXTREC_BACKGROUND] = bubble[BUBBLE_BACKGROUND];
            // The text's box: the device's cell size times the characters.
            static const char kSpace[] = " ";
            T_TEXTREC measure{0, 0, 0, 0, -1, 0, 0, kSpace, 0};
            // Measures one space to learn the cell size, with 6 by 8 as a substitute if the device
            // gives none. A text of 5 characters at x = 10 then covers 10 to 39. Its y is the
            // lower edge, so the box reaches one cell height upwards.
            auto* size = static_cast<T_TEXTSIZE*>(CallDisplayOp(DISPOP_TEXT, &measure));
            int32_t cw = (size && size->cellWidth > 0) ? size->cellWidth : 6;
            int32_t ch = (size && size->cellHeight > 0) ? size->cellHeight : 8;
            int32_t length = static_cast<int32_t>(strnlen(text, 1000));
            bx0 = std::min(bx0, tx);
            by0 = std::min(by0, ty - ch);
            bx1 = std::max(bx1, tx + cw * length - 1);
            by1 = std::max(by1, ty);
        }
    }
    // Neither image nor text was added, so the box still has its starting values.
    if (bx0 > bx1) return;
    // Shift both into the view: right and bottom first, else left and top.
    int32_t dx = 0, dy = 0;
    // With the view ending at 319 and the bubble at 330, dx is -11. Image and text are moved by
    // the same amount and keep their places relative to each other.
    if (bx1 > ViewWord(VIEWREC_RIGHT)) dx = ViewWord(VIEWREC_RIGHT) - bx1;
    else if (bx0 < ViewWord(VIEWREC_LEFT)) dx = ViewWord(VIEWREC_LEFT) - bx0;
    if (by1 > ViewWord(VIEWREC_BOTTOM)) dy = ViewWord(VIEWREC_BOTTOM) - by1;
    else if (by0 < ViewWord(VIEWREC_TOP)) dy = ViewWord(VIEWREC_TOP) - by0;
    for (uint8_t* item : {imageItem, textItem}) {
        if (!item) continue;
        // The image and text item data both start with their x, y.
        StoreI16(item, int32_t{kItemHeadSize} + IMAGEREC_X, Clamp16(LoadI16(item, int32_t{kItemHeadSize} + IMAGEREC_X) + dx));
        StoreI16(item, int32_t{kItemHeadSize} + IMAGEREC_Y, Clamp16(LoadI16(item, int32_t{kItemHeadSize} + IMAGEREC_Y) + dy));
    }
}

namespace {
constexpr int16_t kPointNotSelected = -1;
constexpr int32_t kSelectedPointColour = 21;  // settings byte: the point-marker colour
constexpr int16_t kSelectedMarkHalf = 3;      // half the side of a selected point's square
}  // namespace

// One entry per point, numbered like the transformed points with the box corners first. A value
// other than -1 marks the point as selected; a null table means that no point is.
const int16_t* gMarkedPointLinks;
// A 0 hides the mark of that point, and a null table hides none. Points from kMarkedPointSlots on
// are not looked up in either table.
const uint8_t* gMarkedPointShown;

void AddShapeEditorOverlays() {
    // Draws the axes, the point marks and the point numbers for the object whose points are in
    // gTransformedPoints. The option bits are 0x08 for axes, 0x10 for box corners, 0x01 for shape
    // points and 0x04 for numbers.
    if (sOverlaysThisFrame || !gShapeViewOptions) return;
    sOverlaysThisFrame = 1;
    uint8_t* section = AppendRecord(DRAWREC_PRIMITIVES, ITEM_POLYGONS);
    if (!section) return;
    StoreI16(section, ITEM_COUNT, 0);
    auto screen = [](int32_t p, int16_t* x, int16_t* y) -> bool {
        const int16_t* r = gTransformedPoints + p * kViewPointWords;
        // Refuses points outside the view, and the depth test also keeps the divisions below from
        // dividing by 0. With centre 160, half width 160, x 50 and depth 100, the screen x is 160
        // + 80 = 240.
        if (gClipCodes[p] != 0 || r[XP_DEPTH] <= 0) return false;
        *x = Clamp16(ViewWord(VIEWREC_CENTRE_X) + int64_t(r[XP_X]) * ViewWord(VIEWREC_HALF_WIDTH) / r[XP_DEPTH]);
        *y = Clamp16(ViewWord(VIEWREC_CENTRE_Y) - int64_t(r[XP_Y]) * ViewWord(VIEWREC_HALF_HEIGHT) / r[XP_DEPTH]);
        return true;
    };
    const int32_t ps = std::clamp<int32_t>(gDrawListPointSize, 4, 20);
    auto line = [&](int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour) {
        uint8_t* limit = ListLimit();
        if (!limit || sWrite + POLY_VERTICES + 2 * ps + 8 > limit - kDrawListMargin + 4000) {
            NoteDrawListFull();
            return;
        }
        // A section can grow only while it ends at the write position, and its length is kept in
        // 16 bits. Each label therefore makes the next line start a new section.
        if (section + LoadU16(section, ITEM_LENGTH) != sWrite ||
            sWrite - section + POLY_VERTICES + 2 * ps > kMaxPrimitiveSection) {
            // text went in between, or the section is full
            section = AppendRecord(DRAWREC_PRIMITIVES, ITEM_POLYGONS);
            if (!section) return;
            StoreI16(section, ITEM_COUNT, 0);
        }
        const int16_t xy[4] = {x0, y0, x1, y1};
        sWrite = WriteLinePolygon(sWrite, xy, colour, ps);
        // Count, length and end mark are brought up to date after every line, so the entry is
        // complete wherever the drawing stops.
        StoreI16(section, ITEM_COUNT, static_cast<int16_t>(LoadI16(section, ITEM_COUNT) + 1));
        StoreU16(section, ITEM_LENGTH, static_cast<uint16_t>(sWrite - section));
        StoreI16(sWrite, ITEM_KIND, DISPITEM_END);
    };
    int16_t ox, oy;
    if ((gShapeViewOptions & 0x08) && screen(0, &ox, &oy)) {
        // The corners 4, 2 and 1 are the far ends of the x, y and z edges that start at corner 0.
        // An axis whose far end is out of view is skipped, and without corner 0 there are no axes.
        static const int32_t kAxis[3] = {4, 2, 1};
        static const char* const kLabel[3] = {"X", "Y", "Z"};
        for (int a = 0; a < 3; ++a) {
            int16_t ex, ey;
            if (!screen(kAxis[a], &ex, &ey)) continue;
            line(ox, oy, ex, ey, SettingsColour(4 + a));
            // A two-line arrow head at the far end.
            int32_t dx = ox - ex, dy = oy - ey;
            // dx, dy lead from the tip back to the origin. The two strokes go 3/16 of that length
            // back and 1/16 to either side: for dx = -160, dy = 0 they end at (-30, -10) and (-30,
            // 10) from the tip.
            line(ex, ey, Clamp16(ex + (dx * 3 - dy) / 16), Clamp16(ey + (dy * 3 + dx) / 16), SettingsColour(4 + a));
            line(ex, ey, Clamp16(ex + (dx * 3 + dy) / 16), Clamp16(ey + (dy * 3 - dx) / 16), SettingsColour(4 + a));
            AddTextItem(ex, ey, 0, SettingsColour(25), 0, 0, 2, 0, kLabel[a]);
        }
    }
    const int32_t total = std::clamp(gTransformedPointCount, 0, kViewPointCount);
    for (int32_t p = 0; p < total; ++p) {
        // The first eight transformed points are the box corners, which have their own option bit
        // and colour.
        bool corner = p < 8;
        if (corner ? !(gShapeViewOptions & 0x10) : !(gShapeViewOptions & 0x01)) continue;
        const bool listed = p < kMarkedPointSlots;
        if (listed && gMarkedPointShown && gMarkedPointShown[p] == 0) continue;  // hidden: no mark
        int16_t x, y;
        if (!screen(p, &x, &y)) continue;
        if (listed && gMarkedPointLinks && gMarkedPointLinks[p] != kPointNotSelected) {
            // A selected point: a square in the point-marker colour.
            const uint8_t colour = SettingsColour(kSelectedPointColour);
            const int16_t x0 = Clamp16(x - kSelectedMarkHalf), x1 = Clamp16(x + kSelectedMarkHalf);
            const int16_t y0 = Clamp16(y - kSelectedMarkHalf), y1 = Clamp16(y + kSelectedMarkHalf);
            line(x0, y0, x1, y0, colour);
            line(x1, y0, x1, y1, colour);
            line(x1, y1, x0, y1, colour);
            line(x0, y1, x0, y0, colour);
        } else {
            uint8_t colour = SettingsColour(corner ? 2 : 0);
            line(Clamp16(x - 2), y, Clamp16(x + 2), y, colour);
            line(x, Clamp16(y - 2), x, Clamp16(y + 2), colour);
        }
        if (gShapeViewOptions & 0x04) {
            char number[8];
            int32_t k = 0, v = p;
            char digits[8];
            // The digits come out lowest first and are turned round below: 42 gives '2', '4' and
            // then "42". Running the loop at least once gives point 0 its "0", and the limit of 7
            // digits leaves room for the terminator.
            do {
                digits[k++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v && k < 7);
            for (int32_t i = 0; i < k; ++i) number[i] = digits[k - 1 - i];
            number[k] = 0;
            AddTextItem(Clamp16(x + 3), y, 0, SettingsColour(24), 0, 0, 2, 0, number);
        }
    }
}
