/*
 * Checks that chunks put on the clipboard come back by name, first through the clipboard calls and
 * then through the general chunk file calls. Helpers build a patterned chunk and the form it
 * should return in. The tests share one global clipboard, so records left by one are still there
 * for the next.
 */
#include "engine/storage/clipboard_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/storage/chunk_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length must be above 200 for any pattern bytes to be written. Different seeds make two
// chunks of one name distinguishable.
Bytes Chunk(const char* tag, size_t length, uint8_t seed) {
    Bytes c(length, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(c.data() + 48, "header text", 11);
    for (size_t i = 200; i < length; ++i) c[i] = static_cast<uint8_t>(seed + i);
    std::memcpy(c.data() + CHUNK_TAG, tag, 4);
    return c;
}

// What comes back: the banner, zeros to 200, then the stored bytes.
Bytes Expected(const Bytes& chunk) {
    Bytes e = chunk;
    // 48 + 152 = 200, so this wipes the header text but leaves the pattern bytes.
    std::memset(e.data() + 48, 0, 152);
    return e;
}

TEST(ClipboardFile, PutGetAndSizes) {
    Bytes small = Chunk("WRLD", 256, 1);
    ASSERT_GE(ClipboardPutChunk(small.data(), 256, "WRLD"), 0);
    // Four bytes of record length, "WRLD" with its terminator, then 256 - 200 = 56 stored bytes.
    // The length counts itself, hence 65 below.
    EXPECT_EQ(GetClipboardSize(), 4 + 5 + 56);
    EXPECT_EQ(LoadI32(gClipboardData, 0), 65);
    EXPECT_STREQ(reinterpret_cast<const char*>(gClipboardData + 4), "WRLD");
    EXPECT_EQ(ClipboardChunkSize("WRLD"), 256);

    Bytes out(300, 0xEE);
    ASSERT_EQ(ClipboardGetChunk(out.data(), 300, "WRLD"), 256);
    // Vector equality also compares sizes, so the unused 44 bytes must go first.
    out.resize(256);
    EXPECT_EQ(out, Expected(small));

    // A second record of the same name is kept behind the first, which wins.
    Bytes other = Chunk("WRLD", 400, 9);
    ASSERT_GE(ClipboardPutChunk(other.data(), 400, "WRLD"), 0);
    Bytes shapes = Chunk("SHAP", 3000, 5);
    ASSERT_GE(ClipboardPutChunk(shapes.data(), 3000, "SHAP"), 0);
    EXPECT_EQ(ClipboardChunkSize("WRLD"), 256);
    EXPECT_EQ(ClipboardChunkSize("SHAP"), 3000);
    EXPECT_EQ(ClipboardChunkSize("shap"), 0);  // names compare exactly
    EXPECT_EQ(ClipboardChunkSize("PALT"), 0);

    // A smaller destination receives its capacity.
    Bytes part(1000, 0xEE);
    EXPECT_EQ(ClipboardGetChunk(part.data(), 1000, "SHAP"), 1000);
    Bytes whole = Expected(shapes);
    EXPECT_EQ(part, Bytes(whole.begin(), whole.begin() + 1000));

    ClearClipboard();
    EXPECT_EQ(gClipboardData, nullptr);
    EXPECT_EQ(GetClipboardSize(), 0);
    EXPECT_EQ(ClipboardChunkSize("WRLD"), 0);
    EXPECT_EQ(ClipboardGetChunk(out.data(), 300, "WRLD"), 0);
}

TEST(ClipboardFile, ShortChunksAndDestinationsGiveNoNegativeLengths) {
    Bytes tiny = Chunk("WRLD", 256, 1);
    for (int32_t length : {0, 1, 150, 199, 200, 255}) {
        EXPECT_EQ(ClipboardPutChunk(tiny.data(), length, "WRLD"), -1) << length;
        // Holds only if the clipboard was empty when this test began.
        EXPECT_EQ(GetClipboardSize(), 0);
    }
    ASSERT_GE(ClipboardPutChunk(tiny.data(), 256, "WRLD"), 0);
    Bytes out(256, 0xEE);
    // Unlike the 1000-byte read of SHAP, these capacities give no partial copy, and the 0xEE fill
    // must survive.
    for (int32_t capacity : {-5, 0, 100, 199, 255}) EXPECT_EQ(ClipboardGetChunk(out.data(), capacity, "WRLD"), 0);
    EXPECT_EQ(out, Bytes(256, 0xEE));
}

TEST(ClipboardFile, ReachedThroughTheChunkOperations) {
    Bytes palette = Chunk("PALT", 3342, 7);
    ASSERT_GE(SaveChunkFile(kClipboardFileName, palette.data(), 3342, "PALT", 1), 0);
    EXPECT_EQ(GetChunkFileSize(kClipboardFileName, "PALT", 1), 3342);
    Bytes out(4000, 0);
    ASSERT_EQ(LoadChunkFile(kClipboardFileName, out.data(), 4000, "PALT", 1), 3342);
    out.resize(3342);
    EXPECT_EQ(out, Expected(palette));
    EXPECT_STREQ(ResolveDataPath(kClipboardFileName, "PALT"), kClipboardFileName);
    EXPECT_STREQ(GetClipboardFileName(), "?CLIPBRD.VCA");
}

}  // namespace
