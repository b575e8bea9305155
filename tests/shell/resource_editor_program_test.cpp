// The resource editor in the Qt program as a user works it: Mode > Resource
// Editor; Dialog > Create Dialog puts up the list of templates, a click on
// the first template's row and on OK makes a dialogue box; a press on
// its OK button's centre handle and a drag by (-10, -10) moves the button,
// which the status bar then shows; Shift and a click add Cancel to the
// selection and Arrange > Flush Top lines the button's top up with Cancel's;
// Create Control shows a toggle button at the pointer and puts it where the
// user clicks;
// Mode > Beholder, File > Save; the program started again on the world: the
// dialogue is in the world's resources with the button where it was put,
// and opened as the world shows it the button lies where the editor drew it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "editors/common/frame_handles.h"
#include "editors/resource/resource_block.h"
#include "editors/resource/resource_editor.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/pick_list_support.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

bool PickListOpen() { return ShownPickList() != nullptr; }

// Runs the steps in turn once `ready` holds, while the program's passes
// run, until `done` holds: each step two passes of the loop after the one
// before, or at once while a modal window is up (whose own loop runs no
// pass).
void RunSteps(const std::vector<std::function<void()>>& work, std::function<bool()> ready,
              std::function<bool()> done, std::function<void()> start) {
    size_t step = 0;
    uint32_t last = PumpCount();
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, gMainFrame->View(), [&] {
        if (std::getenv("FW_DEBUG_STEPS"))
            std::fprintf(stderr, "step %zu open %d %s mode %x\n", step, gOpenDialogueCount,
                         gOpenDialogueCount > 0 ? DialogueBlockName(gOpenDialogues[gOpenDialogueCount].root) : "-",
                         gModeCode);
        if (step >= work.size() || (PumpCount() < last + 2 && !QApplication::activeModalWidget()) || !ready()) return;
        last = PumpCount();
        work[step++]();
    });
    steps.start(0);
    start();
    PassesUntil(done);
    steps.stop();
}


}  // namespace

namespace {

// The items of the menu-bar popup titled `title` (its sub-popups' items too).
std::vector<QAction*> PopupItems(const QString& title) {
    std::vector<QAction*> items;
    for (QAction* top : gMainFrame->menuBar()->actions()) {
        if (top->text() != title || !top->menu()) continue;
        std::vector<QMenu*> menus{top->menu()};
        for (size_t i = 0; i < menus.size(); ++i)
            for (QAction* a : menus[i]->actions()) {
                if (a->menu()) menus.push_back(a->menu());
                else if (!a->isSeparator()) items.push_back(a);
            }
    }
    return items;
}

}  // namespace

// With no dialog shown, the commands on a dialog and its controls would do
// nothing: the Dialog menu (but Create Dialog), the Control, Select and
// Arrange menus are grey. Once Create Dialog has made one, they act.
TEST(ResourceEditorProgram, CommandsOnADialogAreGreyWhileNoneIsShown) {
    TempDir dir;
    const std::string world = dir.file("No Dialogues.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    EnabledMenuItem(ID_MODE_RESOURCE)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, MODE_RESOURCE_EDITOR);
    ASSERT_EQ(gResDialogueRoot, nullptr);
    ASSERT_EQ(gResourceCount, 0);
    ShowMenus();
    int grey = 0;
    for (const char* title : {"&Dialog", "&Control", "&Select", "&Arrange"}) {
        const std::vector<QAction*> items = PopupItems(QString::fromLatin1(title));
        ASSERT_FALSE(items.empty()) << title;
        for (QAction* a : items) {
            const bool create = a->data().toUInt() == ID_RES_CREATE_DIALOG;
            EXPECT_EQ(a->isEnabled(), create) << title << " > " << a->text().toStdString();
            grey += !a->isEnabled();
        }
    }
    EXPECT_EQ(grey, 6 + 15 + 9 + 12);

    QAction* create = EnabledMenuItem(ID_RES_CREATE_DIALOG);
    ASSERT_NE(create, nullptr);
    RunSteps({[&] { ChooseInPickList(PickEntryText(1)); }}, PickListOpen, [&] { return gResourceCount > 0; },
             [&] { create->trigger(); });
    ASSERT_NE(gResDialogueRoot, nullptr);
    ShowMenus();
    for (uint32_t id : {ID_RES_NEXT_DIALOG, ID_RES_RENAME_DIALOG, ID_RES_CREATE_CONTROL, ID_RES_SELECT_ALL,
                        ID_RES_FLUSH_LEFT})
        EXPECT_TRUE(MenuAction(id)->isEnabled()) << id;
    RunExitRoutines();
}

TEST(ResourceEditorProgram, ADialogueMadeInTheEditorIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Dialogues.ZQL");
    SaveDefaultWorld(world);
    std::string name;
    T_SCREENRECT root{}, button{};
    int32_t cancelY = 0;
    T_SCREENRECT toggle{};
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        QAction* mode = EnabledMenuItem(ID_MODE_RESOURCE);
        ASSERT_NE(mode, nullptr);
        mode->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_RESOURCE_EDITOR);
        const int16_t count = gResourceCount;

        // Dialog > Create Dialog: the first template from the pick list.
        QWidget* view = gMainFrame->View();
        QAction* create = EnabledMenuItem(ID_RES_CREATE_DIALOG);
        ASSERT_NE(create, nullptr);
        auto press = [view](QPoint at) { QTest::mousePress(view, Qt::LeftButton, {}, at); };
        auto release = [view](QPoint at) { QTest::mouseRelease(view, Qt::LeftButton, {}, at); };
        RunSteps({[&] { ChooseInPickList(PickEntryText(1)); }}, PickListOpen, [&] { return gResourceCount > count; },
                 [&] { create->trigger(); });
        ASSERT_EQ(gResourceCount, count + 1);
        ASSERT_NE(gResDialogueRoot, nullptr);
        name = DialogueBlockName(gResDialogueRoot);
        EXPECT_EQ(LoadI16(gResDialogueRoot, ITEMREC_TYPE), 2);  // the dialogue box

        // The OK button dragged by its centre handle, 10 pixels up and left.
        const T_SCREENRECT ok = GetItemRect(2, nullptr);
        const QPoint centre(ok.x + (ok.w - 1) / 2, ok.y + (ok.h - 1) / 2);
        const QPoint to = centre - QPoint(10, 10);
        bool pressed = false, dragReleased = false;
        // The press starts the drag loop, which runs until the release: the
        // moves and the release come inside it.
        RunSteps({[&] { QTest::mouseMove(view, centre); },
                  [&] {
                      pressed = true;
                      DuringPress({[&] { QTest::mouseMove(view, centre - QPoint(5, 5)); },
                                   [&] { QTest::mouseMove(view, to); },
                                   [&] {
                                       release(to);
                                       dragReleased = true;
                                   }},
                                  [&] { press(centre); });
                  }},
                 [] { return true; }, [&] { return dragReleased && GetItemRect(2, nullptr).x != ok.x; }, [] {});
        Passes(10);
        EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{int16_t(ok.x - 10), int16_t(ok.y - 10), ok.w, ok.h}));
        // The status bar shows the dialogue and the moved button: its type and its stored slots.
        CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_RESOURCE_STATUS);
        ASSERT_NE(bar, nullptr);
        UpdateResourceStatus(nullptr, false, true);
        Passes(2);
        auto field = [bar](int i) { return bar->Field(i)->text().toStdString(); };
        EXPECT_EQ(field(0), "Dialog " + std::to_string(gResCurrentDialogue + 1));
        EXPECT_EQ(field(1), name);
        EXPECT_EQ(field(2), "Width 320");
        EXPECT_EQ(field(3), "Height 200");
        EXPECT_EQ(field(8), "Control 2");
        EXPECT_EQ(field(9), "Text Control");
        EXPECT_EQ(field(10), "X -68");
        EXPECT_EQ(field(11), "Y -29");
        EXPECT_EQ(field(12), "W 54");
        EXPECT_EQ(field(13), "H 15");
        EXPECT_FALSE(bar->Message()->isVisibleTo(bar));

        // Shift and a click on Cancel add it to the selection as the primary
        // item; Arrange > Flush Top puts the OK button's top on Cancel's.
        const T_SCREENRECT cancel = GetItemRect(3, nullptr);
        const QPoint cancelCentre(cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
        bool released = false;
        RunSteps({[&] { QTest::keyPress(view, Qt::Key_Shift); },
                  [&] {
                      DuringPress({[&] {
                                      release(cancelCentre);
                                      released = true;
                                  }},
                                  [&] { press(cancelCentre); });
                  }},
                 [] { return true; }, [&] { return released && PrimaryItem() == 3; }, [] {});
        Passes(5);
        QTest::keyRelease(view, Qt::Key_Shift);
        ASSERT_EQ(PrimaryItem(), 3);
        ASSERT_EQ(gResSelection[gResSelection[gResSelectionHead].next].item, 2);
        QAction* flushTop = EnabledMenuItem(ID_RES_FLUSH_TOP);
        ASSERT_NE(flushTop, nullptr);
        flushTop->trigger();
        Passes(3);
        EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{int16_t(ok.x - 10), cancel.y, ok.w, ok.h}));
        EXPECT_EQ(GetItemRect(3, nullptr), cancel);
        cancelY = GetDialValue(gResItemTable[3], SLOT_Y);

        // Controls > Create Control: "Toggle Button" from the list, OK, then a click 20 right of and 100 below the dialogue's corner:
        // item 4 there at the template's 42 x 15.
        root = GetItemRect(0, nullptr);
        const QPoint place(root.x + 20, root.y + 100);
        QAction* createControl = EnabledMenuItem(ID_RES_CREATE_CONTROL);
        ASSERT_NE(createControl, nullptr);
        int stepsRun = 0;
        auto step = [&](std::function<void()> f) { return [&stepsRun, f] { ++stepsRun; f(); }; };
        bool listed = false;
        T_SCREENRECT followed{};  // where the new control was shown before the press
        RunSteps({step([&] { listed = ChooseInPickList(QStringLiteral("Toggle Button")); }),
                  step([&] { QTest::mouseMove(view, place); }),
                  step([&] {
                      followed = GetItemRect(4, nullptr);
                      press(place);
                  }),
                  step([&] { release(place); })},
                 [&] { return stepsRun < 1 ? PickListOpen() : !PickListOpen(); }, [&] { return stepsRun == 4; },
                 [&] { createControl->trigger(); });
        Passes(10);
        EXPECT_TRUE(listed) << "no row reads Toggle Button";
        EXPECT_EQ(followed.x, place.x()) << "the new control follows the pointer until the click";
        EXPECT_EQ(followed.y, place.y()) << "the new control follows the pointer until the click";
        ASSERT_NE(gResItemTable[4], nullptr);
        EXPECT_EQ(LoadI16(gResItemTable[4], ITEMREC_TYPE), 7);
        EXPECT_EQ(GetItemRect(4, nullptr), (T_SCREENRECT{int16_t(place.x()), int16_t(place.y()), 42, 15}));
        toggle = GetItemRect(4, nullptr);
        button = GetItemRect(2, nullptr);
        RefreshResourceEditor();
        ShootScreen("-editor");
        if (const char* hold = std::getenv("FW_SHOT_HOLD_MS")) QTest::qWait(std::atoi(hold));
        SaveFromTheBeholder();
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    QApplication::processEvents();
    Passes(2);
    uint8_t* dialogue = FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, name.c_str());
    ASSERT_NE(dialogue, nullptr) << name;
    uint8_t* ok = FindDialItem(dialogue, 2);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(GetDialValue(ok, SLOT_X), -68);  // 320 - 1 - 58 - 10 from the root's left, stored from its right
    EXPECT_EQ(GetDialValue(ok, SLOT_Y), cancelY);  // flush with Cancel, both from the root's bottom
    // The world lays the dialogue out as the editor drew it.
    uint8_t data[64] = {};
    const int16_t n = OpenDialogue(dialogue, 0, data);
    ASSERT_GT(n, 0);
    const T_ITEMSTATE& r = gOpenDialogues[n].items[0];
    const T_ITEMSTATE& b = gOpenDialogues[n].items[2];
    EXPECT_EQ(b.x0 - r.x0, button.x - root.x);
    EXPECT_EQ(b.y0 - r.y0, button.y - root.y);
    EXPECT_EQ(b.x1 - b.x0 + 1, button.w);
    ASSERT_NE(FindDialItem(dialogue, 4), nullptr);
    EXPECT_EQ(GetDialValue(FindDialItem(dialogue, 4), SLOT_X), 20);
    EXPECT_EQ(GetDialValue(FindDialItem(dialogue, 4), SLOT_Y), 100);
    const T_ITEMSTATE& t = gOpenDialogues[n].items[4];
    EXPECT_EQ(t.x0 - r.x0, toggle.x - root.x);
    EXPECT_EQ(t.y0 - r.y0, toggle.y - root.y);
    EXPECT_EQ(t.x1 - t.x0 + 1, toggle.w);
    ShootScreen("-world");
    CloseAllDialogues();
    RunExitRoutines();
}

// The item sheet in the Qt program: Dialog > Create Dialog makes a dialogue
// box; with its OK button selected, Controls > Edit Control opens the item
// dialog, whose Appearance page's foreground "Select" opens the colour
// dialog (Cursor Color, OK); slot 9's kind button opens the value
// definition dialog, whose text becomes "Go On" (OK); the item dialog's OK
// stores both. Saved and started again, the world's dialogue has the button
// with that text and colour, and opens with it.
TEST(ResourceEditorProgram, TheItemSheetChangesColourAndText) {
    TempDir dir;
    const std::string world = dir.file("Sheet.ZQL");
    SaveDefaultWorld(world);
    std::string name;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        QAction* mode = EnabledMenuItem(ID_MODE_RESOURCE);
        ASSERT_NE(mode, nullptr);
        mode->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_RESOURCE_EDITOR);
        const int16_t count = gResourceCount;
        QWidget* view = gMainFrame->View();
        QAction* create = EnabledMenuItem(ID_RES_CREATE_DIALOG);
        ASSERT_NE(create, nullptr);
        RunSteps({[&] { ChooseInPickList(PickEntryText(1)); }}, PickListOpen, [&] { return gResourceCount > count; },
                 [&] { create->trigger(); });
        ASSERT_EQ(gResourceCount, count + 1);
        name = DialogueBlockName(gResDialogueRoot);
        ClearSelection();
        AddToSelection(2);
        RefreshResourceEditor();

        // The dialogs as the user works them, each step once its window is up.
        struct Step {
            const char* window;
            std::function<void(QWidget*)> act;
        };
        auto click = [](QWidget* w, int id) {
            auto* b = w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(id));
            ASSERT_NE(b, nullptr) << id;
            b->click();
        };
        const std::vector<Step> steps = {
            {"dlg422",
             [&](QWidget* w) {
                 auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("ctl2245"));
                 ASSERT_NE(tabs, nullptr);
                 // The Flags page's outline previews, then the Appearance page's swatches and frame.
                 tabs->setCurrentIndex(3);
                 QApplication::processEvents();
                 ShootScreen("-flags");
                 tabs->setCurrentIndex(1);
                 QApplication::processEvents();
                 ShootScreen("-appearance");
                 click(w, 2458);
             }},
            {"dlg414",
             [&](QWidget* w) {
                 click(w, 2518);
                 click(w, 1);
             }},
            {"dlg422", [&](QWidget* w) { click(w, 2300); }},
            {"dlg409",
             [&](QWidget* w) {
                 auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ctl2509"));
                 ASSERT_NE(text, nullptr);
                 text->setPlainText(QStringLiteral("Go On"));
                 click(w, 1);
             }},
            {"dlg422", [&](QWidget* w) { click(w, 1); }},
        };
        size_t next = 0;
        QWidget* last = nullptr;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == last || next >= steps.size() || w->objectName() != QLatin1String(steps[next].window)) return;
            last = w;
            steps[next++].act(w);
        });
        poll.start(0);
        QAction* edit = EnabledMenuItem(ID_RES_EDIT_CONTROL);
        ASSERT_NE(edit, nullptr);
        edit->trigger();
        PassesUntil([&] { return next >= steps.size(); });
        Passes(5);
        poll.stop();
        ASSERT_EQ(next, steps.size());
        ASSERT_NE(gResItemTable[2], nullptr);
        EXPECT_STREQ(DialogueBlockName(gResItemTable[2]), "Go On");
        EXPECT_EQ(GetDialValue(gResItemTable[2], SLOT_COLOUR_A), 294);
        RefreshResourceEditor();
        ShootScreen("-sheet");
        SaveFromTheBeholder();
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    QApplication::processEvents();
    Passes(2);
    uint8_t* dialogue = FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, name.c_str());
    ASSERT_NE(dialogue, nullptr) << name;
    uint8_t* button = FindDialItem(dialogue, 2);
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(DialogueBlockName(button), "Go On");
    EXPECT_EQ(GetDialValue(button, SLOT_COLOUR_A), 294);
    uint8_t data[64] = {};
    const int16_t n = OpenDialogue(dialogue, 0, data);
    ASSERT_GT(n, 0);
    EXPECT_EQ(gOpenDialogues[n].items[2].item, button);
    ShootScreen("-sheet-world");
    CloseAllDialogues();
    RunExitRoutines();
}
