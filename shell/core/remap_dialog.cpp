/*
 * Runs a modeless window as a polled state machine: a launcher call opens it, advances it by one
 * poll or closes it, and reports through gDialogueResult. Button handlers just record an answer in
 * the dialog's pending field and move its range number; Poll passes that to Answer, which turns it
 * into a result code. The grids and the shared block are copied in both directions, and
 * stepHandedOut picks the direction. After a step the block must hold the new range before the
 * next call, since that poll loads the grids from it.
 */
#include "shell/core/remap_dialog.h"

#include <cstdio>
#include <memory>

#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

const T_DLGTEMPLATE kRemapColoursTemplate = {
    IDD_REMAP_COLOURS,
    "Remap Colors",
    302,
    178,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::GroupBox, -1, "Source", 7, 3, 142, 150},
        {T_CONTROLKIND::PaletteGrid, IDC_REMAP_SOURCE, "", 12, 15, 132, 132},
        {T_CONTROLKIND::GroupBox, -1, "Destination", 153, 3, 142, 150},
        {T_CONTROLKIND::PaletteGrid, IDC_REMAP_DESTINATION, "", 158, 15, 132, 132},
        {T_CONTROLKIND::PushButton, IDC_REMAP_PREVIOUS, "&Previous", 7, 158, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_REMAP_NEXT, "&Next", 61, 158, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_REMAP_CLEAR, "C&lear", 115, 158, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 191, 158, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 245, 158, 50, 14},
    },
};

namespace {

constexpr int32_t kNothing = -1;

// The window works on *dialog, so the dialog has to outlive it. Declaring window after dialog
// ensures this at exit too, as members are destroyed in reverse order.
struct Remap {
    std::unique_ptr<RemapColoursDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    bool stepHandedOut = false;  // the last answer was a range step the engine has now carried out
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
};
Remap sRemap;

// Null when there is no block or it has room for fewer than 4 bytes; callers test for that before
// touching the four run bytes.
uint8_t* Block() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= kRemapBlockSize ? data : nullptr;
}

// Clear counts as a step: it leaves the window open and makes the next poll reload the grids.
bool IsStep(int32_t code) { return code == kRemapPreviousCode || code == kRemapNextCode || code == kRemapClearCode; }

void SetCaption(DialogControls& c, int32_t range) {
    char caption[64];
    std::snprintf(caption, sizeof caption, kRemapCaption, int(range + 1));
    c.SetTitle(caption);
}

void GridsFromBlock(DialogControls& c, const uint8_t* b) {
    if (PaletteGrid* g = c.Grid(IDC_REMAP_SOURCE)) g->SetSelection(b[REMAPBLOCK_SOURCE_FIRST], b[REMAPBLOCK_SOURCE_LAST]);
    if (PaletteGrid* g = c.Grid(IDC_REMAP_DESTINATION))
        g->SetSelection(b[REMAPBLOCK_DESTINATION_FIRST], b[REMAPBLOCK_DESTINATION_LAST]);
}

// An index outside the palette becomes colour 0; without the check a -1 would wrap to 255 in the
// byte.
uint8_t Colour(int32_t index) { return uint8_t(index >= 0 && index < kPaletteGridColours ? index : 0); }

void BlockFromGrids(DialogControls& c, uint8_t* b) {
    if (const PaletteGrid* g = c.Grid(IDC_REMAP_SOURCE)) {
        b[REMAPBLOCK_SOURCE_FIRST] = Colour(g->SelectionStart());
        b[REMAPBLOCK_SOURCE_LAST] = Colour(g->SelectionEnd());
    }
    if (const PaletteGrid* g = c.Grid(IDC_REMAP_DESTINATION)) {
        b[REMAPBLOCK_DESTINATION_FIRST] = Colour(g->SelectionStart());
        b[REMAPBLOCK_DESTINATION_LAST] = Colour(g->SelectionEnd());
    }
}

// Both grids: the mode bits given set.
void MarkGrids(DialogControls& c, uint32_t bits) {
    for (int32_t id : {IDC_REMAP_SOURCE, IDC_REMAP_DESTINATION})
        if (PaletteGrid* g = c.Grid(id)) g->SetMode(g->Mode() | bits);
}

// The dialog object stays for the next opening, so its pending answer is dropped here. The handle
// must be compared before the reset, because Handle() gives 0 afterwards.
void CloseWindow() {
    if (sRemap.window && gEditorDialogWnd == sRemap.Handle()) gEditorDialogWnd = 0;
    sRemap.window.reset();
    sRemap.stepHandedOut = false;
    if (sRemap.dialog) sRemap.dialog->pending = 0;
}

void Open() {
    DialogRunner* runner = CurrentDialogRunner();
    uint8_t* b = Block();
    if (!runner || !b) {
        // A failed opening is reported as Cancel, so the caller gets a final answer instead of
        // waiting on a window that never appeared.
        gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    sRemap.window = runner->CreateModeless(kRemapColoursTemplate, *sRemap.dialog);
    if (!sRemap.window) {
        gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    DialogControls& c = sRemap.window->Controls();
    GridsFromBlock(c, b);
    for (int32_t id : {IDC_REMAP_SOURCE, IDC_REMAP_DESTINATION})
        if (PaletteGrid* g = c.Grid(id)) g->SetMode(kRemapGridMode);
    // The dialog is reused, so the range number left by an earlier session has to go back to 0,
    // shown as range 1.
    sRemap.dialog->SetRange(0);
    sRemap.dialog->pending = 0;
    sRemap.stepHandedOut = false;
    c.Enable(IDC_REMAP_PREVIOUS, false);
    c.Enable(IDC_REMAP_NEXT, true);
    SetCaption(c, 0);
    sRemap.window->Show(true);
    c.Redraw(IDC_REMAP_SOURCE);
    c.Redraw(IDC_REMAP_DESTINATION);
    gEditorDialogWnd = sRemap.Handle();
}

// Hands out the answer a button left; OK and Cancel close the window.
void Answer() {
    RemapColoursDialog& d = *sRemap.dialog;
    // Taken into a local because both the next line and CloseWindow zero the pending field.
    const int32_t code = d.pending;
    d.pending = 0;
    // The grids still show the range the user was editing: the block takes it.
    if (code != kRemapClearCode && code != DLGRESULT_CANCEL && sRemap.window->Exists())
        if (uint8_t* b = Block()) BlockFromGrids(sRemap.window->Controls(), b);
    gDialogueResult = code;
    sRemap.stepHandedOut = IsStep(code);
    if (!IsStep(code)) CloseWindow();
}

void Poll() {
    RemapColoursDialog& d = *sRemap.dialog;
    // A window that vanished without a button answer is treated as Cancel; Answer then releases
    // the record, so a later call can open a new one.
    if (!sRemap.window->Exists()) {
        d.pending = DLGRESULT_CANCEL;
        Answer();
        return;
    }
    DialogControls& c = sRemap.window->Controls();
    uint8_t* b = Block();
    c.Enable(IDC_REMAP_PREVIOUS, d.Range() > 0);
    c.Enable(IDC_REMAP_NEXT, d.Range() != kRemapDialogRanges - 1);
    if (sRemap.stepHandedOut) {
        // The engine has put the new range in the block.
        SetCaption(c, d.Range());
        // The rebuild bit set by the button handler is taken off while the new runs are loaded,
        // then set again for the redraw. Both bits are cleared afterwards, so they last for this
        // one refresh.
        for (int32_t id : {IDC_REMAP_SOURCE, IDC_REMAP_DESTINATION})
            if (PaletteGrid* g = c.Grid(id)) g->SetMode((g->Mode() & ~uint32_t(PALGRID_REBUILD)) | PALGRID_PICKED);
        if (b) GridsFromBlock(c, b);
        MarkGrids(c, PALGRID_REBUILD);  // the new selections drawn afresh
        c.Redraw(IDC_REMAP_SOURCE);
        c.Redraw(IDC_REMAP_DESTINATION);
        for (int32_t id : {IDC_REMAP_SOURCE, IDC_REMAP_DESTINATION})
            if (PaletteGrid* g = c.Grid(id)) g->ClearModeBits(PALGRID_PICKED | PALGRID_REBUILD);
        sRemap.stepHandedOut = false;
    } else if (!d.pending && b) {
        // With no answer waiting, every poll mirrors the grids into the block, so it follows the
        // selection while the user drags.
        BlockFromGrids(c, b);
    }
    // An answer left since the previous poll is handed out at once. Pumping first could let
    // further input change the grids before they are copied to the block.
    if (!d.pending) PumpMessages();
    // The window is tested again because messages handled in the pump may have closed it through
    // CloseWindow.
    if (sRemap.window && d.pending) Answer();
}

std::unique_ptr<BridgeDialog> MakeRemapColours(const char*) { return std::make_unique<RemapColoursDialog>(); }

}  // namespace

bool RemapColoursDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (pending) return false;  // one answer at a time
    switch (id) {
        case IDC_REMAP_NEXT:
            if (range_ == kRemapDialogRanges - 1) return false;
            pending = kRemapNextCode;
            // The range number moves before the block is written. From range 0, Next makes it 1,
            // Answer still stores the runs of range 0, and the following poll shows "Range 2".
            ++range_;
            MarkGrids(c, PALGRID_REBUILD);
            return false;
        case IDC_REMAP_PREVIOUS:
            if (range_ == 0) return false;
            pending = kRemapPreviousCode;
            --range_;
            MarkGrids(c, PALGRID_REBUILD);
            return false;
        case IDC_REMAP_CLEAR:
            pending = kRemapClearCode;
            range_ = 0;
            MarkGrids(c, PALGRID_REBUILD);
            return false;
        case IDOK:
        case IDCANCEL:
            pending = id == IDOK ? DLGRESULT_OK : DLGRESULT_CANCEL;
            *endCode = id;
            return true;
        default: return false;
    }
}

void LaunchRemapColours(const char* name) {
    if (!sRemap.dialog) sRemap.dialog = std::make_unique<RemapColoursDialog>();
    if (IsCloseRequest(name)) {
        CloseWindow();
        return;
    }
    if (sRemap.window) Poll();
    else if (!gEditorDialogWnd) Open();
    else return;  // another engine dialog window is open
    // A result of 0 becomes -1, so an idle poll or a plain opening still leaves a nonzero answer.
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

void CloseRemapColoursWindow() { CloseWindow(); }

void RegisterRemapColoursDialog() {
    RegisterBridgeDialog({"CEditCRemapDlg", &kRemapColoursTemplate, MakeRemapColours, LaunchRemapColours});
}
