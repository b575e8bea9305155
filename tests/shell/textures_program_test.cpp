// Managing textures in the Qt program as a user does: the frame's Import/
// Export Textures command, Import, a PNG picture chosen, its colours left as they are, the
// new image named in the name dialog, the dialog closed; the picture put on
// the first object with facets through Apply Texture, the world saved and the program
// started again on it: the image is there under its name and the view shows
// the picture's colour on the object.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "devices/image_codec.h"
#include "editors/image/image_data.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/frame_command_ui.h"
#include "shell/core/image_tool_dialogs.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/texture_dialogs.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/texture_world.h"

namespace {

constexpr uint8_t kPictureColour = 253;  // a colour the default world's view does not show
constexpr int kImageNameDialog = 187;

int ImageNamed(const std::string& name) {
    for (int m = 1; m < ImageSlotCount(); ++m)
        if (ImageSlotUsed(m) && ImageName(m) == name) return m;
    return 0;
}

QAbstractButton* Button(QWidget* dialog, int32_t id) {
    return dialog->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(id));
}

}  // namespace

TEST(TexturesProgram, AnImportedPictureIsOnTheFacetAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Plain.ZQL");
    const std::string picture = dir.file("Stripes.png");
    SaveDefaultWorld(world);
    int16_t object = -1;
    int image = 0;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        object = TexturableObject();
        ASSERT_GT(object, 0);
        Passes(2);
        ASSERT_EQ(ColourPixels(kPictureColour), 0) << "the picture's colour is in the view already";
        const T_DISPLAYSURFACE viewBefore = DisplayDeviceSurface();
        // A 4 x 4 picture of one colour, with the world's palette.
        T_PICTURE p;
        p.width = p.height = 4;
        p.pixels.assign(16, kPictureColour);
        p.palette.assign(gPaletteRgb, gPaletteRgb + 768);
        std::vector<uint8_t> png;
        ASSERT_TRUE(EncodePng(p, &png));
        WriteBytes(picture, png);

        QueueFileChoice(picture);
        std::vector<std::string> seen;
        bool imported = false, closed = false;
        QTimer steps;
        QObject::connect(&steps, &QTimer::timeout, gMainFrame, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            // A remap question: the colours left as they are.
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text().contains("Leave")) {
                    seen.push_back("question");
                    b->click();
                    return;
                }
            if (w->objectName() == QStringLiteral("dlg%1").arg(kImageNameDialog)) {
                seen.push_back("name");
                const auto edits = w->findChildren<QLineEdit*>();
                if (!edits.isEmpty()) edits.front()->setText("Stripes");
                if (QAbstractButton* ok = Button(w, 1)) ok->click();
                return;
            }
            if (w->objectName() != QStringLiteral("dlg%1").arg(IDD_IMPORT_EXPORT_TEXTURES)) return;
            if (!imported) {
                seen.push_back("textures");
                imported = true;
                // Clicked after this step returns: the import's own dialogs
                // come up while it runs, and the steps answer them.
                if (QAbstractButton* b = Button(w, IDC_TEXTURES_IMPORT))
                    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            } else if (!closed && ImageNamed("Stripes") > 0) {  // back once the import made the image
                ShootScreen("-textures");
                closed = true;
                if (QAbstractButton* b = Button(w, 2)) b->click();
            }
        });
        steps.start(0);
        gMainFrame->OnCommand(ID_IMPORT_EXPORT_TEXTURES);
        PassesUntil([&] { return closed; });
        steps.stop();
        // In the world's palette: no question about its colours.
        EXPECT_EQ(seen, (std::vector<std::string>{"textures", "name"}));
        ASSERT_TRUE(closed);
        EXPECT_FALSE(ImportExportTexturesOpen());
        image = ImageNamed("Stripes");
        ASSERT_GT(image, 0);
        EXPECT_EQ(gEditorKind, EDITOR_WORLD);
        // The world editor's display fills the view again, as large as before
        // the image editor's bars took their room.
        Passes(2);
        EXPECT_EQ(DisplayDeviceSurface().width, viewBefore.width);
        EXPECT_EQ(DisplayDeviceSurface().height, viewBefore.height);
        // Appearance > Apply Texture: the picture laid on the object, planar.
        SetCurrentObject(object);
        Passes(2);
        QAction* apply = EnabledMenuItem(ID_APPLY_TEXTURE);
        ASSERT_NE(apply, nullptr);
        // The picture and the mapping chosen once the window shows, then OK.
        bool shown = false;
        auto window = [] {
            QWidget* w = nullptr;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QStringLiteral("dlg%1").arg(IDD_APPLY_TEXTURE) && t->isVisible()) w = t;
            return w;
        };
        WindowSteps user;
        user.steps.push_back({[&] { return window() != nullptr; }, [&] {
                shown = true;
                QWidget* w = window();
                auto* images = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_APPLYTEX_IMAGE));
                auto* types = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_APPLYTEX_TYPE));
                ASSERT_NE(images, nullptr);
                ASSERT_NE(types, nullptr);
                const auto found = images->findItems("Stripes", Qt::MatchExactly);
                ASSERT_FALSE(found.isEmpty());
                images->setCurrentItem(found.front());
                emit images->itemClicked(found.front());
                types->setCurrentRow(APPLYTEX_TYPE_PLANAR);
                emit types->itemClicked(types->item(APPLYTEX_TYPE_PLANAR));
            }});
        user.steps.push_back({[&] { return window() != nullptr; }, [&] {
                                  if (QAbstractButton* ok = Button(window(), IDOK)) ok->click();
                              }});
        user.Run([&] { apply->trigger(); });
        ASSERT_TRUE(shown);
        ASSERT_NE(GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING), nullptr);
        Passes(3);
        ShootScreen("-applied");
        EXPECT_GT(ColourPixels(kPictureColour), 0);
        SaveFromTheBeholder();
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    Passes(3);
    EXPECT_EQ(ImageNamed("Stripes"), image);
    EXPECT_NE(GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING), nullptr);
    EXPECT_GT(ColourPixels(kPictureColour), 0);
    ShootScreen("-restarted");
    RunExitRoutines();
}
