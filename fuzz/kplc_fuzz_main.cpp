// Runs random and mutated program text through the script compiler, and
// what it compiles through the decompiler and back, for a given time.
//
//   kplc_fuzz SECONDS [SEED]
//
// Texts are random bytes, random runs of the language's tokens, programs
// from a small grammar, and those with bytes flipped, cut, doubled or moved.
// Every compile must end with a length within the output room or an error
// number of the compiler's list at a position inside the text; whatever
// compiles must decompile, the text must compile again, and a second round
// must give the same code as the first (floats and fixed values settle after
// one round). Random byte code goes through the decompiler as well. Memory
// faults are the sanitizers' to report. Exits 1 on the first violation, 0
// when the time is up.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_keywords.h"
#include "tests/engine/kpl/kpl_asm.h"

using namespace kplasm;

namespace {

// Every random choice in the program draws from this one generator, including the buffer rooms
// Compile picks. With the same build, a seed therefore repeats the same texts and rooms in the
// same order, and one extra draw anywhere shifts all that follow.
std::mt19937 gRng;
uint32_t gSeed;

// Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined; Mutate stops on
// an empty string for this reason.
int Pick(int n) { return static_cast<int>(gRng() % static_cast<uint32_t>(n)); }

// Besides whole words and operators, the list holds numbers around size limits and lone quotes and
// comment marks, which leave a text open at its end. Mutate inserts from it as well, and both
// users take the count from sizeof, so entries can be added freely.
const char* const kTokens[] = {
    "if", "else", "while", "do", "until", "repeat", "switch", "case", "break", "exit", "proc", "return",
    "resume", "lock", "table", "alloc", "defvar", "long", "char", "short", "angle", "fixed", "float", "objnum",
    "unsigned", "endif", "wend", "next", "init", "end", "waitf", "xpos", "yrot", "me", "print", "time", "var",
    "gvar", "strcat", "setb", "p1", "p7", "twice", "none", "x", "y", "arr", "p", "(", ")", "{", "}", "[", "]",
    ";", ",", ":", "=", "+=", "-=", "&=", "|=", "^=", "+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=",
    "==", "!=", "<>", "&", "|", "^", "&&", "||", "^^", "~~", "!", "~", "++", "--", "0", "1", "2", "-1", "127",
    "128", "-32769", "524288", "0x7FFFFFFF", "0b1011", "1.5", "0.1234", "1.23456", "40000.0", "1e5", "3e38",
    "1e39", "#3", "#10000", "'obj'", "\"str\"", "\"a\\x4Fb\\n\"", "'a'", "/* c */", "0<(", "0!=(", "?", ".",
    "@", "\\", "\"", "/*", "*/", "'",
};

std::string RandomBytes() {
    std::string s;
    int n = Pick(200);
    // Three characters in four are printable (32 to 126); the fourth is any byte, NUL included.
    for (int k = 0; k < n; ++k) s.push_back(Pick(4) ? char(32 + Pick(95)) : char(Pick(256)));
    return s;
}

std::string TokenSoup() {
    std::string s;
    int n = 1 + Pick(60);
    for (int k = 0; k < n; ++k) {
        s += kTokens[Pick(int(sizeof kTokens / sizeof kTokens[0]))];
        // Two tokens in three are followed by a blank, one in six by a line end and one in six by
        // nothing, so that neighbours can merge: "<" and "=" become "<=".
        s += Pick(3) ? " " : Pick(2) ? "" : "\r\n";
    }
    return s;
}

// ---- a small grammar -----------------------------------------------------------------------------
const char* const kVars[] = {"x", "y", "z", "t[1]", "s", "*p", "p[2]"};

std::string Number() {
    switch (Pick(8)) {
        case 0: return std::to_string(Pick(5) - 2);
        case 1: return std::to_string(static_cast<int32_t>(gRng()));
        case 2: return "0x" + std::to_string(Pick(1000));
        case 3: return "0b101";
        // Gives one to four decimals without leading zeros, such as 7.25, while the next case
        // always gives six.
        case 4: return std::to_string(Pick(100)) + "." + std::to_string(Pick(10000));
        case 5: return std::to_string(Pick(100)) + "." + std::to_string(100000 + Pick(900000));
        case 6: return Pick(8) ? std::to_string(Pick(50)) : "#" + std::to_string(Pick(10));
        default: return std::to_string(Pick(1000));
    }
}

// Below depth 5 one call in three ends in a leaf; from depth 5 on every call does, which bounds
// the recursion. Callers start at 0.
std::string Expr(int depth) {
    if (depth > 4 || Pick(3) == 0) {
        switch (Pick(12)) {
            case 0: case 5: case 6: return Number();
            // Takes just the first five names, so "*p" and "p[2]" appear only as assignment
            // targets in Statement. The order of kVars matters here.
            case 1: case 7: case 8: return kVars[Pick(5)];
            case 2: return Pick(4) ? "y" : "\"text " + std::to_string(Pick(99)) + "\"";
            case 3: return "xpos(me)";
            default: return "x";
        }
    }
    static const char* const kOps[] = {"+", "-", "*", "/", "%", "<<", "==", "!=", "<", "&&", "||", "&", "|", "^",
                                       "setb"};
    switch (Pick(9)) {
        case 0: return "(" + Expr(depth + 1) + ")";
        // The operand may itself begin with a minus, so "-" before "-2" gives "--2", two signs
        // with no blank between them.
        case 1: return "-" + Expr(depth + 1);
        case 2: return "!" + Expr(depth + 1);
        case 3: return "limit(" + Expr(depth + 1) + ", 1, " + Expr(depth + 1) + ")";
        case 4: return "table(" + Expr(depth + 1) + ") {1, -2, 3}";
        case 5: return "twice(" + Expr(depth + 1) + ")";
        case 6: return Pick(6) ? "x" : "&x";
        // Operands are joined without brackets, leaving the grouping to the compiler's precedence:
        // "x + 1" joined by "*" to "y" reads "x + 1 * y". The 15 must equal the number of entries
        // in kOps.
        default: return Expr(depth + 1) + " " + kOps[Pick(15)] + " " + Expr(depth + 1);
    }
}

// Depth counts nested statements; past 3 only a plain assignment comes back, so nesting ends. Each
// expression inside starts again at depth 0.
std::string Statement(int depth) {
    if (depth > 3) return "x = " + Expr(0) + ";";
    switch (Pick(14)) {
        case 0: return "if (" + Expr(0) + ") " + Statement(depth + 1);
        case 1: return "if (" + Expr(0) + ") " + Statement(depth + 1) + " else " + Statement(depth + 1);
        case 2: return "while (" + Expr(0) + ") { " + Statement(depth + 1) + " break; }";
        case 3: return "do " + Statement(depth + 1) + " until (" + Expr(0) + ");";
        case 4: return "repeat (" + Expr(0) + ") { " + Statement(depth + 1) + " " + Statement(depth + 1) + " }";
        case 5:
            return "switch (" + Expr(0) + "); case 1: " + Statement(depth + 1) + " case -4: " + Statement(depth + 1) +
                   (Pick(2) ? " else " + Statement(depth + 1) : "");
        // Passes depth on unchanged, so a comment uses up no nesting level. The recursion still
        // ends, as only one draw in 14 comes back here.
        case 6: return "/* note " + std::to_string(Pick(9)) + " */ " + Statement(depth);
        case 7: return "time(x, &y, z);";
        case 8: return "y += " + Expr(0) + ";";
        case 9: return "waitf;";
        case 10: return "{ " + Statement(depth + 1) + " " + Statement(depth + 1) + " }";
        case 11: return "++x;";
        default: return std::string(kVars[Pick(7)]) + " = " + Expr(0) + ";";
    }
}

std::string Program() {
    std::string s = Pick(2) ? "resume(1, 2); " : "";
    // Declares the variables that kVars, Expr and Statement write. A name added there needs a
    // declaration here, or the programs using it stop being well formed.
    s += "long x = 3, y, z, s, t[4] = {1, 2}, *p; char str[20] = \"hello\"; fixed f = 1.5; angle a = 45; ";
    int n = 1 + Pick(8);
    for (int k = 0; k < n; ++k) s += Statement(0) + (Pick(3) ? "\r\n" : " ");
    // The procedure follows the main statements and reads its arguments as p1 and p2. No generated
    // statement calls it.
    if (Pick(2)) s += "proc(helper, 1, 2); long q; q = p1 + p2; return(q);";
    return s;
}

// Works on its own copy and makes one to four edits, ending early once a cut or erase has emptied
// the text.
std::string Mutate(std::string s) {
    int n = 1 + Pick(4);
    for (int k = 0; k < n && !s.empty(); ++k) {
        size_t at = size_t(Pick(int(s.size())));
        switch (Pick(6)) {
            case 0: s[at] = char(Pick(256)); break;
            case 1: s.erase(at, size_t(1 + Pick(8))); break;
            case 2: s.insert(at, kTokens[Pick(int(sizeof kTokens / sizeof kTokens[0]))]); break;
            case 3: s.resize(at); break;
            // substr returns a separate string, so the text is not read while it is being shifted.
            // The piece is at most 39 characters and is cut off at the end of the text.
            case 4: s.insert(at, s.substr(at, size_t(Pick(40)))); break;
            default: {
                size_t from = size_t(Pick(int(s.size())));
                s.insert(at, s.substr(from, size_t(Pick(20))));
                break;
            }
        }
    }
    return s;
}

// Does not return, so code after a failed check can rely on the check having held. The offset
// printed is whatever the last compile left and tells something only for compile errors.
[[noreturn]] void Violation(const char* what, const std::string& text, int32_t result) {
    std::fprintf(stderr, "kplc_fuzz (seed %u): %s (result %d, offset %d)\ntext:\n%s\n", gSeed, what, result,
                 gKplCompileErrorOffset, text.c_str());
    std::exit(1);
}

// After Compile, code holds exactly result bytes, or none when result is zero or negative. The
// names and comments buffers keep their full size.
struct Compiled {
    int32_t result;
    std::vector<uint8_t> code, names, comments;
};

Compiled Compile(const std::string& text) {
    Compiled c;
    // One compile in eight gets 0 to 63 bytes of room to exercise the out-of-room paths; the names
    // room below is cut separately in the same way. A text that compiled once may therefore fail
    // the next time.
    int32_t room = Pick(8) == 0 ? Pick(64) : 65536;
    c.code.assign(size_t(room) + 16, 0xA5);
    c.names.assign(2048, 0);
    c.comments.assign(8192, 0);
    int32_t namesRoom = Pick(8) == 0 ? Pick(40) : 2048;
    c.result = CompileKpl(text.data(), int32_t(text.size()), c.code.data(), room, c.comments.data(), 8192,
                          c.names.data(), namesRoom);
    // The 16 bytes behind the room were filled with 0xA5 and must still hold it. They lie inside
    // the vector, so a small overrun there is no memory fault a sanitizer would see.
    for (size_t k = size_t(room); k < c.code.size(); ++k)
        if (c.code[k] != 0xA5) Violation("code written past the room given", text, c.result);
    // Must come before the resize below, which would otherwise lengthen the vector and hide a
    // wrong length.
    if (c.result > room) Violation("length beyond the room", text, c.result);
    if (c.result < 0) {
        int32_t e = -c.result;
        if (e < 19 || e > 48 || e == 22 || e == 24 || e == 26 || e == 29) Violation("unknown error number", text, c.result);
        // An offset equal to the text's size is allowed: it means the end of the text.
        if (gKplCompileErrorOffset < 0 || gKplCompileErrorOffset > int32_t(text.size()))
            Violation("error position outside the text", text, c.result);
    }
    c.code.resize(c.result > 0 ? size_t(c.result) : 0);
    return c;
}

std::string Decompile(const Compiled& c, const std::string& source) {
    std::vector<char> out(40000, 0);
    int32_t s = DecompileKpl(c.code.data(), int32_t(c.code.size()), out.data(), 32000, c.comments.data(), c.names.data());
    if (out[32000] != 0) Violation("decompiler wrote past its room", source, s);
    if (s != 0) Violation("compiled code does not decompile", source, s);
    return out.data();
}

// Goes from text to code a, text t1, code b, text t2 and code c, and compares b with c, not with
// a. Each compile draws its rooms anew, so every step must allow for a lack of room.
void CheckRoundTrip(const std::string& text) {
    Compiled a = Compile(text);
    if (a.result <= 0 || a.code.size() < 1) return;
    if (a.names.size() && a.code.size() > 30000) return;
    // A names record that did not fit made the compile fail; here it fitted.
    std::string t1 = Decompile(a, text);
    Compiled b = Compile(t1);
    if (b.result == -KPLC_NO_ROOM) return;  // room chosen small on purpose
    if (b.result <= 0) Violation("decompiled text does not compile", text + "\n---\n" + t1, b.result);
    std::string t2 = Decompile(b, t1);
    Compiled c = Compile(t2);
    if (c.result == -KPLC_NO_ROOM) return;
    if (c.result <= 0) Violation("second text does not compile", t1 + "\n---\n" + t2, c.result);
    // Compares length and bytes of the code alone; names and comments may differ.
    if (c.code != b.code) Violation("second round changes the code", t1 + "\n---\n" + t2, c.result);
}

void RandomCode() {
    std::vector<uint8_t> code;
    int n = 1 + Pick(60);
    // Two bytes in three take any value, the third lies between 40 and 129.
    for (int k = 0; k < n; ++k) code.push_back(uint8_t(Pick(3) ? Pick(256) : 40 + Pick(90)));
    if (Pick(2)) code.push_back(0);
    std::vector<char> out(2048, 0);
    int32_t s = DecompileKpl(code.data(), int32_t(code.size()), out.data(), 1024, nullptr, nullptr);
    // Unlike compiled code, random code may be refused, so -1 is accepted beside 0.
    if (out[1024] != 0 || (s != 0 && s != -1)) Violation("random code: bad result", "", s);
    for (size_t at = 0; at < code.size();) {
        int32_t len = KplInstructionLengthIn(&code[at], int64_t(code.size() - at));
        if (len == -1) break;
        // Each length must be at least 1, or the walk would stand still, and must fit what is
        // left: at position 3 of 8 bytes, at most 5.
        if (len < 1 || size_t(len) > code.size() - at) Violation("instruction length outside the code", "", len);
        at += size_t(len);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECONDS [SEED]\n", argv[0]);
        return 2;
    }
    double seconds = std::atof(argv[1]);
    // Base 0 also accepts a seed written as 0x1F. Without a seed it is 1, so plain runs repeat the
    // same sequence.
    gSeed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 1;
    gRng.seed(gSeed);
    InitKplKeywords();
    // A world procedure library for the calls: twice(n), none.
    Asm root;
    // The names must match the calls written by Expr and kTokens, and the program must be
    // installed before the first compile.
    root.proc("twice", 1, 1).lit(2).op(133).proc("none", 0, 0).op(131);
    InstallRootProgram(root.finish());

    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t texts = 0, compiled = 0, codes = 0;
    // The time is checked only between rounds, so the last round runs to its end.
    while (std::chrono::steady_clock::now() < until) {
        std::string text;
        switch (Pick(6)) {
            case 0: text = RandomBytes(); break;
            case 1: text = TokenSoup(); break;
            case 2: text = Program(); break;
            // Half of all texts are mutated programs; the other three kinds get a sixth each.
            default: text = Mutate(Program()); break;
        }
        ++texts;
        Compiled c = Compile(text);
        if (c.result > 0) {
            ++compiled;
            // Compiles the text again itself, so the compiled count reflects only the first try
            // above.
            CheckRoundTrip(text);
        }
        RandomCode();
        ++codes;
    }
    std::printf("kplc_fuzz: %llu texts (%llu compiled), %llu random codes in %.0f s, seed %u: clean\n",
                static_cast<unsigned long long>(texts), static_cast<unsigned long long>(compiled),
                static_cast<unsigned long long>(codes), seconds, gSeed);
    return 0;
}
