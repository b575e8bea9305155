// The world view's commands: plan, elevations, perspective and look at an
// object; the grid, group-object and backdrop commands; the display filters.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editors/world/world_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/background.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/data_files.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"

// Carries out the world editor's view, grid, backdrop and display filter commands, mostly by
// changing shared state that the next render reads. A nonzero gPlanView marks a plan or elevation
// view. Entering one from perspective saves the camera and swaps the view-type commands, moving
// between them keeps that saved camera, and WorldCmd_Perspective brings both back. The grid, group
// and filter commands also copy their state into gWorldMenuBlock so that the menu agrees with it.
// A display filter lives in gDisplayFilterList, which has to be removed before another is built.
int16_t gKeptViewTypeNumber;
const uint32_t kPlanViewCommands[12] = {0x4600005E, 0x4600005F, 0x4600005C, 0x4600005D, 0x4600005C, 0x4600005D,
                                        0x4600005C, 0x4600005D, 0x4600005F, 0x4600005E, 0, 0};
// These are references into the record of slot 31, not copies, so an assignment in
// WorldCmd_MoveBackdrop changes the picture record itself.
int16_t& gBackdropOffsetX = gBackgroundPictures[kBackdropSlot].offsetX;
int16_t& gBackdropOffsetY = gBackgroundPictures[kBackdropSlot].offsetY;

namespace {

// The prompt of the overlap search stays until the next redraw; its result
// for two.
constexpr int32_t kPromptUntilRedraw = -1;
// The redraw that ends WorldCmd_ShowOverlappingObjects counts as the first of the two, so the
// result outlasts the command.
constexpr int32_t kPromptTwoRedraws = 2;

// The grid dialogue.
constexpr const char* kGridDialogue = "EDIT_W_GRID";
// Function code 111: the camera's offsets become those of the root's viewpoint.
constexpr uint32_t kAttachViewOffsets = FunctionCode(111);
// The view-type table's command cells: one every 20 bytes from +256.
constexpr int32_t kViewTypeCommandStride = 20;
// Has to equal the length of kPlanViewCommands, which SetPlanViewCommands indexes up to this
// count.
constexpr int32_t kViewTypeCommandCount = 12;

// The main pointer button.

// Plan views encode their distance in 16 bits with a shift.
constexpr int64_t kPlainPlanDistance = 32000;
// The largest distance whose half, 32000, is still within the plain limit and so fits the int16
// gPlanView.
constexpr int64_t kHalvedPlanDistance = 64001;

// Where each plan and elevation view looks from: the axis and sign of the
// camera's step back from its target, and its rotation offsets.
struct T_PLANVIEW {
    // Index 0 to 2 for x, y or z, used on the target array before it is stored as the camera
    // offsets.
    int axis;
    int sign;
    uint16_t angles[3];
};
// Indexed by the view type passed to ShowPlanView, so the row order is fixed. Angles are 16-bit
// with 0x10000 as a full turn: 0x4000 is a quarter turn, 0x8000 a half turn.
constexpr T_PLANVIEW kPlanViews[5] = {
    {1, +1, {0x4000, 0, 0}},       // plan: above, looking down
    {2, +1, {0, 0x8000, 0}},       // north elevation
    {2, -1, {0, 0, 0}},            // south elevation
    {0, +1, {0, 0x4000, 0}},       // east elevation
    {0, -1, {0, 0xC000, 0}},       // west elevation
};

// Camera sums are made in 64 bits and pinned to the int32 range here, so a far object gives an
// extreme coordinate instead of one that wraps to the opposite side.
int32_t Fit32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Records the type for the menu and, when settings are loaded, for the configuration. It leaves
// gViewType alone; ShowPlanView sets that itself.
void SetViewType(int16_t type) {
    StoreI16(gWorldMenuBlock, WMENU_VIEW_TYPE, type);
    if (gCnfgSettings) StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, type);
}

// There is one saved camera, so this may run only while the perspective is up. Called from a plan
// view it would overwrite the perspective camera with the plan camera.
void SaveCamera() {
    gSavedPerspectiveX = LoadI32(gCurrentView, VIEWREC_OFFSETS);
    gSavedPerspectiveY = LoadI32(gCurrentView, VIEWREC_OFFSETS + 4);
    gSavedPerspectiveZ = LoadI32(gCurrentView, VIEWREC_OFFSETS + 8);
    gSavedPerspectiveAngleX = LoadI16(gCurrentView, VIEWREC_ROT_OFFSETS);
    gSavedPerspectiveAngleY = LoadI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2);
    gSavedPerspectiveAngleZ = LoadI16(gCurrentView, VIEWREC_ROT_OFFSETS + 4);
}

void RestoreCamera() {
    StoreI32(gCurrentView, VIEWREC_OFFSETS, gSavedPerspectiveX);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, gSavedPerspectiveY);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 8, gSavedPerspectiveZ);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS, gSavedPerspectiveAngleX);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2, gSavedPerspectiveAngleY);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 4, gSavedPerspectiveAngleZ);
}

// The centre of object n's box in world coordinates, through the view's
// locks; the angles of the chain go into the view's rotation fields.
void ObjectCentre(int16_t n, const uint8_t* h, int64_t c[3]) {
    // Half of each box size is the centre measured from the object's own origin;
    // LocalToWorldPosition then turns it into world coordinates in place.
    int32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = LoadI32(h, size_t(OBJ_SIZE + 4 * i)) / 2;
    ANGLE16 angles[3] = {0, 0, 0};
    LocalToWorldPosition(&v[0], &v[1], &v[2], uint32_t(n), gCurrentView[VIEWREC_LOCKS], angles);
    for (int i = 0; i < 3; ++i) {
        StoreU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i), angles[i]);
        c[i] = v[i];
    }
}

// The plan distance in 16 bits: gPlanView << gPlanViewKind stands for d.
void EncodePlanDistance(int64_t d) {
    // Short distances are kept exactly with a shift of 0. Longer ones lose low bits: 32001 becomes
    // 16000 with shift 1, which reads back as 32000.
    if (d <= kPlainPlanDistance) {
        gPlanViewKind = 0;
        gPlanView = int16_t(d);
        return;
    }
    int16_t halvings = 0;
    // For 200000 the loop halves twice, to 50000. The last halving below gives gPlanView 25000 and
    // gPlanViewKind 3, and 25000 << 3 is 200000 again.
    while (d > kHalvedPlanDistance) {
        d >>= 1;
        ++halvings;
    }
    gPlanViewKind = int16_t(halvings + 1);
    gPlanView = int16_t(d / 2);
}

// Plan (type 0) and the four elevations (1 to 4).
void ShowPlanView(int16_t type) {
    // Nothing to do when this view is already up; leaving the perspective keeps its camera
    // and swaps in the plan-view commands.
    if (gPlanView && gViewType == type) return;
    // Skipped when going from one plan or elevation view to another, because the saved camera must
    // remain the perspective one.
    if (!gPlanView) {
        SaveCamera();
        SetPlanViewCommands();
    }
    // No current object: the root, by number.
    if (gCurrentObject == -1) SetCurrentObject(0);
    // The target and the distance.
    int64_t target[3];
    // The root keeps this fixed distance and is viewed around the current eye point, since the
    // lookup below takes object numbers above 0.
    int64_t d = kRootPlanDistance;
    const uint8_t* h = gCurrentObject > 0 ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    if (h) {
        // The distance is the sum of the x, y and z differences between the object's centre and
        // the present eye, not the straight line. With centre (1000, 0, 5000) and the eye at the
        // origin, d is 6000, and the north elevation puts the camera at z 11000.
        ObjectCentre(gCurrentObject, h, target);
        d = 0;
        for (int i = 0; i < 3; ++i) d += std::llabs(target[i] - LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i)));
    } else {
        for (int i = 0; i < 3; ++i) target[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    }
    // A plan distance of 0 would read as "no plan view".
    d = std::clamp<int64_t>(d, 1, INT32_MAX);
    // The camera.
    const T_PLANVIEW& v = kPlanViews[type];
    // Moves one coordinate only, so the camera stays in line with the target on the other two
    // axes.
    target[v.axis] += v.sign * d;
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), Fit32(target[i]));
        StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), v.angles[i]);
    }
    // The distance and the view type are recorded.
    EncodePlanDistance(d);
    // Perspective clears gPlanView but leaves this value, which is why the early return at the top
    // tests both.
    gViewType = type;
    SetViewType(type);
}

// Runs Select By Name: the object chosen, or -1 when nothing was chosen.
int16_t ChooseByName() {
    // The command is run through its table row and answers through gCurrentObject, so a caller
    // that may need the old selection has to save it first.
    const T_COMMANDENTRY* row = FindWorldCommand(WORLDCMD_SELECT_BY_NAME);
    if (!row) return -1;
    row->handler();
    return gCurrentObject;
}

// ---- the display filters -----------------------------------------------------------------------------

uint8_t* AllocFilterList(int32_t entries) {
    return static_cast<uint8_t*>(AllocMemory(entries * kFilterEntrySize));
}

// Sets the mode and its menu copy together so that the two cannot differ.
void SetFilterMode(uint8_t mode) { gWorldMenuBlock[WMENU_FILTER] = gDisplayFilterMode = mode; }

}  // namespace

// ---- view commands ----------------------------------------------------------------------------------

void SetPlanViewCommands() {
    if (gViewTypeTable)
        for (int32_t i = 0; i < kViewTypeCommandCount; ++i)
            StoreU32(gViewTypeTable, size_t(VIEWTYPE_CHANNELS + kViewTypeCommandStride * i), kPlanViewCommands[i]);
    // -1 says the table holds the plan commands rather than a numbered view type. Testing for it
    // keeps a repeated call from replacing the remembered number with -1.
    if (gViewTypeNumber != -1) {
        gKeptViewTypeNumber = gViewTypeNumber;
        gViewTypeNumber = -1;
    }
}

void WorldCmd_Plan() { ShowPlanView(0); }
void WorldCmd_NorthElevation() { ShowPlanView(1); }
void WorldCmd_SouthElevation() { ShowPlanView(2); }
void WorldCmd_EastElevation() { ShowPlanView(3); }
void WorldCmd_WestElevation() { ShowPlanView(4); }

void WorldCmd_Perspective() {
    if (!gPlanView) return;
    // A view type selected while the plan view was up takes the place of the remembered one.
    if (gViewTypeNumber != -1) gKeptViewTypeNumber = gViewTypeNumber;
    SelectViewType(gKeptViewTypeNumber);
    RestoreCamera();
    gPlanView = 0;
    SetViewType(kViewTypePerspective);
}

bool LookAtObject(int16_t n) {
    const uint8_t* h = n >= 0 ? GetObjectHeader(uint32_t(n)) : nullptr;
    if (!h) return false;
    int64_t c[3];
    ObjectCentre(n, h, c);
    // For a box of 100 x 200 x 300, s is 600: the camera goes 600 above the centre and 1200 behind
    // it in z, which is the slope kLookAtPitch looks down.
    int64_t s = 0;
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), Fit32(c[i]));
        s += LoadI32(h, size_t(OBJ_SIZE + 4 * i));
    }
    StoreI32(gCurrentView, VIEWREC_OFFSETS, Fit32(c[0]));
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, Fit32(c[1] + s));
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 8, Fit32(c[2] - 2 * s));
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSETS, kLookAtPitch);
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2, 0);
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4, 0);
    return true;
}

void WorldCmd_LookAtObject() {
    WorldCmd_Perspective();
    DispatchFunctionCode(kAttachViewOffsets);
    // Selecting by name changes gCurrentObject, so the old number is put back when nothing is
    // chosen or the choice has no header. The switch to perspective above stays in effect either
    // way.
    const int16_t remembered = gCurrentObject;
    const int16_t chosen = ChooseByName();
    if (chosen < 0 || !LookAtObject(chosen)) {
        gCurrentObject = remembered;
        return;
    }
    RedrawWorldView();
}

// ---- grid and group commands ------------------------------------------------------------------------------

void WorldCmd_GridSettings() {
    uint8_t* s = gCnfgSettings;
    // The dialogue borrows this block, overwriting its first 11 bytes, and the globals change only
    // on OK. The redraw at the end also runs after a cancel.
    uint8_t* block = gWorldStatusBlock;
    if (block && s) {
        StoreI32(block, GRIDBLOCK_SPACING, gGridSpacing);
        StoreI32(block, GRIDBLOCK_COUNT, gGridLineCount);
        StoreI16(block, GRIDBLOCK_ORDER, gGridDisplayList);
        block[GRIDBLOCK_OPTIONS] = s[SETTINGS_PLAY_OPTIONS];
        int32_t result;
        {
            // The inner braces end the scope as soon as the dialogue returns, before its result is
            // handled.
            DialogueDataScope scope(block, 0, kGridBlockSize);
            result = RunDialogue(kGridDialogue);
        }
        if (uint32_t(result) == RESULT_OK) {
            gGridSpacing = LoadI32(block, GRIDBLOCK_SPACING);
            gGridLineCount = LoadI32(block, GRIDBLOCK_COUNT);
            gGridDisplayList = LoadI16(block, GRIDBLOCK_ORDER);
            s[SETTINGS_PLAY_OPTIONS] = block[GRIDBLOCK_OPTIONS];
            if (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_GRID_ON) gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_GRID_ON;
            else gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_GRID_ON);
        }
    }
    RedrawWorldView();
}

void WorldCmd_GridSnap() {
    // The step is copied when snap is switched on, so a later change of the grid spacing takes
    // effect after snap is switched off and on again. With a spacing of 0 the step stays 0 and the
    // menu shows snap as off.
    gGridSnapStep = gGridSnapStep != 0 ? 0 : gGridSpacing;
    if (gGridSnapStep != 0) gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_GRID_SNAP;
    else gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_GRID_SNAP);
}

void WorldCmd_GridOn() {
    if (!gCnfgSettings) return;
    // The settings bit is the master and the menu bit is set from it, so a stale menu bit is
    // corrected by the next toggle.
    gCnfgSettings[SETTINGS_PLAY_OPTIONS] ^= PLAYOPT_GRID_ON;
    if (gCnfgSettings[SETTINGS_PLAY_OPTIONS] & PLAYOPT_GRID_ON) gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_GRID_ON;
    else gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_GRID_ON);
}

void WorldCmd_ShowGroupObjects() {
    gWorldConfigFlags ^= kConfigFlagGroupObjects;
    if (gWorldConfigFlags & kConfigFlagGroupObjects) gWorldMenuBlock[WMENU_OPTIONS] |= WMOPT_GROUP_OBJECTS;
    else gWorldMenuBlock[WMENU_OPTIONS] &= uint8_t(~WMOPT_GROUP_OBJECTS);
}

// ---- the backdrop ---------------------------------------------------------------------------------------

void WorldCmd_LoadBackdrop() {
    // A nonzero result returns before the view record and background state are touched.
    if (PromptLoadDataSlot(kBackdropSlot) != 0) return;
    ForgetBackgroundPicture(kBackdropSlot);
    StoreI16(gCurrentView, VIEWREC_BACKDROP, kBackdropSlot);
    gBackgroundImage = -1;
    gBackgroundMode = BACKGROUND_PICTURE;
}

void WorldCmd_MoveBackdrop() {
    if (gBackgroundMode != BACKGROUND_PICTURE || !gMouseState) return;
    if (WaitForPointerPress(POINTER_BUTTON_MAIN, false) != T_PRESSWAIT::Pressed) return;
    // Twice the half size is the full view size, so the picture's corner can be moved from the
    // view's top-left edge to its far edge.
    const int32_t maxX = 2 * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH);
    const int32_t maxY = 2 * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT);
    int32_t lastX = gMouseState->x, lastY = gMouseState->y;
    while (gMouseState->buttons & POINTER_BUTTON_MAIN) {
        if (gMouseState->x != lastX || gMouseState->y != lastY) {
            // Adds the movement since the last step, then clamps. From offset 10, a move from x 50
            // to 30 gives -10, held at 0; moving back to 50 gives 20, because the excess is not
            // remembered. The inner max keeps the upper bound from falling below the lower, which
            // std::clamp requires.
            gBackdropOffsetX = int16_t(std::clamp(gBackdropOffsetX + gMouseState->x - lastX, 0, std::max(maxX, 0)));
            gBackdropOffsetY = int16_t(std::clamp(gBackdropOffsetY + gMouseState->y - lastY, 0, std::max(maxY, 0)));
            lastX = gMouseState->x;
            lastY = gMouseState->y;
            ClearViewBackground();
            RedrawWorldView();
        }
        // Messages are pumped on each pass, even without movement, so the loop can see the button
        // released; a false result ends the drag at once.
        if (!PumpMessages()) return;
    }
}

void WorldCmd_ClearBackdrop() {
    if (!gDataSlots[kBackdropSlot] || gDataSlotLength[kBackdropSlot] <= 0) return;
    // With a plain background there is nothing to clear, so the user is not asked to confirm.
    if (gBackgroundMode <= kLastPlainBackgroundMode) return;
    if (AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return;
    // A zero length marks the slot as empty here, and a second call then returns at the first
    // test.
    gDataSlotLength[kBackdropSlot] = 0;
    gDataSlotName[kBackdropSlot] = DefaultDataSlotName(kBackdropSlot);
    ForgetBackgroundPicture(kBackdropSlot);
    StoreI16(gCurrentView, VIEWREC_BACKDROP, -1);
    gBackgroundImage = -1;
    gBackgroundMode = BACKGROUND_PLAIN;
}

// ---- display filters ---------------------------------------------------------------------------------------

void WorldCmd_ShowSelectedObjects() {
    // The command works as a toggle: any filter in force is removed, including one made by the
    // overlap search.
    if (gDisplayFilterList) {
        RemoveDisplayFilter(true);
        return;
    }
    uint8_t* h = gCurrentObject >= 0 ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
    if (!h) return;
    gSubtreeRecordBytes = gSubtreeNameBytes = 0;
    // One entry more than the objects, for the head: a subtree of 5 objects takes 6 entries, or 24
    // bytes.
    const int32_t entries = CountSubtreeObjects(h) + 1;
    gDisplayFilterList = AllocFilterList(entries);
    if (!gDisplayFilterList) return;
    StoreI16(gDisplayFilterList, FILTER_COUNT, int16_t(std::min<int32_t>(entries, INT16_MAX)));
    HideAllButFilterLayer();
    // Starting at 1 skips the head entry and also tells AddSubtreeToFilter to leave out the later
    // siblings of the chosen object.
    AddSubtreeToFilter(h, 1);
    SetFilterMode(FILTER_SELECTED);
}

void WorldCmd_ShowAllObjects() {
    if (gDisplayFilterList) RemoveDisplayFilter(true);
}

void WorldCmd_ShowOverlappingObjects() {
    // Unlike Show Selected Objects this never toggles; it searches again each time. The old filter
    // must go first, so that objects have their own layers back before those are saved anew and
    // the old list is not lost.
    if (gDisplayFilterList) RemoveDisplayFilter(false);
    uint8_t* h = GetObjectHeader(uint32_t(gCurrentObject >= 0 ? gCurrentObject : 0));
    if (!h) return;
    // The number of overlaps is unknown before the search, so a fixed 32700 entries are taken, few
    // enough for the head's int16 count.
    gDisplayFilterList = AllocFilterList(kOverlapListEntries);
    if (!gDisplayFilterList) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    StoreI16(gDisplayFilterList, FILTER_COUNT, 1);
    HideAllButFilterLayer();
    ShowEditorPrompt(Msg(MSG_FINDING_OVERLAPS), kPromptUntilRedraw);
    const int32_t n = AddOverlappingToFilter(h, 1);
    char text[257];
    // n is the next free index, so n - 1 objects were entered. One object gives n = 2 and no
    // plural ending; none gives n = 1 and is reported as 0 with the plural.
    FormatCheckedInto(text, sizeof text, Msg(MSG_OVERLAPS_SHOWN), {n - 1, n == 2 ? "" : "s"});
    ShowEditorPrompt(text, kPromptTwoRedraws);
    SetFilterMode(FILTER_OVERLAPPING);
    RedrawWorldView();
}
