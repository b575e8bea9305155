// Picking points in the Qt program's shape editor, as a user does: with
// nothing picked the tool bar's six step buttons are grey; a click on corner
// 0 and a rubber band round corner 7 pick them, and each picked point wears
// a square in the point-marker colour (settings colour 21) where before it
// had the corner's cross; Points > Create Geometric makes point 8 between
// them, and the tool bar's +Y button moves it (the buttons are lit now):
// its square goes with it. Show Selected Points hides the other points: the
// hidden corners lose their marks.
//
// Under a screenshot run (FW_SHOT_FILE) the screen is taken with the two
// corners picked.
//
// A corner picked last (the default cube's points are the corners of its
// box, which never move) leaves the step buttons and Points > Position...
// grey; a relative point made with Points > Create Relative... moves by the
// step buttons and goes where Position... puts it, and is there after the
// world is saved and the program started again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <deque>

#include <string>
#include <utility>

#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shape_value_dialogs.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kShowCorners = 0x10, kShowPoints = 0x01;
constexpr int kPointMarkerColour = 21;  // settings byte
constexpr int kCornerColour = 2;        // settings byte: the corners' crosses
constexpr int kHalf = 3;                // half the side of a picked point's square
const uint32_t kStepButtons[] = {ID_POINTS_MINUS_X, ID_POINTS_PLUS_X, ID_POINTS_MINUS_Y,
                                 ID_POINTS_PLUS_Y,  ID_POINTS_MINUS_Z, ID_POINTS_PLUS_Z};

QRgb PaletteColour(int index) {
    const uint8_t* p = gPaletteRgb + 3 * index;
    return qRgb(p[0], p[1], p[2]);
}

// Where the main view shows point p (its projection, as the editor picks by it).
QPoint Shown(int p) {
    const int16_t* r = gShapeTransformedPoints + p * kViewPointWords;
    EXPECT_EQ(gShapePointClipCodes[p], 0) << p;
    return QPoint(LoadI16(gCurrentView, VIEWREC_CENTRE_X) + r[0] * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / r[2],
                  LoadI16(gCurrentView, VIEWREC_CENTRE_Y) - r[1] * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / r[2]);
}

QImage ViewPicture() {
    QApplication::processEvents();
    return gMainFrame->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The four corners of the square round `at` in the point-marker colour.
bool SquareAt(const QImage& picture, QPoint at) {
    const QRgb c = PaletteColour(gCnfgSettings[kPointMarkerColour]);
    for (int dx : {-kHalf, kHalf})
        for (int dy : {-kHalf, kHalf})
            if (picture.pixel(at.x() + dx, at.y() + dy) != c) return false;
    return true;
}

// The corner's cross: its arms two pixels out in the corners' colour.
bool CrossAt(const QImage& picture, QPoint at) {
    const QRgb c = PaletteColour(gCnfgSettings[kCornerColour]);
    return picture.pixel(at.x() - 2, at.y()) == c && picture.pixel(at.x() + 2, at.y()) == c &&
           picture.pixel(at.x(), at.y() - 2) == c && picture.pixel(at.x(), at.y() + 2) == c;
}

// A press at `from`, the mouse moved to `to` and released there.
void Drag(QPoint from, QPoint to) {
    QWidget* view = gMainFrame->View();
    // The press runs the click, which follows the pointer until the release:
    // the move and the release come from inside its loop.
    LoopSteps user;
    auto always = [] { return true; };
    if (to != from)
        user.steps.push_back({always, [view, to] {
                                  QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)),
                                                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                                  QApplication::sendEvent(view, &move);
                              }});
    user.steps.push_back({always, [view, to] { QTest::mouseRelease(view, Qt::LeftButton, {}, to); }});
    // The pointer over the view (its move taken first), then the press.
    QCursor::setPos(view->mapToGlobal(from));
    QApplication::processEvents();
    user.During([&] {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        Passes(3);
    });
    // A click that ended early still has the button let go.
    for (; user.done < user.steps.size(); ++user.done) user.steps[user.done].second();
    Passes(2);
}

QToolButton* StepButton(uint32_t id) {
    for (QToolButton* b : gMainFrame->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->data().toUInt() == id) return b;
    return nullptr;
}

// The relative point position dialogs as they come: each takes the next
// x, y, z (object units) and OK.
class RelativePositionUser : public QObject {
public:
    explicit RelativePositionUser(std::deque<std::array<int, 3>> answers) : answers_(std::move(answers)) {
        qApp->installEventFilter(this);
    }
    ~RelativePositionUser() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (e->type() != QEvent::Show || !w || !w->isWindow() || answers_.empty()) return false;
        auto field = [w](int32_t id) { return w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id)); };
        if (!field(IDC_SHAPE_REL_X)) return false;
        ++shown;
        const std::array<int, 3> v = answers_.front();
        answers_.pop_front();
        QMetaObject::invokeMethod(
            w,
            [w, v, field] {
                const int32_t ids[3] = {IDC_SHAPE_REL_X, IDC_SHAPE_REL_Y, IDC_SHAPE_REL_Z};
                for (int k = 0; k < 3; ++k) field(ids[k])->setText(QString::number(v[size_t(k)]));
                w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::deque<std::array<int, 3>> answers_;
};

// The stored coordinates of point p (1/16384 of the box) in cell 1.
std::array<int, 3> Stored(int p) {
    int16_t kind = 0;
    const uint8_t* d = GetShapePointData(p, 1, &kind);
    if (!d) return {-1, -1, -1};
    return {LoadI16(d, 0), LoadI16(d, 2), LoadI16(d, 4)};
}

bool Offered(uint32_t id) {
    gMainFrame->UpdateCommandUI();
    QAction* a = MenuAction(id);
    return a && a->isEnabled();
}

}  // namespace

TEST(ShapePointPickProgram, ACornerStaysGreyARelativePointMovesAndIsPositioned) {
    TempDir dir;
    const std::string world = dir.file("Moved Point.ZQL");
    const std::string saved = dir.file("Moved Point Again.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        SetCurrentObject(1);
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        // The object's box is 10000 on every axis; the main view looks in perspective.
        for (int a = 0; a < 3; ++a) ASSERT_EQ(LoadI32(gSelectedObject, OBJ_SIZE + 4 * a), 10000) << a;
        ASSERT_EQ(gShapeViewKinds[0], SVIEW_PERSPECTIVE);
        ASSERT_EQ(ShapeStoredPointCount(), 0);

        // A click on corner 6 picks it: nothing can move it.
        Drag(Shown(6), Shown(6));
        ASSERT_EQ(gShapeSelectionHead, 6);
        gMainFrame->UpdateCommandUI();
        for (uint32_t id : kStepButtons) EXPECT_FALSE(StepButton(id)->isEnabled()) << id;
        EXPECT_FALSE(Offered(ID_SHAPE_POINT_POSITION));

        // Create Relative... at the box's centre: 5000 is 8192 of 16384 on
        // every axis. Then Position... to 4000, 2500, 7000: 4000 * 16384 /
        // 10000 = 6553.6, 4096 and 11468.8, cut to whole numbers.
        RelativePositionUser user({{5000, 5000, 5000}, {4000, 2500, 7000}});
        EnabledMenuItem(ID_SHAPE_CREATE_RELATIVE_POINT)->trigger();
        Passes(3);
        EXPECT_EQ(user.shown, 1);
        ASSERT_EQ(ShapeStoredPointCount(), 1);
        EXPECT_EQ(Stored(8), (std::array<int, 3>{8192, 8192, 8192}));
        RedrawShapeEditor(0);
        Passes(1);
        Drag(Shown(8), Shown(8));
        ASSERT_EQ(gShapeSelectionHead, 8);
        gMainFrame->UpdateCommandUI();
        for (uint32_t id : kStepButtons) EXPECT_TRUE(StepButton(id)->isEnabled()) << id;
        ASSERT_TRUE(Offered(ID_SHAPE_POINT_POSITION));

        // -X, -Z, -X, -Z, -X at the step of 100: each adds
        // (-100 * 16384 + 5000) / 10000 = -163 (cut toward 0) on its axis.
        for (uint32_t id : {ID_POINTS_MINUS_X, ID_POINTS_MINUS_Z, ID_POINTS_MINUS_X, ID_POINTS_MINUS_Z, ID_POINTS_MINUS_X}) {
            StepButton(id)->click();
            Passes(2);
        }
        EXPECT_EQ(Stored(8), (std::array<int, 3>{8192 - 3 * 163, 8192, 8192 - 2 * 163}));

        EnabledMenuItem(ID_SHAPE_POINT_POSITION)->trigger();
        Passes(3);
        EXPECT_EQ(user.shown, 2);
        EXPECT_EQ(Stored(8), (std::array<int, 3>{6553, 4096, 11468}));
        ASSERT_NO_FATAL_FAILURE(SaveInTheWorldEditorAndStop(saved));
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    SetCurrentObject(1);
    MenuAction(ID_MODE_SHAPE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
    ASSERT_EQ(ShapeStoredPointCount(), 1);
    EXPECT_EQ(Stored(8), (std::array<int, 3>{6553, 4096, 11468}));
    RunExitRoutines();
}

TEST(ShapePointPickProgram, PickedPointsShowAndMoveByTheToolBar) {
    TempDir dir;
    const std::string world = dir.file("Picked Points.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    SetCurrentObject(1);
    MenuAction(ID_MODE_SHAPE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
    ASSERT_NE(gPaletteRgb, nullptr);
    StoreU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS,
             LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS) | kShowCorners | kShowPoints);
    RedrawShapeEditor(0);
    Passes(2);

    // Nothing picked: the step buttons are there and grey.
    gMainFrame->UpdateCommandUI();
    for (uint32_t id : kStepButtons) {
        QToolButton* b = StepButton(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_FALSE(b->isEnabled()) << id;
    }

    const QPoint corner0 = Shown(0), corner7 = Shown(7), corner3 = Shown(3);
    QImage before = ViewPicture();
    EXPECT_TRUE(CrossAt(before, corner0));
    EXPECT_FALSE(SquareAt(before, corner0));
    EXPECT_FALSE(SquareAt(before, corner7));

    // A click on corner 0, a band round corner 7.
    Drag(corner0, corner0);
    ASSERT_EQ(gShapeSelectionHead, 0);
    Drag(corner7 - QPoint(12, 12), corner7 + QPoint(12, 12));
    ASSERT_EQ(gShapeSelectionHead, 7);
    ASSERT_EQ(gShapeSelectionCount, 2);
    QImage picked = ViewPicture();
    EXPECT_TRUE(SquareAt(picked, corner0));
    EXPECT_TRUE(SquareAt(picked, corner7));
    EXPECT_FALSE(SquareAt(picked, corner3)) << "an unpicked corner keeps its cross";
    EXPECT_TRUE(CrossAt(picked, corner3));
    ShootScreen();

    // Point 8 between them, moved by the tool bar's +Y.
    QAction* create = EnabledMenuItem(ID_SHAPE_CREATE_GEOMETRIC_POINT);
    ASSERT_NE(create, nullptr);
    create->trigger();
    Passes(3);
    ASSERT_EQ(gShapeSelectionHead, 8);
    RedrawShapeEditor(0);
    Passes(1);
    const QPoint point8 = Shown(8);
    EXPECT_TRUE(SquareAt(ViewPicture(), point8));
    // A geometric point moves along its line only: +Y and -Y are lit.
    gMainFrame->UpdateCommandUI();
    for (uint32_t id : kStepButtons)
        EXPECT_EQ(StepButton(id)->isEnabled(), id == ID_POINTS_PLUS_Y || id == ID_POINTS_MINUS_Y) << id;
    StepButton(ID_POINTS_PLUS_Y)->click();
    Passes(3);
    RedrawShapeEditor(0);
    Passes(1);
    const QPoint moved = Shown(8);
    EXPECT_NE(moved, point8) << "+Y moved point 8";
    QImage after = ViewPicture();
    EXPECT_TRUE(SquareAt(after, moved));

    // Only the selected points shown: the hidden corners have no mark.
    QAction* showSelected = EnabledMenuItem(ID_SHOW_SELECTED_POINTS);
    ASSERT_NE(showSelected, nullptr);
    showSelected->trigger();
    Passes(3);
    EXPECT_FALSE(CrossAt(ViewPicture(), corner3));
    RunExitRoutines();
}
