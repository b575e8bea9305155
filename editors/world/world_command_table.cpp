// The world editor's command table: every row with the handler it runs. This
// is the one module of the editor that includes every handler's module.
#include "editors/world/world_commands.h"

#include "editors/world/world_attr_clipboard.h"
#include "editors/world/world_attributes.h"
#include "editors/world/world_clip_art.h"
#include "editors/world/world_colour_dialogues.h"
#include "editors/world/world_create.h"
#include "editors/world/world_distance_editor.h"
#include "editors/world/world_drag_handles.h"
#include "editors/world/world_dxf_import.h"
#include "editors/world/world_facet_direction.h"
#include "editors/world/world_file_commands.h"
#include "editors/world/world_hierarchy.h"
#include "editors/world/world_horizon.h"
#include "editors/world/world_info.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_lighting.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_nudges.h"
#include "editors/world/world_object_paste.h"
#include "editors/world/world_palette_dialogue.h"
#include "editors/world/world_place_tools.h"
#include "editors/world/world_properties.h"
#include "editors/world/world_remap.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_texture_commands.h"
#include "editors/world/world_view.h"
#include "editors/world/world_viewpoints.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"

namespace {

// Single Shot Options: the preference of when an object's program runs one
// frame while the world is edited.
void SingleShotOptionsCommand() { RunDialogue("EDIT_SINGLESHOT"); }

// Each row holds a code, a handler without arguments, flags and a label. Handlers that serve
// several rows, such as ListAttributeCommand, are not handed the code; the dispatcher leaves it in
// gLastCommandCode. RunRow clears gCommandRepeat for rows without CMDF_REPEAT, so a leftover
// repeat cannot run them again. A new row needs kWorldCommandCount raised: one too many does not
// compile, one too few leaves an empty row. Nudge codes run in sixes (nudge, expand, shrink), each
// forward, back, left, right, up, down: Expand Left is 6 + 2 = 8, Shrink Right 12 + 3 = 15.
constexpr T_COMMANDROW kRows[kWorldCommandCount] = {
    {WORLDCMD_ADD_ATTRIBUTES, AddAttributesToClipboard, 0, "Add..."},
    {WORLDCMD_ADOPT_NEW_CHILD, AdoptChild, 0, "Adopt new child"},
    {WORLDCMD_ADD_ATTACHMENTS, AddAttachmentAtPointer, CMDF_WAIT_RELEASE, "Add Attachments..."},
    {WORLDCMD_UNGROUP_CHILDREN, UngroupChildren, CMDF_WAIT_RELEASE, "Ungroup all children"},
    {COMMONCMD_NEW_WORLD_CHUNK, ResetToDefaultWorld, CMDF_WAIT_RELEASE, "New world chunk"},
    {WORLDCMD_COPY_ATTRIBUTES, CopyAttributes, 0, "Copy..."},
    {WORLDCMD_CREATE, WorldCmd_Create, CMDF_WAIT_RELEASE|CMDF_REPEAT, "Create..."},
    {WORLDCMD_CUT_ATTRIBUTES, CutAttributes, CMDF_WAIT_RELEASE, "Cut..."},
    {WORLDCMD_DELETE, WorldCmd_Delete, CMDF_WAIT_RELEASE, "Delete"},
    {WORLDCMD_SHOW_ALL_OBJECTS, WorldCmd_ShowAllObjects, 0, "Show All Objects"},
    {WORLDCMD_DUPLICATE, WorldCmd_Duplicate, CMDF_REPEAT, "Duplicate"},
    {WORLDCMD_DUPLICATE_REPLACEMENT, WorldCmd_DuplicateReplacement, CMDF_WAIT_RELEASE, "Duplicate Replacement"},
    {WORLDCMD_CLONE, WorldCmd_Clone, 0, "Clone"},
    {WORLDCMD_EAST_ELEVATION, WorldCmd_EastElevation, 0, "East Elevation"},
    {WORLDCMD_SHOW_SELECTED_OBJECTS, WorldCmd_ShowSelectedObjects, CMDF_WAIT_RELEASE, "Show Selected Objects"},
    {COMMONCMD_SAVE_CLIP_ART, WorldCmd_SaveClipArt, 0, "Save VCA..."},
    {WORLDCMD_COLOUR_FACETS, WorldCmd_ColourFacets, 0, "Color Facets..."},
    {WORLDCMD_FLIP_FACETS, WorldCmd_FlipFacets, 0, "Flip Facets..."},
    {WORLDCMD_LOOK_AT_OBJECT, WorldCmd_LookAtObject, 0, "Look At Object..."},
    {WORLDCMD_PLAY_OPTIONS, WorldCmd_PlayOptions, 0, "Play Options..."},
    {WORLDCMD_DECOMPILE_OBJECT_NUMBERS, WorldCmd_DecompileNumbers, 0, "Decompile Object Numbers"},
    {WORLDCMD_DECOMPILE_OBJECT_NAMES, WorldCmd_DecompileNames, 0, "Decompile Object Names"},
    {WORLDCMD_PLAY, WorldCmd_Play, CMDF_WAIT_RELEASE, "Play"},
    {WORLDCMD_GROUP_ENCLOSED, GroupEnclosedObjects, 0, "Group all enclosed objects"},
    {WORLDCMD_GRID_SETTINGS, WorldCmd_GridSettings, 0, "Grid Settings..."},
    {WORLDCMD_GRID_ON, WorldCmd_GridOn, CMDF_WAIT_RELEASE, "Grid On"},
    {WORLDCMD_GRID_SNAP, WorldCmd_GridSnap, CMDF_WAIT_RELEASE, "Grid Snap"},
    {WORLDCMD_HORIZON, WorldCmd_Horizon, 0, "Horizon..."},
    {COMMONCMD_LOAD_CLIP_ART, WorldCmd_LoadClipArt, 0, "Load VCA..."},
    {COMMONCMD_LOAD_WORLD_CHUNK, WorldCmd_LoadWorldChunk, 0, "Load world chunk"},
    {WORLDCMD_LOAD_BACKDROP, WorldCmd_LoadBackdrop, 0, "Load Backdrop..."},
    {WORLDCMD_MOVE_BACKDROP, WorldCmd_MoveBackdrop, 0, "Move Backdrop"},
    {WORLDCMD_CLEAR_BACKDROP, WorldCmd_ClearBackdrop, 0, "Clear Backdrop"},
    {WORLDCMD_AMBIENT_LIGHT, WorldCmd_AmbientLight, 0, "Ambient Light..."},
    {WORLDCMD_FOG, WorldCmd_Fog, 0, "Fog..."},
    {WORLDCMD_POSITION_AND_SIZE, WorldCmd_PositionAndSize, 0, "Position and Size..."},
    {WORLDCMD_ROTATE_OBJECT, WorldCmd_RotateObject, 0, "Rotate Object"},
    {WORLDCMD_SHOW_GROUP_OBJECTS, WorldCmd_ShowGroupObjects, CMDF_WAIT_RELEASE, "Show Group Objects"},
    {WORLDCMD_NORTH_ELEVATION, WorldCmd_NorthElevation, 0, "North Elevation"},
    {WORLDCMD_SELECT_BY_NAME, WorldCmd_Select, CMDF_WAIT_RELEASE, "By Name..."},
    {WORLDCMD_FLAGS, WorldCmd_Flags, 0, "Flags..."},
    {WORLDCMD_SHOW_OVERLAPPING_OBJECTS, WorldCmd_ShowOverlappingObjects, 0, "Show Overlapping Objects"},
    {COMMONCMD_PALETTE, WorldCmd_Palette, 0, "Palette..."},
    {WORLDCMD_PASTE_ATTRIBUTES, PasteAttributes, CMDF_WAIT_RELEASE, "Paste..."},
    {WORLDCMD_VIEW_ATTRIBUTE_CLIPBOARD, ViewAttributeClipboard, 0, "View Clipboard..."},
    {WORLDCMD_PERSPECTIVE, WorldCmd_Perspective, 0, "Perspective"},
    {WORLDCMD_SELECT_AND_DRAG, WorldCmd_SelectAndDrag, CMDF_REPEAT, "Select and Drag"},
    {WORLDCMD_PLACE_CURRENT, WorldCmd_PlaceCurrent, CMDF_REPEAT, "Place Current"},
    {WORLDCMD_PLAN, WorldCmd_Plan, 0, "Plan"},
    {WORLDCMD_RENAME, WorldCmd_Rename, 0, "Rename"},
    {WORLDCMD_RESIZE_BOX, ResizeBoxCommand, 0, "Resize box"},
    {COMMONCMD_SAVE_WORLD_CHUNK_AS, WorldCmd_SaveWorldChunk, 0, "Save world chunk as"},
    {WORLDCMD_SELECT_AT_POINTER, WorldCmd_SelectAtPointer, 0, "Select at pointer"},
    {WORLDCMD_HISTORY_MENU, WorldCmd_HistoryMenu, 0, "Command history"},
    {WORLDCMD_SET_SHAPE_TYPE, WorldCmd_SetShapeType, 0, "Set Shape Type..."},
    {WORLDCMD_SOUTH_ELEVATION, WorldCmd_SouthElevation, 0, "South Elevation"},
    {COMMONCMD_UNDO, WorldCmd_Undo, CMDF_WAIT_RELEASE, "Undo"},
    {WORLDCMD_REDO, WorldCmd_Redo, CMDF_WAIT_RELEASE, "Redo"},
    {WORLDCMD_VIEWPOINTS, WorldCmd_Viewpoints, 0, "Viewpoints..."},
    {WORLDCMD_WEST_ELEVATION, WorldCmd_WestElevation, 0, "West Elevation"},
    {WORLDCMD_NUDGE_FIRST, WorldCmd_NudgeForward, 0, "Nudge Forward"},
    {WORLDCMD_NUDGE_FIRST + 1, WorldCmd_NudgeBack, 0, "Nudge Back"},
    {WORLDCMD_NUDGE_FIRST + 2, WorldCmd_NudgeLeft, 0, "Nudge Left"},
    {WORLDCMD_NUDGE_FIRST + 3, WorldCmd_NudgeRight, 0, "Nudge Right"},
    {WORLDCMD_NUDGE_FIRST + 4, WorldCmd_NudgeUp, 0, "Nudge Up"},
    {WORLDCMD_NUDGE_FIRST + 5, WorldCmd_NudgeDown, 0, "Nudge Down"},
    {WORLDCMD_NUDGE_FIRST + 6, WorldCmd_ExpandForward, 0, "Expand Forward"},
    {WORLDCMD_NUDGE_FIRST + 7, WorldCmd_ExpandBack, 0, "Expand Back"},
    {WORLDCMD_NUDGE_FIRST + 8, WorldCmd_ExpandLeft, 0, "Expand Left"},
    {WORLDCMD_NUDGE_FIRST + 9, WorldCmd_ExpandRight, 0, "Expand Right"},
    {WORLDCMD_NUDGE_FIRST + 10, WorldCmd_ExpandUp, 0, "Expand Up"},
    {WORLDCMD_NUDGE_FIRST + 11, WorldCmd_ExpandDown, 0, "Expand Down"},
    {WORLDCMD_NUDGE_FIRST + 13, WorldCmd_ShrinkBack, 0, "Shrink Back"},
    {WORLDCMD_NUDGE_FIRST + 12, WorldCmd_ShrinkForward, 0, "Shrink Forward"},
    {WORLDCMD_NUDGE_FIRST + 15, WorldCmd_ShrinkRight, 0, "Shrink Right"},
    {WORLDCMD_NUDGE_FIRST + 14, WorldCmd_ShrinkLeft, 0, "Shrink Left"},
    {WORLDCMD_NUDGE_LAST, WorldCmd_ShrinkDown, 0, "Shrink Down"},
    {WORLDCMD_NUDGE_FIRST + 16, WorldCmd_ShrinkUp, 0, "Shrink Up"},
    {WORLDCMD_NEXT_SIBLING, WorldCmd_NextSibling, CMDF_WAIT_RELEASE, "Next Sibling"},
    {WORLDCMD_PREVIOUS_SIBLING, WorldCmd_PreviousSibling, CMDF_WAIT_RELEASE, "Previous Sibling"},
    {WORLDCMD_CHILD, WorldCmd_Child, CMDF_WAIT_RELEASE, "Child"},
    {WORLDCMD_PARENT, WorldCmd_Parent, CMDF_WAIT_RELEASE, "Parent"},
    {ATTRCMD_ANIMATIONS, ListAttributeCommand, 0, "Animations..."},
    {ATTRCMD_ATTACHMENTS, ListAttributeCommand, 0, "Edit Attachments..."},
    {ATTRCMD_SHOOT, ListAttributeCommand, 0, "Shooting Points..."},
    {ATTRCMD_BENDING, ListAttributeCommand, 0, "Bending..."},
    {ATTRCMD_COLLISION_CUBOIDS, ListAttributeCommand, 0, "Collision Cuboids..."},
    {ATTRCMD_FACET_TEXTURES, ListAttributeCommand, 0, "Facet Textures..."},
    {ATTRCMD_ANIMATED_COLOURS, ListAttributeCommand, 0, "Animated Colors..."},
    {ATTRCMD_TEXTURES_USED, ListAttributeCommand, 0, "Textures Used..."},
    {ATTRCMD_SOUNDS_USED, ListAttributeCommand, 0, "Sounds Used..."},
    {ATTRCMD_AUTOSOUNDS, ListAttributeCommand, 0, "Autosounds..."},
    {WORLDCMD_OBJECT_LIGHTING, WorldCmd_ObjectLighting, 0, "Object Lighting..."},
    {WORLDCMD_PASTE_ATTRIBUTES_AGAIN, PasteAgain, CMDF_WAIT_RELEASE, "Paste Again..."},
    {WORLDCMD_DEBUG_OPTIONS, WorldCmd_DebugOptions, 0, "Debug Options..."},
    {WORLDCMD_DISTANCE_EDITOR, WorldCmd_DistanceEditor, 0, "Distance Editor..."},
    {WORLDCMD_REMAP_COLOURS, WorldCmd_RemapColours, 0, "Remap Colors..."},
    {WORLDCMD_SYSTEM_COLOURS, WorldCmd_SystemColours, 0, "System Colors..."},
    {WORLDCMD_EXCLUDE_CHILDREN, ExcludeChosenChildren, 0, "Exclude specific children"},
    {WORLDCMD_EDIT_LAYERS, LayersCommand, 0, "Edit Layers..."},
    {WORLDCMD_WORLD_INFORMATION, WorldCmd_WorldInformation, 0, "World Information"},
    {COMMONCMD_SHAPE_EDITOR, ExitToMode<gWorldEditorExitCode, MODE_SHAPE_EDITOR>, 0, "Shape Editor"},
    {COMMONCMD_BEHOLDER, ExitToMode<gWorldEditorExitCode, MODE_BEHOLDER>, 0, "Beholder"},
    {COMMONCMD_IMAGE_EDITOR, ExitToMode<gWorldEditorExitCode, MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {COMMONCMD_SOUND_EDITOR, ExitToMode<gWorldEditorExitCode, MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {COMMONCMD_EXIT, ExitToMode<gWorldEditorExitCode, MODE_QUIT>, 0, "Exit"},
    {COMMONCMD_BROWSER_VIEW, ExitToMode<gWorldEditorExitCode, MODE_BROWSER>, 0, "Browser View"},
    {COMMONCMD_OPEN, WorldCmd_Open, 0, "Open..."},
    {COMMONCMD_SAVE_WORLD, WorldCmd_Save, 0, "Save..."},
    {COMMONCMD_SAVE_AS, WorldCmd_SaveAs, 0, "Save As..."},
    {COMMONCMD_NEW, WorldCmd_New, 0, "New"},
    {COMMONCMD_PRINT_SETUP, WorldCmd_FunctionCode, 0, "Print Setup..."},
    {COMMONCMD_PRINT, WorldCmd_FunctionCode, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, WorldCmd_FunctionCode, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, WorldCmd_FunctionCode, 0, "Set Password..."},
    {COMMONCMD_OPEN_PALETTE, WorldCmd_FunctionCode, 0, "Open palette file"},
    {COMMONCMD_OPEN_MESSAGES, WorldCmd_FunctionCode, 0, "Open messages file"},
    {COMMONCMD_OPEN_APPLICATION, WorldCmd_FunctionCode, 0, "Open application file"},
    {COMMONCMD_SAVE_PALETTE_AS, WorldCmd_FunctionCode, 0, "Save palette file as"},
    {COMMONCMD_SAVE_MESSAGES_AS, WorldCmd_FunctionCode, 0, "Save messages file as"},
    {COMMONCMD_SAVE_FONT, WorldCmd_FunctionCode, 0, "Save font file"},
    {COMMONCMD_SAVE_PREFERENCES_AS, WorldCmd_FunctionCode, 0, "Save preferences file as"},
    {COMMONCMD_CLEAR_PALETTE, WorldCmd_FunctionCode, 0, "Clear palette file"},
    {COMMONCMD_CLEAR_MESSAGES, WorldCmd_FunctionCode, 0, "Clear messages file"},
    {COMMONCMD_CLEAR_APPLICATIONS, WorldCmd_FunctionCode, 0, "Clear applications"},
    {COMMONCMD_EDIT_WORLD_SCRIPT, WorldCmd_EditWorldScript, 0, "Edit world as script"},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, WorldCmd_FunctionCode, 0, "Edit palette as script"},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, WorldCmd_FunctionCode, 0, "Edit messages as script"},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, WorldCmd_EditConfigScript, 0, "Edit configuration as script"},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, WorldCmd_FunctionCode, 0, "Edit preferences as script"},
    {COMMONCMD_DEVICE_SETUP, WorldCmd_FunctionCode, 0, "Setup..."},
    {COMMONCMD_PROPORTIONAL_SETUP, WorldCmd_FunctionCode, 0, "Proportional Control Setup"},
    {COMMONCMD_RESET_PROPORTIONAL, WorldCmd_FunctionCode, 0, "Reset Proportional Devices"},
    {COMMONCMD_FUNCTION_108, WorldCmd_FunctionCode, 0, "Function 108"},
    {COMMONCMD_ABOUT, WorldCmd_FunctionCode, 0, "About"},
    {WORLDCMD_LINK, WorldCmd_Link, 0, "Link..."},
    {WORLDCMD_PROPERTIES, WorldCmd_Properties, 0, "Properties..."},
    {WORLDCMD_DEFINE_PROPERTIES, WorldCmd_DefineProperties, 0, "Define Properties..."},
    {WORLDCMD_APPLY_TEXTURE, WorldCmd_ApplyTexture, 0, "Apply texture"},
    {WORLDCMD_IMPORT_VRML, WorldCmd_ImportVrml, 0, "Import VRML..."},
    {WORLDCMD_EXPORT_VRML, WorldCmd_ExportVrml, 0, "Export VRML..."},
    {WORLDCMD_IMPORT_DXF, WorldCmd_ImportDxf, 0, "Import DXF..."},
    {WORLDCMD_TIDY_WORLD, WorldCmd_TidyWorld, 0, "Tidy World"},
    {WORLDCMD_CUT_OBJECT, WorldCmd_CutObject, 0, "Cut Object"},
    {WORLDCMD_COPY_OBJECT, WorldCmd_CopyObject, 0, "Copy Object"},
    {WORLDCMD_PASTE_OBJECT, WorldCmd_PasteObject, 0, "Paste Object"},
    {WORLDCMD_CLEAR_SELECTION, WorldCmd_ClearSelection, 0, "Clear Selection"},
    {WORLDCMD_MANIPULATE_TEXTURES, ToggleTextureManipulation, 0, "Manipulate Textures..."},
    {WORLDCMD_OBJECT_DRAGGING, ToggleObjectDragging, 0, "Object Dragging"},
    {WORLDCMD_PASTE_TO_MULTIPLE, PasteToMultipleObjects, 0, "Paste to Multiple Objects..."},
    {WORLDCMD_TEXTURE_COORDINATES, WorldCmd_TextureCoordinates, 0, "Texture Coordinates..."},
    {WORLDCMD_EXCLUDE_FROM_PARENT, ExcludeFromParent, 0, "Exclude from parent"},
    {WORLDCMD_TOP_LEVEL_OBJECT, MakeTopLevel, 0, "Top level object"},
    {WORLDCMD_SELECT_NEW_PARENT, SelectNewParent, 0, "Select new parent"},
    {WORLDCMD_INCLUDE_IN_ENCLOSING, IncludeInEnclosingObject, 0, "Include in enclosing object"},
    {WORLDCMD_WRAP_CHILDREN, WrapAroundChildren, 0, "Wrap around all children"},
    {WORLDCMD_DRAG_CHILDREN, ToggleDragChildren, 0, "Drag Children"},
    {WORLDCMD_SINGLE_SHOT_OPTIONS, SingleShotOptionsCommand, 0, "Single Shot Options..."},
};

}  // namespace

// The dispatcher works from this table, not from the rows: FindWorldCommand searches it by code,
// and RunRow reads the flags of the entry it finds. kRows is constexpr and so complete before any
// start-up code runs, which lets the table be built from it whatever the order of the modules.
// Taking a row out does not switch its command off. The search then finds nothing, and
// DispatchUnlisted sends the code to the attribute editor if it is of the attribute family,
// otherwise to CallCommandFallback, without the debounce and the kept selection that listed
// commands get.
const std::array<T_COMMANDENTRY, kWorldCommandCount> gWorldCommandTable = CommandEntries(kRows);

// Reads the label from the rows rather than from gWorldCommandTable, so the wording in kRows is
// what WorldCmd_NotAvailable shows to the user, and a changed label changes that message too. The
// search goes by code, so the order of the rows need not follow the order of the codes; the shrink
// commands, for instance, stand with offset 13 before 12. Attribute commands that run through
// DispatchUnlisted have no row and therefore no label to be found here.
const char* WorldCommandName(uint32_t code) { return CommandRowName(kRows, code); }

// Goes from the narrowest test to the widest: single codes first, then the whole attribute family,
// then the table. The order matters, since Link, Export VRML, Redo and the listed attribute
// commands all have rows too, and the table would otherwise answer for them. Link asks again with
// ATTRCMD_LINK, one level deep. For the attribute family the low 16 bits are the attribute type,
// so a code ending in 0x0017 asks about type 23, LIT_COLOURS. DispatchWorldCommand does not call
// this function itself, so a false answer alone does not keep a code from being run.
bool WorldCommandAvailable(uint32_t code) {
    // Link edits the link attribute; Export VRML is the editing-functions library's work.
    if (code == WORLDCMD_LINK) return WorldCommandAvailable(ATTRCMD_LINK);
    // Answered before the table is asked because the row cannot tell: it is there with its handler
    // whether or not the export is served at the moment. ExportVrmlServed is asked on each call
    // and nothing is kept here, so the answer can change while the editor runs. Import VRML has no
    // such test and is judged by its row like an ordinary command.
    if (code == WORLDCMD_EXPORT_VRML) return ExportVrmlServed();
    // Redo has something to do only after an undo.
    if (code == WORLDCMD_REDO) return RedoStepHeld() && CommandAvailable(gWorldCommandTable, code, WorldCmd_NotAvailable);
    // The attribute editors: the types whose dialogue the program has.
    if ((code & kCodeFamilyMask) == kAttributeCodeFamily) return AttributeEditingAvailable(int32_t(code & 0xFFFF));
    // Reached by the codes that none of the tests above claimed, including codes outside the
    // attribute family that have no row, although the dispatcher would still offer those to
    // CallCommandFallback. The Redo test makes the same call with the same table and the same
    // WorldCmd_NotAvailable argument, so a change to one belongs in the other as well; Redo
    // differs only in needing a held step first, and without one the table is not asked at all.
    return CommandAvailable(gWorldCommandTable, code, WorldCmd_NotAvailable);
}

// Takes no argument, so that it has the form of a row's handler, and finds its command in
// gLastCommandCode. DispatchWorldCommand stores the code there before it looks for the row, so the
// message names the command being run. A call from outside a dispatch would name whichever command
// was dispatched last. A nested dispatch, such as a repeat from the history, overwrites the code
// as well, so a handler that has started another command must not count on finding its own code
// there afterwards.
void WorldCmd_NotAvailable() { ShowNotAvailable(kWorldEditorName, WorldCommandName(gLastCommandCode)); }

// The way from the dispatcher to the attribute editor for attribute codes without a row, so that
// the dispatcher need not include the editor's module. DispatchUnlisted has by then cleared
// gCommandRepeat, put the code into the history if no other command was running, and lit the
// button, which it turns off again when this returns. The dispatch ends after that, so such a
// command runs once even while its key is held. The code is not passed on; it stands in
// gLastCommandCode during the call.
void RunUnlistedAttributeCommand() { AttributeCommand(); }
