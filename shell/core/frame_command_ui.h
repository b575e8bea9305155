// The main frame's update-UI: the check marks and enabled states of the
// menu items whose state the frame reads straight from the engine (and from
// its own bar and palette windows). The frame applies them after the view's
// state (shell/core/view_commands.h) for every item the view leaves enabled.
//
// "Blocked" is ShellBlocked(): a modeless editor dialog is open or dialogue
// input is suspended. A row checks, enables, or both:
//
//   33095 Move Bar, 33325 Toolbar (the mode's; none: unchecked), 33346
//   Editor Toolbar, 33367 Warehouse, 33422 Sounds, 33423 Textures, 33440
//   Shapes: checked while that window is visible.
//   57601 Open: in the Beholder and the browser enabled unless blocked, in
//   the editors left as it is. 33010, 33030 (step sizes), 33151 (Reference
//   Books): enabled unless blocked.
//   33393 Export VRML, 33414 Import VRML: enabled unless bit 0x4 of
//   gChunkAccessFlags[0] (the world's stamp forbids changes) is set.
//   33015 Play: bit 7 of settings byte 18; 33001 Grid On: bit 3 of it;
//   33003 Grid Snap: gGridSnapStep not 0; 32984 / 32985 Decompile Object
//   Names / Numbers: settings byte 19 zero / not zero; 33110 Show Group
//   Objects: bit 14 of gWorldConfigFlags.
//   33101, 33096, 33114, 33085, 33141, 33100, 33118: the view direction
//   (int16 at settings byte 89) is 0 to 6 (Plan, North, South, East, West,
//   Perspective, Underside).
//   33108, 33112, 33111: gDisplayFilterMode 0, 1, 2.
//   33427 Object Dragging, 33428 Manipulate Textures: bit 0, bit 1 of
//   gWorldEditorFlags, and enabled unless blocked. 33448 Drag Children:
//   bit 2 of the world view's options clear. 33384: enabled while an object
//   is selected and dialogue input is not suspended.
//   33109 / 33113 Show All / Selected Points: bit 3 of the shape editor's
//   flags clear / set; 33098 Orthogonal Sub-Views: bit 1.
//   33398 + n: checked when n is the display's current mode.
//   57669 What's This: nothing.
#pragma once

#include <cstdint>

// The frame's windows the rows read.
struct T_FRAMEWINDOWS {
    bool moveBar = false;
    bool modeToolBar = false;  // the current mode's tool bar (false when it has none)
    bool editorToolBar = false;
    bool warehouse = false;
    bool sounds = false;
    bool textures = false;
    bool shapes = false;
};

// What the frame's row makes of an item: -1 leaves that state as it is.
struct T_FRAMEUI {
    bool handled = false;  // the frame has a row for the id
    int8_t enable = -1;
    int8_t check = -1;
};

T_FRAMEUI FrameCommandUI(uint32_t id, const T_FRAMEWINDOWS& windows);

// ---- the frame's own commands ----------------------------------------------------------------
// Export VRML (33393) and Import VRML (33414) store these in gDialogueResult:
// function code 0xE000, which the engine hands to the editing functions, and
// the world editor's VRML import.
constexpr uint32_t kExportVrmlCode = 0x4600E000;
constexpr uint32_t kImportVrmlCode = 0x4D0080B4;
// Ids the frame takes without an action, so that their items stay enabled:
// 33099, 32990, 33010, 33030, 33083, 33084, 33091, 33092.
bool IsFrameKeptCommand(uint32_t id);
