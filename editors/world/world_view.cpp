#include "editors/world/world_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/run/background.h"
#include "engine/run/clipping.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/dynamics.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int32_t gGridSpacing = kDefaultGridSpacing;
int32_t gGridLineCount = kDefaultGridLineCount;
int16_t gGridDisplayList = kGridAfterWorld;
uint8_t gGridLineColour = kDefaultGridLineColour;
uint8_t gWorldViewOptions = 0;
int32_t gGridSnapStep;

void ResetGridSettings() {
    gGridSpacing = kDefaultGridSpacing;
    gGridLineCount = kDefaultGridLineCount;
    gGridDisplayList = kGridAfterWorld;
    gGridLineColour = kDefaultGridLineColour;
    gGridSnapStep = 0;
}
uint8_t* gDisplayFilterList;
uint8_t gDisplayFilterMode;

namespace {

// The navigation characters of the status line.
constexpr char kNavPrevious = 17;  // a parent, and not its first child
constexpr char kNavParent = 30;
constexpr char kNavChildren = 31;
constexpr char kNavNext = 16;
constexpr int32_t kNavCount = 4;
constexpr int32_t kMaxAttributeLetters = 16;
// Name records of objects and shapes: the kind, and where the text starts.
constexpr uint32_t kObjectNameKind = 0;
constexpr uint32_t kShapeNameKind = 1;
constexpr int32_t kNameText = 6;

// Walk flags of the motion and program walks: the object and its children.
constexpr int32_t kWalkObjectAndChildren = 5;
// A grid line's vector is halved until no component is above this.
constexpr int32_t kGridVectorLimit = 0x4000;
// Plan grid values are halved together until these fit.
constexpr int64_t kPlanGridLimit = 16000;
// No plan grid steps out further than this many lines on each side.
constexpr int32_t kMaxPlanGridSteps = 4096;

// Texts the status fields point at: they need Ref32 addresses, so they live
// on the arena's static page.
struct T_STATUSTEXTS {
    char navigation[kNavCount + 1];
    char letters[kMaxAttributeLetters + 1];
    char empty[1];
};
T_STATUSTEXTS& gStatusTexts = ArenaStatic<T_STATUSTEXTS>();

uint8_t* WorldRoot() {
    return gWorldBlock && gWorldBlockUsed >= kChunkHeaderSize + OBJ_HEADER_SIZE ? gWorldBlock + kChunkHeaderSize : nullptr;
}

uint8_t PlayOptions() { return gCnfgSettings ? gCnfgSettings[SETTINGS_PLAY_OPTIONS] : 0; }

int32_t ViewI16(int32_t field) { return LoadI16(gCurrentView, size_t(field)); }

// ---- motion and programs --------------------------------------------------------------------------

// The current object's header for the walks that keep to its subtree; null
// when there is no current object.
uint8_t* CurrentHeader() { return gCurrentObject >= 0 ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr; }

void RunMotion(uint8_t* root) {
    if (!(PlayOptions() & PLAYOPT_MOVEMENT)) return;
    if (!(PlayOptions() & PLAYOPT_ONLY_SELECTED)) {
        RunDynamics(root);
        return;
    }
    if (uint8_t* h = CurrentHeader()) MoveObjectsUnder(h, kWalkObjectAndChildren);
}

void RunPrograms(uint8_t* root) {
    if (!(PlayOptions() & PLAYOPT_EXECUTE_KPL)) return;
    gFrameEvents = gPendingFrameEvents;
    gPendingFrameEvents = 0;
    if (!(PlayOptions() & PLAYOPT_ONLY_SELECTED)) {
        RunObjectPrograms(root);
        return;
    }
    uint8_t* h = CurrentHeader();
    if (h == root) RunObjectPrograms(root);
    else if (h) RunProgramsOnTree(h, kWalkObjectAndChildren);
}

// ---- the plan and elevation grid ------------------------------------------------------------------

// The remainder with the sign of the dividend.
int64_t Rem(int64_t a, int64_t b) { return a % b; }

void DrawPlanGrid() {
    int64_t b = gGridSpacing;
    if (b <= 0) return;
    const int64_t ex = LoadI32(gCurrentView, VIEWREC_EYE), ey = LoadI32(gCurrentView, VIEWREC_EYE + 4),
                  ez = LoadI32(gCurrentView, VIEWREC_EYE + 8);
    int64_t ox = 0, oy = 0;
    switch (gViewType) {
        case 0: ox = -Rem(ex, b), oy = -Rem(ez, b); break;
        case 1: ox = Rem(ex, b), oy = -Rem(ey, b); break;
        case 2: ox = -Rem(ex, b), oy = -Rem(ey, b); break;
        case 3: ox = -Rem(ez, b), oy = -Rem(ey, b); break;
        case 4: ox = Rem(ez, b), oy = -Rem(ey, b); break;
        default: return;
    }
    int64_t c = int64_t(gPlanView) << (gPlanViewKind & 31);
    while (c > kPlanGridLimit || b > kPlanGridLimit) {
        c >>= 1, b >>= 1, ox >>= 1, oy >>= 1;
    }
    const int64_t hw = ViewI16(VIEWREC_HALF_WIDTH), hh = ViewI16(VIEWREC_HALF_HEIGHT);
    const int64_t d = (c * UsableViewScale(ViewI16(VIEWREC_SCALE))) >> 14;
    if (d <= 0 || b * hw / kGridMinPixels < d) return;
    const int64_t ax = ViewI16(VIEWREC_ASPECT_X), ay = ViewI16(VIEWREC_ASPECT_Y);
    const int64_t cx = ViewI16(VIEWREC_CENTRE_X), cy = ViewI16(VIEWREC_CENTRE_Y);
    const int16_t left = int16_t(ViewI16(VIEWREC_LEFT)), right = int16_t(ViewI16(VIEWREC_RIGHT));
    const int16_t top = int16_t(ViewI16(VIEWREC_TOP)), bottom = int16_t(ViewI16(VIEWREC_BOTTOM));
    // A vertical line at view x, a horizontal one at view y, when inside.
    auto vertical = [&](int64_t x) {
        const int64_t v = (x * ax) >> 14;
        if (v <= -d || v >= d) return false;
        const int16_t sx = int16_t(cx + v * hw / d);
        AppendLineItem(sx, top, sx, bottom, gGridLineColour, gGridDisplayList);
        return true;
    };
    auto horizontal = [&](int64_t y) {
        const int64_t v = (y * ay) >> 14;
        if (v <= -d || v >= d) return false;
        const int16_t sy = int16_t(cy - v * hh / d);
        AppendLineItem(left, sy, right, sy, gGridLineColour, gGridDisplayList);
        return true;
    };
    for (int64_t k = 0; k < kMaxPlanGridSteps; ++k) {
        bool drawn = vertical(ox - k * b);
        drawn |= vertical(ox + (k + 1) * b);
        drawn |= horizontal(oy - k * b);
        drawn |= horizontal(oy + (k + 1) * b);
        if (!drawn) break;
    }
}

// ---- the perspective ground grid ------------------------------------------------------------------

int32_t Fit32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

void DrawGroundGrid() {
    const int64_t b = gGridSpacing, n = gGridLineCount;
    if (b <= 0 || n <= 0) return;
    const int64_t ex = LoadI32(gCurrentView, VIEWREC_EYE), ez = LoadI32(gCurrentView, VIEWREC_EYE + 8);
    const int64_t z0 = ez - Rem(ez, b), x0 = ex - Rem(ex, b);
    const int64_t h = b * (n / 2);
    for (int64_t i = 0; i <= n; ++i) {
        const int64_t x = x0 + i * b - h;
        if (Fits32(x)) DrawGridLine3D(int32_t(x), 0, Fit32(z0 - h), int32_t(x), 0, Fit32(z0 - h + n * b));
        const int64_t z = z0 + i * b - h;
        if (Fits32(z)) DrawGridLine3D(Fit32(x0 - h), 0, int32_t(z), Fit32(x0 - h + n * b), 0, int32_t(z));
    }
}

// One end of a grid line in the transformed-point slot `slot`: view
// coordinates, depth and clip code, as the renderer keeps its points.
void GridPoint(const T_MATRIX3& m, const int64_t v[3], int32_t slot) {
    int16_t q[4] = {int16_t(v[0]), int16_t(v[1]), 0, int16_t(v[2])};
    RotateVector16(q, &m, kNotQuarterTurns);
    const int32_t depth = (int32_t(q[3]) * UsableViewScale(ViewI16(VIEWREC_SCALE))) >> 14;
    int16_t* p = gTransformedPoints + slot * kViewPointWords;
    p[0] = q[0];
    p[1] = q[1];
    p[2] = int16_t(std::clamp(depth, -32768, 32767));
    p[3] = q[3];
    gClipCodes[slot] = uint8_t(ComputeClipCode(p[0], p[1], p[2]));
}

// ---- status fields ----------------------------------------------------------------------------------

void SetText(int32_t field, const char* text) {
    if (!text || !ArenaContains(text)) text = gStatusTexts.empty;
    StoreU32(gWorldMenuBlock, size_t(field), RefOf(text));
}

// A name record's text (a system message when the record is missing).
const char* NameText(const uint8_t* record, int32_t message) {
    return record ? reinterpret_cast<const char*>(record + kNameText) : Msg(message);
}

void FillNavigation(const uint8_t* h) {
    const uint8_t* parent = PtrAs<const uint8_t>(LoadU32(h, OBJ_PARENT));
    const bool firstChild = parent && FollowObjectLink(parent, OBJ_CHILD) == h;
    char* nav = gStatusTexts.navigation;
    nav[0] = parent && !firstChild ? kNavPrevious : ' ';
    nav[1] = parent ? kNavParent : ' ';
    nav[2] = LoadI32(h, OBJ_CHILD) != 0 ? kNavChildren : ' ';
    nav[3] = LoadI32(h, OBJ_SIBLING) != 0 ? kNavNext : ' ';
    nav[kNavCount] = 0;
}

// One letter per record after the header, up to the object's end word.
void FillAttributeLetters(const uint8_t* h) {
    const char* letters = Msg(MSG_ATTRIBUTE_LETTERS);
    const size_t known = std::strlen(letters);
    const uint8_t* end = gWorldBlock + gWorldBlockUsed;
    int32_t n = 0;
    const uint8_t* r = h + LoadU16(h, ATTRHEAD_LENGTH);
    while (n < kMaxAttributeLetters && end - r >= 4) {
        const int16_t type = LoadI16(r, ATTRHEAD_TYPE);
        const uint16_t length = LoadU16(r, ATTRHEAD_LENGTH);
        if (type < 0 || length < 4 || length > end - r) break;
        gStatusTexts.letters[n++] = size_t(type) < known ? letters[type] : '?';
        r += length;
    }
    gStatusTexts.letters[n] = 0;
}

void FillObjectFields(const uint8_t* h, int16_t number) {
    SetText(WMENU_OBJECT_NAME, NameText(FindObjectRecord(uint32_t(number), kObjectNameKind), MSG_NO_NAME));
    const int16_t shape = LoadI16(h, OBJ_SHAPE);
    const uint8_t* shapeName = shape >= 0 ? FindShapeRecord(uint32_t(shape), kShapeNameKind) : nullptr;
    SetText(WMENU_SHAPE_NAME, NameText(shapeName, MSG_NO_SHAPE));
    StoreI32(gWorldMenuBlock, WMENU_OBJECT_NUMBER, number);
    for (int i = 0; i < 3; ++i) {
        StoreI32(gWorldMenuBlock, size_t(WMENU_POSITION + 4 * i), LoadI32(h, size_t(OBJ_POSITION + 4 * i)));
        StoreI32(gWorldMenuBlock, size_t(WMENU_SIZE + 4 * i), LoadI32(h, size_t(OBJ_SIZE + 4 * i)));
    }
    FillNavigation(h);
    SetText(WMENU_NAVIGATION, gStatusTexts.navigation);
    FillAttributeLetters(h);
    SetText(WMENU_ATTRIBUTE_LETTERS, gStatusTexts.letters);
}

// The prompt stays for the number of redraws at offset 94.
void CountDownPrompt() {
    const int16_t left = LoadI16(gWorldMenuBlock, WMENU_PROMPT_REDRAWS);
    if (left < 1) {
        // The prompt has had its redraws: the line shows nothing.
        gWorldMenuBlock[WMENU_STATUS] &= uint8_t(~WMSTATUS_PROMPT);
        StoreU32(gWorldMenuBlock, WMENU_PROMPT, 0);
        return;
    }
    StoreI16(gWorldMenuBlock, WMENU_PROMPT_REDRAWS, int16_t(left - 1));
    gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_PROMPT;
}

void ShowViewTypeAndOptions() {
    const int16_t type = gPlanView ? gViewType : kViewTypePerspective;
    StoreI16(gWorldMenuBlock, WMENU_VIEW_TYPE, type);
    if (gCnfgSettings) StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, type);
    if (gWorldConfigFlags & kConfigFlagGroupObjects) gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_GROUP_OBJECTS;
    else gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_GROUP_OBJECTS);
}

// ---- display filter lists ----------------------------------------------------------------------------

int32_t FilterCount() { return gDisplayFilterList ? LoadI16(gDisplayFilterList, FILTER_COUNT) : 0; }
uint8_t* FilterEntry(int32_t k) { return gDisplayFilterList + size_t(k) * kFilterEntrySize; }
// Entries the list's block has room for.
int32_t FilterCapacity() {
    return gDisplayFilterList ? int32_t(ArenaRequestedSize(gDisplayFilterList) / kFilterEntrySize) : 0;
}

// Puts an object into entry `index` and moves it to the filter's layer;
// false when the list has no room there.
bool EnterAt(uint8_t* h, int32_t index) {
    if (index < 1 || index >= FilterCapacity()) return false;
    uint8_t* e = FilterEntry(index);
    StoreI16(e, FILTER_OBJECT, LoadI16(h, OBJ_NUMBER));
    StoreI16(e, FILTER_LAYER, LoadI16(h, OBJ_LAYER));
    StoreI16(h, OBJ_LAYER, kFilterLayer);
    return true;
}

// ---- overlaps ------------------------------------------------------------------------------------------

constexpr uint32_t kOverlapSkipFlagsB = 0x82000000u;

bool Skipped(const uint8_t* h) { return (LoadU32(h, OBJ_FLAGS_B) & kOverlapSkipFlagsB) != 0; }

struct T_BOX {
    int64_t min[3], max[3];
};

// The object's box in its parent's frame: its sorting cuboid when it has one
// (else 0 .. size), turned about its rotation centre when it has rotations
// (the hull of the eight corners), placed at its position.
T_BOX ExtentsInParent(uint8_t* h) {
    int32_t lo[3] = {0, 0, 0}, hi[3];
    for (int i = 0; i < 3; ++i) hi[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i));
    const uint32_t number = uint32_t(LoadI16(h, OBJ_NUMBER));
    if (const uint8_t* cuboid = GetObjectAttr(number, ATTR_SORTING_CUBOID);
        cuboid && LoadU16(cuboid, ATTRHEAD_LENGTH) >= SORTBOX_MIN_LENGTH) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = LoadI32(cuboid, size_t(SORTBOX_OFFSET + 4 * i));
            hi[i] = int32_t(int64_t(lo[i]) + LoadI32(cuboid, size_t(SORTBOX_SIZE + 4 * i)));
        }
    }
    T_BOX box;
    if (!(LoadU32(h, OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS)) {
        for (int i = 0; i < 3; ++i) {
            const int64_t p = LoadI32(h, size_t(OBJ_POSITION + 4 * i));
            box.min[i] = p + lo[i];
            box.max[i] = p + hi[i];
        }
        return box;
    }
    // Turned by the object's own rotation only: its parent link is cut for the call.
    const uint32_t parent = LoadU32(h, OBJ_PARENT);
    StoreU32(h, OBJ_PARENT, 0);
    for (int k = 0; k < 8; ++k) {
        int32_t v[3] = {(k & 4) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 1) ? hi[2] : lo[2]};
        LocalToWorldPosition(&v[0], &v[1], &v[2], number, 0, nullptr);
        for (int i = 0; i < 3; ++i) {
            box.min[i] = k == 0 ? v[i] : std::min<int64_t>(box.min[i], v[i]);
            box.max[i] = k == 0 ? v[i] : std::max<int64_t>(box.max[i], v[i]);
        }
    }
    StoreU32(h, OBJ_PARENT, parent);
    return box;
}

// The box reaches below 0 or beyond the holder's size on some axis.
bool ReachesOutside(const T_BOX& box, const uint8_t* holder) {
    for (int i = 0; i < 3; ++i)
        if (box.min[i] < 0 || box.max[i] > LoadI32(holder, size_t(OBJ_SIZE + 4 * i))) return true;
    return false;
}

bool Overlap(const T_BOX& a, const T_BOX& b) {
    for (int i = 0; i < 3; ++i)
        if (!(a.min[i] < b.max[i] && b.min[i] < a.max[i])) return false;
    return true;
}

// Appends an object not on the filter's layer yet: {number, layer}, the count
// grows, the layer becomes the filter's.
void Enter(uint8_t* h) {
    if (LoadI16(h, OBJ_LAYER) == kFilterLayer) return;
    const int32_t count = FilterCount();
    if (!EnterAt(h, count)) return;
    StoreI16(gDisplayFilterList, FILTER_COUNT, int16_t(count + 1));
}

// The first object of q's sibling chain: its parent's first child, or the
// root for the top-level chain.
uint8_t* FirstOfChain(uint8_t* q, uint8_t* root) {
    uint8_t* parent = PtrAs<uint8_t>(LoadU32(q, OBJ_PARENT));
    return parent ? FollowObjectLink(parent, OBJ_CHILD) : root;
}

// The tests of one object q of the walk.
void TestForOverlaps(uint8_t* q, uint8_t* root) {
    bool marked = false;
    const T_BOX box = ExtentsInParent(q);
    uint8_t* parent = PtrAs<uint8_t>(LoadU32(q, OBJ_PARENT));
    if (parent && !Skipped(parent) && ReachesOutside(box, parent)) {
        Enter(parent);
        marked = true;
    }
    // The root's box is the whole world: the top-level chain is not compared with it.
    if (q != root) {
        int32_t guard = 0;
        for (uint8_t* r = FirstOfChain(q, root); r && guard < kMaxObjects; r = FollowObjectLink(r, OBJ_SIBLING), ++guard) {
            if (r == q || Skipped(r) || LoadI16(r, OBJ_NUMBER) == 0) continue;
            if (!Overlap(box, ExtentsInParent(r))) continue;
            Enter(r);
            marked = true;
        }
    }
    int32_t guard = 0;
    for (uint8_t* o = FollowObjectLink(q, OBJ_CHILD); o && guard < kMaxObjects; o = FollowObjectLink(o, OBJ_SIBLING), ++guard) {
        if (Skipped(o) || !ReachesOutside(ExtentsInParent(o), q)) continue;
        Enter(o);
        marked = true;
    }
    if (marked) Enter(q);
}

}  // namespace

// ---- the redraw -------------------------------------------------------------------------------------

void BuildGridViewMatrix(T_MATRIX3* out) {
    T_MATRIX3 a, b, c;
    Mat3FromAnglesZXY(LoadU16(gCurrentView, VIEWREC_ROTATION), LoadU16(gCurrentView, VIEWREC_ROTATION + 2),
                      LoadU16(gCurrentView, VIEWREC_ROTATION + 4), &a);
    Mat3FromAnglesZXY(LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS), LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2),
                      LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4), &b);
    Mat3Multiply(&b, &a, &c);
    const T_MATRIX3 aspect{{int16_t(ViewI16(VIEWREC_ASPECT_X)), 0, 0, 0, int16_t(ViewI16(VIEWREC_ASPECT_Y)), 0, 0, 0, kFixedOne}};
    Mat3Multiply(&aspect, &c, out);
}

void DrawGridLine3D(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
    int64_t a[3] = {x1, y1, z1}, b[3] = {x2, y2, z2};
    for (int i = 0; i < 3; ++i) {
        const int64_t eye = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
        a[i] -= eye;
        b[i] -= eye;
    }
    // Both ends halved together, so that the line stays the same line.
    auto largest = [&] {
        int64_t m = 0;
        for (int i = 0; i < 3; ++i) m = std::max<int64_t>({m, std::llabs(a[i]), std::llabs(b[i])});
        return m;
    };
    while (largest() > kGridVectorLimit)
        for (int i = 0; i < 3; ++i) a[i] >>= 1, b[i] >>= 1;
    T_MATRIX3 m;
    BuildGridViewMatrix(&m);
    // The two last work-array slots: the renderer's points are done by now.
    const int32_t sa = kViewPointCount - 2, sb = kViewPointCount - 1;
    GridPoint(m, a, sa);
    GridPoint(m, b, sb);
    int16_t out[4];
    if (ClipEdgeToView(sa, sb, out)) AppendLineItem(out[0], out[1], out[2], out[3], gGridLineColour, gGridDisplayList);
}

void FillWorldStatus() {
    const uint8_t* h = gCurrentObject >= 0 ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    if (!h) {
        gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_NO_OBJECT;
        return;
    }
    gWorldMenuBlock[WMENU_STATUS] &= uint8_t(~WMSTATUS_NO_OBJECT);
    FillObjectFields(h, gCurrentObject);
}

int32_t RedrawWorldView() {
    // Motion, programs, the picture and the grid.
    if (uint8_t* root = WorldRoot()) {
        RunMotion(root);
        RunPrograms(root);
        RenderView(root);
        gDrawListFrameStart[1] = gDrawListWritePtrs[1];
        gDrawListFrameStart[2] = gDrawListWritePtrs[2];
        gDrawListFrameStart[0] = SortDrawingList();
        DrawViewBackground();
        if (PlayOptions() & PLAYOPT_GRID_ON) {
            if (gPlanView) DrawPlanGrid();
            else DrawGroundGrid();
        }
        DrawDropLine();
        DrawFrameLists();
        UpdateInstruments(0);
    }
    // The prompt, the status fields, the view type and the options.
    CountDownPrompt();
    FillWorldStatus();
    ShowViewTypeAndOptions();
    // The frame goes out through the dialogue when menus are up, otherwise straight to the screen.
    if (gRedrawThroughMenus & kRedrawThroughMenusBit) return RunDialogue(nullptr);
    if (!gRedrawNoPresent) PresentFrame();
    return 0;
}

// ---- display filters ------------------------------------------------------------------------------------

void HideAllButFilterLayer() {
    std::memset(gLayerVisibility, 0xFF, sizeof gLayerVisibility);
    gLayerVisibility[kFilterLayer >> 5] &= ~(1u << (kFilterLayer & 31));
}

void HideFilterLayerOnly() {
    std::memset(gLayerVisibility, 0, sizeof gLayerVisibility);
    gLayerVisibility[kFilterLayer >> 5] |= 1u << (kFilterLayer & 31);
}

void ApplyDisplayFilter() {
    if (!gDisplayFilterList) return;
    const int32_t count = std::min(FilterCount(), FilterCapacity());
    for (int32_t k = 1; k < count; ++k) {
        uint8_t* e = FilterEntry(k);
        if (uint8_t* h = GetObjectHeader(uint32_t(uint16_t(LoadI16(e, FILTER_OBJECT))))) {
            StoreI16(e, FILTER_LAYER, LoadI16(h, OBJ_LAYER));
            StoreI16(h, OBJ_LAYER, kFilterLayer);
        }
    }
    HideAllButFilterLayer();
}

namespace {

// Gives the listed objects their layers back (with `onlyOnFilterLayer`, those
// still on the filter's layer) and hides only the filter's layer.
void RestoreFilterLayers(bool onlyOnFilterLayer) {
    const int32_t count = std::min(FilterCount(), FilterCapacity());
    for (int32_t k = 1; k < count; ++k) {
        const uint8_t* e = FilterEntry(k);
        uint8_t* h = GetObjectHeader(uint32_t(uint16_t(LoadI16(e, FILTER_OBJECT))));
        if (h && (!onlyOnFilterLayer || LoadI16(h, OBJ_LAYER) == kFilterLayer)) StoreI16(h, OBJ_LAYER, LoadI16(e, FILTER_LAYER));
    }
    HideFilterLayerOnly();
}

}  // namespace

void LiftDisplayFilter() {
    if (gDisplayFilterList) RestoreFilterLayers(true);
}

void RemoveDisplayFilter(bool onlyOnFilterLayer) {
    if (!gDisplayFilterList) return;
    RestoreFilterLayers(onlyOnFilterLayer);
    FreeDisplayFilterList();
}

void FreeDisplayFilterList() {
    FreeMemory(gDisplayFilterList);
    gDisplayFilterList = nullptr;
    gDisplayFilterMode = FILTER_NONE;
    gWorldMenuBlock[WMENU_FILTER] = FILTER_NONE;
}

int32_t AddSubtreeToFilter(uint8_t* header, int32_t index) {
    if (!header) return index;
    // Pre-order: the object, its children's subtrees, then (below the top) its later siblings.
    std::vector<uint8_t*> pending{header};
    const bool top = index == 1;
    while (!pending.empty()) {
        uint8_t* h = pending.back();
        pending.pop_back();
        if (!EnterAt(h, index)) break;
        ++index;
        if (h != header || !top)
            if (uint8_t* next = FollowObjectLink(h, OBJ_SIBLING)) pending.push_back(next);
        if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD)) pending.push_back(child);
    }
    return index;
}

int32_t AddOverlappingToFilter(uint8_t* header, int32_t index) {
    uint8_t* root = WorldRoot();
    if (!header || !gDisplayFilterList) return index;
    StoreI16(gDisplayFilterList, FILTER_COUNT, int16_t(std::max(index, FilterCount())));
    std::vector<uint8_t*> pending{header};
    while (!pending.empty()) {
        uint8_t* q = pending.back();
        pending.pop_back();
        if (q != header || q == root)
            if (uint8_t* next = FollowObjectLink(q, OBJ_SIBLING)) pending.push_back(next);
        if (Skipped(q)) continue;
        TestForOverlaps(q, root);
        if (uint8_t* child = FollowObjectLink(q, OBJ_CHILD)) pending.push_back(child);
    }
    return FilterCount();
}

// ---- the drop line -------------------------------------------------------------------------------

uint8_t gDropLine[kDropLineSize];

void DrawDropLine() {
    const int32_t length = LoadI32(gDropLine, DROP_LENGTH);
    const uint8_t* h = gDragObject > 0 && gDragObject < kMaxObjects ? GetObjectHeader(uint32_t(gDragObject)) : nullptr;
    if (length == 0 || !h || gPlanView) return;
    int32_t a[3] = {LoadI32(gDropLine, DROP_X), LoadI32(gDropLine, DROP_Y), LoadI32(gDropLine, DROP_Z)};
    int32_t b[3] = {a[0], Clamp32(int64_t(a[1]) - length), a[2]};
    // From the parent's frame into the world's.
    if (const uint8_t* p = static_cast<const uint8_t*>(PtrOf(LoadU32(h, OBJ_PARENT)))) {
        LocalToWorldPosition(&a[0], &a[1], &a[2], uint32_t(LoadI16(p, OBJ_NUMBER)), 0, nullptr);
        LocalToWorldPosition(&b[0], &b[1], &b[2], uint32_t(LoadI16(p, OBJ_NUMBER)), 0, nullptr);
    }
    DrawGridLine3D(a[0], a[1], a[2], b[0], b[1], b[2]);
}
