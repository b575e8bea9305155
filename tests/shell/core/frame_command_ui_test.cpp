// The frame's update-UI rows over a table of engine states, with the
// expected checks and enabled states worked out by hand from the states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/shape/shape_editor.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_command_ui.h"
#include "shell/core/shell_state.h"

namespace {

// One expected row: the command id goes to FrameCommandUI, and the two other fields must equal the
// enable and check it returns.
struct T_EXPECT {
    uint32_t id;
    int8_t enable;  // -1: left as it is
    // Same coding as enable: 1 checked, 0 unchecked, -1 when the row has no say over the check
    // mark.
    int8_t check;
};

// A row of the table. set runs on top of PlainState, so it names only the values that differ from
// the plain start, and expected lists only the commands worth checking in that state.
struct T_STATE {
    const char* name;
    std::function<void()> set;
    std::vector<T_EXPECT> expected;
};

// Stands in for a selected object. The test uses only its address, to make gSelectedObject
// non-null.
uint8_t gSomeObject[64];

// Every engine value the rows read, back to a plain start.
void PlainState() {
    // The viewer is the base mode, which is why the first state needs no setup of its own.
    gModeCode = uint32_t(MODE_BEHOLDER);
    gEditorDialogWnd = 0;
    gDialogueInputSuspended = 0;
    gChunkAccessFlags[0] = 0;
    gCnfgSettings[SETTINGS_PLAY_OPTIONS] = 0;
    gCnfgSettings[SETTINGS_OBJECT_NUMBERS] = 0;
    StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, 0);
    gGridSnapStep = 0;
    gWorldConfigFlags = 0;
    gDisplayFilterMode = 0;
    gWorldEditorFlags = 0;
    // Drag Children reads its bit inverted: 0 here means checked, and 0x04 in the second state
    // clears the check.
    gRenderOptionFlags = 0;
    gSelectedObject = nullptr;
    gShapeMenuFlags = 0;
}

}  // namespace

TEST(FrameCommandUI, RowsFollowTheEngineState) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    uint32_t info[3] = {0x48, 0x210, 0x08};
    const char* names[3] = {"Own", "Card", "Other"};
    // Three configurations are offered so that a state can choose one other than the first. Index
    // 0 checks 33398, and index 1 moves the check to 33399.
    DisplayDeviceOfferConfigurations(info, names, 3);
    const T_STATE states[] = {
        {"viewer, nothing set", [] {},
         {{ID_FILE_OPEN, 1, -1}, {ID_MOVEMENT_STEP_SIZE, 1, -1}, {ID_REFERENCE_BOOKS, 1, -1},
          {ID_EXPORT_VRML, 1, -1}, {ID_IMPORT_VRML, 1, -1}, {ID_PLAY, -1, 0}, {ID_GRID_ON, -1, 0},
          {ID_GRID_SNAP, -1, 0}, {ID_DECOMPILE_NAMES, -1, 1}, {ID_DECOMPILE_NUMBERS, -1, 0},
          {ID_SHOW_GROUP_OBJECTS, -1, 0}, {ID_VIEW_PLAN, -1, 1}, {ID_VIEW_NORTH, -1, 0}, {ID_VIEW_UNDERSIDE, -1, 0},
          {ID_SHOW_ALL_OBJECTS, -1, 1}, {ID_SHOW_SELECTED_OBJECTS, -1, 0}, {ID_SHOW_OVERLAPPING_OBJECTS, -1, 0},
          {ID_OBJECT_DRAGGING, 1, 0}, {ID_MANIPULATE_TEXTURES, 1, 0}, {ID_DRAG_CHILDREN, -1, 1},
          {ID_APPLY_TEXTURE, 0, -1}, {ID_SHOW_ALL_POINTS, -1, 1}, {ID_SHOW_SELECTED_POINTS, -1, 0},
          {ID_ORTHOGONAL_SUB_VIEWS, -1, 0}, {33398, -1, 1}, {33399, -1, 0}, {33413, -1, 0},
          {ID_CONTEXT_HELP, -1, -1}}},
        {"world editor, play and grid on, perspective, textures, selected points, card mode",
         [] {
             gModeCode = uint32_t(MODE_WORLD_EDITOR);
             gCnfgSettings[SETTINGS_PLAY_OPTIONS] = 0x88;  // bit 7 Play, bit 3 Grid
             // The direction picks a single view item: 0 is Plan, 3 East, 5 Perspective and 6
             // Underside, while 7 matches none.
             StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, 5);
             gGridSnapStep = 10000;
             gWorldConfigFlags = 0x4000;  // bit 14
             // The filter mode selects one of three items: 0 all objects, 1 selected, 2
             // overlapping.
             gDisplayFilterMode = 2;
             gWorldEditorFlags = 0x02;
             gRenderOptionFlags = 0x04;  // Drag Children off
             gSelectedObject = gSomeObject;
             gShapeMenuFlags = 0x08 | 0x02;
             int16_t card = 1;
             // The operation takes the index through a pointer, hence the local variable.
             CallDisplayOp(DISPOP_CONFIGURATION, &card);
         },
         {{ID_FILE_OPEN, -1, -1}, {ID_PLAY, -1, 1}, {ID_GRID_ON, -1, 1}, {ID_GRID_SNAP, -1, 1},
          {ID_SHOW_GROUP_OBJECTS, -1, 1}, {ID_VIEW_PERSPECTIVE, -1, 1}, {ID_VIEW_PLAN, -1, 0},
          {ID_SHOW_ALL_OBJECTS, -1, 0}, {ID_SHOW_OVERLAPPING_OBJECTS, -1, 1}, {ID_OBJECT_DRAGGING, 1, 0},
          {ID_MANIPULATE_TEXTURES, 1, 1}, {ID_DRAG_CHILDREN, -1, 0}, {ID_APPLY_TEXTURE, 1, -1},
          {ID_SHOW_ALL_POINTS, -1, 0}, {ID_SHOW_SELECTED_POINTS, -1, 1}, {ID_ORTHOGONAL_SUB_VIEWS, -1, 1},
          {33398, -1, 0}, {33399, -1, 1}}},
        {"world editor with a modeless dialog open, a stamp forbidding changes, numbers, underside",
         [] {
             gModeCode = uint32_t(MODE_WORLD_EDITOR);
             // Set together with the access flag below, so the disabled items in this state show
             // the effect of the pair, not which of the two disables which item.
             gEditorDialogWnd = 1;
             gChunkAccessFlags[0] = 0x04;
             gCnfgSettings[SETTINGS_OBJECT_NUMBERS] = 1;
             gCnfgSettings[SETTINGS_PLAY_OPTIONS] = 0x08;
             StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, 6);
             // Object Dragging is expected checked yet disabled here: the check follows this bit
             // even while the item can't be used.
             gWorldEditorFlags = 0x01;
             gDisplayFilterMode = 1;
             gSelectedObject = gSomeObject;
         },
         // Open is the editor's (left as it is); the selection item only
         // asks whether dialogue input is suspended.
         {{ID_FILE_OPEN, -1, -1}, {ID_MOVEMENT_STEP_SIZE, 0, -1}, {ID_ANGULAR_STEP_SIZE, 0, -1},
          {ID_REFERENCE_BOOKS, 0, -1}, {ID_EXPORT_VRML, 0, -1}, {ID_IMPORT_VRML, 0, -1}, {ID_PLAY, -1, 0},
          {ID_GRID_ON, -1, 1}, {ID_DECOMPILE_NAMES, -1, 0}, {ID_DECOMPILE_NUMBERS, -1, 1},
          {ID_VIEW_UNDERSIDE, -1, 1}, {ID_VIEW_PERSPECTIVE, -1, 0}, {ID_SHOW_SELECTED_OBJECTS, -1, 1},
          {ID_OBJECT_DRAGGING, 0, 1}, {ID_MANIPULATE_TEXTURES, 0, 0}, {ID_APPLY_TEXTURE, 1, -1}}},
        {"viewer with dialogue input suspended",
         [] {
             gDialogueInputSuspended = 1;
             // With an object selected, the 0 expected for Apply Texture can come only from the
             // suspended input, not from an empty selection.
             gSelectedObject = gSomeObject;
             StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, 3);
         },
         {{ID_FILE_OPEN, 0, -1}, {ID_MOVEMENT_STEP_SIZE, 0, -1}, {ID_APPLY_TEXTURE, 0, -1}, {ID_VIEW_EAST, -1, 1},
          {ID_VIEW_WEST, -1, 0}}},
        {"a view direction out of range checks none",
         [] { StoreI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION, 7); },
         {{ID_VIEW_PLAN, -1, 0}, {ID_VIEW_UNDERSIDE, -1, 0}}},
    };
    for (const T_STATE& s : states) {
        SCOPED_TRACE(s.name);
        PlainState();
        int16_t first = 0;
        // PlainState doesn't touch the display configuration, so index 0 is chosen again here.
        // Without it the card mode of the second state would carry over into the later ones. It
        // must precede set, which may choose another.
        CallDisplayOp(DISPOP_CONFIGURATION, &first);
        s.set();
        for (const T_EXPECT& e : s.expected) {
            const T_FRAMEUI ui = FrameCommandUI(e.id, {});
            // Checked even for rows with -1 twice, such as Context Help: handled, but nothing
            // changed.
            EXPECT_TRUE(ui.handled) << e.id;
            EXPECT_EQ(ui.enable, e.enable) << e.id;
            EXPECT_EQ(ui.check, e.check) << e.id;
        }
    }
    // The windows: each item checks its own.
    T_FRAMEWINDOWS w;
    // The other windows keep their defaults, which the zeros below expect to be closed.
    w.moveBar = w.warehouse = true;
    EXPECT_EQ(FrameCommandUI(ID_VIEW_MOVE_BAR, w).check, 1);
    EXPECT_EQ(FrameCommandUI(ID_VIEW_WAREHOUSE, w).check, 1);
    EXPECT_EQ(FrameCommandUI(ID_VIEW_TOOLBAR, w).check, 0);
    EXPECT_EQ(FrameCommandUI(ID_VIEW_EDITOR_TOOLBAR, w).check, 0);
    EXPECT_EQ(FrameCommandUI(ID_VIEW_SOUNDS, w).check, 0);
    EXPECT_FALSE(FrameCommandUI(ID_APP_ABOUT, w).handled);
    // Drops the pointer to gSomeObject and the other changed values, so later tests in the same
    // process don't inherit them.
    PlainState();
    gModeCode = 0;
    // Withdraws the offer, whose arrays are locals of this test, before the exit routines run.
    DisplayDeviceOfferConfigurations(nullptr, nullptr, 0);
    RunExitRoutines();
}
