// The trackbar and colour-cell controls and edit notifications of template
// dialogs on the Qt runner: the user's drags and typing reach the model, the
// model's own settings do not; a colour cell paints its 2 x 2 pattern of
// palette colours and a press on it is its command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <array>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "shell/core/dialog_framework.h"
#include "shell/palette_grid_widget.h"
#include "shell/qt_dialog_runner.h"

namespace {

enum : int32_t { kTrack = 10, kEdit = 11, kCell = 12 };

const T_DLGTEMPLATE kControlsTemplate = {
    950,
    "Controls",
    140,
    60,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Trackbar, kTrack, "", 4, 4, 80, 12},
        {T_CONTROLKIND::Edit, kEdit, "", 4, 20, 30, 12},
        {T_CONTROLKIND::ColourCell, kCell, "", 90, 4, 40, 30},
        {T_CONTROLKIND::PushButton, IDOK, "OK", 90, 40, 40, 14},
    },
};

struct Recorder : DialogModel {
    void OnInit(DialogControls& c) override {
        c.SetTrackRange(kTrack, 0, 255);
        c.SetTrackPosition(kTrack, 40);
        c.SetText(kEdit, "x");
        c.SetCellColours(kCell, {1, 2, 3, 4});
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t*) override {
        commands.push_back(id);
        return false;
    }
    void OnScroll(DialogControls& c, int32_t id) override { scrolls.push_back(c.TrackPosition(id)); }
    void OnEditChange(DialogControls& c, int32_t id) override { edits.push_back(c.Text(id)); }
    std::vector<int32_t> commands, scrolls;
    std::vector<std::string> edits;
};

QWidget* TopLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

TEST(QtDialogControls, TrackbarEditAndColourCellReachTheModel) {
    // Palette entry i = (10 i, 0, 0).
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 25; ++i) palette[size_t(3 * i)] = uint8_t(10 * i);
    uint8_t* const kept = gPaletteRgb;
    gPaletteRgb = palette.data();

    QtDialogRunner runner;
    Recorder model;
    std::unique_ptr<ModelessWindow> window = runner.CreateModeless(kControlsTemplate, model);
    window->Show(true);
    QWidget* dialog = TopLevel(QStringLiteral("dlg950"));
    ASSERT_NE(dialog, nullptr);
    auto* slider = dialog->findChild<QSlider*>(QStringLiteral("ctl10"));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl11"));
    auto* cell = dialog->findChild<ColourCellWidget*>(QStringLiteral("ctl12"));
    ASSERT_TRUE(slider && edit && cell);

    EXPECT_EQ(slider->value(), 40);
    EXPECT_TRUE(model.scrolls.empty());
    EXPECT_TRUE(model.edits.empty());
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(model.scrolls, std::vector<int32_t>{41});
    window->Controls().SetTrackPosition(kTrack, 300);  // kept inside the range, no notice
    EXPECT_EQ(window->Controls().TrackPosition(kTrack), 255);
    EXPECT_EQ(model.scrolls.size(), 1u);

    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(model.edits, std::vector<std::string>{"x7"});
    window->Controls().SetText(kEdit, "9");
    EXPECT_EQ(model.edits.size(), 1u);

    // (even, even) colour 1, (odd, even) 2, (even, odd) 3, (odd, odd) 4; a gray frame.
    const QImage picture = cell->grab().toImage();
    EXPECT_EQ(picture.pixel(2, 2), qRgb(10, 0, 0));
    EXPECT_EQ(picture.pixel(3, 2), qRgb(20, 0, 0));
    EXPECT_EQ(picture.pixel(2, 3), qRgb(30, 0, 0));
    EXPECT_EQ(picture.pixel(3, 3), qRgb(40, 0, 0));
    QTest::mouseClick(cell, Qt::LeftButton);
    EXPECT_EQ(model.commands, std::vector<int32_t>{kCell});

    window.reset();
    gPaletteRgb = kept;
}

}  // namespace

namespace {

enum : int32_t { kArrow = 20 };
const T_DLGTEMPLATE kArrowTemplate = {
    951,
    "Arrows",
    80,
    40,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::ArrowButton, kArrow, "^", 4, 4, 20, 20},
        {T_CONTROLKIND::PushButton, IDOK, "OK", 30, 4, 40, 14},
    },
};

struct ArrowModel : DialogModel {
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls&, int32_t id, int32_t*) override {
        commands.push_back(id);
        return false;
    }
    std::vector<int32_t> commands;
};

// An arrow button is held while the main button is down over it, not once
// the pointer leaves it, and while the space bar is down with the focus on
// it; a click sends its command once.
TEST(QtDialogControls, ArrowButtonReportsBeingHeld) {
    QtDialogRunner runner;
    ArrowModel model;
    std::unique_ptr<ModelessWindow> window = runner.CreateModeless(kArrowTemplate, model);
    window->Show(true);
    QWidget* dialog = TopLevel(QStringLiteral("dlg951"));
    ASSERT_NE(dialog, nullptr);
    auto* arrow = dialog->findChild<QPushButton*>(QStringLiteral("ctl20"));
    ASSERT_NE(arrow, nullptr);
    DialogControls& c = window->Controls();
    EXPECT_FALSE(c.Held(kArrow));
    EXPECT_FALSE(c.Held(IDOK));

    const QPoint inside = arrow->rect().center();
    QTest::mousePress(arrow, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(c.Held(kArrow));
    QMouseEvent away(QEvent::MouseMove, QPointF(-50, -50), arrow->mapToGlobal(QPointF(-50, -50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(arrow, &away);
    EXPECT_FALSE(c.Held(kArrow)) << "the pointer left it";
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_FALSE(c.Held(kArrow));
    EXPECT_TRUE(model.commands.empty()) << "released outside: no command";

    QTest::mouseClick(arrow, Qt::LeftButton, {}, inside);
    EXPECT_EQ(model.commands, std::vector<int32_t>{kArrow});
    EXPECT_FALSE(c.Held(kArrow));

    arrow->setFocus();
    QTest::keyPress(arrow, Qt::Key_Space);
    EXPECT_TRUE(c.Held(kArrow));
    QTest::keyRelease(arrow, Qt::Key_Space);
    EXPECT_FALSE(c.Held(kArrow));
    // Losing the focus ends a space-bar press.
    QTest::keyPress(arrow, Qt::Key_Space);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(arrow, &out);
    EXPECT_FALSE(c.Held(kArrow));
    window.reset();
}

}  // namespace

namespace {

enum : int32_t { kSpin = 30, kUpright = 31 };
const T_DLGTEMPLATE kSpinTemplate = {
    952,
    "Spin",
    100,
    90,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::SpinEdit, kSpin, "", 4, 4, 40, 12},
        {T_CONTROLKIND::Trackbar, kUpright, "", 60, 4, 16, 80},
        {T_CONTROLKIND::PushButton, IDOK, "OK", 4, 60, 40, 14},
    },
};

struct SpinModel : DialogModel {
    void OnInit(DialogControls& c) override {
        c.SetTrackRange(kSpin, 1, 8);
        c.SetText(kSpin, "7");
    }
    bool OnCommand(DialogControls&, int32_t, int32_t*) override { return false; }
    void OnEditChange(DialogControls& c, int32_t id) override { edits.push_back(c.Text(id)); }
    std::vector<std::string> edits;
};

// A spin box steps its number by 1 within its range, each step the model's
// edit change; typing past the range is refused; the model's own settings
// send nothing. A trackbar taller than wide stands upright, its low end at
// the top.
TEST(QtDialogControls, SpinBoxStepsWithinItsRangeAndUprightTrackbar) {
    QtDialogRunner runner;
    SpinModel model;
    std::unique_ptr<ModelessWindow> window = runner.CreateModeless(kSpinTemplate, model);
    window->Show(true);
    QWidget* dialog = TopLevel(QStringLiteral("dlg952"));
    ASSERT_NE(dialog, nullptr);
    auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("ctl30"));
    auto* upright = dialog->findChild<QSlider*>(QStringLiteral("ctl31"));
    ASSERT_TRUE(spin && upright);
    EXPECT_EQ(window->Controls().Text(kSpin), "7");
    EXPECT_TRUE(model.edits.empty());
    spin->stepUp();
    spin->stepUp();
    EXPECT_EQ(model.edits, std::vector<std::string>{"8"});
    EXPECT_EQ(window->Controls().Text(kSpin), "8");
    spin->selectAll();
    QTest::keyClicks(spin, "9");
    EXPECT_EQ(window->Controls().Text(kSpin), "8");
    EXPECT_EQ(upright->orientation(), Qt::Vertical);
    EXPECT_TRUE(upright->invertedAppearance());
    window.reset();
}

}  // namespace
