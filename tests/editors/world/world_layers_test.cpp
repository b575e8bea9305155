// The world editor's Edit Layers command with its dialog played by the
// headless host's scripted user: layers created, renamed, deleted from the
// middle, switched off and on; a switched-off layer's objects vanish from the
// world view (checked on the presented pixels), also after a layer in the
// middle was deleted; Cancel leaves the record and the bits as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_create.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/layers_dialog.h"
#include "shell/core/world_dialogs.h"
#include "tests/support/shipped_files.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Frame = std::vector<uint8_t>;

struct Entry {
    int number;
    std::string name;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Record() {
    std::vector<Entry> out;
    uint8_t* rec = FindLayerRecord();
    for (int k = 0; rec && k < gLayerCount; ++k) {
        const uint8_t* e = rec + LAYERREC_ENTRIES + kLayerEntry * k;
        out.push_back({LoadU16(e, LAYER_NUMBER), reinterpret_cast<const char*>(e + LAYER_NAME)});
    }
    return out;
}

int Layer(int n) { return LoadI16(GetObjectHeader(uint32_t(n)), OBJ_LAYER); }
void SetLayer(int n, int layer) { StoreI16(GetObjectHeader(uint32_t(n)), OBJ_LAYER, int16_t(layer)); }

const T_SCRIPTEDCONTROL& Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.control.id == id) return c;
    static T_SCRIPTEDCONTROL none{};
    ADD_FAILURE() << "no control " << id;
    return none;
}

struct Layers : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        // Objects 2, 3 and 4 on layers 2, 3 and 4 beside the built-in world's
        // anchor (object 1, layer 0).
        for (int n = 2; n <= 4; ++n) {
            const Bytes records = Layout(Obj{n, {1000 * n, 0, 0}, {100, 100, 100}});
            ASSERT_EQ(InsertObjectRecords(records.data(), nullptr, n), n);
            SetLayer(n, n);
        }
        gCurrentLayer = 4;
        std::memset(gLayerVisibility, 0, sizeof gLayerVisibility);
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Command(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    // One run of the layers command; each script plays one opening of a dialog.
    static void EditLayers(std::vector<std::vector<T_DIALOGACTION>> scripts) {
        for (auto& s : scripts) HeadlessDialogs().Queue(std::move(s));
        Command(WORLDCMD_EDIT_LAYERS);
    }
    static Frame Presented() {
        RedrawWorldView();
        const T_DISPLAYSURFACE s = DisplayDeviceSurface();
        return {s.presented, s.presented + s.width * s.height};
    }
};

// A world whose record names layers 0 and 1 gets entries up to the highest
// layer in use (4); Delete of "Layer 2" from the middle, Off on the row that
// then shows "Layer 3", a rename in place by a double click on the name
// (cut to 33 characters), Add (the free number 2 again) and Make Current of
// the last chosen row; OK stores it all: the deleted layer's object goes to
// layer 0, and the switched-off bit is layer 3's, the layer the row shows.
TEST_F(Layers, DeleteInTheMiddleRenameSwitchOffAddAndMakeCurrent) {
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_EDIT_LAYERS));
    gCurrentLayer = 0;
    const std::string longName = "Walls and floors of the north wing";  // 34 characters
    EditLayers({
        {DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_DELETE)},
        {DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_OFF), DialogDoubleClick(IDC_LAYERS_LIST, 3, 10),
         DialogPress(IDC_LAYERS_ADD)},
        {DialogSetText(IDC_EDIT_BOX_TEXT, longName), DialogEnter()},  // the edit box over row 3
        {DialogPress(IDC_LAYERS_MAKE_CURRENT)},
        {DialogPress(IDOK)},
    });
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].title, "Edit Layers");
    EXPECT_EQ(Control(runs[0], IDC_LAYERS_LIST).text, "Default\t Y\nSystem\t Y\nLayer 2\t Y\nLayer 3\t Y\nLayer 4\t Y");
    EXPECT_EQ(Control(runs[0], IDC_LAYERS_CURRENT).text, "Default");
    EXPECT_EQ(runs[1].templateNumber, IDD_EDIT_BOX);
    EXPECT_EQ(runs[1].controls[0].text, longName);
    EXPECT_EQ(Control(runs[2], IDC_LAYERS_LIST).text,
              "Default\t Y\nSystem\t Y\nLayer 3\t n\nWalls and floors of the north win\t Y");
    EXPECT_EQ(Control(runs[3], IDC_LAYERS_LIST).text,
              "Default\t Y\nSystem\t Y\nLayer 3\t n\nWalls and floors of the north win\t Y\nLayer 2\t Y");
    // The rows chosen for Add are chosen again.
    EXPECT_EQ(Control(runs[3], IDC_LAYERS_LIST).chosen, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Control(runs[4], IDC_LAYERS_CURRENT).text, "Walls and floors of the north win");

    EXPECT_EQ(Record(), (std::vector<Entry>{{0, "Default"}, {1, "System"}, {3, "Layer 3"}, {4, "Walls and floors of the north win"}, {2, "Layer 2"}}));
    EXPECT_EQ(Layer(2), 0);
    EXPECT_EQ(Layer(3), 3);
    EXPECT_EQ(Layer(4), 4);
    EXPECT_EQ(gCurrentLayer, 4);
    EXPECT_EQ(gLayerVisibility[0], 1u << 3);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_WORLD);
}

// Cancel after a Delete and an Off keeps the record, the objects' layers and
// the switched-off bits; layer 0 survives a Delete even when chosen.
TEST_F(Layers, CancelKeepsEverythingAndLayerZeroStays) {
    EditLayers({{DialogSelect(IDC_LAYERS_LIST, 0), DialogSelect(IDC_LAYERS_LIST, 3), DialogPress(IDC_LAYERS_DELETE)},
                {DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_OFF), DialogPress(IDCANCEL)}});
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(Control(runs[1], IDC_LAYERS_LIST).text, "Default\t Y\nSystem\t Y\nLayer 2\t n\nLayer 4\t Y");
    const std::vector<Entry> all = {{0, "Default"}, {1, "System"}, {2, "Layer 2"}, {3, "Layer 3"}, {4, "Layer 4"}};
    EXPECT_EQ(Record(), all);
    EXPECT_EQ(Layer(3), 3);
    EXPECT_EQ(gLayerVisibility[0], 0u);

    // The same with OK: layer 3 goes, layer 0 stays.
    EditLayers({{DialogSelect(IDC_LAYERS_LIST, 0), DialogSelect(IDC_LAYERS_LIST, 3), DialogPress(IDC_LAYERS_DELETE)},
                {DialogPress(IDOK)}});
    EXPECT_EQ(Record(), (std::vector<Entry>{{0, "Default"}, {1, "System"}, {2, "Layer 2"}, {4, "Layer 4"}}));
    EXPECT_EQ(Layer(3), 0);
}

// Row 1 is never chosen, and a double click on its name renames nothing,
// while one right of the name column switches its layer off.
TEST_F(Layers, TheSecondRowIsNeverChosenNorRenamed) {
    EditLayers({{DialogSelect(IDC_LAYERS_LIST, 1), DialogSelect(IDC_LAYERS_LIST, 4), DialogDoubleClick(IDC_LAYERS_LIST, 1, 20),
                 DialogDoubleClick(IDC_LAYERS_LIST, 1, kLayerNameColumn + 1), DialogPress(IDOK)}});
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Control(runs[0], IDC_LAYERS_LIST).chosen, (std::vector<int32_t>{4}));
    EXPECT_EQ(Record()[1], (Entry{1, "System"}));
    EXPECT_EQ(gLayerVisibility[0], 1u << 1);
}

// The view stops drawing a switched-off layer's objects when Redraw is
// pressed, with the rows tied to layer numbers after a middle layer went:
// the anchor on layer 3 vanishes when the row showing "Layer 3" (row 2 once
// layer 2 is deleted) is switched off. The frame then equals one drawn with
// the anchor moved far out of sight.
TEST(LayersView, SwitchedOffLayerVanishesFromTheView) {
    ShippedHome home;
    ASSERT_EQ(InitEngine(home.file("DEFAULT.KMX").c_str()), 0);
    SelectView(0);
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    ASSERT_EQ(EnterWorldEditor(), 0);
    HeadlessDialogs().ClearRuns();
    for (int n = 2; n <= 4; ++n) {
        const Bytes records = Layout(Obj{n, {1000 * n, 0, 0}, {100, 100, 100}});
        ASSERT_EQ(InsertObjectRecords(records.data(), nullptr, n), n);
        SetLayer(n, n);
    }
    std::memset(gLayerVisibility, 0, sizeof gLayerVisibility);
    // The plan view over the anchor (a plate 20000 x 300 x 20000), nothing selected.
    SetLayer(1, 3);
    SetCurrentObject(1);
    Layers::Command(WORLDCMD_PLAN);
    SetCurrentObject(-1);
    const Frame shown = Layers::Presented();
    uint8_t* anchor = GetObjectHeader(1);
    const int32_t x = LoadI32(anchor, OBJ_POSITION);
    StoreI32(anchor, OBJ_POSITION, x + 1000000000);
    const Frame without = Layers::Presented();
    StoreI32(anchor, OBJ_POSITION, x);
    ASSERT_NE(shown, without) << "the anchor must be in sight";

    Layers::EditLayers({{DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_DELETE)},
                {DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_OFF), DialogPress(IDC_LAYERS_REDRAW), DialogPress(IDOK)}});
    EXPECT_TRUE(LayerHidden(3));
    EXPECT_FALSE(LayerHidden(2));
    EXPECT_EQ(Layers::Presented(), without);

    // On again: drawn again.
    Layers::EditLayers({{DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_ON), DialogPress(IDOK)}});
    EXPECT_FALSE(LayerHidden(3));
    EXPECT_EQ(Layers::Presented(), shown);
    ExitWorldEditor();
    RunExitRoutines();
}

}  // namespace
