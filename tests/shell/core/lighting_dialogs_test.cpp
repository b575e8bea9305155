// The bending list, the light source record, the ambient levels and the
// colour-record options run through the bridge over bytes worked out by hand,
// played by the headless host's scripted user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/world_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr size_t kPrefix = 16;
constexpr size_t kRoom = 512;

struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(const Bytes& record) : bytes(kPrefix, 0) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.resize(kPrefix + kRoom, 0);
    }
    uint8_t* data() { return bytes.data() + kPrefix; }
    Bytes Record(size_t n) const { return Bytes(bytes.begin() + kPrefix, bytes.begin() + long(kPrefix + n)); }
};

int32_t Show(const char* name, Block& block, std::vector<T_DIALOGACTION> script) {
    HeadlessDialogs().Queue(std::move(script));
    DialogueDataScope scope(block.data(), int32_t(kPrefix), int32_t(kRoom));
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

struct LightingDialogs : ::testing::Test {
    void SetUp() override {
        RegisterWorldEditorDialogs();
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        ResetPersistentPosition();
    }
};

}  // namespace

TEST(BendAngles, DegreesBecomeTheHandWorkedAngles) {
    const struct {
        const char* text;
        bool ok;
        uint16_t value;
    } cases[] = {{"180", true, 32768}, {"359.99", true, 65534}, {"0", true, 0}, {"90.5", true, 16475},
                 {"360", false, 0},    {"-1", false, 0},        {"x", false, 0}, {"", false, 0}};
    for (const auto& c : cases) {
        uint16_t v = 0;
        EXPECT_EQ(ReadBendAngle(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Entry 2 of 3: current bend 180, 0, 90 degrees, initial 0, 0, 0, points 8,
// 12, 10. Opening shows them; typed values come back as their bytes; a point
// of 65536 is refused with the message, the angles before it already stored.
TEST_F(LightingDialogs, BendingShowsAndTakesTheEntry) {
    const Bytes entry = I16s({2, int16_t(0x8000), 0, 0x4000, 0, 0, 0, 8, 12, 10});
    Block b(entry);
    StoreI16(b.data(), ATTRDLG_PERCENT, 3);
    EXPECT_EQ(Show("EDIT_W_BEN", b, {DialogSetText(IDC_BEN_INITIAL_Z, "359.99"), DialogSetText(IDC_BEN_LAST, "65535"),
                                     DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_BEN_NUMBER).text, "2");
    EXPECT_EQ(Control(IDC_BEN_COUNT).text, "3");
    EXPECT_EQ(Control(IDC_BEN_CURRENT_X).text, "180.00");
    EXPECT_EQ(Control(IDC_BEN_CURRENT_Z).text, "90.00");
    EXPECT_EQ(Control(IDC_BEN_CENTRE).text, "10");
    EXPECT_EQ(b.Record(20), I16s({2, int16_t(0x8000), 0, 0x4000, 0, 0, int16_t(65534), 8, int16_t(65535), 10}));

    Block c(entry);
    StoreI16(c.data(), ATTRDLG_PERCENT, 3);
    EXPECT_EQ(Show("EDIT_W_BEN", c, {DialogSetText(IDC_BEN_CURRENT_Y, "45"), DialogSetText(IDC_BEN_CENTRE, "65536"),
                                     DialogPress(IDOK), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(LoadU16(c.data(), 4), 8192);  // stored before the refused field
    EXPECT_EQ(LoadU16(c.data(), 18), 10);
}

// Pair 1 of 2 shooting from point 9 toward point 14: opening shows them
// (the untouched field shows 14);
// typed points come back as their bytes; Next takes the fields first; a
// point past 65535 is refused with the message, the one before it stored.
TEST_F(LightingDialogs, ShootingPointsShowAndTakeThePair) {
    const Bytes entry = I16s({1, 9, 14});
    Block b(entry);
    StoreI16(b.data(), ATTRDLG_PERCENT, 2);
    EXPECT_EQ(Show("EDIT_W_SHO", b, {DialogSetText(IDC_SHO_FROM, "65535"), DialogPress(IDC_SHO_NEXT)}),
              int32_t(ATTRRESULT_NEXT));
    EXPECT_EQ(Control(IDC_SHO_NUMBER).text, "1");
    EXPECT_EQ(Control(IDC_SHO_COUNT).text, "2");
    EXPECT_EQ(Control(IDC_SHO_TO).text, "14");
    EXPECT_EQ(b.Record(6), I16s({1, int16_t(65535), 14}));

    Block c(entry);
    StoreI16(c.data(), ATTRDLG_PERCENT, 2);
    EXPECT_EQ(Show("EDIT_W_SHO", c, {DialogSetText(IDC_SHO_FROM, "3"), DialogSetText(IDC_SHO_TO, "65536"),
                                     DialogPress(IDOK), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(LoadU16(c.data(), 2), 3);  // stored before the refused field
    EXPECT_EQ(LoadU16(c.data(), 4), 14);
}

// A light source: brightness -500 and 3000, position (1, -2, 3), rotations
// 90 degrees about X, widths 100 and 200, dispersion 50, edges 30 and 40,
// flags on + parallel + bit 0x0001 (kept by nothing). OK with no edit stores
// every value back unchanged and the flags word as the five boxes give it.
TEST_F(LightingDialogs, LightSourceKeepsItsValuesAndRebuildsTheFlags) {
    Bytes r(68, 0);
    StoreI16(r.data(), 0, 14);
    StoreU16(r.data(), 2, 68);
    StoreI32(r.data(), 4, -500);
    StoreI32(r.data(), 8, 3000);
    StoreU16(r.data(), 12, 0x8000 | 0x2000 | 0x0001);
    StoreI32(r.data(), 14, 1);
    StoreI32(r.data(), 18, -2);
    StoreI32(r.data(), 22, 3);
    StoreU16(r.data(), 38, 0x4000);
    StoreU16(r.data(), 50, 100);
    StoreU16(r.data(), 52, 200);
    StoreU16(r.data(), 54, 50);
    StoreU16(r.data(), 64, 30);
    StoreU16(r.data(), 66, 40);
    Block b(r);
    EXPECT_EQ(Show("EDIT_W_LIG", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_LIG_BRIGHTNESS).text, "-500");
    EXPECT_EQ(Control(IDC_LIG_ROT_X).text, "90.00");
    EXPECT_TRUE(Control(IDC_LIG_NEGATIVE).checked);  // bit 0x800 clear
    Bytes expected = r;
    StoreU16(expected.data(), 12, 0x8000 | 0x2000);
    EXPECT_EQ(b.Record(68), expected);
    // Unchecking "Allow Negative Contributions" sets 0x800; a beam width of
    // 30001 is refused and the dialog stays open.
    Block c(r);
    EXPECT_EQ(Show("EDIT_W_LIG", c, {DialogPress(IDC_LIG_NEGATIVE), DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(LoadU16(c.data(), 12), 0x8000 | 0x2000 | 0x0800);
    HeadlessClearAlerts();
    Block d(r);
    EXPECT_EQ(Show("EDIT_W_LIG", d, {DialogSetText(IDC_LIG_WIDTH, "30001"), DialogPress(IDOK), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
}

// The lighting options: the boxes show bits 0 and 1 of byte 0; OK writes
// them back (other bits 0); Cancel leaves the byte.
TEST_F(LightingDialogs, ColourOptionsGiveTheirTwoBits) {
    Block b(Bytes{0xF1});
    EXPECT_EQ(Show("EDIT_LIGHTOPTS", b, {DialogPress(IDC_ADD_LIT_COLOURS), DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(b.data()[0], 3);
    EXPECT_EQ(Show("EDIT_LIGHTOPTS", b, {DialogPress(IDC_ADD_CURRENT_COLOURS), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(b.data()[0], 3);
}

// Texture entry 1 of 1: facet 3, scale 1.0 x 2.0, offset 0.5, pixel size 1;
// the image names come from the references before the block. A scale of
// -1.0 is stored as -256 and an offset of 0.5 as 128; a pixel size of 5 is
// refused and the dialog stays open. "C&hoose" ends with its code.
TEST_F(LightingDialogs, TexturesShowAndTakeTheEntry) {
    const Bytes entry = I16s({1, 3, 7, 256, 512, 128, 0, 1, 7, 256, 256, 0, 0, 2});
    Block b(entry);
    StoreI16(b.data(), ATTRDLG_PERCENT, 1);
    EXPECT_EQ(Show("EDIT_W_TXR", b, {DialogSetText(IDC_TXR_SCALE_X, "-1.0"), DialogSetText(IDC_TXR_INITIAL_OFFSET_X, "0.5"),
                                     DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_TXR_FACET).text, "3");
    // Entry 1 of 1 (no in-world dialogue to say otherwise): no Previous, no Next.
    EXPECT_FALSE(Control(IDC_TXR_PREVIOUS).enabled);
    EXPECT_FALSE(Control(IDC_TXR_NEXT).enabled);
    EXPECT_EQ(Control(IDC_TXR_SCALE_Y).text, "2.00");
    EXPECT_EQ(Control(IDC_TXR_OFFSET_X).text, "0.50");
    EXPECT_EQ(b.Record(28), I16s({1, 3, 7, -256, 512, 128, 0, 1, 7, 256, 256, 128, 0, 2}));
    HeadlessClearAlerts();
    Block c(entry);
    StoreI16(c.data(), ATTRDLG_PERCENT, 1);
    EXPECT_EQ(Show("EDIT_W_TXR", c, {DialogSetText(IDC_TXR_PIXEL_SIZE, "5"), DialogPress(IDOK), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    // The buttons that come back to the entry (Choose, the two Selects, >
    // Shape) keep the fields typed before them.
    for (const auto& [button, code] : {std::pair{IDC_TXR_CHOOSE, 0x55000112}, std::pair{IDC_TXR_SELECT, 0x55000110},
                                       std::pair{IDC_TXR_SELECT_INITIAL, 0x55000111}, std::pair{IDC_TXR_TO_SHAPE, 0x54000113}}) {
        Block d(entry);
        EXPECT_EQ(Show("EDIT_W_TXR", d, {DialogSetText(IDC_TXR_FACET, "9"), DialogPress(button)}), code);
        EXPECT_EQ(LoadI16(d.data(), 2), 9) << button;
    }
    Block e(I16s({2}));
    StoreI16(e.data(), ATTRDLG_PERCENT, 3);
    EXPECT_EQ(Show("EDIT_W_SPX", e, {DialogPress(IDC_SPX_SELECT)}), 0x55000111);
    EXPECT_EQ(Control(IDC_SPX_NUMBER).text, "2");
    EXPECT_EQ(Control(IDC_SPX_COUNT).text, "3");
    EXPECT_TRUE(Control(IDC_SPX_PREVIOUS).enabled);
    EXPECT_TRUE(Control(IDC_SPX_NEXT).enabled);
}
