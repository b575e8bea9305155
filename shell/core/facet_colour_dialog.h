// The "Facet Color" picker (dialog 182, class CEditCSetCol) that serves the
// engine dialogue EDIT_C_FAC, and the shape editor's (dialog 392, class
// CEditSFscShpDlg) that serves EDIT_C_FACSHP: a modeless window with the
// palette grid, which the engine polls while the user picks a facet colour.
// Both give the same answers from their own controls; the shape editor's
// also sets gFacetEditorState to 1 when a pointer button is held over the 3D
// view.
//
// Data block (gDialogueData): byte 0, the facet colour index. Each poll
// writes the colour the user picked in the grid to it, and shows in the grid
// a colour the engine put there.
//
// Results the window leaves in gDialogueResult: "&Invis" 0x4300001D, "&Next"
// 0x4300001E, "&Previous" 0x4300001F, "&Undo" 0x43000002 (palette dialogue
// commands of the world editor), "Close" and the close box 0x58000001 (the
// window goes), a pointer button held over the 3D view 0x5400000A (the user
// picks a facet); -1 nothing.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_FACET_COLOUR = 182;
enum : int32_t {
    IDC_FACCOL_GRID = 1162,
    IDC_FACCOL_INVIS = 1164,
    IDC_FACCOL_NEXT = 1165,
    IDC_FACCOL_PREVIOUS = 1166,
    IDC_FACCOL_UNDO = 1170,
};
constexpr int32_t IDD_SHAPE_FACET_COLOUR = 392;
enum : int32_t {
    IDC_SFACCOL_GRID = 2155,
    IDC_SFACCOL_INVIS = 2156,
    IDC_SFACCOL_UNDO = 2157,
    IDC_SFACCOL_PREVIOUS = 2158,
    IDC_SFACCOL_NEXT = 2159,
};
enum : int32_t {
    kFacetColourInvis = 0x4300001D,
    kFacetColourNext = 0x4300001E,
    kFacetColourPrevious = 0x4300001F,
    kFacetColourUndo = 0x43000002,
    kFacetColourPick = 0x5400000A,
};
// The grid's mode while the picker shows it: dither drawing, rebuilt.
constexpr uint32_t kFacetColourGridMode = 514;
// The option bit of gWorldConfigFlags that "&Invis" shows.
constexpr uint32_t kConfigFlagInvisibleFacets = 0x40000;
// The byte of an ATTR_ANIMATIONS record that, at 1, leaves "&Next" and
// "&Previous" disabled.
constexpr int32_t kAnimationsSingleCellByte = 21;

extern const T_DLGTEMPLATE kFacetColourTemplate;
extern const T_DLGTEMPLATE kShapeFacetColourTemplate;

// The controls of one of the two pickers.
struct T_FACETCOLOURIDS {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    int32_t grid, invis, next, previous, undo;
};
extern const T_FACETCOLOURIDS kFacetColourIds;
extern const T_FACETCOLOURIDS kShapeFacetColourIds;

class FacetColourDialog : public BridgeDialog {
public:
    explicit FacetColourDialog(const T_FACETCOLOURIDS& ids = kFacetColourIds) : ids_(ids) {}
    const T_FACETCOLOURIDS& Ids() const { return ids_; }
    const char* ClassName() const override { return ids_.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

private:
    const T_FACETCOLOURIDS& ids_;
};

// The launcher of the EDIT_C_FAC and EDIT_C_FACSHP rows; one window at a time.
void LaunchFacetColour(const char* name);
// Destroys the picker's window (the program ends or the host goes).
void CloseFacetColourWindow();
void RegisterFacetColourDialog();

// Makes palette `number` current (the engine's palette selector); when the
// palette block holds it, the grid is rebuilt at its next paint and the
// display device is given the palette (its palette-range operation) and the
// colour information (its shading-table operation). False when there is no
// such palette.
bool ReselectPalette(PaletteGrid& grid, int32_t number);
