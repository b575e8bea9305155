// The autosound editor and the single-shot options run through the bridge
// over blocks worked out by hand, played by the headless host's scripted user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/autosound_dialogs.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr size_t kPrefix = 16;
constexpr size_t kRoom = 64;

// The list block of one autosound entry: +0 its number, +2 the entry; -4 the count.
struct Block {
    std::vector<uint8_t> bytes;
    Block(int number, int count, const Bytes& entry) : bytes(kPrefix + kRoom, 0) {
        StoreI16(data(), ATTRDLG_ENTRY_NUMBER, int16_t(number));
        StoreI16(data(), ATTRDLG_PERCENT, int16_t(count));
        std::copy(entry.begin(), entry.end(), bytes.begin() + kPrefix + 2);
    }
    uint8_t* data() { return bytes.data() + kPrefix; }
    Bytes Entry() const { return Bytes(bytes.begin() + kPrefix + 2, bytes.begin() + kPrefix + 18); }
};

// flags, sound, pitch, channel, playing note, level, handle.
Bytes Entry(int flags, int sound, int pitch, int channel, int note, int32_t level, int32_t handle) {
    return Cat({I16s({flags, sound, pitch}), Bytes{uint8_t(channel), uint8_t(note)}, I32s({level, handle})});
}

int32_t Show(const char* name, Block* block, std::vector<T_DIALOGACTION> script) {
    HeadlessDialogs().Queue(std::move(script));
    DialogueDataScope scope(block ? block->data() : nullptr, int32_t(kPrefix), int32_t(kRoom));
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName(name, &result), 1) << name;
    return result;
}

const T_SCRIPTEDCONTROL& Control(int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs().back().controls)
        if (c.control.id == id) return c;
    static T_SCRIPTEDCONTROL none{};
    ADD_FAILURE() << "no control " << id;
    return none;
}

struct AutosoundDialogs : ::testing::Test {
    int16_t keptObject = 0;
    void SetUp() override {
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        ResetPersistentPosition();
        keptObject = gCurrentObject;
        gCurrentObject = -1;
        gAutosoundPurgeUnused = 1;
    }
    void TearDown() override { gCurrentObject = keptObject; }
};

}  // namespace

// A level of -40000 shows volume 20 with "Ambient" not ticked and is stored
// again; the flags are rebuilt from the trigger, Loop and Child Trig (0x4000
// goes); the channel is written as a word (the playing note becomes 0);
// the handle is left alone.
TEST_F(AutosoundDialogs, OkStoresTheEntry) {
    Block b(2, 3, Entry(0x400D, 5, 60, 3, 0x3C, -40000, 7));
    EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_ASN_VOLUME).position, 20);
    EXPECT_FALSE(Control(IDC_ASN_AMBIENT).checked);
    EXPECT_EQ(Control(IDC_ASN_TRIGGER).row, TRIGGER_RESET_OR_CLICK);
    EXPECT_EQ(Control(IDC_ASN_PITCH).position, 60);
    EXPECT_EQ(Control(IDC_ASN_PITCH).rangeMin, 40);
    EXPECT_EQ(Control(IDC_ASN_PITCH).rangeMax, 88);
    EXPECT_EQ(Control(IDC_ASN_SOUND_NAME).text, "<none>");
    EXPECT_EQ(Control(IDC_ASN_NUMBER).text, "2");
    EXPECT_EQ(Control(IDC_ASN_COUNT).text, "3");
    EXPECT_TRUE(Control(IDC_ASN_PURGE).checked);
    EXPECT_EQ(b.Entry(), Entry(0x000D, 5, 60, 3, 0, -40000, 7));

    // KPL controlled clears the three trigger bits; the boxes give 0x08 and 0x10;
    // an ambient level is the volume itself; the pitch stays inside 40..88.
    EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogSelect(IDC_ASN_TRIGGER, TRIGGER_KPL), DialogPress(IDC_ASN_LOOP),
                                     DialogPress(IDC_ASN_CHILD_TRIGGER), DialogPress(IDC_ASN_AMBIENT),
                                     DialogScroll(IDC_ASN_PITCH, 100), DialogScroll(IDC_ASN_VOLUME, 127),
                                     DialogSetText(IDC_ASN_SOUND, "1000"), DialogSetText(IDC_ASN_CHANNEL, "15"),
                                     DialogPress(IDC_ASN_PURGE), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(b.Entry(), Entry(0x0010, 1000, 88, 15, 0, 127, 7));
    EXPECT_EQ(gAutosoundPurgeUnused, 0);
}

// The trigger choices and the flags they stand for, both ways.
TEST_F(AutosoundDialogs, TriggerChoices) {
    const struct {
        uint16_t flags;
        int32_t choice;
        uint16_t stored;
    } cases[] = {{0x1, TRIGGER_CLICK, 0x1},          {0x2, TRIGGER_CLICK_ON_OFF, 0x2}, {0x3, TRIGGER_CLICK_ON_OFF, 0x2},
                 {0x4, TRIGGER_RESET, 0x4},          {0x5, TRIGGER_RESET_OR_CLICK, 0x5}, {0x6, TRIGGER_RESET_OR_CLICK_ON_OFF, 0x6},
                 {0x7, TRIGGER_RESET_OR_CLICK_ON_OFF, 0x6}, {0x18, TRIGGER_KPL, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(TriggerChoiceOf(c.flags), c.choice);
        EXPECT_EQ(TriggerFlagsOf(c.choice), c.stored);
    }
}

// Numbers out of range show the framework's message, store nothing and keep
// the dialog open; Cancel then leaves the entry; the list steps end with
// their codes, Delete with the purge code while its box is ticked.
TEST_F(AutosoundDialogs, RangesAndSteps) {
    const Bytes entry = Entry(0x11, 1, 64, 1, 0, 127, -1);
    const struct {
        int32_t id;
        const char* text;
    } refused[] = {{IDC_ASN_SOUND, "0"}, {IDC_ASN_SOUND, "1001"}, {IDC_ASN_CHANNEL, "16"}, {IDC_ASN_CHANNEL, "-1"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        HeadlessClearAlerts();
        Block b(1, 1, entry);
        EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogPress(IDC_ASN_LOOP), DialogSetText(r.id, r.text), DialogPress(IDOK),
                                         DialogPress(IDC_ASN_NEXT), DialogEscape()}),
                  int32_t(RESULT_CANCEL));
        EXPECT_EQ(HeadlessAlerts().size(), 2u);
        EXPECT_EQ(b.Entry(), entry);
    }
    Block b(1, 2, entry);
    EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogPress(IDC_ASN_LOOP), DialogPress(IDC_ASN_NEXT)}), int32_t(ATTRRESULT_NEXT));
    EXPECT_EQ(b.Entry(), Entry(0x19, 1, 64, 1, 0, 127, -1));
    EXPECT_NE(gPersistentDialogX, kPositionUnset);
    EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogPress(IDC_ASN_PREVIOUS)}), int32_t(ATTRRESULT_PREVIOUS));
    EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogPress(IDC_ASN_DELETE)}), 0x54000015);
    EXPECT_EQ(Show("EDIT_W_ASN", &b, {DialogPress(IDC_ASN_PURGE), DialogPress(IDC_ASN_DELETE)}), int32_t(ATTRRESULT_DELETE));
    EXPECT_EQ(gAutosoundPurgeUnused, 1);  // only OK keeps the choice
}

// Single shot: bits 0-2 of the preference from the boxes on OK, the other
// bits kept; the result stays Cancel either way.
TEST_F(AutosoundDialogs, SingleShotOptions) {
    const int32_t kept = gKplSingleShot;
    gKplSingleShot = 0x9;
    EXPECT_EQ(Show("EDIT_SINGLESHOT", nullptr, {DialogPress(IDC_SINGLESHOT_PROPERTIES), DialogPress(IDC_SINGLESHOT_PASTING),
                                                DialogPress(IDOK)}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(HeadlessDialogs().Runs().back().title, "KPL Single Shot Options");
    EXPECT_EQ(gKplSingleShot, 0xC);
    EXPECT_EQ(Show("EDIT_SINGLESHOT", nullptr, {DialogPress(IDC_SINGLESHOT_IMPORTING), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(gKplSingleShot, 0xC);
    gKplSingleShot = kept;
}
