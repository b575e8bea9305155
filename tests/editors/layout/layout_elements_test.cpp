// The layout editor's element and configuration commands on the real engine
// with the element dialogs answered by the scripted runner: new windows,
// instruments and icons give hand-worked records and discarding restores the
// bytes; Cancel of a new element removes it again, of an existing one changes
// nothing; a duplicated instrument gets its own variable; the window
// dialogue's arithmetic of relative places; the dialogs' own behaviour (the
// colour radio buttons, the user-instrument type's range, auto scale, the
// KPL button); taking over a configuration file's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/layout/layout_configuration.h"
#include "editors/layout/layout_elements.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_records.h"
#include "editors/layout/layout_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/run/background.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/layout_element_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "tests/editors/layout/layout_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

struct LayoutElements : ::testing::Test {
    ShippedEngine e;
    void SetUp() override {
        gLayoutScriptMode = 1;
        gLayoutElementMask = LAYMASK_WINDOWS | LAYMASK_ICONS | LAYMASK_INSTRUMENTS;
        gDirtyFlags = 0;
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        PointerDeviceSet(0, 0, 0);
    }
    void TearDown() override {
        if (gLayoutEditorRunning) LeaveLayoutEditor();
        gLayoutScriptMode = 0;
    }
    // Window 1 (a screen layout's head with icon set 0, rectangle 50..150 x
    // 40..120) with a decimal instrument of variable 9 at 10, 10; icon set 0
    // with one icon at 200, 20 of 16 x 16 running `command`.
    static void Install(std::initializer_list<Bytes> more = {}, uint32_t command = 0x46000001) {
        std::vector<Bytes> records = {WindowRecord(0x20, 0, 50, 40, 100, 80, {Instrument(10, 10, 4, 1, 0, 9)}),
                                      IconSet({Icon(200, 20, 16, 16, command)})};
        Bytes c(256, 0);
        std::memcpy(c.data(), "CNFG", 4);
        for (const Bytes& r : records) c.insert(c.end(), r.begin(), r.end());
        for (const Bytes& r : more) c.insert(c.end(), r.begin(), r.end());
        Put16(c, -1), Put16(c, 4);
        InstallChunks(c, Chunk({}));
    }
    static Bytes Config() { return Bytes(gLayoutBlock, gLayoutBlock + gLayoutBlockUsed); }
    static Bytes Record(const uint8_t* p, int32_t n) { return Bytes(p, p + n); }
    static int Find(int16_t kind, int view = 1) {
        for (int k = 0; k < kLayoutElementSlots; ++k)
            if (gLayoutElements[k].kind == kind && gLayoutElements[k].view == view) return k;
        return -1;
    }
    static void Select(int k) {
        for (T_LAYOUTELEMENT& x : gLayoutElements) x.flags = 0;
        gLayoutElements[k].flags = LAYELEM_SELECTED | LAYELEM_CURRENT;
    }
    static void Run(uint32_t code, void (*command)()) {
        gCurrentLayoutCommand = code;
        command();
    }
    static const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t id) {
        for (const T_SCRIPTEDCONTROL& c : run.controls)
            if (c.id == id) return &c;
        return nullptr;
    }
};

// A configuration file's chunk: the banner, tag and version in the header.
Bytes ConfigurationFile(std::initializer_list<Bytes> records) {
    Bytes c = Chunk(records);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(c.data() + CHUNK_TAG, "CNFG", 4);
    c[CHUNK_VERSION_MAJOR] = 5;
    c[CHUNK_VERSION_MINOR] = 10;
    return c;
}

// An instrument as it stands once the editor drew it again: the value and
// style it was drawn with are its variable's.
Bytes Drawn(int x, int y, int w, int h, int kind, int variable, uint32_t value, uint32_t style) {
    Bytes r;
    Put16(r, x), Put16(r, y), Put16(r, w), Put16(r, h), Put16(r, kind), Put16(r, variable);
    Put32(r, value), Put32(r, style);
    return r;
}

}  // namespace

TEST_F(LayoutElements, ANewNumberInstrumentTakesVariable0MakesTheDefaultsRecordAndDiscardRestoresTheBytes) {
    Install();
    // The bytes at entry: the rectangle the editor computes and the
    // instrument as drawn are in the records already.
    ComputeViewRect(ViewRecord(1));
    gInstrumentVariables[9] = 0;
    gInstrumentStyles[9] = 0;
    const Bytes before = Config();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    // The kind list, in alphabetical order: four bars, "Binary number", then
    // "Decimal number" in row 5; then the number dialog.
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKMULTI_LIST, 5), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_LINSTR_X, "30"), DialogSetText(IDC_LINSTR_Y, "40"),
                             DialogSetText(IDC_LINSTR_WIDTH, "5"), DialogSetText(IDC_LINSTR_HEIGHT, "1"),
                             DialogSetText(IDC_LINSTR_VALUE, "1234"), DialogPress(IDOK)});
    Run(LAYOUTCMD_NEW_INSTRUMENT, LayoutCmd_NewInstrument);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    const T_SCRIPTEDRUN& dialog = HeadlessDialogs().Runs()[1];
    EXPECT_EQ(dialog.templateNumber, IDD_LAYOUT_NUMBER_INSTRUMENT);
    EXPECT_EQ(dialog.title, "Decimal Instrument");
    EXPECT_EQ(Control(dialog, IDC_LINSTR_NUMBER)->text, "2");  // slot 1, shown + 1
    EXPECT_EQ(Control(dialog, IDC_LINSTR_INDEX)->text, "1");   // variable 0, shown + 1
    const uint8_t* v = ViewRecord(1);
    ASSERT_EQ(ViewInstrumentCount(v), 2);
    // Style 0x0F010000: font 0, background 1, foreground 15 (the grid's colour kept).
    EXPECT_EQ(Record(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize, kInstrumentRecordSize),
              Drawn(30, 40, 5, 1, 0, 0, 1234, 0x0F010000));
    const uint8_t* d = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_INSTRUMENTS, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Record(d, ConfigEntryLength(d)), Defaults({{0, 1234, 0x0F010000}}));
    EXPECT_EQ(gInstrumentVariables[0], 1234u);
    const int k = Find(INSTRUMENT_DECIMAL);
    ASSERT_GE(k, 0);
    EXPECT_TRUE(gLayoutChanged);
    DiscardLayoutChanges();
    EXPECT_EQ(Config(), before);
}

TEST_F(LayoutElements, ANewWindowIsStoredFromTheDialogueAndCancelOfANewOneRemovesIt) {
    Install();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    const Bytes before = Config();
    HeadlessDialogs().Queue({DialogEscape()});
    Run(LAYOUTCMD_NEW_WINDOW, LayoutCmd_NewWindow);
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(ConfigWindowCount(), 1);

    // X 10, width 101, Y 20, height 61 without Relative: half sizes 50 and
    // 30, centre 60, 50; the rectangle 10..110 x 20..80.
    HeadlessDialogs().Queue({DialogSetText(IDC_LWIN_X, "10"), DialogSetText(IDC_LWIN_Y, "20"),
                             DialogSetText(IDC_LWIN_WIDTH, "101"), DialogSetText(IDC_LWIN_HEIGHT, "61"),
                             DialogPress(IDOK)});
    Run(LAYOUTCMD_NEW_WINDOW, LayoutCmd_NewWindow);
    ASSERT_EQ(ConfigWindowCount(), 2);
    const uint8_t* w = ViewRecord(2);
    ASSERT_NE(w, nullptr);
    // (The corners and the auto scale's X and Y scales follow from these.)
    const std::pair<int, int> fields[] = {
        {VIEWREC_HALF_WIDTH, 50}, {VIEWREC_HALF_HEIGHT, 30}, {VIEWREC_CENTRE_X, 60}, {VIEWREC_CENTRE_Y, 50},
        {VIEWREC_LEFT, 10},       {VIEWREC_RIGHT, 110},      {VIEWREC_TOP, 20},      {VIEWREC_BOTTOM, 80},
        {VIEWREC_FLAGS, 0x12},    {VIEWREC_PICTURE_SLOT, -1}, {VIEWREC_ICON_SET, -2}, {VIEWREC_KEY_TABLE, -2},
        {VIEWREC_START_VIEWPOINT, 0}, {VIEWREC_NEXT, -1},     {VIEWREC_INSTRUMENT_COUNT, 0},
        {VIEWREC_INITIAL, 50},    {VIEWREC_INITIAL + 2, 30}, {VIEWREC_INITIAL + 4, 60}, {VIEWREC_INITIAL + 6, 50},
        {VIEWREC_BACKDROP, -1},
    };
    for (auto [offset, value] : fields) EXPECT_EQ(LoadI16(w, size_t(offset)), value) << offset;
    EXPECT_EQ(LoadI16(ViewRecord(1), VIEWREC_NEXT), 2);
    const int k = Find(LAYKIND_WINDOW, 2);
    ASSERT_GE(k, 0);
    EXPECT_EQ(gLayoutElements[k].flags, LAYELEM_SELECTED | LAYELEM_CURRENT);

    // Cancel on an existing window changes nothing; Delete in its dialogue removes it.
    const Bytes two = Config();
    HeadlessDialogs().Queue({DialogSetText(IDC_LWIN_X, "99"), DialogEscape()});
    EXPECT_EQ(EditLayoutElement(LAYEDITMODE_EDIT), RESULT_OK);
    EXPECT_EQ(Config(), two);
    Run(LAYOUTCMD_DELETE, LayoutCmd_Delete);
    EXPECT_EQ(ConfigWindowCount(), 1);
    EXPECT_EQ(LoadI16(ViewRecord(1), VIEWREC_NEXT), -1);
}

TEST(LayoutWindowTerms, RelativeAndNegativePlacesAreHandWorked) {
    struct Case {
        uint16_t flags;
        int x, width, y, height;
        T_WINDOWTERMS want;
    } cases[] = {
        // No Relative, X -10: X + 640 - 1 = 629; half width (100 - 1) / 2 = 49.
        {0, -10, 100, 20, 50, {49, 24, 678, 44}},
        // Relative X 10: 10 - 640 + 1 = -629 (the distance from the right edge).
        {VIEWFLAG_FROM_RIGHT, 10, 100, 20, 50, {100, 50, -629, 20}},
        // Relative width 100 at x 10: 10 - 640 + 100 + 1.
        {VIEWFLAG_WIDTH_FROM_SCREEN, 10, 100, 20, 50, {-529, 50, 10, 20}},
        // No Relative, width -20 at x 10: 640 - 10 - 20 - 1 = 609, half 304.
        {0, 10, -20, 20, 50, {304, 24, 314, 44}},
        // Relative Y -5 stays; relative height -5 at ay = -5 + 479 = 474.
        {VIEWFLAG_FROM_BOTTOM | VIEWFLAG_HEIGHT_FROM_SCREEN, 0, 10, -5, -5, {10, -5, 0, -5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTermsFromDialogue(c.flags, c.x, c.width, c.y, c.height, 640, 480), c.want) << c.flags << " " << c.x;
}

TEST_F(LayoutElements, ADuplicatedInstrumentGetsItsOwnVariableWithTheSameValueAndStyle) {
    Install({Defaults({{9, 77, 0x0F020000}})});
    ASSERT_EQ(EnterLayoutEditor(), 0);
    gInstrumentVariables[9] = 77;
    gInstrumentStyles[9] = 0x0F020000;
    const int k = Find(INSTRUMENT_DECIMAL);
    ASSERT_GE(k, 0);
    Select(k);
    PointerDeviceSet(60, 70, 0);
    Run(LAYOUTCMD_DUPLICATE, LayoutCmd_Duplicate);
    const uint8_t* v = ViewRecord(1);
    ASSERT_EQ(ViewInstrumentCount(v), 2);
    EXPECT_EQ(Record(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize, kInstrumentRecordSize),
              Drawn(60, 70, 4, 1, 0, 0, 77, 0x0F020000));
    const uint8_t* d = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_INSTRUMENTS, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Record(d, ConfigEntryLength(d)), Defaults({{9, 77, 0x0F020000}, {0, 77, 0x0F020000}}));
    EXPECT_EQ(gInstrumentVariables[0], 77u);
    EXPECT_EQ(HeadlessDialogs().Runs().size(), 0u);  // placed without a dialogue
}

TEST_F(LayoutElements, ANewIconIsAppendedToTheScreenLayoutsSetAndDeleteRemovesIt) {
    Install();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    const Bytes before = Config();
    HeadlessDialogs().Queue({DialogSetText(IDC_LICON_X, "5"), DialogSetText(IDC_LICON_Y, "6"),
                             DialogSetText(IDC_LICON_WIDTH, "7"), DialogSetText(IDC_LICON_HEIGHT, "8"), DialogPress(IDOK)});
    Run(LAYOUTCMD_NEW_ICON, LayoutCmd_NewIcon);
    const uint8_t* set = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Record(set, ConfigEntryLength(set)), IconSet({Icon(200, 20, 16, 16, 0x46000001), Icon(5, 6, 7, 8, 0x46000000)}));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_FALSE(Control(HeadlessDialogs().Runs()[0], IDC_LICON_KPL)->enabled);
    Run(LAYOUTCMD_DELETE, LayoutCmd_Delete);
    set = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, 0);
    EXPECT_EQ(Record(set, ConfigEntryLength(set)), IconSet({Icon(200, 20, 16, 16, 0x46000001)}));
    // Unloading a picture that is not loaded asks nothing and changes nothing.
    gLayoutChanged = 0;
    const Bytes kept = Config();
    Run(LAYOUTCMD_UNLOAD_LAYOUT_PICTURE, LayoutCmd_UnloadLayoutPicture);
    Run(LAYOUTCMD_UNLOAD_WINDOW_PICTURE, LayoutCmd_UnloadWindowPicture);
    EXPECT_EQ(Config(), kept);
    EXPECT_FALSE(gLayoutChanged);
    (void)before;
}

TEST_F(LayoutElements, TheIconDialogsKplButtonFollowsTheFunction) {
    for (auto [command, user] : {std::pair{0x46004001u, false}, std::pair{0x46008003u, true}}) {
        Install({}, command);
        ASSERT_EQ(EnterLayoutEditor(), 0);
        Select(Find(LAYKIND_ICON));
        HeadlessDialogs().ClearRuns();
        HeadlessDialogs().Queue({DialogEscape()});
        EXPECT_EQ(EditLayoutElement(LAYEDITMODE_EDIT), RESULT_OK);
        ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
        EXPECT_EQ(Control(HeadlessDialogs().Runs()[0], IDC_LICON_KPL)->enabled, user) << std::hex << command;
        LeaveLayoutEditor();
    }
}

TEST_F(LayoutElements, TheTextDialogKeepsBothColoursAcrossTheRadioButtons) {
    Install();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    // Make it a text instrument with style 0x0F010000.
    uint8_t* r = ViewRecord(1) + VIEWREC_INSTRUMENTS;
    StoreI16(r, INSTR_KIND, INSTRUMENT_TEXT);
    gInstrumentStyles[9] = 0x0F010000;
    BuildLayoutElementList();
    Select(Find(INSTRUMENT_TEXT));
    HeadlessDialogs().Queue({DialogPickColour(IDC_LINSTR_GRID, 40), DialogPress(IDC_LINSTR_BG),
                             DialogPickColour(IDC_LINSTR_GRID, 50), DialogPress(IDC_LINSTR_FG), DialogPress(IDOK)});
    EXPECT_EQ(EditLayoutElement(LAYEDITMODE_EDIT), RESULT_OK);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].templateNumber, IDD_LAYOUT_TEXT_INSTRUMENT);
    // Foreground 40 (byte 19), background 50 (byte 18); a text instrument keeps value 0.
    EXPECT_EQ(gInstrumentStyles[9], 0x28320000u);
    r = ViewRecord(1) + VIEWREC_INSTRUMENTS;
    EXPECT_EQ(LoadU32(r, INSTR_STYLE), 0x28320000u);
    EXPECT_EQ(LoadU32(r, INSTR_VALUE), 0u);
}

TEST_F(LayoutElements, AUserInstrumentTypeBelow10IsRefusedAndAutoScaleDisablesTheXAndYScales) {
    Install();
    ASSERT_EQ(EnterLayoutEditor(), 0);
    uint8_t* r = ViewRecord(1) + VIEWREC_INSTRUMENTS;
    StoreI16(r, INSTR_KIND, 12);
    BuildLayoutElementList();
    Select(Find(12));
    // Type 9 is refused (the range alert takes the default answer); 11 is taken.
    HeadlessDialogs().Queue({DialogSetText(IDC_LINSTR_TYPE, "9"), DialogPress(IDOK), DialogSetText(IDC_LINSTR_TYPE, "11"),
                             DialogPress(IDOK)});
    EXPECT_EQ(EditLayoutElement(LAYEDITMODE_EDIT), RESULT_OK);
    r = ViewRecord(1) + VIEWREC_INSTRUMENTS;
    EXPECT_EQ(LoadI16(r, INSTR_KIND), 11);

    // The window: auto scale off at first, the scales editable; ticking it
    // disables X and Y scale and their labels at once, Z stays.
    Select(Find(LAYKIND_WINDOW));
    HeadlessDialogs().ClearRuns();
    const Bytes before = Config();
    HeadlessDialogs().Queue({DialogPress(IDC_LWIN_AUTO_SCALE), DialogEscape()});
    EditLayoutElement(LAYEDITMODE_EDIT);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs()[0];
    EXPECT_FALSE(Control(run, IDC_LWIN_X_SCALE)->enabled);
    EXPECT_FALSE(Control(run, IDC_LWIN_Y_SCALE_LABEL)->enabled);
    EXPECT_TRUE(Control(run, IDC_LWIN_Z_SCALE)->enabled);
    EXPECT_EQ(Config(), before);
}

TEST_F(LayoutElements, OpenConfigurationTakesOverTheFilesLayoutWithTheCurrentViewsCamera) {
    Install();
    // The file: a window hidden at start (flags 0x08 | 0x02), terms 30, 20,
    // 100, 90, with camera fields of its own; its icon set; its defaults.
    Bytes window = WindowRecord(0x0A, 0, 1, 1, 1, 1);
    auto at = [&](int offset, int value) {
        window[size_t(kConfigEntryHead + offset)] = uint8_t(value), window[size_t(kConfigEntryHead + offset + 1)] = uint8_t(value >> 8);
    };
    at(VIEWREC_INITIAL, 30), at(VIEWREC_INITIAL + 2, 20), at(VIEWREC_INITIAL + 4, 100), at(VIEWREC_INITIAL + 6, 90);
    at(VIEWREC_OFFSETS, 555), at(VIEWREC_SCALE, 999), at(VIEWREC_VIEWPOINT, 7);
    const Bytes set = IconSet({Icon(1, 2, 3, 4, 0x46000005)});
    const Bytes defaults = Defaults({{4, 44, 0x0F030000}});
    Bytes file = ConfigurationFile({window, set, defaults});
    const std::string path = e.file("IMPORT.CFG");
    ASSERT_GT(SaveChunkFile(path.c_str(), file.data(), int32_t(file.size()), "CNFG", 0), 0);

    ASSERT_EQ(EnterLayoutEditor(), 0);
    // The current view's camera: offsets, rotation offsets, locks, scale, viewpoints.
    StoreI32(gCurrentView, VIEWREC_OFFSETS, 1000), StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, 2000);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 8, 3000);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS, 11), StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2, 22);
    StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 4, 33);
    gCurrentView[VIEWREC_LOCKS] = 5;
    StoreI16(gCurrentView, VIEWREC_SCALE, 256), StoreI16(gCurrentView, VIEWREC_START_VIEWPOINT, 3);
    StoreI16(gCurrentView, VIEWREC_VIEWPOINT, 4);
    const std::string folder = gDefaultDir;
    ASSERT_EQ(ImportLayoutFromPath(path.c_str()), 0);
    EXPECT_EQ(gDefaultDir, folder);
    ASSERT_EQ(ConfigWindowCount(), 1);
    const uint8_t* v = ViewRecord(1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(LoadI32(v, VIEWREC_OFFSETS), 1000);
    EXPECT_EQ(LoadI32(v, VIEWREC_OFFSETS + 8), 3000);
    EXPECT_EQ(LoadI16(v, VIEWREC_ROT_OFFSETS + 4), 33);
    EXPECT_EQ(v[VIEWREC_LOCKS], 5);
    EXPECT_EQ(LoadI16(v, VIEWREC_SCALE), 256);
    EXPECT_EQ(LoadI16(v, VIEWREC_START_VIEWPOINT), 3);
    EXPECT_EQ(LoadI16(v, VIEWREC_VIEWPOINT), 4);
    // The geometry from the terms; hidden because hidden at start.
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_WIDTH), 30);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_Y), 90);
    EXPECT_EQ(LoadU16(v, VIEWREC_FLAGS) & (VIEWFLAG_HIDDEN | VIEWFLAG_HIDDEN_AT_START), VIEWFLAG_HIDDEN | VIEWFLAG_HIDDEN_AT_START);
    const uint8_t* s = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Record(s, ConfigEntryLength(s)), set);
    EXPECT_EQ(FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, 1), nullptr);
    EXPECT_EQ(gInstrumentVariables[4], 44u);
    EXPECT_EQ(gInstrumentStyles[9], 0xFF010000u);
    // Discard returns to the imported layout.
    const Bytes imported = Config();
    gLayoutChanged = 1;
    DiscardLayoutChanges();
    EXPECT_EQ(Config(), imported);

    // A file without windows gives the default layout; one without a
    // configuration chunk changes nothing.
    Bytes empty = ConfigurationFile({defaults});
    const std::string none = e.file("NOWIN.CFG");
    ASSERT_GT(SaveChunkFile(none.c_str(), empty.data(), int32_t(empty.size()), "CNFG", 0), 0);
    ASSERT_EQ(ImportLayoutFromPath(none.c_str()), 0);
    EXPECT_EQ(ConfigWindowCount(), 1);
    EXPECT_EQ(LoadU16(ViewRecord(1), VIEWREC_FLAGS) & VIEWFLAG_WHOLE_SCREEN, VIEWFLAG_WHOLE_SCREEN);
    const Bytes kept = Config();
    EXPECT_EQ(ImportLayoutFromPath(e.file("MISSING.CFG").c_str()), -1);
    EXPECT_EQ(Config(), kept);
}
