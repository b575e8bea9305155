#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_writer.h"
#include "platform/paths.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/command_tables.h"
#include "shell/core/document.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// The x position of the default world's object 1.
int32_t ObjectX() {
    const uint8_t* object = GetObjectHeader(1);
    return object ? LoadI32(object, OBJ_POSITION) : INT32_MIN;
}

// The default world with object 1 moved along x by `dx`, saved at `path`.
void MakeWorld(const std::string& path, int32_t dx) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    uint8_t* object = GetObjectHeader(1);
    ASSERT_NE(object, nullptr);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + dx);
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// The next file dialog the program opens chooses `path`, once it is up.
std::unique_ptr<WhenShown> ChooseInFileDialog(const std::string& path) {
    return std::make_unique<WhenShown>(ModalShown<QFileDialog>, [path](QFileDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "fileDialog");
        TypeFileChoice(dialog, QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// The next alert the program shows is answered with OK once it is up; its
// text goes to `text`.
std::unique_ptr<WhenShown> AnswerAlert(QString* text) {
    auto alert = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->findChild<QLabel*>(QStringLiteral("ctl1008")) ? modal : nullptr;
    };
    return std::make_unique<WhenShown>(alert, [text](QWidget* dialog) {
        *text = dialog->findChild<QLabel*>(QStringLiteral("ctl1008"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1042"))->click();
    });
}

// The next Select Template dialog is answered with its first row, the blank
// world, once it is up.
std::unique_ptr<WhenShown> ChooseBlankWorld() {
    auto templates = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->objectName() == QStringLiteral("dlg531") ? modal : nullptr;
    };
    return std::make_unique<WhenShown>(templates, [](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ctl2752"));
        list->setCurrentRow(0);
        emit list->itemClicked(list->item(0));
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    });
}

QString Title(const char* name) { return QString::fromLatin1(name) + QStringLiteral(" - Halvorcast 3D Fablewick"); }

}  // namespace

// File Open, Save As and New of the browser-style viewing mode's menu: each
// goes through the view to the engine's command, whose file dialog is the
// program's; the world and the title follow.
TEST(Document, FileOpenSaveAsAndNewThroughTheFileDialog) {
    TempDir dir;
    const std::string first = dir.file("First World.ZQL");
    MakeWorld(first, 600);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    QApplication::processEvents();
    Passes(2);
    // The program starts in the world editor; the user goes to browser-style viewing.
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    gMainFrame->OnCommand(33323);
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BROWSER));
    EXPECT_EQ(gMainFrame->windowTitle(), "Halvorcast 3D Fablewick");
    const int32_t x0 = ObjectX();

    const auto open = ChooseInFileDialog(first);
    gMainFrame->OnCommand(57601);  // Open
    EXPECT_EQ(gDialogueResult, 0x4D020000);
    Passes(2);
    EXPECT_TRUE(open->shown);
    EXPECT_EQ(ObjectX(), x0 + 600);
    EXPECT_EQ(gMainFrame->windowTitle(), Title("First World.ZQL"));

    const std::string copy = dir.file("a copy of it.zql");
    const auto saveAs = ChooseInFileDialog(copy);
    gMainFrame->OnCommand(32872);  // Save As
    EXPECT_EQ(gDialogueResult, 0x4D020002);
    Passes(2);
    EXPECT_TRUE(saveAs->shown);
    EXPECT_TRUE(FileExists(copy));
    EXPECT_EQ(gMainFrame->windowTitle(), Title("a copy of it.zql"));

    // New: the blank world of the template list; the world has no name yet.
    const auto blank = ChooseBlankWorld();
    gMainFrame->OnCommand(57600);  // New
    EXPECT_EQ(gDialogueResult, 0x4D020003);
    Passes(2);
    EXPECT_TRUE(blank->shown);
    EXPECT_EQ(ObjectX(), x0);
    EXPECT_EQ(gMainFrame->windowTitle(), Title("Untitled"));
    EXPECT_TRUE(gWorldFilePath.empty());
    RunExitRoutines();
}

// Each start on a world puts it at the top of the recent-file list; after
// five starts the list holds the last four, newest first, the File menu shows
// them, and choosing one queues it for the mode's Open command.
TEST(Document, TheRecentFileListKeepsTheLastFourWorldsAcrossRestarts) {
    TempDir dir;
    std::vector<std::string> worlds;
    for (int i = 1; i <= 5; ++i) {
        worlds.push_back(dir.file("World " + std::to_string(i) + ".ZQL"));
        MakeWorld(worlds.back(), 100 * i);
    }
    for (const std::string& world : worlds) {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    const std::vector<std::string> expected = {worlds[4], worlds[3], worlds[2], worlds[1]};
    EXPECT_EQ(RecentFiles(), expected);
    for (int n = 0; n < 4; ++n) {
        std::vector<QAction*> actions = gMainFrame->ActionsFor(ID_FILE_MRU_FIRST + uint32_t(n));
        ASSERT_FALSE(actions.empty()) << n;
        EXPECT_EQ(actions.front()->text(), QStringLiteral("&%1 World %2.ZQL").arg(n + 1).arg(5 - n));
    }
    EXPECT_TRUE(gMainFrame->ActionsFor(ID_FILE_MRU_FIRST + 4).empty());

    gModeCode = uint32_t(MODE_BEHOLDER);
    gMainFrame->OnCommand(ID_FILE_MRU_FIRST + 1);
    EXPECT_EQ(gFileNameQueued, 1);
    EXPECT_EQ(HostPath(gQueuedFileName), worlds[3]);
    EXPECT_EQ(gDialogueResult, 0x4D020000);  // the Beholder's Open
    gModeCode = uint32_t(MODE_BROWSER);
    gMainFrame->OnCommand(ID_FILE_MRU_FIRST + 3);
    EXPECT_EQ(HostPath(gQueuedFileName), worlds[1]);
    EXPECT_EQ(gDialogueResult, 0x4D02000B);  // every other mode's Open
    RunExitRoutines();
}

// A world container named on the command line, as the desktop starts the
// program for a double-clicked .KMX, opens once the engine runs, as File Open
// opens it: its world is shown, the title names it and it heads the recent
// files.
TEST(Document, AContainerNamedOnTheCommandLineOpens) {
    TempDir dir;
    const std::string kmx = dir.file("My City.KMX");
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    const int32_t x0 = ObjectX();
    StoreI32(GetObjectHeader(1), OBJ_POSITION, x0 + 700);
    ASSERT_GT(SaveWorldContainer(kmx.c_str(), CHUNKBIT_WHOLE_WORLD, 0), 0);
    RunExitRoutines();

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(kmx)));
    QApplication::processEvents();
    // The first steps switch modes; the open follows.
    for (int i = 0; i < 10 && gFileNameQueued; ++i) Passes(1);
    EXPECT_EQ(gFileNameQueued, 0);
    EXPECT_EQ(ObjectX(), x0 + 700);
    EXPECT_EQ(HostPath(gWorldFilePath), kmx);
    EXPECT_EQ(gMainFrame->windowTitle(), Title("My City.KMX"));
    ASSERT_FALSE(RecentFiles().empty());
    EXPECT_EQ(RecentFiles().front(), kmx);
    RunExitRoutines();
}

// A damaged world chosen to open is refused with its name; the world that was
// open stays, and so does its title.
TEST(Document, ARefusedWorldIsNamedAndTheTitleStays) {
    TempDir dir;
    const std::string good = dir.file("GOOD.ZQL"), cut = dir.file("CUT.ZQL");
    MakeWorld(good, 300);
    const std::vector<uint8_t> bytes = ReadBytes(good);
    WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(good)));
    QApplication::processEvents();
    Passes(2);
    ASSERT_EQ(gMainFrame->windowTitle(), Title("GOOD.ZQL"));
    const int32_t x = ObjectX();
    QString alert;
    const auto answer = AnswerAlert(&alert);
    OpenDocumentFile(cut.c_str());
    Passes(2);
    EXPECT_EQ(alert, QString::fromStdString(cut + "\n\nCorrupt ZQL File"));
    EXPECT_EQ(gMainFrame->windowTitle(), Title("GOOD.ZQL"));
    EXPECT_EQ(ObjectX(), x);
    EXPECT_EQ(HostPath(gWorldFilePath), good);
    RunExitRoutines();
}
