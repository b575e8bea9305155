#include "engine/storage/file_commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/image_codec.h"
#include "engine/world_editor_services.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "testkit/old_resource_writer.h"
#include "engine/dialogue/dialogue_services.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Engine : ShippedEngine {
    Engine() {
        gDirtyFlags = 0;
        HeadlessClearAlerts();
    }
};

Bytes Chunk(const char* tag, const Bytes& data) {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(&c[244], tag, 4);
    c[254] = 5, c[255] = 10;
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

Bytes Messages(bool terminated) {
    Bytes d;
    for (auto [n, text] : {std::pair{3, "Gate"}, std::pair{250, "High"}, std::pair{3, "Door"}}) {
        Put16(d, n);
        Put16(d, int(4 + std::strlen(text) + (terminated ? 1 : 0)));
        d.insert(d.end(), text, text + std::strlen(text) + (terminated ? 1 : 0));
    }
    Put16(d, -1);
    return Chunk("MESS", d);
}

Bytes Sounds(int32_t length) {
    Bytes d;
    Put16(d, 0);
    Put32(d, length);
    d.insert(d.end(), {64, 0, 0, 0, 0, 0});
    for (int i = 0; i < 20; ++i) d.push_back(uint8_t(i * 9));
    Put16(d, -1);
    return Chunk("SOUN", d);
}

// Images 0 (empty) and 1 (3 x 2 pixels with a hot spot).
Bytes Images(uint32_t offset) {
    Bytes d;
    Put16(d, 2);
    d.insert(d.end(), 8, 0);
    Put16(d, 3 | 0x4000);
    Put16(d, 2);
    Put32(d, int32_t(offset));
    for (int i = 0; i < 6; ++i) d.push_back(uint8_t(40 + i));
    Put16(d, 1);
    Put16(d, 1);
    return Chunk("SPRT", d);
}

// The shipped system resources (a chain of dialogues), cut short when asked.
Bytes Resources(size_t cut = 0) {
    Bytes b = ReadBytes(BuildDataDir() + "/SYSTEM.RSC");
    b.resize(b.size() - cut);
    return b;
}

Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

// One stored part of the world as the tests drive it.
struct Kind {
    const char* name;
    int32_t (*save)();
    int32_t (*load)();
    int32_t (*fresh)();
    uint32_t bit;
    uint8_t** block;
    int32_t* used;
    std::function<Bytes()> good, damaged;
    const uint8_t* const* templ;  // the built-in New copies (null: New empties)
    const int32_t* templLength;
};

std::vector<Kind> Kinds() {
    auto templ = [](uint8_t* const* data, const int32_t* length) {
        return [=] { return Bytes(*data, *data + *length); };
    };
    return {
        {"world", FileCmd_SaveWorld, FileCmd_LoadWorld, FileCmd_NewWorld, CHUNKBIT_WORLD, &gWorldBlock,
         &gWorldBlockUsed, templ(&gDefaultWorldData, &gDefaultWorldLength),
         [] { return Cut(Bytes(gDefaultWorldData, gDefaultWorldData + gDefaultWorldLength), 700); },
         &gDefaultWorldData, &gDefaultWorldLength},
        {"shapes", FileCmd_SaveShapes, FileCmd_LoadShapes, FileCmd_NewShapes, CHUNKBIT_SHAPES, &gShapeBlock,
         &gShapeBlockUsed, templ(&gDefaultShapeData, &gDefaultShapeLength),
         [] { return Cut(Bytes(gDefaultShapeData, gDefaultShapeData + gDefaultShapeLength), 400); },
         &gDefaultShapeData, &gDefaultShapeLength},
        {"palette", FileCmd_SavePalette, FileCmd_LoadPalette, FileCmd_NewPalette, CHUNKBIT_PALETTE, &gPaletteBlock,
         &gPaletteBlockUsed, templ(&gDefaultPaletteData, &gDefaultPaletteLength),
         [] { return Cut(Bytes(gDefaultPaletteData, gDefaultPaletteData + gDefaultPaletteLength), 900); },
         &gDefaultPaletteData, &gDefaultPaletteLength},
        {"messages", FileCmd_SaveMessages, FileCmd_LoadMessages, FileCmd_NewMessages, CHUNKBIT_MESSAGES,
         &gWorldMessageBlock, &gWorldMessageBlockUsed, [] { return Messages(true); }, [] { return Messages(false); },
         nullptr, nullptr},
        {"sounds", FileCmd_SaveSounds, FileCmd_LoadSounds, FileCmd_NewSounds, CHUNKBIT_SOUNDS, &gSoundBlock,
         &gSoundBlockUsed, [] { return Sounds(32); }, [] { return Sounds(33); }, nullptr, nullptr},
        {"images", FileCmd_SaveSprites, FileCmd_LoadSprites, FileCmd_NewSprites, CHUNKBIT_IMAGES, &gImageBlock,
         &gImageBlockUsed, [] { return Images(256 + 18); }, [] { return Images(256 + 19); }, nullptr, nullptr},
        {"resources", FileCmd_SaveResources, FileCmd_LoadResources, FileCmd_NewResources, CHUNKBIT_RESOURCES,
         &gWorldResourceBlock, &gWorldResourceBlockUsed, [] { return Resources(); }, [] { return Resources(3); },
         nullptr, nullptr},
    };
}

// The world block's object headers hold run-time references while loaded,
// and the object index rewrites their run lengths; those fields are left out
// of every comparison of world bytes.
Bytes Masked(Bytes chunk, const Kind& k) {
    if (k.bit != CHUNKBIT_WORLD) return chunk;
    for (int n = 0; n < kMaxObjects; ++n)
        if (uint8_t* h = GetObjectHeader(uint32_t(n))) {
            size_t at = size_t(h - gWorldBlock);
            if (at + OBJ_SIZE <= chunk.size()) {
                std::fill(chunk.begin() + long(at) + OBJ_PARENT, chunk.begin() + long(at) + OBJ_SIZE, 0);
                std::fill(chunk.begin() + long(at) + OBJ_RUN_LENGTH, chunk.begin() + long(at) + OBJ_RUN_LENGTH + 2, 0);
            }
        }
    return chunk;
}

Bytes BlockBytes(const Kind& k) { return *k.block ? Masked(Bytes(*k.block, *k.block + *k.used), k) : Bytes(); }
Bytes Data(const Bytes& chunk) { return chunk.size() > 256 ? Bytes(chunk.begin() + 256, chunk.end()) : Bytes(); }

std::string LastAlert() { return HeadlessAlerts().empty() ? std::string() : HeadlessAlerts().back().text; }

}  // namespace

// Each part: a file the test made loads, saves back to the same data (a
// name without a dot gets the part's extension), and New gives the built-in
// template or no block at all.
TEST(FileCommands, EachPartLoadsSavesAndRenews) {
    Engine e;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Bytes file = k.good();
        WriteBytes(e.file("IN.DAT"), file);
        HeadlessQueueFileChoice(e.file("IN.DAT"));
        ASSERT_EQ(k.load(), 0) << LastAlert();
        EXPECT_EQ(*k.used, int32_t(file.size()));
        if (k.bit != CHUNKBIT_IMAGES) {
            EXPECT_EQ(Data(BlockBytes(k)), Data(Masked(file, k)));  // images hold references
        }

        gDirtyFlags |= k.bit;
        HeadlessQueueFileChoice(e.file(std::string("OUT") + k.name));
        ASSERT_EQ(k.save(), 0) << LastAlert();
        EXPECT_FALSE(gDirtyFlags & k.bit);
        fs::path out;
        for (const auto& f : fs::directory_iterator(e.work.path()))
            if (f.path().filename().string().rfind(std::string("OUT") + k.name, 0) == 0) out = f.path();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.extension().string().size(), 4u) << out;  // ".WLD", ".SHP", ...
        Bytes saved = ReadBytes(out.string());
        EXPECT_EQ(Data(Masked(saved, k)), Data(Masked(file, k)));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&saved[244]), 4), std::string(reinterpret_cast<char*>(&file[244]), 4));

        gDirtyFlags |= k.bit;
        HeadlessQueueAlertAnswer(RESULT_THIRD);  // discard the changes
        ASSERT_EQ(k.fresh(), 0);
        EXPECT_FALSE(gDirtyFlags & k.bit);
        if (k.templ) {
            EXPECT_EQ(BlockBytes(k), Masked(Bytes(*k.templ, *k.templ + *k.templLength), k));
        } else {
            EXPECT_EQ(*k.block, nullptr);
            EXPECT_EQ(k.fresh(), -1);  // no block: nothing to ask or free
        }
    }
}

// A damaged file, a file of another kind, a read-only target and a full disk:
// the part, its modified bit and the files on disk stay as they were.
TEST(FileCommands, FailuresLoseNothing) {
    Engine e;
    std::signal(SIGXFSZ, SIG_IGN);
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        WriteBytes(e.file("IN.DAT"), k.good());
        HeadlessQueueFileChoice(e.file("IN.DAT"));
        ASSERT_EQ(k.load(), 0) << LastAlert();
        Bytes before = BlockBytes(k);
        gDirtyFlags |= k.bit;

        for (const Bytes& bad : {k.damaged(), Chunk("ZZZZ", Data(k.good()))}) {
            WriteBytes(e.file("BAD.DAT"), bad);
            HeadlessClearAlerts();
            HeadlessQueueAlertAnswer(RESULT_THIRD);
            HeadlessQueueFileChoice(e.file("BAD.DAT"));
            EXPECT_EQ(k.load(), -1);
            EXPECT_EQ(BlockBytes(k), before);
            EXPECT_TRUE(gDirtyFlags & k.bit);
            EXPECT_GE(HeadlessAlerts().size(), 2u) << "the refusal is reported";
        }

        // Sounds are saved under their own extension (another one is asked about).
        std::string target = e.file(k.bit == CHUNKBIT_SOUNDS ? "KEEP.DAT.SND" : "KEEP.DAT");
        Bytes old = {'o', 'l', 'd'};
        WriteBytes(target, old);
        ::chmod(target.c_str(), 0444);
        HeadlessQueueFileChoice(target);
        EXPECT_EQ(k.save(), -1);
        ::chmod(target.c_str(), 0644);
        EXPECT_EQ(ReadBytes(target), old);
        EXPECT_TRUE(gDirtyFlags & k.bit);

        rlimit keep{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &keep), 0);
        rlimit small = keep;
        small.rlim_cur = 260;
        HeadlessQueueAlertAnswer(RESULT_OK);  // replace KEEP.DAT
        HeadlessQueueFileChoice(target);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        int32_t r = k.save();
        ::setrlimit(RLIMIT_FSIZE, &keep);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(ReadBytes(target), old);
        EXPECT_TRUE(gDirtyFlags & k.bit);
        EXPECT_EQ(Data(BlockBytes(k)), Data(before));  // a save counts in the header
    }
    for (const auto& f : fs::directory_iterator(e.work.path()))
        EXPECT_TRUE(f.path().filename() == "tmp" || f.path().filename().string().find(".DAT") != std::string::npos)
            << f.path();
}

// The loaded parts are put to use: message numbers below 200 in the table
// (a later record wins), the images in the display's table, the dialogues
// counted; an older resource form that cannot be converted is refused.
TEST(FileCommands, LoadedPartsAreInUse) {
    Engine e;
    WriteBytes(e.file("M.MSG"), Messages(true));
    ASSERT_EQ(LoadMessagesFile(e.file("M.MSG").c_str()), 0);
    ASSERT_NE(gWorldMessageTable[3], nullptr);
    EXPECT_STREQ(gWorldMessageTable[3], "Door");

    WriteBytes(e.file("I.SPR"), Images(256 + 18));
    ASSERT_EQ(LoadSpritesFile(e.file("I.SPR").c_str()), 0);
    EXPECT_EQ(gImageCount, 2);
    uint8_t* table = gWindowImageTables[gCurrentDisplayDevice];
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadU16(table, 22 + 4), 3);  // width
    EXPECT_EQ(LoadU16(table, 22 + 6), 2);  // height
    EXPECT_EQ(LoadI16(table, 22 + 8), 1);  // hot spot

    WriteBytes(e.file("R.RSC"), Resources());
    ASSERT_EQ(LoadResourcesFile(e.file("R.RSC").c_str()), 0);
    const int16_t count = gResourceCount;
    EXPECT_GT(count, 0);
    Bytes old = Resources();
    std::memcpy(&old[244], "RSRC", 4);
    WriteBytes(e.file("OLD.RSC"), old);
    HeadlessClearAlerts();
    EXPECT_EQ(LoadResourcesFile(e.file("OLD.RSC").c_str()), -1);
    EXPECT_STREQ(gMessageText, "Failed to convert resource file");
    EXPECT_EQ(gResourceCount, count);
    EXPECT_EQ(Data(Bytes(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed)), Data(Resources()));
}

// An old-layout resource file is converted as it loads; a damaged one is
// refused and the resources in use stay as they were.
TEST(FileCommands, OldResourceFilesConvertOrLeaveTheResourcesAsTheyWere) {
    Engine e;
    oldres::Writer w(1, 2);
    w.HeaderFrom(Resources());
    w.Dialogue(0, 0, "OLD_ONE");
    w.Set(0, {.type = 2, .width = 80, .height = 40, .child = 1});
    w.Set(1, {.type = 1, .x = 4, .y = 4, .width = 60, .height = 10, .data = w.Text("Converted")});
    const Bytes old = w.Build();
    WriteBytes(e.file("OLD.RSC"), old);
    ASSERT_EQ(LoadResourcesFile(e.file("OLD.RSC").c_str()), 0) << gMessageText;
    EXPECT_EQ(gResourceCount, 1);
    uint8_t* root = FindDialogueByName("OLD_ONE");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GetDialPointer(FindDialItem(root, 1), SLOT_LABEL)), "Converted");
    const Bytes kept(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed);

    Bytes damaged = old;
    damaged[OLDRES_DIRECTORY + OLDDIR_SIZE + OLDITEM_CHILD] = 9;  // the root's child lies past the file
    WriteBytes(e.file("BAD.RSC"), damaged);
    HeadlessClearAlerts();
    EXPECT_EQ(LoadResourcesFile(e.file("BAD.RSC").c_str()), -1);
    EXPECT_STREQ(gMessageText, "Failed to convert resource file");
    EXPECT_STREQ(gConvertMessage, "Item record exceeds resource size");
    EXPECT_EQ(gResourceCount, 1);
    EXPECT_EQ(Bytes(gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed), kept);
}

// Images the display cannot take (nine of the largest size, more than its
// image memory may hold) are refused: the images loaded before stay, in the
// block and with the display, and the refusal is reported.
TEST(FileCommands, ImagesTheDisplayRefusesLeaveTheImagesAsTheyWere) {
    Engine e;
    WriteBytes(e.file("I.SPR"), Images(256 + 18));
    ASSERT_EQ(LoadSpritesFile(e.file("I.SPR").c_str()), 0);
    gDirtyFlags = CHUNKBIT_IMAGES;
    const Bytes before(gImageBlock, gImageBlock + gImageBlockUsed);

    Bytes huge;
    Put16(huge, 10);
    huge.insert(huge.end(), 8, 0);
    for (int m = 1; m < 10; ++m) {
        Put16(huge, 0x3FFF);
        Put16(huge, 0x3FFF);
        Put32(huge, 0);  // no pixels stored: the display still converts 16383 x 16383 each
    }
    WriteBytes(e.file("HUGE.SPR"), Chunk("SPRT", huge));
    HeadlessClearAlerts();
    EXPECT_EQ(LoadSpritesFile(e.file("HUGE.SPR").c_str()), -1);
    EXPECT_EQ(gImageCount, 2);
    ASSERT_NE(gImageBlock, nullptr);
    EXPECT_EQ(Bytes(gImageBlock, gImageBlock + gImageBlockUsed), before);
    EXPECT_EQ(gDirtyFlags, CHUNKBIT_IMAGES);
    EXPECT_EQ(gComponentName[COMP_WORLD_IMAGES], "I.SPR");
    uint8_t* table = gWindowImageTables[gCurrentDisplayDevice];
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadU16(table, 22 + 4), 3);  // image 1 is still with the display
    EXPECT_EQ(LoadU16(table, 22 + 6), 2);
    EXPECT_EQ(LoadI16(table, 22 + 8), 1);  // and its hot spot
    EXPECT_EQ(LoadU16(table, 2 * 22 + 4), 0);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "ERROR: Not enough memory for the display's image tables");
}

// The function codes reach the commands; the empty codes do nothing.
TEST(FileCommands, FunctionCodesReachTheCommands) {
    Engine e;
    HeadlessQueueFileChoice(e.file("BY CODE"));
    EXPECT_EQ(DispatchFunctionCode(0x40000000 | 305), 0);
    EXPECT_EQ(LoadU32(ReadBytes(e.file("BY CODE.shp")).data(), 244), LoadU32("SHAP", 0));  // the selector adds the type's extension
    HeadlessQueueFileChoice(e.file("BY.CODE"));
    EXPECT_EQ(DispatchFunctionCode(0x40000000 | 306), 0);
    EXPECT_EQ(LoadU32(ReadBytes(e.file("BY.CODE")).data(), 244), LoadU32("PALT", 0));
}

// A picture the codec reads gives the current palette its colours: the
// palette block changed, so the palette counts as modified (its file names
// stay, the picture is no palette file).
TEST(FileCommands, PaletteFromAPicture) {
    Engine e;
    T_PICTURE p;
    p.width = p.height = 1;
    p.pixels = {0};
    for (int i = 0; i < 768; ++i) p.palette.push_back(uint8_t(255 - i % 256));
    Bytes bmp;
    ASSERT_TRUE(EncodeBmp(p, &bmp));
    WriteBytes(e.file("COLOURS.BMP"), bmp);
    gDirtyFlags = 0;
    const std::string name = gComponentName[COMP_PALETTE], saveName = gComponentSaveName[COMP_PALETTE];
    ASSERT_EQ(LoadPaletteFile(e.file("COLOURS.BMP").c_str()), 0);
    EXPECT_EQ(Bytes(gPaletteRgb, gPaletteRgb + 768), p.palette);
    EXPECT_EQ(Bytes(gPaletteBlock + 260, gPaletteBlock + 260 + 768), p.palette);  // the first colour record
    EXPECT_EQ(gDirtyFlags, CHUNKBIT_PALETTE);
    EXPECT_EQ(gComponentName[COMP_PALETTE], name);
    EXPECT_EQ(gComponentSaveName[COMP_PALETTE], saveName);
}

// A palette file with colours only (no colour information, kind 1, and no
// shade ranges, kind 2) after one with all three: the two pointers leave the
// old records, which the load refills or frees, for the built-in palette's
// (its records follow the 256-byte header: 4 + 768 bytes of colours, then
// 4 + 2048 of colour information, then the shade ranges). Both when the new
// file fits the block and when the block grows.
// Engine globals start fresh in each test's process: one test per size.
class PaletteWithoutInformationOrShades : public ::testing::TestWithParam<size_t> {};

TEST_P(PaletteWithoutInformationOrShades, FallsBackToTheBuiltInOnes) {
    {
        const size_t pad = GetParam();
        Engine e;
        ASSERT_GE(gPaletteBlockUsed, 3084 + 256);
        ASSERT_EQ(gPaletteColourInfo, gPaletteBlock + 1032);  // the shipped palette has all three kinds
        ASSERT_EQ(gPaletteShadeRanges, gPaletteBlock + 3084);
        Bytes d;
        Put16(d, 0);
        Put16(d, 4 + 768);
        for (int i = 0; i < 768; ++i) d.push_back(uint8_t(i / 3));
        if (pad > 0) {  // a record of a kind nobody reads makes the file outgrow the block
            Put16(d, 9);
            Put16(d, int(4 + pad));
            d.insert(d.end(), pad, 0xEE);
        }
        Put16(d, -1);
        WriteBytes(e.file("PLAIN.PAL"), Chunk("PALT", d));
        ASSERT_EQ(LoadPaletteFile(e.file("PLAIN.PAL").c_str()), 0) << LastAlert();
        EXPECT_EQ(gWorkingPalette[767], 255);
        EXPECT_EQ(gPaletteColourInfo, gDefaultPaletteData + 1032);
        EXPECT_EQ(gPaletteShadeRanges, gDefaultPaletteData + 3084);
        EXPECT_EQ(Bytes(gPaletteColourInfo, gPaletteColourInfo + 2048),
                  Bytes(gDefaultPaletteData + 1032, gDefaultPaletteData + 3080));
        EXPECT_EQ(Bytes(gPaletteShadeRanges, gPaletteShadeRanges + 256),
                  Bytes(gDefaultPaletteData + 3084, gDefaultPaletteData + 3340));
    }
}
INSTANTIATE_TEST_SUITE_P(FileCommands, PaletteWithoutInformationOrShades,
                         ::testing::Values(size_t(0), size_t(60000)));

// Save in the question saves first with its own selector; a load cancelled
// afterwards keeps that save.
TEST(FileCommands, SaveFirstThenCancelTheLoad) {
    Engine e;
    gDirtyFlags = CHUNKBIT_SHAPES;
    HeadlessQueueAlertAnswer(RESULT_OK);
    HeadlessQueueFileChoice(e.file("FIRST.SHP"));
    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_LoadShapes(), -1);
    EXPECT_EQ(gDirtyFlags, 0u);
    EXPECT_EQ(Data(ReadBytes(e.file("FIRST.SHP"))), Data(Bytes(gShapeBlock, gShapeBlock + gShapeBlockUsed)));
}

// A world without a layer record gets the layers its objects use; that is no
// change of the user's.
TEST(FileCommands, WorldWithoutLayersGetsThem) {
    Engine e;
    Bytes world(gDefaultWorldData, gDefaultWorldData + gDefaultWorldLength);
    const size_t list = size_t(LoadI32(world.data(), CHUNK_TABLE_OFFSET));
    ASSERT_EQ(LoadI16(world.data(), list), 4);
    world.erase(world.begin() + long(list), world.begin() + long(list) + LoadU16(world.data(), list + 2));
    WriteBytes(e.file("FLAT.WLD"), world);
    gDirtyFlags = CHUNKBIT_SOUNDS;
    HeadlessQueueFileChoice(e.file("FLAT.WLD"));
    ASSERT_EQ(FileCmd_LoadWorld(), 0) << LastAlert();
    EXPECT_NE(FindLayerRecord(), nullptr);
    EXPECT_GE(gLayerCount, 1);
    EXPECT_EQ(gDirtyFlags, CHUNKBIT_SOUNDS);
}
