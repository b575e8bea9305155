// Firing, shooting points, object texts, alerts and dialogues in compiled
// programs: the projectile's place and velocity worked out from the gun's
// points by hand, the stored points and texts read (and refused as targets
// of assignments), alerts answered by the headless host's script with the
// button the user would press, and dialogues run by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/dialogue_bridge.h"
#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/kpl/kpl_values.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/bridge_stand_ins.h"

using namespace kpltest;
using worldtest::I16s;

namespace {

Bytes TextRecord(const std::string& text) { return Attr(ATTR_TEXT, Bytes(text.begin(), text.end() + 1)); }

class KplFire : public ::testing::Test {
protected:
    kpltest::EngineStop engineStop_;  // the engine SetUp starts stops after each test
    BridgeStandIns standIns_;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        // The help pages drawn in the world, not in the program's own viewer.
        standIns_.Register({"CEditWInfoDlg", nullptr, nullptr, nullptr});
        gWorldRecordList = nullptr;
    }
};

// Gun 2 at (100, 0, 0), 10 wide, with pairs (corner 0, corner 4) and
// (corner 1, corner 5); projectile 3 of size 4 with a dynamics record.
// Firing along pair 1: v = corner 4 - corner 0 = (10, 0, 0); the projectile
// starts at A + 3v - half its size = (128, -2, -2) and moves by v.
TEST_F(KplFire, FireAlongTheGunsPoints) {
    Bytes dynamics = Attr(ATTR_DYNAMICS, Bytes(254, 0));
    StoreU16(dynamics.data(), 26, 2);
    std::vector<Obj> others = {Obj{2, {100, 0, 0}, {10, 0, 0}, -1, {Attr(ATTR_SHOOT, I16s({2, 0, 4, 1, 5}))}},
                               Obj{3, {7, 7, 7}, {4, 4, 4}, -1, {dynamics}}};
    struct {
        const char* source;
        std::array<int32_t, 3> position, displacement;
    } cases[] = {
        {"fire(#3, #2, 1);", {128, -2, -2}, {10, 0, 0}},
        {"fire(#3, #2, 0);", {7, 7, 7}, {0, 0, 0}},        // pair 0 does not exist: nothing
        {"fire(#3, #2, 3);", {7, 7, 7}, {0, 0, 0}},        // beyond the record
        {"fire(#3, #9, 1);", {7, 7, 7}, {0, 0, 0}},        // no such gun
        {"fire(#3, #2, 65536);", {7, 7, 7}, {0, 0, 0}},    // n - 1 is -1 as a 16-bit number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        LoadProgramWorld(c.source, {}, {}, others);
        EXPECT_EQ(RunFrames(1, 1), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(LoadI32(GetObjectHeader(3), size_t(OBJ_POSITION + 4 * i)), c.position[size_t(i)]) << i;
            EXPECT_EQ(LoadI32(GetObjectAttr(3, ATTR_DYNAMICS), size_t(DYN_DISPLACEMENT + 4 * i)),
                      c.displacement[size_t(i)]) << i;
        }
    }
}

TEST_F(KplFire, ShootingPointsAndTexts) {
    std::vector<Obj> others = {Obj{2, {}, {}, -1, {Attr(ATTR_SHOOT, I16s({2, 3, 40000, 1, 5})), TextRecord("Hello")}},
                               Obj{3, {}, {}, -1, {Attr(ATTR_TEXT, {})}}};
    const ProgramCase cases[] = {
        {"the points of each pair, unsigned; missing pairs and objects read 0",
         "long a, b, c, d, e, f, g; a = shooto(#2, 1); b = shootv(#2, 1); c = shooto(#2, 2); d = shootv(#2, 2);"
         " e = shootv(#2, 3); f = shooto(#2, 0); g = shooto(#3, 1);",
         0, {{"a", 3}, {"b", 40000}, {"c", 1}, {"d", 5}, {"e", 0}, {"f", 0}, {"g", 0}}},
        {"the points are read-only", "long z; shootv(#2, 1) = 7; z = 1;", KPLERR_READ_ONLY, {{"z", 0}},
         [] { EXPECT_EQ(LoadU16(GetObjectAttr(2, ATTR_SHOOT), 8), 40000); }},
        {"the text; objects without one give the null string",
         "char *p, *q, *r; long a, n; p = text(#2); a = p[4]; n = strlen(text(#2)); q = p; q = text(#3);"
         " r = p; r = text(#4);",
         0, {{"a", 'o'}, {"n", 5}, {"q", 0}, {"r", 0}}},
        {"the text is read-only", "long z; strcpy(text(#2), \"Bye\"); z = 1;", KPLERR_READ_ONLY, {{"z", 0}},
         [] { EXPECT_STREQ(reinterpret_cast<const char*>(GetObjectAttr(2, ATTR_TEXT) + 4), "Hello"); }},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled program = LoadProgramWorld(c.source, {}, {}, others);
        EXPECT_EQ(RunFrames(1, 1), c.status);
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Variable(1, program.names, name), value) << name;
        if (c.check) c.check();
    }
}

// Each alert is answered by the next scripted press (Cancel stands for
// Escape): OK and Save answer 1, the third button -1, Cancel 0; Escape
// answers OK in the set of kind 0 alone.
TEST_F(KplFire, AlertsAnsweredByTheUser) {
    struct {
        const char* call;
        uint32_t press;
        int32_t answer;
        std::string text;
        int32_t buttonKind;  // the engine alert's set: the kind + 1, others 8 (OK alone)
    } cases[] = {
        {"alert(\"Save?\", 5)", RESULT_OK, 1, "Save?", 6},
        {"alert(\"Save?\", 5)", RESULT_THIRD, -1, "Save?", 6},
        {"alert(\"Save?\", 5)", RESULT_CANCEL, 0, "Save?", 6},
        {"alert(\"Go on\", 4)", RESULT_THIRD, -1, "Go on", 5},
        {"alert(\"Remap\", 6)", RESULT_OK, 1, "Remap", 7},
        {"alert(\"Sure?\", 2)", RESULT_CANCEL, 0, "Sure?", 3},
        {"alert(\"Stop\", 1)", RESULT_CANCEL, 0, "Stop", 2},
        {"alert(\"Done\", 0)", RESULT_CANCEL, 1, "Done", 1},
        {"alert(\"Odd\", 9)", RESULT_OK, 1, "Odd", 8},
        {"alert(\"Odd\", -1)", RESULT_OK, 1, "Odd", 8},
        {"alert(null, 0)", RESULT_OK, 1, Msg(0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        HeadlessClearAlerts();
        HeadlessQueueAlertAnswer(c.press);
        Compiled program = LoadProgramWorld(std::string("long a; a = ") + c.call + ";");
        EXPECT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, program.names, "a"), c.answer);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(HeadlessAlerts()[0].text, c.text);
        EXPECT_EQ(HeadlessAlerts()[0].messageType, 1);  // captioned with the product's title
        EXPECT_EQ(HeadlessAlerts()[0].buttonKind, c.buttonKind);
    }
}

// A dialogue no resource holds answers Cancel, on a block of the program's
// or on the current one; the data block and the opener's mode come back.
TEST_F(KplFire, DialoguesByName) {
    int32_t block = 0;
    SetDialogueData(&block, 0, 4);
    uint8_t mode = SetScriptDialogueMode(0);
    Compiled program = LoadProgramWorld("long r, s; char b[8]; r = dialog(\"NO_SUCH\", b);"
                                        " s = dialogue(\"NO_SUCH\", null);");
    EXPECT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, program.names, "r"), int32_t(kDialogueCancel));
    EXPECT_EQ(Variable(1, program.names, "s"), int32_t(kDialogueCancel));
    EXPECT_EQ(gDialogueData, &block);
    EXPECT_EQ(gDialogueDataAfter, 4);
    EXPECT_EQ(SetScriptDialogueMode(mode), 0);

    // A data block the program may not write (a literal) runs nothing.
    program = LoadProgramWorld("long z; dialog(\"NO_SUCH\", \"abc\"); z = 1;");
    EXPECT_EQ(RunFrames(1, 1), KPLERR_READ_ONLY);
    EXPECT_EQ(Variable(1, program.names, "z"), 0);
}

// A program runs the shipped help alert with its own buffer as the page; the
// headless host's script presses a key while the dialogue is open, and the
// program gets the button's result (Enter takes the default OK, Alt+N the
// Next button, Escape cancels as it goes down).
TEST_F(KplFire, DialogueAnsweredByTheUsersKey) {
    struct {
        const char* what;
        uint8_t scan, ch, modifiers;
        uint32_t result;
        int steps;  // key down, and key up when the press alone does not answer
    } cases[] = {
        {"Enter", 0x1C, 13, 0, 0x58000001u, 2},
        {"Alt+N", 0x31, 0, 0x08, 0x54000003u, 2},
        {"Escape", 0x01, 27, 0, 0x58000002u, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetDialogueManager();
        Compiled program = LoadProgramWorld("long r; char page[32]; strcpy(page, \"A page of help.\");"
                                            " r = dialog(\"ALERT_HELP\", page);");
        int32_t clock = 1000;
        for (int step = 0; step < c.steps; ++step)
            HeadlessPostPerPump([&clock, c, down = step == 0] {
                clock += 500;
                gTimingDeviceStatus->milliseconds = clock;
                KeyboardDeviceKey(c.scan, down, c.ch, c.modifiers);
            });
        EXPECT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(uint32_t(Variable(1, program.names, "r")), c.result);
        EXPECT_EQ(gOpenDialogueCount, 0);
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        KeyboardDeviceKey(c.scan, false, c.ch, c.modifiers);
    }
}

}  // namespace
