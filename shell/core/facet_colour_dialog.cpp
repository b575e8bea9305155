/*
 * Lets the user pick a facet's palette colour in a modeless window that shares one byte, the first
 * of the dialogue block, with the engine. LaunchFacetColour is called repeatedly and closes, opens
 * or polls the window; buttons and mouse presses are not acted on here but returned as codes in
 * gDialogueResult. Two dialogs with the same controls share this code and one sPicker, so only one
 * is open at a time, and a T_FACETCOLOURIDS table tells them apart. Polling carries colour changes
 * both ways between grid and byte.
 */
#include "shell/core/facet_colour_dialog.h"

#include <cstring>
#include <memory>

#include "editors/shape/facet_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/storage/component_loaders.h"
#include "engine/world_editor_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

// "Close" carries IDOK and there is no Cancel, since a picked colour is already in the block by
// then.
const T_DLGTEMPLATE kFacetColourTemplate = {
    IDD_FACET_COLOUR,
    "Facet Color",
    200,
    142,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::PaletteGrid, IDC_FACCOL_GRID, "", 7, 7, 128, 128},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 143, 7, 50, 14},
        {T_CONTROLKIND::CheckBox, IDC_FACCOL_INVIS, "&Invis", 143, 28, 50, 10},
        {T_CONTROLKIND::PushButton, IDC_FACCOL_UNDO, "&Undo", 143, 44, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FACCOL_PREVIOUS, "&Previous", 143, 62, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FACCOL_NEXT, "&Next", 143, 80, 50, 14},
    },
};

// Needs the same kinds of control as kFacetColourTemplate, because FacetColourDialog, Open and
// Poll drive both.
const T_DLGTEMPLATE kShapeFacetColourTemplate = {
    IDD_SHAPE_FACET_COLOUR,
    "Facet Color",
    200,
    142,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::PaletteGrid, IDC_SFACCOL_GRID, "", 7, 7, 128, 128},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 143, 7, 50, 14},
        {T_CONTROLKIND::CheckBox, IDC_SFACCOL_INVIS, "&Invis", 143, 28, 50, 10},
        {T_CONTROLKIND::PushButton, IDC_SFACCOL_UNDO, "&Undo", 143, 44, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_SFACCOL_PREVIOUS, "&Previous", 143, 62, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_SFACCOL_NEXT, "&Next", 143, 80, 50, 14},
    },
};

// Filled by position, with next before previous, the reverse of the template's order. Swapped ids
// would still compile but exchange the buttons. The class name must match the registered one,
// because PickerOf compares them.
const T_FACETCOLOURIDS kFacetColourIds = {"CEditCSetCol",     &kFacetColourTemplate, IDC_FACCOL_GRID,
                                          IDC_FACCOL_INVIS,   IDC_FACCOL_NEXT,       IDC_FACCOL_PREVIOUS,
                                          IDC_FACCOL_UNDO};
const T_FACETCOLOURIDS kShapeFacetColourIds = {"CEditSFscShpDlg",    &kShapeFacetColourTemplate, IDC_SFACCOL_GRID,
                                               IDC_SFACCOL_INVIS,    IDC_SFACCOL_NEXT,           IDC_SFACCOL_PREVIOUS,
                                               IDC_SFACCOL_UNDO};

namespace {

constexpr int32_t kNothing = -1;

struct Picker {
    // Declared before the window, which is created over it, so that it is destroyed after it.
    std::unique_ptr<FacetColourDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    int32_t shown = -1;     // the colour the grid shows for the engine
    int32_t seenStart = -1;  // the grid's selection start at the last poll
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
};
Picker sPicker;

// Looked up afresh on each use, as the dialogue block can change between calls; null when there is
// no block or it has no room for one byte.
uint8_t* ColourByte() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= 1 ? data : nullptr;
}

// The object whose colours are edited has animation cells to step through.
bool ObjectHasCells() {
    if (gColourDialogueObject == 0) return false;
    const uint8_t* a = GetObjectAttr(gColourDialogueObject, ATTR_ANIMATIONS);
    // The length is checked first, so that the byte is read only if the attribute reaches that
    // far. A value of 1 there means a single cell, with nothing to step to.
    return a && LoadU16(a, ATTRHEAD_LENGTH) > kAnimationsSingleCellByte && a[kAnimationsSingleCellByte] != 1;
}

void CloseWindow() {
    // Compared before the reset, as the handle is the window's address; a record of another dialog
    // is left alone.
    if (sPicker.window && gEditorDialogWnd == sPicker.Handle()) gEditorDialogWnd = 0;
    sPicker.window.reset();
    gColourGridRow = 0;
}

// The window closed by the user (Close or its close box) goes for good.
bool ClosedByUser() {
    // A window that exists but is hidden counts as closed too. With no window at all there is
    // nothing to report.
    if (!sPicker.window || (sPicker.window->Exists() && sPicker.window->Visible())) return false;
    CloseWindow();
    return true;
}

// The picker a dialogue name asks for; null for a name of neither.
const T_FACETCOLOURIDS* PickerOf(const char* name) {
    const T_BRIDGEROW* row = FindBridgeRow(name);
    if (!row || !row->dialogClass) return nullptr;
    if (std::strcmp(row->dialogClass, kShapeFacetColourIds.className) == 0) return &kShapeFacetColourIds;
    if (std::strcmp(row->dialogClass, kFacetColourIds.className) == 0) return &kFacetColourIds;
    return nullptr;
}
const T_FACETCOLOURIDS& IdsFor(const char* name) {
    const T_FACETCOLOURIDS* ids = PickerOf(name);
    // Callers that need some table get the "CEditCSetCol" one for an unknown name.
    return ids ? *ids : kFacetColourIds;
}

void Open(const char* name) {
    const T_FACETCOLOURIDS& ids = IdsFor(name);
    // Tables are compared by address. The launcher calls this only with no window open, so
    // replacing the dialog cannot pull it from under a window.
    if (!sPicker.dialog || &sPicker.dialog->Ids() != &ids) sPicker.dialog = std::make_unique<FacetColourDialog>(ids);
    DialogRunner* runner = CurrentDialogRunner();
    uint8_t* colour = ColourByte();
    if (!runner || !colour) return;
    sPicker.window = runner->CreateModeless(*ids.tmpl, *sPicker.dialog);
    if (!sPicker.window) return;
    DialogControls& c = sPicker.window->Controls();
    PaletteGrid* grid = c.Grid(ids.grid);
    // Starting both from the byte keeps the first poll from taking the opening colour for a
    // change.
    sPicker.shown = sPicker.seenStart = *colour;
    if (grid) {
        grid->SetSelection(*colour);
        grid->SetMode(kFacetColourGridMode);
        // Has to follow SetMode, because it adds the rebuild flag to the mode just set.
        ReselectPalette(*grid, gPaletteNumber);
    }
    c.SetCheck(ids.invis, (gWorldConfigFlags & kConfigFlagInvisibleFacets) != 0);
    const bool cells = ObjectHasCells();
    c.Enable(ids.next, cells);
    c.Enable(ids.previous, cells);
    sPicker.window->Show(true);
    c.Redraw(ids.grid);
    gEditorDialogWnd = sPicker.Handle();
    gColourGridRow = kPaletteGridSide;
}

// Needs an open window. The user's pick is handled before the engine's change, so if both happened
// since the last poll, the pick wins.
void Poll() {
    const T_FACETCOLOURIDS& ids = sPicker.dialog->Ids();
    DialogControls& c = sPicker.window->Controls();
    PaletteGrid* grid = c.Grid(ids.grid);
    uint8_t* colour = ColourByte();
    if (grid && colour) {
        // With everything at 20, a click on 35 sets seenStart, the byte and shown to 35, so the
        // test below sees no engine change. An out-of-range start is remembered but not stored.
        if (grid->SelectionStart() != sPicker.seenStart) {
            sPicker.seenStart = grid->SelectionStart();
            if (sPicker.seenStart >= 0 && sPicker.seenStart < kPaletteGridColours) {
                *colour = uint8_t(sPicker.seenStart);
                sPicker.shown = *colour;
            }
        }
        if (*colour != sPicker.shown) {
            // The engine changed the colour (a facet was picked in the view).
            sPicker.shown = *colour;
            grid->SetSelection(*colour);
            // Read back so that the next poll does not mistake this selection for a click by the
            // user.
            sPicker.seenStart = grid->SelectionStart();
            c.Redraw(ids.grid);
        }
        if (grid->Mode() & PALGRID_REBUILD) c.Redraw(ids.grid);
    }
    if (gMouseState && (gMouseState->buttons & POINTER_BUTTONS)) {
        // The buttons held tell the engine whether to paint or to take the colour.
        gLastInputModifiers = uint8_t(gMouseState->buttons & POINTER_BUTTONS);
        gDialogueResult = kFacetColourPick;
        // The shape editor's loop picks the facet under the pointer.
        if (&ids == &kShapeFacetColourIds) gFacetEditorState = 1;
    }
}

}  // namespace

// Only leaves a code for the engine, which does the work. False keeps the window open; Close and
// Cancel both answer OK, since there is nothing to take back.
bool FacetColourDialog::OnCommand(DialogControls&, int32_t id, int32_t* endCode) {
    if (id == ids_.invis) gDialogueResult = kFacetColourInvis;
    else if (id == ids_.next) gDialogueResult = kFacetColourNext;
    else if (id == ids_.previous) gDialogueResult = kFacetColourPrevious;
    else if (id == ids_.undo) gDialogueResult = kFacetColourUndo;
    else if (id == IDOK || id == IDCANCEL) {
        gDialogueResult = DLGRESULT_OK;
        *endCode = IDOK;
        return true;
    }
    return false;
}

void LaunchFacetColour(const char* name) {
    if (IsCloseRequest(name)) {
        CloseWindow();
        return;
    }
    if (ClosedByUser()) {
        // A code already left by a button is kept; otherwise OK tells the engine that the picker
        // has ended.
        if (gDialogueResult == 0) gDialogueResult = DLGRESULT_OK;
        return;
    }
    // A request for the other picker closes the one that is open.
    if (sPicker.window && PickerOf(name) && &sPicker.dialog->Ids() != PickerOf(name)) CloseWindow();
    if (!sPicker.window) {
        Open(name);
    } else {
        // Comes before the messages, so a button handled there replaces a pick code set by the
        // poll.
        Poll();
        PumpMessages();
        // Closed while the messages were handled: the window goes at once.
        ClosedByUser();
    }
    // Zero means that nothing happened in this call; any other code reaches the engine unchanged.
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

void CloseFacetColourWindow() { CloseWindow(); }

bool ReselectPalette(PaletteGrid& grid, int32_t number) {
    // On failure the grid's mode and the display device are left as they were.
    if (SelectPalette(number) != 0) return false;
    grid.SetMode(grid.Mode() | PALGRID_REBUILD);
    if (gActiveDeviceCounts[DEVCLASS_DISPLAY] > 0) {
        // The palette and then its shading data go to the device for the same range of entries,
        // starting at 0. Without an active display device only the grid is affected.
        T_PALETTERANGE palette{0, kPaletteGridColours, gPaletteRgb};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_PALETTE, &palette);
        T_PALETTERANGE shading{0, kPaletteGridColours, gPaletteColourInfo};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_SHADING, &shading);
    }
    return true;
}

namespace {
// Serves both registrations; the dialogue name decides which table the dialog gets.
std::unique_ptr<BridgeDialog> MakeFacetColour(const char* name) { return std::make_unique<FacetColourDialog>(IdsFor(name)); }
}  // namespace

void RegisterFacetColourDialog() {
    RegisterBridgeDialog({"CEditCSetCol", &kFacetColourTemplate, MakeFacetColour, LaunchFacetColour});
    // The shape editor's facet colour picker shows the same window.
    RegisterBridgeDialog({"CEditSFscShpDlg", &kShapeFacetColourTemplate, MakeFacetColour, LaunchFacetColour});
}
