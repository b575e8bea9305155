/*
 * Puts compressed, plain and missing sources through ExpandLzFile and checks the status and the
 * target file.
 */
#include "platform/szdd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Literals, a match overlapping its own output and a match into the
// blank-filled start window (tests/data/worldio/make_fixtures.py).
TEST(Szdd, ExpandsCompressedFileAndCopiesPlainOne) {
    TempDir dir;
    ASSERT_EQ(ExpandLzFile(TestDataDir() + "/worldio/hello.sz_", dir.file("hello.txt")), SZDD_OK);
    // The five blanks at the end are expanded data, from the match into the start window.
    EXPECT_EQ(Text(ReadBytes(dir.file("hello.txt"))), "ABCABCABCABC     ");

    // S and Z at the end do not mark a file as compressed, so it is copied byte for byte.
    WriteBytes(dir.file("plain.bin"), {1, 2, 3, 'S', 'Z'});
    ASSERT_EQ(ExpandLzFile(dir.file("plain.bin"), dir.file("copy.bin")), SZDD_OK);
    EXPECT_EQ(ReadBytes(dir.file("copy.bin")), (std::vector<uint8_t>{1, 2, 3, 'S', 'Z'}));
}

TEST(Szdd, FailuresLeaveNoTarget) {
    TempDir dir;
    EXPECT_EQ(ExpandLzFile(dir.file("missing"), dir.file("out")), SZDD_CANNOT_READ);
    EXPECT_FALSE(FileExists(dir.file("out")));
    // The source is good here, so the status comes from the target's missing folder.
    EXPECT_EQ(ExpandLzFile(TestDataDir() + "/worldio/hello.sz_", dir.file("no/such/folder/out")), SZDD_CANNOT_WRITE);
}
