// The two ways of running code give the same runs: random valid programs from
// a small seeded generator, compiled by the project's compiler, each run on
// the plain loop and on the decoded form from the same state, compared in
// their status, their variables and code, the whole value stack (also the
// entries above the top), the loop and call stacks, the step budget and where
// they stopped. Beside it: code bytes changed between runs or in a message
// pump are run as they are now, and the debugger's per-instruction check sees
// the same instructions either way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "shell/core/main_loop.h"
#include "testkit/kpl_asm.h"

namespace {

std::vector<uint8_t> Compile(const std::string& text) {
    std::vector<uint8_t> code(65536);
    int32_t n = CompileKpl(text.data(), int32_t(text.size()), code.data(), int32_t(code.size()), nullptr, 0, nullptr, 0);
    EXPECT_GT(n, 0) << "error " << -n << " at " << gKplCompileErrorOffset << " in\n" << text;
    code.resize(n > 0 ? size_t(n) : 0);
    return code;
}

// The procedure library: `fib` calls itself, so it is compiled again once
// its first form is stored.
void InstallLibrary() {
    InitKplOpcodeTable();
    const std::string sq = "proc(sq, 1, 1); return(p1 * p1 + 1);";
    const std::string two = "proc(two, 1, 2); long q; q = p1 - p2; return(q * 3);";
    const std::string three = "proc(three, 1, 3); return(p1 + p2 * p3); proc(add, 1, 2); return(p1 + p2); "
                              "proc(quot, 1, 2); return(p1 / p2); proc(same, 1, 1); return(p1);";
    // Calls inside calls: two arguments, loops around calls, a built-in deep
    // inside, a return from inside a loop.
    const std::string nested =
        "proc(leave, 1, 1); repeat (5) { if (p1 > 2) return(p1); p1 = p1 + 1; } return(0);";
    const std::string recursive =
        "proc(down, 1, 2); if (p1 < 1) return(p2); return(down(p1 - 1, p2 + 1)); "
        "proc(walk, 1, 1); long n; n = 0; repeat (2) n = n + sq(p1); "
        "if (p1 > 0) n = n + walk(p1 - 1) + leave(p1); return(n + strlen(\"abc\"));";
    const std::string stubs = "proc(down, 1, 2); return(0); proc(walk, 1, 1); return(0);";
    kplasm::InstallRootProgram(Compile(sq + two + three + nested + stubs + "proc(fib, 1, 1); return(0);"));
    kplasm::InstallRootProgram(Compile(sq + two + three + nested + recursive +
                                       "proc(fib, 1, 1); if (p1 < 2) return(p1); return(fib(p1 - 1) + fib(p1 - 2));"));
    RunKplProgram(kplasm::PlaceCode({0}), 1);  // the value stack exists from here on
}

// ---- the generator -----------------------------------------------------------------------------
// Programs over long, char, short and fixed variables, a long array and a
// string, with arithmetic that may divide by zero, indexes (literal, read or
// computed) that may leave the array, nested ifs and loops, procedure calls
// of one to three arguments, string built-ins whose writes may not fit, and
// long-running loops that pump.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::string Program() {
        std::string s = "long a, b, c, d, e, w, u, t[8]; char k; short h; fixed f; char s[12];";
        int n = 2 + Pick(6);
        for (int i = 0; i < n; ++i) s += Statement(0);
        return s;
    }

private:
    int Pick(int n) { return int(rng_() % uint32_t(n)); }

    std::string Number() {
        static const char* const kEdges[] = {"0",           "1",           "2",     "-1",     "7",
                                             "100",         "32767",       "-32768", "2147483647",
                                             "-2147483647", "-2147483648", "65536",  "1000000"};
        if (Pick(3) == 0) return kEdges[Pick(13)];
        return std::to_string(Pick(200) - 50);
    }
    std::string Place() {
        static const char* const kPlaces[] = {"a", "b", "c", "d", "e", "k", "h", "f"};
        if (Pick(5) == 0) return "t[" + Index() + "]";
        return kPlaces[Pick(Pick(4) == 0 ? 8 : 5)];
    }
    std::string Index() {
        static const char* const kIndexes[] = {"(a % 9)", "b", "k", "h", "(b % 4) * 2 + (c % 2)", "c * 3 + d"};
        if (Pick(4) == 0) return Expression(2);
        return Pick(3) ? std::to_string(Pick(8)) : kIndexes[Pick(6)];
    }
    std::string Expression(int depth) {
        if (depth > 2 || Pick(3) == 0) {
            switch (Pick(5)) {
                case 0: return Number();
                case 1: return Place();
                case 2: return "1.5";
                default: return std::string(1, char('a' + Pick(5)));
            }
        }
        static const char* const kOps[] = {" + ", " - ", " * ", " / ", " % "};
        if (!cheap_ && Pick(8) == 0) return "sq(" + Expression(depth + 1) + ")";
        if (!cheap_ && Pick(10) == 0) return "fib(" + Expression(depth + 1) + " % 9)";
        if (!cheap_ && Pick(10) == 0) return "two(" + Expression(depth + 1) + ", " + Expression(depth + 1) + ")";
        if (!cheap_ && Pick(12) == 0)
            return "three(" + Expression(depth + 1) + ", " + Expression(depth + 1) + ", " + Expression(depth + 1) + ")";
        if (!cheap_ && Pick(12) == 0) return "add(" + Expression(depth + 1) + ", " + Expression(depth + 1) + ")";
        return "(" + Expression(depth + 1) + kOps[Pick(5)] + Expression(depth + 1) + ")";
    }
    std::string Condition() {
        static const char* const kCompare[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
        return Expression(1) + kCompare[Pick(6)] + Expression(2);
    }
    std::string Statement(int depth) {
        int kinds = depth > 2 ? 4 : 9;
        switch (Pick(kinds)) {
            case 0: case 1: return Place() + " = " + Expression(0) + "; ";
            case 2: return Place() + (Pick(2) ? " += " : " -= ") + Expression(1) + "; ";
            case 3: return std::string(1, char('a' + Pick(5))) + (Pick(2) ? " += 1; " : " -= 2; ");
            case 4: return "if (" + Condition() + ") " + Block(depth) + (Pick(2) ? " else " + Block(depth) : "") + " ";
            case 5: return "repeat (" + std::to_string(Pick(6)) + ") " + Block(depth);
            case 6:
                // Runs many jumps: the step budget runs out and the pump comes.
                if (depth == 0) {
                    bool long_ = Pick(3) == 0;
                    cheap_ = long_;  // no calls in the long loops
                    std::string body = Statement(long_ ? 3 : depth + 1);
                    cheap_ = false;
                    return "w = 0; while (w < " + std::to_string(long_ ? 6000 : 40) + ") { w += 1; " + body + "} ";
                }
                return "b += c; ";
            case 7: return "do { " + Statement(depth + 1) + "u += 1; } until (u > " + std::to_string(Pick(30)) + "); ";
            default: return Text();
        }
    }
    // String built-ins on `s` (twelve bytes): appends that may not fit.
    std::string Text() {
        static const char* const kWords[] = {"", "a", "xyz", "hello"};
        std::string word = std::string("\"") + kWords[Pick(4)] + "\"";
        switch (Pick(5)) {
            case 0: return "strcpy(s, " + word + "); ";
            case 1: return "strcat(s, " + word + "); ";
            case 2: return "ltoa(s, " + Expression(1) + "); ";
            case 3: return Place() + " = strlen(s); ";
            default: return Place() + " += strlen(" + word + "); ";
        }
    }
    std::string Block(int depth) {
        std::string s = "{ ";
        int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) s += Statement(depth + 1);
        return s + "}";
    }

    std::mt19937 rng_;
    bool cheap_ = false;
};

// ---- one run's observable state ----------------------------------------------------------------
struct Outcome {
    int16_t status;
    std::vector<uint8_t> code;
    std::vector<uint8_t> root;
    int16_t depth;
    std::vector<int16_t> tags;
    std::vector<int32_t> values;
    int16_t loopDepth;
    std::vector<int32_t> loops;
    int16_t ownerDepth;
    int32_t budget;
    uint8_t* ip;
    uint8_t* instruction;

    bool operator==(const Outcome&) const = default;
};

int32_t FirstVariable(const uint8_t* block) { return LoadI32(block, 4 + LoadI16(block, 5)); }

uint8_t* RootCode() { return GetObjectAttr(0, ATTR_PROGRAM) + 4; }
int32_t RootLength() { return LoadU16(GetObjectAttr(0, ATTR_PROGRAM), ATTRHEAD_LENGTH) - 4; }

// Runs the program at `block` from `image` (and the library from `rootImage`)
// with a cleared value stack, on the way `fast` chooses.
Outcome RunOnce(uint8_t* block, const std::vector<uint8_t>& image, const std::vector<uint8_t>& rootImage, int fast) {
    std::memcpy(block, image.data(), image.size());
    std::memcpy(RootCode(), rootImage.data(), rootImage.size());
    if (gKplStackTypes) {
        std::memset(gKplStackTypes, 0, kKplStackSize * 2);
        std::memset(gKplStackValues, 0, kKplStackSize * 4);
    }
    std::memset(gKplLoopStack, 0, sizeof gKplLoopStack);
    gKplFastPath = fast;
    Outcome o;
    o.status = RunKplProgram(block, int32_t(image.size()));
    gKplFastPath = 1;
    o.code.assign(block, block + image.size());
    o.root.assign(RootCode(), RootCode() + RootLength());
    o.depth = gKplStackDepth;
    o.tags.assign(gKplStackTypes, gKplStackTypes + kKplStackSize);
    o.values.assign(gKplStackValues, gKplStackValues + kKplStackSize);
    o.loopDepth = gKplLoopDepth;
    o.loops.assign(gKplLoopStack, gKplLoopStack + kKplLoopStackSize);
    o.ownerDepth = gKplOwnerDepth;
    o.budget = gKplStepBudget;
    o.ip = gKplIP;
    o.instruction = gKplInstructionStart;
    return o;
}

TEST(KplDecoded, RandomProgramsRunAlikeOnBothWays) {
    InstallLibrary();
    std::vector<uint8_t> rootImage(RootCode(), RootCode() + RootLength());
    int statuses[64] = {};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::string text = Generator(seed).Program();
        std::vector<uint8_t> image = Compile(text);
        if (image.empty()) continue;
        uint8_t* block = kplasm::PlaceCode(image);
        Outcome plain = RunOnce(block, image, rootImage, 0);
        Outcome fast = RunOnce(block, image, rootImage, 1);
        EXPECT_EQ(plain.status, fast.status) << "seed " << seed << ": " << text;
        EXPECT_TRUE(plain == fast) << "seed " << seed << ": " << text;
        // The decoded form is reused on a second run of the same code.
        Outcome again = RunOnce(block, image, rootImage, 1);
        EXPECT_TRUE(plain == again) << "seed " << seed << " (second run): " << text;
        statuses[-plain.status & 63]++;
        FreeMemory(block);
    }
    // The programs reach the failures they are made to reach, not only the end.
    EXPECT_GT(statuses[0], 100);
    EXPECT_GT(statuses[-KPLERR_DIVIDE_BY_ZERO], 0);
    EXPECT_GT(statuses[-KPLERR_BAD_VARIABLE], 0);
    EXPECT_GT(statuses[-KPLERR_READ_ONLY], 0);
}

// The program `text` run both ways from the same state: it ends, and alike.
// Gives the status and the first variable.
std::pair<int16_t, int32_t> ExpectRunsAlike(const std::string& text, const std::vector<uint8_t>& rootImage) {
    std::vector<uint8_t> image = Compile(text);
    if (image.empty()) return {KPLERR_RUNNING, 0};
    uint8_t* block = kplasm::PlaceCode(image);
    Outcome plain = RunOnce(block, image, rootImage, 0);
    Outcome fast = RunOnce(block, image, rootImage, 1);
    EXPECT_NE(plain.status, KPLERR_RUNNING) << text;
    EXPECT_TRUE(plain == fast) << text << " status " << plain.status << " / " << fast.status;
    const int32_t first = FirstVariable(plain.code.data());
    FreeMemory(block);
    return {plain.status, first};
}

// Stack entries at the edges: a run that fills the stack through nested
// calls and one that ends with a deep expression agree to the last entry.
TEST(KplDecoded, StackEdgesRunAlike) {
    InstallLibrary();
    std::vector<uint8_t> rootImage(RootCode(), RootCode() + RootLength());
    const char* const programs[] = {
        "long a; a = 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + (10 + (11 + (12 + (13 + (14 + (15 + (16 + (17 + (18 + "
        "(19 + (20 + (21 + (22 + (23 + (24 + (25 + (26 + (27 + (28 + (29 + (30 + (31 + (32 + (33 + (34 + (35 + "
        "(36 + (37 + (38 + (39 + (40 + (41 + (42 + (43 + (44 + (45 + (46 + (47 + (48 + (49 + (50 + (51 + (52 + "
        "(53 + (54 + (55 + (56 + (57 + (58 + (59 + (60 + (61 + (62 + (63 + a))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))));",
        "long a; a = fib(25);",
        "long a; repeat (70) a += 1; a = two(a, 5) + sq(a) / 0;",
        "long t[4], i; i = 3; t[i] = 5; t[i + 1] = 6;",
    };
    for (const char* text : programs) ExpectRunsAlike(text, rootImage);
}

// Procedures whose bodies only compute on their parameters are called
// without the whole of a frame until a body leaves its fast path: there a
// division by zero, a pointer argument (refused by `+`, returned by another
// body whose caller goes on), a stack that fills inside the body,
// and the step budget running out at the call itself (every second step of
// the loop is a call, the 10,001st among them) run as on the plain loop, and
// a body that left its fast path returns to where it was called.
TEST(KplDecoded, ProcedureBodiesLeavingTheirFastPathRunAlike) {
    InstallLibrary();
    std::vector<uint8_t> rootImage(RootCode(), RootCode() + RootLength());
    std::string deep = "long a; a = ";
    for (int k = 1; k <= 61; ++k) deep += std::to_string(k) + " + (";
    deep += "sq(5)" + std::string(61, ')') + ";";
    const std::string programs[] = {
        "long a, b; a = quot(7, 2) + quot(9, b);",
        "long a; char s[8]; a = 1 + add(s, 2); a = a + quot(a, 3);",
        "long a; char s[8]; same(s); a = add(a, 1) + quot(5, 2);",
        deep,
        "long a; repeat (6000) a = add(a, 1); a = three(a, 2, 3);",
    };
    for (const std::string& text : programs) ExpectRunsAlike(text, rootImage);
}

// Calls inside calls run as on the plain loop: the frames of calls made on
// the decoded way are found by a built-in (a slow path) deep inside them and
// by the returns after it; `next` after a return finds its own counter; a
// return from inside a loop drops the loop's counter; a recursion deeper than
// the stacks hold fails at the same place: the loop stack's (-15) whichever
// call form overflows it (one or two computed arguments), and the value
// stack's (-2) where each level keeps values on it.
TEST(KplDecoded, CallsInsideCallsRunAlike) {
    InstallLibrary();
    std::vector<uint8_t> rootImage(RootCode(), RootCode() + RootLength());
    // walk(n) = 2 (n * n + 1) + 3 + (n > 0 ? walk(n - 1) + leave(n) : 0), with
    // leave(n) = max(n, 3) for n > -3: walk(0) = 5, walk(1) = 15, walk(2) = 31.
    struct Case {
        const char* text;
        int16_t status;
        int32_t a;
    } const cases[] = {
        {"long a; a = down(15, 0);", 0, 15},
        {"long a; a = down(40, 0);", KPLERR_LOOP_OVERFLOW, 0},
        {"long a; a = fib(30);", KPLERR_LOOP_OVERFLOW, 0},
        {"long a; a = walk(2);", 0, 31},
        {"long a; a = walk(40);", KPLERR_STACK_OVERFLOW, 0},
        {"long a; repeat (4) a = a + leave(a);", 0, 3 + 3 + 6 + 12},
        {"long a, i; repeat (2) { i = 0; repeat (2) { a = a + walk(i); i += 1; } }", 0, 2 * (5 + 15)},
    };
    for (const Case& c : cases) {
        const auto [status, a] = ExpectRunsAlike(c.text, rootImage);
        EXPECT_EQ(status, c.status) << c.text;
        if (status == 0) EXPECT_EQ(a, c.a) << c.text;
    }
}

// Long runs of code are decoded whole and run as on the plain loop: 100,000
// reads of a variable (three instructions each, fused in pairs), alone or
// after 100,000 `do`s (each stepped past to the next operation); the stack
// overflows at its 65th entry. Decoding such code takes time in proportion
// to its length; in proportion to its square, as it once did, it takes
// minutes here.
TEST(KplDecoded, LongRunsDecodeAndRunAlike) {
    InstallLibrary();
    std::vector<uint8_t> rootImage(RootCode(), RootCode() + RootLength());
    std::vector<uint8_t> read = Compile("long a; a;");
    std::vector<uint8_t> empty = Compile("long a;");
    ASSERT_EQ(read.size(), empty.size() + 4);  // literal 0, `var`, dereference, drop
    const std::vector<uint8_t> push(read.end() - 5, read.end() - 2);
    for (int dos : {0, 100000}) {
        std::vector<uint8_t> image(empty.begin(), empty.end() - 1);
        image.insert(image.end(), size_t(dos), uint8_t(KPLOP_DO));
        for (int k = 0; k < 100000; ++k) image.insert(image.end(), push.begin(), push.end());
        image.push_back(0);
        uint8_t* block = kplasm::PlaceCode(image);
        Outcome plain = RunOnce(block, image, rootImage, 0);
        Outcome fast = RunOnce(block, image, rootImage, 1);
        EXPECT_EQ(plain.status, KPLERR_STACK_OVERFLOW) << dos;
        EXPECT_EQ(plain.depth, kKplStackSize) << dos;
        EXPECT_TRUE(plain == fast) << dos << ": status " << plain.status << " / " << fast.status;
        FreeMemory(block);
    }
}

// A variable compared with a literal, at the ends of the 32-bit range: the
// branch goes as C++ decides the comparison, on both ways.
TEST(KplDecoded, ComparisonsWithLiteralsAtTheEnds) {
    InstallLibrary();
    std::vector<uint8_t> rootImage(RootCode(), RootCode() + RootLength());
    const char* const literals[] = {"-2147483648", "-1", "0", "2147483647"};
    const int64_t literalValues[] = {INT32_MIN, -1, 0, INT32_MAX};
    const int64_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    const char* const ops[] = {"<", ">", "<=", ">=", "==", "!="};
    for (int o = 0; o < 6; ++o)
        for (int l = 0; l < 4; ++l)
            for (int64_t v : values) {
                const int64_t w = literalValues[l];
                const bool truth = o == 0 ? v < w : o == 1 ? v > w : o == 2 ? v <= w : o == 3 ? v >= w : o == 4 ? v == w : v != w;
                std::string text = "long r, a; a = " + std::to_string(v) + "; if (a " + ops[o] + " " + literals[l] +
                                   ") r = 1; else r = 2;";
                std::vector<uint8_t> image = Compile(text);
                if (image.empty()) continue;
                uint8_t* block = kplasm::PlaceCode(image);
                for (int fast = 0; fast < 2; ++fast) {
                    Outcome out = RunOnce(block, image, rootImage, fast);
                    EXPECT_EQ(out.status, 0) << text;
                    EXPECT_EQ(FirstVariable(block), truth ? 1 : 2) << text << (fast ? " (decoded)" : " (plain)");
                }
                FreeMemory(block);
            }
}

// ---- code that changes -------------------------------------------------------------------------
// A loop host whose pump runs `work` once.
class PumpHook : public ShellLoopHost {
public:
    std::function<void()> work;
    bool DispatchPending() override {
        if (work) {
            auto w = std::move(work);
            work = nullptr;
            w();
        }
        return false;
    }
    bool QuitPending() override { return false; }
    bool FrameworkIdle(int32_t) override { return false; }
    void GreyMenus(bool) override {}
    int32_t RunFrameworkLoop() override { return 0; }
    int32_t ExitInstance() override { return 0; }
    void DiscardPendingInput() override {}
    void PostFrameClose() override {}
};

// Runs `code` placed at `block` (its bytes put back first) on the way `fast`
// chooses, with `work` done by the first message pump of the run.
int16_t RunWithPump(uint8_t* block, const std::vector<uint8_t>& code, int fast, std::function<void()> work) {
    PumpHook hook;
    hook.work = std::move(work);
    // The headless host's own loop host goes back afterwards: later tests pump through it.
    ShellLoopHost* kept = LoopHost();
    SetLoopHost(&hook);
    std::memcpy(block, code.data(), code.size());
    gKplFastPath = fast;
    int16_t status = RunKplProgram(block, int32_t(code.size()));
    gKplFastPath = 1;
    SetLoopHost(kept);
    return status;
}

TEST(KplDecoded, ChangedCodeRunsAsItIsNow) {
    InstallLibrary();
    // Two programs of one length: the second in the first's place runs as the second.
    std::vector<uint8_t> first = Compile("long a; a = 5 + 300;");
    std::vector<uint8_t> second = Compile("long a; a = 5 * 300;");
    ASSERT_EQ(first.size(), second.size());
    uint8_t* block = kplasm::PlaceCode(first);
    for (int fast : {0, 1}) {
        gKplFastPath = fast;
        std::memcpy(block, first.data(), first.size());
        EXPECT_EQ(RunKplProgram(block, int32_t(first.size())), 0);
        EXPECT_EQ(FirstVariable(block), 305);
        std::memcpy(block, second.data(), second.size());
        EXPECT_EQ(RunKplProgram(block, int32_t(second.size())), 0);
        EXPECT_EQ(FirstVariable(block), 1500);
    }
    gKplFastPath = 1;

    // Changed by the message pump in the middle of a run: the loop's body
    // adds 7 instead of 5 from the first pump on (at the 10001st jump: two
    // per round, so from round 5001 on).
    std::vector<uint8_t> loop = Compile("long a, i; while (i < 8000) { i += 1; a += 5; }");
    std::vector<uint8_t> loop3 = Compile("long a, i; while (i < 8000) { i += 1; a += 7; }");
    ASSERT_EQ(loop.size(), loop3.size());
    uint8_t* looping = kplasm::PlaceCode(loop);
    for (int fast : {0, 1}) {
        auto change = [&] {
            // The code, not the variables (they lie in the declaration block).
            size_t skip = 4 + size_t(LoadI16(looping, 2));
            std::memcpy(looping + skip, loop3.data() + skip, loop.size() - skip);
        };
        EXPECT_EQ(RunWithPump(looping, loop, fast, change), 0);
        EXPECT_EQ(FirstVariable(looping), 5000 * 5 + 3000 * 7) << "fast " << fast;
    }
}

// ---- the debugger ------------------------------------------------------------------------------
std::vector<uint8_t*> gSeen;
int16_t Record(int16_t status) {
    gSeen.push_back(gKplIP);
    return status;
}

TEST(KplDecoded, DebuggerSeesEveryInstruction) {
    InstallLibrary();
    std::vector<uint8_t> code = Compile("long a, t[4]; repeat (3) { a = a + sq(a) % 7; t[a % 4] += 1; }");
    uint8_t* block = kplasm::PlaceCode(code);
    gKplDebugCheck = Record;
    std::vector<uint8_t*> seen[2];
    for (int fast : {0, 1}) {
        std::memcpy(block, code.data(), code.size());
        gKplFastPath = fast;
        gKplDebugFlags = KPLDEBUG_STEP;
        gSeen.clear();
        EXPECT_EQ(RunKplProgram(block, int32_t(code.size())), 0);
        seen[fast] = gSeen;
    }
    EXPECT_GT(seen[0].size(), 100u);
    EXPECT_EQ(seen[0], seen[1]);

    // Switched on by the pump in the middle of a run: from there on the check
    // sees every instruction, the first one the jump that pumped led to.
    std::vector<uint8_t> loop = Compile("long i; while (i < 6000) i += 1;");
    uint8_t* looping = kplasm::PlaceCode(loop);
    for (int fast : {0, 1}) {
        gKplDebugFlags = 0;
        gSeen.clear();
        EXPECT_EQ(RunWithPump(looping, loop, fast, [] { gKplDebugFlags = KPLDEBUG_STEP; }), 0);
        seen[fast] = gSeen;
    }
    EXPECT_GT(seen[0].size(), 1000u);
    EXPECT_EQ(seen[0], seen[1]);
    gKplDebugFlags = 0;
    gKplDebugCheck = nullptr;
    gKplFastPath = 1;
}

}  // namespace
