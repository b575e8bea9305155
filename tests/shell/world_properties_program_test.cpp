// Object properties in the Qt program as a user gives one to an object: in
// the world editor, with object 1 current, Define Properties... asks to
// create the properties, Add opens Edit Property where the user names a long
// "Speed" of 42, OK stores it; File > Save in the viewer; the program started
// again on the world finds the object's property record as it was stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editors/world/world_properties.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/properties_dialogs.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// The user's steps, one per modal window as it comes up: each step looks at
// the window on top on each turn of the event loop and acts when it is the
// one it waits for.
struct ModalSteps {
    std::vector<std::function<bool(QWidget*)>> steps;
    size_t next = 0;
    QTimer timer;
    void Poll() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (next >= steps.size()) return timer.stop();
            QWidget* top = QApplication::activeModalWidget();
            if (top && steps[next](top)) ++next;
        });
        timer.start(0);
    }
};

template <typename T>
T* Control(QWidget* dialog, int id) {
    return dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// The long "Speed" 42 without limits, as the record stores it.
std::vector<uint8_t> SpeedRecord() {
    std::vector<uint8_t> r(54, 0);
    StoreI16(r.data(), 0, 31);
    StoreU16(r.data(), 2, 54);
    StoreI16(r.data(), 4, 1);
    StoreI16(r.data(), 6, 1);
    std::memcpy(r.data() + 10, "Speed", 5);
    StoreI32(r.data(), 8 + 34, 42);
    StoreU32(r.data(), 8 + 38, 0x80000000u);
    StoreU32(r.data(), 8 + 42, 0x7FFFFFFFu);
    return r;
}

std::vector<uint8_t> RecordOf(int n) {
    const uint8_t* r = ObjectPropertyRecord(int16_t(n));
    return r ? std::vector<uint8_t>(r, r + LoadU16(r, 2)) : std::vector<uint8_t>();
}

}  // namespace

TEST(WorldPropertiesProgram, APropertyDefinedOnAnObjectIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Props World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        Passes(1);
        ModalSteps user;
        bool asked = false, added = false;
        user.steps = {
            // "The object has no "Properties" attribute. Create it?": OK.
            [&](QWidget* w) {
                QLabel* text = Control<QLabel>(w, 1008);
                if (!text) return false;
                asked = text->text().contains(QStringLiteral("Properties"));
                for (int i = 0; i < 5; ++i)
                    if (QPushButton* b = Control<QPushButton>(w, 1041 + i); b && b->isVisibleTo(w)) {
                        b->click();
                        return true;
                    }
                return false;
            },
            // Object Properties: Add.
            [&](QWidget* w) {
                QPushButton* add = Control<QPushButton>(w, IDC_PROPS_ADD);
                if (!add) return false;
                QTimer::singleShot(0, add, &QPushButton::click);
                return true;
            },
            // Edit Property: long, "Speed", 42, OK.
            [&](QWidget* w) {
                auto* type = Control<QListWidget>(w, IDC_PROP_TYPE);
                if (!type) return false;
                type->setCurrentRow(0);
                emit type->itemClicked(type->item(0));
                Control<QLineEdit>(w, IDC_PROP_NAME)->setText(QStringLiteral("Speed"));
                Control<QLineEdit>(w, IDC_PROP_VALUE)->setText(QStringLiteral("42"));
                QTimer::singleShot(0, Control<QPushButton>(w, IDOK), &QPushButton::click);
                added = true;
                return true;
            },
            // Object Properties again, its list showing the row: OK.
            [&](QWidget* w) {
                auto* list = Control<QListWidget>(w, IDC_PROPS_LIST);
                if (!list || list->count() != 1) return false;
                QTimer::singleShot(0, Control<QPushButton>(w, IDOK), &QPushButton::click);
                return true;
            },
        };
        user.Poll();
        QAction* define = EnabledMenuItem(ID_DEFINE_PROPERTIES);
        ASSERT_NE(define, nullptr);
        define->trigger();
        Passes(2);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(added);
        EXPECT_EQ(user.next, user.steps.size());
        EXPECT_EQ(RecordOf(1), SpeedRecord());
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    StayInTheViewer();
    Passes(2);
    EXPECT_EQ(RecordOf(1), SpeedRecord());
    RunExitRoutines();
}
