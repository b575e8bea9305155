// The editors' common frame as a new editor uses it: the run of one command
// row (button light, the editor's own check, the repeat guard, the nesting),
// the lights of a menu area, and what counts as available.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "editors/common/editor_frame.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"

namespace {

// A small editor of its own: a handler that counts its runs, a light routine
// that records its calls, a check that can refuse.
int gRuns;
std::vector<std::pair<uint32_t, bool>> gLights;
bool gRefuse;
int gAfter;
void Handler() { ++gRuns; }
void OtherHandler() {}
void NotAvailable() {}
void Light(uint32_t code, bool on) { gLights.emplace_back(code, on); }
bool Before(uint32_t) { return !gRefuse; }
void After(uint32_t) { ++gAfter; }

constexpr uint32_t kCode = COMMONCMD_UNDO;

struct EditorFrameRow : ::testing::Test {
    T_COMMANDHISTORY history{};
    T_COMMANDRUN run{&history, Light, Before, After};
    T_TIMINGSTATUS clock{1000};
    T_TIMINGSTATUS* keptClock = gTimingDeviceStatus;
    T_MOUSESTATE* keptMouse = gMouseState;
    void SetUp() override {
        gRuns = 0, gAfter = 0, gRefuse = false;
        gLights.clear();
        gTimingDeviceStatus = &clock;
        gMouseState = nullptr;  // no pointer: the release wait ends at once
    }
    void TearDown() override {
        gTimingDeviceStatus = keptClock;
        gMouseState = keptMouse;
    }
};

TEST_F(EditorFrameRow, ARowRunsOnceWithItsLightAndGuardAtTheOutermostLevelOnly) {
    struct Case {
        const char* what;
        uint16_t flags;
        int32_t depth;
        bool refuse;
        int runs;
        std::vector<std::pair<uint32_t, bool>> lights;
        int32_t guard;  // guardUntil afterwards, from -1
        bool pressed = false;  // chosen with a pointer button down
    };
    const std::vector<Case> cases = {
        {"plain", 0, 0, false, 1, {{kCode, true}, {kCode, false}}, 0},
        {"waits for the buttons, chosen with a press", CMDF_WAIT_RELEASE, 0, false, 1, {{kCode, true}, {kCode, false}},
         1000 + kRepeatGuardCounts, true},
        // A key or a menu pick cannot come again for the same choice: no guard.
        {"waits for the buttons, chosen with a key", CMDF_WAIT_RELEASE, 0, false, 1, {{kCode, true}, {kCode, false}}, 0},
        {"without its light", CMDF_NO_BUTTON_LIGHT, 0, false, 1, {}, 0},
        {"nested", CMDF_WAIT_RELEASE, 1, false, 1, {}, 1000 + kRepeatGuardCounts, true},
        {"refused by the editor's check", CMDF_WAIT_RELEASE, 0, true, 0, {{kCode, true}}, -1, true},
    };
    T_MOUSESTATE held{};
    for (const Case& c : cases) {
        SetUp();
        gRefuse = c.refuse;
        held.buttons = 1;
        if (c.pressed) gMouseState = &held;  // no pump releases it: the wait ends with the loop's first pass
        const T_COMMANDENTRY row{kCode, Handler, c.flags};
        int32_t depth = c.depth, guard = -1;
        RunCommandRow(run, row, kCode, depth, guard);
        EXPECT_EQ(gRuns, c.runs) << c.what;
        EXPECT_EQ(gAfter, c.runs) << c.what;
        EXPECT_EQ(gLights, c.lights) << c.what;
        EXPECT_EQ(guard, c.guard) << c.what;
        EXPECT_EQ(depth, c.depth) << c.what;
    }
}

TEST(EditorFrame, ALightSetsTheBitOfItsRangeOnly) {
    uint8_t own[4] = {}, shared[8] = {};
    const uint32_t base = 0x4D00F000;
    const std::initializer_list<T_LIGHTRANGE> ranges = {{base, 32, own}, {kCommonCommandBase, kCommonCommandSpan, shared}};
    EXPECT_TRUE(SetCommandLight(ranges, base + 9, true));  // byte 1, bit 1
    EXPECT_TRUE(SetCommandLight(ranges, base + 31, true));  // the range's last code
    EXPECT_TRUE(SetCommandLight(ranges, kCommonCommandBase + 63, true));
    EXPECT_FALSE(SetCommandLight(ranges, base + 32, true));  // past the range
    EXPECT_FALSE(SetCommandLight(ranges, base - 1, true));
    EXPECT_EQ(std::vector<uint8_t>(own, own + 4), (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x80}));
    EXPECT_EQ(shared[7], 0x80);
    EXPECT_TRUE(SetCommandLight(ranges, base + 9, false));
    EXPECT_EQ(own[1], 0x00);
    EXPECT_EQ(own[3], 0x80);  // the other bits stay
}

TEST(EditorFrame, WhatIsAvailableAndTheRowsLookups) {
    static constexpr T_COMMANDROW kRows[] = {
        {0x4D00F001, Handler, 0, "Works"},
        {0x4D00F002, NotAvailable, CMDF_WAIT_RELEASE, "Waits"},
        {0x4D00F001 + 0x10, OtherHandler, 0, nullptr},
    };
    constexpr std::array<T_COMMANDENTRY, 3> table = CommandEntries(kRows);
    EXPECT_EQ(table[1].code, 0x4D00F002u);
    EXPECT_EQ(table[1].flags, CMDF_WAIT_RELEASE);
    EXPECT_EQ(FindCommandEntry(table, 0x4D00F011), &table[2]);
    EXPECT_EQ(FindCommandEntry(table, 0x4D00F003), nullptr);
    EXPECT_STREQ(CommandRowName(kRows, 0x4D00F002), "Waits");
    EXPECT_EQ(CommandRowName(kRows, 0x4D00F003), nullptr);
    EXPECT_TRUE(CommandAvailable(table, 0x4D00F001, NotAvailable));
    EXPECT_FALSE(CommandAvailable(table, 0x4D00F002, NotAvailable));
    EXPECT_TRUE(CommandAvailable(table, FunctionCode(12), NotAvailable));
    // A code no row holds waits for a library to fill the fallback cell
    // that serves it.
    EXPECT_EQ(CommandAvailable(table, 0x4D00F003, NotAvailable), CommandFallbackServes(0x4D00F003));
}

}  // namespace
