#include <gtest/gtest.h>

#include <cstring>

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

TEST(EngineMemory, ReallocKeepsContentAndRefsResolve) {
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
    EXPECT_EQ(ArenaBytesInUse(), 0u);
}
