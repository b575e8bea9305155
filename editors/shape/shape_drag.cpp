/*
 * Moves the selected relative points with the pointer while the main button is held.
 * DragSelectedPoints first strips the selection down to stored relative points, waits for a press
 * and grabs the selected point whose projection lies nearest to the pointer. It then journals the
 * points section once and loops until the button is released. Each pass snaps the grabbed point's
 * position, hands the difference from the last position to MoveSelectedPoints and redraws, so the
 * whole drag is a single undo step.
 */
#include "editors/shape/shape_drag.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "editors/common/editor_frame.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_views.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/field_utils.h"
#include "engine/run/transform.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kFirstStored = 8;
// Exclusive limit on the sum of the horizontal and vertical distances: 10 across and 4 down is
// grabbed, 10 across and 5 down is not.
constexpr int32_t kGrabReach = 15;
constexpr int32_t kWheelNotch = 120;
constexpr uint8_t kShown = 255;

bool ButtonDown() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }

// The projection of captured point i in the main view.
void Project(int32_t i, int32_t* x, int32_t* y) {
    // The third word is the divisor: 50 over a divisor of 100 in a view of half width 320 lands
    // 160 right of the centre. A divisor below 1 gives the centre instead, which avoids dividing
    // by zero. Screen y grows downwards, hence the minus.
    const int16_t* r = gShapeTransformedPoints + i * kViewPointWords;
    const int32_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    if (r[2] < 1) {
        *x = cx, *y = cy;
        return;
    }
    *x = cx + int32_t(int64_t(r[0]) * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2]);
    *y = cy - int32_t(int64_t(r[1]) * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2]);
}
int64_t Depth(int32_t i) {
    // The fourth word is scaled up by the shift in the fifth word's low byte: 3 with shift 4 gives
    // 48. The clamp bounds the shift.
    const int16_t* r = gShapeTransformedPoints + i * kViewPointWords;
    return int64_t(r[3]) << std::clamp<int32_t>(r[4] & 0xFF, 0, 31);
}

void Status(const std::string& text) {
    // Static, so that the pointer handed on stays valid after this function returns.
    static std::string shown;
    shown = text;
    ShowShapeStatusMessage(shown.c_str(), 1);
}

}  // namespace

void DragSelectedPoints() {
    const int32_t kind = gShapeViewKinds[0];
    if ((kind & SVIEW_HIDDEN) || (kind & 0x7F) >= SVIEW_PERSPECTIVE) {
        if (!gShapeScriptMode) AlertBox(Msg(MSG_SHAPE_DRAG_VIEW), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (!gShapeEditObject || !gMouseState) return;
    // Only stored relative points are dragged.
    for (int32_t p = 0; p < kShapePointSlots; ++p) {
        // The loop runs over point numbers, not along the selection list, so removing points here
        // cannot upset it.
        if (!PointSelected(p)) continue;
        int16_t k = 0;
        if (p < kFirstStored || !GetShapePointData(p, 1, &k) || (k & POINT_KIND_MASK) != POINT_RELATIVE)
            RemovePointFromSelection(p);
    }
    RedrawShapeEditor(1);
    if (WaitForPointerPress(POINTER_BUTTON_MAIN, true) != T_PRESSWAIT::Pressed) return;
    // The grabbed point: the nearest selected point on screen.
    const int32_t mx = gMouseState->x, my = gMouseState->y;
    int32_t grabbed = -1, best = kGrabReach;
    int64_t bestDepth = 0;
    for (int32_t i = kFirstStored; i < std::clamp(gTransformedPointCount, 0, kViewPointCount); ++i) {
        if (gShapePointClipCodes[i] != 0 || gShapePointShown[i] != kShown || !PointSelected(i)) continue;
        int32_t px = 0, py = 0;
        Project(i, &px, &py);
        const int32_t d = std::abs(px - mx) + std::abs(py - my);
        // At equal distance the point of smaller depth wins.
        if (d < best || (d == best && grabbed >= 0 && Depth(i) < bestDepth)) grabbed = i, best = d, bestDepth = Depth(i);
    }
    if (grabbed < 0) {
        while (ButtonDown())
            if (!PumpMessages()) return;
        return;
    }
    BeginUndoStep();
    // Old and new lengths are equal, because a drag changes coordinates in place and never the
    // section's size.
    if (uint8_t* points = gShapeEditSections[SHAPE_SECTION_POINTS])
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, LoadU16(points, T_SHAPESECTION::kLength),
                      LoadU16(points, T_SHAPESECTION::kLength), points);
    RecordUndoStepHeader(SHAPESTEP_MOVE);
    const int32_t s[3] = {LoadI32(gShapeEditObject, OBJ_SIZE), LoadI32(gShapeEditObject, OBJ_SIZE + 4),
                          LoadI32(gShapeEditObject, OBJ_SIZE + 8)};
    int32_t at[3];
    {
        const uint8_t* d = GetShapePointData(grabbed, std::max<int32_t>(1, gShapeCurrentCell), nullptr);
        if (!d) d = GetShapePointData(grabbed, 1, nullptr);
        // Fractions of 1/16384 become box units: 8192 in a box of size 1000 gives 500.
        for (int a = 0; a < 3; ++a) at[a] = d ? int32_t((int64_t(LoadI16(d, size_t(2 * a))) * s[a]) >> 14) : 0;
    }
    const int32_t view = kind & 0x7F;
    const int32_t depthAxis = (view == SVIEW_NORTH || view == SVIEW_SOUTH) ? 2 : (view == SVIEW_EAST || view == SVIEW_WEST) ? 0 : 1;
    const int32_t step = gCnfgSettings ? LoadI16(gCnfgSettings, SETTINGS_RELATIVE_STEP) : 0;
    gShapeWheelDelta = 0;
    while (ButtonDown()) {
        int32_t v[3] = {at[0], at[1], at[2]};
        SnapEditPosition(&v[0], &v[1], &v[2], s[0], s[1], s[2], view, step, LoadI16(gShapeEditObject, OBJ_NUMBER));
        // The wheel replaces the snapped value on the depth axis: a delta of 240 with step 10 adds
        // 20.
        v[depthAxis] = at[depthAxis] + (gShapeWheelDelta / kWheelNotch) * step;
        Status(FormatChecked(Msg(MSG_SHAPE_POINT_POSITION), {v[0], v[1], v[2]}));
        MoveSelectedPoints(v[0] - at[0], v[1] - at[1], v[2] - at[2]);
        for (int a = 0; a < 3; ++a) at[a] = v[a];
        gShapeEditModified = 1;
        RedrawShapeEditor(1);
        gShapeWheelDelta = 0;
        if (!PumpMessages()) break;
    }
    ShowShapeStatusMessage(nullptr, 0);
    RedrawShapeEditor(1);
}
