// The move bar's window: draws the bar's pieces and buttons (our own
// drawings, cut along the bar's hit masks), hands presses, moves and
// releases to the bar's logic (shell/core/move_bar.h), shows its menu and
// its help window, and reports the pointer while a pad is dragged.
#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

#include "shell/core/move_bar.h"

class CMoveBarWidget : public QWidget, public T_MOVEBARWINDOW {
public:
    explicit CMoveBarWidget(QWidget* parent);
    ~CMoveBarWidget() override;

    CKMXMoveBar& Bar() { return *bar_; }

    // T_MOVEBARWINDOW
    void Redraw() override { update(); }
    bool CursorPosition(int32_t* x, int32_t* y) override;
    void Capture(bool on) override;
    void StatusText(const std::string& text) override;
    void ShowHelpWindow() override;
    void OpenMenu(int32_t x, int32_t y, bool atPointer) override;
    bool OpenSharedWorld() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    bool event(QEvent*) override;

private:
    std::unique_ptr<CKMXMoveBar> bar_;
    QPoint pointer_;
    bool pointerKnown_ = false;
};
