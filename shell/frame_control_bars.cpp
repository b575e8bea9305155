/*
 * Implements small widgets for the main frame: a bar of captions, a pair of spin arrows, a swatch
 * with two colours and an Undo button. A click on the arrows, a colour square or Undo does no work
 * itself but stores a code in the global gDialogueResult. The IdleUpdate methods bring the widgets
 * into line with the program: arrows and Undo follow ShellBlocked, and the swatch compares its
 * colour bytes with those last seen. They must be called regularly, since nothing here signals
 * such a change.
 */
#include "shell/frame_control_bars.h"

#include <QBitmap>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "engine/core/config.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/menu_captions.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"

namespace {

constexpr uint32_t kHelpCommandBase = 0x10000;
constexpr uint32_t kLeftColourPrompt = 33153;
constexpr uint32_t kRightColourPrompt = 33154;
constexpr int32_t CODE_PICK_LEFT_COLOUR = 0x4D00E003;
constexpr int32_t CODE_PICK_RIGHT_COLOUR = 0x4D00E025;
constexpr int32_t CODE_UNDO = 0x4D020019;
constexpr int kPaletteEntries = 256;

const T_SPINCODES kSpinCodes[] = {
    {BAR_SHAPE_TOOLS, 33041, 33040, 0x4D009014, 0x4D009015},
    {BAR_IMAGE_TOOLS, 32899, 32898, 0x4D00E007, 0x4D00E008},
    {BAR_SOUND_TOOLS, 33064, 33062, 0x4D010009, 0x4D01000A},
    {BAR_RESOURCE_TOOLS, 33200, 33201, 0x4D00F007, 0x4D00F008},
};

// A 3D frame inside r: `topLeft` on the top and left edges, `bottomRight` on the others.
void Frame3D(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // The second colour is drawn later, so it also takes the two shared corners, top right and
    // bottom left.
    p.setPen(topLeft);
    p.drawLine(r.left(), r.bottom(), r.left(), r.top());
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

// The Undo button's one-bit 40 x 11 picture.
const QBitmap& UndoPicture() {
    // Made on the first call and then kept. A QBitmap needs a running QGuiApplication, which a
    // global object built before main would not have.
    static QBitmap picture = [] {
        QBitmap b(40, 11);
        // A new QBitmap has undefined contents, so the bits are cleared before the text sets some
        // of them.
        b.clear();
        QPainter p(&b);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::color1);
        p.drawText(QRect(0, 0, 40, 11), Qt::AlignCenter, QStringLiteral("Undo"));
        return b;
    }();
    return picture;
}

}  // namespace

// ---- function bar ---------------------------------------------------------------------------

CFunctionBar::CFunctionBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("content%1").arg(BAR_FUNCTION));
    for (int k = 0; k < kFunctionBarCaptions; ++k) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("ctl%1").arg(IDC_FUNCTION_CAPTION1 + k));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The labels receive the presses made on them, so the bar watches them through
        // eventFilter.
        label->installEventFilter(this);
        captions_[k] = label;
    }
    // The cells share the bar's whole width.
    const int rowHeight = fontMetrics().height() + 6;
    // With a font height of 16 a row is 22, so the minimum height is 2 * 26 + 15 = 67. CaptionRect
    // turns 67 back into cells of 26 and labels of 22, just enough for a row.
    setMinimumSize(330, 2 * (rowHeight + 4) + 15);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Places caption k in a grid of four columns and two rows. For a client of 330 x 67 the cells are
// 80 x 26, and caption 5, in the second column of the second row, gets x 92, y 38, width 65 and
// height 22.
QRect CFunctionBar::CaptionRect(int k, QSize client) {
    const int w = (client.width() - 10) / 4, h = (client.height() - 15) / 2;
    return {w * (k % 4) + 12, (h + 5) * (k / 4) + 7, w - 15, h - 4};
}

void CFunctionBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    for (int k = 0; k < kFunctionBarCaptions; ++k) {
        captions_[k]->setGeometry(CaptionRect(k, size()));
        captions_[k]->setEnabled(true);
    }
}

void CFunctionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The same cell sizes as in CaptionRect; the two must change together, or the labels leave
    // their frames. For 330 x 67 the frame of caption 5 runs from 86 to 163 across, around a label
    // that starts at 92.
    const int w = (width() - 10) / 4, h = (height() - 15) / 2;
    for (int k = 0; k < kFunctionBarCaptions; ++k) {
        const int x = w * (k % 4), y = (h + 5) * (k / 4) + 5;
        // Grey at the top and left with white at the bottom and right makes the cell look sunken.
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.drawLine(x + 6, y + h, x + 6, y);
        p.drawLine(x + 6, y, x + w + 3, y);
        p.setPen(Qt::white);
        p.drawLine(x + w + 3, y, x + w + 3, y + h + 1);
        p.drawLine(x + w + 3, y + h + 1, x + 7, y + h + 1);
    }
}

bool CFunctionBar::eventFilter(QObject* watched, QEvent* e) {
    // Gives the view the focus on a left press, if there is a frame with a view. The press is not
    // swallowed: the base class returns false, and the label still gets it.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        gMainFrame && gMainFrame->View())
        gMainFrame->View()->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, e);
}

// ---- spin tool bars ---------------------------------------------------------------------------

const T_SPINCODES* FindSpinCodes(int32_t barId) {
    for (const T_SPINCODES& c : kSpinCodes)
        if (c.barId == barId) return &c;
    // Null tells the caller that the bar has no spin arrows.
    return nullptr;
}

CSpinControl::CSpinControl(const T_SPINCODES& codes, QWidget* parent) : QWidget(parent), codes_(codes) {
    setObjectName(QStringLiteral("spin%1").arg(codes.barId));
    setToolTip(QStringLiteral("%1 / %2")
                   .arg(QString::fromLatin1(CommandText(codes.previousCommand).tip),
                        QString::fromLatin1(CommandText(codes.nextCommand).tip)));
}

// A plain store: a second click before the code is read replaces the first.
void CSpinControl::NextItem() { gDialogueResult = codes_.nextCode; }
void CSpinControl::PreviousItem() { gDialogueResult = codes_.previousCode; }

uint32_t CSpinControl::HelpIdAt(QPoint p) const {
    // The boundary is the same as in mousePressEvent and paintEvent, so help, click and picture
    // agree on which arrow is meant.
    return kHelpCommandBase + (p.x() < width() / 2 ? codes_.previousCommand : codes_.nextCommand);
}

// Qt sends no mouse presses to a disabled widget, so this also stops the arrows from storing codes
// while the shell is blocked.
void CSpinControl::IdleUpdate() { setEnabled(!ShellBlocked()); }

void CSpinControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int half = width() / 2;
    // The right half takes the odd pixel: a width of 41 gives 20 and 21.
    const QRect halves[2] = {QRect(0, 0, half, height()), QRect(half, 0, width() - half, height())};
    const QStyle::PrimitiveElement arrows[2] = {QStyle::PE_IndicatorArrowLeft, QStyle::PE_IndicatorArrowRight};
    for (int i = 0; i < 2; ++i) {
        QStyleOption o;
        // Takes over the widget's enabled state, so that the style can draw the arrows greyed.
        o.initFrom(this);
        o.rect = halves[i];
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &o, &p, this);
        Frame3D(p, halves[i].adjusted(0, 0, -1, -1), palette().color(QPalette::Light), palette().color(QPalette::Dark));
        o.rect = halves[i].adjusted(3, 3, -3, -3);
        style()->drawPrimitive(arrows[i], &o, &p, this);
    }
}

void CSpinControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The left arrow steps back, the right one forward.
    if (e->position().toPoint().x() < width() / 2)
        PreviousItem();
    else
        NextItem();
}

// ---- colour swatch ----------------------------------------------------------------------------

CColourSwatch::CColourSwatch(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("swatch"));
    Create(QRect(0, 0, sizeHint().width(), sizeHint().height()));
}

void CColourSwatch::Create(const QRect& rect) {
    setGeometry(rect);
    // Placed at once, because Qt holds back the resize event of a hidden widget until it is shown.
    PlaceSquares();
}

void CColourSwatch::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    PlaceSquares();
}

void CColourSwatch::PlaceSquares() {
    // Each square three fifths of the swatch, 4 pixels in from opposite corners.
    const int w = width(), h = height(), a = w * 3 / 5, b = h * 3 / 5;
    // The corners are inclusive, hence the - 1. In a 40 x 40 swatch each square is 24 wide: the
    // left one covers 4 to 27 and the right one 12 to 35, so they overlap from 12 to 27.
    left_ = QRect(QPoint(4, 4), QPoint(a + 4 - 1, b + 4 - 1));
    right_ = QRect(QPoint(w - a - 4, h - b - 4), QPoint(w - 4 - 1, h - 4 - 1));
}

// Keeps the pointers, not the colours: the bytes are read again at each idle update and paint, so
// they must stay valid until other sources are set. A null source is allowed and reads as a
// default Seen.
void CColourSwatch::SetColourSources(const uint8_t* left, const uint8_t* right) {
    leftSource_ = left;
    rightSource_ = right;
    drawnLeft_ = drawnRight_ = Seen{};
    update();
}

CColourSwatch::Seen CColourSwatch::Read(const uint8_t* source) const {
    Seen s;
    if (!source) return s;
    s.index = *source;
    if (gPaletteRgb && s.index < kPaletteEntries) {
        const uint8_t* rgb = gPaletteRgb + 3 * s.index;
        // Packs the bytes as 0xRRGGBB: 0x12, 0x34, 0x56 become 0x123456.
        s.rgb = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return s;
}

bool CColourSwatch::IdleUpdate() {
    // Leaves the remembered colours alone while hidden, so a change made meanwhile is noticed once
    // the swatch is visible.
    if (!isVisible()) return false;
    Seen l = Read(leftSource_), r = Read(rightSource_);
    // The colour is compared as well as the index, because the palette can change under an
    // unchanged index.
    if (l.index == drawnLeft_.index && l.rgb == drawnLeft_.rgb && r.index == drawnRight_.index && r.rgb == drawnRight_.rgb)
        return false;
    drawnLeft_ = l;
    drawnRight_ = r;
    update();
    return true;
}

uint32_t CColourSwatch::HelpIdAt(QPoint p) const {
    // The left square is tested first because it lies on top where the two overlap;
    // mousePressEvent uses the same order. Its help id is 65536 + 33153 = 98689.
    if (left_.contains(p)) return kHelpCommandBase + kLeftColourPrompt;
    if (right_.contains(p)) return kHelpCommandBase + kRightColourPrompt;
    return 0;
}

void CColourSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.setBrush(pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The right square first, so the left one lies on top.
    const std::pair<QRect, Seen> squares[2] = {{right_, Read(rightSource_)}, {left_, Read(leftSource_)}};
    for (const auto& [r, seen] : squares) {
        // Index 0 takes the crossed branch, whatever colour the palette holds there.
        if (seen.index > 0) {
            p.fillRect(r, QColor::fromRgb(seen.rgb));
            Frame3D(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        } else {
            // No colour: black, crossed in white.
            p.fillRect(r, Qt::black);
            p.setPen(Qt::white);
            p.drawLine(r.topLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomLeft());
        }
    }
}

void CColourSwatch::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // A click outside both squares leaves gDialogueResult as it was.
    if (left_.contains(at))
        gDialogueResult = CODE_PICK_LEFT_COLOUR;
    else if (right_.contains(at))
        gDialogueResult = CODE_PICK_RIGHT_COLOUR;
}

// ---- Undo button ------------------------------------------------------------------------------------

CUndoButton::CUndoButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("undoButton"));
    setToolTip(QString::fromLatin1(CommandText(ID_EDIT_UNDO).tip));
    setStatusTip(QString::fromLatin1(CommandText(ID_EDIT_UNDO).prompt));
}

// Blocking replaces the whole state, so a press in progress is dropped and its release stores
// nothing. Unblocking clears only the Disabled bit, which lets a press survive the idle updates
// that come while the button is held.
void CUndoButton::IdleUpdate() {
    const int32_t before = state_;
    if (ShellBlocked())
        state_ = Disabled;
    else
        state_ &= ~Disabled;
    if (state_ != before) update();
}

void CUndoButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), pal.color(QPalette::Button));
    // Only a press with the pointer still inside looks pushed in: the frame colours swap and the
    // picture moves one pixel right and down.
    const bool pressed = state_ == PressedInside;
    if (pressed)
        Frame3D(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    else
        Frame3D(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    // A bitmap is drawn with the pen where its bits are set; opaque mode fills the other bits with
    // the background colour.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(pal.color(QPalette::Button));
    p.setPen(state_ == Disabled ? pal.color(QPalette::Disabled, QPalette::ButtonText) : pal.color(QPalette::ButtonText));
    const QPoint at = pressed ? QPoint(8, 7) : QPoint(7, 6);
    p.drawPixmap(at, UndoPicture());
}

void CUndoButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || (state_ & Disabled) || !rect().contains(e->position().toPoint())) return;
    state_ = PressedInside;
    update();
}

// Qt keeps sending moves to the pressed widget while the button is held, even outside it, so the
// button can pop up when the pointer leaves and go down again when it returns.
void CUndoButton::mouseMoveEvent(QMouseEvent* e) {
    if (state_ != PressedInside && state_ != PressedOutside) return;
    const int32_t now = rect().contains(e->position().toPoint()) ? PressedInside : PressedOutside;
    if (now != state_) {
        state_ = now;
        update();
    }
}

void CUndoButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Stores the code only for a release inside after a press that is still active; letting go
    // outside cancels the click.
    if (rect().contains(e->position().toPoint()) && state_ == PressedInside) gDialogueResult = CODE_UNDO;
    // Only a pressed state goes back to Up, so a button disabled during the press stays disabled.
    if (state_ == PressedInside || state_ == PressedOutside) {
        state_ = Up;
        update();
    }
}
