// The object built-ins end to end: program text compiled, run by the scheduler
// as the program of object 1 in a small hand-built world, and the object
// headers, attribute records, colours, light records and the environment
// record checked afterwards against values worked out by hand from the world
// below. Procedures of the world's library take parameters and give results
// to the object program; fields are assigned through their keywords.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/core/views.h"
#include "engine/kpl/kpl_interpreter.h"
#include "tests/engine/kpl/kpl_world_programs.h"

using namespace worldtest;
using kpltest::Compile;
using kpltest::Compiled;

namespace {

// The world's procedure library (the root's program).
const char* const kLibrary =
    "proc(addp, 1, 2); return(p1 + p2);\n"
    "proc(setp2, 1, 2); p2 = 5; return(p1 * 10 + p2);\n"
    "proc(lift, 0, 2); ypos(object(p1)) += p2;\n"
    "proc(readp7, 1, 0); return(p7);\n"
    "proc(deref, 1, 1); return(*p1);\n"
    "proc(poke, 0, 1); *p1 = 9;\n";

// Attr under the name the tables below use: the payload starts at byte 4 of the finished record,
// after the header, so an offset in the payload plus 4 is the offset in the record.
Bytes Record(int type, const Bytes& payload) { return Attr(type, payload); }

// Object 4 carries one record of each kind these built-ins reach.
std::vector<Bytes> RecordsOfFour() {
    // Bytes 4 and 5 are 0x1234 in little-endian order, which ccel and phasef read as its high byte
    // 0x12. Bytes 8 and 9 are 512, which ivframe gives as 512 / 256 = 2 frames. The current
    // velocity is at byte 6, so the table finds it at 4 + 2 + 6 = 12 in the record, after the
    // header and the count.
    Bytes animation1 = {1, 4, 0, 0, 0x34, 0x12, 0, 0, 0x00, 0x02, 0, 3, 0, 9};
    Bytes animation2 = {2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes texture = I16s({3});
    // Each entry spells its own number in its values, so a read from the wrong entry shows at
    // once: entry 3 holds 31, 603, 703, 803, 903 and 503. The mapping record below has two
    // placements, and number 3 therefore falls through to this record: timgref(#4, 3) is 31 and
    // txscale(#4, 3) is 603. Number 4 is past both records and reads 0.
    for (int n = 1; n <= 3; ++n)
        texture = Cat({texture, I16s({0, 0, 0, 0, 0, 0, 0, n * 10 + 1, 600 + n, 700 + n, 800 + n, 900 + n, 500 + n})});
    // The two leading words put placement 1 at byte 8 of the record, and its 20 bytes of words
    // with the 8 zero bytes put placement 2 at 8 + 28 = 36. The image number 72 and the size 74
    // stand in the initial words, each one word after its current one, which is left 0 here.
    Bytes mapping = Cat({I16s({2, 0}), I16s({0, 1, 0, 72, 0, 74, 0, 0, 0, 0}), Bytes(8, 0),
                         I16s({0, 0, 0, 82, 0, 84, 0, 0, 0, 0})});
    // The comments below give offsets in the finished record, 4 more than the offsets in this
    // payload. Current values stay zero here: the current brightness is at +4 and the current
    // colour at +58 to +60, and programs see them filled from the initial ones.
    Bytes light(64, 0);
    StoreI32(light.data(), 4, 1500);            // +8 initial brightness
    // The initial switch has its own bit beside the current one: lsflags reads 0xC000 at the start
    // of the run, this 0x4000 together with 0x8000 for the light being on now.
    StoreU16(light.data(), 8, 0x4000);          // +12 initially on
    for (int i = 0; i < 3; ++i) StoreI32(light.data(), 22 + 4 * i, i + 1);  // +26 initial offsets 1, 2, 3
    // Angles are 16-bit with 65536 to the full turn, so 0x4000 is 90 degrees and 0x2000 is 45. The
    // word at 42 between them stays 0 for the second angle.
    StoreU16(light.data(), 40, 0x4000);         // +44 initial directions 90, 0, 45 degrees
    StoreU16(light.data(), 44, 0x2000);
    StoreU16(light.data(), 48, 40);             // +52 initial beam
    StoreU16(light.data(), 52, 100);            // +56 initial dispersion
    // The colour is picked to differ in all three models: 255 128 0 reads as 0 127 255 when each
    // part is taken from 255, and as hue 21, about half of the 43 that stands for yellow.
    light[57] = 255, light[58] = 128, light[59] = 0;  // +61 initial colour
    StoreU16(light.data(), 62, 30);             // +66 initial beam edge
    // Where a record keeps a current and an initial set, the two differ or the current one is
    // zero, so a test can tell which was read. In the bending record the initial words 0x2000, 0,
    // 0x1000 give xbend 45 and zbend 22.5 degrees. A collision cuboid lists sizes before offsets
    // (cxsize of cuboid 1 is 1, czoff of cuboid 2 is 12), while the sorting cuboid lists offsets
    // first (szoff is 3, sxsize is 4).
    return {
        Record(ATTR_INITIAL_POSITION, I32s({50, 0, 0})),
        Record(ATTR_INITIAL_SIZE, I32s({10, 10, 10})),
        Record(ATTR_ANIMATIONS, Cat({I16s({2}), animation1, animation2})),
        Record(ATTR_BENDING, Cat({I16s({1}), I16s({0, 0, 0, 0x2000, 0, 0x1000, 8, 9, 10})})),
        Record(ATTR_COLLISION_CUBOIDS,
               Cat({I16s({2}), I32s({0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}), I32s({0, 0, 0, 0, 0, 0, 7, 8, 9, 10, 11, 12})})),
        Record(ATTR_SORTING_CUBOID, I32s({1, 2, 3, 4, 5, 6})),
        Record(ATTR_SPEECH_BUBBLE, I16s({0, 0, 7, 0, 0, 0, 0, 3, 0})),
        Record(ATTR_TEXTURES_USED, I16s({3, 5, -1, 9})),
        Record(ATTR_TEXTURE, texture),
        Record(ATTR_TEXTURE_MAPPING, mapping),
        Record(ATTR_ANGULAR_VELOCITY, I16s({0, 0, 0, 0x100, 0x200, 0x300})),
        Record(ATTR_DISTANCE_INSTANCE, Cat({I32s({1000, 2000}), I16s({7})})),
        Record(ATTR_ANIMATED_COLOURS, Cat({I16s({3, 2}), Bytes{1, 2, 3, 4, 5, 6}})),
        Record(ATTR_LIGHT_SOURCE, light),
    };
}

// A DYNAMICS record: coupled object (+26), +246, the object stood on (+248)
// and gvel (+250).
Bytes Dynamics(int coupled, int standsOn, int gvel) {
    // As with the light record, payload offsets are 4 below the record offsets named above: 22
    // becomes +26 and 246 becomes +250, where the gvel test looks for its assigned 3. Bytes not
    // stored here stay zero.
    Bytes d(254, 0);
    StoreI16(d.data(), 22, int16_t(coupled));
    StoreU16(d.data(), 242, 0x1234);
    StoreI16(d.data(), 244, int16_t(standsOn));
    StoreI16(d.data(), 246, int16_t(gvel));
    return Attr(ATTR_DYNAMICS, d);
}

// 1.0 in the 16.16 fixed-point form of the script's fixed variables, so 7.0 is compared as 7 *
// 65536.
constexpr int32_t kFix1 = 0x10000;
// The bit of OBJ_FLAGS_A that dflags reads and movable(…, 1) sets. An object with it may have its
// position assigned, as 6 may and 3 may not.
constexpr uint32_t kMovable = 0x20000000;

// Holds a started engine and the world of one program. SetUp stores a world with just the library;
// a test then calls Build with its source, runs a frame through kpltest::RunFrames and reads the
// variables with Var and the records with the free functions below. Build may be called again
// within a test and replaces the world and the program.
class KplObjectBuiltins : public testing::Test {
protected:
    kpltest::EngineStop engineStop_;  // the engine SetUp starts stops after each test
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no case runs on an
        // engine that did not start.
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        // The compiled code is kept because Build gives it to its own root as well; without it
        // there the calls to addp, lift and the others would have no library to run from.
        library_ = Compile(kLibrary).code;
        // Programs find the library's procedures by name in the stored world.
        LoadWorld(Obj{0, {}, {}, -1, {Record(ATTR_PROGRAM, library_)}});
    }

    // The world, object 1 running `source`:
    //   0 root, size 4000 x 4000 x 4000
    //   +- 1 the program, at 0, size 0
    //   +- 2 at (100, 0, 0), size (200, 100, 50), colours 10 20 30 40, a
    //   |    rotation record with angles 0 and pivot (100, 50, 25)
    //   |    +- 3 at (10, 20, 30), size (20, 20, 20)
    //   |    +- 4 at (50, 0, 0), size (10, 10, 10), RecordsOfFour
    //   +- 5 at (500, 0, 500), size (100, 100, 100), dynamics (coupled to 3)
    //   +- 8 at (1000, 0, 0), turned 90 degrees about y
    //   |    +- 9 at (0, 0, 100): in the world at (1100, 0, 0)
    //   +- 10 at (1100, 0, 1100)
    //   +- 11 at (0, 500, 500)
    //   top level, movable: 6 at (2000, 0, 0), size (100, 100, 100), with
    //   dynamics, standing on 2; 7 at (2500, 0, 0), size (100, 100, 100).
    void Build(const std::string& source) {
        // Has to come before LoadWorld below: the compiler looks up the library's procedures in
        // the world that is loaded now, which is the one from SetUp or from the Build before.
        program_ = Compile(source);
        Obj three{3, {10, 20, 30}, {20, 20, 20}};
        Obj four{4, {50, 0, 0}, {10, 10, 10}, -1, RecordsOfFour()};
        // The current colours start as zeros and take 10 20 30 40 from the initial record when the
        // run starts. The pivot (100, 50, 25) puts the object's centre at (200, 50, 25) in the
        // world, which the distance cases count from.
        Obj two{2,
                {100, 0, 0},
                {200, 100, 50},
                -1,
                {Record(ATTR_CURRENT_COLOURS, Bytes(4, 0)), Record(ATTR_INITIAL_COLOURS, Bytes{10, 20, 30, 40}),
                 Rotations(0, 0, 0, {100, 50, 25})},
                {three, four}};
        // Coupled to 3 and standing on nothing. The gvel of -7 is negative so that a read without
        // the sign would show as 65529.
        Obj five{5, {500, 0, 500}, {100, 100, 100}, -1, {Dynamics(3, 0, -7)}};
        Obj nine{9, {0, 0, 100}};
        // The quarter turn about y carries the child's +z onto the world's +x, so 9 at (0, 0, 100)
        // ends at (1000 + 100, 0, 0).
        Obj eight{8, {1000, 0, 0}, {}, -1, {Rotations(0, 0x4000, 0)}, {nine}};
        Obj one{1, {}, {}, -1, {Record(ATTR_PROGRAM, program_.code)}};
        // The order of the children is part of the test data: prevsib(#2) is 1, gsibling(#1, 2)
        // steps over 2 to 5, and 11 is the last child, behind which movable(#6, 0) puts object 6.
        Obj root{0, {}, {4000, 4000, 4000}, -1, {Record(ATTR_PROGRAM, library_)},
                 {one, two, five, eight, Obj{10, {1100, 0, 1100}}, Obj{11, {0, 500, 500}}}};
        Obj six{6, {2000, 0, 0}, {100, 100, 100}, -1, {Dynamics(0, 2, 0)}, {}, kMovable};
        Obj seven{7, {2500, 0, 0}, {100, 100, 100}, -1, {}, {}, kMovable};
        // The root and the movable objects form one sibling list, 0, 6, 7. That is why sibling(#0)
        // is 6 and numsibs(#6) is 3, although parent(#6) reads 0.
        LoadWorld(root, {six, seven});
        // The environment: fog start, end and density 100/110, 200/210,
        // 300/310; fog colour 1 2 3 4 / 5 6 7 8; ambient colour 255 0 0 9 /
        // 0 0 255 10.
        gEnvironment = gEnvironmentCopy;
        // Pairs of a current and an initial value: the fog start is 100 at byte 36 and its initial
        // value 110 at byte 40. They are stored after LoadWorld and left different, so resfog can
        // be seen to turn 100 into 110.
        const int32_t longs[] = {100, 110, 200, 210, 300, 310};
        for (int i = 0; i < 6; ++i) StoreI32(gEnvironment, size_t(36 + 4 * i), longs[i]);
        // The same pairing in groups of four bytes: fog colour at 60 and its initial one at 64,
        // ambient colour at 68 and its initial one at 72. The fourth byte of a group is no part of
        // the colour: setamb leaves the 9 at 71, while resamb copies the whole group and brings
        // the 10.
        const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 255, 0, 0, 9, 0, 0, 255, 10};
        std::memcpy(gEnvironment + 60, bytes, sizeof bytes);
        gAmbientLight = 64;
        gInitialAmbientLight = 32;
        // The eye vdist measures from. To the centre of 3 at (120, 30, 40) it is 20 + 30 + 1040 =
        // 1090.
        const int32_t eye[] = {100, 0, -1000};
        for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), eye[i]);
        // Just this one bit is set, so timerb reads -1, the script's true, and first and timera
        // read 0.
        gFrameEvents = 0x04;  // timer B
    }

    // Gives the raw 32 bits of a variable of object 1, looked up in the names of the program built
    // last. Fixed and float variables come back as their bit patterns, hence Degrees and FloatBits
    // for the expected values.
    int32_t Var(const std::string& name) { return kpltest::Variable(1, program_.names, name); }

    Bytes library_;
    Compiled program_;
};

// The header is looked up anew on each call, since adopt, relink and a reset of the world change
// links and index. The result is null when the index has no such object, which Number accepts but
// Pos does not.
uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int32_t Pos(int n, int axis) { return LoadI32(H(n), size_t(OBJ_POSITION + 4 * axis)); }
int Number(const uint8_t* h) { return h ? LoadI16(h, OBJ_NUMBER) : -1; }
// -1 stands for no parent, that is the top level, and keeps it apart from a child of the root,
// whose answer is 0. The script's parent() gives 0 for both.
int ParentOf(int n) {
    Ref32 r = LoadU32(H(n), OBJ_PARENT);
    return r ? Number(static_cast<uint8_t*>(PtrOf(r))) : -1;
}
// A child or sibling link is a signed distance in bytes from the header that holds it, and 0 ends
// the list. The distance may be negative: once 5 has adopted 3, its child link leads back to an
// earlier place in the block.
int Linked(int n, int32_t field) {
    int32_t off = LoadI32(H(n), field);
    return off ? Number(H(n) + off) : -1;
}
// Points at the record's header, not at its payload, so the offsets used on it include the 4
// header bytes. Row 1, column 2 of the animated colours is thus at 4 + 4 + 1 = 9, after the header
// and the two count words.
const uint8_t* Rec(int n, int type) { return GetObjectAttr(uint32_t(n), type); }
// The length word at byte 2 counts the header too: four facets make a length of 8 and the colours
// are bytes 4 to 7. The object must have the record, as null is not checked; the table uses it on
// object 2. Comparing the whole list also shows that the facets beside the changed ones kept their
// colours.
std::vector<int> Colours(int n) {
    const uint8_t* c = Rec(n, ATTR_CURRENT_COLOURS);
    return std::vector<int>(c + 4, c + LoadU16(c, 2));
}
// Makes a float comparable with the raw bits Var returns. The match is exact, which suits a whole
// number such as 445400 that a float holds without rounding.
int32_t FloatBits(float f) {
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// Degrees as 16.16 fixed point: 22.5 becomes 1474560. A stored 16-bit angle u reads as u * 360 in
// this form, because the 65536 units of a turn cancel the 65536 of the fraction; so the angular
// velocity 0x100 is expected as 0x100 * 360 = 92160.
int32_t Degrees(double d) { return int32_t(d * kFix1); }

// One program with what it must leave behind. The variables are also compared when a failure is
// expected, which shows how far the program came before it stopped.
struct Case {
    const char* name;
    const char* source;
    int16_t status;  // object 1's reported failure, 0 none
    std::vector<std::pair<const char*, int32_t>> vars = {};
    // Looks at the engine's own state after the run, where script variables cannot show the
    // effect.
    std::function<void()> check = nullptr;
    // Changes the world between Build and the run; done earlier, Build would overwrite it.
    std::function<void()> setup = nullptr;
};

// Each case runs in a world built afresh, so moved objects and changed colours do not reach the
// next one. The distance figures follow from the centres: 3 to 5 differs by 430, 20 and 510, so
// mdist is their sum 960 and dist2 the sum of squares 184900 + 400 + 260100 = 445400. A missing
// object counts as the origin: mdist(#3, #77) is 120 + 30 + 40 = 190.
TEST_F(KplObjectBuiltins, Table) {
    const Case cases[] = {
        // ---- directions and distances (centres: 1 at 0; 2 at its pivot (200, 50, 25); 3 at
        // (120, 30, 40); 5 at (550, 50, 550); 9 at (1100, 0, 0); 10 at (1100, 0, 1100)) ----
        {"angle: heading of (1100, 0, 1100) is 45 degrees", "fixed a; a = angle(#10, #1);", 0, {{"a", Degrees(45)}}},
        {"angle: turned by the rotation of b's chain", "fixed a; a = angle(#10, #9);", 0, {{"a", Degrees(-90)}}},
        {"angle3d: the pitch into the variable",
         "fixed a, p; a = angle3d(#11, #1, &p);", 0, {{"a", 0}, {"p", Degrees(45)}}},
        {"angle3d needs a variable", "fixed a, p; p = 1.0; a = 7.0; a = angle3d(#11, #1, settype(0, 0));",
         KPLERR_TYPE, {{"a", 7 * kFix1}, {"p", kFix1}}},
        {"distances", "float f; long m, n, v, w, z; f = dist2(#3, #5); m = mdist(#3, #5); n = mdist(#2, #1);"
                      " v = vdist(#3); w = mdist(#3, #77); z = mdist(#9, #10);",
         0,
         {{"f", FloatBits(445400.0f)}, {"m", 960}, {"n", 275}, {"v", 1090}, {"w", 190}, {"z", 1100}}},
        // ---- conversions to world coordinates ----
        {"apos, arot, aposrot",
         "long x, y, z, u, v, w; fixed a, b, c, d, e, f; apos(10, 0, 0, #3, &x, &y, &z); arot(#9, &a, &b, &c);"
         " aposrot(0, 0, 100, #8, &u, &v, &w, &d, &e, &f);",
         0,
         {{"x", 120}, {"y", 20}, {"z", 30}, {"a", 0}, {"b", Degrees(-90)}, {"c", 0}, {"u", 1100}, {"v", 0}, {"w", 0},
          {"e", Degrees(-90)}}},
        {"apos assigns nothing through a non-variable", "long x, y; x = 5; apos(1, 2, 3, #3, &x, &y, settype(4, 0));",
         KPLERR_TYPE, {{"x", 5}, {"y", 0}}},
        {"offset: box corners and a missing shape point",
         "long x, y, z, p, q, r, s, t, u; offset(#3, 7, &x, &y, &z); offset(#3, 4, &p, &q, &r); s = 1;"
         " offset(#3, 8, &s, &t, &u);",
         0, {{"x", 20}, {"y", 20}, {"z", 20}, {"p", 20}, {"q", 0}, {"r", 0}, {"s", 0}}},
        // Object 3 given a shape whose one point is (10, -20, 30): selectors near
        // 2^31 (negative as script numbers) find no point.
        {"offset: a shape point, and none for selectors near 2^31",
         "long x, y, z, p, q, r, s, t, u; offset(#3, 8, &x, &y, &z); p = 1; offset(#3, 0x80000000, &p, &q, &r);"
         " s = 1; offset(#3, 0x80000007, &s, &t, &u);",
         0, {{"x", 10}, {"y", -20}, {"z", 30}, {"p", 0}, {"s", 0}},
         nullptr,
         [] {
             // The eight box corners take the selectors 0 to 7, so this single point answers to
             // selector 8.
             LoadShapes({Section(SHAPE_SECTION_POINTS, I16s({1, 0, 0, 10, -20, 30}))});
             // Build makes object 3 without a shape, so it is given number 0, the shape just
             // loaded, before the program runs.
             StoreI16(H(3), OBJ_SHAPE, 0);
         }},
        // Candidates: 6 at (2050, 50, 50), 2150 away; 7 at (2550, 50, 50).
        {"closest top-level object", "long a, b, c, d, e; a = int(closest(#1, -1)); b = int(closest(#1, 2150));"
                                     " c = int(closest(#1, 2151)); d = int(closest(#1, 0)); kill(#6); e = int(closest(#1, -1));",
         0, {{"a", 6}, {"b", 0}, {"c", 6}, {"d", 0}, {"e", 7}}},
        // ---- header fields ----
        {"header fields read", "long a, b, c, d, e, f; a = xpos(#4); b = zsize(#2); c = dflags(#6); d = type(#3);"
                               " e = ypos(#77); f = oflags(#3);",
         0, {{"a", 50}, {"b", 50}, {"c", int32_t(kMovable)}, {"d", 65535}, {"e", 0}, {"f", 0}}},
        {"header fields assigned", "xpos(#4) = 77; ypos(#6) += 5; xsize(#4) = 12; oflags(#3) |= 0x100; xpos(#77) = 5;", 0,
         {},
         [] {
             // Object 4 is not movable but has an initial-position record, and 6 is movable;
             // object 3 has neither, and the next case sees its xpos refused. The assignment to
             // the missing object 77 is dropped without stopping the program.
             EXPECT_EQ(Pos(4, 0), 77);
             EXPECT_EQ(Pos(6, 1), 5);
             // Allowed because 4 has an initial-size record; the same assignment to 3, which has
             // none, ends the run as read-only.
             EXPECT_EQ(LoadI32(H(4), OBJ_SIZE), 12);
             EXPECT_EQ(LoadU32(H(3), OBJ_FLAGS_B), 0x100u);
         }},
        {"xpos of an object that may not move", "long a; a = 1; xpos(#3) = 5; a = 2;", KPLERR_READ_ONLY, {{"a", 1}},
         [] { EXPECT_EQ(Pos(3, 0), 10); }},
        {"xsize without an initial size", "xsize(#3) = 5;", KPLERR_READ_ONLY},
        {"dflags is read-only", "dflags(#3) = 5;", KPLERR_READ_ONLY},
        // ---- the object tree ----
        {"links", "long a, b, c, d, e, f, g, h; a = int(child(#2)); b = int(sibling(#3)); c = int(sibling(#4));"
                  " d = int(parent(#3)); e = int(parent(#6)); f = int(child(#3)); g = int(child(#77)); h = int(sibling(#0));",
         0, {{"a", 3}, {"b", 4}, {"c", 0}, {"d", 2}, {"e", 0}, {"f", 0}, {"g", 0}, {"h", 6}}},
        {"gparent, gchild, gsibling",
         "long a, b, c, d, e, f, g, h, i, j; a = int(gparent(#9, 1)); b = int(gparent(#9, 0)); c = int(gparent(#9, 3));"
         " d = int(gchild(#8, 1)); e = int(gchild(#8, 2)); f = int(gchild(#8, 3)); g = int(gchild(#3, 1));"
         " h = int(gsibling(#1, 2)); i = int(gsibling(#11, 1)); j = int(gsibling(#10, 3));",
         0, {{"a", 8}, {"b", 9}, {"c", 0}, {"d", 9}, {"e", 9}, {"f", 0}, {"g", 3}, {"h", 5}, {"i", 11}, {"j", 0}}},
        {"prevsib, numchild, numsibs, numobjs, firstsib",
         "long a, b, c, d, e, f, g, h, i, j; a = int(prevsib(#2)); b = int(prevsib(#1)); c = int(prevsib(#7));"
         " d = numchild(#0); e = numchild(#2); f = numsibs(#3); g = numsibs(#6); h = numobjs; i = int(firstsib(#4));"
         " j = int(firstsib(#7));",
         0, {{"a", 1}, {"b", 0}, {"c", 6}, {"d", 6}, {"e", 2}, {"f", 2}, {"g", 3}, {"h", 12}, {"i", 3}, {"j", 1}}},
        // relink(#3): no movable object holds it; 2 does, and 4 does not: it
        // becomes 2's last child, at (10, 20, 30) again.
        {"relink by containment", "relink(#3); relink(#0);", 0, {},
         [] {
             // Object 3 was the first child. Taken out and put back at the end, it leaves 4 first
             // and has no sibling after it. The relink of the root that follows changes nothing
             // and reports no failure.
             EXPECT_EQ(Linked(2, OBJ_CHILD), 4);
             EXPECT_EQ(Linked(4, OBJ_SIBLING), 3);
             EXPECT_EQ(Linked(3, OBJ_SIBLING), -1);
             EXPECT_EQ(ParentOf(3), 2);
             EXPECT_EQ(Pos(3, 0), 10);
             EXPECT_EQ(Pos(3, 2), 30);
         }},
        {"movable: to the top level at its world position", "long n; movable(#3, 1); n = numsibs(#3);", 0, {{"n", 4}},
         [] {
             // The new top-level object goes behind 7, the last one there, which makes the list 0,
             // 6, 7, 3 and numsibs 4.
             EXPECT_EQ(Linked(7, OBJ_SIBLING), 3);
             EXPECT_EQ(ParentOf(3), -1);
             // The position is now in world terms: 100 of the old parent plus its own 10.
             EXPECT_EQ(Pos(3, 0), 110);
             EXPECT_EQ(LoadU32(H(3), OBJ_FLAGS_A), kMovable);
             EXPECT_EQ(Linked(2, OBJ_CHILD), 4);
         }},
        // movable(#6, 0): nothing holds (2000, 0, 0) but the root: its last child.
        {"not movable: under the root", "movable(#6, 0);", 0, {},
         [] {
             // The top-level list closes over the gap, from the root straight to 7.
             EXPECT_EQ(Linked(0, OBJ_SIBLING), 7);
             EXPECT_EQ(Linked(11, OBJ_SIBLING), 6);
             EXPECT_EQ(ParentOf(6), 0);
             // The root lies at the origin and is not turned, so the position relative to it
             // equals the world position.
             EXPECT_EQ(Pos(6, 0), 2000);
         }},
        // adopt(#5, #3): 3's origin (110, 20, 30) relative to 5 is (-390, 20, -470).
        // Object 3 lies before 5 in the block, so 5's child link leads back;
        // the index built again by a world reset still holds it.
        {"adopt", "long r; r = adopt(#5, #3);", 0, {{"r", 0}},
         [] {
             EXPECT_EQ(Linked(5, OBJ_CHILD), 3);
             EXPECT_EQ(Linked(2, OBJ_CHILD), 4);
             EXPECT_EQ(ParentOf(3), 5);
             EXPECT_EQ(Pos(3, 0), -390);
             EXPECT_EQ(Pos(3, 1), 20);
             EXPECT_EQ(Pos(3, 2), -470);
             // The world's objects start 256 bytes into the block. The reset walks the tree by its
             // links to index the objects, so it has to follow a child link that leads backwards.
             ResetWorldForRun(gWorldBlock + 256, nullptr);
             // A fatal check, so that ParentOf below does not read through a null header.
             ASSERT_NE(H(3), nullptr);
             EXPECT_EQ(ParentOf(3), 5);
         }},
        // 8 turned 90 degrees about y about a pivot (100, 0, 0) of its own:
        // its pivot stands at (1100, 0, 0) in the world, which a move to
        // another parent keeps. Made movable (twice, as a held key does) and
        // relinked it stays at (1000, 0, 0); adopted by 10 at (1100, 0, 1100)
        // its pivot is at (0, 0, -1100) there, so its position is (-100, 0, -1100).
        {"movable and relink keep a turned object's pivot in place", "movable(#8, 1); movable(#8, 1); relink(#8);", 0,
         {},
         [] {
             // The second movable call finds the object at the top level already and must not
             // shift it by the pivot again; the relink afterwards finds no holder that would take
             // it away from there.
             EXPECT_EQ(ParentOf(8), -1);
             EXPECT_EQ(Pos(8, 0), 1000);
             EXPECT_EQ(Pos(8, 1), 0);
             EXPECT_EQ(Pos(8, 2), 0);
         },
         [] { StoreI32(GetObjectAttr(8, ATTR_ROTATIONS), ROT_PIVOT, 100); }},
        {"adopt keeps a turned object's pivot in place", "long r; r = adopt(#10, #8);", 0, {{"r", 0}},
         [] {
             EXPECT_EQ(ParentOf(8), 10);
             EXPECT_EQ(Pos(8, 0), -100);
             EXPECT_EQ(Pos(8, 1), 0);
             EXPECT_EQ(Pos(8, 2), -1100);
         },
         [] { StoreI32(GetObjectAttr(8, ATTR_ROTATIONS), ROT_PIVOT, 100); }},
        {"adopt refused", "long a, b, c, d; a = adopt(#3, #2); b = adopt(#2, #0); c = adopt(#2, #2); d = adopt(#77, #3);",
         0, {{"a", -1}, {"b", -1}, {"c", -1}, {"d", -1}},
         [] {
             // The four refusals are a parent given to its own child, the root, an object given to
             // itself and a missing new parent. The first three would close a loop in the tree, so
             // the links must be as Build made them.
             EXPECT_EQ(Linked(2, OBJ_CHILD), 3);
             EXPECT_EQ(Linked(0, OBJ_CHILD), 1);
         }},
        // ---- facet colours (object 2: 10 20 30 40) ----
        {"colour counts and reads", "long a, b, c, d, e, f; a = ncols(#2); b = nicols(#2); c = ncols(#3); d = color(2, #2);"
                                    " e = colour(5, #2); f = icolour(1, #2);",
         0, {{"a", 4}, {"b", 4}, {"c", 0}, {"d", 20}, {"e", 0}, {"f", 10}}},
        {"colour assigned", "color(2, #2) = 99; colour(5, #2) = 1; setcol(7, 4, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{10, 99, 30, 7})); }},
        {"icolour is read-only", "icolour(1, #2) = 5;", KPLERR_READ_ONLY},
        {"setcol outside the facets", "setcol(7, 5, #2);", KPLERR_NOT_REFERENCE},
        {"setcol(…, 0, …)", "setcol(7, 0, #2);", KPLERR_NOT_REFERENCE},
        {"setcols puts first and last in order and clamps", "setcols(5, 9, 2, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{10, 5, 5, 5})); }},
        {"setcols below 1", "setcols(5, 0, 2, #2);", KPLERR_NOT_REFERENCE},
        {"rotcols forwards", "rotcols(1, 1, 3, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{20, 30, 10, 40})); }},
        {"rotcols backwards", "rotcols(-1, 1, 3, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{30, 10, 20, 40})); }},
        {"rotcols with first above last copies", "rotcols(1, 3, 1, #2); rotcols(-2, 4, 2, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{30, 20, 30, 20})); }},
        {"rotcols by a huge count", "rotcols(1000000001, 1, 9, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{20, 30, 40, 10})); }},
        {"rescols", "setcols(9, 1, 4, #2); rescols(3, 2, #2);", 0, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{9, 20, 30, 9})); }},
        {"a fixed facet number: converted for an object, refused without one",
         "setcol(7, 1.5, #2); setcol(8, 1.5, #77);", KPLERR_TYPE, {},
         [] { EXPECT_EQ(Colours(2), (std::vector<int>{7, 20, 30, 40})); }},
        {"anicol", "long a, b, c; a = anicol(#4, 2, 3); b = anicol(#4, 3, 1); c = anicol(#4, 1, 4); anicol(#4, 1, 2) = 99;", 0,
         {{"a", 6}, {"b", 0}, {"c", 0}}, [] { EXPECT_EQ(Rec(4, ATTR_ANIMATED_COLOURS)[9], 99); }},
        // ---- rotation, distance, angular velocity, dynamics ----
        {"rotation fields", "fixed a, b; long c, d; xrot(#2) = 90.0; yrot(#8) += 1.0; a = zrot(#2); b = iyrot(#8);"
                            " c = xcent(#2); d = yrot(#3);",
         0, {{"a", 0}, {"b", Degrees(90)}, {"c", 100}, {"d", 0}},
         [] {
             // The record holds x at 4 and y at 6 as 16-bit parts of a turn, so 90.0 is stored as
             // 65536 / 4 = 0x4000.
             EXPECT_EQ(LoadU16(Rec(2, ATTR_ROTATIONS), 4), 0x4000);
             // 65536 / 360 is 182.04 and the fraction is dropped, so one degree adds 182 to the
             // 0x4000 the object started with.
             EXPECT_EQ(LoadU16(Rec(8, ATTR_ROTATIONS), 6), 0x4000 + 182);  // 1.0 / 360 units
         }},
        {"initial rotation is read-only", "ixrot(#2) = 1.0;", KPLERR_READ_ONLY},
        {"distance and angular velocity", "long a, b, c; fixed d, e; a = visdis(#4); b = invdis(#4); c = replace(#4);"
                                          " d = ixangv(#4); xangv(#4) = 90.0; e = zangv(#4);",
         0, {{"a", 1000}, {"b", 2000}, {"c", 7}, {"d", 0x100 * 360}, {"e", 0x300 * 360}},
         [] { EXPECT_EQ(LoadU16(Rec(4, ATTR_ANGULAR_VELOCITY), 4), 0x4000); }},
        {"dynamics fields", "long a, b, c, d, e; a = int(coupled(#5)); b = gvel(#5); gvel(#5) = 3; c = objon(#6);"
                            " d = int(objabove(#2)); e = int(objabove(#3));",
         0, {{"a", 3}, {"b", -7}, {"c", 2}, {"d", 6}, {"e", 0}},
         [] { EXPECT_EQ(LoadI16(Rec(5, ATTR_DYNAMICS), 250), 3); }},
        {"coupled is read-only", "coupled(#5) = #1;", KPLERR_READ_ONLY},
        // ---- animations (entry 1 after the reset: frame and phase 0x1234, velocity 512, mode 3) ----
        {"animation fields", "long a, b, c, d, e, f, g, h, i, j, k; a = fcel(#4, 1); b = lcel(#4, 2); c = cframe(#4, 1);"
                             " d = ccel(#4, 1); e = phase(#4, 1); f = phasef(#4, 1); g = ivframe(#4, 1); h = animode(#4, 1);"
                             " i = ianimode(#4, 1); j = fcel(#4, 3); anivel(#4, 1) = -256; k = vframe(#4, 1);",
         0,
         {{"a", 1}, {"b", 5}, {"c", 0x1234}, {"d", 0x12}, {"e", 0x1234}, {"f", 0x12}, {"g", 2}, {"h", 3}, {"i", 3},
          {"j", 0}, {"k", -1}},
         [] { EXPECT_EQ(LoadI16(Rec(4, ATTR_ANIMATIONS), 12), -256); }},
        {"ianivel is read-only", "ianivel(#4, 1) = 1;", KPLERR_READ_ONLY},
        // ---- jumps and moves ----
        {"jumps", "jumpby(1, 2, 3, #4); jumpby(1, 2, 3, #3);", 0, {},
         [] {
             EXPECT_EQ((std::vector<int>{Pos(4, 0), Pos(4, 1), Pos(4, 2)}), (std::vector<int>{51, 2, 3}));
             // Object 3 is neither movable nor has an initial position. The jump leaves it where
             // it is and the program goes on, unlike an assignment to xpos, which stops it.
             EXPECT_EQ((std::vector<int>{Pos(3, 0), Pos(3, 1), Pos(3, 2)}), (std::vector<int>{10, 20, 30}));
         }},
        {"moves without dynamics", "moveto(7, 8, 9, #4); moveby(1.5, 1, 1, #4);", 0, {},
         [] { EXPECT_EQ((std::vector<int>{Pos(4, 0), Pos(4, 1), Pos(4, 2)}), (std::vector<int>{8, 9, 10})); }},
        // 6 moves freely to 2300, then meets 7's face at 2500 after 100 of the 500 asked.
        {"moves with dynamics meet other boxes", "moveto(2300, 0, 0, #6); moveby(500, 0, 0, #6);", 0, {},
         [] {
             // Object 6 is 100 wide, so from 2300 its far face is at 2400 and 100 short of 7; it
             // stops at 2400 with the faces touching.
             EXPECT_EQ((std::vector<int>{Pos(6, 0), Pos(6, 1), Pos(6, 2)}), (std::vector<int>{2400, 0, 0}));
             // The record keeps the number of the object that was met.
             EXPECT_EQ(LoadI16(Rec(6, ATTR_DYNAMICS), 20), 7);
         }},
        {"jumpto", "jumpto(-5, 6, 7, #4);", 0, {},
         [] { EXPECT_EQ((std::vector<int>{Pos(4, 0), Pos(4, 1), Pos(4, 2)}), (std::vector<int>{-5, 6, 7})); }},
        {"an object that may not move still takes integers only", "jumpby(1, 2.5, 3, #3);", KPLERR_TYPE},
        {"frame events", "long a, b, c; a = first; b = timerb; c = timera;", 0, {{"a", 0}, {"b", -1}, {"c", 0}}},
        // ---- bends, bubbles, cuboids, initial size and position ----
        {"bends", "fixed a, b, c; long d, e, f, g; a = xbend(1, #4); b = zbend(1, #4); c = ixbend(1, #4); d = fbend(1, #4);"
                  " e = lbend(1, #4); f = cbend(1, #4); g = xbend(2, #4); ybend(1, #4) = 90.0;",
         0,
         {{"a", Degrees(45)}, {"b", Degrees(22.5)}, {"c", Degrees(45)}, {"d", 8}, {"e", 9}, {"f", 10}, {"g", 0}},
         [] { EXPECT_EQ(LoadU16(Rec(4, ATTR_BENDING), 8), 0x4000); }},
        {"an initial bend angle is read-only", "ixbend(1, #4) = 1.0;", KPLERR_READ_ONLY},
        {"a bend of a missing object takes an integer only", "long a; a = xbend(1.5, #77);", KPLERR_TYPE},
        {"cuboids, initial size and position",
         "long a, b, c, d, e, f, g, h; a = cxsize(#4, 1); b = czoff(#4, 2); c = icxsize(#4, 2); d = cxsize(#4, 3);"
         " e = sxsize(#4); f = szoff(#4); g = iysize(#4); h = ixpos(#4); cxsize(#4, 1) = 50;",
         0, {{"a", 1}, {"b", 12}, {"c", 7}, {"d", 0}, {"e", 4}, {"f", 3}, {"g", 10}, {"h", 50}},
         [] { EXPECT_EQ(LoadI32(Rec(4, ATTR_COLLISION_CUBOIDS), 6), 50); }},
        {"icxoff is read-only", "icxoff(#4, 1) = 1;", KPLERR_READ_ONLY},
        {"ixpos is read-only", "ixpos(#4) = 1;", KPLERR_READ_ONLY},
        {"speech bubble", "long a, b, c; a = spmess(#4); b = spsprite(#4); spimgref(#4) = 9; c = spsprite(#4);"
                          " sptext(#4) = \"hi\"; sptext(#3) = \"lost\";",
         0, {{"a", 3}, {"b", 7}, {"c", 9}},
         [] {
             auto* text = static_cast<const char*>(PtrOf(LoadU32(Rec(4, ATTR_SPEECH_BUBBLE), 14)));
             // A fatal check, because the comparison after it would read through a null pointer.
             // The text given to object 3, which has no bubble record, is dropped without a
             // failure.
             ASSERT_NE(text, nullptr);
             EXPECT_STREQ(text, "hi");
         }},
        // ---- textures: a mapping record of two placements, a texture record of three ----
        {"textures", "long a, b, c, d, e, f, g, h, i, j, k; a = numtxrs(#4); b = timgref(#4, 1); c = tpsize(#4, 1);"
                     " d = txscale(#4, 1); e = itxscale(#4, 1); f = itxoff(#4, 2); g = txscale(#4, 3); h = itxscale(#4, 3);"
                     " i = timgref(#4, 3); j = ityoff(#4, 3); k = timgref(#4, 4); txscale(#4, 1) = 512; timgref(#4, 2) = 5;",
         0,
         {{"a", 2}, {"b", 72}, {"c", 74}, {"d", 256}, {"e", 256}, {"f", 0}, {"g", 603}, {"h", 603}, {"i", 31},
          {"j", 903}, {"k", 0}},
         [] {
             const uint8_t* map = Rec(4, ATTR_TEXTURE_MAPPING);
             // 8 is the start of placement 1 and 12 its current scale. It read 256 before the
             // assignment, the same as the constant initial scale.
             EXPECT_EQ(LoadU16(map, 8 + 12), 512);
             // 28 more bytes lead to placement 2, where the current image number is at 4.
             EXPECT_EQ(LoadI16(map, 8 + 28 + 4), 5);
         }},
        {"a mapping placement's initial scale is a read-only constant", "itxscale(#4, 1) = 1;", KPLERR_READ_ONLY},
        {"timg", "long a, b, c, d, e; a = timg(#4, 0); b = timg(#4, 1); c = timg(#4, 2); d = timg(#4, 3); e = timg(#4, -1);",
         0, {{"a", 5}, {"b", -1}, {"c", 9}, {"d", -1}, {"e", -1}}},
        {"tdetail", "long a; tdetail = 2; a = tdetail;", 0, {{"a", 2}}, [] { EXPECT_EQ(gTextureDetail, 2); }},
        // ---- procedure parameters ----
        {"procedures with parameters and results",
         "long a, b, c, x, y; a = addp(30, 12); b = setp2(3, 4); lift(#4, 25); x = 1; c = deref(&x); poke(&y);", 0,
         {{"a", 42}, {"b", 35}, {"c", 1}, {"y", 9}}, [] { EXPECT_EQ(Pos(4, 1), 25); }},
        {"a parameter outside a procedure", "long a; a = 5; a = p1;", KPLERR_BAD_VARIABLE, {{"a", 5}}},
        // ---- lights (object 4; after the reset: brightness 1500, on, colour 255 128 0) ----
        {"light fields", "long a, b, c, d; fixed e, f; a = bright(#4); bright(#4) = 7; b = lsflags(#4); c = lyoff(#4);"
                         " d = ibeam(#4); e = ilxrot(#4); lzrot(#4) = 90.0; f = lzrot(#4);",
         0, {{"a", 1500}, {"b", 0xC000}, {"c", 2}, {"d", 40}, {"e", Degrees(90)}, {"f", Degrees(90)}},
         [] { EXPECT_EQ(LoadI32(Rec(4, ATTR_LIGHT_SOURCE), 4), 7); }},
        {"ibright is read-only", "ibright(#4) = 1;", KPLERR_READ_ONLY},
        {"switching a light", "long a, b, c, d, e; lsoff(#4); a = lson?(#4); b = ilson?(#4); lson(#4); c = lson?(#4);"
                              " d = lson?(#3); lsoff(#3); e = ilson?(#3);",
         0, {{"a", 0}, {"b", -1}, {"c", -1}, {"d", 0}, {"e", 0}}},
        {"light colours in three models",
         "long r, g, b, c, m, y, h, s, v, x1, x2, x3; getlscol(#4, 0, &r, &g, &b); getlscol(#4, 1, &c, &m, &y);"
         " getlscol(#4, 2, &h, &s, &v); x1 = 7; getlscol(#3, 1, &x1, &x2, &x3);",
         0,
         {{"r", 255}, {"g", 128}, {"b", 0}, {"c", 0}, {"m", 127}, {"y", 255}, {"h", 21}, {"s", 255}, {"v", 255},
          {"x1", 0}}},
        {"setlscol and reslscol", "long r, g, b; setlscol(#4, 2, 43, 255, 255); getlscol(#4, 0, &r, &g, &b);"
                                  " setlscol(#4, 9, 1, 2, 3); setlscol(#4, 1, 0, 0, 300);",
         0, {{"r", 255}, {"g", 255}, {"b", 0}},
         [] {
             // Bytes 58 to 60 are the current colour. The first call turned hue 43 into 255 255 0,
             // as the variables show; model 9 does not exist and changes nothing; the last call
             // stores each part taken from 255, so 44 gives 211.
             const uint8_t* l = Rec(4, ATTR_LIGHT_SOURCE);
             EXPECT_EQ((std::vector<int>{l[58], l[59], l[60]}), (std::vector<int>{255, 255, 211}));  // 300 & 0xFF = 44
         }},
        {"reslscol", "setlscol(#4, 0, 1, 2, 3); reslscol(#4);", 0, {},
         [] {
             const uint8_t* l = Rec(4, ATTR_LIGHT_SOURCE);
             // The 1 2 3 set first is gone: the three bytes were copied back from the initial
             // colour at 61 to 63.
             EXPECT_EQ((std::vector<int>{l[58], l[59], l[60]}), (std::vector<int>{255, 128, 0}));
         }},
        {"get needs three variables", "long r, g; r = 5; getlscol(#4, 0, &r, &g, settype(0, 0));", KPLERR_TYPE,
         {{"r", 5}, {"g", 0}}},
        // ---- ambient light and fog ----
        {"ambient level", "long a, b; a = ambient; b = iambient; ambient = 200;", 0, {{"a", 64}, {"b", 32}},
         [] { EXPECT_EQ(gAmbientLight, 200); }},
        {"iambient is read-only", "iambient = 1;", KPLERR_READ_ONLY},
        {"ambient colour", "long h, s, v, i, j, k; getamb(2, &h, &s, &v); getiamb(2, &i, &j, &k); setamb(2, 0, 0, 255);",
         0, {{"h", 0}, {"s", 255}, {"v", 255}, {"i", 170}, {"j", 255}, {"k", 255}},
         [] { EXPECT_EQ((std::vector<int>(gEnvironment + 68, gEnvironment + 72)), (std::vector<int>{255, 255, 255, 9})); }},
        {"ambient colour: sector 1 and the reset", "setamb(2, 43, 255, 255); resamb;", 0, {},
         [] { EXPECT_EQ((std::vector<int>(gEnvironment + 68, gEnvironment + 72)), (std::vector<int>{0, 0, 255, 10})); }},
        {"fog", "long a, b, c, d, r, g, b2, i; a = fogstart; b = ifogend; fogden = 7; c = fogden; setfog(1, 0, 127, 255);"
                " getfog(0, &r, &g, &b2); getifog(0, &i, &d, &d);",
         0, {{"a", 100}, {"b", 210}, {"c", 7}, {"r", 255}, {"g", 128}, {"b2", 0}, {"i", 5}}},
        {"resfog", "setfog(0, 0, 0, 0); fogstart = 1; fogend = 2; fogden = 3; resfog;", 0, {},
         [] {
             // All four bytes of the initial group come over, including the 8 that is no part of
             // the colour. The three distances below return to their initial values in the same
             // call.
             EXPECT_EQ((std::vector<int>(gEnvironment + 60, gEnvironment + 64)), (std::vector<int>{5, 6, 7, 8}));
             EXPECT_EQ(LoadI32(gEnvironment, 36), 110);
             EXPECT_EQ(LoadI32(gEnvironment, 44), 210);
             EXPECT_EQ(LoadI32(gEnvironment, 52), 310);
         }},
        {"ifogstrt is read-only", "ifogstrt = 1;", KPLERR_READ_ONLY},
        {"without an environment record", "long a, h, s, v; h = 9; fogstart = 5; a = fogstart; getamb(0, &h, &s, &v);"
                                          " setamb(0, 1, 2, 3); resfog; resamb;",
         0, {{"a", 0}, {"h", 0}},
         [] {
             // With no environment record the reads give 0 and the assignments go nowhere. The
             // copy that Build filled must therefore still hold its first values, which a write
             // through a stale pointer would have changed.
             EXPECT_EQ(LoadI32(gEnvironmentCopy, 36), 100);
             EXPECT_EQ(gEnvironmentCopy[68], 255);
             // Puts the pointer back so that the null does not outlast this case. The checks above
             // are not fatal, so this line is reached even when one of them fails.
             gEnvironment = gEnvironmentCopy;
         },
         [] { gEnvironment = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Build comes first because setup edits the objects and pointers that Build has just made.
        Build(c.source);
        if (c.setup) c.setup();
        // One frame is enough for each program to end or fail. The check does not stop the case on
        // a wrong status, so the variables and records are still compared and help to find the
        // cause.
        EXPECT_EQ(kpltest::RunFrames(1, 1), c.status);
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Var(name), value) << name;
        // Comes after the variables are read, since a check may alter the world, as the adopt case
        // does with its reset.
        if (c.check) c.check();
    }
}

// p1 .. p7 address the value-stack slots from the running procedure's first
// argument on; a slot past the 64 of the value stack is refused. The call of
// a procedure without arguments inside n nested additions, on the right of
// an assignment, finds its frame at depth n + 1 (the assigned variable's
// reference is below), so its p7 is slot n + 7.
TEST_F(KplObjectBuiltins, ParametersPastTheValueStack) {
    // The two depths on either side of the limit: 56 puts p7 in slot 63, the last of the 64, and
    // 57 puts it in slot 64.
    for (int depth : {56, 57}) {
        SCOPED_TRACE(depth);
        std::string nested = "readp7";
        // Each 0 is pushed before the parenthesis to its right is worked out and waits there, so
        // every level takes one more slot below the call. With the numbers on the other side of
        // the plus the stack would not grow.
        for (int i = 0; i < depth; ++i) nested = "0 + (" + nested + ")";
        // The reference to b takes slot 0 and the waiting zeros slots 1 to n, so the procedure's
        // p1 is slot n + 1.
        Build("long a, b; a = 1; b = " + nested + "; a = 2;");
        bool inside = depth + 7 < kKplStackSize;
        EXPECT_EQ(kpltest::RunFrames(1, 1), inside ? 0 : KPLERR_BAD_VARIABLE);
        // The last statement shows whether the run went past the read: a becomes 2 when p7 was
        // allowed and stays 1 when the program stopped there.
        EXPECT_EQ(Var("a"), inside ? 2 : 1);
    }
}

}  // namespace
