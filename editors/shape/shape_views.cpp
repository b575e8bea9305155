/*
 * Draws the shape under edit in a main view and up to three small ones, and carries out the
 * commands that turn, move and reset them. gShapeViews holds one camera record per view, while
 * gCurrentView is the working copy the engine routines use. A change to the working copy must be
 * stored back before RedrawShapeEditor, which reloads it from the records. A redraw fits the
 * layout to the screen, sets clipping and plan distance, draws the visible views in order,
 * restores the main view's projection and fills the status values.
 */
#include "editors/shape/shape_views.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_normals.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/events.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/run/background.h"
#include "engine/run/clipping.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/renderer.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"

uint8_t gShapeViews[kShapeViewCount][kViewRecordSize];
namespace {
// The views as a run of the program starts: the perspective view, the others hidden.
constexpr uint8_t kStartViewKinds[kShapeViewCount] = {SVIEW_PERSPECTIVE, SVIEW_SOUTH | SVIEW_HIDDEN,
                                                      SVIEW_WEST | SVIEW_HIDDEN, SVIEW_PLAN | SVIEW_HIDDEN};
constexpr uint8_t kStartBackgroundMode = 2;
}  // namespace
// The kind shares its byte with the SVIEW_HIDDEN bit, so a direct comparison with a plain kind
// fails for a hidden view; Kind strips the bit.
uint8_t gShapeViewKinds[kShapeViewCount] = {kStartViewKinds[0], kStartViewKinds[1], kStartViewKinds[2],
                                            kStartViewKinds[3]};
int16_t gShapePlanDistance;
uint8_t gShapeBackgroundMode = kStartBackgroundMode;
T_SHAPEOVERLAY gShapeOverlay;
int16_t gShapeTransformedPoints[kViewPointCount * kViewPointWords];
uint8_t gShapePointClipCodes[kViewPointCount];
// A linked list: the entry at a facet's number holds the next selected number, starting from
// gFacetSelectionHead. A value below 1 ends it, so a head of -2 is an empty selection.
int16_t gFacetSelection[kFacetSelectionSlots];
int16_t gFacetSelectionHead = -2;
uint8_t gFacetSelectionFrontOnly;

void ResetKeptShapeViews() {
    std::memcpy(gShapeViewKinds, kStartViewKinds, sizeof gShapeViewKinds);
    gShapeBackgroundMode = kStartBackgroundMode;
}

namespace {

constexpr int16_t kShapeViewScale = 8192;
constexpr uint16_t kTurnQuarter = 0x4000, kTurnHalf = 0x8000, kTurnThreeQuarters = 0xC000;
constexpr uint8_t kSubViewFrameColour = 8;
// The plan distance keeps eye distances up to this as they are; longer ones
// are halved until they fit kPlanDistanceHalvedLimit.
constexpr int64_t kPlanDistanceKept = 32000;
// Half of 64001 is 32000, the largest halved result, which still fits an int16_t.
constexpr int64_t kPlanDistanceHalvedLimit = 64001;
constexpr int32_t kSmallestNearClip = 50;
constexpr int32_t kLargestClipSum = 0x7FFFFF;
// The zoom function and the wheel's units per notch.
constexpr uint32_t kWheelZoomCode = kFunctionCodeFamily + 88;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kWheelZoomStep = 4096;
// Function codes of the four view moves, perspective and orthographic.
constexpr uint32_t kPerspectiveMoves[4] = {89, 88, 91, 90};
constexpr uint32_t kOrthographicMoves[4] = {92, 93, 95, 94};
// Codes a proportional device posts for each of its twelve channels while an
// orthographic main view is shown, so that it pans the view.
constexpr uint32_t kOrthographicChannelCodes[12] = {0x4600005E, 0x4600005F, 0x4600005C, 0x4600005D,
                                                    0x4600004D, 0x4600004E, 0x4600005C, 0x4600005D,
                                                    0x4600005F, 0x4600005E, 0,          0};
constexpr int32_t kChannelRecordSize = 20;
constexpr int32_t kViewTypeReload = 255;
constexpr uint32_t kOutlineOptions = 0;  // sub-views show no points and no option overlays

uint8_t* Settings() { return gCnfgSettings; }
uint32_t ViewOptions() { return Settings() ? LoadU32(Settings(), SETTINGS_SHAPE_OPTIONS) : 0; }

int32_t BoxSize(int axis) { return gShapeEditObject ? LoadI32(gShapeEditObject, size_t(OBJ_SIZE + 4 * axis)) : 0; }
int64_t BoxSum() { return int64_t(BoxSize(0)) + BoxSize(1) + BoxSize(2); }

uint8_t* View(int32_t i) { return gShapeViews[i]; }
void LoadView(int32_t i) { std::memcpy(gCurrentView, gShapeViews[i], kViewRecordSize); }
void StoreView(int32_t i) { std::memcpy(gShapeViews[i], gCurrentView, kViewRecordSize); }

int32_t Eye(const uint8_t* v, int axis) { return LoadI32(v, size_t(VIEWREC_OFFSETS + 4 * axis)); }
void SetEye(uint8_t* v, int axis, int64_t value) { StoreI32(v, size_t(VIEWREC_OFFSETS + 4 * axis), int32_t(value)); }
void SetTurn(uint8_t* v, int axis, uint16_t angle) { StoreU16(v, size_t(VIEWREC_ROT_OFFSETS + 2 * axis), angle); }

// Eye at the box centre, no turn.
void CentreEye(uint8_t* v) {
    for (int a = 0; a < 3; ++a) {
        SetEye(v, a, BoxSize(a) / 2);
        SetTurn(v, a, 0);
    }
}

bool Hidden(int32_t i) { return (gShapeViewKinds[i] & SVIEW_HIDDEN) != 0; }
uint8_t Kind(int32_t i) { return uint8_t(gShapeViewKinds[i] & ~SVIEW_HIDDEN); }
bool AnySubViewShown() { return !Hidden(1) || !Hidden(2) || !Hidden(3); }

// The main view's kind is kept in three places that have to agree: the view table, the menu data
// and, when loaded, the settings, which take their own code for it. Storing the bare kind also
// clears the hidden bit.
void SetMainKind(uint8_t kind, int16_t settingsKind) {
    gShapeViewKinds[0] = kind;
    StoreI16(gShapeMenuData, SMENU_MAIN_VIEW_KIND, kind);
    if (Settings()) StoreI16(Settings(), SETTINGS_VIEW_DIRECTION, settingsKind);
}

// ---- layout --------------------------------------------------------------------------------------
void PlaceView(int32_t i, int32_t hw, int32_t hh, int32_t cx, int32_t cy) {
    uint8_t* v = View(i);
    StoreI16(v, VIEWREC_HALF_WIDTH, int16_t(hw));
    StoreI16(v, VIEWREC_HALF_HEIGHT, int16_t(hh));
    StoreI16(v, VIEWREC_CENTRE_X, int16_t(cx));
    StoreI16(v, VIEWREC_CENTRE_Y, int16_t(cy));
    // The rectangle and aspect follow from the half sizes and the centre.
    uint8_t kept[kViewRecordSize];
    std::memcpy(kept, gCurrentView, kViewRecordSize);
    std::memcpy(gCurrentView, v, kViewRecordSize);
    SetViewRectFromHalfSizes();
    std::memcpy(v, gCurrentView, kViewRecordSize);
    std::memcpy(gCurrentView, kept, kViewRecordSize);
}

int16_t Word(int32_t i, int32_t field) { return LoadI16(View(i), size_t(field)); }

void ScreenSize(int32_t* w, int32_t* h) {
    const T_SCREENDESC* s = CurrentScreen();
    *w = s ? s->width : 0;
    *h = s ? s->height : 0;
}

// Order matters: view 1 is placed from the main view's rectangle, and views 2 and 3 from view 1's.
// At a width of 1024 the main half width is 510 and a sub-view's is 1022 / 8 = 127. View 1 takes
// the corner that leaves room for view 2 on its right when that is east, else on its left, and for
// view 3 below or above.
void LayOut() {
    int32_t W = 0, H = 0;
    ScreenSize(&W, &H);
    PlaceView(0, W / 2 - 2, H / 2 - 2, W / 2, H / 2);
    const int32_t hw = (W - 2) / 8, hh = (H - 2) / 8;
    const bool east = Kind(2) == SVIEW_EAST, below = Kind(3) == SVIEW_PERSPECTIVE;
    const int32_t cx1 = east ? Word(0, VIEWREC_LEFT) + hw : Word(0, VIEWREC_RIGHT) - hw;
    const int32_t cy1 = below ? Word(0, VIEWREC_TOP) + hh : Word(0, VIEWREC_BOTTOM) - hh;
    PlaceView(1, hw, hh, cx1, cy1);
    PlaceView(2, hw, hh, east ? Word(1, VIEWREC_RIGHT) + hw + 2 : Word(1, VIEWREC_LEFT) - hw - 2, cy1);
    PlaceView(3, hw, hh, cx1, below ? Word(1, VIEWREC_BOTTOM) + hh + 2 : Word(1, VIEWREC_TOP) - hh - 2);
    SizeShapeEditorIcon(W, H);
}

// ---- plan distance and clipping ---------------------------------------------------------------------
int64_t EyeDistance(const uint8_t* v) {
    int64_t L = 0;
    for (int a = 0; a < 3; ++a) L += std::llabs(int64_t(Eye(v, a)) - BoxSize(a) / 2);
    return L;
}

// ---- the redraw's overlays -------------------------------------------------------------------------
void FrameSubView() {
    const int16_t l = int16_t(LoadI16(gCurrentView, VIEWREC_LEFT) - 1), r = int16_t(LoadI16(gCurrentView, VIEWREC_RIGHT) + 1);
    const int16_t t = int16_t(LoadI16(gCurrentView, VIEWREC_TOP) - 1), b = int16_t(LoadI16(gCurrentView, VIEWREC_BOTTOM) + 1);
    AppendLineItem(l, t, r, t, kSubViewFrameColour, 1);
    AppendLineItem(l, b, r, b, kSubViewFrameColour, 1);
    AppendLineItem(l, t, l, b, kSubViewFrameColour, 1);
    AppendLineItem(r, t, r, b, kSubViewFrameColour, 1);
    AppendDisplayItem(-1, nullptr, 0, 1, 1);
}

// A perspective divide scaled by the view's half sizes. With half width 510 and centre 512, x =
// 100 at z = 200 lands at 512 + 255 = 767; y is subtracted because screen rows count downwards. A
// z below 1 gives the view centre, which avoids dividing by zero.
void Project(int32_t p, int32_t* x, int32_t* y) {
    const int16_t* r = gShapeTransformedPoints + p * kViewPointWords;
    const int32_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    const int32_t z = r[2];
    if (z < 1) {
        *x = cx, *y = cy;
        return;
    }
    *x = cx + int32_t(int64_t(r[0]) * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / z);
    *y = cy - int32_t(int64_t(r[1]) * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / z);
}

bool FacetSelected(int32_t number) {
    if (number < 1 || number >= kFacetSelectionSlots) return false;
    // The guard ends the walk after as many steps as there are slots, should the links form a
    // loop.
    int32_t guard = 0;
    for (int32_t f = gFacetSelectionHead; f >= 1 && f < kFacetSelectionSlots && guard < kFacetSelectionSlots;
         f = gFacetSelection[f], ++guard)
        if (f == number) return true;
    return false;
}

// Outlines one facet: its edges whose two ends are inside the view, each end
// moved a tenth of the way towards the centroid of those ends.
void OutlineFacet(const uint8_t* f, const uint8_t* edges, int32_t pointLimit, uint8_t colour) {
    const int32_t n = f[T_SHAPEFACET::kVertexCount];
    const int32_t edgeCount = LoadU16(edges, kSectionCount);
    int32_t ends[2 * 256][2];
    int32_t used = 0;
    int64_t sx = 0, sy = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t e = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * k)) & kEdgeRefIndex;
        if (e >= edgeCount) continue;
        const int32_t a = LoadU16(edges, size_t(kSectionRecords + T_SHAPEEDGE::kSize * e + T_SHAPEEDGE::kPointA));
        const int32_t b = LoadU16(edges, size_t(kSectionRecords + T_SHAPEEDGE::kSize * e + T_SHAPEEDGE::kPointB));
        // Points past the limit were not transformed for this view, and a nonzero clip code marks
        // one outside it; either drops the edge.
        if (a >= pointLimit || b >= pointLimit || gShapePointClipCodes[a] || gShapePointClipCodes[b]) continue;
        Project(a, &ends[used][0], &ends[used][1]);
        Project(b, &ends[used + 1][0], &ends[used + 1][1]);
        sx += ends[used][0] + ends[used + 1][0];
        sy += ends[used][1] + ends[used + 1][1];
        used += 2;
    }
    if (used == 0) return;
    const int32_t cx = int32_t(sx / used), cy = int32_t(sy / used);
    auto in = [&](int32_t i, int32_t axis) {
        const int32_t p = ends[i][axis], c = axis ? cy : cx;
        // An end at 200 with the centroid at 100 moves to 190, which keeps the outlines of
        // adjoining facets apart.
        return int16_t(p - (p - c) / 10);
    };
    for (int32_t i = 0; i < used; i += 2)
        AppendLineItem(in(i, 0), in(i, 1), in(i + 1, 0), in(i + 1, 1), colour, 1);
    AppendDisplayItem(-1, nullptr, 0, 1, 1);
}

void OutlineSelectedFacets() {
    const uint8_t* facets = gShapeEditSections[SHAPE_SECTION_FACETS];
    const uint8_t* edges = gShapeEditSections[SHAPE_SECTION_EDGES];
    if (!facets || !edges || gFacetSelectionHead < 1) return;
    const uint8_t colour = Settings() ? Settings()[SETTINGS_SELECTED_FACET_COLOUR] : 0;
    const int32_t pointLimit = std::clamp(gTransformedPointCount, 0, kViewPointCount);
    const uint8_t* end = facets + LoadU16(facets, T_SHAPESECTION::kLength);
    const uint8_t* f = facets + kSectionRecords;
    for (int32_t i = 0; i < LoadU16(facets, kSectionCount) && f + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (f + size > end) break;
        const bool head = (f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) && f[T_SHAPEFACET::kVertexCount] == 4;
        if (!head && FacetSelected(LoadU16(f, T_SHAPEFACET::kNumber)) &&
            (!gFacetSelectionFrontOnly ||
             IsFacetBackFacing(f, reinterpret_cast<const int16_t*>(edges + kSectionRecords)) == 0))
            OutlineFacet(f, edges, pointLimit, colour);
        f += size;
    }
}

// gPlanView doubles as the switch: 0 selects perspective, while a plan distance selects the
// orthographic view given in gViewType. This has to run before RenderView for the view concerned.
void SetProjectionFor(int32_t i) {
    if (Kind(i) == SVIEW_PERSPECTIVE) {
        gPlanView = 0;
    } else {
        gPlanView = gShapePlanDistance;
        gViewType = Kind(i);
    }
}

uint8_t* Root() { return gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr; }

void StartFrameLists() {
    gDrawListFrameStart[1] = gDrawListWritePtrs[1];
    gDrawListFrameStart[2] = gDrawListWritePtrs[2];
}

// Renders, sorts and draws one view. The point capture set up by RedrawShapeEditor is switched off
// after the first view drawn, so later views do not overwrite the points from which the main
// view's outlines are computed. Those outlines and the overlay rectangle are added after the
// view's own lists, to lie over them.
void DrawView(int32_t i) {
    SetProjectionFor(i);
    gShapeViewOptions = i == 0 ? ViewOptions() : kOutlineOptions;
    LoadView(i);
    RenderView(Root());
    StartFrameLists();
    gDrawListFrameStart[0] = SortDrawingList();
    ClearViewBackground();
    const int16_t backdrop = LoadI16(gCurrentView, VIEWREC_BACKDROP);
    if (i == 0 && backdrop >= 0) {
        if (gBackgroundMode == 3) gBackgroundMode = 4;
        else if (gBackgroundMode != 2 && gBackgroundMode != 4) gBackgroundMode = 2;
        DrawViewBackground();
    }
    DrawFrameLists();
    if (i != 0) FrameSubView();
    gCaptureObjectNumber = -1;
    gCapturePointBuffer = nullptr;
    if (i == 0) {
        ComputeClipCodes(gShapeTransformedPoints, gShapePointClipCodes, std::clamp(gTransformedPointCount, 0, kViewPointCount));
        OutlineSelectedFacets();
        if (gShapeOverlay.active) {
            const T_SHAPEOVERLAY& o = gShapeOverlay;
            AppendLineItem(o.x0, o.y0, o.x1, o.y0, o.colour, 1);
            AppendLineItem(o.x1, o.y0, o.x1, o.y1, o.colour, 1);
            AppendLineItem(o.x1, o.y1, o.x0, o.y1, o.colour, 1);
            AppendLineItem(o.x0, o.y1, o.x0, o.y0, o.colour, 1);
            AppendDisplayItem(-1, nullptr, 0, 1, 1);
        }
    }
}

// The animation cell shown: within the shape's cells, shown through the
// editor's animation attribute.
void ClampCurrentCell() {
    const int32_t cells = ShapeCellCount();
    if (gShapeCurrentCell <= cells) return;
    gShapeCurrentCell = int16_t(cells);
    uint8_t* a = gShapeEditObject ? gShapeEditObject + SEOBJ_ANIMATION : nullptr;
    if (!a || LoadI16(a, ATTRHEAD_TYPE) != ATTR_ANIMATIONS) return;
    for (int32_t c = 0; c < kShapeAnimChannels; ++c) {
        uint8_t* ch = a + ATTRREC_ENTRIES + c * kAnimEntrySize;
        ch[ANIM_FIRST_CELL] = 1;
        // The position counts in 256ths of a cell, so cell 3 is stored as 768.
        StoreU16(ch, ANIM_POSITION, uint16_t(gShapeCurrentCell * 256));
    }
}

void FillStatusValues() {
    uint8_t* d = gShapeMenuData;
    // A message stays for as many redraws as the countdown says; until then the status values are
    // not refreshed.
    if (LoadI16(d, SMENU_COUNTDOWN) >= 1) {
        StoreI16(d, SMENU_COUNTDOWN, int16_t(LoadI16(d, SMENU_COUNTDOWN) - 1));
        SetShapeMenuFlags(SMFLAG_MESSAGE, 0);
        return;
    }
    SetShapeMenuFlags(0, SMFLAG_MESSAGE);
    StoreU32(d, SMENU_NAME, RefOf(gShapeEditName));
    StoreI16(d, SMENU_POINTS, int16_t(ShapeStoredPointCount() + 8));
    const uint8_t* facets = gShapeEditSections[SHAPE_SECTION_FACETS];
    StoreI16(d, SMENU_FACETS, int16_t(facets ? LoadU16(facets, kSectionCount) : 0));
    StoreI16(d, SMENU_CELL, gShapeCurrentCell);
    StoreI16(d, SMENU_RELATIVE_STEP, Settings() ? LoadI16(Settings(), SETTINGS_RELATIVE_STEP) : 0);
    // Limited to 14 because 1 << 14 = 16384 is the largest power of two an int16_t holds.
    const int32_t shift = Settings() ? std::clamp<int32_t>(LoadI16(Settings(), SETTINGS_GEOMETRIC_STEP), 0, 14) : 0;
    StoreI16(d, SMENU_GEOMETRIC_STEP, int16_t(1 << shift));
    const int32_t p = gShapeSelectionHead;
    if (p < 0) {
        SetShapeMenuFlags(SMFLAG_NO_POINT, 0);
        return;
    }
    SetShapeMenuFlags(0, SMFLAG_NO_POINT);
    int16_t kind = 0;
    const uint8_t* data = GetShapePointData(p, gShapeCurrentCell, &kind);
    int32_t xyz[3] = {0, 0, 0};
    ShapePointPosition(gShapeEditBuffer, p, gShapeCurrentCell, BoxSize(0), BoxSize(1), BoxSize(2), xyz);
    for (int a = 0; a < 3; ++a) StoreI32(d, size_t(SMENU_POSITION + 4 * a), xyz[a]);
    StoreI16(d, SMENU_POINT_KIND, kind);
    if (data) {
        StoreI16(d, SMENU_BASE_A, LoadI16(data, GEOPOINT_BASE_A));
        StoreI16(d, SMENU_BASE_B, LoadI16(data, GEOPOINT_BASE_B));
        StoreI16(d, SMENU_MULTIPLIER, int16_t(data[GEOPOINT_FACTOR] ? data[GEOPOINT_FACTOR] : 1));
        StoreI16(d, SMENU_DIVISOR, int16_t(1 << std::min<int32_t>(data[GEOPOINT_SHIFT], 14)));
        StoreI16(d, SMENU_POINT_NUMBER, int16_t(p));
    }
}

// The view-type table binds the proportional devices to panning while an
// orthographic main view is shown.
void BindChannelsForPanning() {
    if (!gViewTypeTable) return;
    for (int32_t c = 0; c < 12; ++c) {
        const size_t at = size_t(VIEWTYPE_CHANNELS + c * kChannelRecordSize);
        if (at + 4 <= size_t(kViewTypeTableSize)) StoreU32(gViewTypeTable, at, kOrthographicChannelCodes[c]);
    }
}

// Puts the main view at one of six elevations, keeping its distance from the box centre. L must be
// measured before CentreEye discards the eye. With a box depth of 400 and L = 1000 the south
// view's eye goes to z = 200 - 1000 = -800 and needs no turn; the other cases move along their own
// axis and turn to face the centre. Asking for the kind already shown just redraws.
void ElevationFrom(uint8_t k) {
    if (k == gShapeViewKinds[0]) {
        RedrawShapeEditor(0);
        return;
    }
    SetMainKind(k, k == SVIEW_UNDERSIDE ? SETVIEW_UNDERSIDE : int16_t(k));
    uint8_t* v = View(0);
    const int64_t L = EyeDistance(v);
    CentreEye(v);
    switch (k) {
        case SVIEW_PLAN: SetEye(v, 1, BoxSize(1) / 2 + L), SetTurn(v, 0, kTurnQuarter); break;
        case SVIEW_NORTH: SetEye(v, 2, BoxSize(2) / 2 + L), SetTurn(v, 1, kTurnHalf); break;
        case SVIEW_SOUTH: SetEye(v, 2, BoxSize(2) / 2 - L); break;
        case SVIEW_EAST: SetEye(v, 0, BoxSize(0) / 2 + L), SetTurn(v, 1, kTurnQuarter); break;
        case SVIEW_WEST: SetEye(v, 0, BoxSize(0) / 2 - L), SetTurn(v, 1, kTurnThreeQuarters); break;
        case SVIEW_UNDERSIDE: SetEye(v, 1, BoxSize(1) / 2 - L), SetTurn(v, 0, kTurnThreeQuarters); break;
        default: break;
    }
    ShapePlanDistanceFor(L, &gShapePlanDistance, &gPlanViewKind);
    LoadView(0);
    RedrawShapeEditor(1);
    BindChannelsForPanning();
}

}  // namespace

void LoadShapeView(int32_t i) { LoadView(i); }
void StoreShapeView(int32_t i) { StoreView(i); }

// ---- layout and entry ----------------------------------------------------------------------------------
bool SetupShapeEditorViews() {
    static int32_t laidOutWidth = -1, laidOutHeight = -1;
    int32_t W = 0, H = 0;
    ScreenSize(&W, &H);
    const bool changed = W != laidOutWidth || H != laidOutHeight;
    laidOutWidth = W, laidOutHeight = H;
    FitViewsToScreen();
    return changed;
}

void FitViewsToScreen() {
    uint8_t kept[kViewRecordSize];
    std::memcpy(kept, gCurrentView, kViewRecordSize);
    LayOut();
    // The working copy keeps its camera; only the main view's place is new.
    std::memcpy(gCurrentView, kept, kViewRecordSize);
    for (int32_t field : {VIEWREC_HALF_WIDTH, VIEWREC_HALF_HEIGHT, VIEWREC_CENTRE_X, VIEWREC_CENTRE_Y})
        StoreI16(gCurrentView, size_t(field), Word(0, field));
    SetViewRectFromHalfSizes();
}

// Builds one template in the working copy and stores it in the four records before the layout,
// because the layout edits those records; loading view 0 at the end brings the result back. The
// eyes are left at the box centre, and ResetShapeView is what moves them out.
void SetUpShapeViewsOnEntry() {
    if (const uint8_t* base = ViewRecord(0)) std::memcpy(gCurrentView, base, kViewRecordSize);
    CentreEye(gCurrentView);
    StoreI16(gCurrentView, VIEWREC_SCALE, kShapeViewScale);
    gCurrentView[VIEWREC_LOCKS] = 0;
    const bool backdrop = gDataSlots[kShapeBackdropSlot] && gDataSlotLength[kShapeBackdropSlot];
    StoreI16(gCurrentView, VIEWREC_BACKDROP, backdrop ? int16_t(kShapeBackdropSlot) : int16_t(-1));
    gBackgroundMode = gShapeBackgroundMode;
    for (int32_t i = 0; i < kShapeViewCount; ++i) StoreView(i);
    SetupShapeEditorViews();
    SetMainKind(SVIEW_PERSPECTIVE, SETVIEW_PERSPECTIVE);
    LoadView(0);
}

// Splits a distance into a value that fits an int16_t and a count of halvings. 32000 stays as it
// is with 0; 50000 becomes 25000 with 1; 100000 is halved once in the loop and once at the end,
// giving 25000 with 2.
void ShapePlanDistanceFor(int64_t distance, int16_t* planDistance, int16_t* halvings) {
    if (distance <= kPlanDistanceKept) {
        *halvings = 0;
        *planDistance = int16_t(distance);
        return;
    }
    int16_t n = 1;
    while (distance > kPlanDistanceHalvedLimit) {
        distance /= 2;
        ++n;
    }
    *halvings = n;
    *planDistance = int16_t(distance / 2);
}

// Derives both distances from the sum of the box sides: 512 + 256 + 256 = 1024 gives a far clip of
// 262144 and a near clip of 64. The floor of 16 keeps the near clip at 1 or more for tiny boxes,
// and the cap keeps the product with 256 within an int32_t.
void SetShapeClipRange(int32_t sx, int32_t sy, int32_t sz) {
    if (!gEnvironment) return;
    const int64_t S = int64_t(sx) + sy + sz;
    StoreI32(gEnvironment, ENV_FAR_CLIP, int32_t(std::min<int64_t>(S, kLargestClipSum) * 256));
    StoreI32(gEnvironment, ENV_NEAR_CLIP, int32_t(std::max<int64_t>(S, 16) / 16));
}

void PostWheelZoom() {
    if (gShapeWheelDelta == 0) return;
    // One notch of 120 posts 4096, and part notches scale in proportion. Clearing the delta
    // afterwards keeps the same movement from being posted twice.
    PostEvent(kWheelZoomCode, int16_t(gShapeWheelDelta * kWheelZoomStep / kWheelNotch));
    gShapeWheelDelta = 0;
}

// ---- the redraw ----------------------------------------------------------------------------------------
void RedrawShapeEditor(int32_t refresh) {
    if (gShapeScriptMode || !gShapeEditObject || ShapeEditingRefused()) return;
    RefreshStaleNormals();
    // The views fit the screen as it is now (the display may have been resized since the tick).
    FitViewsToScreen();
    ClampCurrentCell();
    gCaptureObjectNumber = LoadI16(gShapeEditObject, OBJ_NUMBER);
    gCapturePointBuffer = gShapeTransformedPoints;
    // Clip distances from the box; the near one moves in when the eye is close.
    const double D = std::sqrt(double(BoxSize(0)) * BoxSize(0) + double(BoxSize(1)) * BoxSize(1) +
                               double(BoxSize(2)) * BoxSize(2));
    double e2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double d = double(Eye(View(0), a)) - BoxSize(a) / 2;
        e2 += d * d;
    }
    const int64_t E = int64_t(std::sqrt(e2));
    for (int32_t i = 1; i < kShapeViewCount; ++i) StoreI16(View(i), VIEWREC_SCALE, LoadI16(View(0), VIEWREC_SCALE));
    SetShapeClipRange(BoxSize(0), BoxSize(1), BoxSize(2));
    // E - D is a low estimate of the room in front of the box, as D is the whole diagonal while E
    // is measured from the centre. A cube of 1000 has D = 1732 and a near clip of 3000 / 16 = 187;
    // with the eye at 1800 the 68 left replaces it, and at 1750 the 18 left is raised to 50.
    if (gEnvironment && E - int64_t(D) < LoadI32(gEnvironment, ENV_NEAR_CLIP))
        StoreI32(gEnvironment, ENV_NEAR_CLIP, int32_t(std::max<int64_t>(E - int64_t(D), kSmallestNearClip)));
    ShapePlanDistanceFor(E, &gShapePlanDistance, &gPlanViewKind);
    if (Root() && gDrawListBuffers[0])
        for (int32_t i = 0; i < kShapeViewCount; ++i)
            if (!Hidden(i)) DrawView(i);
    gCaptureObjectNumber = -1;
    gCapturePointBuffer = nullptr;
    // The main view's drawing list and projection stay behind for picking.
    LoadView(0);
    gShapeViewOptions = ViewOptions();
    SetProjectionFor(0);
    // The last sub-view drawn has replaced the main view's drawing list, so the main view is
    // rendered and sorted again, this time without being drawn.
    if (AnySubViewShown() && Root() && gDrawListBuffers[0]) {
        RenderView(Root());
        gDrawListFrameStart[0] = SortDrawingList();
    }
    FillStatusValues();
    // The open in-world menus present the frame when they redraw; with the
    // menus on the shell's frame nothing in the world does, so it is presented here.
    if (refresh) RunDialogue(nullptr);
    if (gOpenDialogueCount == 0) PresentFrame();
}

// Rescales the cameras to a changed box. F takes from each sub-view the eye coordinate that its
// direction leaves at the old centre, so twice their sum is the old box sum. From a cube of 100 to
// one of 200, denom is 300 and S is 600: a main eye at z = -250 is offset by -300, which becomes
// -600, and ends at 100 - 600 = -500. F is read before the loop because the loop moves those eyes.
void FitShapeViewsToObject() {
    const double F[3] = {double(Eye(View(1), 0)), double(Eye(View(2), 1)), double(Eye(View(3), 2))};
    const double denom = 2 * (F[0] + F[1] + F[2]);
    if (denom != 0) {
        const double S = double(BoxSum());
        for (int32_t i = 0; i < kShapeViewCount; ++i)
            for (int a = 0; a < 3; ++a)
                SetEye(View(i), a, int64_t(std::trunc(S * (Eye(View(i), a) - F[a]) / denom)) + BoxSize(a) / 2);
    }
    gCameraOrbitStale = 1;
    LoadView(0);
    RedrawShapeEditor(1);
}

// ---- the view commands ---------------------------------------------------------------------------------
void ShowShapeElevation() {
    const uint32_t code = gCurrentShapeCommand;
    if (code < SHAPECMD_PLAN || code > SHAPECMD_UNDERSIDE) return;
    StoreView(0);
    // Relies on the six elevation commands and the SVIEW kinds running in the same order.
    ElevationFrom(uint8_t(code - SHAPECMD_PLAN));
}

void ShowShapePerspective() {
    if (Kind(0) != SVIEW_PERSPECTIVE) {
        const int16_t n = gViewTypeNumber;
        // The current number is replaced first, so that selecting n again is a change of type;
        // BindChannelsForPanning has altered the table loaded for it.
        gViewTypeNumber = kViewTypeReload;
        SelectViewType(n);
    }
    gShapePlanDistance = 0;
    SetMainKind(SVIEW_PERSPECTIVE, SETVIEW_PERSPECTIVE);
    DispatchShapeCommand(SHAPECMD_RESET_VIEW);
}

// Moves each eye out from the centre by the sum of the box sides: views 0 and 1 towards -z, view 2
// towards -x and view 3 towards +y.
void ResetShapeView() {
    StoreView(0);
    const int64_t S = BoxSum();
    for (int32_t i = 0; i < kShapeViewCount; ++i) {
        CentreEye(View(i));
        StoreI16(View(i), VIEWREC_SCALE, kShapeViewScale);
    }
    SetEye(View(0), 2, BoxSize(2) / 2 - S);
    SetEye(View(1), 2, BoxSize(2) / 2 - S);
    SetEye(View(2), 0, BoxSize(0) / 2 - S);
    SetTurn(View(2), 1, kTurnThreeQuarters);
    SetEye(View(3), 1, BoxSize(1) / 2 + S);
    SetTurn(View(3), 0, kTurnQuarter);
    gCameraOrbitStale = 1;
    LoadView(0);
    const uint8_t previous = Kind(0);
    if (previous == SVIEW_PERSPECTIVE) {
        RedrawShapeEditor(0);
        return;
    }
    // ElevationFrom returns early when asked for the kind already shown, so the kind is set to
    // perspective first. It then finds the eye at distance S and rebuilds the elevation from
    // there.
    SetMainKind(SVIEW_PERSPECTIVE, SETVIEW_PERSPECTIVE);
    gPlanView = 0;
    ElevationFrom(previous);
}

void ToggleShapeSubViews() {
    for (int32_t i = 1; i < kShapeViewCount; ++i) gShapeViewKinds[i] ^= SVIEW_HIDDEN;
    if (Hidden(1)) SetShapeMenuFlags(0, SMFLAG_SUB_VIEWS);
    else SetShapeMenuFlags(SMFLAG_SUB_VIEWS, 0);
    // The redraw loads view 0 from its record, so camera moves still in the working copy would
    // otherwise be lost.
    StoreView(0);
    RedrawShapeEditor(0);
}

void ToggleSideSubView() {
    StoreView(0);
    const int64_t S = BoxSum();
    // A hidden view matches neither kind here, so it reappears as the west view.
    const bool west = gShapeViewKinds[2] == SVIEW_WEST;
    gShapeViewKinds[2] = west ? SVIEW_EAST : SVIEW_WEST;
    // Starts from view 1's x, which that view's direction leaves at the box centre. With a centre
    // of 50 and S = 300 the east eye goes to 350 and the west eye to -250.
    SetEye(View(2), 0, Eye(View(1), 0) + (west ? S : -S));
    SetTurn(View(2), 1, west ? kTurnQuarter : kTurnThreeQuarters);
    LayOut();
    LoadView(0);
    RedrawShapeEditor(0);
}

void ToggleTopSubView() {
    StoreView(0);
    const int64_t S = BoxSum();
    const bool plan = gShapeViewKinds[3] == SVIEW_PLAN;
    // For the view from below, this slot takes SVIEW_PERSPECTIVE: LayOut reads that as the sign to
    // place it under view 1, and SetProjectionFor gives it a perspective projection.
    gShapeViewKinds[3] = plan ? SVIEW_PERSPECTIVE : SVIEW_PLAN;
    SetEye(View(3), 1, Eye(View(1), 1) + (plan ? -S : S));
    SetTurn(View(3), 0, plan ? kTurnThreeQuarters : kTurnQuarter);
    LayOut();
    LoadView(0);
    RedrawShapeEditor(0);
}

void MoveShapeView() {
    const uint32_t code = gCurrentShapeCommand;
    if (code < SHAPECMD_VIEW_MOVE_FIRST || code > SHAPECMD_VIEW_MOVE_LAST) return;
    const uint32_t i = code - SHAPECMD_VIEW_MOVE_FIRST;
    // The move acts on the working copy and the projection in force, so both are set to the main
    // view first and the moved camera is stored back afterwards.
    LoadView(0);
    SetProjectionFor(0);
    DispatchFunctionCode(kFunctionCodeFamily + (Kind(0) == SVIEW_PERSPECTIVE ? kPerspectiveMoves[i] : kOrthographicMoves[i]));
    StoreView(0);
}
