/*
 * Runs a modeless window that edits the facet colours in the current cell of the block at
 * gDialogueData. LaunchWorldAnimColours opens the window on one call and does one poll on each
 * later call, leaving its answer in gDialogueResult. Follow carries a picked colour from the grid
 * to the selected row and the block, and ColoursFromBlock carries colours the other way. The cell
 * and transfer buttons only report a result and set gColourDialogFlag, which makes the next poll
 * read the block again.
 */
#include "shell/core/world_anim_colours_dialog.h"

#include <memory>
#include <string>

#include "editors/shape/facet_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

using K = T_CONTROLKIND;

const T_DLGTEMPLATE kWorldAnimColoursTemplate = {
    IDD_WORLD_ANIM_COLOURS,
    "Animated Colors",
    390,
    156,
    8,
    "Sans Serif",
    {
        {K::ListBox, IDC_WACL_TREE, "", 7, 7, 120, 142},
        {K::PaletteGrid, IDC_WACL_GRID, "", 134, 7, 128, 128},
        {K::DefPushButton, IDC_WACL_OK, "OK", 269, 7, 54, 14},
        {K::PushButton, IDC_WACL_CANCEL, "Cancel", 269, 25, 54, 14},
        {K::PushButton, IDC_WACL_TO_SHAPE, "> Shape", 269, 43, 54, 14},
        {K::PushButton, IDC_WACL_FROM_SHAPE, "< Shape", 269, 61, 54, 14},
        {K::PushButton, IDC_WACL_TO_CURRENT, "> Current", 269, 79, 54, 14},
        {K::PushButton, IDC_WACL_FROM_CURRENT, "< Current", 269, 97, 54, 14},
        {K::PushButton, IDC_WACL_DELETE, "&Delete", 269, 115, 54, 14},
        {K::PushButton, IDC_WACL_PREVIOUS, "&Previous", 329, 7, 54, 14},
        {K::PushButton, IDC_WACL_NEXT, "&Next", 329, 25, 54, 14},
        {K::PushButton, IDC_WACL_BEFORE, "&Before", 329, 43, 54, 14},
        {K::PushButton, IDC_WACL_AFTER, "&After", 329, 61, 54, 14},
        {K::PushButton, IDC_WACL_FIRST, "&First", 329, 79, 54, 14},
        {K::PushButton, IDC_WACL_LAST, "&Last", 329, 97, 54, 14},
        {K::Static, -1, "Cell", 329, 119, 20, 8},
        {K::Edit, IDC_WACL_CELL, "", 351, 117, 32, 12},
        {K::Static, -1, "of", 329, 135, 20, 8},
        {K::Edit, IDC_WACL_CELLS, "", 351, 133, 32, 12},
    },
};

namespace {

constexpr int32_t kNothing = -1;
constexpr int32_t kCellsAt = -4;  // i16 before the block
constexpr int32_t kCellAt = 0;    // byte
constexpr const char* kCheckCaption = "Animated Colours";

// The buttons that answer and leave the window up: the transfers and the cells.
struct T_STAYBUTTON {
    int32_t id, result;
};
constexpr T_STAYBUTTON kStayButtons[] = {
    {IDC_WACL_TO_SHAPE, 0x54000010},      {IDC_WACL_FROM_SHAPE, 0x54000011},
    {IDC_WACL_TO_CURRENT, 0x54000012},    {IDC_WACL_FROM_CURRENT, 0x54000013},
    {IDC_WACL_PREVIOUS, DLGRESULT_PREVIOUS}, {IDC_WACL_NEXT, DLGRESULT_NEXT},
    {IDC_WACL_BEFORE, DLGRESULT_INSERT_BEFORE}, {IDC_WACL_AFTER, DLGRESULT_INSERT_AFTER},
    {IDC_WACL_FIRST, DLGRESULT_INSERT_FIRST}, {IDC_WACL_LAST, DLGRESULT_INSERT_LAST},
};

// Null unless the block has at least two bytes and the four bytes before it, which hold the cell
// count, are within reach too. Other code here relies on this check before it reads.
uint8_t* Block() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    if (!data || DialDataRoom(data) < 2 || DialDataRoom(data + kCellsAt) < -kCellsAt) return nullptr;
    return data;
}
// The block's byte of facet k in the current cell, or null outside its reach.
uint8_t* ColourOf(int32_t k) {
    uint8_t* data = Block();
    // Facet numbers start at 1 and facet k lies at byte k + 1. With room for 10 bytes, facet 8
    // uses byte 9, the last one, and facet 9 gives null.
    if (!data || k < 1 || k + 1 >= DialDataRoom(data)) return nullptr;
    return data + k + 1;
}

class WorldAnimColoursDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWAnimColDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// The window is created with a reference to the dialog, so the dialog is declared first and
// destroyed last. The seen values are what Follow last handled; it acts only when the controls
// differ from them.
struct Open {
    std::unique_ptr<WorldAnimColoursDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    int32_t seenRow = -1, seenColour = -1;
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
};
Open sOpen;

bool ColourRow(int32_t row) { return row >= 0 && size_t(row) < gFacetNodes.size() && IsRecordRow(gFacetNodes[size_t(row)]); }

// Each facet and mesh-head row takes its colour from the current cell by its facet number.
void ColoursFromBlock() {
    // Rows whose facet number lies outside the block keep the colour they have.
    for (T_FACETNODE& row : gFacetNodes)
        if (IsRecordRow(row))
            if (const uint8_t* c = ColourOf(row.number)) row.colour = *c;
}

// The cell and the number of cells, and the rows.
void ShowAll(DialogControls& c) {
    if (const uint8_t* data = Block()) {
        c.SetText(IDC_WACL_CELL, std::to_string(data[kCellAt]));
        c.SetText(IDC_WACL_CELLS, std::to_string(LoadI16(data + kCellsAt, 0)));
    }
    const int32_t row = c.ListRow(IDC_WACL_TREE);
    c.SetText(IDC_WACL_TREE, FacetRowsText());
    c.SetListRow(IDC_WACL_TREE, row);
    c.Redraw(IDC_WACL_GRID);
}

// A new row selection shows its colour in the grid; a new colour picked in
// the grid goes to the selected row and into the block, and the engine is told.
void Follow(DialogControls& c) {
    PaletteGrid* grid = c.Grid(IDC_WACL_GRID);
    if (!grid) return;
    const int32_t row = c.ListRow(IDC_WACL_TREE);
    if (row != sOpen.seenRow) {
        sOpen.seenRow = row;
        if (ColourRow(row)) {
            grid->SetSelection(gFacetNodes[size_t(row)].colour);
            // Remembering the colour just set keeps it from being taken for a pick below.
            // Selecting a row of colour 17 makes this 17 and nothing is written; picking 40 then
            // differs and goes to the row and the block.
            sOpen.seenColour = grid->SelectionStart();
            c.Redraw(IDC_WACL_GRID);
        }
    }
    const int32_t start = grid->SelectionStart();
    if (start == sOpen.seenColour) return;
    sOpen.seenColour = start;
    // A pick made while no colour row is selected is dropped, and since it is already marked as
    // seen, selecting a row later does not apply it.
    if (!ColourRow(row) || start < 0 || start >= kPaletteGridColours) return;
    T_FACETNODE& node = gFacetNodes[size_t(row)];
    node.colour = uint8_t(start);
    if (uint8_t* byte = ColourOf(node.number)) {
        *byte = node.colour;
        gDialogueResult = kWorldAnimColourChanged;
    }
    c.SetText(IDC_WACL_TREE, FacetRowsText());
    c.SetListRow(IDC_WACL_TREE, row);
}

// Also cleans up after an OpenWindow that failed half way, since resetting an empty pointer does
// nothing. gEditorDialogWnd is cleared only while it still names this window, and the window goes
// before the dialog it refers to.
void CloseWindow() {
    if (sOpen.window && gEditorDialogWnd == sOpen.Handle()) gEditorDialogWnd = 0;
    sOpen.window.reset();
    sOpen.dialog.reset();
}

bool OpenWindow() {
    if (CheckFacetGroupOrder(kCheckCaption) != 0) return false;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner || !Block() || LoadFacetRows() < 0) return false;
    ColoursFromBlock();
    sOpen.dialog = std::make_unique<WorldAnimColoursDialog>();
    sOpen.window = runner->CreateModeless(kWorldAnimColoursTemplate, *sOpen.dialog);
    if (!sOpen.window) return false;
    DialogControls& c = sOpen.window->Controls();
    if (PaletteGrid* grid = c.Grid(IDC_WACL_GRID)) {
        grid->SetMode(kColourListGridMode);
        grid->SetSelection(0);
        ReselectPalette(*grid, gPaletteNumber);
        // Read back after the palette is set up, so that the grid's starting selection does not
        // count as a pick at the first poll.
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

// Zero in gDialogueResult means no answer yet, so the caller has to clear it before each call. A
// poll that ends without an answer returns kNothing, and a window that vanished without one counts
// as Cancel.
void LaunchWorldAnimColours(const char*) {
    if (!sOpen.window) {
        if (!OpenWindow()) {
            CloseWindow();
            gDialogueResult = DLGRESULT_CANCEL;
            return;
        }
    } else if (Ended()) {
        // Destroyed behind the dialog's back: as Cancel.
        CloseWindow();
        if (gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        return;
    } else {
        DialogControls& c = sOpen.window->Controls();
        if (gColourDialogFlag) {
            // The engine moved to another cell or changed this one: show it.
            ColoursFromBlock();
            ShowAll(c);
            // Makes Follow treat the selected row as new, so the grid shows that row's colour in
            // the cell now current.
            sOpen.seenRow = -1;
            gColourDialogFlag = 0;
        }
        Follow(c);
        if (PumpMessages() == 0 && gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        if (Ended() || gDialogueResult == DLGRESULT_CANCEL) CloseWindow();
    }
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

std::unique_ptr<BridgeDialog> MakeWorldAnimColours(const char*) { return std::make_unique<WorldAnimColoursDialog>(); }

}  // namespace

bool WorldAnimColoursDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDC_WACL_TREE) {
        Follow(c);
        return false;
    }
    for (const T_STAYBUTTON& b : kStayButtons)
        if (id == b.id) {
            Follow(c);  // a colour picked since the last poll is in the block first
            // Set after Follow, which may have put kWorldAnimColourChanged here; that colour is in
            // the block by then, so replacing the result loses nothing.
            gDialogueResult = b.result;
            gColourDialogFlag = 1;
            return false;
        }
    if (id == IDC_WACL_OK || id == IDOK || id == IDC_WACL_DELETE) {
        const bool ok = id != IDC_WACL_DELETE;
        Follow(c);
        gDialogueResult = ok ? DLGRESULT_OK : DLGRESULT_DELETE;
        if (ok) gFacetEditorState = 0;
        *endCode = id;
        return true;
    }
    // Follow is not called here, so a colour picked since the last poll is dropped; earlier picks
    // are already in the block.
    if (id == IDC_WACL_CANCEL || id == IDCANCEL) {
        gDialogueResult = DLGRESULT_CANCEL;
        *endCode = IDCANCEL;
        return true;
    }
    return false;
}

void CloseWorldAnimColoursWindow() { CloseWindow(); }

void RegisterWorldAnimColoursDialog() {
    RegisterBridgeDialog({"CEditWAnimColDlg", &kWorldAnimColoursTemplate, MakeWorldAnimColours, LaunchWorldAnimColours});
}
