/*
 * Checks drawing through the software display by comparing small rectangles of pixels, written as
 * text, with expected pictures. Tests fill records or the shared gSpanList and pass them to
 * CallDisplayOp, or go one layer up through display lists, view clears, PresentFrame and
 * DrawFrameLists. Results are read back from two buffers of the device surface: the frame that is
 * drawn into and the one last presented. The fixture starts the engine and clears to a known
 * colour first, since the pictures treat that colour as untouched. Much of the state is global
 * (current view, list pointers, device tables), so tests set the parts they depend on before
 * drawing.
 */
#include "engine/run/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"

namespace {

// The engine started on the shipped files, the software display cleared to
// colour 1.
struct DisplayTest : ::testing::Test {
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to read
        // a surface without a started display device.
        ASSERT_EQ(InitEngine(nullptr), 0);
        ASSERT_GT(gDisplayDeviceCount, 0);
        ClearAllScreens();
    }
};

// Sets the current view's edges.
void SetViewEdges(int16_t left, int16_t right, int16_t top, int16_t bottom) {
    // The edges are inclusive: left 2 and right 5 make a view four pixels wide, as the view-clear
    // tests expect.
    StoreI16(gCurrentView, VIEWREC_LEFT, left);
    StoreI16(gCurrentView, VIEWREC_RIGHT, right);
    StoreI16(gCurrentView, VIEWREC_TOP, top);
    StoreI16(gCurrentView, VIEWREC_BOTTOM, bottom);
}

// Pixels of a rectangle as text: '.' colour 1, a letter from the key, '?' else.
std::vector<std::string> Grid(const uint8_t* px, int x, int y, int w, int h, std::map<int, char> key) {
    // The width doubles as the distance between rows, so pixel (x, y) is at y * W + x. Nothing is
    // range-checked here; the rectangle must lie inside the surface.
    int W = DisplayDeviceSurface().width;
    // The key is taken by value, so this entry stays local; it replaces whatever the caller gave
    // for colour 1.
    key[1] = '.';
    std::vector<std::string> rows;
    for (int r = 0; r < h; ++r) {
        std::string row;
        for (int c = 0; c < w; ++c) {
            auto it = key.find(px[(y + r) * W + x + c]);
            row += it == key.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}
// Reads the frame that operations draw into; Shown below reads the presented one. Comparing both
// tells whether something reached only the visible picture.
std::vector<std::string> Frame(int x, int y, int w, int h, std::map<int, char> key) {
    return Grid(DisplayDeviceSurface().pixels, x, y, w, h, key);
}
std::vector<std::string> Shown(int x, int y, int w, int h, std::map<int, char> key) {
    return Grid(DisplayDeviceSurface().presented, x, y, w, h, key);
}
using Rows = std::vector<std::string>;

// Each inner vector is a flat list of x pairs, left and right end of a run, both inclusive: {1, 3,
// 6, 7} fills 1..3 and 6..7. Drawing sets the counts back to zero, so the list has to be filled
// again for every call.
void Spans(int first, const std::vector<std::vector<int16_t>>& lines, uint8_t colour) {
    gSpanList.firstLine = int16_t(first);
    gSpanList.lineCount = int16_t(lines.size());
    gSpanList.colour = colour;
    for (size_t i = 0; i < lines.size(); ++i) {
        T_SPANLINE& l = gSpanList.lines[first + int(i)];
        // The count is the number of x values, not of runs: two runs give 4.
        l.count = int16_t(lines[i].size());
        for (size_t k = 0; k < lines[i].size(); ++k) l.x[k] = lines[i][k];
    }
    CallDisplayOp(DISPOP_SPANS, &gSpanList);
}

// Copies the bytes into engine memory; the image tests store the address in their records as a
// 32-bit reference made by RefOf.
uint8_t* Block(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(AllocMemory(int32_t(bytes.size())));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// A polygon item of gDrawListPointSize-byte vertices.
std::vector<uint8_t> PolygonItem(uint8_t flags, uint8_t colour, const std::vector<std::pair<int16_t, int16_t>>& v) {
    int ps = gDrawListPointSize;
    // The item is the fixed part plus one point per vertex. With 4-byte points two vertices take 6
    // + 2 * 4 = 14 bytes; in a larger point the bytes after x and y stay zero.
    std::vector<uint8_t> item(size_t(POLY_VERTICES + ps * int(v.size())), 0);
    item[POLY_FLAGS] = flags;
    item[POLY_COLOUR] = colour;
    StoreU16(item.data(), POLY_COUNT, uint16_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
        StoreI16(item.data(), POLY_VERTICES + ps * i, v[i].first);
        StoreI16(item.data(), POLY_VERTICES + ps * i + 2, v[i].second);
    }
    return item;
}

}  // namespace

TEST_F(DisplayTest, SpansFillRunsAndLeaveCountsAtZero) {
    Spans(2, {{1, 3, 6, 7}, {0, 0}, {2, 5}}, 5);
    EXPECT_EQ(Frame(0, 1, 9, 5, {{5, '#'}}), (Rows{".........", ".###..##.", "#........", "..####...", "........."}));
    for (int y = 2; y < 5; ++y) EXPECT_EQ(gSpanList.lines[y].count, 0);
    // Colour 224 is the half-clear dither of colour 7: clear positions keep what was there.
    Spans(0, {{0, 3}, {0, 3}}, 224);
    // Pixels are drawn where x + y is even, in colour 7; the others still hold colour 1.
    EXPECT_EQ(Frame(0, 0, 4, 2, {{7, '7'}}), (Rows{"7.7.", ".7.7"}));
    // Colour 0 is wholly clear: nothing drawn.
    Spans(2, {{1, 3}}, 0);
    EXPECT_EQ(Frame(1, 2, 3, 1, {{5, '#'}}), (Rows{"###"}));
}

// A pixel row draws each pixel as a span of its colour: 224 is the half-clear
// dither of 7 (drawn at even x on even lines, odd x on odd lines), 0 nothing;
// the row is cut at the frame's edges.
TEST_F(DisplayTest, PixelRowsDrawEachPixelAsItsSpanAndClipToTheFrame) {
    const uint8_t pixels[] = {5, 5, 224, 224, 0, 5, 224, 224};
    for (int16_t y : {0, 1}) {
        // Starting at x = -2 drops the first two pixels, so pixels[2] lands on column 0 and the
        // second-last group's 5 on column 3.
        T_PIXELROW row{y, -2, int16_t(sizeof pixels), pixels};
        EXPECT_EQ(CallDisplayOp(DISPOP_PIXEL_ROW, &row), &row);
    }
    EXPECT_EQ(Frame(0, 0, 7, 3, {{5, '#'}, {7, '7'}}), (Rows{"7..#7..", ".7.#.7.", "......."}));
    const int w = DisplayDeviceSurface().width, h = DisplayDeviceSurface().height;
    // At x = w - 3 only the first three pixels fit. The other two rows lie just above and just
    // below the frame and must leave it alone.
    for (auto [x, y] : {std::pair{w - 3, 5}, {0, -1}, {0, h}}) {
        T_PIXELROW row{int16_t(y), int16_t(x), int16_t(sizeof pixels), pixels};
        EXPECT_EQ(CallDisplayOp(DISPOP_PIXEL_ROW, &row), &row);
    }
    EXPECT_EQ(Frame(w - 4, 5, 4, 1, {{5, '#'}, {7, '7'}}), (Rows{".##7"}));
    EXPECT_EQ(Frame(0, 6, 8, 1, {{5, '#'}, {7, '7'}}), (Rows{"........"}));
}

// Pixel rows many at a time draw each row as the pixel-row operation does,
// rows off the frame and parts past its edges left out; an empty batch draws
// nothing.
TEST_F(DisplayTest, ABatchOfPixelRowsDrawsEachRowAsItsOwnOperationWould) {
    const uint8_t pixels[] = {5, 5, 224, 224, 0, 5, 224, 224};
    const int w = DisplayDeviceSurface().width, h = DisplayDeviceSurface().height;
    const int16_t n = int16_t(sizeof pixels);
    const T_PIXELROW rows[] = {{0, -2, n, pixels}, {1, -2, n, pixels}, {5, int16_t(w - 3), n, pixels},
                               {-1, 0, n, pixels}, {int16_t(h), 0, n, pixels}, {6, 2, 0, pixels}};
    // With a count of zero the row pointer is null, so the count has to be looked at before the
    // rows.
    T_PIXELROWS none{0, nullptr};
    EXPECT_EQ(CallDisplayOp(DISPOP_PIXEL_ROWS, &none), &none);
    T_PIXELROWS all{int32_t(std::size(rows)), rows};
    EXPECT_EQ(CallDisplayOp(DISPOP_PIXEL_ROWS, &all), &all);
    EXPECT_EQ(Frame(0, 0, 7, 3, {{5, '#'}, {7, '7'}}), (Rows{"7..#7..", ".7.#.7.", "......."}));
    EXPECT_EQ(Frame(w - 4, 5, 4, 1, {{5, '#'}, {7, '7'}}), (Rows{".##7"}));
    EXPECT_EQ(Frame(0, 6, 8, 1, {{5, '#'}, {7, '7'}}), (Rows{"........"}));
}

TEST_F(DisplayTest, LinesIncludeBothEndsAndClipToTheScreen) {
    T_LINEREC line{2, 1, 0, 7, 3, 0, 5, 0};
    CallDisplayOp(DISPOP_LINE, &line);
    // From (2,1) to (7,3) the line takes six columns over three rows, two pixels on each: 2..3,
    // 4..5 and 6..7.
    EXPECT_EQ(Frame(0, 0, 9, 5, {{5, '#'}}), (Rows{".........", "..##.....", "....##...", "......##.", "........."}));
    ClearAllScreens();
    // A line whose ends coincide still draws one pixel. The other starts at (-5,-5), and only its
    // points (0,0) and (1,1) are on the screen.
    T_LINEREC dot{4, 4, 0, 4, 4, 0, 6, 0}, offScreen{-5, -5, 0, 1, 1, 0, 6, 0};
    CallDisplayOp(DISPOP_LINE, &dot);
    CallDisplayOp(DISPOP_LINE, &offScreen);
    EXPECT_EQ(Frame(0, 0, 5, 5, {{6, '#'}}), (Rows{"#....", ".#...", ".....", ".....", "....#"}));
}

TEST_F(DisplayTest, TextCellsFromTheFontAndTheirMeasure) {
    const Rows glyphA = {".###..", "#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.", "......"};
    T_TEXTREC t{10, 20, 0, 0, -1, 0, 15, "A", 2};
    auto* size = static_cast<T_TEXTSIZE*>(CallDisplayOp(DISPOP_TEXT, &t));
    ASSERT_NE(size, nullptr);
    // The returned x is where the next character would go: 10 plus one cell of 6. The count of -1
    // makes the text run to its terminator.
    EXPECT_EQ(size->x, 16);
    EXPECT_EQ(size->cellWidth, 6);
    EXPECT_EQ(size->cellHeight, 8);
    EXPECT_EQ(Frame(10, 20, 6, 8, {{15, '#'}}), glyphA);

    // Format bit 3: y is the baseline row; a background fills the clear pixels;
    // a count stops the text.
    T_TEXTREC b{30, 47, 8, 0, 1, 3, 15, "AA", 2};
    // The cell is 8 rows high and y = 47 is its last row, so the glyph starts at row 40. The count
    // of 1 leaves out the second A, whose cell would start at x = 36.
    CallDisplayOp(DISPOP_TEXT, &b);
    Rows withBackground = glyphA;
    for (auto& row : withBackground)
        for (char& c : row) c = c == '.' ? 'b' : c;
    EXPECT_EQ(Frame(30, 40, 6, 8, {{15, '#'}, {3, 'b'}}), withBackground);
    EXPECT_EQ(Frame(36, 40, 6, 8, {}), Rows(8, "......"));
}

TEST_F(DisplayTest, ImagesBlitWithTransparencySaveAndRestore) {
    Spans(3, {{4, 6}}, 5);
    uint8_t* pixels = Block({9, 0, 9, 0, 9, 9});
    // The caller supplies the save area: a header, then the saved background at one byte per
    // pixel. The image operation returns it, and removal is given nothing else, so it must stay
    // valid while the image is shown.
    uint8_t* save = Block(std::vector<uint8_t>(16, 0));
    uint8_t rec[kImageRecordSize] = {};
    StoreI16(rec, IMAGEREC_X, 4);
    StoreI16(rec, IMAGEREC_Y, 3);
    StoreI16(rec, IMAGEREC_WIDTH, 3);
    StoreI16(rec, IMAGEREC_HEIGHT, 2);
    StoreI16(rec, IMAGEREC_MODE, 2);
    StoreU32(rec, IMAGEREC_STATE, RefOf(save));
    StoreU32(rec, IMAGEREC_PIXELS, RefOf(pixels));
    const Rows before = {"#####", ".###.", "....."};
    const std::map<int, char> key = {{5, '#'}, {9, 'x'}};
    ASSERT_EQ(Frame(3, 2, 5, 3, {{5, '#'}}), (Rows{".....", ".###.", "....."}));

    EXPECT_EQ(CallDisplayOp(DISPOP_IMAGE, rec), save);
    // Pixels of colour 0 are transparent: the run of 5 shows through in the middle of the first
    // image row, and the first pixel of the second row stays clear.
    EXPECT_EQ(Frame(3, 2, 5, 3, key), (Rows{".....", ".x#x.", "..xx."}));
    EXPECT_EQ(save[0], 3);  // drawn, background saved
    CallDisplayOp(DISPOP_REMOVE_IMAGE, save);
    EXPECT_EQ(Frame(3, 2, 5, 3, key), (Rows{".....", ".###.", "....."}));
    EXPECT_EQ(save[0], 0);

    // The hot spot is placed at x, y.
    StoreI16(rec, IMAGEREC_HOT_X, 1);
    StoreI16(rec, IMAGEREC_HOT_Y, 1);
    // With hot spot (1,1) the top left corner moves from (4,3) to (3,2). The image was removed
    // before this, as the one save area holds a single background.
    CallDisplayOp(DISPOP_IMAGE, rec);
    EXPECT_EQ(Frame(3, 2, 5, 3, key), (Rows{"x.x..", ".xx#.", "....."}));
    CallDisplayOp(DISPOP_REMOVE_IMAGE, save);
    StoreI16(rec, IMAGEREC_HOT_X, 0);
    StoreI16(rec, IMAGEREC_HOT_Y, 0);

    // Mode 1 draws on the visible frame only.
    CallDisplayOp(DISPOP_PRESENT, nullptr);
    // Presenting first gives the visible frame the same run of 5 as the drawing frame, so the two
    // differ only by the image drawn next.
    StoreI16(rec, IMAGEREC_MODE, 1);
    CallDisplayOp(DISPOP_IMAGE, rec);
    EXPECT_EQ(Frame(3, 2, 5, 3, key), (Rows{".....", ".###.", "....."}));
    EXPECT_EQ(Shown(3, 2, 5, 3, key), (Rows{".....", ".x#x.", "..xx."}));
    CallDisplayOp(DISPOP_REMOVE_IMAGE, save);
    EXPECT_EQ(Shown(3, 2, 5, 3, key), (Rows{".....", ".###.", "....."}));

    // Without pixels the call captures the rectangle into the save area.
    StoreU32(rec, IMAGEREC_PIXELS, 0);
    StoreI16(rec, IMAGEREC_MODE, 2);
    StoreI16(rec, IMAGEREC_HEIGHT, 1);
    auto* area = static_cast<uint8_t*>(CallDisplayOp(DISPOP_IMAGE, rec));
    ASSERT_EQ(area, save);
    EXPECT_EQ(std::vector<uint8_t>(area + kSaveAreaHeader, area + kSaveAreaHeader + 3), (std::vector<uint8_t>{5, 5, 5}));
}

TEST_F(DisplayTest, DisplayListBatchesKeepTheAppendOrder) {
    gDrawListFrameStart[2] = gDrawListBuffers[2];
    uint8_t r1[10] = {}, r2[10] = {};
    StoreI16(r1, 4, 3);
    r1[8] = 5;  // (0,0)-(3,0) colour 5
    StoreI16(r2, 0, 2);
    StoreI16(r2, 4, 5);
    r2[8] = 6;  // (2,0)-(5,0) colour 6
    T_TEXTREC text{0, 0, 0, 0, -1, 0, 15, "A", 2};
    // The two rectangles must not share a batch, since the text lies between them in drawing
    // order. A text item therefore ends the open rectangle batch and the next rectangle starts a
    // new one.
    AppendDisplayItem(DISPITEM_RECTS, r1, 10, 0, 2);
    AppendDisplayItem(DISPITEM_TEXT, &text, kTextRecordSize, 0, 2);
    AppendDisplayItem(DISPITEM_RECTS, r2, 10, 0, 2);

    // Header, then three items: rectangles, text (its copy behind it), rectangles.
    uint8_t* rec = gDrawListBuffers[2];
    EXPECT_EQ(LoadU16(rec, DLE_HEADER_LENGTH), kDrawListHeaderSize);
    uint8_t* item = rec + kDrawListHeaderSize;
    std::vector<int16_t> kinds;
    // Every item begins with its kind and its total length, so the walk adds lengths until it
    // meets the end mark -1.
    while (LoadI16(item, 0) != -1) {
        kinds.push_back(LoadI16(item, 0));
        if (LoadI16(item, 0) == DISPITEM_TEXT) {
            EXPECT_EQ(LoadU16(item, 2), 4 + kTextRecordSize + 2);
            // The record's text reference points at the copy inside the item, so replaying does
            // not depend on the caller's string.
            EXPECT_EQ(PtrOf(LoadU32(item, 4 + TEXTREC_TEXT)), item + 4 + kTextRecordSize);
            EXPECT_STREQ(reinterpret_cast<char*>(item + 4 + kTextRecordSize), "A");
        }
        item += LoadU16(item, 2);
    }
    EXPECT_EQ(kinds, (std::vector<int16_t>{DISPITEM_RECTS, DISPITEM_TEXT, DISPITEM_RECTS}));
    // The write pointer rests on the end mark, not behind it.
    EXPECT_EQ(item, gDrawListWritePtrs[2]);

    // Kind -1 with the fourth argument set closes the list and draws it, which leaves no open
    // header.
    AppendDisplayItem(-1, nullptr, 0, 1, 2);
    EXPECT_EQ(gDisplayListHeaders[2], nullptr);
    // The first rectangle covers 0..3, the top row of the A then covers 1..3, and the second
    // rectangle covers 2..5. One r, one t and four s remain; a merged rectangle batch would leave
    // three t.
    EXPECT_EQ(Frame(0, 0, 7, 1, {{5, 'r'}, {15, 't'}, {6, 's'}}), (Rows{"rtssss."}));
    // A flush with nothing open draws nothing more.
    AppendDisplayItem(-1, nullptr, 0, 1, 2);
    EXPECT_EQ(gDisplayListHeaders[2], nullptr);
}

TEST_F(DisplayTest, TextItemsStoreCountedCharacters) {
    gDrawListFrameStart[1] = gDrawListBuffers[1];
    const struct {
        int16_t count;
        int length;
        bool terminated;
    } cases[] = {{3, 4 + 17 + 3, false}, {-1, 4 + 17 + 11, true}, {20, 4 + 17 + 11, true}};
    // Lengths are 4 bytes of item header, 17 of record and the text. A count of 3 stores just
    // "ABC"; -1 and 20 both store the ten characters and the terminator, so a count past the end
    // of the string is cut.
    for (const auto& c : cases) {
        T_TEXTREC t{0, 0, 0, 0, c.count, 0, 15, "ABCDEFGHIJ", 2};
        AppendDisplayItem(DISPITEM_TEXT, &t, kTextRecordSize, 0, 1);
        // The cases append to one list that stays open, so the walk goes to the last item before
        // the end mark, the one just added.
        uint8_t* item = gDisplayListHeaders[1] + kDrawListHeaderSize;
        while (LoadI16(item + LoadU16(item, 2), 0) != -1) item += LoadU16(item, 2);
        EXPECT_EQ(LoadU16(item, 2), c.length) << c.count;
        EXPECT_EQ(item[c.length - 1] == 0, c.terminated) << c.count;
    }
}

TEST_F(DisplayTest, PolygonBatchesNeverPass65000Bytes) {
    // The larger buffer makes room for more than one full batch, so that the batch limit and not
    // the buffer's capacity decides when a new batch starts.
    gDrawListCapacity = 200000;
    gDrawListBuffers[2] = static_cast<uint8_t*>(AllocMemory(200000));
    gDrawListFrameStart[2] = gDrawListBuffers[2];
    auto two = PolygonItem(0, 5, {{0, 0}, {1, 1}});        // 14 bytes
    auto eight = PolygonItem(0, 5, std::vector<std::pair<int16_t, int16_t>>(8, {0, 0}));  // 38 bytes
    auto one = PolygonItem(0, 5, {{0, 0}});               // 10 bytes
    for (int i = 0; i < 4639; ++i) AppendDisplayItem(DISPITEM_POLYGONS, two.data(), uint16_t(two.size()), 0, 2);
    AppendDisplayItem(DISPITEM_POLYGONS, eight.data(), uint16_t(eight.size()), 0, 2);
    uint8_t* batch = gPolygonBatch[2];
    // 6 bytes of batch header + 4639 * 14 + 38 = 64990, which leaves room for exactly one more
    // polygon of 10 bytes.
    ASSERT_EQ(LoadU16(batch, 2), 64990);
    AppendDisplayItem(DISPITEM_POLYGONS, one.data(), uint16_t(one.size()), 0, 2);
    EXPECT_EQ(gPolygonBatch[2], batch);  // exactly 65000 still fits
    EXPECT_EQ(LoadU16(batch, 2), 65000);
    AppendDisplayItem(DISPITEM_POLYGONS, one.data(), uint16_t(one.size()), 0, 2);
    EXPECT_NE(gPolygonBatch[2], batch);
    // The polygon that would have made 65010 bytes opens the new batch and is its only one so far.
    EXPECT_EQ(LoadU16(gPolygonBatch[2], 4), 1);
}

TEST_F(DisplayTest, ItemsBeforeTheNestedRecordAreDrawnFirst) {
    // Record A: a batch whose second item has flag 0x20; its nested record C.
    uint8_t* a = gDrawListBuffers[0];
    uint8_t* c = gDrawListBuffers[0] + 200;
    auto write = [](uint8_t* rec, const std::vector<std::vector<uint8_t>>& items, uint8_t* nested) {
        std::memset(rec, 0, kDrawListHeaderSize);
        StoreU16(rec, DLE_HEADER_LENGTH, kDrawListHeaderSize);
        StoreU32(rec, DLE_FIRST_CHILD, RefOf(nested));
        uint8_t* p = rec + kDrawListHeaderSize;
        // The item's length includes its own kind, length and count words, 6 bytes in all.
        size_t len = 6;
        for (const auto& i : items) len += i.size();
        StoreI16(p, 0, DISPITEM_POLYGONS);
        StoreU16(p, 2, uint16_t(len));
        StoreU16(p, 4, uint16_t(items.size()));
        p += 6;
        for (const auto& i : items) {
            std::memcpy(p, i.data(), i.size());
            p += i.size();
        }
        StoreI16(p, 0, -1);
    };
    write(a, {PolygonItem(0, 6, {{4, 5}, {8, 5}}), PolygonItem(POLYFLAG_BEFORE_CHILDREN, 5, {{0, 5}, {4, 5}})}, c);
    write(c, {PolygonItem(0, 7, {{2, 5}, {6, 5}})}, nullptr);
    gPolygonSkipCount = 0;
    ReplayDrawingList(a);
    // The flagged polygon is stored second but drawn first, over 0..4; then C covers 2..6 and the
    // unflagged polygon 4..8. What stays visible is 0..1, 2..3 and 4..8.
    EXPECT_EQ(Frame(0, 5, 10, 1, {{5, 'b'}, {6, 'a'}, {7, 'c'}}), (Rows{"bbccaaaaa."}));
}

TEST_F(DisplayTest, ClearsStayInsideTheSpanList) {
    int d = gCurrentDisplayDevice;
    // A screen taller than the span list is cleared only as far as the list goes.
    int16_t keep = gScreenHeight[d];
    // Only the recorded height changes, not the surface, so it is put back before the next clear.
    gScreenHeight[d] = 1500;
    ClearAllScreens();
    // The lines used must end within the list's array, which has kSpanListLines entries.
    EXPECT_LE(gSpanList.firstLine + gSpanList.lineCount, kSpanListLines);
    gScreenHeight[d] = keep;
    // View clear in the background colour; a bottom past the list is cut.
    SetViewEdges(2, 5, 1, 3);
    gBackgroundColour = 5;
    ClearViewBackground();
    EXPECT_EQ(Frame(0, 0, 7, 5, {{5, '#'}}), (Rows{".......", "..####.", "..####.", "..####.", "......."}));
    StoreI16(gCurrentView, VIEWREC_BOTTOM, 3000);
    ClearViewBackground();
    // Cutting the bottom edge must not shorten the clear on screen: the last row is still filled.
    EXPECT_EQ(Frame(2, DisplayDeviceSurface().height - 1, 4, 1, {{5, '#'}}), (Rows{"####"}));
}

namespace {
int gSpanCalls, gPolygonCalls;
T_DEVICEOP gRealSpans, gRealPolygon;
// The wrappers count and then pass the call on, so the pixels can still be checked. The real
// operations must be stored before the counting table is installed.
void* CountSpans(void* a) { return ++gSpanCalls, gRealSpans(a); }
void* CountPolygons(void* a) { return ++gPolygonCalls, gRealPolygon(a); }
}  // namespace

TEST_F(DisplayTest, ViewClearOnAPolygonDeviceSendsOnePolygon) {
    int d = gCurrentDisplayDevice;
    // Static because gDeviceOpTables still points at it after the test body returns.
    static T_DEVICEOPS counted;
    counted = *gDeviceOpTables[DEVCLASS_DISPLAY][d];
    gRealSpans = counted.op[DISPOP_SPANS];
    gRealPolygon = counted.op[DISPOP_POLYGON];
    counted.op[DISPOP_SPANS] = CountSpans;
    counted.op[DISPOP_POLYGON] = CountPolygons;
    gDeviceOpTables[DEVCLASS_DISPLAY][d] = &counted;
    // The flag selects the polygon path in ClearViewBackground; it is set for this one call and
    // then cleared.
    gScreenTable[d]->flags |= SCREEN_FILLS_POLYGONS;
    SetViewEdges(2, 5, 1, 3);
    gBackgroundColour = 5;
    ClearViewBackground();
    gScreenTable[d]->flags &= ~SCREEN_FILLS_POLYGONS;
    EXPECT_EQ(gPolygonCalls, 1);
    EXPECT_EQ(gSpanCalls, 0);
    EXPECT_EQ(Frame(2, 1, 4, 1, {{5, '#'}}), (Rows{"####"}));
}

TEST_F(DisplayTest, PresentCarriesTheEnginePointerButTheFrameDoesNot) {
    ASSERT_NE(gPointerRecord, nullptr);
    ASSERT_NE(gMouseState, nullptr);
    uint8_t* pixels = Block({9, 9, 9, 9});
    StoreI16(gPointerRecord, IMAGEREC_WIDTH, 2);
    StoreI16(gPointerRecord, IMAGEREC_HEIGHT, 2);
    StoreU32(gPointerRecord, IMAGEREC_PIXELS, RefOf(pixels));
    gMouseState->x = 20;
    gMouseState->y = 20;
    gEngineStateFlags = 0x10 | 0x20;
    // Compared as a difference, so presents made before this point do not matter.
    int presents = DisplayDeviceSurface().presentCount;
    PresentFrame();
    EXPECT_EQ(DisplayDeviceSurface().presentCount, presents + 1);
    // The 2 by 2 image covers 19..20 in both directions with the mouse at (20,20). The hot spot
    // fields are not set here, so the placement rests on what the pointer record already holds.
    EXPECT_EQ(Shown(18, 18, 4, 4, {{9, 'p'}}), (Rows{"....", ".pp.", ".pp.", "...."}));
    EXPECT_EQ(Frame(18, 18, 4, 4, {{9, 'p'}}), Rows(4, "...."));
    // PresentFrame leaves the record in mode 1, the mode that draws on the visible frame only,
    // which is why the drawing frame above has no pointer.
    EXPECT_EQ(LoadI16(gPointerRecord, IMAGEREC_MODE), 1);
}

TEST_F(DisplayTest, OverlayMarksCrosshairAndViewFrame) {
    SetViewEdges(10, 40, 10, 30);
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, 25);
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, 20);
    gCurrentView[VIEWREC_FLAGS] |= 0x10;
    gWorldConfigFlags |= 0x10;
    // 25 lines from 8 to 32, two pixels larger than the view on each side, so the marks stand out
    // against colour 5.
    std::vector<std::vector<int16_t>> area(25, std::vector<int16_t>{8, 42});
    Spans(8, area, 5);
    gDrawListFrameStart[0] = gDrawListFrameStart[1] = nullptr;
    // List 2 starts where it ends and the other two have no start, so the marks are the only thing
    // to be drawn.
    gDrawListFrameStart[2] = gDrawListWritePtrs[2] = gDrawListBuffers[2];
    DrawFrameLists();
    std::map<int, char> key = {{5, ' '}, {8, '+'}};
    Rows got = Frame(10, 10, 31, 21, key);
    EXPECT_EQ(got[0], std::string(31, '.'));   // top edge
    EXPECT_EQ(got[20], std::string(31, '.'));  // bottom edge
    // Column 15 is the centre, x = 25. Each arm covers the distances 3 to 8 from it, columns 7..12
    // and 18..23, and the five pixels around the centre stay free.
    EXPECT_EQ(got[10], ".      ++++++     ++++++      .");
    // The vertical arms have the same reach: rows 2 and 18 are 8 away from the centre row 10, rows
    // 7 and 13 are 3 away. The rows checked next lie in the gap.
    for (int r : {2, 7, 13, 18}) EXPECT_EQ(got[size_t(r)][15], '+') << r;
    for (int r : {8, 9, 11, 12}) EXPECT_EQ(got[size_t(r)][15], ' ') << r;
}
