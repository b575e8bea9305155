// The decompiler: texts of compiled programs, the round trip back to the
// same byte code (with the notations the compiler normalises), names and
// comments, line wrapping, the instruction mark, failures, and the lengths
// of instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_keywords.h"
#include "engine/start/engine_start.h"
#include "testkit/kpl_asm.h"
#include "tests/engine/kpl/kpl_world_programs.h"

using namespace kplasm;

namespace {

// Outcome of one compile. A positive result is the length of the byte code; otherwise its negation
// is the error number, as the failure texts of ExpectRoundTrip print it. The names and comments
// buffers keep their full size, since their used length is not recorded here.
struct Program {
    int32_t result = 0;
    std::vector<uint8_t> code, names, comments;
};

// Compiles into zero-filled buffers of fixed size, so a test program has to fit 65536 bytes of
// code, 4096 of names and 16384 of comments.
Program Compile(const std::string& text) {
    Program p;
    p.code.assign(65536, 0);
    p.names.assign(4096, 0);
    p.comments.assign(16384, 0);
    p.result = CompileKpl(text.data(), int32_t(text.size()), p.code.data(), int32_t(p.code.size()),
                          p.comments.data(), int32_t(p.comments.size()), p.names.data(), int32_t(p.names.size()));
    // Trimming to the returned length lets tests compare two programs with a plain vector
    // comparison. A failed compile leaves the code empty.
    p.code.resize(p.result > 0 ? size_t(p.result) : 0);
    return p;
}

std::string Decompile(const std::vector<uint8_t>& code, const uint8_t* comments, const uint8_t* names,
                      int32_t* status = nullptr, int32_t capacity = 32000) {
    std::vector<char> out(size_t(capacity) + 1, '\x7F');
    int32_t s = DecompileKpl(code.data(), int32_t(code.size()), out.data(), capacity, comments, names);
    if (status) *status = s;
    EXPECT_EQ(out[size_t(capacity)], '\x7F');  // nothing written past the room given
    // The string is read up to its first zero byte, so the terminator has to fit within the
    // capacity too: a capacity of 10 leaves room for 9 characters.
    return std::string(out.data());
}

std::string Decompile(const Program& p, int32_t* status = nullptr) {
    return Decompile(p.code, p.comments.data(), p.names.data(), status);
}

// Compile, decompile, compile again: the same code, and the second text
// equals the first.
void ExpectRoundTrip(const std::string& source, bool withNames = true, int32_t capacity = 32000) {
    Program a = Compile(source);
    // A failed ASSERT returns from this helper alone, so a caller looping over programs still
    // tries the remaining ones.
    ASSERT_GT(a.result, 0) << source << "\nerror " << -a.result << " at " << gKplCompileErrorOffset;
    int32_t status;
    // Both texts must be made with the same choice of records, or they would differ in names even
    // where the code agrees. Leaving out the names leaves out the comments too.
    auto decompile = [&](const Program& p, int32_t* s) {
        return Decompile(p.code, withNames ? p.comments.data() : nullptr, withNames ? p.names.data() : nullptr, s,
                         capacity);
    };
    std::string text = decompile(a, &status);
    ASSERT_EQ(status, 0) << source;
    Program b = Compile(text);
    ASSERT_GT(b.result, 0) << text << "\nerror " << -b.result << " at " << gKplCompileErrorOffset << ": "
                           << text.substr(size_t(gKplCompileErrorOffset), 40);
    // The byte code says nothing about variable names or comments that went missing; the
    // comparison of the two texts below covers those.
    EXPECT_EQ(a.code, b.code) << source << "\n----\n" << text;
    std::string again = decompile(b, &status);
    EXPECT_EQ(text, again);
    // Walks the text line by line. A last line without CR LF fails the search, so the loop cannot
    // step past the end of the text.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        std::string line = text.substr(start, end - start);
        // A line that opens a comment or contains an apostrophe may exceed the width. The later
        // lines of a comment spanning several lines are still measured.
        if (line.find("/*") == std::string::npos && line.find('\'') == std::string::npos) {
            EXPECT_LE(line.size(), size_t(kKplLineWidth)) << line;
        }
        start = end + 2;
    }
}

TEST(KplDecompiler, Texts) {
    // The expected texts pin down the printed form. Parentheses go where the grouping is the same
    // without them, so 3 * (4 / 6) loses them and (3 * 4) / 6 keeps them. The initialiser {0x10,
    // 0, 0} becomes {16} because trailing zeros are dropped, and -(5) stays distinct from the
    // literal -5.
    struct Case {
        const char* source;
        const char* text;
    } cases[] = {
        {"long a, b; if (a) b = 1;", "long   a, b;\r\nif (a)\r\n  b = 1;\r\n"},
        {"long a,b;if(a){b=1;b=2;}else b=3;",
         "long   a, b;\r\nif (a)\r\n{\r\n  b = 1;\r\n  b = 2;\r\n}\r\nelse\r\n  b = 3;\r\n"},
        {"long x; x = 3 * (4 / 6); x = (3 * 4) / 6; x = 1 - (2 + 3) - -5;",
         "long   x;\r\nx = 3 * 4 / 6;\r\nx = (3 * 4) / 6;\r\nx = 1 - (2 + 3) - -5;\r\n"},
        {"long h; time(h, &h, h); h = -(5) + -h; ++h;",
         "long   h;\r\ntime(h, h, h);\r\nh = -(5) + -h;\r\n++h;\r\n"},
        {"resume(0, 2); waitfs(3); stopf;", "resume(0, 2);\r\nwaitfs(3);\r\nstopf;\r\n"},
        {"long v; switch (v); case 1: v = 2; else { v = 3; v = 4; }",
         "long   v;\r\nswitch (v);\r\ncase 1:\r\n  v = 2;\r\nelse\r\n{\r\n  v = 3;\r\n  v = 4;\r\n}\r\n"},
        {"char s[8] = \"hi\"; unsigned short w[3] = {0x10, 0, 0}; fixed f = 0.1; angle g = 90;",
         "char   s[8] = \"hi\";\r\nunsigned short   w[3] = {16};\r\nfixed  f = 0.1000;\r\nangle  g = 90.0000;\r\n"},
    };
    for (const Case& c : cases) {
        Program p = Compile(c.source);
        ASSERT_GT(p.result, 0) << c.source;
        if (c.text) {
            EXPECT_EQ(Decompile(p), c.text) << c.source;
        }
    }
    // An address assigned to a pointer keeps its &, unlike the &h passed to time above, which is
    // printed as plain h.
    Program p = Compile("long h, *p; p = &h; p = &xpos(me);");
    EXPECT_EQ(Decompile(p), "long   h, *p;\r\np = &h;\r\np = &xpos(me);\r\n");
}

TEST(KplDecompiler, RoundTrips) {
    // These sources need no expected text, because the recompiled code is the check. In the second
    // one the braces must survive: without them the else would join the inner if (b) and the code
    // would change.
    const char* programs[] = {
        "long a, b, c; if (a) if (b) c = 1; else c = 2; else c = 3;",
        "long a, b; if (a) { if (b) a = 1; } else a = 2;",
        "long i, s; while (i < 10) { s += i * 2; i += 1; if (s > 50) break; }",
        "long i; do { i += 1; if (i == 3) exit; } until (i >= 10); do until (1);",
        "long s; repeat (3) { s += 2; if (s) break; } repeat (0) ;",
        "long v, x; switch (v); case 1: x = 1; case 0x7: { x = 2; x = 3; } case -9: ; else switch (x); case 2: x = 0;",
        "long v; switch (v); v = 1;",
        "long t[4], i, *p; t[i] = t[i + 1] * -t[0]; p = &t[2]; p = t; i = *p + p[1]; i = (&i)[0]; p = &(&i)[0];",
        "char name[16] = \"hello\"; strcat(name, \" world\"); printstr(name); print(strlen(name));",
        "long x; x = x setb 3; x = bset(x, 4) | resb(x, 1) ^ ~x; x = !x || x ^^ x && ~~x; x = 0<(x) + 0!=(x);",
        "long x; x = 0x1F + 0b101 - 0x1 + 0b0 + -0x22 + 2147483647 + -2147483648 + 0xFFFFFFFF;",
        "fixed f; float g; f = 1.5 + -0.0001 + 32767.9; g = 1.23456 + 40000.0 + 0.000012345 + 1e20;",
        "long x; x = #5 == me; x = table(x) {1, 2, -3}; x = table(x) {#7, 8}; alloc(10); lock;",
        "long x; x = xpos(me) + yrot(parent(me)); xpos(me) = 5; yrot(me) += 1.5; txscale(me, 1) = 512;",
        "long a, b; a = b = 3; a += b -= 1; a &= 3; a |= b; a ^= 1; a = (a = 2) + 1;",
        "long x; x = limit(x, 1, 3) + abs(-x) + sgn(x) + sqrt(2.0) + atn(1, 1) + random(6); ranseed(5);",
        "long h, m, s; time(h, m, s); date(&h, &m, &s); getpal(1, 0, h, m, s);",
        "unsigned char c = 200; char d = -3; unsigned long u = 4000000000; short w[2] = {-1, 2}; long l[3] = {0, 0, 7};",
        "float f = 2.5; fixed x[2] = {1.25, -2}; angle a = -45.5; objnum o; long *p; char *q; unsigned char *r;",
        "defvar(3); v1 = v2 + v3;",
        "resume(2, 3); long n; repeat (n) { waitf; n += 1; } stopf;",
        "long a; if (a) ; else ; while (a) ; if (a == 1) a = 2; else if (a == 2) a = 3; else a = 4;",
        "waitf; proc(f, 1, 2); long q; q = p1 + p2; return(q); proc(g); return; proc(h, 0, 7); p7 = 1;",
        "/* first */ long x; /* before x */ x = 1; /* trailing\r\n   lines */ x = 2; /* end */",
        "long x; x = 1; /* a comment that is far too long to fit on one line of sixty-four columns */",
        "char s[100] = \"a long string literal that is longer than the line width of sixty-four columns\";",
        "printstr(\"another long string literal with \\\"quotes\\\" and \\\\ and \\n escapes and tabs\\t and more words\");",
        "printstr(\"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\");",
        "long aaaaaaa, bbbbbbb, ccccccc, ddddddd, eeeeeee, fffffff, ggggggg, hhhhhhh, iiiiiii, jjjjjjj;"
        "aaaaaaa = bbbbbbb + ccccccc + ddddddd + eeeeeee + fffffff + ggggggg + hhhhhhh + iiiiiii + jjjjjjj;",
        "long a; if (a) if (a) if (a) if (a) { setpal(1, 0, 255, 255, 255); setpals(0, 10, 0, 1, 2, 3); }",
        "fopen(\"f\", \"r\"); ddeget(1, \"item\", alloc(20), 20); shexec(0, \"a\", \"b\", \"c\", 1);",
        // Empty statements compile to nothing: a program of comments and
        // empty statements is the final end alone.
        "/* c */ ;", ";", "/* a */ ; /* b */ ;", "long x; /* c */ ;",
    };
    for (const char* s : programs) ExpectRoundTrip(s);
    // Without the name records the variables are declared v<n> and used as var(n).
    ExpectRoundTrip("long a, b[3]; a = b[a]; b = &a; proc(p, 0, 0); long c; c = 1;", false);
    // Here c is declared as v2, the third variable of the text, but used as var(0), because the
    // numbers for var start again in the procedure. The procedure's name p is printed even though
    // no name records are passed.
    Program p = Compile("long a, b[3]; a = b[1]; proc(p, 0, 0); long c; c = 1;");
    EXPECT_EQ(Decompile(p.code, nullptr, nullptr),
              "long   v0, v1[3];\r\nvar(0) = (&var(1))[1];\r\n\r\nproc(p, 0, 0);\r\nlong   v2;\r\nvar(0) = 1;\r\n");
}

TEST(KplDecompiler, ProgramOfCommentsKeepsAStatement) {
    Program p = Compile("/* c */ ;");
    ASSERT_EQ(p.code, (std::vector<uint8_t>{0}));
    EXPECT_EQ(Decompile(p), "/* c */\r\n;\r\n");
}

// Expressions as long as a program can hold: chains of operators of one
// precedence (each the left operand of the next), with products on their
// right, and indexes of indexes. Their texts are longer than an editor's
// room, so they are written into a larger one.
TEST(KplDecompiler, LongExpressionsRoundTrip) {
    // Builds head, then the term repeated, then tail. Each repetition wraps the expression so far
    // as the left operand or the indexed base, so nesting grows with the count.
    auto chain = [](const std::string& head, const std::string& term, int terms, const std::string& tail) {
        std::string s = head;
        for (int k = 0; k < terms; ++k) s += term;
        return s + tail;
    };
    // The first source applies 2 x 15500 = 31000 operators, and its terms alone take 8 x 15500 =
    // 124000 characters, far beyond the default capacity of 32000.
    const std::string sources[] = {
        chain("long a; a = 1", " + 1 - 2", 15500, ";"),
        chain("long a, b; a = b", " + 1 * 2", 10000, " == 0;"),
        chain("long t[4]; t[0]", "[1 + 0]", 12000, " = 1;"),
    };
    for (const std::string& s : sources) ExpectRoundTrip(s, true, 1 << 20);
}

TEST(KplDecompiler, NormalisedNotations) {
    // Aliases come back as the last record of their opcode; 0, 1, 2, -1, -2
    // in any notation as decimal.
    Program a = Compile("long x; x = x bclr 0x1; x = x <> 0b10; if (x) x = -0x1; do exit; until (1);");
    ASSERT_GT(a.result, 0);
    std::string text = Decompile(a);
    // Searching for fragments keeps these checks independent of line layout. The infix bclr comes
    // back in its function form, <> as != and exit as break.
    EXPECT_NE(text.find("x = bclr(x, 1);"), std::string::npos) << text;
    EXPECT_NE(text.find("x != 2"), std::string::npos) << text;
    EXPECT_NE(text.find("x = -1;"), std::string::npos) << text;
    EXPECT_NE(text.find("break;"), std::string::npos) << text;
    // The changed spellings are acceptable because they compile to the same bytes as the original
    // ones.
    EXPECT_EQ(Compile(text).code, a.code);
}

TEST(KplDecompiler, LongStringSplitsIntoJoinedLiterals) {
    std::string s(90, 'x');
    Program p = Compile("printstr(\"" + s + "\");");
    std::string text = Decompile(p);
    size_t firstBreak = text.find("\r\n");
    // The text ends with CR LF at size - 2, so a first break before that position proves the
    // statement was split.
    ASSERT_LT(firstBreak, text.size() - 2);
    // The piece before the break closes its own quote, and the next line opens a new literal after
    // four spaces of indent. The compiler joins neighbouring literals, which the last check
    // confirms.
    EXPECT_EQ(text[firstBreak - 1], '"');
    EXPECT_EQ(text.substr(firstBreak + 2, 5), "    \"");
    EXPECT_EQ(Compile(text).code, p.code);
}

TEST(KplDecompiler, MarksTheInstruction) {
    Program p = Compile("long a, b;\r\na = 1;\r\nb = a / 0;\r\na = 2;");
    ASSERT_GT(p.result, 0);
    // The division's instruction.
    size_t at = 0;
    while (at < p.code.size() && p.code[at] != 51) at += size_t(KplInstructionLength(&p.code[at]));
    // The search steps by whole instructions, so an operand byte that happens to be 51 is not
    // mistaken for the opcode.
    ASSERT_LT(at, p.code.size());
    std::vector<uint8_t> code = p.code;
    gKplInstructionStart = code.data() + at;
    std::vector<char> out(4096);
    ASSERT_EQ(DecompileKpl(code.data(), int32_t(code.size()), out.data(), 4096, nullptr, p.names.data()), 0);
    ASSERT_NE(gKplDecompiledMark, nullptr);
    // The mark is an extra byte in the text directly before the operator, so the text goes on with
    // "/ 0;" one byte later.
    EXPECT_EQ(*gKplDecompiledMark, char(kKplMarkByte));
    EXPECT_EQ(std::string(gKplDecompiledMark + 1, 4), "/ 0;");
    // With no instruction set, the next run must also clear the mark left by the previous one. The
    // reset keeps this global from pointing into a vector that is gone after the test.
    gKplInstructionStart = nullptr;
    ASSERT_EQ(DecompileKpl(code.data(), int32_t(code.size()), out.data(), 4096, nullptr, p.names.data()), 0);
    EXPECT_EQ(gKplDecompiledMark, nullptr);
}

TEST(KplDecompiler, FailuresGiveTheMessageText) {
    // Declared before the engine starts, so it also covers an early return from a failed ASSERT.
    // The message text is read after InitEngine.
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    std::string failed = Msg(MSG_KPL_CANNOT_DECOMPILE);
    // An empty message would let the comparisons below pass with no text written at all.
    ASSERT_FALSE(failed.empty());
    int32_t status;
    // An extension keyword whose library is not loaded.
    EXPECT_EQ(Decompile({255, 5, 0}, nullptr, nullptr, &status), failed);
    EXPECT_EQ(status, -1);
    // Once registered, the keyword has a name.
    uint8_t rec[KPLKEY_SIZE] = {'z', 'a', 'p'};
    StoreU16(rec, KPLKEY_OPCODE, 0);
    int16_t opcode = RegisterKplFunction(rec, InvalidKplOpcode);
    ASSERT_GE(opcode, kKplExtensionOpcodeBase);
    EXPECT_EQ(Decompile({255, uint8_t(opcode & 0xFF), 0}, nullptr, nullptr, &status), "zap;\r\n");
    EXPECT_EQ(Compile("zap;").code, (std::vector<uint8_t>{255, uint8_t(opcode & 0xFF), 0}));
    // Damaged code: no final end, a length past the end, an invalid opcode,
    // a stray jump.
    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{41, 33}, std::vector<uint8_t>{19, 50, 0, 0},
                                     std::vector<uint8_t>{25, 0}, std::vector<uint8_t>{2, 0, 0, 0},
                                     std::vector<uint8_t>{254, 1, 0}, std::vector<uint8_t>{41, 0}}) {
        // Each damaged program gives the message in place of any partial text. In {19, 50, 0, 0},
        // for example, the length word claims 50 bytes after a header of 3, in a program of 4
        // bytes.
        EXPECT_EQ(Decompile(bad, nullptr, nullptr, &status), failed);
        EXPECT_EQ(status, -1);
    }
    // Text that does not fit.
    Program p = Compile("long a; a = 1; a = 2;");
    // With room for 10 bytes even the message is cut, to 9 characters and the terminator.
    EXPECT_EQ(Decompile(p.code, nullptr, p.names.data(), &status, 10), failed.substr(0, 9));
    EXPECT_EQ(status, -1);
    // A procedure the root program lacks.
    EXPECT_EQ(Decompile(Asm().call(3, 0, 0).finish(), nullptr, nullptr, &status), std::string(Msg(430)) + ";\r\n");
}

TEST(KplDecompiler, InstructionLengths) {
    Program p = Compile("resume(2, 3); long t[2] = {1}; char s[3]; t[0] = table(1) {1, 2, 3} + strlen(\"abc\");"
                        "alloc(5); switch (t[0]); case 1: ; lock; proc(f, 1, 3); return(p1 + 1.5 + #3 + 300000 + 0x1234);");
    ASSERT_GT(p.result, 0);
    // Stepping by the lengths lands exactly on the final end.
    size_t at = 0;
    int steps = 0;
    // Testing for zero is valid because at stands on the first byte of an instruction each time;
    // zero bytes inside operands are stepped over.
    while (p.code[at] != 0) {
        int32_t n = KplInstructionLengthIn(&p.code[at], int64_t(p.code.size() - at));
        // A length of zero or less would keep the loop from moving forward, so it ends the test.
        ASSERT_GT(n, 0) << at;
        at += size_t(n);
        ++steps;
    }
    EXPECT_EQ(at, p.code.size() - 1);
    // Guards against a few overlong steps that happen to land on the end.
    EXPECT_GT(steps, 20);
    // The bytes are just the leading ones that decide the length, so the length may exceed them.
    // For {21, 0, 1} the word is 256, low byte first, and with the 3 leading bytes that gives 259.
    struct Len {
        std::vector<uint8_t> bytes;
        int32_t length;
    } cases[] = {
        {{14, 0, 0, 0, 0, 2, 3}, 7 + 12 + 12}, {{15, 1, 7, 0}, 11}, {{16, 0, 2, 0}, 6}, {{17, 3}, 14},
        {{20, 1}, 6}, {{19, 4, 0}, 7}, {{21, 0, 1}, 259}, {{22, 0, 0, 0x31}, 8}, {{10}, 12}, {{13}, 7},
        {{236}, 5}, {{241}, 3}, {{246}, 4}, {{251}, 5}, {{252}, 2}, {{255}, 2}, {{11}, 2}, {{33}, 1}, {{24}, 3},
    };
    for (const Len& c : cases) EXPECT_EQ(KplInstructionLength(c.bytes.data()), c.length) << int(c.bytes[0]);
    uint8_t shortResume[] = {14, 0, 0};
    // Opcode 14 has 7 leading bytes in the table above, so 3 are too few to work out its length
    // and the bounded form answers -1.
    EXPECT_EQ(KplInstructionLengthIn(shortResume, 3), -1);
    uint8_t negative[] = {19, 0xFF, 0xFF};
    // Read as signed, the length word 0xFFFF is -1, and 3 - 1 = 2 would look like a valid step
    // within the 3 bytes. It must be refused instead.
    EXPECT_EQ(KplInstructionLengthIn(negative, 3), -1);
}

}  // namespace
