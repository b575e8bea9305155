// The world editor in the Qt program, as a user reaches it: the program
// started on a world the test made, Mode > World Editor from the menu bar,
// ticks, the editor's menu with what it cannot do yet greyed, and back to
// viewing through the editor's own Mode menu with the world as it was; the
// view shows the picture the headless host's world editor draws.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdlib>
#include <string>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/test_support.h"
#include "tests/support/shell_test_support.h"

namespace {

// The default world with its first object moved, saved where the test says.
void MakeWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    uint8_t* object = GetObjectHeader(1);
    ASSERT_NE(object, nullptr);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + 600);
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

std::vector<uint8_t> WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }

}  // namespace

TEST(WorldEditorProgram, EnteredFromTheModeMenuTicksAndLeavesTheWorldAsItWas) {
    TempDir dir;
    const std::string world = dir.file("Edited World.ZQL");
    MakeWorld(world);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    QApplication::processEvents();
    Passes(2);  // the start goes to the world editor; the user goes to browser-style viewing first
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    gMainFrame->OnCommand(ID_MODE_BROWSER);
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BROWSER));
    const std::vector<uint8_t> before = WorldBytes();
    const uint32_t dirty = gDirtyFlags;

    // Mode > World Editor of the menu bar, and its tool button.
    QAction* item = MenuAction(ID_MODE_WORLD);
    ASSERT_NE(item, nullptr);
    ShowMenus();
    EXPECT_TRUE(item->isEnabled());
    auto* tools = gMainFrame->Bar(BAR_EDITOR_TOOLS) ? qobject_cast<QToolBar*>(gMainFrame->Bar(BAR_EDITOR_TOOLS)) : nullptr;
    ASSERT_NE(tools, nullptr);
    bool button = false;
    for (QAction* a : tools->actions()) button |= a->data().toUInt() == ID_MODE_WORLD;
    EXPECT_TRUE(button);
    item->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    EXPECT_EQ(gEditorKind, EDITOR_WORLD);
    // Its menu, tool bar and status bar are up.
    EXPECT_NE(MenuAction(ID_CREATE_OBJECT), nullptr);
    EXPECT_TRUE(gMainFrame->BarVisible(BAR_WORLD_TOOLS));
    EXPECT_TRUE(gMainFrame->BarVisible(BAR_WORLD_STATUS));
    ShowMenus();
    EXPECT_TRUE(MenuAction(ID_MODE_WORLD)->isChecked());
    // Properties, Open, Save, Clone and the modes act.
    EXPECT_TRUE(MenuAction(ID_PROPERTIES)->isEnabled());
    EXPECT_TRUE(MenuAction(ID_CLONE_OBJECT)->isEnabled());
    EXPECT_TRUE(MenuAction(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(MenuAction(ID_FILE_OPEN)->isEnabled());
    EXPECT_TRUE(MenuAction(ID_MODE_BEHOLDER)->isEnabled());

    // Ticks with nothing to do keep the mode and the world.
    Passes(10);
    EXPECT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    EXPECT_EQ(WorldBytes(), before);

    // Mode > Beholder of the editor's menu leaves it for the viewer.
    MenuAction(ID_MODE_BEHOLDER)->trigger();
    Passes(2);
    EXPECT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    EXPECT_EQ(gEditorKind, EDITOR_BEHOLDER);
    EXPECT_EQ(gWorldEditBuffer, nullptr);
    EXPECT_FALSE(gMainFrame->BarVisible(BAR_WORLD_TOOLS));
    EXPECT_FALSE(gMainFrame->BarVisible(BAR_WORLD_STATUS));
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(gDirtyFlags, dirty);
    RunExitRoutines();
}

// The editor's view after Mode > World Editor and some ticks is the picture
// the headless host's world editor draws of the same world.
TEST(WorldEditorProgram, ShowsTheFrameTheHeadlessEditorDraws) {
    TempDir dir;
    const std::string world = dir.file("Viewed World.ZQL");
    MakeWorld(world);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    StayInTheViewer();  // the start's switch: the user makes it below
    gMainFrame->resize(720, 560);
    QApplication::processEvents();

    // Two passes in the Beholder, then Mode > World Editor and eight ticks.
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    QAction* item = MenuAction(ID_MODE_WORLD);
    ASSERT_NE(item, nullptr);
    item->trigger();
    Passes(8);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    // The editor's bars took room: the view's size now.
    const QSize client = gMainFrame->View()->ClientSize();
    ASSERT_GT(client.width(), 100);
    const QImage shown = gMainFrame->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), client);

    // The headless host draws the editor's menus into the view, where the
    // program has them on its frame: the view is compared inside them (right
    // of the tool panel, below the menu bar, above the status lines).
    const QRect inside(client.width() * 15 / 100, client.height() / 10, client.width() * 85 / 100,
                       client.height() * 78 / 100);
    const QImage headless = HeadlessFrame(dir, world, 10, client, true);
    ASSERT_EQ(headless.size(), shown.size());
    EXPECT_EQ(DifferingPixels(shown.copy(inside), headless.copy(inside)), 0);
    // What is compared shows the test's world: its moved object puts it apart from the default world's.
    const QImage standard = HeadlessFrame(dir, "", 10, client, true);
    EXPECT_GT(DifferingPixels(shown.copy(inside), standard.copy(inside)), 0);
    RunExitRoutines();
}

// The object's name, or "" without a name record.
static std::string NameOf(uint32_t n) {
    const uint8_t* rec = FindObjectRecord(n, 0);
    return rec ? std::string(reinterpret_cast<const char*>(rec + 6)) : "";
}

// Mode > World Editor, the first object made current, Edit > Clone: the copy
// takes the lowest free number and the original's shape and place. Mode >
// Beholder and File > Save write it; the program started again on the saved
// world finds it by its name with that shape and place.
TEST(WorldEditorProgram, ACloneMadeFromTheMenuIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Cloned World.ZQL");
    MakeWorld(world);
    std::string name;
    int16_t shape = 0;
    int32_t place[3] = {};
    uint32_t copy = 0;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        while (GetObjectHeader(copy)) ++copy;  // the lowest free number
        const uint8_t* original = GetObjectHeader(1);
        ASSERT_NE(original, nullptr);
        shape = LoadI16(original, OBJ_SHAPE);
        for (int i = 0; i < 3; ++i) place[i] = LoadI32(original, size_t(OBJ_POSITION + 4 * i));
        const std::string base = NameOf(1).substr(0, NameOf(1).rfind('['));
        name = base + "[" + std::to_string(copy) + "]";
        // The selection commands choose the object a user clicks; here it is made current directly.
        SetCurrentObject(1);
        QAction* clone = EnabledMenuItem(ID_CLONE_OBJECT);
        ASSERT_NE(clone, nullptr);
        clone->trigger();
        Passes(2);
        ASSERT_NE(GetObjectHeader(copy), nullptr);
        EXPECT_EQ(NameOf(copy), name);
        MenuAction(ID_MODE_BEHOLDER)->trigger();
        Passes(2);
        ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
        ShowMenus();
        QAction* save = MenuAction(ID_FILE_SAVE);
        ASSERT_NE(save, nullptr);
        save->trigger();
        Passes(2);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    uint32_t found = 0;
    for (uint32_t n = 1; n < uint32_t(kMaxObjects) && !found; ++n)
        if (GetObjectHeader(n) && NameOf(n) == name) found = n;
    ASSERT_EQ(found, copy) << name;
    const uint8_t* h = GetObjectHeader(found);
    EXPECT_EQ(LoadI16(h, OBJ_SHAPE), shape);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadI32(h, size_t(OBJ_POSITION + 4 * i)), place[i]) << i;
    RunExitRoutines();
}

// Edit > Edit as Script: without a script editor in the program its items
// are grey (Print, which has its work, is not); the command reached anyway
// says so and leaves the undo history alone: an edit made before is undone
// afterwards.
TEST(WorldEditorProgram, EditAsScriptItemsAreGreyWithoutAScriptEditor) {
    TempDir dir;
    const std::string world = dir.file("Script World.ZQL");
    MakeWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    uint32_t copy = 0;
    while (GetObjectHeader(copy)) ++copy;
    SetCurrentObject(1);
    QAction* clone = EnabledMenuItem(ID_CLONE_OBJECT);
    ASSERT_NE(clone, nullptr);
    clone->trigger();
    Passes(2);
    ASSERT_NE(GetObjectHeader(copy), nullptr);

    ShowMenus();
    for (uint32_t id : {ID_EDIT_WORLD_SCRIPT, ID_EDIT_PALETTE_SCRIPT, ID_EDIT_MESSAGES_SCRIPT,
                        ID_EDIT_CONFIGURATION_SCRIPT, ID_EDIT_PREFERENCES_SCRIPT}) {
        QAction* item = MenuAction(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->isEnabled()) << id;
    }
    ASSERT_NE(MenuAction(ID_EDITOR_PRINT), nullptr);
    EXPECT_TRUE(MenuAction(ID_EDITOR_PRINT)->isEnabled());

    // Reached anyway (a key, a history entry): one box, answered.
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        std::string text;
        for (QLabel* l : w->findChildren<QLabel*>()) text += l->text().toStdString() + " ";
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK")) {
                boxes.push_back(text);
                b->click();
                return;
            }
    });
    answer.start(20);
    gMainFrame->OnCommand(ID_EDIT_WORLD_SCRIPT);
    Passes(3);
    answer.stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not available"), std::string::npos) << boxes[0];

    QAction* undo = EnabledMenuItem(ID_EDIT_UNDO);
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    Passes(3);
    EXPECT_EQ(GetObjectHeader(copy), nullptr) << "the clone was undone: the history was kept";
    RunExitRoutines();
}
