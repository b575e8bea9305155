// The palette grid every colour dialog shows: the world's 256 colours as a
// 16 x 16 grid of swatches in which the user picks one colour or a range. This
// is the grid's state and behaviour without widgets; the Qt control
// (shell/palette_grid_widget.h) paints what it describes and hands it the
// pointer.
//
// Geometry in a client area of W x H pixels: index i lies in column i mod 16
// and row i / 16; its swatch covers [trunc(W c / 16), trunc(W (c + 1) / 16))
// across (the last column to W) and the same down (the last row to H).
#pragma once

#include <cstdint>
#include <vector>

// Mode word bits (callers set the whole word).
enum : uint32_t {
    PALGRID_COPY_RGB = 0x001,      // a right-click copy copies the RGB triple (else the colour information)
    PALGRID_DITHER = 0x002,        // swatches show the colour's 2 x 2 dither pattern
    PALGRID_RANGE = 0x004,         // the anchor stays while the left button drags
    PALGRID_MARKS = 0x008,         // with dither: shade-range marks
    PALGRID_TRACKING = 0x080,      // a left press is being tracked
    PALGRID_PICKED = 0x100,        // set on every hit; owners read and clear it
    PALGRID_REBUILD = 0x200,       // the cached picture is rebuilt at the next paint
    PALGRID_COPY_ANCHOR = 0x400,   // with range: a right-click copies the anchor's data to the clicked colour
    PALGRID_EDITOR_SIGNAL = 0x800, // the palette editor's own signal
};
constexpr int32_t kPaletteGridColours = 256;
constexpr int32_t kPaletteGridSide = 16;
// Undo step codes of a right-click copy.
constexpr int32_t kPaletteCopyRgbStep = 40;
constexpr int32_t kPaletteCopyInfoStep = 42;
// The palette-modified bit of gDirtyFlags.
constexpr uint8_t kPaletteDirtyBit = 0x08;

// Records the `size` bytes at `bytes` (inside gPaletteRgb or
// gPaletteColourInfo) as one undo step named `step` of the current editor and
// marks the palette modified. False when the user chose to abandon the change.
bool JournalPaletteBytes(uint8_t* bytes, int32_t size, int32_t step);

struct T_GRIDRECT {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};
struct T_GRIDLINE {
    int32_t x0, y0, x1, y1;
};

class PaletteGrid {
public:
    PaletteGrid();

    void SetMode(uint32_t mode) { mode_ = mode; }
    uint32_t Mode() const { return mode_; }
    void ClearModeBits(uint32_t bits) { mode_ &= ~bits; }
    // Previous start and end take the current ones; start = end = index.
    void SetSelection(int32_t index);
    // The same with a range: start = first, end = last.
    void SetSelection(int32_t first, int32_t last);
    int32_t SelectionStart() const { return start_; }
    int32_t SelectionEnd() const { return end_; }
    int32_t PreviousStart() const { return prevStart_; }
    int32_t PreviousEnd() const { return prevEnd_; }

    static T_GRIDRECT SwatchRect(int32_t index, int32_t width, int32_t height);
    // The index under (x, y) for the size of the last paint; -1 outside the 256.
    int32_t HitTest(int32_t x, int32_t y) const;
    // The paint notes the client size the hit test works with.
    void NotePaintSize(int32_t width, int32_t height);

    // Pointer input; each returns whether the control must redraw.
    bool LeftDown(int32_t x, int32_t y);
    // A move with exactly the left button held picks like a press; without
    // the button it only ends the tracking.
    bool MouseMove(int32_t x, int32_t y, bool leftOnly);
    bool ButtonUp();
    bool RightDown(int32_t x, int32_t y);

    // The white outline around the selected swatches (empty without a selection).
    std::vector<T_GRIDLINE> SelectionOutline(int32_t width, int32_t height) const;
    // The palette colour each of the swatch's four dither positions shows
    // ((even, even), (odd, even), (even, odd), (odd, odd)), and whether it
    // is drawn as one plain colour; `crossed` when the shown colour is 0.
    struct Swatch {
        uint8_t colour[4];
        bool plain;
        bool crossed;
    };
    Swatch SwatchColours(int32_t index) const;

    // Writes entry index of gPaletteRgb (nothing unless the colour model is RGB).
    static void SetPaletteEntry(int32_t index, uint8_t r, uint8_t g, uint8_t b, bool rgbModel = true);

private:
    void Pick(int32_t index, bool keepAnchor);
    void CopyAnchorTo(int32_t from, int32_t to);

    int32_t lastX_ = -1, lastY_ = -1;
    uint32_t mode_ = 0;
    int32_t start_ = 255, end_ = 255;
    int32_t prevStart_ = -1, prevEnd_ = -1;
    float width_ = 0, height_ = 0;
};
