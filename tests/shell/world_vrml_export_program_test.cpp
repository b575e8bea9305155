// The shipped world exported in the Qt program as a user exports it: the
// world editor, File > Export VRML... from the menu bar, OK in "VRML Export
// Options", the file named in the file dialog, the progress window that
// names the objects and then says "VRML Export operation complete.", closed
// with Close; then File > Import VRML... brings the written scene back into
// the world. With FW_SHOT_FILE set (the test run under Xvfb) the options
// dialog and the progress window's end are photographed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/vrml_export_dialogs.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Presses OK in the options, names the file in the file dialog, notes the
// object names the progress window shows and presses Close once it shows the end.
struct User {
    std::string path;
    int options = 0, files = 0, ends = 0;
    std::set<std::string> names;
    QTimer timer;
    explicit User(std::string file) : path(std::move(file)) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                ++files;
                TypeFileChoice(dialog, QString::fromStdString(path));
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                return;
            }
            if (modal && modal->isVisible() && modal->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_VRMLOPT_UNITS))) {
                if (options++ == 0) ShootScreen("-options");
                if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))) ok->click();
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                auto* name = w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_VRML_OBJECT));
                if (name && name->isVisible() && !name->text().isEmpty()) names.insert(name->text().toStdString());
                QWidget* end = w->findChild<QWidget*>(QStringLiteral("ctl%1").arg(IDC_VRMLEXP_COMPLETE));
                auto* close = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK));
                if (end && end->isVisible() && close && close->isVisible()) {
                    if (ends++ == 0) ShootScreen("-complete");
                    close->click();
                }
            }
        });
        timer.start(0);
    }
};

std::string ObjectName(int n) {
    const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
    return rec ? std::string(reinterpret_cast<const char*>(rec + 6)) : "";
}

}  // namespace

TEST(WorldVrmlExportProgram, TheShippedWorldIsExportedAndImportsAgain) {
    TempDir dir;
    const std::string world = dir.file("Shipped World.ZQL");
    const std::string scene = dir.file("SHIPPED.WRL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const int topBefore = LastTopLevel();
    std::set<std::string> worldNames;
    for (int n = 1; n < 1000; ++n)
        if (GetObjectHeader(uint32_t(n)) && !ObjectName(n).empty()) worldNames.insert(ObjectName(n));
    ASSERT_FALSE(worldNames.empty());
    {
        QAction* item = EnabledMenuItem(ID_EXPORT_VRML);
        ASSERT_NE(item, nullptr);
        User user(scene);
        item->trigger();
        Passes(4);
        user.timer.stop();
        EXPECT_EQ(user.options, 1);
        EXPECT_EQ(user.files, 1);
        EXPECT_EQ(user.ends, 1);
        EXPECT_FALSE(user.names.empty()) << "the progress window named the objects";
        // An object without a name shows a number.
        for (const std::string& name : user.names)
            EXPECT_TRUE(worldNames.count(name) || name.find_first_not_of("-0123456789") == std::string::npos) << name;
        EXPECT_TRUE(std::any_of(user.names.begin(), user.names.end(), [&](const std::string& n) { return worldNames.count(n) > 0; }));
        EXPECT_EQ(gEditorDialogWnd, 0u) << "the progress window closed";
    }
    std::ifstream in(scene, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(text.str().rfind("#VRML V2.0 utf8\n", 0), 0u);
    EXPECT_NE(text.str().find("IndexedFaceSet"), std::string::npos);

    // The scene comes back in as a new object under the root.
    QAction* import = EnabledMenuItem(ID_IMPORT_VRML);
    ASSERT_NE(import, nullptr);
    QueueFileChoice(scene);
    import->trigger();
    Passes(4);
    EXPECT_NE(LastTopLevel(), topBefore) << "the exported scene imported again";
    RunExitRoutines();
}
