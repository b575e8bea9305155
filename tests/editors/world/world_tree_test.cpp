// The object tree services: the current object, an object taken out of the
// tree and linked in again by containment or at the top level, the undo
// record of a link change, links that lead backward in the world block kept
// through a byte replacement and a world reset, and subtree counts.
#include <gtest/gtest.h>

#include <string>

#include "engine/world_editor_services.h"
#include "editors/world/world_tree.h"
#include "engine/core/undo.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_reset.h"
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

// The current object: 0 is the root by number only, a free number selects
// nothing, and an object keeps the selection when its ancestor is selected.
TEST(WorldTree, TheCurrentObject) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    LoadWorld(Obj{0, {}, {1000, 1000, 1000}, -1, {}, {Obj{1, {}, {100, 100, 100}, -1, {}, {Obj{2, {}, {10, 10, 10}}}}}});
    SetCurrentObject(0);
    EXPECT_EQ(gCurrentObject, 0);
    EXPECT_EQ(gSelectedObject, nullptr);
    SetCurrentObject(5);  // a free number
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(gDragObject, -1);
    EXPECT_EQ(gSnapshotObject, -1);
    EXPECT_EQ(gSelectedObject, nullptr);
    SetCurrentObject(1);
    EXPECT_EQ(gSelectedObject, H(1));
    EXPECT_EQ(gDragObject, 1);
    SelectObjectUnlessAncestorCurrent(2);  // 1 holds 2: the selection stays
    EXPECT_EQ(gCurrentObject, 1);
    SetCurrentObject(2);
    SelectObjectUnlessAncestorCurrent(1);  // 2 does not hold 1
    EXPECT_EQ(gCurrentObject, 1);
}

// An object outside every box becomes the last child of the root; a subtree
// 31 levels deep fits only in the root (32 levels at most); Movable objects
// go to the top level.
TEST(WorldTree, LinkingWhereNoBoxHoldsTheObject) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    LoadWorld(Obj{0, {}, {1000, 1000, 1000}, -1, {},
                  {Obj{1, {}, {100, 100, 100}}, Obj{2, {200, 0, 0}, {100, 100, 100}}, Obj{3, {5000, 0, 0}, {10, 10, 10}},
                   Obj{4, {10, 10, 10}, {5, 5, 5}}, Obj{5, {20, 20, 20}, {5, 5, 5}, -1, {}, {}, kFlagsAMovable}}});
    UnlinkObject(H(3));
    LinkObjectIntoTree(H(3));
    EXPECT_EQ(Parent(3), 0);
    EXPECT_EQ(Linked(5, OBJ_SIBLING), 3);  // after the last child
    EXPECT_EQ(LoadI32(H(3), OBJ_POSITION), 5000);
    // 4 lies in 1's box and goes into it; 5 is Movable: the top level.
    UnlinkObject(H(4));
    LinkObjectIntoTree(H(4));
    EXPECT_EQ(Parent(4), 1);
    UnlinkObject(H(5));
    LinkObjectIntoTree(H(5));
    EXPECT_EQ(Parent(5), -1);
    EXPECT_EQ(Linked(0, OBJ_SIBLING), 5);
    // At the top level without containment: a plain object is the root's last child.
    UnlinkObject(H(2));
    LinkObjectAtTopLevel(H(2));
    EXPECT_EQ(Parent(2), 0);
    EXPECT_EQ(Linked(3, OBJ_SIBLING), 2);
    EXPECT_EQ(LoadI32(H(2), OBJ_SIBLING), 0);
}

TEST(WorldTree, ADeepSubtreeFitsOnlyInTheRoot) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    // Object 10 with 31 levels below it (11 .. 41), all tiny.
    Obj deep{41, {0, 0, 0}, {1, 1, 1}};
    for (int n = 40; n >= 11; --n) deep = Obj{n, {0, 0, 0}, {1, 1, 1}, -1, {}, {deep}};
    Obj top{10, {10, 10, 10}, {5, 5, 5}, -1, {}, {deep}};
    LoadWorld(Obj{0, {}, {1000, 1000, 1000}, -1, {}, {Obj{1, {}, {100, 100, 100}}, top}});
    EXPECT_EQ(SubtreeDepth(H(10)), 31);
    UnlinkObject(H(10));
    LinkObjectIntoTree(H(10));  // 1 holds its box, but only the root has room for 32 levels
    EXPECT_EQ(Parent(10), 0);
    // One level less fits into 1.
    UnlinkObject(H(11));
    LinkObjectIntoTree(H(11));
    EXPECT_EQ(SubtreeDepth(H(11)), 30);
    EXPECT_EQ(Parent(11), 1);
}

// Unlinking the first child changes the parent's first-child link, a middle
// child the previous sibling's link; both also record the unlinked object's
// own link, and the undo record puts both back.
TEST(WorldTree, UnlinkRecordsTwoWordsForUndo) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    LoadWorld(Obj{0, {}, {1000, 1000, 1000}, -1, {},
                  {Obj{1, {}, {10, 10, 10}}, Obj{2, {}, {10, 10, 10}}, Obj{3, {}, {10, 10, 10}}}});
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        ResetUndoJournal();
        const std::vector<uint8_t> before(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        uint8_t* expected = n == 1 ? H(0) + OBJ_CHILD : H(1) + OBJ_SIBLING;
        BeginUndoStep();
        UnlinkObject(H(n));
        EXPECT_EQ(gLinkUndoWord, expected);
        EXPECT_EQ(gLinkUndoSiblingWord, H(n) + OBJ_SIBLING);
        EXPECT_EQ(LoadI32(H(n), OBJ_SIBLING), 0);
        RecordUnlinkUndo();
        RecordUndoStepHeader(UNDO_STEP_LAST - 1);
        UndoLastStep(UNDO_GROUP_WORLD);
        EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), before);
    }
}

TEST(WorldTree, CountsASubtree) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    LoadWorld(Obj{0, {}, {1000, 1000, 1000}, -1, {},
                  {Obj{1, {}, {10, 10, 10}, -1, {}, {Obj{2, {}, {1, 1, 1}}, Obj{3, {}, {1, 1, 1}, -1, {}, {Obj{4}}}}},
                   Obj{5, {}, {10, 10, 10}}}});
    gSubtreeRecordBytes = gSubtreeNameBytes = 0;
    EXPECT_EQ(CountSubtreeObjects(H(1)), 4);  // 1, 2, 3, 4: not 1's sibling 5
    // Each object's total length: its header and its end word.
    EXPECT_EQ(gSubtreeRecordBytes, 4 * (OBJ_HEADER_SIZE + 2));
    EXPECT_EQ(gSubtreeNameBytes, 0);  // no record list
}

}  // namespace
