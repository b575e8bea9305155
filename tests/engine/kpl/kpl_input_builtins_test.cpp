// Mouse, motion, user-message, key-binding, pointer and user built-ins in
// compiled programs: the pointer and keyboard fed through the headless
// host's devices, the motion fields of a DYNAMICS record laid out by hand,
// messages between two objects' programs over several frames, and the
// queue's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/events.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "tests/engine/kpl/kpl_display_world.h"

using namespace kpltest;
using worldtest::I16s;

namespace {

struct Engine {
    Engine() {
        EXPECT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
    }
    ~Engine() { RunExitRoutines(); }
};

// A DYNAMICS record whose byte at +k is k (mod 256) for every k from 4 up
// to its end, so that a field's value names its offset.
Bytes NumberedDynamics() {
    Bytes payload;
    for (int k = 4; k < 252; ++k) payload.push_back(uint8_t(k));
    return Attr(ATTR_DYNAMICS, payload);
}
// The little-endian value of `width` bytes at +offset of that record.
int32_t NumberedValue(int offset, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | uint32_t(uint8_t(offset + i));
    return width == 2 ? int16_t(v) : int32_t(v);
}

// The pointer as the host feeds it, the buttons' bits as the device keeps them.
TEST(KplInput, MouseReadsThePointerDevice) {
    Engine e;
    ASSERT_NE(gMouseState, nullptr);
    struct {
        int16_t x, y;
        uint16_t buttons;
    } cases[] = {{12, 34, 0}, {300, 5, 1}, {0, 239, 2 | 4}, {319, 0, 7}};  // a 320 x 240 screen
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Compiled p = LoadProgramWorld("long x, y, b; x = mousex; y = mousey; b = mouseb;");
        PointerDeviceSet(c.x, c.y, c.buttons);
        ASSERT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, p.names, "x"), c.x);
        EXPECT_EQ(Variable(1, p.names, "y"), c.y);
        EXPECT_EQ(Variable(1, p.names, "b"), c.buttons);
    }
}

// Each motion keyword reads its field of the record; the current ones take
// assignments, the initial ones end the run with -3.
TEST(KplInput, MotionFields) {
    Engine e;
    struct Field {
        const char* keyword;
        int offset, width;
        bool writable;
    };
    const Field fields[] = {
        {"mtype", 4, 4, true},      {"imtype", 8, 4, false},    {"fuel", 12, 4, true},     {"ifuel", 16, 4, false},
        {"grav", 28, 2, true},      {"igrav", 30, 2, false},    {"climb", 32, 2, true},    {"iclimb", 34, 2, false},
        {"xdrive", 36, 4, true},    {"ydrive", 40, 4, true},    {"zdrive", 44, 4, true},   {"ixdrive", 48, 4, false},
        {"iydrive", 52, 4, false},  {"izdrive", 56, 4, false},  {"xextern", 60, 4, true},  {"yextern", 64, 4, true},
        {"zextern", 68, 4, true},   {"ixextern", 72, 4, false}, {"iyextern", 76, 4, false}, {"izextern", 80, 4, false},
        {"xmforce", 84, 4, true},   {"ymforce", 88, 4, true},   {"zmforce", 92, 4, true},  {"ixmforce", 96, 4, false},
        {"iymforce", 100, 4, false}, {"izmforce", 104, 4, false}, {"xgfric", 108, 2, true}, {"ygfric", 110, 2, true},
        {"zgfric", 112, 2, true},   {"ixgfric", 114, 2, false}, {"iygfric", 116, 2, false}, {"izgfric", 118, 2, false},
        {"xrest", 144, 2, true},    {"yrest", 146, 2, true},    {"zrest", 148, 2, true},   {"ixrest", 150, 2, false},
        {"iyrest", 152, 2, false},  {"izrest", 154, 2, false},  {"xvel", 156, 4, true},    {"yvel", 160, 4, true},
        {"zvel", 164, 4, true},     {"ixvel", 168, 4, false},   {"iyvel", 172, 4, false},  {"izvel", 176, 4, false},
        {"xmxvel", 180, 4, true},   {"ymxvel", 184, 4, true},   {"zmxvel", 188, 4, true},  {"ixmxvel", 192, 4, false},
        {"iymxvel", 196, 4, false}, {"izmxvel", 200, 4, false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.keyword);
        std::string kw = f.keyword;
        Compiled p = LoadProgramWorld("long a, m; a = " + kw + "(#2); m = " + kw + "(#3); " + kw + "(#2) = -1234;", {},
                                      {}, {Obj{2, {}, {}, -1, {NumberedDynamics()}}, Obj{3}});
        EXPECT_EQ(RunFrames(1, 1), f.writable ? 0 : KPLERR_READ_ONLY);
        EXPECT_EQ(Variable(1, p.names, "a"), NumberedValue(f.offset, f.width));
        EXPECT_EQ(Variable(1, p.names, "m"), 0);  // no record: the null reference reads 0
        const uint8_t* rec = GetObjectAttr(2, ATTR_DYNAMICS);
        int32_t stored = f.width == 2 ? LoadI16(rec, size_t(f.offset)) : LoadI32(rec, size_t(f.offset));
        EXPECT_EQ(stored, f.writable ? -1234 : NumberedValue(f.offset, f.width));
    }
    // setdrive sets the three current drive fields.
    LoadProgramWorld("setdrive(7, -8, 9, #2); setdrive(1, 2, 3, #3);", {}, {},
                     {Obj{2, {}, {}, -1, {NumberedDynamics()}}, Obj{3}});
    ASSERT_EQ(RunFrames(1, 1), 0);
    const uint8_t* rec = GetObjectAttr(2, ATTR_DYNAMICS);
    EXPECT_EQ(LoadI32(rec, 36), 7);
    EXPECT_EQ(LoadI32(rec, 40), -8);
    EXPECT_EQ(LoadI32(rec, 44), 9);
    EXPECT_EQ(LoadI32(rec, 48), NumberedValue(48, 4));
}

// Object 1 sends 5 and then 7 to object 2 in the second frame. Object 2
// waits from the first frame on at the same instruction (its counter c does
// not run again) and takes both messages in order with their sender.
TEST(KplInput, MessagesBetweenTwoObjects) {
    Engine e;
    Compiled receiver = Compile(
        "long c, a, b, sa, sb, r0, r1, r2; resume(2, 0); c += 1; r0 = msgrdy?; a = waitmsg(&sa); r1 = msgrdy?;"
        " b = waitmsg(&sb); r2 = msgrdy?;");
    Compiled sender = LoadProgramWorld("long n, s, t; n += 1; if (n == 2) { s = sendmsg(5, #2); t = sendmsg(7, #2); }",
                                       {}, {}, {Obj{2, {}, {}, -1, {Attr(ATTR_PROGRAM, receiver.code)}}});
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(2, receiver.names, "c"), 1);
    EXPECT_EQ(Variable(2, receiver.names, "r0"), 0);
    EXPECT_EQ(Variable(2, receiver.names, "a"), 0);
    EXPECT_EQ(LoadU32(GetObjectHeader(2), OBJ_FLAGS_B) & 0x80000, 0u);

    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, sender.names, "s"), 0);
    EXPECT_EQ(Variable(1, sender.names, "t"), 0);
    EXPECT_EQ(Variable(2, receiver.names, "c"), 1);
    EXPECT_EQ(Variable(2, receiver.names, "a"), 5);
    EXPECT_EQ(Variable(2, receiver.names, "sa"), 1);
    EXPECT_EQ(Variable(2, receiver.names, "r1"), -1);
    EXPECT_EQ(Variable(2, receiver.names, "b"), 7);
    EXPECT_EQ(Variable(2, receiver.names, "sb"), 1);
    EXPECT_EQ(Variable(2, receiver.names, "r2"), 0);
    EXPECT_EQ(gKplMessageHead, nullptr);
    EXPECT_EQ(LoadU32(GetObjectHeader(2), OBJ_FLAGS_B) & 0x80000, 0u);
}

// The queue's limits: 256 nodes, a missing recipient, flush keeping the
// messages of others, and the world reset emptying the queue.
TEST(KplInput, MessageQueueLimits) {
    Engine e;
    auto queued = [] {
        std::vector<std::pair<int, int>> q;  // {value, recipient}
        for (const uint8_t* n = gKplMessageHead; n && q.size() <= 256;
             n = static_cast<const uint8_t*>(PtrOf(LoadU32(n, 8))))
            q.push_back({LoadI32(n, 0), LoadU16(n, 6)});
        return q;
    };
    Compiled p = LoadProgramWorld("long i, last, full, none; repeat (256) { last = sendmsg(i, #2); i += 1; }"
                                  " full = sendmsg(1, #2); none = sendmsg(1, #77);",
                                  {}, {}, {Obj{2}});
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, p.names, "last"), 0);
    EXPECT_EQ(Variable(1, p.names, "full"), -1);
    EXPECT_EQ(Variable(1, p.names, "none"), -1);
    auto q = queued();
    ASSERT_EQ(q.size(), 256u);
    EXPECT_EQ(q.front(), std::make_pair(0, 2));
    EXPECT_EQ(q.back(), std::make_pair(255, 2));
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock ? gShapeBlock + 256 : nullptr);
    EXPECT_TRUE(queued().empty());

    p = LoadProgramWorld("long r, k; sendmsg(1, me); sendmsg(2, #2); sendmsg(3, me); flush; r = msgrdy?;"
                         " k = sendmsg(4, me);",
                         {}, {}, {Obj{2}});
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, p.names, "r"), 0);
    EXPECT_EQ(queued(), (std::vector<std::pair<int, int>>{{2, 2}, {4, 1}}));
    EXPECT_NE(LoadU32(GetObjectHeader(2), OBJ_FLAGS_B) & 0x80000, 0u);
}

// funckey(1024 + n) is entry n; a binding a program makes reaches the key's
// event when the keyboard device reports the key.
TEST(KplInput, KeyBindings) {
    Engine e;
    constexpr uint8_t kKeyA = 0x1E;
    Compiled p = LoadProgramWorld("long a, b; funckey(0x1E) = 0x4D000007; a = funckey(1024 + 0x1E); b = funckey(-1);");
    gKeyFunctionTable[1023] = 99;
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(Variable(1, p.names, "a"), 0x4D000007);
    EXPECT_EQ(Variable(1, p.names, "b"), 99);
    gEventReadIndex = gEventWriteIndex;
    KeyboardDeviceKey(kKeyA, true, 'a', 0);
    PollInput();
    KeyboardDeviceKey(kKeyA, false, 'a', 0);
    ASSERT_NE(gEventReadIndex, gEventWriteIndex);
    EXPECT_EQ(gEventRing[gEventReadIndex].code, 0x4D000007u);
}

// setktab loads a key table of the configuration in place of the bindings,
// those a program made included; a number no entry has leaves none.
TEST(KplInput, KeyTables) {
    Engine e;
    constexpr int kUp = 0x48;  // the shipped configuration binds the arrow keys
    int32_t shipped = 0;
    while (shipped < 64 && (SelectKeyTable(shipped) != 0 || gKeyFunctionTable[kUp] == 0)) ++shipped;
    ASSERT_LT(shipped, 64);
    const std::vector<uint32_t> table(gKeyFunctionTable, gKeyFunctionTable + kKeyTableSize);
    struct {
        int32_t number;
        std::vector<uint32_t> expected;
    } cases[] = {{shipped, table}, {999, std::vector<uint32_t>(kKeyTableSize, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        std::fill(gKeyFunctionTable, gKeyFunctionTable + kKeyTableSize, 0u);
        LoadProgramWorld("funckey(0x48) = 5; setktab(" + std::to_string(c.number) + ");");
        ASSERT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(std::vector<uint32_t>(gKeyFunctionTable, gKeyFunctionTable + kKeyTableSize), c.expected);
        EXPECT_EQ(gKeyTableNumber, c.number);
    }
}

// The pointer's image, position and visibility, and the user numbers.
TEST(KplInput, PointerAndUsers) {
    Engine e;
    int8_t visible = gPointerVisible;
    Compiled p = LoadProgramWorld(
        "long a, b, x, y, u, n, c; a = getmsimg; setmsimg(-3); b = getmsimg; setmspos(40, 50); x = mousex;"
        " y = mousey; mouseon; mouseon; mouseoff; u = user; n = numusers; c = cuser; getmsimg = 4;");
    gPointerImage = -1;
    gNumUsers = 3;
    gLocalUser = 2;
    gCurrentUser = 1;
    EXPECT_EQ(RunFrames(1, 1), KPLERR_READ_ONLY);
    EXPECT_EQ(Variable(1, p.names, "a"), -1);
    EXPECT_EQ(Variable(1, p.names, "b"), -3);
    EXPECT_EQ(gPointerImage, -3);
    EXPECT_EQ(Variable(1, p.names, "x"), 40);
    EXPECT_EQ(Variable(1, p.names, "y"), 50);
    EXPECT_EQ(gPointerVisible, visible + 2);  // the mouseoff found the pointer shown twice over
    EXPECT_EQ(Variable(1, p.names, "u"), 2);
    EXPECT_EQ(Variable(1, p.names, "n"), 3);
    EXPECT_EQ(Variable(1, p.names, "c"), 1);

    gPointerVisible = 0;
    LoadProgramWorld("mouseoff;");
    ASSERT_EQ(RunFrames(1, 1), 0);
    EXPECT_EQ(gPointerVisible, -1);
}

}  // namespace
