// The world's resource palettes and palette drag and drop in the Qt program,
// as a user works them: in one world an object is saved as clip art into a
// Warehouse category with Save VCA..., a snapshot of the view taken in the
// Save Thumbnail dialog (the file then carries that picture); in a world
// holding only its root, View > Shapes shows the world's shapes, and the
// Warehouse item is dragged onto the view (drag events carrying our item
// data, as Qt delivers them); the world is saved and the program started
// again: the object stands at the hand-worked place.
//
// The view is set for the drag as an eye at (0, 200, 0) looking along +z
// through a 200 x 200 view (scale 8192, centre (100, 100)): the ray through
// view pixel (100, 200) runs along (0, -0.5, 1) and meets the ground at
// (0, 0, 400); the 1000-unit cube of the clip art stands on the ground
// centred there: position (-500, 0, -100).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QTimer>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editors/world/world_clip_art.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/thumbnail_record.h"
#include "engine/storage/world_open.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/thumbnail_dialog.h"
#include "shell/core/thumbnail_pictures.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/warehouse_window.h"
#include "shell/world_palette_windows.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace fs = std::filesystem;

namespace {

// The next file dialog chooses `path`; then, in the Save Thumbnail dialog,
// the buttons `presses` are pressed in turn (the last one ends it). Each
// dialog is looked for on each turn of the event loop while the program runs.
void ChooseFileThenPress(const std::string& path, std::vector<int> presses, bool* fileShown, bool* thumbShown) {
    QTimer::singleShot(0, gMainFrame, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            *fileShown = true;
            TypeFileChoice(dialog, QString::fromStdString(path));
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            ChooseFileThenPress(path, presses, fileShown, thumbShown);
            return;
        }
        if (w && w->windowTitle().startsWith(QStringLiteral("Save Thumbnail - ")) && !presses.empty()) {
            *thumbShown = true;
            if (auto* b = w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(presses.front()))) b->click();
            std::vector<int> rest(presses.begin() + 1, presses.end());
            if (!rest.empty()) ChooseFileThenPress(path, rest, fileShown, thumbShown);
            return;
        }
        ChooseFileThenPress(path, presses, fileShown, thumbShown);
    });
}

// The default world with one more top-level object "Clock" (shape 0, a
// 1000-unit cube), put in through the clipboard as a paste puts it.
void SaveWorldWithClock(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    std::vector<uint8_t> chunk(gWorldBlock, gWorldBlock + kChunkHeaderSize);
    std::vector<uint8_t> object(OBJ_HEADER_SIZE, 0);
    StoreU16(object.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(object.data(), OBJ_NUMBER, 1);
    StoreI16(object.data(), OBJ_SHAPE, 0);
    for (int i = 0; i < 3; ++i) StoreI32(object.data(), size_t(OBJ_SIZE + 4 * i), 1000);
    object.push_back(0xFF), object.push_back(0xFF);
    StoreU16(object.data(), OBJ_RUN_LENGTH, uint16_t(object.size()));
    chunk.insert(chunk.end(), object.begin(), object.end());
    StoreI32(chunk.data(), CHUNK_TABLE_OFFSET, int32_t(chunk.size()));
    StoreI32(chunk.data(), CHUNK_STAMP_OFFSET, 0);
    std::vector<uint8_t> names(2, 0xFF), group(40, 0);
    StoreU16(group.data(), 2, 38);
    StoreI16(group.data(), 4, 1);
    std::memcpy(group.data() + 6, "Clock", 5);
    StoreU16(group.data(), 38, 0xFFFF);
    names.insert(names.end(), group.begin(), group.end());
    names.push_back(0xFF), names.push_back(0xFF);
    chunk.insert(chunk.end(), names.begin(), names.end());
    ClearClipboard();
    ASSERT_GE(ClipboardPutChunk(chunk.data(), int32_t(chunk.size()), "WRLD"), 0);
    ASSERT_GE(ClipboardPutChunk(gShapeBlock, gShapeBlockUsed, "SHAP"), 0);
    std::string why;
    ASSERT_GT(LoadClipArt(kClipboardFileName, CLIPLOAD_QUIET, &why), 0) << why;
    ClearClipboard();
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// A world of its root alone (a box a million units a side) and the default shapes.
void SaveBareWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    worldtest::LoadWorldWithRoom(worldtest::Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {}}, 4096);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// The colour {B, G, R} of every pixel of a picture part (a 40-byte head, 256
// colours, 2304 pixels) that its mask (384 bytes) does not make see-through.
std::vector<uint32_t> SeenColours(const uint8_t* picture, const uint8_t* mask) {
    std::vector<uint32_t> out;
    for (int i = 0; i < kThumbPixelBytes; ++i) {
        if ((mask[(i / kThumbSide) * kThumbMaskRow + (i % kThumbSide) / 8] >> (7 - i % 8)) & 1) {
            out.push_back(0xFFFFFFFFu);
            continue;
        }
        const uint8_t* c = picture + (THUMB_PALETTE - THUMB_PICTURE_HEAD) + 4 * picture[(THUMB_PIXELS - THUMB_PICTURE_HEAD) + i];
        out.push_back(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16);
    }
    return out;
}

int ObjectNamed(const char* name) {
    for (int n = 1; n < kMaxObjects; ++n) {
        if (!GetObjectHeader(uint32_t(n))) continue;
        const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
        if (rec && std::strcmp(reinterpret_cast<const char*>(rec + 6), name) == 0) return n;
    }
    return -1;
}

std::array<int32_t, 3> Position(int n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    return {LoadI32(h, OBJ_POSITION), LoadI32(h, OBJ_POSITION + 4), LoadI32(h, OBJ_POSITION + 8)};
}

// The drag world's view (see the top of the file).
void SetDragView() {
    gPlanView = 0;
    const int32_t eye[3] = {0, 200, 0};
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), eye[i]);
        StoreU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i), 0);
        StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), 0);
    }
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, 100);
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, 100);
    StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, 100);
    StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, 100);
    StoreI16(gCurrentView, VIEWREC_SCALE, 8192);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, 16384);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 16384);
}

}  // namespace

TEST(WorldPalettesProgram, AWarehouseObjectDraggedOntoTheViewIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string clockWorld = dir.file("Clock World.ZQL");
    const std::string bareWorld = dir.file("Bare World.ZQL");
    const std::string root = dir.path() + "/Warehouse/";
    for (const char* kind : {"Objects", "Sounds", "Textures"}) fs::create_directories(root + kind + "/Mine");
    const std::string clip = root + "Objects/Mine/CLOCK.VCA";
    ASSERT_NO_FATAL_FAILURE(SaveWorldWithClock(clockWorld));
    ASSERT_NO_FATAL_FAILURE(SaveBareWorld(bareWorld));
    // The Warehouse is this root alone.
    WriteSettingString("Preferences", "WarehousePath", root.c_str(), nullptr);
    WriteSettingString("Preferences", "UseWarehouse2", "0", nullptr);

    {
        // Save VCA... with a snapshot of the view as the thumbnail.
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, clockWorld, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        const int clock = ObjectNamed("Clock");
        ASSERT_GT(clock, 0);
        SetCurrentObject(int16_t(clock));
        QAction* save = EnabledMenuItem(ID_SAVE_SELECTION);
        ASSERT_NE(save, nullptr);
        bool fileShown = false, thumbShown = false;
        ChooseFileThenPress(clip, {IDC_THUMB_SNAPSHOT, IDOK}, &fileShown, &thumbShown);
        save->trigger();
        Passes(2);
        EXPECT_TRUE(fileShown);
        EXPECT_TRUE(thumbShown);
        ASSERT_TRUE(fs::exists(clip));
        // The file's thumbnail is the view picture the snapshot took.
        const std::vector<uint32_t> view = SeenColours(gViewImage, gViewImageMask + (THUMB_MASK - THUMB_MASK_HEAD));
        LoadVcaClipboard(clip.c_str(), 0);
        ASSERT_NE(gVcaBuffer, nullptr);
        ASSERT_TRUE(ExpandThumbnail(gVcaBuffer + kChunkHeaderSize, gVcaBufferUsed - kChunkHeaderSize,
                                    gVcaBufferSize - kChunkHeaderSize));
        const uint8_t* record = gVcaBuffer + kChunkHeaderSize;
        EXPECT_EQ(SeenColours(record + THUMB_PICTURE_HEAD, record + THUMB_MASK), view);
        FreeVcaClipboard();
        RunExitRoutines();
    }
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, bareWorld, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(ObjectNamed("Clock"), -1);
        // View > Shapes shows the world's Shapes palette.
        QAction* shapes = EnabledMenuItem(ID_VIEW_SHAPES);
        ASSERT_NE(shapes, nullptr);
        shapes->trigger();
        Passes(1);
        CWorldPaletteDlg* palette = gMainFrame->WorldPalette(WORLDPALETTE_SHAPES);
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(palette->isVisible());
        ShootScreen("-shapes");
        // The Warehouse's Objects tab holds the clip art; its item is dragged
        // onto view pixel (100, 200).
        CWarehouseDlg* w = gMainFrame->Warehouse();
        ASSERT_NE(w, nullptr);
        w->Tabs()->setCurrentIndex(0);
        Passes(1);
        ASSERT_GT(w->List()->count(), 0);
        ASSERT_EQ(w->List()->item(0)->text(), QStringLiteral("CLOCK"));
        T_DRAGEXTENT extent{};
        w->GetItemExtent(0, &extent);
        EXPECT_EQ(extent.size[0], 1000);
        std::unique_ptr<QMimeData> mime(PaletteItemMimeData(w->GetItemPath(0), extent));
        EXPECT_TRUE(mime->hasUrls());
        const QPoint at = gMainFrame->View()->mapTo(gMainFrame, QPoint(100, 200));
        const QPoint outside = gMainFrame->View()->mapTo(gMainFrame, QPoint(-5, -5));
        SetDragView();
        QDragEnterEvent enter(outside, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gMainFrame, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gMainFrame, &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gMainFrame, &drop);
        const int inserted = ObjectNamed("Clock");
        ASSERT_GT(inserted, 0);
        EXPECT_EQ(Position(inserted), (std::array<int32_t, 3>{-500, 0, -100}));
        EXPECT_EQ(gCurrentObject, inserted);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(bareWorld)));
    StayInTheViewer();
    Passes(2);
    const int clock = ObjectNamed("Clock");
    ASSERT_GT(clock, 0);
    EXPECT_EQ(Position(clock), (std::array<int32_t, 3>{-500, 0, -100}));
    RunExitRoutines();
}
