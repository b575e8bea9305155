#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/shell_services.h"

TEST(EngineMemory, SizesRoundDownPlus256AndLimits) {
    struct Case {
        int32_t size;
        size_t expect;  // 0: null
    } cases[] = {{0, 256}, {1, 256}, {255, 256}, {256, 512}, {1000, 1024}, {-1, 0}, {0x7FFFFF00, 0}};
    for (auto c : cases) {
        void* p = AllocMemory(c.size);
        if (!c.expect) {
            EXPECT_EQ(p, nullptr) << c.size;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(ArenaBlockSize(p), c.expect) << c.size;
        FreeMemory(p);
    }
}

// The arena serves the whole process: what an earlier test left in it stays,
// and each test gives back what it took.
TEST(EngineMemory, ReallocKeepsContentAndRefsResolve) {
    const size_t inUse = ArenaBytesInUse();
    auto* a = static_cast<uint8_t*>(AllocMemory(300));
    std::memset(a, 0xAB, 300);
    auto* b = static_cast<uint8_t*>(AllocMemory(100));  // blocks the top so a must move or grow
    Ref32 rb = RefOf(b);
    EXPECT_NE(rb, 0u);
    EXPECT_EQ(PtrOf(rb), b);
    auto* a2 = static_cast<uint8_t*>(ReallocMemory(a, 5000));
    ASSERT_NE(a2, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(a2[i], 0xAB);
    EXPECT_EQ(a2[4000], 0);  // grown bytes are zero
    EXPECT_EQ(ReallocMemory(a2, -5), a2);  // a negative size keeps the block
    EXPECT_EQ(RefOf(nullptr), 0u);
    EXPECT_EQ(PtrOf(0), nullptr);
    FreeMemory(a2);
    FreeMemory(b);
    FreeMemory(nullptr);
    EXPECT_EQ(ArenaBytesInUse(), inUse);
}

// Fresh pages are handed out as the kernel maps them (zero) without being
// filled; bytes that were used before are zeroed again, also after the top
// shrank below them: a new block over them, and a block grown over them in place.
// Blocks an earlier test of the process left may keep holes below the first
// block: blocks that land in them are set aside until one lands on it (the
// first block is as large as the largest asked for later, so that each fits).
TEST(EngineMemory, ReusedBytesComeBackZero) {
    auto allZero = [](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i]) return false;
        return true;
    };
    constexpr int32_t kLargest = 200000;
    constexpr int kMostSetAside = 16384;
    std::vector<void*> setAside;
    auto onFirst = [&](uint8_t* first, int32_t size) -> uint8_t* {
        for (int k = 0; k < kMostSetAside; ++k) {
            auto* p = static_cast<uint8_t*>(AllocMemory(size));
            if (!p || p == first) return p;
            setAside.push_back(p);
        }
        return nullptr;
    };
    const size_t inUse = ArenaBytesInUse();
    auto* first = static_cast<uint8_t*>(AllocMemory(kLargest));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(allZero(first, kLargest));
    std::memset(first, 0x5A, 100000);
    FreeMemory(first);  // the top shrinks back below the dirty bytes

    uint8_t* again = onFirst(first, 150000);  // over the dirty bytes and clean ones
    ASSERT_EQ(again, first);
    EXPECT_TRUE(allZero(again, 150000));
    std::memset(again, 0x5A, 150000);
    FreeMemory(again);

    uint8_t* small = onFirst(first, 1000);
    ASSERT_EQ(small, first);
    std::memset(small, 0x33, 1000);
    auto* grown = static_cast<uint8_t*>(ReallocMemory(small, kLargest));  // in place, over the dirty bytes
    ASSERT_EQ(grown, small);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(grown[i], 0x33) << i;
    EXPECT_TRUE(allZero(grown + 1000, kLargest - 1000));
    FreeMemory(grown);
    for (void* p : setAside) FreeMemory(p);
    EXPECT_EQ(ArenaBytesInUse(), inUse);
}

#ifdef FW_ARENA_GUARDS
#include <sanitizer/asan_interface.h>

// In sanitizer builds the bytes past what a caller asked for, the guard zone
// behind every block and freed blocks are poisoned; the asked-for bytes are not.
TEST(EngineMemory, GuardZonesFenceEveryBlock) {
    auto poisoned = [](const void* p) { return __asan_address_is_poisoned(p) != 0; };
    struct Case {
        int32_t size;     // AllocMemory
        int32_t resized;  // then ReallocMemory (0: none)
    } cases[] = {{0, 0}, {1, 0}, {255, 0}, {256, 0}, {1000, 0}, {300, 5000}, {5000, 300}, {300, 400}, {400, 300}};
    const size_t inUse = ArenaBytesInUse();
    for (auto c : cases) {
        auto* a = static_cast<uint8_t*>(AllocMemory(c.size));
        auto* next = static_cast<uint8_t*>(AllocMemory(16));  // the block behind a
        ASSERT_NE(a, nullptr);
        int32_t usable = c.size;
        if (c.resized) {
            a = static_cast<uint8_t*>(ReallocMemory(a, c.resized));
            ASSERT_NE(a, nullptr);
            usable = c.resized;
        }
        size_t block = ArenaBlockSize(a);
        EXPECT_EQ(ArenaRequestedSize(a), size_t(usable)) << c.size << " " << c.resized;
        if (usable > 0) {
            EXPECT_FALSE(poisoned(a + usable - 1)) << c.size << " " << c.resized;
        }
        EXPECT_TRUE(poisoned(a + usable)) << c.size << " " << c.resized;
        EXPECT_TRUE(poisoned(a + block - 1)) << c.size << " " << c.resized;
        EXPECT_TRUE(poisoned(a + block + kArenaGuard - 1)) << c.size << " " << c.resized;  // the guard zone
        EXPECT_FALSE(poisoned(next)) << c.size << " " << c.resized;
        EXPECT_TRUE(a + block + kArenaGuard <= next || next < a) << c.size << " " << c.resized;
        FreeMemory(next);
        FreeMemory(a);
        EXPECT_TRUE(poisoned(a)) << c.size << " " << c.resized;
    }
    EXPECT_EQ(ArenaBytesInUse(), inUse);
}

TEST(EngineMemoryDeathTest, AWriteOneBytePastTheAskedSizeIsReported) {
    EXPECT_DEATH(
        {
            auto* a = static_cast<volatile uint8_t*>(AllocMemory(1000));
            a[1000] = 1;
        },
        "AddressSanitizer");
}
#endif
