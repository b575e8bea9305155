// The Warehouse window on the shipped content as a user reaches it (the
// program started, the world editor entered, the View menu's item), its
// settings across a restart, following the disk, and the splash window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTabBar>

#include <filesystem>

#include "engine/shell_services.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_strings.h"
#include "shell/splash_window.h"
#include "shell/warehouse_window.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/shipped_files.h"

namespace fs = std::filesystem;

namespace {

QStringList ComboTexts(QComboBox* c) {
    QStringList t;
    for (int i = 0; i < c->count(); ++i) t << c->itemText(i);
    return t;
}

QStringList ListTexts(QListWidget* l) {
    QStringList t;
    for (int i = 0; i < l->count(); ++i) t << l->item(i)->text();
    return t;
}

std::string Setting(const char* name) {
    std::string v;
    SettingsReadUser("Preferences", name, v);
    return v;
}

QAction* WarehouseItem() {
    for (QAction* a : gMainFrame->ActionsFor(ID_VIEW_WAREHOUSE))
        if (a->parent() && qobject_cast<QMenu*>(a->parent())) return a;
    return nullptr;
}

// Events until `done` holds, the frame's command states brought up to date
// between them.
bool WaitFor(const std::function<bool()>& done) {
    EventsUntil([&] {
        if (gMainFrame) gMainFrame->UpdateCommandUI();
        return done();
    });
    return done();
}

}  // namespace

TEST(WarehouseWindow, OpensWithTheWorldEditorOnTheShippedContentAndKeepsItsSettings) {
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(""));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        CWarehouseDlg* w = gMainFrame->Warehouse();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisible());  // not before the editor
        Passes(2);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Drag 'n' Drop Warehouse"));
        // A fresh installation: at 10, 10, 315 x 390, in icon view.
        EXPECT_EQ(w->geometry(), QRect(10, 10, 315, 390));
        EXPECT_TRUE(w->IconView());

        QTabBar* tabs = w->Tabs();
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Objects"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("Sounds"));
        EXPECT_EQ(tabs->tabText(2), QStringLiteral("Textures"));
        EXPECT_EQ(ComboTexts(w->Categories()), QStringList({"Blocks", "Markers", "My Objects"}));
        EXPECT_EQ(w->Categories()->currentText(), QStringLiteral("Blocks"));
        EXPECT_EQ(ListTexts(w->List()), QStringList({"CRATE", "PILLAR", "SLAB"}));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(w->List()->item(i)->icon().isNull());
        EXPECT_TRUE(w->GetItemPath(0).ends_with("/Warehouse/Objects/Blocks/CRATE.VCA")) << w->GetItemPath(0);
        T_DRAGEXTENT e{};
        EXPECT_EQ(w->GetItemExtent(1, &e), 1);
        EXPECT_EQ(e.size[1], 30000);  // the pillar's height

        // The user picks Markers, looks at the textures and sounds, and comes back.
        w->Categories()->setCurrentIndex(1);
        EXPECT_EQ(ListTexts(w->List()), QStringList({"BEACON", "POST"}));
        tabs->setCurrentIndex(2);
        EXPECT_EQ(ComboTexts(w->Categories()), QStringList({"Nature", "Patterns"}));
        w->Categories()->setCurrentIndex(1);
        EXPECT_EQ(ListTexts(w->List()), QStringList({"BRICKS", "CHECKS"}));
        tabs->setCurrentIndex(1);
        EXPECT_EQ(ComboTexts(w->Categories()), QStringList({"Effects", "Tones"}));
        EXPECT_EQ(ListTexts(w->List()), QStringList({"WHOOSH"}));
        tabs->setCurrentIndex(0);
        EXPECT_EQ(w->Categories()->currentText(), QStringLiteral("Markers"));
        tabs->setCurrentIndex(2);
        EXPECT_EQ(w->Categories()->currentText(), QStringLiteral("Patterns"));

        // Help: the list's item help, another control's standard id.
        tabs->setCurrentIndex(0);
        QPoint item = w->List()->visualItemRect(w->List()->item(0)).center();
        EXPECT_EQ(w->HelpHitTest(w->List()->viewport()->mapTo(w, item)), 2001u);
        EXPECT_EQ(w->HelpHitTest(w->Categories()->mapTo(w, QPoint(3, 3))), 0x50000u + IDC_WAREHOUSE_CATEGORY);

        // View > Warehouse hides and shows it, its check following.
        QAction* toggle = WarehouseItem();
        ASSERT_NE(toggle, nullptr);
        gMainFrame->UpdateCommandUI();
        EXPECT_TRUE(toggle->isEnabled());
        EXPECT_TRUE(toggle->isChecked());
        toggle->trigger();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(toggle->isChecked());
        toggle->trigger();
        EXPECT_TRUE(w->isVisible());

        // The list view, and a new place, chosen before the program closes.
        w->SetIconView(false);
        w->setGeometry(40, 50, 300, 420);
        app.ExitInstance();
    }
    EXPECT_EQ(Setting("WarehousePosition"), "40, 50, 340, 470");
    EXPECT_EQ(Setting("WarehouseShow"), "1");
    EXPECT_EQ(Setting("WarehouseLargeIcons"), "0");

    // Started again: the list view and the place come back.
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    Passes(2);
    CWarehouseDlg* w = gMainFrame->Warehouse();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->IconView());
    EXPECT_EQ(w->geometry(), QRect(40, 50, 300, 420));
    app.ExitInstance();
}

TEST(WarehouseWindow, FollowsFoldersAndFilesAddedOnDisk) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    fs::copy(std::string(FW_BUILD_DATA_DIR) + "/Warehouse", root, fs::copy_options::recursive);
    WriteSettingString("Preferences", "WarehousePath", root.c_str(), nullptr);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    Passes(2);
    CWarehouseDlg* w = gMainFrame->Warehouse();
    ASSERT_TRUE(w->isVisible());
    w->Tabs()->setCurrentIndex(2);
    ASSERT_EQ(ListTexts(w->List()), QStringList({"GRASS", "WATER"}));

    // A file added to the category on show, then a new category folder.
    fs::copy_file(root + "Textures/Nature/WATER.PCX", root + "Textures/Nature/SEA.PCX");
    EXPECT_TRUE(WaitFor([&] { return w->List()->count() == 3; }));
    EXPECT_EQ(ListTexts(w->List()), QStringList({"GRASS", "SEA", "WATER"}));
    fs::create_directories(root + "Textures/Stone");
    fs::copy_file(root + "Textures/Patterns/BRICKS.PCX", root + "Textures/Stone/WALL.PCX");
    EXPECT_TRUE(WaitFor([&] { return w->Categories()->count() == 3; }));
    EXPECT_EQ(ComboTexts(w->Categories()), QStringList({"Nature", "Patterns", "Stone"}));
    EXPECT_EQ(w->Categories()->currentText(), QStringLiteral("Nature"));  // the chosen one stays
    // A damaged picture shows as an item with the default picture.
    WriteBytes(root + "Textures/Nature/BROKEN.PCX", std::vector<uint8_t>(100, 0xFF));
    EXPECT_TRUE(WaitFor([&] { return w->List()->count() == 4; }));
    EXPECT_FALSE(w->List()->item(0)->icon().isNull());
    app.ExitInstance();
}

TEST(SplashWindow, ShowsWhileTheProgramStartsAndKeepsItsHiddenWindow) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    ASSERT_NE(gSplashDialog, nullptr);
    EXPECT_FALSE(gSplashDialog->isVisible());  // closed at the end of the start
    ASSERT_TRUE(gSplashDialog->HasPicture());
    EXPECT_EQ(gSplashDialog->size(), QSize(484, 476));  // the picture and its border
    EXPECT_EQ(gSplashDialog->Text().toStdString(), ShellString(IDS_BUILDING_WAREHOUSES));
    // A later status line changes only the hidden window.
    SetSplashText("World.ZQL");
    EXPECT_EQ(gSplashDialog->Text(), QStringLiteral("World.ZQL"));
    EXPECT_FALSE(gSplashDialog->isVisible());
    EXPECT_EQ(CloseSplash(), 1);
    app.ExitInstance();
}

TEST(SplashWindow, WithoutItsPictureItIsAnEmptyBorderedWindow) {
    ShippedHome home;  // the engine's files without the pictures
    CreateSplashWindow();
    ASSERT_NE(gSplashDialog, nullptr);
    EXPECT_FALSE(gSplashDialog->HasPicture());
    EXPECT_EQ(gSplashDialog->size(), QSize(kSplashEmptyWidth, kSplashEmptyHeight));
    QImage shown = gSplashDialog->grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(kSplashEmptyWidth - 1, kSplashEmptyHeight / 2), QColor(128, 128, 128));
    DestroySplash();
    EXPECT_EQ(gSplashDialog, nullptr);
    SetSplashText("nothing to show it in");  // does nothing
    EXPECT_EQ(CloseSplash(), 1);
}
