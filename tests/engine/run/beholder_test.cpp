#include "engine/run/beholder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/items.h"
#include "engine/run/display.h"
#include "engine/run/renderer.h"
#include "engine/start/engine_start.h"
#include "host/headless/frame_runner.h"
#include "host/headless/png_writer.h"
#include "engine/kpl/kpl_scheduler.h"
#include "shell/core/main_loop.h"
#include "shell/core/menu_captions.h"
#include "tests/support/test_support.h"

namespace {

// The engine started on the shipped default world (its configuration holds
// the whole-screen view 1).
struct BeholderTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(InitEngine((BuildDataDir() + "/DEFAULT.KMX").c_str()), 0); }
};

// Colour-15 pixels on row y of the presented frame, from x0 to x1.
int TextPixels(int y, int x0, int x1) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += s.presented[y * s.width + x] == 15;
    return n;
}

int gDynamicsRuns;
void CountDynamics(uint8_t*) { ++gDynamicsRuns; }
int32_t AskForWorldEditor(uint32_t code) {
    if (code == 0x12345678) gNextModeCode = MODE_WORLD_EDITOR;
    return 0;
}

// The shell drops waiting input each time the engine asks it for a dialogue
// by name while no framework dialog is open: the count of those asks.
struct CountingLoopHost : ShellLoopHost {
    int32_t asks = 0;
    bool DispatchPending() override { return false; }
    bool QuitPending() override { return false; }
    bool FrameworkIdle(int32_t) override { return false; }
    void GreyMenus(bool) override {}
    int32_t RunFrameworkLoop() override { return 0; }
    int32_t ExitInstance() override { return 0; }
    void DiscardPendingInput() override { ++asks; }
    void PostFrameClose() override {}
};

}  // namespace

TEST_F(BeholderTest, DefaultWorldRunsAHundredFramesWithoutAllocating) {
    gWorldConfigFlags |= 1;  // show timings: the frame step measures them
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    EXPECT_EQ(gEditorKind, EDITOR_BEHOLDER);
    int presents = DisplayDeviceSurface().presentCount;

    // The first frame may size the drawing order's work arrays (they grow
    // only when a frame needs more); after it no frame allocates.
    ASSERT_EQ(HeadlessRunFrames(1).frames, 1);
    uint64_t allocations = ArenaAllocationCount();
    size_t bytes = ArenaBytesInUse();
    HeadlessFrameRun run = HeadlessRunFrames(100);
    EXPECT_EQ(ArenaAllocationCount(), allocations);
    EXPECT_EQ(ArenaBytesInUse(), bytes);

    EXPECT_EQ(run.frames, 100);
    EXPECT_EQ(run.modeCode, MODE_STAY);
    EXPECT_EQ(run.frameUs.size(), 100u);
    // The frame step's dialogue poll presents nothing while no dialogue is open.
    EXPECT_EQ(DisplayDeviceSurface().presentCount, presents + 101);
    // The timings were measured: a frame of 0 ms counts as 55.
    ASSERT_GT(gFrameTimings.total, 0);
    EXPECT_FLOAT_EQ(gFrameTimings.frames, 1000.0f / float(gFrameTimings.total));
    EXPECT_EQ(gTimingsWindowOpen, 1);
    // The palette went to the display on the first frame.
    EXPECT_GT(gPaletteDirtyFirst, gPaletteDirtyLast);
    EXPECT_EQ(std::memcmp(DisplayDeviceSurface().palette, gPaletteRgb, 768), 0);

    TempDir dir;
    ASSERT_TRUE(HeadlessWritePresentedPng(dir.file("frame.png")));
    std::vector<uint8_t> png = ReadBytes(dir.file("frame.png"));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);

    EXPECT_EQ(LeaveBeholder(), MODE_STAY);
    EXPECT_EQ(gEditorKind, EDITOR_NONE);
    EXPECT_EQ(gTimingsWindowOpen, 0);
    EXPECT_TRUE(gWorldConfigFlags & 1);  // the timings window reopens next time
}

// The default world names no proportional device, so the Beholder mode gives
// the frame's function bar the captions of PROP_MENU0: the labels of its
// eight text items, in item order (content/dialogues/function_bar.dlg).
TEST_F(BeholderTest, EnteringFillsTheFunctionBarFromItsMenu) {
    ForgetShownMenuName();
    for (int i = 0; i < kFunctionBarCaptions; ++i) SetFunctionBarCaption(i, "stale");
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    EXPECT_STREQ(gCurrentMenuName, "PROP_MENU0");
    EXPECT_EQ(ShownMenuName(), "PROP_MENU0");
    const char* const captions[kFunctionBarCaptions] = {"Help",   "Viewpt", "Level",   "Turn",
                                                        "Detail", "Backgr", "Restart", "Exit"};
    for (int i = 0; i < kFunctionBarCaptions; ++i) EXPECT_EQ(FunctionBarCaption(i), captions[i]) << "caption " << i;
    // Entering again with the same menu copies nothing.
    SetFunctionBarCaption(0, "kept");
    EXPECT_EQ(LeaveBeholder(), MODE_STAY);
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    EXPECT_EQ(FunctionBarCaption(0), "kept");
    EXPECT_EQ(LeaveBeholder(), MODE_STAY);
}

// The function-bar menu of the default world: function 132 chooses the
// fifth entry of PROP_MENU0 ("Detail"), which runs its action, function 112
// (the next detail level); the entry is lit while it runs and plain after.
TEST_F(BeholderTest, AFunctionBarEntryRunsItsAction) {
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    ASSERT_STREQ(gCurrentMenuName, "PROP_MENU0");
    const int16_t detail = gDetailLevel;
    DispatchFunctionCode(FunctionCode(132));
    EXPECT_EQ(gDetailLevel, detail == 10 ? -10 : detail + 1);
    EXPECT_EQ(GetDialItemFlags(FindDialogueByName("PROP_MENU0"), 5) & ITEMFLAG_SELECTED, 0u);
    // An entry past the menu's last chooses nothing.
    DispatchFunctionCode(FunctionCode(140));
    EXPECT_EQ(gDetailLevel, detail == 10 ? -10 : detail + 1);
    EXPECT_EQ(LeaveBeholder(), MODE_STAY);
}

TEST(PngWriter, EncodesIndexedPixelsLosslessly) {
    uint8_t palette[768] = {};
    palette[3] = 255;
    const uint8_t pixels[6] = {0, 1, 2, 3, 4, 5};
    std::vector<uint8_t> png = EncodeIndexedPng(3, 2, pixels, palette);
    ASSERT_FALSE(png.empty());
    // IHDR: 3 x 2, 8 bits, palette.
    EXPECT_EQ(png[19], 3);
    EXPECT_EQ(png[23], 2);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
    // The IDAT chunk inflates to the filtered rows.
    size_t at = 8;
    std::vector<uint8_t> raw(8);
    while (at + 8 <= png.size()) {
        uint32_t len = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            uLongf n = raw.size();
            ASSERT_EQ(uncompress(raw.data(), &n, &png[at + 8], len), Z_OK);
            EXPECT_EQ(n, 8u);
        }
        at += 12 + len;
    }
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 0, 1, 2, 0, 3, 4, 5}));
}

TEST_F(BeholderTest, MessageRingKeepsFourLines) {
    const char* texts[] = {"one", "two", "three", "four", "five"};
    for (const char* t : texts) AddMessageLine(t);
    EXPECT_EQ(gMessageRingShown, 1);
    EXPECT_STREQ(gMessageRing[0], "five");  // the fifth replaced the oldest
    EXPECT_STREQ(gMessageRing[1], "two");
    EXPECT_EQ(gMessageRingNext, 1);
    std::string hundred(100, 'x');
    AddMessageLine(hundred.c_str());
    EXPECT_EQ(std::string(gMessageRing[1]), std::string(79, 'x'));
    AddMessageLine(nullptr);
    EXPECT_EQ(gMessageRingShown, 0);
    EXPECT_EQ(gMessageRingNext, 0);
    for (const auto& line : gMessageRing) EXPECT_EQ(line[0], 0);
}

TEST_F(BeholderTest, MessageLinesRiseFromTheViewBottomNewestLowest) {
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    AddMessageLine("AAAA");
    AddMessageLine("");  // empty lines take no room
    AddMessageLine("AAAA");
    HeadlessRunFrames(1);
    int left = LoadI16(gCurrentView, VIEWREC_LEFT), bottom = LoadI16(gCurrentView, VIEWREC_BOTTOM);
    // The glyph's top row (".###..") lies 7 rows above each baseline.
    EXPECT_EQ(TextPixels(bottom - 2 - 7, left + 2, left + 30), 4 * 3);
    EXPECT_EQ(TextPixels(bottom - 10 - 7, left + 2, left + 30), 4 * 3);
    EXPECT_EQ(TextPixels(bottom - 18 - 7, left + 2, left + 30), 0);
    LeaveBeholder();
}

TEST_F(BeholderTest, AModeCodeStopsTheDrainAndSkipsMotion) {
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    gBeholderCommandEntry = AskForWorldEditor;
    gRunDynamicsEntry = CountDynamics;
    PostEvent(0x12345678, 0);
    PostEvent(0, 0);
    PostEvent(0x12345679, 0);
    PostEvent(0, 0);
    int presents = DisplayDeviceSurface().presentCount;
    HeadlessFrameRun run = HeadlessRunFrames(5);
    EXPECT_EQ(run.frames, 1);
    EXPECT_EQ(run.modeCode, MODE_WORLD_EDITOR);
    EXPECT_NE(gEventReadIndex, gEventWriteIndex);  // the later events wait
    EXPECT_EQ(gDynamicsRuns, 0);
    EXPECT_EQ(DisplayDeviceSurface().presentCount, presents + 1);  // the views were still drawn

    gNextModeCode = MODE_STAY;
    HeadlessRunFrames(1);
    EXPECT_EQ(gDynamicsRuns, 1);
    gNextModeCode = 1;
    EXPECT_EQ(LeaveBeholder(), 0);
}

TEST_F(BeholderTest, DirtyPaletteRangeGoesToTheDisplay) {
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    HeadlessRunFrames(1);
    static uint8_t rgb[768];
    std::memcpy(rgb, gPaletteRgb, 768);
    for (int i = 30; i < 39; ++i) rgb[i] = uint8_t(i);
    rgb[39] = 201;  // outside the range: not sent
    gPaletteRgb = rgb;
    gPaletteDirtyFirst = 10;
    gPaletteDirtyLast = 12;
    HeadlessRunFrames(1);
    const uint8_t* shown = DisplayDeviceSurface().palette;
    for (int i = 30; i < 39; ++i) EXPECT_EQ(shown[i], i);
    EXPECT_NE(shown[39], 201);
    EXPECT_EQ(gPaletteDirtyFirst, 255);
    EXPECT_EQ(gPaletteDirtyLast, 0);
}

TEST_F(BeholderTest, TimingsOfAZeroFrameCountAs55Milliseconds) {
    gWorldConfigFlags |= 1;
    gFrameMilliseconds = 0;
    gFacetCount = 110;
    MeasureFrameTimings();
    EXPECT_EQ(gFrameTimings.total, 55);
    EXPECT_EQ(gFrameTimings.facetsPerSecond, 2000);
    EXPECT_FLOAT_EQ(gFrameTimings.frames, 1000.0f / 55.0f);
}

TEST_F(BeholderTest, AnUnselectableViewRefusesEntry) {
    EXPECT_EQ(EnterBeholder(int16_t(kMaxViews + 5)), 0);
    EXPECT_EQ(gEditorKind, EDITOR_BEHOLDER);
}

// With "script errors stay" on, the frame step runs the error window until
// it gives one of its own results; a window that neither the resources nor
// the shell provide answers Cancel at once, and the frame goes on after one
// run of it.
TEST_F(BeholderTest, AMissingScriptErrorWindowRunsOncePerFrame) {
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    HeadlessRunFrames(1);  // the first frame after entry only draws the cleared screens
    gWorldConfigFlags &= ~kConfigFlagShowTimings;
    gWorldConfigFlags |= kConfigFlagPauseOnError;
    std::strcpy(gKplErrorReport, "Division by zero");
    gKplErrorText = gKplErrorReport;
    gKplErrorTextReady = 1;
    ShellLoopHost* kept = LoopHost();
    CountingLoopHost counting;
    SetLoopHost(&counting);
    HeadlessFrameRun run = HeadlessRunFrames(1);
    SetLoopHost(kept);
    EXPECT_EQ(run.frames, 1);
    EXPECT_EQ(counting.asks, 1);
    EXPECT_EQ(gKplErrorPending, 1);
    EXPECT_TRUE(gWorldConfigFlags & kConfigFlagPauseOnError);
    LeaveBeholder();
    EXPECT_EQ(gKplErrorPending, 0);
}
