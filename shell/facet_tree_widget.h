// The facet tree control on Qt: shows the tree's 8-bit picture of rows
// (shell/core/facet_tree_view.h) with the world's palette as its colour
// table, draws the header band, the facet numbers and vertex counts and, in
// the facet editor layout, the attribute summary band, keeps a vertical
// scroll bar at its right edge, and hands the pointer, the edit menu and the
// keys to the tree's logic.
#pragma once

#include <QImage>
#include <QWidget>

#include "shell/core/facet_tree_view.h"

class QScrollBar;

class FacetTreeWidget : public QWidget {
public:
    FacetTreeWidget(FacetTreeView& view, QWidget* parent);
    FacetTreeView& View() { return view_; }
    // The picture as last painted (W x H palette indices with the palette as colour table).
    const QImage& Picture() const { return picture_; }
    // Brings the scroll bar and the picture up to date and repaints.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void EnsureArea();
    void SyncScrollBar();

    FacetTreeView& view_;
    QScrollBar* scroll_;
    QImage picture_;
    bool syncing_ = false;
};
