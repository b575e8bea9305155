/*
 * Saves a world in which one object has been moved, then hands that file to DocumentOpen once for
 * each listed mode. The object's position tells whether the file was really loaded; where it was
 * not, the pending command and queued name are checked instead. The passes share the engine's and
 * shell's globals, so each resets them first.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/world_open.h"
#include "platform/paths.h"
#include "shell/core/document.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "tests/support/test_support.h"

namespace {

int32_t ObjectX() { return LoadI32(GetObjectHeader(1), OBJ_POSITION); }

}  // namespace

// A file handed to the document opens at once in the viewing modes and the
// sound editor, and through the mode's own Open command in the world, shape
// and image editors; a load keeps the interlaced display on.
TEST(DocumentLoad, OpensAtOnceOrThroughTheEditorsOpen) {
    ASSERT_EQ(StartEngine(), 1);
    TempDir dir;
    const std::string world = dir.file("Doc World.ZQL");
    const int32_t x0 = ObjectX();
    StoreI32(GetObjectHeader(1), OBJ_POSITION, x0 + 600);
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(world.c_str()), 0);
    // Moves the object back in memory, so that x0 + 600 can come only from loading the file.
    StoreI32(GetObjectHeader(1), OBJ_POSITION, x0);

    const struct {
        uint32_t mode;
        bool atOnce;
    } kModes[] = {
        {uint32_t(MODE_BROWSER), true},       {uint32_t(MODE_BEHOLDER), true},      {uint32_t(MODE_SOUND_EDITOR), true},
        {uint32_t(MODE_WORLD_EDITOR), false}, {uint32_t(MODE_SHAPE_EDITOR), false}, {uint32_t(MODE_IMAGE_EDITOR), false},
    };
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.mode);
        // A pass that loaded the file leaves the object at x0 + 600; without this reset the next
        // at-once pass would succeed without loading.
        StoreI32(GetObjectHeader(1), OBJ_POSITION, x0);
        gModeCode = m.mode;
        gDialogueResult = 0;
        gFileNameQueued = 0;
        // Set before the open, so the later check shows that the bit outlasts it.
        gWorldConfigFlags |= 0x8000000;  // interlaced
        EXPECT_EQ(DocumentOpen(world.c_str()), 1);
        EXPECT_STREQ(gDocumentPath, world.c_str());
        EXPECT_EQ(gShellBusy, 0);
        EXPECT_EQ(gCurrentViewNumber, 1);
        EXPECT_NE(gWorldConfigFlags & 0x8000000, 0u);
        if (m.atOnce) {
            EXPECT_EQ(ObjectX(), x0 + 600);
            EXPECT_EQ(gDialogueResult, 0);
            EXPECT_EQ(gFileNameQueued, 0);
        } else {
            EXPECT_EQ(ObjectX(), x0);
            EXPECT_EQ(gDialogueResult, 0x4D02000B);
            EXPECT_EQ(gFileNameQueued, 1);
            // Compared through HostPath, so the queued name must lead to the same file path but
            // need not be spelled alike.
            EXPECT_EQ(HostPath(gQueuedFileName), world);
        }
    }
    RunExitRoutines();
}
