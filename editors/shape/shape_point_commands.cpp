/*
 * Carries out the shape editor's commands on points: picking and selecting, showing, creating,
 * placing, moving, deleting, reordering, copying and purging them. The selection is a linked list
 * threaded through gPointSelectionLinks from gShapeSelectionHead, most recent point first, and
 * several commands give that order a meaning. Points are known by number, the box corners as 0 to
 * 7 and the stored records from 8 up, so a command that inserts or reorders records also rewrites
 * the bases of geometric points and the ends of edges. Edits of the buffer are framed by
 * BeginUndoStep and RecordUndoStepHeader, and the old bytes are journalled before they are
 * changed.
 */
#include "editors/shape/shape_point_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/field_utils.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

// Link values below 0 are marks, not point numbers: -1 says the point is not in the list, -2 that
// it is the last one in it. The two must differ, or the last selected point would look unselected.
constexpr int16_t kNotSelected = -1;
constexpr int16_t kSelectionEnd = -2;
constexpr int32_t kFirstStored = 8;
constexpr uint32_t kPickStoredPoints = 0x01;
constexpr uint32_t kPickCorners = 0x10;
constexpr uint32_t kLargeMarker = 0x400;
// The distance reported when no point can be picked. It lies above kClickReach, so a click that
// finds nothing clears the selection in ShapeViewClick.
constexpr int32_t kNoPointDistance = 30000;
constexpr int32_t kClickReach = 15;
constexpr int32_t kBandMinimum = 4;
// Relative coordinates count in 1/16384 of the box side: 16384 is a whole side, 8192 half of one.
constexpr int32_t kRelativeOne = 16384;
constexpr int32_t kRelativeHalf = 8192;
constexpr int32_t kWheelNotch = 120;
constexpr uint8_t kShown = 255;
constexpr uint32_t kMoveFirst = SHAPECMD_MOVE_PLUS_Y;
constexpr uint32_t kMoveLast = SHAPECMD_MOVE_MINUS_Z;

// ---- the buffer's sections ---------------------------------------------------------------------
uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }
// At least 1, also without a points section, so record sizes computed from it stay valid.
int32_t Cells() { return Sec(SHAPE_SECTION_POINTS) ? std::max<int32_t>(1, LoadU16(Sec(SHAPE_SECTION_POINTS), kPointsCells)) : 1; }
int32_t EdgeCount() { return Sec(SHAPE_SECTION_EDGES) ? LoadU16(Sec(SHAPE_SECTION_EDGES), kSectionCount) : 0; }
uint8_t* Edge(int32_t e) { return Sec(SHAPE_SECTION_EDGES) + kSectionRecords + T_SHAPEEDGE::kSize * e; }

// Bytes a point record takes in the section. A dynamic record holds its kind word and one data
// block per cell, so with 3 cells it is 2 + 3 * 6 = 20 bytes; a static one has a fixed size
// whatever the cell count.
int32_t RecordBytes(const uint8_t* rec) {
    return (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) ? 2 + T_SHAPEPOINT::kCellData * Cells()
                                                                 : T_SHAPEPOINT::kStaticSize;
}
int32_t RecordCells(const uint8_t* rec) { return (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) ? Cells() : 1; }
// Gives a pointer into the edit buffer, or null when the point cannot be located. Look the record
// up again after bytes were inserted or records reordered, since the old pointer may then address
// another point.
uint8_t* Record(int32_t n) { return const_cast<uint8_t*>(LocateShapePoint(Sec(SHAPE_SECTION_POINTS), n, 1)); }
bool Geometric(const uint8_t* rec) { return (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_KIND_MASK) == POINT_GEOMETRIC; }
// Cells count from 1, so cell 1 is the block right after the kind word. A static record has no
// block beyond cell 1; RecordCells gives the limit.
uint8_t* CellData(uint8_t* rec, int32_t c) { return rec + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * (c - 1); }

// Calls fn(base word) for both bases of every cell of every geometric point.
template <typename Fn>
void ForEachGeometricBase(Fn fn) {
    // A static record is visited as one cell, a dynamic one for each cell of the section. The walk
    // ends at the first number without a record. fn may rewrite the base word in place, but must
    // not insert or remove records during the walk.
    const int32_t count = ShapeStoredPointCount();
    for (int32_t n = kFirstStored; n < count + kFirstStored; ++n) {
        uint8_t* rec = Record(n);
        if (!rec) return;
        if (!Geometric(rec)) continue;
        for (int32_t c = 1; c <= RecordCells(rec); ++c)
            for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) fn(n, CellData(rec, c) + field);
    }
}
template <typename Fn>
void ForEachEdgeEnd(Fn fn) {
    for (int32_t e = 0; e < EdgeCount(); ++e)
        for (const int field : {T_SHAPEEDGE::kPointA, T_SHAPEEDGE::kPointB}) fn(Edge(e) + field);
}

// Without settings this is 0, which makes neither corners nor stored points pickable.
uint32_t Options() { return gCnfgSettings ? LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS) : 0; }
int32_t RelativeStepSetting() { return gCnfgSettings ? LoadI16(gCnfgSettings, SETTINGS_RELATIVE_STEP) : 0; }
// Without a selected object each side is 0; FromUnits then answers 0 instead of dividing by it.
int32_t BoxSize(int a) { return gSelectedObject ? LoadI32(gSelectedObject, size_t(OBJ_SIZE + 4 * a)) : 0; }
bool ButtonDown() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }

// Messages are pumped inside the loop because the button state could not change otherwise. When
// PumpMessages returns false the wait ends with the button possibly still down.
void WaitForRelease() {
    while (ButtonDown())
        if (!PumpMessages()) return;
}

// In script mode the refusal is silent, so a script is not held up by an alert box.
void Refuse(int32_t message) {
    if (!gShapeScriptMode) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

void EmptySelection() {
    // The head becomes -2 here, while CreateRelativePoint leaves -1 after its dialogue. Readers of
    // the list take a negative head of either value as empty.
    for (int16_t& link : gPointSelectionLinks) link = kNotSelected;
    gShapeSelectionHead = kSelectionEnd;
    gShapeSelectionCount = 0;
}

// The selection, most recent first (a damaged list ends the walk).
std::vector<int32_t> SelectionList() {
    // The list is a copy, so callers can empty the selection or renumber points while they still
    // walk it. The size limit ends a walk over links that form a ring.
    std::vector<int32_t> list;
    for (int32_t p = gShapeSelectionHead; p >= 0 && p < kShapePointSlots && int32_t(list.size()) < kShapePointSlots;
         p = gPointSelectionLinks[p])
        list.push_back(p);
    return list;
}

// Projection of captured point i in the main view's working copy.
void ProjectPoint(int32_t i, int32_t* x, int32_t* y) {
    // Divides the point's first two words by its third and scales them to the view's half extents.
    // With centre x 200, half width 160, r[0] = 50 and r[2] = 100, x is 200 + 50 * 160 / 100 =
    // 280. A divisor below 1 gives the view's centre. y is subtracted because screen rows grow
    // downwards.
    const int16_t* r = gShapeTransformedPoints + i * kViewPointWords;
    const int32_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    if (r[2] < 1) {
        *x = cx, *y = cy;
        return;
    }
    *x = cx + int32_t(int64_t(r[0]) * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2]);
    *y = cy - int32_t(int64_t(r[1]) * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2]);
}
int64_t DepthKey(int32_t i) {
    // Rebuilds a comparable depth from a 16-bit value and a shift count in the low byte of the
    // next word. Points can have different shifts, so the raw values alone cannot be compared; 64
    // bits hold the largest shift of 31.
    const int16_t* r = gShapeTransformedPoints + i * kViewPointWords;
    return int64_t(r[3]) << std::clamp<int32_t>(r[4] & 0xFF, 0, 31);
}
int32_t PickablePointLimit() { return std::clamp(gTransformedPointCount, 0, kViewPointCount); }

bool Inside(int32_t x, int32_t y, const uint8_t* view) {
    return x >= LoadI16(view, VIEWREC_LEFT) && x <= LoadI16(view, VIEWREC_RIGHT) && y >= LoadI16(view, VIEWREC_TOP) &&
           y <= LoadI16(view, VIEWREC_BOTTOM);
}

// Inserts `bytes` at `at` in the points section (count + added points); false
// when the buffer has no room.
bool InsertPointRecords(uint8_t* at, const uint8_t* bytes, int32_t length, int32_t added) {
    // The section length is a 16-bit field, so a total above 65535 is refused before a byte is
    // moved. `at` must lie behind the header, which is updated through `s` after the insertion.
    // Numbers held by edges and geometric points are left alone: a caller that inserts before the
    // end has to renumber them.
    uint8_t* s = Sec(SHAPE_SECTION_POINTS);
    if (!s || SecLength(s) + length > 0xFFFF) return false;
    if (!ReplaceShapeBufferBytes(at, length, 0, bytes)) return false;
    StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) + length));
    StoreU16(s, kPointsCount, uint16_t(LoadU16(s, kPointsCount) + added));
    // Sections behind the inserted bytes have moved, so their pointers must be found again before
    // the next access through Sec.
    IndexCurrentShapeSections();
    return true;
}

uint8_t* PointsEnd() { return Sec(SHAPE_SECTION_POINTS) + SecLength(Sec(SHAPE_SECTION_POINTS)); }

// A step that changed nothing is taken out of the journal again.
void AbandonStep() { DiscardLastUndoStep(UNDO_GROUP_SHAPE); }

// p must be a valid slot, as it is not checked here. The point is also marked shown, because a new
// point's slot may still hold the hidden mark of an earlier point.
void SelectAlone(int32_t p) {
    EmptySelection();
    gPointSelectionLinks[p] = kSelectionEnd;
    gShapeSelectionHead = int16_t(p);
    gShapeSelectionCount = 1;
    gShapePointShown[p] = kShown;
}

// Relative coordinate and object units on an axis of box size s.
int32_t ToUnits(int32_t c, int32_t s) { return int32_t(std::trunc((double(c) * s + kRelativeHalf) / kRelativeOne)); }
// Truncates towards zero, while ToUnits adds half a unit first, so entered values survive the
// round trip: on a side of 1000, 333 becomes 5455, and ToUnits turns 5455 back into 333. Values
// from -2 * s to 2 * s - 1 fit the 16-bit result.
int16_t FromUnits(int32_t v, int32_t s) { return s == 0 ? 0 : int16_t(std::trunc(double(v) * kRelativeOne / s)); }

bool HasStoredPoint(int32_t p) { return p >= kFirstStored && p < ShapeStoredPointCount() + kFirstStored; }

void Status(const std::string& text, int32_t count) {
    // The text is kept in a static string so that the pointer handed over stays valid after this
    // returns; the next call replaces it.
    static std::string shown;
    shown = text;
    ShowShapeStatusMessage(shown.c_str(), count);
}

}  // namespace

// ---- the selection -------------------------------------------------------------------------------------
void AddPointToSelection(int32_t p) {
    // A point that is already selected is left where it is, which keeps the count right and the
    // list free of rings.
    if (p < 0 || p >= kShapePointSlots || gPointSelectionLinks[p] != kNotSelected) return;
    // Selecting 9 and then 12 in an empty list gives link[9] = -2, then link[12] = 9 with the head
    // at 12.
    gPointSelectionLinks[p] = gShapeSelectionHead == kNotSelected || gShapeSelectionHead < 0 ? kSelectionEnd : gShapeSelectionHead;
    gShapeSelectionHead = int16_t(p);
    ++gShapeSelectionCount;
}

// The links run one way, so unless the point is the head its predecessor is found by scanning the
// slots. Removing the last point left hands its -2 to the head, which marks the list as empty.
void RemovePointFromSelection(int32_t p) {
    if (p < 0 || p >= kShapePointSlots || gPointSelectionLinks[p] == kNotSelected) return;
    if (gShapeSelectionHead == p) {
        gShapeSelectionHead = gPointSelectionLinks[p];
    } else {
        for (int32_t q = 0; q < kShapePointSlots; ++q)
            if (gPointSelectionLinks[q] == p) {
                gPointSelectionLinks[q] = gPointSelectionLinks[p];
                break;
            }
    }
    gPointSelectionLinks[p] = kNotSelected;
    --gShapeSelectionCount;
}

bool PointSelected(int32_t p) { return p >= 0 && p < kShapePointSlots && gPointSelectionLinks[p] != kNotSelected; }

// A point can be picked when it is within the transformed points, has clip code 0, is shown, and
// its group, corners or stored points, is switched on in the options.
bool PointPickable(int32_t i) {
    if (i < 0 || i >= PickablePointLimit() || gShapePointClipCodes[i] != 0 || gShapePointShown[i] != kShown) return false;
    return i >= kFirstStored ? (Options() & kPickStoredPoints) != 0 : (Options() & kPickCorners) != 0;
}

// Distance is the sum of the horizontal and vertical offsets, not the straight line. Returns -1
// when nothing can be picked; `distance` may be null.
int32_t NearestPickablePoint(int32_t x, int32_t y, int32_t* distance) {
    int32_t best = -1, bestDistance = kNoPointDistance;
    int64_t bestDepth = 0;
    for (int32_t i = (Options() & kPickCorners) ? 0 : kFirstStored; i < PickablePointLimit(); ++i) {
        if (!PointPickable(i)) continue;
        int32_t px = 0, py = 0;
        ProjectPoint(i, &px, &py);
        const int32_t d = std::abs(px - x) + std::abs(py - y);
        // On equal distance the point with the smaller depth key wins. The first candidate is
        // taken whatever its distance, so a far point can be returned and the caller has to judge
        // the reach.
        if (best < 0 || d < bestDistance || (d == bestDistance && DepthKey(i) < bestDepth)) {
            best = i, bestDistance = d, bestDepth = DepthKey(i);
        }
    }
    if (distance) *distance = bestDistance;
    return best;
}

// Adds to the selection and leaves points selected earlier in place. The limits are inclusive and
// must be ordered, x0 <= x1 and y0 <= y1, or nothing matches.
void SelectPointsInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t i = (Options() & kPickCorners) ? 0 : kFirstStored; i < PickablePointLimit(); ++i) {
        if (!PointPickable(i) || PointSelected(i)) continue;
        int32_t px = 0, py = 0;
        ProjectPoint(i, &px, &py);
        if (px >= x0 && px <= x1 && py >= y0 && py <= y1) AddPointToSelection(i);
    }
}

// ---- selection commands ----------------------------------------------------------------------------------
void ClearPointSelection() {
    EmptySelection();
    RedrawShapeEditor(1);
}

// A press is handled in three stages: a hit on a sub-view is used up there, otherwise the pointer
// is followed until release, and the size of the dragged box then decides between a band selection
// and toggling one point.
void ShapeViewClick() {
    if (!gMouseState) return;
    const int32_t x = gMouseState->x, y = gMouseState->y;
    // A press inside a shown sub-view 2 or 3 turns that sub-view.
    if (ButtonDown()) {
        for (int32_t v : {2, 3}) {
            if ((gShapeViewKinds[v] & SVIEW_HIDDEN) || !Inside(x, y, gShapeViews[v])) continue;
            v == 2 ? ToggleSideSubView() : ToggleTopSubView();
            // Waits out the press, so that the button still being down is not taken for another
            // click.
            WaitForRelease();
            return;
        }
    }
    // The rubber band follows the pointer while the button is held.
    int32_t u = x, w = y;
    // The band starts inactive and becomes active when the pointer first moves, so a still click
    // draws no band.
    gShapeOverlay = {false, int16_t(x), int16_t(y), int16_t(x), int16_t(y),
                     gCnfgSettings ? gCnfgSettings[SETTINGS_BOX_COLOUR] : uint8_t(0)};
    while (ButtonDown()) {
        if (gMouseState->x != u || gMouseState->y != w) {
            u = gMouseState->x, w = gMouseState->y;
            gShapeOverlay.active = true;
            gShapeOverlay.x1 = int16_t(u), gShapeOverlay.y1 = int16_t(w);
            RedrawShapeEditor(0);
        }
        if (!PumpMessages()) break;
    }
    // The pointer is read once more, as it may have moved between the last look and the release.
    u = gMouseState->x, w = gMouseState->y;
    if (gShapeOverlay.active) {
        gShapeOverlay.active = false;
        RedrawShapeEditor(0);
    }
    const int32_t x0 = std::min(x, u), x1 = std::max(x, u), y0 = std::min(y, w), y1 = std::max(y, w);
    // Stays 0 on the band path, so an empty band does not clear the selection through the reach
    // test below.
    int32_t distance = 0;
    // Width and height are added: a drag of 3 by 1 selects by band, one of 2 by 1 still counts as
    // a click and absorbs a slight shake of the hand.
    if ((x1 - x0) + (y1 - y0) >= kBandMinimum) {
        SelectPointsInRect(x0, y0, x1, y1);
    } else {
        const int32_t p = NearestPickablePoint(x0, y0, &distance);
        if (p >= 0) PointSelected(p) ? RemovePointFromSelection(p) : AddPointToSelection(p);
    }
    // A click 15 or more away from the nearest point deselects everything, including the point
    // just toggled. With no pickable point the distance is 30000 and the same happens.
    if (distance >= kClickReach) ClearPointSelection();
    else RedrawShapeEditor(1);
}

void ShowSelectedPointsOnly() {
    SetShapeMenuFlags(SMFLAG_SELECTED_ONLY, 0);
    // Copied before the marks are cleared and the list is emptied. The corners are hidden too
    // unless they are selected.
    const std::vector<int32_t> selected = SelectionList();
    std::memset(gShapePointShown, 0, sizeof gShapePointShown);
    for (int32_t p : selected) gShapePointShown[p] = kShown;
    EmptySelection();
    RedrawShapeEditor(1);
}

void ShowAllPoints() {
    SetShapeMenuFlags(0, SMFLAG_SELECTED_ONLY);
    std::memset(gShapePointShown, kShown, sizeof gShapePointShown);
    RedrawShapeEditor(1);
}

// ---- creating points --------------------------------------------------------------------------------------
namespace {

// Relative coordinates last set through the dialogue, offered again for the next new point of the
// same shape. A -1 in one of the three stops them from being offered.
int32_t gLastPointValues[3] = {-1, -1, -1};
int32_t gLastPointShape = -1;

// Places the new point (shown hidden, a marker at its projection) where the
// pointer is in the orthographic main view until the button is pressed.
void PlacePointByPointer(int32_t a) {
    // The point is hidden during placing because the overlay marker stands for it. The caller must
    // have inserted the record of point a already.
    gShapePointShown[a] = 0;
    RedrawShapeEditor(0);
    WaitForRelease();
    const int32_t s[3] = {BoxSize(0), BoxSize(1), BoxSize(2)};
    int32_t start[3];
    {
        const uint8_t* d = GetShapePointData(a, 1, nullptr);
        // Shifting right by 14 divides by 16384: coordinate 8192 on a side of 1000 starts at 500.
        for (int k = 0; k < 3; ++k) start[k] = d ? int32_t((int64_t(LoadI16(d, size_t(2 * k))) * s[k]) >> 14) : 0;
    }
    const int32_t kind = gShapeViewKinds[0] & 0x7F;
    // The axis the view looks along, which the pointer cannot set: z for north and south, x for
    // east and west, y for the others. The wheel moves the point along it instead.
    const int32_t depthAxis = (kind == SVIEW_NORTH || kind == SVIEW_SOUTH) ? 2 : (kind == SVIEW_EAST || kind == SVIEW_WEST) ? 0 : 1;
    const int32_t step = RelativeStepSetting();
    const int32_t half = (Options() & kLargeMarker) ? 2 : 1;
    // Wheel turns made before placing began must not shift the point.
    gShapeWheelDelta = 0;
    // Until the press (or Escape, the second button or another command,
    // which leave the point where it was last shown), the point follows the
    // pointer at each look.
    auto follow = [&] {
        int32_t v[3] = {0, 0, 0};
        SnapEditPosition(&v[0], &v[1], &v[2], s[0], s[1], s[2], kind, step, LoadI16(gShapeEditObject, OBJ_NUMBER));
        // Measured from the start on each look, so repeated looks do not add up. Whole notches
        // count: a delta of 240 with step 10 moves by 20, a delta of 100 by nothing.
        v[depthAxis] = start[depthAxis] + (gShapeWheelDelta / kWheelNotch) * step;
        // Keeps the coordinate within what FromUnits can store in 16 bits: the limits become
        // -32768 and at most 32767.
        for (int k = 0; k < 3; ++k) v[k] = std::clamp(v[k], -2 * s[k], 2 * s[k] - 1);
        Status(FormatChecked(Msg(MSG_SHAPE_POINT_POSITION), {v[0], v[1], v[2]}), 0);
        if (uint8_t* rec = Record(a))
            for (int k = 0; k < 3; ++k) StoreI16(CellData(rec, 1), size_t(2 * k), FromUnits(v[k], s[k]));
        // The redraw has to come before ProjectPoint, which reads the transformed points and would
        // otherwise put the marker at the previous position.
        RedrawShapeEditor(0);
        int32_t px = 0, py = 0;
        ProjectPoint(a, &px, &py);
        // The marker is drawn when the point falls strictly inside the main view; otherwise the
        // overlay is switched off for this look.
        const bool inView = px > LoadI16(gCurrentView, VIEWREC_LEFT) && px < LoadI16(gCurrentView, VIEWREC_RIGHT) &&
                            py > LoadI16(gCurrentView, VIEWREC_TOP) && py < LoadI16(gCurrentView, VIEWREC_BOTTOM);
        gShapeOverlay = {inView, int16_t(px - half), int16_t(py - half), int16_t(px + half), int16_t(py + half),
                         gCnfgSettings ? gCnfgSettings[SETTINGS_MARKER_COLOUR] : uint8_t(0)};
        return true;
    };
    WaitForPointerPress(POINTER_BUTTON_MAIN, false, follow);
    gShapeOverlay.active = false;
    ShowShapeStatusMessage(nullptr, 0);
    gShapePointShown[a] = kShown;
    ClearPointSelection();
}

// The numbers from a up move up by one for a point inserted at a.
void RenumberForInsertion(int32_t a) {
    // Runs after the record is inserted, so n already counts the new point, which is skipped.
    // Inserting at 10 turns a base of 10 into 11 and leaves 9 as it is.
    ForEachGeometricBase([&](int32_t n, uint8_t* base) {
        if (n != a && LoadI16(base, 0) >= a) StoreI16(base, 0, int16_t(LoadI16(base, 0) + 1));
    });
    ForEachEdgeEnd([&](uint8_t* end) {
        if (LoadU16(end, 0) >= a) StoreU16(end, 0, uint16_t(LoadU16(end, 0) + 1));
    });
    // The shown marks follow their points up one slot and the last slot's mark drops out. Slot a
    // keeps its old value until SelectAlone sets it.
    std::memmove(&gShapePointShown[a + 1], &gShapePointShown[a], size_t(kShapePointSlots - 1 - a));
}

}  // namespace

// Inserts a point halfway along each axis and then has it positioned by dialogue or pointer. It
// takes the number of the most recently selected stored point and pushes that one up, or is
// appended when the head is a corner or the selection is empty.
void CreateRelativePoint() {
    WaitForRelease();
    gShapeEditModified = 1;
    const bool repeatAtStart = HeldInputDown();
    const int32_t count = ShapeStoredPointCount();
    if (count >= kMaxShapePoints) {
        gShapeCurrentCell = 1;
        Refuse(MSG_SHAPE_TOO_MANY_POINTS);
        return;
    }
    BeginUndoStep();
    // The shown cells are journalled before the current cell is set to 1, so that undo can bring
    // them back.
    JournalShownCells();
    gShapeCurrentCell = 1;
    JournalShapeBufferBefore();
    const int32_t h = gShapeSelectionHead;
    const bool inFront = HasStoredPoint(h);
    // With 5 stored points, numbers 8 to 12, an appended point becomes 13.
    const int32_t a = inFront ? h : count + kFirstStored;
    uint8_t record[T_SHAPEPOINT::kStaticSize];
    StoreU16(record, T_SHAPEPOINT::kKind, POINT_RELATIVE);
    for (int k = 0; k < 3; ++k) StoreI16(record, size_t(T_SHAPEPOINT::kData + 2 * k), kRelativeHalf);
    if (!Sec(SHAPE_SECTION_POINTS) || !InsertPointRecords(inFront ? Record(h) : PointsEnd(), record, sizeof record, 1)) {
        // Nothing was inserted, so the step just begun is dropped and leaves no empty undo.
        AbandonStep();
        Refuse(MSG_SHAPE_TOO_LONG);
        return;
    }
    // Renumbering and marking come after the insertion and before the journal takes the new state;
    // otherwise redo would bring back edges that point at the wrong numbers.
    RenumberForInsertion(a);
    SelectAlone(a);
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_CREATE);
    // A script gets the point at the middle position and still selected, with no dialogue or
    // pointer placing.
    if (gShapeScriptMode) {
        gShapeCommandRepeat = 1;
        return;
    }
    const int32_t kind = gShapeViewKinds[0];
    // Pointer placing needs a shown straight view along an axis. Perspective, a hidden main view
    // or a kind beyond the underside view asks for numbers instead.
    if (kind == SVIEW_PERSPECTIVE || (kind & SVIEW_HIDDEN) || (kind & 0x7F) > SVIEW_UNDERSIDE) {
        const int32_t shapeNumber = LoadI16(gShapeEditObject, OBJ_SHAPE);
        uint8_t* data = Record(a) ? CellData(Record(a), 1) : nullptr;
        if (data && gLastPointShape == shapeNumber && gLastPointValues[0] != -1 && gLastPointValues[1] != -1 &&
            gLastPointValues[2] != -1)
            for (int k = 0; k < 3; ++k) StoreI16(data, size_t(2 * k), int16_t(gLastPointValues[k]));
        // The dialogue works on the selection head, which SelectAlone has set to the new point.
        const int32_t result = PositionSelectedPoint();
        if ((data = Record(a) ? CellData(Record(a), 1) : nullptr))
            for (int k = 0; k < 3; ++k) gLastPointValues[k] = LoadI16(data, size_t(2 * k));
        gLastPointShape = shapeNumber;
        // A cancelled dialogue returns before it begins a step of its own, so the roll-back then
        // takes out the creation and the new point with it.
        if (result == kPositionNotAccepted || (repeatAtStart && !HeldInputDown())) {
            RollBackUndoStep(UNDO_GROUP_SHAPE);
            RedrawShapeEditor(1);
            EmptySelection();
            return;
        }
        // Clearing this one link empties the list, since the new point was selected alone.
        gPointSelectionLinks[a] = kNotSelected;
        gShapeSelectionHead = kNotSelected;
        gShapeSelectionCount = 0;
    } else {
        PlacePointByPointer(a);
    }
    RedrawShapeEditor(1);
    gShapeCommandRepeat = 1;
}

// Builds the point on the two most recently selected points; further selected ones are ignored. It
// is appended, so its number is above those of its bases and no renumbering is needed.
void CreateGeometricPoint() {
    WaitForRelease();
    if (ShapeStoredPointCount() >= kMaxShapePoints) {
        Refuse(MSG_SHAPE_TOO_MANY_POINTS);
        return;
    }
    const std::vector<int32_t> selected = SelectionList();
    if (selected.size() < 2) {
        ClearPointSelection();
        return;
    }
    gShapeEditModified = 1;
    BeginUndoStep();
    JournalShownCells();
    gShapeCurrentCell = 1;
    JournalShapeBufferBefore();
    const int32_t a = ShapeStoredPointCount() + kFirstStored;
    uint8_t record[T_SHAPEPOINT::kStaticSize] = {};
    StoreU16(record, T_SHAPEPOINT::kKind, POINT_GEOMETRIC);
    // The list runs most recent first, so base A is the point selected before the last and base B
    // the last one.
    StoreI16(record, T_SHAPEPOINT::kData + GEOPOINT_BASE_A, int16_t(selected[1]));
    StoreI16(record, T_SHAPEPOINT::kData + GEOPOINT_BASE_B, int16_t(selected[0]));
    // The other bytes of the record stay 0, the factor among them; PositionSelectedPoint offers a
    // factor of 0 as 1.
    record[T_SHAPEPOINT::kData + GEOPOINT_SHIFT] = 1;
    if (!Sec(SHAPE_SECTION_POINTS) || !InsertPointRecords(PointsEnd(), record, sizeof record, 1)) {
        AbandonStep();
        Refuse(MSG_SHAPE_TOO_LONG);
        return;
    }
    SelectAlone(a);
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_CREATE);
    RedrawShapeEditor(1);
}

// ---- the position dialogue ------------------------------------------------------------------------------
int32_t PositionSelectedPoint() {
    // Edits the selection head in the current cell. Returns kPositionNotAccepted when the dialogue
    // ends without OK, and 0 both after a change and when the head is no stored point, so 0 does
    // not prove that something changed.
    const int32_t p = gShapeSelectionHead;
    if (p <= 7 || !HasStoredPoint(p)) return 0;
    uint8_t* rec = Record(p);
    // A static point has one cell, so its data is edited whichever cell is current.
    const int32_t cell = std::clamp<int32_t>(gShapeCurrentCell, 1, RecordCells(rec));
    uint8_t* data = CellData(rec, cell);
    const int32_t kind = LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_KIND_MASK;
    uint8_t* block = gShapeDialogueBlock;
    std::memset(block, 0, 12);
    const char* name = "EDIT_S_ABS";
    const int32_t s[3] = {BoxSize(0), BoxSize(1), BoxSize(2)};
    if (kind == POINT_RELATIVE) {
        name = "EDIT_S_REL";
        // Relative coordinates are shown as 32-bit object units; for the other kinds the record's
        // bytes go to the dialogue unconverted.
        for (int k = 0; k < 3; ++k) StoreI32(block, size_t(4 * k), ToUnits(LoadI16(data, size_t(2 * k)), s[k]));
    } else {
        std::memcpy(block, data, T_SHAPEPOINT::kCellData);
        if (kind == POINT_GEOMETRIC) {
            name = "EDIT_S_GEOM";
            if (block[GEOPOINT_FACTOR] == 0) block[GEOPOINT_FACTOR] = 1;
        }
    }
    DialogueDataScope scope(block, 0, kShapeDialogueBlockSize);
    if (uint32_t(RunDialogue(name)) != RESULT_OK) return kPositionNotAccepted;
    // The record is located afresh because the dialogue ran other code since the pointer was
    // taken.
    rec = Record(p);
    if (!rec) return 0;
    data = CellData(rec, cell);
    uint8_t entered[T_SHAPEPOINT::kCellData];
    if (kind == POINT_RELATIVE) {
        for (int k = 0; k < 3; ++k) StoreI16(entered, size_t(2 * k), FromUnits(LoadI32(block, size_t(4 * k)), s[k]));
    } else {
        std::memcpy(entered, block, sizeof entered);
    }
    BeginUndoStep();
    // The old bytes must be journalled before the copy below overwrites them.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, T_SHAPEPOINT::kCellData, T_SHAPEPOINT::kCellData, data);
    RecordUndoStepHeader(SHAPESTEP_MOVE);
    std::memcpy(data, entered, sizeof entered);
    RedrawShapeEditor(1);
    gShapeEditModified = 1;
    return 0;
}

void PositionSelectedPointCmd() { PositionSelectedPoint(); }

// ---- moving and deleting -----------------------------------------------------------------------------------
void MoveSelectedPointsByStep() {
    // A run of move commands forms one undo step: the positions are saved when the last command
    // was not a move, and later moves in the run add nothing to the journal.
    const uint32_t code = gCurrentShapeCommand;
    if (code < kMoveFirst || code > kMoveLast) return;
    if (gLastShapeCommand < kMoveFirst || gLastShapeCommand > kMoveLast) {
        BeginUndoStep();
        SaveSelectedPointsForUndo();
        RecordUndoStepHeader(SHAPESTEP_MOVE);
    }
    const int32_t s = RelativeStepSetting();
    // Indexed by the distance of the command code from kMoveFirst, so the rows must stay in the
    // order of the codes. The first code with a step of 10 moves by 0, 10, 0.
    static constexpr int32_t kDirections[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    const int32_t* d = kDirections[code - kMoveFirst];
    MoveSelectedPoints(d[0] * s, d[1] * s, d[2] * s);
    RedrawShapeEditor(1);
}

void DeleteSelectedPointsCmd() {
    BeginUndoStep();
    // The buffer is journalled on both sides of the deletion, which can change records, edges and
    // numbers in several places at once.
    JournalShapeBufferBefore();
    DeleteSelectedPoints();
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_DELETE);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

// ---- geometric to relative ------------------------------------------------------------------------------------
namespace {

void SetAnimationCell(int32_t cell) {
    // Puts each animation channel on one cell by writing the cell number into the high byte of the
    // position: cell 3 gives 768. An object whose attribute is not an animation is left as it is.
    uint8_t* a = gShapeEditObject ? gShapeEditObject + SEOBJ_ANIMATION : nullptr;
    if (!a || LoadI16(a, ATTRHEAD_TYPE) != ATTR_ANIMATIONS) return;
    for (int32_t c = 0; c < kShapeAnimChannels; ++c) {
        uint8_t* ch = a + ATTRREC_ENTRIES + c * kAnimEntrySize;
        ch[ANIM_FIRST_CELL] = 1;
        StoreU16(ch, ANIM_POSITION, uint16_t(cell * 256));
    }
}

}  // namespace

// Replaces each selected geometric point by a relative one at the same place. GetObjectPoint works
// out the position for the cell being shown, so SetAnimationCell steps through the cells first;
// selected points of other kinds are skipped.
void GeometricToRelative() {
    if (!gShapeEditObject) return;
    BeginUndoStep();
    // The cells are shown one by one to evaluate the points; the cells shown
    // before are put back after.
    uint8_t* const shown = gShapeEditObject + SEOBJ_ANIMATION;
    uint8_t kept[kShapeAnimAttrLength];
    std::memcpy(kept, shown, sizeof kept);
    const uint32_t object = uint32_t(LoadI16(gShapeEditObject, OBJ_NUMBER));
    const int32_t s[3] = {BoxSize(0), BoxSize(1), BoxSize(2)};
    for (int32_t p : SelectionList()) {
        uint8_t* rec = HasStoredPoint(p) ? Record(p) : nullptr;
        if (!rec || !Geometric(rec)) continue;
        const int32_t size = RecordBytes(rec);
        // Both kinds take the same space, so the record is saved and later rewritten in place
        // without moving what follows.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, size, size, rec);
        // Every cell's position is evaluated before the record changes kind.
        std::vector<int16_t> values;
        // Writing cell by cell would overwrite bases that are still needed to evaluate the later
        // cells.
        for (int32_t c = 1; c <= RecordCells(rec); ++c) {
            SetAnimationCell(c);
            int32_t v[3] = {0, 0, 0};
            GetObjectPoint(object, uint32_t(p), &v[0], &v[1], &v[2]);
            for (int k = 0; k < 3; ++k) {
                // Half the box is added to round: 333 on a side of 1000 gives (5455872 + 500) /
                // 1000 = 5456. A side of 0 is taken as 1 to avoid dividing by zero.
                const int64_t box = s[k] == 0 ? 1 : s[k];
                values.push_back(int16_t((int64_t(v[k]) * kRelativeOne + box / 2) / box));
            }
        }
        rec = Record(p);
        for (int32_t c = 1; c <= RecordCells(rec); ++c)
            for (int k = 0; k < 3; ++k) StoreI16(CellData(rec, c), size_t(2 * k), values[size_t(3 * (c - 1) + k)]);
        // Only the kind changes; the dynamic flag has to survive, as it decides the record's
        // length.
        StoreU16(rec, T_SHAPEPOINT::kKind, uint16_t((LoadU16(rec, T_SHAPEPOINT::kKind) & ~POINT_GEOMETRIC) | POINT_RELATIVE));
        gShapeEditModified = 1;
    }
    // This must follow the last evaluation, or the object would stay on the cell shown last.
    std::memcpy(shown, kept, sizeof kept);
    RecordUndoStepHeader(SHAPESTEP_TO_RELATIVE);
    IndexCurrentShapeSections();
    RedrawShapeEditor(1);
}

// ---- reordering ------------------------------------------------------------------------------------------------
void ReorderSelectedPoints() {
    // Deals the numbers of the selected stored points out again in the order they were selected;
    // the other points keep theirs.
    const int32_t count = ShapeStoredPointCount();
    uint8_t* points = Sec(SHAPE_SECTION_POINTS);
    if (!points || count == 0) return;
    // order[i]: the old number of the point that takes number i + 8.
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) order[size_t(i)] = i + kFirstStored;
    const std::vector<int32_t> selected = SelectionList();
    for (int32_t p : selected)
        if (HasStoredPoint(p)) order[size_t(p - kFirstStored)] = -1;
    // The list runs most recent first and slots are filled from the back, so the point selected
    // first gets the lowest freed number. With points 8 to 12 and 12 selected before 9, the order
    // becomes 8, 12, 10, 11, 9.
    for (int32_t p : selected) {
        if (!HasStoredPoint(p)) continue;
        for (int32_t i = count - 1; i >= 0; --i)
            if (order[size_t(i)] == -1) {
                order[size_t(i)] = p;
                break;
            }
    }
    // The numbers are about to change their points, so the old selection would mark the wrong
    // ones.
    EmptySelection();
    BeginUndoStep();
    JournalShapeBufferBefore();
    std::vector<int32_t> newOf(kShapePointSlots);
    for (int32_t i = 0; i < kShapePointSlots; ++i) newOf[size_t(i)] = i;
    std::vector<uint8_t> rebuilt;
    for (int32_t i = 0; i < count; ++i) {
        // Records are collected in a separate buffer because writing in place would overwrite ones
        // not yet read. The total length is unchanged, so the copy back fits exactly.
        const uint8_t* rec = Record(order[size_t(i)]);
        rebuilt.insert(rebuilt.end(), rec, rec + RecordBytes(rec));
        newOf[size_t(order[size_t(i)])] = i + kFirstStored;
    }
    std::memcpy(points + kPointsFirst, rebuilt.data(), rebuilt.size());
    IndexCurrentShapeSections();
    // Corners and numbers outside the table map to themselves.
    auto map = [&](int32_t n) { return n > 7 && n < kShapePointSlots ? newOf[size_t(n)] : n; };
    // The bases are rewritten after the records are back in the section, as the walk reads them
    // there. Each word is mapped once; a second pass would scramble the numbers.
    ForEachGeometricBase([&](int32_t, uint8_t* base) { StoreI16(base, 0, int16_t(map(LoadI16(base, 0)))); });
    ForEachEdgeEnd([&](uint8_t* end) { StoreU16(end, 0, uint16_t(map(LoadU16(end, 0)))); });
    IndexCurrentShapeSections();
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_REORDER);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

// ---- geometric networks -----------------------------------------------------------------------------------------
// Clipboard: {i16 network points m, i16 anchors k, m records {i16 kind, per
// cell {i16 a, i16 b, byte shift, byte multiplier}}, i16 the copy's cells}.
namespace {

enum : int32_t {
    CLIPNET_POINTS = 0,   // i16 m
    CLIPNET_ANCHORS = 2,  // i16 k
    kClipHead = 4,
};

bool EnsureClipboard() {
    // A block that is large enough is kept. The new one is allocated before the old is freed, so a
    // failed allocation leaves the clipboard intact; the old contents are not carried over.
    if (gEditorClipboard && gEditorClipboardSize >= kShapeClipboardSize) return true;
    void* block = AllocMemory(kShapeClipboardSize);
    if (!block) return false;
    if (gEditorClipboard) FreeMemory(gEditorClipboard);
    gEditorClipboard = block;
    gEditorClipboardSize = kShapeClipboardSize;
    return true;
}

}  // namespace

// Copies the geometric points that rest on the selected anchors, directly or through other copied
// points. Numbers become local: anchors take 0 to k - 1 in list order, copied points follow from
// k. With 8 and then 9 selected, 9 is 0 and 8 is 1; point 10 on those two becomes 2, and point 11
// on 10 and 9 becomes 3.
void CopyGeometricNetwork() {
    const std::vector<int32_t> anchors = SelectionList();
    if (anchors.empty()) return;
    std::vector<int32_t> map(kShapePointSlots, -1);
    for (size_t j = 0; j < anchors.size(); ++j) map[size_t(anchors[j])] = int32_t(j);
    int32_t next = int32_t(anchors.size());
    std::vector<uint8_t> out(kClipHead, 0);
    int32_t m = 0;
    const int32_t count = ShapeStoredPointCount();
    // One ascending pass, so a point counts as resting on another copied point when that one has
    // the lower number.
    for (int32_t n = kFirstStored; n < count + kFirstStored; ++n) {
        uint8_t* rec = Record(n);
        if (!rec || !Geometric(rec) || map[size_t(n)] >= 0) continue;
        // Both bases must be known in each cell of the record; one foreign base leaves the point
        // out.
        bool member = true;
        for (int32_t c = 1; c <= RecordCells(rec) && member; ++c)
            for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                const int32_t b = LoadI16(CellData(rec, c), size_t(field));
                member = member && b >= 0 && b < kShapePointSlots && map[size_t(b)] >= 0;
            }
        if (!member) continue;
        const size_t at = out.size();
        out.resize(at + size_t(RecordBytes(rec)));
        std::memcpy(out.data() + at, rec, size_t(RecordBytes(rec)));
        for (int32_t c = 1; c <= RecordCells(rec); ++c)
            for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                // The translation is done in the copy; the shape's own record keeps its numbers.
                uint8_t* w = out.data() + at + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * (c - 1) + field;
                StoreI16(w, 0, int16_t(map[size_t(LoadI16(w, 0))]));
            }
        map[size_t(n)] = next++;
        ++m;
    }
    out.resize(out.size() + 2);
    // The cell count closes the data because dynamic records cannot be measured without it; a
    // paste compares it with the shape's own.
    StoreI16(out.data(), out.size() - 2, int16_t(Cells()));
    StoreI16(out.data(), CLIPNET_POINTS, int16_t(m));
    StoreI16(out.data(), CLIPNET_ANCHORS, int16_t(anchors.size()));
    // A network larger than the clipboard is refused (the clipboard keeps what it held).
    if (int32_t(out.size()) > kShapeClipboardSize || !EnsureClipboard()) {
        Refuse(MSG_SHAPE_TOO_LONG);
        return;
    }
    std::memcpy(gEditorClipboard, out.data(), out.size());
    gEditorClipboardKind = kShapeClipboardKind;
    ClearPointSelection();
}

// Appends the copied points and ties them to the points selected now. Anchor j of the copy becomes
// the j-th point of the current list, so the anchors should be selected in the same order as for
// the copy.
void PasteGeometricNetwork() {
    if (!gEditorClipboard || gEditorClipboardKind != kShapeClipboardKind || gEditorClipboardSize < kClipHead + 2) return;
    const uint8_t* clip = static_cast<const uint8_t*>(gEditorClipboard);
    const int32_t m = LoadI16(clip, CLIPNET_POINTS), k = LoadI16(clip, CLIPNET_ANCHORS);
    const std::vector<int32_t> selected = SelectionList();
    if (int32_t(selected.size()) != k) {
        Status(FormatChecked(Msg(MSG_SHAPE_ANCHOR_COUNT), {k}), 2);
        return;
    }
    // The records are read with the shape's cells; a copy made with other
    // cells, a damaged clipboard or a paste past the limits is refused.
    const int32_t cells = Cells();
    // Steps over the m records to find their end, where the cell count must stand. The bound keeps
    // each kind word read within the clipboard.
    size_t at = kClipHead;
    for (int32_t j = 0; j < m && at + 2 <= size_t(gEditorClipboardSize); ++j)
        at += (LoadU16(clip, at) & POINT_DYNAMIC) ? size_t(2 + 6 * cells) : size_t(T_SHAPEPOINT::kStaticSize);
    const int32_t count = ShapeStoredPointCount();
    if (m < 0 || k < 0 || at + 2 > size_t(gEditorClipboardSize) || LoadI16(clip, at) != cells) {
        Refuse(MSG_SHAPE_TOO_LONG);
        return;
    }
    if (count + m > kMaxShapePoints) {
        Refuse(MSG_SHAPE_TOO_MANY_POINTS);
        return;
    }
    // A copy is translated, so the clipboard keeps its local numbers and can be pasted again.
    std::vector<uint8_t> records(clip + kClipHead, clip + at);
    for (size_t r = 0; r < records.size();) {
        const bool dynamic = (LoadU16(records.data(), r) & POINT_DYNAMIC) != 0;
        const int32_t recCells = dynamic ? cells : 1;
        // Only geometric records carry point numbers.
        if ((LoadU16(records.data(), r) & POINT_KIND_MASK) == POINT_GEOMETRIC)
            for (int32_t c = 0; c < recCells; ++c)
                for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                    const size_t w = r + size_t(T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * c + field);
                    const int32_t b = LoadI16(records.data(), w);
                    // With 2 anchors and 5 stored points, local 0 becomes selected[0] and local 2
                    // becomes 5 + 8 + 2 - 2 = 13, the first pasted point. A number outside the
                    // network becomes corner 0.
                    const int32_t to = b >= 0 && b < k       ? selected[size_t(b)]
                                       : b >= k && b < k + m ? count + kFirstStored + b - k
                                                             : 0;
                    StoreI16(records.data(), w, int16_t(to));
                }
        r += dynamic ? size_t(2 + T_SHAPEPOINT::kCellData * cells) : size_t(T_SHAPEPOINT::kStaticSize);
    }
    BeginUndoStep();
    JournalShapeBufferBefore();
    if (!InsertPointRecords(PointsEnd(), records.data(), int32_t(records.size()), m)) {
        AbandonStep();
        Refuse(MSG_SHAPE_TOO_LONG);
        return;
    }
    EmptySelection();
    // The new slots may hold hidden marks from earlier points, so the pasted points are marked
    // shown.
    for (int32_t j = 0; j < m; ++j) gShapePointShown[count + kFirstStored + j] = kShown;
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_CREATE);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

// ---- purging ---------------------------------------------------------------------------------------------------
void PurgeUnusedPoints() {
    Status(Msg(MSG_SHAPE_PURGING), 0);
    BeginUndoStep();
    JournalShapeBufferBefore();
    const int32_t count = ShapeStoredPointCount();
    const int32_t cells = Cells();
    // Duplicates: a stored point equal to a lower one (kind and data) is replaced by it.
    for (int32_t d = kFirstStored; d < count + kFirstStored; ++d) {
        int16_t dk = 0;
        if (!GetShapePointData(d, 1, &dk)) continue;
        // A dynamic point must match in each cell, not just in the first.
        const int32_t bytes = (uint16_t(dk) & POINT_DYNAMIC) ? 6 * cells : 6;
        for (int32_t i = 0; i < d; ++i) {
            int16_t ik = 0;
            const uint8_t* di = GetShapePointData(i, 1, &ik);
            if (!di || ik != dk) continue;
            const uint8_t* dd = GetShapePointData(d, 1, nullptr);
            const int32_t ibytes = (uint16_t(ik) & POINT_DYNAMIC) ? 6 * cells : 6;
            if (ibytes != bytes || std::memcmp(di, dd, size_t(bytes)) != 0) continue;
            // References move to the lower point while the duplicate's record stays, so numbers
            // hold during the pass; it is removed below as unused.
            ForEachEdgeEnd([&](uint8_t* end) {
                if (LoadU16(end, 0) == d) StoreU16(end, 0, uint16_t(i));
            });
            ForEachGeometricBase([&](int32_t n, uint8_t* base) {
                if (n > d && LoadI16(base, 0) == d) StoreI16(base, 0, int16_t(i));
            });
            break;
        }
    }
    // Edges no facet uses.
    {
        std::vector<uint8_t> used(size_t(EdgeCount()), 0);
        const uint8_t* f = Sec(SHAPE_SECTION_FACETS);
        if (f) {
            const uint8_t* end = f + SecLength(f);
            const uint8_t* r = f + kSectionRecords;
            for (int32_t i = 0; i < LoadU16(f, kSectionCount) && r + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
                const int32_t n = r[T_SHAPEFACET::kVertexCount];
                // A facet that would run past the section ends the walk, so nothing is read beyond
                // it.
                if (r + T_SHAPEFACET::Size(n) > end) break;
                // The references of a mesh head with a count of 4 are not taken as edges in use.
                if (!((r[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) && n == 4))
                    for (int32_t j = 0; j < n; ++j) {
                        // The mask removes the bits of the reference that are not part of the edge
                        // index.
                        const size_t e = LoadU16(r, size_t(T_SHAPEFACET::kEdgeRefs + 2 * j)) & kEdgeRefIndex;
                        if (e < used.size()) used[e] = 1;
                    }
                r += T_SHAPEFACET::Size(n);
            }
        }
        // Deleting from the highest edge down leaves the numbers of the edges still to be checked
        // as they were. Without a facets section no edge is marked, so they all go.
        for (int32_t e = int32_t(used.size()) - 1; e >= 0; --e)
            if (!used[size_t(e)]) DeleteShapeEdge(e);
    }
    // Used points: the corners, the edge ends, and the bases of used geometric points.
    std::vector<uint8_t> used(kShapePointSlots, 0);
    for (int32_t i = 0; i < kFirstStored; ++i) used[size_t(i)] = 1;
    ForEachEdgeEnd([&](uint8_t* end) {
        if (LoadU16(end, 0) < kShapePointSlots) used[LoadU16(end, 0)] = 1;
    });
    // Going down passes use along a chain in one sweep when bases have lower numbers: an edge on
    // 12 marks 12, 12 marks its base 11, and 11 marks 9 before 9 is visited.
    for (int32_t n = count + kFirstStored - 1; n >= kFirstStored; --n) {
        uint8_t* rec = Record(n);
        if (!rec || !used[size_t(n)] || !Geometric(rec)) continue;
        for (int32_t c = 1; c <= RecordCells(rec); ++c)
            for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B}) {
                const int32_t b = LoadI16(CellData(rec, c), size_t(field));
                if (b >= 0 && b < kShapePointSlots) used[size_t(b)] = 1;
            }
    }
    // DeleteSelectedPoints works on the selection, so the list is borrowed to name the unused
    // points and the user's own selection is given up.
    EmptySelection();
    int32_t removed = 0;
    for (int32_t n = kFirstStored; n < count + kFirstStored; ++n)
        if (!used[size_t(n)]) {
            AddPointToSelection(n);
            ++removed;
        }
    // The deletion comes after the last use of `count` and of the old numbers, which it makes
    // invalid.
    DeleteSelectedPoints();
    JournalShapeBufferAfter();
    RecordUndoStepHeader(SHAPESTEP_DELETE);
    Status(FormatChecked(Msg(MSG_SHAPE_PURGED), {removed, removed == 1 ? "" : "s"}), 2);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}
