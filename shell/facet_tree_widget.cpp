/*
 * Puts a Qt widget around a FacetTreeView. The view keeps the rows' layout, scroll position and
 * reactions to input; the widget measures fonts, paints, and passes mouse and keys on. When the
 * view asks for a redraw, Refresh rebuilds the area if needed, brings the scroll bar into line and
 * schedules a paint. Painting repeats the first two steps, so it also works when no Refresh came
 * before it. Changes made to the scroll bar by the code are kept from coming back as user
 * scrolling by the syncing_ flag.
 */
#include "shell/facet_tree_widget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cstring>

#include "editors/shape/facet_tree.h"
#include "engine/core/config.h"

namespace {

constexpr int32_t kRgbBytes = 3;
constexpr int32_t kPaletteSize = 256;

// Built anew for each paint, so a changed palette shows at the next one. Without a palette, entry
// i becomes the grey (i, i, i); with one, entry 10 comes from bytes 30 to 32.
QVector<QRgb> PaletteTable() {
    QVector<QRgb> table(kPaletteSize, qRgb(0, 0, 0));
    if (!gPaletteRgb) {
        for (int i = 0; i < kPaletteSize; ++i) table[i] = qRgb(i, i, i);
        return table;
    }
    for (int i = 0; i < kPaletteSize; ++i) {
        const uint8_t* p = gPaletteRgb + kRgbBytes * i;
        table[i] = qRgb(p[0], p[1], p[2]);
    }
    return table;
}

bool Shift(const QInputEvent* e) { return e->modifiers() & Qt::ShiftModifier; }
bool Ctrl(const QInputEvent* e) { return e->modifiers() & Qt::ControlModifier; }

}  // namespace

FacetTreeWidget::FacetTreeWidget(FacetTreeView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("ctl2048"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, which is enough for
    // dragging.
    setMouseTracking(false);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        // Set while SyncScrollBar changes the bar; without this test those changes would be sent
        // to the view as scrolling.
        if (syncing_) return;
        view_.ScrollTo(value);
        update();
    });
    // The callback holds this widget, so the view may use it only during the widget's life.
    view_.redraw = [this] { Refresh(); };
}

void FacetTreeWidget::EnsureArea() {
    if (view_.AreaReady()) return;
    const QFontMetrics fm(font());
    const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The size goes in before the area is built, and the scroll bar is placed last, from values
    // read after the build.
    view_.SetArea(width(), height());
    view_.BuildArea(fm.height(), fm.averageCharWidth(), scrollWidth);
    scroll_->setGeometry(width() - view_.E(), 0, view_.E(), height());
}

void FacetTreeWidget::SyncScrollBar() {
    syncing_ = true;
    const int32_t max = view_.ScrollMax();
    scroll_->setEnabled(max > 0);
    // The range comes before the value because Qt clamps a value to the current range: with an old
    // range of 0 to 5, setting 9 first would leave 5.
    scroll_->setRange(0, max);
    // At least 1, so that paging still moves when not even one whole row fits.
    scroll_->setPageStep(std::max(view_.PageRows(), 1));
    scroll_->setValue(view_.Top());
    syncing_ = false;
}

void FacetTreeWidget::Refresh() {
    EnsureArea();
    SyncScrollBar();
    update();
}

void FacetTreeWidget::resizeEvent(QResizeEvent*) {
    // The new size is handed over first, since EnsureArea returns at once when the view calls its
    // area ready.
    view_.SetArea(width(), height());
    EnsureArea();
    SyncScrollBar();
}

void FacetTreeWidget::paintEvent(QPaintEvent*) {
    EnsureArea();
    SyncScrollBar();
    std::vector<uint8_t> pixels;
    // Fills the buffer with one byte per pixel, rows packed without gaps.
    view_.Render(pixels);
    const int32_t w = view_.W(), h = view_.H();
    picture_ = QImage(w, h, QImage::Format_Indexed8);
    picture_.setColorTable(PaletteTable());
    // Copied row by row because QImage pads each scan line to a multiple of 4 bytes: a row 98
    // pixels wide takes 100 bytes in the image but 98 in the buffer.
    for (int32_t y = 0; y < h; ++y) std::memcpy(picture_.scanLine(y), pixels.data() + size_t(y) * size_t(w), size_t(w));
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int32_t x = view_.X(), n = view_.N(), rh = view_.RowHeight();
    const bool editor = view_.Style() & FTSTYLE_FACET_EDITOR;
    // The header band.
    const QRect band(0, 0, x + 98, kFacetTreeHeader - 1);
    p.fillRect(band, palette().button());
    p.setPen(palette().dark().color());
    p.drawRect(band.adjusted(0, 0, -1, -1));
    p.setPen(palette().buttonText().color());
    p.drawText(QRect(0, 0, n, kFacetTreeHeader - 1), Qt::AlignCenter, QStringLiteral("#"));
    const char* heads[5] = {"C", "", "I", "H", "B"};
    // The facet editor layout has five column heads; any other style shows only the first.
    for (int i = 0; i < (editor ? 5 : 1); ++i) {
        const QRect cell(x - 2 + kFacetTreeCell * i, 0, kFacetTreeCell, kFacetTreeHeader - 1);
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        p.drawText(cell, Qt::AlignCenter, QString::fromLatin1(heads[i]));
    }
    p.drawImage(0, kFacetTreeHeader, picture_);
    // Texts over the rows: the facet numbers and the vertex counts.
    QFont small = font();
    // A row height of 16 gives 10 pixels; the floor of 6 keeps the size valid for very low rows.
    small.setPixelSize(std::max(rh - 6, 6));
    // Goes on while a row's top lies inside the picture, so a partly visible last row gets its
    // texts too: with a height of 100 and rows of 16, v runs from 0 to 6. The row height must be
    // above zero.
    for (int32_t v = 0; v * rh < view_.H(); ++v) {
        const int32_t row = view_.RowAtVisible(v);
        // A negative row means that no more rows are shown at or below this place.
        if (row < 0) break;
        const T_FACETNODE& r = gFacetNodes[size_t(row)];
        const int32_t top = kFacetTreeHeader + v * rh;
        p.setFont(font());
        p.setPen(r.selected ? Qt::white : Qt::black);
        p.drawText(QRect(0, top, n, rh), Qt::AlignCenter, QString::asprintf("%5d", r.number).trimmed());
        if (row == gFacetTreeFocusRow) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(0, top, n - 1, rh - 1);
        }
        if (!r.folder) {
            // The count moves right by one cell for each level: depth 0 puts it one cell past n,
            // depth 2 three cells.
            const int32_t e = r.depth == 0 && (r.flags & FNODE_KINDS) == 0 ? n + kFacetTreeCell : n + kFacetTreeCell * r.depth + kFacetTreeCell;
            p.setFont(small);
            p.setPen(Qt::black);
            p.drawText(QRect(e, top + 1, 16, rh - 4), Qt::AlignCenter, QString::asprintf("%3d", r.wordCount).trimmed());
        }
    }
    p.setFont(font());
    if (editor) {
        // The attribute summary band below the rows.
        const int32_t y0 = view_.H() + kFacetTreeHeader;
        const QRect sband(x - 2, y0, 5 * kFacetTreeCell, 17);
        p.fillRect(sband, palette().button());
        p.setPen(palette().dark().color());
        p.drawRect(sband.adjusted(0, 0, -1, -1));
        int32_t states[3];
        view_.AttributeSummary(states);
        p.setPen(Qt::black);
        p.drawText(QRect(x - 2, y0, kFacetTreeCell, 17), Qt::AlignCenter, QStringLiteral("C"));
        for (int a = 0; a < 3; ++a) {
            // The three states start two cells in, under the heads I, H and B; the second cell
            // stays empty, like its head.
            const QRect cell(x - 2 + kFacetTreeCell * (a + 2), y0, kFacetTreeCell, 17);
            p.drawLine(cell.topLeft(), cell.bottomLeft());
            const QRect mark = cell.adjusted(5, 3, -5, -4);
            // State 2 is drawn as a cross and state 1 as a grey pattern; any other value leaves
            // the cell empty.
            if (states[a] == 2) {
                p.drawLine(mark.topLeft(), mark.bottomRight());
                p.drawLine(mark.topRight(), mark.bottomLeft());
            } else if (states[a] == 1) {
                p.fillRect(mark, QBrush(Qt::gray, Qt::Dense4Pattern));
            }
        }
    }
}

void FacetTreeWidget::mousePressEvent(QMouseEvent* e) {
    setFocus();
    // The view needs a built area to tell which row and cell the pointer is on.
    EnsureArea();
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        view_.LeftDown(at.x(), at.y(), Shift(e), Ctrl(e));
        return;
    }
    if (e->button() != Qt::RightButton) return;
    T_FACETMENU state{};
    // The view fills in which commands are allowed; when it returns false, no menu opens.
    if (!view_.RightDown(at.x(), at.y(), &state)) return;
    QMenu menu(this);
    struct Item {
        const char* text;
        int32_t id;
        bool enabled;
    };
    const Item items[] = {
        {"Mesh Group", IDM_FACET_MESH_GROUP, state.groups}, {"Light Same", IDM_FACET_LIT, state.groups},
        {"Mesh", IDM_FACET_MESH, state.groups},             {"Associate", IDM_FACET_ASSOCIATE, state.groups},
        {nullptr, 0, false},
        {"Cut", IDM_FACET_CUT, state.cut},                  {"Paste", IDM_FACET_PASTE, state.paste},
        {"Paste in Order", IDM_FACET_PASTE_IN_ORDER, state.cut}, {"Delete", IDM_FACET_DELETE, true},
    };
    for (const Item& i : items) {
        // A null text marks a separator, so it is tested before the text is used.
        if (!i.text) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromLatin1(i.text));
        a->setData(i.id);
        a->setEnabled(i.enabled);
    }
    // Waits until the menu closes. The result is null when it is dismissed, and then no command is
    // sent.
    if (QAction* chosen = menu.exec(e->globalPosition().toPoint())) view_.Command(chosen->data().toInt(), true);
}

void FacetTreeWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // Passes on whether the left button is held, so the view can tell its drag from one with
    // another button.
    view_.MouseMove(at.x(), at.y(), e->buttons() & Qt::LeftButton);
}

void FacetTreeWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    view_.LeftUp(at.x(), at.y(), Shift(e), Ctrl(e));
}

void FacetTreeWidget::keyPressEvent(QKeyEvent* e) {
    T_FTKEY key = T_FTKEY::Other;
    switch (e->key()) {
        case Qt::Key_Down: key = T_FTKEY::Down; break;
        case Qt::Key_Up: key = T_FTKEY::Up; break;
        case Qt::Key_Space: key = T_FTKEY::Space; break;
        case Qt::Key_Insert: key = T_FTKEY::Insert; break;
        case Qt::Key_Delete: key = T_FTKEY::Delete; break;
        case Qt::Key_V: key = T_FTKEY::V; break;
        case Qt::Key_X: key = T_FTKEY::X; break;
        case Qt::Key_Escape: key = T_FTKEY::Escape; break;
        case Qt::Key_Tab: key = T_FTKEY::Tab; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: key = T_FTKEY::Return; break;
        default: break;
    }
    // Keys without a mapping go through as Other. The event stays accepted, so Escape and Return
    // typed in the tree do not reach the dialog's own reject and accept.
    view_.Key(key, Shift(e), Ctrl(e));
}

bool FacetTreeWidget::focusNextPrevChild(bool next) {
    // Tab is the tree's own key (it then hands the focus on itself).
    (void)next;
    // On false, QWidget goes on to call keyPressEvent, which maps the key to T_FTKEY::Tab.
    return false;
}
