// The screen layout records on the real engine: configuration chunks made
// by the test (hand-written windows, icon sets and instrument defaults) put
// in place of the world's and the preferences' chunks; the index the engine
// builds over both; the resize primitive's growth, its source inside the
// chunk and the world stamp; and the operations that add and remove windows,
// instruments and icons, checked against hand-worked bytes; and the hostile
// record check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/layout/layout_records.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "tests/editors/layout/layout_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

struct LayoutRecords : ::testing::Test {
    ShippedEngine e;
};

// The record types of a chunk, in order.
std::vector<int16_t> Types(const uint8_t* block, int32_t used) {
    std::vector<int16_t> types;
    for (int32_t at = kConfigEntriesStart; at + 4 <= used && LoadI16(block, size_t(at)) >= 0;
         at += LoadI16(block, size_t(at + 2)))
        types.push_back(LoadI16(block, size_t(at)));
    return types;
}
std::vector<int16_t> LayoutTypes() { return Types(gLayoutBlock, gLayoutBlockUsed); }

uint8_t* View(int32_t n) { return ViewRecord(n); }

}  // namespace

TEST_F(LayoutRecords, TheConfigurationsWindowsStandOverThePreferencesOnesInTheViewTable) {
    const Bytes a = WindowRecord(0x20, -1, 20, 10, 11), b = WindowRecord(0, -1, 20, 10, 22), c = WindowRecord(0, -1, 20, 10, 33);
    InstallChunks(Chunk({c}), Chunk({a, b}));
    ASSERT_EQ(gViewCount, 3);
    // Window 1 is the configuration's, window 2 the preferences' second.
    EXPECT_EQ(gViewTable[1], gLayoutBlock + kConfigEntriesStart + kConfigEntryHead);
    EXPECT_EQ(LoadI16(gViewTable[1], VIEWREC_CENTRE_X), 33);
    EXPECT_EQ(LoadI16(gViewTable[2], VIEWREC_CENTRE_X), 22);
    // Without an environment record of its own the configuration runs on the copy.
    EXPECT_EQ(gEnvironment, gEnvironmentCopy);
    Bytes env(kConfigEntryHead + kEnvironmentSize, 0);
    StoreI16(env.data(), 0, CFG_ENVIRONMENT);
    StoreI16(env.data(), 2, int16_t(env.size()));
    InstallChunks(Chunk({c, env}), Chunk({a, b}));
    EXPECT_EQ(gEnvironment, gLayoutBlock + kConfigEntriesStart + kWindowRecordLength + kConfigEntryHead);
}

TEST_F(LayoutRecords, AFullChunkGrowsByHalvesAndASourceInsideItStaysValid) {
    std::vector<Bytes> instruments(20, Instrument(5, 6, 2, 1, 0, 3));
    const Bytes w = WindowRecord(0x20, -1, 20, 10, 40, 30, instruments);
    ASSERT_EQ(w.size(), 523u);
    InstallChunks(Chunk({w}), Chunk({}), /*spare=*/0);
    ASSERT_EQ(gLayoutBlockUsed, 783);
    ASSERT_EQ(gLayoutBlockCapacity, 783);
    // 783 + 523 + 8 bytes are needed: 783 -> 1174 -> 1761.
    const uint8_t* first = gLayoutBlock + kConfigEntriesStart;
    ASSERT_EQ(ResizeLayoutBlock(gLayoutBlock + kConfigEntriesStart + 523, 523, 0, first), 0);
    EXPECT_EQ(gLayoutBlockCapacity, 1761);
    EXPECT_EQ(gLayoutBlockUsed, 783 + 523);
    EXPECT_EQ(Bytes(gLayoutBlock + kConfigEntriesStart + 523, gLayoutBlock + kConfigEntriesStart + 1046), w);
    EXPECT_EQ(gViewCount, 3);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 2}));
}

TEST_F(LayoutRecords, TheWorldStampFollowsBytesRemovedBeforeIt) {
    const Bytes w1 = WindowRecord(0, -1, 20, 10, 1), w2 = WindowRecord(0, -1, 20, 10, 2), w3 = WindowRecord(0, -1, 20, 10, 3);
    Bytes cfg = Chunk({w1, w2, w3});
    const int32_t stampAt = kConfigEntriesStart + kWindowRecordLength;  // at the second window
    StoreI32(cfg.data(), CHUNK_STAMP_OFFSET, stampAt);
    InstallChunks(cfg, Chunk({}));
    // Removing the first window moves the stamp 123 bytes down.
    ASSERT_EQ(ResizeLayoutBlock(gLayoutBlock + kConfigEntriesStart, 0, kWindowRecordLength, nullptr), 0);
    EXPECT_EQ(LoadI32(gLayoutBlock, CHUNK_STAMP_OFFSET), stampAt - kWindowRecordLength);
    // Removing the window after it (now the second) leaves it.
    ASSERT_EQ(ResizeLayoutBlock(gLayoutBlock + kConfigEntriesStart + kWindowRecordLength, 0, kWindowRecordLength, nullptr), 0);
    EXPECT_EQ(LoadI32(gLayoutBlock, CHUNK_STAMP_OFFSET), stampAt - kWindowRecordLength);
    // A range outside the chunk is refused.
    EXPECT_EQ(ResizeLayoutBlock(gLayoutBlock + gLayoutBlockUsed, 0, 4, nullptr), -1);
}

TEST_F(LayoutRecords, WindowsJoinScreenLayoutsAndLeaveThemWithTheChainAndIconSetsConsistent) {
    InstallChunks(Chunk({WindowRecord(0x20, 0, 50, 40, 100, 80),
                         IconSet({})}),
                  Chunk({}));
    ASSERT_EQ(gViewCount, 2);
    // A window after window 1 joins its screen layout: 1 -> 2.
    const Bytes member = WindowRecord(0, -1, 10, 10, 30, 30);
    ASSERT_EQ(AddView(member.data() + kConfigEntryHead, 1), 2);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 2, 3}));
    EXPECT_EQ(LoadI16(View(1), VIEWREC_NEXT), 2);
    EXPECT_EQ(LoadI16(View(2), VIEWREC_NEXT), -1);
    EXPECT_EQ(gViewCount, 3);
    EXPECT_EQ(FindScreenLayoutHead(2), 1);
    // A window after no window of the chain starts a screen layout of its
    // own at the chain's end, with a new icon set (number 1).
    ASSERT_EQ(AddView(member.data() + kConfigEntryHead, 99), 3);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 2, 2, 3, 3}));
    EXPECT_EQ(LoadU16(View(3), VIEWREC_FLAGS), 0x20);
    EXPECT_EQ(LoadI16(View(3), VIEWREC_ICON_SET), 1);
    EXPECT_EQ(LoadI16(View(2), VIEWREC_NEXT), 3);
    EXPECT_EQ(FindScreenLayoutHead(3), 3);
    const uint8_t* newSet = gLayoutBlock + kConfigEntriesStart + 3 * kWindowRecordLength + kNewIconSetLength;
    EXPECT_EQ(Bytes(newSet, newSet + kNewIconSetLength), IconSet({}));
    // Deleting the head of the first screen layout: window 2 takes its place
    // with window 1's icon set; the last window becomes number 2 and hides.
    ASSERT_EQ(DeleteView(1), 0);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 2, 3, 3}));
    EXPECT_EQ(LoadU16(View(1), VIEWREC_FLAGS), 0x20);
    EXPECT_EQ(LoadI16(View(1), VIEWREC_CENTRE_X), 30);
    EXPECT_EQ(LoadI16(View(1), VIEWREC_ICON_SET), 0);
    EXPECT_EQ(LoadI16(View(1), VIEWREC_NEXT), 2);
    EXPECT_EQ(LoadU16(View(2), VIEWREC_FLAGS), 0x24);
    EXPECT_EQ(LoadI16(View(2), VIEWREC_ICON_SET), 1);
    // Deleting the last window: its icon set goes with it.
    ASSERT_EQ(DeleteView(2), 0);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 3}));
    EXPECT_EQ(LoadI16(View(1), VIEWREC_NEXT), -1);
    EXPECT_EQ(gViewCount, 2);
    EXPECT_EQ(DeleteView(5), -1);
    // Deleting the only window leaves the default layout.
    ASSERT_EQ(DeleteView(1), 0);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 3}));
    const uint8_t* v = View(1);
    EXPECT_EQ(LoadU16(v, VIEWREC_FLAGS), 0x23);
    EXPECT_EQ(LoadI16(v, VIEWREC_NEXT), -1);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_X), 1);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_WIDTH), 0);
    EXPECT_EQ(gMainViewNumber, 1);
}

TEST_F(LayoutRecords, DeletedInstrumentsKeepTheirSlotsUntilTheyTrailAndTakeTheirDefaultsAlong) {
    InstallChunks(Chunk({WindowRecord(0x20), Defaults({{5, 100, 0x0F010000}, {7, 200, 0x0F010000}})}),
                  Chunk({}));
    for (int var : {5, 6, 7}) {
        const Bytes instrument = Instrument(10 * var, 4, 3, 1, 0, var);
        ASSERT_EQ(SetViewInstrument(instrument.data(), 1, -1), var - 5);
    }
    const uint8_t* w = gLayoutBlock + kConfigEntriesStart;
    EXPECT_EQ(LoadI16(w, 2), 123 + 60);
    EXPECT_EQ(LoadU16(View(1), VIEWREC_INSTRUMENT_COUNT), 3);
    EXPECT_EQ(LoadI16(View(1), VIEWREC_INSTRUMENTS + 20 + INSTR_X), 60);
    // Overwriting slot 1 keeps the count.
    const Bytes other = Instrument(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(SetViewInstrument(other.data(), 1, 1), 1);
    EXPECT_EQ(Bytes(View(1) + VIEWREC_INSTRUMENTS + 20, View(1) + VIEWREC_INSTRUMENTS + 40), other);
    // The middle slot: kept, marked deleted.
    ASSERT_EQ(DeleteViewInstrument(1, 1), 0);
    EXPECT_EQ(LoadU16(View(1), VIEWREC_INSTRUMENT_COUNT), 3);
    EXPECT_EQ(LoadI16(View(1), VIEWREC_INSTRUMENTS + 20 + INSTR_KIND), -1);
    EXPECT_EQ(LoadI16(View(1), VIEWREC_INSTRUMENTS + 20 + INSTR_VARIABLE), -1);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 16}));
    // The last slot: it and the deleted slot before it go; variable 7's default goes.
    ASSERT_EQ(DeleteViewInstrument(1, 2), 0);
    EXPECT_EQ(LoadU16(View(1), VIEWREC_INSTRUMENT_COUNT), 1);
    EXPECT_EQ(LoadI16(gLayoutBlock + kConfigEntriesStart, 2), 123 + 20);
    const uint8_t* d = gLayoutBlock + kConfigEntriesStart + 143;
    EXPECT_EQ(Bytes(d, d + 16), Defaults({{5, 100, 0x0F010000}}));
    // The last instrument of variable 5: the whole defaults record goes.
    ASSERT_EQ(DeleteViewInstrument(1, 0), 0);
    EXPECT_EQ(LoadU16(View(1), VIEWREC_INSTRUMENT_COUNT), 0);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2}));
    EXPECT_EQ(DeleteViewInstrument(1, 0), -1);
    EXPECT_EQ(SetViewInstrument(other.data(), 9, -1), -1);
}

TEST_F(LayoutRecords, IconsAreAppendedReplacedAndRemovedAndAMissingSetIsMade) {
    InstallChunks(Chunk({WindowRecord(0x20, 0), IconSet({})}), Chunk({}));
    const Bytes icon = Icon(40, 50, 16, 8, 0x46000001), other = Icon(1, 2, 3, 4, 0x46000002);
    ASSERT_EQ(AddIconToList(icon.data(), 0, -1, 0), 0);
    EXPECT_EQ(gLastIconPosition, 1);
    const uint8_t* set = gLayoutBlock + kConfigEntriesStart + kWindowRecordLength;
    EXPECT_EQ(Bytes(set, set + 54), IconSet({icon}));
    ASSERT_EQ(AddIconToList(other.data(), 0, 1, 0), 0);
    EXPECT_EQ(Bytes(set, set + 54), IconSet({other}));
    // Set 4 does not exist: a new set (number 1) gets the icon after its background icon.
    ASSERT_EQ(AddIconToList(icon.data(), 4, -1, 0), 1);
    EXPECT_EQ(gLastIconPosition, 1);
    EXPECT_EQ(Bytes(set + 54, set + 108), IconSet({icon}));
    ASSERT_EQ(DeleteIconFromList(0, 1), 0);
    EXPECT_EQ(Bytes(set, set + 30), IconSet({}));
    EXPECT_EQ(DeleteIconFromList(0, 1), -1);
    EXPECT_EQ(DeleteIconFromList(7, 0), -1);
    EXPECT_EQ(LayoutTypes(), (std::vector<int16_t>{2, 3, 3}));
}

TEST_F(LayoutRecords, RecordsWhoseLengthsDisagreeWithTheirCountsAreRefused) {
    std::string why;
    const Bytes good = Chunk({WindowRecord(0, -1, 20, 10, 40, 30, {Instrument(1, 1, 1, 1, 0, 1)}), IconSet({Icon(1, 1, 1, 1, 0)}),
                              Defaults({{1, 2, 3}})});
    EXPECT_EQ(CheckLayoutRecords(good.data(), int32_t(good.size()), &why), 0) << why;
    struct Case {
        const char* what;
        int32_t at;      // offset in the chunk
        int16_t value;
    };
    const int32_t w = kConfigEntriesStart, s = w + kWindowRecordLength + 20, d = s + 30 + 24;
    const Case cases[] = {
        {"window count past its length", w + kConfigEntryHead + VIEWREC_INSTRUMENT_COUNT, 2},
        {"window count of 101", w + kConfigEntryHead + VIEWREC_INSTRUMENT_COUNT, 101},
        {"icon count past its length", s + kConfigEntryHead, 3},
        {"defaults without an end mark", d + 14, 0},
        {"a record running past the chunk", d + 2, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        StoreI16(bad.data(), size_t(c.at), c.value);
        why.clear();
        EXPECT_EQ(CheckLayoutRecords(bad.data(), int32_t(bad.size()), &why), -1);
        EXPECT_FALSE(why.empty());
    }
}
