// The thumbnail record: packing by hand-worked bytes, round trips, and damaged
// packed records refused without a write past the record.
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/bytes.h"
#include "engine/storage/thumbnail_record.h"

namespace {

using Record = std::vector<uint8_t>;

Record MakeRecord(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgb,
                  const std::vector<uint8_t>* transparent) {
    Record r(kThumbRecordSpace);
    BuildExpandedThumbnail(r.data(), pixels.data(), rgb.data(), transparent ? transparent->data() : nullptr);
    return r;
}

std::vector<uint8_t> GreyRamp() {
    std::vector<uint8_t> rgb(768);
    for (int c = 0; c < 256; ++c) rgb[3 * c] = rgb[3 * c + 1] = rgb[3 * c + 2] = static_cast<uint8_t>(c);
    return rgb;
}

// The colour {B, G, R} of the stored pixel at (row from the top, column).
std::array<uint8_t, 3> ColourAt(const Record& r, int row, int col) {
    uint8_t index = r[THUMB_PIXELS + (47 - row) * 48 + col];
    return {r[THUMB_PALETTE + 4 * index], r[THUMB_PALETTE + 4 * index + 1], r[THUMB_PALETTE + 4 * index + 2]};
}

TEST(ThumbnailRecord, OneColourPicturePacksToHandWorkedBytes) {
    std::vector<uint8_t> rgb = GreyRamp();
    rgb[0] = 10, rgb[1] = 20, rgb[2] = 30;
    Record r = MakeRecord(std::vector<uint8_t>(2304, 0), rgb, nullptr);
    ASSERT_TRUE(PackThumbnail(r.data()));
    // a = 1, c = 6 (one run {0xFF01, 1152, 0}), mask: 384 zero bytes with
    // marker 255 as the runs 255 and 129: g = 6.
    EXPECT_EQ(LoadU16(r.data(), THUMB_LENGTH), 108 + 3 + 6 + 6);
    EXPECT_EQ(LoadU16(r.data(), THUMB_PICTURE_LENGTH), 40 + 3 + 6);
    EXPECT_EQ(LoadU16(r.data(), THUMB_MASK_LENGTH), 48 + 6);
    EXPECT_EQ(LoadU16(r.data(), THUMB_PIXEL_MARKER), 0xFF01);
    EXPECT_EQ(LoadI16(r.data(), THUMB_MASK_MARKER), 255);
    EXPECT_EQ(LoadU16(r.data(), THUMB_EXPANDED_LENGTH), 3820);
    EXPECT_EQ(LoadU32(r.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_USED), 1u);
    EXPECT_EQ(LoadU32(r.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_IMPORTANT), 1u);
    const std::vector<uint8_t> afterPalette = {30, 20, 10,                          // the one triple {B, G, R}
                                               0x01, 0xFF, 0x80, 0x04, 0x00, 0x00};  // {0xFF01, 1152, 0}
    EXPECT_EQ(Record(r.begin() + 60, r.begin() + 69), afterPalette);
    EXPECT_EQ(r[69], 40);  // the mask head follows: its size field
    EXPECT_EQ(LoadU16(r.data(), 69 + BMHEAD_BITS), 1);
    EXPECT_EQ(Record(r.begin() + 69 + 44, r.begin() + 69 + 48), Record({255, 255, 255, 0}));
    const std::vector<uint8_t> mask = {255, 255, 0, 255, 129, 0, 0xFF, 0xFF};  // then the end word
    EXPECT_EQ(Record(r.begin() + 117, r.begin() + 125), mask);
}

TEST(ThumbnailRecord, MarkersStepPastValuesInTheData) {
    // Every colour is used, and one pixel word is 0xFF01 (indices 1 and 255):
    // the pixel marker becomes 0xFF00.
    std::vector<uint8_t> pixels(2304, 0);
    for (int i = 0; i < 512; ++i) pixels[i] = static_cast<uint8_t>(i % 256);
    // Stored bottom row first: row 47 of the top-first picture is stored first.
    std::vector<uint8_t> top(2304);
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 48; ++col) top[row * 48 + col] = pixels[(47 - row) * 48 + col];
    top[(47 - 12) * 48 + 24] = 1;  // stored pixel 600 = row 12, column 24
    top[(47 - 12) * 48 + 25] = 255;
    // A mask holding every byte value is stored plain.
    std::vector<uint8_t> transparent(2304, 0);
    for (int stored = 0; stored < 48; ++stored)
        for (int b = 0; b < 8; ++b) {
            int value = (stored * 8 + b) % 256;
            for (int bit = 0; bit < 8 && b * 8 + bit < 48; ++bit)
                if (value & (0x80 >> bit)) transparent[(47 - stored) * 48 + b * 8 + bit] = 1;
        }
    Record r = MakeRecord(top, GreyRamp(), &transparent);
    // Bytes 6 and 7 of each row are beyond the 48 used bits: set them by hand.
    for (int stored = 0; stored < 48; ++stored)
        for (int b = 6; b < 8; ++b) r[THUMB_MASK + stored * 8 + b] = static_cast<uint8_t>((stored * 8 + b) % 256);
    Record original = r;
    StoreU32(original.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_USED, 256);  // set by packing, kept
    StoreU32(original.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_IMPORTANT, 256);
    ASSERT_TRUE(PackThumbnail(r.data()));
    EXPECT_EQ(LoadU16(r.data(), THUMB_PIXEL_MARKER), 0xFF00);
    EXPECT_EQ(LoadI16(r.data(), THUMB_MASK_MARKER), -1);
    EXPECT_EQ(LoadU16(r.data(), THUMB_MASK_LENGTH), 48 + 384);
    const int32_t length = LoadU16(r.data(), THUMB_LENGTH);
    ASSERT_TRUE(ExpandThumbnail(r.data(), length, kThumbRecordSpace));
    EXPECT_EQ(r, original);  // all 256 colours used: the numbering is unchanged
}

TEST(ThumbnailRecord, PackThenExpandKeepsColoursAndMask) {
    std::mt19937 rng(64);
    std::vector<uint8_t> rgb(768);
    for (uint8_t& v : rgb) v = static_cast<uint8_t>(rng());
    // Colours 7, 100 and 200 only, in blocks so that runs of every length occur.
    const uint8_t used[] = {200, 7, 100};
    std::vector<uint8_t> pixels(2304), transparent(2304);
    for (int i = 0; i < 2304; ++i) {
        pixels[i] = used[(i / (1 + i % 7)) % 3];
        transparent[i] = (i / 5) % 3 == 0;
    }
    Record expanded = MakeRecord(pixels, rgb, &transparent);
    Record r = expanded;
    ASSERT_TRUE(PackThumbnail(r.data()));
    EXPECT_EQ(LoadU32(r.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_USED), 3u);
    ASSERT_TRUE(ExpandThumbnail(r.data(), LoadU16(r.data(), THUMB_LENGTH) + 2, kThumbRecordSpace));
    EXPECT_EQ(LoadU16(r.data(), THUMB_LENGTH), 3820);
    EXPECT_EQ(LoadI16(r.data(), THUMB_END), -1);
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 48; ++col) ASSERT_EQ(ColourAt(r, row, col), ColourAt(expanded, row, col));
    EXPECT_TRUE(std::equal(r.begin() + THUMB_MASK, r.begin() + THUMB_END, expanded.begin() + THUMB_MASK));
    // Colours renumbered in ascending order of their old index: 7 -> 0, 100 -> 1, 200 -> 2.
    EXPECT_EQ(r[THUMB_PIXELS + 47 * 48], 2);  // top-left pixel, colour 200
    for (int i = 3 * 4; i < 1024; ++i) ASSERT_EQ(r[THUMB_PALETTE + i], 0) << i;
    // An expanded record is left alone.
    Record again = r;
    EXPECT_TRUE(ExpandThumbnail(again.data(), kThumbRecordSpace, kThumbRecordSpace));
    EXPECT_EQ(again, r);
}

TEST(ThumbnailRecord, DamagedPackedRecordsAreRefusedUnchanged) {
    std::vector<uint8_t> transparent(2304, 0);
    transparent[0] = 1;
    Record packed = MakeRecord(std::vector<uint8_t>(2304, 5), GreyRamp(), &transparent);
    ASSERT_TRUE(PackThumbnail(packed.data()));
    const int32_t length = LoadU16(packed.data(), THUMB_LENGTH);
    // a = 1: pixels {k, 1152, 0} at 63; mask from 63 + 6 + 48 = 117.
    struct Case {
        const char* what;
        std::function<void(Record&)> damage;
        int32_t available;
    };
    const std::vector<Case> cases = {
        {"pixel run past the end", [](Record& r) { StoreU16(r.data(), 65, 1153); }, length},
        {"pixel run short", [](Record& r) { StoreU16(r.data(), 65, 1151); }, length},
        {"mask run past the end", [](Record& r) { r[118 + 3] = 255; }, length},
        {"no colours", [](Record& r) { StoreU32(r.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_USED, 0); }, length},
        {"too many colours",
         [](Record& r) { StoreU32(r.data(), THUMB_PICTURE_HEAD + BMHEAD_COLOURS_USED, 257); }, length},
        {"lengths disagree", [](Record& r) { StoreU16(r.data(), THUMB_LENGTH, 200); }, length},
        {"record passes the bytes read", [](Record&) {}, length - 1},
        {"mask marker out of range", [](Record& r) { StoreI16(r.data(), THUMB_MASK_MARKER, 300); }, length},
        {"plain mask too short", [](Record& r) { StoreI16(r.data(), THUMB_MASK_MARKER, -1); }, length},
        {"wrong kind", [](Record& r) { StoreI16(r.data(), THUMB_KIND, 2); }, length},
    };
    for (const Case& c : cases) {
        Record r = packed;
        c.damage(r);
        Record before = r;
        EXPECT_FALSE(ExpandThumbnail(r.data(), c.available, kThumbRecordSpace)) << c.what;
        EXPECT_EQ(r, before) << c.what;
    }
    Record ok = packed;
    EXPECT_TRUE(ExpandThumbnail(ok.data(), length, kThumbRecordSpace));
    EXPECT_FALSE(ExpandThumbnail(packed.data(), length, kThumbRecordSpace - 1));
}

}  // namespace
