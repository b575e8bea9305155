// Open dialogues over the paths that free, replace or move the block their
// resource or their data block lies in: File > Load and New resources, a
// world opened or made new, File > New world under a script's toolbox whose
// data block is the program's own array, and a program's loadrsc and
// loadkmx. Each path runs while a floating toolbox is open, then the next
// polls run with the pointer over it; a dialogue whose resource came back
// in the new block is found there again, the others are closed. (The arena
// poisons freed blocks, so a dialogue left on one fails the sanitizer build
// at the poll.)
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "devices/builtin_devices.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"
#include "tests/engine/dialogue/dialogue_test_support.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/shipped_files.h"

namespace {

// A floating toolbox whose label is the text at the start of its data block:
// every run redraws it, and a poll over it hit-tests its item.
const char kToolbox[] =
    "dialogue TB toolbox\n"
    "    rect 20 20 80 30\n"
    "    flags nonblocking|floating\n"
    "    item 1 text\n"
    "        rect 0 0 0 0\n"
    "        style active\n"
    "        label buffer text 0\n";
// Another dialogue before it, so that the resource file is larger than the
// block in use (the load moves the block) and TB lies elsewhere in it.
const char kOther[] =
    "dialogue OTHER dialog\n"
    "    rect 0 0 100 60\n"
    "    item 1 text\n"
    "        label \"a dialogue that makes the file larger than the one in use\"\n"
    "    item 2 text\n"
    "        label \"and moves TB further into the block\"\n";

char gLabel[8] = "tool";

struct DialoguesOverReloads : ::testing::Test {
    ShippedEngine e;
    BuiltInWorldFolder folder{e.home.path()};  // programs load the files made there
    std::string withToolbox, withoutToolbox, world;

    void SetUp() override {
        HeadlessClearAlerts();
        ResetDialogueManager();
        gDialogueRedraw = 1;
        gDirtyFlags = 0;
        gDefaultDir = e.home.path() + "/";
        withToolbox = e.home.file("TOOLS.RSC");
        withoutToolbox = e.home.file("OTHER.RSC");
        world = e.home.file("OTHER.KMX");
        for (const auto& [path, source] : {std::pair{withToolbox, std::string(kOther) + kToolbox},
                                           std::pair{withoutToolbox, std::string(kOther)}}) {
            std::vector<uint8_t> chunk = CompileDialogues(source);
            ASSERT_GT(SaveChunkFile(path.c_str(), chunk.data(), int32_t(chunk.size()), "RESC", 0), 0);
        }
        std::filesystem::copy_file(BuildDataDir() + "/DEFAULT.KMX", world);
        UseWorldDialogues(kToolbox);
    }

    // The toolbox opened by name on the label, as a run of it leaves it.
    void OpenToolbox() {
        SetDialogueData(gLabel, 0, sizeof gLabel);
        EXPECT_EQ(RunDialogue("TB"), -1);
        SetDialogueData(nullptr, 0, 0);
        ASSERT_EQ(gOpenDialogueCount, 1);
    }

    // Polls with the pointer resting on, pressing and leaving where the
    // toolbox's item stood.
    static void PollOverTheToolbox() {
        for (uint16_t buttons : {0, 1, 0}) {
            PointerDeviceSet(40, 25, buttons);
            RunDialogue("");
        }
        PointerDeviceSet(300, 200, 0);
        RunDialogue("");
    }

    static bool ToolboxInWorldResources() {
        if (gOpenDialogueCount != 1) return false;
        const uint8_t* root = gOpenDialogues[1].root;
        return root == FindResourceDialogue("TB") && root >= gWorldResourceBlock &&
               root < gWorldResourceBlock + gWorldResourceBlockUsed;
    }
};

TEST_F(DialoguesOverReloads, ResourceAndWorldPathsUnderAnOpenToolbox) {
    struct Case {
        const char* what;
        std::function<void(DialoguesOverReloads*)> path;
        bool foundAgain;
        // A load may grow the block where it lies (the arena decides), so only
        // the paths that always put a new block in place are asked to move it.
        bool newBlock;
    } cases[] = {
        {"Load resources holding the toolbox", [](auto* t) { EXPECT_EQ(LoadResourcesFile(t->withToolbox.c_str()), 0); },
         true, false},
        {"Load resources without it", [](auto* t) { EXPECT_EQ(LoadResourcesFile(t->withoutToolbox.c_str()), 0); },
         false, false},
        {"New resources", [](auto*) { EXPECT_EQ(FileCmd_NewResources(), 0); }, false, true},
        {"Open a world", [](auto* t) { EXPECT_EQ(OpenWorldFile(t->world.c_str()), 0); }, false, true},
        {"New world", [](auto*) { NewWorld(); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseWorldDialogues(kToolbox);
        OpenToolbox();
        const uint8_t* before = gWorldResourceBlock;
        c.path(this);
        if (c.newBlock) {
            EXPECT_NE(gWorldResourceBlock, before);  // the block the toolbox stood in is gone
        }
        if (c.foundAgain) {
            EXPECT_TRUE(ToolboxInWorldResources());
            EXPECT_EQ(gOpenDialogues[1].data, gLabel);
        } else {
            EXPECT_EQ(gOpenDialogueCount, 0);
        }
        PollOverTheToolbox();
        EXPECT_EQ(gOpenDialogueCount, c.foundAgain ? 1 : 0);
        CloseAllDialogues();
    }
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// A program's toolbox on its own array (a variable stored in the world
// block): a path that moves the world block closes it; loadrsc finds it in
// the new resources on the same array; loadkmx closes it with the world.
TEST_F(DialoguesOverReloads, AProgramsToolboxOnItsOwnArray) {
    using namespace kpltest;
    const std::string toolsPath = withToolbox;
    struct Case {
        const char* what;
        std::string source;  // after the toolbox is opened on b
        std::function<void()> after;
        bool foundAgain;
    } cases[] = {
        {"New world", "", [] { EXPECT_EQ(FileCmd_NewWorld(), 0); }, false},
        {"loadrsc", "r = loadrsc(\"" + toolsPath + "\");", nullptr, true},
        {"loadkmx", "loadkmx(\"OTHER.KMX\");", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseWorldDialogues(kToolbox);
        ResetDialogueManager();
        gDirtyFlags = 0;
        Compiled p = LoadProgramWorld("char b[8]; long r = 7; strcpy(b, \"mine\"); dialog(\"TB\", b); " + c.source);
        uint8_t* worldBefore = gWorldBlock;
        ASSERT_EQ(RunFrames(1, 1), 0);
        if (c.after) c.after();
        if (c.foundAgain) {
            EXPECT_TRUE(ToolboxInWorldResources());
            EXPECT_EQ(Variable(1, p.names, "r"), 0);
            EXPECT_STREQ(static_cast<const char*>(ReadOpenDialPointer(1, 1, SLOT_LABEL)), "mine");
        } else {
            EXPECT_NE(gWorldBlock, worldBefore);  // the array moved or went with the world
            EXPECT_EQ(gOpenDialogueCount, 0);
        }
        PollOverTheToolbox();
        EXPECT_EQ(gOpenDialogueCount, c.foundAgain ? 1 : 0);
        CloseAllDialogues();
    }
}

}  // namespace
