/*
 * Runs the two "System Colors" dialogs, which pick palette colours for bytes of the settings in
 * the dialogue block. The shape editor's dialog hands a table of radio buttons and settings bytes
 * to the shared SystemColoursDialog and its run function. The other editors share a one-colour
 * dialog with its own polling loop here, where gEditorKind picks the byte and gDialogueResult ends
 * the run. Both launchers ignore close requests, and RegisterEditorSystemColoursDialogs makes both
 * known by class name.
 */
#include "shell/core/editor_system_colours_dialog.h"

#include <memory>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

// Pairs each radio button with the settings byte it edits. The order is also the order on screen
// and must match the labels in ShapeTemplate, which are looked up by the same index. The three
// axes use consecutive bytes.
const std::vector<T_SYSCOLROW> kShapeSystemColourRows = {
    {IDC_SSYSCOL_BACKGROUND, SETTINGS_SHAPE_BACKGROUND},
    {IDC_SSYSCOL_RELATIVE_POINTS, SETTINGS_POINT_COLOUR},
    {IDC_SSYSCOL_GEOMETRIC_POINTS, SETTINGS_GEOMETRIC_POINT_COLOUR},
    {IDC_SSYSCOL_SELECTED_POINTS, SETTINGS_MARKER_COLOUR},
    {IDC_SSYSCOL_SELECTED_FACETS, SETTINGS_SELECTED_FACET_COLOUR},
    {IDC_SSYSCOL_POINT_NUMBERS, SETTINGS_NUMBER_COLOUR},
    {IDC_SSYSCOL_FACET_NUMBERS, SETTINGS_FACET_NUMBER_COLOUR},
    {IDC_SSYSCOL_CUBE_POINTS, SETTINGS_CORNER_COLOUR},
    {IDC_SSYSCOL_X_AXIS, SETTINGS_AXIS_COLOURS},
    {IDC_SSYSCOL_Y_AXIS, SETTINGS_AXIS_COLOURS + 1},
    {IDC_SSYSCOL_Z_AXIS, SETTINGS_AXIS_COLOURS + 2},
    {IDC_SSYSCOL_AXIS_LABELS, SETTINGS_LABEL_COLOUR},
    {IDC_SSYSCOL_NEXT_COLOUR, SETTINGS_FACET_COLOUR},
    {IDC_SSYSCOL_BOUNDING_CUBE, SETTINGS_BOX_COLOUR},
};

namespace {

using K = T_CONTROLKIND;
constexpr int32_t kRadioLeft = 148, kRadioTop = 15, kRadioStep = 12, kRadioWidth = 92;

// Builds the radio buttons from kShapeSystemColourRows, so a new row also needs a label here and a
// larger group box. The box is sized for 14 rows: 14 * 12 + 16 = 184 high from 3 ends at 187, just
// above the buttons at 190, and the last radio sits at 15 + 13 * 12 = 171.
T_DLGTEMPLATE ShapeTemplate() {
    const char* labels[] = {"Bac&kground Color", "&Relative Points", "&Geometric Points", "&Selected Points",
                            "Se&lected Facets",  "Poi&nt Numbers",   "&Facet Numbers",    "Bo&unding Cube Points",
                            "&X Axis",           "&Y Axis",          "&Z Axis",           "&Axis Labels",
                            "N&ext Color",       "&Bounding Cube"};
    T_DLGTEMPLATE t{IDD_SHAPE_SYSTEM_COLOURS, "System Colors", 250, 212, 8, "Sans Serif", {}};
    t.controls.push_back({K::PaletteGrid, IDC_SSYSCOL_GRID, "", 7, 7, 128, 128});
    t.controls.push_back({K::GroupBox, -1, "Color for", 142, 3, 101, 14 * kRadioStep + 16});
    for (size_t i = 0; i < kShapeSystemColourRows.size(); ++i)
        t.controls.push_back({K::RadioButton, kShapeSystemColourRows[i].radio, labels[i], kRadioLeft,
                              int16_t(kRadioTop + int32_t(i) * kRadioStep), kRadioWidth, 10});
    t.controls.push_back({K::DefPushButton, IDOK, "OK", 7, 190, 50, 14});
    t.controls.push_back({K::PushButton, IDCANCEL, "Cancel", 63, 190, 50, 14});
    return t;
}

}  // namespace

// Must stay below kShapeSystemColourRows: both are filled at run time, in order of definition
// within one source file, and ShapeTemplate reads the rows.
const T_DLGTEMPLATE kShapeSystemColoursTemplate = ShapeTemplate();

const T_DLGTEMPLATE kEditorSystemColoursTemplate = {
    IDD_EDITOR_SYSTEM_COLOURS,
    "System Colors",
    230,
    142,
    8,
    "Sans Serif",
    {
        {K::PaletteGrid, IDC_MSYSCOL_GRID, "", 7, 7, 128, 128},
        {K::GroupBox, -1, "Color for", 142, 3, 81, 30},
        {K::RadioButton, IDC_MSYSCOL_BACKGROUND, "Bac&kground Color", 148, 15, 72, 10},
        {K::DefPushButton, IDOK, "OK", 173, 104, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 173, 121, 50, 14},
    },
};

// Gives the offset within the settings, not within the block; the launcher adds
// SYSCOLBLOCK_SETTINGS. Any other kind gives -1, and the dialog then runs without reading or
// writing a colour.
int32_t EditorBackgroundSettingsByte(int32_t kind) {
    switch (kind) {
        case EDITOR_LAYOUT: return SETTINGS_LAYOUT_CLEAR;
        case EDITOR_KEYBOARD: return SETTINGS_KEYS_CLEAR;
        case EDITOR_IMAGE: return SETTINGS_IMAGE_EDITOR_COLOUR;
        case EDITOR_RESOURCE: return SETTINGS_RESOURCE_BACKGROUND;
        case EDITOR_SOUND: return SETTINGS_WAVEFORM_BACKGROUND;
        default: return -1;
    }
}

namespace {

// The shape editor's dialog: Cancel answers as OK does but writes nothing.
class ShapeSystemColoursDialog : public SystemColoursDialog {
public:
    ShapeSystemColoursDialog() : SystemColoursDialog(kShapeSystemColourRows, IDC_SSYSCOL_GRID, "CEditSSysColsDlg") {}
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id != IDCANCEL) return SystemColoursDialog::OnCommand(c, id, endCode);
        ModelessOk();
        *endCode = IDCANCEL;
        return true;
    }
};

// The other editors' dialog: its one radio button does nothing.
class EditorSystemColoursDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditMSysColsDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    // Only OK and Cancel are handled; for other ids, the radio button included, endCode is left
    // untouched.
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        if (id == IDOK) ModelessOk();
        else if (id == IDCANCEL) ModelessCancel();
        else return false;
        *endCode = id;
        return true;
    }
};

// The factories make a fresh dialog for each call, apart from the static ones the launchers keep
// for themselves.
std::unique_ptr<BridgeDialog> MakeShape(const char*) { return std::make_unique<ShapeSystemColoursDialog>(); }
std::unique_ptr<BridgeDialog> MakeEditor(const char*) { return std::make_unique<EditorSystemColoursDialog>(); }

void LaunchShapeSystemColours(const char* name) {
    if (IsCloseRequest(name)) return;  // the window never outlives its run
    // Made at the first launch and kept, so the dialog object carries over from one run to the
    // next.
    static std::unique_ptr<ShapeSystemColoursDialog> sDialog;
    if (!sDialog) sDialog = std::make_unique<ShapeSystemColoursDialog>();
    RunSystemColoursWindow(kShapeSystemColoursTemplate, *sDialog, 0, kShapeSysColsGridMode);
}

void LaunchEditorSystemColours(const char* name) {
    // A second launch while the window is up returns at once and leaves gDialogueResult as it was.
    if (IsCloseRequest(name) || gEditorDialogWnd) return;
    static EditorSystemColoursDialog sDialog;
    // Taken once for the whole run, so the block must stay in place until the loop ends.
    auto* b = static_cast<uint8_t*>(gDialogueData);
    const int32_t byte = EditorBackgroundSettingsByte(gEditorKind);
    // A block too short for the editor's byte is written nothing.
    const int32_t at = byte >= 0 && b && DialDataRoom(b) > SYSCOLBLOCK_SETTINGS + byte ? SYSCOLBLOCK_SETTINGS + byte : -1;
    DialogRunner* runner = CurrentDialogRunner();
    // Set before anything can fail, so a missing runner or window answers as Cancel.
    gDialogueResult = DLGRESULT_CANCEL;
    if (!runner) return;
    std::unique_ptr<ModelessWindow> window = runner->CreateModeless(kEditorSystemColoursTemplate, sDialog);
    if (!window) return;
    DialogControls& c = window->Controls();
    PaletteGrid* grid = c.Grid(IDC_MSYSCOL_GRID);
    if (grid) {
        grid->SetMode(kEditorSysColsGridMode);
        // The palette and the stored colour go in first; the rebuild bit is then added to the mode
        // already set.
        ReselectPalette(*grid, gPaletteNumber);
        if (at >= 0) grid->SetSelection(b[at]);
        grid->SetMode(grid->Mode() | PALGRID_REBUILD);
    }
    c.Redraw(IDC_MSYSCOL_GRID);
    c.SetCheck(IDC_MSYSCOL_BACKGROUND, true);
    window->Show(true);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(window.get());
    gEditorDialogWnd = handle;
    // Clears the Cancel set above, which would otherwise end the loop before its first pass.
    gDialogueResult = 0;
    while (gDialogueResult != DLGRESULT_OK && gDialogueResult != DLGRESULT_CANCEL) {
        // A window closed or hidden without either button counts as Cancel, as does the end of the
        // message pump.
        if (!window->Exists() || !window->Visible()) {
            gDialogueResult = DLGRESULT_CANCEL;
            break;
        }
        if (!PumpMessages()) {
            gDialogueResult = DLGRESULT_CANCEL;
            break;
        }
        // Runs after the messages of this pass, so a colour picked just before OK is still stored.
        // The byte follows the grid on every pass rather than waiting for OK; a selection outside
        // the palette leaves it alone.
        grid = c.Grid(IDC_MSYSCOL_GRID);
        if (at >= 0 && grid && grid->SelectionStart() >= 0 && grid->SelectionStart() < kPaletteGridColours)
            b[at] = uint8_t(grid->SelectionStart());
    }
    // Clears the global only if it still names this window, and does so before the window is
    // destroyed.
    if (gEditorDialogWnd == handle) gEditorDialogWnd = 0;
    window.reset();
}

}  // namespace

// Each entry ties a class name to its template, factory and launcher; the names are the same
// strings the dialog classes carry.
void RegisterEditorSystemColoursDialogs() {
    RegisterBridgeDialog({"CEditSSysColsDlg", &kShapeSystemColoursTemplate, MakeShape, LaunchShapeSystemColours});
    RegisterBridgeDialog({"CEditMSysColsDlg", &kEditorSystemColoursTemplate, MakeEditor, LaunchEditorSystemColours});
}
