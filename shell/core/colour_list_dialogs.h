// The colour-list dialogs that serve the world editor's four colour
// attributes, and the "Select Color" picker.
//
// EDIT_W_COL "Current Colors" (362), EDIT_W_DEF "Initial Colors" (367),
// EDIT_W_LIT "Lit Colors" (368), EDIT_W_DLC "Initial Lit Colors" (370): a
// modeless window that the engine polls while the attribute editor runs. It
// shows the rows of the object's shape's facet section (editors/shape/
// facet_tree.h: folders, mesh heads and facets) as a list beside the palette
// grid. Selecting a row shows its colour in the grid; picking a colour in the
// grid gives it to the selected row (a facet or a mesh head).
//
// Data block (gDialogueData): {i16 attribute type; i16 length = 4 + count;
// count colours}, one colour per record of the facet section in section
// order: the n-th facet or mesh-head row (from 0, in list order) shows
// colour n.
//
// Results (gDialogueResult), per button:
//   OK 0x58000001, "All 1 Color" 0x54000014, and "&Delete" 0x54000001 of the
//   current and initial dialogs: the colours written back, the window closed
//   (OK also sets gFacetEditorState to 0);
//   "&Delete" of the two lit dialogs: the window closed, no colours;
//   the arrows (0x54000010 to 0x54000013, "&Normalize" is 0x54000010): the
//   colours written back, the window stays and the next poll shows the
//   colours the engine put into the block (gColourDialogFlag);
//   Cancel, Escape and the close box 0x58000002: the window closed;
//   -1 nothing yet.
// The first request refuses a shape whose facet grouping breaks the nesting
// rule or that lacks its facet or colour section (the message of the facet
// tree) with 0x58000002.
//
// EDIT_SETCOL "Select Color" (294): modal; the data block is one byte, the
// colour index. The grid opens on it (dither drawing); OK writes the grid's
// selection into the byte (0x58000001), Cancel leaves it (0x58000002). While
// an engine dialog window is open (gEditorDialogWnd) the request answers at
// once with nothing done.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_CURRENT_COLOURS = 362,
    IDD_INITIAL_COLOURS = 367,
    IDD_LIT_COLOURS = 368,
    IDD_INITIAL_LIT_COLOURS = 370,
    IDD_SELECT_COLOUR = 294,
    IDC_SELCOL_GRID = 1806,
};

// One colour-list dialog: its names, controls and button ids.
struct T_COLOURLISTDIALOG {
    const char* dialogue;
    const char* className;
    int32_t number;
    const char* caption;
    const char* checkCaption;  // the facet tree's message box caption
    int32_t list, grid;
    int32_t ok, cancel, toShape, fromShape, toSibling, fromSibling, erase, setAll;
    // The captions of toShape, fromShape, toSibling, fromSibling, erase and setAll.
    const char* texts[6];
    bool eraseReturnsColours;
};
extern const T_COLOURLISTDIALOG kColourListDialogs[4];
// The entry of template `number` (null for none).
const T_COLOURLISTDIALOG* ColourListDialogOf(int32_t number);
// The template of each (built from the entry).
const T_DLGTEMPLATE& ColourListTemplate(const T_COLOURLISTDIALOG& d);
extern const T_DLGTEMPLATE kSelectColourTemplate;

// The grid's mode while a colour-list dialog shows it; the picker's.
constexpr uint32_t kColourListGridMode = 514;
constexpr uint32_t kSelectColourGridMode = 2;

// The rows of the facet tree (gFacetNodes) as the colour lists show them, one
// line each: the folders by kind, facets and mesh heads with their colours.
std::string FacetRowsText();

// Destroys an open colour-list window (the program ends or the host goes).
void CloseColourListWindow();
void RegisterColourListDialogs();
