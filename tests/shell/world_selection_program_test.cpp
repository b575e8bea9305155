// Selecting, naming and saving in the Qt program, as a user does it: the
// program started on a saved world goes to the world editor, a click of the
// main button over an object selects it, Object > Rename opens the name
// dialog, File > Save writes the world; started again on that file, the
// object is found by its new name. A click in the part of the view that a
// larger window shows selects too.
#include <gtest/gtest.h>

#include "shell/core/preferences.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/core/arena.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// A point of the view over an object other than the root in the frame last
// drawn, and that object; {-1, -1} and 0 when none shows.
int16_t ObjectInView(QPoint* at) {
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height(); y += 3)
        for (int x = 4; x < size.width(); x += 3) {
            T_PICKRESULT r{};
            if (PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone)->object > 0) {
                *at = QPoint(x, y);
                return r.object;
            }
        }
    *at = QPoint(-1, -1);
    return 0;
}

// A click of the main button at `at` on the view (see ClickViewAt).
void ClickView(QPoint at) { ClickViewAt(gMainFrame->View(), at); }

// Runs `act` on the modal dialog once one shows.
void WhenModalShows(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, gMainFrame, [act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) act(dialog);
        else WhenModalShows(act);
    });
}

}  // namespace

TEST(WorldSelectionProgram, SelectRenameSaveAndFindAgain) {
    // The Warehouse palette stays out of the way of the pointer over the view.
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Named World.ZQL");
    SaveDefaultWorld(world);
    int16_t chosen = 0;
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_RENAME_OBJECT)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_FILE_SAVE)->isEnabled());

        // A click of the main button over an object selects it.
        QPoint at;
        chosen = ObjectInView(&at);
        ASSERT_GT(chosen, 0) << "no object in view";
        ClickView(at);
        Passes(2);
        ASSERT_EQ(gCurrentObject, chosen);

        // Object > Rename: the name dialog, a new name typed, OK.
        bool shown = false;
        WhenModalShows([&](QWidget* dialog) {
            shown = dialog->objectName() == QStringLiteral("dlg%1").arg(IDD_OBJECT_NAME);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_OBJECT_NAME));
            ASSERT_NE(edit, nullptr);
            // Typed and clicked as a user does, through the program's input.
            QTest::keyClicks(edit, "Beacon");
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(1)), Qt::LeftButton);
        });
        MenuAction(ID_RENAME_OBJECT)->trigger();
        Passes(3);
        EXPECT_TRUE(shown);
        EXPECT_EQ(FindObjectByName("Beacon"), chosen);

        // File > Save writes the open world's file.
        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    EXPECT_EQ(FindObjectByName("Beacon"), chosen);
    RunExitRoutines();
}

namespace {

// The view's point for a point of its client area (inside the border the
// world editor draws round it).
QPoint FromClient(QPoint client) {
    QWidget* view = gMainFrame->View();
    const QSize inner = gMainFrame->View()->ClientSize();
    return client + QPoint((view->width() - inner.width()) / 2, (view->height() - inner.height()) / 2);
}

// Runs `act` once `ready` holds, looked at on each turn of the event loop.
void When(std::function<bool()> ready, std::function<void()> act) {
    QTimer::singleShot(0, gMainFrame, [=] {
        if (ready()) act();
        else When(ready, act);
    });
}

// The framework dialog of template `number` while it shows.
QWidget* ShownDialog(int32_t number) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dlg%1").arg(number) && w->isVisible()) return w;
    return nullptr;
}
template <typename T>
T* Control(QWidget* dialog, int32_t id) {
    return dialog ? dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id)) : nullptr;
}

// The row of the open object list that shows the entry of `value` (the
// list's block holds the entries' names and values); -1 when none does.
int ListRowOf(QWidget* dialog, int32_t value) {
    auto* list = Control<QListWidget>(dialog, IDC_PICKOBJ_LIST);
    const auto* block = static_cast<const uint8_t*>(gDialogueData);
    if (!list || !block) return -1;
    for (int32_t n = 1; n <= PICKITEM_LAST_ROW * 100; ++n) {
        const uint8_t* entry = block + PICKBLOCK_ENTRY_SIZE * n;
        const char* name = PtrAs<const char>(LoadU32(entry, PICKENTRY_NAME));
        if (!name) return -1;
        if (LoadI32(entry, PICKENTRY_VALUE) != value) continue;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() == QString::fromLatin1(name)) return row;
        return -1;
    }
    return -1;
}

}  // namespace

// Object > Create in the Qt program: the name dialog takes "Crate", the
// shape list's row for the shape of an object in view is clicked and OK
// pressed, then a click in the plan view places the new object. Saved and
// started again, "Crate" is there with that shape, where it was placed.
TEST(WorldSelectionProgram, CreateNameSaveAndFindAgain) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Created World.ZQL");
    SaveDefaultWorld(world);
    int16_t created = -1, shape = -1;
    int32_t placed[3] = {};
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();
        ASSERT_TRUE(MenuAction(ID_CREATE_OBJECT)->isEnabled());

        // The shape to choose: that of an object the user can see.
        QPoint at;
        const int16_t seen = ObjectInView(&at);
        ASSERT_GT(seen, 0) << "no object in view";
        shape = LoadI16(GetObjectHeader(uint16_t(seen)), OBJ_SHAPE);
        ASSERT_GE(shape, 0);

        // The name dialog: "Crate", OK.
        WhenModalShows([](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_OBJECT_NAME));
            ASSERT_NE(edit, nullptr);
            // Typed and clicked as a user does, through the program's input.
            QTest::keyClicks(edit, "Crate");
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(1)), Qt::LeftButton);
        });
        // The shape list ("Select Object"): the shape's row, then OK; then
        // a click at the plan view's centre places the object.
        bool listed = false;
        When([] { return ShownDialog(IDD_PICK_OBJECT) != nullptr; }, [&] {
            QWidget* dialog = ShownDialog(IDD_PICK_OBJECT);
            const int row = ListRowOf(dialog, shape);
            listed = row >= 0;
            if (!listed) return QTest::mouseClick(Control<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
            auto* list = Control<QListWidget>(dialog, IDC_PICKOBJ_LIST);
            const QRect place = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
            QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);
        });
        // The click at the plan view's centre once the new object follows
        // the pointer (it is current then): the pointer there, the button
        // down, then up, each two passes of the placing loop apart.
        QWidget* view = gMainFrame->View();
        QPoint centre;
        LoopSteps user;
        user.steps.push_back({[] { return ShownDialog(IDD_PICK_OBJECT) == nullptr && gCurrentObject > 0; }, [&] {
                                  const QSize size = gMainFrame->View()->ClientSize();
                                  centre = FromClient(QPoint(size.width() / 2, size.height() / 2));
                                  QTest::mouseMove(view, centre);
                              }});
        user.steps.push_back({[] { return true; }, [&] { QTest::mousePress(view, Qt::LeftButton, {}, centre); }});
        user.steps.push_back({[] { return true; }, [&] { QTest::mouseRelease(view, Qt::LeftButton, {}, centre); }});
        const int32_t before = FindObjectByName("Crate");
        user.During([] {
            MenuAction(ID_CREATE_OBJECT)->trigger();
            Passes(3);
        });
        ASSERT_TRUE(listed) << "the shape is not in the shape list";
        EXPECT_EQ(before, -1);
        created = int16_t(FindObjectByName("Crate"));
        ASSERT_GT(created, 0);
        EXPECT_EQ(gCurrentObject, created);
        const uint8_t* h = GetObjectHeader(uint16_t(created));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(LoadI16(h, OBJ_SHAPE), shape);
        for (int i = 0; i < 3; ++i) placed[i] = LoadI32(h, size_t(OBJ_POSITION + 4 * i));

        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    ASSERT_EQ(FindObjectByName("Crate"), created);
    const uint8_t* h = GetObjectHeader(uint16_t(created));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadI16(h, OBJ_SHAPE), shape);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadI32(h, size_t(OBJ_POSITION + 4 * i)), placed[i]) << i;
    RunExitRoutines();
}

// Object > Create with no object chosen: the plan view the command goes to
// makes the root the current object, and the world editor's status bar shows
// it while the name dialog is up. The root spans the whole world: its size
// field stays empty (no "2147483647, 2147483647, 2147483647"); its position
// and number show. Cancel leaves the world as it was.
TEST(WorldSelectionProgram, CreateShowsNoSizeForTheRoot) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Root Status.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    QApplication::processEvents();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_EQ(gCurrentObject, -1);
    ShowMenus();
    CEditorStatusBar* bar = gMainFrame->findChild<CEditorStatusBar*>(QStringLiteral("content%1").arg(BAR_WORLD_STATUS));
    ASSERT_NE(bar, nullptr);
    const int32_t usedBefore = gWorldBlockUsed;

    std::vector<std::string> fields;
    int16_t shown = -2;
    WhenModalShows([&](QWidget* dialog) {
        shown = gCurrentObject;
        bar->Refresh();
        for (int i = 0; i < bar->FieldCount(); ++i)
            fields.push_back(bar->Field(i)->isVisibleTo(bar) ? bar->Field(i)->text().toStdString() : std::string());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(2)), Qt::LeftButton);
    });
    MenuAction(ID_CREATE_OBJECT)->trigger();
    Passes(3);
    ASSERT_EQ(shown, 0) << "the name dialog did not show with the root current";
    ASSERT_FALSE(fields.empty());
    std::string all;
    for (const std::string& f : fields) all += "[" + f + "]";
    EXPECT_EQ(all.find("2147483647"), std::string::npos) << all;
    EXPECT_NE(all.find("[0, 0, 0]"), std::string::npos) << all;  // the root's position
    EXPECT_NE(all.find("[0]"), std::string::npos) << all;         // its number
    EXPECT_EQ(gWorldBlockUsed, usedBefore);
    RunExitRoutines();
}

// Hierarchy > Adopt New Child on a chosen object: the "Select Object" list
// of the other objects opens under the title "Adopt Child" with its Select
// button (no Filter), whose label shows whole inside the button's frame at
// the program's font. Cancel keeps the chosen object. With FW_SHOT_FILE set
// (under Xvfb) the list is photographed.
TEST(WorldSelectionProgram, AdoptNewChildListShowsItsButtonLabelsWhole) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Adopt World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(800, 600);
    gMainFrame->show();
    QApplication::processEvents();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ShowMenus();
    QPoint at;
    const int16_t chosen = ObjectInView(&at);
    ASSERT_GT(chosen, 0) << "no object in view";
    ClickView(at);
    Passes(2);
    ASSERT_EQ(gCurrentObject, chosen);

    std::string title, label;
    bool selectShown = false, filterShown = true;
    int rows = -1, room = -1, needed = -1;
    When([] { return ShownDialog(IDD_PICK_OBJECT) != nullptr; }, [&] {
        QWidget* dialog = ShownDialog(IDD_PICK_OBJECT);
        title = dialog->windowTitle().toStdString();
        auto* select = Control<QPushButton>(dialog, IDC_PICKOBJ_SELECT);
        auto* filter = Control<QPushButton>(dialog, IDC_PICKOBJ_FILTER);
        if (auto* list = Control<QListWidget>(dialog, IDC_PICKOBJ_LIST)) rows = list->count();
        if (select) {
            selectShown = select->isVisible();
            label = select->text().toStdString();
            QString shown = select->text();
            shown.remove(QLatin1Char('&'));
            needed = select->fontMetrics().horizontalAdvance(shown);
            room = select->contentsRect().width();
        }
        if (filter) filterShown = filter->isVisible();
        ShootScreen("-pickobj");
        QTest::mouseClick(Control<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
    });
    MenuAction(ID_ADOPT_NEW_CHILD)->trigger();
    Passes(3);
    ASSERT_EQ(title, "Adopt Child") << "the list did not open";
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(selectShown);
    EXPECT_FALSE(filterShown);
    EXPECT_EQ(label, "&Select");
    EXPECT_GT(needed, 0);
    EXPECT_LE(needed, room);
    EXPECT_EQ(gCurrentObject, chosen);
    RunExitRoutines();
}

namespace {

// The rectangle of the first icon of the icon set in force (the editor's
// click area): x, y, width, height.
QRect ClickArea() {
    if (!gIconSet) return {};
    const uint8_t* icon = gIconSet + ICONSET_RECORDS;
    return QRect(LoadI16(icon, ICON_X), LoadI16(icon, ICON_Y), LoadU16(icon, ICON_WIDTH), LoadU16(icon, ICON_HEIGHT));
}

// A point of the view over an object, beyond `former` (right of it or below it).
int16_t ObjectBeyond(const QSize& former, QPoint* at) {
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height(); y += 3)
        for (int x = 4; x < size.width(); x += 3) {
            if (x < former.width() && y < former.height()) continue;
            T_PICKRESULT r{};
            if (PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone)->object > 0) {
                *at = QPoint(x, y);
                return r.object;
            }
        }
    return 0;
}

}  // namespace

// The window made larger right after the program started: a click in the
// part of the view that came with it selects the object there. Every editor's
// click area follows the view as the window changes size.
TEST(WorldSelectionProgram, AClickBeyondTheViewsFormerSizeSelects) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Grown World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    gMainFrame->resize(640, 480);
    QApplication::processEvents();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const QSize former = gMainFrame->View()->ClientSize();
    gMainFrame->resize(1100, 860);
    QApplication::processEvents();
    Passes(3);
    ASSERT_GT(gMainFrame->View()->ClientSize().width(), former.width());
    QPoint at;
    const int16_t chosen = ObjectBeyond(former, &at);
    ASSERT_GT(chosen, 0) << "no object in the view's new part";
    ClickView(at);
    Passes(2);
    EXPECT_EQ(gCurrentObject, chosen);

    // Each editor's click area covers its view after the window grew again.
    const struct {
        uint32_t item, mode;
    } kEditors[] = {{ID_MODE_SHAPE, uint32_t(MODE_SHAPE_EDITOR)}, {ID_MODE_IMAGE, uint32_t(MODE_IMAGE_EDITOR)},
                    {ID_MODE_SOUND, uint32_t(MODE_SOUND_EDITOR)}, {ID_MODE_LAYOUT, MODE_LAYOUT_EDITOR},
                    {ID_MODE_KEYS, MODE_KEYS_EDITOR},           {ID_MODE_RESOURCE, MODE_RESOURCE_EDITOR},
                    {ID_MODE_WORLD, uint32_t(MODE_WORLD_EDITOR)}};
    int grow = 0;
    for (const auto& e : kEditors) {
        SCOPED_TRACE(e.mode);
        EnabledMenuItem(e.item)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, e.mode);
        grow += 40;
        gMainFrame->resize(1100 + grow, 860 + grow);
        QApplication::processEvents();
        Passes(3);
        // The picture the editor draws (the display's screen, as large as the view allows).
        const T_SCREENDESC* screen = CurrentScreen();
        ASSERT_NE(screen, nullptr);
        ASSERT_GT(screen->width, 1100 + grow - 200) << "the screen did not follow the window";
        const QRect area = ClickArea();
        constexpr int kViewInset = 4;  // the world editor's view stays a few pixels inside the screen
        EXPECT_GE(area.right(), screen->width - 1 - kViewInset) << "the click area stops short of the right";
        EXPECT_GE(area.bottom(), screen->height - 1 - kViewInset) << "the click area stops short of the bottom";
    }
    RunExitRoutines();
}
