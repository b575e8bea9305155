// The sounds-used, distance-instance, display, play and advanced display
// options and the 'tween chooser run through the bridge over blocks worked
// out by hand, played by the headless host's scripted user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/view_option_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr size_t kPrefix = 16;
constexpr size_t kRoom = 64;

struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(const Bytes& record) : bytes(kPrefix, 0) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.resize(kPrefix + kRoom, 0);
    }
    uint8_t* data() { return bytes.data() + kPrefix; }
    Bytes Record(size_t n) const { return Bytes(bytes.begin() + kPrefix, bytes.begin() + long(kPrefix + n)); }
};

int32_t Show(const char* name, Block& block, std::vector<std::vector<T_DIALOGACTION>> scripts) {
    for (auto& s : scripts) HeadlessDialogs().Queue(std::move(s));
    DialogueDataScope scope(block.data(), int32_t(kPrefix), int32_t(kRoom));
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName(name, &result), 1) << name;
    return result;
}

// Control `id` of the newest run (of template `number` when given).
const T_SCRIPTEDCONTROL& Control(int32_t id, int32_t number = 0) {
    const auto& runs = HeadlessDialogs().Runs();
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
        if (number && r->templateNumber != number) continue;
        for (const T_SCRIPTEDCONTROL& c : r->controls)
            if (c.control.id == id) return c;
        break;
    }
    static T_SCRIPTEDCONTROL none{};
    ADD_FAILURE() << "no control " << id;
    return none;
}

Bytes Word(uint32_t w) {
    Bytes b(4);
    StoreU32(b.data(), 0, w);
    return b;
}

struct ViewOptionDialogs : ::testing::Test {
    uint8_t environment[kEnvironmentSize] = {};
    uint8_t* keptEnvironment = nullptr;
    void SetUp() override {
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        ResetPersistentPosition();
        keptEnvironment = gEnvironment;
        for (int i = 0; i < kEnvironmentSize; ++i) environment[i] = uint8_t(i);
        StoreU32(environment, ENV_OPTIONS, 0x00000202);  // no pre-sort, dithering off
        StoreI32(environment, ENV_NEAR_CLIP, 10);
        StoreI32(environment, ENV_FAR_CLIP, 90000);
        gEnvironment = environment;
    }
    void TearDown() override { gEnvironment = keptEnvironment; }
};

}  // namespace

// The world editor's form: every bit it does not show ends cleared except
// bit 0, which it carries; both lighting bits show "Once" and store 0x100
// alone; "Zoom Horizon" is ticked when its bit is clear.
TEST_F(ViewOptionDialogs, DisplayOptionsRebuildTheWord) {
    Block b(Word(0xFFFFFFFF));
    EXPECT_EQ(Show("EDIT_W_MONI", b, {{DialogPress(IDOK)}}), int32_t(RESULT_OK));
    EXPECT_TRUE(Control(IDC_DISP_LIGHT_ONCE).checked);
    EXPECT_FALSE(Control(IDC_DISP_LIGHT_EVERY).checked);
    EXPECT_FALSE(Control(IDC_DISP_ZOOM_HORIZON).checked);
    EXPECT_TRUE(Control(IDC_DISP_SELECTED).enabled);
    EXPECT_FALSE(Control(IDC_DISP_TIMINGS).enabled);
    // 0x4000 | 0x800 | 0x2000 | 0x1000 | 0x800000 | 0x1 | 0x1000000 | 0x2000000 | 0x400 | 0x2 | 0x100
    EXPECT_EQ(LoadU32(b.data(), 0), 0x03807D03u);

    // The viewer form takes bit 0 from its box and carries bit 23; "Zoom
    // Horizon" unticked sets 0x400.
    Block v(Word(0x00800200));
    EXPECT_EQ(Show("EDIT_MONITOR", v, {{DialogPress(IDC_DISP_TIMINGS), DialogPress(IDC_DISP_ZOOM_HORIZON),
                                      DialogPress(IDC_DISP_LIGHT_NONE), DialogPress(IDC_DISP_AXES), DialogPress(IDOK)}}),
              int32_t(RESULT_OK));
    EXPECT_FALSE(Control(IDC_DISP_SELECTED).enabled);
    EXPECT_EQ(LoadU32(v.data(), 0), 0x00800000u | 0x1u | 0x400u | 0x2000000u);

    // Cancel leaves the copy alone.
    Block c(Word(0x12345678));
    EXPECT_EQ(Show("EDIT_W_MONI", c, {{DialogPress(IDC_DISP_GROUPS), DialogEscape()}}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(LoadU32(c.data(), 0), 0x12345678u);
}

// "Advanced..." stores the fields, runs the advanced options and reopens the
// display options; Cancel there puts the environment record back; OK keeps
// the advanced settings: near 0 becomes 1, a far below the near becomes it.
TEST_F(ViewOptionDialogs, AdvancedDisplayOptions) {
    uint8_t before[kEnvironmentSize];
    std::memcpy(before, environment, sizeof before);
    Block b(Word(0));
    EXPECT_EQ(Show("EDIT_W_MONI", b, {{DialogPress(IDC_DISP_ADVANCED)},
                                    {DialogPress(IDC_ADV_OFF), DialogPress(IDC_ADV_DITHERING), DialogPress(IDC_ADV_PERSPECTIVE),
                                     DialogSetText(IDC_ADV_NEAR, "0"), DialogPress(IDOK)},
                                    {DialogEscape()}}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(HeadlessDialogs().Runs().size(), 3u);
    // The advanced dialog opened as the record was.
    EXPECT_EQ(Control(IDC_ADV_FAR, IDD_ADVANCED_DISPLAY).text, "90000");
    EXPECT_EQ(Control(IDC_ADV_NEAR, IDD_ADVANCED_DISPLAY).text, "0");
    EXPECT_EQ(std::memcmp(before, environment, sizeof before), 0);

    const struct {
        const char* nearText;
        const char* farText;
        int32_t nearClip, farClip;
    } clips[] = {{"0", "200", 1, 200}, {"500", "200", 500, 500}, {"12abc", "", 12, 12}};
    for (const auto& k : clips) {
        SCOPED_TRACE(k.nearText);
        StoreU32(environment, ENV_OPTIONS, 0x00000202);
        Block d(Word(0));
        EXPECT_EQ(Show("EDIT_W_MONI", d, {{DialogPress(IDC_DISP_ADVANCED)},
                                        {DialogPress(IDC_ADV_OFF), DialogPress(IDC_ADV_DITHERING),
                                         DialogSetText(IDC_ADV_NEAR, k.nearText), DialogSetText(IDC_ADV_FAR, k.farText),
                                         DialogPress(IDOK)},
                                        {DialogPress(IDOK)}}),
                  int32_t(RESULT_OK));
        // Off (3); dithering ticked now (0x200 cleared); perspective stays ticked.
        EXPECT_EQ(LoadU32(environment, ENV_OPTIONS), 0x00000003u);
        EXPECT_EQ(LoadI32(environment, ENV_NEAR_CLIP), k.nearClip);
        EXPECT_EQ(LoadI32(environment, ENV_FAR_CLIP), k.farClip);
    }
    // Unticking dithering sets 0x200 again; Cancel in the advanced dialog changes nothing.
    HeadlessDialogs().Queue({DialogPress(IDC_ADV_DITHERING), DialogPress(IDOK)});
    int32_t r = 0;
    EXPECT_EQ(MfcDialogueForName("EDIT_W_ADVD", &r), 1);
    EXPECT_EQ(r, int32_t(RESULT_OK));
    EXPECT_EQ(LoadU32(environment, ENV_OPTIONS), 0x00000203u);
}

// Play options: the four boxes; the bits 0x6C stay as they were.
TEST_F(ViewOptionDialogs, PlayOptions) {
    Block b(Bytes{0x7D, 0x01});
    EXPECT_EQ(Show("EDIT_W_UPFLAGS", b, {{DialogPress(IDC_PLAY_MOVEMENT), DialogPress(IDC_PLAY_AUTO_UPDATE), DialogPress(IDOK)}}),
              int32_t(RESULT_OK));
    EXPECT_TRUE(Control(IDC_PLAY_ONLY_SELECTED).checked);
    EXPECT_EQ(b.Record(2), (Bytes{0xFC, 0x01}));
    EXPECT_EQ(Show("EDIT_W_UPFLAGS", b, {{DialogPress(IDC_PLAY_KPL), DialogEscape()}}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(b.Record(2), (Bytes{0xFC, 0x01}));
}

// The 'tween chooser ends with 0x54000000 + the button's place; Escape cancels.
TEST_F(ViewOptionDialogs, TweenType) {
    Block b(Bytes{});
    EXPECT_EQ(Show("ALERT_TWTYPE", b, {{DialogPress(IDC_TWEEN_FIRST + 2)}}), 0x54000002);
    EXPECT_EQ(Show("ALERT_TWTYPE", b, {{DialogPress(IDC_TWEEN_FIRST)}}), 0x54000000);
    EXPECT_EQ(Show("ALERT_TWTYPE", b, {{DialogEscape()}}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(HeadlessDialogs().Runs().back().title, "Choose 'Tween Type");
}

// Distance instance: the distance is refused outside 0..2147483647; Select
// is not pressed here (it needs a world); Current Dist and Delete end with
// their codes.
TEST_F(ViewOptionDialogs, DistanceInstance) {
    const Bytes record = Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({5000, 777}), I16s({0})}));
    for (const char* bad : {"2147483648", "-1", "x"}) {
        SCOPED_TRACE(bad);
        HeadlessClearAlerts();
        Block b(record);
        EXPECT_EQ(Show("EDIT_W_DIS", b, {{DialogSetText(IDC_DIS_DISTANCE, bad), DialogPress(IDOK), DialogEscape()}}),
                  int32_t(RESULT_CANCEL));
        EXPECT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(b.Record(14), record);
    }
    Block b(record);
    EXPECT_EQ(Show("EDIT_W_DIS", b, {{DialogSetText(IDC_DIS_DISTANCE, "2147483647"), DialogPress(IDOK)}}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_DIS_REPLACE).text, "-1");
    EXPECT_EQ(b.Record(14), Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({2147483647, 777}), I16s({0})})));
    EXPECT_EQ(Show("EDIT_W_DIS", b, {{DialogPress(IDC_DIS_CURRENT)}}), 0x54000010);
    EXPECT_NE(gPersistentDialogX, kPositionUnset);
    EXPECT_EQ(Show("EDIT_W_DIS", b, {{DialogPress(IDC_DIS_DELETE)}}), int32_t(ATTRRESULT_DELETE));
}

// Sounds used: the entry and the count; the steps end with their codes.
TEST_F(ViewOptionDialogs, SoundsUsed) {
    Block b(I16s({2, -1}));
    StoreI16(b.data(), ATTRDLG_PERCENT, 2);
    EXPECT_EQ(Show("EDIT_W_SNX", b, {{DialogPress(IDC_SNX_PREVIOUS)}}), int32_t(ATTRRESULT_PREVIOUS));
    EXPECT_EQ(Control(IDC_SNX_NUMBER).text, "2");
    EXPECT_EQ(Control(IDC_SNX_COUNT).text, "2");
    EXPECT_EQ(Show("EDIT_W_SNX", b, {{DialogPress(IDC_SNX_DELETE)}}), int32_t(ATTRRESULT_DELETE));
    EXPECT_EQ(Show("EDIT_W_SNX", b, {{DialogPress(IDOK)}}), int32_t(RESULT_OK));
    EXPECT_EQ(b.Record(4), I16s({2, -1}));
}
