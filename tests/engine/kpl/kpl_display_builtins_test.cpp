// Display, text output, palette, instrument and view built-ins in compiled
// programs: a table of programs run by the scheduler in a small world with
// two palettes and a chain of views with instruments, checked against the
// program's variables and the engine state worked out by hand (palette
// entries and the range to send, print lines, instrument variables, styles
// and records, view fields, viewpoints); the scaled clock against a stepped
// clock; instruments a program set, drawn in a headless frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_clock.h"
#include "engine/kpl/kpl_values.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"
#include "engine/start/engine_start.h"
#include "engine/storage/component_loaders.h"
#include "host/headless/frame_runner.h"
#include "platform/clock.h"
#include "tests/engine/kpl/kpl_display_world.h"

using namespace kpltest;

namespace {

using Rgb = std::array<int, 3>;
constexpr int32_t kFix1 = 0x10000;

// Palette 1: entry i = (i, i / 2, 0); palette 2: (0, 200, i).
Rgb P1(int i) { return {i, i / 2, 0}; }
Rgb P2(int i) { return {0, 200, i}; }

void InstallPalettes() {
    Bytes chunk(256, 0);
    for (int p = 0; p < 2; ++p) {
        chunk.insert(chunk.end(), {0, 0, 772 & 0xFF, 772 >> 8});  // kind 0, length 772
        for (int i = 0; i < 256; ++i) {
            Rgb c = p == 0 ? P1(i) : P2(i);
            for (int v : c) chunk.push_back(uint8_t(v));
        }
    }
    chunk.push_back(0xFF), chunk.push_back(0xFF);
    gPaletteBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gPaletteBlock, chunk.data(), chunk.size());
    gPaletteBlockUsed = gPaletteBlockCapacity = int32_t(chunk.size());
    gPaletteNumber = -1;
    ASSERT_EQ(SelectPalette(0), 0);
}

Rgb Entry(int i) { return {gPaletteRgb[3 * i], gPaletteRgb[3 * i + 1], gPaletteRgb[3 * i + 2]}; }

// Entries first..last hold what `expected` gives.
void ExpectEntries(int first, int last, const std::function<Rgb(int)>& expected) {
    for (int i = first; i <= last; ++i) ASSERT_EQ(Entry(i), expected(i)) << "entry " << i;
}
void ExpectDirty(int first, int last) {
    EXPECT_EQ(gPaletteDirtyFirst, first);
    EXPECT_EQ(gPaletteDirtyLast, last);
}

// The print window's newest lines, oldest first.
std::vector<std::string> NewestLines(size_t n) {
    std::vector<std::string> out;
    for (size_t i = 10 - n; i < 10; ++i) out.push_back(gKplPrintLines[i] ? gKplPrintLines[i] : "(none)");
    return out;
}
std::string Line(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

// Views 1 -> 2 on the 320 x 240 screen (10..210 x 10..150 and 240..300 x
// 30..90): view 1 with a decimal instrument on variable 0 and a text
// instrument on variable 4 below it, view 2 with a bar on variable 7 below
// both.
const std::vector<ViewSpec> kViews = {
    {100, 70, 110, 80, 0, 2, 0, {{100, 170, 60, 8, INSTRUMENT_DECIMAL, 0}, {10, 170, 60, 8, INSTRUMENT_TEXT, 4}}},
    {30, 30, 270, 60, 0, -1, 0, {{200, 200, 101, 4, INSTRUMENT_BAR_LEFT, 7}}},
};

using worldtest::I16s;

// Root viewpoints (32-byte records, no keys): 0 on object 1 with control
// word 0x21 and a path of 4 frames, 1 on object 2 without a path.
Bytes Viewpoints() {
    Bytes vps = I16s({2});
    for (int v = 0; v < 2; ++v) {
        Bytes r(32, 0);
        StoreU16(r.data(), 0, 32);
        StoreU16(r.data(), 2, uint16_t(v + 1));
        StoreU16(r.data(), 4, v == 0 ? 0x21 : 0);
        StoreU16(r.data(), 16, v == 0 ? 4 : 0);
        StoreU16(r.data(), 18, 0xFFFF);
        vps.insert(vps.end(), r.begin(), r.end());
    }
    return Attr(ATTR_VIEWPOINTS, vps);
}

// Object 2 at (100, 0, 0), 50 on a side; object 3 turned half round about y,
// 100 x 10 x 10; object 4 the same turn, 100 x 100 x 30000; object 6 at
// (1000, 0, 0) holds the Movable object 5 at (10, 0, 0), 10 on a side.
std::vector<Obj> Boxes() {
    return {Obj{2, {100, 0, 0}, {50, 50, 50}},
            Obj{3, {0, 0, 0}, {100, 10, 10}, -1, {worldtest::Rotations(0, 0x8000, 0)}},
            Obj{4, {0, 0, 0}, {100, 100, 30000}, -1, {worldtest::Rotations(0, 0x8000, 0)}},
            Obj{6, {1000, 0, 0}, {10, 10, 10}, -1, {}, {Obj{5, {10, 0, 0}, {10, 10, 10}, -1, {}, {}, kFlagsAMovable}}}};
}

// World messages 1 and 200 in an engine block.
void InstallMessages() {
    const char* texts[2] = {"first message", "the last"};
    auto* block = static_cast<char*>(AllocMemory(64));
    std::strcpy(block, texts[0]);
    std::strcpy(block + 32, texts[1]);
    for (auto& t : gWorldMessageTable) t = nullptr;
    gWorldMessageTable[0] = block;
    gWorldMessageTable[199] = block + 32;
}

// The name of view type 0 (the layout's entry, applied after the
// preferences' one) becomes "FLYING".
void NameViewType() {
    uint8_t* entry = FindConfigEntry(CFG_VIEW_TYPE, 0, CONFIG_LAYOUT_ONLY);
    ASSERT_NE(entry, nullptr);
    std::strcpy(reinterpret_cast<char*>(entry + 4 + 16), "FLYING");
    gViewTypeNumber = -1;
}

using Case = ProgramCase;

class KplDisplay : public testing::Test {
protected:
    kpltest::EngineStop engineStop_;  // the engine SetUp starts stops after each test
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
    }
    // The world, palettes, views and messages every case starts from.
    Compiled Start(const std::string& source) {
        InstallPalettes();
        gPaletteDirtyFirst = 255;
        gPaletteDirtyLast = 0;
        Compiled program = LoadProgramWorld(source, {Viewpoints()}, {}, Boxes());
        InstallViews(kViews);
        InstallMessages();
        gEditorKind = EDITOR_BEHOLDER;
        gKplPrintPending = 0;
        return program;
    }
};

TEST_F(KplDisplay, ProgramsAtTheEdges) {
    const Case cases[] = {
        // ---- the palette ----
        {"setpal in its three modes",
         "setpal(5, 0, 1, 2, 3); setpal(6, 1, 0, 10, 255); setpal(7, 2, 0, 255, 255); setpal(8, 2, 86, 255, 255);"
         " setpal(9, 2, 172, 255, 128); setpal(10, 2, 64, 128, 200); setpal(11, 3, 1, 2, 3); setpal(12, 0, 300, 256, -1);",
         0, {},
         [] {
             // Hue 64 lies in sector 1 (43..85) at 21: p = 200 x 127 / 255 = 99,
             // q = 200 x (255 - 128 x 21 / 43) / 255 = 151, giving (q, v, p).
             const Rgb expected[8] = {{1, 2, 3}, {255, 245, 0}, {255, 0, 0}, {0, 255, 0},
                                      {0, 0, 128}, {151, 200, 99}, P1(11), {44, 0, 255}};
             for (int i = 0; i < 8; ++i) EXPECT_EQ(Entry(5 + i), expected[i]) << 5 + i;
             ExpectEntries(13, 255, P1);
             ExpectDirty(5, 12);
         }},
        {"setpal outside the palette", "setpal(256, 0, 1, 1, 1);", KPLERR_NOT_REFERENCE, {},
         [] {
             ExpectEntries(0, 255, P1);
             ExpectDirty(255, 0);
         }},
        {"setpal below the palette", "setpal(-1, 0, 1, 1, 1);", KPLERR_NOT_REFERENCE},
        {"setpals stops at the last entry", "setpals(250, 300, 0, 9, 9, 9); setpals(20, 10, 0, 1, 1, 1);", 0, {},
         [] {
             ExpectEntries(0, 249, P1);
             ExpectEntries(250, 255, [](int) { return Rgb{9, 9, 9}; });
             ExpectDirty(250, 255);
         }},
        {"setpals from outside the palette", "setpals(-1, 5, 0, 1, 1, 1);", KPLERR_NOT_REFERENCE, {},
         [] { ExpectEntries(0, 255, P1); }},
        {"rotpals", "rotpals(1, 10, 12); rotpals(-1, 20, 22); rotpals(4, 30, 32); rotpals(5, 40, 40);", 0, {},
         [] {
             const int order[3][3] = {{11, 12, 10}, {22, 20, 21}, {31, 32, 30}};
             for (int r = 0; r < 3; ++r)
                 for (int k = 0; k < 3; ++k) EXPECT_EQ(Entry(10 * (r + 1) + k), P1(order[r][k])) << 10 * (r + 1) + k;
             EXPECT_EQ(Entry(40), P1(40));
             ExpectDirty(10, 40);
         }},
        {"rotpals past the palette", "rotpals(1, 250, 256);", KPLERR_NOT_REFERENCE, {},
         [] { ExpectEntries(250, 255, P1); }},
        {"respals from the palette selected last",
         "setpal(40, 0, 9, 9, 9); setpal(41, 0, 9, 9, 9); respals(40, 40);", 0, {},
         [] {
             EXPECT_EQ(Entry(40), P1(40));
             EXPECT_EQ(Entry(41), (Rgb{9, 9, 9}));
         }},
        {"respals past the palette", "respals(0, 300);", KPLERR_NOT_REFERENCE},
        {"getpal in its three modes",
         "long r, g, b, cr, cg, cb, h, s, v; getpal(100, 0, &r, &g, &b); getpal(100, 1, &cr, &cg, &cb);"
         " setpal(101, 2, 64, 128, 200); getpal(101, 2, &h, &s, &v);",
         0, {{"r", 100}, {"g", 50}, {"b", 0}, {"cr", 155}, {"cg", 205}, {"cb", 255}, {"h", 64}, {"s", 128}, {"v", 200}}},
        {"getpal of pure green as hue", "long h, s, v; setpal(3, 0, 0, 255, 0); getpal(3, 2, &h, &s, &v);", 0,
         {{"h", 86}, {"s", 255}, {"v", 255}}},
        {"getpal wants variables", "long a, b; a = 7; getpal(1, 0, &a, &b, settype(5, 0));", KPLERR_TYPE, {{"a", 7}}},
        {"getpal outside the palette", "long a, b, c; a = 7; getpal(256, 0, &a, &b, &c);", KPLERR_NOT_REFERENCE,
         {{"a", 7}}},
        {"fadepal halfway keeps the second palette", "long q; fadepal(1, 2, 50); q = palette?;", 0, {{"q", 2}},
         [] {
             EXPECT_EQ(Entry(0), (Rgb{0, 100, 0}));
             EXPECT_EQ(Entry(100), (Rgb{50, 125, 50}));
             EXPECT_EQ(Entry(255), (Rgb{128, 163, 127}));
             EXPECT_EQ(gPaletteNumber, 1);
             ExpectDirty(0, 255);
         }},
        {"respals after fadepal restores from the kept palette",
         "fadepal(1, 2, 50); setpal(3, 0, 1, 1, 1); respals(3, 3);", 0, {}, [] { EXPECT_EQ(Entry(3), P2(3)); }},
        {"fadepal below halfway keeps the first", "long q; fadepal(2, 1, 25); q = palette?;", 0, {{"q", 2}},
         [] { EXPECT_EQ(Entry(100), (Rgb{25, 163, 75})); }},
        {"fadepal to a missing palette", "fadepal(1, 3, 50);", 0, {},
         [] {
             ExpectEntries(0, 255, P1);
             ExpectDirty(255, 0);
         }},
        {"fadepal from the working palette, beyond 100 percent",
         "long q; setpal(0, 0, 100, 100, 100); fadepal(0, 2, 150); q = palette?;", 0, {{"q", 2}},
         [] { ExpectEntries(0, 255, P2); }},
        {"palette selects, palette? answers", "long a, b; a = palette?; palette(2); b = palette?; palette(0);", 0,
         {{"a", 1}, {"b", 2}}, [] { ExpectEntries(0, 255, P2); }},
        // ---- printing ----
        {"print by kind", "print(5); print(-1); print(#7); print(1.5); print(0.50000); print(0.000012); print(null);"
                          " printstr(\"hello\"); printstr(null);",
         0, {},
         [] {
             EXPECT_EQ(NewestLines(9),
                       (std::vector<std::string>{Line("5 (0x00000005)"), Line("-1 (0xFFFFFFFF)"), Line("object #7"),
                                                 Line("1.5000"), Line("0.500000"), Line("1.200000e-05"),
                                                 Line("long * 00000000"), Line("hello"), Line("char * 00000000")}));
             EXPECT_EQ(gKplPrintPending, 1);
         }},
        {"print of an unsigned reference", "unsigned char u; print(&u);", 0, {},
         [] { EXPECT_EQ(std::string(gKplPrintLines[9]).substr(0, 16), "unsigned char * "); }},
        {"the print window keeps the ten newest lines", "repeat (12) print(inloop);", 0, {},
         [] {
             std::vector<std::string> expected;
             for (int v = 10; v >= 1; --v) expected.push_back(Line(std::to_string(v) + " (0x0000000" + "0123456789A"[v] + ")"));
             EXPECT_EQ(NewestLines(10), expected);
         }},
        {"printstr reads its array only", "char s[4], t[4] = \"XYZ\"; s[0] = 65; s[1] = 66; s[2] = 67; s[3] = 68;"
                                          " printstr(s);",
         0, {}, [] { EXPECT_EQ(NewestLines(1)[0], Line("ABCD")); }},
        {"printstr of a number", "printstr(settype(5, 0));", KPLERR_TYPE, {}, [] { EXPECT_EQ(gKplPrintPending, 0); }},
        // ---- instruments ----
        {"instrument variables and styles",
         "long a, b, c, d, e, f; instr(1) = 42; instr(5) = \"hi\"; instr(8) = 500; instr(2) = 9; a = instr(2);"
         " ins2(1) = 0x0F000000; b = ins2(1); instr(0) = 1; instr(101) = 1; ins2(101) = 3; ins2(0) = 3;"
         " c = insx(1); d = insw(2); e = insx(3); f = insy(0);",
         0, {{"a", 0}, {"b", 0x0F000000}, {"c", 100}, {"d", 60}, {"e", 0}, {"f", 0}},
         [] {
             EXPECT_EQ(gInstrumentVariables[0], 42u);
             EXPECT_STREQ(static_cast<const char*>(PtrOf(gInstrumentVariables[4])), "hi");
             EXPECT_EQ(gInstrumentVariables[7], 500u);
             EXPECT_EQ(gInstrumentVariables[1], 0u);
             EXPECT_EQ(gInstrumentStyles[0], 0x0F000000u);
             for (int i = 1; i < 100; ++i) ASSERT_EQ(gInstrumentStyles[i], 0u) << i;
         },
         [] {
             for (auto& v : gInstrumentVariables) v = 0;
             for (auto& s : gInstrumentStyles) s = 0;
         }},
        {"instrument geometry is read-only", "insx(1) = 5;", KPLERR_READ_ONLY},
        {"updcons marks every view's instruments for a redraw", "updcons;", 0, {},
         [] {
             EXPECT_EQ(LoadU32(InstrumentRecord(1, 0), INSTR_STYLE), 0x0F000001u);
             EXPECT_EQ(LoadU32(InstrumentRecord(1, 1), INSTR_STYLE), 6u);
             EXPECT_EQ(LoadU32(InstrumentRecord(2, 0), INSTR_STYLE), 8u);
             EXPECT_EQ(gScreenCleared, 1);
         },
         [] {
             gInstrumentStyles[0] = 0x0F000000;
             gInstrumentStyles[4] = 5;
             gInstrumentStyles[7] = 7;
             gScreenCleared = 0;
         }},
        {"update marks the instruments of a variable", "update(1); update(200); update(0);", 0, {},
         [] {
             EXPECT_EQ(LoadU32(InstrumentRecord(1, 0), INSTR_STYLE), 0x0F000001u);
             EXPECT_EQ(LoadU32(InstrumentRecord(1, 1), INSTR_STYLE), 0u);
         },
         [] { gInstrumentStyles[0] = 0x0F000000; }},
        // ---- display words ----
        {"display words", "long a, b, c; disopts = 0x10; disopts |= 2; detail = 3; bufclr = 2; skycol = 300; gndcol = 7;"
                          " timewarp = 128; a = detail; b = bufclr; c = timewarp;",
         0, {{"a", 3}, {"b", 2}, {"c", 128}},
         [] {
             EXPECT_EQ(gWorldConfigFlags, 0x12u);
             EXPECT_EQ(gDetailLevel, 3);
             EXPECT_EQ(gBackgroundMode, 2);
             EXPECT_EQ(gHorizonSkyColour, 44);
             EXPECT_EQ(gHorizonGroundColour, 7);
             EXPECT_EQ(gTimeScale, 128);
         }},
        {"depth and fog modes", "long a, b, c, d; a = getzmode; setzmode(2); setzmode(4); b = getzmode; setfmode(3);"
                                " setfmode(-1); c = getfmode; d = exflags; exflags = 0x21;",
         0, {{"a", 0}, {"b", 2}, {"c", 3}, {"d", 0x32}}, [] { EXPECT_EQ(LoadU32(gEnvironment, 0), 0x21u); }},
        {"no environment record", "long a, b, c; setzmode(1); a = getzmode; b = getfmode; c = exflags; exflags = 5;", 0,
         {{"a", 3}, {"b", 0}, {"c", 0}}, nullptr, [] { gEnvironment = nullptr; }},
        {"frmrate", "float f, g; f = frmrate;", 0, {{"f", 0x41C80000}},  // 25.0
         nullptr, [] { gFrameMilliseconds = 40; }},
        {"frmrate of a frame too short to measure", "float f; f = frmrate;", 0, {{"f", 0x447A0000}},  // 1000.0
         nullptr, [] { gFrameMilliseconds = 0; }},
        {"message", "char d[16]; long a; char *p, *q; strcpy(d, message(1)); a = strlen(message(200)); p = d; q = d;"
                    " p = message(0); q = message(201);",
         0, {{"a", 8}, {"p", 0}, {"q", 0}}},
        {"view type", "long a, b; setvtype(0); a = strlen(vtype); b = vtype[1];", 0, {{"a", 6}, {"b", 'L'}},
         [] { EXPECT_EQ(gViewTypeNumber, 0); }, NameViewType},
        {"no view type", "char *p; p = \"x\"; p = vtype;", 0, {{"p", 0}}, nullptr, [] { gViewTypeNumber = -1; }},
        // ---- the working view and viewpoints ----
        {"view fields", "long a; xview = 100; yview = -5; zview = 7; xvoff = 1; yvoff = 2; zvoff = 3; xvroff = 90.0;"
                        " yvroff = -90.0; zvroff = 45.0; vplock = 6; xviewr = 180.0; a = xvoff + yvoff;",
         0, {{"a", 3}},
         [] {
             const int32_t words[6] = {100, -5, 7, 1, 2, 3};
             for (int i = 0; i < 6; ++i) EXPECT_EQ(LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i)), words[i]) << i;
             EXPECT_EQ(LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS), 0x4000);
             EXPECT_EQ(LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2), 0xC000);
             EXPECT_EQ(LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4), 0x2000);
             EXPECT_EQ(LoadU16(gCurrentView, VIEWREC_ROTATION), 0x8000);
             EXPECT_EQ(gCurrentView[VIEWREC_LOCKS], 6);
         }},
        {"viewpoints", "long a, b, c, d, e; setvp(1); a = getvp; b = vattach; c = vcontrol; setvp(2); d = getvp;"
                       " e = vattach;",
         0, {{"a", 1}, {"b", 1}, {"c", 0x21}, {"d", 2}, {"e", 2}},
         [] {
             EXPECT_EQ(LoadU16(gViewpointTable[0], 14), 1);  // the path stepped once
             EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_VIEWPOINT), 1);
         }},
        {"vattach is read-only", "vattach = 3;", KPLERR_READ_ONLY},
        {"vinside", "long a, b, c, d; a = vinside(#2); b = vinside(#77); xview = 151; c = vinside(#2); d = vinside(#1);",
         0, {{"a", 1}, {"b", 0}, {"c", 0}, {"d", 0}}, nullptr,
         [] {
             StoreI32(gCurrentView, VIEWREC_EYE, 150);
             StoreI32(gCurrentView, VIEWREC_EYE + 4, 50);
             StoreI32(gCurrentView, VIEWREC_EYE + 8, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled program = Start(c.source);
        if (c.setup) c.setup();
        EXPECT_EQ(RunFrames(1, 1), c.status);
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Variable(1, program.names, name), value) << name;
        if (c.check) c.check();
    }
}

// The eye taken into the frames of turned and Movable objects; a far eye is
// halved for the turn and doubled back.
TEST_F(KplDisplay, VinsideFollowsTurnsAndMovableObjects) {
    struct Eye {
        std::array<int32_t, 3> eye;
        int object;
        int inside;
    } eyes[] = {
        {{-50, 5, -5}, 3, 1},      // turned half round: (50, 5, 5) in the box
        {{50, 5, 5}, 3, 0},        // (-50, 5, -5)
        {{-50, 50, -20000}, 4, 1},  // halved once: (50, 50, 20000)
        {{-50, 50, -40000}, 4, 0},  // halved twice: (48, 48, 40000), beyond its 30000
        {{15, 5, 5}, 5, 1},        // Movable: its own position is its origin
        {{1015, 5, 5}, 5, 0},
        {{100, 0, 0}, 2, 1},       // corners belong to the box
        {{150, 50, 50}, 2, 1},
    };
    for (const Eye& e : eyes) {
        SCOPED_TRACE(e.eye[0] + 3 * e.eye[1] + 7 * e.eye[2]);
        Compiled program = Start("long a; a = vinside(#" + std::to_string(e.object) + ");");
        for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), e.eye[i]);
        ASSERT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, program.names, "a"), e.inside);
    }
}

// The scaled clock against a clock that moves 400 ms per reading: 1000 ms
// before the first reading, then the real time scaled by the time scale.
uint32_t gNow;
uint32_t SteppedClock() { return gNow += 400; }

TEST_F(KplDisplay, VrtimeAdvancesByTheScaledTime) {
    Compiled program = Start("long a, b, c, d; a = vrtime; timewarp = 128; b = vrtime; timewarp = 512; c = vrtime;"
                             " timewarp = 256; d = vrtime;");
    gNow = 10000;
    SetMonotonicMsSource(SteppedClock);
    EXPECT_EQ(RunFrames(1, 1), 0);
    SetMonotonicMsSource(nullptr);
    EXPECT_EQ(Variable(1, program.names, "a"), 1000);
    EXPECT_EQ(Variable(1, program.names, "b"), 1200);
    EXPECT_EQ(Variable(1, program.names, "c"), 2000);
    EXPECT_EQ(Variable(1, program.names, "d"), 2400);
    ASSERT_NE(gTimingDeviceStatus, nullptr);
    EXPECT_EQ(uint32_t(gTimingDeviceStatus->milliseconds), 11600u);
}

// Instruments a program set, drawn in the next frames of the Beholder: the
// text in the text instrument's place as the font draws it, the bar filled
// to 500 of 1000 over its 101 columns: (500 x 100 + 500) / 1000 = 50 columns
// after its first.
TEST_F(KplDisplay, InstrumentsShowWhatTheProgramSet) {
    Start("instr(5) = \"hi\"; ins2(5) = 0x0F000000; instr(8) = 500; ins2(8) = 0x0C030000;");
    // Both views on the screen: the bar's view shows its instrument too.
    gBackgroundMode = 2;
    gBackgroundColour = 1;
    ASSERT_EQ(EnterBeholder(1), 1);
    ASSERT_EQ(HeadlessRunFrames(2).frames, 2);
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    auto presented = [&](int x, int y) { return int(s.presented[y * s.width + x]); };
    // The bar: rows 200..203, columns 200..250 in colour 12, 251..300 in 3.
    for (int y = 200; y <= 203; ++y)
        for (int x = 200; x <= 300; ++x) ASSERT_EQ(presented(x, y), x <= 250 ? 12 : 3) << x << "," << y;
    // The text, compared with the font's own drawing of "hi" at the same place.
    std::vector<uint8_t> shown;
    for (int y = 170; y < 186; ++y)
        for (int x = 10; x < 40; ++x) shown.push_back(uint8_t(presented(x, y)));
    FillScreenRect(0, 165, 60, 190, 1);
    DrawText2D(10, 170, 15, 0, 0, -1, 0, 2, "hi");
    std::vector<uint8_t> font;
    int lit = 0;
    for (int y = 170; y < 186; ++y)
        for (int x = 10; x < 40; ++x) {
            font.push_back(s.pixels[y * s.width + x]);
            lit += font.back() == 15;
        }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(shown, font);
}

}  // namespace
