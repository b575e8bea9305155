// The world editor's mode and its command dispatch on the default world:
// entering and leaving, every row of the command table reached through the
// tick as an input event, the rows' flags as the editor's description gives
// them, the debounce and the button lights, and the menus it shows in the
// world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"

namespace {

// The named dialogue is open in the world.
bool DialogueIsOpen(const char* name) {
    const uint8_t* root = FindDialogueByName(name);
    for (int32_t d = 1; root && d <= gOpenDialogueCount; ++d)
        if (gOpenDialogues[d].root == root) return true;
    return false;
}

struct WorldEditor : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
        gTimingDeviceStatus->milliseconds = 1000;
        HeadlessClearAlerts();
    }
    void TearDown() override { RunExitRoutines(); }
    static std::vector<uint8_t> WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    // One tick with `code` waiting in the event ring, as a key or an icon posts it.
    static int32_t TickWith(uint32_t code) {
        PostEvent(code, 0);
        return WorldEditorTick();
    }
};

// The rows the editor's description marks, by code.
const std::set<uint32_t> kWaitRelease = {
    0x4D00806D, 0x4D00806B, 0x4D020003, 0x4D008020, 0x4D008080, 0x4D008040, 0x4D008069, 0x4D008028, 0x4D008077,
    0x4D00807D, 0x4D008074, 0x4D00804A, 0x4D008000, 0x4D00807F, 0x4D020019, 0x4D008098, 0x4D0080A8, 0x4D0080A7,
    0x4D0080A9, 0x4D0080AA, 0x4D00809E};
const std::set<uint32_t> kRepeat = {0x4D008020, 0x4D008050, 0x4D008021, 0x4D008073};
// The rows of the world view's commands (world_view_test.cpp tests them);
// Look At Object waits for Select By Name, which chooses its object.
const std::set<uint32_t> kViewRows = {0x4D008029, 0x4D00802A, 0x4D00802B, 0x4D00802C, 0x4D00802D, 0x4D00802E,
                                      0x4D00802F, 0x4D00807D, 0x4D008074, 0x4D00804A, 0x4D008097,
                                      0x4D00809A, 0x4D00809F, 0x4D008028, 0x4D00809D, 0x4D00806C};
// Create, the Duplicate family and Place Current (world_create_test.cpp
// tests them): with nothing current and the name dialogue unanswered they
// change nothing.
const std::set<uint32_t> kCreationRows = {0x4D008020, 0x4D008050, 0x4D008051, 0x4D008069, 0x4D008073};
// The rows that are the mode's own: the mode they leave for.
const std::map<uint32_t, int32_t> kExits = {
    {0x4D020027, 0x4D000003}, {0x4D020025, 0x4D000001}, {0x4D020029, 0x4D000006},
    {0x4D02002A, 0x4D000008}, {0x4D02000A, 0},          {0x4D020030, 0x4D00000A},
};

TEST_F(WorldEditor, EntersOnTheDefaultWorldAndLeavesItAsItWas) {
    const std::vector<uint8_t> world = WorldBytes();
    const uint32_t dirty = gDirtyFlags;
    uint8_t* iconSet = gIconSet;
    gWorldConfigFlags |= 0x20;  // picks by the crosshair: cleared while the editor runs
    ASSERT_EQ(EnterWorldEditor(), 0);
    EXPECT_EQ(gEditorKind, EDITOR_WORLD);
    EXPECT_EQ(gWorldMenuBlock[WMENU_EDITOR_KIND], EDITOR_WORLD);
    EXPECT_EQ(gWorldConfigFlags & 0x20, 0u);
    ASSERT_NE(gWorldEditBuffer, nullptr);
    EXPECT_EQ(gWorldStatusBlock, gWorldEditBuffer2 + 16);
    // The three menus are open in the world (the headless host serves none).
    for (const char* name : {"MENU_W_MAIN", "MENU_W_TOOLS", "MENU_W_STATUS"}) EXPECT_TRUE(DialogueIsOpen(name)) << name;
    // The editor's icon covers the view and answers the two buttons.
    ASSERT_NE(gIconSet, nullptr);
    EXPECT_EQ(LoadU16(gIconSet, ICONSET_COUNT), 1);
    const uint8_t* icon = gIconSet + ICONSET_RECORDS;
    EXPECT_EQ(LoadU16(icon, ICON_WIDTH), 2 * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH));
    EXPECT_EQ(LoadU32(icon, ICON_CODES + 4), 0x4D008002u);
    EXPECT_EQ(LoadU32(icon, ICON_CODES + 8), 0x4D0080AEu);
    // Ticks with nothing to do keep the mode and change nothing.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WorldEditorTick(), -1);
    // The free space of the world block in the block left between ticks.
    EXPECT_EQ(LoadI32(gWorldStatusBlock, 0), gWorldBlockCapacity - gWorldBlockUsed);
    EXPECT_EQ(TickWith(0x4D020025), 0x4D000001);
    EXPECT_EQ(ExitWorldEditor(), 0x4D000001);
    EXPECT_EQ(gEditorKind, EDITOR_NONE);
    EXPECT_EQ(gWorldEditBuffer, nullptr);
    EXPECT_EQ(gIconSet, iconSet);
    EXPECT_NE(gWorldConfigFlags & 0x20, 0u);
    for (const char* name : {"MENU_W_MAIN", "MENU_W_TOOLS", "MENU_W_STATUS"}) EXPECT_FALSE(DialogueIsOpen(name)) << name;
    EXPECT_EQ(WorldBytes(), world);
    EXPECT_EQ(gDirtyFlags, dirty);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// Outside the mask of the world's own bits the editor keeps its option bits
// from one visit to the next; inside it the world's bits stay in force.
TEST_F(WorldEditor, KeepsItsOptionBitsBetweenVisits) {
    const uint32_t start = gWorldConfigFlags & ~0x4810u;
    gWorldConfigFlags = start;
    ASSERT_EQ(EnterWorldEditor(), 0);
    gWorldConfigFlags |= 0x4010;  // the editor's own: the crosshair, group objects
    gWorldConfigFlags |= 0x800;   // bounding boxes: not in the world's mask either
    ExitWorldEditor();
    EXPECT_EQ(gWorldConfigFlags, start);
    gWorldConfigFlags |= 0x100;  // the world relights: the world's own bit
    ASSERT_EQ(EnterWorldEditor(), 0);
    EXPECT_EQ(gWorldConfigFlags, start | 0x4810 | 0x100);
    ExitWorldEditor();
    EXPECT_EQ(gWorldConfigFlags, start | 0x100);
}

TEST_F(WorldEditor, AWorldThatRefusesEditingSendsTheUserBack) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    gChunkAccessFlags[ChunkKindIndex("WRLD")] |= 0x04;
    EXPECT_EQ(WorldEditorTick(), 0x4D000001);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "This world is protected and cannot be edited.");
    ExitWorldEditor();
}

// Entering is refused, with nothing of the mode left allocated, when the
// main menu resource is missing or when the work buffers cannot be had (the
// out-of-memory alert); the shell then runs the Beholder.
TEST_F(WorldEditor, EnteringIsRefusedWithoutItsMenuOrItsBuffers) {
    uint8_t* iconSet = gIconSet;
    char* name = static_cast<char*>(GetDialPointer(FindDialogueByName("MENU_W_MAIN"), 9));
    ASSERT_NE(name, nullptr);
    name[0] = 'X';  // no resource of that name now
    EXPECT_EQ(EnterWorldEditor(), 0x4D000001);
    name[0] = 'M';
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(gWorldEditBuffer, nullptr);
    EXPECT_EQ(gIconSet, iconSet);
    EXPECT_FALSE(DialogueIsOpen("MENU_W_MAIN"));

    std::vector<void*> fillers;
    for (int32_t size = 1 << 29; size >= 256; size /= 2)
        while (void* p = AllocMemory(size)) fillers.push_back(p);
    const int32_t result = EnterWorldEditor();
    for (void* p : fillers) FreeMemory(p);
    EXPECT_EQ(result, 0x4D000001);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "There is not enough memory for this.");
    EXPECT_EQ(gWorldEditBuffer, nullptr);
    EXPECT_EQ(gWorldEditBuffer2, nullptr);
    EXPECT_EQ(gIconSet, iconSet);
    EXPECT_FALSE(DialogueIsOpen("MENU_W_MAIN"));
}

// A drained result word of 1 (function code 127) closes the program: the
// tick returns 0 and redraws nothing more.
TEST_F(WorldEditor, ADrainedResultWordOfOneClosesTheProgram) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    EXPECT_EQ(TickWith(0x4600007F), 0);
    EXPECT_EQ(gWorldEditorExitCode, 0);
    ExitWorldEditor();
}

// Every row's code, posted as an input event and drained by a tick, reaches
// its handler: the mode's own commands set the exit code; the view's commands
// change nothing of the world; every other command says that it is not
// available and changes nothing (no bytes, no modified mark, no undo step).
// The flags are the description's.
TEST_F(WorldEditor, EveryRowReachesItsHandlerOrSaysItIsNotAvailable) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    gKeyboardState->modifiers = 0x04;  // Ctrl down: the history menu stays shut
    std::set<uint32_t> seen;
    for (const T_COMMANDENTRY& row : gWorldCommandTable) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.code);
        EXPECT_TRUE(seen.insert(row.code).second) << "a code twice";
        EXPECT_EQ((row.flags & CMDF_WAIT_RELEASE) != 0, kWaitRelease.count(row.code) == 1);
        EXPECT_EQ((row.flags & CMDF_REPEAT) != 0, kRepeat.count(row.code) == 1);
        EXPECT_EQ(row.flags & CMDF_NO_BUTTON_LIGHT, 0);
        // Selection, naming, deletion, the File commands and the forwarded
        // commands have tests of their own (world_selection_test.cpp,
        // world_file_commands_test.cpp).
        if (row.handler != WorldCmd_NotAvailable && !kExits.count(row.code) && !kViewRows.count(row.code) &&
            row.code != 0x4D0080AE && row.code != 0x4D02000B)
            continue;
        const std::vector<uint8_t> world = WorldBytes();
        const uint32_t dirty = gDirtyFlags;
        uint8_t* undoTop = gUndoJournalTop;
        HeadlessClearAlerts();
        gTimingDeviceStatus->milliseconds += 1000;  // past any debounce
        const int32_t result = TickWith(row.code);
        EXPECT_EQ(gLastCommandCode, row.code);
        EXPECT_EQ(gCommandNesting, 0);
        if (auto exit = kExits.find(row.code); exit != kExits.end()) {
            EXPECT_EQ(result, exit->second);
            EXPECT_TRUE(HeadlessAlerts().empty());
            EXPECT_TRUE(WorldCommandAvailable(row.code));
        } else if (row.code == 0x4D0080AE || row.code == 0x4D02000B) {
            // The history menu (shut with Ctrl down); Open with no file chosen.
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(HeadlessAlerts().empty());
            EXPECT_TRUE(WorldCommandAvailable(row.code));
            EXPECT_NE(gWorldEditBuffer, nullptr);
        } else if (kCreationRows.count(row.code)) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(WorldCommandAvailable(row.code));
            DispatchWorldCommand(0x4D00802A);
        } else if (kViewRows.count(row.code)) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(WorldCommandAvailable(row.code));
            // A display filter works through the objects' layers: removed, they
            // are as they were; a plan view ends with Perspective, as leaving does.
            DispatchWorldCommand(0x4D00809D);
            DispatchWorldCommand(0x4D00802A);
        } else {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(HeadlessAlerts().size(), 1u);
            const std::string& text = HeadlessAlerts()[0].text;
            EXPECT_NE(text.find(std::string("\"") + WorldCommandName(row.code) + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("not available"), std::string::npos) << text;
            EXPECT_FALSE(WorldCommandAvailable(row.code));
        }
        EXPECT_EQ(WorldBytes(), world);
        EXPECT_EQ(gDirtyFlags, dirty);
        EXPECT_EQ(gUndoJournalTop, undoTop);
        gWorldEditorExitCode = -1;
    }
    EXPECT_EQ(seen.size(), 158u);
    gKeyboardState->modifiers = 0;
    ExitWorldEditor();
}

// Open... leaves the mode, opens the chosen world and enters the mode again
// on it: the world is the file's, nothing is selected and every layer shows.
TEST_F(WorldEditor, OpenEntersTheModeAgainOnTheOpenedWorld) {
    TempDir dir;
    const std::string path = dir.file("MOVED.ZQL");
    uint8_t* object = GetObjectHeader(1);
    ASSERT_NE(object, nullptr);
    const int32_t x = LoadI32(object, OBJ_POSITION);
    StoreI32(object, OBJ_POSITION, x + 600);
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    StoreI32(object, OBJ_POSITION, x);
    gDirtyFlags = 0;

    ASSERT_EQ(EnterWorldEditor(), 0);
    SetCurrentObject(1);
    gLayerVisibility[0] = 0x04;
    HeadlessQueueFileChoice(path);
    EXPECT_EQ(TickWith(0x4D02000B), -1);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(LoadI32(GetObjectHeader(1), OBJ_POSITION), x + 600);
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(gSelectedObject, nullptr);
    EXPECT_EQ(gLayerVisibility[0], 0u);
    EXPECT_EQ(gEditorKind, EDITOR_WORLD);
    EXPECT_NE(gWorldEditBuffer, nullptr);
    for (const char* name : {"MENU_W_MAIN", "MENU_W_TOOLS", "MENU_W_STATUS"}) EXPECT_TRUE(DialogueIsOpen(name)) << name;
    EXPECT_EQ(WorldEditorTick(), -1);
    ExitWorldEditor();
}

// Codes no row holds: an attribute command goes to the attribute editor
// (CTR, whose dialog is not in the program yet, says so), any other code
// to the editing-functions library's cell, which does nothing by default;
// function codes run through the function table.
TEST_F(WorldEditor, CodesNoRowHolds) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    const std::vector<uint8_t> world = WorldBytes();
    EXPECT_EQ(TickWith(0x57000013), -1);  // CTR: no row
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("\"Editing CTR\" is not available"), std::string::npos)
        << HeadlessAlerts()[0].text;
    HeadlessClearAlerts();
    EXPECT_EQ(TickWith(0x4D0080FF), -1);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_FALSE(WorldCommandAvailable(0x4D0080FF));
    EXPECT_FALSE(WorldCommandAvailable(0x57000013));
    EXPECT_TRUE(WorldCommandAvailable(0x57000016));  // dynamics
    EXPECT_TRUE(WorldCommandAvailable(0x57000003));
    EXPECT_TRUE(WorldCommandAvailable(0x4600007E));
    EXPECT_EQ(WorldBytes(), world);
    ExitWorldEditor();
}

// A repeat of a command with CMDF_WAIT_RELEASE chosen with a pointer press
// is swallowed within 250 timing counts (its button is lit and unlit for
// it); later it runs again. The dispatcher waits for the pointer buttons to
// come up after such a command. Chosen without a press it runs every time.
TEST_F(WorldEditor, WaitReleaseSwallowsAQuickRepeat) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    constexpr uint32_t kDelete = 0x4D008040;  // CMDF_WAIT_RELEASE
    gMouseState->buttons = 1;
    int pumps = 0;
    for (int i = 0; i < 3; ++i)
        HeadlessPostPerPump([&pumps, i] {
            ++pumps;
            if (i == 2) gMouseState->buttons = 0;
        });
    DispatchWorldCommand(kDelete);
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(gDebounceUntil, 1000 + 250);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    gTimingDeviceStatus->milliseconds = 1249;
    DispatchWorldCommand(kDelete);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(gWorldMenuBlock[0x40 >> 3] & (1 << (0x40 & 7)), 0);  // unlit again
    gTimingDeviceStatus->milliseconds = 1250;
    DispatchWorldCommand(kDelete);
    EXPECT_EQ(HeadlessAlerts().size(), 2u);
    // A command without the flag is never swallowed.
    constexpr uint32_t kRename = 0x4D008048;
    DispatchWorldCommand(kRename);
    DispatchWorldCommand(kRename);
    EXPECT_EQ(HeadlessAlerts().size(), 4u);
    EXPECT_EQ(gDebounceUntil, 0);
    // Chosen with no pointer button down (a key, a menu pick), the command
    // runs again at once: the second choice is the user's own.
    DispatchWorldCommand(kDelete);
    DispatchWorldCommand(kDelete);
    EXPECT_EQ(HeadlessAlerts().size(), 6u);
    ExitWorldEditor();
}

// A command without CMDF_REPEAT never repeats, even when the held-input key
// is down and a previous handler left the repeat request set.
TEST_F(WorldEditor, OnlyRepeatRowsRepeat) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    gKeyboardState->heldFlags = 0x10;
    gCommandRepeat = 1;
    DispatchWorldCommand(0x4D008048);  // Rename
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(gCommandRepeat, 0);
    gKeyboardState->heldFlags = 0;
    ExitWorldEditor();
}

// The lights: bit n & 7 of byte n >> 3 of the command's bitmap, only while
// the tick stays in the editor.
TEST_F(WorldEditor, ButtonLights) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    const struct {
        uint32_t code;
        int32_t byte;  // offset in the world menu area
        uint8_t mask;
    } kLights[] = {
        {0x4D0080BB, 0xBB >> 3, 1 << (0xBB & 7)},
        {0x4D020019, -9 + (0x19 >> 3), 1 << (0x19 & 7)},
        {0x57000022, 32 + (0x22 >> 3), 1 << (0x22 & 7)},
    };
    for (const auto& l : kLights) {
        LightCommandButton(l.code, true);
        EXPECT_EQ(gWorldMenuBlock[l.byte], l.mask);
        LightCommandButton(l.code, false);
        EXPECT_EQ(gWorldMenuBlock[l.byte], 0);
    }
    gWorldEditorExitCode = 0x4D000001;
    LightCommandButton(0x4D0080BB, true);
    EXPECT_EQ(gWorldMenuBlock[0xBB >> 3], 0);
    gWorldEditorExitCode = -1;
    ExitWorldEditor();
}

// The history menu of the view's second button opens while Ctrl is up (with
// the default setting) and runs the chosen entry as a top-level command.
TEST_F(WorldEditor, HistoryMenuRunsTheChosenCommand) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    gWorldCommandHistory = {};
    gWorldCommandHistory.codes[0] = 0x4D020025;  // Beholder
    gWorldCommandHistory.codes[1] = 0x4D008048;  // Rename
    // Enter takes the first entry of the menu at the pointer.
    HeadlessPostPerPump([] { KeyboardDeviceKey(0x1C, true, 13, 0); });
    EXPECT_EQ(TickWith(0x4D0080AE), 0x4D000001);
    EXPECT_FALSE(DialogueIsOpen("MENU_HISTORY"));
    EXPECT_EQ(gCommandNesting, 0);
    ExitWorldEditor();
}

// The shipped menus the editor opens in the world exist, and every item
// draws with a colour of its own (colour 0 would draw nothing).
TEST_F(WorldEditor, InWorldMenusNameTheirColours) {
    for (const char* name : {"MENU_W_MAIN", "MENU_W_FILE", "MENU_W_EDIT", "MENU_W_OBJECT", "MENU_W_VIEW",
                             "MENU_W_OPTIONS", "MENU_W_MODE", "MENU_W_TOOLS", "MENU_W_STATUS", "MENU_HISTORY"}) {
        SCOPED_TRACE(name);
        uint8_t* root = FindDialogueByName(name);
        ASSERT_NE(root, nullptr);
        for (int32_t item = 1; item < 64; ++item) {
            if (!FindDialItem(root, item)) continue;
            EXPECT_NE(GetDialItemValue(root, item, 6), 0u) << "item " << item;
            EXPECT_NE(GetDialItemValue(root, item, 7), 0u) << "item " << item;
        }
    }
}

// The in-world menu bar: a click on "Mode" drops its menu down, a click on
// "Beholder" there is the command the next tick runs.
TEST_F(WorldEditor, InWorldMenuBarChoosesACommand) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    // Moves onto the item of the named dialogue, presses and releases there.
    auto click = [](const char* name, int16_t item) {
        for (uint16_t buttons : {0, 0, 1, 0})
            HeadlessPostPerPump([name, item, buttons] {
                const uint8_t* root = FindDialogueByName(name);
                for (int32_t d = 1; d <= gOpenDialogueCount; ++d) {
                    if (gOpenDialogues[d].root != root) continue;
                    const T_ITEMSTATE& s = gOpenDialogues[d].items[item];
                    gTimingDeviceStatus->milliseconds += 500;
                    PointerDeviceSet(int16_t((s.x0 + s.x1) / 2), int16_t((s.y0 + s.y1) / 2), buttons);
                }
            });
    };
    auto tickUntil = [](auto done) {
        int32_t r = -1;
        // One pass of the main loop: the pump (the pointer moves), then the tick.
        for (int i = 0; i < 40 && !done(r); ++i) {
            PumpMessages();
            r = WorldEditorTick();
        }
        return r;
    };
    // The drop-down runs until a choice: both clicks are queued at once.
    click("MENU_W_MAIN", 6);  // Mode
    click("MENU_W_MODE", 1);  // Beholder
    EXPECT_EQ(tickUntil([](int32_t r) { return r != -1; }), 0x4D000001);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_FALSE(DialogueIsOpen("MENU_W_MODE"));
    ExitWorldEditor();
}

}  // namespace
