// The keyboard editor in the Qt program, as a user reaches it: Mode >
// Keyboard Editor, Keys > Viewer Keys, a click on the J key of the keyboard
// picture, Select in the Edit Key dialog, walking forward chosen from the
// list, OK; the editor left (which commits), the world saved and the program
// started again on it: J walks the camera forward in the viewer. The
// editor's status bar, the keys' labels and the Edit Key dialog's label field
// and list are looked at too.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editors/keyboard/keyboard_mode_state.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/key_marker_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kWalkForward = 0x4600004D;  // function 77
constexpr int kViewerTable = 0;
constexpr int kJ = 0x24;
// The J key's box on the picture: x 225 .. 252, y 124 .. 151.
const QPoint kJBox(235, 135);

QPushButton* Button(QWidget* w, int32_t id) { return w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id)); }

// The name the pick list shows for walking forward.
std::string ForwardName() {
    for (int i = 0; i < gCommandNameCount; ++i)
        if (gCommandNameTable[i].code == kWalkForward) return Msg(gCommandNameTable[i].message);
    return {};
}

// Answers the modal windows of the key's editing as they come: Select in
// the Edit Key dialog, walking forward in the list, then Enter in the Edit
// Key dialog (photographed first), which is OK; a list shown again after it
// is answered with Cancel, and the dialog then with its OK button.
struct KeyUser {
    int editKeys = 0, lists = 0, enters = 0;
    std::string forward = ForwardName();
    QPointer<QWidget> answered;  // each window is answered once
    QTimer timer;
    KeyUser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w == answered) return;
            if (auto* list = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKOBJ_LIST))) {
                const auto rows = list->findItems(QString::fromStdString(forward), Qt::MatchExactly);
                if (rows.isEmpty()) return;
                ++lists;
                answered = w;
                if (enters > 0) {
                    if (QPushButton* cancel = Button(w, IDCANCEL)) cancel->click();
                    return;
                }
                list->setCurrentItem(rows.front());
                emit list->itemClicked(rows.front());
                if (QPushButton* ok = Button(w, IDOK)) ok->click();
                return;
            }
            if (QPushButton* select = Button(w, IDC_KEY_PLAIN_SELECT)) {
                ++editKeys;
                answered = w;
                if (lists == 0) {
                    select->click();
                    return;
                }
                ShootScreen("-edit-key");
                if (enters++ == 0) {
                    QTest::keyClick(w, Qt::Key_Return);
                    return;
                }
                if (QPushButton* ok = Button(w, IDOK)) ok->click();
            }
        });
        timer.start(20);
    }
};

std::array<int32_t, 3> Offsets() {
    return {LoadI32(gCurrentView, VIEWREC_OFFSETS), LoadI32(gCurrentView, VIEWREC_OFFSETS + 4),
            LoadI32(gCurrentView, VIEWREC_OFFSETS + 8)};
}

}  // namespace

TEST(KeyboardEditorProgram, AKeyBoundToWalkingForwardInTheEditorWalksAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Keyed.ZQL");
    const std::string saved = dir.file("Keyed Again.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        if (gModeCode != uint32_t(MODE_BEHOLDER)) EnabledMenuItem(ID_MODE_BEHOLDER)->trigger();
        Passes(2);
        // The viewer uses the viewer's table, which leaves J unbound.
        ASSERT_EQ(gKeyTableNumber, kViewerTable);
        ASSERT_EQ(gKeyFunctionTable[kJ], 0u);
        ASSERT_FALSE(ForwardName().empty());

        EnabledMenuItem(ID_MODE_KEYS)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_KEYS_EDITOR);
        EXPECT_EQ(gEditorKind, EDITOR_KEYBOARD);
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_MODE_KEYS)->isChecked());
        EnabledMenuItem(ID_KEYS_PAGE_VIEWER)->trigger();
        Passes(2);
        ASSERT_EQ(gKeysTableNumber, kViewerTable);

        // A click on J opens its Edit Key dialog; the user binds it.
        KeyUser user;
        QWidget* view = gMainFrame->View();
        QTest::mouseMove(view, kJBox);
        Passes(1);
        QTest::mousePress(view, Qt::LeftButton, {}, kJBox);
        Passes(1);
        QTest::mouseRelease(view, Qt::LeftButton, {}, kJBox);
        PassesUntil([&] { return gKeysWorkTable[kJ] == kWalkForward; });
        EXPECT_EQ(user.lists, 1) << "Enter after the choice opened the list again";
        EXPECT_EQ(user.editKeys, 2);
        EXPECT_EQ(user.enters, 1);
        ASSERT_EQ(gKeysWorkTable[kJ], kWalkForward);
        EXPECT_TRUE(gKeysChanged);
        // The editor's next passes draw the key as bound.
        Passes(5);
        ShootScreen();
        // J is drawn lit now, H (x 197 .. 224) as it was, as unbound as J was.
        const QImage shown = view->grab().toImage();
        EXPECT_NE(shown.pixel(245, 128), shown.pixel(217, 128));

        // Mode > World Editor leaves the editor, which commits; the world saved.
        EnabledMenuItem(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_FALSE(gKeysChanged);
        EXPECT_NE(gDirtyFlags & CHUNKBIT_CONFIG, 0u);
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    // Started again on the saved world: J walks the camera forward.
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    if (gModeCode != uint32_t(MODE_BEHOLDER)) EnabledMenuItem(ID_MODE_BEHOLDER)->trigger();
    Passes(2);
    ASSERT_EQ(gKeyTableNumber, kViewerTable);
    EXPECT_EQ(gKeyFunctionTable[kJ], kWalkForward);
    const std::array<int32_t, 3> home = Offsets();
    QWidget* view = gMainFrame->View();
    QTest::keyPress(view, Qt::Key_J);
    PassesUntil([&] { return Offsets() != home; });
    QTest::keyRelease(view, Qt::Key_J);
    EXPECT_NE(Offsets(), home);
    RunExitRoutines();
}

namespace {

// The rows a pick list shows.
std::vector<std::string> ListRows(QListWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; list && i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

}  // namespace

// The keyboard editor's status bar names the page and the key under the
// pointer with what it does; the picture's keys carry their labels; Edit Key
// shows the key's label in a field of its own, and its list offers only
// commands that have a name.
TEST(KeyboardEditorProgram, TheStatusBarNamesThePageAndTheKeyAndEditKeyShowsItsLabel) {
    TempDir dir;
    const std::string world = dir.file("Labelled.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    EnabledMenuItem(ID_MODE_KEYS)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, MODE_KEYS_EDITOR);
    EnabledMenuItem(ID_KEYS_PAGE_WORLD)->trigger();
    Passes(2);
    ASSERT_EQ(gKeysTableNumber, 1);

    // The status bar: the page, then J under the pointer.
    CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_KEYS_STATUS);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QWidget* view = gMainFrame->View();
    QTest::mouseMove(view, kJBox);
    Passes(2);
    bar->Refresh();
    EXPECT_EQ(bar->Field(0)->text().toStdString(), std::string(Msg(MSG_KEY_PAGE_TITLES + 1)));
    EXPECT_EQ(bar->Field(1)->text(), QStringLiteral("Key: J (0x24)"));

    // The label drawn in J's box: its upper half holds more than the box's fill.
    const QImage shown = view->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 126; y < 138; ++y)
        for (int x = 227; x < 250; ++x) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 1) << "no label on J";

    // A click on J: Edit Key with the label "J" in its field; Select lists named commands only.
    std::string label;
    bool labelField = false;
    std::vector<std::string> rows;
    QPointer<QWidget> answered;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == answered) return;
        if (auto* list = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKOBJ_LIST))) {
            answered = w;
            rows = ListRows(list);
            if (QPushButton* cancel = Button(w, IDCANCEL)) cancel->click();
            return;
        }
        if (QPushButton* select = Button(w, IDC_KEY_PLAIN_SELECT)) {
            answered = w;
            if (auto* field = w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_KEY_NAME))) {
                labelField = field->isVisible();
                label = field->text().toStdString();
            }
            if (rows.empty()) select->click();
            else if (QPushButton* cancel = Button(w, IDCANCEL)) cancel->click();
        }
    });
    user.start(20);
    QTest::mousePress(view, Qt::LeftButton, {}, kJBox);
    Passes(1);
    QTest::mouseRelease(view, Qt::LeftButton, {}, kJBox);
    PassesUntil([&] { return !rows.empty() && !QApplication::activeModalWidget(); });
    user.stop();
    EXPECT_TRUE(labelField) << "no label field";
    EXPECT_EQ(label, "J");
    ASSERT_FALSE(rows.empty());
    // Named commands only: the page's rows whose names are not empty, without
    // function 0 (it binds nothing, as "(none)" does).
    std::vector<std::string> named;
    for (int i = 0; i < gCommandNameCount; ++i)
        if ((gCommandNameTable[i].flags & gKeysEditorPage) && *Msg(gCommandNameTable[i].message) &&
            gCommandNameTable[i].code != kUnboundFunction)
            named.push_back(Msg(gCommandNameTable[i].message));
    for (const std::string& row : rows) EXPECT_FALSE(row.empty()) << "a row without a name";
    // Numbered names in the order of their numbers: menu item 2 after 1, 9
    // before 10.
    std::vector<int> items;
    const std::string item = "Activate menu item ";
    for (const std::string& row : rows)
        if (row.rfind(item, 0) == 0) items.push_back(std::atoi(row.c_str() + item.size()));
    ASSERT_GE(items.size(), 10u);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << items[0] << ", " << items[1] << ", " << items[2];
    std::sort(rows.begin(), rows.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(rows, named);
    const int32_t nothing = FindCommandName(kUnboundFunction);
    ASSERT_GE(nothing, 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string(Msg(gCommandNameTable[nothing].message))), 0)
        << "function 0 is offered";
    RunExitRoutines();
}
