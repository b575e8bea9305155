/*
 * Checks whole-file reads and writes, attribute lookup, path splitting, wildcard matching, script
 * tokens and the file selector against real files in a temporary folder. The tests on the
 * WholeFile fixture get a folder of their own and the selector's message texts before they run;
 * the path tests need no files. Dialog tests queue an answer with the headless host, call the
 * selector, then read back both the chosen path and the dialog that was recorded. Several tests
 * steer the engine through globals such as gFileListNoContainers, gWorldFolder and
 * gFailReplaceStep, which must be put back because later tests in the process share them.
 */
#include "engine/storage/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "tests/engine/storage/file_size_limit.h"
#include "tests/support/message_block.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The selector's texts, as the system message file supplies them.
void FillSelectorMessages() {
    // The expected filter strings further down are made from these texts, with the patterns in
    // lower case: 3039 and 3040 come out as "Worlds|*.zql". A changed text here changes those
    // expectations too.
    UseMessageTexts({
        {309, "*.*"},         {311, "*.KMX"},          {312, "*.YVJ"},    {313, ".."},
        {314, "\\"},          {318, "*"},              {319, "?"},        {339, "*.WLD"},
        {2230, "World chunks"}, {2243, "All Files"},   {3039, "Worlds"},  {3040, "*.ZQL"},
        {3041, "Containers"}, {3042, "*.KMX"},
    });
}

// Since 31 is odd, i * 31 alone would repeat after 256 bytes; adding i >> 9 shifts the values by
// one for each further 512 bytes. Byte 0 is 0, byte 512 is 1 and byte 65000 is 150, so data put at
// the wrong offset does not compare equal.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    return b;
}

// Paths are joined with a forward slash to the fixture's own folder, so tests can reuse names such
// as A.BIN without meeting each other's files.
class WholeFile : public ::testing::Test {
protected:
    void SetUp() override { FillSelectorMessages(); }
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    TempDir dir;
};

// The length, 130001, does not fit in 16 bits: cut to 16 bits it would come back as 64465.
TEST_F(WholeFile, ReadAndWriteInSlices) {
    Bytes data = Pattern(65000 * 2 + 1);
    ASSERT_EQ(WriteWholeFile(Path("BIG.BIN").c_str(), data.data(), static_cast<int32_t>(data.size())), 130001);
    EXPECT_EQ(ReadBytes(Path("BIG.BIN")), data);
    // The file was written as BIG.BIN; finding it as big.bin shows that names are looked up
    // without regard to case, even on a file system that tells them apart.
    EXPECT_EQ(GetFileLength(Path("big.bin").c_str()), 130001);

    // The buffer is larger than the file, so the result must be the bytes really read, 130001, and
    // not the 200000 asked for. The 70000-byte read below is the opposite case: it stops at the
    // buffer's size and gives the start of the file.
    Bytes in(200000, 0);
    EXPECT_EQ(ReadWholeFile(Path("big.bin").c_str(), in.data(), 200000), 130001);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), in.begin()));
    Bytes part(70000, 0);
    EXPECT_EQ(ReadWholeFile(Path("BIG.BIN").c_str(), part.data(), 70000), 70000);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin()));

    // A missing file gives -1, and so does asking for the length of a folder. An empty file gives
    // 0, so callers can tell "empty" from "not there"; with length 0 the data pointer may be null.
    EXPECT_EQ(ReadWholeFile(Path("NONE.BIN").c_str(), in.data(), 10), -1);
    EXPECT_EQ(GetFileLength(Path("NONE.BIN").c_str()), -1);
    EXPECT_EQ(GetFileLength(dir.path().c_str()), -1);
    EXPECT_EQ(WriteWholeFile(Path("EMPTY.BIN").c_str(), nullptr, 0), 0);
    EXPECT_EQ(GetFileLength(Path("EMPTY.BIN").c_str()), 0);
}

TEST_F(WholeFile, ReplacingKeepsAccessRights) {
    WriteBytes(Path("A.BIN"), Bytes(10, 1));
    ::chmod(Path("A.BIN").c_str(), 0640);
    // The write puts a new file in the place of the old one, so the 0640 mode survives only if it
    // is carried over to the new file.
    ASSERT_EQ(WriteWholeFile(Path("A.BIN").c_str(), "new", 3), 3);
    struct stat st;
    ASSERT_EQ(::stat(Path("A.BIN").c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves just the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadBytes(Path("A.BIN")), Bytes({'n', 'e', 'w'}));
}

TEST_F(WholeFile, FailedWritesLeaveTheOldFile) {
    const Bytes old = Pattern(100);
    WriteBytes(Path("OLD.BIN"), old);
    WriteBytes(Path("RO.BIN"), old);
    ::chmod(Path("RO.BIN").c_str(), 0444);
    Bytes big = Pattern(50000);

    // Cleared first so that the EACCES below can only come from this write. Renaming over a file
    // needs rights on its folder, not on the file, so the file's own read-only mode has to be
    // respected separately.
    errno = 0;
    EXPECT_EQ(WriteWholeFile(Path("RO.BIN").c_str(), big.data(), 50000), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadBytes(Path("RO.BIN")), old);
    EXPECT_EQ(WriteWholeFile(Path("NO/SUCH.BIN").c_str(), big.data(), 50000), -1);
    EXPECT_EQ(errno, ENOENT);

    // A file-size limit stands in for a full disk.
    FileSizeLimit limit(8192);
    // Without the limit the 50000-byte write would succeed and replace OLD.BIN, so the test stops
    // here if it could not be set.
    ASSERT_TRUE(limit.set);
    EXPECT_EQ(WriteWholeFile(Path("OLD.BIN").c_str(), big.data(), 50000), -1);
    EXPECT_EQ(ReadBytes(Path("OLD.BIN")), old);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order. The sorted list must hold just the two
    // files made above, which shows that the partly written data was removed as well.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OLD.BIN", "RO.BIN"}));
}

TEST_F(WholeFile, Attributes) {
    WriteBytes(Path("A.WLD"), Bytes(3, 0));
    WriteBytes(Path("R.WLD"), Bytes(3, 0));
    ::chmod(Path("R.WLD").c_str(), 0444);
    std::filesystem::create_directory(Path("SUB"));
    uint32_t a = 0;
    // The result is signed so that -1 can mean "nothing found"; otherwise it holds the attribute
    // bits, which are also stored through the second argument unless that is null.
    EXPECT_EQ(FileFindFirst(Path("a.wld").c_str(), &a), int32_t(FILEATTR_ARCHIVE));
    EXPECT_EQ(a, FILEATTR_ARCHIVE);
    EXPECT_EQ(FileFindFirst(Path("R.WLD").c_str(), nullptr), int32_t(FILEATTR_ARCHIVE | FILEATTR_READONLY));
    EXPECT_EQ(FileFindFirst(Path("sub").c_str(), nullptr), int32_t(FILEATTR_FOLDER));
    EXPECT_EQ(FileFindFirst(Path("*.SHP").c_str(), nullptr), -1);
    // Both A.WLD and R.WLD match and their attributes differ, so the test only asks that something
    // was found.
    EXPECT_NE(FileFindFirst(Path("?.WLD").c_str(), nullptr), -1);
    EXPECT_TRUE(IsFileWriteProtected(Path("R.WLD")));
    EXPECT_FALSE(IsFileWriteProtected(Path("A.WLD")));
}

TEST(PathSplitting, FoldersNamesAndShortNames) {
    gDefaultDir = "/worlds/";
    const std::string cwd = HostCurrentDir() + "/";
    // An empty folder in the table stands for the current folder. separatorAt is the index in path
    // of the dot that starts the container's extension: in "w/city.kmx\city.wld" that dot is at 6.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* name83;
        int separatorAt;  // -1: none
    };
    // A bare world name takes gDefaultDir, while a bare container name takes the current folder. A
    // .kmx followed by a member becomes part of the folder, but with .vca or .yaj the container
    // itself is the name and the member is dropped. Short names lose spaces and are cut to 8 and 3
    // characters: "LONG NAME.TEXT" becomes "LONGNAME.TEX".
    const Case cases[] = {
        {"c:\\worlds\\city.wld", "C:\\WORLDS\\", "CITY.WLD", "CITY.WLD", -1},
        {"city.wld", "/worlds/", "CITY.WLD", "CITY.WLD", -1},
        {"city.kmx", "", "CITY.KMX", "CITY.KMX", -1},
        {"d/long name.text", "D/", "LONG NAME.TEXT", "LONGNAME.TEX", -1},
        {"w/city.kmx\\city.wld", "W/CITY.KMX\\", "CITY.WLD", "CITY.WLD", 6},
        {"w\\car.vca\\car.shp", "W\\", "CAR.VCA", "CAR.VCA", 5},
        {"a\\b.yaj\\c.wld", "A\\", "B.YAJ", "B.YAJ", 3},
        {"a/...dots", "A/", "...DOTS", ".DOT", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        std::string folder, name, name83;
        const char* at = SplitPathUpper(k.path, &folder, &name);
        EXPECT_EQ(folder, *k.folder ? std::string(k.folder) : cwd);
        EXPECT_EQ(name, k.name);
        // The returned pointer points into k.path itself, so subtracting gives an index; null
        // means no container was split.
        EXPECT_EQ(at ? int(at - k.path) : -1, k.separatorAt);
        SplitPath83(k.path, nullptr, &name83);
        EXPECT_EQ(name83, k.name83);
    }
    std::string folder, name;
    // Unlike SplitPathUpper, this one keeps the letters as they were given.
    SplitPath("c:\\Worlds\\City.wld", &folder, &name);
    EXPECT_EQ(folder, "c:\\Worlds\\");
    EXPECT_EQ(name, "City.wld");
}

TEST(PathSplitting, WildcardsFromExtensionsAndMatching) {
    FillSelectorMessages();
    std::string w;
    // The result is the length of the extension with its dot, counted from the last dot: ".wld"
    // gives 4. A dot in a folder name does not count, so "dir.x\readme" gives 0 and the bare "*.".
    EXPECT_EQ(MakeWildcardFromExtension("a.b.wld", &w), 4);
    EXPECT_EQ(w, "*.wld");
    EXPECT_EQ(MakeWildcardFromExtension("dir.x\\readme", &w), 0);
    EXPECT_EQ(w, "*.");

    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The star before a dot stops at the name's first dot, so "A.B.WLD" does not match "*.WLD". A
    // question mark may also stand for no character at the end of the name part, so "CAR.SHP"
    // matches "CAR?.SHP". A missing extension equals an empty one.
    const Case cases[] = {
        {"CITY.WLD", "*.WLD", true},   {"city.wld", "*.WLD", true},  {"CITY.SHP", "*.WLD", false},
        {"CITY", "*.*", true},         {"CITY.WLD", "*.*", true},    {"A.B.WLD", "*.WLD", false},
        {"CAR1.SHP", "CAR?.SHP", true}, {"CAR.SHP", "CAR?.SHP", true}, {"CAR12.SHP", "CAR?.SHP", false},
        {"CITY", "CITY.", true},       {"CITY.WLD", "CITY", false},  {"", "*", true},
    };
    // WildcardMatch returns 0 for a match, the reverse of ScriptTokenEquals, which returns nonzero
    // when the tokens are equal.
    for (const Case& k : cases)
        EXPECT_EQ(WildcardMatch(k.name, k.pattern) == 0, k.matches) << k.name << " ~ " << k.pattern;
}

TEST_F(WholeFile, ScriptTokens) {
    // The semicolon drops the rest of its line, including "File:". The control character 1
    // separates tokens like a space, and the space after it in the literal also keeps the compiler
    // from reading the "e" of "end" as a further hex digit.
    std::string text = "Type: .KMX ; comment File: X\n\tNumFiles:\r\n$1F 12 $ -3 1x " + std::string(100, 'A') + "\x01 end";
    WriteBytes(Path("S.YVJ"), Bytes(text.begin(), text.end()));
    FILE* f = HostOpen(Path("S.YVJ"), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> tokens;
    while (const char* t = NextScriptToken(f)) tokens.push_back(t);
    std::fclose(f);
    ASSERT_EQ(tokens.size(), 11u);
    EXPECT_EQ(tokens[0], "Type:");
    EXPECT_EQ(tokens[1], ".KMX");
    EXPECT_EQ(tokens[2], "NumFiles:");
    EXPECT_EQ(tokens[8], std::string(95, 'A'));  // a token holds at most 95 characters
    EXPECT_EQ(tokens[9], std::string(5, 'A'));
    EXPECT_EQ(tokens[10], "end");
    // A dollar sign marks a hexadecimal number: $1F is 16 + 15 = 31. A lone dollar sign, a
    // negative number, trailing letters and a value too large all give -1.
    EXPECT_EQ(ScriptTokenNumber(tokens[3].c_str()), 31);
    EXPECT_EQ(ScriptTokenNumber(tokens[4].c_str()), 12);
    EXPECT_EQ(ScriptTokenNumber(tokens[5].c_str()), -1);
    EXPECT_EQ(ScriptTokenNumber(tokens[6].c_str()), -1);
    EXPECT_EQ(ScriptTokenNumber(tokens[7].c_str()), -1);
    EXPECT_EQ(ScriptTokenNumber("99999999999"), -1);
    EXPECT_NE(ScriptTokenEquals("numfiles:", "NumFiles:"), 0);
    EXPECT_EQ(ScriptTokenEquals("NumFile", "NumFiles:"), 0);
}

// The table ends with a null pointer. The first character of an entry is its type and the name
// follows it; a type that is neither folder nor container is shown as "F".
std::vector<std::string> Entries(char** table) {
    std::vector<std::string> out;
    for (; *table; ++table) {
        char type = (*table)[0];
        out.push_back((type == LISTENTRY_FOLDER ? "D " : type == LISTENTRY_CONTAINER ? "C " : "F ") +
                      std::string(*table + 1));
    }
    return out;
}

TEST_F(WholeFile, FolderAndContainerListings) {
    std::filesystem::create_directory(Path("SUB"));
    for (const char* n : {"B.WLD", "A.WLD", "C.SHP", "S.YVJ"}) WriteBytes(Path(n), Bytes(3, 0));
    Bytes chunk(300, 0);
    std::memcpy(chunk.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(chunk.data() + CHUNK_TAG, "WRLD", 4);
    // The backslash after W.KMX addresses a member inside the container. This first save creates
    // the container; the second adds a member and leaves the earlier version as W.KM1, which
    // appears in the listing of all files below.
    ASSERT_GT(SaveChunkFile((Path("W.KMX") + "\\TOWN.WLD").c_str(), chunk.data(), 300, "WRLD", 0), 0);
    ASSERT_GT(SaveChunkFile((Path("W.KMX") + "\\TOWN.SHP").c_str(), chunk.data(), 300, nullptr, 0), 0);

    std::vector<char> buffer(8192);
    char** list = BuildFileSelectorList((dir.path() + "/*.WLD").c_str(), buffer.data(), 8192);
    // The order is the parent, folders, containers, then files. Folders and containers are listed
    // whatever the pattern, while C.SHP and W.KM1 are filtered out.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"D ..", "D SUB", "C S.YVJ", "C W.KMX", "F A.WLD", "F B.WLD"}));

    // While this is set, containers count as plain files: they sort among the others and must
    // match the pattern.
    gFileListNoContainers = 1;
    list = BuildFileSelectorList((dir.path() + "/*.*").c_str(), buffer.data(), 8192);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"D ..", "D SUB", "F A.WLD", "F B.WLD", "F C.SHP", "F S.YVJ",
                                                       "F W.KM1", "F W.KMX"}));
    gFileListNoContainers = 0;

    // A container as a folder lists its members.
    list = BuildFileSelectorList((Path("W.KMX") + "\\*.WLD").c_str(), buffer.data(), 8192);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"D ..", "D \\", "F TOWN.WLD"}));
}

TEST_F(WholeFile, ListingStopsAt399Entries) {
    for (int i = 0; i < 420; ++i) WriteBytes(Path("F" + std::to_string(1000 + i) + ".WLD"), Bytes(1, 0));
    std::vector<char> buffer(65536);
    char** list = BuildFileSelectorList((dir.path() + "/*.WLD").c_str(), buffer.data(), 65536);
    std::vector<std::string> names = Entries(list);
    // The limit of 399 includes the ".." entry, so 398 of the 420 files are listed. The order
    // check skips that first entry.
    EXPECT_EQ(names.size(), 399u);
    EXPECT_EQ(names[0], "D ..");
    EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end()));
    // A small buffer ends the listing while 17 bytes remain.
    list = BuildFileSelectorList((dir.path() + "/*.WLD").c_str(), buffer.data(), 100);
    // An entry takes its type, name and closing zero: 4 bytes for "..", 11 for "F1000.WLD". After
    // seven files 81 bytes are used and 19 remain, so an eighth fits; then 8 remain and the
    // listing ends.
    EXPECT_EQ(Entries(list).size(), 9u);  // "..", then 8 entries of 11 bytes
}

TEST_F(WholeFile, SelectorFilters) {
    int32_t initial = -2;
    EXPECT_EQ(BuildFileFilters(0x50000000, "Unnamed.ZQL", &initial), "Worlds|*.zql\nAll Files|*.*");
    EXPECT_EQ(initial, 0);
    // The initial index counts from 0 and points to the filter with the name's extension, here
    // Containers at 2.
    EXPECT_EQ(BuildFileFilters(0x70000002, "x.kmx", &initial), "World chunks|*.wld\nWorlds|*.zql\nContainers|*.kmx\nAll Files|*.*");
    EXPECT_EQ(initial, 2);
    // With no flags the only filter is made from the name's own extension. The 0x40000000 bit adds
    // "All Files", which stands alone when the name has no extension.
    EXPECT_EQ(BuildFileFilters(0, "notes.txt", &initial), "txt Files (*.txt)|*.txt");
    EXPECT_EQ(initial, 0);
    EXPECT_EQ(BuildFileFilters(0x40000000, "notes.txt", &initial), "txt Files (*.txt)|*.txt\nAll Files|*.*");
    EXPECT_EQ(BuildFileFilters(0x40000000, "notes", &initial), "All Files|*.*");
}

TEST_F(WholeFile, SelectorThroughTheShell) {
    // A bare name typed into a save dialog gets the chosen filter's extension.
    HeadlessQueueFileChoice(Path("HARBOUR"));
    const char* chosen = SelectFile(dir.path().c_str(), "Unnamed.ZQL", "Save World As", 0x50000000);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), Path("HARBOUR.zql"));
    EXPECT_EQ(gFileDialogRunning, 0);
    EXPECT_EQ(gShellBusy, 0);

    // An extension that was typed is kept, even though the dialog's first filter is *.zql.
    HeadlessQueueFileChoice(Path("TOWN.KMX"));
    chosen = SelectFile((dir.path() + "/*.ZQL").c_str(), "Unnamed.ZQL", "Open World", 0x50000000);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), Path("TOWN.KMX"));

    HeadlessQueueFileChoice("");  // cancel
    EXPECT_EQ(SelectFile(dir.path().c_str(), "Unnamed.ZQL", "Open World", 0x50000000), nullptr);

    // The dialog starts on its first filter: the initial one leads the list,
    // and a bare name gets its extension.
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice(Path("PORT"));
    chosen = SelectFile(dir.path().c_str(), "x.kmx", "Open World", 0x70000002);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), Path("PORT.kmx"));
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].filters, "Containers|*.kmx\nWorld chunks|*.wld\nWorlds|*.zql\nAll Files|*.*");
    EXPECT_EQ(HeadlessFileDialogs()[0].name, "x");
    // The matching filter moves to the front and the others keep their order; "y.txt" matches none
    // of them, so the list stays as it was.
    EXPECT_EQ(BuildDialogFilters(0x70000002, "y.zql"), "Worlds|*.zql\nWorld chunks|*.wld\nContainers|*.kmx\nAll Files|*.*");
    EXPECT_EQ(BuildDialogFilters(0x70000002, "y.txt"), "World chunks|*.wld\nWorlds|*.zql\nContainers|*.kmx\nAll Files|*.*");

    // A name the shell queued is taken by an open, never by a save.
    std::strcpy(gQueuedFileName, "/queued/CITY.KMX");
    gFileNameQueued = 1;
    HeadlessQueueFileChoice(Path("OTHER"));
    // This call and the open below differ only in the title, so the title decides whether it is a
    // save. The save leaves the queued name waiting; the open takes it without a dialog and clears
    // the flag, so it is used once.
    chosen = SelectFile(dir.path().c_str(), "Unnamed.ZQL", "Save World As", 0x50000000);
    EXPECT_EQ(std::string(chosen), Path("OTHER.zql"));
    EXPECT_EQ(gFileNameQueued, 1);
    chosen = SelectFile(dir.path().c_str(), "Unnamed.ZQL", "Open World", 0x50000000);
    EXPECT_EQ(std::string(chosen), "/queued/CITY.KMX");
    EXPECT_EQ(gFileNameQueued, 0);

    HeadlessQueueFileChoice(Path("NOTES"));
    chosen = FileOperationsDialog(dir.path().c_str(), "a.txt", 0);
    EXPECT_EQ(std::string(chosen), Path("NOTES.txt"));
    EXPECT_EQ(gFileListNoContainers, 0);

    // A caller that names no folder (the imports) starts in the worlds folder.
    const std::string worlds = gWorldFolder;
    // Changed only for this check and put back at the end, since the global outlives the test.
    gWorldFolder = dir.path() + "/";
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    EXPECT_EQ(SelectFile("", "*.DXF", "Import DXF", 0), nullptr);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].folder, dir.path() + "/");
    gWorldFolder = worlds;
}

}  // namespace

// Writing through a symbolic link replaces the file the link leads to (through
// a chain of relative links, and creating the file a dangling link names);
// the links stay links.
TEST_F(WholeFile, WritingThroughALinkReplacesItsTarget) {
    std::filesystem::create_directories(Path("real"));
    std::filesystem::create_directories(Path("links"));
    WriteBytes(Path("real/A.BIN"), Bytes(10, 1));
    // A relative link is resolved from the folder that holds the link, not from the current
    // folder. C.BIN leads through B.BIN to real/A.BIN, and D.BIN names a file that does not exist
    // yet.
    ASSERT_EQ(::symlink("../real/A.BIN", Path("links/B.BIN").c_str()), 0);
    ASSERT_EQ(::symlink("B.BIN", Path("links/C.BIN").c_str()), 0);
    ASSERT_EQ(::symlink("../real/NEW.BIN", Path("links/D.BIN").c_str()), 0);

    ASSERT_EQ(WriteWholeFile(Path("links/C.BIN").c_str(), "one", 3), 3);
    EXPECT_EQ(ReadBytes(Path("real/A.BIN")), Bytes({'o', 'n', 'e'}));
    ASSERT_EQ(WriteFileReplacing(Path("links/B.BIN").c_str(), "two", 3, true), 3);
    EXPECT_EQ(ReadBytes(Path("real/A.BIN")), Bytes({'t', 'w', 'o'}));
    // The backup name replaces the last letter of the extension with 1 and holds the content from
    // before this write.
    EXPECT_EQ(ReadBytes(Path("real/A.BI1")), Bytes({'o', 'n', 'e'}));  // the backup beside the real file
    ASSERT_EQ(WriteWholeFile(Path("links/D.BIN").c_str(), "new", 3), 3);
    EXPECT_EQ(ReadBytes(Path("real/NEW.BIN")), Bytes({'n', 'e', 'w'}));
    for (const char* link : {"links/B.BIN", "links/C.BIN", "links/D.BIN"})
        EXPECT_TRUE(std::filesystem::is_symlink(Path(link))) << link;
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Path("links"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Neither a backup nor a temporary file may appear beside the links.
    EXPECT_EQ(names, (std::vector<std::string>{"B.BIN", "C.BIN", "D.BIN"}));
}

// A write whose replacement fails at any step, as a failing disk would make
// it, reports the failure and leaves the old file under its name and nothing
// else behind.
TEST_F(WholeFile, AFailedReplacementLeavesTheOldFile) {
    const Bytes old = Pattern(100);
    WriteBytes(Path("OLD.BIN"), old);
    // The last step fails after the rename, when the new file already has the name, so the old
    // content must be put back for the checks to hold.
    for (int32_t step : {REPLACESTEP_FLUSH_FILE, REPLACESTEP_FLUSH_BEFORE, REPLACESTEP_RENAME, REPLACESTEP_FLUSH_AFTER}) {
        gFailReplaceStep = step;
        errno = 0;
        EXPECT_EQ(WriteWholeFile(Path("OLD.BIN").c_str(), "new", 3), -1) << step;
        EXPECT_EQ(errno, EIO) << step;
        EXPECT_EQ(ReadBytes(Path("OLD.BIN")), old) << step;
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, (std::vector<std::string>{"OLD.BIN"})) << step;
    }
    // Left set, this would make later writes in the process fail too. The final write shows that
    // the same path works again after the failures.
    gFailReplaceStep = REPLACESTEP_NONE;
    EXPECT_EQ(WriteWholeFile(Path("OLD.BIN").c_str(), "new", 3), 3);
}
