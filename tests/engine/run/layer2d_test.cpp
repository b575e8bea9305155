#include "engine/run/layer2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "tests/support/plain_display.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Point {
    int16_t x, y;
};

// A polygon item at the configured vertex size.
Bytes Item(std::initializer_list<Point> points, uint8_t colour, uint8_t flags = 0) {
    int ps = gDrawListPointSize;
    Bytes b(size_t(POLY_VERTICES + ps * int(points.size())), 0);
    StoreU8(b.data(), POLY_FLAGS, flags);
    StoreU8(b.data(), POLY_COLOUR, colour);
    StoreU16(b.data(), POLY_COUNT, uint16_t(points.size()));
    int i = 0;
    for (Point p : points) {
        StoreI16(b.data(), size_t(POLY_VERTICES + i * ps), p.x);
        StoreI16(b.data(), size_t(POLY_VERTICES + i * ps + 2), p.y);
        ++i;
    }
    return b;
}

class Layer2DTest : public ::testing::Test {
protected:
    int W = 0, H = 0;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        DrawColoursAsTheirIndex(&W, &H);
        // The view is the whole screen.
        StoreI16(gCurrentView, 8, 0);
        StoreI16(gCurrentView, 10, int16_t(W - 1));
        StoreI16(gCurrentView, 12, 0);
        StoreI16(gCurrentView, 14, int16_t(H - 1));
        ClearFrame();
    }
    void TearDown() override { RunExitRoutines(); }

    void ClearFrame() {
        gSpanList.firstLine = 0;
        gSpanList.lineCount = int16_t(H);
        gSpanList.colour = 0;
        for (int y = 0; y < H; ++y) gSpanList.lines[y] = {2, {0, int16_t(W - 1), 0, 0}};
        CallDisplayOp(DISPOP_SPANS, &gSpanList);
        gSpanList.lineCount = 0;
    }
    Bytes Frame() const {
        T_DISPLAYSURFACE s = DisplayDeviceSurface();
        return Bytes(s.pixels, s.pixels + size_t(W) * size_t(H));
    }
    // A frame of colour 0 with `colour` where inside(x, y) holds.
    Bytes Expect(uint8_t colour, const std::function<bool(int, int)>& inside) const {
        Bytes b(size_t(W) * size_t(H), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (inside(x, y)) b[size_t(y) * size_t(W) + size_t(x)] = colour;
        return b;
    }
    static bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }
};

}  // namespace

TEST_F(Layer2DTest, RectanglesFillTheirPixelsWithCornersInAnyOrder) {
    const Bytes rect = Expect(7, [](int x, int y) { return In(x, 10, 30) && In(y, 5, 8); });
    FillRect2D(10, 5, 30, 8, 7);
    EXPECT_EQ(Frame(), rect);
    ClearFrame();
    FillRect2D(30, 8, 10, 5, 7);
    EXPECT_EQ(Frame(), rect);

    // Clamped to the screen; wholly outside or colour 0 draws nothing.
    ClearFrame();
    FillRect2D(-20, -20, 3, 2, 9);
    FillRect2D(int16_t(W - 2), int16_t(H - 1), int16_t(W + 50), int16_t(H + 50), 9);
    FillRect2D(-50, 10, -1, 20, 9);
    FillRect2D(int16_t(W), 10, int16_t(W + 5), 20, 9);
    FillRect2D(40, 40, 60, 60, 0);
    EXPECT_EQ(Frame(), Expect(9, [&](int x, int y) {
                  return (x <= 3 && y <= 2) || (x >= W - 2 && y == H - 1);
              }));

    // The queued form draws the same pixels when list 0 is flushed.
    ClearFrame();
    QueueRect2D(30, 8, 10, 5, 7, DISPITEM_RECTS);
    QueueRect2D(-50, 10, -1, 20, 9, DISPITEM_RECTS);
    EXPECT_EQ(Frame(), Expect(0, [](int, int) { return false; }));
    AppendDisplayItem(-1, nullptr, 0, 1, 0);
    EXPECT_EQ(Frame(), rect);
}

TEST_F(Layer2DTest, PolygonsFillLineByLineFromTheTopVertex) {
    // A rectangle as a polygon fills exactly the rectangle's pixels.
    DrawPolygonItem(Item({{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 5).data());
    EXPECT_EQ(Frame(), Expect(5, [](int x, int y) { return In(x, 10, 30) && In(y, 10, 20); }));

    // A triangle with a horizontal top edge: line y runs from 10 to 30 - y.
    ClearFrame();
    DrawPolygonItem(Item({{10, 10}, {20, 10}, {10, 20}}, 6).data());
    EXPECT_EQ(Frame(), Expect(6, [](int x, int y) { return In(y, 10, 20) && In(x, 10, 30 - y); }));

    // Lines above the screen are not filled, the others are.
    ClearFrame();
    DrawPolygonItem(Item({{5, -8}, {15, -8}, {15, 3}, {5, 3}}, 4).data());
    EXPECT_EQ(Frame(), Expect(4, [](int x, int y) { return In(x, 5, 15) && In(y, 0, 3); }));

    // Without height nothing is filled; x is clamped to the view.
    ClearFrame();
    DrawPolygonItem(Item({{10, 50}, {40, 50}, {20, 50}}, 4).data());
    StoreI16(gCurrentView, 8, 20);
    DrawPolygonItem(Item({{0, 60}, {30, 60}, {30, 62}, {0, 62}}, 4).data());
    EXPECT_EQ(Frame(), Expect(4, [](int x, int y) { return In(x, 20, 30) && In(y, 60, 62); }));
}

TEST_F(Layer2DTest, KeepFillingMergesTwoPolygonsIntoOneFill) {
    Bytes first = Item({{10, 10}, {20, 10}, {20, 15}, {10, 15}}, 3, POLYFLAG_KEEP_FILLING);
    Bytes second = Item({{40, 12}, {50, 12}, {50, 18}, {40, 18}}, 3);
    DrawPolygonItem(first.data());
    EXPECT_EQ(Frame(), Expect(0, [](int, int) { return false; }));  // waiting for the next polygon
    EXPECT_EQ(gSpanList.lines[12].count, 2);
    DrawPolygonItem(second.data());
    EXPECT_EQ(gSpanList.lineCount, 0);
    EXPECT_EQ(gSpanList.lines[12].count, 0);
    EXPECT_EQ(Frame(), Expect(3, [](int x, int y) {
                  return (In(x, 10, 20) && In(y, 10, 15)) || (In(x, 40, 50) && In(y, 12, 18));
              }));

    // A fifth crossing on a line is dropped, never written past the four.
    ClearFrame();
    for (int i = 0; i < 3; ++i)
        DrawPolygonItem(Item({{int16_t(10 + 20 * i), 30}, {int16_t(15 + 20 * i), 30}, {int16_t(15 + 20 * i), 31},
                              {int16_t(10 + 20 * i), 31}},
                             2, i < 2 ? POLYFLAG_KEEP_FILLING : 0)
                            .data());
    EXPECT_EQ(Frame(), Expect(2, [](int x, int y) { return In(y, 30, 31) && (In(x, 10, 15) || In(x, 30, 35)); }));
}

TEST_F(Layer2DTest, DotsLinesAndDiscs) {
    DrawPolygonItem(Item({{100, 100}}, 11).data());
    DrawPolygonItem(Item({{10, 200}, {20, 200}}, 12).data());
    DrawPolygonItem(Item({{300, 150}, {0, 0}}, 13, POLYFLAG_ELLIPSE).data());  // a disc of radius 0
    Bytes f = Frame();
    auto at = [&](int x, int y) { return f[size_t(y) * size_t(W) + size_t(x)]; };
    int set = 0;
    for (uint8_t p : f) set += p != 0;
    EXPECT_EQ(set, 1 + 11 + 1);
    EXPECT_EQ(at(100, 100), 11);
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(at(x, 200), 12);
    EXPECT_EQ(at(300, 150), 13);

    // A disc of radius 20: symmetric about its centre, inside the circle of
    // radius 22 and covering the one of radius 19 (rows are the rotated
    // point's y >> 16, so the rim leans by up to a pixel and a half).
    ClearFrame();
    const int cx = 200, cy = 120, r = 20;
    DrawPolygonItem(Item({{cx, cy}, {r, 0}}, 14, POLYFLAG_ELLIPSE).data());
    f = Frame();
    for (int y = cy - r - 2; y <= cy + r + 2; ++y)
        for (int x = cx - r - 2; x <= cx + r + 2; ++x) {
            int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            bool on = at(x, y) == 14;
            if (d2 <= 19 * 19) {
                EXPECT_TRUE(on) << x << "," << y;
            }
            if (d2 > 22 * 22) {
                EXPECT_FALSE(on) << x << "," << y;
            }
            EXPECT_EQ(on, at(2 * cx - x, 2 * cy - y) == 14) << x << "," << y;
        }
}

TEST_F(Layer2DTest, TextDrawnNowAndQueuedGivesTheSamePixels) {
    DrawText2D(20, 30, 15, 3, 0, -1, 0, 0, "Fablewick 42");
    const Bytes now = Frame();
    int text = 0, back = 0;
    for (uint8_t p : now) text += p == 15, back += p == 3;
    EXPECT_GT(text, 0);
    EXPECT_GT(back, 0);

    // A count limits the characters; the queued copy is taken at once.
    ClearFrame();
    char buffer[] = "Fablewick 42 and more";
    QueueText2D(20, 30, 15, 3, 0, 12, 0, 0, buffer);
    std::memset(buffer, 'X', sizeof buffer - 1);
    AppendDisplayItem(-1, nullptr, 0, 1, 0);
    EXPECT_EQ(Frame(), now);

    // Flag bit 0 hides the pointer around the drawing.
    int8_t visible = gPointerVisible;
    DrawText2D(20, 30, 15, 3, 0, -1, 0, 1, "Fablewick 42");
    EXPECT_EQ(gPointerVisible, visible);
    EXPECT_EQ(Frame(), now);
}

TEST_F(Layer2DTest, ViewCornersFollowTheBorderFromEdgeToEdge) {
    StoreI16(gCurrentView, 8, 10);
    StoreI16(gCurrentView, 10, 110);
    StoreI16(gCurrentView, 12, 20);
    StoreI16(gCurrentView, 14, 80);
    const int ps = gDrawListPointSize;
    struct Case {
        Point a, b;
        std::vector<Point> corners;
    };
    const Case cases[] = {
        {{10, 50}, {110, 40}, {{10, 80}, {110, 80}}},            // left to right: round the bottom
        {{110, 40}, {10, 50}, {{110, 20}, {10, 20}}},            // right to left: round the top
        {{60, 20}, {10, 30}, {{10, 20}}},                        // top to left
        {{60, 80}, {70, 80}, {}},                                // same edge: nothing
        {{60, 20}, {60, 80}, {{10, 20}, {10, 80}}},              // top, left, bottom
    };
    for (const Case& c : cases) {
        StoreU16(gPolygonRecord, POLY_COUNT, 2);
        Bytes out(size_t(4 * ps), 0xEE);
        uint8_t* end = AppendViewCorners(c.a.x, c.a.y, c.b.x, c.b.y, out.data());
        ASSERT_EQ(end - out.data(), ptrdiff_t(c.corners.size()) * ps);
        EXPECT_EQ(LoadU16(gPolygonRecord, POLY_COUNT), 2 + c.corners.size());
        for (size_t i = 0; i < c.corners.size(); ++i) {
            EXPECT_EQ(LoadI16(out.data(), i * size_t(ps)), c.corners[i].x);
            EXPECT_EQ(LoadI16(out.data(), i * size_t(ps) + 2), c.corners[i].y);
        }
    }
}
