// Golden runs of hand-assembled programs over the core opcodes: control
// structures, loops, variables and assignment, every operator at its edge
// values, maths and casts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/core/fixed_math.h"
#include "engine/core/number_text.h"
#include "testkit/kpl_asm.h"

using namespace kplasm;

namespace {

// Copies the bits rather than converting the number, so a float result can be compared exactly as
// the int32_t on the stack: this tells -0.0f from 0.0f, which == would not. memcpy also avoids
// reading a float through an int pointer, which the language leaves undefined.
int32_t FloatBits(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
// Fixed numbers have 16 fraction bits: Fx(1.5) is 1.5 * 65536 = 98304, and Fx(-0.5) is -32768. The
// cast drops what is left of the fraction toward zero, and d must stay within about +-32768 or the
// result does not fit.
constexpr int32_t Fx(double d) { return static_cast<int32_t>(d * 65536.0); }

struct Outcome {
    int16_t status;
    // Describes the top entry when depth is above 0. After a run that leaves the stack empty it is
    // -99 and value is 0, so a zero in value alone does not prove that something was pushed.
    int16_t tag;
    int32_t value;
    int16_t depth;
};

// Runs the instructions `body` emits followed by the final end, and reports
// the status and the top of the stack.
Outcome Eval(const std::function<void(Asm&)>& body) {
    Asm a;
    // The body emits just the instructions under test; finish() has to come after it, since it
    // closes the program.
    body(a);
    KplRun r = RunCode(a.finish());
    // The stack lives in globals that the run leaves behind, so depth, tag and value are copied
    // here before another run can replace them.
    Outcome o{r.status, -99, 0, gKplStackDepth};
    if (gKplStackDepth > 0) {
        o.tag = TagAt();
        o.value = ValueAt();
    }
    return o;
}

// ---- operators ---------------------------------------------------------------------------------
struct BinaryCase {
    const char* name;
    // left is emitted first and so lies below right on the stack: for {I(5), I(2), 51} the
    // operator computes 5 / 2, not 2 / 5.
    std::function<void(Asm&)> left, right;
    int op;
    // tag and value are compared only in rows with status 0. The -99 and 0 in failing rows are not
    // looked at; such rows are checked for an empty stack instead.
    int16_t status, tag;
    int32_t value;
};

// One operand, then the operator `op`. Tag -99: the stack ends empty, and the
// value is not looked at.
struct UnaryCase {
    const char* name;
    std::function<void(Asm&)> operand;
    int op;
    int16_t status, tag;
    int32_t value;
};

// The tag is compared even when the status is an error, so a failing row also states what stays on
// the stack. "-#1" expects status -8 with the object number 1 still there, while "sgn #1" fails
// with the same status but expects an empty stack.
void CheckUnary(const UnaryCase& c) {
    Outcome o = Eval([&](Asm& a) {
        c.operand(a);
        a.op(c.op);
    });
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.tag, c.tag) << c.name;
    // With an empty stack there is no value to compare; the tag check above has already shown that
    // nothing was left.
    if (c.tag != -99) {
        EXPECT_EQ(o.value, c.value) << c.name;
    }
}

// These helpers return an emitter instead of emitting at once, so a table row can hold its
// operands before an Asm exists. The argument is captured by value because the emitter runs long
// after the helper has returned.
std::function<void(Asm&)> I(int32_t v) { return [v](Asm& a) { a.lit(v); }; }
std::function<void(Asm&)> X(double v) { return [v](Asm& a) { a.fixed(v); }; }
// Takes the raw bits where a decimal number would be awkward: XR(1) is the smallest positive fixed
// number, 1/65536, and XR(INT_MIN) the lowest one.
std::function<void(Asm&)> XR(int32_t raw) { return [raw](Asm& a) { a.fixedRaw(raw); }; }
std::function<void(Asm&)> F(float v) { return [v](Asm& a) { a.flt(v); }; }
std::function<void(Asm&)> O(int v) { return [v](Asm& a) { a.obj(v); }; }
// A pointer of tag `tag` with address `addr` (forged with settype: only
// arithmetic and comparison look at it).
std::function<void(Asm&)> P(int tag, int32_t addr) {
    // The address goes first and the tag on top, the order op 127 takes them in. In the tables the
    // low digit of a pointer tag picks the element: 0x40 char, 0x41 short, 0x42 angle, 0x43 long,
    // 0x44 fixed. That is a different numbering from plain values, where 3 is fixed and 4 is
    // float.
    return [tag, addr](Asm& a) { a.lit(addr).lit(tag).op(127); };
}

TEST(KplCoreOps, BinaryOperatorsAtTheirEdges) {
    // Some rows worked out: 0x10000 * 0x10001 is 0x100010000, whose low 32 bits are 0x10000. -1.0
    // / 3 is -65536 / 3 = -21845.33, cut to -21845. A short pointer at 1000 plus 3 moves 3 * 2
    // bytes to 1006, and a long pointer plus 0.5 moves 2 bytes. Two long pointers 8 bytes apart
    // differ by 2 elements. A fixed result out of range becomes INT_MIN, and a true comparison
    // gives -1.
    const BinaryCase cases[] = {
        // integers: wrapping +, -, *; / truncates toward zero; the INT_MIN / -1 case is defined
        {"int add wraps", I(INT_MAX), I(1), 48, 0, 0, INT_MIN},
        {"int sub wraps", I(INT_MIN), I(1), 49, 0, 0, INT_MAX},
        {"int mul low bits", I(0x10000), I(0x10001), 50, 0, 0, 0x10000},
        {"5 / 2", I(5), I(2), 51, 0, 0, 2},
        {"-5 / 2", I(-5), I(2), 51, 0, 0, -2},
        {"INT_MIN / -1", I(INT_MIN), I(-1), 51, 0, 0, INT_MIN},
        {"5 / 0", I(5), I(0), 51, -5, -99, 0},
        {"-5 % 3", I(-5), I(3), 52, 0, 0, -2},
        {"5 % -3", I(5), I(-3), 52, 0, 0, 2},
        {"INT_MIN % -1", I(INT_MIN), I(-1), 52, 0, 0, 0},
        {"5 % 0", I(5), I(0), 52, -5, -99, 0},
        {"% of fixed converts", X(7.5), I(2), 52, 0, 0, 1},
        // fixed and integer mixes
        {"1.5 + 2", X(1.5), I(2), 48, 0, 3, Fx(3.5)},
        {"2 + 1.5", I(2), X(1.5), 48, 0, 3, Fx(3.5)},
        {"2 - 1.5", I(2), X(1.5), 49, 0, 3, Fx(0.5)},
        {"1.5 - 2", X(1.5), I(2), 49, 0, 3, Fx(-0.5)},
        {"1.5 * 2.5", X(1.5), X(2.5), 50, 0, 3, Fx(3.75)},
        {"3 * 1.5 raw", I(3), X(1.5), 50, 0, 3, Fx(4.5)},
        {"1.5 * 3 raw", X(1.5), I(3), 50, 0, 3, Fx(4.5)},
        {"3.0 / 2.0", X(3.0), X(2.0), 51, 0, 3, Fx(1.5)},
        {"3 / 2.0", I(3), X(2.0), 51, 0, 3, Fx(1.5)},
        {"3.0 / 2 raw", X(3.0), I(2), 51, 0, 3, Fx(1.5)},
        {"-1.0 / 3 truncates", X(-1.0), I(3), 51, 0, 3, -21845},
        {"fixed / 0.0", X(1.0), X(0.0), 51, -5, -99, 0},
        {"fixed product too big", X(30000.0), X(30000.0), 50, 0, 3, INT_MIN},
        {"fixed quotient too big", X(30000.0), XR(1), 51, 0, 3, INT_MIN},
        {"fixed INT_MIN / -1 raw", XR(INT_MIN), I(-1), 51, 0, 3, INT_MIN},
        // floats take the others along
        {"1.5f + 1", F(1.5f), I(1), 48, 0, 4, FloatBits(2.5f)},
        {"0.5 * 3.0f", X(0.5), F(3.0f), 50, 0, 4, FloatBits(1.5f)},
        {"1 / 4.0f", I(1), F(4.0f), 51, 0, 4, FloatBits(0.25f)},
        {"float / +0.0", F(1.0f), F(0.0f), 51, -5, -99, 0},
        {"float / -0.0 is infinite", F(1.0f), F(-0.0f), 51, 0, 4, FloatBits(-INFINITY)},
        // pointers move by elements; fixed offsets by parts of elements
        {"short ptr + 3", P(0x41, 1000), I(3), 48, 0, 0x41, 1006},
        {"3 + short ptr", I(3), P(0x41, 1000), 48, 0, 0x41, 1006},
        {"long ref - 2", P(0x63, 1000), I(2), 49, 0, 0x63, 992},
        {"char ptr + 2.5", P(0x40, 1000), X(2.5), 48, 0, 0x40, 1002},
        {"long ptr + 0.5", P(0x43, 1000), X(0.5), 48, 0, 0x43, 1002},
        {"long ptr + 2.0f", P(0x43, 1000), F(2.0f), 48, 0, 0x43, 1008},
        {"long - long", P(0x43, 1008), P(0x63, 1000), 49, 0, 0, 2},
        {"short - short", P(0x41, 1000), P(0x41, 1008), 49, 0, 0, -4},
        {"short - long", P(0x41, 1008), P(0x43, 1000), 49, -8, -99, 0},
        {"long - fixed ptr", P(0x43, 1008), P(0x44, 1000), 49, -8, -99, 0},
        {"ptr + ptr", P(0x43, 1008), P(0x43, 1000), 48, -8, -99, 0},
        {"3 - ptr", I(3), P(0x43, 1000), 49, -8, -99, 0},
        {"ptr * 2", P(0x43, 1000), I(2), 50, -8, -99, 0},
        {"angle ptr + 1", P(0x42, 1000), I(1), 48, -8, -99, 0},
        {"null + 5 stays null", P(0x63, 0), I(5), 48, 0, 0x63, 0},
        {"5 + null stays null", I(5), P(0x63, 0), 48, 0, 0x63, 0},
        {"objnum + 1", O(3), I(1), 48, -8, -99, 0},
        {"ptr / 0 is -5 first", P(0x43, 1000), I(0), 51, -5, -99, 0},
        // shifts take the count mod 32
        {"1 << 33", I(1), I(33), 54, 0, 0, 2},
        {"1 << 31", I(1), I(31), 54, 0, 0, INT_MIN},
        {"-8 >> 1", I(-8), I(1), 55, 0, 0, -4},
        {"-1 >> 40", I(-1), I(40), 55, 0, 0, -1},
        // comparisons
        {"3 < 5", I(3), I(5), 82, 0, 0, -1},
        {"-1 > 1", I(-1), I(1), 83, 0, 0, 0},
        {"1 == 1.0", I(1), X(1.0), 80, 0, 0, -1},
        {"1.5 > 1", X(1.5), I(1), 83, 0, 0, -1},
        {"2 <= 2.5f", I(2), F(2.5f), 84, 0, 0, -1},
        {"1.0 == 1.0f", X(1.0), F(1.0f), 80, 0, 0, -1},
        {"#3 == #3", O(3), O(3), 80, 0, 0, -1},
        {"#3 == 3", O(3), I(3), 80, -8, -99, 0},
        {"long ptrs >=", P(0x43, 1008), P(0x63, 1000), 85, 0, 0, -1},
        {"long ptr vs fixed ptr", P(0x43, 1008), P(0x44, 1000), 80, -8, -99, 0},
        {"null vs any ptr", P(0x40, 0), P(0x44, 0), 80, 0, 0, -1},
        {"!= on different", I(1), I(2), 81, 0, 0, -1},
        // logic converts fixed and float to integers, and always takes both sides
        {"0.5 && 1", X(0.5), I(1), 104, 0, 0, 0},
        {"2 && -1", I(2), I(-1), 104, 0, 0, -1},
        {"0 || 1.5f", I(0), F(1.5f), 105, 0, 0, -1},
        {"1 ^^ 1", I(1), I(1), 107, 0, 0, 0},
        {"1 ^^ 0", I(1), I(0), 107, 0, 0, -1},
        {"and", I(0xF0F0), I(0xFF00), 96, 0, 0, 0xF000},
        {"or", I(0xF0), I(0x0F), 97, 0, 0, 0xFF},
        {"xor", I(-1), I(0xFF), 98, 0, 0, ~0xFF},
        {"setb 33", I(0), I(33), 100, 0, 0, 2},
        {"resb 31", I(-1), I(31), 101, 0, 0, INT_MAX},
        {"chgb 0", I(3), I(0), 102, 0, 0, 2},
        {"tstb set", I(8), I(3), 103, 0, 0, -1},
        {"tstb clear", I(8), I(2), 103, 0, 0, 0},
    };
    for (const BinaryCase& c : cases) {
        // A fresh program per row, so a failing operator cannot leave anything on the stack for
        // the next row.
        Outcome o = Eval([&](Asm& a) {
            c.left(a);
            c.right(a);
            a.op(c.op);
        });
        EXPECT_EQ(o.status, c.status) << c.name;
        // A failing operator must have taken both operands and pushed nothing. The status also
        // pins the order of the checks: a pointer divided by 0 reports -5, the zero divisor, and
        // not the -8 that a pointer times 2 gives.
        if (c.status == 0) {
            EXPECT_EQ(o.tag, c.tag) << c.name;
            EXPECT_EQ(o.value, c.value) << c.name;
        } else {
            EXPECT_EQ(o.depth, 0) << c.name << ": nothing pushed on failure";
        }
    }
}

TEST(KplCoreOps, UnaryOperatorsAndZeroTests) {
    // extend keeps the low 16 bits with their sign: 0x18000 becomes 0x8000, which is -32768.
    // extbyte does so with 8 bits: 0x1FF becomes 0xFF, which is -1. sgn yields an integer for
    // fixed and float operands too, and -0.0f counts as zero both for sgn and for the logical not.
    const UnaryCase cases[] = {
        {"-INT_MIN", I(INT_MIN), 68, 0, 0, INT_MIN},
        {"-1.5", X(1.5), 68, 0, 3, Fx(-1.5)},
        {"-2.0f", F(2.0f), 68, 0, 4, FloatBits(-2.0f)},
        {"-#1", O(1), 68, -8, 1, 1},
        {"abs -7", I(-7), 69, 0, 0, 7},
        {"abs -0.5f", F(-0.5f), 69, 0, 4, FloatBits(0.5f)},
        {"sgn -3.5", X(-3.5), 70, 0, 0, -1},
        {"sgn 0", I(0), 70, 0, 0, 0},
        {"sgn -0.0f", F(-0.0f), 70, 0, 0, 0},
        {"sgn 2.0f", F(2.0f), 70, 0, 0, 1},
        {"sgn #1", O(1), 70, -8, -99, 0},
        {"extend", I(0x18000), 72, 0, 0, -32768},
        {"extbyte", I(0x1FF), 73, 0, 0, -1},
        {"~", I(0), 99, 0, 0, -1},
        {"! 0", I(0), 86, 0, 0, -1},
        {"! -0.0f", F(-0.0f), 86, 0, 0, -1},
        {"~~ 5", I(5), 106, 0, 0, 0},
        {"0!= null", P(0x63, 0), 87, 0, 0, 0},
        {"0< -1", I(-1), 88, 0, 0, -1},
        {"0> -0.5f", F(-0.5f), 89, 0, 0, 0},
        {"0<= 0", I(0), 90, 0, 0, -1},
        {"0>= -1.0", X(-1.0), 91, 0, 0, 0},
    };
    for (const UnaryCase& c : cases) CheckUnary(c);
}

TEST(KplCoreOps, PrecedenceOfDivideOverMultiply) {
    // 3 * 4 / 6 is 3 * (4 / 6): the compiler emits 3 4 6 / *.
    Outcome o = Eval([](Asm& a) { a.lit(3).lit(4).lit(6).op(51).op(50); });
    // The integer division 4 / 6 gives 0 first, so the product is 0. Grouped from left to right it
    // would be 12 / 6 = 2.
    EXPECT_EQ(o.value, 0);
}

// Angles count 65536 units to a full turn, so 90 degrees is 16384, and sine and cosine use 16384
// for 1.0. bree turns degrees into these units: -1.0 is -65536 / 360 = -182.04, cut to -182.
TEST(KplCoreOps, TrigonometryAndAngles) {
    struct Case {
        const char* name;
        std::function<void(Asm&)> body;
        int16_t tag;
        // For the inverse functions the expected value is a signed 16-bit angle times 360, which
        // is already a fixed number of degrees: 16384 * 360 = 5898240 = 90 * 65536. The int16_t
        // cast makes an angle in the upper half of the turn negative, as "asn -8192" needs.
        int32_t value;
    } cases[] = {
        {"sin 90.0", [](Asm& a) { a.fixed(90).op(59); }, 0, 16384},
        {"sin 90 (int)", [](Asm& a) { a.lit(90).op(59); }, 0, 16384},
        {"cos 0.0", [](Asm& a) { a.fixed(0).op(60); }, 0, 16384},
        {"sin -90.0", [](Asm& a) { a.fixed(-90).op(59); }, 0, -16384},
        {"sin 450.0 wraps", [](Asm& a) { a.fixed(450).op(59); }, 0, 16384},
        {"cos 180.0", [](Asm& a) { a.fixed(180).op(60); }, 0, -16384},
        {"atn(1, 1)", [](Asm& a) { a.lit(1).lit(1).op(63); }, 3, Fx(45)},
        {"atn(100000, 100000)", [](Asm& a) { a.lit(100000).lit(100000).op(63); }, 3, Fx(45)},
        {"atn(INT_MIN, 0)", [](Asm& a) { a.lit(INT_MIN).lit(0).op(63); }, 3, Fx(-90)},
        // The inverse functions are the table searches of the maths module
        // (signed angle times 360); inputs past +-1.0 clamp to the domain.
        {"asn 16384", [](Asm& a) { a.lit(16384).op(61); }, 3, int16_t(ArcSinAngle(16384)) * 360},
        {"asn past the domain", [](Asm& a) { a.lit(100000).op(61); }, 3, int16_t(ArcSinAngle(16384)) * 360},
        {"asn -70000", [](Asm& a) { a.lit(-70000).op(61); }, 3, int16_t(ArcSinAngle(-16384)) * 360},
        {"asn -8192 is negative", [](Asm& a) { a.lit(-8192).op(61); }, 3, int16_t(ArcSinAngle(-8192)) * 360},
        {"acs -16384", [](Asm& a) { a.lit(-16384).op(62); }, 3, int16_t(ArcCosAngle(-16384)) * 360},
        {"bree 90.0", [](Asm& a) { a.fixed(90).op(64); }, 0, 16384},
        {"bree -1.0", [](Asm& a) { a.fixed(-1).op(64); }, 0, -182},
        {"deg 16384", [](Asm& a) { a.lit(16384).op(65); }, 3, Fx(90)},
        {"sqrt 4", [](Asm& a) { a.lit(4).op(67); }, 4, FloatBits(2.0f)},
        {"sqrt 2.25", [](Asm& a) { a.fixed(2.25).op(67); }, 4, FloatBits(1.5f)},
    };
    for (const auto& c : cases) {
        Outcome o = Eval(c.body);
        EXPECT_EQ(o.status, 0) << c.name;
        EXPECT_EQ(o.tag, c.tag) << c.name;
        EXPECT_EQ(o.value, c.value) << c.name;
    }
    // The root of a negative number ends the run with an error status; it does not push a NaN.
    EXPECT_EQ(Eval([](Asm& a) { a.lit(-1).op(67); }).status, KPLERR_NEGATIVE_ROOT);
}

TEST(KplCoreOps, LimitConvertsMixedOperands) {
    struct Case {
        const char* name;
        // Pushed in the order x, lo, hi, so hi is on top when op 71 runs.
        std::function<void(Asm&)> x, lo, hi;
        // The result takes the type the mixed operands convert to, whichever of them is chosen:
        // limit(1.5, 2, 3) picks the integer 2 but returns it as fixed 2.0, and limit(9, 1.0f, 2)
        // returns 2.0f.
        int16_t status, tag;
        int32_t value;
    } cases[] = {
        {"limit(5, 1, 3)", I(5), I(1), I(3), 0, 0, 3},
        {"limit(0, 1, 3)", I(0), I(1), I(3), 0, 0, 1},
        {"limit(2, 1, 3)", I(2), I(1), I(3), 0, 0, 2},
        {"limit(1.5, 2, 3)", X(1.5), I(2), I(3), 0, 3, Fx(2)},
        {"limit(9, 1.0f, 2)", I(9), F(1.0f), I(2), 0, 4, FloatBits(2.0f)},
        {"limit(-1.0f, -2.0f, 0.5f)", F(-1.0f), F(-2.0f), F(0.5f), 0, 4, FloatBits(-1.0f)},
        {"limit(#5, 1, 3)", O(5), I(1), I(3), -8, 0, 3},
    };
    for (const auto& c : cases) {
        Outcome o = Eval([&](Asm& a) {
            c.x(a);
            c.lo(a);
            c.hi(a);
            a.op(71);
        });
        EXPECT_EQ(o.status, c.status) << c.name;
        // Compared for the failing row as well: with an object number as x the run stops while hi,
        // the integer 3, is still on top of the stack.
        EXPECT_EQ(o.tag, c.tag) << c.name;
        EXPECT_EQ(o.value, c.value) << c.name;
    }
}

TEST(KplCoreOps, RandomFollowsTheGeneratorAndStaysInRange) {
    // Seeds the generator directly to learn its first number. The program below seeds with the
    // same 1234, so its first draw must start from that same number; this has to be worked out
    // before the run moves the generator on.
    RandomNext(1234);
    uint32_t r = static_cast<uint32_t>(RandomNext(0));
    // The high word of r * 1000 by the 16-bit steps of the generator's user.
    uint32_t rh = r >> 16, rl = r & 0xFFFF, p = rl * 1000u;
    uint32_t s = ((rh * 1000u + (p >> 16)) & 0xFFFF);
    uint32_t expected = (p >> 16) + (s >> 16);

    Asm a;
    a.lit(1234).op(57);  // ranseed
    for (int k = 0; k < 50; ++k) a.lit(1000).op(58);
    a.lit(-7).op(58);  // n <= 0 gives n
    KplRun run = RunCode(a.finish());
    ASSERT_EQ(run.status, 0);
    // 50 draws and the final -7 make 51 entries, which also shows that ranseed leaves nothing on
    // the stack.
    ASSERT_EQ(gKplStackDepth, 51);
    EXPECT_EQ(ValueAt(), -7);
    // gKplStackValues counts from the bottom, so entry 0 is the first draw after seeding, while
    // ValueAt() counts from the top.
    EXPECT_EQ(static_cast<uint32_t>(gKplStackValues[0]), expected);
    // The later draws are checked for their range alone: 0 is allowed, 1000 is not.
    for (int k = 0; k < 50; ++k) {
        EXPECT_GE(gKplStackValues[k], 0);
        EXPECT_LT(gKplStackValues[k], 1000);
    }
}

TEST(KplCoreOps, Casts) {
    // Fixed and float round differently: int(-1.5) goes down to -2, while int(-1.5f) drops the
    // fraction and gives -1. A float that does not fit, or a NaN, becomes INT_MIN. A refused cast
    // reports -30 and leaves its operand with the old tag and value, which is why those rows
    // expect 0x43 and 8, or 1 and 1.
    const UnaryCase cases[] = {
        {"int(-1.5)", X(-1.5), 125, 0, 0, -2},
        {"int(-1.5f)", F(-1.5f), 125, 0, 0, -1},
        {"int(1e10f)", F(1e10f), 125, 0, 0, INT_MIN},
        {"int(NaN)", F(NAN), 125, 0, 0, INT_MIN},
        {"int(#7)", O(7), 125, 0, 0, 7},
        {"int(ptr)", P(0x43, 8), 125, -30, 0x43, 8},
        {"fix(3)", I(3), 126, 0, 3, Fx(3)},
        {"fix(0.25f)", F(0.25f), 126, 0, 3, Fx(0.25)},
        {"fix(40000.0f)", F(40000.0f), 126, 0, 3, INT_MIN},
        {"fix(#1)", O(1), 126, -30, 1, 1},
        {"object(9)", I(9), 124, 0, 1, 9},
        {"object(1.0)", X(1.0), 124, -30, 3, Fx(1)},
    };
    for (const UnaryCase& c : cases) CheckUnary(c);
    // settype changes the tag and leaves the bits as they are: fixed 1.0 holds 0x10000 and then
    // reads as the integer 65536, where the int cast would give 1.
    Outcome t = Eval([](Asm& a) { a.fixed(1.0).lit(0).op(127); });  // settype
    EXPECT_EQ(t.tag, 0);
    EXPECT_EQ(t.value, 0x10000);
    // These operators take at least one operand, so on an empty stack they must report the
    // underflow instead of reading below the bottom.
    for (int op : {124, 125, 126, 123, 113, 33})
        EXPECT_EQ(Eval([op](Asm& a) { a.op(op); }).status, KPLERR_STACK_UNDERFLOW) << op;
    // settype needs a value and a tag; one entry is not enough.
    EXPECT_EQ(Eval([](Asm& a) { a.lit(3).op(127); }).status, KPLERR_STACK_UNDERFLOW);
}

TEST(KplCoreOps, StackOperationsAndConstants) {
    Asm a;
    a.lit(1).lit(2).lit(3).op(34);  // rot: 1 2 3 -> 2 3 1
    a.op(35);                       // swap: 2 1 3
    a.bytes({45, 46, 47, 74});      // true false me null
    // Must be set before the run, since "me" pushes this global as an object number.
    gCurrentObjectNumber = 42;
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(gKplStackDepth, 7);
    // Listed from the bottom of the stack up. True is -1, so all its bits are set, and null is
    // address 0 under the tag 0x63.
    int32_t values[7] = {2, 1, 3, -1, 0, 42, 0};
    int16_t tags[7] = {0, 0, 0, 0, 0, 1, 0x63};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(gKplStackValues[k], values[k]) << k;
        EXPECT_EQ(gKplStackTypes[k], tags[k]) << k;
    }
    // Two entries are too few for rot and one is too few for swap, although the stack is not
    // empty.
    EXPECT_EQ(Eval([](Asm& a) { a.lit(1).lit(2).op(34); }).status, KPLERR_STACK_UNDERFLOW);
    EXPECT_EQ(Eval([](Asm& a) { a.lit(1).op(35); }).status, KPLERR_STACK_UNDERFLOW);
}

// ---- control structures -----------------------------------------------------------------------
TEST(KplCoreOps, IfElseWhileDoUntil) {
    // if (c) push 10 else push 20; endif
    auto ifElse = [](int c) {
        return Eval([c](Asm& a) {
            // The labels are created before their places are known, because the jumps to them are
            // emitted first; here() fixes the place later.
            int elseL = a.label(), endL = a.label();
            // jump 1 goes to the else part when the condition is 0. jump 2 ends the first branch
            // by skipping the else part, without which both 10 and 20 would be pushed. Both ways
            // meet at op 3, which closes the if.
            a.lit(c).jump(1, elseL).lit(10).jump(2, endL).here(elseL).lit(20).here(endL).op(3);
        });
    };
    EXPECT_EQ(ifElse(1).value, 10);
    EXPECT_EQ(ifElse(0).value, 20);
    // The value alone would not show a 10 left underneath the 20; the depth does.
    EXPECT_EQ(ifElse(0).depth, 1);

    // long i, s; while (i < 10) { if (i == 7) break; s += i; i += 1; }  -> s = 0+..+6 = 21
    Asm w;
    // Variables are numbered in the order they are declared: 0 is i and 1 is s. A count of 0
    // declares a plain variable, not an array.
    w.defvar({{kLong, 0}, {kLong, 0}});
    int cond = w.label(), out = w.label(), noBreak = w.label();
    // The label comes after op 4, so the jump back repeats the test but not the opening of the
    // loop. jump 6 leaves once i < 10 is false.
    w.op(4).here(cond).get(0).lit(10).op(82).jump(6, out);
    // When i is not 7, jump 1 skips the break and lands on op 3, which closes the if. At 7, jump
    // 18 goes straight out, before s is added to, so the sum stops at 6.
    w.get(0).lit(7).op(80).jump(1, noBreak).jump(18, out).here(noBreak).op(3);
    // += leaves its result on the stack, so op 33 drops it after both statements; otherwise every
    // pass would add two entries.
    w.var(1).get(0).op(75).op(33).var(0).lit(1).op(75).op(33).jump(7, cond).here(out);
    w.get(1);
    KplRun r = RunCode(w.finish());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ValueAt(), 21);

    // do { n += 1 } until (n >= 5): the body runs while the condition is 0.
    Asm d;
    d.defvar({{kLong, 0}});
    int top = d.label();
    // With n at 1 to 4 the comparison gives 0 and jump 5 goes back to the body; at 5 it gives -1
    // and the loop falls through to the final read.
    d.op(4).here(top).var(0).lit(1).op(75).op(33).get(0).lit(5).op(85).jump(5, top).get(0);
    ASSERT_EQ(RunCode(d.finish()).status, 0);
    EXPECT_EQ(ValueAt(), 5);
}

TEST(KplCoreOps, RepeatRunsAtLeastOnceAndBreakDropsItsCounter) {
    auto repeat = [](int n) {
        Asm a;
        a.defvar({{kLong, 0}});
        int body = a.label();
        // op 8 takes the count off the stack and keeps it as a loop counter; jump 9 counts down
        // and goes back while passes remain. The test comes after the body, so a count of 0 or -5
        // still gives one pass.
        a.lit(n).op(8).here(body).var(0).lit(1).op(75).op(33).jump(9, body).get(0);
        KplRun r = RunCode(a.finish());
        EXPECT_EQ(r.status, 0);
        // The finished loop must have removed its own counter, or a loop around it would count
        // with the wrong one.
        EXPECT_EQ(gKplLoopDepth, 0);
        return ValueAt();
    };
    EXPECT_EQ(repeat(3), 3);
    EXPECT_EQ(repeat(1), 1);
    EXPECT_EQ(repeat(0), 1);
    EXPECT_EQ(repeat(-5), 1);

    // repeat (10) { n += 1; if (n == 4) break; } with an outer repeat (2):
    // the break leaves only the inner counter.
    Asm a;
    a.defvar({{kLong, 0}, {kLong, 0}});
    int outer = a.label(), inner = a.label(), after = a.label(), cont = a.label();
    // n is set back to 0 at the start of each outer pass. Otherwise the second inner loop would
    // start from 4 and never meet n == 4 at its test.
    a.lit(2).op(8).here(outer).set(0, [](Asm& x) { x.lit(0); });
    a.lit(10).op(8).here(inner).var(0).lit(1).op(75).op(33);
    // jump 23 is the break out of a repeat: it drops the inner counter on its way out. If that
    // counter stayed, the outer jump 9 would find it in place of its own.
    a.get(0).lit(4).op(80).jump(1, cont).jump(23, after).here(cont).op(3).jump(9, inner).here(after);
    // Each outer pass adds the 4 the inner loop stopped at, and with two passes the total is 8.
    a.var(1).get(0).op(75).op(33).jump(9, outer).get(1);
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ValueAt(), 8);
    EXPECT_EQ(gKplStackDepth, 1);
}

TEST(KplCoreOps, SwitchRunsOnlyTheMatchingCase) {
    // switch (v); case 1: push 10  case 7: push 70  case 9: push 90  [else push 99] endif
    auto run = [](int v, bool withElse) {
        return Eval([v, withElse](Asm& a) {
            int end = a.label(), c7 = a.label(), c9 = a.label(), last = a.label(), after = a.label();
            // The label given here is where the switch goes when no case matches: the else part,
            // or the endif if there is none.
            a.lit(v).switchTo(end);
            // The second argument names the next case, which links the cases into a chain. The
            // label of a case is placed before its caseOf, so the search lands on the comparison
            // and not in the body.
            a.caseOf(1, c7).lit(10);
            a.here(c7).caseOf(7, c9).lit(70);
            a.here(c9).caseOf(9, last).lit(90);
            a.here(last);
            // This place is reached after a case has run, while a switch without a match goes to
            // end. The jump keeps a matched case from running on into the else part and pushing 99
            // as well.
            if (withElse) a.jump(2, after);
            a.here(end);
            if (withElse) a.lit(99);
            a.here(after).op(3);
        });
    };
    Outcome o = run(7, false);
    EXPECT_EQ(o.value, 70);
    EXPECT_EQ(o.depth, 1);
    EXPECT_EQ(run(9, true).value, 90);
    // A depth of 1 shows that case 1 does not fall through into the bodies of cases 7 and 9.
    EXPECT_EQ(run(1, true).depth, 1);
    EXPECT_EQ(run(5, false).depth, 0);  // no match, no else: on after endif
    EXPECT_EQ(run(5, true).value, 99);
}

TEST(KplCoreOps, TablesStringsAllocAndLock) {
    // The index counts from 0, and one outside the table selects the first entry: both 3 and -1
    // give 5.
    auto table = [](int i) { return Eval([i](Asm& a) { a.lit(i).table({5, -6, 0x12345678}); }).value; };
    EXPECT_EQ(table(1), -6);
    EXPECT_EQ(table(2), 0x12345678);
    EXPECT_EQ(table(3), 5);
    EXPECT_EQ(table(-1), 5);

    Asm a;
    a.str("ab").alloc(3).bytes({24, 0, 0}).lit(7);
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    // The string, the buffer and the 7 make three entries, so the bytes starting with 24 push
    // nothing.
    ASSERT_EQ(gKplStackDepth, 3);
    EXPECT_EQ(ValueAt(), 7);
    EXPECT_EQ(TagAt(2), 0x40);
    EXPECT_EQ(std::string(static_cast<char*>(PtrOf(static_cast<Ref32>(ValueAt(2))))), "ab");
    // The buffer lies inside the program's own code, three bytes after the start of its
    // instruction. The string instruction before it takes six bytes, which gives 6 + 3 = 9.
    EXPECT_EQ(static_cast<uint8_t*>(PtrOf(static_cast<Ref32>(ValueAt(1)))), r.code + 9);
}

// ---- variables and assignment -----------------------------------------------------------------
TEST(KplCoreOps, AssignmentStoresInTheVariablesWidth) {
    struct Case {
        const char* name;
        uint8_t type;
        std::function<void(Asm&)> value;
        int assignOp;
        int16_t status, pushedTag;
        // pushed is what the assignment leaves on the stack, readBack what a later read of the
        // variable gives. Plain = pushes the value before it is narrowed: char = 300 pushes 300
        // but keeps 300 - 256 = 44. The compound forms push the stored result, so 127 + 1 in a
        // char gives -128 in both. An angle stores 16384 and reads back as fixed 90 degrees.
        int32_t pushed, readBack;
        int16_t readTag;
        int32_t start = 0;  // the variable's value before the assignment
    } cases[] = {
        {"char = 300", kChar, I(300), 66, 0, 0, 300, 44, 0},
        {"uchar = -1", kChar | kUnsigned, I(-1), 66, 0, 0, -1, 255, 0},
        {"short = 70000", kShort, I(70000), 66, 0, 0, 70000, 4464, 0},
        {"long = 1.75 truncates down", kLong, X(1.75), 66, 0, 0, 1, 1, 0},
        {"fixed = 2", kFixed, I(2), 66, 0, 3, Fx(2), Fx(2), 3},
        {"float = 0.5", kFloat, X(0.5), 66, 0, 4, FloatBits(0.5f), FloatBits(0.5f), 4},
        {"angle = 90.0", kAngle, X(90), 66, 0, 0, 16384, Fx(90), 3},
        {"angle = -45.0", kAngle, X(-45), 66, 0, 0, -8192, Fx(-45), 3},
        {"objnum = #5", kObjnum, O(5), 66, 0, 0, 5, 5, 1},
        {"objnum = 5", kObjnum, I(5), 66, -8, 0, 5, 5, 1},
        {"char += 1 from 127", kChar, I(1), 75, 0, 0, -128, -128, 0, 127},
        {"uchar -= 1 from 0", kChar | kUnsigned, I(1), 76, 0, 0, 255, 255, 0},
        {"short -= 1 from -32768", kShort, I(1), 76, 0, 0, 32767, 32767, 0, -32768},
        {"long += 1 wraps", kLong, I(1), 75, 0, 0, INT_MIN, INT_MIN, 0, INT_MAX},
        {"fixed += 1", kFixed, I(1), 75, 0, 3, Fx(1), Fx(1), 3},
        {"float -= 0.5", kFloat, F(0.5f), 76, 0, 4, FloatBits(-0.5f), FloatBits(-0.5f), 4},
        {"objnum += 1", kObjnum, O(1), 75, -8, -99, 0, 0, 1},
        {"char &= 0x0F from 127", kChar, I(0x0F), 77, 0, 0, 15, 15, 0, 127},
        {"uchar |= 0x80", kChar | kUnsigned, I(0x80), 78, 0, 0, 0x80, 0x80, 0},
        {"short ^= -1", kShort, I(-1), 79, 0, 0, -1, -1, 0},
        {"fixed &= 1", kFixed, I(1), 77, -8, -99, 0, 0, 3},
    };
    for (const auto& c : cases) {
        Asm a;
        a.defvar({{c.type, 0}});
        // A start of 0 needs no code, since the variable is already 0 without it. The value set
        // here must fit the variable's type, or the row would start from something else.
        if (c.start) a.set(0, [&](Asm& x) { x.lit(c.start); });
        // In this form the reference goes below the value; the statement forms in the next test
        // take them the other way round.
        a.var(0);
        c.value(a);
        a.op(c.assignOp).get(0);
        KplRun r = RunCode(a.finish());
        EXPECT_EQ(r.status, c.status) << c.name;
        // A refused assignment ends the run before get(0), so the remaining columns of such a row
        // have nothing to be compared with.
        if (c.status != 0) continue;
        // Entry 1 is the result of the assignment and entry 0, on top, the value read back.
        ASSERT_EQ(gKplStackDepth, 2) << c.name;
        EXPECT_EQ(TagAt(1), c.pushedTag) << c.name;
        EXPECT_EQ(ValueAt(1), c.pushed) << c.name;
        EXPECT_EQ(TagAt(0), c.readTag) << c.name;
        EXPECT_EQ(ValueAt(0), c.readBack) << c.name;
    }
}

TEST(KplCoreOps, StatementFormsIncrementAndNeg) {
    Asm a;
    a.defvar({{kLong, 0}, {kAngle, 0}, {kFloat, 0}});
    a.lit(5).var(0).op(112);          // (value, reference) = ; result dropped
    a.lit(3).var(0).op(114);          // += 3
    a.lit(1).var(0).op(115);          // -= 1
    a.lit(0x0C).var(0).op(121);       // |= 12
    // ++ leaves a value that op 33 has to drop, whereas neg on the next line leaves none. The
    // depth of 3 checked below depends on this.
    a.var(0).op(116).op(33);          // ++
    a.var(0).op(118);                 // neg
    a.fixed(90).var(1).op(112).var(1).op(118);  // angle 90 negated
    a.flt(2.5f).var(2).op(112).var(2).op(118);
    a.get(0).get(1).get(2);
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(gKplStackDepth, 3);
    EXPECT_EQ(ValueAt(2), -16);  // ((5 + 3 - 1) | 12) + 1 = 16, negated
    EXPECT_EQ(ValueAt(1), Fx(-90));
    EXPECT_EQ(ValueAt(0), FloatBits(-2.5f));
}

TEST(KplCoreOps, InitialiserRunsOnceAndArraysIndex) {
    // long x = 5; short a[3] = {1, 2, 3};  a[2] += x;  x = 9;
    Asm a;
    a.defvar({{kLong, 0}, {kShort, 3}});
    // The initial bytes are stored low byte first and in the width of the variable: {5, 0, 0, 0}
    // is the long 5, and each short of the array takes two bytes.
    a.init({{0, {5, 0, 0, 0}}, {1, {1, 0, 2, 0, 3, 0}}});
    // op 111 turns the array reference and the index 2 into a reference to a[2], so += works on
    // the element in place: 3 + 5 = 8.
    a.var(1).lit(2).op(111).get(0).op(75).op(33);
    a.set(0, [](Asm& x) { x.lit(9); });
    a.var(1).lit(2).op(111).op(113).get(0);
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ValueAt(1), 8);
    EXPECT_EQ(ValueAt(0), 9);
    // The second run finds the done flag: x stays 9, a[2] grows again.
    ASSERT_EQ(Rerun(r), 0);
    // a[2] still holds 8 from the first run and x holds 9, so the sum is 17. Had the initialiser
    // run again, a[2] would be 3 + 5 = 8 once more.
    EXPECT_EQ(ValueAt(1), 17);
    EXPECT_EQ(ValueAt(0), 9);
}

TEST(KplCoreOps, PointerVariables) {
    // long x; long *p; short s[4]; short *q;
    Asm a;
    a.defvar({{kLong, 0}, {kLong | kPointer, 0}, {kShort, 4}, {kShort | kPointer, 0}});
    a.set(1, [](Asm& x) { x.var(0); });   // p = &x
    // op 113 reads p, so that the address it holds becomes the target of the assignment; without
    // it the 77 would be assigned to p itself and not to x.
    a.var(1).op(113).lit(77).op(66).op(33);  // *p = 77
    a.set(3, [](Asm& x) { x.var(2); });   // q = &s[0]
    // The step is counted in elements of the pointer's type: 2 shorts are 4 bytes, so q now points
    // to s[2].
    a.var(3).lit(2).op(75).op(33);        // q += 2: two shorts on
    a.var(3).op(113).lit(-3).op(66).op(33);  // *q = -3
    a.set(1, [](Asm& x) { x.var(2); });   // p = s: a short pointer does not fit: null
    // Reads x, s[2] and p directly, which shows that the writes through the pointers reached the
    // variables themselves.
    a.get(0).var(2).lit(2).op(111).op(113).get(1);
    KplRun r = RunCode(a.finish());
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(gKplStackDepth, 3);
    EXPECT_EQ(ValueAt(2), 77);
    EXPECT_EQ(ValueAt(1), -3);
    EXPECT_EQ(ValueAt(0), 0);
    // The refused pointer is stored as a true null: address 0 with the same tag that the null
    // constant has.
    EXPECT_EQ(TagAt(0), 0x63);
}

TEST(KplCoreOps, AssignmentTargetsThatAreNotPlaces) {
    struct Case {
        const char* name;
        // Emits whatever is to stand where the reference belongs; the value 1 and the operator are
        // added in the loop.
        std::function<void(Asm&)> target;
        int op;
        // The statuses show which instruction stops the run: assigning to an integer gives
        // KPLERR_NOT_REFERENCE, but the "write on an integer" row expects KPLERR_TYPE, so op 123
        // has already failed there. On a string literal op 123 does not lift the write protection.
        int16_t status;
    } cases[] = {
        {"string literal", [](Asm& a) { a.str("abc"); }, 66, KPLERR_READ_ONLY},
        {"integer", [](Asm& a) { a.lit(5); }, 66, KPLERR_NOT_REFERENCE},
        {"integer +=", [](Asm& a) { a.lit(5); }, 75, KPLERR_NOT_REFERENCE},
        {"pointer &=", [](Asm& a) { a.str("abc"); }, 77, KPLERR_READ_ONLY},
        {"string made writable", [](Asm& a) { a.str("abc").op(123); }, 66, KPLERR_READ_ONLY},
        {"write on an integer", [](Asm& a) { a.lit(5).op(123); }, 66, KPLERR_TYPE},
        {"storage 7", [](Asm& a) { a.var(0).lit(0x67).op(127); }, 66, KPLERR_TYPE},
    };
    for (const auto& c : cases) {
        Asm a;
        // Declared for the "storage 7" row, which takes a reference to variable 0 and gives it a
        // tag with an unknown element type.
        a.defvar({{kLong, 0}});
        c.target(a);
        a.lit(1).op(c.op);
        EXPECT_EQ(RunCode(a.finish()).status, c.status) << c.name;
    }
    // A null target takes nothing and yields 0.
    Outcome o = Eval([](Asm& a) { a.op(74).lit(5).op(66); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.value, 0);
    // Reading through null gives 0 too, and the run goes on.
    EXPECT_EQ(Eval([](Asm& a) { a.op(74).op(113); }).value, 0);
    // An alloc buffer made writable takes stores.
    Asm b;
    b.alloc(8).op(123).lit(0x41).op(66);
    KplRun r = RunCode(b.finish());
    EXPECT_EQ(r.status, 0);
    // The buffer is part of the code, behind the three bytes that begin its instruction, so the
    // stored byte appears at code[3].
    EXPECT_EQ(r.code[3], 0x41);
}

}  // namespace
