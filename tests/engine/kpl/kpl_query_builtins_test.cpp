// Version, capability, property, graphics-configuration, horizon, autosound
// and orientation built-ins in compiled programs, checked against the
// program's variables and arrays and the engine state worked out by hand:
// the fixed answers, the software display's configuration tables, property
// records, the horizon settings and the root's copy of them, and angles in
// fixed degrees (one 16-bit angle step is 360 / 65536 degree).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/kpl/kpl_values.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "tests/engine/kpl/kpl_display_world.h"

using namespace kpltest;
using worldtest::I16s;

namespace {

// One degree is 65536 units, so expected angles are exact integers, for example 45 * kDeg =
// 2949120.
constexpr int32_t kDeg = 0x10000;  // one degree in fixed
// A full turn is 360 * 65536 units over 65536 steps, which leaves exactly 360 units for a step:
// 0x1000 steps give 4096 * 360 = 1474560, or 22.5 degrees.
constexpr int32_t kStep = 360;     // one 16-bit angle step in fixed degrees

// Object 2's properties: "speed" long 42, "title" text "Hello", "ratio"
// float 1.5, "count" short 7, "odd" of kind 5; changed flag 1.
Bytes Properties() {
    const char* names[5] = {"speed", "title", "ratio", "count", "odd"};
    // Runs in parallel with names. The value offsets further down are written out by hand for this
    // order, so moving an entry means moving its store as well.
    const int16_t kinds[5] = {0, 1, 2, 3, 5};
    // Four bytes of count and changed flag, then five entries of 46 bytes: kind at 0, name at 2,
    // value at 34. Offsets here leave out the 4-byte record head, so the checks that read through
    // GetObjectAttr add 4: the flag stored at 2 is read at 6, the first value stored at 4 + 34 is
    // read at 8 + 34.
    Bytes r(4 + 5 * 46, 0);
    StoreU16(r.data(), 0, 5);
    StoreI16(r.data(), 2, 1);
    // 8 + 230 = 238 is where the text lands: the body is 234 bytes long before the text is
    // appended, and the head adds 4.
    const int32_t textAt = 8 + 5 * 46;  // from the record's start, head included
    for (int i = 0; i < 5; ++i) {
        uint8_t* e = r.data() + 4 + 46 * i;
        StoreI16(e, 0, kinds[i]);
        // The name has 32 bytes before the value at 34, and the zero fill pads the rest of it.
        std::strcpy(reinterpret_cast<char*>(e + 2), names[i]);
    }
    // Entries start 46 bytes apart, so the values of entries 0 to 3 sit at 34 past 4, 50, 96 and
    // 142. The value of "odd" stays zero, since its case expects the program to abort on the kind.
    StoreI32(r.data(), 4 + 34, 42);
    StoreI32(r.data(), 4 + 46 + 34, textAt);
    StoreU32(r.data(), 4 + 92 + 34, 0x3FC00000);  // 1.5
    StoreI16(r.data(), 4 + 138 + 34, 7);
    // Appended only after the entries are filled in, because textAt counts on the text directly
    // following the fifth entry. The terminating zero has to be pushed separately, as the loop
    // over the string does not reach it.
    for (char ch : std::string("Hello")) r.push_back(uint8_t(ch));
    r.push_back(0);
    return Attr(ATTR_PROPERTIES, r);
}

// Object 1's autosounds: a count of 4 with three entries: sound 5 on
// trigger kind 0, sound 6 on kind 2, sound 7 on kind 0 with other flags.
Bytes Autosounds() {
    // The count is one more than the number of entries: autosnd(1) to autosnd(3) reach the three
    // entries, while 0 and 4 are out of range and give -1.
    Bytes r = I16s({4});
    // Flags word, then sound number. 0x18 has its low three bits clear, so the third entry still
    // counts as kind 0 and autosnd(3) gives 7, while kind 2 makes autosnd(2) give 0.
    const int entries[3][2] = {{0, 5}, {2, 6}, {0x18, 7}};
    for (const auto& e : entries) {
        Bytes entry(16, 0);
        StoreU16(entry.data(), 0, uint16_t(e[0]));
        StoreI16(entry.data(), 2, int16_t(e[1]));
        r.insert(r.end(), entry.begin(), entry.end());
    }
    return Attr(ATTR_AUTOSOUNDS, r);
}

// The root's current colours: the world's copy of the six horizon settings
// at +4 (10, 2, -1, 20, 4, -2).
Bytes RootColours() { return Attr(ATTR_CURRENT_COLOURS, Bytes{10, 2, 255, 20, 4, 254, 0, 0}); }

// Object 2 at (100, 0, 0) with properties; object 3 without; object 7
// turned 22.5 degrees about x.
std::vector<Obj> Objects() {
    return {Obj{2, {100, 0, 0}, {50, 50, 50}, -1, {Properties()}}, Obj{3},
            Obj{7, {}, {10, 10, 10}, -1, {worldtest::Rotations(0x1000, 0, 0)}}};
}

// Puts the horizon globals back to known values before a case runs, since sethoriz changes them
// and they outlive the loaded world. The six values that the root also holds all differ from
// RootColours, so a built-in reading the wrong source shows up as a mismatch.
void SetHorizon() {
    gHorizonSkyColour = 216;
    gHorizonSkyBands = 7;
    gHorizonSkyBandStep = 1;
    gHorizonGroundColour = 200;
    gHorizonGroundBands = 3;
    gHorizonGroundBandStep = 1;
    gBackgroundColour = 33;
    gBackgroundMode = 2;
    // This flag travels as bit 8 of the horizon record's last byte: mode 2 with the flag set is
    // read by gethoriz as 2 + 8 = 10.
    gWorldConfigFlags = 0x400;
}
// Skips the 4-byte record head, so index 0 is the sky colour. The record is looked up anew on
// every call and so belongs to the world loaded at that moment.
const uint8_t* RootHorizon() { return GetObjectAttr(0, ATTR_CURRENT_COLOURS) + 4; }
// Lists the globals in the byte order of the horizon record, so a result can be compared with the
// bytes handed to sethoriz. The last byte is the bare mode; the 0x400 flag has to be checked apart
// from it.
Bytes HorizonGlobals() {
    return {gHorizonSkyColour, gHorizonSkyBands,  gHorizonSkyBandStep, gHorizonGroundColour,
            gHorizonGroundBands,  gHorizonGroundBandStep, gBackgroundColour, gBackgroundMode};
}

// One program with its expected outcome. The defaults let a row stop at the last member it needs;
// as check comes before setup, a row with only a setup passes nullptr for check.
struct Case {
    const char* name;
    const char* source;
    int16_t status;
    // Values are compared as raw 32-bit contents, so a float is given by its bits: 1.5 is
    // 0x3FC00000.
    std::vector<std::pair<const char*, int32_t>> vars = {};
    std::vector<std::pair<const char*, std::string>> arrays = {};  // whole arrays
    // Runs after the variables and arrays are compared, and also puts back state that the loop
    // does not reset, such as the screen flags.
    std::function<void()> check = nullptr;
    std::function<void()> setup = nullptr;
};

// Builds the string byte by byte, so zeros and values above 127 survive where a plain literal
// would end at the first zero. "Hello" + S({0, 0, 0}) gives the full 8 bytes of t[8].
std::string S(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(char(b));
    return s;
}

TEST(KplQueries, ProgramsAtTheEdges) {
    const Case cases[] = {
        // ---- version and capabilities ----
        {"version and platform", "long a, b, c, d, e, f, g, h, i, j, k; a = vermajor; b = verminor; c = verbuild;"
                                 " d = iskmx; e = isnet; f = isdos; g = iswin; h = isunix; i = isbigend; j = istarn;"
                                 " k = isfablew;",
         0, {{"a", 5}, {"b", 50}, {"c", 4018}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 1}, {"h", 0}, {"i", 0}, {"j", 0},
             {"k", 1}}},
        {"the software display's capabilities", "long a, b, c; a = iszbuf; b = issmooth; c = isfog;", 0,
         {{"a", 0}, {"b", 0}, {"c", 0}}},
        {"a display with depth buffer, smooth shading and fog", "long a, b, c; a = iszbuf; b = issmooth; c = isfog;", 0,
         {{"a", 1}, {"b", 1}, {"c", 1}}, {}, [] { CurrentScreen()->flags = 0; },
         [] { CurrentScreen()->flags = SCREEN_DEPTH_BUFFER | SCREEN_SMOOTH | SCREEN_FOG; }},
        // ---- properties ----
        {"properties by kind", "long a, c; float r; char t[8]; a = property(#2, \"speed\"); property(#2, \"speed\") = 43;"
                               " r = property(#2, \"ratio\"); c = property(#2, \"count\");"
                               " strcpy(t, &property(#2, \"title\"));",
         0, {{"a", 42}, {"r", 0x3FC00000}, {"c", 7}}, {{"t", "Hello" + S({0, 0, 0})}},
         [] { EXPECT_EQ(LoadI32(GetObjectAttr(2, ATTR_PROPERTIES), 8 + 34), 43); }},
        {"property names match case", "long a; a = property(#2, \"Speed\");", KPLERR_ABORTED},
        {"a property of another kind", "long a; a = property(#2, \"odd\");", KPLERR_ABORTED},
        {"an object without properties", "long a; a = property(#3, \"speed\");", KPLERR_ABORTED},
        {"prpchng? takes the flag, prpchng sets it", "long a, b; a = prpchng?(#2); b = prpchng?(#2); prpchng(#2);", 0,
         {{"a", 1}, {"b", 0}}, {}, [] { EXPECT_EQ(LoadI16(GetObjectAttr(2, ATTR_PROPERTIES), 6), 1); }},
        {"prpchng? without properties", "long a; a = prpchng?(#3);", KPLERR_ABORTED},
        // ---- graphics configurations ----
        {"configurations", "long n, c, d, f, v; char dn[20], cn[20]; n = numgrcfg; setgrcfg(5); c = getgrcfg;"
                           " setgrcfg(0); d = getgrcfg; grinfo(0, &f, &v, dn, cn);",
         0, {{"n", 1}, {"c", 0}, {"d", 0}, {"f", 0}, {"v", 0x48}},
         {{"dn", "Software display" + S({0, 0, 0, 0})}, {"cn", "8-bit palette" + S({0, 0, 0, 0, 0, 0, 0})}}},
        {"grinfo past the last configuration", "long f, v; char dn[4] = \"abc\", cn[4] = \"abc\"; f = 9; v = 9;"
                                               " grinfo(1, &f, &v, dn, cn);",
         0, {{"f", 0}, {"v", 0}}, {{"dn", S({0, 'b', 'c', 0})}, {"cn", S({0, 'b', 'c', 0})}}},
        {"grinfo into a name too short writes nothing",
         "long f, v; char dn[8], cn[20]; f = 9; grinfo(0, &f, &v, dn, cn);", KPLERR_READ_ONLY, {{"f", 9}},
         {{"dn", std::string(8, '\0')}, {"cn", std::string(20, '\0')}}},
        // ---- the horizon record ----
        {"gethoriz from the settings and from the world",
         "char h[8], w[8]; gethoriz(h, 0); gethoriz(w, 1);", 0, {},
         {{"h", S({216, 7, 1, 200, 3, 1, 33, 10})}, {"w", S({10, 2, 255, 20, 4, 254, 33, 10})}}},
        {"gethoriz into seven bytes writes nothing", "char h[7]; gethoriz(h, 0);", KPLERR_READ_ONLY, {},
         {{"h", std::string(7, '\0')}}},
        {"sethoriz takes the settings in range",
         "char h[9] = \"\\x32\\x09\\x03\\x3C\\x08\\xFE\\x4D\\x04\"; sethoriz(h, 0);", 0, {}, {},
         [] {
             // Out-of-range bytes leave the old setting: 9 sky bands and a step of 3 are refused,
             // so 7 and 1 from SetHorizon remain, while 8 ground bands and a step of -2 (254) are
             // accepted.
             EXPECT_EQ(HorizonGlobals(), (Bytes{50, 7, 1, 60, 8, 254, 77, 4}));
             // The last byte, 4, lacks bit 8, so the flag that SetHorizon had set is cleared.
             EXPECT_EQ(gWorldConfigFlags & 0x400, 0u);
             // With a second argument of 0 the root's copy keeps the bytes from RootColours.
             EXPECT_EQ(Bytes(RootHorizon(), RootHorizon() + 6), (Bytes{10, 2, 255, 20, 4, 254}));
         }},
        {"sethoriz into the world", "sethoriz(\"\\x32\\x01\\xFE\\x3C\\x09\\x02\\x4D\\x0D\", 1);", 0, {}, {},
         [] {
             // The last byte 0x0D is 13 = 8 + 5: mode 5, with bit 8 setting the flag that this
             // row's setup had cleared. The 9 ground bands are refused, leaving 3.
             EXPECT_EQ(HorizonGlobals(), (Bytes{50, 1, 254, 60, 3, 2, 77, 5}));
             EXPECT_EQ(gWorldConfigFlags & 0x400, 0x400u);
             // The root receives the settings as they stand after the range checks: its ground
             // bands become 3, neither the 9 passed in nor the 4 it held before.
             EXPECT_EQ(Bytes(RootHorizon(), RootHorizon() + 6), (Bytes{50, 1, 254, 60, 3, 2}));
         },
         [] { gWorldConfigFlags = 0; }},
        {"sethoriz from seven bytes", "char h[7] = \"\\x32\\x01\\x01\\x3C\\x01\\x01\"; sethoriz(h, 0);",
         KPLERR_NOT_REFERENCE, {}, {}, [] { EXPECT_EQ(gHorizonSkyColour, 216); }},
        // ---- autosounds ----
        {"autosnd", "long a, b, c, d, e; a = autosnd(1); b = autosnd(2); c = autosnd(3); d = autosnd(0);"
                    " e = autosnd(4);",
         0, {{"a", 5}, {"b", 0}, {"c", 7}, {"d", -1}, {"e", -1}}},
        // ---- orientation ----
        {"orient", "fixed a, b, c; orient(#7, &a, &b, &c);", 0,
         {{"a", 0x1000 * kStep}, {"b", 0}, {"c", 0}}},
        {"bearing", "fixed p, h, q, k, r, m; bearing(0, 0, 0, 0, 0, 100, &p, &h); bearing(0, 0, 0, 100, 0, 0, &q, &k);"
                    " bearing(0, 0, 0, 0, 100, 100, &r, &m);",
         0, {{"p", 0}, {"h", 0}, {"q", 0}, {"k", 90 * kDeg}, {"r", 45 * kDeg}, {"m", 0}}},
        // 32-bit differences and products would wrap: 4e9 to the right is
        // still to the right, and a rise of 1e6 over 1e6 is still 45 degrees.
        {"bearing of far points", "fixed p, h, q, k; bearing(-2000000000, 0, 0, 2000000000, 0, 0, &p, &h);"
                                  " bearing(0, 0, 0, 0, 1000000, 1000000, &q, &k);",
         0, {{"p", 0}, {"h", 90 * kDeg}, {"q", 45 * kDeg}, {"k", 0}}},
        {"rpos", "long x, y, z, u, v, w; rpos(#2, 110, 5, 5, &x, &y, &z); u = 1; v = 2; w = 3;"
                 " rpos(#77, 1, 2, 3, &u, &v, &w);",
         0, {{"x", 10}, {"y", 5}, {"z", 5}, {"u", 1}, {"v", 2}, {"w", 3}}},
        {"orientation wants variables", "long a, b; a = 5; invrot(1.0, 2.0, 3.0, &a, &b, settype(5, 0));", KPLERR_TYPE,
         {{"a", 5}}},
        {"actfac takes the facet once", "long a, b; a = actfac; b = actfac;", 0, {{"a", 12}, {"b", 0}}, {}, nullptr,
         [] { gActivatedFacet[gLocalUser] = 12; }},
    };
    // Declared ahead of the ASSERT, which returns from the test on failure, so the guard is
    // destroyed on that path too.
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is built afresh for each row, so an assignment such as speed = 43 cannot reach
        // a later one.
        Compiled program = LoadProgramWorld(c.source, {RootColours()}, {Autosounds()}, Objects());
        SetHorizon();
        // Must follow SetHorizon, or the flag cleared for the "sethoriz into the world" row would
        // be set again before the program runs.
        if (c.setup) c.setup();
        // An EXPECT, so the comparisons below still run after a wrong status. Rows that expect an
        // error rely on them too: they show that f is still 9 and the names are still zero after
        // the refused grinfo.
        EXPECT_EQ(RunFrames(1, 1), c.status);
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Variable(1, program.names, name), value) << name;
        for (const auto& [name, bytes] : c.arrays) {
            // Compares the whole array, including bytes behind a terminator: grinfo past the end
            // writes one zero into "abc" and must leave 'b' and 'c' in place.
            Bytes b = ArrayBytes(1, program.names, name);
            EXPECT_EQ(std::string(b.begin(), b.end()), bytes) << name;
        }
        if (c.check) c.check();
    }
}

// Rotations combined, inverted and taken into an object's frame, within the
// precision of the 2.14 matrices and their angle tables (ten 16-bit steps,
// about 0.05 degree).
TEST(KplQueries, RotationArithmetic) {
    // Hides the outer Case within this test. The expected angles are in whole degrees and are
    // scaled by kDeg when compared, so -30 becomes -1966080.
    struct Case {
        const char* source;
        std::array<double, 3> degrees;
    } cases[] = {
        {"invrot(30.0, 0, 0, &a, &b, &c);", {-30, 0, 0}},
        {"invrot(0, 40.0, 0, &a, &b, &c);", {0, -40, 0}},
        {"cmbnrot(10.0, 0, 0, 20.0, 0, 0, &a, &b, &c);", {30, 0, 0}},
        {"cmbnrot(0, 10.0, 0, 0, 20.0, 0, &a, &b, &c);", {0, 30, 0}},
        {"rrot(#7, 22.5, 0, 0, &a, &b, &c);", {0, 0, 0}},
        {"rrot(#3, 12.0, 0, 0, &a, &b, &c);", {12, 0, 0}},
    };
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The shared declaration gives the programs their three result variables. Objects()
        // supplies the frames for rrot: object 7's own 22.5 degrees cancel the angle passed in,
        // and object 3, with no rotation record, returns its 12 degrees unchanged.
        Compiled program = LoadProgramWorld(std::string("fixed a, b, c; ") + c.source, {}, {}, Objects());
        // An ASSERT, unlike in the test above: a failed run ends the whole test here, as its
        // angles would mean nothing.
        ASSERT_EQ(RunFrames(1, 1), 0);
        const char* names[3] = {"a", "b", "c"};
        // The tolerance is 10 * 360 = 3600 units, about 0.055 degree, so 30 degrees may come back
        // as 1966080 give or take 3600.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Variable(1, program.names, names[i]), c.degrees[i] * kDeg, 10 * kStep) << names[i];
    }
}

}  // namespace
