// What the Qt program's tests share: the folder their settings live in, the
// command line that opens a file, passes of the main loop, and the headless
// host's picture of a world to compare the program's view with.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QMouseEvent>
#include <vector>
#include <gtest/gtest.h>

#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/main_loop.h"
#include "shell/core/command_line.h"
#include "shell/core/command_tables.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

// Chooses `path` in a file dialog as a user typing it into the name field
// would. QFileDialog::selectFile leaves a name field that has the focus as it
// is (holding the name the program offered), so a test choosing by it alone
// chose one file or the other as the field had the focus yet or not.
inline void TypeFileChoice(QFileDialog* dialog, const QString& path) {
    dialog->selectFile(path);
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(path);
}

// The user scope's settings are <folder>/user/Halvorcast/Halvorcast 3D Fablewick.ini.
const std::string& ShellTestSettingsFolder();

// The default world (with its shapes), saved where the test says, the
// engine stopped again: the world a program test starts the program on.
inline void SaveDefaultWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    ASSERT_NE(GetObjectHeader(1), nullptr);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// The shapes and object tree a test builds, saved as a world where the test
// says (the default world's chunk headers kept, their stamps and record
// tables cleared), the engine stopped again.
inline void SaveBuiltWorld(const std::string& path, const std::vector<worldtest::Bytes>& shapes,
                           const worldtest::Obj& root) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    const worldtest::Bytes shapeHeader(gShapeBlock, gShapeBlock + kChunkHeaderSize);
    const worldtest::Bytes worldHeader(gWorldBlock, gWorldBlock + kChunkHeaderSize);
    worldtest::LoadShapes(shapes);
    std::memcpy(gShapeBlock, shapeHeader.data(), kChunkHeaderSize);
    StoreI32(gShapeBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, 0);
    IndexShapeBlock();
    worldtest::LoadWorld(root);
    std::memcpy(gWorldBlock, worldHeader.data(), kChunkHeaderSize);
    StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// The stored bytes of shape n in the shape chunk (empty when it has none).
inline std::vector<uint8_t> StoredShape(int n) {
    IndexShapeBlock();
    const uint8_t* s = gShapeRecordTable[n + 1];
    if (!s) return {};
    const int32_t length = ShapeStoredLength(s, gShapeBlock + gShapeBlockUsed);
    return length > 0 ? std::vector<uint8_t>(s, s + length) : std::vector<uint8_t>{};
}

// The program's command line text with one file to open.
inline std::string CommandLineFor(const std::string& path) {
    const char* argv[] = {"fablewick", path.c_str()};
    return CommandLineText(2, argv);
}

// n passes of the main loop: the pump, then the view's step.
inline void Passes(int n) {
    for (int i = 0; i < n; ++i) {
        PumpMessages();
        if (gMouseState && !gSkipViewStep) ViewStep(gMouseState->x, gMouseState->y);
    }
}

// Passes of the main loop until `done()` holds, however long a loaded machine
// takes to get there; between passes the test yields a moment so that the
// program's timers come due. A wait that never ends is ended by the test
// watchdog.
constexpr int kYieldMs = 10;
template <typename Done>
inline void PassesUntil(Done done) {
    while (!done()) {
        Passes(1);
        if (!done()) QThread::msleep(kYieldMs);
    }
}

// The Qt event loop alone (no pass of the main loop) until `done()` holds.
template <typename Done>
inline void EventsUntil(Done done) {
    while (!done()) {
        QApplication::processEvents();
        if (!done()) QThread::msleep(kYieldMs);
    }
}

// A mouse event sent to the view at once.
inline void SendMouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

// What the user does while a press runs the program's own loop: each step
// once its `ready()` holds, two passes of the loop after the step before (a
// pass that drops the input waiting from before never takes it).
struct LoopSteps {
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps;
    size_t done = 0;
    uint32_t last = 0;
    QTimer timer;
    LoopSteps() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (done >= steps.size() || PumpCount() < last + 2 || !steps[done].first()) return;
            last = PumpCount();
            steps[done++].second();
        });
    }
    // Runs `press` (the press that starts the loop) with the steps running.
    void During(const std::function<void()>& press) {
        last = PumpCount();
        timer.start(0);
        press();
        timer.stop();
    }
};

// Starts the program on a world as a user does, in an 800 x 600 main
// window (shown when asked), and runs the first two passes of its loop (the
// first opens the mode the program starts in).
inline void StartProgramOn(CWinKMXApp& app, const std::string& world, bool shown = false) {
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    if (shown) gMainFrame->show();
    QApplication::processEvents();
    Passes(2);
}

// The next file selector takes `path` as the user's choice.
inline void QueueFileChoice(const std::string& path) {
    std::snprintf(gQueuedFileName, sizeof gQueuedFileName, "%s", path.c_str());
    gFileNameQueued = 1;
}

// The last top-level object of the world, -1 when the root has no child.
inline int LastTopLevel() {
    int last = -1;
    for (const uint8_t* h = FollowObjectLink(GetObjectHeader(0), OBJ_CHILD); h; h = FollowObjectLink(h, OBJ_SIBLING))
        last = LoadI16(h, OBJ_NUMBER);
    return last;
}

// The program's start asks for the world editor with its first event; a
// test of the viewing modes drops that event and stays in the Beholder.
inline void StayInTheViewer() { gEventReadIndex = gEventWriteIndex; }

// The headless host's frame of a world (an empty name: the default world)
// after `frames` view steps in a window of `size`, as RGB; `editorOption`
// ("--world-editor" or "--shape-editor", or empty) has the first step switch
// to that editor.
inline QImage HeadlessEditorFrame(const TempDir& dir, const std::string& world, int frames, QSize size,
                                  const std::string& editorOption) {
    const std::string png = dir.file("headless.png");
    std::remove(png.c_str());
    const std::string command = "SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" + ShellTestSettingsFolder() +
                                "/user' XDG_CONFIG_DIRS='" + ShellTestSettingsFolder() + "/system' '" +
                                FW_HEADLESS_PROGRAM + "'" + (editorOption.empty() ? "" : " " + editorOption) +
                                " --frames " + std::to_string(frames) + " --size " + std::to_string(size.width()) +
                                "x" + std::to_string(size.height()) + " --png '" + png + "' " +
                                (world.empty() ? std::string() : "'" + world + "'") + " >'" + dir.file("out.txt") +
                                "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}
// The same, with `worldEditor` switching to the world editor.
inline QImage HeadlessFrame(const TempDir& dir, const std::string& world, int frames, QSize size,
                            bool worldEditor = false) {
    return HeadlessEditorFrame(dir, world, frames, size, worldEditor ? "--world-editor" : "");
}

// Pixels that differ between two pictures of one size; -1 when the sizes differ.
inline int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// The main frame's menu-bar action of a command id (searched through the popups).
inline QAction* MenuAction(uint32_t id) {
    std::vector<QMenu*> menus;
    for (QAction* top : gMainFrame->menuBar()->actions())
        if (top->menu()) menus.push_back(top->menu());
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            else if (a->data().toUInt() == id) return a;
        }
    return nullptr;
}

// Opens the popups (as a user does before choosing) so that their items'
// states are brought up to date.
inline void ShowMenus() {
    for (QAction* top : gMainFrame->menuBar()->actions())
        if (top->menu()) emit top->menu()->aboutToShow();
}

// The menu-bar item of a command as a user finds it (the menus put up
// first); null, with a failure, when it is missing or grey.
inline QAction* EnabledMenuItem(uint32_t id) {
    ShowMenus();
    QAction* item = MenuAction(id);
    EXPECT_NE(item, nullptr) << "no menu item " << id;
    if (item && !item->isEnabled()) {
        ADD_FAILURE() << "menu item " << id << " is grey";
        return nullptr;
    }
    return item;
}

// Under a screenshot run (FW_SHOT_FILE names the picture) takes the screen
// into that file, `suffix` put before its extension.
inline void ShootScreen(const char* suffix = "") {
    const char* shot = std::getenv("FW_SHOT_FILE");
    if (!shot) return;
    QApplication::processEvents();
    QString path = QString::fromLocal8Bit(shot);
    if (*suffix) path.insert(path.lastIndexOf('.'), QString::fromLatin1(suffix));
    // Without the screen grabber the program takes its own screen.
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(path);
}

// Mode > Beholder, then File > Save from its menu, as a user saves an edited
// world; the caller checks what was saved.
inline void SaveFromTheBeholder() {
    MenuAction(ID_MODE_BEHOLDER)->trigger();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    ShowMenus();
    MenuAction(ID_FILE_SAVE)->trigger();
    Passes(2);
}

// Mode > World Editor (the editor that ran keeps its changes), the world
// saved as `path` and the program's engine stopped: what a test starts the
// program again on.
inline void SaveInTheWorldEditorAndStop(const std::string& path) {
    MenuAction(ID_MODE_WORLD)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

#include <QCursor>

// A click of the main button at `at` on the view, as a hand makes it: the
// pointer comes to rest there, the button goes down (the view's step runs at
// once, and may wait inside for the button) and comes up two passes of the
// program's loop later, or right after the press when no loop ran inside it.
// For the test's own code, not for a step inside the program's loop (a
// click that loop waits for comes as a step of its own per event).
inline void ClickViewAt(QWidget* view, QPoint at) {
    QCursor::setPos(view->mapToGlobal(at));
    QApplication::processEvents();
    LoopSteps user;
    user.steps.push_back({[] { return true; }, [view, at] { SendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton); }});
    user.During([&] { SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton); });
    if (user.done == 0) SendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The user's steps while a window of the program is up, each once its
// `ready()` holds and two turns of the event loop after the step before:
// they run in the program's passes and in a modal window's own loop alike.
struct WindowSteps {
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps;
    size_t done = 0;
    int turns = 0;
    QTimer timer;
    WindowSteps() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (done >= steps.size() || ++turns < 2 || !steps[done].first()) return;
            turns = 0;
            steps[done++].second();
        });
    }
    // `start` (what opens the window), then passes of the main loop with the
    // steps running, until every step was taken.
    void Run(const std::function<void()>& start) {
        timer.start(0);
        start();
        PassesUntil([this] { return done >= steps.size(); });
        timer.stop();
    }
};

// Passes of the main loop with the user's steps running, until every step was taken.
inline void PassesWithSteps(LoopSteps& user) {
    user.During([&] { PassesUntil([&] { return user.done >= user.steps.size(); }); });
}

// Runs `press` (a press that starts an editor's drag loop) with the user's
// `steps` taken inside that loop, each two passes of it after the one before.
inline void DuringPress(const std::vector<std::function<void()>>& steps, const std::function<void()>& press) {
    LoopSteps user;
    for (const auto& s : steps) user.steps.push_back({[] { return true; }, s});
    user.During(press);
}

// What a user does with a window the program puts up, done once it is
// shown, from inside whatever loop shows it (a modal dialog's own, an
// editor's, the test's passes): `answer` runs once, on the first window
// `find()` returns (null while it is not up). The watch ends with its scope;
// `shown` tells whether the window came.
class WhenShown {
public:
    template <typename Find, typename Answer>
    WhenShown(Find find, Answer answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this, find, answer] {
            if (shown) return;
            auto* window = find();
            if (!window) return;
            shown = true;
            timer_.stop();
            answer(window);
        });
        timer_.start(kYieldMs);
    }
    bool shown = false;

private:
    QTimer timer_;
};

// The modal dialog on screen when it is a D, else null: what a WhenShown
// finds for the program's next dialog of that kind.
template <class D>
inline D* ModalShown() {
    return qobject_cast<D*>(QApplication::activeModalWidget());
}
