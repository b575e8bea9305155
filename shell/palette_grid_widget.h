// The palette grid control on Qt: paints the world's palette as 16 x 16
// swatches (plain colours, or the 2 x 2 dither patterns with shade-range
// marks), a white cross over colour 0 and a white outline around the
// selection, and hands pointer input to the grid's logic (shell/core/palette_grid.h).
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "shell/core/dialog_framework.h"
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

// A colour cell of a dialog template: a swatch of palette colours in a 2 x 2
// pattern (one plain colour when all four are equal); a press calls the
// dialog's handler.
class ColourCellWidget : public QWidget {
public:
    explicit ColourCellWidget(QWidget* parent = nullptr);
    void SetColours(const std::array<uint8_t, 4>& colours);
    void OnPress(std::function<void()> handler) { onPress_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::array<uint8_t, 4> colours_{};
    std::function<void()> onPress_;
};

// A drawing control of a dialog template: rectangles filled in palette
// colours, the window showing through elsewhere.
class DrawingWidget : public QWidget {
public:
    explicit DrawingWidget(QWidget* parent = nullptr);
    void SetRects(const std::vector<T_DRAWRECT>& rects);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<T_DRAWRECT> rects_;
};
