// Mapping the world's images to the world palette: an image chunk written
// byte by byte, a world palette of greys, and the pixels, palettes and
// offsets worked out by hand; a chunk whose palette runs past its end is
// refused and changes nothing; a program's loadimg asks for the mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/media_editor_services.h"
#include "engine/run/display.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/world_writer.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/shipped_files.h"

using namespace kpltest;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPalette = 768;

void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void SetColour(Bytes& palette, int i, int r, int g, int b) {
    palette[size_t(3 * i)] = uint8_t(r);
    palette[size_t(3 * i + 1)] = uint8_t(g);
    palette[size_t(3 * i + 2)] = uint8_t(b);
}

// A chunk header for `tag` whose record-table offset (the image name list)
// is `names`.
Bytes Header(const char* tag, uint32_t names) {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    StoreU32(c.data(), 240, names);
    std::memcpy(&c[244], tag, 4);
    c[254] = 5, c[255] = 10;
    return c;
}

// The world palette: grey j at every j, but colour 30 repeats colour 20.
Bytes WorldGreys() {
    Bytes w(kPalette);
    for (int j = 0; j < 256; ++j) SetColour(w, j, j, j, j);
    SetColour(w, 30, 20, 20, 20);
    return w;
}

// Image 1 (3 x 1, its own palette P): pixels 0, 1, 2 with P[0] = grey 7,
// P[1] = grey 100, P[2] = grey 20. Image 2 (2 x 1, a hot spot at (1, 0), the
// shared palette S): pixels 0, 3 with S[0] = grey 100, S[3] = grey 200.
// Then the empty name list. `shared` replaces S.
struct Fixture {
    Bytes own = Bytes(kPalette, 0), shared = Bytes(kPalette, 0);
    Fixture() {
        SetColour(own, 0, 7, 7, 7);
        SetColour(own, 1, 100, 100, 100);
        SetColour(own, 2, 20, 20, 20);
        SetColour(shared, 0, 100, 100, 100);
        SetColour(shared, 3, 200, 200, 200);
    }
    // Layout: header 256, count 256, slots 258..281, S 282..1049, image 1 at
    // 1050 (3 pixels, P to 1820), image 2 at 1821 (2 pixels, hot spot to
    // 1826), the name list at 1827; 1831 bytes. `cut` bytes come off the end.
    Bytes Chunk(size_t cut = 0) const {
        Bytes c = Header("SPRT", 1827);
        Put16(c, 3);
        Put16(c, 0), Put16(c, 0x8000), Put32(c, 0);
        Put16(c, 3), Put16(c, 1 | 0x8000), Put32(c, 1050);
        Put16(c, 2 | 0x4000), Put16(c, 1), Put32(c, 1821);
        c.insert(c.end(), shared.begin(), shared.end());
        c.insert(c.end(), {0, 1, 2});
        c.insert(c.end(), own.begin(), own.end());
        c.insert(c.end(), {0, 3});
        Put16(c, 1), Put16(c, 0);
        Put32(c, 0xFFFFFFFF);
        c.resize(c.size() - cut);
        return c;
    }
};

// The image block as it would be saved (offsets in place of references).
Bytes BlockAsStored() {
    std::vector<int32_t> converted = ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
    Bytes b(gImageBlock, gImageBlock + gImageBlockUsed);
    ImageOffsetsToRefs(gImageBlock, converted);
    return b;
}

struct Remap : ::testing::Test {
    ShippedEngine e;
    BuiltInWorldFolder folder{e.work.path()};  // where Write puts the files programs load
    Bytes world = WorldGreys();
    void SetUp() override {
        std::memcpy(gWorkingPalette, world.data(), kPalette);
        gPaletteRgb = gWorkingPalette;
        gDirtyFlags = 0;
    }
    std::string Write(const Bytes& chunk) const {
        const std::string path = e.file("IMAGES.SPR");
        WriteBytes(path, chunk);
        return path;
    }
};

}  // namespace

// Own palette: every colour mapped, colour 0 too; grey 7 goes to 16 (the
// first 16 world colours are never chosen), grey 20 to 20, not to 30 which
// repeats it. Shared palette: colour 0 stays 0, grey 200 goes to 200. The
// world palette becomes the shared palette, the own palette goes (768
// bytes less), the name list follows the data, and the display has the
// images again.
TEST_F(Remap, ImagesTakeTheNearestWorldColours) {
    Fixture f;
    ASSERT_EQ(LoadSpritesFile(Write(f.Chunk()).c_str()), 0);
    ASSERT_EQ(RemapAllImagesToPalette(), 0) << gMessageText;

    Bytes want = Header("SPRT", 1059);
    Put16(want, 3);
    Put16(want, 0), Put16(want, 0x8000), Put32(want, 0);
    Put16(want, 3), Put16(want, 1), Put32(want, 1050);
    Put16(want, 2 | 0x4000), Put16(want, 1), Put32(want, 1053);
    want.insert(want.end(), world.begin(), world.end());
    want.insert(want.end(), {16, 100, 20});
    want.insert(want.end(), {0, 200});
    Put16(want, 1), Put16(want, 0);
    Put32(want, 0xFFFFFFFF);
    Bytes now = BlockAsStored();
    EXPECT_EQ(Bytes(now.begin() + 256, now.end()), Bytes(want.begin() + 256, want.end()));
    EXPECT_EQ(LoadU32(now.data(), 240), 1059u);
    EXPECT_EQ(gImageCount, 3);
    EXPECT_EQ(gDirtyFlags, uint32_t(CHUNKBIT_IMAGES));
    const uint8_t* table = gWindowImageTables[gCurrentDisplayDevice];
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadU16(table, kImageRecordSize + IMAGEREC_WIDTH), 3);
    EXPECT_EQ(LoadU16(table, 2 * kImageRecordSize + IMAGEREC_WIDTH), 2);
    EXPECT_EQ(LoadI16(table, 2 * kImageRecordSize + IMAGEREC_HOT_X), 1);

    // Mapped again, nothing changes.
    gDirtyFlags = 0;
    ASSERT_EQ(RemapAllImagesToPalette(), 0);
    EXPECT_EQ(BlockAsStored(), now);
    EXPECT_EQ(gDirtyFlags, 0u);
}

// An image that uses a shared palette equal to the world palette keeps its
// pixels (colour 3 would otherwise go to 16).
TEST_F(Remap, ASharedPaletteEqualToTheWorldsKeepsThePixels) {
    Fixture f;
    f.shared = world;
    ASSERT_EQ(LoadSpritesFile(Write(f.Chunk()).c_str()), 0);
    ASSERT_EQ(RemapAllImagesToPalette(), 0);
    Bytes now = BlockAsStored();
    EXPECT_EQ(Bytes(now.begin() + 1053, now.begin() + 1055), (Bytes{0, 3}));
    EXPECT_EQ(Bytes(now.begin() + 1050, now.begin() + 1053), (Bytes{16, 100, 20}));
}

// A chunk whose last image's palette runs past its end is refused as it
// loads (the image is named): the images stay as they were, and a program's
// loadimg is told, with or without the mapping.
TEST_F(Remap, AnOwnPalettePastTheEndIsRefused) {
    Fixture f;
    Bytes cut = Header("SPRT", 0);
    Put16(cut, 2);
    Put16(cut, 0), Put16(cut, 0), Put32(cut, 0);
    Put16(cut, 3), Put16(cut, 1 | 0x8000), Put32(cut, 274);
    cut.insert(cut.end(), {0, 1, 2});
    cut.insert(cut.end(), f.own.begin(), f.own.begin() + 700);
    ASSERT_EQ(LoadSpritesFile(Write(f.Chunk()).c_str()), 0);
    const Bytes before = BlockAsStored();
    const std::string path = Write(cut);
    EXPECT_EQ(LoadSpritesFile(path.c_str()), -1);
    EXPECT_STREQ(gMessageText, "ERROR: Image file IMAGES.SPR is damaged (image 1: its data runs past the end of the file).");
    EXPECT_EQ(BlockAsStored(), before);
    EXPECT_EQ(gDirtyFlags, 0u);

    Compiled p = LoadProgramWorld("long a = 99; long b = 99; a = loadimg(\"" + path + "\", 0); b = loadimg(\"" + path +
                                  "\", 1);");
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, p.names, "a"), -1);
    EXPECT_EQ(Variable(1, p.names, "b"), -1);
}

// A program's loadimg with the mapping asked for maps the loaded images.
TEST_F(Remap, LoadimgMapsWhenAsked) {
    Fixture f;
    const std::string path = Write(f.Chunk());
    Compiled p = LoadProgramWorld("long a = 99; a = loadimg(\"" + path + "\", 1);");
    std::memcpy(gWorkingPalette, world.data(), kPalette);
    gPaletteRgb = gWorkingPalette;
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, p.names, "a"), 0);
    Bytes now = BlockAsStored();
    ASSERT_EQ(now.size(), f.Chunk().size() - kPalette);
    EXPECT_EQ(Bytes(now.begin() + 1050, now.begin() + 1055), (Bytes{16, 100, 20, 0, 200}));
}
