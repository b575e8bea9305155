/*
 * Checks how command-line text becomes shell settings. ParseCommandLine turns one line into a
 * T_COMMANDLINE, which a table of lines and a pair of path lengths examine without touching the
 * globals. The last test follows the whole route: CommandLineText joins the arguments into a line,
 * the parser splits it, and ApplyCommandLine sets the globals. Those globals outlive a test, so
 * that test ends by applying an empty line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/shell_services.h"
#include "shell/core/command_line.h"
#include "shell/core/shell_state.h"

namespace {

// Rows are filled by position, so swapping two of the adjacent int32_t values would still compile
// and silently test the wrong option.
struct Case {
    const char* line;
    int32_t plugin;
    uintptr_t host;
    const char* name;
    const char* base;
    int32_t sixteen, palette, idle;
    const char* path;
    // Only the number of reported problems is compared, not their wording.
    size_t problems;
};

const std::string kLongName(80, 'n');
// One character more than the longest path accepted below.
const std::string kLongPath(256, 'p');

}  // namespace

TEST(CommandLine, TableOfLines) {
    // Declared before the table because a row keeps its c_str() pointer; the string must stay
    // alive and unchanged while the loop runs.
    const std::string longName = "/plugin:77 /name:" + kLongName + " w.zql";
    // A refused plug-in number still lets the later options be consumed: "/plugin:0 /name:w.zql
    // w.zql" gives mode 0, an empty name, path "w.zql" and one problem.
    const Case cases[] = {
        // plain paths; a quoted path runs to the last quote of the line
        {"world.zql", 0, 0, "", "", 0, 0, 0, "world.zql", 0},
        {"\"C:\\My Worlds\\city.zql\"", 0, 0, "", "", 0, 0, 0, "C:\\My Worlds\\city.zql", 0},
        {"\"unterminated path", 0, 0, "", "", 0, 0, 0, "unterminated path", 0},
        {"\"a\" \"b\"", 0, 0, "", "", 0, 0, 0, "a\" \"b", 0},
        {"\"\"", 0, 0, "", "", 0, 0, 0, "", 0},
        {"", 0, 0, "", "", 0, 0, 0, "", 0},
        // "/idle" in any case, as a word of its own
        {"/IDLE c:\\w.zql", 0, 0, "", "", 0, 0, 1, "c:\\w.zql", 0},
        {"/idle", 0, 0, "", "", 0, 0, 1, "", 0},
        {"/idle/worlds/a.zql", 0, 0, "", "", 0, 0, 0, "/idle/worlds/a.zql", 0},
        // the plug-in options, in their fixed order
        {"/plugin:1234 /name:w.zql /base:http://host/dir/ /BackgroundPalette  c:\\w.zql", 1, 1234, "w.zql",
         "http://host/dir/", 0, 1, 0, "c:\\w.zql", 0},
        {"/plugin:1234 /16bit /BackgroundPalette x.zql", 1, 1234, "", "", 1, 1, 0, "x.zql", 0},
        {"/plugin:1234 /BackgroundPalette /16bit w.zql", 1, 1234, "", "", 0, 1, 0, "/16bit w.zql", 0},
        {"/plugin:1234 /name:w.zql", 1, 1234, "w.zql", "", 0, 0, 0, "", 0},
        {"/plugin:77", 1, 77, "", "", 0, 0, 0, "", 0},
        {"/plugin:5 /idle x.zql", 1, 5, "", "", 0, 0, 1, "x.zql", 0},
        // missing or malformed values: reported and ignored
        {"/plugin:", 0, 0, "", "", 0, 0, 0, "", 1},
        {"/plugin:12ab w.zql", 0, 0, "", "", 0, 0, 0, "w.zql", 1},
        {"/plugin:99999999999 w.zql", 0, 0, "", "", 0, 0, 0, "w.zql", 1},
        {"/plugin:0 /name:w.zql w.zql", 0, 0, "", "", 0, 0, 0, "w.zql", 1},
        {"/plugin:77 /name: w.zql", 1, 77, "", "", 0, 0, 0, "w.zql", 1},
        {longName.c_str(), 1, 77, "", "", 0, 0, 0, "w.zql", 1},
        {"/plugin:77 /base: w.zql", 1, 77, "", "", 0, 0, 0, "w.zql", 1},
    };
    for (const Case& c : cases) {
        T_COMMANDLINE cl = ParseCommandLine(c.line);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cl.pluginMode, c.plugin);
        EXPECT_EQ(cl.hostWindow, c.host);
        EXPECT_EQ(cl.name, c.name);
        EXPECT_EQ(cl.base, c.base);
        EXPECT_EQ(cl.sixteenBitHost, c.sixteen);
        EXPECT_EQ(cl.backgroundPalette, c.palette);
        EXPECT_EQ(cl.idle, c.idle);
        EXPECT_EQ(cl.path, c.path);
        EXPECT_EQ(cl.problems.size(), c.problems);
    }
}

TEST(CommandLine, PathTooLongForItsBufferIsReportedAndIgnored) {
    // The quotes are not part of the path, so 256 characters are measured; the result is empty
    // rather than cut to 255.
    T_COMMANDLINE cl = ParseCommandLine("\"" + kLongPath + "\"");
    EXPECT_EQ(cl.path, "");
    EXPECT_EQ(cl.problems.size(), 1u);
    std::string fits(255, 'p');
    EXPECT_EQ(ParseCommandLine(fits).path, fits);
}

TEST(CommandLine, ArgumentsBecomeOneLineAndReachTheGlobals) {
    const char* spaced[] = {"fablewick", "/home/me/My Worlds/a.zql"};
    EXPECT_EQ(CommandLineText(2, spaced), "\"/home/me/My Worlds/a.zql\"");
    const char* plugin[] = {"fablewick", "/plugin:5", "/name:w.zql", "", "x.zql"};
    // The count includes the program name, which is left out of the line; the empty argument
    // becomes a quoted pair and so keeps its place.
    EXPECT_EQ(CommandLineText(5, plugin), "/plugin:5 /name:w.zql \"\" x.zql");
    const char* none[] = {"fablewick"};
    EXPECT_EQ(CommandLineText(1, none), "");

    // The quotes added around the spaced path are removed again by the parser.
    ApplyCommandLine(ParseCommandLine(CommandLineText(2, spaced)));
    EXPECT_STREQ(gCommandLinePath, "/home/me/My Worlds/a.zql");
    EXPECT_EQ(gPluginMode, 0);
    ApplyCommandLine(ParseCommandLine("/plugin:5 /name:w.zql /base:b /BackgroundPalette x.zql"));
    EXPECT_EQ(gPluginMode, 1);
    EXPECT_EQ(gHostWindow, 5u);
    EXPECT_EQ(gPluginName, "w.zql");
    EXPECT_EQ(gPluginBase, "b");
    EXPECT_EQ(gBackgroundPalette, 1);
    EXPECT_STREQ(gCommandLinePath, "x.zql");
    // The test program's own command line, which names nothing, comes back.
    ApplyCommandLine(ParseCommandLine(""));
    // Mode was 1 just before, so applying must also clear settings the new line does not mention.
    EXPECT_EQ(gPluginMode, 0);
    EXPECT_STREQ(gCommandLinePath, "");
}
