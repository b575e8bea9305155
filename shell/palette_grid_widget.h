// The palette grid control on Qt: paints the world's palette as 16 x 16
// swatches (plain colours, or the 2 x 2 dither patterns with shade-range
// marks), a white cross over colour 0 and a white outline around the
// selection, and hands pointer input to the grid's logic (shell/core/palette_grid.h).
#pragma once

#include <QImage>
#include <QWidget>

#include "shell/core/palette_grid.h"

class PaletteGridWidget : public QWidget {
public:
    explicit PaletteGridWidget(QWidget* parent = nullptr);

    PaletteGrid& Grid() { return grid_; }
    // The cached picture is built again at the next paint (the palette changed).
    void ReloadGridBitmap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BuildRendering();

    PaletteGrid grid_;
    QImage rendering_;
};
