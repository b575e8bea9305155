// The Active Viewpoints window as a user reaches it (View > Select
// Viewpoint...), and the start-up picture's services: the world-loaded hook
// and the packed copy of a bitmap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/storage/world_stamp.h"
#include "shell/application.h"
#include "shell/core/active_views.h"
#include "shell/core/command_tables.h"
#include "shell/core/preferences.h"
#include "shell/core/startup_picture.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/splash_window.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

QWidget* ActiveViewsDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(IDD_ACTIVE_VIEWS)) return w;
    return nullptr;
}

QStringList Rows(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

}  // namespace

TEST(ActiveViewsProgram, ListsTheWorldsViewpointsAndPickingOneGoesThere) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Viewpoints.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    StayInTheViewer();
    Passes(3);
    // The world offers viewpoints 0, 3 and 7, as the engine tells the frame
    // after reading its viewpoint record (the digit keys' test left out).
    int16_t offered[100];
    std::fill(std::begin(offered), std::end(offered), int16_t(-1));
    offered[0] = offered[3] = offered[7] = 1;
    gViewpointKeyCheckOff = 1;
    gMainFrame->SetFrameButtonStates(offered);
    QAction* command = EnabledMenuItem(ID_SELECT_VIEWPOINT);
    ASSERT_NE(command, nullptr);
    command->trigger();
    QApplication::processEvents();
    QWidget* dialog = ActiveViewsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Active Viewpoints");
    EXPECT_EQ(gActiveViewsOpen, 1);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_ACTIVE_VIEWS_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Rows(list), QStringList({"View 1", "View 4", "View 8"}));

    list->setCurrentRow(1);
    emit list->itemClicked(list->item(1));
    Passes(2);
    // The engine went to viewpoint 3: the frame marks its command as the current one.
    EXPECT_EQ(gViewpointButton, 3);
    EXPECT_EQ(gMainFrame->CurrentEditorButton(), 3);

    // Given again while open, the command refreshes the list.
    offered[7] = -1;
    offered[12] = 1;
    gViewpointKeyCheckOff = 1;
    gMainFrame->SetFrameButtonStates(offered);
    command->trigger();
    EXPECT_EQ(ActiveViewsDialog(), dialog);
    EXPECT_EQ(Rows(list), QStringList({"View 1", "View 4", "View 13"}));

    dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(gActiveViewsOpen, 0);
    command->trigger();
    EXPECT_TRUE(ActiveViewsDialog()->isVisible());
    DestroyActiveViews();
    RunExitRoutines();
}

TEST(StartupPicture, TheWorldLoadedHookClosesThePictureWhenTheStampAsks) {
    CreateSplashWindow();
    ASSERT_NE(gSplashDialog, nullptr);
    uint8_t stamp[kWorldStampSize] = {};
    struct Case {
        int32_t option, permission;
        bool closes;
    };
    for (Case c : {Case{0, 0, false}, Case{1, STAMP_PERM_NOTIFY, false}, Case{1, 0x20, true}, Case{-5, 0, true}}) {
        SCOPED_TRACE(c.option);
        gSplashDialog->show();
        StoreI32(stamp, STAMP_PRESENCE, c.option);
        EXPECT_EQ(NoteLoadedWorldStamp("w.kmx", stamp, c.permission), 0);
        EXPECT_EQ(gSplashDialog->isVisible(), !c.closes);
    }
    EXPECT_EQ(NoteLoadedWorldStamp("w.kmx", nullptr, 0), 0);
    DestroySplash();
    EXPECT_EQ(NoteLoadedWorldStamp("w.kmx", stamp, 0), 0);  // no picture window: nothing to close
}

TEST(StartupPicture, PackedCopyFillsInTheColourCountAndImageSize) {
    // A 4-bit picture 5 x 3 with biClrUsed and biSizeImage 0: 16 colours,
    // rows of ((4 * 5 + 31) / 32) * 4 = 4 bytes, 12 bytes of pixels.
    std::vector<uint8_t> dib(40 + 16 * 4 + 12 + 7, 0);
    StoreU32(dib.data(), 0, 40);
    StoreI32(dib.data(), 4, 5);
    StoreI32(dib.data(), 8, 3);
    StoreU16(dib.data(), 12, 1);
    StoreU16(dib.data(), 14, 4);
    for (size_t i = 40; i < dib.size(); ++i) dib[i] = uint8_t(i);
    uint8_t* copy = PackedBitmapCopy(dib.data(), dib.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LoadU32(copy, 32), 16u);
    EXPECT_EQ(LoadU32(copy, 20), 12u);
    EXPECT_EQ(std::memcmp(copy + 40, dib.data() + 40, 16 * 4 + 12), 0);  // colours and pixels
    FreeMemory(copy);

    // Sizes taken as given; a negative height counts as its size.
    StoreU32(dib.data(), 32, 2);
    StoreI32(dib.data(), 8, -3);
    copy = PackedBitmapCopy(dib.data(), 40 + 8 + 12);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LoadU32(copy, 32), 2u);
    EXPECT_EQ(LoadU32(copy, 20), 12u);
    FreeMemory(copy);

    // Refused: a short header, sizes beyond the bytes there are, a zero width.
    EXPECT_EQ(PackedBitmapCopy(dib.data(), 39), nullptr);
    EXPECT_EQ(PackedBitmapCopy(dib.data(), 40 + 8 + 11), nullptr);
    StoreU32(dib.data(), 20, 0x7FFFFFF0);
    EXPECT_EQ(PackedBitmapCopy(dib.data(), dib.size()), nullptr);
    StoreU32(dib.data(), 20, 0);
    StoreI32(dib.data(), 4, 0);
    EXPECT_EQ(PackedBitmapCopy(dib.data(), dib.size()), nullptr);
    EXPECT_EQ(LoadBitmapResourceCopy("no such picture"), nullptr);
    EXPECT_EQ(LoadBitmapResourceCopy("../splash"), nullptr);
}
