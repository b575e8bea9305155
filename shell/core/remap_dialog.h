// The remap colours dialog ("Remap Colors", dialog 291, class CEditCRemapDlg)
// that serves EDIT_W_REMAP: the world editor's Remap Colors command edits its
// 32 colour ranges in it, one at a time, a source run of palette colours in
// one grid and the destination run in the other.
//
// Data block (gDialogueData): byte 0 source first colour, 1 source last, 2
// destination first, 3 destination last, of the range being edited. The
// engine keeps the ranges; the dialog keeps the range number (0 to 31).
//
// The engine polls the launcher while the window is open (one dialog object
// for the life of the program):
//   - no window open: the grids take the block's runs (dither drawing, range
//     picking), the window opens on range 1 with "&Previous" disabled;
//   - each poll: "&Previous" is enabled above range 1 and "&Next" below range
//     32; after a range step the caption names the new range and the grids
//     take the runs the engine put in the block, otherwise the block takes the
//     grids' runs; then one round of messages.
// Answers: "&Next" 0x4D000004, "&Previous" 0x4D000003, "C&lear" 0x4D000005
// (back to range 1; the engine clears every range), OK 0x58000001, Cancel and
// the close box 0x58000002 (the window goes); -1 nothing happened. A button
// pressed while the engine pumps messages between two polls is answered at
// the next poll, the block first taking the grids' runs for the range they
// belong to.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_REMAP_COLOURS = 291;
enum : int32_t {
    IDC_REMAP_SOURCE = 1792,
    IDC_REMAP_DESTINATION = 1793,
    IDC_REMAP_PREVIOUS = 1794,
    IDC_REMAP_NEXT = 1795,
    IDC_REMAP_CLEAR = 1796,
};
enum : int32_t {
    REMAPBLOCK_SOURCE_FIRST = 0,
    REMAPBLOCK_SOURCE_LAST = 1,
    REMAPBLOCK_DESTINATION_FIRST = 2,
    REMAPBLOCK_DESTINATION_LAST = 3,
    kRemapBlockSize = 4,
    kRemapDialogRanges = 32,
};
enum : int32_t {
    kRemapPreviousCode = 0x4D000003,
    kRemapNextCode = 0x4D000004,
    kRemapClearCode = 0x4D000005,
};
// Both grids' mode: dither drawing, range picking, picked and rebuild bits.
constexpr uint32_t kRemapGridMode = 774;
constexpr const char* kRemapCaption = "Remap Colors - Range %d";
extern const T_DLGTEMPLATE kRemapColoursTemplate;

class RemapColoursDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditCRemapDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    int32_t Range() const { return range_; }
    void SetRange(int32_t range) { range_ = range; }
    // The answer a button left for the next poll (0: none).
    int32_t pending = 0;

private:
    int32_t range_ = 0;
};

// The launcher of EDIT_W_REMAP; "~EDIT_W_REMAP" closes the window.
void LaunchRemapColours(const char* name);
// Destroys the window (the program ends or the host goes).
void CloseRemapColoursWindow();
void RegisterRemapColoursDialog();
