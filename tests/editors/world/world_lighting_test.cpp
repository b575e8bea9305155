// Lighting, ambient light, fog, shape type and horizon of the world editor.
//
// The editor light: a parallel light of brightness 3000 whose vector is 4000
// long with a falloff of 2.0 adds (3000 / 4000)^2 = 0.5625 times the cosine
// between the facet's normal and the light to the ambient level / 256. A
// colour c whose shade range is s is drawn c + trunc(s (1 - I) + 0.49). With
// the shade ranges 7 - c mod 8, colour 16 has s = 7 and ambient 64 gives 0.25:
//   light from the facet's front: I = 0.8125, 16 + trunc(1.3125 + 0.49) = 17
//   light along the facet:        I = 0.25,   16 + trunc(5.25 + 0.49)   = 21
//   light from behind:            I = 0,      16 + trunc(7 + 0.49)      = 23
// The square is the box face z = 0, its front towards -z (the eye's side).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_horizon.h"
#include "editors/world/world_lighting.h"
#include "editors/world/world_tree.h"
#include "engine/core/undo.h"
#include "engine/dialogue/resources.h"
#include "engine/run/fog.h"
#include "host/headless/headless_host.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/light_object_dialog.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/world_dialogs.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

using Block = std::vector<uint8_t>;

TEST(EditorLight, VectorAndAmbientPercentagesAreTheHandWorkedOnes) {
    struct Case {
        uint16_t elevation, azimuth;
        int32_t x, y, z;
    } cases[] = {
        {0, 0, 4000, 0, 0},
        {0x4000, 0, 0, 4000, 0},       // straight up
        {0, 0x4000, 0, 0, 4000},       // a quarter turn round
        {0, 0xC000, 0, 0, -4000},      // three quarters round
        // 45 degrees up: sin = cos = 11585 / 16384; 11585 x 4000 >> 14 = 2828.
        {0x2000, 0x8000, -2828, 2828, 0},
    };
    for (const Case& c : cases) {
        int32_t v[3];
        EditorLightVector(c.elevation, c.azimuth, 4000, v);
        EXPECT_EQ(v[0], c.x) << c.elevation << " " << c.azimuth;
        EXPECT_EQ(v[1], c.y) << c.elevation << " " << c.azimuth;
        EXPECT_EQ(v[2], c.z) << c.elevation << " " << c.azimuth;
    }
    EXPECT_EQ(AmbientPercent(0), 0);
    EXPECT_EQ(AmbientPercent(255), 100);
    EXPECT_EQ(AmbientPercent(64), 25);  // (6400 + 99) / 255
    EXPECT_EQ(AmbientLevel(0), 0);
    EXPECT_EQ(AmbientLevel(100), 255);
    EXPECT_EQ(AmbientLevel(25), 63);
    // The record of the preview light.
    ResetEditorLighting();
    EXPECT_EQ(LoadI16(gEditorLightRecord, ATTRHEAD_TYPE), ATTR_LIGHT_SOURCE);
    EXPECT_EQ(LoadU16(gEditorLightRecord, ATTRHEAD_LENGTH), 68);
    EXPECT_EQ(LoadI32(gEditorLightRecord, 4), 3000);
    EXPECT_EQ(LoadI32(gEditorLightRecord, 8), 3000);
    EXPECT_EQ(LoadI16(gEditorLightRecord, 12), -8192);
    EXPECT_EQ(LoadI32(gEditorLightRecord, 30), 4000);
    EXPECT_EQ(LoadI16(gEditorLightRecord, 54), 200);
    EXPECT_EQ(LoadI16(gEditorLightRecord, 56), 200);
    for (int i = 58; i < 64; ++i) EXPECT_EQ(gEditorLightRecord[i], 0xFF);
    EXPECT_EQ(gEditorLightElevation, 8192);
    EXPECT_EQ(gEditorAmbient, 64);
}

// Shapes: 0 a square (facet 1, colour 16, its colour section of 5 bytes); 1 five facets with colours 1..5
// and lit colours 6..10 (section 4); 2 three facets coloured 50, 51, 52; 3
// three facets coloured 16, 20, 40.
Bytes FacetsShape(int count, const Bytes& colours, const std::vector<Bytes>& extra = {}) {
    std::vector<Facet> facets;
    for (int f = 1; f <= count; ++f) facets.push_back({0, f, {0, 1, 2, 3}});
    return ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}}, facets, colours, {}, extra);
}

struct Lighting : ::testing::Test {
    int8_t shades[256];
    uint8_t* savedShades = nullptr;
    void SetUp() override {
        StartEngine();
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        for (int c = 0; c < 256; ++c) shades[c] = int8_t(7 - c % 8);
        savedShades = gPaletteShadeRanges;
        gPaletteShadeRanges = reinterpret_cast<uint8_t*>(shades);
        LoadShapes({QuadShapeAsStored(16), FacetsShape(5, {1, 2, 3, 4, 5}, {Section(4, {6, 7, 8, 9, 10})}),
                    FacetsShape(3, {50, 51, 52}), FacetsShape(3, {16, 20, 40})});
        // 1 (the square, its own colours) holds 2 (shape 3, no colour
        // records); 3 (the square, its own colours) stands beside 1 and holds
        // 4 (the square, no colour records).
        LoadWorldWithRoom(
            Obj{0, {}, {20000, 20000, 20000}, -1, {Attr(ATTR_CURRENT_COLOURS, {216, 7, 1, 200, 3, 1})},
                {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0,
                     {Attr(ATTR_CURRENT_COLOURS, {16, 0}), Attr(ATTR_LIT_COLOURS, {16, 0})},
                     {Obj{2, {0, 0, 500}, {200, 200, 200}, 3, {}}}},
                 Obj{3, {-100, -100, 1000}, {200, 200, 200}, 0,
                     {Attr(ATTR_CURRENT_COLOURS, {16, 0}), Attr(ATTR_LIT_COLOURS, {16, 0})},
                     {Obj{4, {0, 0, 500}, {200, 200, 200}, 0, {}}}}}},
            4096);
        ASSERT_EQ(EnterWorldEditor(), 0);
        RegisterWorldEditorDialogs();
        ResetUndoJournal();
        SetView({0, 0, 0});
        ResetEditorLighting();
        gAmbientLight = 64;
    }
    void TearDown() override {
        gPaletteShadeRanges = savedShades;
        CloseEnvironmentWindows();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Block Record(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Block(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Block{};
    }
    static Block World() { return Block(gWorldBlock + kChunkHeaderSize, gWorldBlock + gWorldBlockUsed); }
    static void Aim(uint16_t elevation, uint16_t azimuth) {
        int32_t v[3];
        EditorLightVector(elevation, azimuth, 4000, v);
        for (int i = 0; i < 3; ++i) StoreI32(gEditorLightRecord, size_t(LIGHT_POSITION + 4 * i), v[i]);
    }
};

}  // namespace

TEST_F(Lighting, TheEditorLightGivesTheHandWorkedColoursToTheSubtreeOnly) {
    struct Case {
        uint16_t elevation, azimuth;
        uint8_t colour;
    } cases[] = {{0, 0xC000, 17}, {0x4000, 0, 21}, {0, 0x4000, 23}};
    for (const Case& c : cases) {
        Aim(c.elevation, c.azimuth);
        RelightObjectByEditorLight(1);
        EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {c.colour, 0})) << c.azimuth;
        // The sibling is not lit, and its link is back.
        EXPECT_EQ(Record(3, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {16, 0}));
        EXPECT_EQ(StoredObjectLink(GetObjectHeader(1), OBJ_SIBLING), GetObjectHeader(3));
    }
    // A brighter ambient level: 192 / 256 alone along the facet gives
    // 16 + trunc(7 x 0.25 + 0.49) = 18.
    gAmbientLight = 192;
    Aim(0x4000, 0);
    RelightObjectByEditorLight(1);
    EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {18, 0}));
}

// Both options on object 2 (no colour records): current colours from its
// shape, lit colours a copy lowered to the start of each shade range (16
// stays, 20 goes to 16, 40 stays), inserted after the current ones; Undo
// puts back every byte.
TEST_F(Lighting, OptionsAddTheColourRecordsAndUndoTakesThemBack) {
    const Block before = World();
    BeginUndoStep();
    ApplyLightingOptions(GetObjectHeader(1), LIGHTOPT_ADD_CURRENT | LIGHTOPT_ADD_LIT, 0);
    RecordUndoStepHeader(0);
    EXPECT_EQ(Record(2, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {16, 20, 40, 0}));
    EXPECT_EQ(Record(2, ATTR_LIT_COLOURS), Attr(ATTR_LIT_COLOURS, {16, 16, 40, 0}));
    const uint8_t* current = GetObjectAttr(2, ATTR_CURRENT_COLOURS);
    EXPECT_EQ(current + LoadU16(current, ATTRHEAD_LENGTH), GetObjectAttr(2, ATTR_LIT_COLOURS));
    // Object 1 had both; the sibling 3 is outside depth 0.
    EXPECT_EQ(Record(1, ATTR_LIT_COLOURS), Attr(ATTR_LIT_COLOURS, {16, 0}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
}

// The square's colour section is 5 bytes, a byte short of the colour
// records' least length: both options on object 4 give records of 6 bytes
// (the colour, then a zero), the world passes the verifier and Undo takes
// both records back.
TEST_F(Lighting, OptionsOnOneFacetGiveRecordsOfTheLeastLength) {
    const Block before = World();
    BeginUndoStep();
    ApplyLightingOptions(GetObjectHeader(4), LIGHTOPT_ADD_CURRENT | LIGHTOPT_ADD_LIT, 0);
    RecordUndoStepHeader(0);
    EXPECT_EQ(Record(4, ATTR_CURRENT_COLOURS), (Block{1, 0, 6, 0, 16, 0}));
    EXPECT_EQ(Record(4, ATTR_LIT_COLOURS), (Block{23, 0, 6, 0, 16, 0}));
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
}

// A light source stored or deleted in its attribute dialog relights the
// world: Undo gives back the colours the relight changed with the record,
// and Redo the relit ones.
TEST_F(Lighting, UndoOfALightSourceGivesBackTheColoursItsRelightChanged) {
    SetCurrentObject(2);
    const Block before = World();
    // "Create it?" answered OK, then the record with a bright light.
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_LIG_BRIGHTNESS, "30000"), DialogPress(IDOK)});
    DispatchWorldCommand(kAttributeCommandBase + ATTR_LIGHT_SOURCE);
    ASSERT_NE(GetObjectAttr(2, ATTR_LIGHT_SOURCE), nullptr);
    HeadlessClearAlerts();
    const Block lit = World();
    // The relight changed some object's colours outside the new record.
    ASSERT_NE(Record(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {16, 0}));
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    DispatchWorldCommand(WORLDCMD_REDO);
    EXPECT_EQ(World(), lit);
    // Deleted: Undo gives back the record and the colours as they were lit.
    HeadlessDialogs().Queue({DialogPress(IDC_LIG_DELETE)});
    DispatchWorldCommand(kAttributeCommandBase + ATTR_LIGHT_SOURCE);
    EXPECT_EQ(GetObjectAttr(2, ATTR_LIGHT_SOURCE), nullptr);
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), lit);
    EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
}

TEST_F(Lighting, ShapeTypeKeepsOrResizesTheColourRecords) {
    SetCurrentObject(1);
    const Block before = World();
    // Shape 3 has three facets against the square's one: the records take
    // shape 3's three colours (the lit ones too: it has no section 4).
    ASSERT_TRUE(SetObjectShapeType(3));
    EXPECT_EQ(LoadI16(GetObjectHeader(1), OBJ_SHAPE), 3);
    EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), (Block{1, 0, 7, 0, 16, 20, 40}));
    EXPECT_EQ(Record(1, ATTR_LIT_COLOURS), (Block{23, 0, 7, 0, 16, 20, 40}));
    // Shape 2: the same highest facet number (3): the records stay.
    ASSERT_TRUE(SetObjectShapeType(2));
    EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), (Block{1, 0, 7, 0, 16, 20, 40}));
    // Shape 1: five facets; current colours from section 3, lit from section 4.
    ASSERT_TRUE(SetObjectShapeType(1));
    EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), (Block{1, 0, 9, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Record(1, ATTR_LIT_COLOURS), (Block{23, 0, 9, 0, 6, 7, 8, 9, 10}));
    for (int i = 0; i < 3; ++i) UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), before);
    // An object without colour records changes only its shape.
    SetCurrentObject(2);
    ASSERT_TRUE(SetObjectShapeType(1));
    EXPECT_TRUE(Record(2, ATTR_CURRENT_COLOURS).empty());
    EXPECT_EQ(LoadI16(GetObjectHeader(2), OBJ_SHAPE), 1);
}

TEST_F(Lighting, AmbientLightTakesPercentagesAndRefusesOutOfRange) {
    int32_t fromPrefs = 0;
    uint8_t* entry = FindConfigEntry(CFG_GENERAL, 0, CONFIG_LAYOUT_THEN_PREFS, &fromPrefs);
    ASSERT_NE(entry, nullptr);
    entry[GENERAL_AMBIENT] = 128;
    gDirtyFlags = 0;
    // The dialog opens on 25 (level 64) and 50 ((12800 + 99) / 255); Escape changes nothing.
    HeadlessDialogs().Queue({DialogEscape()});
    WorldCmd_AmbientLight();
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs().front().controls) {
        if (c.id == IDC_AMBIENT_CURRENT) {
            EXPECT_EQ(c.text, "25");
        }
        if (c.id == IDC_AMBIENT_INITIAL) {
            EXPECT_EQ(c.text, "50");
        }
    }
    EXPECT_EQ(gAmbientLight, 64);
    EXPECT_EQ(gDirtyFlags, 0u);
    HeadlessDialogs().Queue({DialogSetText(IDC_AMBIENT_CURRENT, "50"), DialogSetText(IDC_AMBIENT_INITIAL, "100"),
                             DialogPress(IDOK)});
    WorldCmd_AmbientLight();
    EXPECT_EQ(gAmbientLight, 127);  // 50 x 255 / 100
    EXPECT_EQ(entry[GENERAL_AMBIENT], 255);
    EXPECT_EQ(gDirtyFlags, uint32_t(fromPrefs ? CHUNKBIT_PREFERENCES : CHUNKBIT_CONFIG));
    // 101 is refused with the framework's message; nothing changes.
    HeadlessClearAlerts();
    HeadlessDialogs().Queue({DialogSetText(IDC_AMBIENT_CURRENT, "101"), DialogPress(IDOK), DialogEscape()});
    WorldCmd_AmbientLight();
    EXPECT_EQ(gAmbientLight, 127);
    ASSERT_FALSE(HeadlessAlerts().empty());
    EXPECT_NE(HeadlessAlerts().front().text.find("100"), std::string::npos);
}

namespace {
ScriptedModelessWindow* Window(int32_t number) { return HeadlessDialogs().Modeless(number); }
}  // namespace

// Fog off at first. Enable, start 1000, end 3000, colour 40 picked: OK
// leaves the record so; Cancel puts back all 98 bytes, and both mark the
// configuration changed.
TEST_F(Lighting, FogDialogEditsTheEnvironmentRecordAndCancelRestoresIt) {
    ASSERT_NE(gEnvironment, nullptr);
    StoreU32(gEnvironment, ENV_OPTIONS, LoadU32(gEnvironment, ENV_OPTIONS) & ~kEnvFogModeBits);
    const Block before(gEnvironment, gEnvironment + kEnvironmentSize);
    for (bool ok : {false, true}) {
        gDirtyFlags = 0;
        for (auto action : {DialogPress(IDC_FOG_ENABLE), DialogSetText(IDC_FOG_START, "1000"),
                            DialogSetText(IDC_FOG_END, "3000"), DialogPickColour(IDC_FOG_GRID, 40),
                            DialogLook([] {}), DialogPress(ok ? IDOK : IDCANCEL)})
            HeadlessPostPerPump([action] {
                ASSERT_NE(Window(IDD_FOG), nullptr);
                Window(IDD_FOG)->Act(action);
            });
        WorldCmd_Fog();
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_CONFIG, uint32_t(CHUNKBIT_CONFIG));
        if (!ok) {
            EXPECT_EQ(Block(gEnvironment, gEnvironment + kEnvironmentSize), before);
            continue;
        }
        EXPECT_EQ(LoadU32(gEnvironment, ENV_OPTIONS) & kEnvFogModeBits, 0x10u);
        EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_START), 1000);
        EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_START_INITIAL), 1000);
        EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_END), 3000);
        EXPECT_EQ(LoadI32(gEnvironment, ENV_FOG_END_INITIAL), 3000);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(gEnvironment[ENV_FOG_COLOUR + i], gPaletteRgb[3 * 40 + i]);
            EXPECT_EQ(gEnvironment[ENV_FOG_COLOUR_INITIAL + i], gPaletteRgb[3 * 40 + i]);
        }
    }
    // Unchecking and checking again brings back the mode the record had at opening.
    StoreU32(gEnvironment, ENV_OPTIONS, (LoadU32(gEnvironment, ENV_OPTIONS) & ~kEnvFogModeBits) | 0x20);
    const uint32_t opened = LoadU32(gEnvironment, ENV_OPTIONS);
    uint32_t unchecked = 0;
    HeadlessPostPerPump([] { Window(IDD_FOG)->Act(DialogPress(IDC_FOG_ENABLE)); });
    HeadlessPostPerPump([&] { unchecked = LoadU32(gEnvironment, ENV_OPTIONS); });
    HeadlessPostPerPump([] { Window(IDD_FOG)->Act(DialogPress(IDC_FOG_ENABLE)); });
    HeadlessPostPerPump([] { Window(IDD_FOG)->Act(DialogPress(IDOK)); });
    WorldCmd_Fog();
    EXPECT_EQ(unchecked, opened & ~kEnvFogModeBits);
    EXPECT_EQ(LoadU32(gEnvironment, ENV_OPTIONS), opened);
}

// Sky colour 50 picked, ground bands "Quick Dark" chosen, OK: the root's
// horizon record is {1, 10, 50, sky 1, sky 2, ground, ground 1, 254}; Cancel
// after the same changes leaves the settings as they were.
TEST_F(Lighting, HorizonOkWritesTheRootRecordAndCancelRestores) {
    const uint8_t sky1 = gHorizonSkyBands, sky2 = gHorizonSkyBandStep, ground = gHorizonGroundColour,
                  ground1 = gHorizonGroundBands;
    const uint8_t sky = gHorizonSkyColour, ground2 = gHorizonGroundBandStep;
    for (bool ok : {false, true}) {
        for (auto action : {DialogPickColour(IDC_HORIZON_SKY_GRID, 50), DialogSelect(IDC_HORIZON_GROUND_BANDS, 3),
                            DialogLook([] {}), DialogPress(ok ? IDOK : IDCANCEL)})
            HeadlessPostPerPump([action] {
                ASSERT_NE(Window(IDD_HORIZON), nullptr);
                Window(IDD_HORIZON)->Act(action);
            });
        WorldCmd_Horizon();
        if (!ok) {
            EXPECT_EQ(gHorizonSkyColour, sky);
            EXPECT_EQ(gHorizonGroundBandStep, ground2);
            EXPECT_EQ(Record(0, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {216, 7, 1, 200, 3, 1}));
            continue;
        }
        EXPECT_EQ(gHorizonSkyColour, 50);
        EXPECT_EQ(gHorizonGroundBandStep, 254);
        EXPECT_EQ(Record(0, ATTR_CURRENT_COLOURS), (Block{1, 0, 10, 0, 50, sky1, sky2, ground, ground1, 254}));
    }
    EXPECT_EQ(HorizonBandRow(3), -1);
    EXPECT_EQ(HorizonBandValue(4), 255);
}

// Object Lighting as the user runs it: both options kept, then in the light
// tool the elevation moved to 0 and the azimuth to three quarters round (the
// light on the squares' fronts). OK: object 1 is 17; its child 2 got its
// shape's colours, lit colours lowered (16, 16, 40), then lit fully:
// 17, 17 and 40 + trunc(7 x 0.1875 + 0.49) = 41; the sibling 3 stays 16.
// Cancel takes back every byte. The world's ambient level comes back.
TEST_F(Lighting, ObjectLightingLightsTheSubtreeAndCancelTakesItBack) {
    SetCurrentObject(1);
    gAmbientLight = 100;
    const size_t used = size_t(gWorldBlockUsed);
    for (bool ok : {false, true}) {
        HeadlessDialogs().Queue({DialogPress(IDOK)});  // the options as they are (both)
        // The tool pumps once before its window is made.
        HeadlessPostPerPump([] {});
        for (auto action : {DialogScroll(IDC_LIGHT_ELEVATION, 0), DialogScroll(IDC_LIGHT_AZIMUTH, 0xC000),
                            DialogScroll(IDC_LIGHT_AMBIENT, 64), DialogLook([] {}), DialogPress(ok ? IDOK : IDCANCEL)})
            HeadlessPostPerPump([action] {
                ASSERT_NE(Window(IDD_LIGHT_OBJECT), nullptr);
                Window(IDD_LIGHT_OBJECT)->Act(action);
            });
        WorldCmd_ObjectLighting();
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        EXPECT_EQ(gAmbientLight, 100);
        if (!ok) {
            // The frames drawn meanwhile rewrite the headers' run-time
            // fields, so the records are compared.
            EXPECT_EQ(size_t(gWorldBlockUsed), used);
            EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {16, 0}));
            EXPECT_TRUE(Record(2, ATTR_CURRENT_COLOURS).empty());
            EXPECT_TRUE(Record(2, ATTR_LIT_COLOURS).empty());
            continue;
        }
        EXPECT_EQ(Record(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {17, 0}));
        EXPECT_EQ(Record(2, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {17, 17, 41, 0}));
        EXPECT_EQ(Record(2, ATTR_LIT_COLOURS), Attr(ATTR_LIT_COLOURS, {16, 16, 40, 0}));
        EXPECT_EQ(Record(3, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, {16, 0}));
        EXPECT_EQ(gEditorLightElevation, 0);
        EXPECT_EQ(gEditorLightAzimuth, 0xC000);
    }
}
