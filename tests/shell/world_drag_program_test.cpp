// Dragging an object in the Qt program as a user does: the program started
// on a saved world goes to the world editor, a click selects an object, a
// press on one of its face-centre handles and a drag of the mouse across the
// view moves it, File > Save writes the world; started again on that file,
// the object is where the drag left it.
#include <gtest/gtest.h>

#include "shell/core/preferences.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editors/world/world_drag_handles.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::array<int32_t, 3> PositionOf(int16_t n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    if (!h) return {0, 0, 0};
    return {LoadI32(h, OBJ_POSITION), LoadI32(h, OBJ_POSITION + 4), LoadI32(h, OBJ_POSITION + 8)};
}

// Objects under points of the view in the frame last drawn, each once.
std::vector<std::pair<int16_t, QPoint>> ObjectsInView() {
    std::vector<std::pair<int16_t, QPoint>> found;
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height(); y += 7)
        for (int x = 4; x < size.width(); x += 7) {
            T_PICKRESULT r{};
            const int16_t n = PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone)->object;
            bool seen = n <= 0;
            for (const auto& f : found) seen = seen || f.first == n;
            if (!seen) found.push_back({n, QPoint(x, y)});
        }
    return found;
}

// A point over a face-centre handle (37 to 42) of the current object.
bool FaceCentreHandleAt(QPoint* at) {
    const uint32_t kept = gWorldConfigFlags;
    gWorldConfigFlags |= kConfigFlagShowInvisibleFacets;
    const QSize size = gMainFrame->View()->ClientSize();
    bool found = false;
    for (int y = 2; y < size.height() - 2 && !found; y += 2)
        for (int x = 2; x < size.width() - 60 && !found; x += 2) {
            T_PICKRESULT r{};
            PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone);
            const uint16_t code = uint16_t(r.facet);
            if (r.object == gCurrentObject && code >= kHandleFacetBase + 37 && code <= kHandleFacetBase + kLastCentreHandle)
                *at = QPoint(x, y), found = true;
        }
    gWorldConfigFlags = kept;
    return found;
}

void Click(QWidget* view, QPoint at) {
    QTest::mouseMove(view, at);
    LoopSteps user;
    user.steps.push_back({[] { return true; }, [view, at] { SendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton); }});
    user.During([&] { QTest::mousePress(view, Qt::LeftButton, {}, at); });
    // QTest's own record of the button comes up too.
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
}

}  // namespace

TEST(WorldDragProgram, DragAHandleSaveAndFindTheObjectMoved) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Dragged World.ZQL");
    SaveDefaultWorld(world);
    int16_t dragged = 0;
    std::array<int32_t, 3> moved{};
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_NE(gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING, 0);
        QWidget* view = gMainFrame->View();
        // An object whose face-centre handle shows once it is selected.
        QPoint handle;
        for (const auto& [n, at] : ObjectsInView()) {
            Click(view, at);
            Passes(2);
            if (gCurrentObject == n && FaceCentreHandleAt(&handle)) {
                dragged = n;
                break;
            }
        }
        ASSERT_GT(dragged, 0) << "no object shows a face-centre handle";
        const std::array<int32_t, 3> before = PositionOf(dragged);
        // Press on the handle; the drag runs inside the press: the mouse
        // moves with the button held, and comes up once the object moved.
        QTest::mouseMove(view, handle);
        const QPoint end = handle + QPoint(40, 0);
        LoopSteps user;
        auto always = [] { return true; };
        user.steps.push_back({always, [=] { SendMouse(view, QEvent::MouseMove, handle + QPoint(20, 0), Qt::LeftButton); }});
        user.steps.push_back({always, [=] { SendMouse(view, QEvent::MouseMove, end, Qt::LeftButton); }});
        user.steps.push_back({[&] { return PositionOf(dragged) != before; },
                              [=] { SendMouse(view, QEvent::MouseButtonRelease, end, Qt::NoButton); }});
        user.During([&] { QTest::mousePress(view, Qt::LeftButton, {}, handle); });
        EXPECT_EQ(user.done, user.steps.size()) << "the drag ended before the user let go";
        QTest::mouseRelease(view, Qt::LeftButton, {}, end);
        Passes(2);
        moved = PositionOf(dragged);
        EXPECT_NE(moved, before) << "object " << dragged;
        EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        ShowMenus();
        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    EXPECT_EQ(PositionOf(dragged), moved);
    RunExitRoutines();
}
