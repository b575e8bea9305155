// CWinKMXView: the window the engine draws in. It sits in the frame's view
// place (which it fills, or where it is centred at a fixed display mode's
// size with a 1-pixel border), shows the display device's presented frame
// as an 8-bit image with the current palette, and turns keys, the mouse and
// the wheel into the engine's input:
//   - keys go to the keyboard device as set-1 scan codes (shell/key_codes.h)
//     with their character and modifier bits; a held key repeats its down;
//   - the pointer record (gMouseState) gets the position and the buttons
//     (bit 0 left, 1 right, 2 middle), and every press, release and move
//     runs one view step at once; a button change the window system lost is
//     made up at the next move; a release that goes elsewhere (a menu
//     opened by its key, a popup or dialog that opened under the pressed
//     button) still lets the key or button go, and so do the view losing
//     the keyboard and the program losing it to another program's window;
//   - the wheel adds its turn (120 a notch) to gWheelDelta;
//   - the right button released over a link in browser-style viewing opens
//     the link popup (Open, Open in New Window, Copy Link Location).
// The pointer's shape and help follow the step (shell/core/pointer_help.h).
// Painting only shows the last presented frame: no engine code runs inside a
// paint. A present repaints the view at once (so a frame is on the screen
// when the step ends). The view's own drawing (a pending layout sizes the
// display and steps, else the display presents) runs from the event loop
// after Redraw, never inside a paint.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

class QMenu;
class QPainter;

class CWinKMXView : public QWidget {
public:
    explicit CWinKMXView(QWidget* place);
    ~CWinKMXView() override;

    // The view window exists: the engine starts (1), or not (0, reported).
    int32_t Create();
    // The display device's presented frame with the current palette (null
    // when nothing was presented).
    static QImage PresentedImage();
    // A 1-pixel border around the picture (fixed display modes).
    void SetBordered(bool bordered);
    bool Bordered() const { return bordered_; }
    // The client size: the widget less its border.
    QSize ClientSize() const;
    // The view is painted again and its own drawing runs soon (from the
    // event loop, outside any paint).
    void Redraw();
    // The pointer is over the view, as its own pointer events last told
    // (no question to the window system: the loop asks at every pass).
    bool PointerInside() const { return pointerInside_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the engine
    // Sees the program's releases that go to other widgets.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static void OnPresent();
    void DrawPresented(QPainter& p);
    QPoint ClientPoint(const QPointF& widgetPoint) const;
    void ButtonDown(uint16_t bit, QPoint at);
    void ButtonUp(uint16_t bit, QPoint at);
    void Key(QKeyEvent* e, bool down);
    // A step key of the world editor (shell/core/nudge_keys.h): true when taken.
    bool NudgeKey(QKeyEvent* e);
    // The link popup (Open, Open in New Window, Copy Link Location) at a screen point.
    void ShowLinkMenu(QPoint at);

    bool bordered_ = false;
    bool painting_ = false;  // a paint is under way
    QMenu* linkMenu_ = nullptr;  // made on first use
    bool pointerInside_ = false;
};

extern CWinKMXView* gViewObject;
