// The dynamics sheet and the collision-cuboid and animation lists run
// through the bridge over record bytes worked out by hand, played by the
// headless host's scripted user: typed values give the pinned bytes, a value
// out of range shows the framework's message and keeps the dialog open, and
// Cancel leaves the bytes as they were.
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
#include "shell/core/motion_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr size_t kPrefix = 16;
constexpr size_t kRoom = 512;

// A record (or list block) with the attribute editor's prefix in front.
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

constexpr int kDynamicsLength = 258;

// A DYNAMICS record with the fields set byte by byte where the test names them.
Bytes DynamicsRecord() {
    Bytes r(kDynamicsLength, 0);
    StoreI16(r.data(), 0, ATTR_DYNAMICS);
    StoreU16(r.data(), 2, kDynamicsLength);
    for (size_t i = 200; i < kDynamicsLength; ++i) r[i] = uint8_t(i);  // bytes the sheet never touches
    return r;
}

struct MotionDialogs : ::testing::Test {
    void SetUp() override {
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        ResetPersistentPosition();
    }
};

}  // namespace

// Opening shows the numbers unsigned, the type and the boxes; OK with no
// edit rebuilds each movement word: bit 6 goes, bit 31 comes, the boxes'
// bits stay, and nothing else of the record changes.
TEST_F(MotionDialogs, DynamicsOkRebuildsTheMovementWords) {
    Bytes r = DynamicsRecord();
    StoreU32(r.data(), 4, 0x00000441);   // type 1, bit 6, no automatic rotation
    StoreU32(r.data(), 8, 0x0000109A);   // type 10, no collisions, pushable, absolute, bit 3 of the type
    StoreU16(r.data(), 28, 40000);
    StoreU16(r.data(), 30, 1);
    StoreI32(r.data(), 184, 65535);
    StoreI32(r.data(), 36, -7);
    StoreI16(r.data(), 26, -1);
    StoreI16(r.data(), 144, 150);
    Block b(r);
    EXPECT_EQ(Show("EDIT_W_DYN", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(HeadlessDialogs().Runs().back().title, "Edit Dynamics");
    EXPECT_EQ(Control(IDC_DYN_GRAVITY).text, "40000");
    EXPECT_EQ(Control(IDC_DYN_FALLING).text, "65535");
    EXPECT_EQ(Control(IDC_DYN_MOVTYPE).text, "1");
    EXPECT_EQ(Control(IDC_DYN_INITIAL_MOVTYPE).text, "10");
    EXPECT_TRUE(Control(IDC_DYN_CHECK_COLLISIONS).checked);
    EXPECT_FALSE(Control(IDC_DYN_INITIAL_CHECK_COLLISIONS).checked);
    EXPECT_FALSE(Control(IDC_DYN_AUTO_ROTATE).checked);
    EXPECT_TRUE(Control(IDC_DYN_INITIAL_PUSHABLE).checked);
    EXPECT_EQ(Control(IDC_DYN_DRIVE).text, "-7");
    EXPECT_EQ(Control(IDC_DYN_COUPLED).text, "-1");
    Bytes want = r;
    StoreU32(want.data(), 4, 0x80000401);
    StoreU32(want.data(), 8, 0x8000109A);
    EXPECT_EQ(b.Record(kDynamicsLength), want);
}

// Typed values give their bytes; the velocity fields take any text.
TEST_F(MotionDialogs, DynamicsTypedValues) {
    const Bytes r = DynamicsRecord();
    Block b(r);
    EXPECT_EQ(Show("EDIT_W_DYN", b,
                  {DialogSetText(IDC_DYN_GRAVITY, "65535"), DialogSetText(IDC_DYN_INITIAL_CLIMBING, " 300 "),
                   DialogSetText(IDC_DYN_INITIAL_FALLING, "1000"), DialogSetText(IDC_DYN_MOVTYPE, "3"),
                   DialogPress(IDC_DYN_CHECK_COLLISIONS), DialogPress(IDC_DYN_VIEWPOINT),
                   DialogSetText(IDC_DYN_DRIVE + 1, "-123456"), DialogSetText(IDC_DYN_INITIAL_MAXIMUM + 2, "7x"),
                   DialogSetText(IDC_DYN_EXTERNAL, "abc"), DialogSetText(IDC_DYN_INITIAL_FRICTION, "200"),
                   DialogSetText(IDC_DYN_RESTITUTION_V, "0"), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    Bytes want = r;
    // Current: type 3, collisions not checked (bit 4), viewpoint (bit 5); the
    // initial word's boxes open as the clear bits show them: collisions
    // checked and automatic rotation, so only bit 31.
    StoreU32(want.data(), 4, 0x80000033);
    StoreU32(want.data(), 8, 0x80000000);
    StoreU16(want.data(), 28, 0xFFFF);
    StoreU16(want.data(), 34, 300);
    StoreI32(want.data(), 196, 1000);
    StoreI32(want.data(), 40, -123456);
    StoreI32(want.data(), 104, 7);
    StoreI16(want.data(), 114, 200);
    EXPECT_EQ(b.Record(kDynamicsLength), want);
}

// Each refused value shows the framework's message, keeps the sheet open and
// stores nothing; Cancel then leaves the record as it was. Delete on any
// page ends the sheet with 0x54000001.
TEST_F(MotionDialogs, DynamicsRefusesValuesOutOfRange) {
    const Bytes r = DynamicsRecord();
    const struct {
        int32_t id;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_DYN_GRAVITY, "65536", "Please enter an integer between 0 and 65535."},
        {IDC_DYN_FALLING, "-1", "Please enter an integer between 0 and 65535."},
        {IDC_DYN_INITIAL_MOVTYPE, "11", "Please enter an integer between 0 and 10."},
        {IDC_DYN_FRICTION, "201", "Please enter an integer between 0 and 200."},
        {IDC_DYN_CLIMBING, "1.5", "Please enter an integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HeadlessClearAlerts();
        Block b(r);
        EXPECT_EQ(Show("EDIT_W_DYN", b, {DialogSetText(IDC_DYN_INITIAL_GRAVITY, "5"), DialogSetText(c.id, c.text),
                                          DialogPress(IDOK), DialogEscape()}),
                  int32_t(RESULT_CANCEL));
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(HeadlessAlerts()[0].text, c.message);
        EXPECT_EQ(b.Record(kDynamicsLength), r);
    }
    for (int32_t id : {int32_t(IDC_DYN_DELETE_MOVEMENT), int32_t(IDC_DYN_DELETE_VELOCITY), int32_t(IDC_DYN_DELETE_RESPONSE)}) {
        Block b(r);
        EXPECT_EQ(Show("EDIT_W_DYN", b, {DialogPress(id)}), int32_t(ATTRRESULT_DELETE));
        EXPECT_EQ(b.Record(kDynamicsLength), r);
    }
}

// Collision cuboids: the twelve numbers of the shown entry; the steps take
// the fields first; a field that is not an integer keeps the dialog open.
TEST_F(MotionDialogs, CollisionCuboids) {
    Bytes entry = I32s({10, 20, 30, -1, -2, -3, 100, 200, 300, 4, 5, 6});
    Bytes blockBytes = Cat({I16s({2}), entry});
    Block b(blockBytes);
    StoreI16(b.data(), ATTRDLG_PERCENT, 3);
    EXPECT_EQ(Show("EDIT_W_CLN", b, {DialogSetText(IDC_CLN_SIZE + 2, "-2147483648"),
                                    DialogSetText(IDC_CLN_INITIAL_POSITION, "99"), DialogPress(IDC_CLN_NEXT)}),
              int32_t(ATTRRESULT_NEXT));
    EXPECT_EQ(Control(IDC_CLN_NUMBER).text, "2");
    EXPECT_EQ(Control(IDC_CLN_COUNT).text, "3");
    EXPECT_EQ(Control(IDC_CLN_POSITION + 1).text, "-2");
    EXPECT_EQ(b.Record(50), Cat({I16s({2}), I32s({10, 20, INT32_MIN, -1, -2, -3, 100, 200, 300, 99, 5, 6})}));
    EXPECT_NE(gPersistentDialogX, kPositionUnset);

    Block c(blockBytes);
    EXPECT_EQ(Show("EDIT_W_CLN", c, {DialogSetText(IDC_CLN_SIZE, "7"), DialogSetText(IDC_CLN_POSITION, "x"),
                                    DialogPress(IDOK), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    // The field before the bad one is already stored.
    EXPECT_EQ(LoadI32(c.data(), CLNBLOCK_SIZE), 7);
    EXPECT_EQ(LoadI32(c.data(), CLNBLOCK_POSITION), -1);

    Block d(blockBytes);
    EXPECT_EQ(Show("EDIT_W_CLN", d, {DialogSetText(IDC_CLN_SIZE, "8"), DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(LoadI32(d.data(), CLNBLOCK_SIZE), 8);
    EXPECT_EQ(gPersistentDialogX, kPositionUnset);
    EXPECT_EQ(Show("EDIT_W_CLN", d, {DialogPress(IDC_CLN_DELETE)}), int32_t(ATTRRESULT_DELETE));
}

// Animations: 8.8 numbers shown "%.2f" and stored trunc(x * 256 + 0.001);
// the cels and modes as bytes; the checks in their order.
TEST_F(MotionDialogs, AnimationControllers) {
    // first 2, last 9, current 3.5, phase 0, velocity -1.5 (-384), initial 1, modes 1 and 7, two hidden bytes.
    const Bytes entry = Cat({Bytes{2, 9}, I16s({0x0380, 0, -384, 256}), Bytes{1, 7, 0xAB, 0xCD}});
    const Bytes blockBytes = Cat({I16s({1}), entry});
    Block b(blockBytes);
    StoreI16(b.data(), ATTRDLG_PERCENT, 1);
    EXPECT_EQ(Show("EDIT_W_ANI", b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    EXPECT_EQ(Control(IDC_ANI_CURRENT_CEL).text, "3.50");
    EXPECT_EQ(Control(IDC_ANI_VELOCITY).text, "-1.50");
    EXPECT_EQ(Control(IDC_ANI_INITIAL_MODE).text, "7");
    EXPECT_FALSE(Control(IDC_ANI_PREVIOUS).enabled);
    EXPECT_FALSE(Control(IDC_ANI_NEXT).enabled);
    // Read back, -1.50 is truncated toward zero: -383; the rest comes back as it was.
    EXPECT_EQ(b.Record(16), Cat({I16s({1}), Bytes{2, 9}, I16s({0x0380, 0, -383, 256}), Bytes{1, 7, 0xAB, 0xCD}}));

    EXPECT_EQ(Show("EDIT_W_ANI", b, {DialogSetText(IDC_ANI_CURRENT_CEL, "2.25"), DialogSetText(IDC_ANI_PHASE, "255"),
                                    DialogSetText(IDC_ANI_VELOCITY, "0.5"), DialogSetText(IDC_ANI_INITIAL_VELOCITY, "-127"),
                                    DialogSetText(IDC_ANI_FIRST_CEL, "255"), DialogSetText(IDC_ANI_MODE, "99"),
                                    DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(b.Record(16), Cat({I16s({1}), Bytes{255, 9}, I16s({576, 0xFF00, 128, -32511}), Bytes{99, 7, 0xAB, 0xCD}}));

    const struct {
        int32_t id;
        const char* text;
    } refused[] = {{IDC_ANI_PHASE, "256"}, {IDC_ANI_VELOCITY, "-127.5"}, {IDC_ANI_LAST_CEL, "256"},
                   {IDC_ANI_INITIAL_MODE, "100"}, {IDC_ANI_CURRENT_CEL, "abc"}};
    for (const auto& f : refused) {
        SCOPED_TRACE(f.text);
        HeadlessClearAlerts();
        Block c(blockBytes);
        EXPECT_EQ(Show("EDIT_W_ANI", c, {DialogSetText(f.id, f.text), DialogPress(IDOK), DialogEscape()}),
                  int32_t(RESULT_CANCEL));
        EXPECT_EQ(HeadlessAlerts().size(), 1u);
    }
    int32_t v = 0;
    EXPECT_TRUE(ReadFixed8Field("-1.5", -127, 127, &v));
    EXPECT_EQ(v, -383);
}
