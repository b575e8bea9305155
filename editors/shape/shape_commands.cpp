#include "editors/shape/shape_commands.h"

#include <array>
#include <cstdio>
#include <utility>

#include "editors/shape/facet_editor.h"
#include "editors/world/world_colour_dialogues.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_facet_commands.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_slot_commands.h"
#include "editors/shape/shape_views.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr const char* kNotAvailableFormat = "\"%s\" is not available in this version of the shape editor.";

// The mode switches: the next tick leaves for the mode (the leave commits).
template <int32_t Mode>
void SetExit() {
    gShapeEditorExitCode = Mode;
}

// Rows that only run a function code of the engine's function table.
template <uint32_t N>
void FunctionCommand() {
    DispatchFunctionCode(kFunctionCodeFamily + N);
}

struct T_SHAPECOMMANDROW {
    uint32_t code;
    void (*handler)();
    uint16_t flags;
    const char* name;
};

constexpr T_SHAPECOMMANDROW kRows[kShapeCommandCount] = {
    {0x4D020000, ShapeCmd_NotAvailable, 0, "Open shape file"},
    {0x4D020002, ShapeCmd_NotAvailable, 0, "Save shape file"},
    {0x4D020003, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "New shape file"},
    {0x4D020004, ShapeCmd_NotAvailable, 0, "Load Selection"},
    {0x4D020005, ShapeCmd_NotAvailable, 0, "Save Selection"},
    {0x4D020019, UndoShapeStep, CMDF_WAIT_RELEASE, "Undo"},
    {0x4D02001A, DiscardShapeChanges, 0, "Discard Changes"},
    {0x4D020021, ShapeCmd_NotAvailable, 0, "System Colors..."},
    {0x4D020025, SetExit<MODE_BEHOLDER>, 0, "switch to the Beholder mode"},
    {0x4D020026, SetExit<MODE_WORLD_EDITOR>, 0, "World Editor"},
    {0x4D020029, SetExit<MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {0x4D02002A, SetExit<MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {0x4D020030, SetExit<MODE_BROWSER>, 0, "Lumiset"},
    {0x4D02000B, ShapeCmd_NotAvailable, 0, "Open"},
    {0x4D02000C, ShapeCmd_NotAvailable, 0, "Save"},
    {0x4D02000D, ShapeCmd_NotAvailable, 0, "Save As..."},
    {0x4D02000E, ShapeCmd_NotAvailable, 0, "New"},
    {0x4D020006, FunctionCommand<267>, 0, "Print Setup..."},
    {0x4D020007, FunctionCommand<266>, 0, "Print"},
    {0x4D020008, FunctionCommand<298>, 0, "File Operations"},
    {0x4D020009, FunctionCommand<335>, 0, "Set Password..."},
    {0x4D02000F, FunctionCommand<318>, 0, "open a palette file"},
    {0x4D020010, FunctionCommand<322>, 0, "open a messages file"},
    {0x4D020011, FunctionCommand<325>, 0, "open an application library"},
    {0x4D020012, FunctionCommand<306>, 0, "save the palette file as"},
    {0x4D020013, FunctionCommand<310>, 0, "save the messages file as"},
    {0x4D020014, FunctionCommand<314>, 0, "Save Font"},
    {0x4D020015, FunctionCommand<309>, 0, "save the preferences file as"},
    {0x4D020016, FunctionCommand<329>, 0, "clear the palette file"},
    {0x4D020017, FunctionCommand<330>, 0, "clear the messages file"},
    {0x4D020018, FunctionCommand<334>, 0, "clear the applications of the world file"},
    {0x4D02001B, ShapeCmd_NotAvailable, 0, "edit the shape file as a script file"},
    {0x4D02001C, FunctionCommand<340>, 0, "edit the palette as a script file"},
    {0x4D02001D, FunctionCommand<342>, 0, "edit the messages file as a script file"},
    {0x4D02001E, FunctionCommand<336>, 0, "edit the configuration file as a script file"},
    {0x4D02001F, FunctionCommand<337>, 0, "edit the preferences file as a script file"},
    {0x4D020022, FunctionCommand<265>, 0, "Setup..."},
    {0x4D020023, FunctionCommand<121>, 0, "Proportional Control Setup..."},
    {0x4D02002E, FunctionCommand<122>, 0, "Reset Proportional Devices"},
    {0x4D020024, FunctionCommand<108>, 0, "Do Nothing"},
    {0x4D02002D, FunctionCommand<299>, 0, "About"},
    {0x4D02000A, SetExit<MODE_QUIT>, 0, "Exit"},
    {0x4D00900A, ShapeViewClick, CMDF_NO_BUTTON_LIGHT, "click in the shape view (icon set)"},
    {0x4D009074, RepeatFromCommandHistory, CMDF_NO_BUTTON_LIGHT, "command-history menu (icon set)"},
    {0x4D009057, ShapeCmd_NotAvailable, 0, "Drag"},
    {0x4D009001, ClearPointSelection, 0, "clear point selection (tool bar)"},
    {0x4D009002, ToggleShapeSubViews, 0, "Orthogonal Sub-Views"},
    {0x4D009003, ShapeCmd_NotAvailable, 0, "Options..."},
    {0x4D009004, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points +Y"},
    {0x4D009005, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points -Y"},
    {0x4D009006, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points +X"},
    {0x4D009007, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points -X"},
    {0x4D009008, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points +Z"},
    {0x4D009009, MoveSelectedPointsByStep, CMDF_WAIT_RELEASE, "move points -Z"},
    {0x4D00900C, ToggleSideSubView, CMDF_WAIT_RELEASE, "toggle sub-view 2 east/west"},
    {0x4D00900D, ToggleTopSubView, CMDF_WAIT_RELEASE, "toggle sub-view 3 plan/underside"},
    {0x4D00900E, DeleteFacetAtPointer, CMDF_WAIT_RELEASE, "Delete"},
    {0x4D00900F, CreateFacetFromSelection, CMDF_WAIT_RELEASE, "Create"},
    {0x4D009010, DeleteSelectedPointsCmd, CMDF_WAIT_RELEASE, "Delete"},
    {0x4D009014, SelectNextShape, CMDF_WAIT_RELEASE, "Next"},
    {0x4D009015, SelectPreviousShape, CMDF_WAIT_RELEASE, "Previous"},
    {0x4D009016, CreateRelativePoint, 0, "Create Relative..."},
    {0x4D009017, RenameShapeCmd, 0, "Rename..."},
    {0x4D009018, SelectShapeByName, 0, "Select..."},
    {0x4D00901A, CreateShape, CMDF_WAIT_RELEASE, "Create..."},
    {0x4D00901B, DeleteCurrentShape, CMDF_WAIT_RELEASE, "Delete..."},
    {0x4D00901C, ShapeCmd_NotAvailable, 0, "Shape Size..."},
    {0x4D00901D, ShapeCmd_NotAvailable, 0, "Position..."},
    {0x4D00901E, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "previous animation cell"},
    {0x4D00901F, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "next animation cell"},
    {0x4D009020, ShapeCmd_NotAvailable, 0, "box size x + step"},
    {0x4D009021, ShapeCmd_NotAvailable, 0, "box size x - step"},
    {0x4D009022, ShapeCmd_NotAvailable, 0, "box size y + step"},
    {0x4D009023, ShapeCmd_NotAvailable, 0, "box size y - step"},
    {0x4D009024, ShapeCmd_NotAvailable, 0, "box size z + step"},
    {0x4D009025, ShapeCmd_NotAvailable, 0, "box size z - step"},
    {0x4D009026, CreateGeometricPoint, 0, "Create Geometric"},
    {0x4D00902A, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "mark current cell"},
    {0x4D00902B, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "copy marked cell"},
    {0x4D00902C, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "tween from marked cell"},
    {0x4D00902D, ShapeCmd_ColourFacets, CMDF_WAIT_RELEASE, "Color Facets..."},
    {0x4D00902E, RunFacetEditor, 0, "Facet Editor..."},
    {0x4D00902F, ResetShapeView, 0, "Reset View"},
    {0x4D009032, ShowSelectedPointsOnly, CMDF_WAIT_RELEASE, "Show Selected Points"},
    {0x4D009033, ShowAllPoints, CMDF_WAIT_RELEASE, "Show All Points"},
    {0x4D009038, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Reflect X"},
    {0x4D009039, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Reflect Y"},
    {0x4D00903A, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Reflect Z"},
    {0x4D00903B, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rotate X+"},
    {0x4D00903C, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rotate Y+"},
    {0x4D00903D, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rotate Z+"},
    {0x4D00903E, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rotate X-"},
    {0x4D00903F, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rotate Y-"},
    {0x4D009040, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rotate Z-"},
    {0x4D009041, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Reflect X to Y"},
    {0x4D009042, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Reflect X to Z"},
    {0x4D009043, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Reflect Y to Z"},
    {0x4D009044, ShapeCmd_NotAvailable, 0, "Create Mesh..."},
    {0x4D009046, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Static to Dynamic"},
    {0x4D009047, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Dynamic to Static"},
    {0x4D009048, FlipShapeFacets, 0, "Flip Facets..."},
    {0x4D009049, ShapeCmd_NotAvailable, 0, "Animation..."},
    {0x4D00904A, DuplicateShape, 0, "Duplicate..."},
    {0x4D00904D, GeometricToRelative, CMDF_WAIT_RELEASE, "Geometric to Relative"},
    {0x4D009050, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Step Size"},
    {0x4D009051, ReorderSelectedPoints, 0, "Reorder"},
    {0x4D009054, CopyGeometricNetwork, CMDF_WAIT_RELEASE, "Copy Geometric Network"},
    {0x4D009055, PasteGeometricNetwork, CMDF_WAIT_RELEASE, "Paste Geometric Network"},
    {0x4D00906D, ShowShapeElevation, CMDF_WAIT_RELEASE, "Plan"},
    {0x4D00906E, ShowShapeElevation, CMDF_WAIT_RELEASE, "North Elevation"},
    {0x4D00906F, ShowShapeElevation, CMDF_WAIT_RELEASE, "South Elevation"},
    {0x4D009070, ShowShapeElevation, CMDF_WAIT_RELEASE, "East Elevation"},
    {0x4D009071, ShowShapeElevation, CMDF_WAIT_RELEASE, "West Elevation"},
    {0x4D009072, ShowShapeElevation, CMDF_WAIT_RELEASE, "Underside"},
    {0x4D009073, ShowShapePerspective, CMDF_WAIT_RELEASE, "Perspective"},
    {0x54000001, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "delete current cell"},
    {0x54000006, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "insert cell before current"},
    {0x54000007, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "insert cell after current"},
    {0x54000008, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "insert cell at start"},
    {0x54000009, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "insert cell at end"},
    {0x4D009056, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Extrude and Spin..."},
    {0x4D009058, ShapeCmd_NotAvailable, 0, "Load Backdrop..."},
    {0x4D00906A, ShapeCmd_NotAvailable, 0, "Clear Backdrop"},
    {0x4D009059, ShapeCmd_NotAvailable, 0, "Light Facets..."},
    {0x4D00905A, ShapeCmd_NotAvailable, 0, "Move Backdrop"},
    {0x4D00905B, ShapeCmd_NotAvailable, 0, "Edit Text..."},
    {0x4D00905C, ShapeCmd_NotAvailable, 0, "Edit KPL..."},
    {0x4D00905D, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Rebuild from KPL"},
    {0x4D009061, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 89, orthographic 92)"},
    {0x4D009062, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 88, orthographic 93)"},
    {0x4D009063, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 91, orthographic 95)"},
    {0x4D009064, MoveShapeView, CMDF_NO_BUTTON_LIGHT, "view move (function 90, orthographic 94)"},
    {0x4D009065, PurgeUnusedShapes, CMDF_WAIT_RELEASE, "Purge Unused Shapes"},
    {0x4D009066, PurgeUnusedPoints, CMDF_WAIT_RELEASE, "Purge Unused"},
    {0x4D009067, ShapeCmd_NotAvailable, 0, "Animated Colors..."},
    {0x4D009068, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Flip Geometric"},
    {0x4D009069, ShapeCmd_NotAvailable, CMDF_WAIT_RELEASE, "Wrap Bounding Cube"},
    {0x4D02002F, EditShapePalette, 0, "Palette..."},
    {0x4D009075, ShapeCmd_NotAvailable, 0, "Normals..."},
    {0x4D009079, ShapeCmd_NotAvailable, 0, "Current Shape"},
    {0x4D00907A, ShapeCmd_NotAvailable, 0, "All Shapes"},
};

template <size_t... I>
constexpr std::array<T_COMMANDENTRY, kShapeCommandCount> Entries(std::index_sequence<I...>) {
    return {{{kRows[I].code, kRows[I].handler, kRows[I].flags}...}};
}
constexpr std::array<T_COMMANDENTRY, kShapeCommandCount> kTable = Entries(std::make_index_sequence<kShapeCommandCount>());

}  // namespace

const T_COMMANDENTRY* FindShapeCommand(uint32_t code) {
    for (const T_COMMANDENTRY& row : kTable)
        if (row.code == code) return &row;
    return nullptr;
}

const T_COMMANDENTRY& ShapeCommandRow(int32_t i) { return kTable[size_t(i)]; }

const char* ShapeCommandName(uint32_t code) {
    for (const T_SHAPECOMMANDROW& row : kRows)
        if (row.code == code) return row.name;
    return nullptr;
}

bool ShapeCommandAvailable(uint32_t code) {
    if ((code & 0xFF000000u) == kFunctionCodeFamily) return true;
    if (const T_COMMANDENTRY* row = FindShapeCommand(code)) return row->handler != ShapeCmd_NotAvailable;
    return gCommandFallback != nullptr && !IsEmptyCallback(gCommandFallback);
}

void RepeatFromCommandHistory() {
    const uint32_t code = ShowCommandHistory(&gShapeCommandHistory);
    NoteLastEventCode(code, 0);
    // The chosen command is recorded and lit as a top-level command.
    --gShapeDispatchDepth;
    DispatchShapeCommand(code);
    ++gShapeDispatchDepth;
}

namespace {
// The facet-colour dialogue on the shape under edit: a paint marks the shape
// changed, and the views are drawn again after each pass.
void ShapeEditorColourRefresh(bool shapeChanged) {
    if (shapeChanged) gShapeEditModified = 1;
    RedrawShapeEditor(0);
}
}  // namespace

void ShapeCmd_ColourFacets() {
    gShapeEditorRefresh = ShapeEditorColourRefresh;
    RunFacetColourDialogue("EDIT_C_FACSHP");
    RedrawShapeEditor(0);
}

void FlipShapeFacets() {
    gShapeEditorRefresh = ShapeEditorColourRefresh;
    RunFacetDirectionDialogue("EDIT_FACDIR");
    RedrawShapeEditor(1);
    gShapeEditModified = 1;
}

void EditShapePalette() {
    gShapeEditorRefresh = ShapeEditorColourRefresh;
    RunPaletteDialogue("EDIT_PALETTE");
    RedrawShapeEditor(1);
}

void ShapeCmd_NotAvailable() {
    if (gShapeScriptMode) return;
    const char* name = ShapeCommandName(gCurrentShapeCommand);
    char text[200];
    std::snprintf(text, sizeof text, kNotAvailableFormat, name ? name : "This command");
    AlertBox(text, ALERT_INFO, ALERT_BUTTONS_OK);
}
