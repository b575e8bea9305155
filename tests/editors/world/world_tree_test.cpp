// The object tree services: an object taken out of the tree and linked in
// again by containment, and links that lead backward in the world block
// kept through a byte replacement and a world reset.
#include <gtest/gtest.h>

#include <string>

#include "engine/world_editor_services.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int Number(const uint8_t* h) { return h ? LoadI16(h, OBJ_NUMBER) : -1; }
int Linked(int n, int32_t field) {
    int32_t off = LoadI32(H(n), field);
    return off ? Number(H(n) + off) : -1;
}
int Parent(int n) {
    Ref32 r = LoadU32(H(n), OBJ_PARENT);
    return r ? Number(static_cast<uint8_t*>(PtrOf(r))) : -1;
}

TEST(WorldTree, LinkByContainmentAndBackwardLinks) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    // Root 0 (1000 cubed) holds 1 at (510, 10, 10), 2 at 0 and 3 at (500, 0, 0),
    // the last two 100 cubed.
    LoadWorld(Obj{0, {}, {1000, 1000, 1000}, -1, {},
                  {Obj{1, {510, 10, 10}, {10, 10, 10}}, Obj{2, {}, {100, 100, 100}}, Obj{3, {500, 0, 0}, {100, 100, 100}}}});
    UnlinkObject(H(1));
    EXPECT_EQ(Linked(0, OBJ_CHILD), 2);
    EXPECT_EQ(LoadI32(H(1), OBJ_SIBLING), 0);
    // The root holds it, 2 does not, 3 does and has no children: 1 becomes
    // 3's first child at (10, 10, 10); 3 lies after 1 in the block.
    LinkObjectIntoTree(H(1));
    EXPECT_EQ(Linked(3, OBJ_CHILD), 1);
    EXPECT_LT(LoadI32(H(3), OBJ_CHILD), 0);
    EXPECT_EQ(Parent(1), 3);
    EXPECT_EQ(LoadI32(H(1), OBJ_POSITION), 10);
    EXPECT_EQ(LoadI32(H(1), OBJ_POSITION + 8), 10);
    // The walks follow the link back at once, and the world stays loadable.
    EXPECT_EQ(FollowObjectLink(H(3), OBJ_CHILD), H(1));
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;

    // Six bytes inserted into object 2 (a text record) move 3 but not 1.
    uint8_t text[6] = {ATTR_TEXT, 0, 6, 0, 0, 0};
    ReplaceWorldBytes(H(2) + OBJ_HEADER_SIZE, 6, 0, nullptr, text);
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    EXPECT_NE(GetObjectAttr(2, ATTR_TEXT), nullptr);
    EXPECT_EQ(Linked(2, OBJ_SIBLING), 3);
    EXPECT_EQ(Linked(3, OBJ_CHILD), 1);
    EXPECT_EQ(Parent(1), 3);

    // A reset indexes the world again from its links.
    ResetWorldForRun(gWorldBlock + 256, nullptr);
    ASSERT_NE(H(1), nullptr);
    EXPECT_EQ(Parent(1), 3);
    EXPECT_EQ(Linked(0, OBJ_CHILD), 2);
}

}  // namespace
