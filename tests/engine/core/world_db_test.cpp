#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/core/views.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An attribute record: type, length, payload.
Bytes Attr(int type, Bytes payload) {
    Bytes r(4, 0);
    StoreI16(r.data(), 0, static_cast<int16_t>(type));
    StoreU16(r.data(), 2, static_cast<uint16_t>(4 + payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

struct Obj {
    int number;
    std::vector<Bytes> attrs = {};  // records after the header
    std::vector<Obj> children = {};
    uint32_t flagsA = 0, flagsB = 0;
    int16_t shape = -1;
};

// Lays an object out as the world stores it: header, records, end word, then
// its children's subtrees one after another.
Bytes Layout(const Obj& o) {
    Bytes run(OBJ_HEADER_SIZE, 0);
    StoreU16(run.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(run.data(), OBJ_NUMBER, static_cast<int16_t>(o.number));
    StoreI16(run.data(), OBJ_SHAPE, o.shape);
    StoreU32(run.data(), OBJ_FLAGS_A, o.flagsA);
    StoreU32(run.data(), OBJ_FLAGS_B, o.flagsB);
    StoreU32(run.data(), OBJ_PARENT, 0xDEADBEEF);
    for (const Bytes& a : o.attrs) run.insert(run.end(), a.begin(), a.end());
    run.push_back(0xFF);
    run.push_back(0xFF);
    if (!o.children.empty()) StoreI32(run.data(), OBJ_CHILD, static_cast<int32_t>(run.size()));
    std::vector<Bytes> subs;
    for (const Obj& c : o.children) subs.push_back(Layout(c));
    for (size_t i = 0; i < subs.size(); ++i) {
        if (i + 1 < subs.size()) StoreI32(subs[i].data(), OBJ_SIBLING, static_cast<int32_t>(subs[i].size()));
        run.insert(run.end(), subs[i].begin(), subs[i].end());
    }
    return run;
}

// Puts the world into the world block (chunk header first) and resets it.
uint8_t* LoadWorld(const Bytes& objects) {
    int32_t size = static_cast<int32_t>(256 + objects.size());
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size + 64));
    gWorldBlockCapacity = size + 64;
    gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + 256, objects.data(), objects.size());
    ResetWorldForRun(gWorldBlock + 256, nullptr);
    return gWorldBlock + 256;
}

Bytes Payload(std::initializer_list<int> bytes) { return Bytes(bytes.begin(), bytes.end()); }
Bytes Int32s(std::initializer_list<int32_t> values) {
    Bytes b(values.size() * 4);
    size_t i = 0;
    for (int32_t v : values) StoreI32(b.data(), 4 * i++, v);
    return b;
}

TEST(WorldDb, IndexOverARootWithoutChildren) {
    uint8_t* root = LoadWorld(Layout({0, {Attr(1, Payload({1, 2, 3, 4, 5, 6})), Attr(21, Int32s({5, 6, 7}))}}));
    EXPECT_EQ(gObjectAttrTop[0], 21);
    EXPECT_EQ(gObjectAttrTop[1], -1);
    EXPECT_EQ(gAttrPoolCursor, 22);  // one array of highest type + 1 cells
    EXPECT_EQ(GetObjectAttr(0, 0), root);
    EXPECT_EQ(GetObjectAttr(0, 1), root + 68);
    EXPECT_EQ(GetObjectAttr(0, 5), nullptr);
    EXPECT_EQ(GetObjectAttr(0, 22), nullptr);
    EXPECT_EQ(GetObjectAttr(1, 0), nullptr);
    EXPECT_EQ(GetObjectAttr(40000, 0), nullptr);
    EXPECT_EQ(GetObjectAttr(0xFFFFFFFFu, 0), nullptr);
    // Run-time header fields: total length (the header, two records and the
    // end mark), no parent, the array as a reference.
    EXPECT_EQ(LoadU16(root, OBJ_RUN_LENGTH), 68 + 10 + 16 + 2);
    EXPECT_EQ(LoadU32(root, OBJ_PARENT), 0u);
    EXPECT_EQ(PtrOf(LoadU32(root, OBJ_ATTRS)), gObjectAttrTable[0]);
    EXPECT_EQ(LoadI16(root, OBJ_TOP_TYPE), 21);
    // The root is placed at the origin with an unlimited size; its colours set the horizon.
    EXPECT_EQ(LoadI32(root, OBJ_POSITION), 0);
    EXPECT_EQ(LoadI32(root, OBJ_SIZE + 8), 0x7FFFFFFF);
    EXPECT_EQ(gHorizonSkyColour, 1);
    EXPECT_EQ(gHorizonGroundBandStep, 6);
    EXPECT_EQ(gObjectShapeDirty[0], 255);
    EXPECT_EQ(gFrameEvents, 1u);
}

TEST(WorldDb, TreeLinksParentsAndLookups) {
    Obj grandchild{7, {Attr(21, Int32s({1, 2, 3}))}};
    Obj a{3, {Attr(15, Int32s({10, 20, 30}))}, {grandchild}};
    Obj b{4, {}};
    uint8_t* root = LoadWorld(Layout({0, {}, {a, b}}));
    uint8_t* ha = GetObjectHeader(3);
    uint8_t* hb = GetObjectHeader(4);
    uint8_t* hg = GetObjectHeader(7);
    ASSERT_TRUE(ha && hb && hg);
    EXPECT_EQ(PtrOf(LoadU32(ha, OBJ_PARENT)), root);
    EXPECT_EQ(PtrOf(LoadU32(hb, OBJ_PARENT)), root);
    EXPECT_EQ(PtrOf(LoadU32(hg, OBJ_PARENT)), ha);
    // Initial size and position go to the header.
    EXPECT_EQ(LoadI32(ha, OBJ_SIZE + 4), 20);
    EXPECT_EQ(LoadI32(hg, OBJ_POSITION + 8), 3);
    // Arrays are carved in tree order: root, a, grandchild, b.
    EXPECT_LT(gObjectAttrTable[0], gObjectAttrTable[3]);
    EXPECT_LT(gObjectAttrTable[3], gObjectAttrTable[7]);
    EXPECT_LT(gObjectAttrTable[7], gObjectAttrTable[4]);
    EXPECT_EQ(gAttrPoolCursor, 1 + 16 + 22 + 1);
}

TEST(WorldDb, ColoursFollowTheInitialRecordWhateverTheOrder) {
    Obj currentFirst{1, {Attr(1, Payload({9, 9, 9, 9})), Attr(2, Payload({1, 2, 3, 4}))}};
    Obj initialFirst{2, {Attr(2, Payload({5, 6, 7, 8})), Attr(1, Payload({9, 9, 9, 9}))}};
    Obj lit{3, {Attr(24, Payload({4, 4})), Attr(23, Payload({0, 0}))}};
    LoadWorld(Layout({0, {}, {currentFirst, initialFirst, lit}}));
    EXPECT_EQ(LoadU32(GetObjectAttr(1, 1), 4), LoadU32(GetObjectAttr(1, 2), 4));
    EXPECT_EQ(LoadU32(GetObjectAttr(2, 1), 4), 0x08070605u);
    EXPECT_EQ(LoadU16(GetObjectAttr(3, 23), 4), 0x0404);
}

TEST(WorldDb, FlagResetsKeepInitialBitsAndTheirCurrentCopies) {
    struct Case {
        uint32_t a, b, expected;
    } cases[] = {
        {0, 0xFFFFFFFFu, kFlagsBInitialMask | (kFlagsBInitialMask << 1)},
        {kFlagsAForceBit31, 0, 0x80000000u},
        {0, 0x00000800u | 0x00001000u | 0x00000001u, 0x00001800u},  // current follows initial; stray bits go
        {0, 0x00001000u, 0},  // a current bit without its initial bit is cleared
    };
    std::vector<Obj> objs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Obj o{static_cast<int>(i + 1), {}};
        o.flagsA = cases[i].a;
        o.flagsB = cases[i].b;
        objs.push_back(o);
    }
    LoadWorld(Layout({0, {}, objs}));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(LoadU32(GetObjectHeader(static_cast<uint32_t>(i + 1)), OBJ_FLAGS_B), cases[i].expected) << i;
}

TEST(WorldDb, CurrentValuesComeBackFromInitialOnes) {
    Bytes rot(26, 0);
    for (int i = 0; i < 3; ++i) StoreI16(rot.data(), 6 + 2 * i, static_cast<int16_t>(100 + i));  // +10.. initial
    Bytes anim(2 + 14, 0);
    StoreU16(anim.data(), 0, 1);
    StoreU16(anim.data(), 2 + 4, 44);
    anim[2 + 11] = 9;
    LoadWorld(Layout({0, {}, {{1, {Attr(3, rot), Attr(7, anim)}}}}));
    uint8_t* r = GetObjectAttr(1, 3);
    EXPECT_EQ(LoadI16(r, 4), 100);
    EXPECT_EQ(LoadI16(r, 8), 102);
    uint8_t* a = GetObjectAttr(1, 7);
    EXPECT_EQ(LoadU16(a, 6 + 2), 44);
    EXPECT_EQ(a[6 + 10], 9);
}

TEST(WorldDb, PoolGrowsByHalfWhenTheWorldFillsIt) {
    // 200 objects with types 0 and 24: 25 cells each, 5000 in all.
    std::vector<Obj> kids;
    for (int i = 1; i < 200; ++i) kids.push_back({i, {Attr(24, Payload({0, 0}))}});
    gAttributePoolCapacity = 5000;
    gAttrPointerPool = static_cast<uint8_t**>(AllocMemory(5000 * sizeof(uint8_t*)));
    LoadWorld(Layout({0, {Attr(24, Payload({0, 0}))}, kids}));
    EXPECT_EQ(CountAttributeSlots(gWorldBlock + 256), 5000);
    EXPECT_EQ(gAttributePoolCapacity, 7572);
    EXPECT_EQ(gAttrPoolCursor, 5000);
    EXPECT_NE(GetObjectAttr(199, 24), nullptr);
    // A second reset needs nothing more.
    ResetWorldForRun(gWorldBlock + 256, nullptr);
    EXPECT_EQ(gAttributePoolCapacity, 7572);
}

// The pool holds at most kMaxAttributePoolCells cells, 48 of them spare. A
// world at that limit is indexed whole. A reset past it (a world no load
// checked) goes on: the alert says there is no room, the pool stays as it was
// and holds the objects that fit in walk order; the rest are left out.
TEST(WorldDb, PoolStopsAtItsLimitAndTheResetGoesOn) {
    // The root (1 cell), 255 objects of highest type 32767 and one of 32718:
    // 1 + 255 * 32768 + 32719 = 8,388,560 cells, 8 Mi less the spare.
    std::vector<Obj> kids;
    for (int i = 1; i <= 255; ++i) kids.push_back({i, {Attr(32767, {})}});
    kids.push_back({256, {Attr(32718, {})}});
    gAttributePoolCapacity = 5000;
    gAttrPointerPool = static_cast<uint8_t**>(AllocMemory(5000 * sizeof(uint8_t*)));
    HeadlessClearAlerts();
    LoadWorld(Layout({0, {}, kids}));
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(gAttributePoolCapacity, 8 * 1024 * 1024);
    EXPECT_EQ(gAttrPoolCursor, 8388560);
    EXPECT_NE(GetObjectAttr(256, 32718), nullptr);
    FreeMemory(gWorldBlock);

    // 32,699 objects of highest type 32767 under the root ask for 1,071,480,833
    // cells (8 GiB of pointers).
    kids.clear();
    for (int i = 1; i < kMaxObjects; ++i) kids.push_back({i, {Attr(32767, {})}});
    LoadWorld(Layout({0, {}, kids}));
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(gAttributePoolCapacity, 8 * 1024 * 1024);
    // 1 + 256 * 32768 cells do not fit, so objects 1 to 255 are indexed.
    EXPECT_EQ(gAttrPoolCursor, 1 + 255 * 32768);
    EXPECT_NE(GetObjectAttr(0, ATTR_STANDARD), nullptr);
    EXPECT_NE(GetObjectAttr(255, 32767), nullptr);
    EXPECT_EQ(GetObjectAttr(256, ATTR_STANDARD), nullptr);
    EXPECT_EQ(GetObjectAttr(32699, ATTR_STANDARD), nullptr);
    HeadlessClearAlerts();
}

// A VIEWPOINTS record with one viewpoint attached to object 0.
Bytes Viewpoints(int frames, int mode, std::vector<std::pair<int, std::array<int32_t, 3>>> keys) {
    Bytes vp(26 + 16 * keys.size() + 30, 0);  // an angle record and room to the minimum length
    StoreU16(vp.data(), 0, static_cast<uint16_t>(vp.size()));
    StoreU16(vp.data(), 2, 0);
    StoreU16(vp.data(), 16, static_cast<uint16_t>(frames));
    StoreU16(vp.data(), 18, static_cast<uint16_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        uint8_t* k = vp.data() + 26 + 16 * i;
        StoreU16(k, 0, static_cast<uint16_t>(keys[i].first));
        k[3] = static_cast<uint8_t>(mode);
        for (int c = 0; c < 3; ++c) StoreI32(k, 4 + 4 * c, keys[i].second[c]);
    }
    Bytes payload(2, 0);
    StoreI16(payload.data(), 0, 1);
    payload.insert(payload.end(), vp.begin(), vp.end());
    return Attr(17, payload);
}

int32_t PathX(int frame) { return LoadI32(gViewpointPoints[0], 12 * frame); }

TEST(WorldDb, ViewpointPathsRunBetweenKeysAndWrapToTheFirst) {
    LoadWorld(Layout({0, {Viewpoints(20, 1, {{0, {0, 0, 0}}, {10, {1000, -500, 7}}})}}));
    ASSERT_NE(gViewpointTable[0], nullptr);
    ASSERT_NE(gViewpointPoints[0], nullptr);
    EXPECT_EQ(gViewPathDataSize, 240);
    struct {
        int frame;
        int32_t x;
    } expected[] = {{0, 0}, {5, 500}, {9, 900}, {10, 1000}, {15, 500}, {19, 100}};
    for (auto e : expected) EXPECT_EQ(PathX(e.frame), e.x) << e.frame;
    EXPECT_EQ(LoadI32(gViewpointPoints[0], 12 * 5 + 4), -250);  // truncated toward zero

    // A spline passes through its keys; mode 0 holds each key's position.
    LoadWorld(Layout({0, {Viewpoints(8, 2, {{0, {0, 0, 0}}, {4, {400, 0, 0}}})}}));
    EXPECT_EQ(PathX(0), 0);
    EXPECT_EQ(PathX(4), 400);
    LoadWorld(Layout({0, {Viewpoints(8, 0, {{0, {5, 0, 0}}, {4, {400, 0, 0}}})}}));
    EXPECT_EQ(PathX(3), 5);
    EXPECT_EQ(PathX(7), 400);

    // No frames: nothing written, no division by zero.
    LoadWorld(Layout({0, {Viewpoints(0, 1, {{0, {5, 0, 0}}})}}));
    EXPECT_EQ(gViewPathDataSize, 0);
}

// Viewpoints not defined are 4-byte entries {4, 0xFFFF}: the ones after them
// keep their numbers.
TEST(WorldDb, ViewpointsAfterUndefinedOnesKeepTheirNumbers) {
    Bytes defined = Viewpoints(20, 1, {{0, {0, 0, 0}}, {10, {1000, 0, 0}}});
    Bytes record = Payload({3, 0, 4, 0, 0xFF, 0xFF, 4, 0, 0xFF, 0xFF});  // count 3, two undefined entries
    record.insert(record.end(), defined.begin() + 6, defined.end());     // the defined one's entry
    LoadWorld(Layout({0, {Attr(17, record)}}));
    EXPECT_EQ(gViewpointTable[0], nullptr);
    EXPECT_EQ(gViewpointTable[1], nullptr);
    ASSERT_NE(gViewpointTable[2], nullptr);
    ASSERT_NE(gViewpointPoints[2], nullptr);
    EXPECT_EQ(LoadI32(gViewpointPoints[2], 12 * 5), 500);
}

// A typed-record list: header records, 0xFFFF, groups each ended by 0xFFFF.
Bytes Rec(int kind, Bytes data) {
    Bytes r(4, 0);
    StoreU16(r.data(), 0, static_cast<uint16_t>(kind));
    StoreU16(r.data(), 2, static_cast<uint16_t>(4 + data.size()));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

TEST(WorldDb, NumberedRecordsAreFoundInTheirGroup) {
    auto num = [](int n, const char* text) {
        Bytes d(2, 0);
        StoreU16(d.data(), 0, static_cast<uint16_t>(n));
        d.insert(d.end(), text, text + std::strlen(text) + 1);
        if (d.size() % 2) d.push_back(0);
        return d;
    };
    Bytes list = Rec(9, {1, 2});
    list.insert(list.end(), {0xFF, 0xFF});
    for (Bytes r : {Rec(0, num(5, "five")), Rec(3, {1, 1})}) list.insert(list.end(), r.begin(), r.end());
    list.insert(list.end(), {0xFF, 0xFF});
    for (Bytes r : {Rec(3, {2, 2}), Rec(0, num(6, "six")), Rec(3, {3, 3})}) list.insert(list.end(), r.begin(), r.end());
    list.insert(list.end(), {0xFF, 0xFF, 0xFF, 0xFF});

    Bytes objects = Layout({0, {}});
    Bytes data = objects;
    size_t at = data.size();
    data.insert(data.end(), list.begin(), list.end());
    uint8_t* base = LoadWorld(data);
    gWorldRecordList = base + at;

    uint8_t* five = FindObjectRecord(5, 0);
    ASSERT_NE(five, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(five + 6), "five");
    uint8_t* extra = FindObjectRecord(6, 3);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra[4], 3);  // not the kind-3 record before the number was set
    EXPECT_EQ(FindObjectRecord(7, 0), nullptr);
    EXPECT_EQ(FindNumberedRecord(5, 0, nullptr), nullptr);

    // A record of length 0 ends the search instead of looping.
    StoreU16(five, 2, 0);
    EXPECT_EQ(FindObjectRecord(6, 0), nullptr);
}

TEST(WorldDb, DamagedWorldDataIsLeftOutNeverWalkedPast) {
    Obj a{1, {Attr(21, Int32s({1, 2, 3}))}};
    Obj b{2, {}};
    Obj c{3, {}};
    Bytes world = Layout({0, {}, {a, b, c}});
    // Object 1's record claims to run far past the data; object 2 links back to the root.
    size_t first = 68 + 2;
    StoreU16(world.data(), first + 68 + 2, 60000);
    size_t second = first + 68 + 16 + 2;
    StoreI32(world.data(), second + OBJ_SIBLING, -static_cast<int32_t>(second));
    LoadWorld(world);
    EXPECT_NE(GetObjectHeader(0), nullptr);
    EXPECT_EQ(GetObjectHeader(1), nullptr);
    EXPECT_NE(GetObjectHeader(2), nullptr);
    EXPECT_EQ(GetObjectHeader(3), nullptr);  // only reachable through the broken link

    // An object number beyond the index is not entered.
    LoadWorld(Layout({0, {}, {{32700, {}}, {5, {}}}}));
    EXPECT_NE(GetObjectHeader(5), nullptr);
}

TEST(WorldDb, LayoutEntriesAreResetForTheRun) {
    Bytes cnfg(256, 0);
    auto add = [&](int type, Bytes payload) {
        Bytes e = Attr(type, payload);
        cnfg.insert(cnfg.end(), e.begin(), e.end());
    };
    Bytes general(49, 0);
    general[12 - 4] = 77;
    add(0, general);
    Bytes instruments;
    for (auto [index, var, style] : std::vector<std::tuple<int, uint32_t, uint32_t>>{{3, 30, 300}, {150, 1, 1}, {99, 9, 9}}) {
        Bytes r(10, 0);
        StoreI16(r.data(), 0, static_cast<int16_t>(index));
        StoreU32(r.data(), 2, var);
        StoreU32(r.data(), 6, style);
        instruments.insert(instruments.end(), r.begin(), r.end());
    }
    instruments.insert(instruments.end(), {0xFF, 0xFF});
    add(16, instruments);
    cnfg.insert(cnfg.end(), {0xFF, 0xFF});
    gLayoutBlock = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(cnfg.size())));
    std::memcpy(gLayoutBlock, cnfg.data(), cnfg.size());
    gLayoutBlockUsed = gLayoutBlockCapacity = static_cast<int32_t>(cnfg.size());

    Bytes env(98, 0);
    StoreI32(env.data(), 40, 1234);
    env[72] = 5;
    gEnvironment = env.data();
    gNumUsers = 2;
    gLocalUser = 1;
    LoadWorld(Layout({0, {}}));
    EXPECT_EQ(gAmbientLight, 77);
    EXPECT_EQ(gInitialAmbientLight, 77);
    EXPECT_EQ(gInstrumentVariables[3], 30u);
    EXPECT_EQ(gInstrumentStyles[3], 300u);
    EXPECT_EQ(gInstrumentVariables[99], 9u);
    EXPECT_EQ(gInstrumentVariables[4], 0x80000000u);
    EXPECT_EQ(gInstrumentStyles[4], 0xFF010000u);
    EXPECT_EQ(LoadI32(env.data(), 36), 1234);
    EXPECT_EQ(env[68], 5);
    EXPECT_EQ(gCurrentUser, 1);
    EXPECT_EQ(gCurrentViewpoint, 1);
    // No colours on the root: the horizon takes its defaults.
    EXPECT_EQ(gHorizonSkyColour, 216);
    EXPECT_EQ(gHorizonGroundColour, 200);
    gEnvironment = nullptr;
}

TEST(WorldDb, ShippedDefaultWorldIndexes) {
    std::string path = BuildDataDir() + "/DEFAULT.KMX";
    int32_t size = GetChunkFileSize(path.c_str(), "WRLD", 0);
    ASSERT_GT(size, 256);
    gWorldBlockCapacity = size + 1000;
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(gWorldBlockCapacity));
    gWorldBlockUsed = LoadChunkFile(path.c_str(), gWorldBlock, gWorldBlockCapacity, "WRLD", 0);
    ASSERT_EQ(gWorldBlockUsed, size);
    ResetWorldForRun(gWorldBlock + 256, nullptr);
    EXPECT_NE(GetObjectHeader(0), nullptr);
    EXPECT_NE(GetObjectHeader(1), nullptr);
    EXPECT_NE(gViewpointTable[0], nullptr);
}

}  // namespace
