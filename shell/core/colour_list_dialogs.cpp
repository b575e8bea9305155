/*
 * Runs the modeless colour-list windows and the modal colour picker that the engine requests by
 * name. The first request for a list opens its window, and each later one is a single step that
 * refreshes, follows the selection and pumps messages until gDialogueResult holds an answer.
 * Colours travel from the data block into gFacetNodes, from there to the list and the grid, and
 * back into the block when a button hands them over. The one sOpen record holds the window between
 * calls, so only one list can be open at a time.
 */
#include "shell/core/colour_list_dialogs.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "editors/shape/facet_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

// An entry's position is also the position of its template in ColourListTemplate, and open dialogs
// keep references to entries, so pass entries of this array and not copies.
const T_COLOURLISTDIALOG kColourListDialogs[4] = {
    {"EDIT_W_COL", "CEditWColDlg", IDD_CURRENT_COLOURS, "Current Colors", "Current Colours", 1964, 2040,
     2047, 2046, 1966, 1967, 1968, 1969, 1965, 1970,
     {"> Shape", "< Shape", "> Initial", "< Initial", "&Delete", "&All 1 Color"}, true},
    {"EDIT_W_DEF", "CEditWInitColDlg", IDD_INITIAL_COLOURS, "Initial Colors", "Initial Colours", 2006, 2007,
     2005, 2013, 2008, 2009, 2010, 2011, 2012, 2014,
     {"> Shape", "< Shape", "> Current", "< Current", "&Delete", "All 1 Color"}, true},
    {"EDIT_W_LIT", "CEditWLitColDlg", IDD_LIT_COLOURS, "Lit Colors", "Lit Colours", 2015, 2039,
     2023, 2022, 2172, 2016, 2018, 2019, 2021, 2020,
     {"&Normalize", "< Colors", "> Initial", "< Initial", "&Delete", "All 1 Color"}, false},
    {"EDIT_W_DLC", "CEditWInitLitColDlg", IDD_INITIAL_LIT_COLOURS, "Initial Lit Colors", "Initial Lit Colours", 2056,
     2057, 2060, 2059, 2055, 2053, 2051, 2052, 2058, 2054,
     {"Normalize", "< Colors", "> Lit Color", "< Lit Color", "&Delete", "All 1 Color"}, false},
};

const T_DLGTEMPLATE kSelectColourTemplate = {
    IDD_SELECT_COLOUR,
    "Select Color",
    200,
    142,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::PaletteGrid, IDC_SELCOL_GRID, "", 7, 7, 128, 128},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 143, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 143, 25, 50, 14},
    },
};

namespace {

// Reported by a call that leaves the window open without an answer. Inside a call, 0 means that
// nothing has set a result yet.
constexpr int32_t kNothing = -1;
// Result codes of the buttons.
constexpr int32_t kToShape = 0x54000010;
constexpr int32_t kFromShape = 0x54000011;
constexpr int32_t kToSibling = 0x54000012;
constexpr int32_t kFromSibling = 0x54000013;
constexpr int32_t kErase = 0x54000001;
constexpr int32_t kSetAll = 0x54000014;
// The block: {i16 type, i16 length, colours}.
constexpr int32_t kBlockLength = 2;
// Colours start at byte 4, and the length field counts those 4 bytes too: length 10 means six
// colours.
constexpr int32_t kBlockColours = 4;

// ---- the data block ------------------------------------------------------------------------

uint8_t* Block() {
    // Null unless type and length can both be read. BlockCount gives 0 for null, so the copy loops
    // below then touch nothing.
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= kBlockColours ? data : nullptr;
}
// The colours the block holds (as far as its reach goes).
int32_t BlockCount(const uint8_t* block) {
    if (!block) return 0;
    const int32_t n = LoadI16(block, kBlockLength) - kBlockColours;
    const int32_t room = DialDataRoom(block) - kBlockColours;
    // The smaller of the stated and the reachable count: length 14 with 12 bytes of room gives
    // min(10, 8) = 8. A length below 4 gives 0.
    return std::max(0, std::min(n, room));
}

// Calls f(row, n) for each facet or mesh-head row, n counting them from 0.
template <typename F>
void ForEachColourRow(F f) {
    // Folder rows take no number: for folder, mesh, facet, folder, facet the record rows get 0, 1
    // and 2.
    int32_t n = 0;
    for (size_t row = 0; row < gFacetNodes.size(); ++row)
        if (IsRecordRow(gFacetNodes[row])) f(gFacetNodes[row], n++);
}
void ColoursFromBlock() {
    const uint8_t* block = Block();
    const int32_t count = BlockCount(block);
    ForEachColourRow([&](T_FACETNODE& row, int32_t n) {
        // Rows beyond the block's count keep the colour they had.
        if (n < count) row.colour = block[kBlockColours + n];
    });
}
void ColoursToBlock() {
    uint8_t* block = Block();
    const int32_t count = BlockCount(block);
    ForEachColourRow([&](const T_FACETNODE& row, int32_t n) {
        // Writes colour bytes only; the type and length stay as the engine set them.
        if (n < count) block[kBlockColours + n] = row.colour;
    });
}

std::string RowText(const T_FACETNODE& row) {
    // Indexed by FolderKind. It must reach as far as FKIND_LIT, since the test below lets that
    // index through; higher kinds show the blank entry 0.
    static const char* const kFolderNames[] = {"", "Mesh", "Mesh Group", "", "Associated", "", "", "", "Lit Colors"};
    std::string text(size_t(std::max(row.depth, 0)) * 4, ' ');
    char line[64];
    if (IsRecordRow(row))
        std::snprintf(line, sizeof line, "%s %d: colour %d", row.folder ? "Mesh" : "Facet", row.number, row.colour);
    else
        std::snprintf(line, sizeof line, "%s", kFolderNames[FolderKind(row) <= FKIND_LIT ? FolderKind(row) : 0]);
    return text + line;
}
std::string ListText() { return FacetRowsText(); }

// ---- the window ---------------------------------------------------------------------------------

class ColourListDialog : public BridgeDialog {
public:
    explicit ColourListDialog(const T_COLOURLISTDIALOG& d) : d_(d) {}
    const char* ClassName() const override { return d_.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // Nothing to fill here: OpenWindow sets up the list and grid once CreateModeless has returned
    // the window.
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

private:
    const T_COLOURLISTDIALOG& d_;
};

// The state of the open window, kept between the engine's calls. The window is declared after the
// dialog so that it is destroyed first, while the dialog it was created with still exists.
struct Open {
    const T_COLOURLISTDIALOG* d = nullptr;
    std::unique_ptr<ColourListDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    int32_t seenRow = -1;     // the row selected at the last look
    int32_t seenColour = -1;  // the grid's selection start at the last look
    // The window's address serves as its mark in gEditorDialogWnd; it is 0 when no window is open.
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
};
Open sOpen;

// Guards every use of a list row as an index into gFacetNodes: false for no selection, a row past
// the end, or a folder.
bool ColourRow(int32_t row) { return row >= 0 && size_t(row) < gFacetNodes.size() && IsRecordRow(gFacetNodes[size_t(row)]); }

void ShowRows(DialogControls& c) {
    // Read before the text is replaced and set again after it, so the user's selection outlives
    // the refresh.
    const int32_t row = c.ListRow(sOpen.d->list);
    c.SetText(sOpen.d->list, ListText());
    c.SetListRow(sOpen.d->list, row);
}

// A new row selection shows its colour in the grid; a new colour picked in
// the grid goes to the selected row.
void Follow(DialogControls& c) {
    PaletteGrid* grid = c.Grid(sOpen.d->grid);
    if (!grid) return;
    const int32_t row = c.ListRow(sOpen.d->list);
    // The row is looked at before the colour. Moving to a row must load that row's colour into the
    // grid, not paint the row with the colour the grid still shows from the previous one.
    if (row != sOpen.seenRow) {
        sOpen.seenRow = row;
        if (ColourRow(row)) {
            grid->SetSelection(gFacetNodes[size_t(row)].colour);
            // Remembered at once, or the test below would take this change for a pick by the user.
            // Selecting a row of colour 17 moves the grid to 17 and ends there.
            sOpen.seenColour = grid->SelectionStart();
            c.Redraw(sOpen.d->grid);
        }
    }
    const int32_t start = grid->SelectionStart();
    if (start != sOpen.seenColour) {
        // Noted even when no facet or mesh head is selected, so a pick made on a folder is not
        // applied to a row selected later.
        sOpen.seenColour = start;
        if (ColourRow(row) && start >= 0 && start < kPaletteGridColours) {
            gFacetNodes[size_t(row)].colour = uint8_t(start);
            ShowRows(c);
        }
    }
}

void CloseWindow() {
    // Must come before the reset, after which Handle() is 0. The mark is cleared only when it is
    // this window's own.
    if (sOpen.window && gEditorDialogWnd == sOpen.Handle()) gEditorDialogWnd = 0;
    sOpen.window.reset();
    sOpen.d = nullptr;
}

// Creates and fills the window. On false the caller runs CloseWindow and reports Cancel, so a
// half-made state needs no clearing here.
bool OpenWindow(const T_COLOURLISTDIALOG& d) {
    // Any answer but 0 refuses the shape, before rows are loaded or a window is made.
    if (CheckFacetGroupOrder(d.checkCaption) != 0) return false;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner || !Block()) return false;
    // The rows must be in place before the block's colours can be laid over them.
    LoadFacetRows();
    ColoursFromBlock();
    sOpen.dialog = std::make_unique<ColourListDialog>(d);
    sOpen.window = runner->CreateModeless(ColourListTemplate(d), *sOpen.dialog);
    if (!sOpen.window) return false;
    sOpen.d = &d;
    DialogControls& c = sOpen.window->Controls();
    if (PaletteGrid* grid = c.Grid(d.grid)) {
        grid->SetMode(kColourListGridMode);
        grid->SetSelection(0);
        ReselectPalette(*grid, gPaletteNumber);
        // Records the starting selection so that opening the grid does not count as a pick.
        sOpen.seenColour = grid->SelectionStart();
    }
    // Forgets the row of an earlier window, so the first selected row counts as new.
    sOpen.seenRow = -1;
    c.SetText(d.list, ListText());
    sOpen.window->Show(true);
    c.Redraw(d.grid);
    // From here until CloseWindow, LaunchSelectColour declines to run.
    gEditorDialogWnd = sOpen.Handle();
    gColourDialogFlag = 0;
    return true;
}

void Poll() {
    DialogControls& c = sOpen.window->Controls();
    // Raised by the arrow buttons in OnCommand after they write the block. By the next poll the
    // engine has had its turn with the data, so the rows are read from it again.
    if (gColourDialogFlag) {
        // The engine changed the colours: show them again.
        ColoursFromBlock();
        ShowRows(c);
        // Makes Follow treat the selected row as new, so the grid takes its refreshed colour.
        sOpen.seenRow = -1;
        gColourDialogFlag = 0;
    }
    Follow(c);
}

// A hidden window counts as ended, as does one that no longer exists; no window at all does not.
bool Ended() { return sOpen.window && (!sOpen.window->Exists() || !sOpen.window->Visible()); }

const T_COLOURLISTDIALOG* ByName(const char* name) {
    for (const T_COLOURLISTDIALOG& d : kColourListDialogs)
        if (name && std::strcmp(d.dialogue, name) == 0) return &d;
    return nullptr;
}

// One step per call: open, notice that the window is gone, or poll. It never waits for the user,
// so control returns to the engine each time.
void LaunchColourList(const char* name) {
    const T_COLOURLISTDIALOG* d = ByName(name);
    if (!d) return;
    // A request for another list replaces the open window, without handing its colours back.
    if (sOpen.window && sOpen.d != d) CloseWindow();
    if (!sOpen.window) {
        if (!OpenWindow(*d)) {
            CloseWindow();
            gDialogueResult = DLGRESULT_CANCEL;
            return;
        }
    } else if (Ended()) {
        // Destroyed behind the dialog's back: as Cancel.
        CloseWindow();
        // An answer that is already set is kept; only a missing one becomes Cancel.
        if (gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        return;
    } else {
        // Runs before the messages are pumped, so that a button pressed now acts on the colours
        // the engine has just supplied.
        Poll();
        if (PumpMessages() == 0 && gDialogueResult == 0) gDialogueResult = DLGRESULT_CANCEL;
        // An arrow's result leaves the window visible and open. A button that ended the window, or
        // a Cancel from any source, releases it here.
        if (Ended() || gDialogueResult == DLGRESULT_CANCEL) CloseWindow();
    }
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

std::unique_ptr<BridgeDialog> MakeColourList(const char* name) {
    const T_COLOURLISTDIALOG* d = ByName(name);
    // A name that matches no entry gets the first entry's dialog.
    return std::make_unique<ColourListDialog>(d ? *d : kColourListDialogs[0]);
}

// ---- Select Color --------------------------------------------------------------------------------

class SelectColourDialog : public BridgeDialog {
public:
    // Points into the engine's data block, so OK writes straight through it. When null, the grid
    // opens on 0 and OK stores nothing.
    uint8_t* colour = nullptr;
    const char* ClassName() const override { return "CEditCSelColDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        if (PaletteGrid* grid = c.Grid(IDC_SELCOL_GRID)) {
            grid->SetSelection(colour ? *colour : 0);
            grid->SetMode(kSelectColourGridMode | PALGRID_REBUILD);
            c.Redraw(IDC_SELCOL_GRID);
        }
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDOK) {
            PaletteGrid* grid = c.Grid(IDC_SELCOL_GRID);
            if (grid && colour) *colour = uint8_t(grid->SelectionStart() & 0xFF);
            gDialogueResult = DLGRESULT_OK;
        } else if (id == IDCANCEL) {
            gDialogueResult = DLGRESULT_CANCEL;
        } else {
            return false;
        }
        *endCode = id;
        return true;
    }
};

std::unique_ptr<BridgeDialog> MakeSelectColour(const char*) { return std::make_unique<SelectColourDialog>(); }

void LaunchSelectColour(const char*) {
    // An engine dialog window is open: the picker does not run over it.
    if (gEditorDialogWnd != 0) return;
    auto* data = static_cast<uint8_t*>(gDialogueData);
    // Set ahead of the checks and the dialog, so that a missing block, a missing runner or a
    // dialog closed without OK all read as Cancel. The return above leaves the result untouched.
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    if (!data || DialDataRoom(data) < 1 || !runner) return;
    SelectColourDialog dialog;
    dialog.colour = data;
    runner->RunModal(kSelectColourTemplate, dialog);
}

}  // namespace

// Returning true with *endCode set ends the window; returning false keeps it open.
bool ColourListDialog::OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) {
    const T_COLOURLISTDIALOG& d = d_;
    auto handBack = [&](int32_t code) {
        // Takes in a colour picked since the last poll before the rows are copied to the block;
        // without this the latest pick could be lost.
        Follow(controls);
        ColoursToBlock();
        gDialogueResult = code;
    };
    auto close = [&]() {
        *endCode = id;
        return true;
    };
    if (id == d.list) {
        Follow(controls);
        return false;
    }
    if (id == d.ok) {
        handBack(DLGRESULT_OK);
        gFacetEditorState = 0;
        return close();
    }
    if (id == d.cancel || id == IDCANCEL) {
        // The block is not written, so picks made since the last hand-back stay in gFacetNodes.
        gDialogueResult = DLGRESULT_CANCEL;
        return close();
    }
    if (id == d.setAll) {
        handBack(kSetAll);
        return close();
    }
    if (id == d.erase) {
        if (d.eraseReturnsColours) handBack(kErase);
        else gDialogueResult = kErase;
        return close();
    }
    const int32_t stay[][2] = {{d.toShape, kToShape}, {d.fromShape, kFromShape}, {d.toSibling, kToSibling},
                               {d.fromSibling, kFromSibling}};
    for (const auto& s : stay)
        if (id == s[0]) {
            handBack(s[1]);
            // Tells the next Poll to reload the rows from the block, where the engine may have put
            // other colours.
            gColourDialogFlag = 1;
            return false;
        }
    return false;
}

const T_COLOURLISTDIALOG* ColourListDialogOf(int32_t number) {
    for (const T_COLOURLISTDIALOG& d : kColourListDialogs)
        if (d.number == number) return &d;
    return nullptr;
}

// Builds all the templates on the first call and keeps them in static storage, so the addresses
// given to RegisterBridgeDialog stay valid.
const T_DLGTEMPLATE& ColourListTemplate(const T_COLOURLISTDIALOG& d) {
    static std::array<T_DLGTEMPLATE, 4> templates;
    static bool built = false;
    if (!built) {
        for (size_t i = 0; i < templates.size(); ++i) {
            const T_COLOURLISTDIALOG& e = kColourListDialogs[i];
            constexpr int16_t kButtonX = 269, kButtonW = 54, kButtonH = 14, kStep = 18;
            T_DLGTEMPLATE& t = templates[i];
            t.number = e.number;
            t.caption = e.caption;
            t.width = 330;
            t.height = 156;
            t.fontPoints = 8;
            t.fontFamily = "Sans Serif";
            t.controls = {
                {T_CONTROLKIND::ListBox, e.list, "", 7, 7, 120, 142},
                {T_CONTROLKIND::PaletteGrid, e.grid, "", 134, 7, 128, 128},
                {T_CONTROLKIND::DefPushButton, e.ok, "OK", kButtonX, 7, kButtonW, kButtonH},
                {T_CONTROLKIND::PushButton, e.cancel, "Cancel", kButtonX, 7 + kStep, kButtonW, kButtonH},
            };
            const int32_t ids[6] = {e.toShape, e.fromShape, e.toSibling, e.fromSibling, e.erase, e.setAll};
            // OK and Cancel take the first two steps of the column, at 7 and 25, so these six run
            // from 7 + 2 * 18 = 43 to 7 + 7 * 18 = 133.
            for (int k = 0; k < 6; ++k)
                t.controls.push_back({T_CONTROLKIND::PushButton, ids[k], e.texts[k], kButtonX,
                                      int16_t(7 + (k + 2) * kStep), kButtonW, kButtonH});
        }
        built = true;
    }
    // The index comes from the address, so d must be an element of kColourListDialogs.
    return templates[size_t(&d - kColourListDialogs)];
}

void CloseColourListWindow() { CloseWindow(); }

// Lines must keep the order of gFacetNodes, because the list's row number is used directly as an
// index into it.
std::string FacetRowsText() {
    std::string text;
    for (const T_FACETNODE& row : gFacetNodes) text += (text.empty() ? "" : "\n") + RowText(row);
    return text;
}

void RegisterColourListDialogs() {
    for (const T_COLOURLISTDIALOG& d : kColourListDialogs)
        RegisterBridgeDialog({d.className, &ColourListTemplate(d), MakeColourList, LaunchColourList});
    RegisterBridgeDialog({"CEditCSelColDlg", &kSelectColourTemplate, MakeSelectColour, LaunchSelectColour});
}
