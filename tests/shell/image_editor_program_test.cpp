// The image editor in the Qt program, as a user reaches it: Mode > Image
// Editor, an image file opened from its File menu and shown in the status
// bar, the first image duplicated and the copy renamed in the name dialog,
// an image created at the size typed into "Create Image",
// a rectangle painted by dragging with the Rectangle tool, back to the world editor, the world saved and the
// program started again on it: the copy is there under its name with the
// pixels of the image it was copied from.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "devices/image_codec.h"
#include "editors/image/image_data.h"
#include "editors/image/image_canvas.h"
#include "editors/image/image_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_writer.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/editor_status_bar.h"
#include "shell/core/frame_bars.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/texture_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An image file of one 4 x 3 image named "Tile", without a shared palette.
Bytes TileFile() {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(&c[244], "SPRT", 4);
    c[254] = 5, c[255] = 10;
    Put16(c, 2);
    Put16(c, 0), Put16(c, 0), Put32(c, 0);
    Put16(c, 4), Put16(c, 3), Put32(c, 274);
    for (int i = 0; i < 12; ++i) c.push_back(uint8_t(20 + i));
    StoreU32(c.data(), 240, uint32_t(c.size()));
    Put16(c, 0xFFFF);
    Put16(c, 7), Put16(c, 38), Put16(c, 1);
    Bytes name(32, 0);
    std::memcpy(name.data(), "Tile", 4);
    c.insert(c.end(), name.begin(), name.end());
    Put16(c, 0xFFFF);
    Put16(c, 0xFFFF);
    return c;
}

// Types `name` into the next name dialog and presses OK (the dialog is
// looked for on each turn of the event loop until it is up).
void AnswerNameDialog(const std::string& name, bool* answered) {
    QTimer::singleShot(0, gMainFrame, [name, answered] {
        QWidget* dialog = QApplication::activeModalWidget();
        bool nameDialog = false;
        if (dialog && dialog->isVisible())
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) nameDialog = nameDialog || b->text() == "OK";
        if (!nameDialog) {
            AnswerNameDialog(name, answered);
            return;
        }
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_FALSE(edits.isEmpty());
        edits.front()->setText(QString::fromStdString(name));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK") {
                *answered = true;
                b->click();
                return;
            }
    });
}

// Types the size into the next "Create Image" dialog and closes it.
// Then answers the name dialog that follows with `name`.
void AnswerCreateDialog(const std::string& width, const std::string& height, bool* answered, const std::string& name,
                        bool* named) {
    QTimer::singleShot(0, gMainFrame, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        QPushButton* close = nullptr;
        if (dialog)
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "Close") close = b;
        if (!close) {
            AnswerCreateDialog(width, height, answered, name, named);
            return;
        }
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 2);
        edits[0]->setText(QString::fromStdString(width));
        edits[1]->setText(QString::fromStdString(height));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Close") {
                *answered = true;
                AnswerNameDialog(name, named);
                b->click();
                return;
            }
    });
}

// A drag with the left button on the view from `from` to `to`: the press,
// then (while the tool's drag runs inside the press, each two passes of its
// loop after the one before) a move and the release.
void PaintDrag(QPoint from, QPoint to) {
    QWidget* view = gMainFrame->View();
    QTest::mouseMove(view, from);
    LoopSteps user;
    auto always = [] { return true; };
    user.steps.push_back({always, [view, to] { SendMouse(view, QEvent::MouseMove, to, Qt::LeftButton); }});
    user.steps.push_back({always, [view, to] { SendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton); }});
    user.During([&] { QTest::mousePress(view, Qt::LeftButton, {}, from); });
    // Steps the press did not take come on the passes after it.
    PassesWithSteps(user);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    Passes(2);
}

// The number of the image named `name`, 0 for none.
int ImageNamed(const std::string& name) {
    for (int m = 1; m < ImageSlotCount(); ++m)
        if (ImageSlotUsed(m) && ImageName(m) == name) return m;
    return 0;
}

Bytes PixelsOf(int n) {
    const uint8_t* p = ImageSlotData(n);
    const uint8_t* rec = ImageSlotRecord(n);
    if (!p || !rec) return {};
    return Bytes(p, p + (LoadU16(rec, 0) & 0x3FFF) * (LoadU16(rec, 2) & 0x3FFF));
}

// The next file dialog: its filters and the one it starts on are kept, then
// `path` is chosen (the dialog is looked for until it is up).
void ChooseInFileDialog(const std::string& path, QStringList* filters, QString* first) {
    QTimer::singleShot(0, gMainFrame, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ChooseInFileDialog(path, filters, first);
            return;
        }
        *filters = dialog->nameFilters();
        *first = dialog->selectedNameFilter();
        TypeFileChoice(dialog, QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// Presses the button captioned `caption` on the next modal window that has
// one (looked for until it is up).
void PressInNextDialog(const QString& caption, bool* pressed) {
    QTimer::singleShot(0, gMainFrame, [=] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption) {
                    *pressed = true;
                    b->click();
                    return;
                }
        PressInNextDialog(caption, pressed);
    });
}

}  // namespace

TEST(ImageEditorProgram, ADuplicatedAndRenamedImageIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Imaged World.ZQL");
    const std::string saved = dir.file("Saved Images.ZQL");
    const std::string tiles = dir.file("TILES.SPR");
    WriteBytes(tiles, TileFile());
    SaveDefaultWorld(world);
    Bytes tilePixels;
    {
        CWinKMXApp app;
        StartProgramOn(app, world, true);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EnabledMenuItem(ID_MODE_IMAGE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_IMAGE_EDITOR));
        EXPECT_EQ(gEditorKind, EDITOR_IMAGE);
        EXPECT_TRUE(gMainFrame->BarVisible(BAR_IMAGE_TOOLS));
        // File > Image File > Open: the tile is the current image.
        QueueFileChoice(tiles);
        EnabledMenuItem(ID_IMAGE_FILE_OPEN)->trigger();
        Passes(2);
        ASSERT_EQ(ImageNamed("Tile"), 1);
        EXPECT_EQ(gCurrentImage, 1);
        tilePixels = PixelsOf(1);
        ASSERT_EQ(tilePixels.size(), 12u);
        // The status bar shows the image: its number, name and size.
        CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_IMAGE_STATUS);
        ASSERT_NE(bar, nullptr);
        Passes(2);
        EXPECT_EQ(bar->Field(0)->text().toStdString(), "Image: 1");
        EXPECT_EQ(bar->Field(1)->text().toStdString(), "Tile");
        EXPECT_EQ(bar->Field(2)->text().toStdString(), "Width: 4");
        EXPECT_EQ(bar->Field(3)->text().toStdString(), "Height: 3");
        EXPECT_FALSE(bar->Message()->isVisible());
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_MODE_IMAGE)->isChecked());
        EXPECT_TRUE(MenuAction(ID_IMAGE_IMPORT_PICTURE)->isEnabled());
        // Image > Duplicate, named "Tile Copy"; Image > Rename to "Stone".
        bool named = false;
        AnswerNameDialog("Tile Copy", &named);
        EnabledMenuItem(ID_IMAGE_DUPLICATE)->trigger();
        Passes(2);
        ASSERT_TRUE(named);
        ASSERT_EQ(ImageNamed("Tile Copy"), 2);
        bool renamed = false;
        AnswerNameDialog("Stone", &renamed);
        EnabledMenuItem(ID_IMAGE_RENAME)->trigger();
        Passes(2);
        ASSERT_TRUE(renamed);
        EXPECT_EQ(ImageNamed("Stone"), 2);
        EXPECT_EQ(ImageNamed("Tile Copy"), 0);
        // Image > Create...: 6 x 5 typed into "Create Image", named "Sky";
        // the status bar follows.
        bool sized = false, skyNamed = false;
        AnswerCreateDialog("6", "5", &sized, "Sky", &skyNamed);
        EnabledMenuItem(ID_IMAGE_CREATE)->trigger();
        Passes(2);
        ASSERT_TRUE(sized);
        ASSERT_TRUE(skyNamed);
        const int sky = ImageNamed("Sky");
        ASSERT_GT(sky, 0);
        EXPECT_EQ(PixelsOf(sky).size(), 30u);
        Passes(2);
        EXPECT_EQ(bar->Field(0)->text().toStdString(), "Image: " + std::to_string(sky));
        EXPECT_EQ(bar->Field(1)->text().toStdString(), "Sky");
        EXPECT_EQ(bar->Field(2)->text().toStdString(), "Width: 6");
        EXPECT_EQ(bar->Field(3)->text().toStdString(), "Height: 5");
        // The tool bar's Rectangle, then a drag across the image with the
        // left button: the rectangle fills in the left colour.
        gMainFrame->OnCommand(ID_IMAGE_RECTANGLE);
        Passes(2);
        ASSERT_EQ(gImageToolCode, uint32_t(IMAGECMD_RECTANGLE));
        PaintDrag(QPoint(gImagePlace.left + 1, gImagePlace.top + 1), QPoint(gImagePlace.left + 4, gImagePlace.top + 3));
        const Bytes painted = PixelsOf(sky);
        ASSERT_EQ(painted.size(), 30u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(painted[size_t(y * 6 + x)], (x >= 1 && x <= 4 && y >= 1 && y <= 3) ? gImageLeftColour : gImageRightColour)
                    << x << "," << y;
        ShootScreen();
        // The magnifier beside the canvas shows the painted pixels large.
        EnabledMenuItem(ID_IMAGE_MAGNIFY_WINDOW)->trigger();
        Passes(2);
        EXPECT_TRUE(gMagnifierOn);
        ShootScreen("-magnified");
        // Mode > World Editor, then the world saved.
        EnabledMenuItem(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_NE(gDirtyFlags & CHUNKBIT_IMAGES, 0u);
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    // Started again on the saved world: "Stone" is there with the tile's pixels.
    CWinKMXApp app;
    StartProgramOn(app, saved);
    const int stone = ImageNamed("Stone");
    ASSERT_GT(stone, 0);
    EXPECT_EQ(PixelsOf(stone), tilePixels);
    EXPECT_EQ(PixelsOf(ImageNamed("Tile")), tilePixels);
    RunExitRoutines();
}

// The tool bar's tool buttons show which tool is lit: Line after Line, Fill
// after Fill, Cut Brush after Cut Brush. Image > Delete asks first
// (its "&OK" goes on) and takes the current image away; the next one is
// current. The world saved and opened again has only that one.
TEST(ImageEditorProgram, TheToolItemsShowTheLitToolAndDeleteTakesTheImageAway) {
    TempDir dir;
    const std::string world = dir.file("Two Images.ZQL");
    SaveDefaultWorldWithImages(world, 2, 253);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_IMAGE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_IMAGE_EDITOR));
        // The tool bar's buttons, as the user presses them.
        auto button = [](uint32_t id) {
            const std::vector<QAction*> actions = gMainFrame->ActionsFor(id);
            return actions.empty() ? nullptr : actions.front();
        };
        const uint32_t tools[] = {ID_IMAGE_LINE, ID_IMAGE_DRAW, ID_IMAGE_FILL, ID_IMAGE_CUT_BRUSH};
        for (uint32_t tool : {ID_IMAGE_LINE, ID_IMAGE_FILL, ID_IMAGE_CUT_BRUSH}) {
            SCOPED_TRACE(tool);
            QAction* pressed = button(tool);
            ASSERT_NE(pressed, nullptr);
            ASSERT_TRUE(pressed->isEnabled());
            pressed->trigger();
            Passes(2);
            gMainFrame->UpdateCommandUI();
            for (uint32_t other : tools) {
                ASSERT_NE(button(other), nullptr);
                EXPECT_TRUE(button(other)->isCheckable()) << other;
                EXPECT_EQ(button(other)->isChecked(), other == tool) << other;
            }
        }
        ShootScreen("-tools");

        ASSERT_EQ(gCurrentImage, 1);
        int asked = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&asked] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&OK")) {
                    ++asked;
                    b->click();
                    return;
                }
        });
        answer.start(0);
        EnabledMenuItem(ID_IMAGE_DELETE)->trigger();
        Passes(2);
        answer.stop();
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(ImageSlotUsed(1));
        EXPECT_TRUE(ImageSlotUsed(2));
        EXPECT_EQ(gCurrentImage, 2);
        EnabledMenuItem(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    EXPECT_FALSE(ImageSlotUsed(1));
    EXPECT_TRUE(ImageSlotUsed(2));
    RunExitRoutines();
}

// File > Import Picture offers the pictures the program reads, PCX BMP and
// PNG, starting on PCX, and no others; a PNG chosen in it, in colours of its
// own, asks whether to remap them and, left, comes in as an image with its
// pixels.
TEST(ImportPictureProgram, OffersThePicturesTheProgramReads) {
    TempDir dir;
    const std::string world = dir.file("Pictured World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    StartProgramOn(app, world, true);
    EnabledMenuItem(ID_MODE_IMAGE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_IMAGE_EDITOR));
    T_PICTURE leaf;
    leaf.width = 3, leaf.height = 2, leaf.pixels = {20, 21, 22, 23, 24, 25};
    leaf.palette.assign(gPaletteRgb, gPaletteRgb + 768);
    leaf.palette[3 * 20] ^= 0x80;  // one colour the world's palette lacks
    Bytes png;
    ASSERT_TRUE(EncodePng(leaf, &png));
    const std::string path = dir.file("Leaf.png");
    WriteBytes(path, png);

    QStringList filters;
    QString first;
    bool left = false, named = false;
    ChooseInFileDialog(path, &filters, &first);
    PressInNextDialog(QStringLiteral("Leave"), &left);
    AnswerNameDialog("Leaf", &named);
    EnabledMenuItem(ID_IMAGE_IMPORT_PICTURE)->trigger();
    PassesUntil([&] { return named; });
    Passes(2);
    EXPECT_EQ(filters.join(QStringLiteral(" | ")).toStdString(),
              "PCX Pictures (*.pcx) | BMP Pictures (*.bmp) | PNG Pictures (*.png) | All Files (*)");
    EXPECT_EQ(first.toStdString(), "PCX Pictures (*.pcx)");
    EXPECT_TRUE(left);
    ASSERT_TRUE(named);
    const int image = ImageNamed("Leaf");
    ASSERT_GT(image, 0);
    EXPECT_EQ(PixelsOf(image), leaf.pixels);
    ShootScreen();
    RunExitRoutines();
}

// The way a picture leaves and comes back: a PNG in the world's palette is
// imported without a question about its colours and named "Autumn Leaf";
// File > Export Picture proposes the image's name (not the file it came
// from); the exported picture, imported
// again, asks nothing either and has the image's pixels.
TEST(ImportPictureProgram, ExportProposesTheImagesNameAndItsPictureComesBackWithoutAQuestion) {
    TempDir dir;
    const std::string world = dir.file("Pictured World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    StartProgramOn(app, world, true);
    EnabledMenuItem(ID_MODE_IMAGE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_IMAGE_EDITOR));
    T_PICTURE leaf;
    leaf.width = 3, leaf.height = 2, leaf.pixels = {20, 21, 22, 23, 24, 25};
    leaf.palette.assign(gPaletteRgb, gPaletteRgb + 768);
    Bytes png;
    ASSERT_TRUE(EncodePng(leaf, &png));
    const std::string source = dir.file("Leaf.png");
    WriteBytes(source, png);
    // Every remap question is counted (and left).
    int questions = 0;
    QTimer remap;
    QObject::connect(&remap, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Leave")) {
                    ++questions;
                    b->click();
                    return;
                }
    });
    remap.start(kYieldMs);

    QStringList filters;
    QString first;
    bool named = false;
    ChooseInFileDialog(source, &filters, &first);
    AnswerNameDialog("Autumn Leaf", &named);
    EnabledMenuItem(ID_IMAGE_IMPORT_PICTURE)->trigger();
    PassesUntil([&] { return named; });
    Passes(2);
    const int image = ImageNamed("Autumn Leaf");
    ASSERT_GT(image, 0);
    EXPECT_EQ(gCurrentImage, image);
    EXPECT_EQ(PixelsOf(image), leaf.pixels);
    EXPECT_EQ(questions, 0) << "a picture in the world's palette";

    // Export: the proposed name, then the picture written beside the source.
    QString proposed;
    bool exported = false;
    const std::string out = dir.file("Autumn Leaf.png");
    QTimer::singleShot(0, gMainFrame, [&] {
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(kYieldMs, gMainFrame, answer);
                return;
            }
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = field->text();
            TypeFileChoice(dialog, QString::fromStdString(out));
            exported = true;
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        };
        answer();
    });
    EnabledMenuItem(ID_IMAGE_EXPORT_PICTURE)->trigger();
    PassesUntil([&] { return exported && !QApplication::activeModalWidget(); });
    Passes(2);
    // (The field shows the name without its extension; the filter's completes it.)
    EXPECT_EQ(proposed.toStdString(), "Autumn Leaf");
    ASSERT_TRUE(FileExists(out));

    // Imported again: no question, the same pixels.
    bool again = false;
    ChooseInFileDialog(out, &filters, &first);
    AnswerNameDialog("Back", &again);
    EnabledMenuItem(ID_IMAGE_IMPORT_PICTURE)->trigger();
    PassesUntil([&] { return again; });
    Passes(2);
    remap.stop();
    const int back = ImageNamed("Back");
    ASSERT_GT(back, 0);
    EXPECT_EQ(PixelsOf(back), leaf.pixels);
    EXPECT_EQ(LoadU16(ImageSlotRecord(back), SPRTREC_HEIGHT) & kImagePaletteFlag, 0) << "no palette of its own";
    EXPECT_EQ(questions, 0) << "the exported picture is in the world's palette";
    RunExitRoutines();
}

namespace {

// The presented screen's colour index at (x, y) (-1 outside it).
int ShownAt(int x, int y) {
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.presented || x < 0 || y < 0 || x >= s.width || y >= s.height) return -1;
    return s.presented[size_t(y) * size_t(s.width) + size_t(x)];
}

// The pointer comes to rest at `at` on the view and the loop takes it.
void PointAt(QPoint at) {
    SendMouse(gMainFrame->View(), QEvent::MouseMove, at, Qt::NoButton);
    Passes(2);
}

// The program started on a world saved as `name` in `dir`, in the image
// editor with the 4 x 3 tile file opened (image 1 current).
void OpenTheTileInTheImageEditor(const TempDir& dir, const char* name, CWinKMXApp& app) {
    const std::string world = dir.file(name);
    const std::string tiles = dir.file("TILES.SPR");
    WriteBytes(tiles, TileFile());
    SaveDefaultWorld(world);
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    EnabledMenuItem(ID_MODE_IMAGE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_IMAGE_EDITOR));
    QueueFileChoice(tiles);
    EnabledMenuItem(ID_IMAGE_FILE_OPEN)->trigger();
    Passes(2);
    ASSERT_EQ(gCurrentImage, 1);
}

}  // namespace

// Over the picture each tool shows its pointer: Draw the pencil, Fill the
// fill, Spray Can the spray can (interface images 80, 40 and 38, with the hot
// spots they are drawn with); Rectangle, an armed tool, hides the pointer and
// draws a cross hair in colour 5 through it across the canvas, leaving the
// pixel under the pointer; outside the panes the arrow comes back and the
// cross hair goes. A brush cut from the tile and carried over the magnified
// picture is drawn under the pointer on the canvas and block by block in the
// magnifier, and both show the tile again once the pointer leaves.
TEST(ImageEditorProgram, ToolPointersCrossHairAndTheCarriedBrush) {
    TempDir dir;
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(OpenTheTileInTheImageEditor(dir, "Pointed World.ZQL", app));
    // The magnifier stays as the editor was left: off to begin with.
    if (gMagnifierOn) {
        EnabledMenuItem(ID_IMAGE_MAGNIFY_WINDOW)->trigger();
        Passes(2);
    }
    ASSERT_FALSE(gMagnifierOn);
    CWinKMXView* view = gMainFrame->View();
    // Image pixel (x, y) of the 4 x 3 tile is 20 + 4y + x.
    auto pixel = [](int x, int y) { return QPoint(gImagePlace.x + x, gImagePlace.y + y); };
    const QPoint over = pixel(1, 1);
    const QPoint outside(10, gImagePanes.ch + 1);  // below the canvas: in neither pane
    struct {
        uint32_t tool;
        int16_t image;
        QPoint hot;
    } const pointers[] = {{ID_IMAGE_DRAW, -80, {0, 15}}, {ID_IMAGE_FILL, -40, {14, 12}}, {ID_IMAGE_SPRAY_CAN, -38, {0, 1}}};
    for (const auto& p : pointers) {
        SCOPED_TRACE(p.tool);
        gMainFrame->OnCommand(p.tool);
        Passes(2);
        PointAt(over);
        EXPECT_EQ(gPointerImage, p.image);
        EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(view->cursor().hotSpot(), p.hot);
        PointAt(outside);
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    }

    gMainFrame->OnCommand(ID_IMAGE_RECTANGLE);
    Passes(2);
    const int display = ShownAt(0, 0);
    PointAt(over);
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(ShownAt(over.x(), over.y()), 25) << "the pixel under the pointer is left";
    for (QPoint on : {QPoint(over.x(), 0), QPoint(over.x(), gImagePanes.ch - 1), QPoint(0, over.y()),
                      QPoint(gImagePanes.cw - 1, over.y()), QPoint(over.x() + 1, over.y()), QPoint(over.x(), over.y() - 1)})
        EXPECT_EQ(ShownAt(on.x(), on.y()), 5) << on.x() << "," << on.y();
    ShootScreen("-cross-hair");
    PointAt(outside);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(ShownAt(over.x(), 0), display);
    EXPECT_EQ(ShownAt(over.x() + 1, over.y()), 26);

    // Cut Brush over pixels (1, 0) to (2, 1): the brush {21, 22, 25, 26} is
    // carried; the magnifier shows the whole tile.
    gMainFrame->OnCommand(ID_IMAGE_CUT_BRUSH);
    Passes(2);
    PaintDrag(pixel(1, 0), pixel(2, 1));
    ASSERT_EQ(gImagePointerState, 0);
    ASSERT_TRUE(gBrush.exists);
    EnabledMenuItem(ID_IMAGE_MAGNIFY_WINDOW)->trigger();
    Passes(2);
    ASSERT_TRUE(gMagnifierOn);
    ASSERT_EQ(gMagnifier.firstColumn, 0);
    ASSERT_EQ(gMagnifier.firstRow, 0);
    const int z = gMagnifier.zoom;
    // The middle of magnified block (x, y).
    auto block = [z](int x, int y) { return QPoint(gImagePanes.mx + x * z + z / 2, gImagePanes.my + y * z + z / 2); };
    const QPoint at = pixel(0, 1);
    PointAt(at);
    const int brush[2][2] = {{21, 22}, {25, 26}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(ShownAt(block(x, 1 + y).x(), block(x, 1 + y).y()), brush[y][x]) << x << "," << y;
            EXPECT_EQ(ShownAt(at.x() + x, at.y() + y), brush[y][x]) << x << "," << y;
        }
    EXPECT_EQ(ShownAt(block(2, 1).x(), block(2, 1).y()), 26) << "the tile beside the brush";
    ShootScreen("-brush");
    // The pointer in the magnifier over block (2, 0): the brush stands at
    // that image pixel on the canvas and in the magnifier.
    PointAt(block(2, 0));
    EXPECT_EQ(ShownAt(pixel(2, 0).x(), pixel(2, 0).y()), 21);
    EXPECT_EQ(ShownAt(block(3, 1).x(), block(3, 1).y()), 26);
    EXPECT_EQ(ShownAt(block(0, 1).x(), block(0, 1).y()), 24) << "the brush left its last place";
    PointAt(outside);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(ShownAt(block(x, y).x(), block(x, y).y()), 20 + 4 * y + x) << x << "," << y;
            EXPECT_EQ(ShownAt(pixel(x, y).x(), pixel(x, y).y()), 20 + 4 * y + x) << x << "," << y;
        }
    RunExitRoutines();
}

// View > Palette... in the image editor: while the Palette window is open
// the screen goes on showing the image editor's picture (the tile at its
// place, the canvas around it), not a frame of the world; Cancel closes it.
TEST(ImageEditorProgram, ThePaletteWindowLeavesTheEditorsPictureOnScreen) {
    TempDir dir;
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(OpenTheTileInTheImageEditor(dir, "Coloured World.ZQL", app));
    // Image pixel (x, y) of the 4 x 3 tile is 20 + 4y + x; the canvas
    // around it shows the display colour.
    const QPoint tile(gImagePlace.x + 2, gImagePlace.y + 1), canvas(2, 2);
    const int around = ShownAt(canvas.x(), canvas.y());
    ASSERT_EQ(ShownAt(tile.x(), tile.y()), 26);
    int tileWhileOpen = -1, canvasWhileOpen = -1;
    auto paletteWindow = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Palette")) return w;
        return nullptr;
    };
    WhenShown user(paletteWindow, [&](QWidget* w) {
        Passes(3);
        tileWhileOpen = ShownAt(tile.x(), tile.y());
        canvasWhileOpen = ShownAt(canvas.x(), canvas.y());
        ShootScreen("-palette");
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) b->click();
    });
    EnabledMenuItem(ID_WORLD_PALETTE)->trigger();
    PassesUntil([&] { return user.shown && !paletteWindow(); });
    EXPECT_EQ(tileWhileOpen, 26) << "the tile stays on screen";
    EXPECT_EQ(canvasWhileOpen, around) << "the canvas stays on screen";
    RunExitRoutines();
}
