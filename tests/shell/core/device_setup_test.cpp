#include "shell/core/device_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

// ---- a device list and device tables of the test's own ----------------------------------------------

// A device list entry {type 33, length, class blocks, end block}; each block
// {class, records {type, flags, data}}.
struct Rec {
    int16_t type;
    uint8_t flags;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> DeviceListEntry(const std::vector<std::pair<uint16_t, std::vector<Rec>>>& blocks) {
    std::vector<uint8_t> e(4, 0);
    auto put16 = [&](uint16_t v) { e.push_back(uint8_t(v)), e.push_back(uint8_t(v >> 8)); };
    for (const auto& [cls, recs] : blocks) {
        const size_t start = e.size();
        put16(cls);
        put16(0);
        put16(uint16_t(recs.size()));
        for (const Rec& r : recs) {
            put16(uint16_t(r.type));
            e.push_back(r.flags);
            put16(uint16_t(r.data.size()));
            e.insert(e.end(), r.data.begin(), r.data.end());
        }
        StoreU16(e.data(), start + 2, uint16_t(e.size() - start));
    }
    put16(kDeviceListEnd), put16(6), put16(0);
    StoreI16(e.data(), 0, CFG_DEVICE_LIST);
    StoreI16(e.data(), 2, int16_t(e.size()));
    return e;
}

// Counts what the engine asks of an input device.
int gCloses, gOpens;
void* gOpenArgument;
void* CountClose(void*) { return ++gCloses, nullptr; }
void* CountOpen(void* arg) {
    ++gOpens;
    gOpenArgument = arg;
    return nullptr;
}

// The device tables and list as the test sets them; the engine's come back after.
class DeviceTables : public testing::Test {
protected:
    void SetUp() override {
        std::memcpy(keptOps_, gDeviceOpTables, sizeof keptOps_);
        std::memcpy(keptTypes_, gDeviceTypes, sizeof keptTypes_);
        std::memcpy(keptFlags_, gDeviceFlags, sizeof keptFlags_);
        std::memcpy(keptNames_, gDeviceNames, sizeof keptNames_);
        std::memcpy(keptSettings_, gDeviceSettings, sizeof keptSettings_);
        std::memcpy(keptHandlers_, gProportionalDeviceHandlers, sizeof keptHandlers_);
        keptList_ = gDeviceList;
        keptViewType_ = gViewTypeTable;
        std::memset(gDeviceOpTables, 0, sizeof keptOps_);
        std::memset(gDeviceTypes, 0, sizeof keptTypes_);
        std::memset(gDeviceFlags, 0, sizeof keptFlags_);
        std::memset(gDeviceNames, 0, sizeof keptNames_);
        std::memset(gDeviceSettings, 0, sizeof keptSettings_);
        std::memset(gProportionalDeviceHandlers, 0, sizeof keptHandlers_);
        for (auto& op : ops_.op) op = nullptr;
        ops_.op[0] = CountOpen;
        ops_.op[2] = CountClose;
        gCloses = gOpens = 0;
        gOpenArgument = nullptr;
    }
    void TearDown() override {
        std::memcpy(gDeviceOpTables, keptOps_, sizeof keptOps_);
        std::memcpy(gDeviceTypes, keptTypes_, sizeof keptTypes_);
        std::memcpy(gDeviceFlags, keptFlags_, sizeof keptFlags_);
        std::memcpy(gDeviceNames, keptNames_, sizeof keptNames_);
        std::memcpy(gDeviceSettings, keptSettings_, sizeof keptSettings_);
        std::memcpy(gProportionalDeviceHandlers, keptHandlers_, sizeof keptHandlers_);
        gDeviceList = keptList_;
        gViewTypeTable = keptViewType_;
    }
    void Use(std::vector<uint8_t> entry) {
        entry_ = std::move(entry);
        gDeviceList = entry_.data() + kConfigEntryHead;
    }
    void Slot(int cls, int k, uint8_t type, uint8_t flags, const char* name) {
        gDeviceOpTables[cls][k] = &ops_;
        gDeviceTypes[cls][k] = type;
        gDeviceFlags[cls][k] = flags;
        gDeviceNames[cls][k] = name;
    }
    std::vector<uint8_t> entry_;
    T_DEVICEOPS ops_{};

private:
    T_DEVICEOPS* keptOps_[kDeviceClassCount][kDevicesPerClass];
    uint8_t keptTypes_[kDeviceClassCount][kDevicesPerClass];
    uint8_t keptFlags_[kDeviceClassCount][kDevicesPerClass];
    const char* keptNames_[kDeviceClassCount][kDevicesPerClass];
    uint8_t* keptSettings_[kDeviceClassCount][kDevicesPerClass];
    uint8_t* keptHandlers_[kDevicesPerClass];
    uint8_t* keptList_;
    uint8_t* keptViewType_;
};

using DeviceRows = DeviceTables;

}  // namespace

// One row per slot that holds a library of the record's type (an empty slot
// never matches, whatever its type byte); labels padded as the page shows
// them; an input device whose description says it is not ready is offline.
TEST_F(DeviceRows, EachSlotOfTheTypeGivesARowWithItsLabel) {
    Use(DeviceListEntry({{0, {{1, 1, {}}}}, {5, {{9, 1, {}}, {3, 0, {}}}}, {9, {{7, 0, {}}}}}));
    Slot(0, 0, 1, 5, "Keyboard");
    Slot(5, 2, 9, 5, "Glove sixteen chars");
    Slot(5, 4, 9, 0, "Glove");
    Slot(5, 6, 3, 0, "Tracker");
    uint8_t notReady[40] = {1, 0};
    gProportionalDeviceHandlers[6] = notReady;
    T_DEVICEROWS rows;
    BuildDeviceRows(rows, true);
    ASSERT_EQ(rows.rowCount, 4);
    EXPECT_EQ(DeviceRowLabel(rows, 0), "Keyboard:    \tKeyboard        \tEnabled");
    EXPECT_EQ(DeviceRowLabel(rows, 1), "Proportional:\tGlove sixteen ch\tEnabled");
    EXPECT_EQ(DeviceRowLabel(rows, 2), "Proportional:\tGlove           \tDisabled");
    EXPECT_EQ(DeviceRowLabel(rows, 3), "Proportional:\tTracker         \tOffline");
    EXPECT_EQ(rows.rowSlot[1], 2);
    EXPECT_EQ(rows.rowSlot[2], 4);
    EXPECT_EQ(rows.rowState[3], kRowOffline);
    // A relist keeps the states the page holds.
    rows.rowState[0] = 4;
    BuildDeviceRows(rows, false);
    EXPECT_EQ(DeviceRowLabel(rows, 0), "Keyboard:    \tKeyboard        \tDisabled");
}

TEST_F(DeviceRows, AtMostThirtyTwoRows) {
    Use(DeviceListEntry({{8, {{3, 1, {}}, {3, 1, {}}, {3, 1, {}}}}}));
    for (int k = 0; k < kDevicesPerClass; ++k) Slot(8, k, 3, 1, "Net");
    T_DEVICEROWS rows;
    BuildDeviceRows(rows, true);
    EXPECT_EQ(rows.rowCount, kMaxDeviceRows);
}

TEST(DeviceRowRules, ButtonsStatesAndPanels) {
    const struct {
        int32_t state, enabled, disabled;
        bool enable, disable, reset;
    } kStates[] = {
        {5, 1, 4, false, true, true},   // enabled and applied
        {4, 1, 4, true, false, false},  // turned off
        {0, 1, 4, true, false, false},
        {kRowOffline, kRowOffline, kRowOffline, false, false, false},
    };
    for (const auto& s : kStates) {
        SCOPED_TRACE(s.state);
        T_DEVICEROWS rows;
        rows.rowCount = 1;
        rows.rowState[0] = s.state;
        const T_DEVICEBUTTONS b = DeviceRowButtons(rows, 0);
        EXPECT_EQ(b.enable, s.enable);
        EXPECT_EQ(b.disable, s.disable);
        EXPECT_EQ(b.reset, s.reset);
        EXPECT_EQ(EnabledState(s.state), s.enabled);
        EXPECT_EQ(DisabledState(s.state), s.disabled);
    }
    const struct {
        int16_t cls, type;
        int32_t panel;
    } kPanels[] = {
        {0, 1, 261}, {4, 2, PANEL_NONE}, {3, 3, 261}, {3, 4, 407}, {5, 0, 261}, {5, 10, 272}, {5, 8, 256},
        {5, 4, 248}, {5, 6, 263}, {5, 11, PANEL_OWN_SETUP_DIALOGUE}, {5, -1, PANEL_OWN_SETUP_DIALOGUE},
        {6, 4, 261}, {6, 5, PANEL_NONE}, {8, 1, 260}, {9, 1, 261}, {9, 7, PANEL_NONE}, {2, 0, PANEL_NONE},
    };
    for (const auto& p : kPanels) EXPECT_EQ(PanelForRow(p.cls, p.type), p.panel) << p.cls << " " << p.type;
}

// Reset closes the highest input device of the row's type, hands it its
// record's data in the view-type table and opens it again; device 0 and the
// pointer used as input device (type 6) are never reset.
TEST_F(DeviceRows, ResetRestartsTheHighestDeviceOfTheType) {
    Use(DeviceListEntry({{5, {{9, 1, {7, 8, 9}}, {6, 1, {}}, {2, 1, {}}}}}));
    Slot(5, 1, 9, 5, "A");
    Slot(5, 3, 9, 5, "B");
    Slot(5, 5, 6, 5, "Mouse");
    Slot(5, 0, 2, 5, "Zero");
    gDeviceSettings[5][3] = gDeviceList + DEVBLOCK_RECORDS;
    std::vector<uint8_t> viewType(kViewTypeTableSize, 0);
    gViewTypeTable = viewType.data();
    EXPECT_FALSE(ResetInputDevice(6));
    EXPECT_FALSE(ResetInputDevice(2));
    EXPECT_FALSE(ResetInputDevice(4));
    EXPECT_EQ(gCloses + gOpens, 0);
    EXPECT_TRUE(ResetInputDevice(9));
    EXPECT_EQ(gCloses, 1);
    EXPECT_EQ(gOpens, 1);
    EXPECT_EQ(gOpenArgument, &gDeviceParamBlock);
    EXPECT_EQ(gDeviceParamBlock.data, viewType.data());
    EXPECT_EQ((std::vector<uint8_t>(viewType.begin() + 80, viewType.begin() + 84)), (std::vector<uint8_t>{7, 8, 9, 0}));
}

// ---- on the shipped files ----------------------------------------------------------------------------------

namespace {
// Offset of the flags byte of the shipped sound record in the device list's
// payload: blocks of classes 0, 1, 3, 4 hold one record each (6 + 5 bytes),
// class 5 is an empty block (6), then the sound block's head (6) and the
// record's type (2).
constexpr size_t kSoundFlags = 4 * 11 + 6 + 6 + 2;
}  // namespace

TEST(DeviceSetup, ShippedDevicesAreListedAndDisablingAppliesAtOnce) {
    setenv("SDL_AUDIODRIVER", "none", 1);
    ShippedEngine engine;
    T_DEVICEROWS rows;
    BuildDeviceRows(rows, true);
    ASSERT_EQ(rows.rowCount, 5);
    const char* const kLabels[] = {
        "Keyboard:    \tKeyboard        \tEnabled", "Pointing:    \tPointer         \tEnabled",
        "Display:     \tSoftware display\tEnabled", "Timing:      \tMonotonic timer \tEnabled",
        "Sound:       \tSound           \tEnabled"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(DeviceRowLabel(rows, i), kLabels[i]);
        EXPECT_EQ(PanelForRow(rows.rowClass[i], rows.rowType[i]), PANEL_WINDOWS);
    }
    ASSERT_EQ(gDeviceList[kSoundFlags - 2], 1);  // the sound record's type
    // Sound off: its record's flags byte says so and the sound class has no device.
    const T_DEVICESETUPRUN run = BeginDeviceSetup();
    EXPECT_EQ(gDeviceList[kSoundFlags], DEVFLAG_ENABLED | DEVFLAG_RUNNING);
    rows.rowState[4] = DisabledState(rows.rowState[4]);
    EXPECT_EQ(WriteBackDeviceRows(rows), 0);
    ApplyDeviceListChanges(false);
    EXPECT_EQ(gDeviceList[kSoundFlags], DEVFLAG_USER_DISABLED);
    EXPECT_EQ(gSoundDeviceCount, 0);
    EXPECT_EQ(EndDeviceSetup(run, false), 0);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PREFERENCES) << "the list's bytes changed";
    // On again in the next run.
    gDirtyFlags &= ~CHUNKBIT_PREFERENCES;
    const T_DEVICESETUPRUN again = BeginDeviceSetup();
    BuildDeviceRows(rows, true);
    EXPECT_EQ(DeviceRowLabel(rows, 4), "Sound:       \tSound           \tDisabled");
    rows.rowState[4] = EnabledState(rows.rowState[4]);
    WriteBackDeviceRows(rows);
    ApplyDeviceListChanges(false);
    EXPECT_EQ(gDeviceList[kSoundFlags], DEVFLAG_ENABLED);
    EXPECT_EQ(gSoundDeviceCount, 1);
    EXPECT_EQ(EndDeviceSetup(again, false), 0);
    unsetenv("SDL_AUDIODRIVER");
}

// A run that leaves the list's bytes as they were puts the modified bit back
// as it was; "Save settings" writes the preferences file into the user's
// folder and leaves the program's folder as it was.
TEST(DeviceSetup, UnchangedListKeepsTheBitAndSaveSettingsWritesTheFile) {
    ShippedEngine engine;
    const std::vector<uint8_t> shipped = ReadBytes(engine.home.file("LEW.CFG"));
    gDirtyFlags &= ~CHUNKBIT_PREFERENCES;
    T_DEVICESETUPRUN run = BeginDeviceSetup();
    DisplayPageLogic display;
    display.Load();
    display.Store(false, false, false, false, false);  // the Display page's OK sets the bit
    EXPECT_EQ(EndDeviceSetup(run, false), 0);
    EXPECT_FALSE(gDirtyFlags & CHUNKBIT_PREFERENCES);

    run = BeginDeviceSetup();
    gDeviceList[kSoundFlags] = DEVFLAG_USER_DISABLED;
    EXPECT_EQ(EndDeviceSetup(run, true), 0);
    EXPECT_FALSE(gDirtyFlags & CHUNKBIT_PREFERENCES) << "saved";
    EXPECT_EQ(ReadBytes(engine.home.file("LEW.CFG")), shipped);
    const std::vector<uint8_t> saved = ReadBytes(SettingsUserFolder() + "LEW.CFG");
    ASSERT_FALSE(saved.empty());
    const uint8_t* entry = gDeviceList - kConfigEntryHead;
    const size_t length = size_t(ConfigEntryLength(entry));
    bool found = false;
    for (size_t at = kChunkHeaderSize; at + length <= saved.size() && !found; ++at)
        found = std::memcmp(saved.data() + at, entry, length) == 0;
    EXPECT_TRUE(found) << "the file holds the changed list";
    // Started again, the program reads the user's copy.
    RunExitRoutines();
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(gDeviceList[kSoundFlags] & DEVFLAG_USER_DISABLED, DEVFLAG_USER_DISABLED);
}

// ---- the Display page ------------------------------------------------------------------------------------------

TEST(DeviceSetup, DisplayValuesAreCheckedAndStoredOnlyAtOk) {
    ShippedEngine engine;
    gDefaultTurnStep = 911;
    StoreI16(gCurrentView, VIEWREC_SCALE, 8192);
    gCurrentView[VIEWREC_LOCKS] = VIEWLOCK_Y;
    DisplayPageLogic page;
    page.Load();
    EXPECT_EQ(page.EditText(DISPBAR_ANGLE), " 5.00");  // 911 x 90 / 16384 = 5.004
    EXPECT_EQ(page.BarPosition(DISPBAR_ANGLE), 5);
    EXPECT_FALSE(page.EditChanged(DISPBAR_ANGLE, "45")) << "not before the page painted";
    page.ready = true;
    const struct {
        T_DISPLAYBAR bar;
        const char* text;
        bool valid;
    } kEdits[] = {
        {DISPBAR_ANGLE, "90.5", false}, {DISPBAR_ANGLE, "abc", true}, {DISPBAR_MOVE, "100001", false}, {DISPBAR_MOVE, "2500x", true},
        {DISPBAR_DETAIL, "11", false},  {DISPBAR_DETAIL, "-10", true}, {DISPBAR_ZOOM, "255", false},   {DISPBAR_ZOOM, "-300", false},
        {DISPBAR_ZOOM, "16384", true},  {DISPBAR_ANGLE, "45", true},
    };
    for (const auto& e : kEdits) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(page.EditChanged(e.bar, e.text), e.valid);
        EXPECT_EQ(page.Error(e.bar), !e.valid);
    }
    EXPECT_EQ(page.turnStep, 8192);  // 45 x 182.0444...
    EXPECT_EQ(page.moveStep, 2500);
    EXPECT_EQ(page.BarPosition(DISPBAR_MOVE), 2);
    EXPECT_EQ(page.detailLevel, -10);
    EXPECT_EQ(page.BarPosition(DISPBAR_DETAIL), 0);
    EXPECT_TRUE(page.MayLeave());
    page.EditChanged(DISPBAR_ZOOM, "17000");
    EXPECT_FALSE(page.MayLeave());
    // The bars, from hand: zoom page steps of 16 stop at the ends.
    bool moved = false;
    page.EditChanged(DISPBAR_ZOOM, "260");
    EXPECT_EQ(page.Scroll(DISPBAR_ZOOM, T_SCROLLACTION::PageLeft, 0, &moved), 256);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(page.MayLeave());
    page.EditChanged(DISPBAR_ZOOM, "16380");
    EXPECT_EQ(page.Scroll(DISPBAR_ZOOM, T_SCROLLACTION::PageRight, 0, &moved), 16384);
    EXPECT_EQ(page.Scroll(DISPBAR_ZOOM, T_SCROLLACTION::End, 0, &moved), 16384);
    EXPECT_FALSE(moved);
    page.Scroll(DISPBAR_ANGLE, T_SCROLLACTION::Thumb, 45, &moved);
    EXPECT_EQ(page.turnStep, 8192);
    EXPECT_EQ(page.EditText(DISPBAR_ANGLE), "45.00");
    page.Scroll(DISPBAR_MOVE, T_SCROLLACTION::Right, 0, &moved);
    EXPECT_EQ(page.moveStep, 100000);
    page.Scroll(DISPBAR_DETAIL, T_SCROLLACTION::LineLeft, 0, &moved);
    EXPECT_EQ(page.detailLevel, -10) << "the bar stops at its left end";
    EXPECT_EQ(gDefaultTurnStep, 911) << "nothing reaches the engine before OK";

    // OK: the Y lock stays as it is (no event), X goes on; the values are stored.
    const uint32_t writeIndex = gEventWriteIndex;
    page.background = 2;
    page.Store(true, true, false, true, true);
    ASSERT_EQ(gEventWriteIndex, (writeIndex + 1) % kEventRingSize);
    EXPECT_EQ(gEventRing[writeIndex].code, kToggleLockXCode);
    EXPECT_EQ(gDefaultTurnStep, 8192);
    EXPECT_EQ(gDefaultMoveStep, 100000);
    EXPECT_EQ(gDetailLevel, -10);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_SCALE), 16384);
    EXPECT_EQ(gBackgroundMode, 2);
    EXPECT_EQ(gWorldConfigFlags & (kConfigFlagCrosshair | kConfigFlagPickAtCrosshair),
              kConfigFlagCrosshair | kConfigFlagPickAtCrosshair);
}
