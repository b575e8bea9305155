// Flipping a facet in the Qt program as a user does: from the world editor,
// Mode > Shape Editor; Facets > Flip Facets opens the "Flip Facets" window;
// a click on a facet in the view turns it round; Close; back to the world
// editor, the world saved, the program started again on it: the stored
// shape's facet has its edge references reversed, each with its direction
// bit toggled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/flip_facets_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FacetsOf(const Bytes& shape) {
    const uint8_t* f = FindShapeSection(shape.data(), SHAPE_SECTION_FACETS);
    return f ? Bytes(f, f + LoadU16(f, T_SHAPESECTION::kLength)) : Bytes{};
}

// The facets section with facet `number` turned round by hand: its
// references in reverse order, bit 15 of each toggled.
Bytes Turned(Bytes facets, int number) {
    size_t at = kSectionRecords;
    for (int i = LoadU16(facets.data(), kSectionCount); i > 0; --i) {
        uint8_t* f = facets.data() + at;
        const int n = f[0];
        if (!(f[1] & FACET_MESH_HEAD) && LoadU16(f, 2) == number) {
            std::vector<uint16_t> refs;
            for (int v = 0; v < n; ++v) refs.push_back(LoadU16(f, 4 + 2 * v));
            for (int v = 0; v < n; ++v) StoreU16(f, 4 + 2 * v, uint16_t(refs[size_t(n - 1 - v)] ^ 0x8000));
        }
        at += size_t(4 + 2 * n);
    }
    return facets;
}

QWidget* FlipWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg218") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST(FlipFacetsProgram, AFacetFlippedInTheShapeEditorIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Flipped Facet.ZQL");
    SaveDefaultWorld(world);
    int16_t shapeNumber = -1;
    int facet = 0;
    Bytes before;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        before = StoredShape(shapeNumber);
        // The world editor's own Flip Facets is there for the user too.
        ShowMenus();
        ASSERT_NE(MenuAction(ID_FLIP_FACETS), nullptr);
        EXPECT_TRUE(MenuAction(ID_FLIP_FACETS)->isEnabled());
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        // A point of the view that shows a facet of the shape.
        RedrawShapeEditor(0);
        const int16_t self = LoadI16(gShapeEditObject, OBJ_NUMBER);
        const QSize client = gMainFrame->View()->ClientSize();
        QPoint at(-1, -1);
        for (int y = client.height() / 4; y < client.height() * 3 / 4 && facet == 0; y += 3)
            for (int x = client.width() / 4; x < client.width() * 3 / 4 && facet == 0; x += 3) {
                T_PICKRESULT r{0, 0};
                PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone);
                if (r.object == self && r.facet > 0) facet = r.facet, at = QPoint(x, y);
            }
        ASSERT_GT(facet, 0) << "no facet in the view";
        const Bytes turned = Turned(FacetsOf(before), facet);
        ASSERT_NE(turned, FacetsOf(before));
        ShowMenus();
        QAction* flip = MenuAction(ID_SHAPE_FLIP_FACETS);
        ASSERT_NE(flip, nullptr);
        EXPECT_TRUE(flip->isEnabled());

        // The user's steps from inside the window's loop once it is up (and
        // the input before it has been dropped): a press on the facet, its
        // release, then Close.
        QWidget* view = gMainFrame->View();
        bool windowShown = false;
        uint32_t shownAt = 0;
        auto always = [] { return true; };
        LoopSteps user;
        user.steps.push_back({[&] {
                                  if (!FlipWindow()) return false;
                                  if (!windowShown) windowShown = true, shownAt = PumpCount();
                                  return PumpCount() >= shownAt + 2;
                              },
                              [&] { QTest::mousePress(view, Qt::LeftButton, {}, at); }});
        user.steps.push_back({always, [&] { QTest::mouseRelease(view, Qt::LeftButton, {}, at); }});
        user.steps.push_back({always, [&] {
                                  ShootScreen("-window");
                                  if (const char* hold = std::getenv("FW_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));
                                  if (QWidget* w = FlipWindow())
                                      if (auto* close = w->findChild<QAbstractButton*>(QStringLiteral("ctl1"))) close->click();
                              }});
        user.During([&] {
            flip->trigger();
            PassesUntil([&] { return windowShown && gEditorDialogWnd == 0; });
        });
        ASSERT_TRUE(windowShown);
        EXPECT_EQ(FlipWindow(), nullptr);
        EXPECT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        const uint8_t* edited = FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_FACETS);
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(Bytes(edited, edited + LoadU16(edited, T_SHAPESECTION::kLength)), turned);
        ShowMenus();
        MenuAction(ID_MODE_WORLD)->trigger();
        PassesUntil([] { return gModeCode == uint32_t(MODE_WORLD_EDITOR); });
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SaveFromTheBeholder();
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    QApplication::processEvents();
    Passes(2);
    EXPECT_EQ(FacetsOf(StoredShape(shapeNumber)), Turned(FacetsOf(before), facet));
    RunExitRoutines();
}
