// World Information in the Qt program, as a user reaches it: the program
// started on a saved world goes to the world editor, the menu item opens the
// page editor on the world's first page, a title is typed over it and OK
// closes it; File > Save writes the world, and started again on that file
// the world's information is the typed title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include "editors/world/world_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_info_dialog.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

void WhenInfoShows(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, gMainFrame, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->objectName() == QStringLiteral("dlg%1").arg(IDD_WORLD_INFO)) act(dialog);
        else WhenInfoShows(act);
    });
}

std::string WorldInformation() {
    const uint8_t* r = GetObjectAttr(0, ATTR_TEXT);
    return r ? std::string(reinterpret_cast<const char*>(r + 4)) : "(none)";
}

// The default world with an information page, saved at `path`.
void SaveWorldWithInformation(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    const std::string page = "Untitled";
    worldtest::InsertAttribute(0, worldtest::Attr(ATTR_TEXT, worldtest::Bytes(page.c_str(), page.c_str() + page.size() + 1)));
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

}  // namespace

TEST(WorldInfoProgram, TypeATitleSaveAndOpenAgain) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Harbour.ZQL");
    SaveWorldWithInformation(world);
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();
        ASSERT_TRUE(MenuAction(ID_WORLD_INFORMATION)->isEnabled());

        QString shown;
        WhenInfoShows([&](QWidget* dialog) {
            auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("ctl%1").arg(IDC_INFO_TEXT));
            ASSERT_NE(text, nullptr);
            shown = text->toPlainText();
            text->setPlainText(QStringLiteral("The Harbour at Night"));
            dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
        });
        MenuAction(ID_WORLD_INFORMATION)->trigger();
        Passes(3);
        EXPECT_EQ(shown, QStringLiteral("Untitled"));
        EXPECT_EQ(WorldInformation(), "The Harbour at Night");

        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    EXPECT_EQ(WorldInformation(), "The Harbour at Night");
    RunExitRoutines();
}
