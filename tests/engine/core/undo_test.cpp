#include "engine/core/undo.h"
#include "engine/shape/shape_index.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// A block of `size` bytes holding 0, 1, 2, ... so that moves are visible.
std::vector<uint8_t> Block(size_t size) {
    std::vector<uint8_t> b(size);
    std::iota(b.begin(), b.end(), uint8_t(0));
    return b;
}

}  // namespace

TEST(ReplaceBlockBytes, GrowthNeedsTheUsedBytesPlusEightFree) {
    // 20 used bytes behind `at`, growth 10: 37 free bytes suffice, 17 do not.
    struct Case {
        int freeBytes;
        int16_t result;
    } cases[] = {{37, 0}, {18, 0}, {17, -1}, {0, -1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Block(size_t(10 + 20 + c.freeBytes));
        std::vector<uint8_t> before = b;
        const uint8_t src[15] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214};
        int16_t r = ReplaceBlockBytes(b.data() + 10, 15, 5, b.data() + b.size(), src, 20);
        EXPECT_EQ(r, c.result) << c.freeBytes;
        if (r != 0) {
            EXPECT_EQ(b, before) << "a refused change leaves the block alone";
            continue;
        }
        for (int i = 0; i < 15; ++i) EXPECT_EQ(b[size_t(10 + i)], 200 + i);
        // What followed the old 5 bytes now follows the new 15.
        for (int i = 0; i < 15; ++i) EXPECT_EQ(b[size_t(25 + i)], 15 + i);
    }
}

TEST(ReplaceBlockBytes, ShrinkAndEqualLengths) {
    std::vector<uint8_t> b = Block(100);
    const uint8_t src[2] = {0xAA, 0xBB};
    ASSERT_EQ(ReplaceBlockBytes(b.data() + 10, 2, 8, b.data() + 100, src, 50), 0);
    EXPECT_EQ(b[10], 0xAA);
    EXPECT_EQ(b[11], 0xBB);
    EXPECT_EQ(b[12], 18);  // the byte after the old range
    EXPECT_EQ(b[53], 59);  // the last byte in use moved down by 6
    for (size_t i = 54; i < 60; ++i) EXPECT_EQ(b[i], 0) << i;  // what it left is cleared
    EXPECT_EQ(b[93], 93);  // the free bytes behind the used part stay

    std::vector<uint8_t> e = Block(20);
    ASSERT_EQ(ReplaceBlockBytes(e.data() + 4, 2, 2, e.data() + 20, src, 0), 0);
    EXPECT_EQ(e[4], 0xAA);
    EXPECT_EQ(e[6], 6);
}

TEST(ReplaceBlockBytes, SourceInsideTheBlockMovesWithIt) {
    // Copy 4 bytes that lie behind `at` into a grown range: the source is
    // taken from where the move put it.
    std::vector<uint8_t> b = Block(200);
    uint8_t* src = b.data() + 50;  // holds 50..53
    ASSERT_EQ(ReplaceBlockBytes(b.data() + 10, 4, 0, b.data() + 200, src, 60), 0);
    EXPECT_EQ(b[10], 50);
    EXPECT_EQ(b[13], 53);
    EXPECT_EQ(b[14], 10);
}

TEST(ReplaceBlockBytes, LargeMovesCrossTheSliceSize) {
    // 90,000 bytes in use from `at`: they move, the 1000 they leave are
    // cleared, the free bytes behind them stay; without a used count
    // everything up to the block's end moves.
    const size_t size = 100000;
    const std::vector<uint8_t> orig = Block(size);
    const uint8_t src[3] = {1, 2, 3};
    for (int32_t used : {90000, 0}) {
        SCOPED_TRACE(used);
        std::vector<uint8_t> b = orig;
        ASSERT_EQ(ReplaceBlockBytes(b.data() + 5, 3, 1003, b.data() + size, src, used), 0);
        std::vector<uint8_t> expect(orig.begin(), orig.begin() + 5);
        expect.insert(expect.end(), {1, 2, 3});
        const size_t usedEnd = used ? 5 + size_t(used) : size;
        expect.insert(expect.end(), orig.begin() + 1008, orig.begin() + long(usedEnd));
        if (used) {
            expect.resize(expect.size() + 1000, 0);
            expect.insert(expect.end(), orig.begin() + long(expect.size()), orig.end());
        }
        b.resize(expect.size());
        EXPECT_EQ(b, expect);
    }
}

TEST(ReplaceBlockBytes, GrowthLeavesTheFreeBytesBehindTheUsedPart) {
    // 20 bytes in use from `at` = 10, 40 free behind them; growing by 10
    // moves the 20 and writes nothing beyond their new end.
    std::vector<uint8_t> b = Block(70);
    const uint8_t src[15] = {};
    ASSERT_EQ(ReplaceBlockBytes(b.data() + 10, 15, 5, b.data() + b.size(), src, 20), 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(b[size_t(25 + i)], 15 + i);
    for (size_t i = 40; i < b.size(); ++i) EXPECT_EQ(b[i], i) << i;
}

// ---- the journal, on the engine started from the shipped files -------------------------------

#include <cstring>
#include <functional>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

// Where two byte strings first differ (for failure messages).
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "equal";
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}
#define EXPECT_BYTES(a, b) EXPECT_TRUE((a) == (b)) << FirstDifference(a, b)

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::I32s;
using worldtest::Obj;

struct Journal : ::testing::Test {
    ShippedHome home;
    TempDir work;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        // A small world of its own: a root with one child holding a record.
        FreeMemory(gWorldBlock);
        gWorldBlock = nullptr;
        gWorldRecordList = nullptr;
        // A small world of its own: a root with one child holding its initial
        // position (which the index copies into the header) and a text record.
        worldtest::LoadWorld({0, {0, 0, 0}, {1000, 1000, 1000}, -1, {},
                              {{1, {10, 20, 30}, {5, 5, 5}, -1, {Attr(21, I32s({1, 2, 3})), Attr(13, I32s({42}))}}}});
        // An image block of 300 used bytes.
        FreeMemory(gImageBlock);
        gImageBlock = static_cast<uint8_t*>(AllocMemory(512));
        for (int i = 0; i < 512; ++i) gImageBlock[i] = uint8_t(i % 251);
        gImageBlockCapacity = 512;
        gImageBlockUsed = 300;
        // The 4000-byte journal of a configuration that names no size.
        FreeMemory(gUndoBuffer);
        gUndoBufferSize = 4000;
        gUndoBuffer = static_cast<uint8_t*>(AllocMemory(4000));
        ResetUndoJournal();
        HeadlessClearAlerts();
        gEditorKind = EDITOR_WORLD;
    }
    void TearDown() override { RunExitRoutines(); }

    // A world block with the run-time fields of every object header masked.
    static Bytes World() {
        Bytes b(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        for (int n = 0; n < kMaxObjects; ++n)
            if (uint8_t* h = GetObjectHeader(uint32_t(n)))
                std::memset(b.data() + (h - gWorldBlock) + OBJ_PARENT, 0, OBJ_SIZE - OBJ_PARENT);
        return b;
    }
    static Bytes Shapes() { return Bytes(gShapeBlock, gShapeBlock + gShapeBlockUsed); }
    static Bytes Images() { return Bytes(gImageBlock, gImageBlock + gImageBlockUsed); }
    static uint8_t* Child() { return GetObjectHeader(1); }
    static std::string LastAlert() { return HeadlessAlerts().empty() ? "" : HeadlessAlerts().back().text; }
};

// One recorded world change: SaveUndoBytes, then the change through the
// world editor's byte replacement.
void WorldChange(uint8_t* at, int32_t oldLen, const Bytes& now, int kind = UNDO_KIND_WORLD) {
    ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, kind, oldLen, int32_t(now.size()), at), 1);
    ReplaceWorldBytes(at, int32_t(now.size()), oldLen, gWorldBlock + gWorldBlockCapacity, now.data());
}

// One recorded shape-chunk change, made as the editors make it (the chunk
// grows as needed and its name-table offset follows).
void ShapeChange(int32_t offset, int32_t oldLen, const Bytes& now) {
    ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPE_NAMES, oldLen, int32_t(now.size()), gShapeBlock + offset), 1);
    ResizeShapeBlock(gShapeBlock + offset, int32_t(now.size()), oldLen, gShapeBlock + gShapeBlockCapacity, now.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
}

void ImageChange(int32_t offset, int32_t oldLen, const Bytes& now) {
    ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, oldLen, int32_t(now.size()), gImageBlock + offset), 1);
    ASSERT_EQ(ResizeImageBlock(gImageBlock + offset, int32_t(now.size()), oldLen, gImageBlock + gImageBlockCapacity,
                               now.data()),
              0);
}

}  // namespace

TEST_F(Journal, EditsOfEachBlockUndoAndRedoToIdenticalBytes) {
    // Each edit is one step; undo gives the bytes before it, redo those after
    // it, and a second undo the bytes before it again.
    int32_t child = int32_t(Child() - gWorldBlock);
    int32_t initial = child + OBJ_HEADER_SIZE;  // the type-21 record, 16 bytes
    int32_t text = initial + 16;                // the type-13 record, 8 bytes
    int32_t shapeEnd = gShapeBlockUsed - 2;
    struct Case {
        const char* name;
        int32_t group;
        std::function<Bytes()> snapshot;
        std::function<void()> edit;
    } cases[] = {
        {"world replace", UNDO_GROUP_WORLD, World, [&] { WorldChange(gWorldBlock + initial + 4, 12, I32s({7, 8, 9})); }},
        {"world insert", UNDO_GROUP_WORLD, World, [&] { WorldChange(gWorldBlock + initial, 0, Attr(13, I32s({4, 5}))); }},
        {"world delete", UNDO_GROUP_WORLD, World, [&] { WorldChange(gWorldBlock + text, 8, {}); }},
        {"world grow", UNDO_GROUP_WORLD, World, [&] { WorldChange(gWorldBlock + text, 8, Attr(13, I32s({1, 2, 3, 4, 5}))); }},
        {"shape replace", UNDO_GROUP_WORLD, Shapes, [&] { ShapeChange(256, 4, {9, 9, 9, 9}); }},
        {"shape insert", UNDO_GROUP_WORLD, Shapes, [&] { ShapeChange(shapeEnd, 0, Bytes(300, 0x5A)); }},
        {"shape delete", UNDO_GROUP_WORLD, Shapes, [&] { ShapeChange(256, 6, {}); }},
        {"image insert", UNDO_GROUP_IMAGE, Images, [&] { ImageChange(256, 0, Bytes(40, 0x33)); }},
        {"image grow", UNDO_GROUP_IMAGE, Images, [&] { ImageChange(256, 2, Bytes(70000, 0x44)); }},
        {"image delete", UNDO_GROUP_IMAGE, Images, [&] { ImageChange(256, 2, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gEditorKind = c.group == UNDO_GROUP_IMAGE ? EDITOR_IMAGE : EDITOR_WORLD;
        Bytes before = c.snapshot();
        BeginUndoStep();
        c.edit();
        RecordUndoStepHeader(1);
        Bytes after = c.snapshot();
        ASSERT_NE(before, after);
        EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_CURRENT)), "Move points undone");
        EXPECT_BYTES(c.snapshot(), before);
        EXPECT_EQ(std::string(RedoLastStep(UNDO_GROUP_CURRENT)), "Move points redone");
        EXPECT_BYTES(c.snapshot(), after);
        UndoLastStep(UNDO_GROUP_CURRENT);
        EXPECT_BYTES(c.snapshot(), before);
        EXPECT_TRUE(HeadlessAlerts().empty()) << LastAlert();
    }
}

// The step an undo keeps for redo is forgotten when a new step opens, when
// the journal is emptied, and when a command takes its own step back; a step
// taken back keeps nothing for redo and leaves the steps before it alone.
TEST_F(Journal, RedoIsForgottenByANewStepAResetOrATakenBackStep) {
    const int32_t payload = int32_t(Child() - gWorldBlock) + OBJ_HEADER_SIZE + 4;
    const auto change = [&](int32_t value) {
        BeginUndoStep();
        WorldChange(gWorldBlock + payload, 4, I32s({value}));
        RecordUndoStepHeader(1);
    };
    const Bytes world0 = World();
    change(11);
    const Bytes world1 = World();
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        UndoLastStep(UNDO_GROUP_WORLD);
        ASSERT_TRUE(World() == world0);
        if (way == 0) BeginUndoStep();
        if (way == 1) ResetUndoJournal();
        if (way == 2) RollBackUndoStep(UNDO_GROUP_WORLD);
        EXPECT_EQ(std::string(RedoLastStep(UNDO_GROUP_WORLD)), "Nothing to redo");
        EXPECT_BYTES(World(), world0);
        ResetUndoJournal();
        change(11);
    }
    // A step taken back: the world as before it, nothing to redo, and the
    // step before it still the one Undo takes.
    change(22);
    BeginUndoStep();
    WorldChange(gWorldBlock + payload, 4, I32s({33}));
    RollBackUndoStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(LoadI32(gWorldBlock, size_t(payload)), 22);
    EXPECT_EQ(std::string(RedoLastStep(UNDO_GROUP_WORLD)), "Nothing to redo");
    // A step that recorded nothing goes alone.
    BeginUndoStep();
    RollBackUndoStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(LoadI32(gWorldBlock, size_t(payload)), 22);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_BYTES(World(), world1);
    EXPECT_TRUE(HeadlessAlerts().empty()) << LastAlert();
}

// A step whose saved bytes all stand as they were, or that saved none, is
// dropped when the next step opens and passed over by Undo.
TEST_F(Journal, StepsThatChangedNothingArePassedOver) {
    const int32_t payload = int32_t(Child() - gWorldBlock) + OBJ_HEADER_SIZE + 4;
    const Bytes world0 = World();
    BeginUndoStep();
    WorldChange(gWorldBlock + payload, 4, I32s({44}));
    RecordUndoStepHeader(1);
    const Bytes world1 = World();
    // Saved and written back unchanged, twice: the second step drops the first.
    for (int k = 0; k < 2; ++k) {
        BeginUndoStep();
        WorldChange(gWorldBlock + payload, 4, I32s({44}));
        RecordUndoStepHeader(6);
    }
    ASSERT_TRUE(World() == world1);
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_WORLD)), "Move points undone");
    EXPECT_BYTES(World(), world0);
    EXPECT_TRUE(HeadlessAlerts().empty()) << LastAlert();
    // A step of its header alone (a command cancelled, or one that found
    // nothing to do) is passed over by Undo and dropped when the next step
    // opens: Undo takes the step with data under it, then finds nothing.
    BeginUndoStep();
    WorldChange(gWorldBlock + payload, 4, I32s({55}));
    RecordUndoStepHeader(1);
    BeginUndoStep();
    RecordUndoStepHeader(6);
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_WORLD)), "Move points undone");
    EXPECT_BYTES(World(), world0);
    BeginUndoStep();
    RecordUndoStepHeader(6);
    BeginUndoStep();
    EXPECT_FALSE(UndoHistoryHeld());
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_WORLD)), Msg(MSG_NOTHING_UNDONE));
    EXPECT_EQ(LastAlert(), Msg(MSG_NOTHING_TO_UNDO));
}

TEST_F(Journal, LaterRecordsOfAGrowingStepAreShiftedForRedo) {
    // One step: insert a 20-byte record in front of the child's records, then
    // change both records where they lie after the insertion.
    int32_t child = int32_t(Child() - gWorldBlock);
    Bytes before = World();
    BeginUndoStep();
    WorldChange(gWorldBlock + child + OBJ_HEADER_SIZE, 0, Attr(13, I32s({4, 5, 6, 7})));
    WorldChange(Child() + OBJ_HEADER_SIZE + 20 + 4, 12, I32s({-1, -2, -3}));  // the type-21 payload
    WorldChange(Child() + OBJ_HEADER_SIZE + 36 + 4, 4, I32s({99}));           // the old type-13 payload
    Bytes after = World();
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_BYTES(World(), before);
    RedoLastStep(UNDO_GROUP_WORLD);
    EXPECT_BYTES(World(), after);
    // The initial position changed in its record; the object's current
    // position stays, for an edit does not reset the object for a run.
    EXPECT_EQ(LoadI32(Child(), OBJ_HEADER_SIZE + 20 + 4), -1);
    EXPECT_EQ(LoadI32(Child(), OBJ_POSITION), 1);
    EXPECT_EQ(LoadI32(Child(), OBJ_HEADER_SIZE + 36 + 4), 99);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_BYTES(World(), before);
    EXPECT_TRUE(HeadlessAlerts().empty()) << LastAlert();
}

TEST_F(Journal, UndoTakesOnlyTheCurrentGroupsNewestStep) {
    int32_t child = int32_t(Child() - gWorldBlock);
    Bytes world0 = World(), images0 = Images();
    BeginUndoStep();
    WorldChange(gWorldBlock + child + OBJ_HEADER_SIZE + 4, 4, I32s({77}));
    RecordUndoStepHeader(6);  // "delete points"
    Bytes world1 = World();
    BeginUndoStep();
    ImageChange(256, 0, Bytes(10, 1));
    RecordUndoStepHeader(0);

    // The world editor cannot undo past the image editor's newer step.
    gEditorKind = EDITOR_WORLD;
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_CURRENT)), "Nothing undone");
    EXPECT_EQ(LastAlert(), "The last change was made in the image editor; undo it there.");
    EXPECT_BYTES(World(), world1);
    // The image editor's own: an unnamed step.
    gEditorKind = EDITOR_IMAGE;
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_CURRENT)), "Undone");
    EXPECT_BYTES(Images(), images0);
    gEditorKind = EDITOR_WORLD;
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_CURRENT)), "Delete points undone");
    EXPECT_BYTES(World(), world0);
    // Nothing left: the alert and message 1461.
    HeadlessClearAlerts();
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_WORLD)), Msg(MSG_NOTHING_UNDONE));
    EXPECT_EQ(LastAlert(), "There is nothing to undo here.");
}

TEST_F(Journal, DiscardDropsOnlyTheGroupsNewestStep) {
    BeginUndoStep();
    ImageChange(256, 0, Bytes(10, 1));
    uint8_t* top = gUndoJournalTop;
    DiscardLastUndoStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(gUndoJournalTop, top);
    EXPECT_EQ(LastAlert(), "There is nothing to undo here.");
    DiscardLastUndoStep(UNDO_GROUP_IMAGE);
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_SEPARATOR);  // the step's separator stays
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_IMAGE)), "Nothing undone");
}

TEST_F(Journal, RoomQuestionAndOverflow) {
    std::vector<uint8_t> data(5000, 7);
    // 3998 bytes fit without a question; 3999 ask.
    EXPECT_EQ(CheckUndoRoom(3998), 1);
    EXPECT_TRUE(HeadlessAlerts().empty());
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(CheckUndoRoom(3999), 0);
    EXPECT_EQ(LastAlert(), "This change is too large to be undone. Go on without undo?");

    // A change larger than the journal: Cancel abandons it and keeps the journal.
    BeginUndoStep();
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4, 4, data.data());
    uint8_t* top = gUndoJournalTop;
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4500, 4500, data.data()), 0);
    EXPECT_EQ(gUndoJournalTop, top);
    // OK goes on without undo: the journal is emptied and the step is lost.
    HeadlessQueueAlertAnswer(RESULT_OK);
    EXPECT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4500, 4500, data.data()), 1);
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END);
    EXPECT_TRUE(gUndoFlags & UNDOFLAG_STEP_LOST);
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4, 4, data.data());
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END) << "nothing more of a lost step is recorded";
    RecordUndoStepHeader(3);
    EXPECT_FALSE(gUndoFlags & UNDOFLAG_STEP_LOST) << "the next step records again";
}

TEST_F(Journal, OldestStepsMakeRoomAndTheNewestStayUndoable) {
    // Steps of 1000 recorded bytes in a 4000-byte journal: after many, only
    // the newest three fit; they undo in order, then nothing is left.
    uint8_t value[1000];
    for (int step = 0; step < 10; ++step) {
        std::memset(value, step, sizeof value);
        BeginUndoStep();
        ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 1000, 1000, value), 1);
        std::memset(value, step + 1, sizeof value);
        RecordUndoStepHeader(step + 1);
        ASSERT_FALSE(gUndoFlags & UNDOFLAG_STEP_LOST);
    }
    for (int step = 9; step >= 7; --step) {
        UndoLastStep(UNDO_GROUP_WORLD);
        EXPECT_EQ(value[0], step);
        EXPECT_EQ(value[999], step);
    }
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_WORLD)), Msg(MSG_NOTHING_UNDONE));
    EXPECT_EQ(value[0], 7);

    // A single step that cannot fit even alone is lost, and the journal emptied.
    BeginUndoStep();
    uint8_t big[3990] = {};
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 3990, 3990, big);
    EXPECT_TRUE(gUndoFlags & UNDOFLAG_STEP_LOST);
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END);
}

TEST_F(Journal, BuffersOfEditorsNotYetBuiltReplayByTheirLayout) {
    // The shape edit buffer, the resource work buffer and a sound chunk laid
    // out by the test: insert, replace and delete, each undone and redone.
    std::vector<uint8_t> shapeEdit(kShapeEditBufferSize, 0), work(2000, 0);
    for (size_t i = 0; i < 600; ++i) shapeEdit[i] = uint8_t(i), work[i] = uint8_t(i * 3);
    gShapeEditBuffer = shapeEdit.data();
    gShapeEditUsed = 600;
    gResourceWork = work.data();
    gResourceWorkSize = 2000;
    Bytes sound(1024, 0);
    for (size_t i = 256; i < 700; ++i) sound[i] = uint8_t(i);
    StoreI32(sound.data(), 240, 600);
    FreeMemory(gSoundBlock);
    gSoundBlock = static_cast<uint8_t*>(AllocMemory(1024));
    std::memcpy(gSoundBlock, sound.data(), 1024);
    gSoundBlockCapacity = 1024;
    gSoundBlockUsed = 700;

    auto edit = [](uint8_t* at, int32_t oldLen, const Bytes& now, int kind, uint8_t* end, int32_t used, int32_t* usedVar) {
        ASSERT_EQ(SaveUndoBytes(UNDO_GROUP_SHAPE, kind, oldLen, int32_t(now.size()), at), 1);
        ASSERT_EQ(ReplaceBlockBytes(at, int32_t(now.size()), oldLen, end, now.data(), used), 0);
        if (usedVar) *usedVar += int32_t(now.size()) - oldLen;
    };
    Bytes s0(shapeEdit.begin(), shapeEdit.begin() + 700), w0 = work, so0(gSoundBlock, gSoundBlock + 1024);
    BeginUndoStep();
    edit(gShapeEditBuffer + 100, 0, Bytes(50, 0xEE), UNDO_KIND_SHAPE_EDIT, gShapeEditBuffer + kShapeEditBufferSize, 500, &gShapeEditUsed);
    edit(gResourceWork + 10, 20, Bytes(5, 0xDD), UNDO_KIND_RESOURCE_WORK, gResourceWork + 2000, 1990, nullptr);
    edit(gSoundBlock + 300, 30, {}, UNDO_KIND_SOUNDS, gSoundBlock + 1024, 400, &gSoundBlockUsed);
    StoreI32(gSoundBlock, 240, LoadI32(gSoundBlock, 240) - 30);
    RecordUndoStepHeader(2);
    Bytes s1(shapeEdit.begin(), shapeEdit.begin() + 700), w1 = work, so1(gSoundBlock, gSoundBlock + 1024);
    gEditorKind = EDITOR_SHAPE;
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_CURRENT)), "Shape edit undone");
    EXPECT_EQ(Bytes(shapeEdit.begin(), shapeEdit.begin() + 600), Bytes(s0.begin(), s0.begin() + 600));
    EXPECT_EQ(gShapeEditUsed, 600);
    EXPECT_EQ(Bytes(work.begin(), work.begin() + 1980), Bytes(w0.begin(), w0.begin() + 1980));
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + 700), Bytes(so0.begin(), so0.begin() + 700));
    EXPECT_EQ(gSoundBlockUsed, 700);
    RedoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Bytes(shapeEdit.begin(), shapeEdit.begin() + 650), Bytes(s1.begin(), s1.begin() + 650));
    EXPECT_EQ(Bytes(work.begin(), work.begin() + 1975), Bytes(w1.begin(), w1.begin() + 1975));
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + 670), Bytes(so1.begin(), so1.begin() + 670));
    EXPECT_EQ(gSoundBlockUsed, 670);
    gShapeEditBuffer = gResourceWork = nullptr;
}

TEST_F(Journal, DamagedOrStaleRecordsStopTheReplay) {
    // A record whose range no longer lies inside its block (the block shrank
    // behind the journal's back) stops the undo with the damaged-record alert.
    int32_t child = int32_t(Child() - gWorldBlock);
    BeginUndoStep();
    WorldChange(gWorldBlock + child + OBJ_HEADER_SIZE + 4, 4, I32s({1}));
    StoreI32(gUndoJournalTop, UNDOREC_OFFSET, gWorldBlockUsed);  // now stale
    Bytes world = World();
    EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_WORLD)), Msg(MSG_NOTHING_UNDONE));
    EXPECT_EQ(LastAlert(), "An undo record is damaged; undo stopped.");
    EXPECT_BYTES(World(), world);

    // A record of an unknown kind, or one claiming more bytes than the journal
    // holds, is refused before anything changes.
    BeginUndoStep();
    WorldChange(gWorldBlock + child + OBJ_HEADER_SIZE + 4, 4, I32s({2}));
    world = World();
    StoreU8(gUndoJournalTop, UNDOREC_KIND, 99);
    HeadlessClearAlerts();
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(LastAlert(), "An undo record is damaged; undo stopped.");
    EXPECT_BYTES(World(), world);
    BeginUndoStep();
    WorldChange(gWorldBlock + child + OBJ_HEADER_SIZE + 4, 4, I32s({3}));
    world = World();
    StoreI32(gUndoJournalTop, UNDOREC_LENGTH, 1 << 30);
    HeadlessClearAlerts();
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(LastAlert(), "An undo record is damaged; undo stopped.");
    EXPECT_BYTES(World(), world);
}

TEST_F(Journal, NoRedoAfterUndoingCreateDuplicateDelete) {
    uint8_t v[4] = {1, 2, 3, 4};
    for (int code : {24, 25, 26, 27}) {
        BeginUndoStep();
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4, 4, v);
        ++v[0];
        RecordUndoStepHeader(code);
        UndoLastStep(UNDO_GROUP_WORLD);
        EXPECT_EQ(gRedoBuffer == nullptr, code != 27) << code;
    }
    EXPECT_EQ(std::string(RedoLastStep(UNDO_GROUP_WORLD)), "Move redone");
    EXPECT_EQ(std::string(RedoLastStep(UNDO_GROUP_WORLD)), "Nothing to redo");
}

TEST_F(Journal, SuspendAndOffStopRecording) {
    uint8_t v[4] = {};
    uint8_t* top = gUndoJournalTop;
    EXPECT_EQ(SuspendUndoRecording(0), 1);
    EXPECT_EQ(SuspendUndoRecording(0), 2);
    BeginUndoStep();
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_ADDRESS, 4, 4, v);
    EXPECT_EQ(gUndoJournalTop, top);
    EXPECT_EQ(SuspendUndoRecording(1), 1);
    EXPECT_EQ(SuspendUndoRecording(1), 0);
    EXPECT_EQ(SuspendUndoRecording(1), 0);
    DisableUndoRecording(1);
    BeginUndoStep();
    EXPECT_EQ(gUndoJournalTop, top);
    DisableUndoRecording(0);
    BeginUndoStep();
    EXPECT_EQ(gUndoJournalTop, top - 1);
}

TEST_F(Journal, SaveChangesQuestionBeforeNewAndOpen) {
    // Nothing modified: no question. Modified: Cancel stops New and Open with
    // the world kept; Discard goes on; Save saves first (here into a file
    // the selector answers), then goes on.
    gDirtyFlags = 0;
    EXPECT_EQ(AskSaveChanges(), RESULT_OK);
    EXPECT_TRUE(HeadlessAlerts().empty());

    gDirtyFlags = CHUNKBIT_WORLD;
    uint8_t* world = gWorldBlock;
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(FileCmd_New(), -1);
    EXPECT_EQ(gWorldBlock, world);
    EXPECT_EQ(LastAlert(), "The world has unsaved changes. Save them?");
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    EXPECT_EQ(FileCmd_OpenWorld(), -1);
    EXPECT_EQ(gWorldBlock, world);

    Bytes ours = World();
    HeadlessQueueAlertAnswer(0x58000003);  // Discard
    EXPECT_EQ(FileCmd_New(), 0);
    EXPECT_NE(World(), ours) << "the new world replaced the test's";

    gDirtyFlags = CHUNKBIT_WORLD;
    HeadlessQueueAlertAnswer(RESULT_OK);  // Save
    HeadlessQueueFileChoice(work.file("SAVED.ZQL"));
    EXPECT_EQ(AskSaveChanges(), RESULT_OK);
    EXPECT_TRUE(FileExists(work.file("SAVED.ZQL")));
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);

    // A save the user cancels in the selector makes the answer Cancel (the
    // caller stops), as exit does.
    gDirtyFlags = CHUNKBIT_WORLD;
    HeadlessQueueAlertAnswer(RESULT_OK);
    HeadlessQueueFileChoice("");
    EXPECT_EQ(AskSaveChanges(), RESULT_CANCEL);

    // Preferences modified: Save writes the preferences file in place.
    gDirtyFlags = CHUNKBIT_PREFERENCES;
    gSavingInPlace = 1;
    HeadlessQueueAlertAnswer(RESULT_OK);
    EXPECT_EQ(AskSaveChanges(), RESULT_OK);
    gSavingInPlace = 0;
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_PREFERENCES, 0u);
}

#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "devices/builtin_devices.h"

TEST_F(Journal, EditPositionLiesUnderThePointer) {
    // A plan or elevation camera at (1000, 5000, 2000), plan distance 1000,
    // scale 8192 (a half): the position found for the pointer projects back
    // onto the pointer through the view rotation of the view type, and its
    // depth coordinate is 10000 in front of the camera (0 for y in the plan
    // view) when no object is under the pointer.
    StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, 160);
    StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, 120);
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, 160);
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, 120);
    StoreI16(gCurrentView, VIEWREC_SCALE, 8192);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, 0x4000);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 0x4000);
    const int32_t camera[3] = {1000, 5000, 2000};
    for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(66 + 4 * i), camera[i]);
    gPlanView = 1000;
    gPlanViewKind = 0;
    PointerDeviceSet(200, 100, 0);  // 40 right of the centre, 20 above it
    for (int type = 0; type < 6; ++type) {
        SCOPED_TRACE(type);
        int32_t w[3];
        SnapEditPosition(&w[0], &w[1], &w[2], 0, 0, 0, type, 0, kPickSkipNone);
        T_MATRIX3 r;
        Mat3FromAnglesZXY(kPlanViewAngles[type][0], kPlanViewAngles[type][1], 0, &r);
        int32_t v[3] = {w[0] - camera[0], w[1] - camera[1], w[2] - camera[2]};
        RotateVector32(v, &r, kNotQuarterTurns);
        // Projection: screen = centre + view * half size / (1000 * 8192 / 16384).
        EXPECT_NEAR(160 + v[0] * 160 / 500.0, 200, 1);
        EXPECT_NEAR(120 - v[1] * 120 / 500.0, 100, 1);
        if (type == 0) EXPECT_EQ(w[1], 0);
        else EXPECT_EQ(v[2], 10000) << "in front of the camera";
    }
    // A grid step truncates each coordinate toward zero.
    PointerDeviceSet(40, 100, 0);  // 120 left of the centre
    int32_t x, y, z;
    SnapEditPosition(&x, &y, &z, 0, 0, 0, 2, 300, kPickSkipNone);
    EXPECT_EQ(x, 600);    // 1000 - 375 = 625
    EXPECT_EQ(y, 4800);   // 5000 + 83 = 5083
    EXPECT_EQ(z, 12000);  // 2000 + 10000
}
