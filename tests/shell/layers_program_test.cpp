// The layers dialog in the Qt program, as a user reaches it: the program
// started on a saved world goes to the world editor, Edit > Edit Layers opens
// the dialog, Add puts a layer in (the dialog opens again with it), a click
// on its row and Off switch it off, OK closes; File > Save writes the world,
// and started again on that file the world names the new layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include "editors/world/world_editor.h"
#include "editors/world/world_layers.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/layers_dialog.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Runs `act` on the layers dialog once it shows.
void WhenLayersShow(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, gMainFrame, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->objectName() == QStringLiteral("dlg%1").arg(IDD_LAYERS)) act(dialog);
        else WhenLayersShow(act);
    });
}

QPushButton* Button(QWidget* dialog, int32_t id) { return dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id)); }

std::string LastLayerName() {
    uint8_t* rec = FindLayerRecord();
    if (!rec || gLayerCount == 0) return {};
    return reinterpret_cast<const char*>(rec + LAYERREC_ENTRIES + kLayerEntry * (gLayerCount - 1) + LAYER_NAME);
}

}  // namespace

TEST(LayersProgram, AddAndSwitchOffThroughTheDialogSaveAndOpenAgain) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Layered World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();
        ASSERT_TRUE(MenuAction(ID_EDIT_LAYERS)->isEnabled());

        int rowsAfterAdd = 0;
        WhenLayersShow([&](QWidget* dialog) {
            Button(dialog, IDC_LAYERS_ADD)->click();
            WhenLayersShow([&](QWidget* again) {
                auto* list = again->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_LAYERS_LIST));
                ASSERT_NE(list, nullptr);
                rowsAfterAdd = list->count();
                list->clearSelection();
                list->item(list->count() - 1)->setSelected(true);
                Button(again, IDC_LAYERS_OFF)->click();
                EXPECT_TRUE(list->item(list->count() - 1)->text().endsWith(QStringLiteral(" n")));
                Button(again, IDOK)->click();
            });
        });
        MenuAction(ID_EDIT_LAYERS)->trigger();
        Passes(3);
        EXPECT_EQ(rowsAfterAdd, 3);
        EXPECT_EQ(LastLayerName(), "Layer 2");
        EXPECT_TRUE(LayerHidden(2));

        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    FindLayerRecord();
    EXPECT_EQ(gLayerCount, 3);
    EXPECT_EQ(LastLayerName(), "Layer 2");
    RunExitRoutines();
}
