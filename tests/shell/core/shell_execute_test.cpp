// A world's program opens documents through shexec: the user is asked first
// and shown what will open (the headless host's alert script answers), the
// desktop is a recorder, programs never start, and every refusal comes back
// as the built-in's failure value. The conversation built-ins without any
// DDE transport fail as they would with no server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/kpl/kpl_dde.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/dde_client.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/test_support.h"

using namespace kpltest;

namespace {

std::vector<std::string> gOpened;
bool gDesktopTakes = true;
bool Record(const std::string& url) {
    gOpened.push_back(url);
    return gDesktopTakes;
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

}  // namespace

TEST(ShellExecute, AsksShowsTheTargetAndNeverStartsAProgram) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    SetDesktopOpener(Record);
    TempDir dir;
    const std::string d = dir.path();
    WriteFile(d + "/notes.txt", "notes");
    WriteFile(d + "/tool", "binary", 0755);
    WriteFile(d + "/run.sh", "#!/bin/sh\necho hi\n");
    WriteFile(d + "/app.desktop", "[Desktop Entry]\n");
    const struct {
        const char* name;
        std::string call;   // the arguments of shexec
        int32_t result;
        bool asked;
        uint32_t answer = RESULT_OK;
        std::string opened = {};
        bool desktopTakes = true;
    } cases[] = {
        {"verb 3", "3, \"notes.txt\", \"\", \"" + d + "\", 1", -2, false},
        {"show code 11", "0, \"notes.txt\", \"\", \"" + d + "\", 11", -3, false},
        {"open a relative file from its folder", "0, \"notes.txt\", \"-x\", \"" + d + "\", 1", 0, true, RESULT_OK,
         "file://" + d + "/notes.txt"},
        {"the user says no", "0, \"" + d + "/notes.txt\", \"\", \"\", 1", -8, true, RESULT_CANCEL},
        {"explore a file's folder", "2, \"" + d + "/NOTES.TXT\", \"\", \"\", 5", 0, true, RESULT_OK, "file://" + d},
        {"a web page", "0, \"https://example.org/a b\", \"\", \"\", 1", -5, false},
        {"a web page", "0, \"HTTPS://example.org/x?y=1\", \"\", \"\", 1", 0, true, RESULT_OK,
         "HTTPS://example.org/x?y=1"},
        {"no such file", "0, \"missing.txt\", \"\", \"" + d + "\", 1", -5, false},
        {"no such folder", "0, \"notes.txt\", \"\", \"" + d + "/none\", 1", -6, false},
        {"an executable file", "0, \"tool\", \"\", \"" + d + "\", 1", -8, false},
        {"a script", "0, \"run.sh\", \"\", \"" + d + "\", 1", -8, false},
        {"a desktop entry", "0, \"app.desktop\", \"\", \"" + d + "\", 1", -8, false},
        {"print", "1, \"notes.txt\", \"\", \"" + d + "\", 1", -15, false},
        {"nothing opens it", "0, \"notes.txt\", \"\", \"" + d + "\", 1", -15, true, RESULT_OK,
         "file://" + d + "/notes.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gOpened.clear();
        gDesktopTakes = c.desktopTakes;
        HeadlessClearAlerts();
        if (c.asked) HeadlessQueueAlertAnswer(c.answer);
        Compiled program = LoadProgramWorld("long r; r = shexec(" + c.call + ");");
        EXPECT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, program.names, "r"), c.result);
        ASSERT_EQ(HeadlessAlerts().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            std::string shown = c.opened.rfind("file://", 0) == 0 ? c.opened.substr(7) : c.opened;
            if (shown.empty()) shown = d + "/notes.txt";
            EXPECT_EQ(HeadlessAlerts()[0].text, ShellExecuteQuestion(shown));
        }
        std::vector<std::string> expected;
        if (!c.opened.empty()) expected.push_back(c.opened);
        EXPECT_EQ(gOpened, expected);
    }
    SetDesktopOpener(nullptr);
}

// With no server (here: no transport at all) an opened conversation waits
// for one: every call on it answers -3; numbers outside 0..31 and free
// conversations answer -1; the 33rd open -1; the world reset frees them.
TEST(KplDdeClient, ConversationsNoServerAnswered) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    Compiled program = LoadProgramWorld(
        "char b[8]; long c, g, s, l, u, n, e, x, y, z, k, w;"
        "c = ddeopen(\"NoSuchApp\", \"Topic\"); g = ddeget(c, \"i\", b, 8); s = ddesend(c, \"i\", \"d\", 1);"
        "l = ddelink(c, \"i\", b, 8); u = ddeunlnk(c, \"i\"); n = ddenew?(c, \"i\"); e = ddeexec(c, \"[x]\");"
        "x = ddeclose(c); y = ddeclose(32); z = ddeclose(-1); k = ddeget(5, \"i\", b, 8);"
        "while (w < 31) { w = ddeopen(null, null); } w = ddeopen(\"a\", \"b\");");
    EXPECT_EQ(RunFrames(1, 1), 0);
    const std::pair<const char*, int32_t> expected[] = {{"c", 0},  {"g", -3}, {"s", -3}, {"l", -3}, {"u", -3},
                                                        {"n", -3}, {"e", -3}, {"x", -1}, {"y", -1}, {"z", -1},
                                                        {"k", -1}, {"w", -1}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Variable(1, program.names, name), value) << name;
    EXPECT_EQ(gKplDdeConversations[0].state, KPLDDE_WAITING);
    EXPECT_EQ(gKplDdeConversations[31].state, KPLDDE_WAITING);
    ResetKplDde();
    for (const T_KPLDDECONV& c : gKplDdeConversations) EXPECT_EQ(c.state, KPLDDE_FREE);
}
