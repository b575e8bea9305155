// Console (window) built-ins in compiled programs: the current view and the
// groups of a view chain, the working copy's size, centre, aspect and zoom,
// showing and hiding, and filling the screen, the view's rectangle and
// clipped rectangles on the 320 x 240 screen of the software display.
// Checked against the program's variables, the view records and the pixels
// of the drawing surface, all worked out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/events.h"
#include "engine/kpl/kpl_values.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "tests/engine/kpl/kpl_display_world.h"

using namespace kpltest;

namespace {

// Views 1 -> 2 -> 3 -> 4, view 3 starting a group: groups {1, 2} and {3, 4}.
// Viewpoints 5 to 8. View 1 covers 10..210 x 10..150.
const std::vector<ViewSpec> kGroups = {
    {100, 70, 110, 80, 0, 2, 5},
    {40, 40, 260, 60, 0, 3, 6},
    {40, 40, 260, 160, VIEWFLAG_BACKGROUND_OWNER, 4, 7},
    {20, 20, 60, 200, 0, -1, 8},
};
// The same chain without groups.
const std::vector<ViewSpec> kPlain = {
    {100, 70, 110, 80, 0, 2, 5},
    {40, 40, 260, 60, 0, -1, 6},
};

// Views are numbered from 1. The flag is read from the stored view record, not from the working
// copy in gCurrentView.
bool Hidden(int view) { return LoadU16(ViewRecord(view), VIEWREC_FLAGS) & VIEWFLAG_HIDDEN; }
// Element 0 belongs to view 1, so {false, false, true, true} means that views 3 and 4 are hidden.
std::vector<bool> HiddenViews(int count) {
    std::vector<bool> out;
    for (int v = 1; v <= count; ++v) out.push_back(Hidden(v));
    return out;
}

// The surface is fetched anew on each call, and its own width is the row step.
int Pixel(int x, int y) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return s.pixels[y * s.width + x];
}
// Every pixel of the screen is `inside(x, y)` in colour `in`, else `out`.
void ExpectScreen(const std::function<bool(int, int)>& inside, int in, int out) {
    // The assertion stops at the first wrong pixel; otherwise a misplaced rectangle could report
    // up to 76800 failures.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), inside(x, y) ? in : out) << x << "," << y;
}

// Reads the working copy of the current view, where the size, aspect and zoom commands take
// effect; ViewRecord gives the stored records.
int16_t Word(int offset) { return LoadI16(gCurrentView, size_t(offset)); }

using Case = ProgramCase;

// Each case gives a program, the expected status and variables, a check and optionally a setup.
// All of them run in one engine, so the loop at the end rebuilds the world, views, flags and
// screen before every program.
TEST(KplConsoles, ProgramsAtTheEdges) {
    const Case cases[] = {
        // ---- the current view ----
        {"setcons into the other group and back",
         "long a, b; zoom = 5000; setcons(3); a = getcons; setwin(2); b = getwin;", 0, {{"a", 3}, {"b", 2}},
         [] {
             EXPECT_EQ(gCurrentViewNumber, 2);
             // The program ends back in the first group, so it is the other group, views 3 and 4,
             // that stays hidden.
             EXPECT_EQ(HiddenViews(4), (std::vector<bool>{false, false, true, true}));
             EXPECT_EQ(LoadI16(ViewRecord(1), VIEWREC_SCALE), 5000);  // the working copy went back first
             EXPECT_EQ(gViewViewpoints[gCurrentUser], 6);
             EXPECT_EQ(Word(VIEWREC_CENTRE_X), 260);  // view 2 is the working copy
         }},
        {"setcons to a group's first view selects it", "setcons(3);", 0, {},
         [] {
             EXPECT_EQ(gCurrentViewNumber, 3);
             EXPECT_EQ(HiddenViews(4), (std::vector<bool>{true, true, false, false}));
             EXPECT_EQ(Word(VIEWREC_CENTRE_Y), 160);
             EXPECT_EQ(gViewViewpoints[gCurrentUser], 7);
         }},
        {"setcons inside the group", "setcons(2);", 0, {},
         [] {
             // View 2 belongs to the group already shown, so the current view changes without
             // hiding any.
             EXPECT_EQ(gCurrentViewNumber, 2);
             EXPECT_EQ(HiddenViews(4), (std::vector<bool>{false, false, false, false}));
         }},
        {"setcons without groups hides nothing", "setcons(2);", 0, {},
         [] {
             EXPECT_EQ(gCurrentViewNumber, 2);
             EXPECT_EQ(HiddenViews(2), (std::vector<bool>{false, false}));
         },
         [] { InstallViews(kPlain); }},
        {"setcons to no view", "long a; setcons(5); setcons(9); setcons(-1); a = getcons;", 0, {{"a", 1}},
         [] { EXPECT_EQ(HiddenViews(4), (std::vector<bool>{false, false, false, false})); }},
        {"outside the run-time view", "long a, b, c; setcons(3); a = xconsize; clrwin(9); b = conson?; consoff;"
                                      " c = getcons; setcsize(1, 2, 3, 4);",
         0, {{"a", 0}, {"b", 0}, {"c", 1}},
         [] {
             EXPECT_EQ(gCurrentViewNumber, 1);
             // The point lies inside view 1's rectangle, so it would be 9 had clrwin drawn; it
             // keeps the background colour 1.
             EXPECT_EQ(Pixel(100, 100), 1);
             EXPECT_TRUE(LoadU16(gCurrentView, VIEWREC_FLAGS) & VIEWFLAG_HIDDEN);  // consoff acts in any mode
             // The centre is still the installed 110, where an effective setcsize would have made
             // it 1.
             EXPECT_EQ(Word(VIEWREC_CENTRE_X), 110);
         },
         [] { gEditorKind = EDITOR_NONE; }},
        // ---- size, centre, aspect, zoom ----
        {"setcsize and the size words",
         "long a, b, c, d, e, f, g, h, n; setcsize(100, 80, 50, 40); a = xconsize; b = yconsize; c = xconcent;"
         " d = yconcent; e = ixcnsize; f = iywnsize; g = ixcncent; h = iycncent; n = nextcons;",
         0, {{"a", 50}, {"b", 40}, {"c", 100}, {"d", 80}, {"e", 100}, {"f", 70}, {"g", 110}, {"h", 80}, {"n", 2}},
         [] {
             // The arguments are the centre and the half sizes, so the edges are 100 - 50 = 50 and
             // 100 + 50 = 150 across, and 80 - 40 = 40 and 80 + 40 = 120 down. The words beginning
             // with i still give the values the view was installed with.
             EXPECT_EQ(Word(VIEWREC_LEFT), 50);
             EXPECT_EQ(Word(VIEWREC_RIGHT), 150);
             EXPECT_EQ(Word(VIEWREC_TOP), 40);
             EXPECT_EQ(Word(VIEWREC_BOTTOM), 120);
         }},
        {"the size words are read-only", "xconsize = 3;", KPLERR_READ_ONLY},
        {"the next view is read-only", "nextwin = 3;", KPLERR_READ_ONLY},
        {"aspect and zoom", "long a; xscale = 8000; yscale = 9000; zoom = 4096; a = zscale;", 0, {{"a", 4096}},
         [] {
             EXPECT_EQ(Word(VIEWREC_ASPECT_X), 8000);
             EXPECT_EQ(Word(VIEWREC_ASPECT_Y), 9000);
             // The value written as zoom was read back as zscale, so both words reach this one
             // field.
             EXPECT_EQ(Word(VIEWREC_SCALE), 4096);
         }},
        // 80 x 16384 / 50 = 26214: x aspect 2^28 / 26214 = 10240.
        {"ascale of a wide view", "setcsize(150, 110, 80, 50); ascale;", 0, {},
         [] {
             // The longer side gets the reduced aspect, and the other keeps 16384.
             EXPECT_EQ(Word(VIEWREC_ASPECT_X), 10240);
             EXPECT_EQ(Word(VIEWREC_ASPECT_Y), 16384);
         }},
        // 50 x 16384 / 80 = 10240: the y aspect.
        {"ascale of a tall view", "setcsize(150, 110, 50, 80); ascale;", 0, {},
         [] {
             EXPECT_EQ(Word(VIEWREC_ASPECT_X), 16384);
             EXPECT_EQ(Word(VIEWREC_ASPECT_Y), 10240);
         }},
        {"ascale of a view without height", "setcsize(150, 110, 50, 0); ascale;", 0, {},
         [] {
             // A height of 0 cannot serve as the divisor of the ratio, so both aspects come out as
             // 16384.
             EXPECT_EQ(Word(VIEWREC_ASPECT_X), 16384);
             EXPECT_EQ(Word(VIEWREC_ASPECT_Y), 16384);
         }},
        {"consoff, conson", "long a, b; consoff; a = conson?; conson; b = winon?; setact(5);", 0, {{"a", 0}, {"b", -1}},
         [] { EXPECT_FALSE(LoadU16(gCurrentView, VIEWREC_FLAGS) & VIEWFLAG_HIDDEN); }},
        // ---- drawing ----
        {"clrwin fills the view's rectangle", "clrwin(9);", 0, {},
         [] {
             // The bounds are inclusive: a centre of 110, 80 with half sizes 100 and 70 covers
             // columns 10 to 210 and rows 10 to 150, edges included.
             ExpectScreen([](int x, int y) { return x >= 10 && x <= 210 && y >= 10 && y <= 150; }, 9, 1);
             EXPECT_EQ(gScreenCleared, 1);
             EXPECT_EQ(gInstrumentsDirty, 1);
         }},
        {"clrscrn fills the screen", "clrscrn(4);", 0, {},
         [] {
             ExpectScreen([](int, int) { return true; }, 4, 1);
             EXPECT_EQ(gScreenCleared, 1);
         }},
        {"drawrect orders and clamps its corners", "drawrect(500, 12, -20, 10, 7, 0);", 0, {},
         [] {
             // The corners 500 and -20 are swapped and limited to 0 and 319, which leaves the full
             // width; 12 and 10 become rows 10 to 12.
             ExpectScreen([](int, int y) { return y >= 10 && y <= 12; }, 7, 1);
             EXPECT_EQ(gScreenCleared, 0);
             EXPECT_EQ(gInstrumentsDirty, 1);
         }},
        {"drawrect inside the screen", "drawrect(5, 30, 8, 31, 6, 0);", 0, {},
         [] { ExpectScreen([](int x, int y) { return x >= 5 && x <= 8 && y >= 30 && y <= 31; }, 6, 1); }},
        {"drawrect wholly off the screen", "drawrect(-5, 20, -1, 30, 7, 1); drawrect(10, 240, 20, 300, 7, 0);", 0, {},
         [] {
             // Both rectangles miss the screen by a single pixel, ending at column -1 and starting
             // at row 240. Clamping their corners without a test first would paint column 0 or row
             // 239.
             ExpectScreen([](int, int) { return false; }, 7, 1);
             EXPECT_EQ(gScreenCleared, 1);  // flags bit 0
         }},
        {"screen size", "long w, h; w = screenw; h = screenh;", 0, {{"w", 320}, {"h", 240}}},
        {"resinc and resdec step the display mode by their function codes", "resinc;", 0, {},
         [] {
             EXPECT_EQ(gCurrentEventCode, 109u);
             EXPECT_EQ(gInstrumentsDirty, 1);
         }},
        {"resdec", "resdec;", 0, {}, [] { EXPECT_EQ(gCurrentEventCode, 110u); }},
    };
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    for (const Case& c : cases) {
        // Adds the case's name to each failure below, including those raised inside its check
        // function.
        SCOPED_TRACE(c.name);
        Compiled program = LoadProgramWorld(c.source);
        InstallViews(kGroups);
        gEditorKind = EDITOR_BEHOLDER;
        // The flags are cleared for each case, because a 1 left by an earlier clrwin would satisfy
        // or spoil the checks of a later one.
        gScreenCleared = 0;
        gInstrumentsDirty = 0;
        // Colour 1 is the background that the pixel checks expect wherever a program has not
        // drawn.
        ClearScreensTo(1);
        // Runs after the defaults above, so that a case can replace the views or the editor kind;
        // any earlier, the defaults would overwrite its changes.
        if (c.setup) c.setup();
        // Cases that write a read-only word expect their error number here, the others 0.
        EXPECT_EQ(RunFrames(1, 1), c.status);
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Variable(1, program.names, name), value) << name;
        if (c.check) c.check();
    }
}

}  // namespace
