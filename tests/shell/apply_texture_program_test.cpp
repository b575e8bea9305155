// Putting a picture on an object in the Qt program as a user does: the world
// editor with the first object that has facets selected, Appearance > Apply Texture, the image picked
// in the dialog's list, "Planar - Whole Object", OK; the world saved and the
// program started again on it: the object carries its texture entries and
// the view shows the picture's colour on it. The world is the default world
// with one image added: 2 x 2 pixels of colour kImageColour, which the
// default world's view does not show.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "devices/builtin_devices.h"
#include "editors/world/world_texture_commands.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/storage/chunk_file.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/texture_dialogs.h"
#include "shell/core/texture_coords_dialog.h"
#include "shell/core/texture_manip_dialog.h"
#include "engine/core/bytes_float.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/texture_world.h"

namespace {

constexpr uint8_t kImageColour = 253;
// The default world with image 1 added, saved at `path`.
void SaveWorldWithImage(const std::string& path) { SaveDefaultWorldWithImages(path, 1, kImageColour); }

QWidget* Window(int32_t number) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(number) && w->isVisible()) return w;
    return nullptr;
}
QWidget* ApplyTextureWindow() { return Window(IDD_APPLY_TEXTURE); }

// The user's click on row `row` of a list of the dialog.
void ClickRow(QWidget* dialog, int32_t id, int row) {
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(id));
    ASSERT_NE(list, nullptr) << id;
    ASSERT_GT(list->count(), row) << id;
    list->setCurrentRow(row);
    emit list->itemClicked(list->item(row));
}

}  // namespace

TEST(ApplyTextureProgram, AnAppliedTextureIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Textured.ZQL");
    SaveWorldWithImage(world);
    int16_t object = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(gImageCount, 2);
        object = TexturableObject();
        ASSERT_GT(object, 0);
        SetCurrentObject(object);
        ASSERT_NE(gSelectedObject, nullptr);
        Passes(2);
        ASSERT_EQ(ColourPixels(kImageColour), 0) << "the image's colour is in the view already";
        QAction* apply = EnabledMenuItem(ID_APPLY_TEXTURE);
        ASSERT_NE(apply, nullptr);

        // The image and the mapping chosen once the window shows, then OK.
        bool shown = false;
        auto up = [] { return ApplyTextureWindow() != nullptr; };
        WindowSteps user;
        user.steps.push_back({up, [&] {
                                  shown = true;
                                  ClickRow(ApplyTextureWindow(), IDC_APPLYTEX_IMAGE, 1);
                                  ClickRow(ApplyTextureWindow(), IDC_APPLYTEX_TYPE, APPLYTEX_TYPE_PLANAR);
                              }});
        user.steps.push_back({up, [] {
                                  ShootScreen("-dialog");
                                  if (auto* ok = ApplyTextureWindow()->findChild<QAbstractButton*>(QStringLiteral("ctl1")))
                                      ok->click();
                              }});
        user.Run([&] { apply->trigger(); });
        PassesUntil([] { return ApplyTextureWindow() == nullptr; });
        ASSERT_TRUE(shown);
        EXPECT_EQ(ApplyTextureWindow(), nullptr);
        ASSERT_NE(GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING), nullptr);
        Passes(2);
        EXPECT_GT(ColourPixels(kImageColour), 0);
        EXPECT_EQ(gTextureMappingType, APPLYTEX_TYPE_PLANAR);
        SaveFromTheBeholder();
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    gMainFrame->show();
    QApplication::processEvents();
    Passes(3);
    const uint8_t* map = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    ASSERT_NE(map, nullptr);
    EXPECT_GT(LoadU16(map, ATTRREC_COUNT), 0);
    const uint8_t* used = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(LoadU16(used, TEXUSED_ENTRIES + 2), 1);
    EXPECT_GT(ColourPixels(kImageColour), 0);
    ShootScreen("-restarted");
    if (const char* hold = std::getenv("FW_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));
    RunExitRoutines();
}

// Appearance > Manipulate Textures opens the tool's window beside the view
// and its Close ends the tool; World > Texture Coordinates shows the entry's
// pairs in a table whose typed cell reaches the world.
TEST(TextureToolProgram, TheToolWindowAndTheCoordinatesGrid) {
    TempDir dir;
    const std::string world = dir.file("Textured.ZQL");
    SaveWorldWithImage(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const int16_t object = TexturableObject();
    ASSERT_GT(object, 0);
    SetCurrentObject(object);
    ASSERT_EQ(ApplyTextureToFacet(object, 0, 1, TEXMAP_PLANAR | TEXMAP_AXIS_Y, 0), 1);
    Passes(2);

    QAction* manipulate = EnabledMenuItem(ID_MANIPULATE_TEXTURES);
    ASSERT_NE(manipulate, nullptr);
    manipulate->trigger();
    PassesUntil([] { return Window(IDD_MANIP_TEXTURE) != nullptr; });
    QWidget* tool = Window(IDD_MANIP_TEXTURE);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION);
    ShootScreen("-tool");
    auto* close = tool->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDOK));
    ASSERT_NE(close, nullptr);
    close->click();
    Passes(2);
    EXPECT_FALSE(gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION);
    EXPECT_EQ(Window(IDD_MANIP_TEXTURE), nullptr);

    QAction* coords = EnabledMenuItem(ID_TEXTURE_COORDINATES);
    ASSERT_NE(coords, nullptr);
    // A cell typed once the window shows its table, then OK.
    bool shown = false;
    auto grid = [] {
        QWidget* w = Window(IDD_TEXTURE_COORDS);
        auto* g = w ? w->findChild<QTableView*>(QStringLiteral("ctl%1").arg(IDC_TEXCOORD_GRID)) : nullptr;
        return g && g->model() ? g : nullptr;
    };
    WindowSteps user;
    user.steps.push_back({[&] { return grid() != nullptr; }, [&] {
                              shown = true;
                              QAbstractItemModel* model = grid()->model();
                              EXPECT_GE(model->rowCount(), 3);
                              EXPECT_EQ(model->columnCount(), 2);
                              EXPECT_TRUE(model->setData(model->index(0, 0), QStringLiteral("0.5"), Qt::EditRole));
                          }});
    user.steps.push_back({[&] { return grid() != nullptr; }, [] {
                              ShootScreen("-grid");
                              if (auto* ok = Window(IDD_TEXTURE_COORDS)->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDOK)))
                                  ok->click();
                          }});
    user.Run([&] { coords->trigger(); });
    PassesUntil([] { return Window(IDD_TEXTURE_COORDS) == nullptr; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(Window(IDD_TEXTURE_COORDS), nullptr);
    const uint8_t* map = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(LoadF32(map, TEXMAP_ENTRIES + TEXMAPENT_COORDS), 0.5f);
    RunExitRoutines();
}
