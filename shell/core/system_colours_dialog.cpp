/*
 * Lets the user pick palette colours for a table of rows and writes them back to the settings copy
 * at gDialogueData. LaunchSystemColours chooses the dialog by editor kind; RunSystemColoursWindow
 * loads the colours, opens a modeless window and pumps messages until gDialogueResult reads OK or
 * Cancel. Edits stay in the dialog's own colour list until OK. The grid shows one row at a time,
 * so its selection must be taken before another row is chosen.
 */
#include "shell/core/system_colours_dialog.h"

#include <cassert>
#include <memory>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/editor_system_colours_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

// The order matters: kSysColsFirstChosen is an index into this table. Dialogs keep a reference to
// it, so a table given to one must outlive it.
const std::vector<T_SYSCOLROW> kSystemColourRows = {
    {IDC_SYSCOL_SELECTED, SETTINGS_SELECTED_BOX_COLOUR},
    {IDC_SYSCOL_BOUNDING, SETTINGS_BOX_COLOUR},
    {IDC_SYSCOL_COLLISION, SETTINGS_COLLISION_COLOUR},
    {IDC_SYSCOL_INVISIBLE, SETTINGS_INVISIBLE_COLOUR},
    {IDC_SYSCOL_SORTING, SETTINGS_SORTING_COLOUR},
};

const T_DLGTEMPLATE kSystemColoursTemplate = {
    IDD_SYSTEM_COLOURS,
    "System Colors",
    230,
    142,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::PaletteGrid, IDC_SYSCOL_GRID, "", 7, 7, 128, 128},
        {T_CONTROLKIND::GroupBox, -1, "Color for", 142, 3, 81, 86},
        {T_CONTROLKIND::RadioButton, IDC_SYSCOL_SELECTED, "&Selected Object", 148, 15, 72, 10},
        {T_CONTROLKIND::RadioButton, IDC_SYSCOL_BOUNDING, "&Bounding Cubes", 148, 29, 72, 10},
        {T_CONTROLKIND::RadioButton, IDC_SYSCOL_COLLISION, "Co&llision Cubes", 148, 43, 72, 10},
        {T_CONTROLKIND::RadioButton, IDC_SYSCOL_INVISIBLE, "&Invisible Objects", 148, 57, 72, 10},
        {T_CONTROLKIND::RadioButton, IDC_SYSCOL_SORTING, "So&rting Cubes", 148, 71, 72, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 173, 104, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 173, 121, 50, 14},
    },
};

namespace {

// The room the block must have after its pointer for the rows' bytes.
int32_t NeededRoom(const std::vector<T_SYSCOLROW>& rows) {
    // Only the largest offset counts. If it were 50, the block would need 2 + 50 + 1 = 53 bytes.
    int32_t last = 0;
    for (const T_SYSCOLROW& r : rows) last = r.settingsByte > last ? r.settingsByte : last;
    return SYSCOLBLOCK_SETTINGS + last + 1;
}

// Null when there is no block or when a row's byte would lie beyond its room.
uint8_t* CheckedBlock(const std::vector<T_SYSCOLROW>& rows) {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= NeededRoom(rows) ? data : nullptr;
}

// Empty until the first launch. The object then stays for later runs, and Load refreshes its
// colours each time.
std::unique_ptr<SystemColoursDialog>& Instance() {
    static std::unique_ptr<SystemColoursDialog> dialog;
    return dialog;
}

std::unique_ptr<BridgeDialog> MakeSystemColours(const char*) {
    // A separate object from the one in Instance(). Its block is null until someone sets it, and
    // with a null block OK writes no colours.
    return std::make_unique<SystemColoursDialog>(kSystemColourRows, IDC_SYSCOL_GRID, "CEditCSysColsDlg");
}

}  // namespace

void SystemColoursDialog::Load(const uint8_t* b, int32_t chosen) {
    // Later code indexes colours_ with this row unchecked, and the assert vanishes in NDEBUG
    // builds, so the caller must pass a valid row.
    assert(chosen >= 0 && size_t(chosen) < rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) colours_[i] = b[SYSCOLBLOCK_SETTINGS + rows_[i].settingsByte];
    chosen_ = chosen;
}

void SystemColoursDialog::ShowChosen(DialogControls& c) {
    for (size_t i = 0; i < rows_.size(); ++i) c.SetCheck(rows_[i].radio, int32_t(i) == chosen_);
    if (PaletteGrid* grid = c.Grid(gridId_)) grid->SetSelection(colours_[size_t(chosen_)]);
    c.Redraw(gridId_);
}

void SystemColoursDialog::TakeGrid(DialogControls& c) {
    const PaletteGrid* grid = c.Grid(gridId_);
    // With no selection, or one outside the palette, the row keeps the colour it had.
    if (grid && grid->SelectionStart() >= 0 && grid->SelectionStart() < kPaletteGridColours)
        colours_[size_t(chosen_)] = grid->SelectionStart();
}

bool SystemColoursDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].radio != id) continue;
        // A colour picked just before the button belongs to the row chosen until now.
        TakeGrid(c);
        chosen_ = int32_t(i);
        // The grid must show the new row's colour before the next TakeGrid, or that row would take
        // over the colour of the previous one. Example: with 40 picked for row 1, choosing row 2
        // stores 40 in row 1 and then selects row 2's own colour.
        ShowChosen(c);
        return false;
    }
    if (id == IDOK) {
        TakeGrid(c);
        // The block is set only while RunSystemColoursWindow runs. The colours go in before OK is
        // signalled.
        if (block)
            for (size_t i = 0; i < rows_.size(); ++i)
                block[SYSCOLBLOCK_SETTINGS + rows_[i].settingsByte] = uint8_t(colours_[i]);
        ModelessOk();
        *endCode = IDOK;
        return true;
    }
    if (id == IDCANCEL) {
        ModelessCancel();
        *endCode = IDCANCEL;
        return true;
    }
    return false;
}

void RunSystemColoursWindow(const T_DLGTEMPLATE& tmpl, SystemColoursDialog& dialog, int32_t chosen, uint32_t gridMode) {
    // Leaves before touching gDialogueResult, which the window already open may be waiting on.
    if (gEditorDialogWnd) return;
    uint8_t* b = CheckedBlock(dialog.Rows());
    DialogRunner* runner = CurrentDialogRunner();
    // Set ahead of the checks, so a failure to open reads as Cancel.
    gDialogueResult = DLGRESULT_CANCEL;
    if (!b || !runner) return;
    dialog.Load(b, chosen);
    dialog.block = b;
    std::unique_ptr<ModelessWindow> window = runner->CreateModeless(tmpl, dialog);
    if (!window) return;
    DialogControls& c = window->Controls();
    if (PaletteGrid* grid = c.Grid(dialog.GridId())) grid->SetMode(gridMode | PALGRID_REBUILD);
    dialog.ShowChosen(c);
    window->Show(true);
    // The window's address serves as an identity mark in gEditorDialogWnd.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(window.get());
    gEditorDialogWnd = handle;
    // Clears the Cancel preset above; otherwise the loop would end before its first pass.
    gDialogueResult = 0;
    while (gDialogueResult != DLGRESULT_OK && gDialogueResult != DLGRESULT_CANCEL) {
        // Tested before the controls are used in this pass, since the window may have gone during
        // the last pump.
        if (!window->Exists() || !window->Visible()) {
            // Gone without OK or Cancel: nothing is written.
            gDialogueResult = DLGRESULT_CANCEL;
            break;
        }
        if (PaletteGrid* grid = c.Grid(dialog.GridId()); grid && (grid->Mode() & PALGRID_REBUILD))
            c.Redraw(dialog.GridId());
        dialog.TakeGrid(c);
        if (!PumpMessages()) {
            gDialogueResult = DLGRESULT_CANCEL;
            break;
        }
    }
    // The dialog object can outlive this run, so it must not keep a pointer to the caller's block.
    dialog.block = nullptr;
    // Cleared only if it still names this window, so another window's mark survives.
    if (gEditorDialogWnd == handle) gEditorDialogWnd = 0;
    window.reset();
}

void LaunchSystemColours(const char* name) {
    if (IsCloseRequest(name)) return;  // the window never outlives its run
    if (gEditorKind != EDITOR_WORLD && gEditorKind != EDITOR_SHAPE) {
        // The other editors' colours belong to their own dialog.
        const T_BRIDGEDIALOG* other = FindBridgeDialog("CEditMSysColsDlg");
        // Without a launcher the answer is Cancel, but only when no dialog window is open: a loop
        // already running would take that result as its own end.
        if (other && other->launch) other->launch(name);
        else if (!gEditorDialogWnd) gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    std::unique_ptr<SystemColoursDialog>& dialog = Instance();
    if (!dialog)
        dialog = std::make_unique<SystemColoursDialog>(kSystemColourRows, IDC_SYSCOL_GRID, "CEditCSysColsDlg");
    RunSystemColoursWindow(kSystemColoursTemplate, *dialog, kSysColsFirstChosen);
}

void RegisterSystemColoursDialog() {
    // The registry gets the launcher too, so the dialog can be started by its class name.
    RegisterBridgeDialog({"CEditCSysColsDlg", &kSystemColoursTemplate, MakeSystemColours, LaunchSystemColours});
    // The other editors' dialogs, to which EDIT_SYSCOLS hands over.
    RegisterEditorSystemColoursDialogs();
}
