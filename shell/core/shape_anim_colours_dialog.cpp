/*
 * Lets the user colour the facets of an animated shape one cell at a time, in one modeless window
 * that sOpen keeps between polls. The first LaunchShapeAnimColours call opens it; later calls
 * reload the rows when gColourDialogFlag is set, let Follow compare the list row and the grid
 * selection with those last seen, pump messages and close a window that has ended. Colours go
 * straight into gDialogueData, so no end code has to store them. OnCommand reports buttons through
 * gDialogueResult, and a poll without news answers -1.
 */
#include "shell/core/shape_anim_colours_dialog.h"

#include <memory>
#include <string>

#include "editors/shape/facet_tree.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/core/config.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

using K = T_CONTROLKIND;

const T_DLGTEMPLATE kShapeAnimColoursTemplate = {
    IDD_SHAPE_ANIM_COLOURS,
    "Animated Colors",
    330,
    156,
    8,
    "Sans Serif",
    {
        {K::ListBox, IDC_SACL_TREE, "", 7, 7, 120, 142},
        {K::PaletteGrid, IDC_SACL_GRID, "", 134, 7, 128, 128},
        {K::DefPushButton, IDOK, "OK", 269, 7, 54, 14},
        {K::PushButton, IDCANCEL, "Cancel", 269, 25, 54, 14},
        {K::PushButton, IDC_SACL_PREVIOUS, "&Prev", 269, 43, 54, 14},
        {K::PushButton, IDC_SACL_NEXT, "&Next", 269, 61, 54, 14},
        {K::PushButton, IDC_SACL_DELETE, "&Delete", 269, 79, 54, 14},
        {K::Static, -1, "Cell", 269, 101, 20, 8},
        {K::Edit, IDC_SACL_CELL, "", 291, 99, 32, 12},
        {K::Static, -1, "of", 269, 117, 20, 8},
        {K::Edit, IDC_SACL_CELLS, "", 291, 115, 32, 12},
    },
};

namespace {

constexpr int32_t kNothing = -1;
constexpr int32_t kPrevious = 0x54000002, kNext = 0x54000003, kDelete = 0x54000001;
constexpr int32_t kCellsAt = -4, kRowAt = -2, kCellAt = 0;
constexpr const char* kCheckCaption = "Animated Colours";

// The pointer stands behind a four-byte header, so room is needed both for the word at 0 and for
// the four bytes from -4; null when either falls short.
uint8_t* Block() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    if (!data || DialDataRoom(data) < 2 || DialDataRoom(data + kCellsAt) < -kCellsAt) return nullptr;
    return data;
}
// The block's byte of facet k in the current row, or null outside its reach.
uint8_t* ColourOf(int32_t k) {
    uint8_t* data = Block();
    if (!data || k < 1) return nullptr;
    // With a row offset of 10, facet 3 lies at byte 14. The smallest result allowed is 2, as bytes
    // 0 and 1 hold the current cell.
    const int32_t at = LoadI16(data + kRowAt, 0) + k + 1;
    return at >= 2 && at < DialDataRoom(data) ? data + at : nullptr;
}
int32_t Word(int32_t offset) {
    const uint8_t* data = Block();
    return data ? LoadI16(data + offset, 0) : 0;
}

class ShapeAnimColoursDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditSAnimColDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// The window is created on a reference to the dialog and must go first. CloseWindow keeps that
// order, and so do the members, which are destroyed in reverse order of declaration.
struct Open {
    std::unique_ptr<ShapeAnimColoursDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    int32_t seenRow = -1, seenColour = -1;
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
};
Open sOpen;

bool ColourRow(int32_t row) { return row >= 0 && size_t(row) < gFacetNodes.size() && IsRecordRow(gFacetNodes[size_t(row)]); }

// Each facet and mesh-head row takes its colour from the current row by its facet number.
void ColoursFromBlock() {
    for (T_FACETNODE& row : gFacetNodes)
        if (IsRecordRow(row))
            if (const uint8_t* c = ColourOf(row.number)) row.colour = *c;
}

void ShowAll(DialogControls& c) {
    c.SetText(IDC_SACL_CELL, std::to_string(Word(kCellAt)));
    c.SetText(IDC_SACL_CELLS, std::to_string(Word(kCellsAt)));
    // The row is read before the list text is replaced and set again afterwards, so a refresh
    // keeps the user's place.
    const int32_t row = c.ListRow(IDC_SACL_TREE);
    c.SetText(IDC_SACL_TREE, FacetRowsText());
    c.SetListRow(IDC_SACL_TREE, row);
    c.Redraw(IDC_SACL_GRID);
}

// Turns differences from seenRow and seenColour into actions. A newly selected row of colour 12
// sets the grid and seenColour to 12, so nothing is stored; picking 40 then differs from 12 and
// goes into the node and the block.
void Follow(DialogControls& c) {
    PaletteGrid* grid = c.Grid(IDC_SACL_GRID);
    if (!grid) return;
    const int32_t row = c.ListRow(IDC_SACL_TREE);
    if (row != sOpen.seenRow) {
        sOpen.seenRow = row;
        if (ColourRow(row)) {
            grid->SetSelection(gFacetNodes[size_t(row)].colour);
            sOpen.seenColour = grid->SelectionStart();
            c.Redraw(IDC_SACL_GRID);
        }
    }
    const int32_t start = grid->SelectionStart();
    if (start == sOpen.seenColour) return;
    // Noted before the row is tested, so a pick made with no facet or mesh-head row selected is
    // dropped.
    sOpen.seenColour = start;
    if (!ColourRow(row) || start < 0 || start >= kPaletteGridColours) return;
    T_FACETNODE& node = gFacetNodes[size_t(row)];
    node.colour = uint8_t(start);
    if (uint8_t* c2 = ColourOf(node.number)) *c2 = node.colour;
    const int32_t keep = c.ListRow(IDC_SACL_TREE);
    c.SetText(IDC_SACL_TREE, FacetRowsText());
    c.SetListRow(IDC_SACL_TREE, keep);
}

void CloseWindow() {
    // Cleared only while it still names this window, so another dialog's handle survives.
    if (sOpen.window && gEditorDialogWnd == sOpen.Handle()) gEditorDialogWnd = 0;
    sOpen.window.reset();
    sOpen.dialog.reset();
}

// On false the caller runs CloseWindow, which drops a dialog object made without a window. The
// rows must be loaded before ColoursFromBlock can fill them.
bool OpenWindow() {
    if (CheckFacetGroupOrder(kCheckCaption) != 0) return false;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner || !Block() || LoadFacetRows() < 0) return false;
    ColoursFromBlock();
    sOpen.dialog = std::make_unique<ShapeAnimColoursDialog>();
    sOpen.window = runner->CreateModeless(kShapeAnimColoursTemplate, *sOpen.dialog);
    if (!sOpen.window) return false;
    DialogControls& c = sOpen.window->Controls();
    if (PaletteGrid* grid = c.Grid(IDC_SACL_GRID)) {
        grid->SetMode(kColourListGridMode);
        grid->SetSelection(0);
        ReselectPalette(*grid, gPaletteNumber);
        // The starting selection counts as seen; otherwise the first Follow would take it for a
        // pick.
        sOpen.seenColour = grid->SelectionStart();
    }
    sOpen.seenRow = -1;
    ShowAll(c);
    sOpen.window->Show(true);
    gEditorDialogWnd = sOpen.Handle();
    gColourDialogFlag = 0;
    return true;
}

bool Ended() { return sOpen.window && (!sOpen.window->Exists() || !sOpen.window->Visible()); }

void LaunchShapeAnimColours(const char*) {
    if (!sOpen.window) {
        if (!OpenWindow()) {
            CloseWindow();
            gDialogueResult = DLGRESULT_CANCEL;
            return;
        }
    } else if (Ended()) {
        // Destroyed behind the dialog's back: as Cancel.
        CloseWindow();
        // A result already set by a button is kept.
        if (gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        return;
    } else {
        DialogControls& c = sOpen.window->Controls();
        if (gColourDialogFlag) {
            // The engine moved to another cell: show its colours.
            ColoursFromBlock();
            ShowAll(c);
            // Makes Follow load the grid again, since the same row may have another colour in the
            // new cell.
            sOpen.seenRow = -1;
            gColourDialogFlag = 0;
        }
        Follow(c);
        if (PumpMessages() == 0 && gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        if (Ended() || gDialogueResult == DLGRESULT_CANCEL) CloseWindow();
    }
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

std::unique_ptr<BridgeDialog> MakeShapeAnimColours(const char*) { return std::make_unique<ShapeAnimColoursDialog>(); }

}  // namespace

// Follow runs before the result is set, so a pick not yet polled still lands in the cell being
// left. Cancel skips it, but picks stored earlier stay in the block.
bool ShapeAnimColoursDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDC_SACL_TREE) {
        Follow(c);
        return false;
    }
    if (id == IDC_SACL_PREVIOUS || id == IDC_SACL_NEXT) {
        Follow(c);
        gDialogueResult = id == IDC_SACL_NEXT ? kNext : kPrevious;
        // Tells the next poll to reload the colours and the cell number.
        gColourDialogFlag = 1;
        return false;
    }
    if (id == IDOK || id == IDC_SACL_DELETE) {
        Follow(c);
        gDialogueResult = id == IDOK ? DLGRESULT_OK : kDelete;
        if (id == IDOK) gFacetEditorState = 0;
        *endCode = id;
        return true;
    }
    if (id == IDCANCEL) {
        gDialogueResult = DLGRESULT_CANCEL;
        gFacetEditorState = 0;
        *endCode = id;
        return true;
    }
    return false;
}

void CloseShapeAnimColoursWindow() { CloseWindow(); }

void RegisterShapeAnimColoursDialog() {
    RegisterBridgeDialog({"CEditSAnimColDlg", &kShapeAnimColoursTemplate, MakeShapeAnimColours, LaunchShapeAnimColours});
}
