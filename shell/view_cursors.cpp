/*
 * Paints cursor pictures in code from a table that pairs an id with an outline, two optional marks
 * and a hot spot. A request looks the id up, turns its shape into a painter path, strokes that
 * into a transparent image and wraps the result as a cursor; an id without a row gets the caller's
 * fallback shape. These pictures are not cached, so each request paints anew. Separately, one
 * shared cursor starts as the arrow and is replaced whole from an engine pointer image.
 */
#include "shell/view_cursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "shell/core/pointer_help.h"

namespace {

constexpr int kSide = 32;
constexpr double kPi = 3.14159265358979323846;

// What a cursor's picture is made of.
enum class Shape { Hand, Cross, FourArrows, Circle, Diagonal, Horizontal, Vertical, Delete };
struct T_DRAWNCURSOR {
    int32_t id;
    Shape shape;
    bool texture;  // a small chequered tile: the tool acts on the texture
    bool steps;    // three dots: the tool acts in steps
    int hotX, hotY;
};
// Hot spots must lie within the 32 x 32 picture. The hand's 11, 2 falls in the tip of the pointing
// finger; 15, 15 is the pixel whose middle is the outlines' centre, 15.5.
const T_DRAWNCURSOR kDrawn[] = {
    {CURSORID_LINK, Shape::Hand, false, false, 11, 2},
    {CURSORID_TOOL, Shape::Cross, false, false, 15, 15},
    {CURSORID_MOVE, Shape::FourArrows, false, false, 15, 15},
    {CURSORID_ROTATE, Shape::Circle, false, false, 15, 15},
    {CURSORID_SCALE, Shape::Diagonal, false, false, 15, 15},
    {553, Shape::FourArrows, true, false, 15, 15},
    {557, Shape::Diagonal, true, false, 15, 15},
    {555, Shape::Circle, true, false, 15, 15},
    {579, Shape::Horizontal, true, false, 15, 15},
    {580, Shape::Vertical, true, false, 15, 15},
    {576, Shape::FourArrows, true, true, 15, 15},
    {578, Shape::Diagonal, true, true, 15, 15},
    {577, Shape::Circle, true, true, 15, 15},
    {581, Shape::Delete, true, false, 15, 15},
};

const T_DRAWNCURSOR* Find(int32_t id) {
    for (const T_DRAWNCURSOR& d : kDrawn)
        if (d.id == id) return &d;
    return nullptr;
}

// An arrow head at `tip` pointing along `angle` (radians).
QPainterPath Head(QPointF tip, double angle) {
    QPainterPath p;
    const double len = 5, spread = 0.6;
    p.moveTo(tip);
    // Each barb runs back from the tip, 0.6 radians to one side of the direction. As y grows
    // downwards, pi/2 points down: a tip at 15.5, 28 gets barbs ending near 12.7, 23.9 and 18.3,
    // 23.9.
    p.lineTo(tip - QPointF(len * std::cos(angle - spread), len * std::sin(angle - spread)));
    p.moveTo(tip);
    p.lineTo(tip - QPointF(len * std::cos(angle + spread), len * std::sin(angle + spread)));
    return p;
}

QPainterPath DoubleArrow(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    p.addPath(Head(b, angle));
    p.addPath(Head(a, angle + kPi));
    return p;
}

QPainterPath Hand() {
    QPainterPath p;
    // The pointing finger, then the folded fingers and the palm.
    p.addRoundedRect(QRectF(9, 1, 5, 14), 2.5, 2.5);
    p.addRoundedRect(QRectF(14, 8, 4, 8), 2, 2);
    p.addRoundedRect(QRectF(18, 9, 4, 8), 2, 2);
    p.addRoundedRect(QRectF(22, 10, 4, 8), 2, 2);
    p.addRoundedRect(QRectF(6, 12, 20, 13), 5, 5);
    // Merges the overlapping rectangles into one outline; otherwise their edges inside the hand
    // would be stroked too.
    return p.simplified();
}

QPainterPath Outline(Shape shape) {
    const QPointF c(15.5, 15.5);
    QPainterPath p;
    switch (shape) {
        case Shape::Hand:
            return Hand();
        case Shape::Cross:
            p.moveTo(c.x(), 3);
            p.lineTo(c.x(), 28);
            p.moveTo(3, c.y());
            p.lineTo(28, c.y());
            p.addEllipse(c, 5, 5);
            return p;
        case Shape::FourArrows:
            p.addPath(DoubleArrow({c.x(), 3}, {c.x(), 28}));
            p.addPath(DoubleArrow({3, c.y()}, {28, c.y()}));
            return p;
        case Shape::Circle:
            // Without this move, arcTo would first draw a line from the origin to the arc's start.
            // The sweep of 290 degrees leaves a gap of 70.
            p.arcMoveTo(QRectF(6, 6, 19, 19), 100);
            p.arcTo(QRectF(6, 6, 19, 19), 100, 290);
            p.addPath(Head(p.currentPosition(), kPi * 0.25));
            return p;
        case Shape::Diagonal:
            p.addPath(DoubleArrow({5, 5}, {26, 26}));
            p.addRect(QRectF(10, 10, 11, 11));
            return p;
        case Shape::Horizontal:
            p.addPath(DoubleArrow({3, c.y()}, {28, c.y()}));
            p.moveTo(c.x(), 6);
            p.lineTo(c.x(), 25);
            return p;
        case Shape::Vertical:
            p.addPath(DoubleArrow({c.x(), 3}, {c.x(), 28}));
            p.moveTo(6, c.y());
            p.lineTo(25, c.y());
            return p;
        case Shape::Delete:
            p.moveTo(6, 6);
            p.lineTo(25, 25);
            p.moveTo(25, 6);
            p.lineTo(6, 25);
            return p;
    }
    return p;
}

// Black strokes with a white edge, so the cursor shows on any picture.
void Stroke(QPainter& g, const QPainterPath& path, bool filled) {
    // The wider white pass must come first: 4 against 2 leaves a rim of 1 pixel on both sides of
    // the black line. The fill belongs to the second pass, which paints it before its stroke.
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(path);
    g.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (filled) g.setBrush(Qt::white);
    g.drawPath(path);
}

QPixmap Picture(const T_DRAWNCURSOR& d) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    Stroke(g, Outline(d.shape), d.shape == Shape::Hand);
    if (d.texture) {
        // A 2 x 2 chequered tile at the lower right.
        const QRect tile(22, 22, 9, 9);
        g.setPen(QPen(Qt::white, 1));
        g.fillRect(tile, Qt::white);
        g.fillRect(QRect(22, 22, 4, 4), Qt::black);
        g.fillRect(QRect(27, 27, 4, 4), Qt::black);
        g.drawRect(tile.adjusted(0, 0, -1, -1));
    }
    // The dots start at x 1, 6 and 11 and end before x 15, clear of the tile that starts at 22.
    if (d.steps)
        for (int i = 0; i < 3; ++i) {
            g.fillRect(QRect(1 + 5 * i, 27, 4, 4), Qt::white);
            g.fillRect(QRect(2 + 5 * i, 28, 2, 2), Qt::black);
        }
    g.end();
    return QPixmap::fromImage(image);
}

// Constructed at the first call rather than at program load, because a QCursor needs the
// application object to exist.
QCursor& Built() {
    static QCursor built(Qt::ArrowCursor);
    return built;
}

}  // namespace

bool HasDrawnCursor(int32_t id) { return Find(id) != nullptr; }

QCursor DrawnCursor(int32_t id, Qt::CursorShape fallback) {
    const T_DRAWNCURSOR* d = Find(id);
    if (!d) return QCursor(fallback);
    return QCursor(Picture(*d), d->hotX, d->hotY);
}

// The reference is to the shared cursor, so a later SetBuiltCursorPicture changes what it shows;
// copy it to keep the present one.
const QCursor& BuiltCursor() { return Built(); }

void SetBuiltCursorPicture(const T_CURSORPICTURE* picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        Built() = QCursor(Qt::ArrowCursor);
        return;
    }
    QImage image(picture->width, picture->height, QImage::Format_ARGB32);
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            // Pixels are read row by row without padding, so the array must hold width times
            // height entries. A value that is neither clear nor black becomes white.
            const uint8_t px = picture->pixels[size_t(y) * size_t(picture->width) + size_t(x)];
            image.setPixel(x, y, px == CURSORPIXEL_CLEAR ? qRgba(0, 0, 0, 0)
                                 : px == CURSORPIXEL_BLACK ? qRgb(0, 0, 0)
                                                           : qRgb(255, 255, 255));
        }
    // Keeps the hot spot inside the picture: at width 32, 40 becomes 31. A negative one becomes 0,
    // where QCursor would take -1 as the centre.
    const int hotX = std::clamp(picture->hotX, 0, picture->width - 1), hotY = std::clamp(picture->hotY, 0, picture->height - 1);
    Built() = QCursor(QPixmap::fromImage(image), hotX, hotY);
}
