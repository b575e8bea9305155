// The object property dialogs as the world editor's user meets them, played
// by the headless host's scripted user: Define Properties... on an object
// without properties asks first, then two properties are added through Edit
// Property (a duplicate name refused on the way), one moved up and one value
// edited in place; OK stores the hand-worked record. Properties... shows the
// values: a long out of its range is refused and the dialog stays, then the
// values are stored. Delete removes the record, and Properties... then says
// that the object has none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_clip_art.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_properties.h"
#include "editors/world/world_tree.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/preferences.h"
#include "shell/core/properties_dialogs.h"
#include "shell/core/startup_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

Bytes RecordOf(int n) {
    const uint8_t* r = ObjectPropertyRecord(int16_t(n));
    return r ? Bytes(r, r + LoadU16(r, 2)) : Bytes();
}

// "Colour" string "red" of length 8 with choices red and blue, then "Speed"
// long `speed` with no minimum and maximum 10: 8 + 2 x 46 = 100 bytes of
// head and entries, the field at 100, the choices at 108: 118 bytes.
Bytes Expected(int32_t speed, const char* colour) {
    Bytes r(118, 0);
    StoreI16(r.data(), 0, 31);
    StoreU16(r.data(), 2, 118);
    StoreI16(r.data(), 4, 2);
    StoreI16(r.data(), 6, 1);
    StoreI16(r.data(), 8, 1);
    std::memcpy(r.data() + 10, "Colour", 6);
    StoreI32(r.data(), 8 + 34, 100);
    StoreI32(r.data(), 8 + 38, 8);
    StoreI32(r.data(), 8 + 42, 108);
    StoreI16(r.data(), 54, 0);
    std::memcpy(r.data() + 56, "Speed", 5);
    StoreI32(r.data(), 54 + 34, speed);
    StoreU32(r.data(), 54 + 38, 0x80000000u);
    StoreI32(r.data(), 54 + 42, 10);
    std::memcpy(r.data() + 100, colour, std::strlen(colour));
    std::memcpy(r.data() + 108, "red\0blue\0", 9);
    return r;
}

const T_SCRIPTEDRUN* RunOf(int32_t templateNumber, int nth = 0) {
    for (const T_SCRIPTEDRUN& r : HeadlessDialogs().Runs())
        if (r.templateNumber == templateNumber && nth-- == 0) return &r;
    return nullptr;
}

const T_SCRIPTEDCONTROL* ControlOf(const T_SCRIPTEDRUN* run, int32_t id) {
    if (run)
        for (const T_SCRIPTEDCONTROL& c : run->controls)
            if (c.control.id == id) return &c;
    return nullptr;
}

struct PropertyDialogs : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0}}});
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        SetCurrentObject(1);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override { RunExitRoutines(); }
};

}  // namespace

TEST_F(PropertyDialogs, DefineSetAndDelete) {
    ASSERT_TRUE(WorldCommandAvailable(WORLDCMD_DEFINE_PROPERTIES));
    ASSERT_TRUE(WorldCommandAvailable(WORLDCMD_PROPERTIES));
    // Alerts run through the same scripted user: an alert takes the queued
    // alert answer first (the question whether to create the properties),
    // else the next script (an empty one gives the alert's default answer).
    // Object Properties: Add twice, choose the second row, Move Up, a double
    // click on the Value of row 1 (Speed), OK.
    HeadlessDialogs().Queue({DialogPress(IDC_PROPS_ADD), DialogPress(IDC_PROPS_ADD), DialogSelect(IDC_PROPS_LIST, 1),
                             DialogPress(IDC_PROPS_UP), DialogDoubleClick(IDC_PROPS_LIST, 1, 170), DialogPress(IDOK)});
    // Edit Property: "Speed" long 5 up to 10.
    HeadlessDialogs().Queue({DialogSelect(IDC_PROP_TYPE, 0), DialogSetText(IDC_PROP_NAME, "Speed"), DialogSetText(IDC_PROP_VALUE, "5"),
                             DialogSetText(IDC_PROP_MAX, "10"), DialogPress(IDOK)});
    // Edit Property: "Speed" again (refused as a duplicate), then the string.
    HeadlessDialogs().Queue({DialogSelect(IDC_PROP_TYPE, 2), DialogSetText(IDC_PROP_NAME, "Speed"), DialogSetText(IDC_PROP_VALUE, "red"),
                             DialogSetText(IDC_PROP_LENGTH, "8"), DialogSetText(IDC_PROP_CHOICES, "red\r\nblue\r\n"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({});  // "Duplicate name"
    HeadlessDialogs().Queue({DialogSetText(IDC_PROP_NAME, "Colour"), DialogPress(IDOK)});
    // The value of Speed edited in place: 11 is beyond its maximum and is refused.
    HeadlessDialogs().Queue({DialogSetText(IDC_PROP_INPLACE, "11"), DialogEnter()});
    HeadlessQueueAlertAnswer(RESULT_OK);  // create the record
    DispatchWorldCommand(WORLDCMD_DEFINE_PROPERTIES);
    ASSERT_GE(HeadlessAlerts().size(), 3u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "The object has no \"Properties\" attribute. Create it?");
    EXPECT_EQ(HeadlessAlerts()[1].text, "Duplicate name \"Speed\"");
    EXPECT_EQ(HeadlessAlerts()[2].text, "Value must be between -2147483648 and 10");
    EXPECT_EQ(RecordOf(1), Expected(5, "red"));
    // The Edit Property form of the string: Min and Max off, Length on.
    const T_SCRIPTEDRUN* form = RunOf(IDD_EDIT_PROPERTY, 2);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(ControlOf(form, IDC_PROP_MIN)->enabled);
    EXPECT_TRUE(ControlOf(form, IDC_PROP_LENGTH)->enabled);
    // The list as it closed: Colour moved first, Speed still 5.
    const T_SCRIPTEDRUN* list = RunOf(IDD_OBJECT_PROPERTIES);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ControlOf(list, IDC_PROPS_LIST)->text, "Colour\tstring\tred\nSpeed\tlong\t5");

    // Properties: Speed 11 refused (the field back at 5), then 3 and blue.
    HeadlessClearAlerts();
    HeadlessDialogs().ClearRuns();
    PropertiesDialog probe(1, false);
    const int32_t speed = probe.ValueControl(1), colour = probe.ValueControl(0);
    HeadlessDialogs().Queue({DialogSetText(speed, "11"), DialogPress(IDOK), DialogSetText(speed, "3"),
                             DialogSelect(colour, 1), DialogPress(IDOK)});
    DispatchWorldCommand(WORLDCMD_PROPERTIES);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Value must be between -2147483648 and 10");
    EXPECT_EQ(RecordOf(1), Expected(3, "blue"));
    const T_SCRIPTEDRUN* values = RunOf(IDD_PROPERTIES);
    ASSERT_NE(values, nullptr);
    EXPECT_FALSE(ControlOf(values, IDC_PROPERTIES_ALT_ONLY)->visible);  // only after an insertion
    EXPECT_EQ(ControlOf(values, speed - 1)->text, "Speed");
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(RecordOf(1), Expected(5, "red"));

    // Delete: the record goes; Properties... then says so.
    HeadlessClearAlerts();
    HeadlessDialogs().Queue({DialogPress(IDC_PROPS_DELETE)});
    HeadlessQueueAlertAnswer(RESULT_OK);
    DispatchWorldCommand(WORLDCMD_DEFINE_PROPERTIES);
    EXPECT_EQ(ObjectPropertyRecord(1), nullptr);
    HeadlessClearAlerts();
    DispatchWorldCommand(WORLDCMD_PROPERTIES);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "This object does not have any properties");
}

// After an insertion with "NoPropertiesDlg" set the dialog waits for Alt;
// without it an insertion shows the dialog; the drag-and-drop hint shows once.
TEST_F(PropertyDialogs, AfterAnInsertionAndTheHint) {
    PropertyList list;
    auto item = std::make_unique<PropertyItem>();
    item->name = "Lit";
    item->value = std::make_unique<BooleanProperty>();
    list.push_back(std::move(item));
    ASSERT_EQ(StoreObjectProperties(1, list), 0);
    WriteSettingInt(kPreferencesSection, kNoPropertiesDlg, 1);
    ShowObjectProperties(1, 1);
    EXPECT_TRUE(HeadlessDialogs().Runs().empty());
    SetAltKeyQuery([] { return true; });
    HeadlessDialogs().Queue({DialogPress(IDC_PROPERTIES_FIRST_ROW), DialogPress(IDC_PROPERTIES_ALT_ONLY), DialogPress(IDOK)});
    ShowObjectProperties(1, 1);
    SetAltKeyQuery(nullptr);

    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_TRUE(ControlOf(&HeadlessDialogs().Runs()[0], IDC_PROPERTIES_ALT_ONLY)->visible);
    EXPECT_EQ(LoadI16(ObjectPropertyRecord(1), 8 + 34), 1);
    EXPECT_EQ(ReadSettingInt(kPreferencesSection, kNoPropertiesDlg, 1), 0u);  // the box was cleared

    // An insertion shows the new object's properties in their after-drop form.
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    FinishInsertion(1, false);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].templateNumber, IDD_PROPERTIES);
    EXPECT_TRUE(ControlOf(&HeadlessDialogs().Runs()[0], IDC_PROPERTIES_ALT_ONLY)->visible);

    WriteSettingInt(kPreferencesSection, kShowDragDropHelp, 1);
    HeadlessClearAlerts();
    EXPECT_EQ(ShowDragDropHint(), 1);
    EXPECT_EQ(ShowDragDropHint(), 0);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text,
              "Choose Editor>Lumiset or press F3 to view the world as it would appear in an Internet browser.");
}
