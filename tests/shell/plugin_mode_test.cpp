// Plug-in mode on a real X11 display (Xvfb): the test host shows a window and
// starts the program with "/plugin:" and that window; the program's frame
// shows the world inside the host's window and follows its size, a click on an object with an
// anchor sends its URL to the host, the world's program reads a file the host
// serves through a "u" stream and leaves what it read in the shared page,
// and closing the host's window ends the program, leaving the place the
// program keeps for its own next start as it was. The host's window is told
// that the program started (naming the frame, a child of the host's window)
// or could not start, and is sent the status prompts (an anchor's
// description while the pointer is over it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "platform/settings.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::InsertAttribute;

Bytes Text(const std::string& t) { return Bytes(t.begin(), t.end() + 1); }

// The default world with an anchor on its root (so every object shows it)
// and a program on its first object that reads the served file once.
void MakePluginWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    ASSERT_EQ(GetObjectAttr(0, ATTR_TEXT), nullptr);
    ASSERT_EQ(GetObjectAttr(1, ATTR_PROGRAM), nullptr);
    InsertAttribute(0, Attr(ATTR_TEXT, Text("WWWDesc \"Next world\" WWWAnchor http://example.test/next.html "
                                            "WWWTarget _blank")));
    const std::string program =
        "long f, a, b, c; if (a == 0) { f = fopen(\"http://example.test/data.txt\", \"ru\");"
        " a = fgetc(f); b = fgetc(f); c = fgetc(f); fclose(f); share(1) = b; share(2) = c; share(0) = a; }";
    Bytes code(16384), names(1024);
    int32_t n = CompileKpl(program.data(), int32_t(program.size()), code.data(), int32_t(code.size()), nullptr, 0,
                           names.data(), int32_t(names.size()));
    ASSERT_GT(n, 0);
    code.resize(size_t(n));
    InsertAttribute(1, Attr(ATTR_PROGRAM, code));
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test host under Xvfb on `world`, serving the folder "served" of
// `dir`, with the host's further options `more`; the host's exit status.
int RunHost(const TempDir& dir, const std::string& world, const std::string& shot, const std::string& more) {
    const std::string runtime = dir.file("runtime");
    mkdir(runtime.c_str(), 0700);
    // Qt's X11 platform keeps a D-Bus block until exit; the leak check of
    // the host leaves that library's blocks out and nothing else.
    const std::string suppressions = dir.file("lsan.supp");
    WriteBytes(suppressions, {'l', 'e', 'a', 'k', ':', 'l', 'i', 'b', 'd', 'b', 'u', 's', '\n'});
    const std::string command =
        "env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" + suppressions +
        "' XDG_RUNTIME_DIR='" + runtime + "' XDG_CONFIG_HOME='" +
        ShellTestSettingsFolder() + "/user' XDG_CONFIG_DIRS='" + ShellTestSettingsFolder() +
        "/system' xvfb-run -a -s '-screen 0 1024x768x24' '" + FW_PLUGIN_HOST_PROGRAM + "' --program '" + FW_PROGRAM +
        "' --world '" + world + "' --serve '" + dir.file("served") + "' --log '" + dir.file("host.log") +
        "' --shot '" + shot + "' " + more + " >'" + dir.file("out.txt") + "' 2>&1";
    return std::system(command.c_str());
}

}  // namespace

TEST(PluginMode, TheProgramRunsInsideTheHostWindow) {
    if (!OnPath("xvfb-run") || !OnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/setup installs them)";
    TempDir dir;
    const std::string world = dir.file("plugin.ZQL");
    MakePluginWorld(world);
    ASSERT_TRUE(FileExists(world));
    const std::string served = dir.file("served");
    ASSERT_EQ(mkdir(served.c_str(), 0700), 0);
    WriteBytes(served + "/data.txt", {'H', 'i', '!'});
    const char* shotDir = std::getenv("FW_PLUGIN_SHOT_DIR");
    const std::string shot = shotDir ? std::string(shotDir) + "/i60-plugin.png" : dir.file("shot.png");
    // The place the program's own window had when it last closed.
    const std::string ownPlace = "40,50,740,550";
    SettingsWrite("Preferences", "Position", ownPlace);
    int status = RunHost(dir, world, shot, "");
    const std::string text = Slurp(dir.file("host.log"));
    EXPECT_EQ(status, 0) << text << Slurp(dir.file("out.txt"));
    std::string placeAfter;
    EXPECT_TRUE(SettingsRead("Preferences", "Position", placeAfter));
    EXPECT_EQ(placeAfter, ownPlace) << "the plug-in's frame, in the host's window, is not the program's own";
    // The host's window heard of the start, the frame named as its child,
    // before the first prompt; the pointer over the anchored objects brought
    // the anchor's description.
    const size_t started = text.find("started child\n");
    EXPECT_NE(started, std::string::npos) << text;
    EXPECT_EQ(text.find("start failed"), std::string::npos) << text;
    EXPECT_LT(started, text.find("prompt")) << text;
    EXPECT_NE(text.find("prompt Next world\n"), std::string::npos) << text;
    EXPECT_NE(text.find("hello\n"), std::string::npos) << text;
    EXPECT_NE(text.find("open http://example.test/data.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("share 72 105 33\n"), std::string::npos) << text;  // "Hi!"
    EXPECT_NE(text.find("url http://example.test/next.html _blank\n"), std::string::npos) << text;
    EXPECT_NE(text.find("closed\nexit "), std::string::npos) << text;
    // The world covers the host's window: few pixels keep the host's own colour.
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull()) << shot;
    const QRgb hostColour = QColor(0x20, 0x30, 0x40).rgb() & 0xFFFFFF;
    int host = 0, total = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4, ++total)
            if ((picture.pixel(x, y) & 0xFFFFFF) == hostColour) ++host;
    EXPECT_LT(host, total / 20) << host << " of " << total << " pixels show the host";
    // Grown to 800 x 560, the host is still covered: the world follows its size.
    std::string grownPath = shot;
    grownPath.replace(grownPath.size() - 4, 4, "-grown.png");
    QImage grown(QString::fromStdString(grownPath));
    ASSERT_FALSE(grown.isNull()) << grownPath;
    host = total = 0;
    for (int y = 0; y < 560; y += 4)
        for (int x = 0; x < 800; x += 4, ++total)
            if ((grown.pixel(x, y) & 0xFFFFFF) == hostColour) ++host;
    EXPECT_LT(host, total / 20) << host << " of " << total << " pixels of the grown window show the host";
    EXPECT_NE(grown.pixel(900, 700) & 0xFFFFFF, grown.pixel(700, 500) & 0xFFFFFF);  // the screen beyond it is not the world
}

// A world the engine cannot start on (a damaged compressed world): after the
// program's message (which the host answers), the host's window hears that
// the start failed, and the program ends.
TEST(PluginMode, TheHostHearsOfAStartThatFailed) {
    if (!OnPath("xvfb-run") || !OnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/setup installs them)";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("served").c_str(), 0700), 0);
    const std::string damaged = dir.file("damaged.ZQL");
    WriteBytes(damaged, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'o', 'r', 'l', 'd'});
    const int status = RunHost(dir, damaged, dir.file("shot.png"), "--start-fails 1");
    const std::string text = Slurp(dir.file("host.log"));
    EXPECT_EQ(status, 0) << text << Slurp(dir.file("out.txt"));
    EXPECT_NE(text.find("start failed\nexit "), std::string::npos) << text;
    EXPECT_EQ(text.find("started"), std::string::npos) << text;
}
