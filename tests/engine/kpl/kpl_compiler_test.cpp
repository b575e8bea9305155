// The compiler: byte code of every construct against hand-assembled code,
// the keyword table it reads, the name records it fills, and its errors with
// their numbers and positions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_keywords.h"
#include "testkit/kpl_asm.h"

using namespace kplasm;

namespace {

// The result is the code length when positive, 0 for a text without code, and the negated error
// number on failure. The code vector is cut to that length, so it is empty after an error; names
// and comments keep their full buffer size and are read by offset.
struct Compiled {
    int32_t result = 0;
    std::vector<uint8_t> code, names, comments;
};

Compiled Compile(const std::string& text, int32_t capacity = 65536) {
    Compiled c;
    // The 0xCC filler makes a byte that is counted in the length but was not written show up as CC
    // in the hex comparison, where a zero could pass for the closing byte.
    c.code.assign(size_t(capacity), 0xCC);
    c.names.assign(1024, 0);
    c.comments.assign(4096, 0);
    c.result = CompileKpl(text.data(), int32_t(text.size()), c.code.data(), capacity, c.comments.data(),
                          int32_t(c.comments.size()), c.names.data(), int32_t(c.names.size()));
    // A negative result must not reach resize: converted to size_t, an error number would ask for
    // an enormous vector.
    c.code.resize(c.result > 0 ? size_t(c.result) : 0);
    return c;
}

// Both sides of a code comparison go through this, so a mismatch prints as readable byte strings.
// The buffer holds exactly two digits, a space and the NUL.
std::string Hex(const std::vector<uint8_t>& b) {
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

// Local variable i as the compiler refers to it (the `var` built-in), and its value.
Asm& Ref(Asm& a, int i) { return a.lit(i).op(142); }
// Opcode 113 reads through the reference left by Ref. Expected code uses Ref where the compiler
// keeps an address, as for an assignment's target or an argument passed by reference, and Get
// where it needs the number itself.
Asm& Get(Asm& a, int i) { return Ref(a, i).op(113); }

// A source text and the assembler steps for the code it must give. The build function leaves out
// the end of the program, because ExpectGolden calls finish() itself.
struct Golden {
    const char* what;
    std::string source;
    std::function<void(Asm&)> build;
};

void ExpectGolden(const std::vector<Golden>& cases) {
    for (const Golden& g : cases) {
        Asm a;
        g.build(a);
        std::vector<uint8_t> want = a.finish();
        Compiled c = Compile(g.source);
        // A source that does not compile ends the whole helper, so later cases of the list are not
        // tried; a difference in the bytes below is reported and the loop goes on. The offset
        // printed here is a global of the last compilation, so it must be read before the next
        // one.
        ASSERT_GT(c.result, 0) << g.what << ": error " << -c.result << " at " << gKplCompileErrorOffset;
        EXPECT_EQ(Hex(c.code), Hex(want)) << g.what;
    }
}

TEST(KplKeywords, TableIsOrderedAndComplete) {
    // Nothing is compiled in this test, so the table has to be set up explicitly before its
    // records are read.
    InitKplKeywords();
    ASSERT_GT(gKplBuiltinKeywordCount, 600);
    EXPECT_EQ(gKplKeywordCount, gKplBuiltinKeywordCount + kKplPlaceholderCount + 8);
    // Equal neighbours are allowed, since several records may share an opcode; only a step
    // downwards breaks the order.
    for (int32_t i = 1; i < gKplKeywordCount; ++i)
        ASSERT_LE(KplKeywordOpcode(KplKeywordRecord(i - 1)), KplKeywordOpcode(KplKeywordRecord(i))) << i;
    // The last record of an opcode names it.
    struct Name {
        int op;
        const char* name;
    } names[] = {{3, "endif"}, {7, "wend"}, {18, "break"}, {81, "!="}, {100, "bset"}, {101, "bclr"},
                 {102, "bchg"}, {103, "btst"}, {159, "print"}, {289, "colour"}, {410, "dialogue"},
                 {449, "p1"}, {654, "zoom"}, {702, "product"}, {272, "xpos"}, {608, "_gettype"}, {693, "import"}};
    for (const Name& n : names) {
        const uint8_t* r = FindKplKeywordByOpcode(n.op);
        ASSERT_NE(r, nullptr) << n.op;
        // Eight characters and the NUL, which full-length names such as dialogue and _gettype
        // need.
        char s[9];
        KplKeywordName(r, s);
        EXPECT_STREQ(s, n.name) << n.op;
    }
    // An opcode without a record gives null, not the nearest record in the ordered table.
    EXPECT_EQ(FindKplKeywordByOpcode(25), nullptr);
    // Signatures the compiler checks: xpos(obj) is a reference, time takes three addresses.
    const uint8_t* xpos = FindKplKeywordByOpcode(272);
    EXPECT_EQ(KplKeywordArgCount(xpos), 1);
    EXPECT_EQ(KplKeywordArgType(xpos, 0), KPLARG_OBJNUM);
    EXPECT_EQ(KplKeywordResultType(xpos), KPLARG_REFERENCE);
    EXPECT_EQ(KplKeywordKind(xpos), KPLKIND_VARIABLE);
    const uint8_t* time = FindKplKeywordByOpcode(196);
    EXPECT_EQ(time[KPLKEY_ARITY], 0x30);
    EXPECT_EQ(KplKeywordArgType(time, 2), KPLARG_REFERENCE);
    EXPECT_EQ(KplKeywordKind(FindKplKeywordByOpcode(168)), KPLKIND_HIDDEN);
    // Placeholders and type words.
    const uint8_t* app = FindKplKeywordByOpcode(kKplExtensionOpcodeBase + 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(app), "APP");
    EXPECT_EQ(KplKeywordKind(app), KPLKIND_RESERVED);
    EXPECT_EQ(KplKeywordClass(FindKplKeywordByOpcode(kKplTypeWordOpcode + KPLSTORE_OBJNUM)), KPLCLASS_DEFVAR);
}

TEST(KplCompiler, EmptyTextsCompileToNothing) {
    EXPECT_EQ(Compile("").result, 0);
    // Blank text makes no code, yet the comment in it is still recorded, here at code offset 0.
    Compiled c = Compile("  /* only a comment */ \r\n ");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(LoadU16(c.comments.data(), 0), 3);
    EXPECT_EQ(LoadI16(c.comments.data(), 4), 0);
    // A lone semicolon is already a program: its code is the single closing 0, so the length is 1
    // where the blank texts above give 0.
    EXPECT_EQ(Compile(";").code, std::vector<uint8_t>{0});
}

// Decimal integers take the shortest form that holds them: -2 to 2 are a single byte, then F0, F1,
// F2 and F3 carry one, two, three and four bytes, low byte first. The three-byte form stops at
// 524287, so 524288 already takes four. 0xFFFFFFFF wraps to -1 and becomes the single byte 43.
// Fixed values are scaled by 65536: 1.5 is 98304, or 0x00018000, stored as 00 80 01 00.
TEST(KplCompiler, Literals) {
    struct Lit {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0", {40}}, {"1", {41}}, {"2", {42}}, {"-1", {43}}, {"-2", {44}}, {"0x2", {42}}, {"0b1", {41}},
        {"0x10", {0xF4, 0x10}}, {"0b101", {0xF8, 0x05}}, {"127", {0xF0, 0x7F}}, {"-128", {0xF0, 0x80}},
        {"128", {0xF1, 0x80, 0x00}}, {"-129", {0xF1, 0x7F, 0xFF}}, {"-32768", {0xF1, 0x00, 0x80}},
        {"32768", {0xF2, 0x00, 0x80, 0x00}}, {"524287", {0xF2, 0xFF, 0xFF, 0x07}},
        {"-524288", {0xF2, 0x00, 0x00, 0xF8}}, {"524288", {0xF3, 0x00, 0x00, 0x08, 0x00}},
        {"0xFFFFFFFF", {43}}, {"4294967295", {43}}, {"0x80000000", {0xF7, 0, 0, 0, 0x80}},
        {"-0x3", {0xF4, 0xFD}}, {"1e5", {41}},
        {"1.5", {0xEE, 0x00, 0x80, 0x01, 0x00}}, {"-1.5", {0xEE, 0x00, 0x80, 0xFE, 0xFF}},
        {"0.1", {0xEE, 0x99, 0x19, 0x00, 0x00}},  // 6553.6 truncated
        {"1.", {0xEE, 0x00, 0x00, 0x01, 0x00}},
        {"1.23456", {0xEC, 0x10, 0x06, 0x9E, 0x3F}},  // five decimals: a float
        {"40000.0", {0xEC, 0x00, 0x40, 0x1C, 0x47}},  // too large for fixed
        {"#5", {0xEF, 0x05, 0x00}}, {"#9999", {0xEF, 0x0F, 0x27}},
        {"\"ab\"", {19, 3, 0, 'a', 'b', 0}},
        {"\"a\" /* joined */ \"b\"", {19, 3, 0, 'a', 'b', 0}},
        {"\"\\x41\\n\\\"\\q\\0\"", {19, 6, 0, 'A', 10, '"', 'q', 0, 0}},
    };
    for (const Lit& l : cases) {
        // The semicolon turns the bare literal into an expression statement, the smallest text in
        // which it can stand.
        Compiled c = Compile(std::string(l.text) + ";");
        std::vector<uint8_t> want = l.bytes;
        // Opcode 33 drops the value that the statement leaves unused, and the 0 after it ends the
        // program.
        want.push_back(33);
        want.push_back(0);
        EXPECT_EQ(Hex(c.code), Hex(want)) << l.text << " error " << -c.result;
    }
}

// The code is postfix, operands before their operator, so the order of the opcodes shows the
// grouping. In 3 * 4 / 6 all three numbers are pushed first, then 51 divides 4 by 6 and 50
// multiplies by 3; grouping from the left would put 50 between the 4 and the 6.
TEST(KplCompiler, ExpressionsFollowTheOperatorTable) {
    ExpectGolden({
        {"assignment", "long x; x = 5;", [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0).lit(5).op(66).op(33); }},
        {"division binds tighter than multiplication", "long x; x = 3 * 4 / 6;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0).lit(3).lit(4).lit(6).op(51).op(50).op(66).op(33); }},
        {"left to right", "long x; x = 6 / 3 * 2;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0).lit(6).lit(3).op(51).lit(2).op(50).op(66).op(33); }},
        {"minus binds tighter than plus", "long x; x = 1 + 2 - 3;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0).lit(1).lit(2).lit(3).op(49).op(48).op(66).op(33); }},
        {"unary minus takes a primary", "long x; x = -x + 1;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0); Get(a, 0).op(68).lit(1).op(48).op(66).op(33); }},
        {"assignments group to the right", "long x, y; x = y = 2;",
         [](Asm& a) { a.defvar({{kLong, 0}, {kLong, 0}}); Ref(a, 0); Ref(a, 1).lit(2).op(66).op(66).op(33); }},
        {"compound assignment and comparison", "long x; x += x == 3;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0); Get(a, 0).lit(3).op(80).op(75).op(33); }},
        {"two-argument keyword between its operands", "long x; x = x setb 3 + 1;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0); Get(a, 0).lit(3).op(100).lit(1).op(48).op(66).op(33); }},
        {"keywords between their operands, with and without result", "long x; x = 1 colour me; 7 force 300;",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             // The colour keyword yields a reference, so 113 has to read it before 66 can store
             // the value in x.
             Ref(a, 0).lit(1).op(47).op(289).op(113).op(66).op(33);
             // Opcode 139 leaves no result, so no 33 follows; dropping a value here would take one
             // that was not pushed.
             a.lit(7).lit(300).op(139);
         }},
        {"prefix increment, logical not, zero test", "long x; ++x; x = !x && 0<(x);",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             // The increment works on the variable's address, which is why no 113 comes between
             // the reference and 116.
             Ref(a, 0).op(116).op(33);
             Ref(a, 0);
             Get(a, 0).op(86);
             // The text 0< is one keyword: it becomes opcode 88 after its operand, with no literal
             // 0 and no ordinary comparison in the code.
             Get(a, 0).op(88).op(104).op(66).op(33);
         }},
        {"keyword reference read and assigned", "long x; x = xpos(me); yrot(me) = 45.0;",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             Ref(a, 0).op(47).op(272).op(113).op(66).op(33);
             // The same kind of reference as xpos in the line before, but here it is the target of
             // the assignment, so the 113 is missing.
             a.op(47).op(305).fixed(45).op(66).op(33);
         }},
        {"addresses with and without &", "long h, m, s, *p; time(h, &m, s); p = &h; p = *p;",
         [](Asm& a) {
             a.defvar({{kLong, 0}, {kLong, 0}, {kLong, 0}, {kLong | kPointer, 0}});
             // All three arguments compile to plain references, so writing & before m makes no
             // difference where the keyword asks for an address.
             Ref(a, 0); Ref(a, 1); Ref(a, 2).op(196);
             Ref(a, 3); Ref(a, 0).op(66).op(33);
             // Two reads are needed for *p: the one inside Get fetches the address held in p, and
             // the second fetches the number stored there.
             Ref(a, 3); Get(a, 3).op(113).op(66).op(33);
         }},
        {"assignments through *: the read of the pointer stays, the read through it goes",
         "long x, *p; *p = 5; *p += 3; ++*p; x = *p;",
         [](Asm& a) {
             a.defvar({{kLong, 0}, {kLong | kPointer, 0}});
             Get(a, 1).lit(5).op(66).op(33);
             Get(a, 1).lit(3).op(75).op(33);
             Get(a, 1).op(116).op(33);
             Ref(a, 0); Get(a, 1).op(113).op(66).op(33);
         }},
        {"results of any type are values, not read", "long x; x = abs(-7); x = limit(x, 0, 3); x = x settype 0;",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             Ref(a, 0).lit(-7).op(69).op(66).op(33);
             Ref(a, 0); Get(a, 0).lit(0).lit(3).op(71).op(66).op(33);
             Ref(a, 0); Get(a, 0).lit(0).op(127).op(66).op(33);
         }},
        {"arrays stay references, elements are read", "long t[4], i; t[i] = 3; i = t[2]; i = t;",
         [](Asm& a) {
             a.defvar({{kLong, 4}, {kLong, 0}});
             // Opcode 111 turns an array reference and an index into the reference of one element.
             // As a target it is used as it is; the next line reads t[2], so 113 follows there.
             Ref(a, 0); Get(a, 1).op(111).lit(3).op(66).op(33);
             Ref(a, 1); Ref(a, 0).lit(2).op(111).op(113).op(66).op(33);
             Ref(a, 1); Ref(a, 0).op(66).op(33);
         }},
        {"inline table, buffer, string", "long x; x = table(x) {1, -2, 300}; x = table(1) {#4}; alloc(3); strlen(\"hi\");",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             Ref(a, 0); Get(a, 0).table({1, -2, 300}).op(66).op(33);
             // The object number loses its own constant form inside a table: instead of EF and two
             // bytes, it is written as an ordinary four-byte entry.
             Ref(a, 0).lit(1).u8(20).u8(1).i32(4).op(66).op(33);
             a.alloc(3).op(33);
             a.str("hi").op(677).op(33);
         }},
        {"two-byte and built-in opcodes without result", "waitf; ddeopen(\"a\", \"b\");",
         [](Asm& a) { a.op(128).str("a").str("b").op(704).op(33); }},
    });
}

// Each expected program reserves its labels first, names them in jumps and fixes them with here().
// Where a here() stands relative to the opening and closing opcodes is the point of these cases,
// since jump distances depend on it.
TEST(KplCompiler, ControlStructures) {
    ExpectGolden({
        {"if", "long a, b; if (a) b = 1; b = 2;",
         [](Asm& a) {
             int l = a.label();
             a.defvar({{kLong, 0}, {kLong, 0}});
             Get(a, 0).jump(1, l);
             // The label comes after opcode 3, so a false condition skips the closing opcode as
             // well as the body.
             Ref(a, 1).lit(1).op(66).op(33).op(3).here(l);
             Ref(a, 1).lit(2).op(66).op(33);
         }},
        {"if else", "long a, b; if (a) b = 1; else { b = 2; b = 3; }",
         [](Asm& a) {
             int l2 = a.label(), end = a.label();
             a.defvar({{kLong, 0}, {kLong, 0}});
             Get(a, 0).jump(1, l2);
             // The first branch ends with jump 2 over the whole else part. The label for a false
             // condition stands right behind that jump; placed before it, the else branch would be
             // skipped in both cases.
             Ref(a, 1).lit(1).op(66).op(33).jump(2, end).here(l2);
             Ref(a, 1).lit(2).op(66).op(33);
             Ref(a, 1).lit(3).op(66).op(33).op(3).here(end);
         }},
        {"while", "long i; while (i < 10) i += 1;",
         [](Asm& a) {
             int head = a.label(), out = a.label();
             a.defvar({{kLong, 0}});
             // The head label stands behind the opening opcode 4, so going round again evaluates
             // the condition anew without opening the loop a second time.
             a.op(4).here(head);
             Get(a, 0).lit(10).op(82).jump(6, out);
             Ref(a, 0).lit(1).op(75).op(33).jump(7, head).here(out);
         }},
        {"do until with break", "long i; do i += 1; if (i > 5) exit; until (i == 10);",
         [](Asm& a) {
             int head = a.label(), skip = a.label(), out = a.label();
             a.defvar({{kLong, 0}});
             a.op(4).here(head);
             Ref(a, 0).lit(1).op(75).op(33);
             // The exit inside the if becomes jump 18 to the end of the loop. The 3 closing the if
             // is still written after it, and a false condition lands behind that 3, at the until
             // test.
             Get(a, 0).lit(5).op(83).jump(1, skip).jump(18, out).op(3).here(skip);
             Get(a, 0).lit(10).op(80).jump(5, head).here(out);
         }},
        {"repeat with break inside a case", "long s; repeat (3) { switch (s); case 1: break; s += 2; }",
         [](Asm& a) {
             int body = a.label(), out = a.label(), end = a.label();
             a.defvar({{kLong, 0}});
             a.lit(3).op(8).here(body);
             // A break inside a case leaves the surrounding loop, not the switch: it jumps to the
             // label behind the loop's end. Its opcode depends on the kind of loop, 23 for repeat
             // against 18 for do. The case ends with that statement, so s += 2 lies outside the
             // switch.
             Get(a, 0).switchTo(end).caseOf(1, end).jump(23, out).op(3).here(end);
             Ref(a, 0).lit(2).op(75).op(33).jump(9, body).here(out);
         }},
        {"switch with default", "long v, x; switch (v); case 1: x = 1; case -7: x = 2; else x = 3;",
         [](Asm& a) {
             int c2 = a.label(), dflt = a.label(), jump = a.label(), after = a.label();
             a.defvar({{kLong, 0}, {kLong, 0}});
             // The switch itself points at the else body, while each case points at the end of its
             // own statements: the first at the second case, and the last at the jump 2 that
             // stands before the else body.
             Get(a, 0).switchTo(dflt).caseOf(1, c2);
             Ref(a, 1).lit(1).op(66).op(33).here(c2).caseOf(-7, jump);
             Ref(a, 1).lit(2).op(66).op(33).here(jump).jump(2, after).here(dflt);
             Ref(a, 1).lit(3).op(66).op(33).op(3).here(after);
         }},
        {"resume, lock", "resume(0, 1); repeat (360) { yrot(me) += 1.0; waitf; } lock;",
         [](Asm& a) {
             int body = a.label();
             a.resume(0, 1).lit(360).op(8).here(body).op(47).op(305).fixed(1.0).op(75).op(33).op(128).jump(9, body);
             a.op(24).u16(0);
         }},
    });
}

// Besides the layout of declared variables, these cases cover how names are looked up. Only eight
// characters count, so counter12 and counter19 are both counter1 and mean the same variable, while
// done and settle are not mistaken for the shorter keywords they begin with.
TEST(KplCompiler, DeclarationsAndInitialValues) {
    ExpectGolden({
        {"initial values", "long x = 5; char s[6] = \"abc\"; long t[3] = {1, 2,}; fixed f = 1.5; angle g = -90; float h = 2;",
         [](Asm& a) {
             a.defvar({{kLong, 0}, {kChar, 6}, {kLong, 3}, {kFixed, 0}, {kAngle, 0}, {kFloat, 0}});
             // Each entry pairs a variable's number with bytes filling its whole size: "abc" gets
             // three zeros to fill six characters, and the third element of t, left out in the
             // text, is 0. Angles are 16-bit with 65536 to the full turn, so -90 degrees is
             // -16384, or 0xC000, stored as 00 C0.
             a.init({{0, {5, 0, 0, 0}},
                     {1, {'a', 'b', 'c', 0, 0, 0}},
                     {2, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
                     {3, {0x00, 0x80, 0x01, 0x00}},
                     {4, {0x00, 0xC0}},
                     {5, {0x00, 0x00, 0x00, 0x40}}});
         }},
        {"storage types", "unsigned char c = 'A', d = '\\n'; long *p; short w[2]; objnum o; unsigned angle u;",
         [](Asm& a) {
             a.defvar({{kChar | kUnsigned, 0}, {kChar | kUnsigned, 0}, {kLong | kPointer, 0}, {kShort, 2},
                       {kObjnum, 0}, {kAngle | kUnsigned, 0}});
             // Variables without an initial value get no entry, so six declarations give only two
             // here.
             a.init({{0, {'A'}}, {1, {10}}});
         }},
        {"defvar", "defvar(a, b); defvar(2); b = v2;",
         [](Asm& a) {
             a.defvar({{kLong, 0}, {kLong, 0}, {kLong, 0}, {kLong, 0}});
             // The second defvar adds two longs without names of their own, numbers 2 and 3 after
             // a and b; v2 is the second of them and resolves to number 3.
             Ref(a, 1); Get(a, 3).op(66).op(33);
         }},
        {"names agree in 8 characters", "long counter12; counter19 = 1;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0).lit(1).op(66).op(33); }},
        {"keyword prefixes are names", "long done, settle; done = settle;",
         [](Asm& a) { a.defvar({{kLong, 0}, {kLong, 0}}); Ref(a, 0); Get(a, 1).op(66).op(33); }},
        {"angle is a type word and a function", "angle d; d = angle(me, #2);",
         [](Asm& a) { a.defvar({{kAngle, 0}}); Ref(a, 0).op(47).obj(2).op(256).op(66).op(33); }},
    });
}

TEST(KplCompiler, ProceduresAndCalls) {
    // The world's procedure library, then a program calling it by name.
    Compiled root = Compile("proc(twice,1,1); return(p1 * 2);\r\nproc(nothing); long k; k = 1; return;");
    Asm r;
    // The two figures after the name are the results and the parameters. The parameter p1 is a
    // reference, opcode 449, and needs 113 before the multiplication. A return with a value is
    // 133, a bare return 131.
    r.proc("twice", 1, 1).op(449).op(113).lit(2).op(50).op(133);
    r.proc("nothing", 0, 0).defvar({{kLong, 0}});
    Ref(r, 0).lit(1).op(66).op(33).op(131);
    ASSERT_EQ(Hex(root.code), Hex(r.finish()));
    // The procedure's variable is numbered after the main program's (none).
    EXPECT_EQ(LoadU16(root.names.data(), KPLNAMES_COUNT), 1);
    // This must come before the cases below, as they call twice and nothing without declaring
    // them. Calls use a procedure's place in the library, 0 for twice and 1 for nothing.
    InstallRootProgram(root.code);
    ExpectGolden({
        {"calls", "long n; n = twice(21); nothing; nothing();",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             Ref(a, 0).lit(21).call(0, 1, 1).op(66).op(33);
             // Both spellings give the same call, with or without brackets, and as the procedure
             // has no result no 33 follows.
             a.call(1, 0, 0).call(1, 0, 0);
         }},
        {"a variable hides a procedure", "long twice; twice = 1;",
         [](Asm& a) { a.defvar({{kLong, 0}}); Ref(a, 0).lit(1).op(66).op(33); }},
        {"main program and procedures", "long m; m = 1; proc(p, 0, 2); long q; q = p2;",
         [](Asm& a) {
             a.defvar({{kLong, 0}});
             Ref(a, 0).lit(1).op(66).op(33);
             a.proc("p", 0, 2).defvar({{kLong, 0}});
             // In the code q is number 0, because numbering starts again in each procedure, even
             // though the main program already has m. The name records count through the whole
             // program instead, as the check after these cases shows.
             Ref(a, 0).op(450).op(113).op(66).op(33);
         }},
    });
    Compiled c = Compile("long m; proc(p, 0, 2); long q;");
    EXPECT_EQ(c.names[KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE], 1);  // q: program-wide number 1
}

TEST(KplCompiler, NameRecords) {
    Compiled c = Compile("/* head */ long alpha, betagamma9;\r\n  alpha = 1; /* after */\r\n  betagamma9 = 2;");
    ASSERT_GT(c.result, 0);
    const uint8_t* n = c.names.data();
    EXPECT_EQ(LoadU16(n, KPLNAMES_KIND), 2);
    // A header of 6 bytes and two entries of 10: one byte for the variable's number, eight for the
    // name and one for its NUL. The second entry therefore starts at 16 and its name at 17.
    EXPECT_EQ(LoadU16(n, KPLNAMES_LENGTH), 26);
    EXPECT_EQ(LoadU16(n, KPLNAMES_COUNT), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(n + 7), "alpha");
    EXPECT_EQ(n[16], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(n + 17), "betagamm");
    const uint8_t* m = c.comments.data();
    EXPECT_EQ(LoadU16(m, KPLCOMMENTS_KIND), 3);
    // The first comment stood before the declarations: its offset moved with them.
    int32_t decl = 4 + 6 + 8;
    EXPECT_EQ(LoadI16(m, 4), decl);
    EXPECT_STREQ(reinterpret_cast<const char*>(m + 6), "/* head */ ");
    // The first record starts behind the 4-byte header with a 2-byte offset, so its text begins at
    // 6. With 11 characters and the NUL, the next record starts at 18.
    size_t second = 6 + std::strlen("/* head */ ") + 1;
    EXPECT_EQ(LoadI16(m, int32_t(second)), decl + 5);  // after `alpha = 1;`
    EXPECT_STREQ(reinterpret_cast<const char*>(m + second + 2), " /* after */");
    // The stored length also counts two bytes behind the last text: 18 + 2 + 12 + 1 + 2 = 35.
    EXPECT_EQ(LoadU16(m, KPLCOMMENTS_LENGTH), second + 2 + std::strlen(" /* after */") + 1 + 2);
}

// Positions are byte offsets into the text. In "objnum o = 1;" offset 11 is the 1, the value that
// may not stand there; in "long x; x = 1" offset 13 is the end of the text, where the semicolon
// was expected.
TEST(KplCompiler, ErrorsCarryTheirNumbersAndPositions) {
    struct Err {
        const char* text;
        int32_t code;
        int32_t at;  // -1: not checked
    } cases[] = {
        {"x = 1;", 19, 0},
        {"long x; x = 'nosuch';", 19, 12},
        {"/* open", 20, 0},
        {"long a; else a = 1;", 20, 8},
        {"break;", 20, 0},
        {"long x; do x = 1;", 20, -1},
        {"long a; if (a) { if (a) proc(p); }", 20, 24},
        {"switch (1); until (1);", 20, 12},
        {"proc(abcdefgh);", 21, 5},
        {"proc(if);", 21, 5},
        {"proc(a); proc(a);", 21, 14},
        {"objnum o = 1;", 23, 11},
        {"long *p = 1;", 23, 10},
        {"long x, x;", 23, 8},
        {"long if;", 23, 5},
        {"long x; long y z;", 23, -1},
        {"char s[2] = \"abc\";", 23, -1},
        {"#10000;", 25, 0},
        {"long x; x = 1", 27, 13},
        {"long x; x = ;", 28, 12},
        {"long x; x = 5 waitf;", 28, 14},
        {"long x; x = 1.5e;", 28, -1},
        {"long x; x = 0x;", 28, -1},
        {"long x; time(1, x, x);", 38, 13},
        {"long x; x = strlen(5);", 39, 19},
        {"long x; x = sqrt(\"a\");", 36, 17},
        {"long x; x = child(1);", 37, 18},
        {"long x; 5 = x;", 38, 10},
        {"angle3d(me, me);", 31, 14},
        {"long 5x;", 32, 5},
        {"long x; x = \"abc;", 33, -1},
        {"long x; x = \"ab\r\nc\";", 33, -1},
        {"char c = 'a;", 33, -1},
        {"xpos me;", 34, 5},
        {"long x; x = (1;", 35, 14},
        {"long x; x = sin(1;", 35, -1},
        {"long x; x = table(1) {1.5};", 36, 22},
        {"resume(65, 0);", 36, -1},
        {"long x[0];", 36, 7},
        {"return;", 40, 0},
        {"long x; x[1] = 2;", 41, 9},
        {"long a[2]; a[1;", 42, -1},
        {"proc(p, 2);", 43, -1},
        {"proc(p, 1, 8);", 44, -1},
        {"long v; switch (v); case 1 v = 1;", 45, -1},
        {"long t[2] = 1;", 46, -1},
        {"long t[2] = {1, 2, 3};", 47, -1},
        {"{ long x;", 47, -1},
    };
    for (const Err& e : cases) {
        Compiled c = Compile(e.text);
        EXPECT_EQ(c.result, -e.code) << e.text;
        if (e.at >= 0) {
            EXPECT_EQ(gKplCompileErrorOffset, e.at) << e.text;
        }
        // Cases without a fixed position must still point into the text. Its length is allowed as
        // well, since a missing token may be noticed only at the end.
        EXPECT_GE(gKplCompileErrorOffset, 0);
        EXPECT_LE(gKplCompileErrorOffset, int32_t(std::strlen(e.text)));
    }
    EXPECT_STREQ(KplCompileErrorText(19), "ERROR: Unknown word");
    EXPECT_STREQ(KplCompileErrorText(33), "ERROR: Expecting '\"'");
    EXPECT_STREQ(KplCompileErrorText(48), "ERROR: Unknown error");
    // A number below the first error, 19, gives an empty string, not a null pointer.
    EXPECT_STREQ(KplCompileErrorText(18), "");
}

TEST(KplCompiler, NestingLimits) {
    // Each if is the whole body of the one before it, so all n are open at once when the final
    // assignment is reached.
    auto nested = [](int n) {
        std::string s = "long a; ";
        for (int k = 0; k < n; ++k) s += "if (a) ";
        return s + "a = 1;";
    };
    EXPECT_GT(Compile(nested(15)).result, 0);
    EXPECT_EQ(Compile(nested(16)).result, -20);
    // A procedure and an open switch with its case take entries too.
    std::string s = "proc(p); long a; switch (a); case 1: ";
    // The procedure, the switch and its case take three entries, which with 12 ifs makes the 15
    // that still fit. One more if is the sixteenth and fails, as in the plain nesting above.
    for (int k = 0; k < 12; ++k) s += "if (a) ";
    EXPECT_GT(Compile(s + "a = 1;").result, 0);
    EXPECT_EQ(Compile(s + "if (a) a = 1;").result, -20);
    // Deep brackets end in an error, not in a crash.
    EXPECT_EQ(Compile("long a; a = " + std::string(5000, '(') + "1;").result, -28);
    EXPECT_EQ(Compile(std::string(5000, '{')).result, -28);
    // 64 variables in one part, not 65.
    std::string vars = "long v0";
    // Counting v0, the list reaches v63 and so holds exactly 64 names; the w added below is the
    // 65th.
    for (int k = 1; k < 64; ++k) vars += ", v" + std::to_string(k);
    EXPECT_GT(Compile(vars + ";").result, 0);
    EXPECT_EQ(Compile(vars + ", w;").result, -23);
}

TEST(KplCompiler, OutputAndRecordRoomIsChecked) {
    EXPECT_EQ(Compile("long x; x = 5;", 8).result, -48);
    std::vector<uint8_t> out(64), names(12);
    std::string text = "long a, b;";
    // Twelve bytes cannot hold the 6-byte header and even one 10-byte entry. The code buffer is
    // large enough and no comment records are asked for, so the names alone cause the failure.
    EXPECT_EQ(CompileKpl(text.data(), int32_t(text.size()), out.data(), 64, nullptr, 0, names.data(), 12), -48);
    // A null buffer of size 0 switches the records off, and the same text then compiles.
    EXPECT_GT(CompileKpl(text.data(), int32_t(text.size()), out.data(), 64, nullptr, 0, nullptr, 0), 0);
    // A NUL ends the text.
    std::string withNul("long a;\0garbage", 15);
    // The length passed covers all 15 characters, so it is the NUL that stops the compiler; 12 is
    // the code length for the declaration alone.
    EXPECT_EQ(CompileKpl(withNul.data(), int32_t(withNul.size()), out.data(), 64, nullptr, 0, nullptr, 0), 12);
}

}  // namespace
