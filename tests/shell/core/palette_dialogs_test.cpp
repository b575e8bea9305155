// The palette editor ("Palette", EDIT_PALETTE) and the quick palette
// ("Quick Palette Edit", EDIT_PALFAST) through the bridge as the engine's
// palette loop polls them, on a palette block of two palettes made here:
// palette 1 entry i = (i, 255 - i, i / 2) with the uniform dither pattern
// {i, i, i, i}; palette 2 entry i = (0, 200, i).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/palette_dialogue_block.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/storage/component_loaders.h"
#include "host/headless/headless_host.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr int32_t kNothing = -1;
constexpr int32_t kOk = 0x58000001;
constexpr int32_t kCancel = 0x58000002;

void Put16(std::vector<uint8_t>& v, int32_t x) {
    v.push_back(uint8_t(x & 0xFF));
    v.push_back(uint8_t((x >> 8) & 0xFF));
}

std::vector<uint8_t> TwoPalettes() {
    std::vector<uint8_t> chunk(256, 0);
    for (int p = 0; p < 2; ++p) {
        Put16(chunk, 0), Put16(chunk, 772);
        for (int i = 0; i < 256; ++i) {
            const Rgb c = p == 0 ? Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)} : Rgb{0, 200, uint8_t(i)};
            chunk.insert(chunk.end(), c.begin(), c.end());
        }
        Put16(chunk, 1), Put16(chunk, 2052);
        for (int i = 0; i < 256; ++i) chunk.insert(chunk.end(), {uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i), 0, 0, 0, 0});
        Put16(chunk, 2), Put16(chunk, 260);
        chunk.insert(chunk.end(), 256, 0);
    }
    Put16(chunk, 0xFFFF);
    return chunk;
}

class PaletteDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gPaletteBlock, gPaletteBlockUsed, gPaletteBlockCapacity, gPaletteNumber,
                  gPaletteRgb, gPaletteColourInfo, gPaletteShadeRanges, gEditorKind};
        const std::vector<uint8_t> chunk = TwoPalettes();
        gPaletteBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
        std::memcpy(gPaletteBlock, chunk.data(), chunk.size());
        gPaletteBlockUsed = gPaletteBlockCapacity = int32_t(chunk.size());
        gPaletteNumber = -1;
        ASSERT_EQ(SelectPalette(0), 0);
        if (!gUndoBuffer) {
            gUndoBufferSize = 4000;
            gUndoBuffer = static_cast<uint8_t*>(AllocMemory(4000));
        }
        ResetUndoJournal();
        gEditorKind = EDITOR_WORLD;
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        gEngineStateFlags = 0;
        gMouseState = &pointer_;
        block_.assign(kPaletteBlockSize, 0);
        block_[PALBLOCK_PALETTE] = 1;
        block_[PALBLOCK_PALETTES] = 2;
        block_[PALBLOCK_COLOUR] = block_[PALBLOCK_ANCHOR] = 10;
        block_[PALBLOCK_INFO_COLOUR] = block_[PALBLOCK_INFO_SECOND] = 20;
        SetDialogueData(block_.data(), 0, kPaletteBlockSize);
    }
    void TearDown() override {
        ClosePaletteWindows();
        gMouseState = nullptr;
        gDialogueData = nullptr;
        gDialogueResult = 0;
        FreeMemory(gPaletteBlock);
        gPaletteBlock = saved_.block;
        gPaletteBlockUsed = saved_.used;
        gPaletteBlockCapacity = saved_.capacity;
        gPaletteNumber = saved_.number;
        gPaletteRgb = saved_.rgb;
        gPaletteColourInfo = saved_.info;
        gPaletteShadeRanges = saved_.ranges;
        gEditorKind = saved_.kind;
        ResetUndoJournal();
    }

    static int32_t Ask(const char* name) {
        int32_t result = 0x7777;
        return MfcDialogueForName(name, &result) == 1 ? result : 0x7777;
    }
    static int32_t AskEditor() { return Ask("EDIT_PALETTE"); }
    static int32_t AskQuick() { return Ask("EDIT_PALFAST"); }
    static ScriptedModelessWindow* Editor() { return HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR); }
    static ScriptedModelessWindow* Quick() { return HeadlessDialogs().Modeless(IDD_QUICK_PALETTE); }
    static PaletteGrid& Grid(ScriptedModelessWindow* w, int32_t id) { return *w->Controls().Grid(id); }
    static Rgb Entry(int i) { return {gPaletteRgb[3 * i], gPaletteRgb[3 * i + 1], gPaletteRgb[3 * i + 2]}; }
    static std::array<uint8_t, 8> Info(int i) {
        std::array<uint8_t, 8> e;
        std::memcpy(e.data(), gPaletteColourInfo + 8 * i, 8);
        return e;
    }
    static std::string Text(ScriptedModelessWindow* w, int32_t id) { return w->Control(id)->text; }
    static int32_t Position(ScriptedModelessWindow* w, int32_t id) { return w->Control(id)->position; }
    Rgb Components() const {
        return {block_[PALBLOCK_COMPONENT1], block_[PALBLOCK_COMPONENT2], block_[PALBLOCK_COMPONENT3]};
    }
    // Opens the editor and lets its first poll settle.
    void OpenEditor() {
        AskEditor();
        ASSERT_NE(Editor(), nullptr);
        ASSERT_EQ(AskEditor(), kNothing);
    }

    struct Saved {
        uint8_t* block;
        int32_t used, capacity, number;
        uint8_t *rgb, *info, *ranges;
        EditorKind kind;
    } saved_{};
    T_MOUSESTATE pointer_{};
    std::vector<uint8_t> block_;
};

// The first request opens the window on the block's selections and palette;
// later polls write the selections and their colours into the block; a press
// in the 3D view hands the selections to the engine and back.
TEST_F(PaletteDialogs, OpenThenPollsCarryTheSelectionsBothWays) {
    AskEditor();
    ScriptedModelessWindow* w = Editor();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(gEditorDialogWnd, 0u);
    EXPECT_EQ(Text(w, IDC_PAL_TITLE), "Palette 1 of 2");
    EXPECT_EQ(Grid(w, IDC_PAL_GRID).SelectionStart(), 10);
    EXPECT_EQ(Grid(w, IDC_PAL_STIPPLES).SelectionEnd(), 20);
    EXPECT_TRUE(Grid(w, IDC_PAL_STIPPLES).Mode() & PALGRID_DITHER);
    EXPECT_TRUE(Grid(w, IDC_PAL_GRID).Mode() & PALGRID_COPY_RGB);
    // The trackbars start on entry 10 = (10, 245, 5).
    EXPECT_EQ(Position(w, IDC_PAL_TRACK1), 10);
    EXPECT_EQ(Position(w, IDC_PAL_TRACK2), 245);
    EXPECT_EQ(Position(w, IDC_PAL_TRACK3), 5);

    w->Act(DialogPickColour(IDC_PAL_GRID, 40));
    w->Act(DialogPickColour(IDC_PAL_STIPPLES, 50));
    EXPECT_EQ(AskEditor(), kNothing);
    // Entry 40 = (40, 215, 20); colour 50's pattern {50, 50, 50, 50}.
    EXPECT_EQ(Components(), (Rgb{40, 215, 20}));
    EXPECT_EQ(block_[PALBLOCK_COLOUR], 40);
    EXPECT_EQ(block_[PALBLOCK_ANCHOR], 40);
    EXPECT_EQ(block_[PALBLOCK_INFO_COLOUR], 50);
    EXPECT_EQ(block_[PALBLOCK_INFO_SECOND], 50);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block_[PALBLOCK_INFO1 + k], 50);
    EXPECT_EQ(Text(w, IDC_PAL_EDIT1), "40");
    EXPECT_EQ(Text(w, IDC_PAL_EDIT2), "215");
    EXPECT_EQ(Text(w, IDC_PAL_EDIT3), "20");
    EXPECT_EQ(Position(w, IDC_PAL_TRACK2), 215);
    EXPECT_EQ(w->Control(IDC_PAL_COLOUR_PREVIEW)->cell, (std::array<uint8_t, 4>{40, 40, 40, 40}));

    // A button held over the view: the engine picks there ...
    pointer_.buttons = 1;
    EXPECT_EQ(AskEditor(), int32_t(DLGRESULT_VIEW_CLICK));
    EXPECT_EQ(gLastInputModifiers, 1);
    pointer_.buttons = 0;
    // ... and leaves its selections in the block, which the grids take.
    block_[PALBLOCK_INFO_COLOUR] = block_[PALBLOCK_INFO_SECOND] = 60;
    block_[PALBLOCK_COLOUR] = block_[PALBLOCK_ANCHOR] = 70;
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Grid(w, IDC_PAL_STIPPLES).SelectionStart(), 60);
    EXPECT_EQ(Grid(w, IDC_PAL_GRID).SelectionEnd(), 70);
    EXPECT_EQ(Components(), (Rgb{70, 185, 35}));
    EXPECT_EQ(block_[PALBLOCK_INFO1], 60);
    // The pointer is not read while the engine's state flag 0x10 is set.
    gEngineStateFlags = 0x10;
    pointer_.buttons = 2;
    EXPECT_EQ(AskEditor(), kNothing);
    pointer_.buttons = 0;
}

// Each button's result code and block fields, and when it does nothing.
TEST_F(PaletteDialogs, ButtonsLeaveTheirCodesAndFields) {
    OpenEditor();
    ScriptedModelessWindow* w = Editor();
    Grid(w, IDC_PAL_GRID).SetSelection(12, 30);
    Grid(w, IDC_PAL_STIPPLES).SetSelection(44, 41);
    struct Case {
        int32_t button;
        int32_t result;
        std::vector<std::pair<int32_t, uint8_t>> fields;
    };
    const Case cases[] = {
        {IDC_PAL_PREVIOUS, kNothing, {}},  // on the first palette
        {IDC_PAL_NEXT, int32_t(PALCMD_NEXT_PALETTE), {}},
        {IDC_PAL_ADD_RANGE, kNothing, {}},  // "Ranges" not checked
        {IDC_PAL_DEL_RANGE, kNothing, {}},
        {IDC_PAL_COPY, int32_t(PALCMD_COPY_COLOURS), {{PALBLOCK_COLOUR, 30}, {PALBLOCK_ANCHOR, 12}}},
        {IDC_PAL_PASTE, int32_t(PALCMD_PASTE_COLOURS), {{PALBLOCK_COLOUR, 12}}},
        {IDC_PAL_DEFAULT, int32_t(PALCMD_DEFAULT), {}},
        {IDC_PAL_DELETE, int32_t(PALCMD_DELETE_PALETTE), {}},
        {IDC_PAL_INSERT, int32_t(PALCMD_ADD_PALETTE), {}},
        {IDC_PAL_LOAD, int32_t(PALCMD_LOAD_PALETTE_FILE), {}},
        {IDC_PAL_SAVE, int32_t(PALCMD_SAVE_PALETTE_FILE), {}},
        {IDC_PAL_SPREAD,
         int32_t(PALCMD_SPREAD),
         {{PALBLOCK_INFO_COLOUR, 41}, {PALBLOCK_INFO_SECOND, 44}, {PALBLOCK_COLOUR, 30}, {PALBLOCK_ANCHOR, 12}}},
        {IDC_PAL_RANGES, kNothing, {}},  // checks the box
        {IDC_PAL_ADD_RANGE, int32_t(PALCMD_ADD_RANGE), {{PALBLOCK_INFO_COLOUR, 41}, {PALBLOCK_INFO_SECOND, 44}}},
        {IDC_PAL_DEL_RANGE, int32_t(PALCMD_CLEAR_RANGE), {{PALBLOCK_INFO_COLOUR, 41}, {PALBLOCK_INFO_SECOND, 44}}},
    };
    for (const Case& c : cases) {
        // Poison the fields so that each one checked was written by the button.
        for (const auto& f : c.fields) block_[size_t(f.first)] = 0xEE;
        w->Act(DialogPress(c.button));
        EXPECT_EQ(AskEditor(), c.result) << c.button;
        for (const auto& f : c.fields) EXPECT_EQ(block_[size_t(f.first)], f.second) << c.button << " byte " << f.first;
    }
    EXPECT_EQ(gPaletteRangesOn & 1, 1);
    EXPECT_EQ(Grid(w, IDC_PAL_STIPPLES).Mode() & ~uint32_t(PALGRID_REBUILD), kStippleGridRangesMode & ~uint32_t(PALGRID_REBUILD));
    w->Act(DialogPress(IDC_PAL_RANGES));
    EXPECT_EQ(gPaletteRangesOn & 1, 0);

    // A waiting result keeps the buttons' codes out; Spread goes over it.
    w->Act(DialogPress(IDC_PAL_NEXT));
    w->Act(DialogPress(IDC_PAL_COPY));
    EXPECT_EQ(AskEditor(), int32_t(PALCMD_NEXT_PALETTE));
    w->Act(DialogPress(IDC_PAL_NEXT));
    w->Act(DialogPress(IDC_PAL_SPREAD));
    EXPECT_EQ(AskEditor(), int32_t(PALCMD_SPREAD));

    // The engine moved to the last palette: Next does nothing, Previous goes back.
    block_[PALBLOCK_PALETTE] = 2;
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Text(w, IDC_PAL_TITLE), "Palette 2 of 2");
    w->Act(DialogPress(IDC_PAL_NEXT));
    EXPECT_EQ(AskEditor(), kNothing);
    w->Act(DialogPress(IDC_PAL_PREVIOUS));
    EXPECT_EQ(AskEditor(), int32_t(PALCMD_PREVIOUS_PALETTE));
}

// "&Fast...", OK and Cancel end the window with their codes; OK leaves the
// colour and its dither colours in the block.
TEST_F(PaletteDialogs, FastOkAndCancelEndTheWindow) {
    struct Case {
        int32_t button;
        int32_t result;
    };
    for (const Case& c : {Case{IDC_PAL_FAST, int32_t(PALCMD_QUICK_PALETTE)}, Case{IDOK, kOk}, Case{IDCANCEL, kCancel}}) {
        OpenEditor();
        Editor()->Act(DialogPickColour(IDC_PAL_GRID, 90));
        Editor()->Act(DialogPickColour(IDC_PAL_STIPPLES, 7));
        block_[PALBLOCK_COLOUR] = 0;
        block_[PALBLOCK_INFO1] = 0;
        block_[PALBLOCK_COMPONENT2] = 0;
        Editor()->Act(DialogPress(c.button));
        EXPECT_EQ(AskEditor(), c.result) << c.button;
        EXPECT_EQ(Editor(), nullptr) << c.button;
        EXPECT_EQ(gEditorDialogWnd, 0u) << c.button;
        if (c.button == IDOK) {
            EXPECT_EQ(block_[PALBLOCK_COLOUR], 90);
            EXPECT_EQ(Components(), (Rgb{90, 165, 45}));
            EXPECT_EQ(block_[PALBLOCK_INFO1], 7);
        }
    }
}

// Typed components: out of range or not a number changes nothing; 255 sets
// the component (in the model shown) as one undo step.
TEST_F(PaletteDialogs, TypedComponentsInRangeChangeTheEntry) {
    OpenEditor();
    ScriptedModelessWindow* w = Editor();
    const uint8_t* top = gUndoJournalTop;
    for (const char* text : {"300", "-1", "abc", ""}) {
        w->Act(DialogSetText(IDC_PAL_EDIT1, text));
        EXPECT_EQ(Entry(10), (Rgb{10, 245, 5})) << text;
        EXPECT_EQ(Position(w, IDC_PAL_TRACK1), 10) << text;
    }
    EXPECT_EQ(gUndoJournalTop, top);
    w->Act(DialogSetText(IDC_PAL_EDIT1, "255"));
    EXPECT_EQ(Entry(10), (Rgb{255, 245, 5}));
    EXPECT_EQ(Position(w, IDC_PAL_TRACK1), 255);
    // In the complement model the second edit is magenta: 55 gives green 200.
    w->Act(DialogPress(IDC_PAL_MODEL));
    EXPECT_EQ(Text(w, IDC_PAL_EDIT2), "10");
    w->Act(DialogSetText(IDC_PAL_EDIT2, "55"));
    EXPECT_EQ(Entry(10), (Rgb{255, 200, 5}));
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Entry(10), (Rgb{255, 245, 5}));
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Entry(10), (Rgb{10, 245, 5}));
}

// The model button steps RGB -> CMY -> HSV -> RGB; the edits follow, the palette stays.
TEST_F(PaletteDialogs, CyclingTheModelReturnsToRgbWithThePaletteUnchanged) {
    OpenEditor();
    ScriptedModelessWindow* w = Editor();
    const std::vector<uint8_t> before(gPaletteRgb, gPaletteRgb + 768);
    w->Act(DialogPickColour(IDC_PAL_GRID, 200));  // (200, 55, 100)
    EXPECT_EQ(AskEditor(), kNothing);
    struct Step {
        const char* button;
        const char* labels[3];
        const char* edits[3];
    };
    // HLS of (200, 55, 100): l = (200 + 55) / 510 = .5 -> 127; s = 145 / 255 -> 145;
    // red largest, green smallest: hue (5 + (200 - 100) / 145) / 6 = .948 -> 241.
    const Step steps[] = {
        {"CMY", {"C", "M", "Y"}, {"55", "200", "155"}},
        {"HSV", {"H", "S", "V"}, {"241", "145", "127"}},
        {"RGB", {"R", "G", "B"}, {"200", "55", "100"}},
    };
    for (const Step& s : steps) {
        w->Act(DialogPress(IDC_PAL_MODEL));
        EXPECT_EQ(Text(w, IDC_PAL_MODEL), s.button);
        for (int k = 0; k < 3; ++k) {
            const int32_t labels[3] = {IDC_PAL_LABEL1, IDC_PAL_LABEL2, IDC_PAL_LABEL3};
            const int32_t edits[3] = {IDC_PAL_EDIT1, IDC_PAL_EDIT2, IDC_PAL_EDIT3};
            EXPECT_EQ(Text(w, labels[k]), s.labels[k]) << s.button;
            EXPECT_EQ(Text(w, edits[k]), s.edits[k]) << s.button;
        }
        EXPECT_EQ(AskEditor(), kNothing);
    }
    EXPECT_EQ(std::vector<uint8_t>(gPaletteRgb, gPaletteRgb + 768), before);
}

// HLS both ways on colours worked by hand (each value truncated after * 255).
TEST(PaletteColourModels, HlsBothWays) {
    struct Case {
        Rgb rgb;
        Rgb hsl;  // hue, saturation, lightness as the edits show them
    };
    const Case toModel[] = {
        {{255, 0, 0}, {255, 255, 127}},     // red largest, green smallest: (5 + 1) / 6
        {{128, 128, 128}, {0, 0, 128}},     // grey: no hue, no saturation
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 255}},
        {{255, 128, 0}, {21, 255, 127}},    // red largest, blue smallest: 1 - 127 / 255
        {{200, 100, 50}, {14, 153, 125}},   // s = 150 / 250; hue (1 - 100 / 150) / 6
        {{50, 200, 100}, {99, 153, 125}},   // green largest, red smallest: 3 - 100 / 150
        {{0, 255, 0}, {85, 255, 127}},      // green largest, blue smallest: 1 + 1
        {{100, 50, 200}, {184, 153, 125}},  // blue largest, green smallest: 5 - 100 / 150
        {{0, 0, 255}, {170, 255, 127}},     // blue largest, red smallest: 3 + 1
        {{60, 120, 240}, {155, 218, 150}},  // l > 0.5: s = 180 / (510 - 300)
    };
    for (const Case& c : toModel)
        EXPECT_EQ(RgbToModel(PALMODEL_HSV, c.rgb[0], c.rgb[1], c.rgb[2]), c.hsl)
            << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    // Back, one hue in each sextant at full saturation and lightness 127
    // (m2 = 254 / 255, m1 = 0), and one with lightness above a half.
    const Case toRgb[] = {
        {{254, 125, 0}, {21, 255, 127}},   // k 0: (m2, m1 + p, m1)
        {{125, 254, 0}, {64, 255, 127}},   // k 1: (m2 - p, m2, m1)
        {{0, 254, 125}, {106, 255, 127}},  // k 2
        {{0, 125, 254}, {149, 255, 127}},  // k 3
        {{125, 0, 254}, {191, 255, 127}},  // k 4
        {{254, 0, 125}, {234, 255, 127}},  // k 5
        {{254, 0, 0}, {255, 255, 127}},    // k 6 as 0
        {{223, 190, 158}, {21, 128, 191}}, // m2 = l + s - l s
        {{128, 128, 128}, {0, 0, 128}},
        {{0, 0, 0}, {90, 200, 0}},         // lightness 0: black
    };
    for (const Case& c : toRgb)
        EXPECT_EQ(ModelToRgb(PALMODEL_HSV, c.hsl[0], c.hsl[1], c.hsl[2]), c.rgb)
            << int(c.hsl[0]) << "," << int(c.hsl[1]) << "," << int(c.hsl[2]);
    EXPECT_EQ(RgbToModel(PALMODEL_COMPLEMENT, 0, 100, 255), (Rgb{255, 155, 0}));
    EXPECT_EQ(ModelToRgb(PALMODEL_COMPLEMENT, 255, 155, 0), (Rgb{0, 100, 255}));
}

// A trackbar drag writes its edit, the entry and one undo step.
TEST_F(PaletteDialogs, TrackbarDragWritesEditEntryAndOneUndoStep) {
    OpenEditor();
    ScriptedModelessWindow* w = Editor();
    w->Act(DialogPickColour(IDC_PAL_GRID, 30));  // (30, 225, 15)
    EXPECT_EQ(AskEditor(), kNothing);
    w->Act(DialogScroll(IDC_PAL_TRACK2, 100));
    EXPECT_EQ(Text(w, IDC_PAL_EDIT2), "100");
    EXPECT_EQ(Entry(30), (Rgb{30, 100, 15}));
    EXPECT_EQ(block_[PALBLOCK_COLOUR], 30);
    // The same position again changes no text: no further step.
    const uint8_t* top = gUndoJournalTop;
    w->Act(DialogScroll(IDC_PAL_TRACK2, 100));
    EXPECT_EQ(gUndoJournalTop, top);
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Entry(30), (Rgb{30, 225, 15}));
}

// A stipple cell takes the palette selection's colour into the stipple
// colour's pattern; colour 0 makes the position transparent.
TEST_F(PaletteDialogs, StippleCellsTakeTheColourOrBecomeTransparent) {
    OpenEditor();
    ScriptedModelessWindow* w = Editor();
    w->Act(DialogPickColour(IDC_PAL_GRID, 33));
    w->Act(DialogPress(IDC_PAL_CELL2));
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Info(20), (std::array<uint8_t, 8>{20, 20, 33, 20, 0, 0, 0, 0}));
    EXPECT_EQ(block_[PALBLOCK_INFO3], 33);
    EXPECT_EQ(w->Control(IDC_PAL_CELL2)->cell, (std::array<uint8_t, 4>{33, 33, 33, 33}));
    EXPECT_EQ(w->Control(IDC_PAL_STIPPLE_PREVIEW)->cell, (std::array<uint8_t, 4>{20, 20, 33, 20}));

    w->Act(DialogPickColour(IDC_PAL_GRID, 0));
    w->Act(DialogPress(IDC_PAL_CELL1));
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Info(20), (std::array<uint8_t, 8>{20, 20, 33, 20, 0, 255, 0, 0}));
    EXPECT_EQ(block_[PALBLOCK_INFO2], 0);
    EXPECT_EQ(w->Control(IDC_PAL_CELL1)->cell, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // Again, and colour 33 again into position 2: nothing to record; colour
    // 0's own pattern keeps its transparent positions.
    gPaletteColourInfo[8 * 0 + 4 + 3] = 255;
    const uint8_t* top = gUndoJournalTop;
    w->Act(DialogPress(IDC_PAL_CELL1));
    EXPECT_EQ(AskEditor(), kNothing);
    w->Act(DialogPickColour(IDC_PAL_GRID, 33));
    w->Act(DialogPress(IDC_PAL_CELL2));
    EXPECT_EQ(AskEditor(), kNothing);
    w->Act(DialogPickColour(IDC_PAL_STIPPLES, 0));
    w->Act(DialogPress(IDC_PAL_CELL3));
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Info(0), (std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(gUndoJournalTop, top);
    // "&Undo" takes the steps back one at a time.
    w->Act(DialogPress(IDC_PAL_UNDO));
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Info(20), (std::array<uint8_t, 8>{20, 20, 33, 20, 0, 0, 0, 0}));
    w->Act(DialogPress(IDC_PAL_UNDO));
    EXPECT_EQ(AskEditor(), kNothing);
    EXPECT_EQ(Info(20), (std::array<uint8_t, 8>{20, 20, 20, 20, 0, 0, 0, 0}));
}

// The quick palette: typing reaches the entry at the next poll as one undo
// step (the value's low byte); a pick fills the edits; "&Next >>" and Close
// end it with their codes.
TEST_F(PaletteDialogs, QuickPaletteEditsPicksAndEnds) {
    block_[PALBLOCK_COLOUR] = 10;
    block_[PALBLOCK_COMPONENT1] = 10, block_[PALBLOCK_COMPONENT2] = 245, block_[PALBLOCK_COMPONENT3] = 5;
    AskQuick();
    ScriptedModelessWindow* w = Quick();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(gEditorDialogWnd, 0u);
    EXPECT_EQ(Grid(w, IDC_QPAL_GRID).SelectionStart(), 10);
    EXPECT_EQ(Text(w, IDC_QPAL_GREEN), "245");

    w->Act(DialogSetText(IDC_QPAL_RED, "100"));
    w->Act(DialogSetText(IDC_QPAL_GREEN, "300"));
    w->Act(DialogSetText(IDC_QPAL_BLUE, "7"));
    EXPECT_EQ(Entry(10), (Rgb{10, 245, 5}));  // not before the poll
    EXPECT_EQ(AskQuick(), kNothing);
    EXPECT_EQ(Entry(10), (Rgb{100, 44, 7}));
    EXPECT_EQ(Components(), (Rgb{100, 44, 7}));
    UndoLastStep(UNDO_GROUP_CURRENT);
    EXPECT_EQ(Entry(10), (Rgb{10, 245, 5}));

    w->Act(DialogPickColour(IDC_QPAL_GRID, 20));
    AskQuick();
    EXPECT_EQ(block_[PALBLOCK_COLOUR], 20);
    EXPECT_EQ(Components(), (Rgb{20, 235, 10}));
    EXPECT_EQ(Text(w, IDC_QPAL_RED), "20");
    EXPECT_EQ(Text(w, IDC_QPAL_GREEN), "235");

    w->Act(DialogPickColour(IDC_QPAL_GRID, 21));
    w->Act(DialogPress(IDC_QPAL_NEXT));
    EXPECT_EQ(AskQuick(), int32_t(PALCMD_NEXT_PALETTE));
    EXPECT_EQ(block_[PALBLOCK_COLOUR], 21);
    EXPECT_EQ(Components(), (Rgb{21, 234, 10}));
    EXPECT_EQ(Quick(), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);

    for (const T_DIALOGACTION& close : {DialogPress(IDOK), DialogEscape()}) {
        AskQuick();
        ASSERT_NE(Quick(), nullptr);
        Quick()->Act(close);
        EXPECT_EQ(AskQuick(), kOk);
        EXPECT_EQ(Quick(), nullptr);
    }
}

// A data block too short for the editor ends the dialogue as cancelled.
TEST_F(PaletteDialogs, ShortBlockCancels) {
    SetDialogueData(block_.data(), 0, PALBLOCK_INFO_SECOND);
    EXPECT_EQ(AskEditor(), kCancel);
    EXPECT_EQ(Editor(), nullptr);
    SetDialogueData(block_.data(), 0, PALBLOCK_COLOUR);
    EXPECT_EQ(AskQuick(), kCancel);
    EXPECT_EQ(Quick(), nullptr);
}

// The controls of both windows lie inside them and do not overlap.
TEST(PaletteDialogLayout, ControlsInsideAndApart) {
    for (const T_DLGTEMPLATE* t : {&kPaletteEditorTemplate, &kQuickPaletteTemplate}) {
        const auto& cs = t->controls;
        for (size_t i = 0; i < cs.size(); ++i) {
            EXPECT_GE(cs[i].x, 0);
            EXPECT_LE(cs[i].x + cs[i].width, t->width) << t->number << " control " << cs[i].id;
            EXPECT_LE(cs[i].y + cs[i].height, t->height) << t->number << " control " << cs[i].id;
            for (size_t j = i + 1; j < cs.size(); ++j) {
                const bool apart = cs[i].x + cs[i].width <= cs[j].x || cs[j].x + cs[j].width <= cs[i].x ||
                                   cs[i].y + cs[i].height <= cs[j].y || cs[j].y + cs[j].height <= cs[i].y;
                EXPECT_TRUE(apart) << t->number << ": " << cs[i].id << " and " << cs[j].id;
            }
        }
    }
}

}  // namespace
