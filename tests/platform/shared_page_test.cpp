// The shared page file: two mappings of one file see each other's words at
// once, the words outlive the mapping, a short file is extended, a missing
// file starts zeroed, and a failure leaves the caller's memory as it was.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "engine/core/bytes.h"
#include "platform/private_folder.h"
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
    chmod(path.c_str(), 0600);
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


// Waits (bounded) until the word of the page holds `value`.
bool WaitForWord(const uint8_t* page, size_t offset, int32_t value) {
    for (int i = 0; i < 2000000; ++i) {
        if (__atomic_load_n(reinterpret_cast<const int32_t*>(page + offset), __ATOMIC_SEQ_CST) == value) return true;
        sched_yield();
    }
    return false;
}

constexpr uid_t kOtherUser = 65534;

TEST(SharedPage, TwoProcessesSeeEachOthersWords) {
    TempDir dir;
    std::string path = dir.file("SHARE.QH");
    Pages pages;
    bool created = false;
    ASSERT_TRUE(MapSharedPageFile(path, pages.a(), &created));  // the file exists before either copy maps it
    UnmapSharedPageFile(pages.a());
    // The second copy maps the file on its own and answers the first copy's word.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool created = false;
        bool ok = MapSharedPageFile(path, pages.b(), &created) && WaitForWord(pages.b(), 0, 41);
        if (ok) StoreI32(pages.b(), 4 * 1000, 42);
        _exit(ok ? 0 : 1);
    }
    ASSERT_TRUE(MapSharedPageFile(path, pages.a(), &created));
    StoreI32(pages.a(), 0, 41);
    EXPECT_TRUE(WaitForWord(pages.a(), 4 * 1000, 42));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    UnmapSharedPageFile(pages.a());
}

// Only the user's own file, closed to everyone else, is mapped: a file others
// may read or write, another user's file and a link are refused, and another
// user cannot open the page in the user's private folder.
TEST(SharedPage, OnlyTheUsersOwnPrivateFileIsMapped) {
    TempDir dir;
    Pages pages;
    bool created = false;
    std::string folder = dir.file("private");
    ASSERT_TRUE(MakeFolderPrivate(folder));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string own = folder + "/SHARE.QH";
    ASSERT_TRUE(MapSharedPageFile(own, pages.a(), &created));
    UnmapSharedPageFile(pages.a());
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string open = dir.file("OPEN.QH");
    WriteBytes(open, std::vector<uint8_t>(kSharedPageSize, 0));
    chmod(open.c_str(), 0644);
    EXPECT_FALSE(MapSharedPageFile(open, pages.a(), &created));
    std::string link = dir.file("LINK.QH");
    ASSERT_EQ(symlink(own.c_str(), link.c_str()), 0);
    EXPECT_FALSE(MapSharedPageFile(link, pages.a(), &created));

    if (geteuid() != 0) GTEST_SKIP() << "another user's file and process need root to be made here";
    std::string theirs = dir.file("THEIRS.QH");
    WriteBytes(theirs, std::vector<uint8_t>(kSharedPageSize, 0));
    chmod(theirs.c_str(), 0600);
    ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(MapSharedPageFile(theirs, pages.a(), &created));
    // Another user's process reaches neither the folder nor the page.
    chmod(dir.path().c_str(), 0755);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool c = false;
        bool refused = setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0 && !MapSharedPageFile(own, pages.b(), &c);
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
