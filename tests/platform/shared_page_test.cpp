// The shared page file: two mappings of one file see each other's words at
// once, the words outlive the mapping, a short file is extended, a missing
// file starts zeroed, and a failure leaves the caller's memory as it was.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

#include "engine/core/bytes.h"
#include "platform/shared_page.h"
#include "tests/support/test_support.h"

namespace {

// Two private pages the mappings are put over, as the arena's page is.
struct Pages {
    uint8_t* base = static_cast<uint8_t*>(
        mmap(nullptr, 2 * kSharedPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ~Pages() { munmap(base, 2 * kSharedPageSize); }
    uint8_t* a() { return base; }
    uint8_t* b() { return base + kSharedPageSize; }
};

TEST(SharedPage, TwoMappingsShareTheWordsAndTheFileKeepsThem) {
    TempDir dir;
    std::string path = dir.file("SHARE.QH");
    Pages pages;
    bool created = false;
    ASSERT_TRUE(MapSharedPageFile(path, pages.a(), &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(MapSharedPageFile(path, pages.b(), &created));
    EXPECT_FALSE(created);
    for (size_t i = 0; i < kSharedPageSize; ++i) ASSERT_EQ(pages.a()[i], 0) << i;
    StoreI32(pages.a(), 4 * 1023, -7);
    EXPECT_EQ(LoadI32(pages.b(), 4 * 1023), -7);
    StoreI32(pages.b(), 0, 12345);
    EXPECT_EQ(LoadI32(pages.a(), 0), 12345);
    UnmapSharedPageFile(pages.a());
    UnmapSharedPageFile(pages.b());
    EXPECT_EQ(LoadI32(pages.a(), 0), 0);  // private memory again
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), kSharedPageSize);
    EXPECT_EQ(LoadI32(file.data(), 0), 12345);
    EXPECT_EQ(LoadI32(file.data(), 4 * 1023), -7);
    // Mapped again, the words are there; after the file is deleted, a new page is zero.
    ASSERT_TRUE(MapSharedPageFile(path, pages.a(), &created));
    EXPECT_EQ(LoadI32(pages.a(), 0), 12345);
    UnmapSharedPageFile(pages.a());
    std::remove(path.c_str());
    ASSERT_TRUE(MapSharedPageFile(path, pages.a(), &created));
    EXPECT_TRUE(created);
    EXPECT_EQ(LoadI32(pages.a(), 0), 0);
    UnmapSharedPageFile(pages.a());
}

TEST(SharedPage, ShortFileIsExtendedAndFailuresLeaveThePage) {
    TempDir dir;
    std::string path = dir.file("SHARE.QH");
    WriteBytes(path, {1, 2, 3});
    Pages pages;
    bool created = true;
    ASSERT_TRUE(MapSharedPageFile(path, pages.a(), &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(pages.a()[2], 3);
    EXPECT_EQ(pages.a()[kSharedPageSize - 1], 0);  // readable to the end: no fault past the old end
    UnmapSharedPageFile(pages.a());
    EXPECT_EQ(ReadBytes(path).size(), kSharedPageSize);
    // A folder that does not exist, and an address that is not a page.
    std::memset(pages.b(), 0x5A, kSharedPageSize);
    EXPECT_FALSE(MapSharedPageFile(dir.file("missing/SHARE.QH"), pages.b(), &created));
    EXPECT_FALSE(MapSharedPageFile(path, pages.b() + 16, &created));
    for (size_t i = 0; i < kSharedPageSize; ++i) ASSERT_EQ(pages.b()[i], 0x5A) << i;
}

}  // namespace
