// The program's own pictures, drawn here as small vector drawings: the tool
// bar buttons (16 x 16 design units), the program icon and the document icon
// (64 x 64 design units, drawn at every installed size).
#include "content/pictures.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// Colours shared by the drawings below, so changing one alters several pictures at once. kInk is
// also the default line colour of the drawing helpers.
const QColor kInk(32, 32, 40);
const QColor kBlue(42, 107, 209);
const QColor kLightBlue(150, 190, 240);
const QColor kYellow(232, 192, 64);
const QColor kOrange(240, 140, 40);
const QColor kGreen(58, 154, 58);
const QColor kRed(200, 58, 58);
const QColor kGrey(128, 128, 136);
const QColor kPaper(250, 250, 246);

// The pen is centred on the path, so a line of width 1 at x = 1.5 covers exactly 1 to 2. That is
// why so many coordinates end in .5: at scale 1 such lines fill whole pixels instead of blurring
// over two.
QPen Ink(qreal width = 1.0, QColor c = kInk) {
    QPen p(c, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Leaves its pen and brush set on the painter, like the other helpers here. Some drawings rely on
// that and draw further lines with the pen of the last box.
void Box(QPainter& p, QRectF r, const QBrush& fill, QColor line = kInk) {
    p.setPen(Ink(1.0, line));
    p.setBrush(fill);
    p.drawRect(r);
}

void Polyline(QPainter& p, std::initializer_list<QPointF> points, qreal width = 1.2, QColor c = kInk) {
    p.setPen(Ink(width, c));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(points));
}

// Draws the shaft, then two head strokes running back from the tip, 3 units along the shaft and
// 2.5 to each side. From (8, 8) to (8, 1.5), u is (0, -1) and n is (1, 0), so the strokes end at
// (10.5, 4.5) and (5.5, 4.5).
void Arrow(QPainter& p, QPointF from, QPointF to, QColor c = kInk) {
    p.setPen(Ink(1.4, c));
    p.drawLine(from, to);
    QPointF d = to - from;
    qreal len = std::hypot(d.x(), d.y());
    // Equal end points give no direction, and the division below would be by zero.
    if (len == 0) return;
    QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 3.0 + n * 2.5);
    p.drawLine(to, to - u * 3.0 - n * 2.5);
}

// The cut corner takes 30 percent of the width in both directions. For the 9 x 13 page at (3.5,
// 1.5) the fold is 2.7, so the slanted edge runs from (9.8, 1.5) to (12.5, 4.2).
void Page(QPainter& p, QRectF r) {
    qreal fold = r.width() * 0.3;
    QPolygonF page({r.topLeft(), QPointF(r.right() - fold, r.top()), QPointF(r.right(), r.top() + fold), r.bottomRight(),
                    r.bottomLeft()});
    p.setPen(Ink());
    p.setBrush(kPaper);
    p.drawPolygon(page);
    // Only the two inner sides of the fold are needed here; the slanted page edge already closes
    // the triangle.
    p.drawPolyline(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                              QPointF(r.right(), r.top() + fold)}));
}

// The darker back goes down first and the front flap covers its lower part, leaving the tab and a
// strip of the back in view.
void Folder(QPainter& p) {
    p.setPen(Ink());
    p.setBrush(kYellow.darker(115));
    p.drawPolygon(QPolygonF({QPointF(1.5, 4.5), QPointF(6, 4.5), QPointF(7.5, 6), QPointF(13.5, 6), QPointF(13.5, 13.5),
                             QPointF(1.5, 13.5)}));
    p.setBrush(kYellow);
    p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(4, 8), QPointF(15.5, 8), QPointF(13.5, 13.5)}));
}

void Disk(QPainter& p) {
    Box(p, QRectF(2.5, 2.5, 11, 11), kBlue);
    Box(p, QRectF(4.5, 2.5, 7, 4), kPaper);
    Box(p, QRectF(5, 9, 6, 4.5), kLightBlue);
}

// Depth is 30 percent of the width, and the front face gives up that much at the top and the right
// so the whole cube stays inside r. For a 12 x 12 box at (2, 2) the depth is 3.6 and the front
// spans 2 to 10.4 across and 5.6 to 14 down.
void Cube(QPainter& p, QRectF r, QColor face) {
    qreal d = r.width() * 0.3;
    QRectF front(r.left(), r.top() + d, r.width() - d, r.height() - d);
    p.setPen(Ink());
    p.setBrush(face.lighter(130));
    p.drawPolygon(QPolygonF({front.topLeft(), QPointF(front.left() + d, r.top()), QPointF(r.right(), r.top()),
                             QPointF(front.right(), front.top())}));
    p.setBrush(face.darker(120));
    p.drawPolygon(QPolygonF({front.topRight(), QPointF(r.right(), r.top()), QPointF(r.right(), front.bottom() - d),
                             front.bottomRight()}));
    // The front comes last, so its outline lies over the edges it shares with the top and side
    // faces.
    p.setBrush(face);
    p.drawRect(front);
}

void DashedRect(QPainter& p, QRectF r) {
    QPen pen = Ink(1.0, kInk);
    // Dash lengths count in pen widths, here 1 unit. The round caps from Ink add half a unit at
    // each end, so a dash shows about 3 units long with a gap of 1.
    pen.setDashPattern({2, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// Letters as strokes, in a 6 x 8 cell with its top left at (x, y).
void Letter(QPainter& p, char c, qreal x, qreal y, QColor col = kInk) {
    // Turns a point of the letter cell into painter coordinates. The strokes use columns 0 to 5
    // only, which leaves the sixth unit as spacing.
    auto P = [&](qreal a, qreal b) { return QPointF(x + a, y + b); };
    switch (c) {
        case 'N': Polyline(p, {P(0, 8), P(0, 0), P(5, 8), P(5, 0)}, 1.3, col); break;
        case 'S': Polyline(p, {P(5, 1), P(4, 0), P(1, 0), P(0, 1), P(0, 3), P(5, 5), P(5, 7), P(4, 8), P(1, 8), P(0, 7)}, 1.3, col); break;
        case 'E': Polyline(p, {P(5, 0), P(0, 0), P(0, 8), P(5, 8)}, 1.3, col); Polyline(p, {P(0, 4), P(4, 4)}, 1.3, col); break;
        case 'W': Polyline(p, {P(0, 0), P(1.2, 8), P(2.5, 3), P(3.8, 8), P(5, 0)}, 1.3, col); break;
        case '1': Polyline(p, {P(1, 2), P(3, 0), P(3, 8)}, 1.3, col); break;
        case '2': Polyline(p, {P(0, 1), P(1, 0), P(4, 0), P(5, 1), P(5, 3), P(0, 8), P(5, 8)}, 1.3, col); break;
        case 'X': Polyline(p, {P(0, 0), P(5, 8)}, 1.3, col); Polyline(p, {P(5, 0), P(0, 8)}, 1.3, col); break;
        case 'Y': Polyline(p, {P(0, 0), P(2.5, 4), P(5, 0)}, 1.3, col); Polyline(p, {P(2.5, 4), P(2.5, 8)}, 1.3, col); break;
        case 'Z': Polyline(p, {P(0, 0), P(5, 0), P(0, 8), P(5, 8)}, 1.3, col); break;
        // A character without a case draws nothing, so a new letter on a button needs its strokes
        // added above.
        default: break;
    }
}

// Each lid is a quadratic curve whose control point lies 0.9 of the height from the centre line,
// and such a curve reaches half that far. For the 14 x 8 box at (1, 4) the upper lid peaks at y =
// 4.4, and the iris, with radius 3.36, tops out at 4.64, just inside it.
void Eye(QPainter& p, QRectF r) {
    QPainterPath eye;
    eye.moveTo(r.left(), r.center().y());
    eye.quadTo(r.center().x(), r.top() - r.height() * 0.4, r.right(), r.center().y());
    eye.quadTo(r.center().x(), r.bottom() + r.height() * 0.4, r.left(), r.center().y());
    p.setPen(Ink());
    p.setBrush(kPaper);
    p.drawPath(eye);
    p.setBrush(kBlue);
    qreal rr = r.height() * 0.42;
    p.drawEllipse(r.center(), rr, rr);
    p.setBrush(kInk);
    p.drawEllipse(r.center(), rr * 0.45, rr * 0.45);
}

void Globe(QPainter& p, QPointF c, qreal r) {
    p.setPen(Ink());
    p.setBrush(kLightBlue);
    p.drawEllipse(c, r, r);
    // The fill must be off before the meridian, or the narrow ellipse would be painted over the
    // disc as a solid shape.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.45, r);
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

// A step of the selected points along an axis: the axis letter and an arrow
// pointing up for the plus direction, down for the minus one.
void PointStep(QPainter& p, char axis, bool plus) {
    Letter(p, axis, 1, 3);
    p.fillRect(QRectF(10.5, 1.5, 4, 4), kOrange);
    // y grows downwards, so the plus arrow runs from 14 up to 7.5 and the minus arrow from 6.5
    // down to 14. Both stay below the orange square, which ends at 5.5.
    Arrow(p, QPointF(12.5, plus ? 14 : 6.5), QPointF(12.5, plus ? 7.5 : 14), kBlue);
}

// Draws a 3 x 3 field of dots numbered row by row from the top left. A negative highlighted fills
// all nine in blue; otherwise that one dot is red and the rest are white with grey outlines.
// Number 4 is the centre dot at (8, 8).
void Dots(QPainter& p, int highlighted) {
    // Declared outside both loops because it keeps counting from one row to the next.
    int n = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i, ++n) {
            bool on = highlighted < 0 || n == highlighted;
            p.setPen(Ink(1.0, on ? kInk : kGrey));
            p.setBrush(on ? (highlighted < 0 ? kBlue : kRed) : Qt::white);
            p.drawEllipse(QPointF(3.5 + i * 4.5, 3.5 + j * 4.5), 1.6, 1.6);
        }
}

// Follows the same rule as Dots: a negative number marks all the boxes, otherwise one box counted
// from 0 at the left. The boxes start at 1.5, 6 and 10.5, and the last ends at 14.
void ThreeBoxes(QPainter& p, int highlighted) {
    for (int i = 0; i < 3; ++i) {
        bool on = highlighted < 0 || i == highlighted;
        Box(p, QRectF(1.5 + i * 4.5, 5.5, 3.5, 5), on ? (highlighted < 0 ? kBlue : kRed) : Qt::white, on ? kInk : kGrey);
    }
}

void Grid(QPainter& p) {
    p.setPen(Ink(1.0, kGrey));
    for (int i = 0; i < 4; ++i) {
        // Gives lines at 2.5, 6.2, 9.9 and 13.6 in both directions; the grid_snap picture places
        // its dot by these values.
        qreal v = 2.5 + i * 3.7;
        p.drawLine(QPointF(v, 1.5), QPointF(v, 14.5));
        p.drawLine(QPointF(1.5, v), QPointF(14.5, v));
    }
}

void FourWayArrow(QPainter& p) {
    Arrow(p, QPointF(8, 8), QPointF(8, 1.5));
    Arrow(p, QPointF(8, 8), QPointF(8, 14.5));
    Arrow(p, QPointF(8, 8), QPointF(1.5, 8));
    Arrow(p, QPointF(8, 8), QPointF(14.5, 8));
}

// The left end is fixed and the right side is measured from w, so a wider picture stretches the
// curve without moving the arrow head. With w = 16 the curve passes through (13.5, 8) and ends at
// (8, 13.5).
void Undo(QPainter& p, qreal w) {
    QPainterPath curve;
    curve.moveTo(3.5, 7);
    curve.cubicTo(6, 2.5, w - 3, 2.5, w - 2.5, 8);
    curve.cubicTo(w - 3, 12, w - 6, 13.5, w - 8, 13.5);
    p.setPen(Ink(1.6, kBlue));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setBrush(kBlue);
    p.setPen(Ink(1.0, kBlue));
    // The solid head is drawn after the curve and covers its starting point at (3.5, 7).
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6.5, 8.5), QPointF(1.5, 9.5)}));
}

using T_DRAW = void (*)(QPainter&);

// One row of the picture table. The name becomes the file name without its ending, the width is in
// pixels at a fixed height of 16, and draw is a plain function pointer, so a lambda used here
// cannot capture anything.
struct T_PICTURE {
    const char* name;
    int width;
    T_DRAW draw;
};

// BarPictures returns the pictures in this order. Names must be unique, since the builder writes
// each to pictures/<name>.png, and "splash" is already used there. Each row is drawn with a
// painter of its own, so settings a drawing leaves behind do not reach the next one.
const T_PICTURE kPictures[] = {
    {"file_new", 16, [](QPainter& p) { Page(p, QRectF(3.5, 1.5, 9, 13)); }},
    {"file_open", 16, Folder},
    {"file_save", 16, Disk},
    {"undo", 16, [](QPainter& p) { Undo(p, 16); }},
    {"object_dragging", 16, FourWayArrow},
    {"drag_children",
     16,
     [](QPainter& p) {
         Box(p, QRectF(1.5, 1.5, 6, 5), kBlue);
         // The connector leaves the lower edge of the first box at y = 6.5 and turns to meet the
         // left edge of the second at x = 8.5.
         Polyline(p, {QPointF(4.5, 6.5), QPointF(4.5, 11.5), QPointF(8.5, 11.5)});
         Box(p, QRectF(8.5, 9, 6, 5), kLightBlue);
         Arrow(p, QPointF(9, 4), QPointF(14.5, 4), kRed);
     }},
    {"manipulate_textures",
     16,
     [](QPainter& p) {
         for (int j = 0; j < 4; ++j)
             for (int i = 0; i < 4; ++i) p.fillRect(QRectF(2 + i * 3, 4 + j * 3, 3, 3), (i + j) % 2 ? kYellow : kOrange);
         p.setPen(Ink());
         p.setBrush(Qt::NoBrush);
         // The checks reach y = 16, the edge of the image. Pulling the frame in by 0.5 puts its
         // lower line at 15.5, where the half pen width still fits.
         p.drawRect(QRectF(2, 4, 12, 12).adjusted(0, 0, -0.5, -0.5));
         Arrow(p, QPointF(4, 2), QPointF(13, 2), kBlue);
     }},
    {"grid_on", 16, Grid},
    {"grid_snap",
     16,
     [](QPainter& p) {
         Grid(p);
         p.setPen(Ink());
         p.setBrush(kRed);
         // The centre is the crossing of the third vertical and the second horizontal line of
         // Grid; move it if the grid spacing changes.
         p.drawEllipse(QPointF(9.9, 6.2), 2.2, 2.2);
     }},
    {"view_plan",
     16,
     [](QPainter& p) {
         Box(p, QRectF(3.5, 9.5, 9, 5), kLightBlue);
         Arrow(p, QPointF(8, 1), QPointF(8, 8.5), kBlue);
     }},
    {"view_north", 16, [](QPainter& p) { Letter(p, 'N', 5, 4); }},
    {"view_south", 16, [](QPainter& p) { Letter(p, 'S', 5, 4); }},
    {"view_east", 16, [](QPainter& p) { Letter(p, 'E', 5, 4); }},
    {"view_west", 16, [](QPainter& p) { Letter(p, 'W', 5, 4); }},
    {"view_underside",
     16,
     [](QPainter& p) {
         Box(p, QRectF(3.5, 1.5, 9, 5), kLightBlue);
         // Mirrors view_plan: there the slab is at the foot and the arrow points down at it, here
         // the slab is at the top and the arrow points up.
         Arrow(p, QPointF(8, 15), QPointF(8, 7.5), kBlue);
     }},
    {"view_perspective", 16, [](QPainter& p) { Cube(p, QRectF(2, 2, 12, 12), kLightBlue); }},
    {"show_all", 16, [](QPainter& p) { ThreeBoxes(p, -1); }},
    {"show_selected", 16, [](QPainter& p) { ThreeBoxes(p, 1); }},
    {"show_overlapping",
     16,
     [](QPainter& p) {
         Box(p, QRectF(1.5, 3.5, 8, 7), kBlue);
         // Affects only what follows, so the first box stays solid and shows faintly through the
         // second where they overlap, from (6.5, 6.5) to (9.5, 10.5).
         p.setOpacity(0.8);
         Box(p, QRectF(6.5, 6.5, 8, 7), kRed);
     }},
    {"show_groups",
     16,
     [](QPainter& p) {
         Polyline(p, {QPointF(3, 2), QPointF(1.5, 2), QPointF(1.5, 14), QPointF(3, 14)});
         Polyline(p, {QPointF(13, 2), QPointF(14.5, 2), QPointF(14.5, 14), QPointF(13, 14)});
         Box(p, QRectF(4, 4, 3.5, 3.5), kBlue);
         Box(p, QRectF(8.5, 8.5, 3.5, 3.5), kBlue);
     }},
    {"play",
     16,
     [](QPainter& p) {
         p.setPen(Ink(1.0, kGreen.darker(130)));
         p.setBrush(kGreen);
         p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 8), QPointF(4, 13.5)}));
     }},
    {"show_all_points", 16, [](QPainter& p) { Dots(p, -1); }},
    {"show_selected_points", 16, [](QPainter& p) { Dots(p, 4); }},
    {"points_minus_x", 16, [](QPainter& p) { PointStep(p, 'X', false); }},
    {"points_plus_x", 16, [](QPainter& p) { PointStep(p, 'X', true); }},
    {"points_minus_y", 16, [](QPainter& p) { PointStep(p, 'Y', false); }},
    {"points_plus_y", 16, [](QPainter& p) { PointStep(p, 'Y', true); }},
    {"points_minus_z", 16, [](QPainter& p) { PointStep(p, 'Z', false); }},
    {"points_plus_z", 16, [](QPainter& p) { PointStep(p, 'Z', true); }},
    {"sub_views",
     16,
     [](QPainter& p) {
         Box(p, QRectF(1.5, 1.5, 13, 13), kPaper);
         // Both dividing lines use the ink pen that Box left set.
         p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
         p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
         // The outer line covers 1 to 2 and the dividers 7.5 to 8.5, so this fill takes exactly
         // the space between them.
         p.fillRect(QRectF(2, 2, 5.5, 5.5), kLightBlue);
     }},
    {"load_selection",
     16,
     [](QPainter& p) {
         Folder(p);
         // The dashed frame ends at y = 5.5, above the front flap that begins at 8.
         DashedRect(p, QRectF(6.5, 0.5, 8, 5));
     }},
    {"save_selection",
     16,
     [](QPainter& p) {
         Disk(p);
         DashedRect(p, QRectF(0.5, 0.5, 15, 15));
     }},
    {"image_draw",
     16,
     [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kYellow);
         p.drawPolygon(QPolygonF({QPointF(11, 1.5), QPointF(14.5, 5), QPointF(5, 14.5), QPointF(1.5, 14.5), QPointF(1.5, 11)}));
         // Separates the tip at the lower left from the body of the pencil.
         p.drawLine(QPointF(1.5, 11), QPointF(5, 14.5));
     }},
    {"image_line", 16, [](QPainter& p) { Polyline(p, {QPointF(2, 14), QPointF(14, 2)}, 1.6); }},
    {"image_rectangle", 16, [](QPainter& p) { Box(p, QRectF(2.5, 3.5, 11, 9), Qt::NoBrush); }},
    {"image_circle",
     16,
     [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(8, 8), 6, 6);
     }},
    {"image_fill",
     16,
     [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kGrey.lighter(140));
         p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(7, 2), QPointF(12, 7), QPointF(7, 12)}));
         p.setBrush(kBlue);
         p.drawEllipse(QPointF(13, 12), 1.8, 2.5);
     }},
    {"image_spray",
     16,
     [](QPainter& p) {
         Box(p, QRectF(8.5, 6.5, 5, 8), kRed);
         Box(p, QRectF(9.5, 4.5, 3, 2), kGrey);
         p.setPen(Ink(1.2, kInk));
         const QPointF dots[] = {{2, 2}, {4, 4}, {2, 5}, {5, 1.5}, {6, 4}, {3, 7}, {1.5, 9}};
         // A point drawn with a round cap becomes a round dot as wide as the pen, here 1.2 units.
         for (QPointF d : dots) p.drawPoint(d);
     }},
    {"image_cut_brush",
     16,
     [](QPainter& p) {
         Polyline(p, {QPointF(3, 2), QPointF(11, 12)});
         Polyline(p, {QPointF(13, 2), QPointF(5, 12)});
         p.setPen(Ink());
         p.setBrush(Qt::white);
         // The white rings come after the blades and hide their lower ends.
         p.drawEllipse(QPointF(4, 12.5), 2.2, 2.2);
         p.drawEllipse(QPointF(12, 12.5), 2.2, 2.2);
     }},
    {"wave_edit",
     16,
     [](QPainter& p) {
         QPainterPath wave;
         wave.moveTo(1, 8);
         // One full wave takes 9 units, so the 14 units drawn hold a little over one and a half.
         // The sine is subtracted because y grows downwards, which makes the curve start by
         // rising; it stays between 3 and 13.
         for (int x = 1; x <= 15; ++x) wave.lineTo(x, 8 - 5 * std::sin((x - 1) * 3.14159265 / 4.5));
         p.setPen(Ink(1.3, kBlue));
         p.setBrush(Qt::NoBrush);
         p.drawPath(wave);
     }},
    {"tab_numbers",
     16,
     [](QPainter& p) {
         Box(p, QRectF(0.5, 3.5, 7, 10), kPaper);
         Box(p, QRectF(8.5, 3.5, 7, 10), kPaper);
         Letter(p, '1', 1.5, 4.5);
         Letter(p, '2', 9.5, 4.5);
     }},
    {"mode_beholder", 16, [](QPainter& p) { Eye(p, QRectF(1, 4, 14, 8)); }},
    {"mode_browser", 16, [](QPainter& p) { Globe(p, QPointF(8, 8), 6.5); }},
    {"mode_world", 16, [](QPainter& p) { Cube(p, QRectF(1.5, 1.5, 13, 13), kGreen); }},
    {"mode_shape",
     16,
     [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kLightBlue);
         p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
         // This line runs through (8, 9), where the two lines below begin, so all the inner edges
         // meet at one point.
         p.drawLine(QPointF(8, 1.5), QPointF(8, 13.5));
         p.drawLine(QPointF(8, 9), QPointF(14.5, 13.5));
         p.drawLine(QPointF(8, 9), QPointF(1.5, 13.5));
     }},
    {"mode_image",
     16,
     [](QPainter& p) {
         Box(p, QRectF(1.5, 2.5, 13, 11), kLightBlue);
         p.setPen(Ink());
         p.setBrush(kGreen);
         p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(6, 7), QPointF(9, 10.5), QPointF(11, 8.5), QPointF(14.5, 13.5)}));
         p.setBrush(kYellow);
         p.drawEllipse(QPointF(11, 5.5), 1.7, 1.7);
     }},
    {"mode_sound",
     16,
     [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kGrey);
         p.drawPolygon(QPolygonF({QPointF(1.5, 6), QPointF(4.5, 6), QPointF(8.5, 2), QPointF(8.5, 14), QPointF(4.5, 10), QPointF(1.5, 10)}));
         p.setBrush(Qt::NoBrush);
         // Qt takes arc angles in sixteenths of a degree, counted anticlockwise from three
         // o'clock. Starting at -60 and spanning 120 gives an arc centred on the right-hand side.
         p.drawArc(QRectF(6, 5, 6, 6), -60 * 16, 120 * 16);
         p.drawArc(QRectF(5, 2.5, 10, 11), -60 * 16, 120 * 16);
     }},
    {"mode_layout",
     16,
     [](QPainter& p) {
         Box(p, QRectF(1.5, 1.5, 13, 13), kPaper);
         p.fillRect(QRectF(2, 2, 12, 2.5), kBlue);
         Box(p, QRectF(3.5, 6.5, 5, 6), kLightBlue);
         Box(p, QRectF(10, 6.5, 3, 3), kYellow);
     }},
    {"mode_keys",
     16,
     [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kPaper);
         p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 2, 2);
         p.setBrush(kGrey.lighter(150));
         // The inner face sits 1 unit below the top edge but 3 above the bottom one, which gives
         // the key its raised look.
         p.drawRoundedRect(QRectF(3.5, 4.5, 9, 6), 1.5, 1.5);
     }},
    {"mode_resource",
     16,
     [](QPainter& p) {
         Box(p, QRectF(1.5, 2.5, 13, 11), kPaper);
         p.fillRect(QRectF(2, 3, 12, 2), kBlue);
         Box(p, QRectF(8.5, 9.5, 5, 3), kGrey.lighter(150));
         Polyline(p, {QPointF(3.5, 7.5), QPointF(10, 7.5)}, 1.0, kGrey);
     }},
};

// The program's sign in 64 design units: a world (a globe) under a small flame.
void DrawSign(QPainter& p) {
    // Two curves go down the right side to (32, 26) and back up the left to the tip, so the
    // outline closes on itself.
    QPainterPath flame;
    flame.moveTo(32, 2);
    flame.cubicTo(44, 14, 40, 24, 32, 26);
    flame.cubicTo(24, 24, 20, 14, 32, 2);
    p.setPen(QPen(kOrange.darker(130), 1.5));
    p.setBrush(kYellow);
    p.drawPath(flame);
    p.setPen(QPen(kInk, 2.0));
    // The stroke runs on to y = 30, but the globe drawn next starts at 44 - 18 = 26 and hides the
    // rest, so no gap can show between them.
    p.drawLine(QPointF(32, 22), QPointF(32, 30));
    QPointF c(32, 44);
    qreal r = 18;
    p.setBrush(kLightBlue);
    p.drawEllipse(c, r, r);
    p.setBrush(kGreen);
    p.setPen(QPen(kGreen.darker(140), 1.2));
    p.drawPolygon(QPolygonF({QPointF(20, 38), QPointF(28, 33), QPointF(34, 38), QPointF(30, 46), QPointF(22, 47)}));
    p.drawPolygon(QPolygonF({QPointF(38, 48), QPointF(46, 44), QPointF(47, 52), QPointF(40, 57)}));
    // Without this the two ellipses below would be filled and cover the land.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBlue.darker(120), 1.5));
    p.drawEllipse(c, r * 0.45, r);
    // The outline is drawn a second time because the land comes close enough to touch it: the
    // corner at (47, 52) is 17 units from the centre of a globe of radius 18.
    p.drawEllipse(c, r, r);
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
}

// The filled plate leaves a margin of 1 unit on each side and stays transparent outside its
// rounded corners. It must come before the sign, which it would otherwise hide.
void DrawProgramIcon(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 44, 72));
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
    DrawSign(p);
}

void DrawDocumentIcon(QPainter& p) {
    QRectF page(8, 2, 48, 60);
    qreal fold = 14;
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF({page.topLeft(), QPointF(page.right() - fold, page.top()), QPointF(page.right(), page.top() + fold),
                             page.bottomRight(), page.bottomLeft()}));
    p.setBrush(QColor(220, 220, 214));
    p.drawPolygon(QPolygonF({QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold),
                             QPointF(page.right(), page.top() + fold)}));
    p.save();
    // The offset is in page units because it is set before the scale; the other way round it would
    // shrink to 7.84. The sign's middle, 32, lands at 14 + 32 * 0.56 = 31.92, close to the page's
    // middle at 32.
    p.translate(14, 14);
    p.scale(0.56, 0.56);
    DrawSign(p);
    p.restore();
}

// Gives every button and icon its image. Width and height are in pixels, while scale turns the
// drawing's design units into pixels, so the drawing functions need not know the final size.
QImage Render(int width, int height, qreal scale, void (*draw)(QPainter&)) {
    QImage img(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill, whatever the drawing leaves
    // untouched would show up as noise in the PNG.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    return img;
}

}  // namespace

std::vector<T_PICTUREFILE> BarPictures() {
    std::vector<T_PICTUREFILE> out;
    for (const T_PICTURE& pic : kPictures) out.push_back({pic.name, Render(pic.width, 16, 1.0, pic.draw)});
    return out;
}

// Dividing by 64.0 keeps the fraction: size 16 gives 0.25, where integer division would give 0 for
// every size below 64.
QImage ProgramIcon(int size) { return Render(size, size, size / 64.0, DrawProgramIcon); }

// Works directly in pixels instead of going through Render. The format has no transparency and the
// image is not cleared first, so the two fills of sky and band have to cover it completely.
// Drawing the text needs a running QGuiApplication.
QImage SplashPicture() {
    QImage img(kSplashWidth, kSplashHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A night sky over a dark ground; the status line sits on the black band at the foot.
    QLinearGradient sky(0, 0, 0, 430);
    sky.setColorAt(0, QColor(18, 24, 48));
    sky.setColorAt(1, QColor(60, 84, 140));
    p.fillRect(QRect(0, 0, kSplashWidth, 430), sky);
    p.fillRect(QRect(0, 430, kSplashWidth, kSplashHeight - 430), Qt::black);
    // A grid floor running to the horizon.
    p.setPen(QPen(QColor(120, 170, 230, 140), 1));
    // All 25 lines start at one vanishing point on the horizon, y = 250, and land 60 pixels apart
    // at y = 430. The outermost end 720 pixels from the middle.
    for (int i = -12; i <= 12; ++i) p.drawLine(QPointF(kSplashWidth / 2.0, 250), QPointF(kSplashWidth / 2.0 + i * 60, 430));
    for (int k = 0; k < 8; ++k) {
        double y = 250 + 180 * (1 - 1.0 / (1 + k * 0.6));
        p.drawLine(QPointF(0, y), QPointF(kSplashWidth, y));
    }
    // The sign, large, above the floor.
    p.save();
    // 96 is half of the sign's 64 units at scale 3, which centres it. The globe's lowest point,
    // 62, lands at 40 + 186 = 226, above the horizon at 250.
    p.translate(kSplashWidth / 2.0 - 96, 40);
    p.scale(3.0, 3.0);
    DrawSign(p);
    // The text below is placed in pixels, so the enlarged scale must be gone by now.
    p.restore();
    QFont title = p.font();
    // A size in pixels keeps the text in proportion to the picture whatever the screen resolution
    // reported by the platform.
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 300, kSplashWidth, 50), Qt::AlignCenter, QStringLiteral("3D Fablewick"));
    // Starts as a copy of the title font, so the bold setting has to be switched off again.
    QFont sub = title;
    sub.setPixelSize(14);
    sub.setBold(false);
    p.setFont(sub);
    p.setPen(QColor(200, 210, 230));
    p.drawText(QRect(0, 350, kSplashWidth, 24), Qt::AlignCenter, QStringLiteral("Build worlds. Walk through them."));
    return img;
}
QImage DocumentIcon(int size) { return Render(size, size, size / 64.0, DrawDocumentIcon); }
