#include "engine/core/events.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"

namespace {

// What the recording handlers saw: the code and the event value while it ran.
struct Seen {
    uint32_t code;
    int16_t value;
};
std::vector<Seen> gSeen;
std::vector<uint32_t> gFallbackCodes;

int32_t RecordFunction(uint32_t code) {
    gSeen.push_back({code, gPickedObject});
    return 0;
}
int32_t RecordCommand(uint32_t code) {
    gSeen.push_back({code, gPickedObject});
    gEventLoopResult = 0x4D000009;  // a handler's result does not survive
    return 0;
}
int32_t SetResult(uint32_t) {
    gEventLoopResult = 0x4D000002;
    return 0;
}
void RecordFallback(uint32_t code) { gFallbackCodes.push_back(code); }

// The pending events, unpacked.
struct Event {
    uint32_t code;
    int16_t value;
};
std::vector<Event> Pending() {
    std::vector<Event> out;
    for (uint16_t i = gEventReadIndex; i != gEventWriteIndex; i = uint16_t((i + 1) % kEventRingSize))
        out.push_back({gEventRing[i].code, gEventRing[i].value});
    return out;
}

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::copy(std::begin(gFunctionTable), std::end(gFunctionTable), kept_);
        ASSERT_EQ(InitEngine(nullptr), 0);
        gEventReadIndex = gEventWriteIndex;
        gSeen.clear();
        gFallbackCodes.clear();
    }
    // The tests put handlers of their own into the function table, which
    // nothing in the program changes: the built-in handlers come back.
    void TearDown() override {
        RunExitRoutines();
        std::copy(std::begin(kept_), std::end(kept_), gFunctionTable);
    }
    T_COMMANDHANDLER kept_[kFunctionCount] = {};
};

constexpr uint8_t kKeyA = 0x1E, kKeyS = 0x1F, kKeyD = 0x20;

}  // namespace

TEST_F(EventsTest, KeysBecomeEventsAndRunTheirFunctions) {
    gDefaultMoveStep = 70000;
    gKeyFunctionTable[kKeyA] = FunctionCode(10);          // a move: value 0 takes the default step
    gKeyFunctionTable[256 + kKeyS] = FunctionCode(24);    // the key's page for state bit 0x10
    gKeyFunctionTable[kKeyD] = 0x4D000001;                // not a function code: the drain handler's
    gFunctionTable[10] = RecordFunction;
    gFunctionTable[24] = RecordFunction;

    KeyboardDeviceKey(kKeyA, true, 'a', 0);
    KeyboardDeviceKey(kKeyS, true, 's', 0);
    gKeyboardState->keyStates[kKeyS] |= 0x10;
    KeyboardDeviceKey(kKeyD, true, 'd', 0);
    PollInput();
    std::vector<Event> events = Pending();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].code, FunctionCode(10));
    EXPECT_EQ(events[0].value, 0x7FFF);  // 70000 is held as the largest step
    EXPECT_EQ(events[1].code, FunctionCode(24));
    EXPECT_EQ(events[1].value, 0);
    EXPECT_EQ(events[2].code, 0x4D000001u);
    EXPECT_EQ(events[3].code, 0u);  // the batch ends with the zero event

    EXPECT_EQ(DrainEvents(RecordCommand), 0u);
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].code, FunctionCode(10));
    EXPECT_EQ(gSeen[0].value, 0x7FFF);
    EXPECT_EQ(gSeen[1].code, FunctionCode(24));
    EXPECT_EQ(gSeen[2].code, 0x4D000001u);
    EXPECT_EQ(gEventReadIndex, gEventWriteIndex);

    // A held key posts at every poll; a released one posts nothing.
    KeyboardDeviceKey(kKeyS, false, 's', 0);
    KeyboardDeviceKey(kKeyD, false, 'd', 0);
    PollInput();
    events = Pending();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, FunctionCode(10));
    KeyboardDeviceKey(kKeyA, false, 'a', 0);
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    events = Pending();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 0u);
}

TEST_F(EventsTest, KeyScanRulesSilenceRepeatAndQuickPresses) {
    const uint32_t worldCommand = 0x4D008000;  // remembered for the repeat key
    gKeyFunctionTable[kKeyA] = FunctionCode(46);
    gKeyFunctionTable[kKeyS] = FunctionCode(24);
    uint8_t* keys = gKeyboardState->keyStates;

    // The repeat key does nothing until an event was remembered.
    KeyboardDeviceKey(kKeyA, true, 'a', 0);
    PollInput();
    EXPECT_EQ(Pending().size(), 1u);
    PostEvent(worldCommand, 12);
    EXPECT_EQ(gLastNotedEventCode, worldCommand);
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    std::vector<Event> events = Pending();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, worldCommand);
    EXPECT_EQ(events[0].value, 12);
    KeyboardDeviceKey(kKeyA, false, 'a', 0);

    // A press already posted (0x08) and released before the poll (0x04) posts
    // nothing more; a fresh one posts once.
    keys[kKeyS] = 0x02 | 0x04 | 0x08;
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    EXPECT_EQ(Pending().size(), 1u);
    EXPECT_EQ(keys[kKeyS], 0);
    keys[kKeyS] = 0x02 | 0x04;
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    EXPECT_EQ(Pending().size(), 2u);
    EXPECT_EQ(keys[kKeyS], 0x08);

    // A silencing key stops every key post of the scan, its own included.
    keys[0x01] = 0x02 | 0x40;
    KeyboardDeviceKey(kKeyS, true, 's', 0);
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    EXPECT_EQ(Pending().size(), 1u);
}

TEST_F(EventsTest, FullRingRefusesTheNewestPostAndWraps) {
    // 1023 pending events fill the ring: the next post is refused and every
    // pending event survives.
    gEventReadIndex = gEventWriteIndex = 1000;
    for (int i = 0; i < kEventRingMaxPending; ++i) ASSERT_GE(PostEvent(0x10000000u + uint32_t(i), int16_t(i)), 0);
    EXPECT_EQ(PostEvent(0x10000000u + 5000, 1), -1);
    EXPECT_EQ(gEventWriteIndex, 999);  // wrapped past 1023
    std::vector<Event> events = Pending();
    ASSERT_EQ(events.size(), size_t(kEventRingMaxPending));
    for (int i = 0; i < kEventRingMaxPending; ++i) {
        ASSERT_EQ(events[size_t(i)].code, 0x10000000u + uint32_t(i));
        ASSERT_EQ(events[size_t(i)].value, i);
    }
    DrainEvents(RecordCommand);
    ASSERT_EQ(gSeen.size(), size_t(kEventRingMaxPending));
    EXPECT_EQ(gSeen.back().code, 0x10000000u + kEventRingMaxPending - 1);
    // Drained, it takes events again.
    EXPECT_GE(PostEvent(0x10000001, 0), 0);
}

TEST_F(EventsTest, DrainStopsAtTheZeroEventAndKeepsTheResultOfFunctionsOnly) {
    gFunctionTable[5] = SetResult;
    gFunctionTable[6] = RecordFunction;
    PostEvent(FunctionCode(5), 0);
    PostEvent(0x10000003, 7);  // dialogue item: its handler's result is dropped
    PostEvent(0, 0);
    PostEvent(FunctionCode(6), 3);
    EXPECT_EQ(DrainEvents(RecordCommand), 0x4D000002u);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].code, 0x10000003u);
    EXPECT_EQ(gSeen[0].value, 7);
    ASSERT_EQ(Pending().size(), 1u);  // the event after the zero waits
    EXPECT_EQ(DrainEvents(RecordCommand), 0u);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].code, FunctionCode(6));
    EXPECT_EQ(gSeen[1].value, 3);

    // Without a handler other codes go to callback cell 78.
    gCommandFallback = reinterpret_cast<void*>(&RecordFallback);
    PostEvent(0x57000003, 0);
    DrainEvents(nullptr);
    EXPECT_EQ(gFallbackCodes, std::vector<uint32_t>{0x57000003});
}

TEST_F(EventsTest, DispatchCoversEveryRangeOfFunctionCodes) {
    gCommandFallback = reinterpret_cast<void*>(&RecordFallback);
    uint8_t flagsBefore[256];
    std::memcpy(flagsBefore, gKplFlags, sizeof flagsBefore);

    // Script flag (n >> 8) & 63 takes the low byte, nothing else changes.
    DispatchFunctionCode(FunctionCode(0x4A7F));
    EXPECT_EQ(gKplFlags[0x0A], 0x7F);
    flagsBefore[0x0A] = 0x7F;
    EXPECT_EQ(std::memcmp(flagsBefore, gKplFlags, sizeof flagsBefore), 0);
    EXPECT_EQ(gCurrentEventCode, 0x4A7Fu);

    // An empty mark function, the gaps and the empty slots do nothing.
    gMarkFunctionTable[3] = nullptr;
    gMessageText = "";
    for (uint32_t n : {0x8003u, 0x807Fu, 352u, 0x3FFFu, 0x8080u, 0xDFFFu, 0u, 46u, 351u})
        DispatchFunctionCode(FunctionCode(n));
    EXPECT_STREQ(gMessageText, "");
    EXPECT_TRUE(gFallbackCodes.empty());
    EXPECT_EQ(std::memcmp(flagsBefore, gKplFlags, sizeof flagsBefore), 0);

    // From 0xE000 on the full code goes to cell 78.
    DispatchFunctionCode(FunctionCode(0xE123));
    DispatchFunctionCode(FunctionCode(0xFFFF));
    EXPECT_EQ(gFallbackCodes, (std::vector<uint32_t>{0x4600E123, 0x4600FFFF}));

    // A function's handler gets the code it was dispatched with.
    gFunctionTable[71] = RecordFunction;
    DispatchFunctionCode(0x12340047);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].code, 0x12340047u);
}

TEST_F(EventsTest, UsageCountsStopAtTheThousandAndTwentyFourthCode) {
    for (int i = 0; i < 3; ++i) DispatchFunctionCode(FunctionCode(0x4001));
    CountFunctionCodeUse(0x4D000001);
    ASSERT_EQ(gCodeUseCount, 2);
    EXPECT_EQ(gCodeUseCodes[0], FunctionCode(0x4001));
    EXPECT_EQ(gCodeUseCounts[0], 3u);
    for (uint32_t c = 0; c < 2000; ++c) CountFunctionCodeUse(0x10000000 + c);
    EXPECT_EQ(gCodeUseCount, kCodeUseCapacity);
    CountFunctionCodeUse(0x4D000001);
    EXPECT_EQ(gCodeUseCounts[1], 2u);
}

TEST_F(EventsTest, NameTableAndCodeNames) {
    ASSERT_EQ(gCommandNameCount, kCommandNameCount);
    std::set<uint32_t> codes;
    int noted = 0, history = 0;
    for (const T_COMMANDNAME& r : gCommandNameTable) {
        codes.insert(r.code);
        EXPECT_TRUE(r.message >= 1499 && r.message <= 3078) << std::hex << r.code;
        if (r.flags & CMDNAME_NOTE) {
            ++noted;
            EXPECT_TRUE((r.code >> 24) == 0x4D || (r.code >> 24) == 0x57) << std::hex << r.code;
        }
        if (r.flags & CMDNAME_HISTORY) ++history;
    }
    EXPECT_EQ(codes.size(), size_t(kCommandNameCount));
    EXPECT_EQ(noted, 104);
    EXPECT_EQ(gCommandNameTable[0].code, 0u);
    EXPECT_EQ(gCommandNameTable[0].flags, 0x1FE);
    for (uint32_t c : {FunctionCode(0x4000), FunctionCode(0x8000), FunctionCode(0x807F), 0x4D0080C6u, 0x4D020030u,
                       0x57000022u})
        EXPECT_TRUE(codes.count(c)) << std::hex << c;
    for (uint32_t c : {FunctionCode(7), FunctionCode(0x4001), 0x4D008001u, 0x5700000Cu})
        EXPECT_FALSE(codes.count(c)) << std::hex << c;

    // Posting returns the record's index, or the count for an unnamed code.
    EXPECT_EQ(PostEvent(0, 0), 0);
    EXPECT_EQ(PostEvent(0x10000001, 0), kCommandNameCount);

    // Script-flag codes read as "flag, value"; unnamed codes by their number.
    EXPECT_EQ(std::string(GetEventCodeName(FunctionCode(0x4AFF))), "Flag 10 set to -1");
    EXPECT_EQ(std::string(GetEventCodeName(0x12345678)), "Code 0x12345678");
}

TEST_F(EventsTest, ToggleGuardIgnoresRepeatsWithinItsInterval) {
    T_TIMINGSTATUS clock{0};
    T_TIMINGSTATUS* kept = gTimingDeviceStatus;
    gTimingDeviceStatus = &clock;
    uint32_t last = 0;
    struct Step {
        int32_t now;
        bool passes;
    };
    for (Step s : {Step{1000, true}, {1100, false}, {1250, false}, {1251, true}, {1300, false}, {1501, false},
                   {1502, true}}) {
        clock.milliseconds = s.now;
        EXPECT_EQ(ToggleGuardPassed(&last), s.passes) << s.now;
    }
    // The background cycle uses 100 ms the same way.
    uint32_t other = 0;
    clock.milliseconds = 5000;
    EXPECT_TRUE(ToggleGuardPassed(&other, 100));
    clock.milliseconds = 5101;
    EXPECT_TRUE(ToggleGuardPassed(&other, 100));
    gTimingDeviceStatus = kept;
}

TEST_F(EventsTest, PointerButtonsPostIconCodesAndTheHeldRepeat) {
    // A type-3 entry with one 20 x 10 icon at (100, 50): codes by button state.
    std::vector<uint8_t> entry(4 + 2 + 24, 0);
    StoreI16(entry.data(), 0, CFG_ICON_SET);
    StoreI16(entry.data(), 2, int16_t(entry.size()));
    StoreU16(entry.data(), 4, 1);
    uint8_t* icon = entry.data() + 6;
    StoreI16(icon, 0, 100);
    StoreI16(icon, 2, 50);
    StoreU16(icon, 4, 20);
    StoreU16(icon, 6, 10);
    for (uint32_t s = 0; s < 4; ++s) StoreU32(icon, 8 + 4 * s, 0x54000010u + s);
    uint8_t* keptIcons = gIconSet;
    gIconSet = entry.data() + 4;

    struct Case {
        int16_t x, y;
        uint16_t buttons;
        uint32_t code;  // 0: nothing but the zero event
    };
    for (Case c : {Case{100, 50, 0, 0x54000010}, {120, 60, 1, 0x54000011}, {121, 60, 1, 0}, {110, 55, 3, 0x54000013},
                   {99, 55, 2, 0}}) {
        PointerDeviceSet(c.x, c.y, c.buttons);
        gEventReadIndex = gEventWriteIndex;
        PollInput();
        std::vector<Event> events = Pending();
        ASSERT_EQ(events.size(), c.code ? 2u : 1u) << c.x << "," << c.y;
        if (c.code) {
            EXPECT_EQ(events[0].code, c.code);
        }
    }
    gIconsDisabled = 1;
    PointerDeviceSet(110, 55, 1);
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    EXPECT_EQ(Pending().size(), 1u);
    gIconsDisabled = 0;
    gIconSet = keptIcons;

    // The hand-over button re-posts the last remembered event, then the poll
    // waits (pumping messages) until the button is released.
    PostEvent(0x4D008028, 4);
    PointerDeviceSet(10, 10, 0x04);
    HeadlessPost([] { PointerDeviceSet(10, 10, 0); });
    gEventReadIndex = gEventWriteIndex;
    PollInput();
    std::vector<Event> events = Pending();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 0x4D008028u);
    EXPECT_EQ(events[0].value, 4);
    EXPECT_EQ(gMouseState->buttons, 0);
}

TEST_F(EventsTest, HandOverButtonTogglesTheHandOverPointer) {
    gEngineStateFlags = ENGINE_HANDOVER_TOGGLE | ENGINE_HANDOVER_ENABLED;
    int8_t visible = gPointerVisible;
    auto click = [] {
        PointerDeviceSet(200, 100, 0x04);
        PollInput();
        EXPECT_TRUE(gEngineStateFlags & ENGINE_TOGGLE_PRESSED);
        PointerDeviceSet(200, 100, 0);
        PollInput();
        EXPECT_FALSE(gEngineStateFlags & ENGINE_TOGGLE_PRESSED);
    };
    click();
    EXPECT_TRUE(gEngineStateFlags & ENGINE_HANDOVER_TOGGLED);
    EXPECT_TRUE(gEngineStateFlags & ENGINE_HANDOVER_PLACED);
    // Centred on the current window's screen.
    EXPECT_EQ(gPointerTrack[0], gScreenWidth[gCurrentDisplayDevice] / 2);
    EXPECT_EQ(gPointerTrack[1], gScreenHeight[gCurrentDisplayDevice] / 2);
    click();
    EXPECT_FALSE(gEngineStateFlags & ENGINE_HANDOVER_TOGGLED);
    EXPECT_EQ(gPointerVisible, visible);  // every hide was paired with a show

    // Held mode: shown while the button is down, on the pointer's position.
    gEngineStateFlags = ENGINE_HANDOVER_ON_BUTTON | ENGINE_HANDOVER_ENABLED | ENGINE_TRACK_POINTER;
    PointerDeviceSet(37, 41, 0x04);
    PollInput();
    EXPECT_TRUE(gEngineStateFlags & ENGINE_HANDOVER_HELD);
    EXPECT_EQ(gPointerTrack[0], 37);
    EXPECT_EQ(gPointerTrack[1], 41);
    PointerDeviceSet(37, 41, 0);
    PollInput();
    EXPECT_FALSE(gEngineStateFlags & (ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED));
}
