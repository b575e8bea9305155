// The Object Tree item type (17): a small 3D view inside a dialogue. It renders
// an object of the world with everything below it, seen by a camera that
// orbits the centre of the object's first child; dragging turns the camera,
// dragging with Shift moves it nearer or farther. It borrows the renderer and
// the current view record for the one draw and gives everything back.
//
// Slots: 11 the object record (a pointer to its header), 12 the camera's
// elevation and 13 its heading (16-bit angles, 65536 a turn), 14 the camera's
// distance in world units (a real value).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/renderer.h"
#include "engine/shape_editor_services.h"

namespace {

enum : int32_t {
    TREE_OBJECT = 11,
    TREE_ELEVATION = 12,
    TREE_HEADING = 13,
    TREE_DISTANCE = 14,
};
constexpr uint8_t kViewBackground = 1;  // palette index behind the view
constexpr uint16_t kViewTextFlags = 2;
constexpr int16_t kViewScale = 8192;
constexpr double kTurn = 65536.0;
constexpr double kNearestStep = 0.5;  // a Shift drag at most halves the distance per step
constexpr uint16_t kShiftKeys = 0x3;
constexpr uint32_t kReportBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;

// Draws what display list 0 holds, so the renderer may take the lists over.
void FlushDialogueList() { AppendDisplayItem(0, nullptr, 0, 1, 0); }

// The private buffer: the pointer at the previous drag step.
struct T_OBJECTVIEW {
    int16_t x, y;
};

// The object record the slot names, when it is an object header of the world.
uint8_t* ShownObject(const uint8_t* item) {
    auto* o = static_cast<uint8_t*>(GetDialPointer(item, TREE_OBJECT));
    if (!o || ArenaBytesFrom(o) < size_t(OBJ_HEADER_SIZE)) return nullptr;
    if (LoadI16(o, ATTRHEAD_TYPE) != ATTR_STANDARD) return nullptr;
    if (GetObjectHeader(uint32_t(LoadU16(o, OBJ_NUMBER))) != o) return nullptr;
    return o;
}

// x * y * d / 2^shift truncated toward zero, for the camera's offsets.
int32_t Scaled(double product, int shift) {
    const double v = std::trunc(product / std::ldexp(1.0, shift));
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

void ViewDraw(const T_DIALMSG* m) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return;
    box.background = kViewBackground;
    DrawItemFrame(&box);
    const int32_t w = int32_t(box.x1) - box.x0 + 1, h = int32_t(box.y1) - box.y0 + 1;
    uint8_t* o = ShownObject(m->item);
    if (!o || LoadI32(o, OBJ_CHILD) == 0 || w <= 2 || h <= 2) return;
    uint8_t* child = FollowObjectLink(o, OBJ_CHILD);
    if (!child) return;
    const ANGLE16 b = ANGLE16(GetDialValue(m->item, TREE_ELEVATION));
    const ANGLE16 t = ANGLE16(GetDialValue(m->item, TREE_HEADING));
    const double d = GetDialFloat(m->item, TREE_DISTANCE);

    // The current user's viewpoint follows the child for the draw.
    const int32_t vpn = gCurrentUser >= 0 && gCurrentUser < kViewSlots ? gViewViewpoints[gCurrentUser] : -1;
    uint8_t* viewpoint = ViewpointRecord(vpn);
    const int16_t keptObject = viewpoint ? LoadI16(viewpoint, VP_OBJECT) : 0;
    if (viewpoint) StoreI16(viewpoint, VP_OBJECT, LoadI16(child, OBJ_NUMBER));
    FlushDialogueList();

    uint8_t keptView[kViewRecordSize];
    std::memcpy(keptView, gCurrentView, sizeof keptView);
    const int16_t keptPlan = gPlanView;
    const uint32_t keptOptions = gShapeViewOptions;
    gPlanView = 0;
    StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, int16_t((w >> 1) - 1));
    StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, int16_t((h >> 1) - 1));
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, Clamp16(box.x0 + (w >> 1)));
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, Clamp16(box.y0 + (h >> 1)));
    StoreU16(gCurrentView, VIEWREC_FLAGS, kViewTextFlags);
    ComputeViewRect(gCurrentView);

    const double cb = CosAngle(b), sb = SinAngle(b), st = SinAngle(t), ct = CosAngle(t);
    const int32_t sx = LoadI32(child, OBJ_SIZE), sy = LoadI32(child, OBJ_SIZE + 4), sz = LoadI32(child, OBJ_SIZE + 8);
    StoreI32(gCurrentView, VIEWREC_OFFSETS, Clamp32(int64_t(sx / 2) + Scaled(cb * st * d, 28)));
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, Clamp32(int64_t(sy / 2) + Scaled(sb * d, 14)));
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 8, Clamp32(int64_t(sz / 2) - Scaled(cb * ct * d, 28)));
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSETS, b);
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2, t);
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4, 0);
    StoreI16(gCurrentView, VIEWREC_SCALE, kViewScale);
    gShapeViewOptions = 0;

    RenderView(o);
    ReplayDrawingList(SortDrawingList());
    FlushDialogueList();

    std::memcpy(gCurrentView, keptView, sizeof keptView);
    gPlanView = keptPlan;
    gShapeViewOptions = keptOptions;
    if (viewpoint) StoreI16(viewpoint, VP_OBJECT, keptObject);
}

double Turned(double angle, double by) {
    const double a = std::fmod(angle + by, kTurn);
    return a < 0 ? a + kTurn : a;
}

int32_t ViewInput(T_DIALMSG* m) {
    const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
    if (style & (ITEMFLAG_HIDDEN | ITEMFLAG_DISABLED)) return ITEM_HANDLED;
    auto* last = static_cast<T_OBJECTVIEW*>(GetItemBuffer());
    if (!last) return ITEM_CANNOT;
    const T_DIALINPUT* e = m->event;
    if (!e) return ITEM_HANDLED;
    const bool main = (e->character & 1) != 0;
    if ((e->kind == DIALINPUT_PRESS && main) || e->kind == DIALINPUT_ENTER) {
        last->x = e->x;
        last->y = e->y;
        gItemCapture = 1;
        return ITEM_HANDLED;
    }
    if (e->kind == DIALINPUT_MOVE && (e->buttons & 1)) {
        const double dx = double(e->x) - last->x, dy = double(e->y) - last->y;
        const double height = double(m->y1) - m->y0, width = double(m->x1) - m->x0;
        if (e->modifiers & kShiftKeys) {
            if (height != 0) {
                const double factor = std::max(kNearestStep, 1.0 - 3.0 * dy / height);
                SetDialFloat(m->item, TREE_DISTANCE, float(GetDialFloat(m->item, TREE_DISTANCE) * factor));
            }
        } else {
            if (height != 0)
                SetDialFloat(m->item, TREE_ELEVATION, float(Turned(GetDialFloat(m->item, TREE_ELEVATION), dy / -height * kTurn)));
            if (width != 0)
                SetDialFloat(m->item, TREE_HEADING, float(Turned(GetDialFloat(m->item, TREE_HEADING), dx / width * kTurn)));
        }
        last->x = e->x;
        last->y = e->y;
        RequestDialogueRedraw();
        return ITEM_CHANGED;
    }
    if ((e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK) && main) {
        if ((style & kReportBits) == ITEMFLAG_REPORT) MarkItemActivated();
        gItemCapture = 0;
    }
    return ITEM_HANDLED;
}

}  // namespace

int32_t ObjectTreeItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_OPEN:
            if (AllocItemBuffer(int32_t(sizeof(T_OBJECTVIEW)))) AddItemRegion(m, 0, ACCEPT_OBJECT_TREE);
            return ITEM_HANDLED;
        case DIALMSG_DRAW:
            ViewDraw(m);
            return ITEM_HANDLED;
        case DIALMSG_INPUT:
            if (m->event && m->event->kind == DIALINPUT_KEY) {
                ReturnKeyToSystem();
                return ITEM_HANDLED;
            }
            return ViewInput(m);
        case DIALMSG_FOCUS:
            gItemCapture = 0;
            return ITEM_HANDLED;
        default:
            return ITEM_HANDLED;
    }
}
