// Loading, floating-point, containment, name, shape-point and facet built-ins
// in compiled programs: maths at the edges of their domains, names from the
// typed-record lists of the world, the shapes, the images and the sounds,
// points and facet attributes of a hand-built shape, component files the
// project's own tools wrote (the shipped files) loaded from a program, and a
// whole world loaded from a program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "devices/image_codec.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/pointer.h"
#include "engine/core/world_reset.h"
#include "engine/shell_services.h"
#include "engine/storage/data_files.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/shipped_files.h"

using namespace kpltest;
using worldtest::Cat;
using worldtest::I16s;
using worldtest::NameList;
using worldtest::WithNames;
using worldtest::Section;

namespace {

struct Engine : ShippedEngine {
    Engine() {
        gWorldRecordList = nullptr;
        HeadlessClearAlerts();
    }
};

float FloatVariable(const Compiled& p, const char* name) {
    int32_t bits = Variable(1, p.names, name);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Maths in degrees at the edges of their domains: the result, or the status
// the run ends with (then nothing is assigned).
TEST(KplLoading, FloatingPointAtTheEdges) {
    Engine e;
    struct Case {
        const char* expression;
        double result;  // ignored when status is set
        int16_t status = 0;
    } cases[] = {
        {"fsin(90)", 1.0},
        {"fsin(30.0)", 0.5},  // a fixed argument
        {"fcos(180)", -1.0},
        {"ftan(45)", 1.0},
        {"fasin(1)", 90.0},
        {"facos(-1)", 180.0},
        {"fasin(2)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"facos(-1.5)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"fatan(1)", 45.0},
        {"fatan2(1, -1)", 135.0},
        {"fatan2(-1, 0)", -90.0},
        {"pow(-2, 3)", -8.0},
        {"pow(2, 0.5)", 1.41421356},
        {"pow(-8, 0.33333333)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"pow(0, 0)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"pow(0, -1)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"pow(10, 39)", 0, KPLERR_DIVIDE_BY_ZERO},  // beyond a float
        {"log(1)", 0.0},
        {"log(0)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"log(-1)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"log10(1000)", 3.0},
        {"log10(0)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"exp(0)", 1.0},
        {"exp(1)", 2.718281828},
        {"exp(100)", 0, KPLERR_DIVIDE_BY_ZERO},
        {"exp(-1000)", 0.0},
        {"fabs(-3)", 3.0},  // an integer argument
        {"fabs(settype(0x7FC00000, 4))", 0, KPLERR_DIVIDE_BY_ZERO},  // not a number
        {"fsin(settype(0x7F800000, 4))", 0, KPLERR_DIVIDE_BY_ZERO},  // infinity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Compiled p = LoadProgramWorld(std::string("float r = 7.0; r = ") + c.expression + ";");
        EXPECT_EQ(RunFrames(1, 1), c.status);
        double expected = c.status ? 7.0 : c.result;
        EXPECT_NEAR(FloatVariable(p, "r"), expected, 1e-5 * std::max(1.0, std::fabs(expected)));
    }
}

// Objects 2 and 3 and 4 on the top level: 3's centre lies in 2's box, 4's
// centre on its far corner; 2's centre lies in no other box.
TEST(KplLoading, Containment) {
    Engine e;
    Compiled p = Compile(
        "long a, b, c, d, e; objnum f, g, h; a = inside?(#3, #2); b = inside?(#2, #3); c = inside?(#4, #2);"
        " d = inside?(#3, #77); e = inside?(#77, #2); f = inside(#3); g = inside(#2); h = inside(#4);");
    worldtest::LoadWorld(Obj{0}, {Obj{1, {}, {}, -1, {Attr(ATTR_PROGRAM, p.code)}},
                                  Obj{2, {1000, 0, 0}, {200, 200, 200}}, Obj{3, {1050, 50, 50}, {20, 20, 20}},
                                  Obj{4, {1200, 200, 200}}});
    ASSERT_EQ(RunFrames(1, 1), 0);
    const std::pair<const char*, int32_t> expected[] = {{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0},
                                                        {"f", 2}, {"g", 0}, {"h", 2}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Variable(1, p.names, name), value) << name;
}

// Names of objects, shapes, sounds and images: the object's lists choose the
// number (sounds counted from 1, images from entry 1 of a list counted from
// 0), without a list the number itself; the copies stay readable after the
// blocks they came from are gone.
TEST(KplLoading, Names) {
    Engine e;
    worldtest::LoadShapes({Section(0, I16s({0, 1}))});
    Bytes shapes(gShapeBlock, gShapeBlock + gShapeBlockUsed);
    gShapeBlock = WithNames(shapes, NameList({{1, 0, "Cube"}}), &gShapeBlockUsed);
    gShapeBlockCapacity = gShapeBlockUsed;
    IndexShapeBlock();
    Compiled p = Compile(
        "char o[12], m[12], s[12], t[12], u[12], i[12], q[12], *x; long n1, n2, n3, n4, n5, n6;"
        " strcpy(o, objname(#2)); n1 = strlen(objname(#3)); strcpy(m, shpname(0)); n2 = strlen(shpname(5000));"
        " strcpy(s, sndname(#2, 2)); n3 = strlen(sndname(#2, 3)); strcpy(t, sndname(#3, 5));"
        " strcpy(u, imgname(#2, 1)); n4 = strlen(imgname(#2, 0)); n5 = strlen(imgname(#2, 2));"
        " strcpy(i, imgname(#3, 8)); strcpy(q, product); x = imgname(#3, 8);"
        " loadimg(\"" + e.home.path() + "/SYSTEM.SPR\", 0); n6 = strlen(x);");
    Bytes world = Cat({Bytes(256, 0), worldtest::Layout(Obj{0, {}, {}, -1, {}, {
        Obj{1, {}, {}, -1, {Attr(ATTR_PROGRAM, p.code)}},
        Obj{2, {}, {}, -1, {Attr(ATTR_SOUNDS_USED, I16s({2, 6, 5})), Attr(ATTR_TEXTURES_USED, I16s({2, 7, 8}))}},
        Obj{3}}})});
    gWorldBlock = WithNames(world, NameList({{0, 2, "Lamp"}}), &gWorldBlockUsed);
    gWorldBlockCapacity = gWorldBlockUsed;
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    gWorldRecordList = gWorldBlock + LoadI32(gWorldBlock, 240);
    gSoundBlock = WithNames({}, NameList({{6, 5, "Bell"}, {6, 6, "Horn"}}), &gSoundBlockUsed);
    gImageBlock = WithNames({}, NameList({{7, 7, "Brick"}, {7, 8, "Grass"}}), &gImageBlockUsed);

    ASSERT_EQ(RunFrames(1, 1), 0);
    const std::pair<const char*, const char*> texts[] = {{"o", "Lamp"}, {"m", "Cube"}, {"s", "Bell"}, {"t", "Bell"},
                                                         {"u", "Grass"}, {"i", "Grass"}, {"q", "LEW"}};
    for (const auto& [name, text] : texts) EXPECT_EQ(ArrayText(1, p.names, name), text) << name;
    for (const char* null : {"n1", "n2", "n3", "n4", "n5"}) EXPECT_EQ(Variable(1, p.names, null), 0) << null;
    EXPECT_EQ(Variable(1, p.names, "n6"), 5);
}

// setppos moves relative points only (static, or one cell of a dynamic one),
// in shape units of the object's size, and marks the shape's users;
// facattr reaches a facet's attribute byte by its number.
TEST(KplLoading, ShapePointsAndFacets) {
    Engine e;
    // Points beyond the corners: 8 relative, 9 absolute, 10 dynamic relative
    // with two cells; facets 4 and 9.
    Bytes points = Cat({I16s({3, 2}), I16s({1, 11, 12, 13}), I16s({0, 21, 22, 23}),
                        I16s({int16_t(0x8001), 31, 32, 33, 41, 42, 43})});
    Bytes edges = I16s({3, 8, 9, 9, 10, 10, 8});
    Bytes facets = Cat({I16s({2}), Bytes{3, 0x02}, I16s({4, 0, 1, 2}), Bytes{3, 0x80}, I16s({9, 0, 1, 2})});
    worldtest::LoadShapes({Cat({Section(0, points), Section(1, edges), Section(2, facets)})});
    Compiled p = LoadProgramWorld(
        "long a, b, c, d; setppos(#2, 8, 1, 50, 100, 7); setppos(#2, 9, 1, 1, 1, 1); setppos(#2, 10, 2, 100, 0, 0);"
        " setppos(#2, 7, 1, 1, 1, 1); setppos(#2, 8, 3, 1, 1, 1); setppos(#2, 11, 1, 1, 1, 1);"
        " a = facattr(0, 9); b = facattr(0, 5); c = facattr(5000, 1); facattr(0, 4) = 0x12; d = facattr(0, 4);",
        {}, {}, {Obj{2, {}, {100, 200, 0}, 0}, Obj{3, {}, {1, 1, 1}, 0}, Obj{4}});
    std::memset(gObjectShapeDirty, 0, 8);
    ASSERT_EQ(RunFrames(1, 1), 0);
    const uint8_t* s = gShapeRecordIndex[0];
    auto words = [&](int at, int n) {
        std::vector<int> w;
        for (int i = 0; i < n; ++i) w.push_back(LoadI16(s, size_t(at + 2 * i)));
        return w;
    };
    // (50 * 16384 + 8192) / 100 = 8273, (100 * 16384 + 8192) / 200 = 8232,
    // size 0 gives 0; (100 * 16384 + 8192) / 100 = 16465, (0 + 8192) / 200 = 40.
    EXPECT_EQ(words(8, 4), (std::vector<int>{1, 8273, 8232, 0}));
    EXPECT_EQ(words(16, 4), (std::vector<int>{0, 21, 22, 23}));
    EXPECT_EQ(words(24, 7), (std::vector<int>{int16_t(0x8001), 31, 32, 33, 16465, 40, 0}));
    EXPECT_EQ(gObjectShapeDirty[2], 255);
    EXPECT_EQ(gObjectShapeDirty[3], 255);
    EXPECT_EQ(gObjectShapeDirty[4], 0);
    const std::pair<const char*, int32_t> expected[] = {{"a", 0x80}, {"b", 0}, {"c", 0}, {"d", 0x12}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Variable(1, p.names, name), value) << name;
}

// A 4 x 2 picture as a PNG file's bytes; empty when it cannot be encoded.
Bytes SmallPng() {
    T_PICTURE picture;
    picture.width = 4;
    picture.height = 2;
    picture.pixels.assign(8, 3);
    picture.palette.assign(768, 9);
    Bytes png;
    return EncodePng(picture, &png) ? png : Bytes();
}

// The world saved into the shipped files' folder, so that its programs may
// load them; a folder "out" beside it.
struct WorldInHome : Engine {
    std::string out = file("out");
    WorldInHome() {
        std::filesystem::create_directory(out);
        EXPECT_EQ(SaveWorldFile(home.file("W").c_str()), 0);
    }
};

// Component files the project's tools wrote, loaded from a program: each
// loader's result comes back to the program, errors without an alert.
TEST(KplLoading, ComponentFiles) {
    WorldInHome e;
    const std::string home = e.home.path() + "/";
    const Bytes png = SmallPng();
    ASSERT_FALSE(png.empty());
    WriteBytes(home + "pic.png", png);
    std::filesystem::create_directory(home + "sub");
    WriteBytes(home + "sub/pic.png", png);
    const std::string pic = home + "pic.png";
    struct Case {
        std::string call;
        int32_t result;
        std::function<void()> check = nullptr;
        std::function<void()> setup = nullptr;
    } cases[] = {
        {"loadimg(\"" + home + "SYSTEM.SPR\", 1)", 0, [] { EXPECT_EQ(gImageCount, InterfaceImageCount()); }},
        {"loadmsg(\"" + home + "SYSTEM.MSG\")", 0},
        {"loadfnt(\"SYSTEM.FNT\")", 0},
        {"loadrsc(\"" + home + "SYSTEM.RSC\")", 0},
        {"loadsnd(\"" + home + "SYSTEM.MSG\")", -1},
        {"loadpal(\"" + home + "NONE.PAL\")", -1},
        {"loadpic(\"" + pic + "\", 0, 0)", 3, [] { EXPECT_GT(gDataSlotLength[2], 0); },
         [&] {
             for (int i = 0; i < kDataSlotCount; ++i) gDataSlotLength[i] = 0;
             for (int i = 0; i < 2; ++i) ASSERT_EQ(LoadDataSlotFile(pic.c_str(), i, 1), 0);
         }},
        {"loadpic(\"" + pic + "\", 0, 0)", -1, nullptr,
         [&] {
             for (int i = 0; i < kDataSlotCount; ++i) ASSERT_EQ(LoadDataSlotFile(pic.c_str(), i, 1), 0);
         }},
        {"loadpic(\"" + pic + "\", 33, 0)", -1},
        {"loadpic(\"sub/pic.png\", 7, 0)", 7,
         [] {
             EXPECT_EQ(gBackgroundImage, -1);
             EXPECT_GT(gDataSlotLength[6], 0);
         },
         [] { gBackgroundImage = 6; }},
        {"display(\"" + pic + "\", 0)", 0},
        {"display(\"" + home + "NONE.PNG\", 1)", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Compiled p = LoadProgramWorld("long r = 99; r = " + c.call + ";");
        if (c.setup) c.setup();
        HeadlessClearAlerts();
        ASSERT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, p.names, "r"), c.result);
        EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
        if (c.check) c.check();
    }
}

// The load built-ins read only inside the world's folder: good files
// outside it, reached by an absolute path or a link inside the folder (to a
// file or a folder outside), and any path with a "..", load nothing and
// change nothing, and no alert is shown.
TEST(KplLoading, ComponentFilesOutsideTheWorldFolderAreRefused) {
    WorldInHome e;
    namespace fs = std::filesystem;
    const std::string home = e.home.path() + "/";
    for (const char* name : {"SYSTEM.SPR", "SYSTEM.MSG", "SYSTEM.FNT", "SYSTEM.RSC"})
        fs::copy_file(home + name, e.out + "/" + name);
    const Bytes png = SmallPng();
    ASSERT_FALSE(png.empty());
    WriteBytes(e.out + "/pic.png", png);
    WriteBytes(home + "pic.png", png);  // reached only through a ".."
    fs::create_directory(home + "sub");
    fs::create_directory_symlink(e.out, home + "away");
    fs::create_symlink(e.out + "/SYSTEM.MSG", home + "LINKED.MSG");
    const std::string away = e.out + "/";
    const std::string calls[] = {
        "loadimg(\"" + away + "SYSTEM.SPR\", 1)",
        "loadmsg(\"" + away + "SYSTEM.MSG\")",
        "loadmsg(\"" + home + "../out/SYSTEM.MSG\")",
        "loadmsg(\"away/SYSTEM.MSG\")",
        "loadmsg(\"sub/../SYSTEM.MSG\")",
        "loadmsg(\"" + home + "away/SYSTEM.MSG\")",
        "loadmsg(\"LINKED.MSG\")",
        "loadfnt(\"" + away + "SYSTEM.FNT\")",
        "loadrsc(\"" + away + "SYSTEM.RSC\")",
        "loadpic(\"" + away + "pic.png\", 5, 0)",
        "loadpic(\"away/pic.png\", 5, 0)",
    };
    for (const std::string& call : calls) {
        SCOPED_TRACE(call);
        gDataSlotLength[4] = 0;
        Compiled p = LoadProgramWorld("long r = 99; r = " + call + ";");
        HeadlessClearAlerts();
        ASSERT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, p.names, "r"), -1);
        EXPECT_EQ(gDataSlotLength[4], 0);
        EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
    }
    for (const std::string& path : {away + "pic.png", std::string("away/pic.png"), std::string("sub/../pic.png")}) {
        SCOPED_TRACE(path);
        Compiled p = LoadProgramWorld("long r = 99; r = display(\"" + path + "\", 0);");
        ASSERT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, p.names, "r"), -3);
    }
}

// loadkmx ends the run where it stands (the statement after it never runs)
// and the world is opened once the program has returned; a name that
// cannot be opened, or lies outside the world's folder, changes nothing
// and the program goes on.
TEST(KplLoading, WholeWorldFromAProgram) {
    WorldInHome e;
    namespace fs = std::filesystem;
    fs::copy_file(BuildDataDir() + "/DEFAULT.KMX", e.home.file("OTHER.KMX"));
    fs::create_directory(e.home.file("sub"));
    fs::copy_file(BuildDataDir() + "/DEFAULT.KMX", e.home.file("sub/DEEP.KMX"));
    fs::copy_file(BuildDataDir() + "/DEFAULT.KMX", e.out + "/AWAY.KMX");
    fs::create_symlink(e.out + "/AWAY.KMX", e.home.file("LINKED.KMX"));
    struct Case {
        std::string name;
        std::string opened;  // empty: nothing is loaded
    } cases[] = {
        {"OTHER.KMX", "OTHER.KMX"},
        {"sub/DEEP.KMX", "DEEP.KMX"},
        {e.out + "/AWAY.KMX", ""},
        {"LINKED.KMX", ""},
        {"sub/../OTHER.KMX", ""},
        {"MISSING.KMX", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDefaultDir = e.home.path() + "/";
        gWorldFileFullPath.clear();
        Compiled p = LoadProgramWorld("long a; share(0) = 1; loadkmx(\"" + c.name + "\"); share(0) = 2; a = 3;");
        uint8_t* before = gWorldBlock;
        ASSERT_EQ(RunFrames(1, 1), 0);
        if (c.opened.empty()) {
            EXPECT_EQ(gWorldBlock, before);
            EXPECT_EQ(SharedPage()[0], 2);
            EXPECT_EQ(Variable(1, p.names, "a"), 3);
        } else {
            EXPECT_EQ(SharedPage()[0], 1);
            EXPECT_NE(gWorldFileFullPath.find(c.opened), std::string::npos) << gWorldFileFullPath;
            EXPECT_TRUE(HeadlessAlerts().empty());
        }
    }
}

}  // namespace
