#include "shell/view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "devices/builtin_devices.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"
#include "shell/core/command_tables.h"
#include "shell/core/main_loop.h"
#include "shell/core/nudge_keys.h"
#include "shell/core/pointer_help.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/key_codes.h"
#include "platform/engine_text.h"

CWinKMXView* gViewObject;

namespace {

constexpr uint16_t kLeft = 0x1, kRight = 0x2, kMiddle = 0x4;
constexpr int kBorder = 1;

uint16_t ButtonBits(Qt::MouseButtons b) {
    uint16_t bits = 0;
    if (b & Qt::LeftButton) bits |= kLeft;
    if (b & Qt::RightButton) bits |= kRight;
    if (b & Qt::MiddleButton) bits |= kMiddle;
    return bits;
}

uint16_t ButtonBit(Qt::MouseButton b) { return ButtonBits(Qt::MouseButtons(b)); }

// Every key and button held in the engine comes up.
void LetHeldInputGo() {
    if (gMouseState) gMouseState->buttons &= uint16_t(~(kLeft | kRight | kMiddle));
    KeyboardDeviceReleaseKeys();
}

uint8_t CharacterOf(const QKeyEvent& e) {
    const QString t = e.text();
    if (t.size() != 1) return 0;
    std::string c = ToEngineText(t);
    return c.size() == 1 ? uint8_t(c[0]) : 0;
}

}  // namespace

CWinKMXView::CWinKMXView(QWidget* place) : QWidget(place) {
    gViewObject = this;
    gEngineRunning = 0;  // set when this view has started the engine
    setObjectName(QStringLiteral("view"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    DisplayDeviceSetPresentHook(OnPresent);
    // Releases that go elsewhere (a menu, a popup, a dialog of the program)
    // are seen on their way; the program losing the keyboard to another's
    // window lets everything go.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) LetHeldInputGo();
    });
}

CWinKMXView::~CWinKMXView() {
    DisplayDeviceSetPresentHook(nullptr);
    if (gEngineRunning) CallApiCell(APICELL_LEAVE_BEHOLDER);
    if (gViewObject == this) gViewObject = nullptr;
}

int32_t CWinKMXView::Create() { return StartEngine(); }

QImage CWinKMXView::PresentedImage() {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.presented || s.width <= 0 || s.height <= 0) return {};
    QImage image(s.presented, s.width, s.height, s.width, QImage::Format_Indexed8);
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = qRgb(s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2]);
    image.setColorTable(colours);
    return image;
}

void CWinKMXView::SetBordered(bool bordered) {
    if (bordered_ == bordered) return;
    bordered_ = bordered;
    update();
}

QSize CWinKMXView::ClientSize() const {
    int b = bordered_ ? 2 * kBorder : 0;
    return QSize(std::max(0, width() - b), std::max(0, height() - b));
}

QPoint CWinKMXView::ClientPoint(const QPointF& at) const {
    int b = bordered_ ? kBorder : 0;
    return QPoint(int(at.x()) - b, int(at.y()) - b);
}

void CWinKMXView::DrawPresented(QPainter& p) {
    QImage image = PresentedImage();
    if (image.isNull()) return;
    int b = bordered_ ? kBorder : 0;
    p.drawImage(QPoint(b, b), image);
}

void CWinKMXView::OnPresent() {
    CWinKMXView* v = gViewObject;
    if (!v) return;
    // The window shows the picture already (a paint the window system asks
    // for draws the presented frame in any case).
    if (!PresentedPictureChanged()) return;
    // Shown at once; a present that reaches a paint under way waits for the next one.
    if (v->painting_) v->update();
    else v->repaint();
}

void CWinKMXView::paintEvent(QPaintEvent*) {
    painting_ = true;
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (bordered_) {
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    DrawPresented(p);
    p.end();
    painting_ = false;
}

void CWinKMXView::Redraw() {
    update();
    QTimer::singleShot(0, this, [] { ViewOnDraw(); });
}

void CWinKMXView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    QSize c = ClientSize();
    DisplayDeviceSetWindowSize(c.width(), c.height());
    ViewOnSize(c.width(), c.height());
}

// ---- keys ----------------------------------------------------------------------------------------------

void CWinKMXView::Key(QKeyEvent* e, bool down) {
    if (!down && e->isAutoRepeat()) return;  // a held key repeats its down only
    if (down && gMainFrame && gMainFrame->RunMenuKey(*e)) {
        e->accept();
        return;
    }
    if (down && NudgeKey(e)) {
        e->accept();
        return;
    }
    uint8_t scan = ScanCodeOfKeyEvent(*e);
    if (scan == 0) {
        e->ignore();
        return;
    }
    const uint8_t modifiers = ModifierBits(e->modifiers());
    e->accept();
    if (down) {
        NoteKeyPress(scan);
        KeyboardDeviceKey(scan, true, CharacterOf(*e), modifiers);
        return;
    }
    // A loop of the engine that waits for this key sees its press before the release.
    if (!HoldKeyRelease(scan, modifiers, ViewStepRunning())) KeyboardDeviceKey(scan, false, 0, modifiers);
}

// Alt with an arrow or Page Up/Down: the world editor's step commands.
bool CWinKMXView::NudgeKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    if (!(m & Qt::AltModifier)) return false;
    T_NUDGEKEY key;
    switch (e->key()) {
        case Qt::Key_Up: key = T_NUDGEKEY::Up; break;
        case Qt::Key_Down: key = T_NUDGEKEY::Down; break;
        case Qt::Key_Left: key = T_NUDGEKEY::Left; break;
        case Qt::Key_Right: key = T_NUDGEKEY::Right; break;
        case Qt::Key_PageUp: key = T_NUDGEKEY::PageUp; break;
        case Qt::Key_PageDown: key = T_NUDGEKEY::PageDown; break;
        default: return false;
    }
    return PostNudgeKey(key, m & Qt::ShiftModifier, m & Qt::ControlModifier);
}

void CWinKMXView::keyPressEvent(QKeyEvent* e) { Key(e, true); }
void CWinKMXView::keyReleaseEvent(QKeyEvent* e) { Key(e, false); }

// ---- the mouse -----------------------------------------------------------------------------------------

void CWinKMXView::ButtonDown(uint16_t bit, QPoint at) {
    if (!gMouseState) return;
    if (bit == kMiddle) {
        gMouseState->buttons |= kMiddle;
        ViewStep(gMouseState->x, gMouseState->y);
        return;
    }
    gSkipViewStep = 0;
    NotePointerPress(bit);
    gMouseState->buttons |= bit;
    ViewStep(at.x(), at.y());
}

void CWinKMXView::ButtonUp(uint16_t bit, QPoint at) {
    if (!gMouseState) return;
    // A loop of the engine that waits for this press sees it before the release.
    if (!HoldPointerRelease(bit, ViewStepRunning())) gMouseState->buttons &= uint16_t(~bit);
    if (bit != kMiddle) ViewStep(at.x(), at.y());
}

void CWinKMXView::mousePressEvent(QMouseEvent* e) {
    pointerInside_ = rect().contains(e->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (uint16_t bit = ButtonBit(e->button())) ButtonDown(bit, ClientPoint(e->position()));
}

void CWinKMXView::mouseReleaseEvent(QMouseEvent* e) {
    pointerInside_ = rect().contains(e->position().toPoint());
    if (uint16_t bit = ButtonBit(e->button())) ButtonUp(bit, ClientPoint(e->position()));
    // The right button over a link in browser-style viewing: the link popup.
    if (e->button() == Qt::RightButton && gModeCode == uint32_t(MODE_BROWSER) && gCurrentCursor == CURSORID_LINK &&
        gAnchorAddress[0])
        ShowLinkMenu(e->globalPosition().toPoint());
}

void CWinKMXView::ShowLinkMenu(QPoint at) {
    if (!linkMenu_) {
        linkMenu_ = new QMenu(this);
        linkMenu_->setObjectName(QStringLiteral("linkMenu"));
        const std::pair<const char*, uint32_t> kItems[] = {
            {"&Open", ID_LINK_OPEN}, {"Open in &New Window", ID_LINK_OPEN_NEW_WINDOW}, {"&Copy Link Location", ID_LINK_COPY_LOCATION}};
        for (const auto& [text, id] : kItems) {
            const uint32_t command = id;
            connect(linkMenu_->addAction(QString::fromLatin1(text)), &QAction::triggered, this, [command] {
                if (gMainFrame) gMainFrame->OnCommand(command);
            });
        }
    }
    linkMenu_->popup(at);
}

void CWinKMXView::mouseMoveEvent(QMouseEvent* e) {
    // A held button sends the moves beyond the view here too.
    pointerInside_ = rect().contains(e->position().toPoint());
    if (!gMouseState) return;
    QPoint at = ClientPoint(e->position());
    // Button changes the window system did not report are made up here.
    uint16_t now = ButtonBits(e->buttons());
    for (uint16_t bit : {kLeft, kRight, kMiddle}) {
        bool held = (now & bit) != 0, was = (gMouseState->buttons & bit) != 0;
        if (held && !was) ButtonDown(bit, at);
        if (!held && was) ButtonUp(bit, at);
    }
    ViewStep(at.x(), at.y());
}

void CWinKMXView::wheelEvent(QWheelEvent* e) {
    gWheelDelta += e->angleDelta().y();
    e->accept();
}

void CWinKMXView::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    pointerInside_ = true;
}

void CWinKMXView::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    pointerInside_ = false;
}

void CWinKMXView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

// The keys and buttons held come up: their releases go to whatever took the
// keyboard (a menu opened by its key, a dialog, another window).
void CWinKMXView::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    LetHeldInputGo();
}

// A release for another widget of the program (a menu opened by its key
// while the key was held, a popup or dialog that opened under the pressed
// button): the key or button comes up in the engine too, as it has come up
// in the user's hand. The view's own releases take their own way.
bool CWinKMXView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == this || !watched->isWidgetType()) return false;
    if (e->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(e);
        if (key->isAutoRepeat()) return false;
        if (const uint8_t scan = ScanCodeOfKeyEvent(*key))
            KeyboardDeviceKey(scan, false, 0, ModifierBits(key->modifiers()));
    } else if (e->type() == QEvent::MouseButtonRelease && gMouseState) {
        gMouseState->buttons &= uint16_t(~ButtonBit(static_cast<const QMouseEvent*>(e)->button()));
    }
    return false;
}
