/*
 * Tests the picture decoders and encoders for 8-bit palette pictures in PCX, BMP and PNG form.
 * Small files are built byte by byte, so the decoders are checked against known layouts and not
 * only against the encoders. The encoders are then checked by exact bytes for PCX and by a round
 * trip through DecodePicture for all three formats. The last test damages the hand-built files one
 * field at a time and expects a refusal with a reason.
 */
#include "devices/image_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A palette whose colour i is (i, 255 - i, i / 2).
Bytes TestPalette() {
    // Three bytes for each of 256 colours. Colour 200, for example, becomes (200, 55, 100), so
    // swapped channels show.
    Bytes p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = uint8_t(i / 2);
    }
    return p;
}

// A 3 x 2 PCX picture written by hand: rows of 4 bytes, the first a run of
// three 7s and a 0, the second 0xC5 (run-coded as it is 0xC0 or above), 1, 2, 3.
Bytes HandPcx() {
    Bytes f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    // PCX stores the last column and row, not the size: with the first ones left at 0, a 2 here
    // means 3 columns and a 1 below means 2 rows.
    StoreI16(f.data(), 8, 2);
    StoreI16(f.data(), 10, 1);
    f[65] = 1;
    // Each row takes 4 bytes for 3 pixels, so the decoder must drop the last byte of each: the 0
    // of the first row and the 3 of the second.
    StoreU16(f.data(), 66, 4);
    for (uint8_t b : {0xC3, 0x07, 0x00, 0xC1, 0xC5, 0x01, 0x02, 0x03}) f.push_back(b);
    // The byte 12 announces the palette, which takes up the last 768 bytes of the file.
    f.push_back(12);
    Bytes pal = TestPalette();
    f.insert(f.end(), pal.begin(), pal.end());
    return f;
}

// A 2 x 2 BMP written by hand: two colours, rows bottom first padded to 4.
Bytes HandBmp() {
    // File header, info header, two colours of 4 bytes and two rows of 4 bytes: 70 bytes, with the
    // pixels starting at 62.
    Bytes f(14 + 40 + 8 + 8, 0);
    f[0] = 'B', f[1] = 'M';
    StoreU32(f.data(), 2, uint32_t(f.size()));
    StoreU32(f.data(), 10, 14 + 40 + 8);
    StoreU32(f.data(), 14, 40);
    StoreI32(f.data(), 18, 2);
    // A positive height means the rows are stored from the bottom up.
    StoreI32(f.data(), 22, 2);
    StoreU16(f.data(), 26, 1);
    StoreU16(f.data(), 28, 8);
    StoreU32(f.data(), 46, 2);
    const uint8_t colours[8] = {0x30, 0x20, 0x10, 0, 0x03, 0x02, 0x01, 0};  // {B, G, R, 0}
    std::memcpy(&f[54], colours, 8);
    const uint8_t rows[8] = {1, 0, 0, 0, 0, 1, 0, 0};  // bottom row {1, 0}, top row {0, 1}
    std::memcpy(&f[62], rows, 8);
    return f;
}

// The length counts the data alone, while the checksum covers the type and the data. Both are
// written high byte first, so the 13 bytes of IHDR give the length 0, 0, 0, 13.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(data.size() >> (8 * i)));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    uLong crc = crc32(0, body.data(), uInt(body.size()));
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
}

// A 3 x 1 palette PNG built chunk by chunk: pixels 2, 0, 1 over three colours.
Bytes HandPng(uint8_t colourType = 3) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width 3, height 1 and 8 bits a sample, then the colour type; passing 2 instead of 3 turns
    // the file into a full-colour one, which the decoder must refuse.
    PutChunk(png, "IHDR", {0, 0, 0, 3, 0, 0, 0, 1, 8, colourType, 0, 0, 0});
    PutChunk(png, "PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90});
    Bytes raw = {0, 2, 0, 1};  // filter 0, then the row
    // The bound is the worst case. compress() replaces size with the length it really used, and
    // the buffer has to shrink to that or the chunk would carry stray bytes.
    uLongf size = compressBound(raw.size());
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), raw.size());
    packed.resize(size);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace

TEST(ImageCodec, HandWrittenFilesDecode) {
    T_PICTURE p;
    std::string why;
    const Bytes pcx = HandPcx(), bmp = HandBmp();
    ASSERT_TRUE(DecodePcx(pcx.data(), pcx.size(), &p, &why)) << why;
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.pixels, (Bytes{7, 7, 7, 0xC5, 1, 2}));
    EXPECT_EQ(p.palette, TestPalette());

    ASSERT_TRUE(DecodeBmp(bmp.data(), bmp.size(), &p, &why)) << why;
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.pixels, (Bytes{0, 1, 1, 0}));
    // The file's blue, green, red order comes out as red, green, blue, and the seventh byte shows
    // that colours the file lacks are 0.
    EXPECT_EQ(Bytes(p.palette.begin(), p.palette.begin() + 7), (Bytes{0x10, 0x20, 0x30, 0x01, 0x02, 0x03, 0}));

    Bytes png = HandPng();
    ASSERT_TRUE(DecodePicture(png.data(), png.size(), &p, &why)) << why;
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.pixels, (Bytes{2, 0, 1}));
    EXPECT_EQ(Bytes(p.palette.begin(), p.palette.begin() + 10), (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 0}));
}

TEST(ImageCodec, PcxWrittenRunByRun) {
    T_PICTURE p;
    p.width = 3;
    p.height = 1;
    p.pixels = {5, 5, 0xC1};
    Bytes f;
    ASSERT_TRUE(EncodePcx(p, &f));
    // The header, 5 bytes of coded pixels, and the palette with its marker byte (1 + 768).
    ASSERT_EQ(f.size(), 128u + 5 + 769);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{10, 5, 1, 8}));
    EXPECT_EQ(LoadI16(f.data(), 8), 2);
    EXPECT_EQ(LoadI16(f.data(), 10), 0);
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(LoadU16(f.data(), 66), 4);  // rows padded to an even length
    // Two 5s as a run, 0xC1 run-coded, the padding byte as itself.
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 133), (Bytes{0xC2, 5, 0xC1, 0xC1, 0}));
    EXPECT_EQ(f[133], 12);
    // The palette starts at 134, after the marker at 133; the + 1 picks the green of colour 200.
    EXPECT_EQ(f[134 + 3 * 200 + 1], 200);  // no palette: a grey ramp
}

TEST(ImageCodec, EveryFormatReadsBackItsPixelsAndPalette) {
    T_PICTURE p;
    p.width = 70;  // runs longer than 63, odd row lengths
    p.height = 3;
    // The first 100 pixels are 0xEE, so row one is a single run of 70. A PCX run holds at most 63,
    // so it must be split, and 0xEE itself is too high to be stored as a plain byte.
    for (int i = 0; i < 210; ++i) p.pixels.push_back(uint8_t(i < 100 ? 0xEE : i * 13));
    p.palette = TestPalette();
    bool (*const encoders[])(const T_PICTURE&, Bytes*) = {EncodePcx, EncodeBmp, EncodePng};
    for (auto encode : encoders) {
        Bytes f;
        ASSERT_TRUE(encode(p, &f));
        T_PICTURE back;
        std::string why;
        ASSERT_TRUE(DecodePicture(f.data(), f.size(), &back, &why)) << why;
        EXPECT_EQ(back.width, 70);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.pixels, p.pixels);
        EXPECT_EQ(back.palette, p.palette);
    }
}

TEST(ImageCodec, DamagedOrOversizedFilesAreRefused) {
    const Bytes pcx = HandPcx(), bmp = HandBmp(), png = HandPng();
    // The bytes are taken by value, so each case damages its own copy.
    auto edit = [](Bytes b, auto change) {
        change(b);
        return b;
    };
    // Most edits hit one header field. In the PNG, byte 20 is the top byte of the height, so
    // changing it leaves the checksum of IHDR wrong.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"pcx cut inside its pixels", Bytes(pcx.begin(), pcx.begin() + 131)},
        {"pcx run past the picture", edit(HandPcx(), [](Bytes& b) { b[128] = 0xFF; })},
        {"pcx of 4 bits", edit(HandPcx(), [](Bytes& b) { b[3] = 4; })},
        {"pcx rows shorter than the width", edit(HandPcx(), [](Bytes& b) { StoreU16(b.data(), 66, 2); })},
        {"pcx too wide", edit(HandPcx(), [](Bytes& b) { StoreI16(b.data(), 8, 20000); })},
        {"pcx of more rows than its data can hold", edit(HandPcx(), [](Bytes& b) {
             // This asks for 16001 rows of 60000 bytes, about 960 million, from a file of 905
             // bytes.
             StoreI16(b.data(), 10, 16000);
             StoreU16(b.data(), 66, 60000);
         })},
        {"bmp pixels past the end", Bytes(bmp.begin(), bmp.end() - 1)},
        {"bmp of 24 bits", edit(HandBmp(), [](Bytes& b) { StoreU16(b.data(), 28, 24); })},
        {"bmp with 300 colours", edit(HandBmp(), [](Bytes& b) { StoreU32(b.data(), 46, 300); })},
        {"bmp compressed", edit(HandBmp(), [](Bytes& b) { StoreU32(b.data(), 30, 1); })},
        {"bmp too large", edit(HandBmp(), [](Bytes& b) { StoreI32(b.data(), 18, 16384); })},
        {"png cut short", Bytes(png.begin(), png.end() - 20)},
        {"png bad checksum", edit(HandPng(), [](Bytes& b) { b[20] ^= 1; })},
        {"png of full colour", HandPng(2)},
        {"nothing known", Bytes{'G', 'I', 'F', '8'}},
    };
    for (const Case& c : cases) {
        T_PICTURE p;
        std::string why;
        EXPECT_FALSE(DecodePicture(c.bytes.data(), c.bytes.size(), &p, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}
