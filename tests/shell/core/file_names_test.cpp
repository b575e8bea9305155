#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "shell/core/file_services.h"
#include "tests/support/test_support.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A folder whose path is longer than the engine's 80-character buffers,
// with blanks and both cases in its names.
std::string LongFolder(const TempDir& dir) {
    std::string folder = dir.path() + "/My Worlds of Summer/Every Long Afternoon Spent Building/Castles And Keeps";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

// Long paths get short forms that hold in 80 characters, keep the extension
// and lead back to the same file whatever the case the engine gives them;
// every long path keeps its own short form, and two never share one.
TEST(FileNames, LongPathsRoundTripThroughTheirShortForms) {
    TempDir dir;
    const std::string folder = LongFolder(dir);
    const std::string names[] = {"Castle On The Hill.kmx", "castle on the hill.KMX", "A Very Long World Name That Goes On And On And On.zql"};
    std::string forms[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const std::string path = folder + "/" + names[i];
        WriteBytes(path, {uint8_t(i)});
        ASSERT_GT(path.size(), 79u);
        forms[i] = EngineFormOfPath(path, 80);
        ASSERT_FALSE(forms[i].empty());
        EXPECT_LT(forms[i].size(), 80u);
        EXPECT_EQ(forms[i].substr(forms[i].size() - 4), names[i].substr(names[i].size() - 4));
        EXPECT_EQ(HostPath(forms[i]), path);
        EXPECT_EQ(HostPath(Upper(forms[i])), path);
        EXPECT_EQ(ReadBytes(HostPath(Upper(forms[i]))), std::vector<uint8_t>{uint8_t(i)});
        EXPECT_EQ(ExpandShortPath(forms[i]), path);
        EXPECT_EQ(EngineFormOfPath(path, 80), forms[i]);  // the same form every time
    }
    EXPECT_NE(forms[0], forms[1]);
    EXPECT_NE(forms[0], forms[2]);
    // Names that fit keep themselves under the folder's short form; a sibling
    // the engine forms (a backup, another world) lands in the long folder.
    const std::string fits = EngineFormOfPath(folder + "/KEEP.KMX", 80);
    EXPECT_EQ(fits.substr(fits.size() - 9), "/KEEP.KMX");
    const std::string sibling = fits.substr(0, fits.size() - 8) + "KEEP.KM1";
    EXPECT_EQ(HostPath(sibling), folder + "/KEEP.KM1");
    // A member of a container named by its short form.
    EXPECT_EQ(HostPath(forms[0] + "\\WORLD.WLD"), folder + "/" + names[0] + "/WORLD.WLD");
    // A path that fits and holds nothing the engine misreads stays as it is;
    // names with a backslash or a colon are always replaced.
    EXPECT_EQ(EngineFormOfPath(dir.path() + "/a b.kmx", 4096), dir.path() + "/a b.kmx");
    for (const char* odd : {"back\\slash.kmx", "drive:mark.kmx"}) {
        SCOPED_TRACE(odd);
        const std::string path = dir.path() + "/" + odd;
        WriteBytes(path, {7});
        std::string form = EngineFormOfPath(path, 4096);
        EXPECT_EQ(form.find_first_of("\\:"), std::string::npos);
        EXPECT_EQ(HostPath(form), path);
        EXPECT_EQ(ReadBytes(HostPath(form)), std::vector<uint8_t>{7});
    }
    // Numbers never given out are plain names.
    EXPECT_EQ(ExpandShortPath("/~999/X.KMX"), "");
    EXPECT_EQ(ExpandShortPath("/~1x/X.KMX"), "");
}

// The engine's services over the short forms: LocateFileShort hands out what
// the buffer holds, LocateFileCreate makes the long file, LocateFile gives the
// long path back.
TEST(FileNames, LocateServicesUseShortFormsForWhatTheBufferCannotHold) {
    TempDir dir;
    const std::string folder = LongFolder(dir);
    const std::string world = folder + "/Castle On The Hill.kmx";
    WriteBytes(world, {1});

    char out[80];
    ASSERT_EQ(LocateFileShort(world.c_str(), out, sizeof out), 1);
    const std::string form = out;
    EXPECT_EQ(HostPath(form), world);
    char big[4096];
    ASSERT_EQ(LocateFileShort(Upper(world).c_str(), big, sizeof big), 1);
    EXPECT_EQ(std::string(big), world);  // it fits: the name the file system reports

    char located[kLocateFileOut];
    ASSERT_EQ(LocateFile(Upper(form).c_str(), located), 1);
    EXPECT_EQ(std::string(located), world);

    // A member of a container that exists: the container's form and the member.
    ASSERT_EQ(LocateFileShort((world + "\\CITY.WLD").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), form + "\\CITY.WLD");

    // A file made through its name in a short folder.
    const std::string made = folder + "/New Castle With A Name Too Long.kmx";
    ASSERT_EQ(LocateFileCreate(made.c_str(), out, sizeof out), 1);
    EXPECT_TRUE(FileExists(made));
    EXPECT_EQ(HostPath(out), made);

    // Nothing there: 0, and LocateFile keeps the name.
    EXPECT_EQ(LocateFileShort((folder + "/Missing.kmx").c_str(), out, sizeof out), 0);
    EXPECT_EQ(LocateFile("/no/such/place.kmx", located), 0);
    EXPECT_STREQ(located, "/no/such/place.kmx");
    EXPECT_EQ(LocateFile(nullptr, located), 0);
}

TEST(FileNames, WildcardsAndTheShellSplitter) {
    TempDir dir;
    WriteBytes(dir.file("beta.kmx"), {1});
    WriteBytes(dir.file("Alpha.KMX"), {1});
    WriteBytes(dir.file("gamma.zql"), {1});
    std::string name;
    ASSERT_EQ(FindFirstMatch((dir.path() + "/*.kmx").c_str(), &name), 1);
    EXPECT_EQ(name, "Alpha.KMX");
    EXPECT_EQ(FindFirstMatch((dir.path() + "/*.vca").c_str(), &name), 0);
    EXPECT_EQ(FindFirstMatch("", &name), 0);
    char located[kLocateFileOut];
    ASSERT_EQ(LocateFile((dir.path() + "/G*.ZQL").c_str(), located), 1);
    EXPECT_EQ(std::string(located), dir.file("gamma.zql"));

    gDefaultDir = "/config/";
    const struct {
        const char* path;
        std::string folder, name;
    } kCases[] = {
        {"c:\\worlds\\city.kmx", "C:\\WORLDS\\", "CITY.KMX"},
        {"/home/u/My World.zql", "/HOME/U/", "MY WORLD.ZQL"},
        {"city.kmx", HostCurrentDir() + "/", "CITY.KMX"},
        {"shapes.shp", "/config/", "SHAPES.SHP"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        std::string folder, n;
        SplitShellPath(c.path, &folder, &n);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(n, c.name);
    }
}

// The engine's filter pairs as a file dialog shows them: the patterns once,
// in brackets after the description; "*.*" as "*", which also lists names
// without a dot.
TEST(FileNames, FileDialogFiltersNameEachPatternOnce) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Fablewick Worlds (*.zql)|*.zql\nAll Files (*.*)|*.*", {"Fablewick Worlds (*.zql)", "All Files (*)"}},
        {"Worlds|*.kmx;*.zql", {"Worlds (*.kmx *.zql)"}},
        {"txt Files (*.txt)|*.txt", {"txt Files (*.txt)"}},
        {"Pictures (*.bmp)|*.pcx\n\nplain line", {"Pictures (*.pcx)", "plain line"}},
        {"|*.wld", {"*.wld"}},
        {"", {}},
    };
    for (const auto& [pairs, shown] : cases) EXPECT_EQ(FileDialogFilters(pairs), shown) << pairs;
}
