// The frame's bars as a user meets them: the function bar's cells and its
// click, the tool bars' spin, colour swatch and Undo button, the editor
// status bars, the status prompts and the hidden frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>

#include <cstring>
#include <string>
#include <vector>

#include "editors/shape/shape_editor.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/menu_captions.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/editor_status_bar.h"
#include "shell/frame_control_bars.h"
#include "shell/main_frame.h"
#include "shell/view.h"

namespace {

template <class T>
T* Control(CWinKMXMainFrame& frame, int32_t bar) {
    frame.ShowBar(bar, true, false);
    T* c = frame.Bar(bar)->findChild<T*>();
    EXPECT_NE(c, nullptr) << bar;
    return c;
}

// The frame with its window up, as the bars are seen.
struct ShownFrame {
    CWinKMXMainFrame frame;
    ShownFrame() {
        EXPECT_EQ(frame.OnCreate(), 0);
        frame.show();
        QApplication::processEvents();
        gDialogueResult = 0;
    }
    ~ShownFrame() {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        gModeCode = uint32_t(MODE_BEHOLDER);
    }
};

}  // namespace

TEST(FrameBars, FunctionBarCellsAndAClickGiveTheFocusBackToTheView) {
    // A 330 x 44 bar: cells 80 wide ((330 - 10) / 4), 14 high ((44 - 15) / 2).
    EXPECT_EQ(CFunctionBar::CaptionRect(0, QSize(330, 44)), QRect(12, 7, 65, 10));
    EXPECT_EQ(CFunctionBar::CaptionRect(5, QSize(330, 44)), QRect(92, 26, 65, 10));
    EXPECT_EQ(CFunctionBar::CaptionRect(7, QSize(330, 44)), QRect(252, 26, 65, 10));

    ShownFrame s;
    s.frame.ShowBar(BAR_FUNCTION, true, false);
    QApplication::processEvents();
    auto* bar = s.frame.Bar(BAR_FUNCTION)->findChild<CFunctionBar*>();
    ASSERT_NE(bar, nullptr);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bar->Caption(k)->geometry(), CFunctionBar::CaptionRect(k, bar->size())) << k;
    // The keyboard focus is elsewhere; a press on a caption gives it to the view.
    QApplication::setActiveWindow(&s.frame);
    s.frame.statusBar()->setFocusPolicy(Qt::StrongFocus);
    s.frame.statusBar()->setFocus();
    ASSERT_FALSE(s.frame.View()->hasFocus());
    QTest::mouseClick(bar->Caption(6), Qt::LeftButton);
    EXPECT_TRUE(s.frame.View()->hasFocus());
}

TEST(FrameBars, SpinArrowsStoreTheEditorsPreviousAndNextCodes) {
    ShownFrame s;
    const struct {
        int32_t bar;
        int32_t previous, next;
    } cases[] = {
        {BAR_SHAPE_TOOLS, 0x4D009014, 0x4D009015},
        {BAR_IMAGE_TOOLS, 0x4D00E007, 0x4D00E008},
        {BAR_SOUND_TOOLS, 0x4D010009, 0x4D01000A},
        {BAR_RESOURCE_TOOLS, 0x4D00F007, 0x4D00F008},
    };
    for (const auto& c : cases) {
        auto* spin = Control<CSpinControl>(s.frame, c.bar);
        ASSERT_NE(spin, nullptr);
        const int y = spin->height() / 2;
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() - 3, y));
        EXPECT_EQ(gDialogueResult, c.next) << c.bar;
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(2, y));
        EXPECT_EQ(gDialogueResult, c.previous) << c.bar;
    }
    // Help on the halves: "Previous Shape" 33041 at the left, "Next Shape" 33040 at the right.
    auto* shapeSpin = Control<CSpinControl>(s.frame, BAR_SHAPE_TOOLS);
    EXPECT_EQ(shapeSpin->HelpIdAt(QPoint(1, 1)), 0x10000u + 33041u);
    EXPECT_EQ(shapeSpin->HelpIdAt(QPoint(shapeSpin->width() - 1, 1)), 0x10000u + 33040u);
    // Blocked by an open editor dialog, the spin is grey.
    auto* spin = Control<CSpinControl>(s.frame, BAR_SHAPE_TOOLS);
    gEditorDialogWnd = 1;
    s.frame.UpdateCommandUI();
    EXPECT_FALSE(spin->isEnabled());
    gEditorDialogWnd = 0;
    s.frame.UpdateCommandUI();
    EXPECT_TRUE(spin->isEnabled());
}

TEST(FrameBars, UndoButtonActsOnlyWhenReleasedInside) {
    ShownFrame s;
    auto* undo = Control<CUndoButton>(s.frame, BAR_EDITOR_TOOLS);
    ASSERT_NE(undo, nullptr);
    QApplication::processEvents();
    const QPoint inside = undo->rect().center(), outside(undo->width() + 20, inside.y());
    // Pressed, dragged out, released outside: nothing.
    QTest::mousePress(undo, Qt::LeftButton, {}, inside);
    EXPECT_EQ(undo->State(), CUndoButton::PressedInside);
    QTest::mouseMove(undo, outside);
    EXPECT_EQ(undo->State(), CUndoButton::PressedOutside);
    QTest::mouseRelease(undo, Qt::LeftButton, {}, outside);
    EXPECT_EQ(undo->State(), CUndoButton::Up);
    EXPECT_EQ(gDialogueResult, 0);
    // Dragged back in before the release: undo.
    QTest::mousePress(undo, Qt::LeftButton, {}, inside);
    QTest::mouseMove(undo, outside);
    QTest::mouseMove(undo, inside);
    EXPECT_EQ(undo->State(), CUndoButton::PressedInside);
    QTest::mouseRelease(undo, Qt::LeftButton, {}, inside);
    EXPECT_EQ(gDialogueResult, 0x4D020019);
    gDialogueResult = 0;
    // Blocked: greyed and deaf until the block ends.
    gDialogueInputSuspended = 1;
    s.frame.UpdateCommandUI();
    EXPECT_EQ(undo->State(), CUndoButton::Disabled);
    QTest::mouseClick(undo, Qt::LeftButton, {}, inside);
    EXPECT_EQ(gDialogueResult, 0);
    gDialogueInputSuspended = 0;
    s.frame.UpdateCommandUI();
    EXPECT_EQ(undo->State(), CUndoButton::Up);
}

TEST(FrameBars, ColourSwatchShowsTheImageEditorsColours) {
    ShownFrame s;
    auto* swatch = Control<CColourSwatch>(s.frame, BAR_IMAGE_TOOLS);
    ASSERT_NE(swatch, nullptr);
    ASSERT_NE(gPaletteRgb, nullptr);
    // The image editor's tool-box block: left colour at 40, right at 41.
    uint8_t block[48] = {};
    block[40] = 0;
    block[41] = 5;
    {
        DialogueDataScope scope(block, 0, sizeof block);
        int32_t result = 0;
        EXPECT_EQ(MfcDialogueForName("MENU_P_TOOLS", &result), 1);
    }
    QApplication::processEvents();
    EXPECT_TRUE(swatch->IdleUpdate());
    EXPECT_FALSE(swatch->IdleUpdate());  // nothing changed: no repaint
    const QImage shot = swatch->grab().toImage();
    const QRect l = swatch->LeftRect(), r = swatch->RightRect();
    // Index 0: black, crossed in white from corner to corner.
    EXPECT_EQ(shot.pixelColor(l.left() + 2, l.center().y()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(l.topLeft()), QColor(Qt::white));
    // The right square where the left one does not cover it: palette entry 5.
    const QPoint visible(r.right() - 2, r.bottom() - 2);
    ASSERT_FALSE(l.contains(visible));
    EXPECT_EQ(shot.pixelColor(visible), QColor(gPaletteRgb[15], gPaletteRgb[16], gPaletteRgb[17]));
    // A colour changed in the block shows at the next idle update, and only then.
    block[40] = 7;
    EXPECT_TRUE(swatch->IdleUpdate());
    EXPECT_FALSE(swatch->IdleUpdate());
    // Presses pick the left or the right colour.
    // (The bridge dropped the input that waited; the pump takes input again once its queue is empty.)
    PumpMessages();
    QTest::mouseClick(swatch, Qt::LeftButton, {}, l.center());
    EXPECT_EQ(gDialogueResult, 0x4D00E003);
    QTest::mouseClick(swatch, Qt::LeftButton, {}, visible);
    EXPECT_EQ(gDialogueResult, 0x4D00E025);
    EXPECT_EQ(swatch->HelpIdAt(l.center()), 0x10000u + 33153u);
    // A block too short to hold both bytes gives the swatch no colours.
    {
        DialogueDataScope scope(block, 0, 41);
        int32_t result = 0;
        MfcDialogueForName("MENU_P_TOOLS", &result);
    }
    block[40] = 9;
    swatch->IdleUpdate();
    EXPECT_FALSE(swatch->IdleUpdate());
    const QImage none = swatch->grab().toImage();
    EXPECT_EQ(none.pixelColor(visible), QColor(Qt::black));
}

TEST(FrameBars, EditorStatusBarsWidenAndSetOnlyChangedTexts) {
    ShownFrame s;
    // Every editor has its bar, with its title and its fields, even before it lands.
    const struct {
        int32_t id;
        const char* title;
    } bars[] = {{BAR_WORLD_STATUS, "WORLD"}, {BAR_SHAPE_STATUS, "SHAPE"},   {BAR_IMAGE_STATUS, "IMAGE"},
                {BAR_SOUND_STATUS, "SOUND"}, {BAR_LAYOUT_STATUS, "LAYOUT"}, {BAR_RESOURCE_STATUS, "RESOURCE"}};
    for (const auto& b : bars) {
        CEditorStatusBar* bar = s.frame.EditorStatusBar(b.id);
        ASSERT_NE(bar, nullptr) << b.id;
        EXPECT_EQ(bar->Title()->text(), b.title);
        EXPECT_GE(bar->FieldCount(), 7);
        EXPECT_TRUE(bar->Message()->isHidden());
        // Shown, the title is bold at twice the height of the bar's font, or
        // at the largest size under that which fits its place.
        QWidget* holder = s.frame.Bar(b.id);
        const bool wasShown = holder->isVisible();
        holder->show();
        const QFont plain = bar->font();
        const QFont title = bar->Title()->font();
        const int room = bar->Title()->contentsRect().width();
        EXPECT_TRUE(title.bold()) << b.id;
        EXPECT_LE(title.pixelSize(), 2 * QFontMetrics(plain).height()) << b.id;
        EXPECT_LE(QFontMetrics(title).horizontalAdvance(bar->Title()->text()), room) << b.id;
        if (title.pixelSize() < 2 * QFontMetrics(plain).height()) {
            QFont larger = title;
            larger.setPixelSize(title.pixelSize() + 1);
            EXPECT_GT(QFontMetrics(larger).horizontalAdvance(bar->Title()->text()), room) << b.id;
        }
        holder->setVisible(wasShown);
    }
    // 10 pixels wider than its template: the world bar's upper fields share
    // the extra, the fields right of them move.
    CEditorStatusBar worldBar(BAR_WORLD_STATUS, nullptr);
    CEditorStatusBar* world = &worldBar;
    world->show();
    std::vector<QRect> before;
    for (int i = 0; i < world->FieldCount(); ++i) before.push_back(world->Field(i)->geometry());
    const int messageWidth = world->Message()->width();
    world->resize(world->width() + 10, world->height());
    EXPECT_EQ(world->Field(0)->geometry(), before[0].adjusted(0, 0, 5, 0));
    EXPECT_EQ(world->Field(1)->geometry(), before[1].adjusted(5, 0, 10, 0));
    for (int i = 2; i < world->FieldCount(); ++i) {
        const int moved = before[size_t(i)].left() > before[1].right() ? 10 : 0;
        EXPECT_EQ(world->Field(i)->geometry(), before[size_t(i)].translated(moved, 0)) << i;
    }
    EXPECT_EQ(world->Field(2)->x(), before[2].x() + 10);
    EXPECT_EQ(world->Message()->width(), messageWidth + 10);
    // Another bar widens its first field and moves the ones right of it.
    CEditorStatusBar shapeBar(BAR_SHAPE_STATUS, nullptr);
    CEditorStatusBar* shape = &shapeBar;
    shape->show();
    const QRect first = shape->Field(0)->geometry(), second = shape->Field(1)->geometry(),
                below = shape->Field(4)->geometry();
    shape->resize(shape->width() + 10, shape->height());
    EXPECT_EQ(shape->Field(0)->geometry(), first.adjusted(0, 0, 10, 0));
    EXPECT_EQ(shape->Field(1)->geometry(), second.translated(10, 0));
    EXPECT_EQ(shape->Field(4)->geometry(), below);  // under the first field: stays

    // The same texts twice: the second refresh sets nothing.
    CEditorStatusBar* sound = s.frame.EditorStatusBar(BAR_SOUND_STATUS);
    const int sets = sound->TextSets();
    sound->SetFieldText(2, "Length: 2000 words, 0.18 sec");
    sound->SetFieldText(3, "Play: 1");
    EXPECT_EQ(sound->TextSets(), sets + 2);
    sound->SetFieldText(2, "Length: 2000 words, 0.18 sec");
    sound->SetFieldText(3, "Play: 1");
    EXPECT_EQ(sound->TextSets(), sets + 2);
    // An empty text hides the field; a null one leaves a label as it was.
    sound->SetFieldText(3, "");
    EXPECT_TRUE(sound->Field(3)->isHidden());
    EXPECT_FALSE(sound->SetTextIfChanged(sound->Field(2), nullptr));
    EXPECT_EQ(sound->Field(2)->text(), "Length: 2000 words, 0.18 sec");
    // Without a status block the refresh does not run.
    static int refreshes;
    SetEditorStatusRefresh(BAR_SOUND_STATUS, [](CEditorStatusBar&) { ++refreshes; });
    gModeCode = uint32_t(MODE_SOUND_EDITOR);
    s.frame.UpdateEditorStatusBar();
    EXPECT_EQ(refreshes, 0);
    uint8_t block[8] = {};
    s.frame.SetStatusBlock(BAR_SOUND_STATUS, block);
    s.frame.UpdateEditorStatusBar();
    EXPECT_EQ(refreshes, 1);
    SetEditorStatusRefresh(BAR_SOUND_STATUS, nullptr);
}

TEST(FrameBars, PromptsGoToTheEditorsStatusBarAndReadyClearsThem) {
    ShownFrame s;
    auto tip = [&](const char* text) {
        QStatusTipEvent e{QString::fromLatin1(text)};
        QApplication::sendEvent(&s.frame, &e);
    };
    gModeCode = uint32_t(MODE_WORLD_EDITOR);
    CEditorStatusBar* world = s.frame.EditorStatusBar(BAR_WORLD_STATUS);
    tip("Creates an object.");
    EXPECT_FALSE(world->Message()->isHidden());
    EXPECT_EQ(world->Message()->text(), "Creates an object.");
    tip("Ready");
    EXPECT_TRUE(world->Message()->isHidden());
    EXPECT_EQ(s.frame.statusBar()->currentMessage(), "");
    // The layout editor's prompts go to the resource editor's bar; the keys editor has none.
    gModeCode = MODE_LAYOUT_EDITOR;
    tip("Moves the item.");
    EXPECT_EQ(s.frame.EditorStatusBar(BAR_RESOURCE_STATUS)->Message()->text(), "Moves the item.");
    EXPECT_TRUE(s.frame.EditorStatusBar(BAR_LAYOUT_STATUS)->Message()->isHidden());
    // In the Beholder the frame's own status bar shows it.
    gModeCode = uint32_t(MODE_BEHOLDER);
    tip("Opens a world.");
    EXPECT_EQ(s.frame.statusBar()->currentMessage(), "Opens a world.");
    EXPECT_EQ(s.frame.HelpHitTest(), 0x20000u + 449u);
}

// View > Hide Window Frame takes the caption, the menu and the bars away;
// its key (which the item and its prompt show) brings them back, the menu
// gone: the frame as it was.
TEST(FrameBars, HidingTheFrameTwiceRestoresItAsItWas) {
    ShownFrame s;
    s.frame.setGeometry(60, 70, 640, 480);
    QApplication::processEvents();
    const QRect placed = s.frame.geometry();
    const Qt::WindowFlags flags = s.frame.windowFlags();
    const uint32_t options = gWorldConfigFlags;
    const std::string key = MenuItemKey(kHideWindowFrameItem);
    ASSERT_EQ(key, "Ctrl+Shift+F");
    EXPECT_NE(std::string(CommandText(ID_HIDE_WINDOW_FRAME).prompt).find(key), std::string::npos);
    for (int round = 0; round < 2; ++round) {
        s.frame.OnCommand(ID_HIDE_WINDOW_FRAME);
        EXPECT_EQ(gFrameHidden, 1);
        EXPECT_TRUE(s.frame.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(s.frame.HasMenuBarItems());
        EXPECT_FALSE(s.frame.BarVisible(BAR_STATUS));
        EXPECT_TRUE(gWorldConfigFlags & 0x80000);
        QTest::keyClick(s.frame.View(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_EQ(gFrameHidden, 0);
        EXPECT_EQ(s.frame.windowFlags(), flags);
        EXPECT_EQ(s.frame.geometry(), placed);
        EXPECT_TRUE(s.frame.HasMenuBarItems());
        EXPECT_EQ(s.frame.MenuShown(), FindMenuResource(IDR_FRAME_MENU));
        EXPECT_TRUE(s.frame.BarVisible(BAR_STATUS));
        EXPECT_EQ(gWorldConfigFlags, options & ~(0x10000000u | 0x80000u));
    }
}

// The shape editor's bar shows the values of its menu area: a relative point
// with its position and the relative step; a dynamic geometric point with its
// channel, range and the geometric step; no point leaves the point fields
// empty; a message shows over the fields and empties them.
TEST(FrameBars, TheShapeBarShowsTheEditorsValues) {
    ShownFrame s;
    CEditorStatusBar* bar = s.frame.EditorStatusBar(BAR_SHAPE_STATUS);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->FieldCount(), 9);
    auto* name = static_cast<char*>(AllocMemory(32));
    ASSERT_NE(name, nullptr);
    std::strcpy(name, "Wedge");
    uint8_t block[kShapeMenuAfter] = {};
    StoreU32(block, SMENU_NAME, RefOf(name));
    StoreI16(block, SMENU_POINTS, 12);
    StoreI16(block, SMENU_FACETS, 5);
    StoreI16(block, SMENU_CELL, 2);
    StoreI16(block, SMENU_RELATIVE_STEP, 50);
    StoreI16(block, SMENU_GEOMETRIC_STEP, 8);
    StoreI16(block, SMENU_POINT_NUMBER, 9);
    StoreU16(block, SMENU_POINT_KIND, 1);  // relative
    StoreI32(block, SMENU_POSITION, -100);
    StoreI32(block, SMENU_POSITION + 4, 250);
    StoreI32(block, SMENU_POSITION + 8, 0);
    StoreI16(block, SMENU_BASE_A, 3);
    StoreI16(block, SMENU_BASE_B, 7);
    StoreI16(block, SMENU_MULTIPLIER, 1);
    StoreI16(block, SMENU_DIVISOR, 4);
    gModeCode = uint32_t(MODE_SHAPE_EDITOR);
    s.frame.SetStatusBlock(BAR_SHAPE_STATUS, block);
    auto texts = [&] {
        s.frame.UpdateEditorStatusBar();
        std::vector<std::string> out;
        for (int i = 0; i < bar->FieldCount(); ++i)
            out.push_back(bar->Field(i)->isHidden() ? "" : bar->Field(i)->text().toStdString());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(), (V{"Wedge", "Points: 12", "Facets: 5", "Point: 9", "Relative", "", "-100, 250, 0", "Cel: 2",
                          "Step: 50"}));
    StoreU16(block, SMENU_POINT_KIND, 0x8000 | (2 << 3) | 2);  // dynamic, channel 2, geometric
    EXPECT_EQ(texts(), (V{"Wedge", "Points: 12", "Facets: 5", "Point: 9", "Dyn(3) Geom", "3 - 7, 1/4", "-100, 250, 0",
                          "Cel: 2", "Step: 1/8"}));
    StoreU16(block, SMENU_FLAGS, SMFLAG_NO_POINT);
    EXPECT_EQ(texts(), (V{"Wedge", "Points: 12", "Facets: 5", "", "", "", "", "Cel: 2", "Step: 50"}));
    EXPECT_TRUE(bar->Message()->isHidden());
    gShapeStatusText = "Loading shapes...";
    StoreU16(block, SMENU_FLAGS, SMFLAG_MESSAGE);
    EXPECT_EQ(texts(), V(9, ""));
    EXPECT_FALSE(bar->Message()->isHidden());
    EXPECT_EQ(bar->Message()->text(), "Loading shapes...");
    gShapeStatusText = nullptr;
    s.frame.SetStatusBlock(BAR_SHAPE_STATUS, nullptr);
    FreeMemory(name);
}
