// The layout editor's mode and view on the real engine and its headless
// display, with a configuration made by the test: the element table; a
// window selected, moved and sized by scripted pointer presses, with
// hand-worked rectangles and view fields; the arithmetic of edge drags in
// character cells; nested elements; commit's hidden-at-start flags; discard
// back to the bytes at entry; the merge of the preferences' surplus records;
// the repeat guard of the toggles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_records.h"
#include "editors/layout/layout_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/media_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/editors/layout/layout_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

struct LayoutEditor : ::testing::Test {
    ShippedEngine e;
    void SetUp() override {
        gLayoutScriptMode = 1;
        gLayoutElementMask = LAYMASK_WINDOWS | LAYMASK_ICONS | LAYMASK_INSTRUMENTS;
        gLayoutMainMenuShown = gLayoutStatusMenuShown = 1;
        gDirtyFlags = 0;
        HeadlessClearAlerts();
    }
    void TearDown() override {
        if (gLayoutEditorRunning) LeaveLayoutEditor();
        gLayoutScriptMode = 0;
        HeadlessClearPerPump();
    }
    // Window 1 (a screen layout's head, rectangle 50..150 x 40..120) with a
    // text instrument of variable 9 at 10, 10, four cells by one; icon set 0
    // with one icon at 200, 20 of 16 x 16.
    static void InstallLayout() {
        InstallChunks(Chunk({WindowRecord(0x20, 0, 50, 40, 100, 80, {Instrument(10, 10, 4, 1, 0, 9)}),
                             IconSet({Icon(200, 20, 16, 16, 0x46000001)})}),
                      Chunk({}));
    }
    static int Find(int16_t kind) {
        for (int k = 0; k < kLayoutElementSlots; ++k)
            if (gLayoutElements[k].kind == kind) return k;
        return -1;
    }
    static T_LAYOUTRECT Rect(int k) {
        const T_LAYOUTELEMENT& e = gLayoutElements[k];
        return {e.left, e.top, e.right, e.bottom};
    }
    // A press of the main button at x, y on the layout; the steps run one per
    // pump of the loops the press starts (the last one releases the button).
    static void Press(int x, int y, std::vector<std::pair<int, int>> moves) {
        PointerDeviceSet(int16_t(x), int16_t(y), 1);
        for (auto [mx, my] : moves) HeadlessPostPerPump([mx, my] { PointerDeviceSet(int16_t(mx), int16_t(my), 1); });
        const auto [lx, ly] = moves.empty() ? std::pair{x, y} : moves.back();
        HeadlessPostPerPump([lx, ly] { PointerDeviceSet(int16_t(lx), int16_t(ly), 0); });
        DispatchLayoutCommand(LAYOUTCMD_SELECT_AT_POINTER);
        HeadlessClearPerPump();
        PointerDeviceSet(int16_t(lx), int16_t(ly), 0);
    }
};

}  // namespace

TEST_F(LayoutEditor, ElementsAreListedIconsThenWindowThenInstrumentsWithTheirRectangles) {
    InstallLayout();
    ASSERT_GE(CurrentScreenWidth(), 320);
    ASSERT_GE(CurrentScreenHeight(), 200);
    ASSERT_EQ(EnterLayoutEditor(), 0);
    EXPECT_EQ(gEditorKind, EDITOR_LAYOUT);
    ASSERT_EQ(gLayoutElements[0].kind, LAYKIND_ICON);
    EXPECT_EQ(Rect(0), (T_LAYOUTRECT{200, 20, 215, 35}));
    EXPECT_EQ(gLayoutElements[0].index, 1);
    ASSERT_EQ(gLayoutElements[1].kind, LAYKIND_WINDOW);
    EXPECT_EQ(Rect(1), (T_LAYOUTRECT{50, 40, 150, 120}));
    ASSERT_EQ(gLayoutElements[2].kind, 0);
    int16_t cw, ch;
    InstrumentCellSize(9, &cw, &ch);
    EXPECT_EQ(Rect(2), (T_LAYOUTRECT{10, 10, 10 + 4 * cw - 1, 10 + ch - 1}));
    EXPECT_EQ(gLayoutElements[3].kind, LAYKIND_FREE);
    // Hiding the icons lists the window first.
    gCurrentLayoutCommand = LAYOUTCMD_TOGGLE_ICONS;
    LayoutCmd_ToggleElements();
    EXPECT_EQ(gLayoutElements[0].kind, LAYKIND_WINDOW);
    LayoutCmd_ToggleElements();
    EXPECT_EQ(gLayoutElements[0].kind, LAYKIND_ICON);
}

TEST_F(LayoutEditor, AWindowIsSelectedThenMovedAndSizedByItsHandles) {
    InstallLayout();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    const int w = Find(LAYKIND_WINDOW);
    // The first press selects the window.
    Press(70, 60, {});
    EXPECT_EQ(gLayoutElements[w].flags, LAYELEM_SELECTED | LAYELEM_CURRENT);
    EXPECT_EQ(LoadI16(gLayoutStatus, LAYSTAT_WHAT), LAYWHAT_WINDOW);
    EXPECT_EQ(LoadI16(gLayoutStatus, LAYSTAT_WIDTH), 101);
    EXPECT_FALSE(gLayoutChanged);
    // Pressing inside it away from a handle, with nothing else there, changes nothing.
    Press(70, 60, {{90, 90}});
    EXPECT_EQ(Rect(w), (T_LAYOUTRECT{50, 40, 150, 120}));
    EXPECT_EQ(gLayoutElements[w].flags, LAYELEM_SELECTED | LAYELEM_CURRENT);
    // The centre handle moves it by the pointer's movement.
    Press(100, 80, {{105, 85}, {110, 90}});
    EXPECT_EQ(Rect(w), (T_LAYOUTRECT{60, 50, 160, 130}));
    uint8_t* v = ViewRecord(1);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_X), 110);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_Y), 90);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_WIDTH), 50);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_HEIGHT), 40);
    EXPECT_EQ(LoadI16(v, VIEWREC_INITIAL + 4), 110);
    EXPECT_EQ(LoadU16(v, VIEWREC_FLAGS), 0x22);
    EXPECT_TRUE(gLayoutChanged);
    // The bottom-right handle sizes it in steps of 2 pixels:
    // right = 60 + 2 x ((171 - 60) / 2) = 170, bottom = 50 + 2 x ((141 - 50) / 2) = 140.
    const int32_t keptGroups = gLayoutElements[w].view;
    Press(160, 130, {{171, 141}});
    ASSERT_EQ(gLayoutElements[w].view, keptGroups);
    EXPECT_EQ(Rect(w), (T_LAYOUTRECT{60, 50, 170, 140}));
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_X), 115);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_WIDTH), 55);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_Y), 95);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_HEIGHT), 45);
    // Clear Selection.
    LayoutCmd_ClearSelection();
    EXPECT_EQ(gLayoutElements[w].flags, 0);
}

TEST_F(LayoutEditor, ANestedElementIsChosenOverTheWindowThatHoldsIt) {
    InstallChunks(Chunk({WindowRecord(0x20, 0, 50, 40, 100, 80), IconSet({Icon(60, 50, 20, 10, 0x46000001)})}),
                  Chunk({}));
    ASSERT_EQ(EnterLayoutEditor(), 0);
    Press(65, 55, {});
    const int icon = Find(LAYKIND_ICON), window = Find(LAYKIND_WINDOW);
    EXPECT_EQ(gLayoutElements[icon].flags, LAYELEM_SELECTED | LAYELEM_CURRENT);
    EXPECT_EQ(gLayoutElements[window].flags, 0);
    EXPECT_EQ(LoadI16(gLayoutStatus, LAYSTAT_WHAT), LAYWHAT_ICON);
}

TEST_F(LayoutEditor, EdgeDragsFollowTheHandleTableAndTheSteps) {
    EXPECT_EQ(LayoutHandleFlags(1), 0x0A);
    EXPECT_EQ(LayoutHandleFlags(5), 0x01);
    EXPECT_EQ(LayoutHandleFlags(9), 0x14);
    EXPECT_EQ(LayoutHandleFlags(7), 0x12);
    struct Case {
        const char* what;
        T_LAYOUTRECT start;
        uint8_t flags;
        int px, py, dx, dy, stepX, stepY, offset;
        T_LAYOUTRECT want;
    };
    const Case cases[] = {
        // Text cells of 8 x 10: right = 10 + 8 x ((45 - 10) / 8) - 1 = 41 (four cells).
        {"right edge in cells", {10, 10, 41, 19}, LAYDRAG_RIGHT, 45, 15, 0, 0, 8, 10, 1, {10, 10, 41, 19}},
        {"right edge a cell on", {10, 10, 41, 19}, LAYDRAG_RIGHT, 52, 15, 0, 0, 8, 10, 1, {10, 10, 49, 19}},
        // left = 41 + 1 - 8 x ((41 - 20) / 8) = 26.
        {"left edge in cells", {10, 10, 41, 19}, LAYDRAG_LEFT, 20, 15, 0, 0, 8, 10, 1, {26, 10, 41, 19}},
        // The left edge dragged onto the right one keeps one cell.
        // left = 42, then the right edge one step on: 49.
        {"left edge onto the right", {10, 10, 41, 19}, LAYDRAG_LEFT, 41, 15, 0, 0, 8, 10, 1, {42, 10, 49, 19}},
        {"window bottom in steps of 2", {50, 40, 150, 120}, LAYDRAG_BOTTOM, 0, 131, 0, 0, 2, 2, 0, {50, 40, 150, 130}},
        {"move kept on the screen", {50, 40, 150, 120}, LAYDRAG_MOVE, 0, 0, -80, 500, 1, 1, 0, {0, 119, 100, 199}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LayoutDragStep(c.start, c.flags, c.px, c.py, c.dx, c.dy, c.stepX, c.stepY, c.offset, 320, 200), c.want);
    }
}

TEST_F(LayoutEditor, CommitHidesLaterScreenLayoutsAtStartAndDiscardRestoresTheBytesAtEntry) {
    InstallChunks(Chunk({WindowRecord(0x20 | 0x08, 0), IconSet({}), WindowRecord(0, -1), WindowRecord(0x20, 1),
                         IconSet({})}),
                  Chunk({}));
    StoreI16(ViewRecord(1), VIEWREC_NEXT, 2);
    StoreI16(ViewRecord(2), VIEWREC_NEXT, 3);
    // The rectangles the editor computes are in the records already.
    for (int v = 1; v <= 3; ++v) ComputeViewRect(ViewRecord(v));
    const Bytes atEntry(gLayoutBlock, gLayoutBlock + gLayoutBlockUsed);
    ASSERT_EQ(EnterLayoutEditor(), 0);
    // Nothing changed: commit leaves the flags.
    DispatchLayoutCommand(LAYOUTCMD_COMMIT);
    EXPECT_EQ(LoadU16(ViewRecord(1), VIEWREC_FLAGS), 0x28);
    gLayoutChanged = 1;
    DispatchLayoutCommand(LAYOUTCMD_COMMIT);
    EXPECT_EQ(LoadU16(ViewRecord(1), VIEWREC_FLAGS), 0x20);
    EXPECT_EQ(LoadU16(ViewRecord(2), VIEWREC_FLAGS) & 0x08, 0);
    EXPECT_EQ(LoadU16(ViewRecord(3), VIEWREC_FLAGS) & 0x08, 0x08);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_CONFIG, 0u);
    EXPECT_FALSE(gLayoutChanged);
    // A change after the commit, then Discard: the bytes at entry, not at the commit.
    uint8_t instrument[kInstrumentRecordSize] = {};
    ASSERT_EQ(SetViewInstrument(instrument, 2, -1), 0);
    EXPECT_TRUE(gLayoutChanged);
    DispatchLayoutCommand(COMMONCMD_DISCARD_CHANGES);
    EXPECT_EQ(Bytes(gLayoutBlock, gLayoutBlock + gLayoutBlockUsed), atEntry);
    EXPECT_EQ(LoadU16(ViewRecord(2), VIEWREC_INSTRUMENT_COUNT), 0);
    EXPECT_FALSE(gLayoutChanged);
    // The element table follows the restored records.
    EXPECT_NE(Find(LAYKIND_WINDOW), -1);
}

TEST_F(LayoutEditor, EnteringMergesThePreferencesSurplusRecordsOnce) {
    const Bytes userFunction = {9, 0, 7, 0, 3, 0xAA, 0xBB};
    Bytes otherFunction = userFunction;
    otherFunction[4] = 4;
    InstallChunks(Chunk({WindowRecord(0x20, 0), IconSet({}), userFunction}),
                  Chunk({WindowRecord(0x20, 0, 1), WindowRecord(0, -1, 2), IconSet({}), Defaults({{3, 4, 5}}),
                         userFunction, otherFunction}));
    const int32_t before = gLayoutBlockUsed;
    ASSERT_EQ(EnterLayoutEditor(), 0);
    // The second window, the defaults record and user function 4 are appended.
    EXPECT_EQ(gLayoutBlockUsed, before + 123 + 16 + 7);
    std::vector<int16_t> types;
    for (int32_t at = 256; LoadI16(gLayoutBlock, size_t(at)) >= 0; at += LoadI16(gLayoutBlock, size_t(at + 2)))
        types.push_back(LoadI16(gLayoutBlock, size_t(at)));
    EXPECT_EQ(types, (std::vector<int16_t>{2, 3, 9, 2, 16, 9}));
    // They stand where the end mark stood (4 bytes before the old end).
    const uint8_t* last = gLayoutBlock + before - 4 + 123 + 16;
    EXPECT_EQ(Bytes(last, last + 7), otherFunction);
    // A refused configuration: the editor does not start and nothing changes.
    LeaveLayoutEditor();
    Bytes bad = Chunk({WindowRecord(0x20, 0)});
    StoreU16(bad.data(), 256 + 4 + VIEWREC_INSTRUMENT_COUNT, 3);
    InstallChunks(bad, Chunk({}));
    gLayoutScriptMode = 0;
    HeadlessQueueAlertAnswer(0x58000001);
    EXPECT_EQ(EnterLayoutEditor(), 0x4D000001);
    EXPECT_EQ(Bytes(gLayoutBlock, gLayoutBlock + gLayoutBlockUsed), bad);
    ASSERT_FALSE(HeadlessAlerts().empty());
    EXPECT_NE(HeadlessAlerts().back().text.find("instruments"), std::string::npos);
    EXPECT_NE(gEditorKind, EDITOR_LAYOUT);
}

// A run of the engine that ends inside the editor ends the editor's run:
// the next run enters it afresh, its menus put up again.
TEST_F(LayoutEditor, ARunThatEndsInTheEditorEndsTheEditorsRun) {
    InstallLayout();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    ASSERT_EQ(gLayoutEditorRunning, 1);
    RunExitRoutines();
    EXPECT_EQ(gLayoutEditorRunning, 0);
    EXPECT_NE(gEditorKind, EDITOR_LAYOUT);
    EXPECT_EQ(gLayoutElements[0].kind, LAYKIND_FREE);
}

// A toggle chosen with a pointer press comes again within the guard (the
// press delivered twice): it runs once.
TEST_F(LayoutEditor, AToggleDispatchedTwiceWithinTheGuardRunsOnce) {
    InstallLayout();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    const uint8_t mask = gLayoutElementMask;
    gMouseState->buttons = 1;
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    // The clock stands still, so the second dispatch comes within the guard
    // however slowly the machine runs.
    SetTimingClock([] { return uint32_t(50000); });
    DispatchLayoutCommand(LAYOUTCMD_TOGGLE_WINDOWS);
    DispatchLayoutCommand(LAYOUTCMD_TOGGLE_WINDOWS);
    SetTimingClock(nullptr);
    EXPECT_EQ(gLayoutElementMask, mask ^ LAYMASK_WINDOWS);
    EXPECT_EQ(Find(LAYKIND_WINDOW), -1);
    // Leaving with the layout editor as the next mode keeps the screens; the menus close.
    gLayoutExitCode = 0x4D000004;
    LeaveLayoutEditor();
    EXPECT_EQ(gEditorKind, EDITOR_NONE);
    EXPECT_FALSE(gLayoutEditorRunning);
}
