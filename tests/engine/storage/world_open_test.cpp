#include "engine/storage/world_open.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_stamp.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_writer.h"
#include "engine/storage/zql_stream.h"
#include "host/headless/headless_host.h"
#include "platform/arj.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Members = std::map<std::string, Bytes>;

// A copy of the shipped files as the home folder, a work folder and an empty
// "Tempdir", and the engine started on the default world.
struct Engine {
    ShippedHome home;
    TempDir work;
    std::string keptTempdir;  // the setting before, written back at the end
    Engine() {
        fs::create_directory(work.file("tmp"));
        SettingsReadUser("Preferences", "Tempdir", keptTempdir);
        SettingsWrite("Preferences", "Tempdir", work.file("tmp"));
        EXPECT_EQ(InitEngine(nullptr), 0);
    }
    ~Engine() {
        RunExitRoutines();
        // The work folder goes with this: the setting names it no longer.
        SettingsWrite("Preferences", "Tempdir", keptTempdir);
    }
    std::string file(const std::string& name) const { return work.file(name); }
    bool TempdirEmpty() const { return fs::is_empty(work.file("tmp")); }
};

// The members of a container, by name.
Members MembersOf(const Bytes& kmx) {
    Members m;
    for (auto& [name, bytes] : ContainerMembers(kmx)) m[name] = bytes;
    return m;
}

// A chunk's bytes after its header, with the run-time fields of every object
// header the index knows masked (they hold engine references).
Bytes Body(Bytes chunk, bool world) {
    if (world)
        for (int n = 0; n < kMaxObjects; ++n)
            if (uint8_t* h = GetObjectHeader(uint32_t(n))) {
                size_t at = size_t(h - gWorldBlock);
                if (at + OBJ_SIZE <= chunk.size()) std::fill(chunk.begin() + long(at) + OBJ_PARENT, chunk.begin() + long(at) + OBJ_SIZE, 0);
            }
    return Bytes(chunk.begin() + 256, chunk.end());
}

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir)) names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes WorldBytes() { return Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed); }

Bytes NamePayload(const std::string& name) {
    Bytes p(80, 0);
    std::memcpy(p.data(), name.data(), name.size());
    return p;
}

std::string LastAlert() { return HeadlessAlerts().empty() ? std::string() : HeadlessAlerts().back().text; }

// An ARJ archive holding one stored member.
Bytes ArjArchive(const std::string& member, const Bytes& data) {
    auto header = [](Bytes first, const std::string& name) {
        Bytes basic = first;
        basic.insert(basic.end(), name.begin(), name.end());
        basic.push_back(0);
        basic.push_back(0);
        Bytes h = {0x60, 0xEA, uint8_t(basic.size()), uint8_t(basic.size() >> 8)};
        h.insert(h.end(), basic.begin(), basic.end());
        uint32_t crc = uint32_t(ArjCrc32(0, basic.data(), basic.size()));
        for (int i = 0; i < 4; ++i) h.push_back(uint8_t(crc >> (8 * i)));
        h.push_back(0);
        h.push_back(0);
        return h;
    };
    Bytes mainFirst(30, 0), memberFirst(30, 0);
    mainFirst[0] = memberFirst[0] = 30;
    mainFirst[1] = memberFirst[1] = 11;
    mainFirst[2] = memberFirst[2] = 1;
    mainFirst[6] = 2;
    StoreU32(memberFirst.data(), 12, uint32_t(data.size()));
    StoreU32(memberFirst.data(), 16, uint32_t(data.size()));
    StoreU32(memberFirst.data(), 20, uint32_t(ArjCrc32(0, data.data(), data.size())));
    Bytes a = header(mainFirst, "OLD.ARJ");
    Bytes m = header(memberFirst, member);
    a.insert(a.end(), m.begin(), m.end());
    a.insert(a.end(), data.begin(), data.end());
    a.insert(a.end(), {0x60, 0xEA, 0, 0});
    return a;
}

// An LZ-compressed ("SZDD") form of the bytes made of literals only.
Bytes Szdd(const Bytes& data) {
    Bytes s = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(data.size() >> (8 * i)));
    for (size_t at = 0; at < data.size(); at += 8) {
        s.push_back(0xFF);
        s.insert(s.end(), data.begin() + long(at), data.begin() + long(std::min(at + 8, data.size())));
    }
    return s;
}

}  // namespace

// Save -> open -> save gives the same chunks; the name gets the world
// extension; sizes follow the open and new rules; no work file stays behind.
TEST(WorldOpen, SaveOpenSaveKeepsTheChunks) {
    Engine e;
    NewWorld();
    EXPECT_EQ(gWorldBlockCapacity, 30000);
    EXPECT_EQ(gWorldFilePath, "");

    std::string a = e.file("CITY");
    ASSERT_EQ(SaveWorldFile(a.c_str()), 0);
    a += ".ZQL";
    ASSERT_TRUE(FileExists(a));
    Bytes saved = ReadBytes(a);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 3), (Bytes{'Z', 'Q', 'L'}));
    EXPECT_EQ(gWorldFilePath, a);

    gDirtyFlags = CHUNKBIT_WORLD;
    ASSERT_EQ(OpenWorldFile(a.c_str()), 0);
    EXPECT_EQ(gDirtyFlags, 0u);
    EXPECT_EQ(gWorldFilePath, a);
    EXPECT_EQ(gLayoutFileName, "CITY.CFG");
    EXPECT_EQ(gDefaultDir, a + "\\");
    EXPECT_EQ(gWorldBlockCapacity, 31000);
    EXPECT_TRUE(e.TempdirEmpty());

    // Saved again after the open, and once more after opening that: the data
    // chunks match the first save, and a second round changes nothing at all
    // (the view records carry cameras a reset derives from the viewpoints).
    fs::create_directory(e.file("b"));
    fs::create_directory(e.file("c"));
    std::string b = e.file("b/CITY.ZQL"), c = e.file("c/CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(b.c_str()), 0);
    ASSERT_EQ(OpenWorldFile(b.c_str()), 0);
    ASSERT_EQ(SaveWorldFile(c.c_str()), 0);
    Members ma = MembersOf(ExpandedContainer(a)), mb = MembersOf(ExpandedContainer(b)), mc = MembersOf(ExpandedContainer(c));
    ASSERT_EQ(ma.size(), 4u);
    ASSERT_EQ(mb.size(), 4u);
    ASSERT_EQ(mc.size(), 4u);
    for (const char* name : {"CITY.CFG", "CITY.WLD", "CITY.SHP", "CITY.PAL"}) {
        bool world = std::strcmp(name, "CITY.WLD") == 0;
        if (std::strcmp(name, "CITY.CFG") != 0) {
            EXPECT_EQ(Body(ma[name], world), Body(mb[name], world)) << name;
        }
        EXPECT_EQ(Body(mb[name], world), Body(mc[name], world)) << name;
    }
}

// Whatever name a saved world carries, its content makes it a world; so does
// the plain container it holds, whose configuration names its members.
TEST(WorldOpen, SavedWorldOpensWhateverItsExtension) {
    Engine e;
    for (const char* name : {"X.KMX", "X.DAT", "NOEXT"}) {
        std::string p = e.file(name);
        ASSERT_GT(SaveWorldContainer(p.c_str(), CHUNKBIT_WHOLE_WORLD, 0), 0) << name;
        EXPECT_EQ(OpenWorldFile(p.c_str()), 0) << name << ": " << LastAlert();
        EXPECT_EQ(gWorldFilePath, p);
    }
    Bytes kmx = ExpandedContainer(e.file("X.DAT"));
    Bytes shapes = MembersOf(kmx)["X.SHP"];
    ASSERT_FALSE(shapes.empty());
    for (const char* name : {"PLAIN.KMX", "PLAIN.DAT", "PLAIN"}) {
        std::string p = e.file(name);
        WriteBytes(p, kmx);
        NewWorld();
        HeadlessClearAlerts();
        EXPECT_EQ(OpenWorldFile(p.c_str()), 0) << name << ": " << LastAlert();
        EXPECT_EQ(gWorldFilePath, p);
        EXPECT_EQ(gLayoutFileName, "X.CFG") << name;
        EXPECT_EQ(Bytes(gShapeBlock + 256, gShapeBlock + gShapeBlockUsed), Bytes(shapes.begin() + 256, shapes.end()));
        EXPECT_TRUE(e.TempdirEmpty()) << name;
    }
}

TEST(WorldOpen, SavesRotateTwoBackupGenerations) {
    Engine e;
    std::string p = e.file("CITY.ZQL");
    std::vector<Bytes> saves;
    for (int i = 0; i < 3; ++i) {
        HeadlessClearAlerts();
        ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
        saves.push_back(ReadBytes(p));
        // Replacing an existing file asks first.
        EXPECT_EQ(HeadlessAlerts().size(), i == 0 ? 0u : 1u);
    }
    EXPECT_NE(saves[1], saves[2]);
    EXPECT_EQ(ReadBytes(p), saves[2]);
    EXPECT_EQ(ReadBytes(e.file("CITY.ZQ1")), saves[1]);
    EXPECT_EQ(ReadBytes(e.file("CITY.ZQ2")), saves[0]);

    // Cancel on the replace question leaves everything as it was.
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(SaveWorldFile(p.c_str()), -1);
    EXPECT_EQ(ReadBytes(p), saves[2]);
    EXPECT_EQ(ReadBytes(e.file("CITY.ZQ2")), saves[0]);
}

// Set Password first offers the open world's own file, in its folder and
// with the world files listed; a new world has no file and offers the world
// files of the folder the last world came from.
TEST(WorldOpen, SetPasswordOffersTheOpenWorldsFile) {
    Engine e;
    std::string p = e.file("Harbour Town.zql");
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    ASSERT_EQ(OpenWorldFile(p.c_str()), 0);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_SetPassword(), -1);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    HeadlessFileDialog offered = HeadlessFileDialogs()[0];
    EXPECT_EQ(offered.title, "Choose the World to Protect");
    EXPECT_EQ(HostPath(offered.folder), e.work.path() + "/");
    EXPECT_EQ(offered.name, "Harbour Town");
    EXPECT_EQ(offered.filters.substr(0, offered.filters.find('\n')), "Fablewick Worlds (*.zql)|*.zql");
    EXPECT_FALSE(offered.save);

    ASSERT_EQ(FileCmd_New(), 0);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_SetPassword(), -1);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    offered = HeadlessFileDialogs()[0];
    EXPECT_EQ(HostPath(offered.folder), e.work.path() + "/");
    EXPECT_EQ(offered.name, "");
}

// The choice Set Password remembers is for its run: an engine started again
// in the same process offers its own open world.
TEST(WorldOpen, SetPasswordForgetsTheChoiceOfAnEarlierRun) {
    {
        Engine e;
        std::string old = e.file("OLD.ZQL");
        ASSERT_EQ(SaveWorldFile(old.c_str()), 0);
        HeadlessQueueFileChoice(old);
        HeadlessQueuePassword("secret");
        ASSERT_EQ(FileCmd_SetPassword(), 0);
    }
    Engine e;
    std::string p = e.file("Harbour Town.zql");
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    ASSERT_EQ(OpenWorldFile(p.c_str()), 0);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_SetPassword(), -1);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HostPath(HeadlessFileDialogs()[0].folder), e.work.path() + "/");
    EXPECT_EQ(HeadlessFileDialogs()[0].name, "Harbour Town");
}

// A protected world asks for its password on open; a wrong answer keeps the
// world's save refused, the right one allows it, and the stamp goes with it.
TEST(WorldOpen, PasswordProtectedWorldAsksAndRefusesAWrongPassword) {
    Engine e;
    std::string p = e.file("SAFE.ZQL");
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    HeadlessQueueFileChoice(p);
    HeadlessQueuePassword("secret");
    ASSERT_EQ(FileCmd_SetPassword(), 0);

    for (int i = 0; i < 3; ++i) HeadlessQueuePassword("wrong");
    ASSERT_EQ(OpenWorldFile(p.c_str()), 0);
    EXPECT_TRUE(gOpenWorldHasStamp);
    HeadlessClearAlerts();
    std::string copy = e.file("COPY.ZQL");
    EXPECT_EQ(SaveWorldFile(copy.c_str()), -1);
    EXPECT_NE(LastAlert().find("denied"), std::string::npos) << LastAlert();
    EXPECT_FALSE(FileExists(copy));

    HeadlessQueuePassword("wrong");
    HeadlessQueuePassword("secret");
    ASSERT_EQ(OpenWorldFile(p.c_str()), 0);
    ASSERT_EQ(SaveWorldFile(copy.c_str()), 0);

    // The copy carries the stamp: without the password it stays closed.
    ASSERT_EQ(OpenWorldFile(copy.c_str()), 0);
    EXPECT_EQ(SaveWorldFile(e.file("THIRD.ZQL").c_str()), -1);
}

// Damaged, cut-short and foreign files are refused with a message; the world
// that was open stays open and no work file stays behind.
TEST(WorldOpen, BadFilesAreRefusedAndTheCurrentWorldStays) {
    Engine e;
    std::string good = e.file("GOOD.ZQL");
    ASSERT_EQ(SaveWorldFile(good.c_str()), 0);
    ASSERT_EQ(OpenWorldFile(good.c_str()), 0);
    Bytes world = WorldBytes();
    Bytes stream = ReadBytes(good);
    Bytes kmx = ExpandedContainer(good);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
        const char* member = nullptr;  // the bytes replace this member of the good container
    };
    Bytes cut(stream.begin(), stream.begin() + long(stream.size() / 2));
    Bytes flipped = stream;
    for (size_t i = stream.size() / 3; i < stream.size() / 3 + 16; ++i) flipped[i] ^= 0x5A;
    Bytes badConfig = kmx;
    Members m = MembersOf(kmx);
    {
        // The first entry of the configuration member claims a length past its end.
        const uint8_t* e0 = kmx.data() + 258;
        int32_t cfg = 0;
        for (int i = 0; i < LoadI16(kmx.data(), 256); ++i, e0 += 22)
            if (std::strcmp(reinterpret_cast<const char*>(e0), "GOOD.CFG") == 0) cfg = LoadI32(e0, 14);
        ASSERT_GT(cfg, 0);
        StoreI16(badConfig.data(), size_t(cfg) + 256 + 2, 0x7FF0);
    }
    // Worlds whose members are sound but name a missing file or hold damaged
    // shapes: the good container with one member replaced.
    Bytes resources = m["GOOD.CFG"];
    InsertConfigEntry(resources, CFG_WORLD_RESOURCES, NamePayload("GOOD.RSC"));
    Bytes shapes = m["GOOD.SHP"];
    StoreU16(shapes.data(), 256 + 2, 2);  // the first section is shorter than its head
    // A world whose dialogue resources are damaged: a text item where the root stands.
    Bytes damaged(256 + 22, 0);
    std::memcpy(damaged.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(damaged.data() + 244, "RESC", 4);
    damaged[254] = 5;
    damaged[255] = 10;
    const int16_t words[] = {6, 18, 0, -1, -1, -1, -1, 0, 0, -1, -1};
    for (size_t i = 0; i < 11; ++i) StoreI16(damaged.data(), 256 + 2 * i, words[i]);
    ASSERT_GT(SaveChunkFile(e.file("DAMAGED.RSC").c_str(), damaged.data(), int32_t(damaged.size()), "RESC", 0), 0);
    Bytes badResources = m["GOOD.CFG"];
    InsertConfigEntry(badResources, CFG_WORLD_RESOURCES, NamePayload("DAMAGED.RSC"));
    Bytes noShapes = m["GOOD.CFG"];
    for (size_t i = 256; i + 8 <= noShapes.size(); ++i)
        if (std::memcmp(noShapes.data() + i, "GOOD.SHP", 8) == 0) noShapes[i] = 'X';
    // The root's child link turned into its own first record; a palette
    // record longer than the file.
    Bytes links = m["GOOD.WLD"];
    StoreI32(links.data(), 256 + OBJ_CHILD, OBJ_HEADER_SIZE + 4);
    Bytes palette = m["GOOD.PAL"];
    StoreU16(palette.data(), 256 + 2, 0xFFF0);
    // The world's objects replaced by a root and 257 children, each with a
    // record of type 32767: more attribute cells than the engine holds.
    worldtest::Obj manySlots{0};
    for (int n = 1; n <= 257; ++n) manySlots.children.push_back({n, {}, {}, -1, {worldtest::Attr(32767, {})}});
    Bytes slots(m["GOOD.WLD"].begin(), m["GOOD.WLD"].begin() + 256);
    Bytes objects = worldtest::Layout(manySlots);
    slots.insert(slots.end(), objects.begin(), objects.end());
    StoreI32(slots.data(), CHUNK_TABLE_OFFSET, 0);
    std::vector<Case> cases = {
        {"CUT.ZQL", cut, "Corrupt ZQL File"},
        {"FLIP.ZQL", flipped, "Corrupt ZQL File"},
        {"TEXT.ZQL", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "Erroring Decompressing ZQL File"},
        {"NOTES.TXT", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "is not a Halvorcast 3D Fablewick file."},
        {"BADCFG.KMX", badConfig, "runs past its end"},
        {"NORES.KMX", resources, "GOOD.RSC", "GOOD.CFG"},
        {"BADRES.KMX", badResources, "DAMAGED.RSC is damaged", "GOOD.CFG"},
        {"BADSHAPES.KMX", shapes, "damaged", "GOOD.SHP"},
        {"NOSHAPES.KMX", noShapes, "XOOD.SHP", "GOOD.CFG"},
        {"BADLINKS.KMX", links,
         "ERROR: World file GOOD.WLD is damaged (the child link of object 0 points back into its own records or "
         "before them).",
         "GOOD.WLD"},
        {"SLOTS.KMX", slots,
         "ERROR: World file GOOD.WLD is damaged (its objects need 8421377 attribute slots, more than the 8388560 "
         "the engine holds).",
         "GOOD.WLD"},
        {"BADPALETTE.KMX", palette, "ERROR: Palette file GOOD.PAL is damaged (a record runs past the end of the file).",
         "GOOD.PAL"},
    };
    for (const Case& c : cases) {
        if (c.member) {
            WriteBytes(e.file(c.name), kmx);
            std::string member = e.file(c.name) + "\\" + c.member;
            ASSERT_GT(SaveChunkFile(member.c_str(), Bytes(c.bytes).data(), int32_t(c.bytes.size()), nullptr, 0), 0);
        } else {
            WriteBytes(e.file(c.name), c.bytes);
        }
        HeadlessClearAlerts();
        EXPECT_EQ(OpenWorldFile(e.file(c.name).c_str()), -1) << c.name;
        EXPECT_NE(LastAlert().find(c.message), std::string::npos) << c.name << ": " << LastAlert();
        // A world file that cannot be expanded is named with its reason.
        if (std::strstr(c.message, "ZQL File"))
            EXPECT_EQ(LastAlert(), e.file(c.name) + "\n\n" + c.message) << c.name;
        EXPECT_EQ(gWorldFilePath, good) << c.name;
        EXPECT_EQ(WorldBytes(), world) << c.name;
        EXPECT_TRUE(e.TempdirEmpty()) << c.name;
    }
}

// A world whose palette file holds no colour table (only its shading
// records) opens with the default colours and the file's shading.
TEST(WorldOpen, APaletteWithoutColoursKeepsTheDefaultColours) {
    Engine e;
    std::string good = e.file("GOOD.ZQL");
    ASSERT_EQ(SaveWorldFile(good.c_str()), 0);
    Bytes kmx = ExpandedContainer(good);
    Bytes palette(MembersOf(kmx)["GOOD.PAL"]);
    ASSERT_GE(palette.size(), 256u);
    palette.resize(256);
    const std::pair<int16_t, size_t> records[] = {{1, 2048}, {2, 256}};
    for (auto [kind, size] : records) {
        Bytes r(4 + size, uint8_t(40 + kind));
        StoreI16(r.data(), 0, kind);
        StoreU16(r.data(), 2, uint16_t(r.size()));
        palette.insert(palette.end(), r.begin(), r.end());
    }
    palette.insert(palette.end(), {0xFF, 0xFF});
    const std::string path = e.file("PLAIN.KMX");
    WriteBytes(path, kmx);
    ASSERT_GT(SaveChunkFile((path + "\\GOOD.PAL").c_str(), palette.data(), int32_t(palette.size()), nullptr, 0), 0);

    NewWorld();
    std::vector<uint8_t> colours(gPaletteRgb, gPaletteRgb + 768);
    for (uint8_t& c : colours) c = uint8_t(c ^ 0x55);
    std::memcpy(gWorkingPalette, colours.data(), 768);  // colours of the world before
    gPaletteRgb = gWorkingPalette;
    HeadlessClearAlerts();
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0) << LastAlert();
    EXPECT_EQ(Bytes(gPaletteRgb, gPaletteRgb + 768), Bytes(gDefaultPaletteData + 260, gDefaultPaletteData + 260 + 768));
    EXPECT_EQ(gPaletteColourInfo[0], 41);
    EXPECT_EQ(gPaletteColourInfo[2047], 41);
    EXPECT_EQ(gPaletteShadeRanges[0], 42);
}

// Every save puts the new file in place by renaming it over the old one,
// after the old one was linked to its backup name: the file's name is never
// moved away or deleted, so a save killed at any moment leaves a whole file
// under it.
TEST(WorldOpen, SavesNeverTakeTheNameAwayFromTheFile) {
    Engine e;
    const std::string world = e.file("CITY.ZQL"), kmx = e.file("PARTS.KMX"), wld = e.file("CITY.WLD");
    Bytes chunk(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    auto saveChunk = [&](const std::string& path, int32_t flags) {
        return SaveChunkFile(path.c_str(), chunk.data(), int32_t(chunk.size()), "WRLD", flags) > 0;
    };
    ASSERT_EQ(SaveWorldFile(world.c_str()), 0);
    ASSERT_TRUE(saveChunk(kmx + "\\CITY.WLD", 0));
    ASSERT_TRUE(saveChunk(wld, 1));
    uint8_t stamp[kWorldStampSize] = {};
    StoreI32(stamp, STAMP_PRESENCE, -1);

    struct Case {
        const char* what;
        std::string file;
        std::function<bool()> save;
    };
    const std::vector<Case> cases = {
        {"world", world, [&] { return SaveWorldFile(world.c_str()) == 0; }},
        {"container member", kmx, [&] { return saveChunk(kmx + "\\CITY.WLD", 0); }},
        {"chunk file", wld, [&] { return saveChunk(wld, 1); }},
        {"stamp", kmx, [&] { return WriteWorldStamp(kmx.c_str(), stamp, 0) == 0; }},
        {"password of a compressed world", world, [&] {
             HeadlessQueueFileChoice(world);
             HeadlessQueuePassword("secret");
             return FileCmd_SetPassword() == 0;
         }},
    };
    for (const Case& c : cases) {
        const std::string name = fs::path(c.file).filename().string();
        Bytes before = ReadBytes(c.file);
        int watch = ::inotify_init1(IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, e.work.path().c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE), 0);
        ASSERT_TRUE(c.save()) << c.what << ": " << LastAlert();
        bool replaced = false;
        alignas(inotify_event) char events[1 << 16];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (char* p = events; p < events + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                if (ev->len && name == ev->name) {
                    EXPECT_FALSE(ev->mask & (IN_MOVED_FROM | IN_DELETE)) << c.what << ": the name was taken away";
                    replaced |= (ev->mask & IN_MOVED_TO) != 0;
                }
                p += sizeof(inotify_event) + ev->len;
            }
        }
        ::close(watch);
        EXPECT_TRUE(replaced) << c.what;
        EXPECT_NE(ReadBytes(c.file), before) << c.what;
    }
    // The previous versions stay as backups.
    EXPECT_TRUE(FileExists(e.file("CITY.ZQ1")));
    EXPECT_TRUE(FileExists(e.file("PARTS.KM1")));
    EXPECT_EQ(ReadBytes(e.file("CITY.WL1")).size(), chunk.size());
}

// A save whose write fails keeps the previous file, its backups and the
// modified bits, and says why.
TEST(WorldOpen, FailedSavesLoseNothing) {
    Engine e;
    std::string p = e.file("CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    Bytes before = ReadBytes(p), backup = ReadBytes(e.file("CITY.ZQ1"));
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(ReadBytes(p), before) << what;
        EXPECT_EQ(ReadBytes(e.file("CITY.ZQ1")), backup) << what;
        EXPECT_FALSE(FileExists(e.file("CITY.ZQ2"))) << what;
        EXPECT_EQ(gDirtyFlags, CHUNKBIT_WORLD | CHUNKBIT_SHAPES) << what;
        EXPECT_FALSE(LastAlert().empty()) << what;
        for (const auto& f : fs::directory_iterator(e.work.path()))
            EXPECT_TRUE(f.path().filename().string().rfind("CITY.", 0) == 0 || f.path().filename() == "tmp")
                << what << ": " << f.path();
    };

    // A full file system: no file may grow past a few kilobytes.
    gDirtyFlags = CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    HeadlessClearAlerts();
    int32_t r = SaveWorldFile(p.c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r, -1);
    unchanged("full");
    EXPECT_NE(LastAlert().find("disk is full"), std::string::npos) << LastAlert();

    // A file marked read-only.
    ::chmod(p.c_str(), 0444);
    HeadlessClearAlerts();
    EXPECT_EQ(SaveWorldFile(p.c_str()), -1);
    ::chmod(p.c_str(), 0644);
    unchanged("read-only file");

    // A read-only folder (the superuser writes anywhere, so only others can check it).
    if (::geteuid() != 0) {
        ::chmod(e.work.path().c_str(), 0555);
        HeadlessClearAlerts();
        EXPECT_EQ(SaveWorldFile(p.c_str()), -1);
        ::chmod(e.work.path().c_str(), 0755);
        unchanged("read-only folder");
    }
}

// The older packed form: a world container in an ARJ archive, plain or
// LZ-compressed as a whole.
TEST(WorldOpen, PackedWorldsOpen) {
    Engine e;
    std::string saved = e.file("CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
    Bytes kmx = ExpandedContainer(saved);
    Bytes shapes = MembersOf(kmx)["CITY.SHP"];
    Bytes arj = ArjArchive("WORLDS\\CITY.KMX", kmx);
    for (auto [name, bytes] : {std::pair<const char*, Bytes>{"OLD.ZQL", arj}, {"LZOLD.ZQL", Szdd(arj)}}) {
        WriteBytes(e.file(name), bytes);
        NewWorld();
        ASSERT_EQ(OpenWorldFile(e.file(name).c_str()), 0) << name << ": " << LastAlert();
        EXPECT_EQ(gWorldFilePath, e.file(name));
        EXPECT_EQ(gLayoutFileName, "CITY.CFG");
        EXPECT_EQ(Bytes(gShapeBlock + 256, gShapeBlock + gShapeBlockUsed), Bytes(shapes.begin() + 256, shapes.end()));
        EXPECT_TRUE(e.TempdirEmpty()) << name;
    }
}

// Open lists the compressed worlds, the world containers it reads as well
// and all files, starting on the kind of the open world; Save As lists what
// it writes, a compressed world, and all files. The shell's own Open (no file
// to start on) starts on the compressed worlds.
TEST(WorldOpen, OpenAndSaveAsOfferTheWorldKinds) {
    Engine e;
    const std::string worlds = "Fablewick Worlds (*.zql)|*.zql", containers = "World Containers (*.kmx)|*.kmx",
                      all = "All Files (*.*)|*.*";
    std::string p = e.file("CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_OpenWorld(), -1);
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_SaveWorldFile(), -1);
    ASSERT_EQ(HeadlessFileDialogs().size(), 2u);
    EXPECT_EQ(HeadlessFileDialogs()[0].filters, worlds + "\n" + containers + "\n" + all);
    EXPECT_FALSE(HeadlessFileDialogs()[0].save);
    EXPECT_EQ(HeadlessFileDialogs()[1].filters, worlds + "\n" + all);
    EXPECT_TRUE(HeadlessFileDialogs()[1].save);
    EXPECT_EQ(HeadlessFileDialogs()[1].name, "CITY");
    EXPECT_EQ(WorldOpenDialogFilters(), worlds + "\n" + containers + "\n" + all);

    p = e.file("TOWN.KMX");
    ASSERT_GT(SaveWorldContainer(p.c_str(), CHUNKBIT_WHOLE_WORLD, 0), 0);
    ASSERT_EQ(OpenWorldFile(p.c_str()), 0);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_OpenWorld(), -1);
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].filters, containers + "\n" + worlds + "\n" + all);
}

TEST(WorldOpen, NewAndOpenCommandsAskToSaveChanges) {
    Engine e;
    std::string p = e.file("CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);

    gDirtyFlags = CHUNKBIT_WORLD;
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(FileCmd_New(), -1);
    EXPECT_EQ(gWorldFilePath, p);

    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(FileCmd_OpenWorld(), -1);
    EXPECT_EQ(gOpenCancelled, 1);

    // Discard, then the file selector chooses.
    HeadlessQueueAlertAnswer(RESULT_THIRD);
    HeadlessQueueFileChoice(p);
    EXPECT_EQ(FileCmd_OpenWorld(), 0);
    EXPECT_EQ(gOpenCancelled, 0);
    EXPECT_EQ(gWorldFilePath, p);

    // No choice: cancelled, the world stays.
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_OpenWorld(), -1);
    EXPECT_EQ(gOpenCancelled, 1);
    EXPECT_EQ(gWorldFilePath, p);

    EXPECT_EQ(FileCmd_New(), 0);
    EXPECT_EQ(gWorldFilePath, "");
    EXPECT_EQ(gDirtyFlags, 0u);
}

// A world saved through a symbolic link goes to the file the link leads to,
// with its backups beside it; the link stays a link and names the world.
TEST(WorldOpen, SavingThroughALinkWritesItsTarget) {
    Engine e;
    fs::create_directories(e.file("real"));
    fs::create_directories(e.file("links"));
    const std::string real = e.file("real/CITY.ZQL"), link = e.file("links/LINK.ZQL");
    ASSERT_EQ(SaveWorldFile(real.c_str()), 0);
    const Bytes first = ReadBytes(real);
    ASSERT_EQ(::symlink("../real/CITY.ZQL", link.c_str()), 0);

    ASSERT_EQ(OpenWorldFile(link.c_str()), 0);
    uint8_t* object = GetObjectHeader(1);
    ASSERT_NE(object, nullptr);
    StoreI32(object, OBJ_POSITION, LoadI32(object, OBJ_POSITION) + 500);
    gDirtyFlags |= CHUNKBIT_WORLD;
    HeadlessClearAlerts();
    ASSERT_EQ(SaveWorldFile(link.c_str()), 0) << LastAlert();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(ReadBytes(real), first);
    EXPECT_EQ(ReadBytes(e.file("real/CITY.ZQ1")), first);
    EXPECT_EQ(Listing(e.file("links")), (std::vector<std::string>{"LINK.ZQL"}));
    EXPECT_EQ(gWorldFilePath, link);
    EXPECT_EQ(gDirtyFlags, 0u);

    // The saved world is the changed one, read through the link or directly.
    const int32_t moved = LoadI32(GetObjectHeader(1), OBJ_POSITION);
    ASSERT_EQ(OpenWorldFile(real.c_str()), 0);
    EXPECT_EQ(LoadI32(GetObjectHeader(1), OBJ_POSITION), moved);

    // A link to a file not made yet: the world is made where it points.
    ASSERT_EQ(::symlink("../real/LATER.ZQL", e.file("links/LATER.ZQL").c_str()), 0);
    ASSERT_EQ(SaveWorldFile(e.file("links/LATER.ZQL").c_str()), 0) << LastAlert();
    EXPECT_TRUE(fs::is_symlink(e.file("links/LATER.ZQL")));
    ASSERT_EQ(OpenWorldFile(e.file("real/LATER.ZQL").c_str()), 0);
    EXPECT_EQ(LoadI32(GetObjectHeader(1), OBJ_POSITION), moved);
}

// A save whose replacement fails at any step, as a failing disk would make
// it, is reported, and the world file and both its backups stay as they were.
TEST(WorldOpen, AFailedReplacementKeepsTheWorldAndItsBackups) {
    Engine e;
    const std::string p = e.file("CITY.ZQL");
    for (int i = 0; i < 3; ++i) {
        gDirtyFlags |= CHUNKBIT_WORLD;
        ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    }
    const Bytes world = ReadBytes(p), one = ReadBytes(e.file("CITY.ZQ1")), two = ReadBytes(e.file("CITY.ZQ2"));
    ASSERT_NE(world, one);
    ASSERT_NE(one, two);
    for (int32_t step : {REPLACESTEP_FLUSH_FILE, REPLACESTEP_HOLD_OLDEST, REPLACESTEP_SHIFT_BACKUP,
                         REPLACESTEP_LINK_BACKUP, REPLACESTEP_FLUSH_BEFORE, REPLACESTEP_RENAME,
                         REPLACESTEP_FLUSH_AFTER}) {
        gDirtyFlags = CHUNKBIT_WORLD;
        gFailReplaceStep = step;
        HeadlessClearAlerts();
        EXPECT_EQ(SaveWorldFile(p.c_str()), -1) << step;
        gFailReplaceStep = REPLACESTEP_NONE;
        EXPECT_FALSE(LastAlert().empty()) << step;
        EXPECT_EQ(ReadBytes(p), world) << step;
        EXPECT_EQ(ReadBytes(e.file("CITY.ZQ1")), one) << step;
        EXPECT_EQ(ReadBytes(e.file("CITY.ZQ2")), two) << step;
        EXPECT_EQ(gDirtyFlags, CHUNKBIT_WORLD) << step;
        EXPECT_EQ(Listing(e.work.path()), (std::vector<std::string>{"CITY.ZQ1", "CITY.ZQ2", "CITY.ZQL", "tmp"})) << step;
        EXPECT_TRUE(e.TempdirEmpty()) << step;
    }
    // The next save rotates as usual.
    ASSERT_EQ(SaveWorldFile(p.c_str()), 0);
    EXPECT_EQ(ReadBytes(e.file("CITY.ZQ1")), world);
    EXPECT_EQ(ReadBytes(e.file("CITY.ZQ2")), one);
}

// Each object's stored total length is the length of its records and end
// mark, in every world the program saves, opened again or not. The default
// world's root: its header (68), the viewpoints (4 + 2 + 54 + 99 x 4), the
// colours (10), the light source (68) and the end mark (2), 604 bytes; the
// anchor: its header and end mark, 70. Worlds that carry another value, as
// earlier saves wrote 2 more, open as well; an object that loses a record of
// type 33 on opening stores its shorter length.
TEST(WorldOpen, SavedObjectsStoreTheLengthOfTheirRecords) {
    Engine e;
    constexpr int32_t kRoot = 256, kRootLength = 68 + (4 + 2 + 54 + 99 * 4) + 10 + 68 + 2, kAnchorLength = 68 + 2;
    auto stored = [&](const std::string& zql, int32_t at) {
        Bytes wld = MembersOf(ExpandedContainer(zql))["CITY.WLD"];
        return wld.size() >= size_t(at + 6) ? int32_t(LoadU16(wld.data(), size_t(at) + OBJ_RUN_LENGTH)) : -1;
    };
    const std::string first = e.file("CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(first.c_str()), 0);
    EXPECT_EQ(stored(first, kRoot), kRootLength);
    EXPECT_EQ(stored(first, kRoot + kRootLength), kAnchorLength);
    fs::create_directory(e.file("again"));
    const std::string again = e.file("again/CITY.ZQL");
    ASSERT_EQ(OpenWorldFile(first.c_str()), 0);
    ASSERT_EQ(SaveWorldFile(again.c_str()), 0);
    EXPECT_EQ(stored(again, kRoot), kRootLength);
    EXPECT_EQ(stored(again, kRoot + kRootLength), kAnchorLength);

    // A container whose root carries 606 and whose anchor holds a record of type 33.
    Bytes kmx = ExpandedContainer(first);
    Bytes wld = MembersOf(kmx)["CITY.WLD"];
    StoreU16(wld.data(), kRoot + OBJ_RUN_LENGTH, kRootLength + 2);
    const size_t anchorEnd = size_t(kRoot + kRootLength + OBJ_HEADER_SIZE);
    ASSERT_EQ(LoadI16(wld.data(), anchorEnd), -1);
    const Bytes record = {33, 0, 8, 0, 1, 2, 3, 4};
    wld.insert(wld.begin() + long(anchorEnd), record.begin(), record.end());
    StoreU16(wld.data(), size_t(kRoot + kRootLength) + OBJ_RUN_LENGTH, kAnchorLength + 8);
    StoreI32(wld.data(), CHUNK_TABLE_OFFSET, LoadI32(wld.data(), CHUNK_TABLE_OFFSET) + 8);
    const std::string older = e.file("OLDER.KMX");
    WriteBytes(older, kmx);
    ASSERT_GT(SaveChunkFile((older + "\\CITY.WLD").c_str(), wld.data(), int32_t(wld.size()), nullptr, 0), 0);
    HeadlessClearAlerts();
    ASSERT_EQ(OpenWorldFile(older.c_str()), 0) << LastAlert();
    EXPECT_EQ(LoadU16(GetObjectHeader(0), OBJ_RUN_LENGTH), kRootLength);
    EXPECT_EQ(LoadU16(GetObjectHeader(1), OBJ_RUN_LENGTH), kAnchorLength);
    EXPECT_EQ(LoadI16(GetObjectHeader(1), OBJ_HEADER_SIZE), -1);  // the record is gone
    fs::create_directory(e.file("older"));
    const std::string resaved = e.file("older/CITY.ZQL");
    ASSERT_EQ(SaveWorldFile(resaved.c_str()), 0);
    EXPECT_EQ(stored(resaved, kRoot), kRootLength);
    EXPECT_EQ(stored(resaved, kRoot + kRootLength), kAnchorLength);
}

// A world template of the Warehouse copied under another name (as a user
// copies MEADOW.KMX to m.kmx, or a plug-in's host names its copy) opens
// whole, without a message: the template's own world, its anchor as wide as
// the template made it (the default world's is 20000).
TEST(WorldOpen, AWorldTemplateOpensUnderAnotherName) {
    Engine e;
    const struct {
        const char* name;
        int32_t anchorWidth;
    } templates[] = {{"MEADOW", 60000}, {"DESERT", 80000}, {"NIGHT", 40000}};
    for (const auto& t : templates) {
        SCOPED_TRACE(t.name);
        const std::string copy = e.file(std::string("copy of ") + t.name + ".kmx");
        fs::copy_file(BuildDataDir() + "/Warehouse/Templates/" + t.name + ".KMX", copy, fs::copy_options::overwrite_existing);
        HeadlessClearAlerts();
        ASSERT_EQ(OpenWorldFile(copy.c_str()), 0) << LastAlert();
        EXPECT_TRUE(HeadlessAlerts().empty()) << LastAlert();
        EXPECT_EQ(gWorldFilePath, copy);
        ASSERT_NE(GetObjectHeader(1), nullptr);
        EXPECT_EQ(LoadI32(GetObjectHeader(1), OBJ_SIZE), t.anchorWidth);
    }
}
