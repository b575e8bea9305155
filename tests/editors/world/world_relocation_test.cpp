// Byte replacement in the world block and the relocation after it: the
// objects' links, the addresses a suspended script keeps in its code and its
// run state, growth of the block (which moves it), addresses inside removed
// bytes, and the roll-back when the block cannot grow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/undo.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "testkit/kpl_asm.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int Number(const uint8_t* h) { return h ? LoadI16(h, OBJ_NUMBER) : -1; }
int Linked(int n, int32_t field) {
    const int32_t off = LoadI32(H(n), size_t(field));
    return off ? Number(H(n) + off) : -1;
}

// A program record whose code declares a long (the variable scripts point
// at) and a pointer to a long, then suspends with one saved value and one
// loop word.
Bytes ProgramRecord() {
    kplasm::Asm a;
    a.defvar({{kplasm::kLong, 0}, {uint8_t(kplasm::kLong | kplasm::kPointer), 0}});
    a.resume(1, 1);
    return Attr(ATTR_PROGRAM, a.finish());
}
// Where the parts of that program lie, from the record's start.
enum : int32_t {
    PROG_LONG = ATTRREC_DATA + 4 + 2 * 3,  // the long's storage
    PROG_POINTER = PROG_LONG + 4,          // the pointer variable's storage
    PROG_RESUME = PROG_POINTER + 4,        // the suspend instruction
    PROG_SAVED_TAG = PROG_RESUME + 1 + KPLRESUME_SLOTS,
    PROG_SAVED_VALUE = PROG_SAVED_TAG + 2,
    PROG_LOOP_WORD = PROG_SAVED_TAG + KPLRESUME_VALUE_SLOT,
};
// The world block's bytes with the headers' run-time pointers (parent,
// attribute array) left out: they change whenever the block moves.
std::vector<uint8_t> WorldWithoutRunTimePointers() {
    std::vector<uint8_t> bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    for (uint32_t n = 0; n < 4; ++n)
        if (const uint8_t* h = GetObjectHeader(n))
            for (int32_t field : {OBJ_PARENT, OBJ_ATTRS}) std::memset(&bytes[size_t(h - gWorldBlock + field)], 0, 4);
    return bytes;
}
Bytes TextRecord(int length) { return Attr(ATTR_TEXT, Bytes(size_t(length - ATTRREC_DATA), 'x')); }

uint8_t* Program(int n) { return GetObjectAttr(uint32_t(n), ATTR_PROGRAM); }
uint8_t* LongOf(int n) { return Program(n) + PROG_LONG; }

struct Relocation : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        kplasm::RunCode(kplasm::Asm().finish());  // the script's stacks exist after a run
    }
    void TearDown() override {
        gKplStackDepth = 0;
        gKplIP = gKplLocalFrame = gKplResumeBlock = nullptr;
    }
    // Root 0 holds 1 (a program, then child 2) and 3 (a program); 1 and 3
    // have room for a text record at their end.
    static void Build() {
        LoadWorld(Obj{0, {}, {10000, 10000, 10000}, -1, {},
                      {Obj{1, {}, {100, 100, 100}, -1, {ProgramRecord()}, {Obj{2, {}, {10, 10, 10}}}},
                       Obj{3, {500, 0, 0}, {100, 100, 100}, -1, {ProgramRecord(), TextRecord(10)}}}});
    }
    // Object 3's program suspended with references to object 1's long: in its
    // saved value, its pointer variable and the script's value stack; the run
    // state inside object 1's program.
    static void PointAtTheLongOfOne() {
        const Ref32 target = RefOf(LongOf(1));
        StoreI16(Program(3), PROG_SAVED_TAG, int16_t(int32_t(KPLTYPE_POINTER) | int32_t(KPLSTORE_LONG)));
        StoreU32(Program(3), PROG_SAVED_VALUE, target);
        StoreU32(Program(3), PROG_LOOP_WORD, target);
        StoreU32(Program(3), PROG_POINTER, target);
        gKplStackTypes[0] = int16_t(int32_t(KPLTYPE_REFERENCE) | int32_t(KPLSTORE_LONG));
        gKplStackValues[0] = int32_t(target);
        gKplStackTypes[1] = KPLTYPE_INT;
        gKplStackValues[1] = int32_t(target);  // an integer that happens to look like the address
        gKplStackDepth = 2;
        gKplLocalFrame = Program(1) + ATTRREC_DATA + DECL_DESCRIPTORS;
        gKplIP = Program(1) + PROG_RESUME;
        // The long holds a value and 3's program resumes at its end.
        StoreI32(LongOf(1), 0, 1234);
        StoreI32(Program(3), PROG_RESUME + 1, kResumeToEnd);
    }
    // From the resume field to the program's end instruction.
    static constexpr int32_t kResumeToEnd = 1 + KPLRESUME_SLOTS - 1 + KPLRESUME_VALUE_SLOT + KPLRESUME_LOOP_SLOT;
    static void ExpectPointingAtTheLongOfOne(Ref32 plainInteger) {
        const Ref32 now = RefOf(LongOf(1));
        EXPECT_EQ(LoadU32(Program(3), PROG_SAVED_VALUE), now);
        EXPECT_EQ(LoadU32(Program(3), PROG_LOOP_WORD), now);
        EXPECT_EQ(LoadU32(Program(3), PROG_POINTER), now);
        EXPECT_EQ(uint32_t(gKplStackValues[0]), now);
        EXPECT_EQ(uint32_t(gKplStackValues[1]), plainInteger);  // not a reference: left alone
        EXPECT_EQ(gKplLocalFrame, Program(1) + ATTRREC_DATA + DECL_DESCRIPTORS);
        EXPECT_EQ(gKplIP, Program(1) + PROG_RESUME);
        // The edit leaves the programs' state as it was: no reset for a run.
        EXPECT_EQ(LoadI32(LongOf(1), 0), 1234);
        EXPECT_EQ(LoadI32(Program(3), PROG_RESUME + 1), kResumeToEnd);
        EXPECT_EQ(Program(3)[PROG_RESUME + 1 + kResumeToEnd], KPLOP_END);
    }
};

// Six bytes inserted into object 1 between its header and its first child:
// 1's child link grows by six, the links of 2 and of the objects before the
// insertion stay, and everything that pointed at the long of 1 (which lies
// before the insertion) keeps pointing at it.
TEST_F(Relocation, InsertionBetweenAParentAndItsFirstChild) {
    Build();
    PointAtTheLongOfOne();
    const int32_t childLink = LoadI32(H(1), OBJ_CHILD), rootChild = LoadI32(H(0), OBJ_CHILD);
    const int32_t twoSibling = LoadI32(H(2), OBJ_SIBLING), twoChild = LoadI32(H(2), OBJ_CHILD);
    const Ref32 integer = uint32_t(gKplStackValues[1]);
    const Bytes text = TextRecord(6);
    uint8_t* at = Program(1) + LoadU16(Program(1), ATTRHEAD_LENGTH);  // behind 1's program
    ReplaceWorldBytes(at, 6, 0, nullptr, text.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    EXPECT_EQ(LoadI32(H(1), OBJ_CHILD), childLink + 6);
    EXPECT_EQ(LoadI32(H(0), OBJ_CHILD), rootChild);
    EXPECT_EQ(LoadI32(H(2), OBJ_SIBLING), twoSibling);
    EXPECT_EQ(LoadI32(H(2), OBJ_CHILD), twoChild);
    EXPECT_EQ(Linked(1, OBJ_CHILD), 2);
    EXPECT_EQ(Linked(1, OBJ_SIBLING), 3);
    ExpectPointingAtTheLongOfOne(integer);
}

// Records inserted in front of object 1 (into the root): the long of 1 moves,
// and every reference to it, in another object's suspended program, in a
// pointer variable and on the value stack, follows it.
TEST_F(Relocation, ReferencesFollowAVariableThatMoves) {
    Build();
    PointAtTheLongOfOne();
    const Ref32 integer = uint32_t(gKplStackValues[1]);
    // Make room first, so that the block does not move and only the change counts.
    ASSERT_NE(ReallocMemory(gWorldBlock, gWorldBlockCapacity), nullptr);
    const Bytes text = TextRecord(12);
    const Ref32 before = RefOf(LongOf(1));
    uint8_t* at = H(0) + OBJ_HEADER_SIZE;
    const ptrdiff_t moved = ReplaceWorldBytes(at, 12, 0, nullptr, text.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    EXPECT_EQ(RefOf(LongOf(1)), before + uint32_t(moved) + 12);
    ExpectPointingAtTheLongOfOne(integer);
    // Suspend points keep their resume offsets within their own code.
    EXPECT_NE(GetObjectAttr(0, ATTR_TEXT), nullptr);
}

// When the record grows and the block has to move: an address before the
// change moves with the block, one after it with the block and the growth.
TEST_F(Relocation, TheBlockMovesWhileARecordGrows) {
    Build();
    constexpr int kGrowth = 400;
    const Ref32 inThree = RefOf(LongOf(3));
    const Ref32 inOne = RefOf(LongOf(1));
    gKplStackTypes[0] = gKplStackTypes[1] = int16_t(int32_t(KPLTYPE_REFERENCE) | int32_t(KPLSTORE_LONG));
    gKplStackValues[0] = int32_t(inOne);
    gKplStackValues[1] = int32_t(inThree);
    gKplStackDepth = 2;
    // Keep the block from growing in place: the arena is filled (nothing is
    // free behind the block), then one filler goes to make room elsewhere.
    std::vector<void*> fillers;
    for (int32_t size = 1 << 29; size >= 256; size /= 2)
        while (void* p = AllocMemory(size)) fillers.push_back(p);
    void* room = nullptr;
    for (void*& p : fillers)
        if (!room && ArenaBlockSize(p) >= 4096 && ArenaBlockSize(p) < (size_t(1) << 20)) std::swap(room, p);
    ASSERT_NE(room, nullptr);
    FreeMemory(room);
    // Larger than any gap the fillers leave behind the block.
    const Bytes text = TextRecord(kGrowth);
    uint8_t* at = H(2) + OBJ_HEADER_SIZE;  // into object 2, between 1 and 3
    const ptrdiff_t moved = ReplaceWorldBytes(at, kGrowth, 0, nullptr, text.data());
    for (void* p : fillers) FreeMemory(p);
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    ASSERT_NE(moved, 0);
    EXPECT_EQ(uint32_t(gKplStackValues[0]), inOne + uint32_t(moved));
    EXPECT_EQ(uint32_t(gKplStackValues[1]), inThree + uint32_t(moved) + kGrowth);
    EXPECT_EQ(uint32_t(gKplStackValues[0]), RefOf(LongOf(1)));
    EXPECT_EQ(uint32_t(gKplStackValues[1]), RefOf(LongOf(3)));
}

// Bytes removed: an address inside them becomes 0 instead of pointing at
// whatever moved there; an address among the last bytes of the old layout
// (beyond the new used length) still follows its bytes; a link into removed
// bytes becomes "none".
TEST_F(Relocation, RemovedBytesAndTheOldEnd) {
    Build();
    uint8_t* text = GetObjectAttr(3, ATTR_TEXT);
    ASSERT_NE(text, nullptr);
    const int32_t oldUsed = gWorldBlockUsed;
    gKplStackTypes[0] = gKplStackTypes[1] = int16_t(int32_t(KPLTYPE_POINTER) | int32_t(KPLSTORE_CHAR));
    gKplStackValues[0] = int32_t(RefOf(text + 6));                            // inside the removed record
    gKplStackValues[1] = int32_t(RefOf(gWorldBlock + oldUsed - 2));           // object 3's end word, the last bytes
    gKplStackDepth = 2;
    // 1's program points into the record too.
    StoreU32(Program(1), PROG_POINTER, RefOf(text + 4));
    const uint8_t endWord[2] = {gWorldBlock[oldUsed - 2], gWorldBlock[oldUsed - 1]};
    ReplaceWorldBytes(text, 0, 10, nullptr, nullptr);
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    EXPECT_EQ(gWorldBlockUsed, oldUsed - 10);
    EXPECT_EQ(gKplStackValues[0], 0);
    EXPECT_EQ(LoadU32(Program(1), PROG_POINTER), 0u);
    uint8_t* end = static_cast<uint8_t*>(PtrOf(uint32_t(gKplStackValues[1])));
    EXPECT_EQ(end, gWorldBlock + gWorldBlockUsed - 2);
    EXPECT_EQ(std::memcmp(end, endWord, 2), 0);

    // Object 3's whole run removed while the root's chain still leads to it:
    // the link that led there becomes 0.
    uint8_t* three = H(3);
    const int32_t length = int32_t(gWorldBlock + gWorldBlockUsed - three);
    ReplaceWorldBytes(three, 0, length, nullptr, nullptr);
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    EXPECT_EQ(LoadI32(H(1), OBJ_SIBLING), 0);
    EXPECT_EQ(H(3), nullptr);
}

// Resume offsets that cross the change: one of object 1 (before the change)
// pointing forward past it grows by the change; one of object 3 (after the
// change) pointing back to just before it shrinks by the change, also when
// its target lies within the change's length of it; one that does not cross
// stays.
TEST_F(Relocation, ResumeOffsetsAcrossTheChange) {
    Build();
    uint8_t* at = H(2) + OBJ_HEADER_SIZE;
    uint8_t* oneField = Program(1) + PROG_RESUME + 1;
    uint8_t* threeField = Program(3) + PROG_RESUME + 1;
    const uint8_t* forwardTarget = H(3);   // after the change
    const uint8_t* backTarget = at - 2;    // before it, close to it
    StoreI32(oneField, 0, int32_t(forwardTarget - oneField));
    StoreI32(threeField, 0, int32_t(backTarget - threeField));
    const int32_t backOffset = LoadI32(threeField, 0);
    const Bytes text = TextRecord(40);
    ReplaceWorldBytes(at, 40, 0, nullptr, text.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    oneField = Program(1) + PROG_RESUME + 1;
    threeField = Program(3) + PROG_RESUME + 1;
    EXPECT_EQ(oneField + LoadI32(oneField, 0), H(3));
    EXPECT_EQ(LoadI32(threeField, 0), backOffset - 40);
    EXPECT_EQ(threeField + LoadI32(threeField, 0), H(2) + OBJ_HEADER_SIZE - 2);
}

// Growth: by half again, as many times as the change needs; a viewpoint
// record exactly at the change stays where it is, one after it moves.
TEST_F(Relocation, GrowsByHalfAgainAndMovesWhatLiesAfter) {
    Build();
    const int32_t capacity = gWorldBlockCapacity;
    ASSERT_EQ(capacity, gWorldBlockUsed);  // full
    uint8_t* at = H(2) + OBJ_HEADER_SIZE;
    const int32_t atOffset = int32_t(at - gWorldBlock), afterOffset = int32_t(H(3) - gWorldBlock);
    gViewpointTable[0] = at;
    gViewpointTable[1] = H(3);
    // c, then c + c/2, then that + half: the second step holds c/2 + 1 more bytes.
    const int32_t grow = capacity / 2 + 1;
    const Bytes text = TextRecord(grow + (grow % 2));
    const ptrdiff_t moved = ReplaceWorldBytes(at, int32_t(text.size()), 0, nullptr, text.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    const int32_t once = capacity + capacity / 2;
    EXPECT_EQ(gWorldBlockCapacity, once + once / 2);
    EXPECT_EQ(gViewpointTable[0], gWorldBlock + atOffset);
    EXPECT_EQ(gViewpointTable[1], gWorldBlock + afterOffset + int32_t(text.size()));
    EXPECT_EQ(gViewpointTable[1], H(3));
    (void)moved;
    gViewpointTable[0] = gViewpointTable[1] = nullptr;
}

// A block that cannot grow: the out-of-memory alert, the flag, and what the
// operation changed before is undone through the journal.
TEST_F(Relocation, ABlockThatCannotGrowRollsTheStepBack) {
    Build();
    ResetUndoJournal();
    const std::vector<uint8_t> start = WorldWithoutRunTimePointers();
    BeginUndoStep();
    // The first change of the step: 1's text record, recorded for undo.
    uint8_t* at = H(1) + OBJ_HEADER_SIZE;
    const Bytes small = TextRecord(8);
    ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, 8, at), 1);
    ReplaceWorldBytes(at, 8, 0, nullptr, small.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    // Fill the arena, so that the next growth finds no room.
    std::vector<void*> fillers;
    for (int32_t size = 1 << 29; size >= 1 << 20; size /= 2)
        while (void* p = AllocMemory(size)) fillers.push_back(p);
    std::vector<uint8_t> big(size_t(8) << 20, 'x');
    uint8_t* at2 = H(3) + OBJ_HEADER_SIZE;
    ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, int32_t(big.size()), at2), 1);
    HeadlessClearAlerts();
    ReplaceWorldBytes(at2, int32_t(big.size()), 0, nullptr, big.data());
    for (void* p : fillers) FreeMemory(p);
    EXPECT_EQ(gOutOfMemoryFlag, 1);
    ASSERT_GE(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "There is not enough memory for this.");
    EXPECT_EQ(WorldWithoutRunTimePointers(), start);
}

}  // namespace
