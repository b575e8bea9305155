#include "engine/run/background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/device_library.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

// Horizon settings whose bands are easy to tell apart: sky 100 falling by 10
// per sky line, ground 50 rising by 5 per ground line from 50 - 2 x 5.
void SetHorizon() {
    gHorizonSkyColour = 100;
    gHorizonSkyBands = 2;
    gHorizonSkyBandStep = 10;
    gHorizonGroundColour = 50;
    gHorizonGroundBands = 2;
    gHorizonGroundBandStep = 5;
    gBackgroundMode = BACKGROUND_HORIZON;
}

void SetRotationOffsets(int x, int y, int z) {
    StoreU16(gCurrentView, 84, uint16_t(x));
    StoreU16(gCurrentView, 86, uint16_t(y));
    StoreU16(gCurrentView, 88, uint16_t(z));
}

void FillScreen(uint8_t colour) { FillRect2D(0, 0, 319, 239, colour); }

// The colour of every row of column x from y0 to y1, as runs {colour, first, last}.
std::vector<std::array<int, 3>> Runs(int x, int y0, int y1) {
    std::vector<std::array<int, 3>> runs;
    for (int y = y0; y <= y1; ++y) {
        int c = Pixel(x, y);
        if (runs.empty() || runs.back()[0] != c) runs.push_back({c, y, y});
        else runs.back()[2] = y;
    }
    return runs;
}

}  // namespace

TEST(Horizon, LevelPitchedAndRolledViewsGiveTheirBands) {
    StartEngine();
    SetView({0, 0, 0}, 2048);
    SetHorizon();
    // Level: half-height 100 at scale 2048 gives band lines 12 rows apart
    // (((0x4000 x 100 + 0x2000) >> 6) / 2048), the horizon (line 10) through
    // the centre row 100, lines 8 to 12 at rows 124, 112, 100, 88, 76. Each
    // line's row takes the colour below it (the regions are filled from the
    // top down).
    struct Case {
        int pitch;
        std::vector<std::array<int, 3>> rows;
    } cases[] = {
        {0, {{100, 0, 75}, {90, 76, 87}, {80, 88, 99}, {40, 100, 111}, {45, 112, 123}, {50, 124, 200}}},
        // Looking down by 0x400: sin P = 1606, d = (16305 x 2048 + 0x2000) >> 14
        // = 2038, the lines move up by 1606 x 100 / 2038 = 78 rows; line 12
        // (row -2) misses the view but still changes the colour.
        {0x400, {{90, 0, 9}, {80, 10, 21}, {40, 22, 33}, {45, 34, 45}, {50, 46, 200}}},
        // Looking up by 0x400: the lines move down by 78; line 8 (row 202)
        // misses below, so the bottom band is the one after line 9.
        {0xFC00, {{100, 0, 153}, {90, 154, 165}, {80, 166, 177}, {40, 178, 189}, {45, 190, 200}}},
    };
    for (const Case& c : cases) {
        SetRotationOffsets(c.pitch, 0, 0);
        FillScreen(1);
        DrawViewBackground();
        for (int x : {0, 100, 200}) EXPECT_EQ(Runs(x, 0, 200), c.rows) << "pitch " << c.pitch << " column " << x;
        EXPECT_EQ(Pixel(201, 100), 1);  // the view ends at column 200
        EXPECT_EQ(Pixel(100, 201), 1);
    }
    // Rolled by 0x2000: the lines run along the diagonal (direction (71, 71)),
    // 8 + 8 pixels apart, line k through (84 + 8 (k - 8), 116 - 8 (k - 8)), so
    // on line k y - x = 32 - 16 (k - 8). The sky lies where y - x is lowest.
    SetRotationOffsets(0, 0, 0x2000);
    FillScreen(1);
    DrawViewBackground();
    struct Sample {
        int x, y, colour;
    } samples[] = {{150, 50, 100}, {200, 0, 100}, {100, 76, 90}, {100, 92, 80},
                   {100, 108, 40}, {100, 124, 45}, {50, 150, 50}, {0, 200, 50}};
    for (const Sample& s : samples) EXPECT_EQ(Pixel(s.x, s.y), s.colour) << s.x << "," << s.y;
}

TEST(Horizon, NoScaleOrATallViewStaysInsideTheScreen) {
    StartEngine();
    SetView({0, 0, 0}, 2048);
    SetHorizon();
    // A scale of 0 or below has no band lines: a level view is ground coloured.
    for (int16_t scale : {0, -5}) {
        StoreI16(gCurrentView, VIEWREC_SCALE, scale);
        FillScreen(1);
        DrawViewBackground();
        EXPECT_EQ(Runs(100, 0, 200), (std::vector<std::array<int, 3>>{{50, 0, 200}})) << scale;
    }
    // A view reaching far below the screen (240 rows) and the span list
    // (1024 lines) is drawn down to the screen's last row, with bands or in
    // one colour.
    for (int16_t scale : {2048, 0}) {
        StoreI16(gCurrentView, VIEWREC_SCALE, scale);
        StoreI16(gCurrentView, VIEWREC_BOTTOM, 3000);
        FillScreen(1);
        DrawViewBackground();
        EXPECT_EQ(Pixel(100, 239), 50) << scale;
        EXPECT_EQ(Pixel(100, 0), scale ? 100 : 50);
    }
}

TEST(Background, PlainClearAndModesThatDrawNothing) {
    StartEngine();
    SetView({0, 0, 0});
    gBackgroundColour = 33;
    for (uint8_t mode : {1, 3}) {
        gBackgroundMode = mode;
        FillScreen(9);
        DrawViewBackground();
        EXPECT_EQ(Pixel(100, 100), 9) << int(mode);
    }
    gBackgroundMode = BACKGROUND_PLAIN;
    FillScreen(9);
    DrawViewBackground();
    EXPECT_EQ(Runs(0, 0, 239), (std::vector<std::array<int, 3>>{{33, 0, 200}, {9, 201, 239}}));
    EXPECT_EQ(Pixel(200, 100), 33);
    EXPECT_EQ(Pixel(201, 100), 9);
}

TEST(Background, PictureIsPlacedByItsOffsetsWithStripsBeforeIt) {
    StartEngine();
    SetView({0, 0, 0});
    // A 4 x 3 picture in slot 3, 5 columns right and 2 rows down in the view.
    static const uint8_t pixels[12] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    static uint8_t slot[kImageRecordSize];
    StoreI16(slot, IMAGEREC_WIDTH, 4);
    StoreI16(slot, IMAGEREC_HEIGHT, 3);
    gBackgroundPictures[3] = {pixels, slot, 5, 2};
    StoreI16(gCurrentView, VIEWREC_BACKDROP, 3);
    gBackgroundMode = BACKGROUND_PICTURE;
    gBackgroundImage = -1;
    FillScreen(9);
    DrawViewBackground();
    EXPECT_EQ(gBackgroundImage, 3);  // sent as a new picture
    // The strip left of the picture (columns 0-4, every row of the view) and
    // the one above it (rows 0-1 from column 5) in colour 1.
    EXPECT_EQ(Runs(4, 0, 239), (std::vector<std::array<int, 3>>{{1, 0, 200}, {9, 201, 239}}));
    EXPECT_EQ(Runs(150, 0, 3), (std::vector<std::array<int, 3>>{{1, 0, 1}, {9, 2, 3}}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(5 + x, 2 + y), pixels[4 * y + x]) << x << "," << y;
    EXPECT_EQ(Pixel(9, 2), 9);
    EXPECT_EQ(Pixel(5, 5), 9);
    // A slot without both pointers draws nothing.
    gBackgroundPictures[3].slot = nullptr;
    FillScreen(9);
    DrawViewBackground();
    EXPECT_EQ(Pixel(0, 0), 9);
}

namespace {

// A view record of the configuration's form (entry head, 119 bytes, the
// instrument records) added to the view table; returns its number.
std::vector<uint8_t> gViewEntry;
int16_t AddViewWithInstruments(const std::vector<std::array<int, 5>>& instruments) {
    const size_t length = 4 + kViewRecordSize + kInstrumentRecordSize * instruments.size();
    gViewEntry.assign(length, 0);
    StoreI16(gViewEntry.data(), 0, CFG_VIEW);
    StoreI16(gViewEntry.data(), 2, int16_t(length));
    uint8_t* view = gViewEntry.data() + 4;
    std::memcpy(view, gCurrentView, kViewRecordSize);
    StoreU16(view, VIEWREC_INSTRUMENT_COUNT, uint16_t(instruments.size()));
    for (size_t i = 0; i < instruments.size(); ++i) {
        uint8_t* r = view + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * i;
        const auto& [x, y, w, h, kind] = instruments[i];
        StoreI16(r, INSTR_X, int16_t(x));
        StoreI16(r, INSTR_Y, int16_t(y));
        StoreI16(r, INSTR_WIDTH, int16_t(w));
        StoreI16(r, INSTR_HEIGHT, int16_t(h));
        StoreU16(r, INSTR_KIND, uint16_t(kind));
        StoreU16(r, INSTR_VARIABLE, uint16_t(i));
        StoreU32(r, INSTR_VALUE, 0x80000000u);  // nothing shown yet
    }
    gViewTable[gViewCount] = view;
    return int16_t(gViewCount++);
}
uint8_t* Instrument(int16_t view, int i) { return ViewRecord(view) + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * i; }

uint32_t Style(int format, int font, int background, int colour) {
    return uint32_t(format) | uint32_t(font) << 8 | uint32_t(background) << 16 | uint32_t(colour) << 24;
}

std::vector<uint8_t> Region(int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.push_back(uint8_t(Pixel(x, y)));
    return out;
}

uint8_t* gInstrumentCallRecord;
void RecordInstrumentCall(uint8_t* record) { gInstrumentCallRecord = record; }

}  // namespace

TEST(Instruments, TextKindsDrawTheirDigitsAndRedrawOnlyOnChange) {
    StartEngine();
    SetView({0, 0, 0});
    gEditorKind = EDITOR_BEHOLDER;
    char* text = static_cast<char*>(AllocMemory(16));
    std::strcpy(text, "HI");
    struct Case {
        int kind;
        int32_t value;
        const char* shown;
    } cases[] = {{INSTRUMENT_DECIMAL, 1234, "1234"}, {INSTRUMENT_HEX, 26, "1A"}, {INSTRUMENT_BINARY, 5, "101"},
                 {INSTRUMENT_TEXT, int32_t(RefOf(text)), "HI"}};
    std::vector<std::array<int, 5>> records;
    for (size_t i = 0; i < std::size(cases); ++i) records.push_back({10, int(20 + 20 * i), 0, 0, cases[i].kind});
    int16_t view = AddViewWithInstruments(records);
    // The view's 3D picture lies right of them: they stand beside it.
    StoreI16(gCurrentView, VIEWREC_LEFT, 250);
    StoreI16(gCurrentView, VIEWREC_RIGHT, 319);
    const uint32_t style = Style(0, 0, 0, 15);
    for (size_t i = 0; i < std::size(cases); ++i) {
        gInstrumentVariables[i] = uint32_t(cases[i].value);
        gInstrumentStyles[i] = style;
    }
    // What each should look like: the text drawn directly.
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        FillScreen(9);
        DrawText2D(10, int16_t(20 + 20 * i), 15, 0, 0, -1, 0, 2, cases[i].shown);
        expected.push_back(Region(0, int(10 + 20 * i), 60, int(30 + 20 * i)));
        EXPECT_NE(expected.back(), std::vector<uint8_t>(expected.back().size(), 9));
    }
    FillScreen(9);
    UpdateInstruments(view);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Region(0, int(10 + 20 * i), 60, int(30 + 20 * i)), expected[i]) << cases[i].shown;
    EXPECT_EQ(LoadU32(Instrument(view, 0), INSTR_VALUE), 1234u);
    EXPECT_EQ(LoadU32(Instrument(view, 0), INSTR_STYLE), style);

    // Nothing changed: nothing is drawn.
    FillScreen(9);
    UpdateInstruments(view);
    EXPECT_EQ(Region(0, 0, 100, 100), std::vector<uint8_t>(101 * 101, 9));
    // A new value or a new style redraws just that instrument.
    gInstrumentVariables[0] = 99;
    gInstrumentStyles[1] = Style(0, 0, 0, 14);
    UpdateInstruments(view);
    EXPECT_NE(Region(0, 10, 60, 30), std::vector<uint8_t>(61 * 21, 9));
    std::vector<uint8_t> hex = Region(0, 30, 60, 50);
    EXPECT_NE(std::count(hex.begin(), hex.end(), 14), 0);
    EXPECT_EQ(Region(0, 50, 60, 90), std::vector<uint8_t>(61 * 41, 9));
    // Outside the run-time view and the layout editor instruments stay as they are.
    gEditorKind = EDITOR_WORLD;
    gInstrumentVariables[2] = 6;
    FillScreen(9);
    UpdateInstruments(view);
    EXPECT_EQ(Region(0, 50, 60, 70), std::vector<uint8_t>(61 * 21, 9));
}

// A number instrument whose cells (width 4 of font 0's 6 x 8 cells: x 10
// .. 33, y 20 .. 27) reach into the view's 3D picture is drawn again each
// frame of the viewer, since the picture covered it; one whose cells end
// just before the picture is not. The layout editor draws no picture: there
// an unchanged instrument stays as it is.
TEST(Instruments, NumbersOnTheViewPictureRedrawEachFrame) {
    StartEngine();
    SetView({0, 0, 0});
    const int16_t view = AddViewWithInstruments({{10, 20, 4, 1, INSTRUMENT_DECIMAL}});
    gInstrumentVariables[0] = 42;
    gInstrumentStyles[0] = Style(0, 0, 0, 15);
    FillScreen(9);
    DrawText2D(10, 20, 15, 0, 0, -1, 0, 2, "  42");
    const std::vector<uint8_t> shown = Region(0, 10, 60, 30);
    ASSERT_NE(shown, std::vector<uint8_t>(shown.size(), 9));
    struct Case {
        const char* what;
        EditorKind editor;
        int16_t pictureLeft;
        bool redrawn;
    } cases[] = {{"its last column on the picture", EDITOR_BEHOLDER, 33, true},
                 {"the picture from the next column on", EDITOR_BEHOLDER, 34, false},
                 {"the layout editor", EDITOR_LAYOUT, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gEditorKind = c.editor;
        StoreI16(gCurrentView, VIEWREC_LEFT, c.pictureLeft);
        StoreU32(Instrument(view, 0), INSTR_VALUE, 0x80000000u);
        FillScreen(9);
        UpdateInstruments(view);
        EXPECT_EQ(Region(0, 10, 60, 30), shown) << "the first frame";
        FillScreen(9);
        UpdateInstruments(view);
        EXPECT_EQ(Region(0, 10, 60, 30), c.redrawn ? shown : std::vector<uint8_t>(shown.size(), 9)) << "the next frame";
    }
}

TEST(Instruments, BarsAndDialsFillTheirRectangleAndRedrawEachFrame) {
    StartEngine();
    SetView({0, 0, 0});
    gEditorKind = EDITOR_BEHOLDER;
    struct Case {
        std::array<int, 5> record;  // x, y, width, height, kind
        int32_t value;
        int frame;
        std::vector<std::array<int, 3>> pixels;  // x, y, colour (3 background, 4 bar)
    } cases[] = {
        // Width 101, v = 500: 50 pixels plus the first column.
        {{10, 10, 101, 5, INSTRUMENT_BAR_LEFT}, 500, 0, {{10, 12, 4}, {60, 12, 4}, {61, 12, 3}, {110, 12, 3}}},
        {{10, 20, 101, 5, INSTRUMENT_BAR_LEFT}, -1, 0, {{10, 22, 4}, {11, 22, 3}}},
        {{10, 30, 101, 5, INSTRUMENT_BAR_LEFT}, 1001, 0, {{110, 32, 4}, {111, 32, 9}}},
        {{10, 40, 101, 5, INSTRUMENT_BAR_RIGHT}, 500, 0, {{59, 42, 3}, {60, 42, 4}, {110, 42, 4}}},
        {{130, 10, 5, 101, INSTRUMENT_BAR_BOTTOM}, 500, 0, {{132, 59, 3}, {132, 60, 4}, {132, 110, 4}}},
        {{140, 10, 5, 101, INSTRUMENT_BAR_TOP}, 500, 0, {{142, 10, 4}, {142, 60, 4}, {142, 61, 3}}},
        // Dials: the needle from the centre (10, 10 inside) to the edge.
        {{200, 10, 21, 21, INSTRUMENT_DIAL}, 90, 0, {{210, 20, 4}, {220, 20, 4}, {210, 25, 3}, {205, 20, 3}}},
        {{200, 40, 21, 21, INSTRUMENT_DIAL}, 180, 0, {{210, 50, 4}, {210, 60, 4}, {215, 50, 3}, {210, 45, 3}}},
        // Framed: four lines inside the rectangle in the bar colour.
        {{10, 60, 101, 5, INSTRUMENT_BAR_LEFT}, -1, 1, {{110, 60, 4}, {110, 64, 4}, {60, 60, 4}, {60, 62, 3}}},
    };
    std::vector<std::array<int, 5>> records;
    for (const Case& c : cases) records.push_back(c.record);
    int16_t view = AddViewWithInstruments(records);
    for (size_t i = 0; i < std::size(cases); ++i) {
        gInstrumentVariables[i] = uint32_t(cases[i].value);
        gInstrumentStyles[i] = Style(0, cases[i].frame, 3, 4);
    }
    for (int frame = 0; frame < 2; ++frame) {
        FillScreen(9);
        UpdateInstruments(view);  // the second time with nothing changed
        for (size_t i = 0; i < std::size(cases); ++i) {
            for (const auto& [x, y, colour] : cases[i].pixels)
                EXPECT_EQ(Pixel(x, y), colour) << "instrument " << i << " at " << x << "," << y << " frame " << frame;
            EXPECT_EQ(LoadU32(Instrument(view, int(i)), INSTR_VALUE), ~uint32_t(cases[i].value));
        }
    }
}

TEST(Instruments, ImagesReplaceTheirPreviousImageAndOtherKindsGoToTheLibraryCell) {
    StartEngine();
    SetView({0, 0, 0});
    gEditorKind = EDITOR_BEHOLDER;
    // Images 1 (2 x 2) and 2 (1 x 1) of the current display, with save areas.
    uint8_t* table = static_cast<uint8_t*>(AllocMemory(3 * kImageRecordSize));
    uint8_t* pixels = static_cast<uint8_t*>(AllocMemory(8));
    const uint8_t data[5] = {5, 6, 7, 8, 11};
    std::memcpy(pixels, data, 5);
    for (int n = 1; n <= 2; ++n) {
        uint8_t* rec = table + kImageRecordSize * n;
        StoreI16(rec, IMAGEREC_WIDTH, int16_t(n == 1 ? 2 : 1));
        StoreI16(rec, IMAGEREC_HEIGHT, int16_t(n == 1 ? 2 : 1));
        StoreU32(rec, IMAGEREC_PIXELS, RefOf(n == 1 ? pixels : pixels + 4));
        StoreU32(rec, IMAGEREC_STATE, RefOf(AllocMemory(kSaveAreaHeader + 4)));
    }
    gWindowImageTables[gCurrentDisplayDevice] = table;
    gImageCount = 3;
    gApiVectors[kInstrumentCell] = reinterpret_cast<void*>(&RecordInstrumentCall);
    int16_t view = AddViewWithInstruments({{50, 50, 0, 0, INSTRUMENT_IMAGE}, {90, 90, 8, 8, 12}});
    gInstrumentVariables[0] = 1;
    gInstrumentStyles[0] = Style(0x12, 0, 0, 0);  // remove the previous image; draw into the frame
    gInstrumentVariables[1] = 7;
    FillScreen(9);
    UpdateInstruments(view);
    EXPECT_EQ(Region(50, 50, 51, 51), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(LoadI16(Instrument(view, 0), INSTR_WIDTH), 2);  // the image's size
    EXPECT_EQ(LoadI16(Instrument(view, 0), INSTR_HEIGHT), 2);
    EXPECT_EQ(gInstrumentCallRecord, Instrument(view, 1));
    // Image 2 in place of image 1: image 1 is taken away first.
    gInstrumentVariables[0] = 2;
    UpdateInstruments(view);
    EXPECT_EQ(Region(50, 50, 51, 51), (std::vector<uint8_t>{11, 9, 9, 9}));
    // An image number beyond the images draws nothing.
    gInstrumentVariables[0] = 3;
    FillScreen(9);
    UpdateInstruments(view);
    EXPECT_EQ(Region(50, 50, 51, 51), (std::vector<uint8_t>{9, 9, 9, 9}));
}
