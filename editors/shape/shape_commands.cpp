/*
 * Maps the shape editor's command codes to handlers and names, and decides which commands can run
 * at the moment. kRows is the one list to edit: kTable is made from it at compile time and serves
 * the lookups and the availability test, while names are read from kRows itself.
 * ShapeCommandAvailable adds tests on the point selection and the script editor before it turns to
 * the table. The handlers defined here wrap shared dialogues: those that work on facet colours,
 * facet directions or the palette first install ShapeEditorColourRefresh in the global hook
 * gShapeEditorRefresh, and all of the dialogue wrappers redraw the editor afterwards.
 */
#include "editors/shape/shape_commands.h"

#include <array>

#include "editors/common/editor_frame.h"
#include "editors/shape/facet_editor.h"
#include "editors/shape/shape_animation.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_colour_tools.h"
#include "editors/shape/shape_drag.h"
#include "editors/shape/shape_extrude.h"
#include "editors/shape/shape_normals.h"
#include "editors/shape/shape_transforms.h"
#include "editors/shape/shape_facet_commands.h"
#include "editors/shape/shape_file_commands.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_program.h"
#include "editors/shape/shape_settings.h"
#include "editors/shape/shape_verifier.h"
#include "editors/shape/shape_slot_commands.h"
#include "editors/shape/shape_views.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "editors/common/editor_system_colours.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

// A row holds the code, the handler, the flags and the name. Handlers take no argument, so one
// that serves several codes, as TransformShape does for the reflections and rotations, cannot
// learn from its call which command was chosen; gCurrentShapeCommand, read in
// ShapeCmd_NotAvailable, carries the code. A new command needs its row here and kShapeCommandCount
// raised with it: a row too many does not compile, but a row too few does, and leaves an empty row
// with code 0 and null pointers at the end.
constexpr T_COMMANDROW kRows[kShapeCommandCount] = {
    {COMMONCMD_LOAD_WORLD_CHUNK, OpenShapeFileCmd, 0, "Open shape file"},
    {COMMONCMD_SAVE_WORLD_CHUNK_AS, SaveShapeFileCmd, 0, "Save shape file"},
    {COMMONCMD_NEW_WORLD_CHUNK, NewShapeFileCmd, CMDF_WAIT_RELEASE, "New shape file"},
    {COMMONCMD_LOAD_CLIP_ART, LoadShapeSelection, 0, "Load Selection"},
    {COMMONCMD_SAVE_CLIP_ART, SaveShapeSelection, 0, "Save Selection"},
    {COMMONCMD_UNDO, UndoShapeStep, CMDF_WAIT_RELEASE, "Undo"},
    {COMMONCMD_DISCARD_CHANGES, DiscardShapeChanges, 0, "Discard Changes"},
    {COMMONCMD_SYSTEM_COLOURS, ShapeCmd_SystemColours, 0, "System Colors..."},
    {COMMONCMD_BEHOLDER, ExitToMode<gShapeEditorExitCode, MODE_BEHOLDER>, 0, "switch to the Beholder mode"},
    {COMMONCMD_WORLD_EDITOR, ExitToMode<gShapeEditorExitCode, MODE_WORLD_EDITOR>, 0, "World Editor"},
    {COMMONCMD_IMAGE_EDITOR, ExitToMode<gShapeEditorExitCode, MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {COMMONCMD_SOUND_EDITOR, ExitToMode<gShapeEditorExitCode, MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {COMMONCMD_BROWSER_VIEW, ExitToMode<gShapeEditorExitCode, MODE_BROWSER>, 0, "Lumiset"},
    {COMMONCMD_OPEN, ShapeCmd_OpenWorld, 0, "Open"},
    {COMMONCMD_SAVE_WORLD, ShapeCmd_SaveWorld, 0, "Save"},
    {COMMONCMD_SAVE_AS, ShapeCmd_SaveWorldAs, 0, "Save As..."},
    {COMMONCMD_NEW, ShapeCmd_NewWorld, 0, "New"},
    {COMMONCMD_PRINT_SETUP, FunctionCommand<FUNC_PRINT_SETUP>, 0, "Print Setup..."},
    {COMMONCMD_PRINT, FunctionCommand<FUNC_PRINT>, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, FunctionCommand<FUNC_FILE_OPERATIONS>, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, FunctionCommand<FUNC_SET_PASSWORD>, 0, "Set Password..."},
    {COMMONCMD_OPEN_PALETTE, FunctionCommand<FUNC_OPEN_PALETTE>, 0, "open a palette file"},
    {COMMONCMD_OPEN_MESSAGES, FunctionCommand<FUNC_OPEN_MESSAGES>, 0, "open a messages file"},
    {COMMONCMD_OPEN_APPLICATION, FunctionCommand<FUNC_OPEN_APPLICATION>, 0, "open an application library"},
    {COMMONCMD_SAVE_PALETTE_AS, FunctionCommand<FUNC_SAVE_PALETTE_AS>, 0, "save the palette file as"},
    {COMMONCMD_SAVE_MESSAGES_AS, FunctionCommand<FUNC_SAVE_MESSAGES_AS>, 0, "save the messages file as"},
    {COMMONCMD_SAVE_FONT, FunctionCommand<FUNC_SAVE_FONT>, 0, "Save Font"},
    {COMMONCMD_SAVE_PREFERENCES_AS, FunctionCommand<FUNC_SAVE_PREFERENCES_AS>, 0, "save the preferences file as"},
    {COMMONCMD_CLEAR_PALETTE, FunctionCommand<FUNC_CLEAR_PALETTE>, 0, "clear the palette file"},
    {COMMONCMD_CLEAR_MESSAGES, FunctionCommand<FUNC_CLEAR_MESSAGES>, 0, "clear the messages file"},
    {COMMONCMD_CLEAR_APPLICATIONS, FunctionCommand<FUNC_CLEAR_APPLICATIONS>, 0, "clear the applications of the world file"},
    {COMMONCMD_EDIT_WORLD_SCRIPT, ShapeCmd_EditShapeScript, 0, "edit the shape file as a script file"},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, FunctionCommand<FUNC_EDIT_PALETTE_SCRIPT>, 0, "edit the palette as a script file"},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, FunctionCommand<FUNC_EDIT_MESSAGES_SCRIPT>, 0, "edit the messages file as a script file"},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, FunctionCommand<FUNC_EDIT_CONFIGURATION_SCRIPT>, 0, "edit the configuration file as a script file"},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, FunctionCommand<FUNC_EDIT_PREFERENCES_SCRIPT>, 0, "edit the preferences file as a script file"},
    {COMMONCMD_DEVICE_SETUP, FunctionCommand<FUNC_DEVICE_SETUP>, 0, "Setup..."},
    {COMMONCMD_PROPORTIONAL_SETUP, FunctionCommand<FUNC_PROPORTIONAL_SETUP>, 0, "Proportional Control Setup..."},
    {COMMONCMD_RESET_PROPORTIONAL, FunctionCommand<FUNC_RESET_PROPORTIONAL>, 0, "Reset Proportional Devices"},
    {COMMONCMD_FUNCTION_108, FunctionCommand<FUNC_DO_NOTHING>, 0, "Do Nothing"},
    {COMMONCMD_ABOUT, FunctionCommand<FUNC_ABOUT>, 0, "About"},
    {COMMONCMD_EXIT, ExitToMode<gShapeEditorExitCode, MODE_QUIT>, 0, "Exit"},
    {SHAPECMD_VIEW_CLICK, ShapeViewClick, CMDF_NO_BUTTON_LIGHT, "click in the shape view (icon set)"},
    {SHAPECMD_HISTORY_MENU, RepeatFromCommandHistory, CMDF_NO_BUTTON_LIGHT, "command-history menu (icon set)"},
    {SHAPECMD_DRAG, DragSelectedPoints, 0, "Drag"},
    {SHAPECMD_CLEAR_SELECTION, ClearPointSelection, 0, "clear point selection (tool bar)"},
    {SHAPECMD_SUB_VIEWS, ToggleShapeSubViews, 0, "Orthogonal Sub-Views"},
    {SHAPECMD_OPTIONS, EditShapeOptions, 0, "Options..."},
    {SHAPECMD_MOVE_PLUS_Y, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points +Y"},
    {SHAPECMD_MOVE_MINUS_Y, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points -Y"},
    {SHAPECMD_MOVE_PLUS_X, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points +X"},
    {SHAPECMD_MOVE_MINUS_X, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points -X"},
    {SHAPECMD_MOVE_PLUS_Z, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points +Z"},
    {SHAPECMD_MOVE_MINUS_Z, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points -Z"},
    {SHAPECMD_SIDE_SUB_VIEW, ToggleSideSubView, CMDF_WAIT_RELEASE, "toggle sub-view 2 east/west"},
    {SHAPECMD_TOP_SUB_VIEW, ToggleTopSubView, CMDF_WAIT_RELEASE, "toggle sub-view 3 plan/underside"},
    {SHAPECMD_DELETE_FACET, DeleteFacetAtPointer, CMDF_WAIT_RELEASE, "Delete"},
    {SHAPECMD_CREATE_FACET, CreateFacetFromSelection, CMDF_WAIT_RELEASE, "Create"},
    {SHAPECMD_DELETE_POINTS, DeleteSelectedPointsCmd, CMDF_WAIT_RELEASE, "Delete"},
    {SHAPECMD_NEXT_SHAPE, SelectNextShape, CMDF_WAIT_RELEASE, "Next"},
    {SHAPECMD_PREVIOUS_SHAPE, SelectPreviousShape, CMDF_WAIT_RELEASE, "Previous"},
    {SHAPECMD_CREATE_RELATIVE, CreateRelativePoint, 0, "Create Relative..."},
    {SHAPECMD_RENAME_SHAPE, RenameShapeCmd, 0, "Rename..."},
    {SHAPECMD_SELECT_SHAPE, SelectShapeByName, 0, "Select..."},
    {SHAPECMD_CREATE_SHAPE, CreateShape, CMDF_WAIT_RELEASE, "Create..."},
    {SHAPECMD_DELETE_SHAPE, DeleteCurrentShape, CMDF_WAIT_RELEASE, "Delete..."},
    {SHAPECMD_SHAPE_SIZE, EditShapeSize, 0, "Shape Size..."},
    {SHAPECMD_POSITION, PositionSelectedPointCmd, 0, "Position..."},
    {SHAPECMD_PREVIOUS_CELL, PreviousAnimationCell, CMDF_WAIT_RELEASE, "previous animation cell"},
    {SHAPECMD_NEXT_CELL, NextAnimationCell, CMDF_WAIT_RELEASE, "next animation cell"},
    {SHAPECMD_BOX_X_PLUS, ResizeShapeCubeByStep, 0, "box size x + step"},
    {SHAPECMD_BOX_X_MINUS, ResizeShapeCubeByStep, 0, "box size x - step"},
    {SHAPECMD_BOX_Y_PLUS, ResizeShapeCubeByStep, 0, "box size y + step"},
    {SHAPECMD_BOX_Y_MINUS, ResizeShapeCubeByStep, 0, "box size y - step"},
    {SHAPECMD_BOX_Z_PLUS, ResizeShapeCubeByStep, 0, "box size z + step"},
    {SHAPECMD_BOX_Z_MINUS, ResizeShapeCubeByStep, 0, "box size z - step"},
    {SHAPECMD_CREATE_GEOMETRIC, CreateGeometricPoint, 0, "Create Geometric"},
    {SHAPECMD_MARK_CELL, MarkAnimationCell, 0, "mark current cell"},
    {SHAPECMD_COPY_MARKED_CELL, CopyMarkedCell, CMDF_WAIT_RELEASE, "copy marked cell"},
    {SHAPECMD_TWEEN_CELLS, TweenAnimationCells, CMDF_WAIT_RELEASE, "tween from marked cell"},
    {SHAPECMD_COLOUR_FACETS, ShapeCmd_ColourFacets, CMDF_WAIT_RELEASE, "Color Facets..."},
    {SHAPECMD_FACET_EDITOR, RunFacetEditor, 0, "Facet Editor..."},
    {SHAPECMD_RESET_VIEW, ResetShapeView, 0, "Reset View"},
    {SHAPECMD_SHOW_SELECTED_POINTS, ShowSelectedPointsOnly, CMDF_WAIT_RELEASE, "Show Selected Points"},
    {SHAPECMD_SHOW_ALL_POINTS, ShowAllPoints, CMDF_WAIT_RELEASE, "Show All Points"},
    {SHAPECMD_REFLECT_X, TransformShape, CMDF_WAIT_RELEASE, "Reflect X"},
    {SHAPECMD_REFLECT_Y, TransformShape, CMDF_WAIT_RELEASE, "Reflect Y"},
    {SHAPECMD_REFLECT_Z, TransformShape, CMDF_WAIT_RELEASE, "Reflect Z"},
    {SHAPECMD_ROTATE_X_PLUS, TransformShape, CMDF_WAIT_RELEASE, "Rotate X+"},
    {SHAPECMD_ROTATE_Y_PLUS, TransformShape, CMDF_WAIT_RELEASE, "Rotate Y+"},
    {SHAPECMD_ROTATE_Z_PLUS, TransformShape, CMDF_WAIT_RELEASE, "Rotate Z+"},
    {SHAPECMD_ROTATE_X_MINUS, TransformShape, CMDF_WAIT_RELEASE, "Rotate X-"},
    {SHAPECMD_ROTATE_Y_MINUS, TransformShape, CMDF_WAIT_RELEASE, "Rotate Y-"},
    {SHAPECMD_ROTATE_Z_MINUS, TransformShape, CMDF_WAIT_RELEASE, "Rotate Z-"},
    {SHAPECMD_REFLECT_X_TO_Y, TransformShape, CMDF_WAIT_RELEASE, "Reflect X to Y"},
    {SHAPECMD_REFLECT_X_TO_Z, TransformShape, CMDF_WAIT_RELEASE, "Reflect X to Z"},
    {SHAPECMD_REFLECT_Y_TO_Z, TransformShape, CMDF_WAIT_RELEASE, "Reflect Y to Z"},
    {SHAPECMD_CREATE_MESH, CreateFacetMesh, 0, "Create Mesh..."},
    {SHAPECMD_STATIC_TO_DYNAMIC, MakePointsDynamic, CMDF_WAIT_RELEASE, "Static to Dynamic"},
    {SHAPECMD_DYNAMIC_TO_STATIC, MakePointsStatic, CMDF_WAIT_RELEASE, "Dynamic to Static"},
    {SHAPECMD_FLIP_FACETS, FlipShapeFacets, 0, "Flip Facets..."},
    {SHAPECMD_ANIMATION, RunAnimationDialogue, 0, "Animation..."},
    {SHAPECMD_DUPLICATE_SHAPE, DuplicateShape, 0, "Duplicate..."},
    {SHAPECMD_GEOMETRIC_TO_RELATIVE, GeometricToRelative, CMDF_WAIT_RELEASE, "Geometric to Relative"},
    {SHAPECMD_STEP_SIZE, CycleShapeStepSize, CMDF_WAIT_RELEASE, "Step Size"},
    {SHAPECMD_REORDER_POINTS, ReorderSelectedPoints, 0, "Reorder"},
    {SHAPECMD_COPY_NETWORK, CopyGeometricNetwork, CMDF_WAIT_RELEASE, "Copy Geometric Network"},
    {SHAPECMD_PASTE_NETWORK, PasteGeometricNetwork, CMDF_WAIT_RELEASE, "Paste Geometric Network"},
    {SHAPECMD_PLAN, ShowShapeElevation, CMDF_WAIT_RELEASE, "Plan"},
    {SHAPECMD_NORTH, ShowShapeElevation, CMDF_WAIT_RELEASE, "North Elevation"},
    {SHAPECMD_SOUTH, ShowShapeElevation, CMDF_WAIT_RELEASE, "South Elevation"},
    {SHAPECMD_EAST, ShowShapeElevation, CMDF_WAIT_RELEASE, "East Elevation"},
    {SHAPECMD_WEST, ShowShapeElevation, CMDF_WAIT_RELEASE, "West Elevation"},
    {SHAPECMD_UNDERSIDE, ShowShapeElevation, CMDF_WAIT_RELEASE, "Underside"},
    {SHAPECMD_PERSPECTIVE, ShowShapePerspective, CMDF_WAIT_RELEASE, "Perspective"},
    {SHAPECMD_DELETE_CELL, DeleteAnimationCell, CMDF_WAIT_RELEASE, "delete current cell"},
    {SHAPECMD_INSERT_CELL_BEFORE, InsertAnimationCell, CMDF_WAIT_RELEASE, "insert cell before current"},
    {SHAPECMD_INSERT_CELL_AFTER, InsertAnimationCell, CMDF_WAIT_RELEASE, "insert cell after current"},
    {SHAPECMD_INSERT_CELL_FIRST, InsertAnimationCell, CMDF_WAIT_RELEASE, "insert cell at start"},
    {SHAPECMD_INSERT_CELL_LAST, InsertAnimationCell, CMDF_WAIT_RELEASE, "insert cell at end"},
    {SHAPECMD_EXTRUDE_AND_SPIN, ExtrudeAndSpin, CMDF_WAIT_RELEASE, "Extrude and Spin..."},
    {SHAPECMD_LOAD_BACKDROP, LoadShapeBackdrop, 0, "Load Backdrop..."},
    {SHAPECMD_CLEAR_BACKDROP, ClearShapeBackdrop, 0, "Clear Backdrop"},
    {SHAPECMD_LIGHT_FACETS, LightShapeFacets, 0, "Light Facets..."},
    {SHAPECMD_MOVE_BACKDROP, MoveShapeBackdrop, 0, "Move Backdrop"},
    {SHAPECMD_EDIT_TEXT, EditShapeText, 0, "Edit Text..."},
    {SHAPECMD_EDIT_KPL, EditShapeProgram, 0, "Edit KPL..."},
    {SHAPECMD_REBUILD_FROM_KPL, RebuildShapeFromProgram, CMDF_WAIT_RELEASE, "Rebuild from KPL"},
    {SHAPECMD_VIEW_MOVE_FIRST, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 89, orthographic 92)"},
    {SHAPECMD_VIEW_MOVE_2, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 88, orthographic 93)"},
    {SHAPECMD_VIEW_MOVE_3, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 91, orthographic 95)"},
    {SHAPECMD_VIEW_MOVE_LAST, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 90, orthographic 94)"},
    {SHAPECMD_PURGE_SHAPES, PurgeUnusedShapes, CMDF_WAIT_RELEASE, "Purge Unused Shapes"},
    {SHAPECMD_PURGE_POINTS, PurgeUnusedPoints, CMDF_WAIT_RELEASE, "Purge Unused"},
    {SHAPECMD_ANIMATED_COLOURS, EditShapeAnimatedColours, 0, "Animated Colors..."},
    {SHAPECMD_FLIP_GEOMETRIC, FlipGeometricPoints, CMDF_WAIT_RELEASE, "Flip Geometric"},
    {SHAPECMD_WRAP_BOUNDING_CUBE, WrapBoundingCube, CMDF_WAIT_RELEASE, "Wrap Bounding Cube"},
    {COMMONCMD_PALETTE, EditShapePalette, 0, "Palette..."},
    {SHAPECMD_NORMALS, EditShapeNormals, 0, "Normals..."},
    {SHAPECMD_VERIFY_CURRENT_SHAPE, VerifyCurrentShape, 0, "Current Shape"},
    {SHAPECMD_VERIFY_ALL_SHAPES, VerifyAllShapes, 0, "All Shapes"},
};

// Built by the compiler from kRows, so a changed row needs no second edit here and the table costs
// no work when the program starts.
constexpr std::array<T_COMMANDENTRY, kShapeCommandCount> kTable = CommandEntries(kRows);

}  // namespace

// The result points into a constant table that lives as long as the program, so a caller may keep
// it but never frees it.
const T_COMMANDENTRY* FindShapeCommand(uint32_t code) { return FindCommandEntry(kTable, code); }

// Takes a position in the table, not a command code: i must lie in 0 to kShapeCommandCount - 1 and
// is not checked. A negative i becomes a huge index through the cast. With a code in hand, use
// FindShapeCommand instead.
const T_COMMANDENTRY& ShapeCommandRow(int32_t i) { return kTable[size_t(i)]; }

// Reads kRows rather than kTable, which is why the rows are needed at run time and not just to
// build the entries.
const char* ShapeCommandName(uint32_t code) { return CommandRowName(kRows, code); }

// Answers for the state of this moment, so the result holds only until the selection, the current
// cell or the shape changes. The tests on the selection can only refuse: a code that passes them
// still has to pass the table's test at the end. The script command is the exception, as its
// answer is returned at once and the table is not asked.
bool ShapeCommandAvailable(uint32_t code) {
    // The step moves and Position act on the point picked last and the
    // selected points of its kind: a corner of the box (points 0 to 7) is
    // never moved, and a geometric point only along its line (+Y and -Y).
    constexpr int32_t kFirstStoredPoint = 8;
    // Filled in by GetShapePointData below. It means something only when storedPointLast is true,
    // because the call is skipped when an earlier condition fails; the test on the kind therefore
    // comes after the test on storedPointLast.
    int16_t kind = 0;
    // The order of the conditions matters: the point number is checked against the stored range
    // before the point's data is asked for. Stored points follow the eight corners, so a shape
    // with 5 of them accepts 8 to 12. With an empty selection the head is not looked at.
    const bool storedPointLast = gShapeSelectionCount > 0 && gShapeSelectionHead >= kFirstStoredPoint &&
                                 gShapeSelectionHead < kFirstStoredPoint + ShapeStoredPointCount() &&
                                 GetShapePointData(gShapeSelectionHead, gShapeCurrentCell, &kind);
    // Treats the six step moves as one run of codes from +Y to -Z. The codes must stay
    // consecutive, with +Y the lowest and -Z the highest; a code of another command placed between
    // them would come under the same limits.
    if (code >= SHAPECMD_MOVE_PLUS_Y && code <= SHAPECMD_MOVE_MINUS_Z) {
        // For a geometric point, +Y and -Y stand for the two ways along its line, so these two
        // codes stay open to it while the X and Z moves are refused.
        const bool alongY = code == SHAPECMD_MOVE_PLUS_Y || code == SHAPECMD_MOVE_MINUS_Y;
        // The mask takes the point's basic kind out of the word, so that other bits kept there do
        // not disturb the comparison. Take a geometric point picked last: +X gives false here,
        // while +Y goes on to the table's test. A stored point of another kind may be moved by all
        // six.
        if (!storedPointLast || ((kind & POINT_KIND_MASK) == POINT_GEOMETRIC && !alongY)) return false;
    }
    // Unlike the step moves, Position makes no difference between kinds: a geometric point is
    // accepted too, and only a missing stored point refuses it.
    if (code == SHAPECMD_POSITION && !storedPointLast) return false;
    // Flip Geometric and Drag act on the selected points.
    if ((code == SHAPECMD_FLIP_GEOMETRIC || code == SHAPECMD_DRAG) && gShapeSelectionCount <= 0) return false;
    // The shape file as a script needs the script editor a device library brings.
    if (code == COMMONCMD_EDIT_WORLD_SCRIPT) return ShapeScriptEditorPresent();
    // Reached by every code not settled above, including those of commands that need no selection.
    // The selection rules live in this function alone, so a command that gains such a need must be
    // tested before this line.
    return CommandAvailable(kTable, code, ShapeCmd_NotAvailable);
}

// Passes the history by address together with the editor's own dispatcher, so a command chosen
// from the history runs by way of DispatchShapeCommand and not by a direct call of its handler.
// The dispatch depth goes along because this function is itself a command, run while a dispatch is
// under way.
void RepeatFromCommandHistory() { RepeatFromHistory(&gShapeCommandHistory, gShapeDispatchDepth, DispatchShapeCommand); }

namespace {
// The facet-colour dialogue on the shape under edit: a paint marks the shape
// changed, and the views are drawn again after each pass.
void ShapeEditorColourRefresh(bool shapeChanged) {
    // The flag is only ever raised here. A pass that changed nothing must not clear it, since
    // earlier edits to the shape may still be unsaved.
    if (shapeChanged) gShapeEditModified = 1;
    RedrawShapeEditor(0);
}
}  // namespace

void ShapeCmd_ColourFacets() {
    // The hook has to be in place before the dialogue starts, as it is the only link from the
    // shared dialogue back to this editor: it has no parameter for it. It stays installed after
    // the dialogue ends, so each command that relies on the hook sets it again for itself and does
    // not count on what ran before.
    gShapeEditorRefresh = ShapeEditorColourRefresh;
    RunFacetColourDialogue("EDIT_C_FACSHP");
    RedrawShapeEditor(0);
}

// Besides the hook, this command raises the changed flag itself once the dialogue is over, so the
// flag does not depend on a refresh having reported a change. The redraw follows the dialogue
// directly and does not wait for the flag.
void FlipShapeFacets() {
    gShapeEditorRefresh = ShapeEditorColourRefresh;
    RunFacetDirectionDialogue("EDIT_FACDIR");
    RedrawShapeEditor(1);
    gShapeEditModified = 1;
}

// Uses the same hook as the facet dialogues, so what the palette dialogue reports as a shape
// change marks the shape as changed. The command raises no flag of its own: a run without such a
// report leaves gShapeEditModified as it was.
void EditShapePalette() {
    gShapeEditorRefresh = ShapeEditorColourRefresh;
    RunPaletteDialogue("EDIT_PALETTE");
    RedrawShapeEditor(1);
}

// Installs no refresh hook and leaves gShapeEditModified alone, as system colours belong to the
// editor and not to the shape. The views are redrawn once, after the dialogue has returned.
void ShapeCmd_SystemColours() {
    EditSystemColours(kShapeSystemColoursDialogue, 0);
    RedrawShapeEditor(1);
}

void ShapeCmd_NotAvailable() {
    // In script mode the command passes without a message, so a script is not held up by a notice.
    // Otherwise the name shown is looked up by gCurrentShapeCommand, which must therefore hold the
    // refused command's code by the time this runs.
    if (!gShapeScriptMode) ShowNotAvailable(kShapeEditorName, ShapeCommandName(gCurrentShapeCommand));
}
