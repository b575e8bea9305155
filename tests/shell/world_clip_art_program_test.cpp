// Clip art in the Qt program as a user moves an object between worlds: in
// one world the object (a shape and a counting program) is made current and
// saved as clip art with the world editor's Save VCA... into a Warehouse
// category; in another world a double-click on the item in the Warehouse's
// Objects tab inserts it; File > Save in the viewer; the program started
// again on that world finds the object with its name, shape and program, and
// the program counts while the world runs.
//
// Every object the program ships in its Warehouse is inserted with a
// double-click (the hint after the first insertion shows once), and is
// there after a restart. Clip art a user saves goes to the user's own
// folder with the view as its thumbnail, and the Warehouse offers it there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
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
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/world_open.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/preferences.h"
#include "shell/core/properties_dialogs.h"
#include "shell/core/thumbnail_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/warehouse_window.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCounting = "long n; n = n + 1;";

// The Save Thumbnail dialog that follows a clip-art file's choice is
// answered with OK (the thumbnail left as it is) once it shows; looked for
// on each turn of the event loop while the program runs.
void AcceptThumbnailDialog() {
    QTimer::singleShot(0, gMainFrame, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->windowTitle().startsWith(QStringLiteral("Save Thumbnail - "))) {
            if (auto* ok = w->findChild<QAbstractButton*>(QStringLiteral("ctl1"))) ok->click();
            return;
        }
        AcceptThumbnailDialog();
    });
}

// The next file dialog the program opens chooses `path`, once it shows.
void ChooseInFileDialog(const std::string& path, bool* shown, bool first = true) {
    if (first) *shown = false;
    QTimer::singleShot(0, gMainFrame, [path, shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ChooseInFileDialog(path, shown, false);
            return;
        }
        *shown = true;
        TypeFileChoice(dialog, QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        AcceptThumbnailDialog();
    });
}

// The default world with one more top-level object "Clock": shape 0 and the
// counting program (put in through the clipboard as a paste puts it).
void SaveWorldWithClock(const std::string& path, const kpltest::Compiled& program) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    std::vector<uint8_t> chunk(gWorldBlock, gWorldBlock + kChunkHeaderSize);
    std::vector<uint8_t> object(OBJ_HEADER_SIZE, 0);
    StoreU16(object.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(object.data(), OBJ_NUMBER, 1);
    StoreI16(object.data(), OBJ_SHAPE, 0);
    for (int i = 0; i < 3; ++i) StoreI32(object.data(), size_t(OBJ_SIZE + 4 * i), 1000);
    std::vector<uint8_t> attr(4, 0);
    StoreI16(attr.data(), ATTRHEAD_TYPE, ATTR_PROGRAM);
    StoreU16(attr.data(), ATTRHEAD_LENGTH, uint16_t(4 + program.code.size()));
    attr.insert(attr.end(), program.code.begin(), program.code.end());
    object.insert(object.end(), attr.begin(), attr.end());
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
    ASSERT_GE(ClipboardPutChunk(gShapeBlock, gShapeBlockUsed, "SHAP"), 0);  // the world's own shapes
    std::string why;
    ASSERT_GT(LoadClipArt(kClipboardFileName, CLIPLOAD_QUIET, &why), 0) << why;
    ClearClipboard();
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

int ObjectNamed(const char* name) {
    for (int n = 1; n < kMaxObjects; ++n) {
        if (!GetObjectHeader(uint32_t(n))) continue;
        const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
        if (rec && std::strcmp(reinterpret_cast<const char*>(rec + 6), name) == 0) return n;
    }
    return -1;
}

}  // namespace

namespace {

// The alerts the program shows while it lives: their texts, each answered
// with its OK button as soon as it is up.
class AlertWatch : public QObject {
public:
    AlertWatch() { qApp->installEventFilter(this); }
    ~AlertWatch() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (e->type() != QEvent::Show || !w || !w->isWindow()) return false;
        auto* label = w->findChild<QLabel*>(QStringLiteral("ctl1008"));
        auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl1042"));
        if (label && ok) {
            texts << label->text();
            QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
        }
        return false;
    }
};

// The Warehouse's Objects tab on category `category`; its item `name`, or null.
QListWidgetItem* WarehouseObject(const char* category, const char* name) {
    CWarehouseDlg* w = gMainFrame->Warehouse();
    if (!w) return nullptr;
    w->Tabs()->setCurrentIndex(0);
    const int at = w->Categories()->findText(QString::fromLatin1(category));
    if (at < 0) return nullptr;
    w->Categories()->setCurrentIndex(at);
    Passes(1);
    const auto rows = w->List()->findItems(QString::fromLatin1(name), Qt::MatchExactly);
    return rows.isEmpty() ? nullptr : rows.front();
}

// The name the shape table gives shape `shape` ("" for none).
std::string ShapeName(int16_t shape) {
    const uint8_t* rec = FindShapeRecord(uint16_t(shape), NAME_KIND_SHAPE);
    if (!rec || LoadU16(rec, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return "";
    const char* text = reinterpret_cast<const char*>(rec + T_SHAPENAME::kName);
    return std::string(text, strnlen(text, T_SHAPENAME::kNameSize));
}

// The facet colours of shape `shape`, as its colour section stores them.
std::vector<uint8_t> FacetColours(int16_t shape) {
    const uint8_t* section = CheckedShapeSection(ShapeRecordOf(shape), SHAPE_SECTION_COLOURS);
    if (!section) return {};
    const int length = std::max<int>(LoadU16(section, T_SHAPESECTION::kLength), T_SHAPESECTION::kData);
    return std::vector<uint8_t>(section + T_SHAPESECTION::kData, section + length);
}

std::array<int32_t, 3> SizeOf(int n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    if (!h) return {};
    return {LoadI32(h, OBJ_SIZE), LoadI32(h, OBJ_SIZE + 4), LoadI32(h, OBJ_SIZE + 8)};
}

// Colours of an icon's 48 x 48 picture (0 when it has none).
int IconColours(const QIcon& icon) {
    if (icon.isNull()) return 0;
    const QImage picture = icon.pixmap(kThumbSide, kThumbSide).toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) seen.insert(picture.pixel(x, y));
    return int(seen.size());
}

}  // namespace

TEST(WorldClipArtProgram, AnObjectInsertedFromTheWarehouseIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string clockWorld = dir.file("Clock World.ZQL");
    const std::string otherWorld = dir.file("Other World.ZQL");
    const std::string root = dir.path() + "/Warehouse/";
    fs::create_directories(root + "Objects/Mine");
    fs::create_directories(root + "Sounds/Mine");
    fs::create_directories(root + "Textures/Mine");
    const std::string clip = root + "Objects/Mine/CLOCK.VCA";
    ASSERT_EQ(InitEngine(nullptr), 0);
    const kpltest::Compiled program = kpltest::Compile(kCounting);
    RunExitRoutines();
    ASSERT_NO_FATAL_FAILURE(SaveWorldWithClock(clockWorld, program));
    SaveDefaultWorld(otherWorld);
    WriteSettingString("Preferences", "WarehousePath", root.c_str(), nullptr);

    std::vector<uint8_t> shape;
    {
        // The first world: Save VCA... of the current object into the category.
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, clockWorld, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        const int clock = ObjectNamed("Clock");
        ASSERT_GT(clock, 0);
        shape = StoredShape(LoadI16(GetObjectHeader(uint32_t(clock)), OBJ_SHAPE));
        SetCurrentObject(int16_t(clock));
        QAction* save = EnabledMenuItem(ID_SAVE_SELECTION);
        ASSERT_NE(save, nullptr);
        bool shown = false;
        ChooseInFileDialog(clip, &shown);
        save->trigger();
        Passes(2);
        EXPECT_TRUE(shown);
        ASSERT_TRUE(fs::exists(clip));
        RunExitRoutines();
    }
    int inserted = -1;
    {
        // The second world: the item double-clicked in the Warehouse.
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, otherWorld, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(ObjectNamed("Clock"), -1);
        QListWidgetItem* item = WarehouseObject("Mine", "CLOCK");
        ASSERT_NE(item, nullptr);
        emit gMainFrame->Warehouse()->List()->itemDoubleClicked(item);
        Passes(2);
        inserted = ObjectNamed("Clock");
        ASSERT_GT(inserted, 0);
        EXPECT_EQ(gCurrentObject, inserted);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & (CHUNKBIT_WORLD | CHUNKBIT_SHAPES), 0u);
        RunExitRoutines();
    }
    // Started again on the second world, in the viewer: the object, its
    // shape and its program, which counts.
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(otherWorld)));
    StayInTheViewer();
    Passes(6);
    ASSERT_EQ(ObjectNamed("Clock"), inserted);
    EXPECT_EQ(StoredShape(LoadI16(GetObjectHeader(uint32_t(inserted)), OBJ_SHAPE)), shape);
    ASSERT_NE(GetObjectAttr(uint32_t(inserted), ATTR_PROGRAM), nullptr);
    EXPECT_GT(kpltest::Variable(inserted, program.names, "n"), 0);
    RunExitRoutines();
}

TEST(WorldClipArtProgram, EveryShippedObjectIsInsertedFromTheWarehouseAndThereAfterRestart) {
    TempDir dir;
    const std::string world = dir.file("Shipped Objects.ZQL");
    SaveDefaultWorld(world);
    // The hint after an insertion, as on a user's first run.
    WriteSettingInt(kPreferencesSection, kShowDragDropHelp, 1);
    // What the Warehouse ships, with the sizes the objects were made with.
    // Each object and its shape named for what it is.
    struct Shipped {
        const char* category;
        const char* name;
        std::array<int32_t, 3> size;
        const char* title;
    };
    const Shipped kShipped[] = {
        {"Blocks", "CRATE", {10000, 10000, 10000}, "Crate"}, {"Blocks", "PILLAR", {4000, 30000, 4000}, "Pillar"},
        {"Blocks", "SLAB", {30000, 2000, 20000}, "Slab"},     {"Markers", "BEACON", {6000, 16000, 6000}, "Beacon"},
        {"Markers", "POST", {2000, 12000, 2000}, "Post"},
    };
    const QString hint = QStringLiteral(
        "Choose Editor>Lumiset or press F3 to view the world as it would appear in an Internet browser.");
    std::vector<int> inserted;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        AlertWatch alerts;
        for (const Shipped& s : kShipped) {
            QListWidgetItem* item = WarehouseObject(s.category, s.name);
            ASSERT_NE(item, nullptr) << s.name;
            const int last = LastTopLevel();
            emit gMainFrame->Warehouse()->List()->itemDoubleClicked(item);
            Passes(2);
            const int n = LastTopLevel();
            ASSERT_NE(n, last) << s.name << " was not inserted: " << alerts.texts.join('|').toStdString();
            EXPECT_EQ(gCurrentObject, n) << s.name;
            EXPECT_EQ(SizeOf(n), s.size) << s.name;
            inserted.push_back(n);
            // The hint comes with the first insertion, and only then.
            EXPECT_EQ(alerts.texts, QStringList{hint}) << s.name;
        }
        EXPECT_EQ(ReadSettingInt(kPreferencesSection, kShowDragDropHelp, 1), 0u);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    for (size_t i = 0; i < inserted.size(); ++i) {
        SCOPED_TRACE(kShipped[i].name);
        EXPECT_EQ(SizeOf(inserted[i]), kShipped[i].size);
        EXPECT_EQ(ObjectNamed(kShipped[i].title), inserted[i]);
        const int16_t shape = LoadI16(GetObjectHeader(uint32_t(inserted[i])), OBJ_SHAPE);
        EXPECT_EQ(ShapeName(shape), kShipped[i].title);
    }
    // The crate is wood: every facet brown (red over green over blue, far
    // from grey), where the dark blue of before was blue over green over red.
    const int16_t crate = LoadI16(GetObjectHeader(uint32_t(inserted[0])), OBJ_SHAPE);
    for (uint8_t c : FacetColours(crate)) {
        const uint8_t* rgb = gPaletteRgb + 3 * c;
        EXPECT_TRUE(rgb[0] > rgb[1] && rgb[1] > rgb[2] && rgb[0] - rgb[2] > 100)
            << int(c) << ": " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    }
    EXPECT_FALSE(FacetColours(crate).empty());
    RunExitRoutines();
}

TEST(WorldClipArtProgram, SavedClipArtGoesToTheUsersFolderWithTheViewAsThumbnail) {
    TempDir dir;
    const std::string world = dir.file("Saving Clip Art.ZQL");
    SaveDefaultWorld(world);
    // The user's own clip-art folder, in their data folder.
    const fs::path mine = fs::path(SettingsUserDataFolder()) / "Warehouse" / "Objects" / "My Objects";
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    EXPECT_TRUE(fs::is_directory(mine)) << "made at start";
    SetCurrentObject(1);

    // File > Save Clip Art...: the file dialog starts in that folder and the
    // user types a name; the thumbnail dialog shows the view, Snapshot makes
    // it the thumbnail, OK.
    struct SaveUser : QObject {
        QString startFolder;
        int viewColours = -1, thumbnailColours = -1;
        SaveUser() { qApp->installEventFilter(this); }
        ~SaveUser() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(watched);
            if (e->type() != QEvent::Show || !w || !w->isWindow()) return false;
            if (auto* files = qobject_cast<QFileDialog*>(w)) {
                QMetaObject::invokeMethod(
                    files,
                    [this, files] {
                        startFolder = files->directory().absolutePath();
                        TypeFileChoice(files, QStringLiteral("ANCHOR.VCA"));
                        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
                    },
                    Qt::QueuedConnection);
            } else if (w->windowTitle().startsWith(QStringLiteral("Save Thumbnail - "))) {
                QMetaObject::invokeMethod(
                    w,
                    [this, w] {
                        auto list = [w](int32_t id) { return w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(id)); };
                        auto colours = [](QListWidget* l) { return l && l->count() == 1 ? IconColours(l->item(0)->icon()) : 0; };
                        viewColours = colours(list(IDC_THUMB_VIEW_PICTURE));
                        w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_THUMB_SNAPSHOT))->click();
                        thumbnailColours = colours(list(IDC_THUMB_THUMB_PICTURE));
                        w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    } user;
    QAction* save = EnabledMenuItem(ID_SAVE_SELECTION);
    ASSERT_NE(save, nullptr);
    save->trigger();
    Passes(2);
    EXPECT_EQ(user.startFolder.toStdString(), mine.string());
    // The view (sky, ground and the anchor) in the dialog and in the thumbnail.
    EXPECT_GT(user.viewColours, 2);
    EXPECT_GT(user.thumbnailColours, 2);
    ASSERT_TRUE(fs::exists(mine / "ANCHOR.VCA"));
    EXPECT_FALSE(fs::exists(fs::path(CWinKMXApp::HomeFolder()) / "Warehouse" / "Objects" / "My Objects" / "ANCHOR.VCA"));

    // The Warehouse offers it in My Objects with its thumbnail, and a
    // double-click inserts it.
    QListWidgetItem* item = WarehouseObject("My Objects", "ANCHOR");
    ASSERT_NE(item, nullptr);
    CWarehouseCategory* category = gMainFrame->Warehouse()->CurrentList()->Current();
    ASSERT_NE(category, nullptr);
    const int row = gMainFrame->Warehouse()->List()->row(item);
    ASSERT_LT(size_t(row), category->m_Large.size());
    EXPECT_EQ(category->m_Large[size_t(row)].kind, T_LISTPICTURE::IMAGE);
    const int last = LastTopLevel();
    emit gMainFrame->Warehouse()->List()->itemDoubleClicked(item);
    Passes(2);
    const int n = LastTopLevel();
    ASSERT_NE(n, last);
    EXPECT_EQ(SizeOf(n), SizeOf(1));
    RunExitRoutines();
}
