// The world editor's File commands and the commands it forwards, driven
// through the dispatcher on the built-in world: the option bits a saved
// world keeps, the world chunk saved and loaded on its own, the
// configuration edited as a script, and the forwarded function codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_file_commands.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "tests/support/test_support.h"

namespace {

struct WorldFileCommands : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
        gTimingDeviceStatus->milliseconds = 1000;
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
        HeadlessClearShellCalls();
        HeadlessClearFileDialogs();
        HeadlessClearFileChoices();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(code);
    }
    static std::vector<uint8_t> World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
};

// Save As writes, outside the world's own bits (mask 0x0480070C), the bits
// found when the editor was entered, and inside it the current ones; the
// editor's own bits are in force again afterwards.
TEST_F(WorldFileCommands, SaveAsKeepsTheBitsFoundAtEntry) {
    constexpr uint32_t kEntryOnly = 0x40;     // outside the mask: set at entry, cleared by the editor
    constexpr uint32_t kEditorOnly = 0x1000;  // outside the mask: the editor's own
    constexpr uint32_t kWorldBit = 0x100;     // inside the mask: set while editing
    gOptionFlagsAtEntry = (gOptionFlagsAtEntry | kEntryOnly) & ~(kEditorOnly | kWorldBit);
    const uint32_t editing = (gWorldConfigFlags & ~kEntryOnly) | kEditorOnly | kWorldBit;
    gWorldConfigFlags = editing;
    TempDir dir;
    const std::string path = dir.file("FLAGS.ZQL");
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_AS);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(gWorldConfigFlags, editing);
    EXPECT_EQ(gOptionFlagsAtEntry & (kEntryOnly | kEditorOnly | kWorldBit), kEntryOnly | kWorldBit);
    ExitWorldEditor();
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0);
    EXPECT_EQ(gWorldConfigFlags & (kEntryOnly | kEditorOnly | kWorldBit), kEntryOnly | kWorldBit);
    ASSERT_EQ(EnterWorldEditor(), 0);
}

// Save (in place) writes to the open world's file.
TEST_F(WorldFileCommands, SaveWritesTheOpenWorld) {
    TempDir dir;
    const std::string path = dir.file("PLACE.ZQL");
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_AS);
    uint8_t* object = GetObjectHeader(1);
    ASSERT_NE(object, nullptr);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + 777);
    const int32_t x = LoadI32(object, OBJ_POSITION);
    Run(COMMONCMD_SAVE_WORLD);
    EXPECT_TRUE(HeadlessFileDialogs().size() == 1u);  // no second question
    ExitWorldEditor();
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0);
    EXPECT_EQ(LoadI32(GetObjectHeader(1), OBJ_POSITION), x);
    ASSERT_EQ(EnterWorldEditor(), 0);
}

// A folder whose name ends like a container ("worlds.kmx", "old.VCA") is a
// folder: a world saved in it opens again, and a container inside it still
// has members.
TEST_F(WorldFileCommands, WorldsInFoldersNamedLikeContainersSaveAndOpen) {
    TempDir dir;
    for (const char* folder : {"worlds.kmx", "old.VCA"}) {
        SCOPED_TRACE(folder);
        const std::string path = dir.file(std::string(folder) + "/PLACE.ZQL");
        std::filesystem::create_directories(dir.file(folder));
        HeadlessClearAlerts();
        HeadlessQueueFileChoice(path);
        Run(COMMONCMD_SAVE_AS);
        EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts()[0].text;
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        ExitWorldEditor();
        EXPECT_EQ(OpenWorldFile(path.c_str()), 0);
        EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts()[0].text;
        ASSERT_EQ(EnterWorldEditor(), 0);
    }
    const std::string inside = dir.file("worlds.kmx/city.kmx/CITY.WLD");
    EXPECT_EQ(FindMemberSeparator(inside, ".KMX"), inside.size() - std::string(".kmx/CITY.WLD").size());
    EXPECT_EQ(FindMemberSeparator(dir.file("worlds.kmx/PLACE.ZQL"), ".KMX"), std::string::npos);
}

// The world chunk on its own: saved, changed, loaded back as it was saved;
// both empty the undo journal, and after the load nothing is current.
TEST_F(WorldFileCommands, WorldChunkSavedAndLoaded) {
    TempDir dir;
    const std::string path = dir.file("ALONE.WLD");
    const std::vector<uint8_t> saved = World();
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_SAVE_WORLD_CHUNK_AS);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END);
    uint8_t* object = GetObjectHeader(1);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + 5);
    SetCurrentObject(1);
    BeginUndoStep();
    RecordUndoStepHeader(1);
    HeadlessQueueAlertAnswer(RESULT_THIRD);  // the changes of the world: discarded
    HeadlessQueueFileChoice(path);
    Run(COMMONCMD_LOAD_WORLD_CHUNK);
    EXPECT_EQ(LoadI32(GetObjectHeader(1), OBJ_POSITION), LoadI32(saved.data() + (object - gWorldBlock), OBJ_POSITION));
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END);
}

// Editing the configuration as a script runs with the world's own bits of
// the entry in force; afterwards the editor's bits are back, less the
// pick-by-crosshair bit, and the entry bits take the world's bits.
TEST_F(WorldFileCommands, ConfigurationScriptKeepsTheEditorsBits) {
    const uint32_t mask = kWorldOwnedConfigFlags;
    gOptionFlagsAtEntry = 0x00000040;
    gWorldConfigFlags = 0x00001120 | 0x0400;  // 0x20 and 0x1000 outside the mask, 0x100 and 0x400 inside
    Run(COMMONCMD_EDIT_CONFIGURATION_SCRIPT);
    EXPECT_EQ(gWorldConfigFlags, 0x00001100u | 0x0400u);
    EXPECT_EQ(gOptionFlagsAtEntry, (0x40u & ~mask) | 0x0500u);
}

// Forwarded commands reach the shell through their function codes.
TEST_F(WorldFileCommands, ForwardedCommandsRunTheirFunctionCodes) {
    const struct {
        uint32_t code;
        const char* call;
    } cases[] = {
        {COMMONCMD_PRINT, "RequestPrint"},
        {COMMONCMD_PRINT_SETUP, "PrinterSetup"},
        {COMMONCMD_ABOUT, "RunAboutDialog"},
    };
    for (const auto& c : cases) {
        HeadlessClearShellCalls();
        Run(c.code);
        ASSERT_EQ(HeadlessShellCalls().size(), 1u) << c.call;
        EXPECT_EQ(HeadlessShellCalls()[0], c.call);
    }
    // Codes whose function cells are empty change nothing.
    const std::vector<uint8_t> world = World();
    for (uint32_t code : {COMMONCMD_OPEN_MESSAGES, COMMONCMD_SAVE_PREFERENCES_AS, COMMONCMD_FUNCTION_108})
        Run(code);
    EXPECT_EQ(World(), world);
    EXPECT_TRUE(HeadlessAlerts().empty());
    // Link edits the text attribute; Export VRML is served by the
    // editing-functions library the shipped preferences load.
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_LINK));
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_EXPORT_VRML));
    EXPECT_EQ(RunLinkDialogue(nullptr), int32_t(RESULT_CANCEL));
}

}  // namespace
