#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "host/headless/frame_runner.h"
#include "engine/storage/world_stamp.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The "Tempdir" setting as it was, written back at the end: the folders a
// test names in it go with the test.
struct KeptTempdirSetting {
    std::string value;
    KeptTempdirSetting() { SettingsReadUser("Preferences", "Tempdir", value); }
    ~KeptTempdirSetting() { SettingsWrite("Preferences", "Tempdir", value); }
};

// The shipped files as home, a work folder with an empty "Tempdir", and a
// world the program saved there as CITY.ZQL: the default world with a data
// slot that the default lacks.
struct SavedWorld {
    KeptTempdirSetting kept;
    ShippedHome home;
    TempDir work;
    std::string zql = work.file("CITY.ZQL");
    SavedWorld() {
        fs::create_directory(work.file("tmp"));
        SettingsWrite("Preferences", "Tempdir", work.file("tmp"));
        EXPECT_EQ(InitEngine(nullptr), 0);
        gDataSlots[0] = static_cast<uint8_t*>(AllocMemory(10));
        std::memset(gDataSlots[0], 'a', 10);
        gDataSlotLength[0] = gDataSlotCapacity[0] = 10;
        gDataSlotName[0] = "NOTES.DAT";
        EXPECT_EQ(SaveWorldFile(zql.c_str()), 0);
    }
    bool TempdirEmpty() const { return fs::is_empty(work.file("tmp")); }
};

Bytes NamePayload(const std::string& name) {
    Bytes p(80, 0);
    std::memcpy(p.data(), name.data(), name.size());
    return p;
}

// A member of DEFAULT.KMX, found by name in its directory.
Bytes Member(const Bytes& kmx, const char* name) {
    for (auto& [member, bytes] : ContainerMembers(kmx))
        if (member == name) return bytes;
    return {};
}

}  // namespace

TEST(Startup, StartsOnTheShippedFilesAndShutsDown) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(gEngineReady, 1);
    EXPECT_EQ(gConfigFromFile, 0);
    EXPECT_EQ(gLayoutFileName, "NOTNAMED.CFG");
    EXPECT_EQ(gConfigFileName, "LEW.CFG");

    // The default world, shapes and palette are in place.
    ASSERT_GT(gDefaultWorldLength, 256);
    ASSERT_EQ(gWorldBlockUsed, gDefaultWorldLength);
    EXPECT_EQ(std::memcmp(gWorldBlock, gDefaultWorldData, size_t(gDefaultWorldLength)), 0);
    ASSERT_EQ(gShapeBlockUsed, gDefaultShapeLength);
    EXPECT_EQ(std::memcmp(gShapeBlock, gDefaultShapeData, size_t(gDefaultShapeLength)), 0);
    EXPECT_EQ(std::memcmp(gPaletteRgb, gDefaultPaletteData + 260, 768), 0);
    EXPECT_EQ(gLayoutBlockUsed, gDefaultConfigLength);
    EXPECT_NE(gDefaultEnvironment, nullptr);
    EXPECT_EQ(gEnvironment, gEnvironmentCopy);

    // The system messages came from the file; the built-in ones stay.
    EXPECT_STRNE(Msg(149), "");
    EXPECT_STREQ(Msg(126), "NOTNAMED.CFG");

    // Undo journal and draw lists as sized by the settings.
    EXPECT_EQ(*gUndoJournalTop, 0xFF);
    EXPECT_EQ(gDrawListEnd, gDrawListBuffers[0] + gDrawListCapacity);
    EXPECT_GE(ArenaBlockSize(gDrawListBuffers[0]), 2 * gDrawListCapacity);

    // Every device class start-up needs runs, and the first frame is cleared
    // to colour 1 and presented.
    for (int cls : {DEVCLASS_KEYBOARD, DEVCLASS_POINTING, DEVCLASS_DISPLAY, DEVCLASS_TIMING})
        EXPECT_EQ(gDeviceFlags[cls][0] & (DEVFLAG_ENABLED | DEVFLAG_RUNNING), DEVFLAG_ENABLED | DEVFLAG_RUNNING)
            << cls;
    ASSERT_NE(gTimingDeviceStatus, nullptr);
    ASSERT_NE(gKeyboardState, nullptr);
    ASSERT_NE(gMouseState, nullptr);
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    ASSERT_TRUE(s.open);
    ASSERT_GT(s.width * s.height, 0);
    EXPECT_EQ(gScreenWidth[0], s.width);
    EXPECT_GE(s.presentCount, 2);
    for (int i = 0; i < s.width * s.height; ++i) ASSERT_EQ(s.presented[i], 1) << i;
    EXPECT_EQ(std::memcmp(s.palette, gDefaultPaletteData + 260, 768), 0);
    EXPECT_GE(TimingActiveTimerCount(), 1);
    // The pointer starts at the screen centre.
    EXPECT_EQ(gMouseState->x, s.width / 2);
    EXPECT_EQ(gMouseState->y, s.height / 2);

    RunExitRoutines();
    EXPECT_FALSE(DisplayDeviceSurface().open);
    EXPECT_EQ(TimingActiveTimerCount(), 0);
    EXPECT_EQ(gWorldBlock, nullptr);
    EXPECT_EQ(gLayoutBlock, nullptr);
    EXPECT_EQ(gUndoBuffer, nullptr);
    EXPECT_EQ(gDeviceOpTables[DEVCLASS_DISPLAY][0], nullptr);
    for (const T_DEVICESLOT& slot : gDeviceLibraries) EXPECT_EQ(slot.module, 0u);
    // The records the configurations held went with their blocks: the shell
    // and the editors read the built-in settings after the engine stops.
    EXPECT_EQ(std::memcmp(gCnfgSettings, kDefaultSettingsRecord.data(), kSettingsRecordSize), 0);
    EXPECT_EQ(gDeviceList, nullptr);
    EXPECT_EQ(gKeyboardDeviceRecord, nullptr);
    EXPECT_EQ(gEnvironmentSource, nullptr);
}

// A second start, with the first never stopped, begins as the first did:
// what the first run left changed and unsaved, or posted and never drained,
// and the file of its world, were that run's.
TEST(Startup, ASecondStartBeginsWithNothingChangedOrPending) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(gDirtyFlags, 0u);
    gDirtyFlags = CHUNKBIT_RESOURCE_FILE | CHUNKBIT_PREFERENCES | CHUNKBIT_WORLD;
    constexpr uint32_t kPostedCommand = 0x41000001;  // a command of the first run, never drained
    ASSERT_GE(PostEvent(kPostedCommand, 1), 0);
    ASSERT_NE(gEventReadIndex, gEventWriteIndex);
    gWorldFilePath = "/worlds/CITY.ZQL";  // as a run on a world leaves it
    gWorldFileFullPath = "/worlds/CITY.ZQL";
    gWorldFolder = "/worlds/";
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(gDirtyFlags, 0u);
    EXPECT_EQ(gEventReadIndex, gEventWriteIndex);
    EXPECT_EQ(gWorldFilePath, "") << "the built-in world has no file";
    EXPECT_EQ(gWorldFileFullPath, "");
    EXPECT_EQ(gWorldFolder, "") << "the built-in world has no folder";
    RunExitRoutines();
}

TEST(StartupDeathTest, MissingDefaultWorldIsAClearFatalError) {
    ShippedHome home;
    std::filesystem::remove(home.file("DEFAULT.KMX"));
    // The program's own folder lacks it too.
    TempDir none;
    // Set in the child alone: this process keeps the host's own default.
    EXPECT_EXIT(
        {
            SettingsSetHostDefault("Preferences", "Path", none.path());
            InitEngine(nullptr);
        },
        testing::ExitedWithCode(255), "Halvorcast: .*DEFAULT\\.KMX");
}

TEST(StartupDeathTest, UnreadableDefaultWorldIsAClearFatalError) {
    ShippedHome home;
    Bytes kmx = ReadBytes(home.file("DEFAULT.KMX"));
    kmx.resize(300);  // the directory runs past the end
    WriteBytes(home.file("DEFAULT.KMX"), kmx);
    EXPECT_EXIT(InitEngine(nullptr), testing::ExitedWithCode(255), "Halvorcast: .*DEFAULT\\.KMX");
}

TEST(StartupDeathTest, NoDisplayDeviceIsAClearFatalError) {
    ShippedHome home;
    // Keep the display library out of the preferences (type 10 is carried unread).
    Bytes cfg = ReadBytes(home.file("LEW.CFG"));
    for (size_t at = 256; at < ConfigEnd(cfg); at += size_t(LoadI16(cfg.data(), at + 2)))
        if (std::strcmp(reinterpret_cast<char*>(cfg.data() + at + 4), "FWDISP.DEV") == 0)
            StoreI16(cfg.data(), at, 10);
    WriteBytes(home.file("LEW.CFG"), cfg);
    EXPECT_EXIT(InitEngine(nullptr), testing::ExitedWithCode(255), "Halvorcast: .*display");
}

TEST(Startup, DefaultConfigurationWithoutEnvironmentGetsTheDefaultRecord) {
    ShippedHome home;
    Bytes kmx = ReadBytes(home.file("DEFAULT.KMX"));
    Bytes cfg = Member(kmx, "DEFAULT.CFG");
    ASSERT_FALSE(cfg.empty());
    // Retype the environment entry in place inside the container.
    size_t cfgAt = size_t(std::search(kmx.begin(), kmx.end(), cfg.begin(), cfg.end()) - kmx.begin());
    for (size_t at = 256; at < ConfigEnd(cfg); at += size_t(LoadI16(cfg.data(), at + 2)))
        if (LoadI16(cfg.data(), at) == CFG_ENVIRONMENT) StoreI16(kmx.data(), cfgAt + at, 10);
    WriteBytes(home.file("DEFAULT.KMX"), kmx);

    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(gDefaultEnvironment, nullptr);
    EXPECT_EQ(gEnvironment, gEnvironmentCopy);
    EXPECT_EQ(std::memcmp(gEnvironmentCopy, kDefaultEnvironmentRecord, kEnvironmentSize), 0);
}

TEST(Startup, NameWithoutExtensionFindsTheKmxContainer) {
    ShippedHome home;
    std::filesystem::copy_file(home.file("DEFAULT.KMX"), home.file("MYWORLD.KMX"));
    ASSERT_EQ(InitEngine(home.file("MYWORLD").c_str()), 0);
    EXPECT_EQ(gConfigFromFile, 1);
    // The configuration is the container's configuration member.
    EXPECT_EQ(gLayoutFileName, "DEFAULT.CFG");
    EXPECT_EQ(gWorldBlockUsed, gDefaultWorldLength);
    EXPECT_FALSE(gWorldFolder.empty());
}

// A world the program saved, named at start-up: its configuration is read
// inside the expanded container and names the members there; the container's
// stamp asks for the password; the expanded copy goes. A plain container
// opens whatever its extension.
TEST(Startup, StartsOnAWorldTheProgramSaved) {
    SavedWorld saved;
    std::string safe = saved.work.file("SAFE.ZQL"), copy = saved.work.file("COPY.ZQL");
    ASSERT_EQ(SaveWorldFile(safe.c_str()), 0);
    HeadlessQueueFileChoice(safe);
    HeadlessQueuePassword("secret");
    ASSERT_EQ(FileCmd_SetPassword(), 0);
    RunExitRoutines();
    std::string plain = saved.work.file("PLAIN.DAT");
    WriteBytes(plain, ExpandedContainer(saved.zql));

    for (const std::string& world : {saved.zql, plain}) {
        ASSERT_EQ(InitEngine(world.c_str()), 0) << world;
        EXPECT_EQ(gConfigFromFile, 1);
        EXPECT_EQ(gLayoutFileName, "CITY.CFG");
        EXPECT_TRUE(fs::equivalent(gWorldFilePath, world)) << gWorldFilePath;
        ASSERT_EQ(gDataSlotLength[0], 10) << world;
        EXPECT_EQ(Bytes(gDataSlots[0], gDataSlots[0] + 10), Bytes(10, 'a'));
        EXPECT_EQ(gDataSlotName[0], "NOTES.BIN");
        EXPECT_EQ(gOpenWorldHasStamp, 0);
        EXPECT_TRUE(saved.TempdirEmpty()) << world;
        RunExitRoutines();
    }

    // Wrong answers leave saving refused; the right one allows it, and the
    // stamp goes on into the saved copy.
    for (int i = 0; i < 3; ++i) HeadlessQueuePassword("wrong");
    ASSERT_EQ(InitEngine(safe.c_str()), 0);
    EXPECT_EQ(gOpenWorldHasStamp, 1);
    EXPECT_EQ(SaveWorldFile(copy.c_str()), -1);
    EXPECT_FALSE(FileExists(copy));
    RunExitRoutines();
    HeadlessQueuePassword("secret");
    ASSERT_EQ(InitEngine(safe.c_str()), 0);
    ASSERT_EQ(SaveWorldFile(copy.c_str()), 0);
    EXPECT_NE(LoadI32(ExpandedContainer(copy).data(), CHUNK_STAMP_OFFSET), 0);
    EXPECT_TRUE(saved.TempdirEmpty());
}

// The headless program runs the world for 100 frames unless told another
// count, as the README says; --frames 0 runs none.
TEST(Startup, HeadlessProgramRunsAHundredFramesByDefault) {
    TempDir settings;
    auto output = [&](const std::string& args) {
        const std::string out = settings.file("out.txt");
        std::string command = "XDG_CONFIG_HOME='" + settings.path() + "/user' XDG_CONFIG_DIRS='" + settings.path() +
                              "/system' '" + FW_HEADLESS_PROGRAM + "' " + args + " >'" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const Bytes bytes = ReadBytes(out);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_NE(output("").find("\nframes: 100, "), std::string::npos);
    EXPECT_NE(output("--frames 3").find("\nframes: 3, "), std::string::npos);
    EXPECT_EQ(output("--frames 0").find("frames:"), std::string::npos);
}

// The headless program named a saved world on its command line renders the
// same frame as from the world it was saved from.
TEST(Startup, HeadlessProgramRendersASavedWorld) {
    TempDir settings;
    SettingsUseFolder(settings.path());
    SavedWorld saved;
    RunExitRoutines();
    auto run = [&](const std::string& args) {
        std::string command = "XDG_CONFIG_HOME='" + settings.path() + "/user' XDG_CONFIG_DIRS='" + settings.path() +
                              "/system' '" + FW_HEADLESS_PROGRAM + "' --frames 2 " + args + " >'" +
                              saved.work.file("out.txt") + "' 2>&1";
        int status = std::system(command.c_str());
        const Bytes out = ReadBytes(saved.work.file("out.txt"));
        EXPECT_EQ(status, 0) << std::string(out.begin(), out.end());
    };
    run("--png '" + saved.work.file("saved.png") + "' '" + saved.zql + "'");
    run("--png '" + saved.work.file("default.png") + "'");
    Bytes frame = ReadBytes(saved.work.file("saved.png"));
    ASSERT_GT(frame.size(), 100u);
    EXPECT_EQ(frame, ReadBytes(saved.work.file("default.png")));
    EXPECT_TRUE(saved.TempdirEmpty());
}

// Start-up removes the temporary files and folders that ended runs left in
// the temporary folder; those of running processes and other files stay.
TEST(Startup, SweepsTheTemporaryFilesOfEndedRuns) {
    ShippedHome home;
    TempDir tmp;
    KeptTempdirSetting kept;
    SettingsWrite("Preferences", "Tempdir", tmp.path());
    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string gone = "fwtmp-" + std::to_string(ended) + "-";
    const std::string running = "fwtmp-" + std::to_string(::getppid()) + "-world-k2Lm0Q.KMX";
    WriteBytes(tmp.file(gone + "world-a1B2c3.KMX"), {1});
    WriteBytes(tmp.file(gone + "zql-Zz9y8X.tmp"), {1});
    fs::create_directory(tmp.file(gone + "unpack-q1w2e3"));
    WriteBytes(tmp.file(gone + "unpack-q1w2e3/CITY.KMX"), {1});
    for (const std::string& name : {running, std::string("fwtmp-x-world.KMX"), std::string("notes.txt")})
        WriteBytes(tmp.file(name), {1});

    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(Listing(tmp.path()), (std::vector<std::string>{running, "fwtmp-x-world.KMX", "notes.txt"}));
}

// A fatal error after the named world was expanded still removes the copy.
TEST(StartupDeathTest, FatalErrorRemovesTheExpandedWorld) {
    SavedWorld saved;
    RunExitRoutines();
    fs::remove(saved.home.file("SYSTEM.MSG"));
    EXPECT_EXIT(InitEngine(saved.zql.c_str()), testing::ExitedWithCode(255), "Halvorcast: .*SYSTEM\\.MSG");
    EXPECT_TRUE(saved.TempdirEmpty());
}

TEST(Startup, CorruptCompressedWorldReturnsMinusOneBeforeAnyDevice) {
    ShippedHome home;
    Bytes bad = {'Z', 'Q', 'L', 8, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x13, 0x37};
    WriteBytes(home.file("BROKEN.ZQL"), bad);
    EXPECT_EQ(InitEngine(home.file("BROKEN.ZQL").c_str()), -1);
    EXPECT_EQ(gEngineReady, 0);
    for (int cls = 0; cls < kDeviceClassCount; ++cls) EXPECT_EQ(gRegisteredDeviceCounts[cls], 0);
    EXPECT_STRNE(gMessageText, "");
}

TEST(Startup, DrawListBuffersFollowTheConfiguredCapacity) {
    ShippedHome home;
    Bytes cfg = ReadBytes(home.file("LEW.CFG"));
    Bytes general(49, 0);              // entry offsets 4..52
    StoreU32(general.data(), 21 - 4, 6000);
    InsertConfigEntry(cfg, CFG_GENERAL, general);
    WriteBytes(home.file("LEW.CFG"), cfg);

    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_EQ(gDrawListCapacity, 6000u);
    EXPECT_EQ(gDrawListEnd - gDrawListBuffers[0], 6000);
    // Blocks are rounded: size & ~255, plus 256.
    EXPECT_EQ(ArenaBlockSize(gDrawListBuffers[0]), (12000u & ~255u) + 256);
    EXPECT_EQ(ArenaBlockSize(gDrawListBuffers[1]), (6000u & ~255u) + 256);
    EXPECT_EQ(ArenaBlockSize(gDrawListBuffers[2]), (6000u & ~255u) + 256);
}

// ---- settings that size start-up buffers ----------------------------------------------------

namespace {

struct BufferSettings {
    uint32_t drawList, undo;
    uint16_t pointSize;
};
// Far beyond what a start-up buffer may take: 2 x the drawing-list capacity
// does not fit 32 bits, and the undo size is past what the allocator gives.
constexpr BufferSettings kHostileSizes = {0xFFFFFFF0u, 0x7FFFFFF0u, 20};

// A copy of the default world whose configuration asks for these sizes.
void WriteWorldWithSizes(const ShippedHome& home, const std::string& path, BufferSettings s) {
    Bytes kmx = ReadBytes(home.file("DEFAULT.KMX"));
    Bytes cfg = Member(kmx, "DEFAULT.CFG");
    ASSERT_FALSE(cfg.empty());
    size_t cfgAt = size_t(std::search(kmx.begin(), kmx.end(), cfg.begin(), cfg.end()) - kmx.begin());
    size_t at = 256;
    while (at < ConfigEnd(cfg) && LoadI16(cfg.data(), at) != CFG_GENERAL) at += size_t(LoadI16(cfg.data(), at + 2));
    ASSERT_GE(LoadI16(cfg.data(), at + 2), 53);
    StoreU32(kmx.data(), cfgAt + at + 21, s.drawList);
    StoreU32(kmx.data(), cfgAt + at + 37, s.undo);
    StoreU16(kmx.data(), cfgAt + at + 49, s.pointSize);
    WriteBytes(path, kmx);
}

// The journal's end mark is the buffer's last byte, and the drawing-list
// buffers hold what their capacity promises.
void ExpectBuffersHoldTheirSizes() {
    ASSERT_NE(gUndoBuffer, nullptr);
    EXPECT_EQ(gUndoJournalTop, gUndoBuffer + gUndoBufferSize - 1);
    EXPECT_EQ(*gUndoJournalTop, 0xFF);
    EXPECT_EQ(ArenaRequestedSize(gUndoBuffer), gUndoBufferSize);
    EXPECT_EQ(ArenaRequestedSize(gDrawListBuffers[0]), 2 * size_t(gDrawListCapacity));
    EXPECT_EQ(ArenaRequestedSize(gDrawListBuffers[1]), size_t(gDrawListCapacity));
    EXPECT_EQ(ArenaRequestedSize(gDrawListBuffers[2]), size_t(gDrawListCapacity));
    EXPECT_EQ(gDrawListEnd, gDrawListBuffers[0] + gDrawListCapacity);
}

void RunTwoFrames() {
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    EXPECT_EQ(HeadlessRunFrames(2).frames, 2);
}

}  // namespace

// A world opened after start-up brings its own sizes: they become the
// settings (and are saved back as they were), while the buffers keep the
// sizes they were made with until the next start.
TEST(StartupBuffers, AnOpenedWorldChangesTheSettingsNotTheBuffers) {
    ShippedHome home;
    WriteWorldWithSizes(home, home.file("HUGE.KMX"), kHostileSizes);
    ASSERT_EQ(InitEngine(nullptr), 0);
    const BufferSettings before = {gDrawListCapacity, gUndoBufferSize, gDrawListPointSize};
    // Opened twice and then replaced by a new world: each empties the journal.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(OpenWorldFile(home.file("HUGE.KMX").c_str()), 0) << round;
        EXPECT_EQ(gConfigDrawListCapacity, kHostileSizes.drawList);
        EXPECT_EQ(gConfigUndoBufferSize, kHostileSizes.undo);
        EXPECT_EQ(gConfigDrawListPointSize, kHostileSizes.pointSize);
        EXPECT_EQ(gDrawListCapacity, before.drawList);
        EXPECT_EQ(gUndoBufferSize, before.undo);
        EXPECT_EQ(gDrawListPointSize, before.pointSize);
        ExpectBuffersHoldTheirSizes();
    }
    RunTwoFrames();

    std::string saved = home.file("AGAIN");
    ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
    Bytes cfg = Member(ExpandedContainer(saved + ".ZQL"), "AGAIN.CFG");
    ASSERT_FALSE(cfg.empty());
    size_t at = 256;
    while (at < ConfigEnd(cfg) && LoadI16(cfg.data(), at) != CFG_GENERAL) at += size_t(LoadI16(cfg.data(), at + 2));
    EXPECT_EQ(LoadU32(cfg.data(), at + 21), kHostileSizes.drawList);
    EXPECT_EQ(LoadU32(cfg.data(), at + 37), kHostileSizes.undo);
    EXPECT_EQ(LoadU16(cfg.data(), at + 49), kHostileSizes.pointSize);

    NewWorld();
    ExpectBuffersHoldTheirSizes();
}

// Named at start-up, the same world starts: each size is bounded.
TEST(StartupBuffers, ANamedWorldStartsWithBoundedBuffers) {
    ShippedHome home;
    WriteWorldWithSizes(home, home.file("HUGE.KMX"), kHostileSizes);
    ASSERT_EQ(InitEngine(home.file("HUGE.KMX").c_str()), 0) << gMessageText;
    EXPECT_EQ(gDrawListCapacity, kMaxDrawListCapacity);
    EXPECT_EQ(gUndoBufferSize, kMaxUndoBufferSize);
    EXPECT_EQ(gDrawListPointSize, 20);
    ExpectBuffersHoldTheirSizes();
    RunTwoFrames();
}

// The world capacity grows to 30000 below 15000, else by 15000; the block
// then gets its 1000-byte margin.
class WorldCapacity : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(WorldCapacity, FollowsTheLargestWorldFile) {
    ShippedHome home;
    Bytes world = Member(ReadBytes(home.file("DEFAULT.KMX")), "DEFAULT.WLD");
    ASSERT_FALSE(world.empty());
    world.resize(size_t(GetParam().first), 0);
    WriteBytes(home.file("BIG.WLD"), world);
    Bytes cfg = ReadBytes(home.file("LEW.CFG"));
    InsertConfigEntry(cfg, CFG_WORLD, NamePayload("BIG.WLD"));
    WriteBytes(home.file("LEW.CFG"), cfg);

    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(gWorldBlockCapacity, GetParam().second + 1000);
}

INSTANTIATE_TEST_SUITE_P(Startup, WorldCapacity,
                         testing::Values(std::pair{14999, 30000}, std::pair{15000, 30000},
                                         std::pair{20000, 35000}));

TEST(Startup, ReloadedSystemMessagesNeverPointIntoReplacedText) {
    ShippedHome home;
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_STRNE(Msg(150), "");
    std::string before149 = Msg(149);

    // A damaged file is refused and the texts stay as they were.
    Bytes original = ReadBytes(home.file("SYSTEM.MSG"));
    Bytes damaged(original.begin(), original.begin() + 256);
    damaged.insert(damaged.end(), {149, 0, 200, 0, 'X', 0});  // record runs past the end
    WriteBytes(home.file("SYSTEM.MSG"), damaged);
    EXPECT_EQ(LoadSystemMessages(0), -1);
    EXPECT_EQ(Msg(149), before149);

    // A file without message 150 leaves it empty, not pointing at old text.
    Bytes small(original.begin(), original.begin() + 256);
    small.insert(small.end(), {149, 0, 6, 0, 'X', 0, 87, 0, 6, 0, 'Y', 0, 0xFF, 0xFF});
    WriteBytes(home.file("SYSTEM.MSG"), small);
    EXPECT_EQ(LoadSystemMessages(0), 0);
    EXPECT_STREQ(Msg(149), "X");
    EXPECT_STREQ(Msg(87), "Y");
    EXPECT_STREQ(Msg(150), "");
    EXPECT_STREQ(Msg(86), " invalid.");
}

TEST(Startup, ExitRoutinesRunNewestFirstAndOnce) {
    static std::vector<int> order;
    order.clear();
    RegisterExitRoutine([] { order.push_back(1); });
    RegisterExitRoutine([] {
        order.push_back(2);
        RunExitRoutines();  // re-entry is ignored
    });
    RegisterExitRoutine([] { order.push_back(3); });
    RunExitRoutines();
    RunExitRoutines();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

// A routine registered once per run runs once at the run's end, and can be
// registered again for the next run.
TEST(Startup, AnExitRoutineRegisteredOnceRunsOncePerRun) {
    static int runs;
    runs = 0;
    const T_EXITROUTINE count = [] { ++runs; };
    RegisterExitRoutineOnce(count);
    RegisterExitRoutineOnce(count);
    RunExitRoutines();
    EXPECT_EQ(runs, 1);
    RegisterExitRoutineOnce(count);
    RunExitRoutines();
    EXPECT_EQ(runs, 2);
}

TEST(StartupDeathTest, FatalErrorShowsTheMessageAndRunsExitRoutines) {
    EXPECT_EXIT(
        {
            RegisterExitRoutine([] { std::fputs("exit routine ran\n", stderr); });
            gMessageText = "something broke";
            FatalError(-1);
        },
        testing::ExitedWithCode(255), "Halvorcast: something broke\nexit routine ran");
}

// ---- the in-world clock ------------------------------------------------------------------

TEST(WorldClock, TimeScaleSetsSecondsPerTick) {
    struct Case {
        uint16_t scale;
        int ticks;
        int seconds;
    } cases[] = {{256, 3, 3}, {512, 3, 6}, {128, 1, 0}, {128, 2, 1}, {128, 5, 2}, {384, 2, 3}};
    for (const Case& c : cases) {
        gTimeScale = c.scale;
        gClockFraction = 0;
        SetWorldClock(100, 0, 1, 0, 0, 0);
        for (int i = 0; i < c.ticks; ++i) AdvanceWorldClock();
        EXPECT_EQ(gClockSeconds, c.seconds) << "scale " << c.scale << " ticks " << c.ticks;
    }
}

TEST(WorldClock, RollsOverMinutesDaysMonthsAndYears) {
    gTimeScale = 256;
    struct Case {
        int year, month, day;         // before the tick, at 23:59:59
        int toYear, toMonth, toDay;   // after it, at 00:00:00
    } cases[] = {
        {124, 0, 31, 124, 1, 1},    // January 31 -> February 1
        {124, 1, 28, 124, 1, 29},   // 2024 is a leap year
        {123, 1, 28, 123, 2, 1},    // 2023 is not
        {100, 1, 28, 100, 1, 29},   // 2000: divisible by 400
        {200, 1, 28, 200, 2, 1},    // 2100: a century, not a leap year
        {124, 3, 30, 124, 4, 1},    // April has 30 days
        {124, 11, 31, 125, 0, 1},   // December 31 -> next year
        {255, 11, 31, 256, 0, 1},   // past 2155 the year keeps counting
    };
    for (const Case& c : cases) {
        SetWorldClock(c.year, c.month, c.day, 23, 59, 59);
        gClockFraction = 0;
        AdvanceWorldClock();
        EXPECT_EQ(gClockYear, c.toYear) << c.year << "/" << c.month << "/" << c.day;
        EXPECT_EQ(gClockMonth, c.toMonth) << c.year << "/" << c.month << "/" << c.day;
        EXPECT_EQ(gClockDay, c.toDay) << c.year << "/" << c.month << "/" << c.day;
        EXPECT_EQ(gClockHours + gClockMinutes + gClockSeconds, 0);
    }
}

TEST(WorldClock, TimingDeviceCallsTheClockFromThePoll) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gTimeScale = 256;
    uint8_t before = gClockSeconds;
    uint32_t start = TimingNowMs();
    // Poll until the 1000 ms timer has fired once (the poll runs on this thread).
    while (gClockSeconds == before && TimingNowMs() - start < 5000) TimingDevicePoll();
    EXPECT_NE(gClockSeconds, before);
}

// A "Path" setting whose folder holds no DEFAULT.KMX (a missing folder, a
// folder of other files, a file) is reported with its value, and the program
// starts on its own folder.
TEST(Startup, ABadPathSettingFallsBackToTheProgramsFolder) {
    TempDir other;
    WriteBytes(other.file("NOTES.TXT"), {1});
    for (const std::string& bad : {std::string("/no/such/folder"), other.path(), other.file("NOTES.TXT")}) {
        SettingsWrite("Preferences", "Path", bad);
        HeadlessClearAlerts();
        ASSERT_EQ(InitEngine(nullptr), 0) << bad;
        EXPECT_EQ(ExistingHostPath(gHomeDir), ExistingHostPath(BuildDataDir())) << bad;
        ASSERT_EQ(HeadlessAlerts().size(), 1u) << bad;
        EXPECT_NE(HeadlessAlerts()[0].text.find("\"Path\", " + bad + ","), std::string::npos) << HeadlessAlerts()[0].text;
        EXPECT_EQ(gWorldBlockUsed, gDefaultWorldLength);
        RunExitRoutines();
    }
}

// A "Tempdir" setting that names no folder that can take work files gives
// way to the system's temporary folder, once reported: compressed worlds
// still save and open, and their work files go there and are removed.
TEST(Startup, ABadTempdirSettingFallsBackToTheSystemFolder) {
    ShippedHome home;
    TempDir work, system;
    KeptTempdirSetting kept;
    EnvironmentSetting tmpdir("TMPDIR", system.path().c_str());
    WriteBytes(work.file("FILE"), {1});
    for (const std::string& bad : {work.file("missing"), work.file("FILE")}) {
        SettingsWrite("Preferences", "Tempdir", bad);
        HeadlessClearAlerts();
        ASSERT_EQ(InitEngine(nullptr), 0);
        const std::string zql = work.file("CITY.ZQL");
        ASSERT_EQ(SaveWorldFile(zql.c_str()), 0);
        ASSERT_EQ(OpenWorldFile(zql.c_str()), 0);
        EXPECT_EQ(gWorldFilePath, zql);
        ASSERT_EQ(HeadlessAlerts().size(), 1u) << bad;
        EXPECT_NE(HeadlessAlerts()[0].text.find("\"Tempdir\", " + bad + ","), std::string::npos)
            << HeadlessAlerts()[0].text;
        RunExitRoutines();
        EXPECT_TRUE(Listing(system.path()).empty()) << bad;
        std::filesystem::remove(zql);
    }
}

// A "Tempdir" setting changed in a run holds from the next work file on,
// and a bad value is reported once however often it is asked for (and again
// once set anew after a good one).
TEST(Startup, ATempdirSettingChangedInARunHoldsFromTheNextWorkFile) {
    ShippedHome home;
    TempDir first, second;
    KeptTempdirSetting kept;
    SettingsWrite("Preferences", "Tempdir", first.path());
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_EQ(WorkFileFolder(), first.path());
    EXPECT_EQ(WorkFileFolder(), first.path());
    SettingsWrite("Preferences", "Tempdir", second.path());
    EXPECT_EQ(WorkFileFolder(), second.path());
    for (const std::string& bad : {first.file("missing"), first.file("other")}) {
        HeadlessClearAlerts();
        SettingsWrite("Preferences", "Tempdir", bad);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(WorkFileFolder(), "") << bad;
        ASSERT_EQ(HeadlessAlerts().size(), 1u) << bad;
        EXPECT_NE(HeadlessAlerts()[0].text.find("\"Tempdir\", " + bad + ","), std::string::npos)
            << HeadlessAlerts()[0].text;
    }
    SettingsWrite("Preferences", "Tempdir", "");
    EXPECT_EQ(WorkFileFolder(), "");
    SettingsWrite("Preferences", "Tempdir", second.path());
    EXPECT_EQ(WorkFileFolder(), second.path());
    RunExitRoutines();
}

// fablewick-headless says what is wrong with its arguments or its world and
// ends with a failure; a damaged setting is reported and the run goes on. A
// named pipe given as the world is refused, never waited on.
TEST(Startup, HeadlessProgramRefusesWhatItCannotUse) {
    TempDir settings, work;
    ASSERT_EQ(::mkfifo(work.file("PIPE.ZQL").c_str(), 0644), 0);
    SettingsUseFolder(settings.path());
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"'" + work.file("GONE.ZQL") + "'", 1, work.file("GONE.ZQL") + ": no world file of that name"},
        {"'" + work.file("PIPE.ZQL") + "'", 255, work.file("PIPE.ZQL")},
        {"--frames -5", 2, "--frames takes a whole number from 0 to 1000000, not \"-5\""},
        {"--frames many", 2, "not \"many\""},
        {"--frames 99999999999", 2, "not \"99999999999\""},
        {"--frames", 2, "--frames needs a value"},
        {"--size 640x", 2, "--size takes WIDTHxHEIGHT"},
        {"--png '" + work.file("a.png") + "' --frames 1 a.zql b.zql", 2, "more than one world"},
        {"--fast", 2, "unknown option \"--fast\""},
    };
    auto run = [&](const std::string& args, int* status) {
        std::string command = "XDG_CONFIG_HOME='" + settings.path() + "/user' XDG_CONFIG_DIRS='" + settings.path() +
                              "/system' timeout 60 '" + FW_HEADLESS_PROGRAM + "' " + args + " >'" +
                              work.file("out.txt") + "' 2>&1";
        int raw = std::system(command.c_str());
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const Bytes out = ReadBytes(work.file("out.txt"));
        return std::string(out.begin(), out.end());
    };
    for (const Case& c : cases) {
        int status = 0;
        std::string out = run(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    SettingsWrite("Preferences", "Path", "/no/such/folder");
    int status = -1;
    std::string out = run("--frames 1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("fablewick-headless: The folder of the setting \"Path\", /no/such/folder,"), std::string::npos)
        << out;
}
