// Facets > Delete in the Qt program's shape editor, as a user meets it: the
// editor asks for a click on the facet to delete and sleeps until input
// comes (a wait that does not sleep pumps thousands of times meanwhile).
// Escape, a click of the second button and a command chosen from the menu
// end the wait with every facet as it was, and the command chosen runs; a
// click on a facet deletes that facet and no other.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editors/shape/shape_views.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/view_record.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/main_loop.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kTicks = 20;
constexpr int kTickMs = 25;

// The facet records of the shape under edit, in their order.
std::vector<std::vector<uint8_t>> Facets() {
    std::vector<std::vector<uint8_t>> facets;
    const uint8_t* section = gShapeEditSections[SHAPE_SECTION_FACETS];
    if (!section) return facets;
    const uint8_t* end = section + LoadU16(section, T_SHAPESECTION::kLength);
    const uint8_t* f = section + kSectionRecords;
    for (int n = LoadU16(section, kSectionCount); n > 0 && f < end; --n) {
        const int size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        facets.emplace_back(f, f + size);
        f += size;
    }
    return facets;
}

QString StatusMessage() {
    CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_SHAPE_STATUS);
    return bar ? bar->Message()->text() : QString();
}

// The middle of the main view, where the shape under edit shows a facet.
QPoint MainViewMiddle() {
    return {LoadI16(gShapeViews[0], VIEWREC_CENTRE_X), LoadI16(gShapeViews[0], VIEWREC_CENTRE_Y)};
}

// A click of `button` in the view, as the window system brings it: the
// press and the release one right after the other.
void Click(Qt::MouseButton button, QPoint at) {
    QTest::mousePress(gViewObject, button, {}, at);
    QTest::mouseRelease(gViewObject, button, {}, at);
}

struct Waited {
    uint32_t pumps = 0;   // pumps of the program's loop from the choice to the user's act
    uint32_t sleeps = 0;  // how many of them slept on input
    QString prompt;       // the status line the user read before acting
    bool stuck = false;   // the wait went on after the act (a click ended it)
};

// Facets > Delete chosen from the menu; the user reads the status line
// after kTicks ticks of a timer and does `act`. A wait that goes on another
// kTicks ticks is ended with a click on an empty corner of the view.
Waited DeleteFacetThen(const std::function<void()>& act) {
    Waited w;
    QAction* item = EnabledMenuItem(ID_SHAPE_DELETE_FACETS);
    if (!item) return w;
    QTimer ticker;
    int ticks = 0;
    bool acted = false;
    const uint32_t pumps = PumpCount(), sleeps = MessageWaitCount();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == kTicks) {
            w.pumps = PumpCount() - pumps;
            w.sleeps = MessageWaitCount() - sleeps;
            w.prompt = StatusMessage();
            act();
            acted = true;
        } else if (ticks == 2 * kTicks) {
            w.stuck = true;
            Click(Qt::LeftButton, QPoint(1, 1));
        }
    });
    ticker.start(kTickMs);
    item->trigger();
    PassesUntil([&] { return acted; });
    ticker.stop();
    Passes(3);
    return w;
}

class ShapeFacetDeleteWait : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string world = dir_.file("Facets.ZQL");
        SaveDefaultWorld(world);
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app_, world, true));
        SetCurrentObject(1);
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        ASSERT_NE(gViewObject, nullptr);
        facets_ = Facets();
        ASSERT_GT(facets_.size(), 1u);
    }
    // The wait slept, and asked for the click while it did.
    void ExpectAsleepAndAsking(const Waited& w) {
        EXPECT_LE(w.pumps, uint32_t(3 * kTicks + 10));
        EXPECT_GE(w.sleeps, uint32_t(kTicks / 2));
        EXPECT_EQ(w.prompt.toStdString(), Msg(MSG_SHAPE_DELETE_FACET_PROMPT));
        EXPECT_FALSE(w.stuck);
    }

    TempDir dir_;
    CWinKMXApp app_;
    std::vector<std::vector<uint8_t>> facets_;
};

}  // namespace

// Escape, the second button or a command from the menu: nothing is deleted,
// and the command chosen is the one that runs.
TEST_F(ShapeFacetDeleteWait, EscapeTheSecondButtonOrAMenuCommandEndTheWait) {
    struct Case {
        const char* what;
        std::function<void()> act;
        uint32_t modeAfter;
    };
    const Case cases[] = {
        {"Escape", [] { QTest::keyClick(gViewObject, Qt::Key_Escape); }, uint32_t(MODE_SHAPE_EDITOR)},
        {"second button", [] { Click(Qt::RightButton, MainViewMiddle()); }, uint32_t(MODE_SHAPE_EDITOR)},
        {"Mode > World Editor", [] { MenuAction(ID_MODE_WORLD)->trigger(); }, uint32_t(MODE_WORLD_EDITOR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (gModeCode != uint32_t(MODE_SHAPE_EDITOR)) {
            MenuAction(ID_MODE_SHAPE)->trigger();
            Passes(3);
            ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        }
        const Waited w = DeleteFacetThen(c.act);
        ExpectAsleepAndAsking(w);
        EXPECT_EQ(gModeCode, c.modeAfter);
        if (gModeCode == uint32_t(MODE_SHAPE_EDITOR)) EXPECT_EQ(Facets(), facets_);
        EXPECT_EQ(gMouseState->buttons & (POINTER_BUTTONS | POINTER_BUTTON_MIDDLE), 0);
    }
    // Back in the world editor the shape was committed as it was.
    MenuAction(ID_MODE_SHAPE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
    EXPECT_EQ(Facets(), facets_);
}

// A click on a facet deletes it and keeps the others as they were.
TEST_F(ShapeFacetDeleteWait, AClickOnAFacetDeletesIt) {
    const Waited w = DeleteFacetThen([] { Click(Qt::LeftButton, MainViewMiddle()); });
    ExpectAsleepAndAsking(w);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
    const std::vector<std::vector<uint8_t>> after = Facets();
    ASSERT_EQ(after.size(), facets_.size() - 1);
    for (const std::vector<uint8_t>& f : after) EXPECT_NE(std::find(facets_.begin(), facets_.end(), f), facets_.end());
}
