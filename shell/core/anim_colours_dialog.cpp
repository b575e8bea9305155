/*
 * Runs the two animated-colour windows, one Open object each, with a T_ANIMCOLOURSFORM holding
 * what differs between them. The engine polls through Launch: the first call opens the window, and
 * later calls refresh it, follow the user's picks and pump messages. Colours travel between the
 * block at gDialogueData, the rows in gFacetNodes and the palette grid. Answers go out through
 * gDialogueResult, while gColourDialogFlag asks for a reload from the block. Both windows use
 * these same globals.
 */
#include "shell/core/anim_colours_dialog.h"

#include <memory>
#include <span>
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

// OK and Cancel have their own ids here instead of IDOK and IDCANCEL, so OnCommand has to accept
// both pairs.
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

// The answer of a poll in which the user decided nothing; Launch puts it in place of 0.
constexpr int32_t kNothing = -1;
constexpr int32_t kCellsAt = -4;  // i16 before the block
constexpr int32_t kRowAt = -2;    // i16 before the block (the shape editor's)
constexpr int32_t kCellAt = 0;
constexpr const char* kCheckCaption = "Animated Colours";

// A button that answers and leaves the window up.
struct T_STAYBUTTON {
    int32_t id, result;
};
constexpr T_STAYBUTTON kShapeStayButtons[] = {
    {IDC_SACL_PREVIOUS, DLGRESULT_PREVIOUS},
    {IDC_SACL_NEXT, DLGRESULT_NEXT},
};
constexpr T_STAYBUTTON kWorldStayButtons[] = {
    {IDC_WACL_TO_SHAPE, 0x54000010},      {IDC_WACL_FROM_SHAPE, 0x54000011},
    {IDC_WACL_TO_CURRENT, 0x54000012},    {IDC_WACL_FROM_CURRENT, 0x54000013},
    {IDC_WACL_PREVIOUS, DLGRESULT_PREVIOUS}, {IDC_WACL_NEXT, DLGRESULT_NEXT},
    {IDC_WACL_BEFORE, DLGRESULT_INSERT_BEFORE}, {IDC_WACL_AFTER, DLGRESULT_INSERT_AFTER},
    {IDC_WACL_FIRST, DLGRESULT_INSERT_FIRST}, {IDC_WACL_LAST, DLGRESULT_INSERT_LAST},
};

// What tells the two editors' windows apart.
struct T_ANIMCOLOURSFORM {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    // Control ids of the facet list, the palette grid and the two number fields.
    int32_t tree, grid, cell, cells;
    int32_t ok, cancel, remove;  // the template's OK and Cancel (IDOK and IDCANCEL answer too) and Delete
    std::span<const T_STAYBUTTON> stayButtons;
    bool wordCell;          // the current cell is an i16 (else a byte)
    bool rowOffset;         // the current cell's colours start at the i16 at kRowAt (else at 0)
    int32_t colourAnswer;   // the answer of a colour given to a row; 0: none
    // True when Cancel also sets gFacetEditorState to 0; OK does so in both windows.
    bool cancelEndsFacetEdit;
};
constexpr T_ANIMCOLOURSFORM kShapeForm = {
    "CEditSAnimColDlg", &kShapeAnimColoursTemplate,
    IDC_SACL_TREE, IDC_SACL_GRID, IDC_SACL_CELL, IDC_SACL_CELLS,
    IDOK, IDCANCEL, IDC_SACL_DELETE,
    kShapeStayButtons, true, true, 0, true,
};
constexpr T_ANIMCOLOURSFORM kWorldForm = {
    "CEditWAnimColDlg", &kWorldAnimColoursTemplate,
    IDC_WACL_TREE, IDC_WACL_GRID, IDC_WACL_CELL, IDC_WACL_CELLS,
    IDC_WACL_OK, IDC_WACL_CANCEL, IDC_WACL_DELETE,
    kWorldStayButtons, false, false, kWorldAnimColourChanged, false,
};

// Gives the block only when there is room for the cell number at its start and for the 4 bytes
// before it, which hold the i16 values at -4 and -2. Callers must handle null, since the block is
// looked up afresh each time.
uint8_t* Block() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    if (!data || DialDataRoom(data) < 2 || DialDataRoom(data + kCellsAt) < -kCellsAt) return nullptr;
    return data;
}

class AnimColoursDialog;

// One editor's window while it is up.
struct Open {
    explicit Open(const T_ANIMCOLOURSFORM& f) : form(f) {}
    const T_ANIMCOLOURSFORM& form;
    std::unique_ptr<AnimColoursDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    // The list row and grid colour that Follow dealt with last. A difference from the controls is
    // how it notices a user's action.
    int32_t seenRow = -1, seenColour = -1;
    // The window's address as a number, used to tell in gEditorDialogWnd whose window is current.
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }

    // The block's byte of facet k in the current cell, or null outside its reach.
    uint8_t* ColourOf(int32_t k) const {
        uint8_t* data = Block();
        if (!data || k < 1) return nullptr;
        // With a row offset of 20, facet 3 is at byte 20 + 3 + 1 = 24; in the world editor's block
        // it is at byte 4. The check below keeps the write off the cell number in bytes 0 and 1
        // and inside the block.
        const int32_t at = (form.rowOffset ? LoadI16(data + kRowAt, 0) : 0) + k + 1;
        return at >= 2 && at < DialDataRoom(data) ? data + at : nullptr;
    }
    void ColoursFromBlock() const;
    void ShowAll(DialogControls& c) const;
    void Follow(DialogControls& c);
    void Close();
    bool OpenWindow();
    // False before the window is made; true once it has been destroyed or hidden.
    bool Ended() const { return window && (!window->Exists() || !window->Visible()); }
    void Launch();
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode);
};
Open sShape{kShapeForm}, sWorld{kWorldForm};

class AnimColoursDialog : public BridgeDialog {
public:
    explicit AnimColoursDialog(Open& open) : open_(open) {}
    const char* ClassName() const override { return open_.form.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // Nothing to do here: OpenWindow fills the controls itself once CreateModeless has returned.
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override {
        return open_.OnCommand(controls, id, endCode);
    }

private:
    Open& open_;
};

// False for row -1 (no selection), for a row past the end and for rows that carry no colour of
// their own.
bool ColourRow(int32_t row) { return row >= 0 && size_t(row) < gFacetNodes.size() && IsRecordRow(gFacetNodes[size_t(row)]); }

// Each facet and mesh-head row takes its colour from the current cell by its facet number.
void Open::ColoursFromBlock() const {
    for (T_FACETNODE& row : gFacetNodes)
        if (IsRecordRow(row))
            if (const uint8_t* c = ColourOf(row.number)) row.colour = *c;
}

// The cell and the number of cells, and the rows.
void Open::ShowAll(DialogControls& c) const {
    const uint8_t* data = Block();
    // Without a block the window shows cell 0 of 0.
    const int32_t cell = !data ? 0 : form.wordCell ? LoadI16(data + kCellAt, 0) : data[kCellAt];
    c.SetText(form.cell, std::to_string(cell));
    c.SetText(form.cells, std::to_string(data ? LoadI16(data + kCellsAt, 0) : 0));
    // The selected row is read before the list text is replaced and set again afterwards, so that
    // a refresh does not move the user's selection.
    const int32_t row = c.ListRow(form.tree);
    c.SetText(form.tree, FacetRowsText());
    c.SetListRow(form.tree, row);
    c.Redraw(form.grid);
}

// A new row selection shows its colour in the grid; a new colour picked in
// the grid goes to the selected row and into the block.
void Open::Follow(DialogControls& c) {
    PaletteGrid* grid = c.Grid(form.grid);
    if (!grid) return;
    const int32_t row = c.ListRow(form.tree);
    if (row != seenRow) {
        seenRow = row;
        if (ColourRow(row)) {
            grid->SetSelection(gFacetNodes[size_t(row)].colour);
            // Recorded at once, so that the colour just put into the grid is not taken below for
            // one the user picked.
            seenColour = grid->SelectionStart();
            c.Redraw(form.grid);
        }
    }
    const int32_t start = grid->SelectionStart();
    if (start == seenColour) return;
    // Noted even when no colour row is selected; otherwise an old pick would be given to the row
    // selected next.
    seenColour = start;
    if (!ColourRow(row) || start < 0 || start >= kPaletteGridColours) return;
    T_FACETNODE& node = gFacetNodes[size_t(row)];
    node.colour = uint8_t(start);
    if (uint8_t* byte = ColourOf(node.number)) {
        *byte = node.colour;
        // Set only after the byte has reached the block, because the engine takes the cell from
        // there.
        if (form.colourAnswer != 0) gDialogueResult = form.colourAnswer;
    }
    c.SetText(form.tree, FacetRowsText());
    c.SetListRow(form.tree, row);
}

// Has no effect when nothing is open. gEditorDialogWnd is cleared only while it still names this
// window, and the window goes before the dialog it was created over.
void Open::Close() {
    if (window && gEditorDialogWnd == Handle()) gEditorDialogWnd = 0;
    window.reset();
    dialog.reset();
}

// On false, some members may already be set; Launch calls Close to drop them.
bool Open::OpenWindow() {
    if (CheckFacetGroupOrder(kCheckCaption) != 0) return false;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner || !Block() || LoadFacetRows() < 0) return false;
    // Must follow LoadFacetRows, which supplies the rows, and come before ShowAll, which lists
    // them.
    ColoursFromBlock();
    dialog = std::make_unique<AnimColoursDialog>(*this);
    window = runner->CreateModeless(*form.tmpl, *dialog);
    if (!window) return false;
    DialogControls& c = window->Controls();
    if (PaletteGrid* grid = c.Grid(form.grid)) {
        grid->SetMode(kColourListGridMode);
        grid->SetSelection(0);
        ReselectPalette(*grid, gPaletteNumber);
        // Taken after the palette is selected, so that the starting selection does not count as a
        // pick.
        seenColour = grid->SelectionStart();
    }
    seenRow = -1;
    ShowAll(c);
    window->Show(true);
    gEditorDialogWnd = Handle();
    // The window has just been filled from the block, so a pending reload is dropped.
    gColourDialogFlag = 0;
    return true;
}

// One poll by the engine. It always leaves a non-zero gDialogueResult: an answer, or -1 while the
// window waits.
void Open::Launch() {
    if (!window) {
        if (!OpenWindow()) {
            Close();
            gDialogueResult = DLGRESULT_CANCEL;
            return;
        }
    } else if (Ended()) {
        // Destroyed behind the dialog's back: as Cancel.
        Close();
        // An answer already given, such as OK, is kept.
        if (gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        return;
    } else {
        DialogControls& c = window->Controls();
        if (gColourDialogFlag) {
            // The engine moved to another cell or changed this one: show it.
            ColoursFromBlock();
            ShowAll(c);
            // Makes Follow treat the selected row as new, so that the grid takes its colour in the
            // new cell. Otherwise it would go on showing the old cell's colour.
            seenRow = -1;
            gColourDialogFlag = 0;
        }
        // Runs before the pump, so what the user did since the last poll is taken over first.
        Follow(c);
        // A pump result of 0 counts as Cancel unless there is already an answer.
        if (PumpMessages() == 0 && gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        if (Ended() || gDialogueResult == DLGRESULT_CANCEL) Close();
    }
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

// Returns true with *endCode set only for the commands that end the window: OK, Delete and Cancel.
bool Open::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == form.tree) {
        Follow(c);
        return false;
    }
    for (const T_STAYBUTTON& b : form.stayButtons)
        if (id == b.id) {
            Follow(c);  // a colour picked since the last poll is in the block first
            // Written after Follow, which may have set the colour answer; the button's answer
            // replaces it.
            gDialogueResult = b.result;
            // The engine is expected to change the block in reply, so the next poll reloads it.
            gColourDialogFlag = 1;
            return false;
        }
    if (id == form.ok || id == IDOK || id == form.remove) {
        const bool ok = id != form.remove;
        // Brings the last pick into the block before the window ends.
        Follow(c);
        gDialogueResult = ok ? DLGRESULT_OK : DLGRESULT_DELETE;
        if (ok) gFacetEditorState = 0;
        *endCode = id;
        return true;
    }
    if (id == form.cancel || id == IDCANCEL) {
        gDialogueResult = DLGRESULT_CANCEL;
        if (form.cancelEndsFacetEdit) gFacetEditorState = 0;
        *endCode = IDCANCEL;
        return true;
    }
    return false;
}

}  // namespace

void CloseShapeAnimColoursWindow() { sShape.Close(); }
void CloseWorldAnimColoursWindow() { sWorld.Close(); }

// The first callback makes a dialog for the framework, the second is the engine's poll. Both must
// use the same Open object.
void RegisterShapeAnimColoursDialog() {
    RegisterBridgeDialog({kShapeForm.className, kShapeForm.tmpl,
                          [](const char*) -> std::unique_ptr<BridgeDialog> { return std::make_unique<AnimColoursDialog>(sShape); },
                          [](const char*) { sShape.Launch(); }});
}
void RegisterWorldAnimColoursDialog() {
    RegisterBridgeDialog({kWorldForm.className, kWorldForm.tmpl,
                          [](const char*) -> std::unique_ptr<BridgeDialog> { return std::make_unique<AnimColoursDialog>(sWorld); },
                          [](const char*) { sWorld.Launch(); }});
}
