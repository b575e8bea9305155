// The file built-ins in compiled programs of a world saved in a folder of its
// own, beside a folder outside it: round trips through the stream slots
// checked against the files on disk, the slot table's limits, buffers too
// short for a transfer, streams opened through the link, and every way a
// program could reach a file outside its world's folder, which opens,
// removes and renames nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/test_support.h"

using namespace kpltest;
namespace fs = std::filesystem;

namespace {

std::string Text(const std::string& path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}
void Put(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

struct FileCase {
    std::string name;
    std::string source;
    std::vector<std::pair<const char*, int32_t>> vars;
    std::function<void()> check = nullptr;
    std::function<void()> setup = nullptr;
};

// The world "W" saved into <tmp>/world (with a subfolder "sub" and a
// document "doc.txt" holding "Hi!"), a folder <tmp>/out beside it holding
// "secret.txt", and a link <tmp>/world/link to the outside folder.
class KplFiles : public ::testing::Test {
protected:
    TempDir tmp;
    std::string world = tmp.file("world"), out = tmp.file("out");

    kpltest::EngineStop engineStop_;  // after the folders: the engine stops before they go
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        fs::create_directories(world + "/sub");
        fs::create_directories(out);
        Put(world + "/doc.txt", "Hi!");
        Put(out + "/secret.txt", "s");
        fs::create_directory_symlink(out, world + "/link");
        ASSERT_EQ(SaveWorldFile((world + "/W").c_str()), 0);
    }

    void Run(const std::vector<FileCase>& cases) {
        for (const FileCase& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.setup) c.setup();
            Compiled program = LoadProgramWorld(c.source);
            EXPECT_EQ(RunFrames(1, 1), 0);
            for (const auto& [name, value] : c.vars) EXPECT_EQ(Variable(1, program.names, name), value) << name;
            if (c.check) c.check();
        }
    }
};

TEST_F(KplFiles, RoundTripsInTheWorldFolder) {
    Run({
        {"write, append, read back, seek and tell",
         "long f, a, b, c, d, e, g, h, i, j, k; char t[8];"
         " f = fopen(\"note.txt\", \"w\"); a = fputs(\"hello\", f); b = fwrite(\"AB\", 1, 2, f); c = fputc(33, f);"
         " d = fclose(f);"
         " f = fopen(\"note.txt\", \"r\"); e = fread(t, 1, 7, f); g = fgetc(f); h = fgetc(f); i = ftell(f);"
         " j = fseek(f, 1, 0); k = fgetc(f); fclose(f);",
         {{"f", 0}, {"b", 2}, {"c", 33}, {"d", 0}, {"e", 7}, {"g", '!'}, {"h", -1}, {"i", 8}, {"j", 0}, {"k", 'e'}},
         [&] {
             EXPECT_EQ(Text(world + "/note.txt"), "helloAB!");
         }},
        {"fseek from the end and from the current place; a bad origin",
         "long f, a, b, c, d; f = fopen(\"doc.txt\", \"r\"); a = fseek(f, -1, 2); b = fgetc(f);"
         " fseek(f, 0, 0); c = fseek(f, 1, 1); d = fseek(f, 0, 3); b = b * 256 + fgetc(f);",
         {{"a", 0}, {"b", '!' * 256 + 'i'}, {"c", 0}, {"d", -1}}},
        {"subfolders, either separator, an absolute path inside",
         "long a, b, c; a = fopen(\"sub\\\\x.txt\", \"w\"); fputs(\"x\", a); b = fopen(\"SUB/Y.TXT\", \"w\");"
         " c = fopen(\"" + world + "/sub/z.txt\", \"w\"); fputs(\"z\", c);",
         {{"a", 0}, {"b", 1}, {"c", 2}},
         [&] {
             ResetKplFiles();
             EXPECT_EQ(Text(world + "/sub/x.txt"), "x");
             EXPECT_EQ(Text(world + "/sub/z.txt"), "z");
         }},
        {"remove and rename",
         "long a, b, c; a = rename(\"doc.txt\", \"sub/moved.txt\"); b = remove(\"sub/moved.txt\");"
         " c = remove(\"sub/moved.txt\");",
         {{"a", 0}, {"b", 0}, {"c", -1}},
         [&] {
             EXPECT_FALSE(FileExists(world + "/doc.txt"));
             EXPECT_FALSE(FileExists(world + "/sub/moved.txt"));
         }},
    });
}

// Eight streams fill the slots; the first free one is taken again; slots
// outside 0..7, empty slots and null strings answer -1.
TEST_F(KplFiles, SlotTable) {
    Run({
        {"eight, then none, then slot 3 again",
         "long n[8], i, ninth, c, again; i = 0; repeat (8) { n[i] = fopen(\"doc.txt\", \"r\"); i += 1; }"
         " ninth = fopen(\"doc.txt\", \"r\"); c = fclose(3); again = fopen(\"doc.txt\", \"r\");",
         {{"n[0]", 0}, {"n[7]", 7}, {"ninth", -1}, {"c", 0}, {"again", 3}}},
        {"bad slots and null strings",
         "long a, b, c, d, e, g; a = fclose(-1); b = fclose(8); c = fgetc(5); d = fopen(null, \"r\");"
         " e = fputs(null, 0); g = remove(null);",
         {{"a", -1}, {"b", -1}, {"c", -1}, {"d", -1}, {"e", -1}, {"g", -1}}},
        {"a missing file opens nothing",
         "long a, b; a = fopen(\"none.txt\", \"r\"); b = fopen(\"doc.txt\", \"r\");", {{"a", -1}, {"b", 0}}},
    });
    // The world reset closes every slot.
    EXPECT_NE(gKplFiles[0], nullptr);
    worldtest::LoadWorld(Obj{0, {}, {}, -1, {}, {}});
    for (void* slot : gKplFiles) EXPECT_EQ(slot, nullptr);
}

// A transfer needs size x count bytes of its buffer's place; a null, short
// or unwritable buffer answers -1, moves nothing, and the program goes on.
TEST_F(KplFiles, TransfersAreCheckedAgainstTheirBuffers) {
    Run({
        {"reads",
         "long f, a, b, c, d, e, z; char t[4] = \"...\"; f = fopen(\"doc.txt\", \"r\"); a = fread(t, 2, 3, f);"
         " b = fread(null, 1, 1, f); c = fread(\"xyz\", 1, 2, f); d = fread(t, 1, 4, f); e = fread(t, 0, 9, f); z = 1;",
         {{"a", -1}, {"b", -1}, {"c", -1}, {"d", 3}, {"e", 0}, {"z", 1}},
         nullptr},
        {"writes",
         "long f, a, b, c, d, z; long v = 0x44434241; f = fopen(\"w.txt\", \"w\"); a = fwrite(\"AB\", 2, 2, f);"
         " b = fwrite(null, 1, 1, f); c = fwrite(\"AB\", 1, 3, f); d = fwrite(&v, 4, 1, f); fclose(f); z = 1;",
         {{"a", -1}, {"b", -1}, {"c", 3}, {"d", 1}, {"z", 1}},
         [&] { EXPECT_EQ(Text(world + "/w.txt"), std::string("AB\0ABCD", 7)); }},
    });
}

// Streams opened with u or U go through the link: they read, and refuse to
// write, seek or tell. Stand-alone the link opens local files and file: URLs.
TEST_F(KplFiles, LinkStreams) {
    Run({
        {"read through the link",
         "long f, a, b, c, d, e, g, h, k; char t[4]; f = fopen(\"doc.txt\", \"rU\"); a = fwrite(\"x\", 1, 1, f);"
         " b = fputc(65, f); c = fputs(\"x\", f); d = fseek(f, 0, 0); e = ftell(f); g = fread(t, 1, 2, f);"
         " h = fgetc(f); h = h * 256 + fgetc(f); k = fclose(f);",
         {{"f", 0}, {"a", -1}, {"b", -1}, {"c", -1}, {"d", -1}, {"e", -1}, {"g", 2}, {"h", '!' * 256 - 1}, {"k", 0}},
         [&] { EXPECT_EQ(Text(world + "/doc.txt"), "Hi!"); }},
        {"file: URLs inside and outside; another scheme",
         "long a, b, c, d; a = fopen(\"file://" + world + "/doc.txt\", \"ru\"); b = fopen(\"file:" + out +
             "/secret.txt\", \"ru\"); c = fopen(\"http://localhost/doc.txt\", \"ru\");"
             " d = fopen(\"file://" + world + "/sub/%2E%2E/doc.txt\", \"ru\");",
         {{"a", 0}, {"b", -1}, {"c", -1}, {"d", -1}}},
    });
}

// Paths outside the world's folder are refused whatever their form; a path
// the user picked through the file selector is allowed for the rest of the
// run, wherever it is.
TEST_F(KplFiles, OnlyTheWorldFolderAndChosenPaths) {
    Run({
        {"outside paths",
         "long a, b, c, d, e, f, g, h, i; a = fopen(\"" + out + "/secret.txt\", \"r\");"
         " b = fopen(\"../out/new.txt\", \"w\"); c = fopen(\"sub/../doc.txt\", \"r\");"
         " d = fopen(\"link/secret.txt\", \"r\"); e = fopen(\"link/new.txt\", \"w\");"
         " f = remove(\"" + out + "/secret.txt\"); g = rename(\"doc.txt\", \"" + out + "/doc.txt\");"
         " h = rename(\"link/secret.txt\", \"stolen.txt\"); i = fopen(\"" + world + "\", \"r\");",
         {{"a", -1}, {"b", -1}, {"c", -1}, {"d", -1}, {"e", -1}, {"f", -1}, {"g", -1}, {"h", -1}, {"i", -1}},
         [&] {
             EXPECT_TRUE(FileExists(out + "/secret.txt"));
             EXPECT_TRUE(FileExists(world + "/doc.txt"));
             EXPECT_FALSE(FileExists(out + "/new.txt"));
             EXPECT_FALSE(FileExists(out + "/doc.txt"));
             EXPECT_FALSE(FileExists(world + "/stolen.txt"));
         }},
        {"a chosen path",
         "char *p, *q; long f, g, h; p = fsel(\"\", \"pick.txt\", \"Pick a file\"); f = fopen(p, \"w\"); fputs(\"ok\", f);"
         " fclose(f); g = fopen(\"" + out + "/other.txt\", \"w\"); q = fsel(\"\", \"x\", \"Pick\"); h = strlen(p);",
         {{"f", 0}, {"g", -1}, {"q", 0}, {"h", int32_t((out + "/picked.txt").size())}},
         [&] {
             EXPECT_EQ(Text(out + "/picked.txt"), "ok");
             EXPECT_FALSE(FileExists(out + "/other.txt"));
         },
         [&] {
             HeadlessQueueFileChoice(out + "/picked.txt");
             HeadlessQueueFileChoice("");
         }},
    });
}

// Links inside the world's folder are never followed, whatever they point
// at: a dangling one (whose target an open would create outside), one to a
// file outside, one to a file inside, one in a subfolder; neither by a
// relative nor by an absolute path. Removing or renaming a link acts on the
// link itself.
TEST_F(KplFiles, LinksInsideTheFolderAreNotFollowed) {
    fs::create_symlink(out + "/made.txt", world + "/dangle");
    fs::create_symlink(out + "/secret.txt", world + "/flink");
    fs::create_symlink(world + "/doc.txt", world + "/inlink");
    fs::create_symlink(out + "/deep.txt", world + "/sub/deep");
    Run({
        {"opens",
         "long a, b, c, d, e, f, g, h; a = fopen(\"dangle\", \"w\"); b = fopen(\"DANGLE\", \"a+\");"
         " c = fopen(\"" + world + "/dangle\", \"w\"); d = fopen(\"flink\", \"r\"); e = fopen(\"inlink\", \"r\");"
         " f = fopen(\"sub/deep\", \"w\"); g = fopen(\"dangle\", \"rU\"); h = fopen(\"flink\", \"r+\");",
         {{"a", -1}, {"b", -1}, {"c", -1}, {"d", -1}, {"e", -1}, {"f", -1}, {"g", -1}, {"h", -1}},
         [&] {
             EXPECT_FALSE(FileExists(out + "/made.txt"));
             EXPECT_FALSE(FileExists(out + "/deep.txt"));
             EXPECT_EQ(Text(out + "/secret.txt"), "s");
         }},
        {"remove and rename act on the link",
         "long a, b; a = rename(\"flink\", \"sub/moved\"); b = remove(\"sub/moved\");",
         {{"a", 0}, {"b", 0}},
         [&] {
             EXPECT_FALSE(fs::exists(fs::symlink_status(world + "/flink")));
             EXPECT_FALSE(fs::exists(fs::symlink_status(world + "/sub/moved")));
             EXPECT_EQ(Text(out + "/secret.txt"), "s");
         }},
    });
}

// A subfolder swapped back and forth for a link to the outside while the
// program opens a file in it: the open either lands inside or fails, never
// outside.
TEST_F(KplFiles, ASwappedSubfolderNeverLeadsOutside) {
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    const std::string sub = world + "/sub", kept = world + "/sub.kept";
    std::thread swapper([&] {
        while (!stop) {
            if (::rename(sub.c_str(), kept.c_str()) != 0) continue;
            if (::symlink(out.c_str(), sub.c_str()) == 0) {
                std::this_thread::yield();
                ::unlink(sub.c_str());
            }
            ::rename(kept.c_str(), sub.c_str());
            ++swaps;
            // Leave the real folder in place a moment, so that on a busy
            // machine some opens still find it.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    Compiled program = LoadProgramWorld(
        "long i, f, n; repeat (500) { f = fopen(\"sub/x.txt\", \"w\"); if (f >= 0) { fclose(f); n += 1; } i += 1; }");
    int32_t opened = 0;
    // At least 20 frames, and more until the swapper has run and some open
    // landed inside.
    for (int frame = 0; (frame < 20 || opened == 0 || swaps.load() == 0) && !FileExists(out + "/x.txt"); ++frame) {
        ASSERT_EQ(RunFrames(1, 1), 0);
        opened += Variable(1, program.names, "n");
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(FileExists(out + "/x.txt"));
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(opened, 0);
}

// The built-in world, never saved, has a folder of its own, where its
// programs read and write; outside it nothing opens. Without a folder set
// for tests it lies in the user's data folder, open to the user only.
TEST(KplFilesOfTheBuiltInWorld, HaveTheDefaultWorldFolder) {
    TempDir data;
    const std::string folder = data.path() + "/Halvorcast/Halvorcast 3D Fablewick/Default world";
    const char* kept = std::getenv("XDG_DATA_HOME");
    std::string keptValue = kept ? kept : "";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::string keptFolder = UseDefaultWorldFolder("");
    EXPECT_EQ(DefaultWorldFolder(), folder + "/");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    gWorldFilePath.clear();  // as a start on the built-in world leaves it (earlier tests saved worlds)
    gWorldFolder = data.path() + "/";  // as the desktop sets it: where Open starts
    Compiled program = LoadProgramWorld(
        "long f, g, h; f = fopen(\"note.txt\", \"w\"); fputs(\"kept\", f); fclose(f);"
        " g = fopen(\"" + data.path() + "/outside.txt\", \"w\"); h = fopen(\"note.txt\", \"r\"); fclose(h);");
    EXPECT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, program.names, "f"), 0);
    EXPECT_EQ(Variable(1, program.names, "g"), -1);
    EXPECT_EQ(Variable(1, program.names, "h"), 0);
    EXPECT_EQ(Text(folder + "/note.txt"), "kept");
    EXPECT_FALSE(FileExists(data.path() + "/outside.txt"));
    UseDefaultWorldFolder(keptFolder);
    if (kept) ::setenv("XDG_DATA_HOME", keptValue.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
