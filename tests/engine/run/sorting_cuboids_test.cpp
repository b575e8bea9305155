#include "engine/run/sorting_cuboids.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"

namespace {

// ---- placing entries by sorting boxes ---------------------------------------------------------------------

// Object headers and drawing-list entries in engine memory, linked by Ref32.
class SortingBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        objects_ = static_cast<uint8_t*>(AllocMemory(4096));
        ASSERT_NE(objects_, nullptr);
        attrs_ = static_cast<uint8_t**>(AllocMemory(256));
        gDrawListCapacity = 2048;
        list_ = static_cast<uint8_t*>(AllocMemory(2 * gDrawListCapacity));
        gDrawListBuffers[0] = list_;
        StoreI16(list_, 0, 0);  // list header: kind 0, length 24, object word 0
        StoreU16(list_, 2, 24);
        StoreI16(list_, 24, -1);
        write_ = list_ + 26;
    }
    uint8_t* Header(int n, std::initializer_list<int32_t> posSize) {
        uint8_t* h = objects_ + n * 68;
        StoreI16(h, 2, 68);
        StoreI16(h, OBJ_NUMBER, static_cast<int16_t>(n));
        auto v = posSize.begin();
        for (int i = 0; i < 3; ++i) StoreI32(h, OBJ_POSITION + 4 * i, v[i]);
        for (int i = 0; i < 3; ++i) StoreI32(h, OBJ_SIZE + 4 * i, v[3 + i]);
        StoreI16(h, OBJ_TOP_TYPE, 0);
        return h;
    }
    // An entry with one record (kind 2, 6 bytes) and its end mark.
    uint8_t* Entry(uint8_t* header) {
        uint8_t* e = write_;
        std::memset(e, 0, 24);
        StoreU16(e, 2, 24);
        StoreI16(e, DLE_OBJECT, LoadI16(header, OBJ_NUMBER));
        StoreU32(e, DLE_HEADER, RefOf(header));
        StoreI16(e, 24, 2);
        StoreU16(e, 26, 6);
        StoreI16(e, 28, 0x1234);
        StoreI16(e, 30, -1);
        write_ = e + 32;
        StoreI16(write_, 0, -1);
        gDrawListWritePtrs[0] = write_;
        return e;
    }
    static void Link(uint8_t* from, int32_t field, uint8_t* to) { StoreU32(from, field, RefOf(to)); }
    static uint8_t* At(const uint8_t* e, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(e, field))); }

    uint8_t* objects_ = nullptr;
    uint8_t** attrs_ = nullptr;
    uint8_t* list_ = nullptr;
    uint8_t* write_ = nullptr;
};

TEST_F(SortingBoxes, ContainedOverlappingAndDisjointEntries) {
    // Tree: A [0,100]^3 with child C at A+(10,10,10) size 20; B [200,300]^3.
    uint8_t* a = Entry(Header(1, {0, 0, 0, 100, 100, 100}));
    uint8_t* c = Entry(Header(2, {10, 10, 10, 20, 20, 20}));
    uint8_t* b = Entry(Header(3, {200, 200, 200, 100, 100, 100}));
    Link(list_, DLE_FIRST_CHILD, a);
    Link(a, DLE_NEXT, b);
    Link(a, DLE_FIRST_CHILD, c);
    // Separating header, then the entries to place:
    // P inside C (its box relative to the root at 15..20), Q straddling A and B,
    // R far away.
    uint8_t* second = write_;
    std::memset(second, 0, 24);
    StoreU16(second, 2, 24);
    StoreI16(second, 24, -1);
    write_ += 26;
    uint8_t* p = Entry(Header(4, {15, 15, 15, 5, 5, 5}));
    uint8_t* q = Entry(Header(5, {90, 90, 90, 150, 150, 150}));
    uint8_t* r = Entry(Header(6, {5000, 0, 0, 1, 1, 1}));
    Link(p, DLE_NEXT, q);
    Link(q, DLE_NEXT, r);
    uint8_t* endBefore = gDrawListWritePtrs[0];

    SortBySortingCuboids(list_, p);

    // P went down A into C, which has no children: linked as C's child.
    EXPECT_EQ(At(c, DLE_FIRST_CHILD), p);
    EXPECT_EQ(At(p, DLE_NEXT), nullptr);
    // Q overlaps A (first: Q itself at the head of A's children) and B (a copy).
    EXPECT_EQ(At(a, DLE_FIRST_CHILD), q);
    EXPECT_EQ(At(q, DLE_NEXT), c);
    uint8_t* copy = At(b, DLE_FIRST_CHILD);
    ASSERT_EQ(copy, endBefore);
    EXPECT_EQ(LoadI16(copy, DLE_OBJECT), 5);
    EXPECT_EQ(LoadI16(copy, 28), 0x1234);  // its records came along
    EXPECT_EQ(LoadI16(copy, 30), -1);
    EXPECT_EQ(gDrawListWritePtrs[0], endBefore + 32);
    EXPECT_EQ(LoadI16(gDrawListWritePtrs[0], 0), -1);
    // R met nothing: linked into the last link the walk reached (B's next).
    EXPECT_EQ(At(b, DLE_NEXT), r);
    EXPECT_EQ(At(r, DLE_NEXT), nullptr);
}

TEST_F(SortingBoxes, SortingCuboidReplacesTheSizeAndCopiesNeedRoom) {
    uint8_t* a = Entry(Header(1, {0, 0, 0, 100, 100, 100}));
    uint8_t* b = Entry(Header(3, {100, 0, 0, 100, 100, 100}));
    Link(list_, DLE_FIRST_CHILD, a);
    Link(a, DLE_NEXT, b);
    // P at (150, 50, 50) of size 1, but its sorting cuboid runs from -60 to
    // +60 on x around it: it overlaps A and B.
    uint8_t* ph = Header(4, {150, 50, 50, 1, 1, 1});
    uint8_t* cuboid = objects_ + 3000;
    StoreI16(cuboid, 0, ATTR_SORTING_CUBOID);
    StoreU16(cuboid, 2, 28);
    int32_t corner[3] = {-60, 0, 0}, extent[3] = {120, 1, 1};
    for (int i = 0; i < 3; ++i) {
        StoreI32(cuboid, 4 + 4 * i, corner[i]);
        StoreI32(cuboid, 16 + 4 * i, extent[i]);
    }
    for (int t = 0; t <= ATTR_SORTING_CUBOID; ++t) attrs_[t] = nullptr;
    attrs_[0] = ph;
    attrs_[ATTR_SORTING_CUBOID] = cuboid;
    StoreU32(ph, OBJ_ATTRS, RefOf(attrs_));
    StoreI16(ph, OBJ_TOP_TYPE, ATTR_SORTING_CUBOID);
    uint8_t* p = Entry(ph);
    // No room for a copy: the write position sits at the buffer's end.
    gDrawListWritePtrs[0] = list_ + gDrawListCapacity - 10;

    SortBySortingCuboids(list_, p);

    EXPECT_EQ(At(a, DLE_FIRST_CHILD), p);
    EXPECT_EQ(At(b, DLE_FIRST_CHILD), nullptr);
    EXPECT_EQ(gDrawListWritePtrs[0], list_ + gDrawListCapacity - 10);
}

}  // namespace
