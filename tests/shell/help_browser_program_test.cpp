// Help > Using Help opens its page in the desktop's browser. The desktop's
// way to open a document is "xdg-open" on the path, which Qt's X11 platform
// runs: this test runs itself again, alone, on an X11 display (Xvfb) with a
// recording "xdg-open" first on the path. There the program is started, the
// user chooses Help > Using Help from the menu bar, and the address the
// desktop was asked to open is the page on using the help, which the
// program ships.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/exit_and_defaults.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Where the recording "xdg-open" writes what it was asked to open, in the run on X11.
constexpr const char* kRecordVariable = "FW_TEST_OPENED_FILE";

bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ThisProgram() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The run on X11: the program, its menu item, the recorded address.
void ChooseUsingHelpOnX11(const std::string& record) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    gMainFrame->show();
    QApplication::processEvents();
    Passes(2);
    QAction* item = EnabledMenuItem(ID_HELP_USING);
    ASSERT_NE(item, nullptr);
    item->trigger();
    Passes(2);
    // The desktop's program runs on its own: its record is there once it ran.
    EventsUntil([&record] { return FileExists(record); });
    const std::string opened = Slurp(record);
    const QUrl url(QString::fromStdString(opened).trimmed());
    EXPECT_TRUE(url.isLocalFile()) << opened;
    const std::string page = url.toLocalFile().toStdString();
    EXPECT_EQ(page, gHelpFolder + "/using.html");
    EXPECT_NE(Slurp(page).find("<h1>Using Help</h1>"), std::string::npos) << page;
    RunExitRoutines();
}

}  // namespace

TEST(HelpBrowserProgram, UsingHelpOpensItsPageInTheDesktopsBrowser) {
    if (const char* record = std::getenv(kRecordVariable)) {
        ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        ChooseUsingHelpOnX11(record);
        return;
    }
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    TempDir dir;
    const std::string bin = dir.file("bin"), record = dir.file("opened.txt");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << record << ".part' && mv '" << record << ".part' '"
               << record << "'\n";
    }
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
    const std::string runtime = dir.file("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // Qt's X11 platform keeps a D-Bus block until exit; the leak check
    // leaves that library's blocks out and nothing else.
    const std::string suppressions = dir.file("lsan.supp");
    std::ofstream(suppressions) << "leak:libdbus\n";
    const char* path = std::getenv("PATH");
    const std::string command = "env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" +
                                suppressions + "' XDG_RUNTIME_DIR='" + runtime + "' PATH='" + bin + ":" +
                                (path ? path : "/usr/bin:/bin") + "' " + kRecordVariable + "='" + record +
                                "' xvfb-run -a -s '-screen 0 1024x768x24' '" + ThisProgram() +
                                "' --gtest_filter=HelpBrowserProgram.UsingHelpOpensItsPageInTheDesktopsBrowser >'" +
                                dir.file("out.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << Slurp(dir.file("out.txt"));
    EXPECT_TRUE(FileExists(record)) << Slurp(dir.file("out.txt"));
}
