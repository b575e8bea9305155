// The interpreter: byte-code encoding and dispatch, the value stack and its
// pop conversions, the step budget, resume blocks, world procedure calls with
// the loop and call stack, and the checks that keep a run inside its code and
// its variables.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "host/headless/headless_host.h"
#include "testkit/kpl_asm.h"

using namespace kplasm;

namespace {

int16_t RunBytes(const std::vector<int>& bytes) {
    std::vector<uint8_t> code;
    for (int b : bytes) code.push_back(static_cast<uint8_t>(b));
    return RunCode(code).status;
}

// ---- encoding and dispatch -------------------------------------------------------------------------
TEST(KplInterpreter, LiteralForms) {
    struct Case {
        std::vector<int> bytes;
        int16_t tag;
        int32_t value;
    } cases[] = {
        {{0xF0, 0x80, 0}, 0, -128},
        {{0xF1, 0xFF, 0x7F, 0}, 0, 32767},
        {{0xF2, 0x00, 0x00, 0x80, 0}, 0, -8388608},
        {{0xF2, 0xFF, 0xFF, 0x07, 0}, 0, 524287},
        {{0xF3, 0x00, 0x00, 0x00, 0x80, 0}, 0, INT_MIN},
        {{0xF4, 0x10, 0}, 0, 16},
        {{0xF9, 0xFE, 0xFF, 0}, 0, -2},
        {{0xEE, 0x00, 0x80, 0x01, 0x00, 0}, 3, 0x18000},
        {{0xEC, 0x00, 0x00, 0xC0, 0x3F, 0}, 4, 0x3FC00000},
        {{0xEF, 0xFF, 0xFF, 0}, 1, 65535},
        {{40, 0}, 0, 0}, {{41, 0}, 0, 1}, {{42, 0}, 0, 2}, {{43, 0}, 0, -1}, {{44, 0}, 0, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunBytes(c.bytes), 0);
        ASSERT_EQ(gKplStackDepth, 1);
        EXPECT_EQ(TagAt(), c.tag);
        EXPECT_EQ(ValueAt(), c.value);
    }
}

int gMarks = 0;
void MarkHandler() { ++gMarks; }

TEST(KplInterpreter, TwoByteOpcodesAndExtensions) {
    InitKplOpcodeTable();
    EXPECT_EQ(RunBytes({252, 0x2A, 0}), KPLERR_INVALID_OPCODE);  // 298 has no built-in
    gKplOpcodeHandlers[298] = MarkHandler;
    gKplOpcodeHandlers[767] = MarkHandler;
    EXPECT_EQ(RunBytes({252, 0x2A, 253, 0xFF, 0}), 0);
    EXPECT_EQ(gMarks, 2);
    EXPECT_EQ(RunBytes({254, 0x00, 0}), KPLERR_INVALID_OPCODE);
    EXPECT_EQ(RunBytes({255, 200, 0}), KPLERR_INVALID_OPCODE);
    gKplExtensions[200] = MarkHandler;
    EXPECT_EQ(RunBytes({255, 200, 0}), 0);
    EXPECT_EQ(gMarks, 3);
    EXPECT_EQ(RunBytes({252}), KPLERR_INVALID_OPCODE);  // prefix without its byte
}

TEST(KplInterpreter, InvalidSlotsReportInvalidOpcode) {
    const int invalid[] = {25, 26, 27, 28, 29, 30, 31, 32, 36, 37, 38, 39, 53, 56, 108, 109, 110, 119, 92, 93, 237};
    for (int op : invalid) EXPECT_EQ(RunBytes({op, 0}), KPLERR_INVALID_OPCODE) << op;
    // The output ports take their two operands first.
    EXPECT_EQ(RunBytes({41, 41, 94, 0}), KPLERR_INVALID_OPCODE);
    EXPECT_EQ(gKplStackDepth, 0);
    // Slots between the built-ins hold the invalid handler too.
    for (int op : {134, 135}) EXPECT_EQ(RunBytes({op, 0}), KPLERR_INVALID_OPCODE) << op;
}

// ---- value stack ------------------------------------------------------------------------------------
TEST(KplInterpreter, SingleEndAndStackLimits) {
    EXPECT_EQ(RunBytes({0}), 0);
    Asm ok, over;
    for (int k = 0; k < 63; ++k) ok.lit(k);
    for (int k = 0; k < 64; ++k) over.lit(k);
    EXPECT_EQ(RunCode(ok.finish()).status, 0);
    EXPECT_EQ(gKplStackDepth, 63);
    EXPECT_EQ(RunCode(over.finish()).status, KPLERR_STACK_OVERFLOW);
    EXPECT_EQ(RunBytes({48, 0}), KPLERR_STACK_UNDERFLOW);
    EXPECT_EQ(RunBytes({41, 86, 33, 33, 0}), KPLERR_STACK_UNDERFLOW);
    // A pop from an empty stack inside an operator that pushes again.
    EXPECT_EQ(RunBytes({86, 0}), KPLERR_STACK_UNDERFLOW);
}

TEST(KplInterpreter, PopConversions) {
    struct Case {
        int16_t tag;
        int32_t value;
        int16_t expected;
        int32_t result;
        int16_t status;
    } cases[] = {
        {3, -0x18000, 0, -2, 1},          // fixed -1.5 -> -2
        {4, static_cast<int32_t>(0xBFC00000u), 0, -1, 1},  // float -1.5 -> -1
        {4, 0x3FC00000, 3, 0x18000, 1},   // float 1.5 -> fixed
        {4, 0x7F800000, 0, INT_MIN, 1},   // infinity: the defined out-of-range result
        {0, 5, 3, 5 << 16, 1},
        {0, 5, 1, 5, KPLERR_TYPE},        // never an object number
        {1, 5, 0, 5, KPLERR_TYPE},
        {0x43, 8, 0x63, 8, 1},            // the reference-bit rule
        {0x61, 8, -1, 8, 1},
    };
    for (const Case& c : cases) {
        gKplStatus = 1;
        PushKplValue(c.tag, c.value);
        EXPECT_EQ(PopKplValue(c.expected), c.result) << c.tag << " as " << c.expected;
        EXPECT_EQ(gKplStatus, c.status) << c.tag << " as " << c.expected;
    }
    gKplStatus = 1;
    PushKplValue(3, 0x18000);
    EXPECT_EQ(PopKplFloat(4), 1.5f);
    PushKplValue(0x63, 0);
    EXPECT_EQ(PopKplPointer(0x41), 0u);
    EXPECT_EQ(gKplStatus, 1);
    PushKplValue(0x69, 100);
    EXPECT_EQ(PopKplPointer(0x41), 100u);  // unsigned and reference bits do not matter
    PushKplValue(0x43, 100);
    EXPECT_EQ(PopKplPointer(0x41), 0u);
    EXPECT_EQ(gKplStatus, KPLERR_TYPE);
}

// ---- budget, abort, nesting --------------------------------------------------------------------------
std::vector<uint8_t> JumpLoop(int jumps) {
    // repeat (jumps) {}: every next is one budget step.
    Asm a;
    int body = a.label();
    a.lit(jumps).op(8).here(body).jump(9, body);
    return a.finish();
}

TEST(KplInterpreter, BudgetPumpsAfterEvery10001Steps) {
    int pumps = 0;
    HeadlessPost([&] { ++pumps; });
    EXPECT_EQ(RunCode(JumpLoop(10000)).status, 0);
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(RunCode(JumpLoop(10001)).status, 0);
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(gKplStepBudget, kKplStepBudget);
}

TEST(KplInterpreter, AbortKeysStopALongRun) {
    T_KEYBOARDSTATE keys{};
    gKeyboardState = &keys;
    HeadlessPost([&] { keys.modifiers = 3; });
    KplRun r = RunCode(JumpLoop(100000));
    EXPECT_EQ(r.status, KPLERR_ABORTED);
    EXPECT_GT(gKplLoopStack[0], 80000);  // stopped at the first pump
    gKeyboardState = nullptr;
}

uint8_t* gInnerCode = nullptr;
int16_t gInnerStatus = 99;
void NestedRun() { gInnerStatus = RunKplProgram(gInnerCode, 1); }

TEST(KplInterpreter, RunStartedInsideARunIsRefused) {
    gInnerCode = PlaceCode({0});
    gKplExtensions[9] = NestedRun;
    KplRun r = RunCode(Asm().lit(5).ext(9).finish());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(gInnerStatus, KPLERR_ABORTED);
    EXPECT_EQ(ValueAt(), 5);
    EXPECT_EQ(RunKplProgram(gInnerCode, 1), 0);
}

int16_t gSeenStatus = 0;
int16_t DebugCheck(int16_t status) {
    gSeenStatus = status;
    return *gKplIP == 48 ? int16_t(KPLERR_ABORTED) : status;
}

TEST(KplInterpreter, DebuggerCheckRunsBeforeEveryInstruction) {
    gKplDebugCheck = DebugCheck;
    gKplDebugFlags = 0x04;
    EXPECT_EQ(RunBytes({41, 41, 48, 0}), KPLERR_ABORTED);
    EXPECT_EQ(gSeenStatus, 1);
    EXPECT_EQ(gKplStackDepth, 2);
    gKplDebugFlags = 0;
    EXPECT_EQ(RunBytes({41, 41, 48, 0}), 0);
}

// ---- resume blocks ------------------------------------------------------------------------------------
TEST(KplInterpreter, ResumeRestoresSavedStateAndFailureRestarts) {
    // resume block with 2 value slots and 2 loop slots, continuing at `cont`.
    Asm a;
    a.resume(2, 2);
    a.lit(1);  // runs only from the start
    int cont = a.label();
    a.here(cont).lit(7);
    a.lit(0).op(51);  // divide by zero: fails
    std::vector<uint8_t> code = a.finish();
    // Fill the block: offset to `cont` from the field after opcode 14, a saved
    // integer 3 and an empty value slot, a loop word 9 and an empty loop slot.
    const int field = 1, contAt = field + 6 + 6 * 2 + 4 * 2 + 1;  // after the block and the literal 1
    StoreI32(code.data(), field, contAt - field);
    StoreI16(code.data(), field + 6, 0);
    StoreI32(code.data(), field + 8, 3);
    StoreI16(code.data(), field + 12, -1);
    StoreI32(code.data(), field + 18, 9);
    StoreI32(code.data(), field + 22, -1);
    KplRun r = RunCode(code);
    EXPECT_EQ(r.status, KPLERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(gKplLoopDepth, 1);
    EXPECT_EQ(gKplLoopStack[0], 9);
    EXPECT_EQ(gKplStackTypes[0], 0);
    EXPECT_EQ(gKplStackValues[0], 3);
    EXPECT_EQ(gKplStackValues[1], 7);
    // The failure reset the offset: the next run starts from the beginning.
    EXPECT_EQ(LoadI32(r.code, field), 0);
    EXPECT_EQ(Rerun(r), KPLERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(gKplStackValues[0], 1);
}

TEST(KplInterpreter, EndClearsTheResumeOffset) {
    Asm a;
    a.resume(0, 0).lit(1);
    std::vector<uint8_t> code = a.finish();
    StoreI32(code.data(), 1, 6);  // continue at the literal
    KplRun r = RunCode(code);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(gKplResumeBlock, r.code + 1);
    EXPECT_EQ(LoadI32(r.code, 1), 0);
}

TEST(KplInterpreter, ResumeWithTooManySavedEntriesStopsCleanly) {
    Asm values, loops;
    values.resume(200, 0);
    loops.resume(0, 65);
    std::vector<uint8_t> v = values.finish(), l = loops.finish();
    StoreI32(v.data(), 1, 6 + 6 * 200);
    StoreI32(l.data(), 1, 6 + 4 * 65);
    EXPECT_EQ(RunCode(v).status, KPLERR_STACK_OVERFLOW);
    EXPECT_EQ(RunCode(l).status, KPLERR_LOOP_OVERFLOW);
    EXPECT_EQ(gKplLoopDepth, 64);
}

// ---- world procedures ------------------------------------------------------------------------------
// Root program: main variables, then
//   0 twice(a): return a * 2
//   1 fib(n):   if (n < 2) return n; return fib(n - 1) + fib(n - 2)
//   2 deep():   deep()               (never returns)
//   3 spin(k):  repeat (5) { if (k == 0) return 42; }   (returns from inside a repeat)
//   4 addmain(v): main variable 0 += v
std::vector<uint8_t> RootProgram() {
    Asm r;
    r.defvar({{kLong, 0}});
    r.proc("twice", 1, 1).param(0).op(113).lit(2).op(50).ext(kExtReturn);
    r.proc("fib", 1, 1);
    int big = r.label();
    r.param(0).op(113).lit(2).op(82).jump(1, big).param(0).op(113).ext(kExtReturn).here(big).op(3);
    r.param(0).op(113).lit(1).op(49).call(1, 1);
    r.param(0).op(113).lit(2).op(49).call(1, 1).op(48).ext(kExtReturn);
    r.proc("deep", 0, 0).call(2, 0);
    r.proc("spin", 1, 1);
    int body = r.label(), skip = r.label();
    r.lit(5).op(8).here(body).param(0).op(113).jump(1, skip).op(3).jump(9, body);
    r.here(skip).lit(42).ext(kExtReturn);
    r.proc("addmain", 0, 1).var(0).param(0).op(113).op(75).op(33);
    return r.finish();
}

TEST(KplInterpreter, WorldProcedureCalls) {
    InstallRootProgram(RootProgram());
    Asm a;
    a.lit(100).lit(21).call(0, 1);  // twice(21)
    a.lit(10).call(1, 1);           // fib(10)
    a.lit(0).call(3, 1);            // spin(0): returns 42 from inside its repeat
    a.lit(5).op(8);                 // an unfinished repeat of main stays intact
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(gKplStackDepth, 4);
    EXPECT_EQ(ValueAt(3), 100);
    EXPECT_EQ(ValueAt(2), 42);
    EXPECT_EQ(ValueAt(1), 55);
    EXPECT_EQ(ValueAt(0), 42);
    EXPECT_EQ(gKplLoopDepth, 1);
    EXPECT_EQ(gKplLoopStack[0], 5);
    EXPECT_EQ(gKplOwnerDepth, 0);

    // A procedure's variables are the root program's main variables.
    Asm m;
    m.lit(4).call(4, 1).lit(3).call(4, 1);
    ASSERT_EQ(RunCode(m.finish()).status, 0);
    uint8_t* root = GetObjectAttr(0, ATTR_PROGRAM) + 4;
    EXPECT_EQ(LoadI32(root, 4 + 3), 7);

    // The single-byte call form.
    KplRun s = RunCode(Asm().lit(8).bytes({11, 0}).finish());
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(ValueAt(), 16);
}

TEST(KplInterpreter, CallFailures) {
    // No world: no object has records (earlier tests in the process installed one).
    for (int16_t& top : gObjectAttrTop) top = -1;
    EXPECT_EQ(RunCode(Asm().call(0, 0).finish()).status, KPLERR_BAD_CALL);  // no world
    InstallRootProgram(RootProgram());
    EXPECT_EQ(RunCode(Asm().call(5, 0).finish()).status, KPLERR_BAD_CALL);
    EXPECT_EQ(RunCode(Asm().call(600, 0).finish()).status, KPLERR_BAD_CALL);
    EXPECT_EQ(RunCode(Asm().call(0, 1).finish()).status, KPLERR_STACK_UNDERFLOW);  // argument missing
    // Runaway recursion fills the loop stack: 21 calls nest, the 22nd is refused.
    EXPECT_EQ(RunCode(Asm().call(2, 0).finish()).status, KPLERR_LOOP_OVERFLOW);
    EXPECT_EQ(gKplLoopDepth, 63);
    EXPECT_EQ(gKplOwnerDepth, 21);
    // Main running into a procedure header ends the program.
    Asm p;
    p.lit(1).op(33).proc("x", 0, 0);
    EXPECT_EQ(RunCode(p.finish()).status, 0);
    // A damaged header chain.
    std::vector<uint8_t> bad = RootProgram();
    bad[11 + 0] = 0x33;  // first header's opcode byte
    InstallRootProgram(bad);
    EXPECT_EQ(RunCode(Asm().lit(1).call(0, 1).finish()).status, KPLERR_BAD_CALL);
}

TEST(KplInterpreter, LoopStackLimits) {
    Asm deep;
    for (int k = 0; k < 64; ++k) deep.lit(1).op(8);
    EXPECT_EQ(RunCode(deep.finish()).status, 0);
    EXPECT_EQ(gKplLoopDepth, 64);
    Asm over;
    for (int k = 0; k < 65; ++k) over.lit(1).op(8);
    EXPECT_EQ(RunCode(over.finish()).status, KPLERR_LOOP_OVERFLOW);
    EXPECT_EQ(gKplLoopDepth, 64);
    Asm next;
    int n = next.label();
    next.jump(9, n).here(n);
    EXPECT_EQ(RunCode(next.finish()).status, KPLERR_LOOP_UNDERFLOW);
    Asm brk;
    int l = brk.label();
    brk.jump(23, l).here(l);
    EXPECT_EQ(RunCode(brk.finish()).status, KPLERR_LOOP_UNDERFLOW);
}

TEST(KplInterpreter, LoopsInsideAProcedureCannotReachTheCallFrame) {
    // proc 0: next without a repeat of its own.
    Asm r;
    r.proc("bad", 0, 0);
    int l = r.label();
    r.here(l).jump(9, l);
    InstallRootProgram(r.finish());
    Asm a;
    a.lit(3).op(8).call(0, 0);
    EXPECT_EQ(RunCode(a.finish()).status, KPLERR_LOOP_UNDERFLOW);
    EXPECT_EQ(gKplLoopStack[0], 3);
}

// ---- staying inside code and variables -------------------------------------------------------------
TEST(KplInterpreter, CodeReferencesAreChecked) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
    } cases[] = {
        {"jump before the code", {2, 0x00, 0x80, 0}},
        {"jump past the end", {2, 0x10, 0x00, 0}},
        {"no final end", {41, 33}},
        {"operand cut by the end", {0xF3, 1, 2}},
        {"string longer than the code", {19, 0x40, 0, 0}},
        {"declarations longer than the code", {15, 1, 0x40, 0, 0x63, 3, 0, 0}},
        {"descriptors longer than the block", {15, 3, 3, 0, 0x63, 3, 0, 0}},
        {"initialiser longer than the code", {16, 0, 0x20, 0, 0}},
        {"table past the end", {40, 17, 9, 0, 0}},
        {"call bytes past the end", {22, 0, 0, 0x70, 0, 0}},
        {"switch walking off", {41, 12, 0xFF, 0xFF, 13, 0xF0, 0xFF, 2, 0, 0, 0, 0}},
        {"resume continuing outside", {14, 0x00, 0x10, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunCode(c.code).status, KPLERR_INVALID_OPCODE) << c.name;
    EXPECT_EQ(RunKplProgram(nullptr, 4), KPLERR_INVALID_OPCODE);
    uint8_t outside[4] = {0};
    EXPECT_EQ(RunKplProgram(outside, 4), KPLERR_INVALID_OPCODE);  // not engine memory
}

TEST(KplInterpreter, WritesStayInsideVariables) {
    // long x; short a[3]; then the case's instructions.
    struct Case {
        const char* name;
        std::function<void(Asm&)> body;
        int16_t status;
    } cases[] = {
        {"index 2 of 3", [](Asm& a) { a.var(1).lit(2).op(111).lit(5).op(66); }, 0},
        {"index 3 of 3", [](Asm& a) { a.var(1).lit(3).op(111).lit(5).op(66); }, KPLERR_BAD_VARIABLE},
        {"index -1", [](Asm& a) { a.var(1).lit(-1).op(111).op(113); }, KPLERR_BAD_VARIABLE},
        {"index huge", [](Asm& a) { a.var(1).lit(INT_MAX).op(111); }, KPLERR_BAD_VARIABLE},
        {"index on a scalar", [](Asm& a) { a.var(0).lit(1).op(111); }, KPLERR_BAD_VARIABLE},
        {"pointer arithmetic past the array",
         [](Asm& a) { a.var(1).lit(3).op(48).lit(5).op(66); }, KPLERR_READ_ONLY},
        {"long written over a short's end",
         [](Asm& a) { a.var(1).lit(2).op(111).lit(0x63).op(127).lit(5).op(66); }, KPLERR_READ_ONLY},
        {"settype forges a reference into code",
         [](Asm& a) { a.var(0).lit(-2).op(48).lit(5).op(66); }, KPLERR_READ_ONLY},
        {"settype forges a reference anywhere",
         [](Asm& a) { a.lit(0x100000).lit(0x63).op(127).lit(5).op(66); }, KPLERR_NOT_REFERENCE},
        {"reading an unknown place", [](Asm& a) { a.lit(0x100000).lit(0x43).op(127).op(113); },
         KPLERR_NOT_REFERENCE},
        {"reading code is allowed", [](Asm& a) { a.var(0).lit(-2).op(48).op(113); }, 0},
        {"the array's count is not an element",
         [](Asm& a) { a.var(1).lit(-1).op(48).lit(100).op(66); }, KPLERR_READ_ONLY},
        {"initialiser naming no variable", [](Asm& a) { a.init({{5, {1, 0, 0, 0}}}); }, KPLERR_BAD_VARIABLE},
    };
    for (const Case& c : cases) {
        Asm a;
        a.defvar({{kLong, 0}, {kShort, 3}});
        c.body(a);
        KplRun r = RunCode(a.finish());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(LoadI16(r.code, 4 + 10), 3) << c.name << ": array count intact";
    }
}

// Engine data ranges are looked up as they stand at each access: an access
// across the end of one range into the next is refused, a range taken away
// no longer admits what it admitted, and a wider one put back admits more.
TEST(KplInterpreter, EngineRangesAreCheckedAsTheyStandAtEachAccess) {
    auto* b = static_cast<uint8_t*>(AllocMemory(64));
    ASSERT_NE(b, nullptr);
    const auto at = [b](int offset) { return RefOf(b + offset); };
    const auto status = [](const std::function<void()>& access) {
        gKplStatus = 0;
        access();
        return gKplStatus;
    };
    AddKplDataRange(b, 16, 1);       // [0, 16) writable
    AddKplDataRange(b + 16, 16, 0);  // [16, 32) read-only
    EXPECT_EQ(KplAccess(at(8), 8, 1), b + 8);
    EXPECT_EQ(KplReadableBytes(at(4)), 12);
    EXPECT_EQ(KplReadableBytes(at(20)), 12);
    EXPECT_EQ(status([&] { EXPECT_EQ(KplAccess(at(12), 8, 0), nullptr); }), KPLERR_NOT_REFERENCE);  // across the end
    EXPECT_EQ(KplAccess(at(20), 4, 0), b + 20);
    EXPECT_EQ(status([&] { EXPECT_EQ(KplAccess(at(20), 4, 1), nullptr); }), KPLERR_READ_ONLY);
    RemoveKplDataRange(b);
    EXPECT_EQ(status([&] { EXPECT_EQ(KplAccess(at(8), 4, 0), nullptr); }), KPLERR_NOT_REFERENCE);
    EXPECT_EQ(status([&] { EXPECT_EQ(KplReadableBytes(at(4)), 0); }), KPLERR_NOT_REFERENCE);
    EXPECT_EQ(KplReadableBytes(at(20)), 12);
    AddKplDataRange(b, 32, 1);  // [0, 32) writable, after the read-only one
    EXPECT_EQ(KplAccess(at(12), 8, 1), b + 12);
    EXPECT_EQ(KplReadableBytes(at(4)), 28);
    EXPECT_EQ(status([&] { EXPECT_EQ(KplAccess(at(20), 4, 1), nullptr); }), KPLERR_READ_ONLY);  // the first that holds it
    EXPECT_EQ(status([&] { EXPECT_EQ(KplAccess(at(28), 8, 0), nullptr); }), KPLERR_NOT_REFERENCE);
    RemoveKplDataRange(b + 16);
    RemoveKplDataRange(b);
    FreeMemory(b);
}

TEST(KplInterpreter, ArgumentsAreReferencesIntoTheValueStack) {
    // proc 0 (a, b): b = 5; return a + b
    Asm r;
    r.proc("p", 1, 2).param(1).lit(5).op(66).op(33).param(0).op(113).param(1).op(113).op(48).ext(kExtReturn);
    InstallRootProgram(r.finish());
    KplRun run = RunCode(Asm().lit(1).lit(2).call(0, 2).finish());
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(gKplStackDepth, 1);
    EXPECT_EQ(ValueAt(), 6);
}

TEST(KplInterpreter, GoldenHandAssembledProgram) {
    // long s; repeat (3) s += 2;  then push s.
    EXPECT_EQ(RunBytes({0x0F, 0x01, 0x07, 0x00, 0x63, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                        0xF0, 0x03, 0x08, 0x28, 0xFF, 0x00, 0x2A, 0x4B, 0x21, 0x09, 0xF7, 0xFF,  //
                        0x28, 0xFF, 0x00, 0x71, 0x00}),
              0);
    EXPECT_EQ(ValueAt(), 6);
}

}  // namespace
