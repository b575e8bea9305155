// The facet editor window (dialog 193 "Facet Editor", class CEditSFacetDlg,
// base CDialogWithHelp) that serves the engine dialogue "EDIT_S_FACORD": a
// resizable window over the facet tree of the shape under edit (full style
// 0x0E), with a menu (Edit: Cut, Paste, Paste in Order, Delete; Insert: Mesh,
// Mesh Group, Associate, Lit Colors) and buttons. The shape editor's facet
// editor loop (editors/shape/facet_editor.h) asks for the name once per pass:
// the first request opens the window, every later one is a poll that passes
// the tree's selection to the shape editor's facet selection and asks the
// engine to pick facets that the user clicks in the shape views.
//
// The data block is the engine's facet-order list; only bit 0x10 of its byte
// 4 is read ("Hide Backface Highlights" checked when set).
//
// Results handed to the loop: 0x58000001 when the window closes, 1 after the
// tree's selection changed, 0x5400000A to pick the facet under the pointer,
// 0x5400002A to toggle the front-facing-only highlight, -1 nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/core/dialogue_bridge.h"
#include "shell/core/facet_tree_view.h"

enum : int32_t {
    IDD_FACET_EDITOR = 193,
    IDR_FACET_EDITOR_MENU = 381,
    IDC_FACET_TREE = 2048,
    IDC_FACET_FLIP = 2050,
    IDC_FACET_HIDE_BACKFACES = 2162,
    IDC_FACET_COPY_TO = 2163,
    IDC_FACET_SELECT_ALL = 2164,
    IDC_FACET_INVERT = 2165,
};
constexpr int32_t kFacetEditorFrontOnlyResult = 0x5400002A;
constexpr int32_t kFacetEditorPickResult = 0x5400000A;
constexpr uint8_t kFacetOrderHideBackfaces = 0x10;
constexpr const char* kCellsDifferAlert = "Shapes do not have the same number of animation cells!";
constexpr int32_t kSelectShapeCommand = 0x4D009018;
constexpr int32_t kShowAllPointsCommand = 0x4D009033;
constexpr int32_t kCopyToUndoStep = 12;

extern const T_DLGTEMPLATE kFacetEditorTemplate;

// The window rectangle at the last close (top -0x8000: none yet).
extern T_RECT32 gFacetEditorRect;
// Whether Ctrl is held now (the shell's keyboard); a pick with Ctrl toggles.
extern bool (*gFacetEditorCtrlHeld)();

class CEditSFacetDlg : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditSFacetDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;

    FacetTreeView tree;
    bool closed = false;  // the window asked to close; the launcher destroys it
    // The colour dialogue for the selected facets (-1) or one facet: 1 after OK.
    int32_t PickFacetColour(int32_t number);
    // The layout of a client area of w x h for a Close button of b x bh:
    // every control's rectangle (x, y, width, height in pixels).
    static T_PIXELRECT Layout(int32_t id, int32_t w, int32_t h, int32_t b, int32_t bh, int32_t scrollWidth);

private:
    void Close(DialogControls& c);
    void Flip();
    void CopyToShape(DialogControls& c);
};

// Makes the facet editor's window (the Qt shell installs its own; null: the runner's modeless window).
using T_FACETWINDOWFACTORY = std::unique_ptr<ModelessWindow> (*)(const T_DLGTEMPLATE&, CEditSFacetDlg&);
extern T_FACETWINDOWFACTORY gFacetEditorWindowFactory;

// The open window and its dialog (null when closed).
CEditSFacetDlg* OpenFacetEditor();
ModelessWindow* OpenFacetEditorWindow();
// Destroys the window (program end).
void CloseFacetEditorWindow();

void RegisterFacetEditorDialog();
