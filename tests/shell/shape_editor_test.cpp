// The shape editor in the Qt program, as a user reaches it: from the world
// editor with an object chosen, Mode > Shape Editor, its menu with what it
// cannot do yet greyed, a view command from the menu, back to the world
// editor, the world saved and the program started again on it with the shape
// as it was; and the editor's view is the picture the headless host's shape
// editor draws.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QCursor>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "engine/dialogue/dialogue_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kResetViewItem = 33103;
constexpr uint32_t kOptionsItem = 33011;
constexpr uint32_t kExtrudeItem = 32840;
constexpr uint32_t kCreateGeometricItem = 32949;
constexpr uint32_t kLightFacetsItem = 32843;

std::vector<uint8_t> ShapeChunk() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }

// A click in the view: the press reaches the editor's icon, whose click runs
// a loop of its own until the release; the release comes from inside that
// loop, then the passes that take what the click did.
void ClickInTheLoop(QWidget* view, QPoint at) {
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    LoopSteps user;
    user.steps.push_back({[] { return true; }, [view, at] { QTest::mouseRelease(view, Qt::LeftButton, {}, at); }});
    user.During([] { Passes(3); });
    if (user.done < user.steps.size()) QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    Passes(2);
}

}  // namespace

TEST(ShapeEditorProgram, EnteredFromTheWorldEditorLeavesAndTheSavedShapeIsIntact) {
    TempDir dir;
    const std::string world = dir.file("Shaped World.ZQL");
    const std::string saved = dir.file("Saved Shapes.ZQL");
    SaveDefaultWorld(world);
    std::vector<uint8_t> shapeBefore, savedChunk;
    int16_t shapeNumber = -1;
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(2);  // the start goes to the world editor
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        // The user picks object 1 and chooses Mode > Shape Editor.
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        ASSERT_GE(shapeNumber, 0);
        shapeBefore = StoredShape(shapeNumber);
        ASSERT_FALSE(shapeBefore.empty());
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        EXPECT_EQ(gEditorKind, EDITOR_SHAPE);
        EXPECT_EQ(LoadI16(gShapeEditObject, OBJ_SHAPE), shapeNumber);
        EXPECT_TRUE(gMainFrame->BarVisible(BAR_SHAPE_TOOLS));
        // Its menu: the view commands and Options act.
        ASSERT_NE(MenuAction(kResetViewItem), nullptr);
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_MODE_SHAPE)->isChecked());
        EXPECT_TRUE(MenuAction(ID_VIEW_PLAN)->isEnabled());
        EXPECT_TRUE(MenuAction(kOptionsItem)->isEnabled());
        // View > Elevation > Plan from the menu bar.
        MenuAction(ID_VIEW_PLAN)->trigger();
        Passes(3);
        EXPECT_EQ(gShapeViewKinds[0], SVIEW_PLAN);
        // The commit runs on leaving as after an edit; Mode > World Editor.
        gShapeEditModified = 1;
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_EQ(gShapeEditBuffer, nullptr);
        EXPECT_EQ(gEditorKind, EDITOR_WORLD);
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        savedChunk = ShapeChunk();
        RunExitRoutines();
    }
    // Started again on the saved world: the shape chunk as it was saved, the
    // shape's points, edges and facets as before the edit.
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(saved)));
    QApplication::processEvents();
    Passes(2);
    EXPECT_EQ(ShapeChunk(), savedChunk);
    const std::vector<uint8_t> shapeAfter = StoredShape(shapeNumber);
    for (int16_t type : {SHAPE_SECTION_POINTS, SHAPE_SECTION_EDGES, SHAPE_SECTION_FACETS}) {
        const uint8_t* a = FindShapeSection(shapeBefore.data(), type);
        const uint8_t* b = FindShapeSection(shapeAfter.data(), type);
        ASSERT_EQ(a == nullptr, b == nullptr) << type;
        if (a) EXPECT_EQ(std::vector<uint8_t>(a, a + LoadU16(a, 2)), std::vector<uint8_t>(b, b + LoadU16(b, 2))) << type;
    }
    RunExitRoutines();
}

// The editor's view after Mode > Shape Editor and some ticks is the picture
// the headless host's shape editor draws of the same world.
TEST(ShapeEditorProgram, ShowsTheFrameTheHeadlessEditorDraws) {
    TempDir dir;
    const std::string world = dir.file("Viewed Shapes.ZQL");
    SaveDefaultWorld(world);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    StayInTheViewer();
    gMainFrame->resize(720, 560);
    QApplication::processEvents();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    MenuAction(ID_MODE_SHAPE)->trigger();
    Passes(8);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
    const QSize client = gMainFrame->View()->ClientSize();
    ASSERT_GT(client.width(), 100);
    const QImage shown = gMainFrame->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), client);

    // The headless host draws the editor's menus into the view, where the
    // program has them on its frame: the view is compared inside them.
    const QRect inside(client.width() * 15 / 100, client.height() / 10, client.width() * 85 / 100,
                       client.height() * 78 / 100);
    const QImage headless = HeadlessEditorFrame(dir, world, 10, client, "--shape-editor");
    ASSERT_EQ(headless.size(), shown.size());
    EXPECT_EQ(DifferingPixels(shown.copy(inside), headless.copy(inside)), 0);
    // The view shows the shape: it differs from the world viewer's picture.
    const QImage viewer = HeadlessFrame(dir, world, 10, client);
    EXPECT_GT(DifferingPixels(shown.copy(inside), viewer.copy(inside)), 0);
    RunExitRoutines();
}

// A user makes and moves a point: from the world editor, Mode > Shape
// Editor; clicks on corners 0 and 7 in the view pick them, Points > Create
// Geometric makes point 8 half way between them, Points > +Y moves it one
// geometric step (1/8) along its line to 5/8; back to the world editor, the
// world saved, the program started again on it: the stored shape's points
// are {2, 0, 7, shift 3, multiplier 5}.
TEST(ShapeEditorProgram, AMovedPointIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Moved Point.ZQL");
    const std::string saved = dir.file("Moved Point Saved.ZQL");
    SaveDefaultWorld(world);
    int16_t shapeNumber = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        ASSERT_EQ(ShapeStoredPointCount(), 0);
        // Corners and stored points can be picked; the geometric step is 1/8.
        StoreU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS, LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS) | 0x11);
        StoreI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP, 3);
        RedrawShapeEditor(0);
        for (int corner : {0, 7}) {
            const int16_t* r = gShapeTransformedPoints + corner * kViewPointWords;
            ASSERT_EQ(gShapePointClipCodes[corner], 0);
            const QPoint at(LoadI16(gCurrentView, VIEWREC_CENTRE_X) + r[0] * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2],
                            LoadI16(gCurrentView, VIEWREC_CENTRE_Y) - r[1] * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2]);
            // The press reaches the editor's icon; the click's own loop waits
            // for the release.
            QWidget* view = gMainFrame->View();
            QCursor::setPos(view->mapToGlobal(at));
            ClickInTheLoop(view, at);
            ASSERT_EQ(gShapeSelectionHead, corner);
        }
        MenuAction(kCreateGeometricItem)->trigger();
        Passes(3);
        ASSERT_EQ(gShapeSelectionHead, 8);
        // +Y as the editor's tool box posts it (the frame's shape tool bar
        // has no point-move buttons yet).
        PostEvent(0x4D009004, 0);
        Passes(3);
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(saved)));
    QApplication::processEvents();
    Passes(2);
    const std::vector<uint8_t> after = StoredShape(shapeNumber);
    const uint8_t* points = FindShapeSection(after.data(), SHAPE_SECTION_POINTS);
    ASSERT_NE(points, nullptr);
    const std::vector<uint8_t> expected = {0, 0, 16, 0, 1, 0, 1, 0, 2, 0, 0, 0, 7, 0, 3, 5};
    EXPECT_EQ(std::vector<uint8_t>(points, points + LoadU16(points, 2)), expected);
    RunExitRoutines();
}

// A user sweeps a profile: from the world editor, Mode > Shape Editor;
// clicks on corners 0 and 7 pick the profile (swept 7 then 0), Facets >
// Extrude and Spin... with the settings as the program starts (one step, no
// turn, closed ends, triangles), its dialog answered with OK as it opens;
// back to the world editor, the world saved,
// the program started again on it: the stored shape has the two new points
// (copies of corners 7 and 0) and the four triangles between the rings.
TEST(ShapeEditorProgram, ASweptProfileIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Swept Profile.ZQL");
    const std::string saved = dir.file("Swept Profile Saved.ZQL");
    SaveDefaultWorld(world);
    int16_t shapeNumber = -1;
    int32_t firstFacet = 0;
    uint8_t colour = 0;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        ASSERT_EQ(ShapeStoredPointCount(), 0);
        StoreU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS, LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS) | 0x11);
        RedrawShapeEditor(0);
        for (int corner : {0, 7}) {
            const int16_t* r = gShapeTransformedPoints + corner * kViewPointWords;
            ASSERT_EQ(gShapePointClipCodes[corner], 0);
            const QPoint at(LoadI16(gCurrentView, VIEWREC_CENTRE_X) + r[0] * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2],
                            LoadI16(gCurrentView, VIEWREC_CENTRE_Y) - r[1] * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2]);
            QWidget* view = gMainFrame->View();
            QCursor::setPos(view->mapToGlobal(at));
            ClickInTheLoop(view, at);
            ASSERT_EQ(gShapeSelectionHead, corner);
        }
        const uint8_t* colours = gShapeEditSections[SHAPE_SECTION_COLOURS];
        ASSERT_NE(colours, nullptr);
        firstFacet = LoadU16(colours, 2) - 4 + 1;
        colour = gShapeFacetColour;
        ShowMenus();
        ASSERT_TRUE(MenuAction(kExtrudeItem)->isEnabled());
        int settingsShown = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&settingsShown] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || m->windowTitle() != QStringLiteral("Extrude and Spin")) return;
            if (auto* ok = m->findChild<QPushButton*>(QStringLiteral("ctl1"))) {
                ++settingsShown;
                ok->click();
            }
        });
        answer.start(20);
        MenuAction(kExtrudeItem)->trigger();
        Passes(3);
        answer.stop();
        EXPECT_EQ(settingsShown, 1);
        ASSERT_EQ(ShapeStoredPointCount(), 2);
        ShootScreen();
        if (const char* hold = std::getenv("FW_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(saved)));
    QApplication::processEvents();
    Passes(2);
    std::vector<uint8_t> after = StoredShape(shapeNumber);
    const uint8_t* points = FindShapeSection(after.data(), SHAPE_SECTION_POINTS);
    ASSERT_NE(points, nullptr);
    const std::vector<uint8_t> expectedPoints = {0, 0, 24, 0, 2, 0, 1, 0, 1, 0, 0, 0x40, 0, 0x40, 0, 0x40, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(points, points + LoadU16(points, 2)), expectedPoints);
    // Each new facet by its vertices and colour.
    const uint8_t* edges = FindShapeSection(after.data(), SHAPE_SECTION_EDGES);
    const uint8_t* facets = FindShapeSection(after.data(), SHAPE_SECTION_FACETS);
    const uint8_t* colours = FindShapeSection(after.data(), SHAPE_SECTION_COLOURS);
    ASSERT_TRUE(edges && facets && colours);
    std::vector<std::vector<int>> swept(4);
    const uint8_t* f = facets + 6;
    for (int i = 0; i < LoadU16(facets, 4); ++i) {
        const int n = f[0], number = LoadU16(f, 2);
        if (number >= firstFacet && number < firstFacet + 4)
            for (int j = 0; j < n; ++j) {
                const uint16_t ref = LoadU16(f, size_t(4 + 2 * j));
                swept[size_t(number - firstFacet)].push_back(LoadU16(edges, size_t(6 + 4 * (ref & 0x7FFF) + ((ref & 0x8000) ? 2 : 0))));
            }
        f += 4 + 2 * n;
    }
    EXPECT_EQ(swept, (std::vector<std::vector<int>>{{7, 9, 8}, {7, 0, 9}, {0, 8, 9}, {0, 7, 8}}));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(colours[4 + firstFacet - 1 + k], k % 2 ? colour ^ 1 : colour) << k;
    RunExitRoutines();
}

// The Facet Color picker beside the shape editor: the engine's request opens
// its window on the colour in the data block, and each swatch of its grid
// shows the palette entry (or the dither pattern) of its colour.
TEST(ShapeEditorProgram, FacetColourPickerShowsThePalette) {
    TempDir dir;
    const std::string world = dir.file("Coloured Facets.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    SetCurrentObject(1);
    MenuAction(ID_MODE_SHAPE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));

    uint8_t colour = 37;
    SetDialogueData(&colour, 0, 1);
    int32_t result = 0;
    ASSERT_EQ(MfcDialogueForName("EDIT_C_FAC", &result), 1);
    QWidget* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg182") && w->isVisible()) dialog = w;
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    auto* grid = dialog->findChild<QWidget*>(QStringLiteral("ctl1162"));
    ASSERT_NE(grid, nullptr);
    const QImage shown = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    PaletteGrid logic;
    logic.SetMode(kFacetColourGridMode);
    auto rgb = [](int32_t i) {
        const int32_t c = i == 0 ? 1 : i;  // colour 0 shows as colour 1
        return qRgb(gPaletteRgb[3 * c], gPaletteRgb[3 * c + 1], gPaletteRgb[3 * c + 2]);
    };
    for (int32_t i : {5, 100, 200, 255}) {
        const T_GRIDRECT r = PaletteGrid::SwatchRect(i, shown.width(), shown.height());
        const int x = (r.left + r.right) / 2 & ~1, y = (r.top + r.bottom) / 2 & ~1;  // an even position
        const PaletteGrid::Swatch s = logic.SwatchColours(i);
        EXPECT_EQ(shown.pixel(x, y), rgb(s.colour[0])) << i;
    }
    if (const char* hold = std::getenv("FW_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));
    RunExitRoutines();
}

namespace {

// The next file dialog the program opens chooses `path`, once it is up.
std::unique_ptr<WhenShown> ChooseInFileDialog(const std::string& path) {
    return std::make_unique<WhenShown>(ModalShown<QFileDialog>, [path](QFileDialog* dialog) {
        TypeFileChoice(dialog, QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// The chunk a shape file holds, read as the program reads one.
std::vector<uint8_t> ShapeFileChunk(const std::string& path) {
    const int32_t size = GetChunkFileSize(path.c_str(), "SHAP", 0);
    if (size < 0) return {};
    auto* buffer = static_cast<uint8_t*>(AllocMemory(size));
    const int32_t n = LoadChunkFile(path.c_str(), buffer, size, "SHAP", 0);
    std::vector<uint8_t> out;
    if (n >= 0) out.assign(buffer, buffer + n);
    FreeMemory(buffer);
    return out;
}

// The shape editor entered from the world editor on object 1.
void EnterTheShapeEditor() {
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    SetCurrentObject(1);
    ASSERT_NE(gSelectedObject, nullptr);
    MenuAction(ID_MODE_SHAPE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
}

}  // namespace

// A shape file saved from the shape editor of one world (File > Shape File >
// Save As..., a geometric point added first) is the world's shapes byte for
// byte; File > Shape File > Open... in another world puts exactly those
// shapes in place, the editor on their shape 0 with the status bar showing
// its points; saved with that world they are there after a restart.
TEST(ShapeEditorProgram, AShapeFileSavedInOneWorldOpensInAnother) {
    TempDir dir;
    const std::string first = dir.file("First.ZQL"), second = dir.file("Second.ZQL");
    const std::string shapes = dir.file("PARTS.SHP");
    SaveDefaultWorld(first);
    SaveDefaultWorld(second);
    std::vector<uint8_t> saved;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, first));
        ASSERT_NO_FATAL_FAILURE(EnterTheShapeEditor());
        // Two corners picked, a geometric point between them.
        const int pointsBefore = ShapeStoredPointCount();
        for (int16_t& link : gPointSelectionLinks) link = -1;
        gPointSelectionLinks[0] = -2, gPointSelectionLinks[7] = 0;
        gShapeSelectionHead = 7, gShapeSelectionCount = 2;
        MenuAction(kCreateGeometricItem)->trigger();
        Passes(3);
        ASSERT_EQ(ShapeStoredPointCount(), pointsBefore + 1);
        const auto choose = ChooseInFileDialog(shapes);
        QAction* save = EnabledMenuItem(ID_SHAPE_SAVE_AS);
        ASSERT_NE(save, nullptr);
        save->trigger();
        Passes(3);
        EXPECT_TRUE(choose->shown);
        saved = ShapeChunk();
        ASSERT_EQ(ShapeFileChunk(shapes), saved);
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        RunExitRoutines();
    }
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, second));
        ASSERT_NE(ShapeChunk(), saved);
        ASSERT_NO_FATAL_FAILURE(EnterTheShapeEditor());
        QueueFileChoice(shapes);
        QAction* open = EnabledMenuItem(ID_SHAPE_OPEN);
        ASSERT_NE(open, nullptr);
        open->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        ASSERT_NE(gShapeEditObject, nullptr);
        EXPECT_EQ(ShapeChunk(), saved);
        EXPECT_EQ(LoadI16(gShapeEditObject, OBJ_SHAPE), 0);
        // The status bar shows the opened shape's points: its stored ones and the 8 corners.
        CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_SHAPE_STATUS);
        ASSERT_NE(bar, nullptr);
        Passes(2);
        EXPECT_EQ(bar->Field(1)->text().toStdString(), "Points: " + std::to_string(ShapeStoredPointCount() + 8));
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_SHAPES, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(second)));
    Passes(2);
    // A save counts itself in the header: the shapes and their names are as opened.
    const std::vector<uint8_t> after = ShapeChunk();
    ASSERT_EQ(after.size(), saved.size());
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + kChunkHeaderSize, after.end()),
              std::vector<uint8_t>(saved.begin() + kChunkHeaderSize, saved.end()));
    EXPECT_EQ(LoadI32(after.data(), CHUNK_TABLE_OFFSET), LoadI32(saved.data(), CHUNK_TABLE_OFFSET));
    RunExitRoutines();
}

// Light Facets... from the shape editor's menu: the light tool comes up as
// "Light Facets" beside the view; the user drags the elevation thumb to the
// top (the light straight overhead) and the ambient to 0, and the facets of
// the shape are relit while the tool is up; OK keeps them. Back to the world
// editor, the world saved, the program started again on it: the stored shape
// has the colours the editor showed.
TEST(ShapeEditorProgram, LitFacetsAreThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Lit Facets.ZQL");
    const std::string saved = dir.file("Lit Facets Saved.ZQL");
    SaveDefaultWorld(world);
    int16_t shapeNumber = -1;
    std::vector<uint8_t> before, lit;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_NO_FATAL_FAILURE(EnterTheShapeEditor());
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        const uint8_t* colours = gShapeEditSections[SHAPE_SECTION_COLOURS];
        ASSERT_NE(colours, nullptr);
        before.assign(colours, colours + LoadU16(colours, 2));
        ShowMenus();
        QAction* item = MenuAction(kLightFacetsItem);
        ASSERT_TRUE(item->isEnabled());
        bool sawTool = false;
        // The user's part, while the tool's loop runs: once the tool is up,
        // the sliders; once the loop has taken them, the colours shown and OK.
        QWidget* tool = nullptr;
        LoopSteps user;
        user.steps.push_back({[&] {
                                  for (QWidget* w : QApplication::topLevelWidgets())
                                      if (w->objectName() == QStringLiteral("dlg223") && w->isVisible()) tool = w;
                                  return tool != nullptr;
                              },
                              [&] {
                                  sawTool = tool->windowTitle() == QStringLiteral("Light Facets");
                                  auto* elevation = tool->findChild<QSlider*>(QStringLiteral("ctl1629"));
                                  auto* ambient = tool->findChild<QSlider*>(QStringLiteral("ctl1626"));
                                  if (elevation) elevation->setValue(elevation->minimum());
                                  if (ambient) ambient->setValue(0);
                              }});
        user.steps.push_back({[] { return true; }, [&] {
                                  const uint8_t* c = gShapeEditSections[SHAPE_SECTION_COLOURS];
                                  if (c) lit.assign(c, c + LoadU16(c, 2));
                                  ShootScreen();
                                  if (const char* hold = std::getenv("FW_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));
                                  if (auto* ok = tool->findChild<QPushButton*>(QStringLiteral("ctl1"))) ok->click();
                              }});
        user.During([&] {
            item->trigger();
            Passes(3);
        });
        ASSERT_TRUE(sawTool);
        ASSERT_FALSE(lit.empty());
        EXPECT_NE(lit, before);
        const uint8_t* after = gShapeEditSections[SHAPE_SECTION_COLOURS];
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(after, after + LoadU16(after, 2)), lit);
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(saved)));
    QApplication::processEvents();
    Passes(2);
    std::vector<uint8_t> stored = StoredShape(shapeNumber);
    const uint8_t* colours = FindShapeSection(stored.data(), SHAPE_SECTION_COLOURS);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(colours, colours + LoadU16(colours, 2)), lit);
    RunExitRoutines();
}
