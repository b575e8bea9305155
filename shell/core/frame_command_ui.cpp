/*
 * Works out the check mark and enabled state of the frame's menu items. FrameCommandUI answers the
 * display mode items from the current screen and looks up other ids in the table from Rows(),
 * whose rules read engine globals or the window states passed in. The rules change nothing, and
 * the answer is worked out anew at each call, so it follows the globals as they stand.
 * IsFrameKeptCommand is a separate list that the table does not consult.
 */
#include "shell/core/frame_command_ui.h"

#include <iterator>
#include <vector>

#include "editors/shape/shape_editor.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/display_modes.h"
#include "shell/core/shell_state.h"

namespace {

constexpr uint32_t kAccessNoChanges = 0x04;  // gChunkAccessFlags[0]: the world's stamp forbids changes

// The view directions of settings byte 89, in the order of their values 0 to 6.
constexpr uint32_t kViewDirectionItems[] = {ID_VIEW_PLAN, ID_VIEW_NORTH,       ID_VIEW_SOUTH,    ID_VIEW_EAST,
                                            ID_VIEW_WEST, ID_VIEW_PERSPECTIVE, ID_VIEW_UNDERSIDE};

bool Blocked() { return ShellBlocked(); }
uint8_t SettingsByte(int32_t at) { return gCnfgSettings ? gCnfgSettings[at] : 0; }
// Gives -1 without settings, because 0 is itself a direction (plan) and would check that item.
int16_t ViewDirection() { return gCnfgSettings ? LoadI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION) : -1; }
bool InViewingMode() { return gModeCode == uint32_t(MODE_BEHOLDER) || gModeCode == uint32_t(MODE_BROWSER); }
bool ChangesAllowed() { return !(uint32_t(gChunkAccessFlags[0]) & kAccessNoChanges); }

// The bool parameter matters: rules pass masked flags, and turning them into bool first makes any
// set bit 1. Cast straight to int8_t, bit 14 of gWorldConfigFlags would be lost and bit 7 of the
// play options would come out negative.
T_FRAMEUI Check(bool on) { return {true, -1, int8_t(on)}; }
T_FRAMEUI Enable(bool on) { return {true, int8_t(on), -1}; }

// A row: its ids and the rule that gives their state.
struct T_FRAMEUIROW {
    // One rule may serve several ids. It is a plain function pointer, so the lambdas in Rows()
    // cannot capture and see only the id, the window states and globals.
    std::vector<uint32_t> ids;
    T_FRAMEUI (*rule)(uint32_t id, const T_FRAMEWINDOWS& w);
};

const std::vector<T_FRAMEUIROW>& Rows() {
    // Built once, at the first call, and kept for the rest of the run; only the rules are stored,
    // not their results. A row may set the check mark, the enabled state, both or neither.
    // ID_CONTEXT_HELP sets neither, but still counts as handled.
    static const std::vector<T_FRAMEUIROW> rows = {
        {{ID_VIEW_MOVE_BAR}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.moveBar); }},
        {{ID_VIEW_TOOLBAR}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.modeToolBar); }},
        {{ID_VIEW_EDITOR_TOOLBAR}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.editorToolBar); }},
        {{ID_VIEW_WAREHOUSE}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.warehouse); }},
        {{ID_VIEW_SOUNDS}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.sounds); }},
        {{ID_VIEW_TEXTURES}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.textures); }},
        {{ID_VIEW_SHAPES}, [](uint32_t, const T_FRAMEWINDOWS& w) { return Check(w.shapes); }},
        {{ID_FILE_OPEN},
         [](uint32_t, const T_FRAMEWINDOWS&) { return InViewingMode() ? Enable(!Blocked()) : T_FRAMEUI{true, -1, -1}; }},
        {{ID_MOVEMENT_STEP_SIZE, ID_ANGULAR_STEP_SIZE, ID_REFERENCE_BOOKS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Enable(!Blocked()); }},
        {{ID_EXPORT_VRML, ID_IMPORT_VRML, ID_IMPORT_EXPORT_TEXTURES, ID_IMPORT_EXPORT_SOUNDS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Enable(ChangesAllowed()); }},
        {{ID_PLAY}, [](uint32_t, const T_FRAMEWINDOWS&) { return Check(SettingsByte(SETTINGS_PLAY_OPTIONS) & PLAYOPT_PLAY); }},
        {{ID_GRID_ON},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(SettingsByte(SETTINGS_PLAY_OPTIONS) & PLAYOPT_GRID_ON); }},
        {{ID_GRID_SNAP}, [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gGridSnapStep != 0); }},
        {{ID_DECOMPILE_NAMES},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(SettingsByte(SETTINGS_OBJECT_NUMBERS) == 0); }},
        {{ID_DECOMPILE_NUMBERS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(SettingsByte(SETTINGS_OBJECT_NUMBERS) != 0); }},
        {{ID_SHOW_GROUP_OBJECTS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gWorldConfigFlags & kConfigFlagShapelessAsBoxes); }},
        {{ID_VIEW_PLAN, ID_VIEW_NORTH, ID_VIEW_SOUTH, ID_VIEW_EAST, ID_VIEW_WEST, ID_VIEW_PERSPECTIVE, ID_VIEW_UNDERSIDE},
         [](uint32_t id, const T_FRAMEWINDOWS&) {
             // The range test must come before the lookup, since the settings may hold any int16
             // and -1 stands for no settings. With d = 2 the table gives ID_VIEW_SOUTH, so that
             // item is checked and the other six are unchecked.
             const int16_t d = ViewDirection();
             return Check(d >= 0 && d < int16_t(std::size(kViewDirectionItems)) && kViewDirectionItems[d] == id);
         }},
        {{ID_SHOW_ALL_OBJECTS}, [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gDisplayFilterMode == FILTER_NONE); }},
        {{ID_SHOW_SELECTED_OBJECTS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gDisplayFilterMode == FILTER_SELECTED); }},
        {{ID_SHOW_OVERLAPPING_OBJECTS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gDisplayFilterMode == FILTER_OVERLAPPING); }},
        {{ID_OBJECT_DRAGGING},
         [](uint32_t, const T_FRAMEWINDOWS&) {
             return T_FRAMEUI{true, int8_t(!Blocked()), int8_t((gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) != 0)};
         }},
        {{ID_MANIPULATE_TEXTURES},
         [](uint32_t, const T_FRAMEWINDOWS&) {
             // Comparing with 0 keeps the check value to 0 or 1; the bare texture bit would give
             // 2.
             return T_FRAMEUI{true, int8_t(!Blocked()), int8_t((gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) != 0)};
         }},
        {{ID_DRAG_CHILDREN},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(!(gRenderOptionFlags & RENDEROPT_NO_DRAG_CHILDREN)); }},
        {{ID_APPLY_TEXTURE},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Enable(gSelectedObject && !gDialogueInputSuspended); }},
        {{ID_SHOW_ALL_POINTS}, [](uint32_t, const T_FRAMEWINDOWS&) { return Check(!(gShapeMenuFlags & SMFLAG_SELECTED_ONLY)); }},
        {{ID_SHOW_SELECTED_POINTS},
         [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gShapeMenuFlags & SMFLAG_SELECTED_ONLY); }},
        {{ID_ORTHOGONAL_SUB_VIEWS}, [](uint32_t, const T_FRAMEWINDOWS&) { return Check(gShapeMenuFlags & SMFLAG_SUB_VIEWS); }},
        {{ID_CONTEXT_HELP}, [](uint32_t, const T_FRAMEWINDOWS&) { return T_FRAMEUI{true, -1, -1}; }},
    };
    return rows;
}

}  // namespace

T_FRAMEUI FrameCommandUI(uint32_t id, const T_FRAMEWINDOWS& windows) {
    // These ids form a range with one item per display mode, so they are handled by arithmetic
    // before the table: ID_DISPLAY_MODE_FIRST + 2 is checked when currentConfig is 2. Without a
    // screen the items are handled but unchecked.
    if (id >= ID_DISPLAY_MODE_FIRST && id <= ID_DISPLAY_MODE_LAST) {
        const T_SCREENDESC* s = CurrentScreen();
        return Check(s && int32_t(id - ID_DISPLAY_MODE_FIRST) == s->currentConfig);
    }
    // The first row that lists the id decides, so an id repeated in a later row would never reach
    // that rule.
    for (const T_FRAMEUIROW& row : Rows())
        for (uint32_t rowId : row.ids)
            if (rowId == id) return row.rule(id, windows);
    // The default has handled false, which tells an id without a row apart from a row that leaves
    // both states as they are.
    return {};
}

// The step size ids are listed here and also have a row in Rows(), so FrameCommandUI still
// disables them while Blocked() holds.
bool IsFrameKeptCommand(uint32_t id) {
    static constexpr uint32_t kKept[] = {33099, 32990, ID_MOVEMENT_STEP_SIZE, ID_ANGULAR_STEP_SIZE, 33083, 33084, 33091, 33092};
    for (uint32_t k : kKept)
        if (k == id) return true;
    return false;
}
