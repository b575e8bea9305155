/*
 * These tests run the view and screen layout code against shared engine globals and check what it
 * leaves there. A view is a raw byte record reached through gViewTable by view number; the tests
 * write words into it at VIEWREC offsets, call the engine and read the same record or the working
 * copy gCurrentView back. Results depend on the current display device and screen size, so each
 * test sets those up before its first call. Whole display modes and layouts spanning two displays
 * are checked through the screen and pointer bounds.
 */
#include "engine/core/views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

// The order matters: the expected rectangles below are written as positional initialisers, the
// four horizontal values first and then the four vertical ones.
struct Rect {
    int hw, cx, left, right, hh, cy, top, bottom;
};

Rect RectOf(const uint8_t* v) {
    return {LoadI16(v, VIEWREC_HALF_WIDTH), LoadI16(v, VIEWREC_CENTRE_X), LoadI16(v, VIEWREC_LEFT),
            LoadI16(v, VIEWREC_RIGHT),      LoadI16(v, VIEWREC_HALF_HEIGHT), LoadI16(v, VIEWREC_CENTRE_Y),
            LoadI16(v, VIEWREC_TOP),        LoadI16(v, VIEWREC_BOTTOM)};
}

// Uses EXPECT rather than ASSERT, so one run reports each field that differs; a wrong edge can
// then be compared with its centre and half size.
void ExpectRect(const uint8_t* v, const Rect& e) {
    Rect r = RectOf(v);
    EXPECT_EQ(r.hw, e.hw);
    EXPECT_EQ(r.cx, e.cx);
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.hh, e.hh);
    EXPECT_EQ(r.cy, e.cy);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.bottom, e.bottom);
}

// View records as configuration entries (type 2) in one block; entry i
// becomes view i + 1. The view table is put back as it was when they go.
struct Views {
    std::vector<uint8_t> block;
    std::vector<size_t> at;
    // keptTable and keptCount are filled by their member initialisers, which run before the
    // constructor body, so they hold the table as it was before the body overwrites it.
    std::vector<uint8_t*> keptTable = std::vector<uint8_t*>(gViewTable, gViewTable + kMaxViews);
    int32_t keptCount = gViewCount;
    // Each entry is a 4-byte head (type and total length), the view record, then room for the
    // given number of instruments. The length word covers all of it, which lets the engine tell
    // where a record's instruments must stop.
    explicit Views(int count, int instruments = 0) {
        int32_t length = 4 + kViewRecordSize + instruments * kInstrumentRecordSize;
        // The block gets its full size once. gViewTable receives pointers into it, so growing it
        // later would leave them dangling.
        block.assign(size_t(count * length), 0);
        // One more than the number of records, because view numbers start at 1 and slot 0 is not
        // filled here.
        gViewCount = count + 1;
        for (int i = 0; i < count; ++i) {
            uint8_t* e = block.data() + i * length;
            StoreI16(e, 0, 2);
            StoreI16(e, 2, int16_t(length));
            uint8_t* v = e + 4;
            // Half width 100 around centre 200 puts the left edge at 100 once the rectangle is
            // computed; until then the edge words are zero.
            StoreI16(v, VIEWREC_HALF_WIDTH, 100);
            StoreI16(v, VIEWREC_HALF_HEIGHT, 80);
            StoreI16(v, VIEWREC_CENTRE_X, 200);
            StoreI16(v, VIEWREC_CENTRE_Y, 150);
            StoreI16(v, VIEWREC_SCALE, 8192);
            StoreI16(v, VIEWREC_PICTURE_SLOT, -1);
            StoreI16(v, VIEWREC_ICON_SET, -2);
            StoreI16(v, VIEWREC_KEY_TABLE, -2);
            StoreI16(v, VIEWREC_DISPLAY, -2);
            StoreI16(v, VIEWREC_NEXT, -1);
            StoreI16(v, VIEWREC_BACKDROP, -1);
            StoreI16(v, 99, int16_t(i + 1));  // starting viewpoint, to tell the records apart
            gViewTable[i + 1] = v;
        }
    }
    ~Views() {
        std::copy(keptTable.begin(), keptTable.end(), gViewTable);
        gViewCount = keptCount;
    }
    // A copy would also write the table back when destroyed, while gViewTable still points into
    // the first object's block.
    Views(const Views&) = delete;
    Views& operator=(const Views&) = delete;
    uint8_t* operator[](int n) { return gViewTable[n]; }
};

void Screen640() {
    gCurrentDisplayDevice = 0;
    gScreenWidth[0] = 640;
    gScreenHeight[0] = 480;
}

}  // namespace

TEST(Views, WholeScreenViewForEachDisplayMode) {
    ShippedHome home;
    EnvironmentSetting audio("SDL_AUDIODRIVER", "none");
    ASSERT_EQ(InitEngine(nullptr), 0);
    DisplayDeviceSetWindowSize(800, 600);

    // Rows run in order on one engine, so each starts from the mode the previous one left. An
    // aspectX of 0 marks a request that must be refused; its sizes are not checked. The other
    // aspects equal half height * 0x4000 / half width, rounded: 299 * 16384 / 399 = 12277.7 gives
    // 12278.
    const struct {
        int32_t request;
        int width, height;
        Rect rect;
        int aspectX;
    } kModes[] = {
        {0x81, 320, 240, {}, 0},  // bit 0x80 means mode 0, the mode the shipped files start in
        {1, 640, 480, {319, 320, 1, 639, 239, 240, 1, 479}, 12275},
        {2, 800, 600, {399, 400, 1, 799, 299, 300, 1, 599}, 12278},
        // Limited to the highest mode, which fills the host's window (800 x 600 here).
        {9, 800, 600, {399, 400, 1, 799, 299, 300, 1, 599}, 12278},
        {0x80, 320, 240, {159, 160, 1, 319, 119, 120, 1, 239}, 12262},
    };
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.request);
        int16_t r = SwitchDisplayMode(m.request);
        if (m.aspectX == 0) {
            EXPECT_EQ(r, -1);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(gScreenWidth[0], m.width);
        EXPECT_EQ(gScreenHeight[0], m.height);
        EXPECT_EQ(DisplayDeviceSurface().width, m.width);
        ExpectRect(gDefaultWindow, m.rect);
        EXPECT_EQ(LoadI16(gDefaultWindow, VIEWREC_ASPECT_X), m.aspectX);
        EXPECT_EQ(LoadI16(gDefaultWindow, VIEWREC_ASPECT_Y), 0x4000);
        EXPECT_EQ(LoadI16(gDefaultWindow, VIEWREC_SCALE), kViewScaleDefault);  // it has none stored
        // The pointer area follows the screen and the pointer its centre.
        EXPECT_EQ(gScreenBounds[2], m.width - 1);
        EXPECT_EQ(gScreenBounds[3], m.height - 1);
        ASSERT_NE(gMouseState, nullptr);
        EXPECT_EQ(gMouseState->x, m.width / 2);
        EXPECT_EQ(ArenaBlockSize(gWindowSaveBuffers[0]) >= size_t(m.width * m.height), true);
    }
    // The last row has already returned to mode 0, so asking for it again is refused.
    EXPECT_EQ(SwitchDisplayMode(0), -1);
    RunExitRoutines();
}

TEST(Views, RectanglesFromPlacementAndCorrections) {
    Screen640();
    // With flags set, the words are width, height, left and top, and negative ones count back from
    // the far edge: left -100 becomes 639 - 100 = 539. Without flags, edges off the screen are
    // pulled in and the centre and half size follow: centre 620 with half width 40 spans 580 to
    // 660, the right edge becomes 638, and half of the remaining 58 is 29, centre 609.
    const struct {
        const char* what;
        uint16_t flags;
        int16_t words[4];  // half width, half height, centre x, centre y; or initial words with placement
        Rect rect;
    } kCases[] = {
        {"left from the right edge", 0x80, {100, 50, -100, 10}, {50, 589, 539, 639, 25, 35, 10, 60}},
        {"width from the screen width", 0x100, {-20, 50, 10, 10}, {304, 314, 10, 618, 25, 35, 10, 60}},
        {"top and height from the bottom", 0x600, {100, -10, 10, -50}, {50, 60, 10, 110, 20, 449, 429, 469}},
        {"centre left of the half width", 0, {50, 40, 10, 100}, {30, 30, 0, 60, 40, 100, 60, 140}},
        {"left beyond the screen", 0, {20, 40, 700, 100}, {4, 634, 630, 638, 40, 100, 60, 140}},
        {"right beyond the screen", 0, {40, 40, 620, 100}, {29, 609, 580, 638, 40, 100, 60, 140}},
        {"bottom beyond the screen", 0, {40, 40, 100, 470}, {40, 100, 60, 140, 24, 454, 430, 478}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        uint8_t v[kViewRecordSize] = {};
        StoreU16(v, VIEWREC_FLAGS, c.flags);
        for (int i = 0; i < 4; ++i)
            StoreI16(v, size_t((c.flags ? VIEWREC_INITIAL : VIEWREC_HALF_WIDTH) + 2 * i), c.words[i]);
        ComputeViewRect(v);
        ExpectRect(v, c.rect);
        // Both corner lists: (left, bottom), (right, bottom), (right, top), (left, top).
        const int corners[8] = {c.rect.left, c.rect.bottom, c.rect.right, c.rect.bottom,
                                c.rect.right, c.rect.top,   c.rect.left,  c.rect.top};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(LoadI16(v, size_t(VIEWREC_CORNERS + 2 * i)), corners[i]) << i;
            EXPECT_EQ(LoadI16(v, size_t(VIEWREC_CORNERS2 + 2 * i)), corners[i]) << i;
        }
    }
    // A correction recomputes the aspect; a plain view keeps it.
    uint8_t v[kViewRecordSize] = {};
    // This rectangle, 200 to 400 by 40 to 440, fits the screen, so no edge correction interferes
    // and only the flag set below makes the difference.
    StoreI16(v, VIEWREC_HALF_WIDTH, 100), StoreI16(v, VIEWREC_HALF_HEIGHT, 200);
    StoreI16(v, VIEWREC_CENTRE_X, 300), StoreI16(v, VIEWREC_CENTRE_Y, 240);
    StoreI16(v, VIEWREC_ASPECT_X, 123);
    ComputeViewRect(v);
    EXPECT_EQ(LoadI16(v, VIEWREC_ASPECT_X), 123);
    StoreU16(v, VIEWREC_FLAGS, VIEWFLAG_ASPECT);
    ComputeViewRect(v);
    EXPECT_EQ(LoadI16(v, VIEWREC_ASPECT_X), 0x4000);
    // The view is taller than wide, so X stays at 0x4000 and Y is scaled down, to 8192.
    EXPECT_EQ(LoadI16(v, VIEWREC_ASPECT_Y), 100 * 0x4000 / 200);
}

TEST(Views, ScaleIsAlwaysUsable) {
    Screen640();
    // Pairs of stored and resulting scale. Zero takes the default, other values are held between
    // 224 and 18724. The -5 row shows the word is compared as signed; read as unsigned it would
    // end at the upper limit.
    const int16_t kScales[][2] = {{0, 8192}, {100, 224}, {-5, 224}, {30000, 18724}, {224, 224}, {5000, 5000}};
    for (const auto& s : kScales) {
        uint8_t v[kViewRecordSize] = {};
        StoreU16(v, VIEWREC_FLAGS, VIEWFLAG_WHOLE_SCREEN);
        StoreI16(v, VIEWREC_SCALE, s[0]);
        ComputeViewRect(v);
        EXPECT_EQ(LoadI16(v, VIEWREC_SCALE), s[1]) << s[0];
    }
}

TEST(Views, SelectViewWalksPastHiddenAndImageViews) {
    Screen640();
    Views views(6);
    // 1 hidden -> 2; 3 hidden, end of chain; 4 and 5 hidden and linked in a
    // loop; 6 an image view -> 2.
    StoreU16(views[1], VIEWREC_FLAGS, VIEWFLAG_HIDDEN);
    StoreI16(views[1], VIEWREC_NEXT, 2);
    StoreU16(views[3], VIEWREC_FLAGS, VIEWFLAG_HIDDEN);
    StoreU16(views[4], VIEWREC_FLAGS, VIEWFLAG_HIDDEN);
    StoreI16(views[4], VIEWREC_NEXT, 5);
    StoreU16(views[5], VIEWREC_FLAGS, VIEWFLAG_HIDDEN);
    StoreI16(views[5], VIEWREC_NEXT, 4);
    StoreU16(views[6], VIEWREC_FLAGS, VIEWFLAG_IMAGE);
    StoreI16(views[6], VIEWREC_NEXT, 2);

    ASSERT_EQ(SelectView(1), 0);
    EXPECT_EQ(gCurrentViewNumber, 2);
    // The computed rectangle is in the table's record as well as in the working copy, or the two
    // would differ.
    EXPECT_EQ(std::memcmp(gCurrentView, views[2], kViewRecordSize), 0);
    EXPECT_EQ(gCurrentViewEntry, views[2]);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_LEFT), 100);  // the rectangle was computed

    // Kept to show that a failed selection leaves the working copy unchanged.
    uint8_t before[kViewRecordSize];
    std::memcpy(before, gCurrentView, sizeof before);
    EXPECT_EQ(SelectView(3), -1);
    EXPECT_EQ(SelectView(4), -1);   // the loop ends the walk
    EXPECT_EQ(SelectView(9), -1);   // no such view
    EXPECT_EQ(SelectView(-1), -1);
    EXPECT_EQ(std::memcmp(gCurrentView, before, sizeof before), 0);

    ASSERT_EQ(SelectView(6), 0);
    EXPECT_EQ(gCurrentViewNumber, 2);

    // A first word of -2 leaves the working copy alone.
    StoreI16(views[2], 0, -2);
    // A fresh copy would bring back the 2 that the constructor stored at this offset, so a
    // surviving 77 proves that none was made.
    StoreI16(gCurrentView, 99, 77);
    ASSERT_EQ(SelectView(2), 0);
    EXPECT_EQ(LoadI16(gCurrentView, 99), 77);
}

TEST(Views, UpdateConsolesMarksInstrumentsAndDrawsBackgrounds) {
    Screen640();
    Views views(2, 2);
    StoreI16(views[1], VIEWREC_NEXT, 2);
    // Two instruments in view 2; a count beyond the record is not followed.
    StoreU16(views[2], VIEWREC_INSTRUMENT_COUNT, 50);
    uint8_t* in0 = views[2] + VIEWREC_INSTRUMENTS;
    uint8_t* in1 = in0 + kInstrumentRecordSize;
    StoreU16(in0, 10, 3);
    StoreU16(in1, 10, 500);  // no such variable
    StoreU32(in1, 16, 99);
    gInstrumentStyles[3] = 7;
    gMainViewNumber = 1;
    gCurrentViewNumber = 1;
    UpdateConsoles(1, 0);
    // One more than the style 7 set above, so the stored value differs from the current style. The
    // 99 in the second instrument must survive, since its variable number is out of range.
    EXPECT_EQ(LoadU32(in0, 16), 8u);
    EXPECT_EQ(LoadU32(in1, 16), 99u);

    // In the run-time mode the first view on display 0 with a picture shows it.
    uint8_t picture[16] = {};
    gDataSlots[3] = picture;
    gDataSlotLength[3] = sizeof picture;
    StoreI16(views[2], VIEWREC_DISPLAY, 0);
    StoreI16(views[2], VIEWREC_PICTURE_SLOT, 3);
    gDisplayDeviceCount = 1;
    gDisplayDeviceList[0] = 0;
    gEditorKind = EDITOR_BEHOLDER;
    UpdateConsoles(1, 0);
    EXPECT_EQ(gLastBackgroundSlot, 3);
    EXPECT_EQ(gScreenCleared, 1);
    EXPECT_EQ(gInstrumentsDirty, 1);
    // Hidden views are passed over.
    gLastBackgroundSlot = -1;
    StoreU16(views[2], VIEWREC_FLAGS, VIEWFLAG_HIDDEN);
    UpdateConsoles(1, 0);
    EXPECT_EQ(gLastBackgroundSlot, -1);
    // The picture is a local array, so the global slot must let go of it before the test returns.
    gDataSlots[3] = nullptr;
    gDataSlotLength[3] = 0;
    gEditorKind = EDITOR_NONE;
}

TEST(Views, ScreenLayoutSpansEveryDisplay) {
    ASSERT_GE(LoadDeviceLibrary("FWPOINT.DEV", 0, 0), 0);
    // No engine start runs in this test, so the pointing device is loaded and called by hand
    // before the layout is computed.
    gDeviceParamBlock = {gDeviceOpTables, gActiveDeviceCounts, gActiveDeviceUnits, nullptr};
    CallDeviceOp(DEVCLASS_POINTING, 0, 0, &gDeviceParamBlock);
    gDisplayDeviceCount = 2;
    gDisplayDeviceList[0] = 0;
    gDisplayDeviceList[1] = 1;
    gScreenWidth[0] = 640, gScreenHeight[0] = 480;
    gScreenWidth[1] = 320, gScreenHeight[1] = 200;
    gWindowOrigins[1][0] = 640, gWindowOrigins[1][1] = -100;
    ComputeScreenLayout();
    // Left, top, right, bottom of the box around both displays: the second starts at x 640 and
    // ends at 640 + 320 - 1 = 959, its top is -100, and the first display's bottom, 479, is the
    // lower one.
    const int16_t expected[4] = {0, -100, 959, 479};
    EXPECT_EQ(std::memcmp(gScreenBounds, expected, sizeof expected), 0);
    ASSERT_NE(gMouseState, nullptr);

    // The pointer is limited to the enclosing box, not to a single display: (959, 300) is accepted
    // although the second display ends at y 99.
    SetMousePosition(2000, 300);
    EXPECT_EQ(gMouseState->x, 959);
    EXPECT_EQ(gMouseState->y, 300);
    SetMousePosition(700, -50);
    EXPECT_EQ(gMouseState->x, 700);
    EXPECT_EQ(gMouseState->y, -50);
}
