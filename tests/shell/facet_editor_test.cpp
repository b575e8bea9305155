// The facet editor in the Qt program, as a user reaches it: the shape editor
// on the default world's first object, Facets > Facet Editor..., the last
// facet dragged to the top of the tree with the mouse, Close, back to the
// world editor, the world saved and the program started again on it: the
// stored facet section has the new order. With FW_FACET_EDITOR_SHOT set to a
// file name (under Xvfb with the xcb platform) the screen is captured while
// the window is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/facet_editor_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/facet_editor_window.h"
#include "shell/facet_tree_widget.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// The facet records of stored shape n, one byte string per record.
std::vector<std::vector<uint8_t>> StoredFacets(int n) {
    IndexShapeBlock();
    std::vector<std::vector<uint8_t>> records;
    const uint8_t* s = gShapeRecordTable[n + 1];
    const uint8_t* f = s ? FindShapeSection(s, SHAPE_SECTION_FACETS) : nullptr;
    if (!f) return records;
    const uint8_t* r = f + kSectionRecords;
    for (int i = 0; i < LoadU16(f, kSectionCount); ++i) {
        const int size = T_SHAPEFACET::Size(r[0]);
        records.emplace_back(r, r + size);
        r += size;
    }
    return records;
}

// A mouse event as the window system delivers it to the control.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(FacetEditorProgram, AFacetDraggedToTheTopIsStoredFirstAfterARestart) {
    TempDir dir;
    const std::string world = dir.file("Facets.ZQL");
    const std::string saved = dir.file("Facets Saved.ZQL");
    SaveDefaultWorld(world);
    int16_t shapeNumber = -1;
    std::vector<std::vector<uint8_t>> expected;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        const std::vector<std::vector<uint8_t>> before = StoredFacets(shapeNumber);
        ASSERT_GE(before.size(), 2u);
        // Ungrouped facets keep their bytes when they move: the last one goes first.
        for (const auto& r : before) ASSERT_EQ(r[1] & 0x55, 0) << "the default shape's facets are not grouped";
        expected = before;
        std::rotate(expected.begin(), expected.end() - 1, expected.end());
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        ShowMenus();
        QAction* facetEditor = MenuAction(ID_SHAPE_FACET_EDITOR);
        ASSERT_NE(facetEditor, nullptr);
        EXPECT_TRUE(facetEditor->isEnabled());
        // What the user does while the editor's loop runs the window. Input
        // that reaches the program right after the window opens is dropped
        // with what led to it, as after every engine dialogue: the user then
        // presses again.
        bool dragged = false, closed = false;
        std::function<void()> drag, close;
        drag = [&] {
            // Looked for again until the window is up.
            FacetTreeWidget* tree = OpenFacetTreeWidget();
            QWidget* window = OpenFacetEditorWidget();
            if (!tree || !window || !window->isVisible()) {
                QTimer::singleShot(kYieldMs, drag);
                return;
            }
            if (window->width() != 420) window->resize(420, 520);
            const int rh = tree->View().RowHeight();
            const int last = int(gFacetNodes.size()) - 1;
            const QPoint from(tree->View().N() + 40, kFacetTreeHeader + rh * last + rh / 2);
            const QPoint to(from.x() - 8, 10);
            SendMouse(tree, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            if (SelectedRowCount() == 0) {
                QTimer::singleShot(20, drag);
                return;
            }
            SendMouse(tree, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            SendMouse(tree, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            dragged = true;
            if (const char* shot = std::getenv("FW_FACET_EDITOR_SHOT")) {
                window->raise();
                QTest::qWait(300);
                std::system((std::string("import -window root '") + shot + "'").c_str());
            }
            QTimer::singleShot(20, close);
        };
        close = [&] {
            QWidget* window = OpenFacetEditorWidget();
            if (!window || !window->isVisible()) {
                closed = true;
                return;
            }
            auto* button = window->findChild<QPushButton*>(QStringLiteral("ctl1"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            QTimer::singleShot(20, close);
        };
        QTimer::singleShot(20, drag);
        facetEditor->trigger();
        // Passes until the user's clicks have closed the window (timers run
        // between passes).
        PassesUntil([&] { return closed; });
        EXPECT_TRUE(dragged);
        EXPECT_TRUE(closed);
        Passes(2);
        EXPECT_EQ(gEditorDialogWnd, 0u);
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_EQ(StoredFacets(shapeNumber), expected);
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(saved)));
    QApplication::processEvents();
    Passes(2);
    EXPECT_EQ(StoredFacets(shapeNumber), expected);
    RunExitRoutines();
}
