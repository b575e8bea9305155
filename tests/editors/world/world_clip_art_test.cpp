// Clip art on small worlds made here: a subtree with a coloured shape, a
// textured object, a sound and a program saved as a clip-art file and loaded
// into a second world whose palette differs (hand-worked colour map, object
// numbers, names made unique, shapes, images and sounds shared where equal);
// damaged files refused with the world unchanged; Copy, Cut and Paste Object
// with undo; Tidy World; the script built-ins export and import.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "editors/image/image_data.h"
#include "editors/sound/sound_data.h"
#include "editors/world/world_clip_art.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/sound_chunk.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int Shape(int n) { return LoadI16(H(n), OBJ_SHAPE); }
int Parent(int n) {
    for (int p = 0; p < kMaxObjects; ++p)
        if (const uint8_t* h = H(p))
            for (const uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING))
                if (LoadI16(c, OBJ_NUMBER) == n) return p;
    return -1;
}

std::string NameOf(int n) {
    const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
    return rec ? std::string(reinterpret_cast<const char*>(rec + 6)) : "";
}

std::string ProgramText(int n) {
    const uint8_t* rec = GetObjectAttr(uint32_t(n), ATTR_PROGRAM);
    if (!rec) return "<none>";
    std::vector<char> text(4096);
    EXPECT_EQ(DecompileKpl(rec + 4, LoadU16(rec, 2) - 4, text.data(), int32_t(text.size()), nullptr, nullptr), 0);
    return text.data();
}

Bytes NameGroup(int number, const char* name) {
    Bytes g(40, 0);
    StoreU16(g.data(), 2, 38);
    StoreI16(g.data(), 4, int16_t(number));
    std::memcpy(g.data() + 6, name, std::strlen(name));
    StoreU16(g.data(), 38, 0xFFFF);
    return g;
}

Bytes gDefaultWorldHeader;

void AttachRecordList(const std::vector<Bytes>& groups, int32_t spare = 1 << 20) {
    std::memcpy(gWorldBlock, gDefaultWorldHeader.data(), 256);
    StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
    Bytes list = {0xFF, 0xFF};
    for (const Bytes& g : groups) list.insert(list.end(), g.begin(), g.end());
    list.push_back(0xFF), list.push_back(0xFF);
    const int32_t used = gWorldBlockUsed;
    gWorldBlock = static_cast<uint8_t*>(ReallocMemory(gWorldBlock, used + int32_t(list.size()) + spare));
    std::memcpy(gWorldBlock + used, list.data(), list.size());
    gWorldBlockUsed = used + int32_t(list.size());
    gWorldBlockCapacity = gWorldBlockUsed + spare;
    gWorldRecordList = gWorldBlock + used;
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, used);
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    RebuildObjectTables();
}

void PutShapes(const std::vector<Bytes>& shapes) {
    const Bytes header(gShapeBlock, gShapeBlock + 256);
    LoadShapes(shapes);
    std::memcpy(gShapeBlock, header.data(), header.size());
    StoreI32(gShapeBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, 0);
    IndexShapeBlock();
}

// A shape with facet colours a and b (and a size section of its own).
Bytes ColouredShape(int a, int b, int32_t size) {
    return Cat({Section(0, I16s({0, 0})), Section(3, {uint8_t(a), uint8_t(b)}), Section(6, I32s({size, size, size}))});
}

// An 8-bit sound record of the given samples.
Bytes MakeSound(std::initializer_list<uint8_t> samples) {
    Bytes r(kSoundRecordHead, 0);
    StoreI16(r.data(), SOUNDREC_FORMAT, SOUNDFMT_8BIT);
    StoreI32(r.data(), SOUNDREC_LENGTH, int32_t(kSoundRecordHead + samples.size()));
    r[SOUNDREC_RATE] = SOUNDRATE_11025;
    r.insert(r.end(), samples);
    return r;
}

Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
void WriteFile(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The offset and length of a container member, by name.
std::pair<int32_t, int32_t> Member(const Bytes& file, const char* name) {
    const int32_t count = LoadI16(file.data(), kContainerCountOffset);
    for (int32_t i = 0; i < count; ++i) {
        const size_t e = size_t(kContainerDirOffset + kContainerEntrySize * i);
        if (std::strcmp(reinterpret_cast<const char*>(file.data() + e + CONTENTRY_NAME), name) == 0)
            return {LoadI32(file.data(), e + CONTENTRY_OFFSET), LoadI32(file.data(), e + CONTENTRY_LENGTH)};
    }
    return {-1, -1};
}
std::vector<std::string> MemberNames(const Bytes& file) {
    std::vector<std::string> names;
    const int32_t count = LoadI16(file.data(), kContainerCountOffset);
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(reinterpret_cast<const char*>(file.data() + kContainerDirOffset + kContainerEntrySize * i));
    return names;
}

constexpr int kRed = 20, kGreen = 21;  // two colours whose palette entries are made unique

// The program of object 2: references to its parent, itself and the far object 3.
constexpr const char* kLidProgram = "long x; x = mdist(#1, #2); x = mdist(#1, #3);";

struct ClipArt : ::testing::Test {
    std::filesystem::path dir;
    kpltest::Compiled lid;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gDefaultWorldHeader.assign(gWorldBlock, gWorldBlock + 256);
        HeadlessClearAlerts();
        dir = std::filesystem::temp_directory_path() / ("fw_clipart_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Colours 20 and 21 each show an RGB entry of their own, unlike any other.
        SetColour(kRed, 250, 1, 2);
        SetColour(kGreen, 1, 250, 3);
        lid = kpltest::Compile(kLidProgram);
        MakeSourceWorld();
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        ClearClipboard();
        RunExitRoutines();
    }
    // The colour's RGB entry and its information bytes 4..7 (r, g, b, r).
    static void SetColour(int c, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* info = gPaletteColourInfo + 8 * c;
        info[3] = uint8_t(c);
        info[4] = r, info[5] = g, info[6] = b, info[7] = r;
        gPaletteRgb[3 * c] = r, gPaletteRgb[3 * c + 1] = g, gPaletteRgb[3 * c + 2] = b;
    }
    // Root 0 holds 1 "Box[1]" (shape 0 coloured red and green, texture image
    // 1, sound 0, current colour red) with child 2 "Lid" (shape 1, the
    // program), and 3 "Far". Image 1: 2 x 2 pixels red, green, 5, 0.
    void MakeSourceWorld() {
        PutShapes({ColouredShape(kRed, kGreen, 2000), ColouredShape(7, 9, 3000)});
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0,
                           {Attr(ATTR_CURRENT_COLOURS, {uint8_t(kRed), uint8_t(kGreen)}), Attr(ATTR_TEXTURES_USED, I16s({2, 0, 1})),
                            Attr(ATTR_SOUNDS_USED, I16s({1, 0}))},
                           {Obj{2, {10, 10, 10}, {100, 100, 100}, 1, {Attr(ATTR_PROGRAM, lid.code)}}}},
                       Obj{3, {50000, 0, 50000}, {800, 800, 800}, 0}}});
        AttachRecordList({NameGroup(0, "World"), NameGroup(1, "Box[1]"), NameGroup(2, "Lid"), NameGroup(3, "Far")});
        const uint8_t pixels[4] = {uint8_t(kRed), uint8_t(kGreen), 5, 0};
        ASSERT_EQ(AddImageData(2, 2, pixels, ADDIMAGE_QUIET), 1);
        ASSERT_EQ(SetSoundSlot(MakeSound({1, 2, 3, 4}).data(), "Ping", -1), 0);
    }
    static Bytes WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static Bytes ShapeBytes() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }
    static Bytes ImageBytes() { return gImageBlock ? Bytes(gImageBlock, gImageBlock + gImageBlockUsed) : Bytes(); }
    static Bytes SoundBytes() { return gSoundBlock ? Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed) : Bytes(); }
    static void Command(uint32_t code) { DispatchWorldCommand(code); }
    std::string Saved() {
        const std::string path = (dir / "BOX.VCA").string();
        std::string why;
        EXPECT_EQ(SaveClipArtFile(1, path.c_str(), &why), 0) << why;
        return path;
    }
};

// The file holds the images, shapes, sounds, palette and world members in
// that order; its objects are numbered 1 and 2; saving leaves the world's
// modified bits as they were; a second save keeps the first as "...1".
TEST_F(ClipArt, SaveWritesTheMembersAndLeavesTheWorldAlone) {
    gDirtyFlags = CHUNKBIT_PALETTE;
    const Bytes world = WorldBytes();
    const std::string path = Saved();
    EXPECT_EQ(gDirtyFlags, uint32_t(CHUNKBIT_PALETTE));
    EXPECT_EQ(WorldBytes(), world);
    const Bytes file = ReadFile(path);
    EXPECT_EQ(MemberNames(file),
              (std::vector<std::string>{"CLIPART.SPR", "SELECT.SHP", "CLIPART.SND", "CLIPART.PAL", "CLIPART.WLD"}));
    const auto [at, length] = Member(file, "CLIPART.WLD");
    ASSERT_GT(length, 256);
    const uint8_t* top = file.data() + at + 256;
    EXPECT_EQ(LoadI16(top, OBJ_NUMBER), 1);
    EXPECT_EQ(LoadI32(top, OBJ_SIBLING), 0);
    EXPECT_EQ(LoadI16(top + LoadI32(top, OBJ_CHILD), OBJ_NUMBER), 2);
    EXPECT_EQ(Member(file, "CLIPART.PAL").second, 3082);
    // Again: the earlier file moves aside.
    Saved();
    EXPECT_TRUE(std::filesystem::exists(dir / "BOX.VC1"));
    EXPECT_EQ(ReadFile(dir / "BOX.VC1"), file);
}

// The colour map, worked by hand: the world's palette is the clip art's with
// colours 20 and 21 swapped, so those two trade places and every other
// colour (0..15 always) stays.
TEST_F(ClipArt, ColourMapFindsTheNearestWorldColour) {
    const Bytes rgb(gPaletteRgb, gPaletteRgb + 768), info(gPaletteColourInfo, gPaletteColourInfo + 2048);
    SetColour(kRed, 1, 250, 3);
    SetColour(kGreen, 250, 1, 2);
    uint8_t map[256];
    BuildClipArtColourMap(rgb.data(), info.data(), map);
    EXPECT_EQ(map[kRed], kGreen);
    EXPECT_EQ(map[kGreen], kRed);
    for (int c : {0, 5, 15, 16, 100, 255}) EXPECT_EQ(map[c], c) << c;
}

// Loaded into a second world with colours 20 and 21 swapped, objects 1..3
// taken, a "Lid" of its own and shape 0 equal to the clip art's second shape:
// the copies become 4 and 5 ("Box[4]", "Lid[5]"), the program follows them;
// the red-green shape comes in as shape 1 green-red, the other is shared;
// the image comes in remapped as image 2; the sound as slot 1 (slot 0 holds
// another). Loading again shares the shape, image and sound.
TEST_F(ClipArt, LoadMergesIntoAnotherWorld) {
    const std::string path = Saved();
    // The second world.
    SetColour(kRed, 1, 250, 3);
    SetColour(kGreen, 250, 1, 2);
    PutShapes({ColouredShape(7, 9, 3000)});
    LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{1, {0, 0, 0}, {500, 500, 500}, 0}, Obj{2, {0, 0, 0}, {500, 500, 500}, -1},
                   Obj{3, {0, 0, 0}, {500, 500, 500}, -1}}});
    AttachRecordList({NameGroup(1, "Lid"), NameGroup(2, "Tree")});
    ASSERT_EQ(SetSoundSlot(MakeSound({7, 7}).data(), "Other", 0), 0);
    const int32_t images = ImageSlotCount();

    HeadlessClearAlerts();
    std::string why;
    ASSERT_EQ(LoadClipArt(path.c_str(), CLIPLOAD_REMAP, &why), 4) << why;
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(Parent(4), 0);
    EXPECT_EQ(Parent(5), 4);
    EXPECT_EQ(NameOf(4), "Box[4]");
    EXPECT_EQ(NameOf(5), "Lid[5]");
    EXPECT_EQ(NameOf(1), "Lid");
    const std::string program = ProgramText(5);
    EXPECT_NE(program.find("mdist('Box[4]', 'Lid[5]')"), std::string::npos) << program;
    // Shapes: the coloured one new (its colours remapped), the other shared.
    EXPECT_EQ(Shape(4), 1);
    EXPECT_EQ(Shape(5), 0);
    const uint8_t* colours = FindShapeSection(gShapeRecordTable[2], SHAPE_SECTION_COLOURS);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours[4], kGreen);
    EXPECT_EQ(colours[5], kRed);
    const uint8_t* own = GetObjectAttr(4, ATTR_CURRENT_COLOURS);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[4], kGreen);
    // The image: its pixels remapped, under the next number.
    EXPECT_EQ(ImageSlotCount(), images + 1);
    const uint8_t* pixels = ImageSlotData(images);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels, pixels + 4), (Bytes{uint8_t(kGreen), uint8_t(kRed), 5, 0}));
    const uint8_t* textures = GetObjectAttr(4, ATTR_TEXTURES_USED);
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(LoadU16(textures, 8), images);
    // The sound: slot 1, the sound list follows.
    ASSERT_EQ(CountSounds(), 2);
    EXPECT_EQ(LoadU16(GetObjectAttr(4, ATTR_SOUNDS_USED), 6), 1);
    std::string fault;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &fault), 0) << fault;
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);

    // Again: new numbers and names, nothing else new.
    const Bytes shapes = ShapeBytes();
    const Bytes sounds = SoundBytes();
    ASSERT_EQ(LoadClipArt(path.c_str(), CLIPLOAD_REMAP, &why), 6) << why;
    EXPECT_EQ(NameOf(6), "Box[6]");
    EXPECT_EQ(NameOf(7), "Lid[7]");
    EXPECT_EQ(Shape(6), 1);
    EXPECT_EQ(ImageSlotCount(), images + 1);
    EXPECT_EQ(SoundBytes(), sounds);
    EXPECT_EQ(ShapeBytes().size(), shapes.size());
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &fault), 0) << fault;
}

// Damaged files: each refused with a message naming the file and the fault,
// the world's objects, shapes, images and sounds as they were.
TEST_F(ClipArt, DamagedFilesAreRefusedAndChangeNothing) {
    const std::string path = Saved();
    const Bytes good = ReadFile(path);
    const auto world = Member(good, "CLIPART.WLD");
    const auto shapes = Member(good, "SELECT.SHP");
    const auto images = Member(good, "CLIPART.SPR");
    const auto palette = Member(good, "CLIPART.PAL");
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"the file cut short", [&](Bytes& f) { f.resize(size_t(world.first + 300)); }},
        {"an object longer than the member", [&](Bytes& f) { StoreU16(f.data(), size_t(world.first + 256 + OBJ_RUN_LENGTH), 0xFFF0); }},
        {"a child link out of the member", [&](Bytes& f) { StoreI32(f.data(), size_t(world.first + 256 + OBJ_CHILD), 0x7000000); }},
        {"the record list offset out of the member", [&](Bytes& f) { StoreI32(f.data(), size_t(world.first + CHUNK_TABLE_OFFSET), 1 << 24); }},
        {"a whole world", [&](Bytes& f) { StoreI16(f.data(), size_t(world.first + 256 + OBJ_NUMBER), 0); }},
        {"a shape section longer than its shape", [&](Bytes& f) {
             const size_t first = size_t(shapes.first + 256);
             const size_t second = first + size_t(ShapeStoredLength(f.data() + first, f.data() + f.size()));
             StoreU16(f.data(), second + 2, 0x7FF0);
         }},
        {"an image beyond its member", [&](Bytes& f) { StoreU32(f.data(), size_t(images.first + SPRT_RECORDS + 8 + SPRTREC_PIXELS), 0x10000); }},
        {"an image count out of range", [&](Bytes& f) { StoreU16(f.data(), size_t(images.first + SPRT_COUNT), 0xFFFF); }},
        {"a palette record of the wrong length", [&](Bytes& f) { StoreU16(f.data(), size_t(palette.first + 258), 700); }},
    };
    const Bytes w = WorldBytes(), s = ShapeBytes(), i = ImageBytes(), so = SoundBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = good;
        c.damage(damaged);
        WriteFile(path, damaged);
        HeadlessClearAlerts();
        EXPECT_EQ(LoadClipArt(path.c_str(), CLIPLOAD_REMAP, nullptr), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find(path), std::string::npos) << HeadlessAlerts()[0].text;
        EXPECT_EQ(WorldBytes(), w);
        EXPECT_EQ(ShapeBytes(), s);
        EXPECT_EQ(ImageBytes(), i);
        EXPECT_EQ(SoundBytes(), so);
    }
    // The whole-world case says so.
    Bytes root = good;
    StoreI16(root.data(), size_t(world.first + 256 + OBJ_NUMBER), 0);
    WriteFile(path, root);
    HeadlessClearAlerts();
    EXPECT_EQ(LoadClipArt(path.c_str(), 0, nullptr), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("whole world"), std::string::npos);
}

// Copy Object then Paste twice: two new subtrees under fresh numbers, the
// clashing names numbered; Cut removes the object and Undo gives the bytes
// back; Paste with an empty clipboard says so.
TEST_F(ClipArt, CopyCutAndPasteObjects) {
    HeadlessClearAlerts();
    Command(WORLDCMD_PASTE_OBJECT);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "The clipboard is empty.");

    SetCurrentObject(1);
    Command(WORLDCMD_COPY_OBJECT);
    IndexShapeBlock();
    const int32_t shapeCount = CountIndexedShapes();
    const Bytes images = ImageBytes(), sounds = SoundBytes();
    Command(WORLDCMD_PASTE_OBJECT);
    EXPECT_EQ(gCurrentObject, 4);
    EXPECT_EQ(Parent(4), 0);
    EXPECT_EQ(Parent(5), 4);
    EXPECT_EQ(NameOf(4), "Box[4]");
    EXPECT_EQ(NameOf(5), "Lid[5]");
    EXPECT_EQ(Shape(4), 0);
    EXPECT_EQ(Shape(5), 1);
    IndexShapeBlock();
    EXPECT_EQ(CountIndexedShapes(), shapeCount);  // the world's own shapes, images and sounds stand for the copies'
    EXPECT_EQ(ImageBytes(), images);
    EXPECT_EQ(SoundBytes(), sounds);
    const std::string program = ProgramText(5);
    EXPECT_NE(program.find("mdist('Box[4]', 'Lid[5]')"), std::string::npos) << program;
    EXPECT_NE(program.find("mdist('Box[4]', 'Far')"), std::string::npos) << program;
    Command(WORLDCMD_PASTE_OBJECT);
    EXPECT_EQ(gCurrentObject, 6);
    EXPECT_EQ(NameOf(7), "Lid[7]");

    // Cut 4: copied, then deleted as one undo step.
    ResetUndoJournal();
    SetCurrentObject(4);
    const Bytes before = WorldBytes();
    Command(WORLDCMD_CUT_OBJECT);
    EXPECT_EQ(H(4), nullptr);
    EXPECT_EQ(H(5), nullptr);
    EXPECT_GT(ClipboardChunkSize("WRLD"), 0);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
    // The cut object pastes back under a new number.
    Command(WORLDCMD_PASTE_OBJECT);
    EXPECT_EQ(gCurrentObject, 8);
    EXPECT_EQ(NameOf(8), "Box[8]");
    std::string fault;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &fault), 0) << fault;

    // Clear Selection: nothing current.
    Command(WORLDCMD_CLEAR_SELECTION);
    EXPECT_EQ(gCurrentObject, -1);
}

// Tidy World on a world with an unused shape (2), an unused image (2) and an
// unused sound (1): exactly those go, each kind only when chosen; a second
// run changes nothing.
TEST_F(ClipArt, TidyWorldRemovesExactlyTheUnused) {
    PutShapes({ColouredShape(kRed, kGreen, 2000), ColouredShape(7, 9, 3000), ColouredShape(1, 2, 4000)});
    const uint8_t pixels[4] = {1, 2, 3, 4};
    ASSERT_EQ(AddImageData(2, 2, pixels, ADDIMAGE_QUIET), 2);
    ASSERT_EQ(SetSoundSlot(MakeSound({9, 9}).data(), "Unused", -1), 1);
    const Bytes world = WorldBytes();
    TidyWorld(0, 0, 1);
    EXPECT_TRUE(ImageSlotUsed(2));
    IndexShapeBlock();
    const uint8_t* emptied = gShapeRecordTable[3];  // shape 2
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(ShapeStoredLength(emptied, gShapeBlock + gShapeBlockUsed), kEmptySlotShapeSize);
    EXPECT_EQ(std::memcmp(emptied, gEmptySlotShape, size_t(kEmptySlotShapeSize)), 0);
    EXPECT_EQ(FindShapeSection(gShapeRecordTable[2], SHAPE_SECTION_COLOURS)[4], 7);  // shape 1 kept
    TidyWorld(1, 1, 0);
    EXPECT_TRUE(ImageSlotUsed(1));
    EXPECT_FALSE(ImageSlotUsed(2));
    // Sound 1 is now the silent one-sample record of a free slot; sound 0 stays.
    ASSERT_EQ(CountSounds(), 2);
    EXPECT_EQ(LoadI32(::SoundRecord(1), SOUNDREC_LENGTH), kSoundRecordHead + 1);
    EXPECT_EQ(LoadI32(::SoundRecord(0), SOUNDREC_LENGTH), kSoundRecordHead + 4);
    EXPECT_EQ(WorldBytes(), world);
    const Bytes shapes = ShapeBytes(), images = ImageBytes(), sounds = SoundBytes();
    TidyWorld(1, 1, 1);
    EXPECT_EQ(ShapeBytes(), shapes);
    EXPECT_EQ(ImageBytes(), images);
    EXPECT_EQ(SoundBytes(), sounds);
}

// The script built-ins: object 3's program exports object 1 and imports the
// file again; the import's copy is 4 with its child 5; a missing file gives
// object 0; an export to no path writes nothing.
TEST_F(ClipArt, ScriptExportAndImport) {
    const std::string path = (dir / "S.VCA").string();
    const std::string missing = (dir / "NONE.VCA").string();
    const kpltest::Compiled program = kpltest::Compile(
        "objnum a; objnum b;\n"
        "export(#1, \"" + path + "\"); a = import(\"" + path + "\", 0);\n"
        "b = import(\"" + missing + "\", 1); export(#1, \"\");");
    LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0, {}, {Obj{2, {10, 10, 10}, {100, 100, 100}, 1}}},
                   Obj{3, {50000, 0, 50000}, {800, 800, 800}, 0, {Attr(ATTR_PROGRAM, program.code)}}}});
    AttachRecordList({NameGroup(1, "Box")});
    HeadlessClearAlerts();
    ASSERT_EQ(kpltest::RunFrames(1, 3), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(kpltest::Variable(3, program.names, "a"), 4);
    EXPECT_EQ(kpltest::Variable(3, program.names, "b"), 0);
    EXPECT_EQ(Parent(4), 0);
    EXPECT_EQ(Parent(5), 4);
    EXPECT_EQ(NameOf(4), "Box[4]");
    EXPECT_EQ(gKplObjectCall, 0);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

}  // namespace

// The folder the clip-art dialogs remember lasts one run of the engine: the
// next run's Load Clip Art starts again in the user's own folder.
TEST_F(ClipArt, TheRememberedFolderLastsOneRun) {
    const std::string elsewhere = (dir / "NOTCLIP.VCA").string();
    WriteBytes(elsewhere, Bytes{1, 2, 3});
    HeadlessQueueFileChoice(elsewhere);
    WorldCmd_LoadClipArt();
    HeadlessClearAlerts();
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");  // the user cancels
    WorldCmd_LoadClipArt();
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].folder, dir.string() + "/") << "remembered within the run";
    RunExitRoutines();
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_EQ(EnterWorldEditor(), 0);
    HeadlessClearFileDialogs();
    HeadlessQueueFileChoice("");
    WorldCmd_LoadClipArt();
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].folder, std::string(UserClipArtFolder()));
}
