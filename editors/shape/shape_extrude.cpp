/*
 * Sweeps the selected points through a number of steps, scaling, turning and moving them, and
 * joins the resulting rings with edges and facets if the settings ask for it. The profile is read
 * from the selection links, the dialogue fills gExtrudeSettings, and the counts are worked out and
 * checked against the limits before the edit buffer is touched. The new points, edges, facets and
 * colours are then gathered in vectors and appended section by section inside one undo step, which
 * is rolled back if an append fails. Numbers are handed out while gathering, so the vectors must
 * be appended in the order they were filled.
 */
#include "editors/shape/shape_extrude.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

uint8_t gExtrudeSettings[kExtrudeSettingsSize];

namespace {

constexpr int32_t kFirstStored = 8;
constexpr int32_t kRelativeShift = 14;
constexpr int32_t kRelativeOne = 1 << kRelativeShift;
constexpr int32_t kPercent = 100;
constexpr uint8_t kShown = 255;
constexpr int32_t kMaxSectionLength = 0xFFFF;
constexpr int32_t kMaxEdgeBytes = 32767;
constexpr int32_t kMaxFacetBytes = 32768;

// Its initialiser fills in the default settings at program start, before a first dialogue can show
// them.
const bool kSettingsReady = (ResetExtrudeSettings(), true);

uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return s ? LoadU16(s, T_SHAPESECTION::kLength) : 0; }
int32_t Count(int32_t type) { return Sec(type) ? LoadU16(Sec(type), kSectionCount) : 0; }
int32_t Cells() {
    uint8_t* p = Sec(SHAPE_SECTION_POINTS);
    return p ? std::max<int32_t>(1, LoadU16(p, kPointsCells)) : 1;
}
int32_t Setting(int32_t field) { return LoadI32(gExtrudeSettings, size_t(field)); }

// Stays silent while a shape program drives the editor, so a refused sweep then just returns
// without a message.
void Alert(int32_t message) {
    if (!gShapeScriptMode) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

void EmptySelection() {
    for (int16_t& link : gPointSelectionLinks) link = -1;
    gShapeSelectionHead = -2;
    gShapeSelectionCount = 0;
}

// A profile point: its kind word and its cells' relative coordinates.
struct ProfilePoint {
    uint16_t kind;
    std::vector<int16_t> coords;  // x, y, z per cell
};

// Appends `bytes` at the end of a section (its count grown by `added`).
bool AppendToSection(int32_t type, const std::vector<uint8_t>& bytes, int32_t added) {
    uint8_t* s = Sec(type);
    if (bytes.empty()) return true;
    if (!s || SecLength(s) + int32_t(bytes.size()) > kMaxSectionLength) return false;
    if (!ReplaceShapeBufferBytes(s + SecLength(s), int32_t(bytes.size()), 0, bytes.data())) return false;
    StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) + int32_t(bytes.size())));
    if (added) StoreU16(s, kSectionCount, uint16_t(LoadU16(s, kSectionCount) + added));
    IndexCurrentShapeSections();
    return true;
}

// Every row of the animated colours gets the new facets' colours at its end.
bool AppendAnimatedColours(const std::vector<uint8_t>& colours) {
    uint8_t* a = Sec(SHAPE_SECTION_ANIMCOLOURS);
    if (!a || colours.empty()) return true;
    const int32_t n = LoadU16(a, T_SHAPEANIMCOLOURS::kColours), rows = LoadU16(a, T_SHAPEANIMCOLOURS::kSteps);
    if (T_SHAPEANIMCOLOURS::kTable + n * rows > SecLength(a)) return false;
    std::vector<uint8_t> table;
    const uint8_t* old = a + T_SHAPEANIMCOLOURS::kTable;
    for (int32_t r = 0; r < rows; ++r) {
        table.insert(table.end(), old + r * n, old + (r + 1) * n);
        table.insert(table.end(), colours.begin(), colours.end());
    }
    const int32_t grow = int32_t(table.size()) - n * rows;
    if (SecLength(a) + grow > kMaxSectionLength) return false;
    if (!ReplaceShapeBufferBytes(a + T_SHAPEANIMCOLOURS::kTable, int32_t(table.size()), n * rows, table.data())) return false;
    StoreU16(a, T_SHAPESECTION::kLength, uint16_t(SecLength(a) + grow));
    StoreU16(a, T_SHAPEANIMCOLOURS::kColours, uint16_t(n + int32_t(colours.size())));
    IndexCurrentShapeSections();
    return true;
}

}  // namespace

void ResetExtrudeSettings() {
    std::memset(gExtrudeSettings, 0, sizeof gExtrudeSettings);
    StoreI32(gExtrudeSettings, EXTRUDE_AXIS, 2);
    StoreI32(gExtrudeSettings, EXTRUDE_STEPS, 1);
    StoreI32(gExtrudeSettings, EXTRUDE_SCALE, kPercent);
}

void ExtrudeAndSpin() {
    (void)kSettingsReady;
    // The profile: the selection, most recent first.
    std::vector<int32_t> P;
    // The size test ends the walk even if the links should form a loop.
    for (int32_t p = gShapeSelectionHead; p >= 0 && p < kShapePointSlots && int32_t(P.size()) < kShapePointSlots;
         p = gPointSelectionLinks[p])
        P.push_back(p);
    const int64_t b = int64_t(P.size());
    if (b == 0) {
        Alert(MSG_SHAPE_EXTRUDE_NO_PROFILE);
        return;
    }
    if (!gShapeEditObject || !Sec(SHAPE_SECTION_POINTS) || !Sec(SHAPE_SECTION_EDGES) || !Sec(SHAPE_SECTION_FACETS) ||
        !Sec(SHAPE_SECTION_COLOURS))
        return;
    uint8_t colour = gShapeFacetColour;
    int32_t size[3];
    for (int a = 0; a < 3; ++a) {
        size[a] = LoadI32(gShapeEditObject, size_t(OBJ_SIZE + 4 * a));
        // The sizes are divisors in the conversions to relative units below, so a flat object
        // counts as 1 unit thick.
        if (size[a] == 0) size[a] = 1;
    }
    {
        DialogueDataScope scope(gExtrudeSettings, 0, kExtrudeSettingsSize);
        const uint32_t result = uint32_t(RunDialogue("EDIT_S_EXTRUDE"));
        // With no dialogue to show, the sweep takes the settings as they stand.
        if (result != RESULT_OK && !gRunShowedNothing) {
            RedrawShapeEditor(1);
            return;
        }
    }
    // Settings out of their ranges are held to them.
    StoreI32(gExtrudeSettings, EXTRUDE_STEPS, std::clamp(Setting(EXTRUDE_STEPS), 1, kExtrudeMaxSteps));
    StoreI32(gExtrudeSettings, EXTRUDE_SCALE, std::clamp(Setting(EXTRUDE_SCALE), 0, kExtrudeMaxScale));
    if (Setting(EXTRUDE_AXIS) < 0 || Setting(EXTRUDE_AXIS) > 2) StoreI32(gExtrudeSettings, EXTRUDE_AXIS, 2);
    const int32_t mode = Setting(EXTRUDE_FLAGS) & EXTRUDEFLAG_FACET_MASK;
    const bool facets = mode == EXTRUDEFLAG_TRIANGLES || mode == EXTRUDEFLAG_SQUARES;
    // A single point sweeps a line: its ends cannot be joined.
    if (b == 1 && facets) StoreI32(gExtrudeSettings, EXTRUDE_FLAGS, Setting(EXTRUDE_FLAGS) | EXTRUDEFLAG_OPEN);
    const int64_t e = Setting(EXTRUDE_STEPS);
    const bool open = (Setting(EXTRUDE_FLAGS) & EXTRUDEFLAG_OPEN) != 0;
    // r is the number of edges in one ring, and so of strips between two rings: b for a closed
    // profile, one less for an open one.
    const int64_t r = b - (open ? 1 : 0);
    const int32_t angle = Setting(EXTRUDE_ANGLE), scale = Setting(EXTRUDE_SCALE), axis = Setting(EXTRUDE_AXIS);
    // After an exact full turn with no scaling or movement the last ring would lie on the profile,
    // so the profile's own points and edges are used again and one ring fewer is made. A single
    // step does not qualify: it would join the profile to itself.
    const bool fullTurn = angle == kExtrudeFullTurn && scale == kPercent && Setting(EXTRUDE_MOVE_X) == 0 &&
                          Setting(EXTRUDE_MOVE_Y) == 0 && Setting(EXTRUDE_MOVE_Z) == 0 && e >= 2;
    const int64_t O = fullTurn ? 1 : 0;

    // The profile's data; its bytes per ring.
    const int32_t cells = Cells();
    std::vector<ProfilePoint> profile(static_cast<size_t>(b));
    int64_t d = 0;
    for (size_t w = 0; w < profile.size(); ++w) {
        int16_t kind = 0;
        if (!GetShapePointData(P[w], 1, &kind)) return;
        // A dynamic point stores a position for every animation cell, any other kind just one, so
        // d depends on the kinds in the profile.
        const int32_t n = (uint16_t(kind) & POINT_DYNAMIC) ? cells : 1;
        profile[w].kind = uint16_t(kind);
        d += T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * n;
    }
    // The counts, and the limits before anything changes.
    const int64_t newPoints = b * (e - O), newPointBytes = d * (e - O);
    int64_t newEdges = 0, newFacets = 0, newFacetBytes = 0;
    if (facets && b == 1) {
        newEdges = e, newFacets = e, newFacetBytes = e * T_SHAPEFACET::Size(2);
    } else if (facets) {
        // Each step adds b sweep edges, and every distinct ring, the profile included, has r
        // edges. A closed profile of 4 points in 3 steps gives 12 + 4 * 4 = 28 edges and 12
        // squares; as a full turn it gives 12 + 4 * 3 = 24. Triangles add one diagonal per strip
        // and double the facets.
        newEdges = b * e + r * (e - O + 1);
        if (mode == EXTRUDEFLAG_SQUARES) {
            newFacets = e * r, newFacetBytes = newFacets * T_SHAPEFACET::Size(4);
        } else {
            newEdges += e * r;
            newFacets = 2 * e * r, newFacetBytes = newFacets * T_SHAPEFACET::Size(3);
        }
    }
    uint8_t* animated = Sec(SHAPE_SECTION_ANIMCOLOURS);
    const int64_t rows = animated ? LoadU16(animated, T_SHAPEANIMCOLOURS::kSteps) : 0;
    int32_t refusal = 0;
    // The first limit exceeded picks the message. Up to here the edit buffer is unchanged, so a
    // refusal needs no undo.
    if (ShapeStoredPointCount() + newPoints > kMaxShapePoints || SecLength(Sec(SHAPE_SECTION_POINTS)) + newPointBytes > kMaxSectionLength)
        refusal = MSG_SHAPE_EXTRUDE_TOO_MANY_POINTS;
    else if (Count(SHAPE_SECTION_EDGES) + newEdges > kMaxShapeEdges ||
             SecLength(Sec(SHAPE_SECTION_EDGES)) + T_SHAPEEDGE::kSize * newEdges > kMaxEdgeBytes)
        refusal = MSG_SHAPE_EXTRUDE_TOO_MANY_EDGES;
    else if (SecLength(Sec(SHAPE_SECTION_FACETS)) + newFacetBytes >= kMaxFacetBytes)
        refusal = MSG_SHAPE_EXTRUDE_TOO_MANY_FACETS;
    else if (animated && SecLength(animated) + newFacets * rows >= kMaxFacetBytes)
        refusal = MSG_SHAPE_EXTRUDE_TOO_MANY_COLOURS;
    else if (newFacetBytes + newFacets + T_SHAPEEDGE::kSize * newEdges + newPointBytes + newFacets + newFacets * rows +
                 gShapeEditUsed > kExtrudeBufferLimit)
        refusal = MSG_SHAPE_EXTRUDE_TOO_LONG;
    if (refusal) {
        Alert(refusal);
        RedrawShapeEditor(1);
        return;
    }

    gShapeEditModified = 1;
    BeginUndoStep();
    HoldUndoSteps(1);
    // Geometric profile points become relative ones first.
    GeometricToRelative();
    EmptySelection();
    JournalShapeBufferBefore();
    for (size_t w = 0; w < profile.size(); ++w) {
        int16_t kind = 0;
        GetShapePointData(P[w], 1, &kind);
        profile[w].kind = uint16_t(kind);
        const int32_t n = (uint16_t(kind) & POINT_DYNAMIC) ? cells : 1;
        for (int32_t c = 1; c <= n; ++c) {
            const uint8_t* data = GetShapePointData(P[w], c, nullptr);
            for (int a = 0; a < 3; ++a) profile[w].coords.push_back(data ? LoadI16(data, size_t(2 * a)) : int16_t(0));
        }
    }

    // Object units become relative ones, where 16384 spans the object's size: a move of 128 on an
    // object 512 wide is 128 * 16384 / 512 = 4096. The turn's centre below stays in object units.
    const int64_t scaleCentre[3] = {int64_t(Setting(EXTRUDE_SCALE_CENTRE)) * kRelativeOne / size[0],
                                    int64_t(Setting(EXTRUDE_SCALE_CENTRE + 4)) * kRelativeOne / size[1],
                                    int64_t(Setting(EXTRUDE_SCALE_CENTRE + 8)) * kRelativeOne / size[2]};
    const int64_t move[3] = {int64_t(Setting(EXTRUDE_MOVE_X)) * kRelativeOne / size[0],
                             int64_t(Setting(EXTRUDE_MOVE_Y)) * kRelativeOne / size[1],
                             int64_t(Setting(EXTRUDE_MOVE_Z)) * kRelativeOne / size[2]};
    // The two axes across the turn's axis.
    static constexpr int kAcross[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const int k1 = kAcross[axis][0], k2 = kAcross[axis][1];
    const int64_t centre1 = Setting(EXTRUDE_CENTRE_1), centre2 = Setting(EXTRUDE_CENTRE_2);

    std::vector<uint8_t> points, edges, facetBytes, colours;
    // Stored points are numbered after the 8 corners, and edges from 0.
    int32_t nextPoint = ShapeStoredPointCount() + kFirstStored;
    int32_t nextEdge = Count(SHAPE_SECTION_EDGES);
    // Facet numbers start at 1 and follow the colour bytes, not the facet count: with 5 colour
    // bytes present the next facet is 6. Its colour, appended in the same order, thus lands at the
    // matching place.
    int32_t nextFacet = SecLength(Sec(SHAPE_SECTION_COLOURS)) - T_SHAPESECTION::kHeadSize + 1;
    auto edge = [&](int32_t p, int32_t q) {
        edges.resize(edges.size() + T_SHAPEEDGE::kSize);
        StoreU16(edges.data(), edges.size() - T_SHAPEEDGE::kSize + T_SHAPEEDGE::kPointA, uint16_t(p));
        StoreU16(edges.data(), edges.size() - T_SHAPEEDGE::kSize + T_SHAPEEDGE::kPointB, uint16_t(q));
        return nextEdge++;
    };
    auto facet = [&](std::initializer_list<int32_t> refs, uint8_t c) {
        const size_t at = facetBytes.size();
        facetBytes.resize(at + size_t(T_SHAPEFACET::Size(int(refs.size()))), 0);
        facetBytes[at + T_SHAPEFACET::kVertexCount] = uint8_t(refs.size());
        StoreU16(facetBytes.data(), at + T_SHAPEFACET::kNumber, uint16_t(nextFacet++));
        size_t k = at + T_SHAPEFACET::kEdgeRefs;
        for (int32_t ref : refs) StoreU16(facetBytes.data(), (k += 2) - 2, uint16_t(ref));
        colours.push_back(c);
    };
    const int32_t R = kEdgeRefReversed;
    // Two facets between rings: a square, or two triangles through a diagonal
    // from the previous ring's point a to the new ring's point b.
    auto join = [&](int32_t previousRingEdge, int32_t sweepB, int32_t newRingEdge, int32_t sweepA, int32_t a, int32_t bNew) {
        if (mode == EXTRUDEFLAG_SQUARES) {
            // The references run round the square: along the previous ring, out along sweep B,
            // back along the new ring and in along sweep A. The last two are walked against their
            // stored direction and so carry the reversed bit. The triangles below keep the same
            // sense of rotation.
            facet({previousRingEdge, sweepB, newRingEdge | R, sweepA | R}, colour);
            // Flipping the lowest bit makes neighbouring squares alternate between two colours;
            // triangles alternate within each pair instead.
            colour ^= 1;
            return;
        }
        const int32_t diagonal = edge(a, bNew);
        facet({diagonal, newRingEdge | R, sweepA | R}, colour);
        facet({previousRingEdge, sweepB, diagonal | R}, uint8_t(colour ^ 1));
    };

    // The first ring's edges: the profile's own.
    std::vector<int32_t> ringEdge(static_cast<size_t>(b), -1), firstRing;
    if (facets) {
        for (int64_t k = 1; k < b; ++k) ringEdge[size_t(k)] = edge(P[size_t(k - 1)], P[size_t(k)]);
        if (!open) ringEdge[0] = edge(P[size_t(b - 1)], P[0]);
    }
    // Kept apart because ringEdge moves on with each step, while the last step of a full turn has
    // to close on the profile's edges.
    firstRing = ringEdge;
    std::vector<int32_t> previous(P), ring(static_cast<size_t>(b)), sweep(static_cast<size_t>(b));
    for (int64_t i = 1; i <= e; ++i) {
        // Every ring is computed from the profile, not from the ring before, so rounding does not
        // add up. Going to 50 percent in 4 steps, ring 1 gets -50 / 4 + 100 = 88 and ring 4
        // exactly 50.
        const int64_t s = i * (scale - kPercent) / e + kPercent;
        const ANGLE16 turn = ANGLE16(uint32_t(int64_t(i) * angle / e));
        const int64_t cosine = CosAngle(turn), sine = SinAngle(turn);
        const bool last = fullTurn && i == e;
        // Emptied for each ring, so that the last ring is what remains selected when the sweep
        // ends; after a full turn that is the profile again.
        EmptySelection();
        for (int64_t w = 0; w < b; ++w) {
            const ProfilePoint& pp = profile[size_t(w)];
            if (last) {
                ring[size_t(w)] = P[size_t(w)];
            } else {
                ring[size_t(w)] = nextPoint++;
                const size_t at = points.size();
                points.resize(at + T_SHAPEPOINT::kData + 2 * pp.coords.size());
                StoreU16(points.data(), at + T_SHAPEPOINT::kKind, pp.kind);
                for (size_t c = 0; c < pp.coords.size() / 3; ++c) {
                    int64_t v[3];
                    // Scaling keeps the centre fixed: at 150 percent about 4096, a coordinate of
                    // 8192 becomes 4096 * 150 / 100 + 4096 = 10240.
                    for (int a = 0; a < 3; ++a) v[a] = (pp.coords[3 * c + size_t(a)] - scaleCentre[a]) * s / kPercent + scaleCentre[a];
                    // The turn is done in object units because relative units differ in length
                    // from axis to axis, and turning in them would distort the profile on an
                    // object with unequal sides.
                    const int64_t u = ((v[k1] * size[k1]) >> kRelativeShift) - centre1;
                    const int64_t t = ((v[k2] * size[k2]) >> kRelativeShift) - centre2;
                    v[k1] = ((centre1 + ((u * cosine - t * sine) >> kRelativeShift)) << kRelativeShift) / size[k1];
                    v[k2] = ((centre2 + ((t * cosine + u * sine) >> kRelativeShift)) << kRelativeShift) / size[k2];
                    for (int a = 0; a < 3; ++a) {
                        // Added after the turn, so the movement follows the object's axes and is
                        // not turned along with the ring.
                        v[a] += i * move[a] / e;
                        StoreI16(points.data(), at + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * c + 2 * size_t(a), int16_t(v[a]));
                    }
                }
            }
            AddPointToSelection(ring[size_t(w)]);
            gShapePointShown[ring[size_t(w)]] = kShown;
            if (!facets) continue;
            sweep[size_t(w)] = edge(previous[size_t(w)], ring[size_t(w)]);
            if (w == 0) {
                if (b == 1) {
                    // A lone point sweeps a line, stored as a two-reference facet that goes out
                    // along the sweep edge and back along it.
                    facet({sweep[0], sweep[0] | R}, colour);
                    colour ^= 1;
                }
                // The first point has no predecessor to join to; a closed profile gets that strip
                // after the loop, when the last point's sweep edge exists.
                continue;
            }
            const int32_t newRingEdge = last ? firstRing[size_t(w)] : edge(ring[size_t(w - 1)], ring[size_t(w)]);
            join(ringEdge[size_t(w)], sweep[size_t(w)], newRingEdge, sweep[size_t(w - 1)], previous[size_t(w - 1)], ring[size_t(w)]);
            ringEdge[size_t(w)] = newRingEdge;
        }
        if (facets && !open) {
            const int32_t closing = last ? firstRing[0] : edge(ring[size_t(b - 1)], ring[0]);
            join(ringEdge[0], sweep[0], closing, sweep[size_t(b - 1)], previous[size_t(b - 1)], ring[0]);
            ringEdge[0] = closing;
        }
        previous = ring;
    }
    // These hold the gathering loop to the counts the limits were checked with; a change to either
    // side must be made in both.
    assert(int64_t(points.size()) == newPointBytes);
    assert(int64_t(edges.size()) == T_SHAPEEDGE::kSize * newEdges);
    assert(int64_t(facetBytes.size()) == newFacetBytes && int64_t(colours.size()) == newFacets);

    // The chain stops at the first append that fails, which can leave earlier sections already
    // grown. The undo step is still completed below, so that the rollback can take those back.
    const bool done = AppendToSection(SHAPE_SECTION_POINTS, points, int32_t(newPoints)) &&
                      AppendToSection(SHAPE_SECTION_EDGES, edges, int32_t(newEdges)) &&
                      AppendToSection(SHAPE_SECTION_FACETS, facetBytes, int32_t(newFacets)) &&
                      AppendToSection(SHAPE_SECTION_COLOURS, colours, 0) && AppendAnimatedColours(colours);
    JournalShapeBufferAfter();
    HoldUndoSteps(0);
    RecordUndoStepHeader(0);
    if (!done) {
        // The limits above keep the sweep inside the buffer; should it not fit, nothing stays changed.
        RollBackUndoStep(UNDO_GROUP_SHAPE);
        Alert(MSG_SHAPE_EXTRUDE_TOO_LONG);
    }
    RedrawShapeEditor(1);
}
