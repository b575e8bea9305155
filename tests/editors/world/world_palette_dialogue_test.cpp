// The palette editor's commands on the live palette of a small world: the
// colour models, the component buttons, spreads, information values, shade
// ranges, the colour clipboard, the built-in palette, adding and deleting
// palettes, undo, the device-library services, and the loop's refusals.
// Expected colours are worked by hand from the integer formulas.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "devices/device_api.h"
#include "editors/world/world_colour_dialogues.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_palette_dialogue.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

using Rgb = std::array<int, 3>;

struct PaletteEditor : ::testing::Test {
    uint8_t* b = gPaletteDialogueBlock;
    void SetUp() override {
        StartEngine();
        LoadShapes({QuadShape(10)});
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0, {}}}});
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        std::memset(gPaletteDialogueBlock, 0, sizeof gPaletteDialogueBlock);
        gShadeRangeMode = 0;
        gLastPaletteCommand = 0;
        gColourClipboardCount = 0;
        ASSERT_EQ(EnsurePaletteRecords(), 0);
        ASSERT_EQ(gPaletteCount, 1);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        gChunkAccessFlags[ChunkKindIndex("PALT")] = 0;
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Rgb Colour(int i) { return {gPaletteRgb[3 * i], gPaletteRgb[3 * i + 1], gPaletteRgb[3 * i + 2]}; }
    static void SetColour(int i, Rgb c) {
        for (int j = 0; j < 3; ++j) gPaletteRgb[3 * i + j] = uint8_t(c[j]);
    }
    void SetComponents(int model, Rgb c) {
        b[PALBLOCK_MODEL] = uint8_t(model);
        b[PALBLOCK_COMPONENT1] = uint8_t(c[0]);
        b[PALBLOCK_COMPONENT2] = uint8_t(c[1]);
        b[PALBLOCK_COMPONENT3] = uint8_t(c[2]);
    }
    Rgb Components() const { return {b[PALBLOCK_COMPONENT1], b[PALBLOCK_COMPONENT2], b[PALBLOCK_COMPONENT3]}; }
    // The palette chunk's records as {kind, length}, read here on their own.
    static std::vector<std::array<int, 2>> Records() {
        std::vector<std::array<int, 2>> out;
        for (int at = 256; at + 4 <= gPaletteBlockUsed;) {
            const int kind = int16_t(gPaletteBlock[at] | gPaletteBlock[at + 1] << 8);
            if (kind < 0) break;
            const int len = gPaletteBlock[at + 2] | gPaletteBlock[at + 3] << 8;
            out.push_back({kind, len});
            at += len;
        }
        return out;
    }
    // The data of the n-th (from 0) record of a kind.
    static const uint8_t* RecordData(int kind, int n) {
        for (int at = 256; at + 4 <= gPaletteBlockUsed;) {
            const int k = int16_t(gPaletteBlock[at] | gPaletteBlock[at + 1] << 8);
            if (k < 0) break;
            if (k == kind && n-- == 0) return gPaletteBlock + at + 4;
            at += gPaletteBlock[at + 2] | gPaletteBlock[at + 3] << 8;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(PaletteEditor, ApplyConvertsEachColourModel) {
    struct Case {
        int model;
        Rgb components, rgb;
    } cases[] = {
        {PALMODEL_RGB, {10, 20, 30}, {10, 20, 30}},
        {PALMODEL_COMPLEMENT, {10, 20, 30}, {245, 235, 225}},
        {PALMODEL_HSV, {0, 255, 255}, {255, 0, 0}},
        {PALMODEL_HSV, {77, 0, 99}, {99, 99, 99}},  // no saturation: grey of the value
        // sector 100 / 43 = 2, f = 14: p = 55 * 150 / 255 = 32, t = (255 - 29 * 200 / 43) * 150 / 255 = 71
        {PALMODEL_HSV, {100, 200, 150}, {32, 150, 71}},
        // the last sector: 255 / 43 = 5, f = 40, q = (255 - 255 * 40 / 43) * 200 / 255 = 14
        {PALMODEL_HSV, {255, 255, 200}, {200, 0, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " components " << c.components[0] << ","
                                        << c.components[1] << "," << c.components[2]);
        b[PALBLOCK_COLOUR] = 5;
        SetColour(5, {1, 1, 1});
        SetComponents(c.model, c.components);
        PaletteDialogueCommand(PALCMD_APPLY);
        EXPECT_EQ(Colour(5), c.rgb);
    }
    // Colour 0 is never changed: its components read 0.
    const Rgb zero = Colour(0);
    b[PALBLOCK_COLOUR] = 0;
    SetComponents(PALMODEL_RGB, {9, 9, 9});
    PaletteDialogueCommand(PALCMD_APPLY);
    EXPECT_EQ(Colour(0), zero);
    EXPECT_EQ(Components(), (Rgb{0, 0, 0}));
}

TEST_F(PaletteEditor, LoadConvertsEachColourModel) {
    struct Case {
        int model;
        Rgb rgb, components;
    } cases[] = {
        {PALMODEL_RGB, {10, 20, 30}, {10, 20, 30}},
        {PALMODEL_COMPLEMENT, {10, 20, 30}, {245, 235, 225}},
        {PALMODEL_HSV, {255, 0, 0}, {0, 255, 255}},
        {PALMODEL_HSV, {60, 60, 60}, {0, 0, 60}},
        {PALMODEL_HSV, {0, 0, 0}, {0, 0, 0}},
        // green largest: s = 118 * 255 / 150 = 200; K = 255 - 20145 / 118 + 510 = 595, hue 99
        {PALMODEL_HSV, {32, 150, 71}, {99, 200, 150}},
        // red largest, blue above green: K = 170 - 255 = -85, -85 / 6 = -14, hue 242
        {PALMODEL_HSV, {200, 50, 100}, {242, 191, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " rgb " << c.rgb[0] << "," << c.rgb[1] << ","
                                        << c.rgb[2]);
        b[PALBLOCK_COLOUR] = 9;
        SetColour(9, c.rgb);
        b[PALBLOCK_MODEL] = uint8_t(c.model);
        PaletteDialogueCommand(PALCMD_LOAD);
        EXPECT_EQ(Components(), c.components);
        EXPECT_EQ(b[PALBLOCK_LOADED_MODEL], c.model);
    }
}

TEST_F(PaletteEditor, ComponentButtonsStopAtTheEndsAndApply) {
    b[PALBLOCK_COLOUR] = 5;
    SetComponents(PALMODEL_RGB, {255, 0, 128});
    PaletteDialogueCommand(PALCMD_COMPONENT1_UP);
    PaletteDialogueCommand(PALCMD_COMPONENT2_DOWN);
    PaletteDialogueCommand(PALCMD_COMPONENT3_UP);
    EXPECT_EQ(Components(), (Rgb{255, 0, 129}));
    EXPECT_EQ(Colour(5), (Rgb{255, 0, 129}));
    PaletteDialogueCommand(PALCMD_COMPONENT1_DOWN);
    PaletteDialogueCommand(PALCMD_COMPONENT2_UP);
    PaletteDialogueCommand(PALCMD_COMPONENT3_DOWN);
    EXPECT_EQ(Colour(5), (Rgb{254, 1, 128}));
}

TEST_F(PaletteEditor, SpreadBlendsOnlyTheColoursBetween) {
    for (auto [anchor, current] : {std::array<int, 2>{10, 20}, {20, 10}}) {
        SCOPED_TRACE(anchor);
        for (int i = 9; i <= 21; ++i) SetColour(i, {7, 7, 7});
        SetColour(10, {0, 0, 0});
        SetColour(20, {100, 50, 255});
        b[PALBLOCK_ANCHOR] = uint8_t(anchor);
        b[PALBLOCK_COLOUR] = uint8_t(current);
        PaletteDialogueCommand(PALCMD_SPREAD);
        EXPECT_EQ(Colour(9), (Rgb{7, 7, 7}));
        EXPECT_EQ(Colour(10), (Rgb{0, 0, 0}));
        EXPECT_EQ(Colour(11), (Rgb{10, 5, 25}));
        EXPECT_EQ(Colour(15), (Rgb{50, 25, 127}));
        EXPECT_EQ(Colour(19), (Rgb{90, 45, 229}));
        EXPECT_EQ(Colour(20), (Rgb{100, 50, 255}));
        EXPECT_EQ(Colour(21), (Rgb{7, 7, 7}));
    }
    // Falling ends blend down (the division truncates toward zero).
    SetColour(30, {200, 0, 9});
    SetColour(33, {100, 0, 0});
    SetColour(31, {1, 1, 1});
    b[PALBLOCK_ANCHOR] = 30;
    b[PALBLOCK_COLOUR] = 33;
    PaletteDialogueCommand(PALCMD_SPREAD);
    EXPECT_EQ(Colour(31), (Rgb{167, 0, 6}));  // 200 - 100 / 3, 9 - 9 / 3
    // Neighbours have nothing between them.
    b[PALBLOCK_ANCHOR] = 40;
    b[PALBLOCK_COLOUR] = 41;
    SetColour(40, {5, 5, 5});
    SetColour(41, {6, 6, 6});
    PaletteDialogueCommand(PALCMD_SPREAD);
    EXPECT_EQ(Colour(40), (Rgb{5, 5, 5}));
    EXPECT_EQ(Colour(41), (Rgb{6, 6, 6}));
}

TEST_F(PaletteEditor, InformationValuesStoreWithFlagsAndLoadBack) {
    using Entry = std::array<uint8_t, 8>;
    auto entry = [](int colour) {
        Entry e;
        std::memcpy(e.data(), gPaletteColourInfo + 8 * colour, 8);
        return e;
    };
    b[PALBLOCK_INFO_COLOUR] = 7;
    b[PALBLOCK_INFO1] = 0, b[PALBLOCK_INFO2] = 7, b[PALBLOCK_INFO3] = 0, b[PALBLOCK_INFO4] = 0;
    PaletteDialogueCommand(PALCMD_STORE_INFO);
    EXPECT_EQ(entry(7), (Entry{7, 7, 7, 7, 255, 0, 255, 255}));
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PALETTE);
    b[PALBLOCK_INFO1] = b[PALBLOCK_INFO2] = b[PALBLOCK_INFO3] = b[PALBLOCK_INFO4] = 99;
    PaletteDialogueCommand(PALCMD_LOAD_INFO);
    EXPECT_EQ((Rgb{b[PALBLOCK_INFO1], b[PALBLOCK_INFO2], b[PALBLOCK_INFO3]}), (Rgb{0, 7, 0}));
    EXPECT_EQ(b[PALBLOCK_INFO4], 0);

    // No value at all stores 20 everywhere, every flag set.
    b[PALBLOCK_INFO_COLOUR] = 8;
    b[PALBLOCK_INFO1] = b[PALBLOCK_INFO2] = b[PALBLOCK_INFO3] = b[PALBLOCK_INFO4] = 0;
    PaletteDialogueCommand(PALCMD_STORE_INFO);
    EXPECT_EQ(entry(8), (Entry{20, 20, 20, 20, 255, 255, 255, 255}));

    // "Set value 3" takes the current colour.
    b[PALBLOCK_COLOUR] = 9;
    PaletteDialogueCommand(PALCMD_SET_INFO3);
    EXPECT_EQ(entry(8), (Entry{9, 9, 9, 9, 255, 255, 0, 255}));

    // Colour 0 never gets information values.
    const Entry zero = entry(0);
    b[PALBLOCK_INFO_COLOUR] = 0;
    b[PALBLOCK_INFO1] = 3;
    PaletteDialogueCommand(PALCMD_STORE_INFO);
    EXPECT_EQ(entry(0), zero);
}

TEST_F(PaletteEditor, ShadeRangesAreMadeAndClearedOnlyInShadeMode) {
    uint8_t* t = gPaletteShadeRanges;
    std::memset(t + 5, 0, 12);
    t[7] = 5;
    t[13] = 9;
    b[PALBLOCK_INFO_COLOUR] = 12;
    b[PALBLOCK_INFO_SECOND] = 8;
    PaletteDialogueCommand(PALCMD_ADD_RANGE);  // not in shade mode: nothing
    EXPECT_EQ(t[8], 0);
    PaletteDialogueCommand(PALCMD_SHADE_MODE);
    EXPECT_EQ(gShadeRangeMode, kShadeModeOn);
    PaletteDialogueCommand(PALCMD_ADD_RANGE);
    EXPECT_EQ(std::vector<int>(t + 6, t + 15), (std::vector<int>{0, 0, 4, 3, 2, 1, 0, 9, 0}));
    // Clearing around a colour inside the range clears the whole range.
    b[PALBLOCK_INFO_COLOUR] = b[PALBLOCK_INFO_SECOND] = 10;
    PaletteDialogueCommand(PALCMD_CLEAR_RANGE);
    EXPECT_EQ(std::vector<int>(t + 6, t + 15), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 9, 0}));
    // Undo brings the range back.
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(std::vector<int>(t + 6, t + 15), (std::vector<int>{0, 0, 4, 3, 2, 1, 0, 9, 0}));
}

TEST_F(PaletteEditor, EachColourChangeIsOneUndoStep) {
    SetColour(5, {1, 2, 3});
    SetColour(6, {4, 5, 6});
    gDirtyFlags = 0;
    b[PALBLOCK_COLOUR] = 5;
    SetComponents(PALMODEL_RGB, {50, 50, 50});
    PaletteDialogueCommand(PALCMD_APPLY);
    b[PALBLOCK_COLOUR] = 6;
    SetComponents(PALMODEL_RGB, {60, 60, 60});
    PaletteDialogueCommand(PALCMD_APPLY);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PALETTE);
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Colour(6), (Rgb{4, 5, 6}));
    EXPECT_EQ(Colour(5), (Rgb{50, 50, 50}));
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Colour(5), (Rgb{1, 2, 3}));
}

TEST_F(PaletteEditor, ClipboardPastesFromTheCurrentColourCutAt255) {
    SetColour(250, {1, 1, 1});
    SetColour(251, {2, 2, 2});
    SetColour(252, {3, 3, 3});
    SetColour(253, {9, 9, 9});
    b[PALBLOCK_ANCHOR] = 252;
    b[PALBLOCK_COLOUR] = 250;
    PaletteDialogueCommand(PALCMD_COPY_COLOURS);
    EXPECT_EQ(gColourClipboardCount, 3);
    const Rgb old254 = Colour(254), old255 = Colour(255);
    b[PALBLOCK_COLOUR] = 254;
    PaletteDialogueCommand(PALCMD_PASTE_COLOURS);
    EXPECT_EQ(Colour(253), (Rgb{9, 9, 9}));
    EXPECT_EQ(Colour(254), (Rgb{1, 1, 1}));
    EXPECT_EQ(Colour(255), (Rgb{2, 2, 2}));
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Colour(254), old254);
    EXPECT_EQ(Colour(255), old255);
}

TEST_F(PaletteEditor, ResetGivesTheBuiltInPalette) {
    SetColour(5, {1, 2, 3});
    gPaletteColourInfo[8 * 5] = 77;
    gPaletteShadeRanges[5] = 77;
    PaletteDialogueCommand(PALCMD_DEFAULT);
    const uint8_t* d = gDefaultPaletteData;
    EXPECT_EQ(std::memcmp(gPaletteRgb, d + 260, 768), 0);
    EXPECT_EQ(std::memcmp(gPaletteColourInfo, d + 1032, 2048), 0);
    EXPECT_EQ(std::memcmp(gPaletteShadeRanges, d + 3084, 256), 0);
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Colour(5), (Rgb{1, 2, 3}));
    EXPECT_EQ(gPaletteShadeRanges[5], 77);
}

TEST_F(PaletteEditor, AddingCopiesThePaletteAndDeletingRestoresTheChunk) {
    const std::vector<uint8_t> before(gPaletteBlock, gPaletteBlock + gPaletteBlockUsed);
    // The only palette is never deleted.
    PaletteDialogueCommand(PALCMD_DELETE_PALETTE);
    EXPECT_EQ(std::vector<uint8_t>(gPaletteBlock, gPaletteBlock + gPaletteBlockUsed), before);

    b[PALBLOCK_COLOUR] = 5;
    SetComponents(PALMODEL_RGB, {11, 22, 33});
    PaletteDialogueCommand(PALCMD_APPLY);
    gPaletteShadeRanges[3] = 42;
    PaletteDialogueCommand(PALCMD_ADD_PALETTE);
    EXPECT_EQ(gPaletteBlockUsed, int32_t(before.size()) + 3084);
    EXPECT_EQ(Records(), (std::vector<std::array<int, 2>>{{0, 772}, {1, 2052}, {2, 260}, {0, 772}, {1, 2052}, {2, 260}}));
    EXPECT_EQ(gPaletteCount, 2);
    EXPECT_EQ(b[PALBLOCK_PALETTE], 2);
    EXPECT_EQ(b[PALBLOCK_PALETTES], 2);
    EXPECT_EQ(gPaletteShadeRanges, RecordData(2, 1));
    EXPECT_EQ(gPaletteShadeRanges[3], 42);
    EXPECT_EQ(Colour(5), (Rgb{11, 22, 33}));
    // The first palette's record kept the edit too.
    EXPECT_EQ(RecordData(0, 0)[15], 11);
    EXPECT_EQ(std::memcmp(RecordData(0, 1), gPaletteRgb, 768), 0);

    // Editing the new one leaves the first alone; previous stops at the first.
    SetComponents(PALMODEL_RGB, {99, 99, 99});
    PaletteDialogueCommand(PALCMD_APPLY);
    PaletteDialogueCommand(PALCMD_PREVIOUS_PALETTE);
    PaletteDialogueCommand(PALCMD_PREVIOUS_PALETTE);
    EXPECT_EQ(b[PALBLOCK_PALETTE], 1);
    EXPECT_EQ(Colour(5), (Rgb{11, 22, 33}));
    EXPECT_EQ(Components(), (Rgb{11, 22, 33}));
    PaletteDialogueCommand(PALCMD_NEXT_PALETTE);
    PaletteDialogueCommand(PALCMD_NEXT_PALETTE);
    EXPECT_EQ(b[PALBLOCK_PALETTE], 2);
    EXPECT_EQ(Colour(5), (Rgb{99, 99, 99}));

    // Deleting the second selects the first; the chunk is as long as before.
    PaletteDialogueCommand(PALCMD_DELETE_PALETTE);
    EXPECT_EQ(gPaletteCount, 1);
    EXPECT_EQ(b[PALBLOCK_PALETTE], 1);
    EXPECT_EQ(b[PALBLOCK_PALETTES], 1);
    EXPECT_EQ(gPaletteBlockUsed, int32_t(before.size()));
    EXPECT_EQ(Records().size(), 3u);
    EXPECT_EQ(Colour(5), (Rgb{11, 22, 33}));
    EXPECT_EQ(gPaletteShadeRanges, RecordData(2, 0));
}

TEST_F(PaletteEditor, EnsureEvensOutTheRecordCounts) {
    // A second colour record alone: the other kinds get copies of their last.
    const std::vector<uint8_t> colours(gPaletteBlock + 256, gPaletteBlock + 256 + 772);
    ResizePaletteBlock(gPaletteBlock + 256 + 3084, 772, 0, colours.data());
    ASSERT_EQ(gOutOfMemoryFlag, 0);
    gPaletteShadeRanges[0] = 0;
    ASSERT_EQ(EnsurePaletteRecords(), 0);
    EXPECT_EQ(gPaletteCount, 2);
    const auto recs = Records();
    EXPECT_EQ(recs.size(), 6u);
    EXPECT_EQ(std::memcmp(RecordData(2, 1), RecordData(2, 0), 256), 0);
    // A record list without an end becomes the built-in palette.
    gPaletteBlockUsed = 256 + 3084;
    ASSERT_EQ(EnsurePaletteRecords(), 0);
    EXPECT_EQ(gPaletteCount, 1);
    EXPECT_EQ(gPaletteBlockUsed, 256 + 3084 + 2);
    EXPECT_EQ(std::memcmp(gPaletteBlock + 256, gDefaultPaletteData + 256, 3084), 0);
}

TEST_F(PaletteEditor, TheLibraryServicesStoreAndDeletePalettes) {
    auto store = reinterpret_cast<FWAPI_StorePalette>(gApiVectors[APICELL_STORE_PALETTE]);
    auto remove = reinterpret_cast<FWAPI_DeleteNumbered>(gApiVectors[APICELL_DELETE_PALETTE]);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(remove, nullptr);
    // A colour record and a shade-range record, ended by -1.
    std::vector<uint8_t> list = {0, 0, 0x04, 0x03};
    list.insert(list.end(), 768, 7);
    list.insert(list.end(), {2, 0, 0x04, 0x01});
    list.insert(list.end(), 256, 3);
    list.insert(list.end(), {0xFF, 0xFF});
    const int32_t usedBefore = gPaletteBlockUsed;
    EXPECT_EQ(store(list.data(), 0x8000), 2);
    EXPECT_EQ(gPaletteCount, 2);
    EXPECT_EQ(gPaletteBlockUsed, usedBefore + 3084);
    EXPECT_EQ(RecordData(0, 1)[100], 7);
    EXPECT_EQ(RecordData(2, 1)[100], 3);
    // The kind not given is a copy of the palette before.
    EXPECT_EQ(std::memcmp(RecordData(1, 1), RecordData(1, 0), 2048), 0);
    // Storing over palette 1 replaces its records in place.
    EXPECT_EQ(store(list.data(), 1), 1);
    EXPECT_EQ(RecordData(0, 0)[0], 7);
    EXPECT_EQ(gPaletteRgb[0], 7);  // the current palette shows it
    EXPECT_EQ(gPaletteBlockUsed, usedBefore + 3084);

    // Malformed lists change nothing.
    const std::vector<uint8_t> chunk(gPaletteBlock, gPaletteBlock + gPaletteBlockUsed);
    std::vector<uint8_t> shortRecord = list;
    shortRecord[2] = 0x03;  // a colour record one byte short
    std::vector<uint8_t> twice = {2, 0, 0x04, 0x01};
    twice.insert(twice.end(), 256, 0);
    twice.insert(twice.end(), twice.begin(), twice.end());
    twice.insert(twice.end(), {0xFF, 0xFF});
    std::vector<uint8_t> unknownKind = {5, 0, 8, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    std::vector<uint8_t> empty = {0xFF, 0xFF};
    for (const auto* bad : {&shortRecord, &twice, &unknownKind, &empty}) EXPECT_EQ(store(bad->data(), 1), -1);
    EXPECT_EQ(store(list.data(), 0), -1);
    EXPECT_EQ(store(nullptr, 1), -1);
    EXPECT_EQ(std::vector<uint8_t>(gPaletteBlock, gPaletteBlock + gPaletteBlockUsed), chunk);

    EXPECT_EQ(remove(3), -1);
    EXPECT_EQ(remove(1), 0);
    EXPECT_EQ(gPaletteCount, 1);
    EXPECT_EQ(gPaletteBlockUsed, usedBefore);
    EXPECT_EQ(RecordData(0, 0)[0], 7);  // the stored palette is the one left
    EXPECT_EQ(remove(1), -1);           // never the last one
}

// A library may hand back records that lie in the palette chunk itself (a
// palette's own records, stored as a new one): the chunk grows and moves
// while they are stored, and the new palette still gets their bytes.
TEST_F(PaletteEditor, RecordsFromThePaletteChunkItselfAreStoredWhole) {
    constexpr int32_t kBehind = 1 << 20;
    auto store = reinterpret_cast<FWAPI_StorePalette>(gApiVectors[APICELL_STORE_PALETTE]);
    ASSERT_NE(store, nullptr);
    std::vector<uint8_t> list = {0, 0, 0x04, 0x03};
    list.insert(list.end(), 768, 7);
    list.insert(list.end(), {2, 0, 0x04, 0x01});
    list.insert(list.end(), 256, 3);
    list.insert(list.end(), {0xFF, 0xFF});
    ASSERT_EQ(store(list.data(), 0x8000), 2);
    // The chunk as a block of its own size with another block behind it:
    // it cannot grow where it lies.
    uint8_t* const old = gPaletteBlock;
    auto* fresh = static_cast<uint8_t*>(AllocMemory(gPaletteBlockUsed));
    ASSERT_NE(fresh, nullptr);
    void* behind = AllocMemory(kBehind);  // larger than any gap: it comes next
    std::memcpy(fresh, old, size_t(gPaletteBlockUsed));
    for (uint8_t** p : {&gPaletteRgb, &gPaletteColourInfo, &gPaletteShadeRanges})
        if (*p >= old && *p < old + gPaletteBlockCapacity) *p = fresh + (*p - old);
    gPaletteBlock = fresh;
    gPaletteBlockCapacity = gPaletteBlockUsed;
    FreeMemory(old);
    // Palette 2's records are the last in the chunk, ended by its -1.
    const uint8_t* second = RecordData(0, 1) - 4;
    const std::vector<uint8_t> expected(second, static_cast<const uint8_t*>(gPaletteBlock + gPaletteBlockUsed));
    EXPECT_EQ(store(second, 0x8000), 3);
    EXPECT_EQ(gPaletteCount, 3);
    EXPECT_EQ(std::vector<uint8_t>(RecordData(0, 2) - 4, static_cast<const uint8_t*>(gPaletteBlock + gPaletteBlockUsed)), expected);
    EXPECT_EQ(RecordData(0, 2)[767], 7);
    EXPECT_EQ(RecordData(2, 2)[255], 3);
    FreeMemory(behind);
}

TEST_F(PaletteEditor, TheLoopRefusesAProtectedPaletteAndAnUnknownDialogue) {
    gChunkAccessFlags[ChunkKindIndex("PALT")] |= 0x04;
    RunPaletteDialogue("EDIT_PALETTE");
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_WORLD_NOT_EDITABLE));

    HeadlessClearAlerts();
    gChunkAccessFlags[ChunkKindIndex("PALT")] = 0;
    SetColour(5, {1, 2, 3});
    RunPaletteDialogue("NO_SUCH_DIALOGUE");
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_UNKNOWN_DIALOGUE));
    EXPECT_EQ(gColourGridRow, 0);
    EXPECT_EQ(gShadeRangeMode, 0);
    EXPECT_EQ(Colour(5), (Rgb{1, 2, 3}));
}

// The loop with the Palette window as the user drives it: colour 40 picked
// in the grid and its red typed as 200, dither position 1 of colour 50 given
// colour 40; OK keeps the colour in the palette's colour record, Cancel puts
// the colours, the information and the modified flag back.
TEST_F(PaletteEditor, OkKeepsAndCancelRestoresWhatTheWindowChanged) {
    const Rgb before40 = Colour(40);
    const std::vector<uint8_t> info(gPaletteColourInfo, gPaletteColourInfo + 2048);
    ASSERT_NE(before40[0], 200);
    for (const int32_t end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end == IDOK ? "OK" : "Cancel");
        gDirtyFlags &= ~CHUNKBIT_PALETTE;
        ScriptedModelessWindow* seen = nullptr;
        HeadlessPostPerPump([&] {
            seen = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR);
            ASSERT_NE(seen, nullptr);
            seen->Act(DialogPickColour(IDC_PAL_GRID, 40));
            seen->Act(DialogPickColour(IDC_PAL_STIPPLES, 50));
        });
        HeadlessPostPerPump([&] { seen->Act(DialogSetText(IDC_PAL_EDIT1, "200")); });
        HeadlessPostPerPump([&] { seen->Act(DialogPress(IDC_PAL_CELL1)); });
        HeadlessPostPerPump([&] {
            // What the user sees before closing: the new colour and dither position.
            EXPECT_EQ(Colour(40), (Rgb{200, before40[1], before40[2]}));
            EXPECT_EQ(gPaletteColourInfo[8 * 50 + 1], 40);
            seen->Act(DialogPress(end));
        });
        RunPaletteDialogue("EDIT_PALETTE");
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        EXPECT_TRUE(HeadlessAlerts().empty());
        EXPECT_EQ(gEditorDialogWnd, 0u);
        EXPECT_EQ(gColourGridRow, 0);
        if (end == IDOK) {
            EXPECT_EQ(Colour(40), (Rgb{200, before40[1], before40[2]}));
            EXPECT_EQ(RecordData(0, 0)[3 * 40], 200);  // the palette's colour record
            EXPECT_EQ(gPaletteColourInfo[8 * 50 + 1], 40);
            EXPECT_NE(gDirtyFlags & CHUNKBIT_PALETTE, 0u);
        } else {
            EXPECT_EQ(Colour(40), before40);
            EXPECT_EQ(RecordData(0, 0)[3 * 40], before40[0]);
            EXPECT_EQ(std::vector<uint8_t>(gPaletteColourInfo, gPaletteColourInfo + 2048), info);
            EXPECT_EQ(gDirtyFlags & CHUNKBIT_PALETTE, 0u);
        }
    }
}

// A key that leaves for another mode while the window is up ends the
// dialogue as Cancel, and the window goes with it (it would otherwise stay
// up and answer the next loop's polls).
TEST_F(PaletteEditor, AModeKeyEndsTheDialogueAndClosesItsWindow) {
    constexpr uint32_t kToTheBeholder = kFunctionCodeFamily + 264;
    const Rgb before40 = Colour(40);
    HeadlessPostPerPump([] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR);
        ASSERT_NE(w, nullptr);
        w->Act(DialogPickColour(IDC_PAL_GRID, 40));
        w->Act(DialogSetText(IDC_PAL_EDIT1, "7"));
    });
    HeadlessPostPerPump([] { PostEvent(kToTheBeholder, 0); });
    RunPaletteDialogue("EDIT_PALETTE");
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(Colour(40), before40);
}

// "&Fast..." hands over to the Quick Palette Edit window on the current
// colour; its typed red, green and blue change that colour, Close goes back
// to the Palette window, whose OK keeps the colour.
TEST_F(PaletteEditor, TheQuickPaletteEditsTheCurrentColourAndReturns) {
    ScriptedModelessWindow* editor = nullptr;
    HeadlessPostPerPump([&] {
        editor = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR);
        ASSERT_NE(editor, nullptr);
        editor->Act(DialogPickColour(IDC_PAL_GRID, 40));
    });
    HeadlessPostPerPump([&] { editor->Act(DialogPress(IDC_PAL_FAST)); });
    int32_t quickSelection = -1;
    HeadlessPostPerPump([&] {
        ScriptedModelessWindow* quick = HeadlessDialogs().Modeless(IDD_QUICK_PALETTE);
        ASSERT_NE(quick, nullptr);
        quickSelection = quick->Controls().Grid(IDC_QPAL_GRID)->SelectionStart();
        quick->Act(DialogSetText(IDC_QPAL_RED, "9"));
        quick->Act(DialogSetText(IDC_QPAL_GREEN, "8"));
        quick->Act(DialogSetText(IDC_QPAL_BLUE, "7"));
    });
    HeadlessPostPerPump([] {});  // the poll that takes the typed values
    HeadlessPostPerPump([] { HeadlessDialogs().Modeless(IDD_QUICK_PALETTE)->Act(DialogPress(IDOK)); });
    HeadlessPostPerPump([] {
        ScriptedModelessWindow* again = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR);
        ASSERT_NE(again, nullptr);
        again->Act(DialogPress(IDOK));
    });
    RunPaletteDialogue("EDIT_PALETTE");
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(quickSelection, 40);
    EXPECT_EQ(Colour(40), (Rgb{9, 8, 7}));
    EXPECT_EQ(RecordData(0, 0)[3 * 40 + 2], 7);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

TEST_F(PaletteEditor, LookingAtTheSelectedObjectSetsTheViewOffsets) {
    gSelectedObject = GetObjectHeader(1);  // a box of 200 x 200 x 200
    ASSERT_NE(gSelectedObject, nullptr);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2, 1234);
    gCameraOrbitStale = 0;
    PaletteDialogueCommand(PALCMD_LOOK_AT_SELECTED);
    EXPECT_EQ(LoadI32(gCurrentView, VIEWREC_OFFSETS), 100);
    EXPECT_EQ(LoadI32(gCurrentView, VIEWREC_OFFSETS + 4), 100);
    EXPECT_EQ(LoadI32(gCurrentView, VIEWREC_OFFSETS + 8), 100 - 600);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2), 0);
    EXPECT_EQ(LoadI16(gCurrentView, VIEWREC_SCALE), 0x2000);
    EXPECT_EQ(gCameraOrbitStale, 1);
    gSelectedObject = nullptr;
}
