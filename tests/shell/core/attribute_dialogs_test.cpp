// The attribute dialogs of the world editor run through the bridge as the
// attribute editor runs them, over record bytes worked out by hand, played by
// the headless host's scripted user: typed values give the pinned bytes,
// Cancel changes nothing, a value out of range keeps the dialog open, and
// OK with no edits gives the record back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialogue_bridge.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

// A record copy with the prefix of the standard block in front of it.
struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(const Bytes& record) : bytes(16, 0) { bytes.insert(bytes.end(), record.begin(), record.end()); bytes.resize(16 + 512, 0); }
    uint8_t* data() { return bytes.data() + 16; }
    Bytes Record(size_t n) const { return Bytes(bytes.begin() + 16, bytes.begin() + 16 + long(n)); }
};

// The dialogue over the block; the scripts are played by the dialog and the
// dialogs it opens, in order.
int32_t RunScripts(const char* name, Block& block, std::vector<std::vector<T_DIALOGACTION>> scripts) {
    for (auto& s : scripts) HeadlessDialogs().Queue(std::move(s));
    DialogueDataScope scope(block.data(), 16, 512);
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName(name, &result), 1) << name;
    return result;
}
int32_t RunOne(const char* name, Block& block, std::vector<T_DIALOGACTION> script) {
    return RunScripts(name, block, {std::move(script)});
}

const T_SCRIPTEDCONTROL& Control(int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs().back().controls)
        if (c.control.id == id) return c;
    static T_SCRIPTEDCONTROL none{};
    ADD_FAILURE() << "no control " << id;
    return none;
}

// ROTATIONS and ANGULAR_VELOCITY records: six angles, then (rotations) the
// hidden word and the centre.
Bytes RotationsRecord(std::initializer_list<int> angles, int hidden, std::initializer_list<int32_t> centre) {
    return Attr(ATTR_ROTATIONS, Cat({I16s(angles), I16s({hidden}), I32s(centre)}));
}

struct AttributeDialogs : ::testing::Test {
    void SetUp() override {
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        ResetPersistentPosition();
    }
};

}  // namespace

// The number fields: atol for plain numbers, 8 characters for angles and
// centres, the angle's range and its rounding to 16 bits.
TEST_F(AttributeDialogs, NumberFieldsReadAsPinned) {
    EXPECT_EQ(ReadDecimal("12abc"), 12);
    EXPECT_EQ(ReadDecimal("  -7x"), -7);
    EXPECT_EQ(ReadDecimal("abc"), 0);
    EXPECT_EQ(ReadDecimal(""), 0);
    const struct {
        const char* text;
        bool ok;
        uint16_t value;
    } angles[] = {
        {"-90", true, 49152},   {"359.99", true, 65535}, {"360", false, 0},     {"-359.9", true, 19},
        {"1.5", true, 273},     {" 12.5", true, 2276},   {"0", true, 0},        {"abc", false, 0},
        {"", false, 0},         {"123456789", false, 0}, {"-360", false, 0},    {"90", true, 16384},
    };
    for (const auto& a : angles) {
        SCOPED_TRACE(a.text);
        uint16_t v = 0xAAAA;
        EXPECT_EQ(ReadAngleField(a.text, &v), a.ok);
        if (a.ok) {
            EXPECT_EQ(v, a.value);
        }
    }
    int32_t v = 0;
    EXPECT_TRUE(ReadIntField("123456789", &v));
    EXPECT_EQ(v, 12345678);
    EXPECT_TRUE(ReadIntField(" -5", &v));
    EXPECT_EQ(v, -5);
    EXPECT_FALSE(ReadIntField("x1", &v));
}

// Rotations: shown as unsigned degrees and the centre; OK unchanged gives the
// record back; typed values give their bytes; an angle out of range keeps the
// dialog open with the fields before it taken; Cancel writes nothing.
TEST_F(AttributeDialogs, Rotations) {
    const Bytes record = RotationsRecord({0x4000, 0xC000, 1000, 0, 0x8000, 0}, 0x1234, {100, -200, 300});
    Block b(record);
    EXPECT_EQ(RunOne("EDIT_W_ROT", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_ROT_X).text, "90.00");
    EXPECT_EQ(Control(IDC_ROT_Y).text, "270.00");
    EXPECT_EQ(Control(IDC_ROT_Z).text, "5.49");
    EXPECT_EQ(Control(IDC_ROT_INITIAL_Y).text, "180.00");
    EXPECT_EQ(Control(IDC_ROT_CENTRE_Y).text, "-200");
    EXPECT_EQ(b.Record(30), record);

    EXPECT_EQ(RunOne("EDIT_W_ROT", b, {DialogSetText(IDC_ROT_X, "-90"), DialogSetText(IDC_ROT_INITIAL_Z, "359.99"),
                                    DialogSetText(IDC_ROT_CENTRE_X, "123456789"), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(b.Record(30), RotationsRecord({49152, 0xC000, 1000, 0, 0x8000, 65535}, 0x1234, {12345678, -200, 300}));

    // 360 in Y: X before it is taken, the dialog stays open; the user cancels.
    Block c(record);
    EXPECT_EQ(RunOne("EDIT_W_ROT", c, {DialogSetText(IDC_ROT_X, "45"), DialogSetText(IDC_ROT_Y, "360"),
                                    DialogSetText(IDC_ROT_Z, "10"), DialogPress(IDOK), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(c.Record(30), RotationsRecord({8192, 0xC000, 1000, 0, 0x8000, 0}, 0x1234, {100, -200, 300}));
    EXPECT_TRUE(HeadlessAlerts().empty());

    Block d(record);
    EXPECT_EQ(RunOne("EDIT_W_ROT", d, {DialogSetText(IDC_ROT_X, "10"), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(d.Record(30), record);
    // Re-Center takes the fields and asks the engine for the centre; Delete deletes.
    EXPECT_EQ(RunOne("EDIT_W_ROT", d, {DialogSetText(IDC_ROT_Z, "90"), DialogPress(IDC_ROT_RECENTRE)}),
              int32_t(ATTRRESULT_FROM_OBJECT));
    EXPECT_EQ(LoadU16(d.data(), 8), 16384);
    EXPECT_NE(gPersistentDialogX, kPositionUnset);
    EXPECT_EQ(RunOne("EDIT_W_ROT", d, {DialogPress(IDC_ROT_DELETE)}), int32_t(ATTRRESULT_DELETE));
    EXPECT_EQ(RunOne("EDIT_W_ROT", d, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(gPersistentDialogX, kPositionUnset);
}

// Angular velocity: signed degrees; 270 typed shows as -90 next time and
// stores 49152; a bad field keeps the dialog open.
TEST_F(AttributeDialogs, AngularVelocity) {
    const Bytes record = Attr(ATTR_ANGULAR_VELOCITY, I16s({0xC000, 273, 0, 0x4000, 0, 0}));
    Block b(record);
    EXPECT_EQ(RunOne("EDIT_W_ANG", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_ANG_X).text, "-90.00");
    EXPECT_EQ(Control(IDC_ANG_Y).text, "1.50");
    EXPECT_EQ(Control(IDC_ANG_INITIAL_X).text, "90.00");
    EXPECT_EQ(b.Record(16), record);
    EXPECT_EQ(RunOne("EDIT_W_ANG", b, {DialogSetText(IDC_ANG_Z, "270"), DialogSetText(IDC_ANG_INITIAL_Y, "-1.5"), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(b.Record(16), Attr(ATTR_ANGULAR_VELOCITY, I16s({0xC000, 273, 49152, 0x4000, 65263, 0})));
    EXPECT_EQ(RunOne("EDIT_W_ANG", b, {DialogSetText(IDC_ANG_X, "x"), DialogPress(IDOK), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(RunOne("EDIT_W_ANG", b, {DialogPress(IDC_ANG_DELETE)}), int32_t(ATTRRESULT_DELETE));
}

// Sorting cuboid: six signed numbers, text that is no number is 0, Full Size
// and Delete end with their codes.
TEST_F(AttributeDialogs, SortingCuboid) {
    const Bytes record = Attr(ATTR_SORTING_CUBOID, I32s({-5, 10, 20, 1000, 2000, 3000}));
    Block b(record);
    EXPECT_EQ(RunOne("EDIT_W_SOR", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_SOR_X).text, "-5");
    EXPECT_EQ(b.Record(28), record);
    EXPECT_EQ(RunOne("EDIT_W_SOR", b, {DialogSetText(IDC_SOR_Y, "12abc"), DialogSetText(IDC_SOR_SIZE_Z, "zz"), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(b.Record(28), Attr(ATTR_SORTING_CUBOID, I32s({-5, 12, 20, 1000, 2000, 0})));
    EXPECT_EQ(RunOne("EDIT_W_SOR", b, {DialogSetText(IDC_SOR_Y, "1"), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(LoadI32(b.data(), 8), 12);
    EXPECT_EQ(RunOne("EDIT_W_SOR", b, {DialogPress(IDC_SOR_FULL_SIZE)}), int32_t(ATTRRESULT_FROM_OBJECT));
    EXPECT_EQ(RunOne("EDIT_W_SOR", b, {DialogPress(IDC_SOR_DELETE)}), int32_t(ATTRRESULT_DELETE));
}

// Flags: each box shows and writes its bit in its sense; OK with nothing
// changed keeps both words, the bits no box shows included; Cancel hands no
// result.
TEST_F(AttributeDialogs, Flags) {
    const struct {
        int32_t id;
        int32_t word;
        uint32_t bit;
        bool inverted;
    } boxes[] = {
        {IDC_FLAG_CHILDREN_PRESORTED, 58, 0x80000000u, false}, {IDC_FLAG_ENTERABLE, 58, 0x40000000u, false},
        {IDC_FLAG_MOVABLE, 58, 0x20000000u, false},            {IDC_FLAG_REPLACEMENT, 58, 0x10000000u, false},
        {IDC_FLAG_INITIAL_SHAPE_COLOURS, 58, 0x08000000u, false}, {IDC_FLAG_REJECT_CHILDREN, 58, 0x04000000u, true},
        {IDC_FLAG_ROTATED_COLLISIONS, 58, 0x01000000u, false}, {IDC_FLAG_ROTATED_SORTING, 58, 0x00800000u, false},
        {IDC_FLAG_CHECKSUM, 58, 0x00400000u, true},            {IDC_FLAG_ADOPT_CHILDREN, 58, 0x00200000u, true},
        {IDC_FLAG_VISIBLE, 62, 0x80000000u, true},             {IDC_FLAG_INITIAL_VISIBLE, 62, 0x40000000u, true},
        {IDC_FLAG_KILLED, 62, 0x20000000u, false},             {IDC_FLAG_MOVEMENT, 62, 0x10000000u, true},
        {IDC_FLAG_ANIMATE, 62, 0x08000000u, false},            {IDC_FLAG_INITIAL_ANIMATE, 62, 0x04000000u, false},
        {IDC_FLAG_COUPLED, 62, 0x01000000u, false},            {IDC_FLAG_INITIAL_COUPLED, 62, 0x00800000u, false},
        {IDC_FLAG_KPL, 62, 0x00400000u, true},                 {IDC_FLAG_ANGULAR_VELOCITIES, 62, 0x00200000u, true},
        {IDC_FLAG_DEBUG, 62, 0x00040000u, false},              {IDC_FLAG_INITIAL_DEBUG, 62, 0x00020000u, false},
        {IDC_FLAG_TANGIBLE, 62, 0x00004000u, false},           {IDC_FLAG_INITIAL_TANGIBLE, 62, 0x00002000u, false},
        {IDC_FLAG_PUSH, 62, 0x00001000u, true},                {IDC_FLAG_INITIAL_PUSH, 62, 0x00000800u, true},
    };
    Bytes header(OBJ_HEADER_SIZE, 0);
    // Every listed bit clear, and bits no box shows set in both words.
    StoreU32(header.data(), OBJ_FLAGS_A, 0x021F00FFu);
    StoreU32(header.data(), OBJ_FLAGS_B, 0x02198700u);
    Block b(header);
    EXPECT_EQ(RunOne("EDIT_W_INVF", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    for (const auto& x : boxes) EXPECT_EQ(Control(x.id).checked, x.inverted) << x.id;
    EXPECT_EQ(b.Record(OBJ_HEADER_SIZE), header);
    for (const auto& x : boxes) {
        SCOPED_TRACE(x.id);
        Block c(header);
        EXPECT_EQ(RunOne("EDIT_W_INVF", c, {DialogPress(x.id), DialogPress(IDOK)}), int32_t(RESULT_OK));
        Bytes expected = header;
        StoreU32(expected.data(), size_t(x.word), LoadU32(expected.data(), size_t(x.word)) ^ x.bit);
        EXPECT_EQ(c.Record(OBJ_HEADER_SIZE), expected);
    }
    Block d(header);
    EXPECT_EQ(RunOne("EDIT_W_INVF", d, {DialogPress(IDC_FLAG_KILLED), DialogEscape()}), 0);
    EXPECT_EQ(d.Record(OBJ_HEADER_SIZE), header);
}

// Standard attributes: the header's numbers shown; typed numbers read like
// atol; the rescale percentage's range and its prefix word; Affect Children
// unchecked sets option bit 0; Select and Initial.
TEST_F(AttributeDialogs, StandardAttributes) {
    Bytes header(OBJ_HEADER_SIZE, 0);
    StoreU16(header.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(header.data(), OBJ_NUMBER, 7);
    StoreI16(header.data(), OBJ_SHAPE, -1);
    for (int i = 0; i < 3; ++i) {
        StoreI32(header.data(), size_t(OBJ_SIZE + 4 * i), 1000 * (i + 1));
        StoreI32(header.data(), size_t(OBJ_POSITION + 4 * i), -10 * (i + 1));
    }
    Block b(header);
    StoreI16(b.data(), ATTRDLG_PERCENT, 100);
    EXPECT_EQ(RunOne("EDIT_W_INV", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_STD_SIZE_Y).text, "2000");
    EXPECT_EQ(Control(IDC_STD_POSITION_Z).text, "-30");
    EXPECT_EQ(Control(IDC_STD_RESCALE).text, "100");
    EXPECT_TRUE(Control(IDC_STD_AFFECT_CHILDREN).checked);
    EXPECT_EQ(b.Record(OBJ_HEADER_SIZE), header);
    EXPECT_EQ(LoadI16(b.data(), ATTRDLG_PERCENT), 100);
    EXPECT_EQ(LoadI16(b.data(), ATTRDLG_OPTIONS), 0);

    const struct {
        const char* rescale;
        bool accepted;
    } rescales[] = {{"-1", false}, {"10000", false}, {"0", true}, {"9999", true}, {"50", true}};
    for (const auto& r : rescales) {
        SCOPED_TRACE(r.rescale);
        HeadlessClearAlerts();
        Block c(header);
        const int32_t result = RunOne("EDIT_W_INV", c, {DialogSetText(IDC_STD_POSITION_X, "12abc"), DialogSetText(IDC_STD_RESCALE, r.rescale),
                                                     DialogPress(IDC_STD_AFFECT_CHILDREN), DialogPress(IDOK), DialogEscape()});
        // The position read before the check stays in the block either way.
        EXPECT_EQ(LoadI32(c.data(), OBJ_POSITION), 12);
        if (r.accepted) {
            EXPECT_EQ(result, int32_t(RESULT_OK));
            EXPECT_EQ(LoadI16(c.data(), ATTRDLG_PERCENT), std::stoi(r.rescale));
            EXPECT_EQ(LoadI16(c.data(), ATTRDLG_OPTIONS), kAttrOptionChildrenStay);
            EXPECT_TRUE(HeadlessAlerts().empty());
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(HeadlessAlerts().size(), 1u);
            EXPECT_EQ(HeadlessAlerts()[0].text, "Please enter a number between 0 and 9999\nfor the Rescale value!");
            EXPECT_EQ(HeadlessAlerts()[0].messageType, ALERT_ERROR);
        }
    }
    EXPECT_EQ(RunOne("EDIT_W_INV", b, {DialogPress(IDC_STD_SELECT_SHAPE)}), int32_t(ATTRRESULT_PICK_SHAPE));
    EXPECT_EQ(RunOne("EDIT_W_INV", b, {DialogPress(IDC_STD_SELECT_LAYER)}), int32_t(ATTRRESULT_PICK_LAYER));
}

// Initial position and size: the three numbers; Current Pos remembers the
// window and OK in the reopened dialog forgets it; Initial Size's Cancel is a
// result of its own, Initial Position's none.
TEST_F(AttributeDialogs, InitialPositionAndSize) {
    const Bytes position = Attr(ATTR_INITIAL_POSITION, I32s({1, -2, 3}));
    Block b(position);
    EXPECT_EQ(RunOne("EDIT_W_IPS", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(b.Record(16), position);
    EXPECT_EQ(RunOne("EDIT_W_IPS", b, {DialogMove({40, 50, 240, 150}), DialogPress(IDC_IPOS_CURRENT)}),
              int32_t(ATTRRESULT_FROM_OBJECT));
    EXPECT_EQ(gPersistentDialogX, 40);
    EXPECT_EQ(RunOne("EDIT_W_IPS", b, {DialogSetText(IDC_IPOS_Y, "-77"), DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(HeadlessDialogs().Runs().back().openedAt.left, 40);
    EXPECT_EQ(gPersistentDialogX, kPositionUnset);
    EXPECT_EQ(b.Record(16), Attr(ATTR_INITIAL_POSITION, I32s({1, -77, 3})));
    EXPECT_EQ(RunOne("EDIT_W_IPS", b, {DialogSetText(IDC_IPOS_Y, "5"), DialogEscape()}), 0);
    EXPECT_EQ(RunOne("EDIT_W_IPS", b, {DialogPress(IDC_IPOS_DELETE)}), int32_t(ATTRRESULT_DELETE));
    EXPECT_EQ(b.Record(16), Attr(ATTR_INITIAL_POSITION, I32s({1, -77, 3})));

    const Bytes size = Attr(ATTR_INITIAL_SIZE, I32s({100, 200, 300}));
    Block s(size);
    EXPECT_EQ(RunOne("EDIT_W_ISZ", s, {DialogSetText(IDC_ISIZE_X, "9"), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(s.Record(16), size);
    EXPECT_EQ(RunOne("EDIT_W_ISZ", s, {DialogSetText(IDC_ISIZE_Z, " 4x"), DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(s.Record(16), Attr(ATTR_INITIAL_SIZE, I32s({100, 200, 4})));
    EXPECT_EQ(RunOne("EDIT_W_ISZ", s, {DialogPress(IDC_ISIZE_CURRENT)}), int32_t(ATTRRESULT_FROM_OBJECT));
    EXPECT_EQ(RunOne("EDIT_W_ISZ", s, {DialogPress(IDC_ISIZE_DELETE)}), int32_t(ATTRRESULT_DELETE));
}

// Attachments: the entry, the count, the facet and "-1" for no object; the
// first entry has no Previous, the last no Next; the steps take the facet
// and end with their codes; Insert asks where.
TEST_F(AttributeDialogs, Attachments) {
    Bytes list = Cat({I16s({1}), I16s({12, -1, 0x5555})});
    Block b(list);
    StoreI16(b.data(), ATTRDLG_PERCENT, 3);
    EXPECT_EQ(RunOne("EDIT_W_ATT", b, {DialogSetText(IDC_ATT_FACET, "4"), DialogPress(IDC_ATT_NEXT)}), int32_t(ATTRRESULT_NEXT));
    EXPECT_EQ(Control(IDC_ATT_NUMBER).text, "1");
    EXPECT_EQ(Control(IDC_ATT_COUNT).text, "3");
    EXPECT_EQ(Control(IDC_ATT_OBJECT).text, "-1");
    EXPECT_FALSE(Control(IDC_ATT_PREVIOUS).enabled);
    EXPECT_TRUE(Control(IDC_ATT_NEXT).enabled);
    EXPECT_EQ(b.Record(8), Cat({I16s({1}), I16s({4, -1, 0x5555})}));

    StoreI16(b.data(), ATTRDLG_ENTRY_NUMBER, 3);
    // Insert Item closed: the list dialog stays open; the user cancels it.
    EXPECT_EQ(RunScripts("EDIT_W_ATT", b, {{DialogPress(IDC_ATT_INSERT), DialogEscape()}, {DialogEscape()}}),
              int32_t(RESULT_CANCEL));
    EXPECT_FALSE(Control(IDC_ATT_NEXT).enabled);
    EXPECT_TRUE(Control(IDC_ATT_PREVIOUS).enabled);
    EXPECT_EQ(RunScripts("EDIT_W_ATT", b, {{DialogSetText(IDC_ATT_FACET, "x"), DialogPress(IDC_ATT_INSERT)}, {DialogPress(IDC_INSERT_LAST)}}),
              int32_t(ATTRRESULT_INSERT_LAST));
    EXPECT_EQ(LoadI16(b.data(), ATTRDLG_ENTRY), 0);
    EXPECT_EQ(RunOne("EDIT_W_ATT", b, {DialogPress(IDC_ATT_DELETE)}), int32_t(ATTRRESULT_DELETE));
    EXPECT_EQ(RunOne("EDIT_W_ATT", b, {DialogSetText(IDC_ATT_FACET, "9"), DialogEscape()}), int32_t(RESULT_CANCEL));
    EXPECT_EQ(LoadI16(b.data(), ATTRDLG_ENTRY), 0);
}
