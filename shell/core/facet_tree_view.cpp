#include "shell/core/facet_tree_view.h"

#include <algorithm>

#include "editors/shape/facet_tree.h"
#include "engine/core/engine_state.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kMaxDepth = 4;
constexpr int32_t kBoxWidth = 12;
constexpr int32_t kDragCell = 4;
constexpr int32_t kAutoScrollBand = 20;

uint16_t DestinationKinds(int32_t r, int32_t level) {
    if (level <= 0) return 0;
    for (int32_t i = r; i >= 0; --i) {
        const T_FACETNODE& n = gFacetNodes[size_t(i)];
        if (n.folder && !n.selected && n.depth == level - 1) return n.flags & FNODE_KINDS;
        if (n.depth < level - 1) break;
    }
    return 0;
}

// A small picture of palette indices.
struct Canvas {
    std::vector<uint8_t>& p;
    int32_t w, h;
    void Put(int32_t x, int32_t y, uint8_t c) const {
        if (x >= 0 && y >= 0 && x < w && y < h) p[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) const {
        for (int32_t y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x1, w); ++x) p[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void HLine(int32_t x0, int32_t x1, int32_t y, uint8_t c, bool dotted) const {
        for (int32_t x = x0; x <= x1; ++x)
            if (!dotted || ((x + y) & 1) == 0) Put(x, y, c);
    }
    void VLine(int32_t x, int32_t y0, int32_t y1, uint8_t c, bool dotted) const {
        for (int32_t y = y0; y <= y1; ++y)
            if (!dotted || ((x + y) & 1) == 0) Put(x, y, c);
    }
    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c, bool dotted) const {
        HLine(x0, x1, y0, c, dotted), HLine(x0, x1, y1, c, dotted);
        VLine(x0, y0, y1, c, dotted), VLine(x1, y0, y1, c, dotted);
    }
    // Two parallel lines per diagonal inside the square (x0, y0) .. (x0 + s, y0 + s).
    void Cross(int32_t x0, int32_t y0, int32_t s, uint8_t c) const {
        for (int32_t i = 0; i <= s; ++i) {
            Put(x0 + i, y0 + i, c), Put(x0 + i + 1, y0 + i, c);
            Put(x0 + s - i, y0 + i, c), Put(x0 + s - i + 1, y0 + i, c);
        }
    }
};

// The palette index each kind's folder icon is filled with.
uint8_t KindColour(uint16_t kind) {
    switch (kind) {
        case FKIND_MESH: return 4;
        case FKIND_MESH_GROUP: return 1;
        case FKIND_ASSOCIATED: return 3;
        default: return 14;
    }
}

}  // namespace

void FacetTreeView::SetArea(int32_t width, int32_t height) {
    clientW_ = width;
    clientH_ = height;
    ready_ = false;
}

void FacetTreeView::BuildArea(int32_t fontHeight, int32_t averageCharWidth, int32_t scrollBarWidth) {
    if (ready_) return;
    rowHeight_ = std::max(fontHeight + 4, 1);
    n_ = 4 * averageCharWidth + 4;
    e_ = scrollBarWidth + (scrollBarWidth & 1);
    w_ = clientW_ - e_ - 2;
    if ((w_ / 2) & 1) w_ = clientW_ - e_ - 4;
    if (w_ & 1) ++w_;
    w_ = std::max(w_, 2);
    h_ = std::max(clientH_ - ((style_ & FTSTYLE_FACET_EDITOR) ? 36 : 18), 1);
    x_ = w_ - ((style_ & FTSTYLE_FACET_EDITOR) ? 82 : 22) - e_;
    dragState_ = 0;
    gFacetTreeFocusRow = -1;
    FixTop();
    ready_ = true;
}

std::vector<int32_t> FacetTreeView::VisibleRows() const {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < int32_t(gFacetNodes.size()); ++i)
        if (!FacetRowHidden(i)) rows.push_back(i);
    return rows;
}

int32_t FacetTreeView::ScrollMax() const { return std::max(0, int32_t(VisibleRows().size()) - PageRows()); }

void FacetTreeView::ScrollTo(int32_t top) { top_ = std::clamp(top, 0, ScrollMax()); }
void FacetTreeView::FixTop() { ScrollTo(top_); }

int32_t FacetTreeView::RowAtVisible(int32_t v) const {
    const std::vector<int32_t> rows = VisibleRows();
    const int32_t i = top_ + v;
    return v >= 0 && i < int32_t(rows.size()) ? rows[size_t(i)] : -1;
}

int32_t FacetTreeView::RowAt(int32_t y) const {
    if (y < kFacetTreeHeader || y >= kFacetTreeHeader + h_) return -1;
    return RowAtVisible((y - kFacetTreeHeader) / rowHeight_);
}

void FacetTreeView::Changed() {
    FixTop();
    if (redraw) redraw();
}

void FacetTreeView::SelectOnly(int32_t row) {
    ClearFacetRowSelection();
    SelectFacetRowWithMembers(row, true);
}

void FacetTreeView::SelectRange(int32_t from, int32_t to) {
    ClearFacetRowSelection();
    if (from < 0) from = to;
    const int32_t a = std::min(from, to), b = std::max(from, to);
    for (int32_t r = a; r <= b && r < int32_t(gFacetNodes.size()); ++r) SelectFacetRowWithMembers(r, true);
}

void FacetTreeView::AttributeSummary(int32_t states[3]) const {
    const uint16_t bits[3] = {FNODE_INSIDE, FNODE_HOLE, FNODE_BOTH_SIDES};
    for (int a = 0; a < 3; ++a) {
        int32_t with = 0, all = 0;
        for (const T_FACETNODE& r : gFacetNodes) {
            if (!r.selected || r.folder) continue;
            ++all;
            with += (r.flags & bits[a]) != 0;
        }
        states[a] = with == 0 ? 0 : with == all ? 2 : 1;
    }
}

void FacetTreeView::AttributeCell(int32_t cell, int32_t number) {
    gColourDialogFlag = 1;
    if (cell == 0) {
        if (pickColour) pickColour(number);
    } else if (cell == 1) {
        MarkTexturedFacets();
    } else if (cell >= 2 && cell <= 4) {
        int32_t set[3] = {-1, -1, -1};
        if (number < 0) {
            int32_t states[3];
            AttributeSummary(states);
            set[cell - 2] = states[cell - 2] == 2 ? 0 : 1;
        } else {
            const uint16_t bits[3] = {FNODE_INSIDE, FNODE_HOLE, FNODE_BOTH_SIDES};
            for (const T_FACETNODE& r : gFacetNodes)
                if (!r.folder && r.number == number) set[cell - 2] = (r.flags & bits[cell - 2]) ? 0 : 1;
        }
        SetFacetAttributes(number, set[0], set[1], set[2]);
        RedrawFacetShapeViews();
    }
}

void FacetTreeView::LeftDown(int32_t x, int32_t y, bool shift, bool ctrl) {
    const bool editor = style_ & FTSTYLE_FACET_EDITOR;
    const bool inCells = editor && x > x_ && x < x_ + 5 * kFacetTreeCell && !shift && !ctrl;
    if (editor && y >= h_ + kFacetTreeHeader - 1) {
        if (inCells) AttributeCell((x - x_) / kFacetTreeCell, -1);
        Changed();
        return;
    }
    const int32_t row = RowAt(y);
    if (row < 0) return;
    T_FACETNODE& n = gFacetNodes[size_t(row)];
    gFacetTreeFocusRow = row;
    if (inCells && n.selected && !n.folder) {
        AttributeCell((x - x_) / kFacetTreeCell, n.number);
        Changed();
        return;
    }
    const int32_t boxX = n_ + kFacetTreeCell * n.depth;
    if (n.folder && x >= boxX && x <= boxX + kBoxWidth) {
        n.expanded = !n.expanded;
        FixTop();
    }
    if ((style_ & FTSTYLE_MULTIPLE) && ctrl) {
        SelectFacetRowWithMembers(row, !n.selected);
    } else if ((style_ & FTSTYLE_MULTIPLE) && shift) {
        SelectRange(anchor_, row);
    } else if (style_ & FTSTYLE_MULTIPLE) {
        if (!n.selected) SelectOnly(row);
        anchor_ = row;
    } else {
        ClearFacetRowSelection();
        SelectFacetRow(row, true);
    }
    gFacetEditorState = 2;
    pressX_ = x, pressY_ = y;
    dragState_ = 2;
    dropRow_ = -1;
    parked_ = false;
    Changed();
}

void FacetTreeView::MouseMove(int32_t x, int32_t y, bool leftHeld) {
    if (!leftHeld || (dragState_ != 2 && dragState_ != 6)) return;
    const bool outside = x < 0 || y <= 4 || x > w_ || y > h_ + kFacetTreeHeader;
    if (outside != parked_) {
        parked_ = outside;
        Changed();
    }
    gFacetTreeAutoScroll = y < kAutoScrollBand ? -1 : (y >= h_ + kFacetTreeHeader && y < h_ + 35) ? 1 : 0;
    if (outside || SelectedRowCount() == 0) return;
    if (x / kDragCell == pressX_ / kDragCell && y / kDragCell == pressY_ / kDragCell) return;
    const std::vector<int32_t> rows = VisibleRows();
    if (rows.empty()) return;
    const int32_t v = y < kFacetTreeHeader ? -1 : (y - kFacetTreeHeader) / rowHeight_ + top_;
    dropRow_ = v < 0 ? -1 : rows[size_t(std::min<int32_t>(v, int32_t(rows.size()) - 1))];
    if (x < x_) {
        int32_t level = (x - n_) / kFacetTreeCell;
        const int32_t before = dropRow_ >= 0 ? gFacetNodes[size_t(dropRow_)].depth + (gFacetNodes[size_t(dropRow_)].folder ? 1 : 0) : 0;
        size_t afterIndex = dropRow_ < 0 ? 0 : size_t(dropRow_) + 1;
        if (dropRow_ >= 0 && gFacetNodes[size_t(dropRow_)].folder && !gFacetNodes[size_t(dropRow_)].expanded)
            afterIndex = size_t(FolderEnd(dropRow_)) + 1;
        const int32_t after = afterIndex < gFacetNodes.size() ? gFacetNodes[afterIndex].depth : 0;
        dropLevel_ = std::clamp(level, std::min(after, before), std::min(std::max(after, before), kMaxDepth));
    }
    dragState_ = 6;
    Changed();
}

void FacetTreeView::Drop(bool ctrl) {
    const int32_t level = dropLevel_;
    if (dropRow_ >= 0) {
        const T_FACETNODE& d = gFacetNodes[size_t(dropRow_)];
        if (d.selected && (level == d.depth || (d.folder && level == d.depth + 1))) return;
    }
    int32_t r0 = dropRow_;
    while (r0 >= 0 && gFacetNodes[size_t(r0)].selected) --r0;
    const uint16_t kinds = r0 >= 0 ? DestinationKinds(r0, level) : 0;
    if (!DropAllowed(kinds)) {
        Changed();
        return;
    }
    int32_t removedAbove = 0;
    for (int32_t i = 0; i < r0; ++i) removedAbove += gFacetNodes[size_t(i)].selected != 0;
    // The moved rows are selected again after the paste, oldest first.
    std::vector<int32_t> order;
    for (int32_t n = gFacetSelectOrderHead; n >= 0 && size_t(n) < gFacetSelectOrder.size(); n = gFacetSelectOrder[size_t(n)]) {
        order.insert(order.begin(), n);
        if (order.size() > gFacetSelectOrder.size()) break;
    }
    CutSelection(0);
    int32_t position = 0;
    if (r0 >= 0) {
        position = r0 - removedAbove + 1;
        const int32_t depthLimit = kinds ? level : 0;
        while (position < int32_t(gFacetNodes.size()) && gFacetNodes[size_t(position)].depth > depthLimit) ++position;
    }
    PasteClip(position, kinds, ctrl);
    DissolveSmallFolders();
    ClearFacetRowSelection();
    for (int32_t number : order)
        for (int32_t i = 0; i < int32_t(gFacetNodes.size()); ++i)
            if (gFacetNodes[size_t(i)].number == number) SelectFacetRow(i, true);
    gFacetTreeFocusRow = FirstSelectedRow();
    RedrawFacetShapeViews();
}

void FacetTreeView::LeftUp(int32_t x, int32_t y, bool shift, bool ctrl) {
    gFacetTreeAutoScroll = 0;
    if (dragState_ == 6 && (style_ & FTSTYLE_EDIT) && !parked_) {
        Drop(ctrl);
    } else if (dragState_ == 2 && !shift && !ctrl) {
        const int32_t row = RowAt(y);
        const bool cells = (style_ & FTSTYLE_FACET_EDITOR) && x > x_ && x < x_ + 5 * kFacetTreeCell;
        if (row >= 0 && !cells) {
            const T_FACETNODE& n = gFacetNodes[size_t(row)];
            const int32_t boxX = n_ + kFacetTreeCell * n.depth;
            if (!(n.folder && x >= boxX && x <= boxX + kBoxWidth)) SelectOnly(row);
        }
    }
    dragState_ = 0;
    parked_ = false;
    gDialogueResult = 1;
    gFacetEditorState = 2;
    Changed();
}

bool FacetTreeView::RightDown(int32_t, int32_t y, T_FACETMENU* menu) {
    if (!(style_ & FTSTYLE_EDIT)) return false;
    const int32_t row = RowAt(y);
    if (row >= 0) {
        gFacetTreeFocusRow = row;
        if (!gFacetNodes[size_t(row)].selected) SelectOnly(row);
    }
    menu->paste = !ClipEmpty();
    menu->groups = GroupCommandsAllowed();
    menu->cut = SelectedRowCount() > 0;
    gDialogueResult = 1;
    gFacetEditorState = 2;
    Changed();
    return true;
}

void FacetTreeView::PasteAfterSelection(bool inOrder) {
    int32_t position;
    uint16_t kinds;
    PastePlaceAfter(FirstSelectedRow(), &position, &kinds);
    if (!PasteAllowed(kinds)) return;
    PasteClip(position, kinds, inOrder);
}

void FacetTreeView::Command(int32_t id, bool fromMenu) {
    const int32_t first = FirstSelectedRow();
    switch (id) {
        case IDM_FACET_MESH_GROUP: InsertGroupFolder(FKIND_MESH_GROUP, first); break;
        case IDM_FACET_LIT: InsertGroupFolder(FKIND_LIT, first); break;
        case IDM_FACET_MESH:
            InsertGroupFolder(FKIND_MESH, first);
            gDialogueResult = kMeshFolderResult;
            break;
        case IDM_FACET_ASSOCIATE: InsertGroupFolder(FKIND_ASSOCIATED, first); break;
        case IDM_FACET_DELETE:
            DeleteSelected(3);
            DissolveSmallFolders();
            break;
        case IDM_FACET_CUT:
            CutSelection(3);
            DissolveSmallFolders();
            break;
        case IDM_FACET_PASTE:
        case IDM_FACET_PASTE_IN_ORDER: {
            const bool inOrder = id == IDM_FACET_PASTE_IN_ORDER;
            if (fromMenu) {
                int32_t position = int32_t(gFacetNodes.size());
                uint16_t kinds = 0;
                if (gFacetTreeFocusRow >= 0 && gFacetTreeFocusRow < int32_t(gFacetNodes.size()))
                    PastePlaceAfter(gFacetTreeFocusRow, &position, &kinds);
                if (PasteAllowed(kinds)) PasteClip(position, kinds, inOrder);
            } else {
                PasteAfterSelection(inOrder);
            }
            DissolveSmallFolders();
            break;
        }
        default: return;
    }
    RedrawFacetShapeViews();
    gFacetEditorState = 2;
    Changed();
}

void FacetTreeView::Key(T_FTKEY key, bool shift, bool ctrl) {
    if (gEditorKind == EDITOR_WORLD &&
        (key == T_FTKEY::Return || key == T_FTKEY::Escape || key == T_FTKEY::Space || key == T_FTKEY::Insert ||
         key == T_FTKEY::Delete))
        return;
    const int32_t count = int32_t(gFacetNodes.size());
    if (count == 0) return;
    if (gFacetTreeFocusRow < 0) gFacetTreeFocusRow = 0;
    keyShift_ = shift, keyCtrl_ = ctrl;
    bool editing = key == T_FTKEY::Down || key == T_FTKEY::Up;
    if (key == T_FTKEY::Down || key == T_FTKEY::Up) {
        const std::vector<int32_t> rows = VisibleRows();
        auto at = std::find(rows.begin(), rows.end(), gFacetTreeFocusRow);
        int32_t v = at == rows.end() ? 0 : int32_t(at - rows.begin());
        v = std::clamp(v + (key == T_FTKEY::Down ? 1 : -1), 0, int32_t(rows.size()) - 1);
        gFacetTreeFocusRow = rows[size_t(v)];
        if (v < top_) ScrollTo(v);
        if (v >= top_ + PageRows()) ScrollTo(v - PageRows() + 1);
    }
    if (!(style_ & FTSTYLE_FOCUS_ONLY) &&
        (key == T_FTKEY::Space || key == T_FTKEY::Insert || key == T_FTKEY::Delete || key == T_FTKEY::V || key == T_FTKEY::X))
        editing = true;
    const bool multiple = style_ & FTSTYLE_MULTIPLE;
    if (editing) {
        const int32_t focus = gFacetTreeFocusRow;
        if (ctrl && multiple) {
            if (key == T_FTKEY::Space) SelectFacetRow(focus, !gFacetNodes[size_t(focus)].selected);
            if (key == T_FTKEY::X) CutSelection(1);
            if (key == T_FTKEY::V) {
                PasteAfterSelection(false);
                DissolveSmallFolders();
            }
        } else if (!ctrl) {
            SelectFacetRow(focus, true);
        }
        if (shift && multiple) {
            SelectRange(anchor_, focus);
            if (key == T_FTKEY::Delete) CutSelection(1);
            if (key == T_FTKEY::Insert) {
                PasteAfterSelection(false);
                DissolveSmallFolders();
            }
        } else if (!ctrl) {
            SelectOnly(focus);
            anchor_ = focus;
            if (key == T_FTKEY::Delete) DeleteSelected(3);
        }
        RedrawFacetShapeViews();
    }
    if (key == T_FTKEY::Escape && (dragState_ == 2 || dragState_ == 6)) dragState_ = 0;
    if (key == T_FTKEY::Tab && tabNext) tabNext();
    if (key == T_FTKEY::Return && returnPressed) returnPressed();
    gFacetEditorState = 2;
    Changed();
}

void FacetTreeView::Render(std::vector<uint8_t>& pixels) const {
    pixels.assign(size_t(w_) * size_t(h_), FTCOLOUR_BACKGROUND);
    const Canvas c{pixels, w_, h_};
    const bool editor = style_ & FTSTYLE_FACET_EDITOR;
    const int32_t cellWidth = editor ? 5 * kFacetTreeCell : kFacetTreeCell;
    PaletteGrid dither;
    dither.SetMode(PALGRID_DITHER);
    const std::vector<int32_t> rows = VisibleRows();
    for (int32_t v = 0; top_ + v < int32_t(rows.size()); ++v) {
        const int32_t top = v * rowHeight_, bottom = top + rowHeight_ - 1;
        if (top >= h_) break;
        const int32_t row = rows[size_t(top_ + v)];
        const T_FACETNODE& n = gFacetNodes[size_t(row)];
        const uint8_t bg = n.selected ? FTCOLOUR_SELECTED : FTCOLOUR_BACKGROUND;
        c.Fill(0, top, w_, bottom + 1, bg);
        for (int32_t k = 0; k <= kMaxDepth; ++k)
            if (n.connectors & (1u << k)) c.VLine(n_ + 9 + kFacetTreeCell * k, top, bottom, FTCOLOUR_LINE, true);
        if (n.connectors & kConnectorClose) c.VLine(n_ + kFacetTreeCell * n.depth + 9, top, top + rowHeight_ / 2, FTCOLOUR_LINE, true);
        const int32_t e = n_ + kFacetTreeCell * n.depth + kFacetTreeCell;
        if (n.folder) {
            // The box: a minus when open, a plus when closed.
            c.Fill(e - 17, top + 2, e - 8, top + 11, FTCOLOUR_BACKGROUND);
            c.Frame(e - 17, top + 2, e - 9, top + 10, FTCOLOUR_LINE, false);
            c.HLine(e - 15, e - 11, top + 6, FTCOLOUR_LINE, false);
            if (!n.expanded) c.VLine(e - 13, top + 4, top + 8, FTCOLOUR_LINE, false);
            c.HLine(e - 8, e, top + 6, FTCOLOUR_LINE, true);
            // The kind's icon: a folder of the kind's colour.
            c.Fill(e + 2, top + 4, e + 17, top + 13, KindColour(FolderKind(n)));
            c.Frame(e + 2, top + 4, e + 16, top + 12, FTCOLOUR_LINE, false);
            c.HLine(e + 2, e + 7, top + 2, FTCOLOUR_LINE, false);
            c.VLine(e + 2, top + 2, top + 4, FTCOLOUR_LINE, false);
            c.VLine(e + 7, top + 2, top + 4, FTCOLOUR_LINE, false);
        } else {
            const int32_t fe = n.depth == 0 && (n.flags & FNODE_KINDS) == 0 ? n_ + kFacetTreeCell : e;
            c.Frame(fe, top + 1, fe + 15, bottom - 4 + 1, FTCOLOUR_LINE, false);
            c.HLine(fe - 10, fe, top + rowHeight_ / 2, FTCOLOUR_LINE, true);
            c.HLine(fe + 16, x_, top + rowHeight_ / 2, FTCOLOUR_LINE, true);
        }
        // The colour cell.
        c.Fill(x_ - 2, top, x_ - 2 + cellWidth, bottom + 1, bg);
        for (int32_t k = 0; k <= (editor ? 5 : 1); ++k) c.VLine(x_ - 2 + kFacetTreeCell * k, top, bottom, FTCOLOUR_LINE, true);
        if (!n.folder) {
            const PaletteGrid::Swatch s = dither.SwatchColours(n.colour);
            for (int32_t y = top + 1; y < top + rowHeight_ - 2; ++y)
                for (int32_t x = x_; x < x_ + 17; ++x) c.Put(x, y, s.colour[((y & 1) << 1) | (x & 1)]);
            c.Frame(x_ - 1, top, x_ + 17, top + rowHeight_ - 2, FTCOLOUR_LINE, false);
            if (!editor && s.crossed) c.Cross(x_, top + 1, std::min(16, rowHeight_ - 4), FTCOLOUR_BACKGROUND);
            if (editor) {
                const uint8_t mark = n.selected ? FTCOLOUR_BACKGROUND : FTCOLOUR_LINE;
                const std::pair<uint16_t, int32_t> cells[3] = {{FNODE_INSIDE, 43}, {FNODE_HOLE, 63}, {FNODE_BOTH_SIDES, 83}};
                for (const auto& [bit, at] : cells)
                    if (n.flags & bit) c.Cross(x_ + at, top + (rowHeight_ - 10) / 2, 10, mark);
            }
        }
        c.Fill(x_ - 2 + cellWidth + 1, top, w_, bottom + 1, bg);
        if (row == gFacetTreeFocusRow) c.Frame(0, top, w_ - 1, bottom, FTCOLOUR_LINE, true);
    }
    if ((style_ & FTSTYLE_EDIT) && dragState_ == 6 && !parked_) {
        const std::vector<int32_t>::const_iterator at = std::find(rows.begin(), rows.end(), dropRow_);
        const int32_t v = dropRow_ < 0 || at == rows.end() ? -1 : int32_t(at - rows.begin()) - top_;
        const int32_t lx = n_ + kFacetTreeCell * dropLevel_, rx = w_ - 3;
        if (v < 0) {
            c.Fill(lx, 0, lx + 2, 5, FTCOLOUR_LINE), c.Fill(rx, 0, rx + 2, 5, FTCOLOUR_LINE);
            c.HLine(lx, rx, 1, FTCOLOUR_LINE, false), c.HLine(lx, rx, 2, FTCOLOUR_LINE, false);
        } else {
            const int32_t y = (v + 1) * rowHeight_;
            c.Fill(lx, y - 7, lx + 2, y - 1, FTCOLOUR_LINE), c.Fill(rx, y - 7, rx + 2, y - 1, FTCOLOUR_LINE);
            c.HLine(lx, rx, y - 4, FTCOLOUR_LINE, false), c.HLine(lx, rx, y - 5, FTCOLOUR_LINE, false);
        }
    }
}
