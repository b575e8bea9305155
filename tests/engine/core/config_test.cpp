/*
 * Checks how the engine reads its configuration, on chunks that are built byte by byte. Small
 * builders make entries and files, and UseLayout and UsePrefs place the finished chunks in the two
 * global configuration blocks. From there the tests call the check, apply, load and select
 * functions and read the outcome back from the engine's globals. Since those globals outlive a
 * test, the fixture sets up a pretended running engine and gives the blocks back afterwards. A
 * block has to be in place before a loader or selector is called, as these search the blocks for
 * the entry that names a file or holds a table. The damage tests compare state before and after,
 * because a refused file must leave the engine as it was.
 */
#include "engine/core/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A chunk header is 256 bytes, so the body that callers append starts at offset 256. Bytes not set
// here stay zero, among them the record-table offset, which the world builders fill in once they
// know where their list begins.
Bytes Header(const char* tag) {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(c.data() + CHUNK_TAG, tag, 4);
    c[CHUNK_VERSION_MAJOR] = 5;
    c[CHUNK_VERSION_MINOR] = 10;
    return c;
}

// Low byte first, cut to 16 bits. Negative values come out in two's complement, so -1 gives FF FF,
// the end mark of the lists built below, and 4000 gives A0 0F.
void PutI16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length word counts its own four header bytes as well as the payload: 80 payload bytes give a
// length of 84. A reader steps from one entry to the next by adding this length, so entries must
// follow each other without gaps.
Bytes Entry(int type, const Bytes& payload) {
    Bytes e;
    PutI16(e, type);
    PutI16(e, static_cast<int>(4 + payload.size()));
    e.insert(e.end(), payload.begin(), payload.end());
    return e;
}
// The name field has a fixed width of 80 bytes, padded with zeros, which makes the whole entry 84
// bytes. The damage tests rely on that size to find the length word from the chunk's end. A name
// of 80 characters or more would be left without a terminating zero.
Bytes NameEntry(int type, const std::string& name) {
    Bytes p(name.begin(), name.end());
    p.resize(80, 0);
    return Entry(type, p);
}
// A general-settings entry: 53 bytes with fields set by the caller.
Bytes General(std::initializer_list<std::pair<int, std::vector<uint8_t>>> fields) {
    // The offsets in `fields` count from the start of the entry, its four header bytes included,
    // so the payload begins at 4. Nothing checks the bounds: a two-byte field may start at 51 at
    // the latest, as 51 + 2 = 53 is the size of the entry.
    Bytes e = Entry(0, Bytes(49, 0));
    for (auto& [at, bytes] : fields) std::memcpy(e.data() + at, bytes.data(), bytes.size());
    return e;
}
std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The closing -1 is the end mark after the last entry. Tests that add to or cut a finished
// configuration therefore work relative to size() - 2, where that mark lies.
Bytes Config(std::initializer_list<Bytes> entries) {
    Bytes c = Header("CNFG");
    for (const Bytes& e : entries) c.insert(c.end(), e.begin(), e.end());
    PutI16(c, -1);
    return c;
}

// Puts a chunk into an engine block and makes it the layout or preferences block.
void UseBlock(const Bytes& chunk, uint8_t** block, int32_t* cap, int32_t* used) {
    // The old block goes back to the arena first, so the global must hold null or an arena block
    // at this point. Pointers that a test kept into the former block are invalid from here on.
    FreeMemory(*block);
    *block = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(chunk.size())));
    // A fatal assertion in a helper returns from the helper only. The calling test would go on,
    // with the block null and the two sizes unchanged.
    ASSERT_NE(*block, nullptr);
    std::memcpy(*block, chunk.data(), chunk.size());
    *cap = *used = static_cast<int32_t>(chunk.size());
}
void UseLayout(const Bytes& c) { UseBlock(c, &gLayoutBlock, &gLayoutBlockCapacity, &gLayoutBlockUsed); }
void UsePrefs(const Bytes& c) { UseBlock(c, &gConfigBlock, &gConfigBlockCapacity, &gConfigBlockUsed); }

// The chunk is taken by value, which gives SaveChunkFile a writable buffer while the caller's
// bytes stay as they are. Tests can thus save the same chunk again or compare against it later.
void Save(const std::string& path, Bytes chunk, const char* id) {
    ASSERT_GE(SaveChunkFile(path.c_str(), chunk.data(), static_cast<int32_t>(chunk.size()), id, 0), 0) << path;
}

// A WRLD chunk of one root object whose carried bytes (+50 to +53 of its
// header, and a record of type 30 filling the body out to `body` bytes) are a
// recognisable marker, then an empty record list.
constexpr int32_t kMarkerAt = 256 + 50;
// With the default body of 74 the file has 256 + 68 + 2 + 4 = 330 bytes and no filler record. With
// a body of 100 the filler takes 100 - 74 = 26 bytes, the list starts at 256 + 68 + 26 + 2 = 352
// and the file has 356 bytes. Tests use these totals to tell which world was loaded.
Bytes World(uint8_t marker, size_t body = 74) {
    Bytes c = Header("WRLD");
    Bytes root(68, 0);
    StoreU16(root.data(), 2, 68);
    std::fill(root.begin() + 50, root.begin() + 54, marker);
    c.insert(c.end(), root.begin(), root.end());
    // The arithmetic is unsigned, so `body` must be at least 74: a smaller value would wrap round
    // to a huge fill. From 75 to 79 the rest is too small for the record made below, and the chunk
    // keeps its 330 bytes.
    size_t fill = body - 68 - 2 - 4;  // past the end word and the empty record list
    if (fill >= 6) {
        Bytes rec = Entry(30, Bytes(fill - 4, marker));
        c.insert(c.end(), rec.begin(), rec.end());
    }
    PutI16(c, -1);
    // The offset is taken after the object's end word is written and before the list is, so it
    // names the first byte of the list, counted from the start of the chunk.
    StoreI32(c.data(), CHUNK_TABLE_OFFSET, int32_t(c.size()));
    PutI16(c, -1);
    PutI16(c, -1);
    return c;
}

// The loaders on blocks the tests hand the engine's globals, as a started
// engine would hold them; no engine runs meanwhile. The blocks go at the end.
struct ConfigTest : ::testing::Test {
    TempDir dir;
    // Member initialisers run when the fixture is constructed, before SetUp, so these three hold
    // the values from before the exit routines and before the settings made for the test.
    int32_t keptReady_ = gEngineReady;
    int32_t keptFromFile_ = gConfigFromFile;
    std::string keptDefaultDir_ = gDefaultDir;
    void SetUp() override {
        RunExitRoutines();  // an engine an earlier test left running
        // The value decides how a failed load ends: with 1 the loaders return -1, with 0 they end
        // the process with code 255. Tests that want the second case set it to 0 themselves, and
        // TearDown puts the earlier value back.
        gEngineReady = 1;
        gConfigFromFile = 1;
        // The trailing slash matters as the entries hold bare file names such as A.WLD, which are
        // looked for in this directory.
        gDefaultDir = dir.path() + "/";
        gWorldBlockCapacity = 4096;
        gWorldBlock = static_cast<uint8_t*>(AllocMemory(gWorldBlockCapacity));
    }
    void TearDown() override {
        FreeEngineBuffers();
        gEngineReady = keptReady_;
        gConfigFromFile = keptFromFile_;
        gDefaultDir = keptDefaultDir_;
    }
};

// ---- entry selection across the two blocks ---------------------------------------------------------

TEST_F(ConfigTest, WorldEntrySelectionCountsWithinABlockThenFallsBackToTheOther) {
    // Each file carries its own marker byte, so one look at kMarkerAt tells which of the four was
    // loaded. D is also longer than the others, 356 bytes instead of 330, which lets the used size
    // be checked too.
    Save(dir.file("A.WLD"), World(0xA1), "WRLD");
    Save(dir.file("B.WLD"), World(0xB2), "WRLD");
    Save(dir.file("C.WLD"), World(0xC3), "WRLD");
    Save(dir.file("D.WLD"), World(0xD4, 100), "WRLD");

    // Two type-8 entries in the layout block: n = 1 is the second.
    UseLayout(Config({NameEntry(8, "A.WLD"), General({}), NameEntry(8, "B.WLD")}));
    // Both blocks have a second type-8 entry here. B must win over D, as the preferences block is
    // consulted only when the layout block has no entry of that number.
    UsePrefs(Config({NameEntry(8, "C.WLD"), NameEntry(8, "D.WLD")}));
    ASSERT_EQ(LoadConfigWorld(1), 0);
    EXPECT_EQ(gWorldBlock[kMarkerAt], 0xB2);
    EXPECT_EQ(gComponentName[COMP_WORLD], "B.WLD");

    // One in the layout block: n = 1 counts again from 0 in the preferences block.
    UseLayout(Config({NameEntry(8, "A.WLD")}));
    // The layout's single entry is number 0, so it cannot serve n = 1. The count starts afresh in
    // the other block, where number 1 is D. Were the two lists counted as one, n = 1 would give C.
    ASSERT_EQ(LoadConfigWorld(1), 0);
    EXPECT_EQ(gWorldBlock[kMarkerAt], 0xD4);
    EXPECT_EQ(gWorldBlockUsed, 356);

    // No third entry anywhere: nothing changes.
    ASSERT_EQ(LoadConfigWorld(2), 0);
    // An entry number that neither block has counts as success and leaves the loaded world alone.
    // That differs from an entry whose file is missing, which gives -1.
    EXPECT_EQ(gWorldBlock[kMarkerAt], 0xD4);

    // Layout-only loaders never look at the preferences block.
    UsePrefs(Config({NameEntry(20, "C.WLD")}));
    // The preferences block does hold an entry of type 20, so the -1 shows that this loader did
    // not take it from there.
    EXPECT_EQ(LoadConfigWorldResources(0), -1);
}

// The same missing file is asked for twice, once with the engine ready and once while it starts.
// The used size of 330 belongs to world A, which the failed load must not have touched.
TEST_F(ConfigTest, LoaderFailureIsAResultAfterStartAndFatalWhileStarting) {
    Save(dir.file("A.WLD"), World(0xA1), "WRLD");
    UseLayout(Config({NameEntry(8, "A.WLD"), NameEntry(8, "MISSING.WLD")}));
    ASSERT_EQ(LoadConfigWorld(0), 0);
    EXPECT_EQ(LoadConfigWorld(1), -1);
    EXPECT_EQ(gWorldBlock[kMarkerAt], 0xA1);  // the previous world stays
    EXPECT_EQ(gWorldBlockUsed, 330);

    gEngineReady = 0;
    // The exiting call runs in a child process, so this process lives on, and its blocks and
    // globals are the ones the fixture then cleans up.
    EXPECT_EXIT(LoadConfigWorld(1), ::testing::ExitedWithCode(255), "");
}

// Four loaders go through the same two steps: entry 0 names a file of the right kind, entry 1 a
// WRLD file. The wrong file has 330 bytes and the block holds 1000, so lack of room cannot be what
// causes the refusal.
TEST_F(ConfigTest, EveryChunkLoaderTakesItsKindAndRefusesAnother) {
    struct Case {
        int type;
        const char* tag;
        int32_t (*load)(int32_t);
        uint8_t** block;
        int32_t* capacity;
        int32_t* used;
    };
    const Case cases[] = {
        {7, "SHAP", LoadConfigShapes, &gShapeBlock, &gShapeBlockCapacity, &gShapeBlockUsed},
        {14, "FONT", LoadConfigFont, &gFontBlock, &gFontBlockCapacity, &gFontBlockUsed},
        {27, "SOUN", LoadConfigSounds, &gSoundBlock, &gSoundBlockCapacity, &gSoundBlockUsed},
        {11, "MESS", LoadConfigWorldMessages, &gWorldMessageBlock, &gWorldMessageBlockCapacity,
         &gWorldMessageBlockUsed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Bytes good = Header(c.tag);
        // The end mark directly after the header makes an empty list, which each of these kinds
        // must accept. Padding to 300 bytes gives a used size that differs from the 330 of the
        // wrong file, so the last check can tell whether the refused load changed it.
        PutI16(good, -1);
        good.resize(300, 0);
        std::string name = std::string("GOOD") + std::to_string(c.type);
        Save(dir.file(name), good, c.tag);
        Save(dir.file("WRONG" + std::to_string(c.type)), World(1), "WRLD");
        UseLayout(Config({NameEntry(c.type, name), NameEntry(c.type, "WRONG" + std::to_string(c.type))}));
        *c.capacity = 1000;
        *c.block = static_cast<uint8_t*>(AllocMemory(*c.capacity));
        EXPECT_EQ(c.load(0), 0);
        EXPECT_EQ(*c.used, 300);
        EXPECT_EQ(c.load(1), -1);
        EXPECT_EQ(*c.used, 300);
    }
}

// With gConfigFromFile at 0 the world comes from the default data in memory. The layout names a
// file that does not exist, so the load could not succeed if the name were followed.
TEST_F(ConfigTest, BuiltInConfigurationCopiesTheDefaultWorld) {
    Bytes def = World(0x5A, 100);
    gDefaultWorldData = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(def.size())));
    std::memcpy(gDefaultWorldData, def.data(), def.size());
    gDefaultWorldLength = static_cast<int32_t>(def.size());
    gConfigFromFile = 0;
    UseLayout(Config({NameEntry(8, "NOWHERE.WLD")}));
    ASSERT_EQ(LoadConfigWorld(0), 0);
    EXPECT_EQ(gWorldBlockUsed, 356);
    EXPECT_EQ(gWorldBlock[kMarkerAt], 0x5A);
    // Offset 340 lies in the filler record, whose data runs from 328 to 349. Together with the
    // marker in the object header it shows that the copy reached past the first object.
    EXPECT_EQ(gWorldBlock[340], 0x5A);
    EXPECT_EQ(gWorldRecordList, gWorldBlock + 352);

    // A record-table offset beyond the loaded length gives no list.
    StoreI32(gDefaultWorldData, CHUNK_TABLE_OFFSET, 356);
    // The data is 356 bytes long, so an offset of 356 is the first one outside it. The load itself
    // still succeeds, and only the list pointer becomes null.
    ASSERT_EQ(LoadConfigWorld(0), 0);
    EXPECT_EQ(gWorldRecordList, nullptr);
}

// Message records carry a number, a length that counts the four header bytes and the terminating
// zero, and the text: "three" takes 4 + 5 + 1 = 10 bytes. Number 250 stands between two good ones,
// so finding 199 filled shows that a number out of range does not stop the walk.
TEST_F(ConfigTest, WorldMessagesFillTheTableBelow200AndAMissingEntryEmptiesIt) {
    Bytes mess = Header("MESS");
    for (auto [n, text] : std::vector<std::pair<int, std::string>>{{3, "three"}, {250, "too high"}, {199, "last"}}) {
        PutI16(mess, n);
        PutI16(mess, static_cast<int>(4 + text.size() + 1));
        mess.insert(mess.end(), text.begin(), text.end());
        mess.push_back(0);
    }
    PutI16(mess, -1);
    Save(dir.file("W.MSG"), mess, "MESS");
    gWorldMessageBlockCapacity = 1000;
    gWorldMessageBlock = static_cast<uint8_t*>(AllocMemory(1000));
    UseLayout(Config({NameEntry(11, "W.MSG")}));
    ASSERT_EQ(LoadConfigWorldMessages(0), 0);
    EXPECT_STREQ(gWorldMessageTable[3], "three");
    EXPECT_STREQ(gWorldMessageTable[199], "last");
    EXPECT_EQ(gWorldMessageTable[4], nullptr);

    // The layout has one entry of type 11, so number 1 is missing. Unlike the world loader, which
    // keeps what it has, this one clears the table and still reports success.
    ASSERT_EQ(LoadConfigWorldMessages(1), 0);
    EXPECT_EQ(gWorldMessageTable[3], nullptr);
}

// Message 186 supplies the stem of the default names. From the eight letters DATAFILE the last
// gives way to the slot's number counted from 1, so slot 0 becomes DATAFIL1.BIN and slot 5
// DATAFIL6.BIN.
TEST_F(ConfigTest, DataSlotsTakeDefaultNamesAndLoadNamedFiles) {
    Bytes msg = Header("MESS");
    const std::string stem = "DATAFILE";
    PutI16(msg, 186);
    PutI16(msg, static_cast<int>(4 + stem.size() + 1));
    msg.insert(msg.end(), stem.begin(), stem.end());
    msg.push_back(0);
    PutI16(msg, -1);
    // The table has to be filled before LoadDataSlots runs, since the default names are made from
    // its text.
    ASSERT_EQ(FillMessageTable(msg.data(), msg.size()), 1);

    UseLayout(Config({General({})}));
    ASSERT_EQ(LoadDataSlots(), 0);
    EXPECT_EQ(gDataSlotName[0], "DATAFIL1.BIN");
    EXPECT_EQ(gDataSlotName[5], "DATAFIL6.BIN");
    EXPECT_EQ(gDataSlotLength[0], 0);

    // The file is written in lower case and asked for in upper case, so the lookup must find it
    // whatever the case. Its 700 bytes are plain data with no chunk header.
    WriteBytes(dir.file("notes.bin"), Bytes(700, 7));
    UseLayout(Config({NameEntry(5, "NOTES.BIN"), NameEntry(5, "ABSENT.BIN")}));
    ASSERT_EQ(LoadDataSlots(), 0);
    EXPECT_EQ(gDataSlotLength[0], 700);
    EXPECT_EQ(gDataSlots[0][699], 7);
    EXPECT_EQ(gDataSlotName[0], "NOTES.BIN");
    EXPECT_EQ(gComponentName[COMP_DATA], "NOTES.BIN");
    // The second named file is absent. That is no failure: the call returns 0, the slot stays
    // empty, and it bears its default name rather than the one in the entry.
    EXPECT_EQ(gDataSlotLength[1], 0);
    EXPECT_EQ(gDataSlotName[1], "DATAFIL2.BIN");
}

// ---- applying a block --------------------------------------------------------------------------------

TEST_F(ConfigTest, GeneralSettingsApplyTheirCorrections) {
    // The point size is set beforehand because a value out of range is passed over rather than
    // replaced. The 8 seen after applying 3, and later 21, is this one.
    gConfigDrawListPointSize = 8;
    // Offsets count from the start of the entry. Position 4 is the period of timer 1 and 8 that of
    // timer 3. The default move step is split: the low word 0x5678 lies at 31 and the high word
    // 0x12 at 43, which together give 0x125678.
    UsePrefs(Config({General({{4, U16(250)}, {8, U16(0)}, {21, U32(5000)}, {31, U16(0x5678)}, {43, U16(0x12)},
                              {37, U32(0)}, {45, U16(0)}, {47, U16(0)}, {49, U16(3)}, {51, U16(0)}})}));
    gTimerRecords[3].period = 77;
    ASSERT_EQ(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), 0);
    // The entry asked for 5000, which is raised to 6000. The second configuration asks for 6001
    // and gets exactly that, so 6000 is a lower limit and not a fixed value.
    EXPECT_EQ(gConfigDrawListCapacity, 6000u);
    EXPECT_EQ(gConfigDrawListPointSize, 8);  // 3 is out of range
    EXPECT_EQ(gTimeScale, 256);
    EXPECT_EQ(gConfigUndoBufferSize, 4000u);
    EXPECT_EQ(gInputPollPeriod, 100);
    EXPECT_EQ(gMinFrameTime, 50);
    EXPECT_EQ(gDefaultMoveStep, 0x125678);
    EXPECT_EQ(gTimerRecords[1].period, 250u);
    EXPECT_EQ(gTimerRecords[3].period, 77u);  // a zero period leaves the timer alone

    UsePrefs(Config({General({{21, U32(6001)}, {47, U16(65535)}, {49, U16(21)}, {51, U16(512)}})}));
    ASSERT_EQ(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), 0);
    EXPECT_EQ(gMinFrameTime, 1000);  // the frame step would wait 65 s per frame
    EXPECT_EQ(gConfigDrawListCapacity, 6001u);
    EXPECT_EQ(gConfigDrawListPointSize, 8);
    EXPECT_EQ(gTimeScale, 512);
}

// One layout carries an entry of several kinds, and each leaves its trace in a different global.
// The second half shows that measuring needs the named file: with ABSENT.WLD the apply step fails,
// and while the engine starts the failure ends the process.
TEST_F(ConfigTest, ApplyMeasuresNamedChunksCountsViewsAndKeepsRecords) {
    Save(dir.file("BIG.WLD"), World(1, 5000), "WRLD");
    Bytes view(119, 0);
    Bytes env(98, 0);
    env[0] = 0x30;
    Bytes timing(kSettingsRecordSize, 0);
    // Field positions are given from the start of the entry, while `timing` is the payload alone,
    // hence the 4 taken off: position 79 of the entry is byte 75 here.
    StoreI16(timing.data(), 79 - 4, 333);
    Bytes users;
    PutI16(users, 3);
    PutI16(users, 2);
    PutU32(users, 1234);
    PutU32(users, 5);
    PutU32(users, 6);
    UseLayout(Config({NameEntry(8, "BIG.WLD"), Entry(2, view), Entry(15, Bytes(8, 0)), Entry(2, view),
                      Entry(36, env), Entry(24, timing), Entry(26, users), Entry(9, {0x85, 14, 0})}));
    // Set far below the size of the file, so that the 5256 checked after applying (256 header
    // bytes and a body of 5000) must come from measuring BIG.WLD. The block itself is not replaced
    // here; applying settles the capacity, and the loader fills the block later.
    gWorldBlockCapacity = 100;
    ASSERT_EQ(ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed), 0);
    EXPECT_EQ(gWorldBlockCapacity, 5256);
    // Two view entries give a count of three, because slot 0 of the table belongs to the default
    // window and the configured views follow it.
    EXPECT_EQ(gViewCount, 3);
    EXPECT_EQ(gViewTable[0], gDefaultWindow);
    EXPECT_EQ(gViewTypeCount, 1);
    EXPECT_EQ(gDoubleClickTime, 333);
    EXPECT_EQ(gNumUsers, 3);
    EXPECT_EQ(gLocalUser, 2);
    EXPECT_EQ(gNetworkParams.waitTime, 1234u);
    // The entry's first byte is 0x85 and the record is found under index 5, so the top bit is not
    // part of the index. The table entry points at the byte after it, 14.
    ASSERT_NE(gMarkFunctionTable[5], nullptr);
    EXPECT_EQ(*gMarkFunctionTable[5], 14);
    ASSERT_NE(gEnvironment, nullptr);
    // Applying gives the record found in the configuration. Binding copies it into the engine's
    // own buffer and points gEnvironment there, which is why both the pointer and the first byte
    // are checked.
    BindEnvironmentCopy();
    EXPECT_EQ(gEnvironment, gEnvironmentCopy);
    EXPECT_EQ(gEnvironmentCopy[0], 0x30);

    UseLayout(Config({NameEntry(8, "ABSENT.WLD")}));
    EXPECT_EQ(ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed), -1);
    gEngineReady = 0;
    EXPECT_EXIT(ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed), ::testing::ExitedWithCode(255), "");
}

// With no record found, binding falls back to the built-in one. The caller ends up with a valid
// pointer to the engine's copy in either case.
TEST_F(ConfigTest, MissingEnvironmentGivesTheDefaultRecord) {
    gEnvironment = nullptr;
    BindEnvironmentCopy();
    EXPECT_EQ(gEnvironment, gEnvironmentCopy);
    EXPECT_EQ(std::memcmp(gEnvironmentCopy, kDefaultEnvironmentRecord, kEnvironmentSize), 0);
    EXPECT_GT(LoadI32(gEnvironmentCopy, 24), 0);  // a usable far distance
}

// ---- damaged configurations ----------------------------------------------------------------------------

TEST_F(ConfigTest, DamagedEntriesAreRefusedBeforeAnythingIsApplied) {
    // The count is passed apart from the keys so that the two can disagree. A count of 3 with one
    // key, for example, claims 18 bytes of records where the entry holds 6.
    auto keyTable = [](int count, std::vector<int> keys) {
        Bytes p;
        PutI16(p, count);
        for (int k : keys) {
            PutI16(p, k);
            PutU32(p, 0x46000001);
        }
        return Entry(4, p);
    };
    auto deviceList = [](Bytes blocks) { return Entry(33, blocks); };
    Bytes overrunBlock;  // class 3, block length 40 in a shorter list
    PutI16(overrunBlock, 3);
    PutI16(overrunBlock, 40);
    PutI16(overrunBlock, 0);
    PutI16(overrunBlock, -1);
    // The block length of 12 is right: 6 bytes of block head, 5 of record head and 1 data byte.
    // Only the record's own data length of 50 is wrong, so the fault shows up one level further in
    // than with the block before.
    Bytes overrunRecord;  // one record claiming 50 data bytes in a 12-byte block
    PutI16(overrunRecord, 3);
    PutI16(overrunRecord, 12);
    PutI16(overrunRecord, 1);
    PutI16(overrunRecord, 0);
    overrunRecord.push_back(1);
    PutI16(overrunRecord, 50);
    overrunRecord.push_back(0);
    PutI16(overrunRecord, -1);
    Bytes noEnd;  // a valid empty class block and no 0xFFFF
    PutI16(noEnd, 3);
    PutI16(noEnd, 6);
    PutI16(noEnd, 0);
    Bytes badClass;
    PutI16(badClass, 12);
    PutI16(badClass, 6);
    PutI16(badClass, 0);
    PutI16(badClass, -1);

    // 51 is one view too many. The same vector loses one element further down to build the largest
    // configuration that is accepted.
    std::vector<Bytes> views(51, Entry(2, Bytes(119, 0)));
    Bytes manyViews = Header("CNFG");
    Bytes general = General({{21, U32(9000)}});
    manyViews.insert(manyViews.end(), general.begin(), general.end());
    for (auto& v : views) manyViews.insert(manyViews.end(), v.begin(), v.end());
    PutI16(manyViews, -1);

    Bytes shortHead = Config({General({{21, U32(9000)}})});
    // Inserted in front of the end mark, which stays in place. A length of 2 is less than the
    // entry's own four header bytes.
    shortHead.insert(shortHead.end() - 2, {0x05, 0x00, 0x02, 0x00});  // type 5, length 2
    Bytes pastEnd = Config({General({{21, U32(9000)}}), NameEntry(8, "X")});
    // Counted back from the end: 2 for the end mark, 84 for the name entry, then 2 forward to its
    // length word. The chunk has 256 + 53 + 84 + 2 = 395 bytes, the entry starts at 309, and a
    // length of 400 would lead to 709.
    StoreI16(pastEnd.data(), pastEnd.size() - 2 - 84 + 2, 400);
    Bytes negativeLength = Config({General({{21, U32(9000)}}), NameEntry(8, "X")});
    // With -84 a reader that simply added the length would step back from 309 to 225, into the
    // chunk header, instead of moving forward.
    StoreI16(negativeLength.data(), negativeLength.size() - 2 - 84 + 2, -84);
    Bytes unterminated = Config({General({{21, U32(9000)}})});
    unterminated.resize(unterminated.size() - 2);

    struct Case {
        const char* name;
        Bytes chunk;
    };
    const Case cases[] = {
        {"length below 4", shortHead},
        {"length beyond the used size", pastEnd},
        {"negative length", negativeLength},
        {"no end mark", unterminated},
        {"device block overrun", Config({General({{21, U32(9000)}}), deviceList(overrunBlock)})},
        {"device record overrun", Config({General({{21, U32(9000)}}), deviceList(overrunRecord)})},
        {"device list without end", Config({General({{21, U32(9000)}}), deviceList(noEnd)})},
        {"device class out of range", Config({General({{21, U32(9000)}}), deviceList(badClass)})},
        {"51 views", manyViews},
        {"short environment", Config({General({{21, U32(9000)}}), Entry(36, Bytes(40, 0))})},
        {"short keyboard record", Config({General({{21, U32(9000)}}), Entry(31, Bytes(100, 0))})},
        {"short input timing", Config({General({{21, U32(9000)}}), Entry(24, Bytes(20, 0))})},
        {"short settings record", Config({General({{21, U32(9000)}}), Entry(24, Bytes(96, 0))})},
    };
    // Each of these chunks starts its faults after a sound general entry, which asks for a
    // draw-list capacity of 9000, or after its views. The value of 40000 set here must survive,
    // which proves that the whole block is checked before its first setting is applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gConfigDrawListCapacity = 40000;
        // Emptied so that the text found after the check must have been put there by this round's
        // check.
        gMessageText = "";
        UsePrefs(c.chunk);
        EXPECT_EQ(CheckConfigEntries(gConfigBlock, gConfigBlockUsed), -1);
        EXPECT_STRNE(gMessageText, "");
        EXPECT_EQ(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), -1);
        EXPECT_EQ(gConfigDrawListCapacity, 40000u);  // the settings before the fault were not applied
        // The general entry lies before the damage and is intact in itself, yet it is not found:
        // once a block is refused, searches treat it as if it had no entries.
        EXPECT_EQ(FindConfigEntry(0, 0, CONFIG_PREFS_ONLY), nullptr);
        EXPECT_EQ(SelectKeyTable(0), -1);
    }

    // A damaged key table does not refuse the configuration: it is named
    // (table 0, the fault) and left out, and the settings around it apply.
    const Case damagedKeys[] = {
        {"negative key count", Config({General({{21, U32(9000)}}), keyTable(-1, {})})},
        {"key count beyond the entry", Config({General({{21, U32(9000)}}), keyTable(3, {1})})},
        {"key 1024", Config({General({{21, U32(9000)}}), keyTable(1, {1024})})},
        {"negative key", Config({General({{21, U32(9000)}}), keyTable(2, {5, -3})})},
    };
    for (const Case& c : damagedKeys) {
        SCOPED_TRACE(c.name);
        gConfigDrawListCapacity = 40000;
        UsePrefs(c.chunk);
        // A positive result is the number of entries, here the general one and the key table. The
        // damaged table is counted like the other, and only using it fails, as the -1 from
        // SelectKeyTable shows.
        EXPECT_EQ(CheckConfigEntries(gConfigBlock, gConfigBlockUsed), 2);
        EXPECT_EQ(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), 0);
        EXPECT_EQ(gConfigDrawListCapacity, 9000u);
        EXPECT_EQ(SelectKeyTable(0), -1);
        uint8_t* keys = FindConfigEntry(CFG_KEY_TABLE, 0, CONFIG_PREFS_ONLY);
        ASSERT_NE(keys, nullptr);
        EXPECT_NE(KeyTableFault(keys, ConfigEntryLength(keys)), nullptr);
        // The alerts of earlier rounds are cleared first, so the single alert counted below
        // belongs to this table.
        HeadlessClearAlerts();
        EXPECT_EQ(ReportDamagedKeyTables(gConfigBlock, gConfigBlockUsed, MSG_PREFS_KEY_TABLE_DAMAGED), 1);
        EXPECT_EQ(HeadlessAlerts().size(), 1u);  // (its text: the keyboard editor's tests, on the shipped messages)
    }

    // Exactly 50 views are accepted.
    views.pop_back();
    Bytes fifty = Header("CNFG");
    for (auto& v : views) fifty.insert(fifty.end(), v.begin(), v.end());
    PutI16(fifty, -1);
    UsePrefs(fifty);
    EXPECT_EQ(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), 0);
    // Fifty configured views and the default window together make 51.
    EXPECT_EQ(gViewCount, 51);

    UsePrefs(cases[0].chunk);
    gEngineReady = 0;
    EXPECT_EXIT(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), ::testing::ExitedWithCode(255), "");
}

// ---- selectors ---------------------------------------------------------------------------------------------

Bytes Keys(int type, std::vector<std::pair<int, uint32_t>> records) {
    // The count comes from the records themselves, so tables made here are consistent, unlike
    // those of the damage test. Each record has six bytes: the key number as a word and its 32-bit
    // function code.
    Bytes p;
    PutI16(p, static_cast<int>(records.size()));
    for (auto [k, code] : records) {
        PutI16(p, k);
        PutU32(p, code);
    }
    return Entry(type, p);
}

// The type-18 entry in the layout is a patch laid over the chosen table. Key 10 keeps its value
// from the preferences, key 11 is replaced, and key 1023, the highest one allowed, is added.
TEST_F(ConfigTest, KeyTableIsThePreferencesTablePatchedByTheLayout) {
    UsePrefs(Config({Keys(4, {{10, 0x46000010}, {11, 0x46000011}}), Keys(4, {{12, 0x46000012}})}));
    UseLayout(Config({Keys(18, {{11, 0x46000099}, {1023, 0x46000001}})}));
    ASSERT_EQ(SelectKeyTable(0), 0);
    EXPECT_EQ(gKeyFunctionTable[10], 0x46000010u);
    EXPECT_EQ(gKeyFunctionTable[11], 0x46000099u);
    EXPECT_EQ(gKeyFunctionTable[1023], 0x46000001u);

    // The layout's n-th entry of type 4 starts the table over.
    UseLayout(Config({Keys(18, {}), Keys(4, {{13, 0x46000013}})}));
    ASSERT_EQ(SelectKeyTable(1), 0);
    // Key 12 comes from the preferences' second table. It reads 0 because the layout's own table
    // replaces that one as a whole instead of being merged into it.
    EXPECT_EQ(gKeyFunctionTable[12], 0u);
    EXPECT_EQ(gKeyFunctionTable[13], 0x46000013u);

    EXPECT_EQ(SelectKeyTable(2), -1);
    // A number without a table fails and also empties the function table, so the keys of the
    // previous selection no longer work after a failed call.
    EXPECT_EQ(gKeyFunctionTable[13], 0u);
}

// An icon set is a count and records of 24 bytes, with the function code at byte 14 of a record.
// The layout has one set, so number 1 is counted within the preferences block, the same rule as
// for worlds.
TEST_F(ConfigTest, IconSetSelection) {
    auto icons = [](uint32_t code) {
        Bytes p;
        PutI16(p, 2);
        for (int i = 0; i < 2; ++i) {
            Bytes rec(24, 0);
            if (i == 1) StoreU32(rec.data(), 14, code);
            p.insert(p.end(), rec.begin(), rec.end());
        }
        return Entry(3, p);
    };
    UseLayout(Config({icons(0x46000001)}));
    UsePrefs(Config({icons(0x46000001), icons(0x4600011C)}));
    ASSERT_EQ(SelectIconSet(1), 0);  // the preferences block's second
    EXPECT_EQ(gIconSetNumber, 1);
    // The code 0x4600011C sits in the second record, and the stored value is that record's index,
    // 1. The other set has no such code and gives 0.
    EXPECT_EQ(gIconPointerButton, 1);
    ASSERT_EQ(SelectIconSet(0), 0);
    EXPECT_EQ(gIconPointerButton, 0);
    EXPECT_EQ(SelectIconSet(5), -1);
    EXPECT_EQ(gIconSetNumber, -1);
    EXPECT_EQ(gIconSet, nullptr);
}

// Number 1 takes the second record of kind 0 (filled with 3) and the second of kind 2 (filled with
// 5), though records of other kinds lie between them. Kind 1 has a single record, and its lack of
// a second does not make the selection fail.
TEST_F(ConfigTest, PaletteSelectionTakesTheNthRecordOfEachKind) {
    Bytes pal = Header("PALT");
    auto record = [&](int kind, size_t size, uint8_t fill) {
        PutI16(pal, kind);
        PutI16(pal, static_cast<int>(4 + size));
        pal.insert(pal.end(), size, fill);
    };
    record(0, 768, 1);
    record(1, 2048, 2);
    record(0, 768, 3);
    record(2, 256, 4);
    record(2, 256, 5);
    PutI16(pal, -1);
    UseBlock(pal, &gPaletteBlock, &gPaletteBlockCapacity, &gPaletteBlockUsed);
    // Reset so that the 1 checked after the call cannot be left over from an earlier selection.
    gPaletteNumber = -1;
    ASSERT_EQ(SelectPalette(1), 0);
    EXPECT_EQ(gPaletteNumber, 1);
    EXPECT_EQ(gPaletteRgb, gWorkingPalette);
    EXPECT_EQ(gWorkingPalette[767], 3);
    EXPECT_EQ(gPaletteShadeRanges[0], 5);
    EXPECT_EQ(SelectPalette(2), -1);
    // Number 2 has no record of kind 0. The failed call leaves the earlier choice in force, in
    // contrast to the icon and key selectors, which clear theirs.
    EXPECT_EQ(gPaletteNumber, 1);
}

// ---- devices ---------------------------------------------------------------------------------------------

TEST_F(ConfigTest, DeviceListAssignsRecordsAndKeepsOneDisplay) {
    // Static because the global tables keep its address. Its members are null, so the devices
    // exist for the assignment but have no operations.
    static T_DEVICEOPS ops{};
    // The stand-in devices and the active ones go at the end: no later test
    // hands images or sounds to devices that do nothing.
    struct Forget {
        // Cleaning up in a destructor also covers an early return from one of the fatal assertions
        // below. The cleared types and flags matter as much as the tables, as a later assignment
        // would match its records against them.
        ~Forget() {
            for (int cls : {DEVCLASS_DISPLAY, DEVCLASS_SOUND})
                for (int d = 0; d < kDevicesPerClass; ++d) {
                    gDeviceOpTables[cls][d] = nullptr;
                    gDeviceTypes[cls][d] = 0;
                    gDeviceFlags[cls][d] = 0;
                }
            std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
            std::memset(gActiveDeviceUnits, 0, sizeof gActiveDeviceUnits);
        }
    } forget;
    for (int d = 0; d < 3; ++d) {
        gDeviceOpTables[DEVCLASS_DISPLAY][d] = &ops;
        // Devices 0, 1 and 2 get the types 7, 8 and 9. The list below names them in the order 8,
        // 9, 7, so the test can tell matching by type from matching by position.
        gDeviceTypes[DEVCLASS_DISPLAY][d] = static_cast<uint8_t>(7 + d);
    }
    gDeviceOpTables[DEVCLASS_SOUND][0] = &ops;
    gDeviceTypes[DEVCLASS_SOUND][0] = 2;
    gDeviceFlags[DEVCLASS_SOUND][0] = DEVFLAG_ENABLED;

    Bytes list;
    // A device record has a five-byte head, made of the type word, the flag byte and the length of
    // the data. That length does not count the head, unlike the lengths of entries and blocks.
    auto record = [&](Bytes& b, int type, uint8_t flags, Bytes data) {
        PutI16(b, type);
        b.push_back(flags);
        PutI16(b, static_cast<int>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    };
    Bytes displays;
    // Types 8 and 9 are both switched on, type 7 is off. As one display at most may be active, one
    // of the two has to give way. The record sizes are 9, 5 and 5 bytes, on which the offsets
    // checked below depend.
    record(displays, 8, 1, {0x40, 0x01, 0x20, 0x00});  // position (320, 32)
    record(displays, 9, 1, {});
    record(displays, 7, 0, {});
    PutI16(list, DEVCLASS_DISPLAY);
    PutI16(list, static_cast<int>(6 + displays.size()));
    PutI16(list, 3);
    list.insert(list.end(), displays.begin(), displays.end());
    Bytes sound;
    record(sound, 2, 0, {});
    PutI16(list, DEVCLASS_SOUND);
    PutI16(list, static_cast<int>(6 + sound.size()));
    PutI16(list, 1);
    list.insert(list.end(), sound.begin(), sound.end());
    PutI16(list, -1);
    UsePrefs(Config({Entry(33, list)}));
    ASSERT_EQ(ApplyConfigEntries(gConfigBlock, gConfigBlockUsed), 0);
    ASSERT_NE(gDeviceList, nullptr);

    AssignDeviceRecords();
    EXPECT_EQ(gActiveDeviceCounts[DEVCLASS_DISPLAY], 1);
    EXPECT_EQ(gActiveDeviceUnits[DEVCLASS_DISPLAY][0], 1);  // type 8 is device 1
    EXPECT_EQ(gWindowOrigins[1][0], 320);
    EXPECT_EQ(gWindowOrigins[1][1], 32);
    // Device 0 has type 7, whose record is the third: 6 bytes of block head, 9 for the first
    // record and 5 for the second put it at offset 20.
    EXPECT_EQ(gDeviceSettings[DEVCLASS_DISPLAY][0], gDeviceList + 6 + 9 + 5);
    EXPECT_EQ(gActiveDeviceCounts[DEVCLASS_SOUND], 0);
    // The sound device was enabled before: its running bit remembers it.
    EXPECT_EQ(gDeviceFlags[DEVCLASS_SOUND][0], DEVFLAG_RUNNING);

    // The setup pages changed flags: they go back into the list.
    gDeviceFlags[DEVCLASS_SOUND][0] = DEVFLAG_ENABLED;
    // Cleared so that the preferences bit seen afterwards must have been set by
    // SelectActiveDevices, which marks the list as changed and due to be saved.
    gDirtyFlags = 0;
    SelectActiveDevices();
    EXPECT_EQ(gActiveDeviceCounts[DEVCLASS_SOUND], 1);
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_PREFERENCES, CHUNKBIT_PREFERENCES);
    // The display block takes 6 + 3 * 5 + 4 = 25 bytes. The sound block's head adds 6 and the
    // record's type word 2, so the flag byte lies at offset 33. It was 0 in the list and now holds
    // the device's flag.
    EXPECT_EQ(gDeviceList[6 + 3 * 5 + 4 + 6 + 2], DEVFLAG_ENABLED);

    // Without a device list the four basic devices are the active ones.
    gDeviceList = nullptr;
    AssignDeviceRecords();
    for (int cls : {DEVCLASS_KEYBOARD, DEVCLASS_POINTING, DEVCLASS_DISPLAY, DEVCLASS_TIMING})
        EXPECT_EQ(gActiveDeviceCounts[cls], 1) << cls;
    EXPECT_EQ(gActiveDeviceCounts[DEVCLASS_SOUND], 0);
}

// ---- the shipped files ---------------------------------------------------------------------------------

TEST_F(ConfigTest, ShippedConfigurationsAreAcceptedWhole) {
    for (std::string path : {BuildDataDir() + "/LEW.CFG", BuildDataDir() + "/DEFAULT.KMX"}) {
        SCOPED_TRACE(path);
        // The size is asked for first because the buffer has to hold the chunk in full, and the
        // load must then return exactly that size. A positive check result means that entries were
        // found and none of them led to a refusal.
        int32_t size = GetChunkFileSize(path.c_str(), "CNFG", 0);
        ASSERT_GT(size, 0);
        Bytes chunk(static_cast<size_t>(size));
        ASSERT_EQ(LoadChunkFile(path.c_str(), chunk.data(), size, "CNFG", 0), size);
        EXPECT_GT(CheckConfigEntries(chunk.data(), size), 0) << gMessageText;
    }
}

TEST_F(ConfigTest, ShippedResourcesAndImagesLoad) {
    gDefaultDir = BuildDataDir() + "/";
    UseLayout(Config({NameEntry(13, "SYSTEM.RSC"), NameEntry(17, "SYSTEM.SPR"), NameEntry(20, "MISSING.RSC")}));
    // One missing file fails the whole step, although the two others can be measured. The layout
    // is then set again without that entry.
    ASSERT_EQ(ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed), -1);  // the missing world resources
    UseLayout(Config({NameEntry(13, "SYSTEM.RSC"), NameEntry(17, "SYSTEM.SPR")}));
    ASSERT_EQ(ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed), 0);
    // The capacities used here are the ones the apply step has just measured from the files, so
    // these allocations must come after it, and the loads after the allocations.
    gResourceBlock = static_cast<uint8_t*>(AllocMemory(gResourceBlockCapacity));
    gInterfaceImageBlock = static_cast<uint8_t*>(AllocMemory(gInterfaceImageBlockCapacity));
    ASSERT_EQ(LoadConfigSystemResources(0), 0) << gMessageText;
    EXPECT_EQ(gResourceBlockUsed, gResourceBlockCapacity);
    EXPECT_EQ(gComponentName[COMP_SYSTEM_RESOURCES], "SYSTEM.RSC");
    ASSERT_EQ(LoadConfigInterfaceImages(0), 0) << gMessageText;
    int32_t count = LoadI16(gInterfaceImageBlock, 256);
    ASSERT_GT(count, 0);
    for (int32_t m = 0; m < count; ++m) {
        // The image table starts at 258, behind the count, with eight bytes per image and the
        // reference in the second four: 262 for image 0, 270 for image 1. Zero stands for an image
        // without pixels and is skipped.
        uint32_t ref = LoadU32(gInterfaceImageBlock, 258 + 8 * m + 4);
        if (ref == 0) continue;
        uint8_t* pixels = static_cast<uint8_t*>(PtrOf(ref));  // offsets became references into the block
        EXPECT_GE(pixels, gInterfaceImageBlock + 256);
        EXPECT_LT(pixels, gInterfaceImageBlock + gInterfaceImageBlockUsed);
    }
}

}  // namespace

TEST_F(ConfigTest, DamagedShapeFileIsRefusedAndTheShapesStay) {
    // The built-in shapes come from the shipped container.
    Bytes defaults = ReadBytes(BuildDataDir() + "/DEFAULT.KMX");
    ASSERT_GT(GetChunkFileSize((BuildDataDir() + "/DEFAULT.KMX").c_str(), "SHAP", 0), 0);
    std::vector<uint8_t> shapes(528);
    ASSERT_EQ(LoadChunkFile((BuildDataDir() + "/DEFAULT.KMX").c_str(), shapes.data(), 528, "SHAP", 0), 528);
    gDefaultShapeData = shapes.data();
    gDefaultShapeLength = 528;

    // A shape whose first section claims more bytes than the file holds.
    Bytes bad = Header("SHAP");
    PutI16(bad, 0);
    PutI16(bad, 4000);
    bad.resize(300, 0);
    Save(dir.file("BAD.SHP"), bad, "SHAP");
    UseLayout(Config({NameEntry(7, "BAD.SHP")}));
    gShapeBlockCapacity = 4096;
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(gShapeBlockCapacity));
    // Valid shapes are put in the block by hand, standing for an earlier load. After the refusal
    // both the used size and all 528 bytes must be the same.
    std::memcpy(gShapeBlock, shapes.data(), 528);  // the shapes loaded before
    gShapeBlockUsed = 528;
    EXPECT_EQ(LoadConfigShapes(0), -1);
    EXPECT_NE(std::string(gMessageText).find("damaged"), std::string::npos) << gMessageText;
    EXPECT_EQ(gShapeBlockUsed, 528);
    EXPECT_EQ(std::memcmp(gShapeBlock, shapes.data(), 528), 0);
}

// ---- damaged components are refused by name and change nothing -----------------------------------

namespace {

// Offset (from the data's start) of object `number`'s header in a laid-out tree.
size_t HeaderAt(const Bytes& data, int number, size_t at = 0) {
    // Links count from the header that holds them, and 0 means no link. The walk goes into the
    // children by recursion and along the siblings in this loop, where `at` moves on by the link.
    // SIZE_MAX means not found. It expects a sound tree: a link that led back would keep it going
    // for ever, so it is used on the undamaged layout only.
    for (;;) {
        if (LoadI16(data.data(), at + OBJ_NUMBER) == number) return at;
        if (int32_t child = LoadI32(data.data(), at + OBJ_CHILD)) {
            size_t found = HeaderAt(data, number, at + size_t(child));
            if (found != SIZE_MAX) return found;
        }
        int32_t next = LoadI32(data.data(), at + OBJ_SIBLING);
        if (next == 0) return SIZE_MAX;
        at += size_t(next);
    }
}

// A WRLD chunk of the tree, then an empty record list that header +240 names.
Bytes WorldChunk(const worldtest::Obj& root) {
    Bytes c = Header("WRLD");
    Bytes data = worldtest::Layout(root);
    c.insert(c.end(), data.begin(), data.end());
    StoreI32(c.data(), CHUNK_TABLE_OFFSET, int32_t(c.size()));
    PutI16(c, -1);
    PutI16(c, -1);
    return c;
}

}  // namespace

// The loader refuses every world the object walks could not follow, or whose
// records claim more than they hold; the world loaded before stays.
TEST_F(ConfigTest, DamagedWorldIsRefusedByNameAndTheWorldStays) {
    using worldtest::Attr;
    using worldtest::Obj;
    // Root 0 with children 1 (rotations; child 2) and 3 (a 72-byte record of type 30).
    const Obj base{0, {}, {}, -1, {}, {Obj{1, {}, {}, -1, {worldtest::Rotations(0, 0, 0)}, {Obj{2}}},
                                        Obj{3, {}, {}, -1, {Attr(30, Bytes(72, 0))}}}};
    // The positions come from the undamaged tree. The damage functions may use them only on a
    // chunk built from `base`, which is why cases with another tree have no damage function.
    const Bytes data = worldtest::Layout(base);
    auto at = [&](int n) { return 256 + HeaderAt(data, n); };
    // Takes the target as an offset from the start of the chunk and stores the distance from the
    // source header. A target before the source thus gives a negative link, which the cases with
    // links leading back need.
    auto link = [&](Bytes& c, int from, int field, int64_t to) { StoreI32(c.data(), at(from) + size_t(field), int32_t(to - int64_t(at(from)))); };
    auto withAttrs = [&](int number, std::vector<Bytes> attrs) {
        Obj t = base;
        Obj& o = number == 0 ? t : number == 1 ? t.children[0] : t.children[1];
        o.attrs = attrs;
        return t;
    };
    // Built from the innermost object outwards: object 1000 is wrapped in 999 and so on down to 1.
    // With the root above them the chain is 1001 levels deep, one more than the loader allows.
    Obj deep{1000};
    for (int n = 999; n >= 1; --n) deep = Obj{n, {}, {}, -1, {}, {deep}};
    const Obj tooDeep{0, {}, {}, -1, {}, {deep}};
    // 257 objects under the root with a record of type 32767: 1 + 257 * 32768
    // attribute slots, past the 8 Mi pool less its 48 spare cells.
    Obj manySlots{0};
    for (int n = 1; n <= 257; ++n) manySlots.children.push_back(Obj{n, {}, {}, -1, {Attr(32767, {})}});

    struct Case {
        const char* fault;
        Obj tree;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"the child link of object 0 does not lead to an object header", base,
         [&](Bytes& c) { link(c, 0, OBJ_CHILD, int64_t(at(1)) + OBJ_HEADER_SIZE + 4); }},  // into a record
        {"the child link of object 1 points past the end of the data", base,
         [&](Bytes& c) { StoreI32(c.data(), at(1) + OBJ_CHILD, 0x7FFFFFF0); }},
        {"the sibling link of object 1 points back into its own records or before them", base,
         [&](Bytes& c) { link(c, 1, OBJ_SIBLING, int64_t(at(1)) + 2); }},
        {"the sibling link of object 1 points back into its own records or before them", base,
         [&](Bytes& c) { link(c, 1, OBJ_SIBLING, 200); }},
        {"the sibling link of object 2 leads back round to object 1", base,
         [&](Bytes& c) { link(c, 2, OBJ_SIBLING, int64_t(at(1))); }},
        {"object 9 lies inside the records of object 3", base,
         [&](Bytes& c) {  // a header laid inside object 3's record, reached from object 2
             // The false header is complete, with a length, a number and an end word of its own.
             // What is wrong is its place, so the test reaches the check for overlapping objects
             // and not one for malformed headers.
             size_t fake = at(3) + OBJ_HEADER_SIZE + 4;
             StoreU16(c.data(), fake + ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
             StoreI16(c.data(), fake + OBJ_NUMBER, 9);
             StoreI16(c.data(), fake + OBJ_HEADER_SIZE, -1);
             link(c, 2, OBJ_SIBLING, int64_t(fake));
         }},
        {"two objects have the number 3", base, [&](Bytes& c) { StoreI16(c.data(), at(2) + OBJ_NUMBER, 3); }},
        {"object 32700 has a number outside 0 to 32699", base,
         [&](Bytes& c) { StoreI16(c.data(), at(2) + OBJ_NUMBER, 32700); }},
        {"object 3: a record of type 30 runs past the end of the data", base,
         [&](Bytes& c) { StoreU16(c.data(), at(3) + OBJ_HEADER_SIZE + ATTRHEAD_LENGTH, 0xFFFF); }},
        {"object 3: it holds a second header", withAttrs(3, {Attr(ATTR_STANDARD, Bytes(64, 0))}), nullptr},
        {"object 1: its record of type 3 is too short", withAttrs(1, {Attr(ATTR_ROTATIONS, Bytes(10, 0))}), nullptr},
        {"object 1: its attachment record counts more entries than it holds",
         withAttrs(1, {Attr(ATTR_ATTACHMENTS, worldtest::Cat({worldtest::I16s({5}), Bytes(8, 0)}))}), nullptr},
        {"object 0: its viewpoint record counts more viewpoints than it holds",
         withAttrs(0, {Attr(ATTR_VIEWPOINTS, worldtest::Cat({worldtest::I16s({2, 55}), Bytes(53, 0)}))}), nullptr},
        {"object 3: its texture-mapping record counts more entries than it holds",
         withAttrs(3, {Attr(ATTR_TEXTURE_MAPPING, worldtest::Cat({worldtest::I16s({1, 0}), Bytes(18, 0)}))}), nullptr},
        {"the object tree is more than 1000 levels deep", tooDeep, nullptr},
        {"its objects need 8421377 attribute slots, more than the 8388560 the engine holds", manySlots, nullptr},
        {"a record of the record list runs past the end of the data", base,
         [&](Bytes& c) {  // the list's two end words become a header record
             // Type 1 with a length of 0x7000, or 28672 bytes, replaces the two end words that
             // closed the file, so the record claims far more than the four bytes that are left.
             StoreU16(c.data(), c.size() - 4, 1);
             StoreU16(c.data(), c.size() - 2, 0x7000);
         }},
        {"the record list has no end", base, [&](Bytes& c) { c.resize(c.size() - 2); }},
    };
    // Far more room than the default, so that the large trees are refused for their structure and
    // not for lack of space.
    gWorldBlockCapacity = 200000;
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(gWorldBlockCapacity));
    Save(dir.file("GOOD.WLD"), WorldChunk(base), "WRLD");
    UseLayout(Config({NameEntry(8, "GOOD.WLD"), NameEntry(8, "BAD.WLD")}));
    ASSERT_EQ(LoadConfigWorld(0), 0) << gMessageText;
    // Copied once, before the first bad file. Each round is compared with this same state, so a
    // change made by one refusal would show up at once. The list pointer is compared as well,
    // since it leads into the block.
    const Bytes before(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    const uint8_t* list = gWorldRecordList;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Bytes bad = WorldChunk(c.tree);
        // Cases whose tree is already wrong have no damage function, and an empty std::function
        // must not be called.
        if (c.damage) c.damage(bad);
        Save(dir.file("BAD.WLD"), bad, "WRLD");
        EXPECT_EQ(LoadConfigWorld(1), -1);
        // The full text is compared, file name and fault included. A world refused for a reason
        // other than the intended one would therefore fail the test, though it too returns -1.
        EXPECT_EQ(std::string(gMessageText), std::string("ERROR: World file BAD.WLD is damaged (") + c.fault + ").");
        ASSERT_EQ(Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed), before);
        EXPECT_EQ(gWorldRecordList, list);
        EXPECT_EQ(gComponentName[COMP_WORLD], "GOOD.WLD");
    }
}

// Palettes, world messages and shapes whose records claim more than the file
// holds are refused by name; the block, its tables and the names stay.
TEST_F(ConfigTest, DamagedPaletteMessagesAndShapesAreRefusedByName) {
    // The claimed length and the number of data bytes are separate, so a record can lie about its
    // size. record(0, 4000, 768) claims 4000 bytes but holds 772, while record(0, 104, 100) is
    // honest yet too small for the 768 colour bytes of kind 0.
    auto record = [](int kind, size_t length, size_t data, uint8_t fill = 1) {
        Bytes r;
        PutI16(r, kind);
        PutI16(r, int(length));
        r.resize(4 + data, fill);
        return r;
    };
    auto chunk = [](const char* tag, std::vector<Bytes> records, bool end = true) {
        Bytes c = Header(tag);
        for (const Bytes& r : records) c.insert(c.end(), r.begin(), r.end());
        if (end) PutI16(c, -1);
        return c;
    };
    // Without a given length the right one is worked out, for "three" 4 + 5 + 1 = 10. The other
    // arguments break one thing at a time. "abc" with length 7 and no terminator fills its record
    // exactly, so a search for the end of the text would run on into the next record.
    auto text = [&](int number, const std::string& t, int length = -1, bool terminated = true) {
        Bytes r = record(number, length < 0 ? 4 + t.size() + 1 : size_t(length), 0);
        r.insert(r.end(), t.begin(), t.end());
        if (terminated) r.push_back(0);
        return r;
    };
    const Bytes palette = chunk("PALT", {record(0, 772, 768, 7), record(1, 2052, 2048), record(2, 260, 256)});
    const Bytes messages = chunk("MESS", {text(3, "three"), text(7, "seven")});
    Bytes shapes = chunk("SHAP", {}, false);
    // The good shape file is made from the engine's own empty-slot shape, followed by two end
    // words.
    shapes.insert(shapes.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    for (int i = 0; i < 2; ++i) PutI16(shapes, -1);

    struct Case {
        int type;
        const char* tag;
        const char* kind;
        int32_t (*load)(int32_t);
        uint8_t** block;
        int32_t* used;
        // A reference to one of the three good chunks above, which have to live as long as the
        // table of cases. The bad chunk is held by value because it is built in place.
        const Bytes& good;
        Bytes bad;
        const char* fault;
    } cases[] = {
        {1, "PALT", "Palette", LoadConfigPalette, &gPaletteBlock, &gPaletteBlockUsed, palette,
         chunk("PALT", {record(0, 4000, 768)}), "a record runs past the end of the file"},
        {1, "PALT", "Palette", LoadConfigPalette, &gPaletteBlock, &gPaletteBlockUsed, palette,
         chunk("PALT", {record(0, 104, 100)}), "a record is shorter than its kind needs"},
        {1, "PALT", "Palette", LoadConfigPalette, &gPaletteBlock, &gPaletteBlockUsed, palette,
         chunk("PALT", {record(0, 772, 768), record(2, 260, 256)}, false), "the record list has no end"},
        {11, "MESS", "Message", LoadConfigWorldMessages, &gWorldMessageBlock, &gWorldMessageBlockUsed, messages,
         chunk("MESS", {text(3, "three"), text(4, "four", 200)}), "a message runs past the end of the file"},
        {11, "MESS", "Message", LoadConfigWorldMessages, &gWorldMessageBlock, &gWorldMessageBlockUsed, messages,
         chunk("MESS", {text(3, "", 4, false)}), "a message record is too short"},
        {11, "MESS", "Message", LoadConfigWorldMessages, &gWorldMessageBlock, &gWorldMessageBlockUsed, messages,
         chunk("MESS", {text(3, "abc", 7, false), text(4, "four")}), "a message text has no end"},
        {11, "MESS", "Message", LoadConfigWorldMessages, &gWorldMessageBlock, &gWorldMessageBlockUsed, messages,
         chunk("MESS", {text(3, "three")}, false), "the message list has no end"},
        {7, "SHAP", "Shape", LoadConfigShapes, &gShapeBlock, &gShapeBlockUsed, shapes,
         chunk("SHAP", {record(0, 4000, 8)}), "a section length runs past the chunk"},
    };
    // The blocks are allocated once for the whole table of cases. At 8000 bytes they have room for
    // the small files used here, so a refusal has to come from the contents.
    for (uint8_t** b : {&gPaletteBlock, &gWorldMessageBlock, &gShapeBlock}) *b = static_cast<uint8_t*>(AllocMemory(8000));
    gPaletteBlockCapacity = gWorldMessageBlockCapacity = gShapeBlockCapacity = 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.fault);
        Save(dir.file(std::string("GOOD.") + c.tag), c.good, c.tag);
        Save(dir.file(std::string("BAD.") + c.tag), c.bad, c.tag);
        UseLayout(Config({NameEntry(c.type, std::string("GOOD.") + c.tag), NameEntry(c.type, std::string("BAD.") + c.tag)}));
        gPaletteNumber = -1;
        ASSERT_EQ(c.load(0), 0) << gMessageText;
        const Bytes before(*c.block, *c.block + *c.used);
        // The table is compared by pointer, not by text. As the block's bytes are compared too,
        // equal pointers also mean equal messages.
        const std::vector<const char*> table(std::begin(gWorldMessageTable), std::end(gWorldMessageTable));
        const Bytes colours(gWorkingPalette, gWorkingPalette + 768);
        // The names of three components are kept, whichever loader is being tried, so a refusal
        // that altered the name of another component would be noticed as well.
        const std::string name[] = {gComponentName[COMP_PALETTE], gComponentName[COMP_WORLD_MESSAGES],
                                    gComponentName[COMP_SHAPES]};

        EXPECT_EQ(c.load(1), -1);
        EXPECT_EQ(std::string(gMessageText),
                  std::string("ERROR: ") + c.kind + " file BAD." + c.tag + " is damaged (" + c.fault + ").");
        EXPECT_EQ(Bytes(*c.block, *c.block + *c.used), before);
        EXPECT_EQ(std::vector<const char*>(std::begin(gWorldMessageTable), std::end(gWorldMessageTable)), table);
        EXPECT_EQ(Bytes(gWorkingPalette, gWorkingPalette + 768), colours);
        EXPECT_EQ(gComponentName[COMP_PALETTE], name[0]);
        EXPECT_EQ(gComponentName[COMP_WORLD_MESSAGES], name[1]);
        EXPECT_EQ(gComponentName[COMP_SHAPES], name[2]);
    }
    // The shape case ran last, so this also shows that the messages and the palette from earlier
    // rounds are still usable: 7 is the fill value of the good palette's colours.
    EXPECT_STREQ(gWorldMessageTable[7], "seven");
    EXPECT_EQ(gWorkingPalette[0], 7);
}
