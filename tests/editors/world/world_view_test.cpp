// The world editor's view: the plan, elevation, perspective and look-at
// cameras on a small hand-built world, worked out by hand; the grid settings
// dialogue run through the bridge with a scripted user, and the grid it draws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/world_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using V3 = std::array<int32_t, 3>;
using A3 = std::array<int, 3>;

V3 Offsets() {
    return {LoadI32(gCurrentView, VIEWREC_OFFSETS), LoadI32(gCurrentView, VIEWREC_OFFSETS + 4),
            LoadI32(gCurrentView, VIEWREC_OFFSETS + 8)};
}
A3 RotOffsets() {
    return {LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS), LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 2),
            LoadU16(gCurrentView, VIEWREC_ROT_OFFSETS + 4)};
}
V3 Eye() {
    return {LoadI32(gCurrentView, VIEWREC_EYE), LoadI32(gCurrentView, VIEWREC_EYE + 4), LoadI32(gCurrentView, VIEWREC_EYE + 8)};
}
void SetEye(V3 e) {
    for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), e[size_t(i)]);
}
// A command as a user gives it, past the debounce of the one before.
void Command(uint32_t code) {
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchWorldCommand(code);
}
void SetCamera(V3 offsets, A3 rot) {
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), offsets[size_t(i)]);
        StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), uint16_t(rot[size_t(i)]));
    }
}

// Root 0 (a million units a side) holds object 1 at (100000, 2000, 300000),
// 4000 x 6000 x 8000, whose child 2 lies at (1000, 1000, 1000) inside it,
// 2000 units a side. Box centres in world coordinates: 1 at (102000, 5000,
// 304000), 2 at (102000, 4000, 302000).
struct WorldView : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                      {Obj{1, {100000, 2000, 300000}, {4000, 6000, 8000}, -1, {}, {Obj{2, {1000, 1000, 1000}, {2000, 2000, 2000}}}}}});
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
};

const V3 kPerspective = {11, 22, 33};
const A3 kPerspectiveAngles = {100, 200, 300};

// Each view command from the perspective view: the camera steps back from the
// object's box centre by d = |dx| + |dy| + |dz| between the eye and that
// centre (200000 above the eye for the root), looking along the view's axis;
// d is kept as gPlanView << gPlanViewKind in 16 bits. Perspective brings the
// camera back.
TEST_F(WorldView, ViewCommandsMoveTheCameraToWhereTheyLook) {
    struct Case {
        const char* what;
        uint32_t command;
        int16_t object;
        V3 eye;
        V3 offsets;
        A3 angles;
        int16_t planView, kind, type;
    };
    const Case cases[] = {
        // d = 12000 + 4000 + 54000 = 70000: halved once to 35000, kind 2, 70000 >> 2.
        {"plan", WORLDCMD_PLAN, 1, {90000, 1000, 250000}, {102000, 75000, 304000}, {0x4000, 0, 0}, 17500, 2, 0},
        // d = 100000: halved once to 50000, kind 2, 25000.
        {"north", WORLDCMD_NORTH_ELEVATION, 1, {102000, 5000, 204000}, {102000, 5000, 404000}, {0, 0x8000, 0}, 25000, 2, 1},
        // The child's centre through its parent; d = 10000 stays as it is.
        {"south", WORLDCMD_SOUTH_ELEVATION, 2, {102000, 4000, 292000}, {102000, 4000, 292000}, {0, 0, 0}, 10000, 0, 2},
        // d = 32000, the largest kept as it is.
        {"east", WORLDCMD_EAST_ELEVATION, 1, {102000, 5000, 336000}, {134000, 5000, 304000}, {0, 0x4000, 0}, 32000, 0, 3},
        // d = 32001: no halving, kind 1, 16000.
        {"west", WORLDCMD_WEST_ELEVATION, 1, {102000, 5000, 271999}, {69999, 5000, 304000}, {0, 0xC000, 0}, 16000, 1, 4},
        // No current object: the root, 200000 above the eye; halved twice to 50000, kind 3.
        {"plan of the root", WORLDCMD_PLAN, -1, {5000, 6000, 7000}, {5000, 206000, 7000}, {0x4000, 0, 0}, 25000, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCamera(kPerspective, kPerspectiveAngles);
        SetEye(c.eye);
        SetCurrentObject(c.object);
        Command(c.command);
        EXPECT_EQ(Offsets(), c.offsets);
        EXPECT_EQ(RotOffsets(), c.angles);
        EXPECT_EQ(gPlanView, c.planView);
        EXPECT_EQ(gPlanViewKind, c.kind);
        EXPECT_EQ(gViewType, c.type);
        EXPECT_EQ(LoadI16(gWorldMenuBlock, WMENU_VIEW_TYPE), c.type);
        EXPECT_EQ(LoadI16(gCnfgSettings, SETTINGS_VIEW_DIRECTION), c.type);
        EXPECT_GE(gCurrentObject, 0);
        Command(WORLDCMD_PERSPECTIVE);
        EXPECT_EQ(Offsets(), kPerspective);
        EXPECT_EQ(RotOffsets(), kPerspectiveAngles);
        EXPECT_EQ(gPlanView, 0);
        EXPECT_EQ(LoadI16(gWorldMenuBlock, WMENU_VIEW_TYPE), kViewTypePerspective);
    }
    EXPECT_EQ(gCurrentObject, 0);  // the root, by number
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// The same view twice does nothing the second time; another plan view from a
// plan view keeps the perspective camera saved by the first; Perspective
// outside a plan view does nothing.
TEST_F(WorldView, PlanViewsKeepTheFirstSavedCamera) {
    SetCamera(kPerspective, kPerspectiveAngles);
    SetEye({90000, 1000, 250000});
    SetCurrentObject(1);
    Command(WORLDCMD_PLAN);
    const V3 plan = Offsets();
    SetEye({0, 0, 0});
    Command(WORLDCMD_PLAN);
    EXPECT_EQ(Offsets(), plan);
    // North from the eye at 0: d = 102000 + 5000 + 304000 = 411000, halved 3 times to 51375.
    Command(WORLDCMD_NORTH_ELEVATION);
    EXPECT_EQ(Offsets(), (V3{102000, 5000, 715000}));
    EXPECT_EQ(gPlanViewKind, 4);
    EXPECT_EQ(gPlanView, 51375 / 2);
    Command(WORLDCMD_PERSPECTIVE);
    EXPECT_EQ(Offsets(), kPerspective);
    EXPECT_EQ(RotOffsets(), kPerspectiveAngles);
    SetCamera({1, 2, 3}, {4, 5, 6});
    Command(WORLDCMD_PERSPECTIVE);
    EXPECT_EQ(Offsets(), (V3{1, 2, 3}));
}

// Looking at an object: the eye at its box centre, the camera s = the sum of
// its sizes above and 2 s in front of it, tilted down by atan(1/2) so that it
// points at the centre. The command chooses by name: in this world without
// names the list has nothing to show and the camera stays where it was.
TEST_F(WorldView, LookAtObjectLooksDownAtTheBoxCentre) {
    EXPECT_EQ(kLookAtPitch, uint16_t(std::lround(std::atan(0.5) * 32768 / M_PI)));
    ASSERT_TRUE(LookAtObject(2));
    EXPECT_EQ(Eye(), (V3{102000, 4000, 302000}));
    EXPECT_EQ(Offsets(), (V3{102000, 10000, 290000}));  // s = 6000
    EXPECT_EQ(RotOffsets(), (A3{kLookAtPitch, 0, 0}));
    EXPECT_FALSE(LookAtObject(7));

    SetCamera(kPerspective, kPerspectiveAngles);
    SetCurrentObject(1);
    Command(WORLDCMD_LOOK_AT_OBJECT);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(Offsets(), kPerspective);
    EXPECT_EQ(gCurrentObject, 1);
}

// ---- the grid ------------------------------------------------------------------------------------

struct WorldGrid : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        gCnfgSettings[SETTINGS_PLAY_OPTIONS] &= uint8_t(~PLAYOPT_GRID_ON);
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // Grid Settings with a user who types the spacing and the size, picks the
    // drawing order (0: neither), clicks Display Grid when `toggle`, and presses OK.
    static void GridSettings(const std::string& spacing, const std::string& size, int32_t order, bool toggle) {
        std::vector<T_DIALOGACTION> script = {DialogSetText(IDC_GRID_SPACING, spacing), DialogSetText(IDC_GRID_SIZE, size)};
        if (order) script.push_back(DialogPress(order));
        if (toggle) script.push_back(DialogPress(IDC_GRID_DISPLAY));
        script.push_back(DialogPress(IDOK));
        HeadlessDialogs().Queue(script);
        Command(WORLDCMD_GRID_SETTINGS);
    }
    // The frame the grid command presents when the user cancels its
    // dialogue, to tell the grid from what else the view shows.
    static std::vector<uint8_t> Frame() {
        HeadlessDialogs().Queue({DialogEscape()});
        Command(WORLDCMD_GRID_SETTINGS);
        const T_DISPLAYSURFACE s = DisplayDeviceSurface();
        return {s.presented, s.presented + s.width * s.height};
    }
    // Whether the grid's colour is at (x, y) now and was not in `before`.
    static bool GridAt(const std::vector<uint8_t>& before, int x, int y) {
        const T_DISPLAYSURFACE s = DisplayDeviceSurface();
        const size_t i = size_t(y * s.width + x);
        return s.presented[i] == gGridLineColour && before[i] != gGridLineColour;
    }
    // The columns of the view's right half (the left one holds the in-world
    // tool panel) that the grid crosses from top to bottom: more than half
    // their pixels turned into the grid's colour (the in-world menu bar and
    // status lines cover the rest).
    static std::vector<int> GridColumns(const std::vector<uint8_t>& before) {
        const int left = LoadI16(gCurrentView, VIEWREC_CENTRE_X), right = LoadI16(gCurrentView, VIEWREC_RIGHT);
        const int top = LoadI16(gCurrentView, VIEWREC_TOP), bottom = LoadI16(gCurrentView, VIEWREC_BOTTOM);
        std::vector<int> columns;
        for (int x = left; x <= right; ++x) {
            int n = 0;
            for (int y = top; y <= bottom; ++y) n += GridAt(before, x, y);
            if (2 * n > bottom - top + 1) columns.push_back(x);
        }
        return columns;
    }
    static int GridPixels(const std::vector<uint8_t>& before) {
        const T_DISPLAYSURFACE s = DisplayDeviceSurface();
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) n += GridAt(before, x, y);
        return n;
    }
};

// Plan of the root: the camera 200000 above the eye. Vertical grid lines lie
// b x aspect x half width / (200000 x scale) pixels apart (aspect and scale
// as 2.14 fractions): the dialogue's spacing sets b, its Display Grid check
// shows and hides the grid, a spacing whose lines would lie closer than 8
// pixels draws none.
TEST_F(WorldGrid, TheDialoguesValuesChangeThePlanGrid) {
    SetCurrentObject(-1);
    Command(WORLDCMD_PLAN);
    ASSERT_EQ(gPlanView << gPlanViewKind, 200000);
    const std::vector<uint8_t> plain = Frame();
    const double aspect = LoadI16(gCurrentView, VIEWREC_ASPECT_X) / 16384.0;
    const double scale = LoadI16(gCurrentView, VIEWREC_SCALE) / 16384.0;
    const double halfWidth = LoadI16(gCurrentView, VIEWREC_HALF_WIDTH);
    auto gap = [&](double b) { return b * aspect * halfWidth / (200000 * scale); };
    // The lines fall every `step` pixels (to a pixel) across the view.
    auto expectLinesEvery = [&](double step) {
        const std::vector<int> columns = GridColumns(plain);
        ASSERT_GE(columns.size(), 2u);
        for (size_t i = 1; i < columns.size(); ++i) EXPECT_NEAR(columns[i] - columns[i - 1], step, 1.0) << i;
        EXPECT_NEAR(double(columns.size()), halfWidth / step, 1.0);
    };

    GridSettings("10000", "30", IDC_GRID_POSTDRAW, true);
    EXPECT_EQ(gGridSpacing, 10000);
    EXPECT_EQ(gGridDisplayList, kGridAfterWorld);
    EXPECT_NE(gCnfgSettings[SETTINGS_PLAY_OPTIONS] & PLAYOPT_GRID_ON, 0);
    EXPECT_NE(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_GRID_ON, 0);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    EXPECT_EQ(HeadlessDialogs().Runs()[1].templateNumber, IDD_GRID_SETTINGS);
    expectLinesEvery(gap(10000));

    GridSettings("20000", "30", 0, false);
    EXPECT_EQ(gGridSpacing, 20000);
    expectLinesEvery(gap(20000));

    // 5000 units lie 5.95 pixels apart: no grid at all.
    ASSERT_LT(gap(5000), kGridMinPixels);
    GridSettings("5000", "30", 0, false);
    EXPECT_EQ(GridPixels(plain), 0);

    // Cancel keeps the settings; Display Grid cleared hides the lines.
    HeadlessDialogs().Queue({DialogSetText(IDC_GRID_SPACING, "30000"), DialogEscape()});
    Command(WORLDCMD_GRID_SETTINGS);
    EXPECT_EQ(gGridSpacing, 5000);
    GridSettings("20000", "30", 0, true);
    EXPECT_EQ(gCnfgSettings[SETTINGS_PLAY_OPTIONS] & PLAYOPT_GRID_ON, 0);
    EXPECT_EQ(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_GRID_ON, 0);
    EXPECT_EQ(GridPixels(plain), 0);
    // Grid On shows it again, at the spacing the dialogue left.
    Command(WORLDCMD_GRID_ON);
    RedrawWorldView();
    expectLinesEvery(gap(20000));
}

// The perspective ground grid: n + 1 lines each way. Its size and drawing
// order come from the dialogue: fewer lines draw fewer pixels, and lines drawn
// before the world lie under its objects. Grid Snap takes the step in force
// when it is switched on.
TEST_F(WorldGrid, TheDialoguesSizeAndOrderChangeTheGroundGrid) {
    const std::vector<uint8_t> plain = Frame();
    GridSettings("10000", "30", IDC_GRID_POSTDRAW, true);
    const int thirty = GridPixels(plain);
    GridSettings("10000", "10", 0, false);
    EXPECT_EQ(gGridLineCount, 10);
    const int ten = GridPixels(plain);
    EXPECT_GT(ten, 0);
    EXPECT_LT(ten, thirty);
    GridSettings("10000", "30", IDC_GRID_PREDRAW, false);
    EXPECT_EQ(gGridDisplayList, kGridBeforeWorld);
    EXPECT_LT(GridPixels(plain), thirty);

    Command(WORLDCMD_GRID_SNAP);
    EXPECT_EQ(gGridSnapStep, 10000);
    EXPECT_NE(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_GRID_SNAP, 0);
    GridSettings("25000", "30", 0, false);
    EXPECT_EQ(gGridSnapStep, 10000);
    Command(WORLDCMD_GRID_SNAP);
    EXPECT_EQ(gGridSnapStep, 0);
    EXPECT_EQ(gWorldMenuBlock[WMENU_OPTIONS] & WMOPT_GRID_SNAP, 0);
    Command(WORLDCMD_GRID_SNAP);
    EXPECT_EQ(gGridSnapStep, 25000);
}

}  // namespace
