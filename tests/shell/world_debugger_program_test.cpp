// The script debugger as a user reaches it in the Qt program: in the world
// editor object 1 gets a program (Attributes > Program...), the Debug mark
// (Object > Flags...), Settings > Debug Options... debugs the programs of
// marked objects, and Script Debugger... starts the debugger and Play. The
// program stops in the debugger window; the user picks the line
// "b = a + 2;", runs to it with Go To, steps, clicks the variable a (its
// value shows in the variable display) and lets the program run on.
//
// Under a screenshot run (FW_SHOT_FILE) the screen is taken while the
// debugger stands at the chosen line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <string>
#include <vector>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/kpl/kpl_interpreter.h"
#include "shell/application.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/command_tables.h"
#include "shell/core/debug_dialogs.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kProgram = "long a, b;\na = 5;\nb = a + 2;\na = b;\n";
constexpr const char* kChosenLine = "b = a + 2;";
// The current instruction's mark as the listing shows it.
const std::string kCurrentMark = "\u00BB";

template <typename T>
T* Control(QWidget* w, int32_t id) {
    return w->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

std::vector<std::string> Rows(QListWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; list && i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

std::string Trimmed(std::string s) {
    for (size_t at = s.find(kCurrentMark); at != std::string::npos; at = s.find(kCurrentMark)) s.erase(at, kCurrentMark.size());
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// What the user saw at each showing of the debugger window, and does.
struct User {
    QTimer timer;
    int programs = 0, questions = 0, flags = 0, options = 0, variableDisplays = 0;
    std::vector<std::vector<std::string>> listings, variables;
    std::vector<std::string> markedLines, variableShown;
    int stops = 0;
    int chosenRow = -1;

    void Debugger(QWidget* w) {
        QListWidget* listing = Control<QListWidget>(w, IDC_DBG_LISTING);
        QListWidget* vars = Control<QListWidget>(w, IDC_DBG_VARIABLES);
        ASSERT_NE(listing, nullptr);
        ASSERT_NE(vars, nullptr);
        listings.push_back(Rows(listing));
        variables.push_back(Rows(vars));
        std::string marked;
        for (const std::string& row : listings.back())
            if (row.find(kCurrentMark) != std::string::npos) marked = Trimmed(row);
        markedLines.push_back(marked);
        const int stop = stops++;
        auto press = [w](int32_t id) {
            if (QPushButton* b = Control<QPushButton>(w, id)) b->click();
            else ADD_FAILURE() << "no button " << id;
        };
        switch (stop) {
            case 0:  // pick the chosen line in the listing
                for (size_t i = 0; i < listings.back().size(); ++i)
                    if (Trimmed(listings.back()[i]) == kChosenLine) chosenRow = int(i);
                if (chosenRow < 0) {
                    ADD_FAILURE() << "no line " << kChosenLine;
                    press(IDC_DBG_RUN);
                    return;
                }
                listing->setCurrentRow(chosenRow);
                emit listing->itemClicked(listing->item(chosenRow));
                return;
            case 1: press(IDC_DBG_GO_TO); return;
            case 2:
                ShootScreen();
                press(IDC_DBG_STEP);
                return;
            case 3: {  // the variable a, in the first visible row
                vars->setCurrentRow(0);
                emit vars->itemClicked(vars->item(0));
                return;
            }
            default: press(IDC_DBG_RUN); return;
        }
    }

    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* text = Control<QPlainTextEdit>(w, IDC_EDIT_TEXT_TEXT)) {
                ++programs;
                text->setPlainText(QString::fromLatin1(kProgram));
                Control<QPushButton>(w, IDOK)->click();
            } else if (auto* debug = Control<QCheckBox>(w, IDC_FLAG_DEBUG)) {
                ++flags;
                debug->setChecked(true);
                if (auto* initial = Control<QCheckBox>(w, IDC_FLAG_INITIAL_DEBUG)) initial->setChecked(true);
                Control<QPushButton>(w, IDOK)->click();
            } else if (auto* some = Control<QRadioButton>(w, IDC_DBGOPT_SOME)) {
                ++options;
                some->setChecked(true);
                Control<QPushButton>(w, IDOK)->click();
            } else if (Control<QListWidget>(w, IDC_DBG_LISTING)) {
                Debugger(w);
            } else if (auto* values = Control<QListWidget>(w, IDC_VARDISP_VALUES)) {
                ++variableDisplays;
                for (const std::string& row : Rows(values)) variableShown.push_back(row);
                Control<QPushButton>(w, IDOK)->click();
            } else {
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("&OK")) {
                        ++questions;
                        b->click();
                        return;
                    }
            }
        });
        timer.start(20);
    }
};

bool ScriptDebuggerEnabled() {
    ShowMenus();
    QAction* a = MenuAction(ID_SCRIPT_DEBUGGER);
    return a && a->isEnabled();
}

}  // namespace

TEST(WorldDebuggerProgram, AProgramStopsAtAChosenLineStepsAndShowsAVariable) {
    TempDir dir;
    const std::string world = dir.file("Debugged World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    gKplDebugFlags = 0;
    User user;

    // A program on object 1.
    SetCurrentObject(1);
    QAction* program = EnabledMenuItem(ID_PROGRAM);
    ASSERT_NE(program, nullptr);
    program->trigger();
    Passes(3);
    ASSERT_EQ(user.programs, 1);
    ASSERT_NE(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
    EXPECT_FALSE(ScriptDebuggerEnabled()) << "no program would stop yet";

    // Its Debug mark, then the debugger's options: programs of marked objects.
    QAction* flags = EnabledMenuItem(ID_OBJECT_FLAGS);
    ASSERT_NE(flags, nullptr);
    flags->trigger();
    Passes(3);
    ASSERT_EQ(user.flags, 1);
    ASSERT_NE(LoadU32(GetObjectHeader(1), OBJ_FLAGS_B) & kFlagsBDebug, 0u);
    EXPECT_FALSE(ScriptDebuggerEnabled()) << "the options debug no object yet";
    QAction* options = EnabledMenuItem(ID_DEBUG_OPTIONS);
    ASSERT_NE(options, nullptr);
    options->trigger();
    Passes(3);
    ASSERT_EQ(user.options, 1);
    EXPECT_EQ(gKplDebugFlags & KPLDEBUG_OBJECTS, uint32_t(KPLDEBUG_MARKED));

    // The debugger, and the world plays: the program stops.
    QAction* debugger = EnabledMenuItem(ID_SCRIPT_DEBUGGER);
    ASSERT_NE(debugger, nullptr);
    debugger->trigger();
    for (int i = 0; i < 20 && user.stops < 5; ++i) Passes(1);
    user.timer.stop();

    ASSERT_GE(user.stops, 5);
    ASSERT_GE(user.chosenRow, 0);
    EXPECT_EQ(user.markedLines[0], "a = 5;") << "the first stop is at the first statement";
    EXPECT_EQ(user.markedLines[1], kChosenLine) << "the picked line is shown";
    EXPECT_EQ(user.markedLines[2], kChosenLine) << "Go To ran to it";
    EXPECT_EQ(user.variables[2], (std::vector<std::string>{"a=5", "b=0"}));
    EXPECT_EQ(user.variables[3], (std::vector<std::string>{"a=5", "b=0"})) << "one step has stored nothing yet";
    ASSERT_EQ(user.variableDisplays, 1);
    ASSERT_FALSE(user.variableShown.empty());
    EXPECT_NE(user.variableShown[0].find('5'), std::string::npos) << user.variableShown[0];
    // Run leaves the debugger: the object's current mark goes, the program runs on.
    EXPECT_EQ(LoadU32(GetObjectHeader(1), OBJ_FLAGS_B) & kFlagsBDebug, 0u);
    const int stops = user.stops;
    Passes(3);
    EXPECT_EQ(user.stops, stops);
    RunExitRoutines();
}

// With Settings > Debug Options... at "All", a program stops in the
// debugger; its Off ends debugging: no program stops again while the world
// plays on, and Debug Options reads "None" afterwards.
TEST(WorldDebuggerProgram, OffWhileAllAreDebuggedEndsDebugging) {
    TempDir dir;
    const std::string world = dir.file("All Debugged.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    gKplDebugFlags = 0;
    int programs = 0, stops = 0, optionsShown = 0;
    bool allPicked = false, noneShown = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* text = Control<QPlainTextEdit>(w, IDC_EDIT_TEXT_TEXT)) {
            ++programs;
            text->setPlainText(QString::fromLatin1(kProgram));
            Control<QPushButton>(w, IDOK)->click();
        } else if (auto* all = Control<QRadioButton>(w, IDC_DBGOPT_ALL)) {
            if (optionsShown++ == 0) {
                all->setChecked(true);
                allPicked = true;
                Control<QPushButton>(w, IDOK)->click();
            } else {
                noneShown = Control<QRadioButton>(w, IDC_DBGOPT_NONE)->isChecked();
                Control<QPushButton>(w, IDCANCEL)->click();
            }
        } else if (Control<QListWidget>(w, IDC_DBG_LISTING)) {
            ++stops;
            Control<QPushButton>(w, IDC_DBG_OFF)->click();
        } else {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&OK")) {
                    b->click();
                    return;
                }
        }
    });
    user.start(20);

    SetCurrentObject(1);
    EnabledMenuItem(ID_PROGRAM)->trigger();
    Passes(3);
    ASSERT_EQ(programs, 1);
    EnabledMenuItem(ID_DEBUG_OPTIONS)->trigger();
    Passes(3);
    ASSERT_TRUE(allPicked);
    ASSERT_EQ(gKplDebugFlags & KPLDEBUG_OBJECTS, uint32_t(KPLDEBUG_ALL));
    QAction* debugger = EnabledMenuItem(ID_SCRIPT_DEBUGGER);
    ASSERT_NE(debugger, nullptr);
    debugger->trigger();
    for (int i = 0; i < 20 && stops < 1; ++i) Passes(1);
    ASSERT_EQ(stops, 1);
    // The world plays on: the program runs every frame and stops no more.
    Passes(10);
    EXPECT_EQ(stops, 1) << "Off did not end debugging";
    EXPECT_EQ(gKplDebugFlags & KPLDEBUG_OBJECTS, 0u);
    EnabledMenuItem(ID_DEBUG_OPTIONS)->trigger();
    Passes(3);
    user.stop();
    EXPECT_EQ(optionsShown, 2);
    EXPECT_TRUE(noneShown) << "Debug Options reads None";
    RunExitRoutines();
}
