/*
 * Turns palette indices into pixels for three Qt controls, with PaletteColour as their shared
 * lookup. The grid keeps its swatches in a cached image: pointer events go to grid_, whose answer
 * decides on a repaint, and paintEvent rebuilds the image only when it is missing, has the wrong
 * size or the mode asks for it. The selection is drawn over the image at paint time, so moving it
 * costs no rebuild. The colour cell and the drawing control keep no image and draw from their
 * stored values at each paint.
 */
#include "shell/palette_grid_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "engine/core/config.h"

namespace {

constexpr int32_t kRgbBytes = 3;
constexpr int kTickHeight = 3;

QRgb PaletteColour(int32_t index) {
    // Colour 0 is shown with the pixel of colour 1.
    const int32_t shown = index == 0 ? 1 : index;
    // Without a palette each index comes out black, so the widgets can still paint.
    if (!gPaletteRgb) return qRgb(0, 0, 0);
    // A colour takes three bytes in red, green, blue order: colour 5 starts at byte 15.
    const uint8_t* p = gPaletteRgb + kRgbBytes * shown;
    return qRgb(p[0], p[1], p[2]);
}

}  // namespace

PaletteGridWidget::PaletteGridWidget(QWidget* parent) : QWidget(parent) {
    // Moves must arrive with no button held too; mouseMoveEvent tells the grid whether the left
    // one is down.
    setMouseTracking(true);
    // Qt does not clear the background, so paintEvent has to cover the whole widget, which the
    // full-size image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaletteGridWidget::ReloadGridBitmap() {
    // A null image is what makes paintEvent build a new one.
    rendering_ = QImage();
    update();
}

void PaletteGridWidget::BuildRendering() {
    const int w = width(), h = height();
    rendering_ = QImage(w, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and swatches need not reach each edge.
    rendering_.fill(Qt::black);
    QPainter painter(&rendering_);
    for (int32_t i = 0; i < kPaletteGridColours; ++i) {
        const T_GRIDRECT r = PaletteGrid::SwatchRect(i, w, h);
        const PaletteGrid::Swatch s = grid_.SwatchColours(i);
        if (s.plain) {
            painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), QColor(PaletteColour(s.colour[0])));
        } else {
            // The pattern follows the parity of widget coordinates, so it runs on unbroken between
            // swatches: pixel (5, 2) takes colour[1], pixel (4, 3) takes colour[2].
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    rendering_.setPixel(x, y, PaletteColour(s.colour[(x & 1) + 2 * (y & 1)]));
        }
        if (s.crossed) {
            painter.setPen(Qt::white);
            // Right and bottom lie just outside the swatch, hence the - 1.
            painter.drawLine(r.left, r.top, r.right - 1, r.bottom - 1);
            painter.drawLine(r.right - 1, r.top, r.left, r.bottom - 1);
        }
    }
    // Shade-range marks: a line through the middles of each run of colours
    // with a range, a tick at the run's first swatch and after its last one.
    if ((grid_.Mode() & PALGRID_DITHER) && (grid_.Mode() & PALGRID_MARKS) && gPaletteShadeRanges) {
        painter.setPen(Qt::white);
        for (int32_t i = 0; i < kPaletteGridColours;) {
            if (!gPaletteShadeRanges[i]) {
                ++i;
                continue;
            }
            // With ranges on colours 3 to 5 only, last becomes 5: lines join 3-4 and 4-5, ticks
            // stand at 3 and 6, and the scan goes on at 6.
            int32_t last = i;
            while (last + 1 < kPaletteGridColours && gPaletteShadeRanges[last + 1]) ++last;
            auto middle = [&](int32_t k) {
                // A run that ends at the last colour has no swatch after it, so its end tick falls
                // on the last swatch.
                const T_GRIDRECT r = PaletteGrid::SwatchRect(std::min(k, kPaletteGridColours - 1), w, h);
                return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            };
            // Neighbours are joined only within a row; 15 and 16 lie in different rows of 16 and a
            // line would cross the whole grid.
            for (int32_t k = i; k < last; ++k)
                if (k / kPaletteGridSide == (k + 1) / kPaletteGridSide) painter.drawLine(middle(k), middle(k + 1));
            for (int32_t k : {i, last + 1}) {
                const QPoint m = middle(k);
                painter.drawLine(m.x(), m.y() - kTickHeight / 2, m.x(), m.y() + kTickHeight / 2);
            }
            i = last + 1;
        }
    }
}

void PaletteGridWidget::paintEvent(QPaintEvent*) {
    grid_.NotePaintSize(width(), height());
    if (rendering_.isNull() || rendering_.size() != size() || (grid_.Mode() & PALGRID_REBUILD)) {
        // Left set, the bit would force a rebuild at each paint.
        grid_.ClearModeBits(PALGRID_REBUILD);
        BuildRendering();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, rendering_);
    painter.setPen(Qt::white);
    for (const T_GRIDLINE& l : grid_.SelectionOutline(width(), height())) painter.drawLine(l.x0, l.y0, l.x1, l.y1);
}

void PaletteGridWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && grid_.LeftDown(p.x(), p.y())) repaint();
    else if (event->button() == Qt::RightButton && grid_.RightDown(p.x(), p.y())) repaint();
    QWidget::mousePressEvent(event);
}

void PaletteGridWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The comparison is exact: with left and right held together the grid is told the left button
    // is not dragging.
    if (grid_.MouseMove(p.x(), p.y(), event->buttons() == Qt::LeftButton)) repaint();
    QWidget::mouseMoveEvent(event);
}

void PaletteGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        if (grid_.ButtonUp()) repaint();
    QWidget::mouseReleaseEvent(event);
}

ColourCellWidget::ColourCellWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ColourCellWidget::SetColours(const std::array<uint8_t, 4>& colours) {
    colours_ = colours;
    update();
}

void ColourCellWidget::paintEvent(QPaintEvent*) {
    QImage picture(size(), QImage::Format_RGB32);
    const bool plain = colours_[0] == colours_[1] && colours_[1] == colours_[2] && colours_[2] == colours_[3];
    if (plain) {
        picture.fill(QColor(PaletteColour(colours_[0])));
    } else {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, PaletteColour(colours_[size_t((x & 1) + 2 * (y & 1))]));
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void ColourCellWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onPress_) onPress_();
    QWidget::mousePressEvent(event);
}

// Presses pass through to the widget underneath.
DrawingWidget::DrawingWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void DrawingWidget::SetRects(const std::vector<T_DRAWRECT>& rects) {
    rects_ = rects;
    update();
}

void DrawingWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Later rectangles cover earlier ones; empty or negative sizes are skipped.
    for (const T_DRAWRECT& r : rects_)
        if (r.width > 0 && r.height > 0) painter.fillRect(r.x, r.y, r.width, r.height, QColor(PaletteColour(r.colour)));
}
