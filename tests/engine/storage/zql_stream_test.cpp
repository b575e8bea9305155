/*
 * Checks the ZQL stream functions by writing real files into a temporary folder and comparing
 * results, bytes and file counts. Small generators supply repeatable input, and a helper turns it
 * into a good stream, which tests then read back, patch or cut. The layout the tests rely on is
 * "ZQL", a 4-byte header length at offset 3, a version byte at 7, deflate data, then a CRC-32 and
 * a plain length of 4 bytes each. Failure cases also require that existing targets keep their
 * bytes and that no extra file remains.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/storage/zql_stream.h"
#include "platform/paths.h"
#include "tests/support/test_support.h"

namespace {

// Bytes that compress somewhat but not trivially: runs of text mixed with noise.
std::vector<uint8_t> MixedBytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Blocks of 1000 bytes alternate: 0 to 999 repeat the 11-character text, 1000 to 1999 take
        // the generator's top byte, and so on. Sizes up to 1000 are therefore pure text.
        v[i] = (i / 1000) % 2 ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>("world data "[i % 11]);
    }
    return v;
}

// Fills the vector from a xorshift generator with a fixed seed, so each run gets the same bytes.
// The seed must not be zero, because the shifts and XORs would then yield zero forever.
std::vector<uint8_t> NoiseBytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 987654321u;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

// Counts direct entries of the folder, subfolders included but not their contents. Tests compare
// such counts to notice leftover temporary files.
size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

// Leaves src.kmx and src.zql in the folder, so file counts taken afterwards include both. A second
// call with the same folder replaces them.
std::vector<uint8_t> Compressed(const TempDir& dir, const std::vector<uint8_t>& plain) {
    WriteBytes(dir.file("src.kmx"), plain);
    EXPECT_EQ(ZqlCompressFile(dir.file("src.kmx").c_str(), dir.file("src.zql").c_str()), 0);
    return ReadBytes(dir.file("src.zql"));
}

}  // namespace

TEST(ZqlStream, RoundTripsEmptySmallAndLargeFiles) {
    for (size_t size : {size_t(0), size_t(3), size_t(65536), size_t(5 * 1024 * 1024 + 17)}) {
        TempDir dir;
        std::vector<uint8_t> plain = MixedBytes(size);
        std::vector<uint8_t> stream = Compressed(dir, plain);
        // The fixed parts alone take 16 bytes: 8 of header and 8 of trailer.
        ASSERT_GE(stream.size(), 16u) << size;
        EXPECT_EQ(std::memcmp(stream.data(), "ZQL", 3), 0);
        // The header length counts from the start of the file: 3 tag bytes + 4 length bytes + 1
        // version byte = 8.
        EXPECT_EQ(LoadU32(stream.data(), 3), 8u);
        EXPECT_EQ(stream[7], 1);
        EXPECT_EQ(LoadU32(stream.data(), stream.size() - 4), static_cast<uint32_t>(size)) << size;
        EXPECT_EQ(LoadU32(stream.data(), stream.size() - 8),
                  static_cast<uint32_t>(crc32(0L, plain.data(), static_cast<uInt>(plain.size()))))
            << size;
        ASSERT_EQ(ZqlDecompressFile(dir.file("src.zql").c_str(), dir.file("out.kmx").c_str()), 0) << size;
        EXPECT_EQ(ReadBytes(dir.file("out.kmx")), plain) << size;
        // The three are src.kmx, src.zql and out.kmx; the decompression into a new file below adds
        // the fourth.
        EXPECT_EQ(FilesIn(dir.path()), 3u) << "no temporary files are left";
        // Into a new file of its own, named as the program's temporary files are.
        std::string made;
        ASSERT_EQ(ZqlDecompressToNewFile(dir.file("src.zql").c_str(), dir.path(), "world", ".KMX", &made), 0) << size;
        EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(dir.path()));
        EXPECT_TRUE(IsOwnTempName(made)) << made;
        EXPECT_EQ(made.substr(made.size() - 4), ".KMX");
        EXPECT_EQ(ReadBytes(made), plain) << size;
        EXPECT_EQ(FilesIn(dir.path()), 4u);
    }
}

TEST(ZqlStream, KnownTrailerOfThreeBytesAndEmptyStream) {
    TempDir dir;
    std::vector<uint8_t> abc = {'a', 'b', 'c'};
    std::vector<uint8_t> s = Compressed(dir, abc);
    EXPECT_EQ(LoadU32(s.data(), s.size() - 8), 0x352441C2u);  // the standard CRC-32 of "abc"
    EXPECT_EQ(LoadU32(s.data(), s.size() - 4), 3u);

    // Empty input still gets a full trailer; the CRC-32 of no bytes is 0, as is the length.
    std::vector<uint8_t> e = Compressed(dir, {});
    EXPECT_EQ(LoadU32(e.data(), e.size() - 8), 0u);
    EXPECT_EQ(LoadU32(e.data(), e.size() - 4), 0u);
}

TEST(ZqlStream, ExtraHeaderBytesAreSkippedAndVersionHandedOut) {
    TempDir dir;
    std::vector<uint8_t> plain = MixedBytes(3000);
    std::vector<uint8_t> s = Compressed(dir, plain);
    // The length field and the inserted bytes must agree: 8 + 4 = 12, so the deflate data now
    // starts at offset 12. The trailer needs no change, since it covers only the plain bytes.
    StoreU32(s.data(), 3, 12);
    s[7] = 9;
    s.insert(s.begin() + 8, {0xEE, 0xEE, 0xEE, 0xEE});
    WriteBytes(dir.file("x.zql"), s);

    int32_t version = -1;
    T_ZQLSTREAM* z = ZqlOpen(dir.file("x.zql").c_str(), &version, 0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(version, 9);
    std::vector<uint8_t> got(plain.size() + 10);
    int32_t total = 0;
    // Reads of at most 700 bytes are joined until one returns zero or less. An error also ends the
    // loop, and the total below then exposes the missing bytes.
    for (int32_t n; (n = ZqlRead(z, got.data() + total, 700)) > 0;) total += n;
    EXPECT_EQ(total, static_cast<int32_t>(plain.size()));
    got.resize(total);
    EXPECT_EQ(got, plain);
    EXPECT_EQ(ZqlRead(z, got.data(), 10), 0);  // after the end
    EXPECT_EQ(ZqlClose(z), 0);
}

// Each case damages one good stream in a single way and runs it against an absent target, an
// existing target and a newly named file. Input that lacks the "ZQL" tag gives 1, like a missing
// file, while input that has the tag but fails later gives ZQL_CORRUPT.
TEST(ZqlStream, DamagedStreamsAreRefusedAndLeaveNoOutput) {
    TempDir dir;
    std::vector<uint8_t> plain = MixedBytes(200000);
    const std::vector<uint8_t> good = Compressed(dir, plain);
    const size_t n = good.size();
    auto cut = [&](size_t len) { return std::vector<uint8_t>(good.begin(), good.begin() + len); };
    auto flip = [&](size_t at) {
        std::vector<uint8_t> v = good;
        // XOR with a nonzero mask is certain to change the byte. At n - 3 it hits the second
        // length byte: 200000 is 0x00030D40, and 0x0D becomes 0x4C, so the trailer claims 216128.
        v[at] ^= 0x41;
        return v;
    };
    auto header = [&](uint32_t len) {
        std::vector<uint8_t> v = good;
        StoreU32(v.data(), 3, len);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    } cases[] = {
        {"last trailer byte missing", cut(n - 1), ZQL_CORRUPT},
        {"trailer missing", cut(n - 8), ZQL_CORRUPT},
        {"deflate data cut before its end marker", cut(n / 2), ZQL_CORRUPT},
        {"header only", cut(8), ZQL_CORRUPT},
        {"header cut short", cut(5), ZQL_CORRUPT},
        {"CRC mismatch", flip(n - 6), ZQL_CORRUPT},
        {"length mismatch", flip(n - 3), ZQL_CORRUPT},
        {"deflate data damaged", flip(n / 3), ZQL_CORRUPT},
        {"header length below 8", header(7), ZQL_CORRUPT},
        {"header length past the end", header(0x7FFFFFFF), ZQL_CORRUPT},
        {"not a stream", std::vector<uint8_t>{'Z', 'Q', 'X', 8, 0, 0, 0, 1, 0}, 1},
        {"empty file", {}, 1},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        WriteBytes(dir.file("bad.zql"), c.bytes);
        WriteBytes(dir.file("old.kmx"), old);
        // Counted after bad.zql and old.kmx are written, so any difference later comes from the
        // decompression calls.
        size_t before = FilesIn(dir.path());
        EXPECT_EQ(ZqlDecompressFile(dir.file("bad.zql").c_str(), dir.file("new.kmx").c_str()), c.result)
            << c.what;
        EXPECT_FALSE(FileExists(dir.file("new.kmx"))) << c.what;
        EXPECT_EQ(ZqlDecompressFile(dir.file("bad.zql").c_str(), dir.file("old.kmx").c_str()), c.result)
            << c.what;
        EXPECT_EQ(ReadBytes(dir.file("old.kmx")), old) << c.what << ": an existing target stays as it was";
        // Starts non-empty so that the check for "" proves the failing call cleared it.
        std::string made = "x";
        EXPECT_EQ(ZqlDecompressToNewFile(dir.file("bad.zql").c_str(), dir.path(), "world", ".KMX", &made), c.result)
            << c.what;
        EXPECT_EQ(made, "") << c.what;
        EXPECT_EQ(FilesIn(dir.path()), before) << c.what << ": no temporary file is left";
    }
    EXPECT_EQ(ZqlDecompressFile(dir.file("missing.zql").c_str(), dir.file("new.kmx").c_str()), 1);
}

TEST(ZqlStream, CompressReportsMissingInputAndUncreatableOutput) {
    TempDir dir;
    WriteBytes(dir.file("a.kmx"), {1, 2, 3});
    EXPECT_EQ(ZqlCompressFile(dir.file("missing.kmx").c_str(), dir.file("a.zql").c_str()), 1);
    // The parent folders do not exist, so the output cannot be created; this gives 2, distinct
    // from 1 for unreadable input.
    EXPECT_EQ(ZqlCompressFile(dir.file("a.kmx").c_str(), dir.file("no/such/folder/a.zql").c_str()), 2);
    EXPECT_EQ(ZqlDecompressFile(dir.file("missing.zql").c_str(), dir.file("a2.kmx").c_str()), 1);
    EXPECT_FALSE(FileExists(dir.file("a.zql")));
}

// A file-size limit stands in for a full disk: writes past it fail (EFBIG).
TEST(ZqlStream, FullDiskFailsBothDirectionsAndKeepsTargets) {
    TempDir dir;
    // The size matters: both the plain file and its stream must exceed the 1 MiB limit set below,
    // or one direction would succeed. The good stream is made before the limit applies.
    std::vector<uint8_t> plain = NoiseBytes(3 * 1024 * 1024);  // does not compress
    WriteBytes(dir.file("big.kmx"), plain);
    ASSERT_EQ(ZqlCompressFile(dir.file("big.kmx").c_str(), dir.file("big.zql").c_str()), 0);
    const std::vector<uint8_t> oldStream = {'k', 'e', 'e', 'p'};
    WriteBytes(dir.file("old.zql"), oldStream);
    size_t before = FilesIn(dir.path());

    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the functions can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    rlimit small = lim;
    // Only the soft limit drops; the hard limit stays, so the process may raise the soft one again
    // afterwards.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so the results are only stored here and checked after
    // it is restored. An ASSERT between these calls would leave the test with the limit still in
    // force.
    int32_t c = ZqlCompressFile(dir.file("big.kmx").c_str(), dir.file("old.zql").c_str());
    int32_t d = ZqlDecompressFile(dir.file("big.zql").c_str(), dir.file("out.kmx").c_str());
    std::string made;
    int32_t e = ZqlDecompressToNewFile(dir.file("big.zql").c_str(), dir.path(), "world", ".KMX", &made);
    setrlimit(RLIMIT_FSIZE, &lim);

    EXPECT_TRUE(c == 3 || c == 5) << c;
    EXPECT_EQ(d, 3);
    EXPECT_EQ(e, 3);
    EXPECT_EQ(made, "");
    // The failed compression was aimed at this existing file, which must still hold its four old
    // bytes.
    EXPECT_EQ(ReadBytes(dir.file("old.zql")), oldStream);
    EXPECT_FALSE(FileExists(dir.file("out.kmx")));
    EXPECT_EQ(FilesIn(dir.path()), before);
}
