#include "engine/storage/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "devices/image_codec.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Engine : ShippedEngine {
    Engine() { HeadlessClearAlerts(); }
};

// A 5 x 3 picture with colour i = (i, 255 - i, i / 2).
T_PICTURE Picture() {
    T_PICTURE p;
    p.width = 5;
    p.height = 3;
    for (int i = 0; i < 15; ++i) p.pixels.push_back(uint8_t(i * 17));
    for (int i = 0; i < 256; ++i) p.palette.insert(p.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return p;
}

Bytes Encoded(bool (*encode)(const T_PICTURE&, Bytes*), const T_PICTURE& p) {
    Bytes b;
    EXPECT_TRUE(encode(p, &b));
    return b;
}

Bytes Slot(int slot) { return Bytes(gDataSlots[slot], gDataSlots[slot] + gDataSlotLength[slot]); }

T_PICTURE Decoded(const Bytes& b) {
    T_PICTURE p;
    std::string why;
    EXPECT_TRUE(DecodePicture(b.data(), b.size(), &p, &why)) << why;
    return p;
}

std::string LastAlert() { return HeadlessAlerts().empty() ? std::string() : HeadlessAlerts().back().text; }

}  // namespace

// Pictures of each format load into a slot in the engine's picture form and
// keep their file's name; the work file is gone afterwards.
TEST(DataSlots, PicturesLoadInTheEnginesForm) {
    Engine e;
    const T_PICTURE p = Picture();
    struct {
        const char* name;
        bool (*encode)(const T_PICTURE&, Bytes*);
    } files[] = {{"pic.pcx", EncodePcx}, {"Pic.bmp", EncodeBmp}, {"PIC.png", EncodePng}};
    int slot = 3;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        WriteBytes(e.file(f.name), Encoded(f.encode, p));
        ASSERT_EQ(LoadDataSlotFile(e.file(f.name).c_str(), slot, 1), 0) << LastAlert();
        Bytes b = Slot(slot);
        ASSERT_GE(b.size(), 128u + 769);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{10, 5, 1, 8}));
        EXPECT_EQ(b[b.size() - 769], 12);
        T_PICTURE back = Decoded(b);
        EXPECT_EQ(back.pixels, p.pixels);
        EXPECT_EQ(back.palette, p.palette);
        std::string upper = f.name;
        for (char& c : upper) c = char(std::toupper(c));
        EXPECT_EQ(gDataSlotName[slot], upper);
        EXPECT_TRUE(e.TempdirEmpty());
        ++slot;
    }
    EXPECT_EQ(LoadDataSlotFile(e.file("pic.pcx").c_str(), 32, 1), -1);
    EXPECT_EQ(LoadDataSlotFile(e.file("pic.pcx").c_str(), -1, 1), -1);
    EXPECT_EQ(LoadDataSlotFile(nullptr, 0, 1), -1);
}

// The palette block of a PCX picture: kept, its marker cleared (Leave or no
// keep flag) or, on Cancel, the slot emptied.
TEST(DataSlots, PaletteBlockFollowsTheFlagsAndTheAnswer) {
    Engine e;
    WriteBytes(e.file("pic.pcx"), Encoded(EncodePcx, Picture()));
    const Bytes palette = Picture().palette;
    struct {
        int32_t flags;
        uint32_t answer;  // 0: not asked
        int32_t result;
        int marker;  // -1: slot emptied
    } cases[] = {
        {1, 0, 0, 12},
        {0, 0, 0, 0},
        {int32_t(kSlotPaletteAsk), RESULT_OK, 0, 12},
        {int32_t(kSlotPaletteAsk), RESULT_THIRD, 0, 0},
        {-1, RESULT_CANCEL, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        HeadlessClearAlerts();
        if (c.answer) HeadlessQueueAlertAnswer(c.answer);
        EXPECT_EQ(LoadDataSlotFile(e.file("pic.pcx").c_str(), 7, c.flags), c.result);
        EXPECT_EQ(HeadlessAlerts().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(HeadlessAlerts()[0].text, Msg(2554));
        }
        if (c.marker < 0) {
            EXPECT_EQ(gDataSlotLength[7], 0);
            continue;
        }
        Bytes b = Slot(7);
        EXPECT_EQ(b[b.size() - 769], c.marker);
        EXPECT_EQ(Bytes(b.end() - 768, b.end()), palette);
    }
}

// A damaged picture, one over the limits and a missing file leave the slot.
TEST(DataSlots, RefusedPicturesLeaveTheSlot) {
    Engine e;
    WriteBytes(e.file("good.bmp"), Encoded(EncodeBmp, Picture()));
    ASSERT_EQ(LoadDataSlotFile(e.file("good.bmp").c_str(), 2, 1), 0);
    Bytes before = Slot(2);
    Bytes png = Encoded(EncodePng, Picture());
    Bytes wide = Encoded(EncodeBmp, Picture());
    StoreI32(wide.data(), 18, 20000);
    Bytes runs = Encoded(EncodePcx, Picture());
    runs[128] = 0xFF;  // a run of 63 past the 15 pixels
    struct {
        const char* name;
        Bytes bytes;
    } bad[] = {{"cut.png", Bytes(png.begin(), png.begin() + 40)}, {"wide.bmp", wide}, {"runs.pcx", runs}};
    for (const auto& b : bad) {
        WriteBytes(e.file(b.name), b.bytes);
        EXPECT_EQ(LoadDataSlotFile(e.file(b.name).c_str(), 2, 1), -1) << b.name;
        EXPECT_EQ(Slot(2), before) << b.name;
        EXPECT_EQ(gDataSlotName[2], "GOOD.BMP");
    }
    EXPECT_EQ(LoadDataSlotFile(e.file("none.pcx").c_str(), 2, 1), -1);
    EXPECT_EQ(Slot(2), before);
    EXPECT_TRUE(e.TempdirEmpty());
}

// The font: saved under a name with ".FNT" added, loaded back the same; a
// damaged font file is refused and the font stays.
TEST(Fonts, SaveLoadAndRefuse) {
    Engine e;
    Bytes shipped(gFontBlock, gFontBlock + gFontBlockUsed);
    gDirtyFlags |= CHUNKBIT_FONT;
    HeadlessQueueFileChoice(e.file("myfont"));
    ASSERT_EQ(FileCmd_SaveFont(), 0) << LastAlert();
    EXPECT_FALSE(gDirtyFlags & CHUNKBIT_FONT);
    Bytes saved = ReadBytes(e.file("myfont.fnt"));  // the selector adds the type's extension
    ASSERT_GT(saved.size(), 256u);
    EXPECT_EQ(Bytes(saved.begin() + 256, saved.end()), Bytes(shipped.begin() + 256, shipped.end()));

    ASSERT_EQ(LoadFontFile(e.file("myfont.fnt").c_str()), 0);
    EXPECT_EQ(Bytes(gFontBlock, gFontBlock + gFontBlockUsed), saved);

    Bytes bad = saved;
    bad[size_t(LoadI32(saved.data(), 258)) + 1] = 0;  // font 0's glyph height 0
    Bytes none = saved;
    StoreI16(none.data(), 256, 0);
    for (const Bytes& b : {bad, none, Bytes(saved.begin(), saved.end() - 1)}) {
        WriteBytes(e.file("BAD.FNT"), b);
        HeadlessClearAlerts();
        gDirtyFlags |= CHUNKBIT_FONT;
        EXPECT_EQ(LoadFontFile(e.file("BAD.FNT").c_str()), -1);
        EXPECT_EQ(Bytes(gFontBlock, gFontBlock + gFontBlockUsed), saved);
        EXPECT_TRUE(gDirtyFlags & CHUNKBIT_FONT);
        EXPECT_NE(LastAlert().find("BAD.FNT"), std::string::npos) << LastAlert();
    }
}

// Rectangles of pixels saved as picture files read back to the same pixels
// and palette; refusals write nothing.
TEST(ImageFiles, SavedPicturesReadBack) {
    Engine e;
    const T_PICTURE p = Picture();
    T_SAVERECT r{0, 0, p.width, p.height};
    for (int32_t format : {0, 1, 3}) {
        std::string path = e.file("out" + std::to_string(format));
        ASSERT_EQ(SaveImageFile(&r, p.pixels.data(), p.palette.data(), path.c_str(), format), 0);
        T_PICTURE back = Decoded(ReadBytes(path));
        EXPECT_EQ(back.pixels, p.pixels);
        EXPECT_EQ(back.palette, p.palette);
    }
    // Without a palette: the current one.
    ASSERT_EQ(SaveImageFile(&r, p.pixels.data(), nullptr, e.file("cur.pcx").c_str(), 3), 0);
    EXPECT_EQ(Decoded(ReadBytes(e.file("cur.pcx"))).palette, Bytes(gPaletteRgb, gPaletteRgb + 768));

    // Without pixels: the rectangle as the display shows it.
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    ASSERT_TRUE(s.open);
    T_SAVERECT screen{10, 20, 6, 4};
    ASSERT_EQ(SaveImageFile(&screen, nullptr, nullptr, e.file("screen.bmp").c_str(), 0), 0);
    T_PICTURE shot = Decoded(ReadBytes(e.file("screen.bmp")));
    s = DisplayDeviceSurface();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shot.pixels[size_t(y * 6 + x)], s.pixels[size_t((20 + y) * s.width + 10 + x)]) << x << "," << y;

    HeadlessClearAlerts();
    EXPECT_EQ(SaveImageFile(&r, p.pixels.data(), nullptr, (e.file("W.KMX") + "\\PIC.PCX").c_str(), 3), -1);
    EXPECT_EQ(LastAlert(), Msg(2612));
    EXPECT_FALSE(FileExists(e.file("W.KMX")));
    EXPECT_EQ(SaveImageFile(&r, p.pixels.data(), nullptr, nullptr, 3), -2);
    EXPECT_EQ(SaveImageFile(nullptr, p.pixels.data(), nullptr, e.file("x.pcx").c_str(), 3), -2);
    EXPECT_EQ(SaveImageFile(&r, p.pixels.data(), nullptr, e.file("x.gif").c_str(), 2), -1);
    EXPECT_FALSE(FileExists(e.file("x.gif")));

    // An existing file: replaced only when the user agrees, never when read-only.
    Bytes old = ReadBytes(e.file("cur.pcx"));
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(SaveImageFile(&r, p.pixels.data(), p.palette.data(), e.file("cur.pcx").c_str(), 3), -1);
    EXPECT_EQ(ReadBytes(e.file("cur.pcx")), old);
    ::chmod(e.file("cur.pcx").c_str(), 0444);
    HeadlessClearAlerts();
    EXPECT_EQ(SaveImageFile(&r, p.pixels.data(), p.palette.data(), e.file("cur.pcx").c_str(), 3), -1);
    EXPECT_EQ(ReadBytes(e.file("cur.pcx")), old);
    EXPECT_NE(LastAlert().find("read-only"), std::string::npos) << LastAlert();
}

// The message table points into the loaded system messages; once the engine
// has gone it must not point into the freed block.
TEST(SystemMessages, TableOutlivesTheEngine) {
    {
        ShippedEngine engine;
        ASSERT_STREQ(Msg(MSG_WILDCARD_ANY), "*");
    }
    EXPECT_STREQ(Msg(MSG_WILDCARD_ANY), "");
    EXPECT_STREQ(Msg(MSG_EXT_CONFIG), "CFG");
}
