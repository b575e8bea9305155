// Every item of the menus the program puts up, and the buttons of the editor
// tool bar, as a new user meets them on the shipped default world: an item
// that is not grey acts when chosen. Each enabled item must be one whose
// effect the table below knows and shows; greyed items are left alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "shell/application.h"
#include "shell/core/active_views.h"
#include "shell/core/command_tables.h"
#include "shell/core/dde_client.h"
#include "shell/core/document.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/core/view_step.h"
#include "shell/core/viewpoint_dialogs.h"
#include "shell/main_frame.h"
#include "shell/warehouse_window.h"
#include "shell/world_palette_windows.h"
#include "tests/support/shell_test_support.h"

namespace {

// Closes every modal window that comes up and notes its class.
class ModalCloser : public QObject {
public:
    std::vector<std::string> seen;
    ModalCloser() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            seen.push_back(w->metaObject()->className());
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            else w->close();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// The camera's turn: its rotation and rotation offsets.
std::array<uint8_t, 12> Turn() {
    std::array<uint8_t, 12> t{};
    std::memcpy(t.data(), gCurrentView + VIEWREC_ROTATION, t.size());
    return t;
}

// What an enabled item does, seen from outside: `arm` runs before the item
// is chosen and gives the check that holds afterwards.
struct T_ACTS {
    uint32_t id;
    std::function<std::function<bool()>(ModalCloser&)> arm;
};

// A modal window of the class comes up (and is cancelled).
std::function<std::function<bool()>(ModalCloser&)> Modal(const char* className) {
    return [className](ModalCloser& closer) {
        closer.seen.clear();
        return [&closer, className] {
            for (const std::string& s : closer.seen)
                if (s == className) return true;
            return false;
        };
    };
}

// A state flips.
std::function<std::function<bool()>(ModalCloser&)> Flips(std::function<bool()> state) {
    return [state](ModalCloser&) {
        const bool was = state();
        return [state, was] { return state() != was; };
    };
}

// The engine ignores a repeat of some commands within a quarter of a second
// of its clock (a held key's): passes until that clock has moved on past it
// from now, which is after the command's last use.
constexpr uint32_t kRepeatGuardMs = 250;
void PastTheRepeatGuard() {
    const uint32_t from = EventTickMs();
    PassesUntil([from] { return !gTimingDeviceStatus || EventTickMs() - from > kRepeatGuardMs; });
}

// A value changes. The engine ignores a repeat of these commands: the check
// waits past its guard first.
std::function<std::function<bool()>(ModalCloser&)> Changes(std::function<int()> value) {
    return [value](ModalCloser&) {
        PastTheRepeatGuard();
        const int was = value();
        return [value, was] { return value() != was; };
    };
}

// The desktop is asked for a help page (recorded, no browser starts).
std::vector<std::string> gHelpOpened;
bool RecordHelp(const std::string& url) {
    gHelpOpened.push_back(url);
    return true;
}
std::function<std::function<bool()>(ModalCloser&)> OpensHelp(const char* page) {
    return [page](ModalCloser&) {
        gHelpOpened.clear();
        return [page] { return gHelpOpened.size() == 1 && gHelpOpened[0].find(page) != std::string::npos; };
    };
}

std::function<std::function<bool()>(ModalCloser&)> EntersMode(uint32_t mode) {
    return [mode](ModalCloser&) { return [mode] { return gModeCode == mode; }; };
}

const std::vector<T_ACTS>& Acts() {
    static const std::vector<T_ACTS> acts = {
        // The file commands ask for a template or a file (Set Password for the
        // world to protect); the world has never been saved, so Save asks for a name.
        {ID_FILE_NEW, Modal("CPermanentDialog")},
        {ID_FILE_OPEN, Modal("QFileDialog")},
        {ID_FILE_SAVE, Modal("QFileDialog")},
        {ID_FILE_SAVE_AS, Modal("QFileDialog")},
        {ID_SET_PASSWORD, Modal("QFileDialog")},
        // The default world holds no help text: an alert box says so.
        {ID_WORLD_INFORMATION, Modal("CPermanentDialog")},
        {ID_FRAME_RATES, Modal("CPermanentDialog")},
        {ID_FILE_PRINT, Modal("QPrintDialog")},
        {ID_FILE_PRINT_PREVIEW, Modal("QPrintPreviewDialog")},
        {ID_FILE_PRINT_SETUP, Modal("QPrintDialog")},
        // Level: the camera tilted first comes back level.
        {ID_LEVEL,
         [](ModalCloser&) {
             const std::array<uint8_t, 12> level = Turn();
             PostEvent(FunctionCode(67), 0);  // tilt
             Passes(2);
             EXPECT_NE(Turn(), level);
             return [level] { return Turn() == level; };
         }},
        {ID_VIEW_EDITOR_TOOLBAR, Flips([] { return gMainFrame->BarVisible(BAR_EDITOR_TOOLS); })},
        {ID_VIEW_MOVE_BAR, Flips([] { return gMainFrame->BarVisible(BAR_MOVE); })},
        {ID_VIEW_WAREHOUSE, Flips([] { return gMainFrame->Warehouse()->isVisible(); })},
        {ID_VIEW_SOUNDS, Flips([] { return gMainFrame->WorldPalette(WORLDPALETTE_SOUNDS)->isVisible(); })},
        {ID_VIEW_TEXTURES, Flips([] { return gMainFrame->WorldPalette(WORLDPALETTE_TEXTURES)->isVisible(); })},
        {ID_VIEW_SHAPES, Flips([] { return gMainFrame->WorldPalette(WORLDPALETTE_SHAPES)->isVisible(); })},
        // The frame loses its menu and bars; the check shows it again.
        {ID_HIDE_WINDOW_FRAME,
         [](ModalCloser&) {
             return [] {
                 const bool hidden = gFrameHidden && !gMainFrame->HasMenuBarItems();
                 if (gFrameHidden) gMainFrame->ToggleFrameHidden();
                 const bool shown = gMainFrame->HasMenuBarItems();
                 // Shown again the frame has its own menu; browser-style
                 // viewing puts its menu up as when it is entered.
                 if (gModeCode == uint32_t(MODE_BROWSER)) gMainFrame->PutUpEngineMenu(kBrowserMenuName);
                 return hidden && shown;
             };
         }},
        // The Active Viewpoints window opens beside the view.
        {ID_SELECT_VIEWPOINT,
         [](ModalCloser&) {
             return [] {
                 const bool shown = gActiveViewsOpen && ActiveViewsWindow() && ActiveViewsWindow()->Visible();
                 DestroyActiveViews();
                 return shown;
             };
         }},
        {ID_USE_SYSTEM_PALETTE, Flips([] { return gUseSystemPalette != 0; })},
        {ID_DISPLAY_OPTIONS, Modal("CPermanentDialog")},
        // Interlacing, which the engine too keeps from switching again within
        // a quarter of a second.
        {ID_INTERLACE_DISPLAY,
         [](ModalCloser& closer) {
             PastTheRepeatGuard();
             return Flips([] { return (gWorldConfigFlags & kInterlacedDisplay) != 0; })(closer);
         }},
        // The viewpoint window opens; it runs while the viewer waits for it,
        // so its Cancel is pressed while it is up.
        {ID_VIEWPOINTS,
         [](ModalCloser&) {
             auto shown = std::make_shared<bool>(false);
             auto cancel = std::make_shared<QTimer>();
             QObject::connect(cancel.get(), &QTimer::timeout, [shown] {
                 for (QWidget* w : QApplication::topLevelWidgets())
                     if (w->objectName() == QStringLiteral("dlg%1").arg(IDD_VIEWPOINTS) && w->isVisible())
                         if (auto* b = w->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(IDCANCEL))) {
                             *shown = true;
                             b->click();
                         }
             });
             cancel->start(5);
             return [shown, cancel] {
                 cancel->stop();
                 return *shown && gEditorDialogWnd == 0;
             };
         }},
        {ID_INCREASE_RESOLUTION, Changes([] { return int(gDisplayMode); })},
        {ID_DECREASE_RESOLUTION, Changes([] { return int(gDisplayMode); })},
        {ID_INCREASE_TEXTURE_DETAIL, Changes([] { return int(gTextureDetail); })},
        {ID_DECREASE_TEXTURE_DETAIL, Changes([] { return int(gTextureDetail); })},
        {ID_HIGH_PRIORITY, [](ModalCloser&) { return [] { return gMainFrame->ActionsFor(ID_HIGH_PRIORITY)[0]->isChecked(); }; }},
        {ID_NORMAL_PRIORITY, [](ModalCloser&) { return [] { return gMainFrame->ActionsFor(ID_NORMAL_PRIORITY)[0]->isChecked(); }; }},
        {ID_MODE_BEHOLDER, EntersMode(uint32_t(MODE_BEHOLDER))},
        {ID_MODE_BROWSER, EntersMode(uint32_t(MODE_BROWSER))},
        {ID_MODE_WORLD, EntersMode(uint32_t(MODE_WORLD_EDITOR))},
        {ID_MODE_SHAPE, EntersMode(uint32_t(MODE_SHAPE_EDITOR))},
        {ID_MODE_IMAGE, EntersMode(uint32_t(MODE_IMAGE_EDITOR))},
        {ID_MODE_SOUND, EntersMode(uint32_t(MODE_SOUND_EDITOR))},
        {ID_MODE_RESOURCE, EntersMode(MODE_RESOURCE_EDITOR)},
        {ID_MODE_LAYOUT, EntersMode(MODE_LAYOUT_EDITOR)},
        {ID_MODE_KEYS, EntersMode(MODE_KEYS_EDITOR)},
        {ID_PREFERENCES, Modal("CPermanentDialog")},
        {ID_DEVICE_SETUP, Modal("CSetup")},
        {ID_APP_ABOUT, Modal("CPermanentDialog")},
        {ID_MORE_VIRTUAL, Modal("CPermanentDialog")},
        {ID_HELP_INDEX, OpensHelp("/index.html")},
        {ID_HELP_FINDER, OpensHelp("/index.html")},
        {ID_HELP, OpensHelp("/index.html")},
        {ID_DEFAULT_HELP, OpensHelp("/index.html")},
        {ID_REFERENCE_BOOKS, OpensHelp("/reference.html")},
        {ID_HELP_USING, OpensHelp("/using.html")},
        {ID_TUTORIALS, OpensHelp("/tutorial.html")},
        {ID_CONTEXT_HELP,
         [](ModalCloser&) {
             return [] {
                 const bool entered = QWhatsThis::inWhatsThisMode();
                 QWhatsThis::leaveWhatsThisMode();
                 return entered;
             };
         }},
    };
    return acts;
}

const T_ACTS* ActsOf(uint32_t id) {
    for (const T_ACTS& a : Acts())
        if (a.id == id) return &a;
    return nullptr;
}

// The menus and modes a user meets: the Beholder's frame menu, the viewer
// menu a world can ask for in the Beholder, and browser-style viewing's menu.
struct T_SETUP {
    const char* name;
    uint32_t mode;
    bool viewerMenu;
    const T_MENURESOURCE* menu;
};

// The world's option that asks for the viewer menu in the Beholder.
constexpr uint32_t kViewerMenuOption = 0x80000;

void Enter(const T_SETUP& s) {
    if (((gWorldConfigFlags & kViewerMenuOption) != 0) != s.viewerMenu) {
        gWorldConfigFlags ^= kViewerMenuOption;
        if (gModeCode == uint32_t(MODE_BEHOLDER)) gMainFrame->ApplyViewerMenuState(true);
    }
    if (gModeCode != s.mode) {
        PostEvent(s.mode == uint32_t(MODE_BEHOLDER) ? 0x4D020025 : 0x4D020030, 0);
        Passes(2);
    }
    ASSERT_EQ(gModeCode, s.mode);
    ASSERT_EQ(gMainFrame->MenuShown(), s.menu);
}

}  // namespace

TEST(MenuItems, EveryEnabledItemOfEveryMenuActs) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    SetDesktopOpener(RecordHelp);
    gMainFrame->show();
    QApplication::processEvents();
    Passes(2);
    ASSERT_TRUE(RecentFiles().empty());
    ModalCloser closer;
    const T_SETUP setups[] = {
        {"Beholder", uint32_t(MODE_BEHOLDER), false, FindMenuResource(IDR_FRAME_MENU)},
        {"viewer menu", uint32_t(MODE_BEHOLDER), true, FindMenuResource(IDR_VIEWER_MENU)},
        {"browser-style viewing", uint32_t(MODE_BROWSER), false, FindMenuResource(kBrowserMenuName)},
    };
    int acted = 0, greyed = 0;
    for (const T_SETUP& s : setups) {
        SCOPED_TRACE(s.name);
        std::vector<uint32_t> ids = MenuCommandIds(*s.menu);
        for (const T_TOOLBUTTON& b : FindToolBarResource(BAR_EDITOR_TOOLS)->buttons)
            // (The large Undo button over the placeholders is a control of its own.)
            if (b.slot == T_TOOLSLOT::Button && std::find(ids.begin(), ids.end(), b.id) == ids.end()) ids.push_back(b.id);
        for (uint32_t id : ids) {
            if (id == ID_APP_EXIT) continue;  // last
            // The placeholder gives way to the display's modes, whose choice
            // saves the home folder's preferences file (tested on their own).
            if (id == ID_DISPLAY_MODE_DUMMY) continue;
            SCOPED_TRACE(id);
            // The menu item and the tool bar's button, each chosen in its turn.
            Enter(s);
            const size_t count = gMainFrame->ActionsFor(id).size();
            ASSERT_GT(count, 0u);
            for (size_t k = 0; k < count; ++k) {
                Enter(s);
                gMainFrame->UpdateCommandUI();
                QAction* a = gMainFrame->ActionsFor(id)[k];
                if (!a->isEnabled()) {
                    ++greyed;
                    continue;
                }
                const T_ACTS* acts = ActsOf(id);
                if (!acts) {
                    ADD_FAILURE() << "enabled, but nothing it does is known: " << a->text().toStdString();
                    continue;
                }
                std::function<bool()> done = acts->arm(closer);
                a->trigger();
                Passes(4);
                QApplication::processEvents();
                std::string modals;
                for (const std::string& m : closer.seen) modals += " " + m;
                EXPECT_TRUE(done()) << a->text().toStdString() << " did nothing; modal windows seen:" << modals;
                ++acted;
            }
        }
    }
    EXPECT_GT(acted, 30);
    EXPECT_GT(greyed, 30);
    // Exit closes the program.
    Enter(setups[0]);
    gMainFrame->UpdateCommandUI();
    QAction* exit = gMainFrame->ActionsFor(ID_APP_EXIT).front();
    ASSERT_TRUE(exit->isEnabled());
    exit->trigger();
    EXPECT_FALSE(gMainFrame->isVisible());
    RunExitRoutines();
}

namespace {

// The camera's position offsets from its viewpoint.
std::array<int32_t, 3> Offsets() {
    return {LoadI32(gCurrentView, VIEWREC_OFFSETS), LoadI32(gCurrentView, VIEWREC_OFFSETS + 4),
            LoadI32(gCurrentView, VIEWREC_OFFSETS + 8)};
}

// The camera walked away from where it stood; the check that it is back.
std::function<std::function<bool()>(ModalCloser&)> BringsTheCameraBack() {
    return [](ModalCloser&) {
        const std::array<int32_t, 3> home = Offsets();
        PostEvent(FunctionCode(77), 0);  // forward
        Passes(2);
        EXPECT_NE(Offsets(), home);
        return [home] { return Offsets() == home; };
    };
}

}  // namespace

// The items that stand for a key (Reset World F12, Zoom In '.', Zoom Out ',',
// the step sizes S and T, Viewpoint 1 the digit 1) are grey while the
// world's key table leaves their key unbound, as the shipped default world
// does, and act once a world binds it.
TEST(MenuItems, ItemsOfKeysFollowTheWorldsKeyTable) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    gMainFrame->show();
    QApplication::processEvents();
    Passes(2);
    ModalCloser closer;
    const struct {
        uint32_t id;
        uint8_t scanCode;
        std::function<std::function<bool()>(ModalCloser&)> arm;
    } kItems[] = {
        {ID_RESET_WORLD, SCAN_F12, BringsTheCameraBack()},
        {ID_ZOOM_IN, SCAN_PERIOD, Changes([] { return int(LoadI16(gCurrentView, VIEWREC_SCALE)); })},
        {ID_ZOOM_OUT, SCAN_COMMA, Changes([] { return int(LoadI16(gCurrentView, VIEWREC_SCALE)); })},
        {ID_MOVEMENT_STEP_SIZE, SCAN_S, Changes([] { return int(gDefaultMoveStep); })},
        {ID_ANGULAR_STEP_SIZE, SCAN_T, Changes([] { return int(gDefaultTurnStep); })},
        {ID_VIEWPOINT_1, SCAN_1, BringsTheCameraBack()},
    };
    for (const auto& item : kItems) {
        SCOPED_TRACE(item.id);
        QAction* a = gMainFrame->ActionsFor(item.id).front();
        gMainFrame->UpdateCommandUI();
        EXPECT_FALSE(a->isEnabled());
        gKeyFunctionTable[item.scanCode] = FunctionCode(0);  // any binding
        // The world's viewpoints handed to the frame again, as a world's load
        // does: the first is there.
        int16_t viewpoints[100];
        std::fill(std::begin(viewpoints), std::end(viewpoints), int16_t(-1));
        viewpoints[0] = 0;
        gMainFrame->SetFrameButtonStates(viewpoints);
        gMainFrame->UpdateCommandUI();
        ASSERT_TRUE(a->isEnabled());
        std::function<bool()> done = item.arm(closer);
        a->trigger();
        Passes(2);
        EXPECT_TRUE(done());
        gKeyFunctionTable[item.scanCode] = 0;
    }
    RunExitRoutines();
}

// Without a browser, or with the page not there, each Help item says so in a
// message that names the page, instead of doing nothing.
TEST(MenuItems, HelpItemsWithoutABrowserSaySo) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    gMainFrame->show();
    QApplication::processEvents();
    Passes(2);
    // The texts of the alerts that come up (each then closed).
    std::vector<std::string> alerts;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&alerts] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        std::string text;
        for (QLabel* l : d->findChildren<QLabel*>()) text += l->text().toStdString() + " ";
        alerts.push_back(d->objectName().toStdString() + ": " + text);
        d->reject();
    });
    closer.start();
    struct Item {
        uint32_t id;
        const char* page;
    };
    const Item items[] = {{ID_HELP_FINDER, "index.html"},
                          {ID_REFERENCE_BOOKS, "reference.html"},
                          {ID_HELP_USING, "using.html"},
                          {ID_TUTORIALS, "tutorial.html"},
                          {ID_HELP, "index.html"}};
    auto choose = [&alerts](const Item& item) {
        alerts.clear();
        gMainFrame->OnCommand(item.id);
        Passes(2);
        QApplication::processEvents();
    };
    // No browser at all, and one that cannot be started.
    for (DesktopOpenFn opener : {DesktopOpenFn(nullptr), DesktopOpenFn([](const std::string&) { return false; })}) {
        SetDesktopOpener(opener);
        for (const Item& item : items) {
            SCOPED_TRACE(item.page);
            choose(item);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].rfind("dlg177: ", 0), 0u) << alerts[0];
            EXPECT_NE(alerts[0].find("browser"), std::string::npos) << alerts[0];
            EXPECT_NE(alerts[0].find(item.page), std::string::npos) << alerts[0];
        }
    }
    // A browser, but the help folder has no pages: nothing is opened, and
    // the message names the page looked for.
    gHelpOpened.clear();
    SetDesktopOpener(RecordHelp);
    TempDir empty;
    const std::string shipped = gHelpFolder;
    gHelpFolder = empty.path();
    for (const Item& item : items) {
        if (item.id == ID_TUTORIALS) continue;  // its folder is a preference of its own
        SCOPED_TRACE(item.page);
        choose(item);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(empty.path() + "/" + item.page), std::string::npos) << alerts[0];
    }
    EXPECT_TRUE(gHelpOpened.empty());
    // With the pages there, the browser is asked and nothing is said.
    gHelpFolder = shipped;
    choose(items[0]);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(gHelpOpened.size(), 1u);
    SetDesktopOpener(nullptr);
    RunExitRoutines();
}
