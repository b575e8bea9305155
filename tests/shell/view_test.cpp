#include <gtest/gtest.h>

#include "shell/core/preferences.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/frame_bars.h"
#include "shell/core/command_tables.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/qt_loop_host.h"
#include "shell/key_codes.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// The camera: the position offsets (x, y, z) of the working view.
std::array<int32_t, 3> Camera() { return {LoadI32(gCurrentView, 66), LoadI32(gCurrentView, 70), LoadI32(gCurrentView, 74)}; }

// Times the engine dispatched a code since it started.
uint32_t Dispatched(uint32_t code) {
    for (int32_t i = 0; i < gCodeUseCount; ++i)
        if (gCodeUseCodes[i] == code) return gCodeUseCounts[i];
    return 0;
}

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

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

// The program started on a world the test made shows, after a number of
// passes, the same picture pixel for pixel as the headless host's frame of
// that world after as many steps in a window of the view's size.
TEST(View, ShowsTheFrameTheHeadlessHostDraws) {
    TempDir dir;
    const std::string world = dir.file("Made World.ZQL");
    MakeWorld(world);

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    // The Beholder's frames are compared: the start's switch to the world
    // editor is dropped.
    gEventReadIndex = gEventWriteIndex;
    gMainFrame->resize(720, 560);
    QApplication::processEvents();
    const QSize client = gMainFrame->View()->ClientSize();
    ASSERT_GT(client.width(), 100);
    static int frames;
    frames = 0;
    void (*frameEnd)() = [] {
        if (++frames == 6) RequestShellQuit();
    };
    gApiVectors[APICELL_FRAME_END] = reinterpret_cast<void*>(frameEnd);
    app.Run();
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    QImage shown = gMainFrame->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), client);

    const QImage headless = HeadlessFrame(dir, world, 6, client);
    ASSERT_EQ(headless.size(), shown.size());
    EXPECT_EQ(DifferingPixels(shown, headless), 0);
    // The picture is the test's world: the moved object puts it apart from the default world's.
    EXPECT_GT(DifferingPixels(shown, HeadlessFrame(dir, "", 6, client)), 0);
    RunExitRoutines();
}

// A present that changes the picture repaints the view at once, one that
// changes no pixel repaints nothing; a paint the window system asks for
// shows the last presented frame and runs no engine code (no present, no
// step).
TEST(View, PresentRepaintsAtOnceAndPaintsOnlyShowTheFrame) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();  // the Beholder's steps present
    QApplication::processEvents();
    Passes(2);
    PaintCounter counter;
    CWinKMXView* view = gMainFrame->View();
    view->installEventFilter(&counter);
    const int32_t presents = DisplayDeviceSurface().presentCount;
    uint8_t* object = GetObjectHeader(1);  // the default world's object, in sight
    ASSERT_NE(object, nullptr);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + 600);
    ViewStep(gMouseState->x, gMouseState->y);  // no event is handled in between
    EXPECT_EQ(DisplayDeviceSurface().presentCount, presents + 1);
    EXPECT_EQ(counter.paints, 1);
    ViewStep(gMouseState->x, gMouseState->y);  // the same picture again
    EXPECT_EQ(DisplayDeviceSurface().presentCount, presents + 2);
    EXPECT_EQ(counter.paints, 1);
    const uint32_t frames = ViewStepFrames();
    view->repaint();
    EXPECT_EQ(DisplayDeviceSurface().presentCount, presents + 2);
    EXPECT_EQ(ViewStepFrames(), frames);
    EXPECT_EQ(counter.paints, 2);
    // What the view shows is the presented 8-bit frame in the palette's colours.
    QImage presented = CWinKMXView::PresentedImage();
    ASSERT_EQ(presented.format(), QImage::Format_Indexed8);
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32),
              presented.convertToFormat(QImage::Format_RGB32));
    RunExitRoutines();
}

// The time within which the display ignores another step of its mode.
constexpr uint32_t kDisplayModeGuardMs = 250;

// The resolution items of the Settings menu: in the fill mode, the highest,
// Increase Resolution is greyed (its next mode would be the smallest);
// Decrease Resolution steps down to 320 x 240, where it is greyed in turn
// and Increase is not, and the view moves to that mode's size, centred in
// its place with a border, from the event loop; no paint runs inside another.
TEST(View, ResolutionStepsResizeTheViewOutsidePaints) {
    static std::vector<std::string> warnings;
    warnings.clear();
    QtMessageHandler kept = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) warnings.push_back(text.toStdString());
    });
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    gMainFrame->resize(720, 560);
    QApplication::processEvents();
    Passes(2);
    CWinKMXView* view = gMainFrame->View();
    ASSERT_EQ(gDisplayMode, kFillDisplayMode);
    const QSize place = view->parentWidget()->size();
    ASSERT_GT(place.width(), 322);
    ASSERT_GT(place.height(), 242);
    ShowMenus();
    EXPECT_FALSE(MenuAction(ID_INCREASE_RESOLUTION)->isEnabled()) << "more pixels than the window's are not there";
    // (A mode larger than the view's place gives way to the next smaller one.)
    for (int step = 0; step < kFillDisplayMode && gDisplayMode > 0; ++step) {
        // The display ignores a repeat within its guard time.
        const uint32_t from = EventTickMs();
        PassesUntil([from] { return !gTimingDeviceStatus || EventTickMs() - from > kDisplayModeGuardMs; });
        const int before = gDisplayMode;
        EnabledMenuItem(ID_DECREASE_RESOLUTION)->trigger();
        Passes(4);
        ASSERT_LT(gDisplayMode, before);
    }
    ASSERT_EQ(gDisplayMode, 0);
    ShowMenus();
    EXPECT_FALSE(MenuAction(ID_DECREASE_RESOLUTION)->isEnabled()) << "fewer pixels than 320 x 240 are not there";
    EXPECT_TRUE(MenuAction(ID_INCREASE_RESOLUTION)->isEnabled());
    EXPECT_EQ(view->size(), QSize(322, 242));
    EXPECT_TRUE(view->Bordered());
    EXPECT_EQ(QSize(DisplayDeviceSurface().width, DisplayDeviceSurface().height), QSize(320, 240));
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(1, 1, 320, 240),
              CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32));
    RunExitRoutines();
    qInstallMessageHandler(kept);
    for (const std::string& w : warnings) EXPECT_EQ(w.find("paint"), std::string::npos) << w;
}

// Keys reach the keyboard device as set-1 scan codes, the mouse the pointer
// record and the wheel its sum. The key the world binds and a drag over the
// icon that covers the view reach the engine as the camera moves bound to
// them (x for the key, z for the left button) and move the camera.
TEST(View, KeysAndTheMouseReachTheDevicesAndMoveTheCamera) {
    // The Warehouse palette stays out of the way of the pointer over the view.
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    QApplication::processEvents();
    Passes(2);
    CWinKMXView* view = gMainFrame->View();
    constexpr uint32_t kMoveX = 26, kMoveZ = 28;  // camera x += step, z += step
    gKeyFunctionTable[0x68] = FunctionCode(kMoveX);  // Up
    // One icon over the whole view: the left button posts the z move.
    std::vector<uint8_t> icons(kConfigEntryHead + 2 + 24, 0);
    StoreI16(icons.data(), 0, 3);
    StoreI16(icons.data(), 2, int16_t(icons.size()));
    StoreU16(icons.data(), kConfigEntryHead, 1);
    StoreU16(icons.data(), kConfigEntryHead + 2 + 4, 2000);  // width, height
    StoreU16(icons.data(), kConfigEntryHead + 2 + 6, 2000);
    StoreU32(icons.data(), kConfigEntryHead + 2 + 12, FunctionCode(kMoveZ));
    gIconSet = icons.data() + kConfigEntryHead;

    const std::array<int32_t, 3> start = Camera();
    QTest::keyPress(view, Qt::Key_Up);
    EXPECT_EQ(gKeyboardState->keyStates[0x68] & 0x02, 0x02);
    Passes(2);
    QTest::keyRelease(view, Qt::Key_Up);
    EXPECT_EQ(gKeyboardState->keyStates[0x68] & 0x02, 0);
    EXPECT_EQ(Dispatched(FunctionCode(kMoveX)), 2u);  // every pass while the key is held
    EXPECT_EQ(Dispatched(FunctionCode(kMoveZ)), 0u);
    const std::array<int32_t, 3> afterKey = Camera();
    EXPECT_GT(afterKey[0], start[0]);
    EXPECT_EQ(afterKey[2], start[2]);

    // The pointer over the view: the icon poll reads the buttons there.
    const QPoint from(40, 30), to(90, 60);
    QCursor::setPos(view->mapToGlobal(from));
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    EXPECT_EQ(gMouseState->buttons, 1);
    EXPECT_EQ(gMouseState->x, from.x());
    EXPECT_EQ(gMouseState->y, from.y());
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(gMouseState->x, to.x());
    EXPECT_EQ(gMouseState->y, to.y());
    Passes(2);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_EQ(gMouseState->buttons, 0);
    EXPECT_GE(Dispatched(FunctionCode(kMoveZ)), 2u);  // every step while the button is held
    EXPECT_GT(Camera()[2], afterKey[2]);
    EXPECT_EQ(Camera()[0], afterKey[0]);

    QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const int32_t wheelBefore = gWheelDelta;
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(gWheelDelta - wheelBefore, -240);  // two notches towards the user
    gIconSet = nullptr;
    RunExitRoutines();
}

// The shipped default world walks with the keys the README names, from the
// cursor block as from the keypad: Up and Down move the camera opposite ways
// along the view, Left and Right turn it opposite ways, Page Up and Down move
// it opposite ways in height, End takes it back to its viewpoint.
TEST(View, TheDefaultWorldWalksWithTheCursorBlockAndTheKeypad) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    QApplication::processEvents();
    Passes(2);
    CWinKMXView* view = gMainFrame->View();
    // The turn: the y rotation and its offset.
    auto turn = [] { return std::array<int32_t, 2>{LoadI16(gCurrentView, VIEWREC_ROT_Y), LoadI16(gCurrentView, VIEWREC_ROT_OFFSET_Y)}; };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyPress(view, key, modifiers);
        Passes(2);
        QTest::keyRelease(view, key, modifiers);
        Passes(1);
    };
    for (Qt::KeyboardModifiers block : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        SCOPED_TRACE(block ? "keypad" : "cursor block");
        press(Qt::Key_End, block);
        const std::array<int32_t, 3> home = Camera();
        const std::array<int32_t, 2> ahead = turn();
        // Each pair from the viewpoint: the first moves one way, the second as far the other.
        const struct {
            Qt::Key first, second;
        } kPairs[] = {{Qt::Key_Up, Qt::Key_Down}, {Qt::Key_PageUp, Qt::Key_PageDown}};
        for (const auto& p : kPairs) {
            press(p.first, block);
            const std::array<int32_t, 3> there = Camera();
            EXPECT_NE(there, home) << p.first;
            press(p.second, block);
            press(p.second, block);
            const std::array<int32_t, 3> back = Camera();
            for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(back[axis] - home[axis], home[axis] - there[axis]) << p.first;
            press(Qt::Key_End, block);
            EXPECT_EQ(Camera(), home);
        }
        press(Qt::Key_Left, block);
        const int32_t left = turn()[0] + turn()[1] - ahead[0] - ahead[1];
        press(Qt::Key_Right, block);
        press(Qt::Key_Right, block);
        const int32_t right = turn()[0] + turn()[1] - ahead[0] - ahead[1];
        EXPECT_NE(left, 0);
        EXPECT_EQ(int16_t(right), int16_t(-left));
        press(Qt::Key_End, block);
    }
    RunExitRoutines();
}

// The scan codes of keys by their Qt key where the platform gives none.
TEST(View, KeysByTheirSet1ScanCodes) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint8_t scan;
    } kKeys[] = {
        {Qt::Key_Escape, {}, 0x01},     {Qt::Key_1, {}, 0x02},          {Qt::Key_Exclam, Qt::ShiftModifier, 0x02},
        {Qt::Key_0, {}, 0x0B},          {Qt::Key_T, {}, 0x14},          {Qt::Key_S, {}, 0x1F},
        {Qt::Key_Comma, {}, 0x33},      {Qt::Key_Period, {}, 0x34},     {Qt::Key_Space, {}, 0x39},
        {Qt::Key_F1, {}, 0x3B},         {Qt::Key_F12, {}, 0x58},        {Qt::Key_Up, {}, 0x68},
        {Qt::Key_Down, {}, 0x70},       {Qt::Key_Left, {}, 0x6B},       {Qt::Key_Right, {}, 0x6D},
        {Qt::Key_8, Qt::KeypadModifier, 0x48}, {Qt::Key_Enter, Qt::KeypadModifier, 0x1C}, {Qt::Key_Delete, {}, 0x73},
        {Qt::Key_Launch0, {}, 0},
    };
    for (const auto& k : kKeys) EXPECT_EQ(ScanCodeOfQtKey(k.key, k.modifiers), k.scan) << std::hex << k.key;
    // Evdev codes (the X11 and Wayland scan code less 8).
    EXPECT_EQ(ScanCodeOfEvdev(30), 0x1E);   // A
    EXPECT_EQ(ScanCodeOfEvdev(103), 0x68);  // Up
    EXPECT_EQ(ScanCodeOfEvdev(88), 0x58);   // F12
    EXPECT_EQ(ScanCodeOfEvdev(200), 0);
}

// The mode a step asks for: the Beholder code enters the Beholder, the
// current code leaves and enters again, and an answer that is no mode keeps
// the mode. The Beholder puts up the frame menu, browser-style viewing its
// own menu and the status bar.
TEST(View, StepsSwitchModesAsTheirStepFunctionsAsk) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    QApplication::processEvents();
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    const struct {
        uint32_t posted;  // 0: nothing, the step answers -1
        uint32_t mode, previous;
    } kSteps[] = {
        {0, uint32_t(MODE_WORLD_EDITOR), uint32_t(MODE_BEHOLDER)},      // the start's switch to the world editor
        {0, uint32_t(MODE_WORLD_EDITOR), uint32_t(MODE_BEHOLDER)},
        {0x4D020030, uint32_t(MODE_BROWSER), uint32_t(MODE_WORLD_EDITOR)},  // the editor's browser-style viewing
        {0x4D020025, uint32_t(MODE_BEHOLDER), uint32_t(MODE_BROWSER)},  // the Beholder
        {0x4D020025, uint32_t(MODE_BEHOLDER), uint32_t(MODE_BROWSER)},  // again: left and entered again
        {0x4D020026, uint32_t(MODE_WORLD_EDITOR), uint32_t(MODE_BEHOLDER)},  // the world editor
        {0x4D020025, uint32_t(MODE_BEHOLDER), uint32_t(MODE_WORLD_EDITOR)},  // its Beholder
        {0x4D020027, uint32_t(MODE_SHAPE_EDITOR), uint32_t(MODE_BEHOLDER)},  // the shape editor
        {0x4D02002A, uint32_t(MODE_SOUND_EDITOR), uint32_t(MODE_SHAPE_EDITOR)},  // the sound editor
        {0x4D020030, uint32_t(MODE_BROWSER), uint32_t(MODE_SOUND_EDITOR)},      // its browser-style viewing
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.posted);
        if (s.posted) PostEvent(s.posted, 0);
        Passes(1);
        EXPECT_EQ(gModeCode, s.mode);
        EXPECT_EQ(gPreviousModeCode, s.previous);
        EXPECT_EQ(gModeSwitchComplete, 1);
        const T_MENURESOURCE* menu = s.mode == uint32_t(MODE_BEHOLDER)       ? FindMenuResource(IDR_FRAME_MENU)
                                     : s.mode == uint32_t(MODE_WORLD_EDITOR) ? FindMenuResource(kWorldEditorMenuName)
                                     : s.mode == uint32_t(MODE_SHAPE_EDITOR) ? FindMenuResource(kShapeEditorMenuName)
                                     : s.mode == uint32_t(MODE_SOUND_EDITOR) ? FindMenuResource(kSoundEditorMenuName)
                                                                             : FindMenuResource(kBrowserMenuName);
        EXPECT_EQ(gMainFrame->MenuShown(), menu);
        // Browser-style viewing shows the status bar, the world editor its own.
        if (s.mode == uint32_t(MODE_BROWSER)) {
            EXPECT_TRUE(gMainFrame->BarVisible(BAR_STATUS));
        }
        if (s.mode == uint32_t(MODE_WORLD_EDITOR)) {
            EXPECT_FALSE(gMainFrame->BarVisible(BAR_STATUS));
        }
        EXPECT_EQ(gMainFrame->BarVisible(BAR_WORLD_STATUS), s.mode == uint32_t(MODE_WORLD_EDITOR));
    }
    // The keyboard editor, now in the program, is entered by its first step
    // (its enter here refuses nothing).
    EXPECT_EQ(EnterMode(MODE_KEYS_EDITOR), 0);
    EXPECT_EQ(gModeSwitchComplete, 1);
    RunExitRoutines();
}

// The display is sized to the view's place: a fixed mode that does not fit
// tries the next smaller one, which centres the view at its size (its
// picture inside a 1-pixel border); when none fits the display fills the
// place; a client area of 10 pixels or less changes nothing.
TEST(View, TheDisplayIsSizedToTheViewsPlace) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    QApplication::processEvents();
    Passes(2);
    CWinKMXView* view = gMainFrame->View();
    QWidget* place = view->parentWidget();
    const struct {
        QSize place;
        int32_t mode;       // asked for
        int32_t resulting;  // switched to
        QRect view;         // the view window in its place
        QSize display;
    } kCases[] = {
        // 802 x 602 does not fit, 642 x 482 does: left (700 - 1 - 642) / 2 = 28, top (560 - 1 - 482) / 2 = 38 cut to 36.
        {{700, 560}, 2, 1, {28, 36, 642, 482}, {640, 480}},
        {{804, 604}, 2, 2, {0, 0, 802, 602}, {800, 600}},
        {{400, 300}, 1, 0, {36, 28, 322, 242}, {320, 240}},
        // Nothing fits: mode 3 fills the place.
        {{300, 200}, 2, 3, {0, 0, 300, 200}, {300, 200}},
        {{500, 400}, 3, 3, {0, 0, 500, 400}, {500, 400}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.place.width());
        place->resize(c.place);
        gDisplayMode = uint8_t(c.mode);
        gLastDisplayMode = 3;
        QSize client = view->ClientSize();
        SizeDisplayToView(client.width(), client.height());
        EXPECT_EQ(gDisplayMode, c.resulting);
        EXPECT_EQ(gConfigDisplayMode, c.resulting);
        EXPECT_EQ(gLastDisplayMode, c.resulting);
        EXPECT_EQ(view->geometry(), c.view);
        EXPECT_EQ(view->Bordered(), c.resulting != 3);
        EXPECT_EQ(QSize(DisplayDeviceSurface().width, DisplayDeviceSurface().height), c.display);
        EXPECT_EQ(gViewSized, 1);
    }
    // Coming back to the mode switched to last ends in mode 3 at once.
    place->resize(700, 560);
    gDisplayMode = 2;
    gLastDisplayMode = 1;
    SizeDisplayToView(view->ClientSize().width(), view->ClientSize().height());
    EXPECT_EQ(gDisplayMode, 3);
    // A sliver of a client area: the mode stays as it is.
    gDisplayMode = 1;
    SizeDisplayToView(10, 200);
    EXPECT_EQ(gDisplayMode, 1);
    RunExitRoutines();
}
