// The facet tree control without widgets: the area it paints, its scrolling,
// the mouse, menu and keyboard handling that turn the user's actions into the
// row edits of editors/shape/facet_tree.h, and the rows painted into an
// 8-bit picture in palette colours. The Qt control (shell/facet_tree_widget.h)
// shows the picture with the palette as colour table, draws the texts and the
// bands, and hands it the pointer and the keys.
//
// Geometry of a client area of w x h pixels, with the row font's height f
// and average character width a, and the scroll bar's width s:
//   row height f + 4; number column N = 4a + 4; scroll bar E = s raised to even;
//   W = w - E - 2, or w - E - 4 when W / 2 is odd, an odd W raised by 1;
//   H = h - 18, or h - 36 in the facet editor layout (style 0x08);
//   attribute column X = W - 22 - E, or W - 82 - E in the facet editor layout.
// The header band covers client rows 0..16; row v of the visible rows
// (counted from the top row) covers client rows 17 + v x row height on;
// in the facet editor layout the attribute summary band lies at H + 17 .. H + 34.
//
// Colours (palette indices): background 15, selected row 2, lines and marks 0.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Style bits.
enum : uint16_t {
    FTSTYLE_MULTIPLE = 0x02,  // Ctrl and Shift extend the selection
    FTSTYLE_EDIT = 0x04,      // rows can be dragged; the right button opens the edit menu
    FTSTYLE_FACET_EDITOR = 0x08,
    FTSTYLE_FOCUS_ONLY = 0x10,  // the keys only move the focus row
};
constexpr uint16_t kFacetEditorStyle = 0x0E;

// Commands of the edit menu (also the facet editor's menu).
enum : int32_t {
    IDM_FACET_MESH_GROUP = 33158,
    IDM_FACET_LIT = 33159,
    IDM_FACET_MESH = 33160,
    IDM_FACET_ASSOCIATE = 33161,
    IDM_FACET_DELETE = 33162,
    IDM_FACET_CUT = 33163,
    IDM_FACET_PASTE = 33165,
    IDM_FACET_PASTE_IN_ORDER = 33348,
};
constexpr int32_t kMeshFolderResult = 0x54000001;

enum : uint8_t {
    FTCOLOUR_BACKGROUND = 15,
    FTCOLOUR_SELECTED = 2,
    FTCOLOUR_LINE = 0,
};
constexpr int32_t kFacetTreeHeader = 17;
constexpr int32_t kFacetTreeCell = 20;

// Keys the control handles.
enum class T_FTKEY : uint8_t { Down, Up, Space, Insert, Delete, V, X, Escape, Tab, Return, Other };

// The edit menu as it opens: which items are enabled.
struct T_FACETMENU {
    bool groups;       // Mesh Group, Light Same, Mesh, Associate
    bool cut;          // and Delete, Paste in Order
    bool paste;
};

class FacetTreeView {
public:
    void SetStyle(uint16_t style) { style_ = style; }
    uint16_t Style() const { return style_; }
    // A new client size: the area is rebuilt at the next paint.
    void SetArea(int32_t width, int32_t height);
    // Rebuilds the area when needed (from the font and scroll bar metrics).
    void BuildArea(int32_t fontHeight, int32_t averageCharWidth, int32_t scrollBarWidth);
    bool AreaReady() const { return ready_; }
    void MarkAreaStale() { ready_ = false; }

    int32_t W() const { return w_; }
    int32_t H() const { return h_; }
    int32_t X() const { return x_; }
    int32_t N() const { return n_; }
    int32_t E() const { return e_; }
    int32_t RowHeight() const { return rowHeight_; }
    int32_t Top() const { return top_; }
    // The rows no closed folder hides, in order.
    std::vector<int32_t> VisibleRows() const;
    int32_t PageRows() const { return rowHeight_ > 0 ? h_ / rowHeight_ : 0; }
    // The scroll bar's range 0 .. ScrollMax(); 0 when every row fits (the bar is off).
    int32_t ScrollMax() const;
    void ScrollTo(int32_t top);
    // The row at visible index v from the top row (-1 past the rows).
    int32_t RowAtVisible(int32_t v) const;
    // The row under client point y (-1 none).
    int32_t RowAt(int32_t y) const;
    // The drag in progress (drop row, drop level) and its state (0, 2 or 6).
    int32_t DragState() const { return dragState_; }
    int32_t DropRow() const { return dropRow_; }
    int32_t DropLevel() const { return dropLevel_; }
    int32_t Anchor() const { return anchor_; }

    // Pointer input in client coordinates.
    void LeftDown(int32_t x, int32_t y, bool shift, bool ctrl);
    void MouseMove(int32_t x, int32_t y, bool leftHeld);
    void LeftUp(int32_t x, int32_t y, bool shift, bool ctrl);
    // The right button on a row (edit style only): the menu to show, or false for none.
    bool RightDown(int32_t x, int32_t y, T_FACETMENU* menu);
    // A command of the edit menu; `fromMenu` pastes after the focus row.
    void Command(int32_t id, bool fromMenu);
    void Key(T_FTKEY key, bool shift, bool ctrl);
    // Paste after the first selected row with its kinds (the top when none), after the folder rule.
    void PasteAfterSelection(bool inOrder);

    // The summary of "I", "H", "B" over the selected facets: 0 none, 1 some, 2 all.
    void AttributeSummary(int32_t states[3]) const;
    // Paints the rows into a W x H picture of palette indices, top line first.
    void Render(std::vector<uint8_t>& pixels) const;

    // What the owner does for the control.
    std::function<void(int32_t number)> pickColour;  // the colour dialogue: a facet, or -1 the selection
    std::function<void()> redraw;                    // the tree changed
    std::function<void()> tabNext;                   // focus to the next control
    std::function<void()> returnPressed;             // the dialog's OK or Close

private:
    void Changed();
    void SelectOnly(int32_t row);
    void SelectRange(int32_t from, int32_t to);
    void AttributeCell(int32_t cell, int32_t number);
    void Drop(bool ctrl);
    void FixTop();

    uint16_t style_ = 0;
    bool ready_ = false;
    int32_t clientW_ = 0, clientH_ = 0;
    int32_t w_ = 0, h_ = 0, x_ = 0, n_ = 20, e_ = 16, rowHeight_ = 16;
    int32_t top_ = 0;
    int32_t anchor_ = 0;
    int32_t dragState_ = 0;
    int32_t pressX_ = 0, pressY_ = 0;
    int32_t dropRow_ = -1, dropLevel_ = 0;
    bool parked_ = false;
    bool keyShift_ = false, keyCtrl_ = false;
    mutable int32_t summary_[3] = {0, 0, 0};
};
