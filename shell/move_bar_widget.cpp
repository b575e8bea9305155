/*
 * Draws the move bar, a strip of three direction pads followed by push buttons, and feeds it mouse
 * input. The widget owns a CKMXMoveBar, which gets the widget at construction and decides what a
 * press, move or release means; the widget keeps the last pointer position, the mouse grab and the
 * popup menu. Painting and tool tips both place the buttons from the shared gMoveBarArt, while the
 * pressed and enabled look comes from the bar's Cell. Commands picked in the menu go to
 * gMainFrame.
 */
#include "shell/move_bar_widget.h"

#include <QActionGroup>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QToolTip>

#include "platform/engine_text.h"
#include "shell/core/command_tables.h"
#include "shell/core/link_streams.h"
#include "shell/core/preferences.h"
#include "shell/core/startup_dialogs.h"
#include "shell/main_frame.h"

namespace {

// The bar's colours: the strip, a pad, a pad's lit half, a button's face.
const QColor kStrip(72, 82, 96);
const QColor kStripLight(104, 116, 132);
const QColor kPad(196, 204, 214);
const QColor kPadDisabled(128, 134, 142);
const QColor kPadLit(250, 222, 120);
const QColor kButton(172, 184, 200);
const QColor kButtonPressed(120, 132, 150);
const QColor kInk(30, 36, 46);

// Indexed by button number, so the order must match the buttons: the three pads first, then the
// push buttons. A missing string would leave a null entry at the end.
constexpr const char* kToolTips[kMoveBarButtonCount] = {
    "Click and drag to move", "Click and drag to move", "Click and drag to move", "Display the Lumiset Menu",
    "Ensure that the world is level", "Reset the world", "Go to Oakhollow"};

// The direction a pad's picture column shows, as a unit step in screen sense.
QPoint DirectionStep(uint16_t column) {
    // Screen y grows downwards, so up is -1. A column that names no direction gives (0, 0), which
    // lights no arrow.
    switch (column) {
        case DIR_UP: return {0, -1};
        case DIR_DOWN: return {0, 1};
        case DIR_LEFT: return {-1, 0};
        case DIR_RIGHT: return {1, 0};
        case DIR_UP_LEFT: return {-1, -1};
        case DIR_UP_RIGHT: return {1, -1};
        case DIR_DOWN_LEFT: return {-1, 1};
        case DIR_DOWN_RIGHT: return {1, 1};
        default: return {0, 0};
    }
}

// The button's mask as a path (the pixels of value 0).
QPainterPath MaskPath(int32_t b, int32_t x) {
    const int32_t w = kMoveBarButtonWidths[size_t(b)];
    QPainterPath path;
    const std::vector<uint8_t>& m = gMoveBarArt.masks[size_t(b)];
    for (int32_t y = 0; y < kMoveBarHeight; ++y) {
        int32_t run = -1;
        // The loop goes one step past the last pixel so that a run touching the right edge is
        // closed too. With w = 4 and the row 0 0 1 0, it adds a rectangle at 0 of width 2 and one
        // at 3 of width 1.
        for (int32_t i = 0; i <= w; ++i) {
            const bool hit = i < w && m[size_t(y * w + i)] == 0;
            if (hit && run < 0) run = i;
            if (!hit && run >= 0) {
                path.addRect(x + run, y, i - run, 1);
                run = -1;
            }
        }
    }
    // Merges the one-pixel-high rectangles into a single outline, used both to fill the button and
    // to clip a pad's highlight.
    return path.simplified();
}

// `dir` must be a unit step along one axis, as the sizes are multiples of it. For centre (0, 0)
// and dir (1, 0) the tip is (8, 0) and the base corners are (3, 4) and (3, -4).
void DrawArrow(QPainter& p, QPointF centre, QPointF dir, bool lit) {
    QPointF tip = centre + dir * 8, side(-dir.y() * 4, dir.x() * 4);
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(centre + dir * 3 + side);
    arrow.lineTo(centre + dir * 3 - side);
    arrow.closeSubpath();
    p.fillPath(arrow, lit ? kInk : QColor(90, 98, 110));
}

}  // namespace

CMoveBarWidget::CMoveBarWidget(QWidget* parent) : QWidget(parent), bar_(std::make_unique<CKMXMoveBar>(this)) {
    setObjectName(QStringLiteral("moveBar"));
    setFixedHeight(kMoveBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, Qt sends moves only while a mouse button is held, so the bar's Move sees
    // drags and not hovering.
    setMouseTracking(false);
    bar_->ComputePadRows();
    SetMoveBar(bar_.get());
}

CMoveBarWidget::~CMoveBarWidget() {
    // bar_ is destroyed after this body, so the registered pointer has to go first. The test
    // leaves another bar's registration alone if one has replaced this one.
    if (CurrentMoveBar() == bar_.get()) SetMoveBar(nullptr);
}

bool CMoveBarWidget::CursorPosition(int32_t* x, int32_t* y) {
    // Until the first press or move there is no position, and the outputs stay untouched.
    // Afterwards the answer is the point of the last mouse event, in widget coordinates.
    if (!pointerKnown_) return false;
    *x = pointer_.x();
    *y = pointer_.y();
    return true;
}

void CMoveBarWidget::Capture(bool on) {
    // While grabbed, mouse events come here even from outside the widget, so each grab needs its
    // release or other widgets stay without the mouse.
    if (on) grabMouse();
    else releaseMouse();
}

void CMoveBarWidget::StatusText(const std::string& text) {
    if (gMainFrame && gMainFrame->statusBar()) gMainFrame->statusBar()->showMessage(FromEngineText(text));
}

void CMoveBarWidget::ShowHelpWindow() { RunMoveBarHelpDialog(); }

void CMoveBarWidget::OpenMenu(int32_t x, int32_t y, bool atPointer) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("moveBarMenu"));
    for (const T_MOVEBARMENUITEM& item : MoveBarMenuItems()) {
        // The item's id selects its kind: 0 is a separator, a negative id is the display mode
        // submenu, and a positive id is a command.
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        if (item.id < 0) {
            QMenu* modes = menu.addMenu(FromEngineText(item.caption));
            // Stays -1, leaving no mode checked, unless DisplayModeNames sets it.
            int32_t current = -1;
            const std::vector<std::string> names = DisplayModeNames(&current);
            for (size_t i = 0; i < names.size(); ++i) {
                QAction* a = modes->addAction(FromEngineText(names[i]));
                // The command is the first mode command plus the list index, so the third name
                // carries kDisplayModeCommandFirst + 2.
                a->setData(uint32_t(kDisplayModeCommandFirst + int32_t(i)));
                a->setCheckable(true);
                a->setChecked(int32_t(i) == current);
            }
            modes->setEnabled(!names.empty());
            continue;
        }
        QAction* a = menu.addAction(FromEngineText(item.caption));
        a->setData(uint32_t(item.id));
        // Grey where the menu bar's item of the command is grey.
        if (gMainFrame) gMainFrame->UpdateAction(a, uint32_t(item.id));
        // Comes after UpdateAction so that the move bar's own check and enabled state win for this
        // item.
        if (uint32_t(item.id) == ID_INTERLACE_DISPLAY) {
            a->setCheckable(true);
            a->setChecked(MoveBarInterlaceChecked());
            a->setEnabled(MoveBarInterlaceEnabled());
        }
        // Runs last and only ever disables, so no earlier step can enable a command the program
        // lacks.
        if (!CommandInProgram(uint32_t(item.id))) a->setEnabled(false);
    }
    // At the pointer, or with its bottom-right corner at the menu button's point.
    QPoint at = mapToGlobal(QPoint(x, y));
    // The menu has not been shown yet, so its size comes from the hint. For the point (500, 400)
    // and a 180 by 220 menu, the top-left corner becomes (320, 180).
    if (!atPointer) at -= QPoint(menu.sizeHint().width(), menu.sizeHint().height());
    QAction* chosen = menu.exec(at);
    // Called whether an item was chosen or the menu was dismissed, and before the command runs.
    bar_->MenuClosed();
    // `chosen` is null after a dismissal. The action belongs to the local menu, so its id must be
    // read before this method returns.
    if (chosen && chosen->data().isValid() && gMainFrame) {
        const uint32_t id = chosen->data().toUInt();
        gMainFrame->OnCommand(id);
    }
}

bool CMoveBarWidget::OpenSharedWorld() {
    // With no page set, the result is false and no opening is tried.
    const std::string url = ReadPreference("SharedWorldPage", "");
    return !url.empty() && LinkOpenUrl(url.c_str(), "_top") != 0;
}

// Qt delivers a pending resize before the widget is first shown, so the layout is done before the
// first paint.
void CMoveBarWidget::resizeEvent(QResizeEvent*) { bar_->Relayout(width()); }

void CMoveBarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int16_t mode = gMoveBarArt.mode;
    // The left piece, then the strip to the end.
    const int32_t left = (mode == 0 || mode == 4) ? 150 : (mode == 1 || mode == 3) ? 32 : 0;
    p.fillRect(rect(), kStrip);
    // The gradient ends in the strip's own colour, so the left piece runs into the strip without
    // an edge.
    if (left) {
        QLinearGradient g(0, 0, left, 0);
        g.setColorAt(0, kStripLight);
        g.setColorAt(1, kStrip);
        p.fillRect(QRect(0, 0, left, kMoveBarHeight), g);
    }
    p.setPen(kStripLight);
    p.drawLine(0, 0, width(), 0);
    const int32_t count = MoveBarButtonCount(mode);
    for (int32_t b = 0; b < count; ++b) {
        const int32_t x = gMoveBarArt.x[size_t(b)], w = kMoveBarButtonWidths[size_t(b)];
        // For a pad the column is the lit direction and the row the enabled axes; for a push
        // button column 1 means pressed.
        const auto [column, row] = bar_->Cell(b);
        QPainterPath shape = MaskPath(b, x);
        // Dividing by 2.0 keeps the half pixel of odd widths: x = 10 and w = 45 give 32.5.
        const QPointF centre(x + w / 2.0, kMoveBarHeight / 2.0);
        if (b < 3) {
            p.fillPath(shape, row == PADROW_NONE || (b == 2 && row == 1) ? kPadDisabled : kPad);
            QPoint step = DirectionStep(column);
            // Smaller columns are no direction, so the pad gets no highlight. The save and restore
            // confine the clip and brush to the highlight; later circles would otherwise be
            // filled.
            if (column >= DIR_UP) {
                p.save();
                p.setClipPath(shape);
                p.setBrush(kPadLit);
                p.setPen(Qt::NoPen);
                // The highlight is shifted towards the direction: with w = 60, DIR_RIGHT moves it
                // 15 pixels right, with radii 20 and 12.
                p.drawEllipse(centre + QPointF(step.x() * w / 4.0, step.y() * 10.0), w / 3.0, 12.0);
                p.restore();
            }
            // Arrows for the enabled axes.
            const bool first = row == PADROW_BOTH || row == PADROW_FIRST;
            const bool second = row == PADROW_BOTH || row == PADROW_SECOND;
            // The third pad has vertical arrows only, and only in row 0; its row 1 is the disabled
            // look.
            if (b == 2) {
                if (row == 0) {
                    DrawArrow(p, centre - QPointF(0, 8), QPointF(0, -1), step.y() < 0);
                    DrawArrow(p, centre + QPointF(0, 8), QPointF(0, 1), step.y() > 0);
                }
            } else {
                // A diagonal lights one arrow on each enabled axis: DIR_UP_LEFT, step (-1, -1),
                // lights the left and the up arrow.
                if (first) {
                    DrawArrow(p, centre - QPointF(w / 4.0, 0), QPointF(-1, 0), step.x() < 0);
                    DrawArrow(p, centre + QPointF(w / 4.0, 0), QPointF(1, 0), step.x() > 0);
                }
                if (second) {
                    DrawArrow(p, centre - QPointF(0, 9), QPointF(0, -1), step.y() < 0);
                    DrawArrow(p, centre + QPointF(0, 9), QPointF(0, 1), step.y() > 0);
                }
            }
        } else {
            p.fillPath(shape, column == 1 ? kButtonPressed : kButton);
            p.setPen(QPen(kInk, 2));
            const QPointF c = centre;
            switch (b) {
                case MOVEBAR_MENU:
                    for (int i = -1; i <= 1; ++i) p.drawLine(c + QPointF(-6, 5 * i), c + QPointF(6, 5 * i));
                    break;
                case MOVEBAR_LEVEL:
                    p.drawLine(c + QPointF(-8, 0), c + QPointF(8, 0));
                    p.drawEllipse(c, 3.0, 3.0);
                    break;
                case MOVEBAR_RESET:
                    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock:
                    // this one runs from 60 to 340 degrees and leaves a gap of 80.
                    p.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 14), 60 * 16, 280 * 16);
                    break;
                default:
                    p.drawEllipse(c, 7.0, 7.0);
                    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
                    p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
                    break;
            }
        }
    }
}

void CMoveBarWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // Stored before the bar is called, so CursorPosition already gives this point if asked during
    // the press.
    pointer_ = at;
    pointerKnown_ = true;
    const bool left = e->button() == Qt::LeftButton;
    // Left goes to Press and right to RightPress; other buttons, and presses the bar declines, get
    // Qt's default handling.
    const bool handled = left ? bar_->Press(at.x(), at.y()) : e->button() == Qt::RightButton && bar_->RightPress(at.x(), at.y());
    if (!handled) QWidget::mousePressEvent(e);
}

void CMoveBarWidget::mouseMoveEvent(QMouseEvent* e) {
    pointer_ = e->position().toPoint();
    pointerKnown_ = true;
    bar_->Move(pointer_.x(), pointer_.y());
}

void CMoveBarWidget::mouseReleaseEvent(QMouseEvent* e) {
    pointer_ = e->position().toPoint();
    // The button is tested first, so the bar's Release never sees the release of another button.
    if (e->button() != Qt::LeftButton || !bar_->Release(pointer_.x(), pointer_.y())) QWidget::mouseReleaseEvent(e);
}

bool CMoveBarWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int32_t b = bar_->HitTest(help->pos().x(), help->pos().y());
        if (b >= 0) {
            const int32_t x = gMoveBarArt.x[size_t(b)];
            // The rectangle makes Qt hide the tip once the pointer leaves this button.
            QToolTip::showText(help->globalPos(), QString::fromLatin1(kToolTips[b]), this,
                               QRect(x, 0, kMoveBarButtonWidths[size_t(b)], kMoveBarHeight));
        } else {
            QToolTip::hideText();
            // An ignored tool tip event lets Qt offer it to the parent widget, even though true is
            // returned.
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}
