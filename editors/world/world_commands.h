// The world editor's commands: their codes, the command table that maps each
// code to its handler, and the dispatcher that runs one command.
//
// Codes: 0x4D008000 + n the world editor's own commands, 0x4D020000 + n the
// commands every editor shares, 0x57000000 + t "edit the attribute of type
// t", 0x46000000 + n function code n (run by the engine's function table).
//
// The command table (gWorldCommandTable, kWorldCommandCount rows) is searched
// from the first row to the last; no code occurs twice and there is no end
// row. A row's flags (CMDF_, engine/core/events.h):
//   CMDF_WAIT_RELEASE     after the handler the dispatcher waits until the
//                         pointer buttons are up, and a repeat of the same
//                         code within 250 timing counts is swallowed;
//   CMDF_NO_BUTTON_LIGHT  the command's button is not lit around the handler;
//   CMDF_REPEAT           the repeat request is not cleared before the
//                         handler, so that it can ask to run again.
//
// Commands whose editing work is not in the program yet hold the handler
// WorldCmd_NotAvailable: it says so in an alert box and changes nothing; the
// menus grey them (WorldCommandAvailable).
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/events.h"

// ---- codes ----------------------------------------------------------------------------------
constexpr uint32_t kWorldCommandBase = 0x4D008000;   // + n < 256: the world editor's commands
constexpr uint32_t kCommonCommandBase = 0x4D020000;  // + n < 64: the commands every editor shares
constexpr uint32_t kAttributeCommandBase = kAttributeCodeFamily;  // + attribute type < 64
constexpr uint32_t kWorldCommandSpan = 256;
constexpr uint32_t kCommonCommandSpan = 64;
constexpr uint32_t kAttributeCommandSpan = 64;

enum : uint32_t {
    // selection, naming and deletion
    WORLDCMD_SELECT_BY_NAME = 0x4D008000,
    WORLDCMD_SELECT_AT_POINTER = 0x4D008002,  // a click of the main button in the view
    WORLDCMD_DELETE = 0x4D008040,
    WORLDCMD_RENAME = 0x4D008048,
    WORLDCMD_NEXT_SIBLING = 0x4D0080A8,
    WORLDCMD_PREVIOUS_SIBLING = 0x4D0080A7,
    WORLDCMD_CHILD = 0x4D0080A9,
    WORLDCMD_PARENT = 0x4D0080AA,
    WORLDCMD_PLAY_OPTIONS = 0x4D008068,
    WORLDCMD_PLAY = 0x4D008077,
    WORLDCMD_DECOMPILE_OBJECT_NUMBERS = 0x4D0080AC,
    WORLDCMD_DECOMPILE_OBJECT_NAMES = 0x4D0080AD,
    // creation, duplication and cloning
    WORLDCMD_CREATE = 0x4D008020,
    WORLDCMD_SELECT_AND_DRAG = 0x4D008021,
    WORLDCMD_DUPLICATE = 0x4D008050,
    WORLDCMD_CLONE = 0x4D008051,
    WORLDCMD_DUPLICATE_REPLACEMENT = 0x4D008069,
    WORLDCMD_PLACE_CURRENT = 0x4D008073,
    // the view
    WORLDCMD_SHOW_SELECTED_OBJECTS = 0x4D008028,
    WORLDCMD_PLAN = 0x4D008029,
    WORLDCMD_PERSPECTIVE = 0x4D00802A,
    WORLDCMD_NORTH_ELEVATION = 0x4D00802B,
    WORLDCMD_SOUTH_ELEVATION = 0x4D00802C,
    WORLDCMD_EAST_ELEVATION = 0x4D00802D,
    WORLDCMD_WEST_ELEVATION = 0x4D00802E,
    WORLDCMD_GRID_SETTINGS = 0x4D00802F,
    WORLDCMD_SHOW_GROUP_OBJECTS = 0x4D00804A,
    WORLDCMD_SHOW_OVERLAPPING_OBJECTS = 0x4D00806C,
    WORLDCMD_GRID_SNAP = 0x4D008074,
    WORLDCMD_LOOK_AT_OBJECT = 0x4D00807C,
    WORLDCMD_GRID_ON = 0x4D00807D,
    WORLDCMD_LOAD_BACKDROP = 0x4D008097,
    WORLDCMD_MOVE_BACKDROP = 0x4D00809A,
    WORLDCMD_SHOW_ALL_OBJECTS = 0x4D00809D,
    WORLDCMD_CLEAR_BACKDROP = 0x4D00809F,
    // hierarchy, flags and the environment
    WORLDCMD_GROUP_ENCLOSED = 0x4D00806A,
    WORLDCMD_UNGROUP_CHILDREN = 0x4D00806B,
    WORLDCMD_ADD_ATTACHMENTS = 0x4D00806D,
    WORLDCMD_RESIZE_BOX = 0x4D00806E,
    WORLDCMD_COLOUR_FACETS = 0x4D00806F,
    WORLDCMD_FLIP_FACETS = 0x4D008070,
    WORLDCMD_VIEWPOINTS = 0x4D008071,
    WORLDCMD_FLAGS = 0x4D008072,
    WORLDCMD_ADOPT_NEW_CHILD = 0x4D008075,
    WORLDCMD_HORIZON = 0x4D00807B,
    WORLDCMD_EXCLUDE_CHILDREN = 0x4D0080A5,
    WORLDCMD_EXCLUDE_FROM_PARENT = 0x4D0080BE,
    WORLDCMD_TOP_LEVEL_OBJECT = 0x4D0080BF,
    WORLDCMD_SELECT_NEW_PARENT = 0x4D0080C0,
    WORLDCMD_INCLUDE_IN_ENCLOSING = 0x4D0080C1,
    WORLDCMD_WRAP_CHILDREN = 0x4D0080C2,
    WORLDCMD_DRAG_CHILDREN = 0x4D0080C3,
    WORLDCMD_SINGLE_SHOT_OPTIONS = 0x4D0080C4,
    // the attribute clipboard
    WORLDCMD_COPY_ATTRIBUTES = 0x4D00807E,
    WORLDCMD_PASTE_ATTRIBUTES = 0x4D00807F,
    WORLDCMD_CUT_ATTRIBUTES = 0x4D008080,
    WORLDCMD_ADD_ATTRIBUTES = 0x4D008081,
    WORLDCMD_PASTE_ATTRIBUTES_AGAIN = 0x4D00809E,
    WORLDCMD_VIEW_ATTRIBUTE_CLIPBOARD = 0x4D0080A3,
    WORLDCMD_PASTE_TO_MULTIPLE = 0x4D0080BC,
    // position, size, rotation, lighting and the dialogues of the world
    WORLDCMD_SET_SHAPE_TYPE = 0x4D008083,
    WORLDCMD_POSITION_AND_SIZE = 0x4D008084,
    WORLDCMD_NUDGE_FIRST = 0x4D008085,  // the eighteen keyboard nudges, 0x4D008085 to 0x4D008096
    WORLDCMD_NUDGE_LAST = 0x4D008096,
    WORLDCMD_REDO = 0x4D008098,
    WORLDCMD_OBJECT_LIGHTING = 0x4D008099,
    WORLDCMD_AMBIENT_LIGHT = 0x4D00809B,
    WORLDCMD_ROTATE_OBJECT = 0x4D00809C,
    WORLDCMD_DEBUG_OPTIONS = 0x4D0080A0,
    WORLDCMD_DISTANCE_EDITOR = 0x4D0080A1,
    WORLDCMD_REMAP_COLOURS = 0x4D0080A2,
    WORLDCMD_SYSTEM_COLOURS = 0x4D0080A4,
    WORLDCMD_EDIT_LAYERS = 0x4D0080A6,
    WORLDCMD_HISTORY_MENU = 0x4D0080AE,         // the second button in the view
    WORLDCMD_WORLD_INFORMATION = 0x4D0080AF,
    WORLDCMD_LINK = 0x4D0080B0,
    WORLDCMD_FOG = 0x4D0080B1,
    WORLDCMD_PROPERTIES = 0x4D0080B2,
    WORLDCMD_APPLY_TEXTURE = 0x4D0080B3,
    WORLDCMD_IMPORT_VRML = 0x4D0080B4,
    WORLDCMD_TIDY_WORLD = 0x4D0080B5,
    WORLDCMD_CUT_OBJECT = 0x4D0080B6,
    WORLDCMD_COPY_OBJECT = 0x4D0080B7,
    WORLDCMD_PASTE_OBJECT = 0x4D0080B8,
    WORLDCMD_CLEAR_SELECTION = 0x4D0080B9,
    WORLDCMD_MANIPULATE_TEXTURES = 0x4D0080BA,
    WORLDCMD_OBJECT_DRAGGING = 0x4D0080BB,
    WORLDCMD_TEXTURE_COORDINATES = 0x4D0080BD,
    WORLDCMD_DEFINE_PROPERTIES = 0x4D0080C5,
    WORLDCMD_EXPORT_VRML = 0x4D0080C6,
    WORLDCMD_IMPORT_DXF = 0x4D0080C7,  // the drawing import (world_dxf_import.h)
};

enum : uint32_t {
    COMMONCMD_LOAD_WORLD_CHUNK = 0x4D020000,
    COMMONCMD_SAVE = 0x4D020001,  // the viewing modes' Save
    COMMONCMD_SAVE_WORLD_CHUNK_AS = 0x4D020002,
    COMMONCMD_NEW_WORLD_CHUNK = 0x4D020003,
    COMMONCMD_LOAD_CLIP_ART = 0x4D020004,
    COMMONCMD_SAVE_CLIP_ART = 0x4D020005,
    COMMONCMD_PRINT_SETUP = 0x4D020006,
    COMMONCMD_PRINT = 0x4D020007,
    COMMONCMD_FILE_OPERATIONS = 0x4D020008,  // function code 298
    COMMONCMD_SET_PASSWORD = 0x4D020009,
    COMMONCMD_EXIT = 0x4D02000A,
    COMMONCMD_OPEN = 0x4D02000B,
    COMMONCMD_SAVE_WORLD = 0x4D02000C,
    COMMONCMD_SAVE_AS = 0x4D02000D,
    COMMONCMD_NEW = 0x4D02000E,
    COMMONCMD_OPEN_PALETTE = 0x4D02000F,
    COMMONCMD_OPEN_MESSAGES = 0x4D020010,
    COMMONCMD_OPEN_APPLICATION = 0x4D020011,
    COMMONCMD_SAVE_PALETTE_AS = 0x4D020012,
    COMMONCMD_SAVE_MESSAGES_AS = 0x4D020013,
    COMMONCMD_SAVE_FONT = 0x4D020014,
    COMMONCMD_SAVE_PREFERENCES_AS = 0x4D020015,
    COMMONCMD_CLEAR_PALETTE = 0x4D020016,
    COMMONCMD_CLEAR_MESSAGES = 0x4D020017,
    COMMONCMD_CLEAR_APPLICATIONS = 0x4D020018,
    COMMONCMD_UNDO = 0x4D020019,
    COMMONCMD_DISCARD_CHANGES = 0x4D02001A,  // the other editors'; no row of the world editor
    COMMONCMD_EDIT_WORLD_SCRIPT = 0x4D02001B,
    COMMONCMD_EDIT_PALETTE_SCRIPT = 0x4D02001C,
    COMMONCMD_EDIT_MESSAGES_SCRIPT = 0x4D02001D,
    COMMONCMD_EDIT_CONFIGURATION_SCRIPT = 0x4D02001E,
    COMMONCMD_EDIT_PREFERENCES_SCRIPT = 0x4D02001F,
    COMMONCMD_DEVICE_SETUP = 0x4D020022,
    COMMONCMD_PROPORTIONAL_SETUP = 0x4D020023,
    COMMONCMD_FUNCTION_108 = 0x4D020024,  // function code 108, a slot that does nothing
    COMMONCMD_BEHOLDER = 0x4D020025,
    COMMONCMD_WORLD_EDITOR = 0x4D020026,
    COMMONCMD_SHAPE_EDITOR = 0x4D020027,
    COMMONCMD_IMAGE_EDITOR = 0x4D020029,
    COMMONCMD_SOUND_EDITOR = 0x4D02002A,
    COMMONCMD_ABOUT = 0x4D02002D,
    COMMONCMD_RESET_PROPORTIONAL = 0x4D02002E,
    COMMONCMD_PALETTE = 0x4D02002F,
    COMMONCMD_BROWSER_VIEW = 0x4D020030,
};

// Attribute commands: edit the current object's record of one type.
enum : uint32_t {
    ATTRCMD_ANIMATIONS = kAttributeCommandBase + 7,
    ATTRCMD_ANIMATED_COLOURS = kAttributeCommandBase + 10,
    ATTRCMD_ATTACHMENTS = kAttributeCommandBase + 11,
    ATTRCMD_SHOOT = kAttributeCommandBase + 12,
    ATTRCMD_BENDING = kAttributeCommandBase + 16,
    ATTRCMD_COLLISION_CUBOIDS = kAttributeCommandBase + 20,
    ATTRCMD_FACET_TEXTURES = kAttributeCommandBase + 26,
    ATTRCMD_TEXTURES_USED = kAttributeCommandBase + 28,
    ATTRCMD_SOUNDS_USED = kAttributeCommandBase + 29,
    ATTRCMD_AUTOSOUNDS = kAttributeCommandBase + 34,
};

// Function codes the editor runs itself.
enum : uint32_t {
    FUNCCODE_CLOSE_ERROR_WINDOW = kFunctionCodeFamily + 344,  // the script-error window's Close
    FUNCCODE_ERROR_WINDOW_346 = kFunctionCodeFamily + 346,    // the script-error window's second way out
};

// ---- the table -----------------------------------------------------------------------------
constexpr int32_t kWorldCommandCount = 158;
extern const std::array<T_COMMANDENTRY, kWorldCommandCount> gWorldCommandTable;
// The command's name as the menus show it (without the mnemonics), for the
// table's rows; null for a code no row holds.
const char* WorldCommandName(uint32_t code);
// The row of a code, or null.
const T_COMMANDENTRY* FindWorldCommand(uint32_t code);

// Whether the command does something now: a row whose handler is in the
// program, a function code, or a code for the editing-functions library when
// one filled its callback cell. Attribute commands wait for the attribute
// editor; Look At Object waits for Select By Name, which chooses its object.
// The menus grey what is not available.
bool WorldCommandAvailable(uint32_t code);
// Says in an alert that the named work is not available in this version.
void ShowNotAvailable(const char* name);

// ---- dispatching ----------------------------------------------------------------------------
// Runs one command (see the file's head); the drain's handler too. Drops the
// command when a pending engine message is acknowledged, and drops -1.
// Returns 0 (the drain's result word is gEventLoopResult).
int32_t DispatchWorldCommand(uint32_t code);

// Lights (on) or unlights the command's button in the world menu area's
// light bitmaps and has the tool box redraw; only while the tick stays in the
// editor. Codes outside the three bitmaps change nothing.
void LightCommandButton(uint32_t code, bool on);

// The command-history menu of the view's second button.
void WorldCmd_HistoryMenu();
// Open...: leaves the mode, opens a world file (function code 320) and
// enters the mode again; unless the open was cancelled, nothing is selected,
// no display filter is in force and every layer is shown. When the mode
// cannot be entered again the tick leaves for the Beholder.
void WorldCmd_Open();
// Every command whose work is not in the program yet: the alert that says so.
void WorldCmd_NotAvailable();

// The exit-code commands: each stores its mode code in gWorldEditorExitCode.
void SetExitToBeholder();
void SetExitToShapeEditor();
void SetExitToImageEditor();
void SetExitToSoundEditor();
void SetExitToBrowserView();
void SetExitToClose();

// ---- dispatcher state ----------------------------------------------------------------------------
extern uint32_t gLastCommandCode;      // the code being dispatched
extern uint32_t gPreviousCommandCode;  // the one before it
extern int32_t gCommandNesting;        // depth of nested dispatches (0 between commands)
extern uint8_t gCommandRepeat;         // the running command asks to run again
extern uint32_t gDebounceCommand;      // the code whose handler ran last
extern int32_t gDebounceUntil;         // the timing count until which a repeat of it is swallowed
constexpr int32_t kDebounceCounts = 250;
extern T_COMMANDHISTORY gWorldCommandHistory;
// Which state of the Ctrl bit lets the second view button open the history
// menu: with 1 (the default) the menu opens while Ctrl is up.
extern uint8_t gHistoryMenuSetting;
// The record of the current object as the dispatcher refreshed it before the
// command (unchanged while there is no current object).
extern uint8_t* gCommandObjectRecord;
