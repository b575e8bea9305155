// A VRML scene imported in the Qt program as a user imports it: the world
// editor, File > Import VRML... from the menu bar, the scene's file (queued
// as the file selector's answer), the import through the clipboard and the
// paste; File > Save in the viewer; the program started again finds the
// scene's objects under the root with its shapes after the world's shapes,
// in an object whose box is the scene's.
// With FW_SHOT_FILE set (the test run under Xvfb) the world view with the
// imported scene is photographed with ImageMagick's import.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Three red cubes of six faces: one defined (DEF STEP), two used again
// (USE STEP), each a step higher and further on; the last one turned.
const char* kStairs = R"(#VRML V2.0 utf8
Transform { translation 0 0 0 children [
  DEF STEP Shape {
    appearance Appearance { material Material { diffuseColor 0.9 0.2 0.1 } }
    geometry IndexedFaceSet {
      coord Coordinate { point [ 0 0 0, 4 0 0, 4 1 0, 0 1 0, 0 0 1, 4 0 1, 4 1 1, 0 1 1 ] }
      coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 3 7 6 2 -1, 0 4 7 3 -1, 1 2 6 5 -1 ]
    } } ] }
Transform { translation 0 1 -1 children [ USE STEP ] }
Transform { translation 0 2 -2 rotation 0 1 0 0.3 children [ USE STEP ] }
Transform { translation 6 0 -1 children [ Shape {
  appearance Appearance { material Material { diffuseColor 0.1 0.3 0.9 } } geometry Box { size 1 3 1 } } ] }
)";


// The scene's box, worked by hand: the first cube spans x 0..4, y 0..1, z
// 0..1, the second y 1..2, z -1..0; the third, turned 0.3 about y, x 0 to
// 4 cos 0.3 + sin 0.3 = 4.117, y 2..3, z -2 - 4 sin 0.3 = -3.182 to -2 +
// cos 0.3 = -1.045; the Box x 5.5..6.5, y -1.5..1.5, z -1.5..-0.5. So the
// scene's object is 6.5 x 4.5 x 4.182 metres: its box is not flat.
constexpr int32_t kSceneSize[3] = {6500, 4500, 4182};

void ExpectTheScenesSize(int n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    ASSERT_NE(h, nullptr);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(LoadI32(h, size_t(OBJ_SIZE + 4 * a)), kSceneSize[a], 2) << "axis " << a;
}

// The shapes of the objects under `n`, in order.
std::vector<int> ChildShapes(int n) {
    std::vector<int> out;
    for (const uint8_t* h = FollowObjectLink(GetObjectHeader(uint32_t(n)), OBJ_CHILD); h && out.size() < 100;
         h = FollowObjectLink(h, OBJ_SIBLING))
        out.push_back(LoadI16(h, OBJ_SHAPE));
    return out;
}

}  // namespace

TEST(WorldVrmlImportProgram, AnImportedSceneIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Stairs World.ZQL");
    const std::string scene = dir.file("STAIRS.WRL");
    std::ofstream(scene, std::ios::binary) << kStairs;
    SaveDefaultWorld(world);
    int model = -1, shape = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        IndexShapeBlock();
        shape = CountIndexedShapes() - 1;
        const int topBefore = LastTopLevel();
        QAction* item = EnabledMenuItem(ID_IMPORT_VRML);
        ASSERT_NE(item, nullptr);
        QueueFileChoice(scene);
        item->trigger();
        Passes(4);
        model = LastTopLevel();
        ASSERT_NE(model, topBefore) << "the scene's object joined the root's children";
        EXPECT_EQ(ChildShapes(model), (std::vector<int>{shape, shape, shape, shape + 1}));
        ExpectTheScenesSize(model);
        EXPECT_EQ(gCurrentObject, model);
        Passes(2);
        ShootScreen("-world");
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & (CHUNKBIT_WORLD | CHUNKBIT_SHAPES), 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    EXPECT_EQ(LastTopLevel(), model);
    EXPECT_EQ(ChildShapes(model), (std::vector<int>{shape, shape, shape, shape + 1}));
    ExpectTheScenesSize(model);
    RunExitRoutines();
}
