#include "engine/start/function_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/hierarchy.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/dynamics.h"
#include "engine/shell_services.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "tests/support/shipped_files.h"
#include "tests/support/world_builder.h"

namespace {

using namespace worldtest;
using P3 = std::array<int32_t, 3>;
using A3 = std::array<int, 3>;

// ---- the hand-built world -------------------------------------------------------------------------------

struct Viewpoint {
    int object, controlled;
    P3 key;
    int presetByte = 0;  // bits 5-7: plan or elevation view + 1
    int planShift = 0;
    int planMantissa = 0;  // with an angle record marked 0x8000
};

Bytes ViewpointEntry(const Viewpoint& v) {
    Bytes e(26, 0);
    StoreU16(e.data(), VPENT_OBJECT, uint16_t(v.object));
    StoreI16(e.data(), VPENT_CONTROLLED, int16_t(v.controlled));
    StoreI16(e.data(), VPENT_PROJECTILE, -1);
    StoreI16(e.data(), VPENT_GUN, -1);
    StoreU16(e.data(), VPENT_FRAMES, 1);
    StoreU16(e.data(), VPENT_KEYS, uint16_t(1 | v.planShift << 12));
    StoreU16(e.data(), VPENT_ANGLE_SWITCH, v.planMantissa ? 1 : 0);
    StoreI16(e.data(), VPENT_SCALE, 8192);
    e[VPENT_LOCKS] = uint8_t(v.presetByte);
    e[VPENT_VIEW_TYPE] = 0xFF;
    e = Cat({e, I16s({0, 0}), I32s({v.key[0], v.key[1], v.key[2]})});
    if (v.planMantissa) e = Cat({e, I16s({0, 0x8000, 0, 0, v.planMantissa, 8192})});
    StoreU16(e.data(), VPENT_LENGTH, uint16_t(e.size()));
    return e;
}

// DYNAMICS with its current and initial flags and reference object.
Bytes Dynamics(uint32_t flags, int reference = -1) {
    Bytes p(254, 0);
    StoreU32(p.data(), DYN_FLAGS - 4, flags);
    StoreU32(p.data(), DYN_INITIAL_FLAGS - 4, flags);
    StoreI16(p.data(), DYN_REFERENCE - 4, int16_t(reference));
    return Attr(ATTR_DYNAMICS, p);
}

// Root with three viewpoints: 0 on the mount (1) controlling object 2, 1 on
// the mount controlling object 3, 2 an elevation (view type 2) of the mount.
// Object 2 moves by its dynamics and turns by its rotations; object 3's
// active dynamics turn through object 4's rotations.
Obj TestWorld(std::vector<Bytes> rootExtra = {}) {
    std::vector<Viewpoint> vps = {{1, 2, {0, 0, -1000}},
                                  {1, 3, {0, 500, 0}},
                                  {1, 2, {0, 0, -2000}, 3 << 5, 2, 6000}};
    Bytes list = I16s({int(vps.size())});
    for (const Viewpoint& v : vps) list = Cat({list, ViewpointEntry(v)});
    std::vector<Bytes> rootAttrs = {Attr(ATTR_VIEWPOINTS, list)};
    for (const Bytes& b : rootExtra) rootAttrs.push_back(b);
    Obj mount{1, {1000, 0, 0}, {10, 10, 10}};
    Obj controlled{2, {5000, 0, 7000}, {200, 400, 600}, -1, {Rotations(0, 0, 0), Dynamics(0)}};
    Obj vehicle{3, {0, 0, 0}, {10, 10, 10}, -1, {Dynamics(0x80000000u, 4)}};
    Obj turret{4, {0, 0, 0}, {10, 10, 10}, -1, {Rotations(10, 20, 30)}};
    return Obj{0, {}, {}, -1, rootAttrs, {mount, controlled, vehicle, turret}};
}

// ---- camera and dispatch ----------------------------------------------------------------------------------

P3 Offsets() {
    return {LoadI32(gCurrentView, VIEWREC_OFFSETS), LoadI32(gCurrentView, VIEWREC_OFFSETS + 4),
            LoadI32(gCurrentView, VIEWREC_OFFSETS + 8)};
}
A3 Angles() {
    return {LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS), LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2),
            LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4)};
}
void SetCamera(P3 offsets, A3 angles) {
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), offsets[i]);
        StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), uint16_t(angles[i]));
    }
}
int16_t Scale() { return LoadI16(gCurrentView, VIEWREC_SCALE); }

// Runs function n as the drain does: the event value in gPickedObject.
int32_t Fn(uint32_t n, int16_t value = 0) {
    gPickedObject = value;
    return DispatchFunctionCode(FunctionCode(n));
}

uint8_t* DynamicsOf(int object) { return GetObjectAttr(uint32_t(object), ATTR_DYNAMICS); }
uint32_t FlagsB(int object) { return LoadU32(GetObjectHeader(uint32_t(object)), OBJ_FLAGS_B); }
A3 RotationsOf(int object) {
    const uint8_t* r = GetObjectAttr(uint32_t(object), ATTR_ROTATIONS);
    return {LoadU16(r, 4), LoadU16(r, 6), LoadU16(r, 8)};
}

struct FunctionsTest : ::testing::Test {
    T_TIMINGSTATUS clock{1000};
    void SetUp() override {
        gTimingDeviceStatus = &clock;
        LoadWorld(TestWorld());
        std::memset(gCurrentView, 0, sizeof gCurrentView);
        StoreI16(gCurrentView, VIEWREC_SCALE, 8192);
        StoreI16(gCurrentView, VIEWREC_BACKDROP, -1);
        gCurrentViewpoint = 255;
        gDefaultMoveStep = 1000;
        gDefaultTurnStep = 911;
        // The state of a fresh engine that these tests read (no engine is
        // started here: a test run before, or one of these, leaves its own).
        gTurnStepIndex = kFirstTurnStepIndex;
        gMoveStepIndex = kFirstMoveStepIndex;
        gNumUsers = 1;
        gLocalUser = gCurrentUser = 0;
        gDetailLevel = 0;
        gEventLoopResult = 0;
    }
    void TearDown() override { gTimingDeviceStatus = nullptr; }
};

}  // namespace

// ---- products ----------------------------------------------------------------------------------------------

TEST(FunctionProducts, StepTimesSineRoundsHalfUpAndSplitsLongSteps) {
    struct Case {
        int32_t s;
        int16_t t;
        int32_t expect;
    } cases[] = {
        {1000, 16384, 1000},
        {3, 8192, 2},             // 1.5 rounds up
        {-3, 8192, -1},           // -1.5 rounds up too
        {1000, -16384, -1000},
        {100000, 11585, 70709},   // 1,158,508,192 / 16384 = 70709.2: low half 24369 + 1 x 11585 x 4
        {-100000, 16384, -100000},  // high half -2, low half 31072
        {0x7FFFFFFF, 16384, 0x7FFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleBySine(c.s, c.t), c.expect) << c.s << " x " << c.t;
}

// ---- camera moves and turns ----------------------------------------------------------------------------------

TEST_F(FunctionsTest, MovesFollowTheCameraAnglesWithDefaultAndEventSteps) {
    struct Case {
        uint32_t n;
        int16_t value;
        A3 angles;
        P3 expect;
        int32_t moveStep = 1000;
    } cases[] = {
        {24, 0, {0, 0, 0}, {0, 1000, 0}},
        {25, 7, {0, 0, 0}, {0, -7, 0}},
        {26, 0, {0, 0, 0}, {1000, 0, 0}},
        {27, 3, {0, 0, 0}, {-3, 0, 0}},
        {28, 0, {0, 0, 0}, {0, 0, 1000}},
        {29, 0, {0, 0, 0}, {0, 0, -1000}},
        {75, 0, {0, 0, 0x4000}, {0, -1000, 0}},  // rolled a quarter: sideways is down
        {76, 0, {0, 0x8000, 0}, {1000, 0, 0}},   // turned round: left is +x
        {77, 0, {0, 0, 0}, {0, 0, 1000}},
        {77, 0, {0x4000, 0, 0}, {0, -1000, 0}},  // looking down
        {78, 10, {0, 0x4000, 0}, {10, 0, 0}},
        {81, 0, {0x1000, 0x1000, 0}, {0, 1000, 0}},
        {82, 5, {0, 0, 0}, {0, -5, 0}},
        {83, 0, {0, 0, 0}, {1000, 0, 0}},
        {84, 0, {0, 0x4000, 0}, {0, 0, -1000}},
        {85, 20, {0, 0x4000, 0}, {-20, 0, 0}},
        {86, 0, {0, 0, 0}, {0, 0, -1000}},
        // A step beyond 16 bits: 100000 x sin 45 degrees (11585) = 70709.
        {77, 0, {0, 0x2000, 0}, {-70709, 0, 70709}, 100000},
    };
    for (const Case& c : cases) {
        SetCamera({0, 0, 0}, c.angles);
        gDefaultMoveStep = c.moveStep;
        gOrbitDistance = 5;
        Fn(c.n, c.value);
        EXPECT_EQ(Offsets(), c.expect) << c.n << " value " << c.value;
        EXPECT_EQ(Angles(), c.angles) << c.n;
        EXPECT_EQ(gOrbitDistance, -1) << c.n;  // every move makes the orbit cache stale
    }
}

TEST_F(FunctionsTest, TurnsUseTheTurningStepAndNotInPlanViews) {
    struct Case {
        uint32_t n;
        int16_t value;
        A3 start, expect;
        int16_t planView = 0;
    } cases[] = {
        {65, 0, {0, 0, 0}, {0, 65536 - 911, 0}},
        {66, 100, {0, 0, 0}, {0, 100, 0}},
        {67, 0, {0, 0, 0}, {65536 - 911, 0, 0}},
        {68, 5, {0, 0, 0}, {5, 0, 0}},
        {69, 0, {0, 0, 0}, {0, 0, 911}},
        {70, 0, {0, 0, 0}, {0, 0, 65536 - 911}},
        {64, 0, {0x100, 0x200, 0x300}, {0, 0x200, 0}},
        {79, 0, {0, 0x1000, 0}, {0, 0x9000, 0}},
        {65, 0, {0, 0, 0}, {0, 0, 0}, 25000},
        {64, 0, {0x100, 0x200, 0x300}, {0x100, 0x200, 0x300}, 25000},
    };
    for (const Case& c : cases) {
        SetCamera({1, 2, 3}, c.start);
        gPlanView = c.planView;
        clock.milliseconds += 1000;
        Fn(c.n, c.value);
        EXPECT_EQ(Angles(), c.expect) << c.n;
        EXPECT_EQ(Offsets(), (P3{1, 2, 3})) << c.n;
    }
}

TEST_F(FunctionsTest, PlanViewMovesChangeTheDistanceAndItsShift) {
    struct Case {
        uint32_t n;
        int16_t value, viewType, mantissa, shift;
        int16_t expectMantissa, expectShift;
        P3 expect;
    } cases[] = {
        {81, 0, 0, 25000, 3, 26000, 3, {0, 8000, 0}},   // plan: up and farther
        {82, 0, 0, 25000, 3, 24000, 3, {0, -8000, 0}},
        {81, 0, 5, 25000, 3, 24000, 3, {0, 8000, 0}},   // from below: up and nearer
        {82, 0, 5, 25000, 3, 26000, 3, {0, -8000, 0}},
        {81, 0, 2, 25000, 3, 25000, 3, {0, 1000, 0}},   // an elevation: only up
        {82, 0, 0, 500, 0, 500, 0, {0, 0, 0}},          // it would pass the object
        {81, 2000, 0, 31000, 0, 16500, 1, {0, 2000, 0}},  // 33000 needs a shift
        {82, 0, 0, 16500, 1, 31000, 0, {0, -2000, 0}},    // 31000 needs none
        {81, 10000, 0, 30000, 15, 30000, 15, {0, 0, 0}},  // a shift of 16 is refused
        {85, 0, 1, 25000, 3, 24000, 3, {0, 0, -8000}},  // elevation 1 looks along -z
        {86, 0, 4, 25000, 3, 26000, 3, {-8000, 0, 0}},  // elevation 4 backs away along -x
        {85, 0, 0, 25000, 3, 25000, 3, {0, 0, 1000}},   // the plan moves as outside
    };
    for (const Case& c : cases) {
        SetCamera({0, 0, 0}, {0, 0, 0});
        gViewType = c.viewType;
        gPlanView = c.mantissa;
        gPlanViewKind = c.shift;
        Fn(c.n, c.value);
        EXPECT_EQ(gPlanView, c.expectMantissa) << c.n << " view " << c.viewType;
        EXPECT_EQ(gPlanViewKind, c.expectShift) << c.n << " view " << c.viewType;
        EXPECT_EQ(Offsets(), c.expect) << c.n << " view " << c.viewType;
    }
}

TEST_F(FunctionsTest, PansMoveInThePlaneOfThePlanView) {
    struct Case {
        uint32_t n;
        int16_t value, viewType;
        P3 expect;
        int16_t planView = 25000;
    } cases[] = {
        {92, 0, 0, {0, 0, 1000}}, {93, 0, 2, {0, -1000, 0}}, {94, 0, 1, {-1000, 0, 0}},
        {95, 0, 3, {0, 0, -1000}}, {94, 7, 4, {0, 0, -7}}, {95, 0, 5, {-1000, 0, 0}},
        {92, 0, 0, {0, 0, 0}, 0},  // not in a plan view
    };
    for (const Case& c : cases) {
        SetCamera({0, 0, 0}, {0, 0, 0});
        gViewType = c.viewType;
        gPlanView = c.planView;
        Fn(c.n, c.value);
        EXPECT_EQ(Offsets(), c.expect) << c.n << " view " << c.viewType;
    }
}

TEST_F(FunctionsTest, OrbitKeepsItsCacheUntilAMoveOrAViewpointMarksItStale) {
    Fn(160);  // viewpoint 0: object 2 is controlled, its centre (100, 200, 300)
    ASSERT_EQ(gCameraOrbitStale, 1);
    SetCamera({100, 200, -700}, {0, 0, 0});

    // Fresh angles: yaw 0x8000 (the camera is behind the centre), pitch 0,
    // distance 1000. A quarter turn puts the camera at -x of the centre.
    Fn(91, 0x4000);
    EXPECT_EQ(gCameraOrbitStale, 0);
    EXPECT_EQ(gOrbitDistance, 1000);
    EXPECT_EQ(gOrbitShift, 0);
    EXPECT_EQ(gOrbitYaw, 0xC000);
    EXPECT_EQ(Offsets(), (P3{-900, 200, 300}));
    EXPECT_EQ(Angles(), (A3{0, 0xC000, 0}));

    // A cached orbit ignores where the camera was put meanwhile.
    SetCamera({0, 0, 0}, {0, 0, 0});
    Fn(90, 0x4000);
    EXPECT_EQ(Offsets(), (P3{100, 200, -700}));
    EXPECT_EQ(Angles(), (A3{0, 0, 0}));

    // A move makes the distance stale, not the angles: 500 now, yaw kept.
    Fn(28, 500);
    Fn(88, 0x2000);
    EXPECT_EQ(gOrbitDistance, 500);
    // level = 500 cos 45 = 354; y = 500 sin 45 = 354; z = 354 x -1 = -354.
    EXPECT_EQ(Offsets(), (P3{100, 554, -54}));
    EXPECT_EQ(Angles(), (A3{0x2000, 0, 0}));

    // A long way off: 100000 is halved twice to 25000.
    gCameraOrbitStale = 1;
    SetCamera({100, 200, 300 - 100000}, {0, 0, 0});
    Fn(91, 0x4000);
    EXPECT_EQ(gOrbitDistance, 25000);
    EXPECT_EQ(gOrbitShift, 2);
    EXPECT_EQ(Offsets(), (P3{100 - 100000, 200, 300}));

    // Not in a plan view.
    gPlanView = 100;
    Fn(91, 0x4000);
    EXPECT_EQ(Offsets(), (P3{100 - 100000, 200, 300}));
}

// ---- viewpoints, presets and plan views ---------------------------------------------------------------------------

TEST_F(FunctionsTest, ViewpointFunctionsGoToTheirViewpointsWithinRange) {
    struct Case {
        uint32_t n;
        int16_t currentBefore;
        int16_t expectViewpoint;
        P3 expect;
    } cases[] = {
        {97, 255, 1, {0, 500, 0}},     // the default view counts as decade 0
        {160, 1, 0, {0, 0, -1000}},
        {32, 1, 0, {0, 0, -1000}},
        {96, 1, 0, {0, 0, -1000}},
        {161, 0, 1, {0, 500, 0}},
    };
    for (const Case& c : cases) {
        gCurrentViewpoint = c.currentBefore;
        gCameraOrbitStale = 0;
        gOrbitDistance = 7;
        Fn(c.n);
        EXPECT_EQ(gCurrentViewpoint, c.expectViewpoint) << c.n;
        EXPECT_EQ(Offsets(), c.expect) << c.n;
        EXPECT_EQ(gCameraOrbitStale, 1) << c.n;
        EXPECT_EQ(gOrbitDistance, -1) << c.n;
    }

    // A decade past viewpoint 99 goes nowhere and marks nothing.
    gCurrentViewpoint = 120;
    gCameraOrbitStale = 0;
    SetCamera({4, 5, 6}, {0, 0, 0});
    Fn(99);
    EXPECT_EQ(gCurrentViewpoint, 120);
    EXPECT_EQ(Offsets(), (P3{4, 5, 6}));
    EXPECT_EQ(gCameraOrbitStale, 0);

    // The preset viewpoint: elevation 2 at distance 6000 << 2 around the mount.
    Fn(162);
    EXPECT_EQ(gViewType, 2);
    EXPECT_EQ(gPlanView, 6000);
    EXPECT_EQ(gPlanViewKind, 2);
    EXPECT_EQ(Offsets(), (P3{1000, 0, -2000}));

    // Back to the viewpoint after a move.
    Fn(160);
    Fn(24);
    Fn(80);
    EXPECT_EQ(Offsets(), (P3{0, 0, -1000}));
}

TEST_F(FunctionsTest, PlanAndElevationViewsKeepThePerspectiveCamera) {
    SetCamera({10, 20, 30}, {0x100, 0x200, 0x300});
    Fn(160);  // object 2 at (5000, 0, 7000) is controlled
    SetCamera({10, 20, 30}, {0x100, 0x200, 0x300});

    // Plan: a new camera starts 25000 << 3 = 200000 above the object's offset.
    Fn(288);
    EXPECT_EQ(gViewType, 0);
    EXPECT_EQ(gPlanView, 25000);
    EXPECT_EQ(gPlanViewKind, 3);
    EXPECT_EQ(Offsets(), (P3{5010, 200020, 7030}));
    EXPECT_EQ(Angles(), (A3{0x4000, 0, 0}));
    gCameraOrbitStale = 0;
    Fn(288);  // a repeat changes nothing
    EXPECT_EQ(Offsets(), (P3{5010, 200020, 7030}));
    EXPECT_EQ(gCameraOrbitStale, 1);

    // Elevation 2 from the plan: the same distance, looking along +z.
    Fn(290);
    EXPECT_EQ(gViewType, 2);
    EXPECT_EQ(Offsets(), (P3{5010, 20, 7030 - 200000}));
    EXPECT_EQ(Angles(), (A3{0, 0, 0}));
    Fn(85);  // nearer by 1000 << 3
    EXPECT_EQ(gPlanView, 24000);
    EXPECT_EQ(Offsets(), (P3{5010, 20, 7030 - 192000}));

    // Perspective again: the saved camera, and the plan distance kept.
    Fn(294);
    EXPECT_EQ(gPlanView, 0);
    EXPECT_EQ(Offsets(), (P3{10, 20, 30}));
    EXPECT_EQ(Angles(), (A3{0x100, 0x200, 0x300}));
    Fn(294);
    EXPECT_EQ(Offsets(), (P3{10, 20, 30}));

    // The unmoved camera returns to the plan at the kept distance.
    Fn(288);
    EXPECT_EQ(gPlanView, 24000);
    EXPECT_EQ(Offsets(), (P3{5010, 20 + 192000, 7030}));

    // Below, from a moved perspective camera: a new camera and distance.
    Fn(294);
    SetCamera({0, 0, 0}, {0, 0, 0});
    Fn(293);
    EXPECT_EQ(gViewType, 5);
    EXPECT_EQ(gPlanView, 25000);
    EXPECT_EQ(Offsets(), (P3{5000, -200000, 7000}));
    EXPECT_EQ(Angles(), (A3{0xC000, 0, 0}));
}

TEST_F(FunctionsTest, AttachingTheOffsetsMakesAWorldCameraOfViewpoint100) {
    Fn(160);
    SetCamera({10, 20, 30}, {0x1000, 0, 0});
    Fn(111);
    // Offsets relative to object 2 (unturned, at (5000, 0, 7000)) become world
    // offsets of viewpoint 100 on the root; the angles stay.
    EXPECT_EQ(gViewViewpoints[0], kDefaultViewpoint);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_VIEWPOINT), kDefaultViewpoint);
    EXPECT_EQ(LoadU16(ViewpointRecord(kDefaultViewpoint), VPENT_OBJECT), 0);
    EXPECT_EQ(Offsets(), (P3{5010, 20, 7030}));
    EXPECT_EQ(Angles(), (A3{0x1000, 0, 0}));
    EXPECT_EQ(gSavedPerspectiveY, 20);
    EXPECT_EQ(gSavedPerspectiveAngleX, 0x1000);
    EXPECT_EQ(ControlledObject(), 2);  // the user still controls the same object
}

TEST_F(FunctionsTest, StoringTheViewStepsThroughTheChainAndItsGroups) {
    // Views 1 -> 2 -> 3 (end of the chain); view 3 starts a group of its own.
    // Their viewpoints are 0, 1 and the preset elevation 2.
    // The records stand in configuration entries (type 2) as the views do.
    constexpr int32_t kEntry = 4 + kViewRecordSize;
    std::vector<uint8_t> block(3 * kEntry, 0);
    std::array<uint8_t*, 3> records{};
    uint8_t* keptTable[4];
    std::memcpy(keptTable, gViewTable, sizeof keptTable);
    int32_t keptCount = gViewCount;
    int16_t keptMain = gMainViewNumber;
    for (int i = 0; i < 3; ++i) {
        uint8_t* e = block.data() + i * kEntry;
        StoreI16(e, 0, 2);
        StoreI16(e, 2, int16_t(kEntry));
        uint8_t* v = records[size_t(i)] = e + 4;
        StoreI16(v, VIEWREC_HALF_WIDTH, 100);
        StoreI16(v, VIEWREC_HALF_HEIGHT, 80);
        StoreI16(v, VIEWREC_SCALE, 8192);
        StoreI16(v, VIEWREC_ICON_SET, -2);
        StoreI16(v, VIEWREC_KEY_TABLE, -2);
        StoreI16(v, VIEWREC_DISPLAY, -2);
        StoreI16(v, VIEWREC_BACKDROP, -1);
        StoreI32(v, VIEWREC_OFFSETS, 100 * (i + 1));
        StoreI16(v, VIEWREC_VIEWPOINT, int16_t(i));
        StoreI16(v, VIEWREC_NEXT, int16_t(i < 2 ? i + 2 : -1));
        gViewTable[i + 1] = v;
    }
    StoreU16(records[2], VIEWREC_FLAGS, VIEWFLAG_BACKGROUND_OWNER);
    gViewCount = 4;
    gMainViewNumber = 1;
    gCurrentViewNumber = 1;
    gEditorKind = EDITOR_BEHOLDER;
    std::memcpy(gCurrentView, records[0], kViewRecordSize);
    SetCamera({7, 8, 9}, {0, 0, 0});
    auto hidden = [&] {
        std::array<bool, 3> h{};
        for (size_t i = 0; i < 3; ++i) h[i] = (LoadU16(records[i], VIEWREC_FLAGS) & VIEWFLAG_HIDDEN) != 0;
        return h;
    };

    // 1 -> 2: the working copy is kept in view 1; view 2 needs no re-marking.
    clock.milliseconds = 2000;
    Fn(113);
    EXPECT_EQ(LoadI32(records[0], VIEWREC_OFFSETS + 4), 8);
    EXPECT_EQ(gCurrentViewNumber, 2);
    EXPECT_EQ(Offsets()[0], 200);
    EXPECT_EQ(gViewViewpoints[0], 1);
    EXPECT_EQ(hidden(), (std::array<bool, 3>{false, false, false}));
    Fn(113);  // within the guard
    EXPECT_EQ(gCurrentViewNumber, 2);

    // 2 -> 3: view 3's group alone is shown; its viewpoint asks for elevation
    // 2 at 6000 << 2.
    clock.milliseconds = 3000;
    Fn(113);
    EXPECT_EQ(gCurrentViewNumber, 3);
    EXPECT_EQ(hidden(), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(gViewViewpoints[0], 2);
    EXPECT_EQ(gViewType, 2);
    EXPECT_EQ(gPlanView, 6000);
    EXPECT_EQ(gPlanViewKind, 2);

    // 3 -> the first view again: views 1 and 2 are shown, the first selected,
    // and its viewpoint has no plan view.
    clock.milliseconds = 4000;
    Fn(113);
    EXPECT_EQ(gCurrentViewNumber, 1);
    EXPECT_EQ(hidden(), (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(Offsets(), (P3{7, 8, 9}));
    EXPECT_EQ(gViewViewpoints[0], 0);
    EXPECT_EQ(gPlanView, 0);

    // Only the Beholder and the layout editor store views.
    gEditorKind = EDITOR_WORLD;
    clock.milliseconds = 5000;
    Fn(113);
    EXPECT_EQ(gCurrentViewNumber, 1);

    std::memcpy(gViewTable, keptTable, sizeof keptTable);
    gViewCount = keptCount;
    gMainViewNumber = keptMain;
}

// ---- steps, scale, detail, background -----------------------------------------------------------------------

TEST_F(FunctionsTest, StepTablesWrapAtBothEnds) {
    const int turns[] = {1821, 2731, 5462, 10923, 16384, 183, 364, 911};
    for (int expect : turns) {
        Fn(71);
        EXPECT_EQ(gDefaultTurnStep, expect);
    }
    EXPECT_EQ(gTurnStepIndex, 2);
    const int32_t moves[] = {50000, 100000, 50, 100};
    for (int32_t expect : moves) {
        Fn(87);
        EXPECT_EQ(gDefaultMoveStep, expect);
    }
    // An index outside the table leaves the step alone.
    gTurnStepIndex = 8;
    Fn(71);
    EXPECT_EQ(gDefaultTurnStep, 911);
}

TEST_F(FunctionsTest, ScaleDetailAndTextureDetailStopAtTheirLimits) {
    struct Case {
        uint32_t n;
        int32_t before, after;
    } scales[] = {{118, 256, 224}, {118, 255, 255}, {119, 0x3FFF, 18723}, {119, 0x4000, 0x4000}, {119, 224, 256}};
    for (const Case& c : scales) {
        StoreI16(gCurrentView, VIEWREC_SCALE, int16_t(c.before));
        Fn(c.n);
        EXPECT_EQ(Scale(), c.after) << c.n << " at " << c.before;
    }
    Case details[] = {{112, 10, -10}, {112, -10, -9}, {112, 3, 4}};
    for (const Case& c : details) {
        gDetailLevel = int16_t(c.before);
        Fn(c.n);
        EXPECT_EQ(gDetailLevel, c.after);
    }
    Case textures[] = {{268, 0, 0}, {268, 2, 1}, {269, 4, 4}, {269, 3, 4}};
    for (const Case& c : textures) {
        gTextureDetail = uint8_t(c.before);
        clock.milliseconds += 1000;
        Fn(c.n);
        EXPECT_EQ(gTextureDetail, c.after) << c.n << " at " << c.before;
    }
}

TEST_F(FunctionsTest, BackgroundModesCycleByEditorAndBackdrop) {
    struct Case {
        int mode;
        EditorKind editorKind;
        bool backdrop;
        int expect;
    } cases[] = {
        {3, EDITOR_SHAPE, true, 4}, {3, EDITOR_SHAPE, false, 2},  // the shape editor keeps 2 and 4
        {2, EDITOR_SHAPE, true, 4}, {2, EDITOR_SHAPE, false, 2}, {5, EDITOR_SHAPE, true, 2},
        {0, EDITOR_BEHOLDER, false, 1}, {3, EDITOR_BEHOLDER, false, 0}, {3, EDITOR_BEHOLDER, true, 4},
        {4, EDITOR_BEHOLDER, true, 5}, {5, EDITOR_BEHOLDER, true, 0},
    };
    for (const Case& c : cases) {
        gBackgroundMode = uint8_t(c.mode);
        gEditorKind = c.editorKind;
        StoreI16(gCurrentView, VIEWREC_BACKDROP, int16_t(c.backdrop ? 31 : -1));
        clock.milliseconds += 1000;
        Fn(120);
        EXPECT_EQ(gBackgroundMode, c.expect) << c.mode << " kind " << int(c.editorKind) << " " << c.backdrop;
    }
}

// ---- toggles and their guards ---------------------------------------------------------------------------------

TEST_F(FunctionsTest, TogglesIgnoreRepeatsWithinTheirGuard) {
    struct Step {
        int32_t ms;
        uint32_t n;
        uint8_t locks;
        int turn;  // y rotation offset after the step
        int background;
    } steps[] = {
        {1000, 79, 0, 0x8000, 0},
        {1200, 79, 0, 0x8000, 0},   // within 250 ms: once only
        {1250, 79, 0, 0x8000, 0},   // 250 ms is still within
        {1251, 79, 0, 0, 0},
        {1300, 115, 0x04, 0, 0},
        {1300, 116, 0x06, 0, 0},    // each lock has its own guard
        {1400, 115, 0x06, 0, 0},
        {1600, 115, 0x02, 0, 0},
        {2000, 120, 0x02, 0, 1},
        {2100, 120, 0x02, 0, 1},    // the background's guard is 100 ms
        {2101, 120, 0x02, 0, 2},
    };
    gBackgroundMode = 0;
    gWorldConfigFlags = 0;
    for (const Step& s : steps) {
        clock.milliseconds = s.ms;
        Fn(s.n);
        EXPECT_EQ(gCurrentView[VIEWREC_LOCKS], s.locks) << s.n << " at " << s.ms;
        EXPECT_EQ(Angles()[1], s.turn) << s.n << " at " << s.ms;
        EXPECT_EQ(gBackgroundMode, s.background) << s.n << " at " << s.ms;
    }

    // Option bits and the view path.
    clock.milliseconds = 5000;
    Fn(61);
    Fn(123);
    Fn(124);
    EXPECT_EQ(gWorldConfigFlags & 0x4030, 0x4030u);
    Fn(61);
    EXPECT_EQ(gWorldConfigFlags & 0x4000, 0x4000u);
    Fn(60);
    EXPECT_EQ(gShownViewPath, gViewViewpoints[0]);
    clock.milliseconds = 5300;
    Fn(61);
    Fn(60);
    EXPECT_EQ(gWorldConfigFlags & 0x4000, 0u);
    EXPECT_EQ(gShownViewPath, -1);
}

// ---- users --------------------------------------------------------------------------------------------------------

TEST_F(FunctionsTest, InASharedWorldOnlyTheLocalUserMovesTheCamera) {
    gNumUsers = 2;
    gLocalUser = 0;
    gCurrentUser = 1;  // its viewpoint (1) controls object 3
    SetCamera({1, 2, 3}, {4, 5, 6});
    StoreI16(gCurrentView, VIEWREC_SCALE, 1000);
    for (uint32_t n : {24u, 65u, 77u, 71u, 87u, 112u, 115u, 118u, 120u, 61u, 264u, 106u, 107u}) {
        clock.milliseconds += 1000;
        Fn(n);
    }
    EXPECT_EQ(Offsets(), (P3{1, 2, 3}));
    EXPECT_EQ(Angles(), (A3{4, 5, 6}));
    EXPECT_EQ(Scale(), 1000);
    EXPECT_EQ(gDefaultTurnStep, 911);
    EXPECT_EQ(gDefaultMoveStep, 1000);
    EXPECT_EQ(gDetailLevel, 0);
    EXPECT_EQ(gCurrentView[VIEWREC_LOCKS], 0);
    EXPECT_EQ(gWorldConfigFlags & 0x4000, 0u);
    EXPECT_EQ(gEventLoopResult, 0u);

    // The object functions act on the event's user's own object.
    Fn(17);
    EXPECT_EQ(LoadI32(DynamicsOf(3), 40), 1000);
    EXPECT_EQ(LoadI32(DynamicsOf(2), 40), 0);

    // The local user moves the camera, but mode switches need a single user.
    gCurrentUser = 0;
    Fn(24);
    Fn(264);
    EXPECT_EQ(Offsets(), (P3{1, 1002, 3}));
    EXPECT_EQ(gEventLoopResult, 0u);
    gNumUsers = 1;
    Fn(264);
    EXPECT_EQ(gEventLoopResult, uint32_t(MODE_BEHOLDER));

    // A user number outside the view slots controls nothing.
    gCurrentUser = 40;
    Fn(17);
    Fn(1);
    EXPECT_EQ(ControlledObject(), -1);
    EXPECT_EQ(LoadI32(DynamicsOf(3), 40), 1000);
}

// ---- the controlled object ------------------------------------------------------------------------------------

TEST_F(FunctionsTest, ObjectFunctionsSteerTheControlledObject) {
    Fn(160);  // object 2
    ASSERT_EQ(ControlledObject(), 2);
    struct Case {
        uint32_t n;
        int16_t value;
        int32_t field;
        int32_t expect;
        bool word;
    } cases[] = {
        // Turning speeds are stored, not added (dynamics flags not negative).
        {1, 0, 130, 911, true}, {1, 0, 130, 911, true}, {2, 5, 130, -5, true}, {3, 0, 128, -911, true},
        {4, 0, 128, 911, true}, {5, 0, 132, -911, true}, {6, 0, 132, 911, true},
        // Thrust is stored too.
        {8, 0, 64, 1000, false}, {8, 0, 64, 1000, false}, {9, 0, 64, -1000, false}, {10, 0, 60, 1000, false},
        {11, 3, 60, -3, false}, {12, 0, 68, 1000, false}, {13, 0, 68, -1000, false},
        // Velocities are added to.
        {17, 0, 40, 1000, false}, {17, 0, 40, 2000, false}, {18, 7, 40, 1993, false}, {19, 0, 36, 1000, false},
        {20, 0, 36, 0, false}, {21, 0, 44, 1000, false}, {22, 2, 44, 998, false},
    };
    for (const Case& c : cases) {
        Fn(c.n, c.value);
        const uint8_t* d = DynamicsOf(2);
        EXPECT_EQ(c.word ? int32_t(LoadI16(d, size_t(c.field))) : LoadI32(d, size_t(c.field)), c.expect) << c.n;
        EXPECT_EQ(FlagsB(2) & 0x600000, 0x600000u) << c.n;
    }
    Fn(16);
    for (int at : {36, 40, 44}) EXPECT_EQ(LoadI32(DynamicsOf(2), size_t(at)), 0);
    Fn(49);
    EXPECT_EQ(FlagsB(2) & 0x600000, 0u);

    // Active dynamics without rotations: object 3 turns through object 4.
    Fn(161);
    Fn(1, 100);
    Fn(3, 100);
    Fn(6, 0);
    EXPECT_EQ(RotationsOf(4), (A3{65536 + 10 - 100, 20 + 100, 30 + 911}));
    EXPECT_EQ(FlagsB(3) & 0x600000, 0x600000u);

    // Controlling an object with neither record (the mount) does nothing.
    StoreI16(gViewpointTable[1], VPENT_CONTROLLED, 1);
    for (uint32_t n : {1u, 8u, 17u, 16u}) Fn(n);
    EXPECT_EQ(FlagsB(1), 0u);
}

TEST_F(FunctionsTest, TriggersRaiseEventBitsOnThePickedObject) {
    Fn(50, 2);
    EXPECT_EQ(gActivatedObject, 2);
    Fn(275, 4);
    EXPECT_EQ(LoadU16(GetObjectHeader(2), OBJ_RUNTIME_WORD), 1);
    EXPECT_EQ(LoadU16(GetObjectHeader(4), OBJ_RUNTIME_WORD), 1 << 3);
    EXPECT_EQ(gActivatedObject, 4);
    // No object, or one that does not exist.
    Fn(287, 0);
    Fn(287, 99);
    EXPECT_EQ(gActivatedObject, 4);
}

// ---- the world, windows, menus and the shell ------------------------------------------------------------------

TEST_F(FunctionsTest, RestartPutsTheWorldBackAndKeepsTheUser) {
    StoreU16(GetObjectAttr(4, ATTR_ROTATIONS), 4, 777);
    gCurrentUser = 3;
    gKplErrorTextReady = 1;
    Fn(63);
    EXPECT_EQ(RotationsOf(4), (A3{10, 20, 30}));
    EXPECT_EQ(gCurrentUser, 3);
    EXPECT_EQ(gKplErrorTextReady, 0);
}

TEST_F(FunctionsTest, ScriptWindowsCloseAndTheFailedObjectStops) {
    char* text = gKplErrorReport;
    std::strcpy(text, "Division by zero");
    text[-1] = 1;  // the window's stay flag
    gKplErrorText = text;
    gKplErrorPending = 1;
    gKplErrorObject = 3;
    Fn(346);
    EXPECT_EQ(FlagsB(3) & kFlagsBProgramsOff, kFlagsBProgramsOff);
    EXPECT_EQ(gKplErrorPending, 0);
    EXPECT_EQ(gKplErrorObject, -1);
    // The pause choice is bit 0x02, the one Display Options sets.
    EXPECT_EQ(gWorldConfigFlags & 0x02, 0x02u);
    text[-1] = 0;
    gKplErrorPending = 1;
    Fn(344);
    EXPECT_EQ(gWorldConfigFlags & 0x02, 0u);
    gKplPrintOpen = 1;
    Fn(345);
    EXPECT_EQ(gKplPrintOpen, 0);
}

TEST_F(FunctionsTest, TheMenuFunctionsStopQuietlyWithoutTheirMenu) {
    gEditorKind = EDITOR_BEHOLDER;
    std::strcpy(gCurrentMenuName, "MENU_NONE");
    SetCamera({1, 2, 3}, {0, 0, 0});
    for (uint32_t n = 128; n <= 159; ++n) EXPECT_EQ(Fn(n), 0);
    EXPECT_EQ(Offsets(), (P3{1, 2, 3}));
    EXPECT_EQ(gEventLoopResult, 0u);
}

// File Operations starts in the current folder, whatever its name holds
// (a '\\' is part of a Linux name, not a separator), and then in the folder
// of the file chosen last.
TEST_F(FunctionsTest, FileOperationsStartInTheCurrentFolderThenTheLastChoice) {
    TempDir dir;
    const std::string odd = dir.file("Worlds\\Old"), other = dir.file("Other");
    std::filesystem::create_directories(odd);
    std::filesystem::create_directories(other);
    WriteBytes(other + "/NOTES.TXT", {1});
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(odd);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice(other + "/NOTES.TXT");
    Fn(298);
    HeadlessQueueFileChoice("");
    Fn(298);
    std::filesystem::current_path(kept);
    ASSERT_EQ(HeadlessFileDialogs().size(), 2u);
    EXPECT_EQ(HeadlessFileDialogs()[0].title, "File Operations");
    EXPECT_EQ(HostPath(HeadlessFileDialogs()[0].folder), odd + "/");
    EXPECT_EQ(HostPath(HeadlessFileDialogs()[1].folder), other + "/");
}

TEST_F(FunctionsTest, ShellFeaturesGoToTheShellServices) {
    HeadlessClearShellCalls();
    gEditorKind = EDITOR_BEHOLDER;
    for (uint32_t n : {72u, 265u, 266u, 267u, 299u, 301u, 302u}) Fn(n);
    gModeCode = uint32_t(MODE_BROWSER);  // no frame to hide in browser-style viewing
    clock.milliseconds += 1000;
    Fn(302);
    gCurrentUser = 1;  // printing is the local user's
    Fn(266);
    Fn(267);
    EXPECT_EQ(HeadlessShellCalls(),
              (std::vector<std::string>{"RunDeviceSetup 100", "RunDeviceSetup 0", "RequestPrint", "PrinterSetup",
                                        "RunAboutDialog", "ToggleInterlace", "HideWindowFrame"}));
    // A File command whose file selector is cancelled changes nothing.
    gDirtyFlags = CHUNKBIT_SHAPES;
    EXPECT_EQ(Fn(305), -1);
    EXPECT_EQ(gDirtyFlags, CHUNKBIT_SHAPES);
}

TEST_F(FunctionsTest, HelpShowsTheWorldTextOrSaysThereIsNone) {
    HeadlessClearAlerts();
    Fn(296);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].messageType, 1);
    EXPECT_EQ(HeadlessAlerts()[0].buttonKind, 1);

    const char text[] = "Page one\fPage two";
    LoadWorld(TestWorld({Attr(ATTR_TEXT, Bytes(text, text + sizeof text))}));
    Fn(296);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    // The world's text keeps its page breaks.
    EXPECT_STREQ(reinterpret_cast<const char*>(GetObjectAttr(0, ATTR_TEXT) + 4), text);
}

// ---- the shipped world in the headless host ---------------------------------------------------------------------

TEST(FunctionKeys, ThePressedUpKeyWalksTheDefaultWorldCameraForward) {
    ShippedHome home;
    ASSERT_EQ(InitEngine(home.file("DEFAULT.KMX").c_str()), 0);
    // As the shell starts a world: the first view, the reset, the Beholder.
    SelectView(0);
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    ASSERT_EQ(HeadlessRunFrames(2).frames, 2);
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    std::vector<uint8_t> before(s.presented, s.presented + s.width * s.height);
    ASSERT_NE(std::count(before.begin(), before.end(), before[s.width * s.height / 2]), s.width * s.height);
    int32_t z = LoadI32(ViewRecord(gCurrentViewNumber), VIEWREC_OFFSETS + 8);

    // Held for three frames, the up key posts function 77 at each poll: three
    // steps of the default 1000 along the unturned view.
    KeyboardDeviceKey(0x48, true, 0, 0);
    HeadlessRunFrames(3);
    KeyboardDeviceKey(0x48, false, 0, 0);
    HeadlessRunFrames(2);
    EXPECT_EQ(LoadI32(ViewRecord(gCurrentViewNumber), VIEWREC_OFFSETS + 8), z + 3000);

    s = DisplayDeviceSurface();
    std::vector<uint8_t> after(s.presented, s.presented + s.width * s.height);
    EXPECT_NE(before, after);
    RunExitRoutines();
}

// Network Users kept in the preferences: the block has no byte to spare, and
// nothing free behind it, so it moves as the users record goes in. The
// engine's pointers into it (here a view record in its header) move with it.
TEST(NetworkUsers, KeptInAFullPreferencesBlockTheyCarryTheEnginesPointers) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    constexpr int32_t kNetUsersFunction = 297;
    constexpr int16_t kOkItem = 8;
    constexpr size_t kKeeper = 20;  // the dialogue's radio value: 0 the preferences
    constexpr int32_t kViewAt = 100;
    uint8_t* const savedBlock = gConfigBlock;
    const int32_t savedCapacity = gConfigBlockCapacity, savedUsed = gConfigBlockUsed;
    uint8_t* const savedView = gViewTable[0];
    // An entry of a kind the engine passes over, long enough that the
    // users record takes the block past its allocation, then the end mark.
    constexpr int16_t kOtherKind = 0x70;
    constexpr int32_t kOtherLength = 230;
    Bytes entries(size_t(kOtherLength), 0);
    StoreI16(entries.data(), CFGENTRY_TYPE, kOtherKind);
    StoreI16(entries.data(), CFGENTRY_LENGTH, kOtherLength);
    entries.insert(entries.end(), {0xFF, 0xFF, 4, 0});
    const int32_t used = kConfigEntriesStart + int32_t(entries.size());
    // The block and a small one right behind it, so that the block cannot
    // grow where it stands: pairs that the arena's holes keep apart are set
    // aside until one lies together.
    std::vector<void*> setAside;
    void* behind = nullptr;
    const size_t extent = ((size_t(used) + kArenaGrain - 1) & ~(kArenaGrain - 1)) + kArenaGuard;
    for (int k = 0; k < 4096 && !behind; ++k) {
        gConfigBlock = static_cast<uint8_t*>(AllocMemory(used));
        void* probe = AllocMemory(16);
        ASSERT_TRUE(gConfigBlock && probe);
        if (static_cast<uint8_t*>(probe) == gConfigBlock + extent) {
            behind = probe;
        } else {
            setAside.push_back(gConfigBlock);
            setAside.push_back(probe);
        }
    }
    ASSERT_NE(behind, nullptr) << "no block came to lie behind the preferences";
    std::memset(gConfigBlock, 0, size_t(kConfigEntriesStart));
    std::memcpy(gConfigBlock + kConfigEntriesStart, entries.data(), entries.size());
    gConfigBlock[kViewAt] = 0x5A;
    gConfigBlockCapacity = gConfigBlockUsed = used;
    const uint8_t* const before = gConfigBlock;
    gViewTable[0] = gConfigBlock + kViewAt;

    bool answered = false;
    std::function<void()> answer = [&] {
        T_ITEMSTATE* items = gOpenDialogues[gOpenDialogueCount].items;
        if (gOpenDialogueCount == 0 || !gDialogueData || !items || !items[kOkItem].item) return HeadlessPostPerPump(answer);
        auto* record = static_cast<uint8_t*>(gDialogueData);
        StoreI16(record, USERS_COUNT, 3);
        StoreI16(record, USERS_LOCAL, 2);  // shown counting from 1
        record[kKeeper] = 0;
        const T_ITEMSTATE& ok = items[kOkItem];
        for (uint16_t buttons : {0, 1, 0})
            HeadlessPostPerPump([=] { PointerDeviceSet(int16_t((ok.x0 + ok.x1) / 2), int16_t((ok.y0 + ok.y1) / 2), buttons); });
        answered = true;
    };
    HeadlessPostPerPump(answer);
    Fn(kNetUsersFunction);
    EXPECT_TRUE(answered);
    EXPECT_NE(gConfigBlock, before) << "the block moved";
    EXPECT_EQ(gConfigBlockUsed, used + 20);
    const uint8_t* users = gConfigBlock + kConfigEntriesStart + kOtherLength;
    EXPECT_EQ(LoadI16(users, CFGENTRY_TYPE), CFG_USERS);
    EXPECT_EQ(LoadI16(users, USERS_COUNT), 3);
    EXPECT_EQ(LoadI16(users, USERS_LOCAL), 1);
    EXPECT_EQ(gViewTable[0], gConfigBlock + kViewAt);
    EXPECT_EQ(*gViewTable[0], 0x5A);

    FreeMemory(behind);
    for (void* p : setAside) FreeMemory(p);
    FreeMemory(gConfigBlock);
    gConfigBlock = savedBlock;
    gConfigBlockCapacity = savedCapacity;
    gConfigBlockUsed = savedUsed;
    gViewTable[0] = savedView;
    RunExitRoutines();
}
