// The palette grid: its swatch geometry and hit test, a range picked with the
// pointer and its outline, the dither and cross drawing, and the right-click
// copy of the anchor colour as one undo step, on the Qt control offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/world_editor_services.h"
#include "engine/core/undo.h"
#include "engine/start/engine_start.h"
#include "engine/core/exit_and_defaults.h"
#include "shell/core/palette_grid.h"
#include "shell/palette_grid_widget.h"

namespace {

// Entry i of the palette is (i, 255 - i, 7).
void FillPalette() {
    for (int i = 0; i < 256; ++i) {
        gPaletteRgb[3 * i] = uint8_t(i);
        gPaletteRgb[3 * i + 1] = uint8_t(255 - i);
        gPaletteRgb[3 * i + 2] = 7;
    }
}
QRgb Entry(int i) { return qRgb(i, 255 - i, 7); }
const QRgb kWhite = qRgb(255, 255, 255);

struct PaletteGridTest : ::testing::Test {
    void SetUp() override {
        editorKind = gEditorKind;
        dirtyFlags = gDirtyFlags;
        ASSERT_EQ(InitEngine(nullptr), 0);
        ASSERT_NE(gPaletteRgb, nullptr);
        ASSERT_NE(gPaletteColourInfo, nullptr);
        FillPalette();
        widget.resize(160, 160);
        widget.show();
        QApplication::processEvents();
    }
    // The editor a test names and the changes it makes are the test's own.
    void TearDown() override {
        RunExitRoutines();
        gEditorKind = editorKind;
        gDirtyFlags = dirtyFlags;
    }
    QImage Shot() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    PaletteGridWidget widget;
    EditorKind editorKind = EDITOR_NONE;
    uint32_t dirtyFlags = 0;
};

}  // namespace

// Swatches share the width and height by truncation, the last column and row
// take the rest; a hit past the 256 swatches picks nothing but still counts.
TEST(PaletteGridGeometry, SwatchesAndHits) {
    struct Case {
        int index;
        T_GRIDRECT rect;
    };
    for (const Case& c : {Case{0, {0, 0, 6, 3}}, Case{1, {6, 0, 12, 3}}, Case{15, {93, 0, 100, 3}}, Case{17, {6, 3, 12, 6}},
                          Case{255, {93, 46, 100, 50}}}) {
        const T_GRIDRECT r = PaletteGrid::SwatchRect(c.index, 100, 50);
        EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<int, 4>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
            << c.index;
    }
    PaletteGrid grid;
    EXPECT_EQ(grid.SelectionStart(), 255);
    EXPECT_EQ(grid.Mode(), uint32_t(PALGRID_PICKED | PALGRID_REBUILD));
    grid.NotePaintSize(100, 50);
    EXPECT_EQ(grid.HitTest(99, 49), 255);
    EXPECT_EQ(grid.HitTest(7, 4), 17);  // row trunc(16 x 4 / 50) = 1
    grid.SetMode(0);
    grid.LeftDown(100, 10);  // the right edge: no swatch
    EXPECT_EQ(grid.SelectionStart(), 255);
    EXPECT_TRUE(grid.Mode() & PALGRID_PICKED);
    grid.LeftDown(50, 50);  // the bottom edge
    EXPECT_EQ(grid.SelectionEnd(), 255);
}

// Range picking: press on 10, drag to 40, release; the outline runs like a
// text selection from swatch 10 to the right edge, over row 1, and from the
// left edge to swatch 40. Without range picking the drag moves the start too.
TEST_F(PaletteGridTest, ARangeIsPickedByDraggingAndOutlined) {
    widget.Grid().SetMode(PALGRID_RANGE);
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(105, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(85, 25), QPointF(85, 25), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(85, 25));
    EXPECT_EQ(widget.Grid().SelectionStart(), 10);
    EXPECT_EQ(widget.Grid().SelectionEnd(), 40);
    EXPECT_FALSE(widget.Grid().Mode() & PALGRID_TRACKING);
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixel(85, 25), Entry(40));
    EXPECT_EQ(shot.pixel(120, 0), kWhite);  // top edge of the first row's part
    EXPECT_EQ(shot.pixel(50, 0), Entry(5));  // left of the range
    EXPECT_EQ(shot.pixel(0, 15), kWhite);   // left edge along row 1
    EXPECT_EQ(shot.pixel(159, 15), kWhite); // right edge along row 1
    EXPECT_EQ(shot.pixel(95, 25), Entry(41)); // after the range in row 2
    EXPECT_EQ(shot.pixel(89, 29), kWhite);  // the bottom right of swatch 40
    // Colour 0 is shown with colour 1 under a white cross.
    EXPECT_EQ(shot.pixel(5, 5), kWhite);
    EXPECT_EQ(shot.pixel(2, 5), Entry(1));
    widget.Grid().SetMode(0);
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(105, 5));
    QApplication::sendEvent(&widget, &move);
    EXPECT_EQ(widget.Grid().SelectionStart(), 40);
    // The user lets go: no button stays held for what comes next.
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(85, 25));
}

// Dither drawing: entry 5's pattern {5, 6, 5, 6} alternates by column; a
// clear position shows colour 0; a pattern of 0 alone gets the cross.
TEST_F(PaletteGridTest, DitherPatternsAndTheCross) {
    const uint8_t five[8] = {5, 6, 5, 6, 0, 0, 0, 0};
    const uint8_t seven[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t nine[8] = {9, 9, 9, 9, 0, 1, 0, 0};
    std::memcpy(gPaletteColourInfo + 8 * 5, five, 8);
    std::memcpy(gPaletteColourInfo + 8 * 7, seven, 8);
    std::memcpy(gPaletteColourInfo + 8 * 9, nine, 8);
    std::memset(gPaletteColourInfo + 8 * 8, 8, 4);
    std::memset(gPaletteColourInfo + 8 * 8 + 4, 0, 4);
    widget.Grid().SetMode(PALGRID_DITHER | PALGRID_REBUILD);
    widget.Grid().SetSelection(-1);
    widget.Grid().SetSelection(-1);
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixel(52, 4), Entry(5));
    EXPECT_EQ(shot.pixel(53, 4), Entry(6));
    EXPECT_EQ(shot.pixel(75, 5), kWhite);     // swatch 7: uniformly 0, crossed
    EXPECT_EQ(shot.pixel(72, 4), Entry(1));   // shown with colour 1
    EXPECT_EQ(shot.pixel(82, 3), Entry(8));   // plain
    EXPECT_EQ(shot.pixel(92, 2), Entry(9));   // (even, even)
    EXPECT_EQ(shot.pixel(93, 2), Entry(1));   // (odd, even) is clear: colour 0, shown as 1
}

// A right-click with range picking and anchor copying copies the anchor's
// four dither colours (not its clear bytes) to the clicked colour: one undo
// step that puts them back, and the palette is marked modified. The first
// copy takes colour 255's data (the start the grid begins with).
TEST_F(PaletteGridTest, RightClickCopiesTheAnchorColourAsOneUndoStep) {
    const uint8_t anchor[8] = {1, 2, 3, 4, 1, 1, 1, 1};
    const uint8_t target[8] = {9, 9, 9, 9, 0, 0, 0, 1};
    std::memcpy(gPaletteColourInfo + 8 * 255, anchor, 8);
    std::memcpy(gPaletteColourInfo + 8 * 20, target, 8);
    gDirtyFlags = 0;
    gEditorKind = EDITOR_WORLD;  // the colour dialogs run in the world editor
    widget.Grid().SetMode(PALGRID_RANGE | PALGRID_COPY_ANCHOR);
    QTest::mousePress(&widget, Qt::RightButton, {}, QPoint(45, 15));
    QTest::mouseRelease(&widget, Qt::RightButton, {}, QPoint(45, 15));
    const uint8_t copied[8] = {1, 2, 3, 4, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(gPaletteColourInfo + 8 * 20, copied, 8), 0);
    EXPECT_EQ(widget.Grid().SelectionStart(), 20);
    EXPECT_TRUE(gDirtyFlags & 0x08);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(std::memcmp(gPaletteColourInfo + 8 * 20, target, 8), 0);
    // With the RGB bit the three bytes of the anchor (now 20) go to 30.
    widget.Grid().SetMode(PALGRID_RANGE | PALGRID_COPY_ANCHOR | PALGRID_COPY_RGB);
    QTest::mousePress(&widget, Qt::RightButton, {}, QPoint(145, 15));
    EXPECT_EQ(widget.Grid().SelectionStart(), 30);
    EXPECT_EQ((std::array<int, 3>{gPaletteRgb[90], gPaletteRgb[91], gPaletteRgb[92]}), (std::array<int, 3>{20, 235, 7}));
    QTest::mouseRelease(&widget, Qt::RightButton, {}, QPoint(145, 15));
}
