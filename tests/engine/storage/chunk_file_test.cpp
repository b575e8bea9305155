/*
 * Exercises the chunk layer through real files in a temporary folder: saving, loading and
 * measuring single chunks, and the same for members of .KMX containers, which are addressed as
 * container path, separator and member name. Expected bytes are laid out by hand from offsets, so
 * an error shared by writer and reader still shows. Results arrive as return values, in
 * gFileErrorText and as recorded alerts; these and the prompt states are globals, several of which
 * the fixture resets before a test. Among the flags passed, 0 works silently, 1 is interactive and
 * 2 asks no version question. Steps within a test build on one another, so their order matters.
 */
#include "engine/storage/chunk_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_stamp.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "tests/engine/storage/file_size_limit.h"
#include "tests/support/message_block.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Texts about paths that are not found show the path in upper case, and the expected texts are
// built with this. The cast matters because toupper is undefined for negative char values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A system message block holding the texts the chunk layer formats.
void FillChunkMessages() {
    std::string group;
    // Joins fields 0 to 34 with backslashes, without one in front of the first. An error code
    // selects its field, so code 9 appears in an alert as "<reason 9>".
    for (int i = 0; i <= 34; ++i) group += (i ? "\\" : "") + std::string("<reason ") + std::to_string(i) + ">";
    Bytes header(256, 0);
    std::memcpy(header.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(header.data() + CHUNK_TAG, "MESS", 4);
    // Text 220 becomes the header line of a saved chunk, such as "World file CITY.WLD, save 42,
    // format 5.10". Texts 2545, 2546 and 2552 are the alerts that the tests compare word for word.
    UseMessageTexts({
                        {220, "%s file %s, save %d, format %d.%02d"},
                        {394, "THMB"},
                        {2545, "Cannot use %s: %s"},
                        {2546, "Replace %s?"},
                        {2552, "%s is newer than this program."},
                        {2555, group},
                    },
                    header);
}

// A chunk: banner, tag, a version, and a recognisable body.
Bytes MakeChunk(const char* tag, size_t body, uint8_t seed, uint16_t version = 0x050A) {
    // Header bytes not set below stay zero, so the save counter starts at 0 and the first save
    // makes it 1.
    Bytes c(256 + body, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(c.data() + CHUNK_TAG, tag, 4);
    // The high byte is the major and the low byte the minor version: 0x050A is 5.10.
    c[CHUNK_VERSION_MAJOR] = static_cast<uint8_t>(version >> 8);
    c[CHUNK_VERSION_MINOR] = static_cast<uint8_t>(version);
    // The first body byte equals the seed, so byte 256 of a file is enough to tell which save it
    // came from. Later values wrap at 256.
    for (size_t i = 0; i < body; ++i) c[256 + i] = static_cast<uint8_t>(seed + i * 7);
    return c;
}

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// The directory entry i of a container file.
struct Entry {
    std::string name;
    int32_t offset, length;
};
// Entries follow the 256-byte header and a 16-bit count, hence 258. Each takes 22 bytes: 14 for a
// zero-terminated name, then offset and length. Entry 1 starts at 280. The caller must make sure
// that entry i lies within c.
Entry EntryOf(const Bytes& c, int i) {
    const uint8_t* e = c.data() + 258 + 22 * i;
    return {reinterpret_cast<const char*>(e), LoadI32(e, 14), LoadI32(e, 18)};
}

class ChunkFile : public ::testing::Test {
protected:
    void SetUp() override {
        FillChunkMessages();
        gWorldLoaded = 1;
        // What earlier tests in the process left: their alerts, a script
        // load, a save in place and refused chunk kinds.
        HeadlessClearAlerts();
        gLoadingFromScript = 0;
        gSavingInPlace = 0;
        std::fill(std::begin(gChunkAccessFlags), std::end(gChunkAccessFlags), 0);
        gNewerVersionPrompt = 0;
    }
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    // The data is taken by value because SaveChunkFile updates the header in the block it is
    // given; the caller's chunk stays as it was made.
    int32_t Save(const std::string& path, Bytes data, const char* id, int32_t flags = 0) {
        return SaveChunkFile(path.c_str(), data.data(), static_cast<int32_t>(data.size()), id, flags);
    }
    Bytes Load(const std::string& path, const char* id, int32_t flags = 0, int32_t capacity = 1 << 20) {
        // The filler keeps bytes that the loader did not write from passing as zeros.
        Bytes b(static_cast<size_t>(capacity), 0xEE);
        int32_t n = LoadChunkFile(path.c_str(), b.data(), capacity, id, flags);
        // A failed load comes back as an empty vector, which is what the tests look for.
        if (n < 0) return {};
        b.resize(static_cast<size_t>(n));
        return b;
    }
    TempDir dir;
};

TEST_F(ChunkFile, PlainChunkRoundTripPreparesTheHeader) {
    Bytes world = MakeChunk("WRLD", 1000, 3);
    StoreI32(world.data(), CHUNK_COUNTER, 41);
    // Byte 227 and the number at 228 get values other than zero to show that saving clears both.
    world[227] = 9;
    StoreI32(world.data(), 228, 77);
    // Copied before the save, since the save changes world itself.
    Bytes given = world;
    ASSERT_EQ(SaveChunkFile(Path("CITY.WLD").c_str(), world.data(), 1256, "WRLD", 0), 1256);

    Bytes file = ReadBytes(Path("CITY.WLD"));
    EXPECT_EQ(world, file);  // the block in memory goes on from this save's counter
    ASSERT_EQ(file.size(), 1256u);
    Bytes expected = given;
    StoreI32(expected.data(), CHUNK_COUNTER, 42);
    expected[227] = 0;
    StoreI32(expected.data(), 228, 0);
    // Bytes 48 to 199 are wiped before the header line is written, so nothing of an older, longer
    // text can remain behind it.
    std::memset(expected.data() + 48, 0, 152);
    const char text[] = "World file CITY.WLD, save 42, format 5.10";
    std::memcpy(expected.data() + 48, text, sizeof text - 1);
    EXPECT_EQ(file, expected);

    // The file was saved as CITY.WLD, so this also shows that file names are found whatever their
    // case.
    EXPECT_EQ(GetChunkFileSize(Path("city.wld").c_str(), "WRLD", 0), 1256);
    EXPECT_EQ(Load(Path("city.wld"), "WRLD"), expected);
    EXPECT_EQ(Load(Path("CITY.WLD"), nullptr), expected);  // no id: the raw file
}

TEST_F(ChunkFile, NewerVersionKeepsItsHeaderText) {
    // 0x050B is version 5.11, one minor step above the 5.10 that the program writes. The header
    // text must survive, while the counter still goes from 0 to 1.
    Bytes newer = MakeChunk("SHAP", 10, 1, 0x050B);
    std::memcpy(newer.data() + 48, "kept", 4);
    ASSERT_EQ(Save(Path("A.SHP"), newer, "SHAP"), 266);
    Bytes file = ReadBytes(Path("A.SHP"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 48)), "kept");
    EXPECT_EQ(LoadI32(file.data(), CHUNK_COUNTER), 1);
    EXPECT_EQ(file[254], 5);
    EXPECT_EQ(file[255], 11);
}

TEST_F(ChunkFile, ContainerRoundTripWithReplacement) {
    Bytes world = MakeChunk("WRLD", 500, 1);
    Bytes shapes = MakeChunk("SHAP", 300, 2);
    ASSERT_EQ(Save(Path("W.KMX") + "\\CITY.WLD", world, "WRLD"), 756);

    // A new container: header text from 49, one member at 280.
    Bytes c = ReadBytes(Path("W.KMX"));
    // The first member starts at 256 + 2 + 22 = 280, after header, count and one entry. The member
    // itself has 256 + 500 bytes.
    ASSERT_EQ(c.size(), 280u + 756u);
    Bytes header(256, 0);
    std::memcpy(header.data(), kChunkBanner, sizeof kChunkBanner);
    const char text[] = "KMX file W.KMX, save 0, format 5.10";
    // A container's header line starts one byte later than that of a plain chunk, at 49 and not
    // 48.
    std::memcpy(header.data() + 49, text, sizeof text - 1);
    std::memcpy(header.data() + CHUNK_TAG, ".KMX", 4);
    header[254] = 5;
    header[255] = 10;
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 256), header);
    EXPECT_EQ(LoadI16(c.data(), 256), 1);
    Entry e0 = EntryOf(c, 0);
    EXPECT_EQ(e0.name, "CITY.WLD");
    EXPECT_EQ(e0.offset, 280);
    EXPECT_EQ(e0.length, 756);

    // A second member through "/", then the first one replaced by a longer chunk.
    ASSERT_EQ(Save(Path("w.kmx") + "/city.shp", shapes, "SHAP"), 556);
    Bytes bigger = MakeChunk("WRLD", 900, 5);
    ASSERT_EQ(Save(Path("W.KMX") + "\\City.Wld", bigger, "WRLD"), 1156);

    c = ReadBytes(Path("W.KMX"));
    EXPECT_EQ(LoadI16(c.data(), 256), 2);
    // The container was created as save 0 and rewritten twice since, once for each later member
    // save.
    EXPECT_EQ(LoadI32(c.data(), CHUNK_COUNTER), 2);
    Entry a = EntryOf(c, 0), b = EntryOf(c, 1);
    // A replaced member keeps its entry: CITY.WLD stays first although it was saved last.
    EXPECT_EQ(a.name, "CITY.WLD");
    EXPECT_EQ(b.name, "CITY.SHP");
    // The second entry adds 22 bytes to the directory, so the first member moves from 280 to 302.
    // The next one follows without a gap.
    EXPECT_EQ(a.offset, 258 + 44);
    EXPECT_EQ(a.length, 1156);
    EXPECT_EQ(b.offset, a.offset + a.length);
    EXPECT_EQ(c.size(), static_cast<size_t>(b.offset + b.length));

    // Member lookup ignores case and takes either separator.
    Bytes w = Load(Path("w.kmx") + "/city.wld", "WRLD");
    ASSERT_EQ(w.size(), 1156u);
    // Only the bodies are compared, since saving has changed the members' headers.
    EXPECT_TRUE(std::equal(w.begin() + 256, w.end(), bigger.begin() + 256));
    Bytes s = Load(Path("W.KMX") + "\\CITY.SHP", "SHAP");
    ASSERT_EQ(s.size(), 556u);
    EXPECT_TRUE(std::equal(s.begin() + 256, s.end(), shapes.begin() + 256));
    EXPECT_EQ(GetChunkFileSize((Path("W.KMX") + "\\city.shp").c_str(), "SHAP", 0), 556);

    // The container named alone gives its first member of the kind.
    EXPECT_EQ(Load(Path("W.KMX"), "SHAP"), s);
    EXPECT_NE(std::string(ResolveDataPath(Path("W.KMX").c_str(), "SHAP")).find("\\CITY.SHP"), std::string::npos);

    // Each rewrite left the previous container as a backup; no temporary file remains.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"W.KM1", "W.KM2", "W.KMX"}));
    EXPECT_TRUE(HeadlessAlerts().empty());  // not interactive: no question
}

TEST_F(ChunkFile, ReplacingAMemberAsksOnlyWhenInteractive) {
    ASSERT_GT(Save(Path("W.KMX") + "\\A.WLD", MakeChunk("WRLD", 10, 1), "WRLD"), 0);
    Bytes before = ReadBytes(Path("W.KMX"));
    // Queued before the save, because the question is asked and answered inside that call.
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(Save(Path("W.KMX") + "\\A.WLD", MakeChunk("WRLD", 20, 2), "WRLD", 1), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Replace A.WLD?");
    // Type 2 with button kind 3 marks a question that can be cancelled; error alerts have type 3
    // and button kind 1.
    EXPECT_EQ(HeadlessAlerts()[0].messageType, 2);
    EXPECT_EQ(HeadlessAlerts()[0].buttonKind, 3);
    EXPECT_EQ(ReadBytes(Path("W.KMX")), before);

    HeadlessClearAlerts();
    // The same save without the interactive flag replaces the member unasked: 256 + 20 = 276
    // bytes.
    EXPECT_EQ(Save(Path("W.KMX") + "\\A.WLD", MakeChunk("WRLD", 20, 2), "WRLD", 0), 276);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

TEST_F(ChunkFile, DirectoryHoldsAtMost32Members) {
    for (int i = 0; i < 32; ++i)
        ASSERT_GT(Save(Path("W.KMX") + "\\M" + std::to_string(i) + ".BIN", Bytes(10, uint8_t(i)), nullptr), 0) << i;
    Bytes full = ReadBytes(Path("W.KMX"));
    EXPECT_EQ(LoadI16(full.data(), 256), 32);
    // M0 to M31 fill the directory, so M32 would be the 33rd member.
    EXPECT_EQ(Save(Path("W.KMX") + "\\M32.BIN", Bytes(10, 1), nullptr), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: Binary file " + Path("W.KMX") + "\\M32.BIN - KMX directory full.");
    EXPECT_EQ(ReadBytes(Path("W.KMX")), full);

    // A stored count above 32 reads as 32.
    StoreI16(full.data(), 256, 40);
    WriteBytes(Path("W.KMX"), full);
    EXPECT_EQ(GetChunkFileSize((Path("W.KMX") + "\\M31.BIN").c_str(), nullptr, 0), 10);
    // Member 31 consists of ten bytes of value 31, so the last readable entry is shown to lead to
    // its own data.
    EXPECT_EQ(Load(Path("W.KMX") + "\\M31.BIN", nullptr), Bytes(10, 31));
}

// A container whose directory claims more than 32 members is read as its
// first 32, so it is never rewritten: saving a member or a member's stamp is
// refused and the container stays as it is.
TEST_F(ChunkFile, ContainersClaimingMoreThan32MembersAreNotRewritten) {
    for (int i = 0; i < 32; ++i) {
        std::string member = Path("W.KMX") + "\\M" + std::to_string(i) + ".WLD";
        ASSERT_GT(Save(member, MakeChunk("WRLD", 4, uint8_t(i)), "WRLD"), 0);
    }
    // Two members more than a directory holds, as another program might write them.
    Bytes c = ReadBytes(Path("W.KMX"));
    // Each extra member has 260 bytes, a header and 4 bytes of body.
    Bytes extra = MakeChunk("WRLD", 4, 99);
    Bytes entries(2 * 22, 0);
    for (int k = 0; k < 2; ++k) {
        std::string name = "X" + std::to_string(k) + ".WLD";
        std::memcpy(entries.data() + 22 * k, name.c_str(), name.size());
        // The offsets are those of the finished file: the old size, plus 44 bytes for the two new
        // entries, plus 260 for the second extra member.
        StoreI32(entries.data(), size_t(22 * k + 14), int32_t(c.size() + entries.size() + extra.size() * size_t(k)));
        StoreI32(entries.data(), size_t(22 * k + 18), int32_t(extra.size()));
    }
    // Has to run before the insertion. The 44 bytes go in ahead of the member data, so each of the
    // 32 old members moves by that much.
    for (int i = 0; i < 32; ++i) StoreI32(c.data(), size_t(258 + 22 * i + 14), EntryOf(c, i).offset + 44);
    c.insert(c.begin() + 258 + 22 * 32, entries.begin(), entries.end());
    for (int k = 0; k < 2; ++k) c.insert(c.end(), extra.begin(), extra.end());
    StoreI16(c.data(), 256, 34);
    WriteBytes(Path("W.KMX"), c);
    const Bytes last = Load(Path("W.KMX") + "\\M31.WLD", "WRLD"), want = MakeChunk("WRLD", 4, 31);
    ASSERT_EQ(last.size(), want.size());
    EXPECT_TRUE(std::equal(last.begin() + 256, last.end(), want.begin() + 256));

    uint8_t stamp[kWorldStampSize] = {};
    const std::string member = Path("W.KMX") + "\\M0.WLD";
    // M0 exists, so this save would only replace it. It is still refused, since a rewrite from the
    // 32 entries read would lose the two others.
    EXPECT_EQ(Save(member, MakeChunk("WRLD", 8, 7), "WRLD"), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + member + " - KMX directory full.");
    EXPECT_EQ(WriteWorldStamp(member.c_str(), stamp, 0), -1);
    EXPECT_EQ(ReadBytes(Path("W.KMX")), c);
    // Both backups come from the 32 saves above; the two refused writes have added nothing.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"W.KM1", "W.KM2", "W.KMX"}));
}

// A temporary file's name is never the backup name of any file, its own
// included: rebuilding a container that carries a stamp (whose rewrite
// keeps a '1' backup of the new file, then dropped) leaves exactly the
// container and its backups, whatever names the temporary files got.
TEST_F(ChunkFile, TemporaryNamesNeverTakeBackupNames) {
    // One name would prove little, because a clash depends on the characters a name happens to
    // get. The call also creates the file, so it is removed each time.
    for (int i = 0; i < 1000; ++i) {
        std::string t = MakeUniqueTempFile(dir.path(), "kmx");
        // A backup name has the last character of the extension replaced, as W.KMX becomes W.KM1.
        // A temporary name that already ended in 1 would be its own backup name.
        ASSERT_NE(BackupName(t, '1'), t);
        ASSERT_NE(BackupName(t, '2'), t);
        std::remove(t.c_str());
    }
    ASSERT_GT(Save(Path("W.KMX") + "\\A.WLD", MakeChunk("WRLD", 4, 1), "WRLD"), 0);
    uint8_t stamp[kWorldStampSize] = {};
    StoreI32(stamp, STAMP_PRESENCE, -1);
    // The path names no member, so the stamp goes to the container itself.
    ASSERT_EQ(WriteWorldStamp(Path("W.KMX").c_str(), stamp, 0), 0);
    ASSERT_GT(Save(Path("W.KMX") + "\\B.WLD", MakeChunk("WRLD", 4, 2), "WRLD"), 0) << gFileErrorText;
    EXPECT_EQ(Load(Path("W.KMX") + "\\B.WLD", "WRLD").size(), 260u);
    // An offset other than zero shows that the stamp was carried over into the rebuilt container.
    EXPECT_NE(LoadI32(ReadBytes(Path("W.KMX")).data(), CHUNK_STAMP_OFFSET), 0);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"W.KM1", "W.KM2", "W.KMX"}));
}

// Damaged containers are refused with a report, and neither loading nor
// saving a member changes a byte of them.
TEST_F(ChunkFile, DamagedContainersAreRefused) {
    ASSERT_GT(Save(Path("GOOD.KMX") + "\\A.WLD", MakeChunk("WRLD", 40, 1), "WRLD"), 0);
    ASSERT_GT(Save(Path("GOOD.KMX") + "\\B.SHP", MakeChunk("SHAP", 40, 2), "SHAP"), 0);
    const Bytes good = ReadBytes(Path("GOOD.KMX"));  // members at 302 (296 bytes) and 598 (296 bytes)

    // A row breaks the good container in one way and gives the end of the error text it must
    // cause. The offsets used are 258 for entry 0, 280 for entry 1 and 302 for the data of the
    // first member.
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* reason;
        // Decides whether saving and copying are tried too; with a sound directory those two need
        // not fail.
        bool directoryBroken = true;  // false: only that member is unfit for loading
    };
    const Case cases[] = {
        {"shorter than a header", [](Bytes& c) { c.resize(100); }, " invalid."},
        {"cut inside the directory", [](Bytes& c) { c.resize(270); }, "."},
        {"banner changed", [](Bytes& c) { c[3] ^= 0x20; }, " invalid."},
        {"not a container", [](Bytes& c) { std::memcpy(c.data() + CHUNK_TAG, "WRLD", 4); }, " invalid."},
        {"negative count", [](Bytes& c) { StoreI16(c.data(), 256, -3); }, " invalid."},
        {"name without terminator", [](Bytes& c) { std::memset(c.data() + 258, 'A', 14); }, " invalid."},
        {"member beyond the end", [](Bytes& c) { StoreI32(c.data(), 258 + 22 + 18, 5000); }, " invalid."},
        {"negative length", [](Bytes& c) { StoreI32(c.data(), 258 + 18, -1); }, " invalid."},
        {"offset inside the directory", [](Bytes& c) { StoreI32(c.data(), 258 + 14, 260); }, " invalid."},
        {"overlapping members", [](Bytes& c) { StoreI32(c.data(), 258 + 22 + 14, 400); }, " invalid."},
        {"file cut in the last member", [](Bytes& c) { c.resize(c.size() - 10); }, " invalid."},
        {"member of another kind", [](Bytes& c) { std::memcpy(c.data() + 302 + CHUNK_TAG, "SHAP", 4); }, " invalid.",
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes bad = good;
        k.damage(bad);
        WriteBytes(Path("BAD.KMX"), bad);
        // A.WLD is the member asked for even where only the entry of B.SHP is damaged: the whole
        // directory has to hold before any member is used.
        std::string member = Path("BAD.KMX") + "\\A.WLD";
        gFileErrorText.clear();
        EXPECT_TRUE(Load(member, "WRLD").empty());
        EXPECT_EQ(gFileErrorText.substr(0, 7), "ERROR: ");
        // Only the beginning and the end are compared, because the middle depends on the path and
        // on the kind of damage.
        EXPECT_EQ(gFileErrorText.substr(gFileErrorText.size() - std::strlen(k.reason)), k.reason) << gFileErrorText;
        EXPECT_EQ(ReadBytes(Path("BAD.KMX")), bad);
        if (!k.directoryBroken) continue;
        EXPECT_EQ(Save(member, MakeChunk("WRLD", 8, 9), "WRLD"), -1);
        EXPECT_EQ(ReadBytes(Path("BAD.KMX")), bad);
        std::string copy;
        EXPECT_EQ(ExtractMemberToTempFile(member.c_str(), &copy, 0), -1);
    }
    // BAD.KMX has no backup, so no save got as far as replacing it. GOOD.KM1 comes from adding the
    // second member during set-up.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"BAD.KMX", "GOOD.KM1", "GOOD.KMX"}));
}

TEST_F(ChunkFile, HeaderChecksByKindAndVersion) {
    struct Case {
        const char* what;
        Bytes chunk;
        const char* id;
        const char* text;  // empty: accepted
    };
    Bytes unbannered = MakeChunk("WRLD", 4, 0);
    unbannered[0] = 'X';
    Bytes cutShort = MakeChunk("WRLD", 0, 0);
    // 200 bytes are fewer than the 256 of a header.
    cutShort.resize(200);
    // The lowest accepted version depends on the kind: a configuration passes at 1.7 and fails at
    // 1.6, while a world passes at 1.0 and fails at 0.9. SOUN has no kind name, so its text starts
    // with a blank.
    const Case cases[] = {
        {"world 1.0", MakeChunk("WRLD", 4, 0, 0x0100), "WRLD", ""},
        {"configuration 1.7", MakeChunk("CNFG", 4, 0, 0x0107), "CNFG", ""},
        {"configuration 1.6", MakeChunk("CNFG", 4, 0, 0x0106), "CNFG", "Configuration file F format is obsolete."},
        {"world 0.9", MakeChunk("WRLD", 4, 0, 0x0009), "WRLD", "World file F format is obsolete."},
        {"wrong kind", MakeChunk("SHAP", 4, 0), "WRLD", "World file F invalid."},
        {"font", MakeChunk("PALT", 4, 0), "FONT", "FONT file F invalid."},
        {"sound", MakeChunk("SHAP", 4, 0), "SOUN", " file F invalid."},
        {"no banner", unbannered, "WRLD", "World file F invalid."},
        {"header cut short", cutShort, "WRLD", "World file F invalid."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WriteBytes(Path("F"), k.chunk);
        gFileErrorText.clear();
        int32_t n = GetChunkFileSize(Path("F").c_str(), k.id, 0);
        // An accepted chunk is measured whole, header included.
        if (!*k.text) {
            EXPECT_EQ(n, static_cast<int32_t>(k.chunk.size()));
        } else {
            EXPECT_EQ(n, -1);
            std::string expected = k.text;
            // The rows write F for the file, and the full path is put in here. Searching with a
            // blank on both sides keeps other letters F out of it.
            expected.replace(expected.find(" F "), 3, " " + Path("F") + " ");
            EXPECT_EQ(gFileErrorText, "ERROR: " + expected);
        }
    }
    // With relaxed loading the banner is not compared.
    WriteBytes(Path("F"), unbannered);
    gRelaxedLoading = 1;
    EXPECT_EQ(GetChunkFileSize(Path("F").c_str(), "WRLD", 0), 260);
}

TEST_F(ChunkFile, NewerVersionQuestion) {
    // 0x050B is 5.11 and counts as newer than the program's 5.10.
    ASSERT_GT(Save(Path("NEW.WLD"), MakeChunk("WRLD", 4, 0, 0x050B), "WRLD"), 0);
    // A whole-world load asks once; Cancel refuses the chunk.
    gNewerVersionPrompt = 1;
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_TRUE(Load(Path("NEW.WLD"), "WRLD", 1).empty());
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Path("NEW.WLD") + " is newer than this program.");
    // The question moves the state from 1 to 2, even when the answer is Cancel. The next load in
    // this state therefore succeeds and asks nothing.
    EXPECT_EQ(gNewerVersionPrompt, 2);
    EXPECT_EQ(Load(Path("NEW.WLD"), "WRLD", 1).size(), 260u);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);

    // Outside a world load every interactive read may ask; report mode 2 never does.
    gNewerVersionPrompt = 0;
    // No answer is queued here, and the load still goes through after its alert.
    EXPECT_EQ(Load(Path("NEW.WLD"), "WRLD", 1).size(), 260u);
    EXPECT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_EQ(Load(Path("NEW.WLD"), "WRLD", 2).size(), 260u);
    EXPECT_EQ(HeadlessAlerts().size(), 2u);
}

TEST_F(ChunkFile, TooLargeLeavesTheBufferAlone) {
    // 256 + 744 gives a chunk of 1000 bytes, too long for the 512-byte buffer.
    ASSERT_GT(Save(Path("BIG.WLD"), MakeChunk("WRLD", 744, 1), "WRLD"), 0);
    Bytes buffer(512, 0xAB);
    EXPECT_EQ(LoadChunkFile(Path("BIG.WLD").c_str(), buffer.data(), 512, "WRLD", 0), -1);
    // The untouched pattern shows that the length is checked before anything is stored; not even
    // the first 512 bytes may arrive.
    EXPECT_EQ(buffer, Bytes(512, 0xAB));
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + Path("BIG.WLD") + " too large.");
    EXPECT_STREQ(gMessageText, gFileErrorText.c_str());
}

TEST_F(ChunkFile, ErrorTextsWhileLoadingAndSaving) {
    // The folder W does not exist. Loading reports the file as not found, while saving reports
    // that the path is not found.
    std::string missing = Path("W") + "\\CITY.WLD";
    EXPECT_TRUE(Load(missing, "WRLD").empty());
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + Upper(missing) + " not found.");
    EXPECT_EQ(Save(missing, MakeChunk("WRLD", 4, 0), "WRLD"), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + Upper(missing) + " path not found.");
    EXPECT_EQ(Save(Path("A.FNT"), {}, "FONT"), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: FONT file " + Path("A.FNT") + " - no data to save.");
    EXPECT_EQ(Save(Path("A.YVJ"), MakeChunk("SOUN", 4, 0), "SOUN"), -1);
    // Two blanks follow the colon because the SOUN kind has an empty name.
    EXPECT_EQ(gFileErrorText, "ERROR:  file " + Path("A.YVJ") + " can't save to .YVJ script file.");
    // Bit 0x02 in entry 2 denies saving WRLD chunks. SetUp clears the flags again before the next
    // test.
    gChunkAccessFlags[2] = 0x02;
    EXPECT_EQ(Save(Path("B.WLD"), MakeChunk("WRLD", 4, 0), "WRLD"), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + Path("B.WLD") + " access denied.");
    EXPECT_FALSE(FileExists(Path("B.WLD")));

    // Interactive: the reason is the code's field of the message group, in an error alert.
    EXPECT_TRUE(Load(missing, "WRLD", 1).empty());
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Cannot use CITY.WLD: <reason 9>");
    EXPECT_EQ(HeadlessAlerts()[0].messageType, 3);
    EXPECT_EQ(HeadlessAlerts()[0].buttonKind, 1);
    // Script loads get the result without an alert.
    gLoadingFromScript = 1;
    EXPECT_TRUE(Load(missing, "WRLD", 1).empty());
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
}

TEST_F(ChunkFile, BackupGenerations) {
    // The first save finds no file and asks nothing, so three saves give two questions. The seeds
    // 1 to 3 mark the generations.
    for (int i = 1; i <= 3; ++i) ASSERT_GT(Save(Path("CITY.WLD"), MakeChunk("WRLD", 4, uint8_t(i)), "WRLD", 1), 0);
    EXPECT_EQ(HeadlessAlerts().size(), 2u);  // the replace question for each existing file
    EXPECT_EQ(ReadBytes(Path("CITY.WLD"))[256], 3);
    // The newest backup ends in 1 and the older one in 2, so each save moves the earlier contents
    // on by one name.
    EXPECT_EQ(ReadBytes(Path("CITY.WL1"))[256], 2);
    EXPECT_EQ(ReadBytes(Path("CITY.WL2"))[256], 1);

    // Cancel keeps everything; saving in place does not ask.
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(Save(Path("CITY.WLD"), MakeChunk("WRLD", 4, 9), "WRLD", 1), -1);
    EXPECT_EQ(ReadBytes(Path("CITY.WLD"))[256], 3);
    gSavingInPlace = 1;
    EXPECT_GT(Save(Path("CITY.WLD"), MakeChunk("WRLD", 4, 9), "WRLD", 1), 0);
    // Two questions from the loop and the cancelled one make three; the save in place has added
    // none.
    EXPECT_EQ(HeadlessAlerts().size(), 3u);
    // Saving in place skips the question but not the backup: the contents of seed 3 are kept.
    EXPECT_EQ(ReadBytes(Path("CITY.WL1"))[256], 3);
}

TEST_F(ChunkFile, WriteProtectedFiles) {
    ASSERT_GT(Save(Path("RO.WLD"), MakeChunk("WRLD", 4, 1), "WRLD"), 0);
    ASSERT_GT(Save(Path("RO.KMX") + "\\A.WLD", MakeChunk("WRLD", 4, 1), "WRLD"), 0);
    ::chmod(Path("RO.WLD").c_str(), 0444);
    ::chmod(Path("RO.KMX").c_str(), 0444);
    Bytes plain = ReadBytes(Path("RO.WLD")), container = ReadBytes(Path("RO.KMX"));

    // Without the interactive flag the reason is only left in gFileErrorText; the same save with
    // the flag also raises an alert.
    EXPECT_EQ(Save(Path("RO.WLD"), MakeChunk("WRLD", 4, 2), "WRLD", 0), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + Path("RO.WLD") + " - write protected.");
    EXPECT_EQ(Save(Path("RO.WLD"), MakeChunk("WRLD", 4, 2), "WRLD", 1), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Cannot use RO.WLD: <reason 34>");
    EXPECT_EQ(Save(Path("RO.KMX") + "\\A.WLD", MakeChunk("WRLD", 4, 2), "WRLD", 1), -1);
    // For a container the alert names the member, although it is the container that cannot be
    // written.
    EXPECT_EQ(HeadlessAlerts().back().text, "Cannot use A.WLD: <reason 34>");
    EXPECT_EQ(ReadBytes(Path("RO.WLD")), plain);
    EXPECT_EQ(ReadBytes(Path("RO.KMX")), container);
    // Neither backups nor temporary files are left, so the refusal comes before any file is
    // renamed or remains behind.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"RO.KMX", "RO.WLD"}));
}

TEST_F(ChunkFile, DiskFullLeavesTheContainer) {
    // This container has 280 + 1256 = 1536 bytes and fits under the limit set below. With B.WLD it
    // would need 302 + 1256 + 8256 = 9814 bytes.
    ASSERT_GT(Save(Path("W.KMX") + "\\A.WLD", MakeChunk("WRLD", 1000, 1), "WRLD"), 0);
    Bytes before = ReadBytes(Path("W.KMX"));
    // A file-size limit stands in for a full disk.
    FileSizeLimit limit(4096);
    // Without a working limit the save would succeed and the test would show nothing.
    ASSERT_TRUE(limit.set);
    EXPECT_EQ(Save(Path("W.KMX") + "\\B.WLD", MakeChunk("WRLD", 8000, 2), "WRLD"), -1);
    EXPECT_EQ(gFileErrorText, "ERROR: World file " + Path("W.KMX") + "\\B.WLD - disk full.");
    EXPECT_EQ(ReadBytes(Path("W.KMX")), before);
    // The single name shows that the unfinished new file was removed and that no backup had been
    // made yet.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"W.KMX"}));
}

TEST_F(ChunkFile, ResolvesBareNamesNextToTheConfiguration) {
    std::filesystem::create_directory(Path("HOME"));
    ASSERT_GT(Save(Path("HOME/DEFAULT.KMX") + "\\SYS.MSG", MakeChunk("MESS", 4, 1), "MESS"), 0);
    ASSERT_GT(Save(Path("HOME/OTHER.WLD"), MakeChunk("WRLD", 4, 2), "WRLD"), 0);
    // The trailing backslash places the default folder inside the container, so a bare name is
    // first looked up as a member there.
    gDefaultDir = Path("HOME/DEFAULT.KMX") + "\\";
    gFileOpIsLoad = 1;
    // A member of the configuration's container, compared after upper-casing.
    EXPECT_EQ(std::string(ResolveDataPath("sys.msg", "MESS")), Path("HOME/DEFAULT.KMX") + "\\SYS.MSG");
    // Not a member: the container's folder.
    EXPECT_EQ(std::string(ResolveDataPath("other.wld", "WRLD")),
              std::filesystem::canonical(Path("HOME/OTHER.WLD")).string());
    // The load finds the member from its bare name as well, so callers need not resolve the name
    // first.
    EXPECT_EQ(Load("sys.msg", "MESS").size(), 260u);
}

TEST_F(ChunkFile, MemberCopiesAndDeviceRefusal) {
    // 70000 does not fit in 16 bits, so a length or position cut to that size would spoil the
    // copy.
    Bytes slot(70000);
    for (size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<uint8_t>(i * 13);
    ASSERT_GT(Save(Path("W.KMX") + "\\SLOT.BIN", slot, nullptr), 0);
    ASSERT_GT(Save(Path("W.KMX") + "\\EVIL.DEV", Bytes(300, 0x90), nullptr), 0);

    std::string copy;
    ASSERT_EQ(ExtractMemberToTempFile((Path("W.KMX") + "\\slot.bin").c_str(), &copy, 0), 0);
    EXPECT_EQ(ReadBytes(copy), slot);
    EXPECT_EQ(gTempFileCount, 1);
    EXPECT_EQ(RemoveLastTempFile(), 0);
    EXPECT_FALSE(FileExists(copy));
    // With no copy left the call still returns 0, so one call too many does no harm.
    EXPECT_EQ(RemoveLastTempFile(), 0);

    // Device libraries are never copied out of a container to be run.
    copy.clear();
    EXPECT_EQ(ExtractMemberToTempFile((Path("W.KMX") + "\\EVIL.DEV").c_str(), &copy, 0), -1);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(gFileErrorText, "ERROR: Binary file " + Path("W.KMX") + "\\EVIL.DEV access denied.");
    EXPECT_EQ(gTempFileCount, 0);

    // A plain path comes back as it is.
    ASSERT_EQ(ExtractMemberToTempFile("/x/PLAIN.DEV", &copy, 0), 0);
    EXPECT_EQ(copy, "/x/PLAIN.DEV");
}

TEST_F(ChunkFile, ScriptMembersAreMeasuredNotRead) {
    const std::string script =
        "Type: .KMX ; a text container\n"
        "NumFiles: 2\nFile: A.WLD\nFile: B.SHP\n"
        "Type: WRLD\n  1 2 3\nEnd_File\n"
        "Type: SHAP\n  4 5\nEnd_File\n";
    WriteBytes(Path("S.YVJ"), Bytes(script.begin(), script.end()));
    // A member runs from the line break before its Type line to the end of End_File, without the
    // break after it. For the second one that is 26 bytes.
    std::string second = "\nType: SHAP\n  4 5\nEnd_File";
    EXPECT_EQ(GetChunkFileSize((Path("S.YVJ") + "\\b.shp").c_str(), nullptr, 0), static_cast<int32_t>(second.size()));
    // Measuring also leaves the member's position in the script in this global. It points at the
    // line break and not at the word Type.
    EXPECT_EQ(gScriptMemberStart, static_cast<int32_t>(script.find("\nType: SHAP")));
    // C.SHP is in none of the File lines, so there is nothing to measure.
    EXPECT_EQ(GetChunkFileSize((Path("S.YVJ") + "\\C.SHP").c_str(), nullptr, 0), -1);
    // With a chunk id, the text fails the header check.
    EXPECT_TRUE(Load(Path("S.YVJ") + "\\A.WLD", "WRLD").empty());
    // Script containers are only read; the text must be the same afterwards, byte for byte.
    EXPECT_EQ(Save(Path("S.YVJ") + "\\A.WLD", MakeChunk("WRLD", 4, 0), "WRLD"), -1);
    EXPECT_EQ(ReadBytes(Path("S.YVJ")), Bytes(script.begin(), script.end()));
}

TEST(ChunkKinds, NamesAndIndices) {
    FillChunkMessages();
    EXPECT_STREQ(ChunkKindName(nullptr), "Binary");
    EXPECT_STREQ(ChunkKindName("CNFG"), "Configuration");
    EXPECT_STREQ(ChunkKindName("RSRC"), "Resource");
    EXPECT_STREQ(ChunkKindName(".KMX"), "KMX");
    // A kind without a name gives an empty string and not null, so it can be put into an error
    // text directly.
    EXPECT_STREQ(ChunkKindName("SOUN"), "");
    EXPECT_EQ(ChunkKindIndex("SPRT"), 8);
    EXPECT_EQ(ChunkKindIndex("RESC"), 9);
    EXPECT_EQ(ChunkKindIndex("THMB"), 13);
    // An unknown tag and a null id share the index 11, so a caller cannot tell the two apart by
    // it.
    EXPECT_EQ(ChunkKindIndex("XYZW"), 11);
    EXPECT_EQ(ChunkKindIndex(nullptr), 11);
}

}  // namespace

// A named pipe, a socket or a folder in place of a chunk file or a container
// is refused at once, with the file's name, and never blocks the program (a
// hang ends the test through the alarm).
TEST_F(ChunkFile, SpecialFilesAreRefusedWithoutBlocking) {
    ::alarm(30);
    // An ordinary open of a pipe for reading waits until a writer appears, and none ever does
    // here.
    ASSERT_EQ(::mkfifo(Path("PIPE.WLD").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("PIPE.KMX").c_str(), 0644), 0);
    std::filesystem::create_directory(Path("DIR.WLD"));
    const std::vector<std::string> plain = {Path("PIPE.WLD"), Path("DIR.WLD")};
    for (const std::string& p : plain) {
        // The plain file functions are tried before the chunk functions, so a hang or a wrong
        // result in the lower layer shows up there first.
        EXPECT_EQ(GetFileLength(p.c_str()), -1) << p;
        uint8_t b[16];
        EXPECT_EQ(ReadWholeFile(p.c_str(), b, sizeof b), -1) << p;
        EXPECT_EQ(GetChunkFileSize(p.c_str(), "WRLD", 0), -1) << p;
        // Only the presence of the path is tested, as the wording may differ between a pipe and a
        // folder.
        EXPECT_NE(gFileErrorText.find(p), std::string::npos) << gFileErrorText;
        EXPECT_TRUE(Load(p, "WRLD").empty()) << p;
        EXPECT_NE(gFileErrorText.find(p), std::string::npos) << gFileErrorText;
    }
    EXPECT_TRUE(Load(Path("PIPE.KMX") + "\\A.WLD", "WRLD").empty());
    EXPECT_NE(gFileErrorText.find(Path("PIPE.KMX")), std::string::npos) << gFileErrorText;
    std::string copy;
    EXPECT_EQ(ExtractMemberToTempFile((Path("PIPE.KMX") + "\\A.WLD").c_str(), &copy, 0), -1);
    char listing[4096];
    // The returned list ends with a null pointer, so a null first entry means that no name was
    // listed.
    EXPECT_EQ(BuildFileSelectorList((Path("PIPE.KMX") + "\\*.*").c_str(), listing, sizeof listing)[0], nullptr);

    // Interactive: the alert names the file.
    HeadlessClearAlerts();
    EXPECT_TRUE(Load(Path("PIPE.WLD"), "WRLD", 1).empty());
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    // Reason 11 sets a special file apart from a missing one, which gives reason 9.
    EXPECT_EQ(HeadlessAlerts()[0].text, "Cannot use PIPE.WLD: <reason 11>");
    ::alarm(0);
}
