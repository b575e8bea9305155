#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/qt_dialog_bases.h"
#include "shell/qt_dialog_runner.h"

namespace {

// A dialog class that declares no run-time class of its own.
class UnnamedHelpDialog : public CDialogWithHelp {
public:
    UnnamedHelpDialog() : CDialogWithHelp(900, nullptr) { resize(200, 100); }
};

// Shows the dialog, moves it to `to` (when given) and closes it: where it first showed.
template <class D>
QPoint ShowMoveClose(D& dialog, const QPoint* to) {
    dialog.show();
    QApplication::processEvents();
    const QPoint at = dialog.frameGeometry().topLeft();
    if (to) dialog.move(*to);
    dialog.reject();
    return at;
}

class Named : public DialogModel {
public:
    const char* ClassName() const override { return "CEditWGridDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls&, int32_t id, int32_t* end) override {
        *end = id;
        return id == IDOK || id == IDCANCEL;
    }
};

const T_DLGTEMPLATE kGridTemplate = {219, "Grid Settings", 120, 60, 8, "Sans Serif",
                                     {{T_CONTROLKIND::Static, -1, "Spacing:", 4, 4, 40, 10},
                                      {T_CONTROLKIND::Edit, 1030, "", 50, 4, 40, 12},
                                      {T_CONTROLKIND::DefPushButton, IDOK, "OK", 4, 40, 40, 12}}};

}  // namespace

// The bases' run-time class names, and a dialog reopening where the last
// window of its class was; a class without its own name never is.
TEST(QtDialogBases, PlacementPerRuntimeClass) {
    CPermanentDialog plain(100, nullptr);
    CPersistentDialog persistent(101, nullptr);
    UnnamedHelpDialog unnamed;
    EXPECT_EQ(plain.RuntimeClassName(), "CPermanentDialog");
    EXPECT_EQ(persistent.RuntimeClassName(), "CPersistentDialog");
    EXPECT_EQ(unnamed.RuntimeClassName(), "CDialogWithHelp");
    EXPECT_TRUE(unnamed.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(plain.windowFlags() & Qt::WindowContextHelpButtonHint);

    const QPoint to(123, 77);
    {
        CPermanentDialog first(100, nullptr);
        first.resize(180, 90);
        ShowMoveClose(first, &to);
    }
    CPermanentDialog second(100, nullptr);
    second.resize(180, 90);
    EXPECT_EQ(ShowMoveClose(second, nullptr), to);

    UnnamedHelpDialog a;
    const QPoint home = ShowMoveClose(a, &to);
    UnnamedHelpDialog b;
    EXPECT_EQ(ShowMoveClose(b, nullptr), home);
    FreeDialogPlacements();
}

// A dialog opened again and again comes back with its own area where the
// last one of its class had it, whatever frame the window system draws round
// it: the place kept is that area, not the frame, which a window manager adds
// only once the window is on the screen (a kept frame put the window higher by
// the frame's caption at each opening).
TEST(QtDialogBases, ADialogReopensWhereItWasWhateverItsFrame) {
    const QRect place(210, 238, 180, 90);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        CPermanentDialog dialog(100, nullptr);
        dialog.resize(180, 90);
        dialog.show();
        QApplication::processEvents();
        ASSERT_NE(dialog.frameGeometry(), dialog.geometry()) << "the window system draws no frame";
        if (run == 0) dialog.setGeometry(place);
        EXPECT_EQ(dialog.geometry(), place);
        dialog.reject();
        const T_RECT32* kept = PlacementToRestore(T_DIALOGBASE::PermanentDialog, "CPermanentDialog");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(QRect(kept->left, kept->top, kept->right - kept->left, kept->bottom - kept->top), place);
    }
    FreeDialogPlacements();
}

// Template dialogs keep their placement under the model's class name, and
// F1 or the question-mark click over a control without an id gives the help
// id of the next control that has one.
TEST(QtDialogBases, TemplateDialogsPlaceAndHelpByControlId) {
    QtDialogRunner runner;
    Named model;
    QPoint opened[2];
    for (int run = 0; run < 2; ++run) {
        QTimer::singleShot(0, [&, run] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            opened[run] = dialog->frameGeometry().topLeft();
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("ctl-1"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl1030"));
            ASSERT_TRUE(label && edit);
            EXPECT_EQ(HelpHitTest(dialog, label->geometry().center()), 0x50406u);
            EXPECT_EQ(HelpHitTest(dialog, QPoint(1, 1)), 0u);  // no control there
            gLastHelpContext = 0;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_F1);
            EXPECT_EQ(gLastHelpContext, 0x50406u);
            if (run == 0) dialog->move(210, 150);
            dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
        });
        EXPECT_EQ(runner.RunModal(kGridTemplate, model), IDOK);
    }
    EXPECT_EQ(opened[1], QPoint(210, 150));
    FreeDialogPlacements();
}

// The frame's rows of the bridge: a mode's status bar shows at once, its
// tool bar as the user left it, an engine menu goes up by name.
TEST(QtDialogBases, BridgeServesTheFrameRows) {
    CWinKMXMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    int32_t result = 0x7777;
    gDialogueResult = 0;
    EXPECT_EQ(MfcDialogueForName("MENU_W_STATUS", &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(frame.BarVisible(BAR_WORLD_STATUS));
    frame.Memory().SetRemembered(BAR_SHAPE_TOOLS, false);
    frame.Memory().SetRemembered(BAR_SOUND_TOOLS, true);
    EXPECT_EQ(MfcDialogueForName("MENU_S_TOOLS", &result), 1);
    EXPECT_EQ(MfcDialogueForName("MENU_N_TOOLS", &result), 1);
    EXPECT_FALSE(frame.BarVisible(BAR_SHAPE_TOOLS));
    EXPECT_TRUE(frame.BarVisible(BAR_SOUND_TOOLS));
    frame.PutUpEngineMenu(kBrowserMenuName);
    EXPECT_TRUE(frame.HasMenuBarItems());
    EXPECT_EQ(MfcDialogueForName("MENU_K_MAIN", &result), 1);  // the keyboard editor's menu replaces it
    EXPECT_TRUE(frame.HasMenuBarItems());
    EXPECT_EQ(MfcDialogueForName("~MENU_W_STATUS", &result), 0);
}

// The history menu: five texts and their command ids from the data block; the
// chosen one reaches the frame as a menu command, the result word untouched.
TEST(QtDialogBases, HistoryMenuSendsTheChosenCommand) {
    CWinKMXMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    frame.show();
    ASSERT_TRUE(frame.BarVisible(BAR_MOVE));
    const char* texts[] = {"Undo move", "Undo turn", "Undo size", "Undo colour", "Undo name"};
    auto* block = static_cast<uint8_t*>(AllocMemory(256));
    auto* ids = static_cast<uint8_t*>(AllocMemory(64));
    ASSERT_TRUE(block && ids);
    uint32_t offset = 100;
    for (int i = 0; i < 5; ++i) {
        std::strcpy(reinterpret_cast<char*>(block + offset), texts[i]);
        StoreU32(block, HISTORY_TEXTS + 4 * i, RefOf(block + offset));
        StoreU32(ids, 4 * (5 + i), 40000 + i);
        offset += 20;
    }
    StoreU32(ids, 4 * 7, ID_VIEW_MOVE_BAR);  // the third item
    StoreU32(block, HISTORY_COMMANDS, RefOf(ids));
    gDialogueData = block;
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) shown << a->text() + "=" + QString::number(a->data().toUInt());
        menu->actions()[2]->trigger();
        menu->close();
    });
    gDialogueResult = 0x4D02000B;
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName("MENU_HISTORY", &result), 1);
    EXPECT_EQ(result, 0x4D02000B);
    EXPECT_EQ(shown, QStringList({"Undo move=40000", "Undo turn=40001", "Undo size=33095", "Undo colour=40003",
                                  "Undo name=40004"}));
    QApplication::processEvents();
    EXPECT_FALSE(frame.BarVisible(BAR_MOVE));
    gDialogueData = nullptr;
    FreeMemory(ids);
    FreeMemory(block);
}

// A label's mark names the control after it (an edit, or a list behind a
// label with an id of its own); a label with nothing after it to name shows
// its text without the mark ("&&" stays one "&").
TEST(QtDialogBases, LabelMnemonicsNameAControlOrAreDropped) {
    const T_DLGTEMPLATE tmpl = {990, "Labels", 160, 80, 8, "Sans Serif",
                                {
                                    {T_CONTROLKIND::Static, -1, "&Name:", 4, 4, 40, 8},
                                    {T_CONTROLKIND::Edit, 101, "", 50, 4, 60, 12},
                                    {T_CONTROLKIND::Static, 102, "&Layers:", 4, 20, 40, 8},
                                    {T_CONTROLKIND::ListBox, 103, "", 50, 20, 60, 30},
                                    {T_CONTROLKIND::Static, -1, "Fish && &Chips", 4, 60, 80, 8},
                                }};
    QWidget parent;
    const T_QTCONTROLS built = BuildTemplateWidgets(tmpl, &parent);
    ASSERT_EQ(built.controls.size(), 5u);
    auto label = [&](size_t i) { return qobject_cast<QLabel*>(built.controls[i].second); };
    ASSERT_TRUE(label(0) && label(2) && label(4));
    EXPECT_EQ(label(0)->buddy(), built.controls[1].second);
    EXPECT_EQ(label(2)->buddy(), built.controls[3].second);
    EXPECT_EQ(label(4)->buddy(), nullptr);
    EXPECT_EQ(label(4)->text(), QStringLiteral("Fish & Chips"));
}
