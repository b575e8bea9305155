// Compiled programs run end to end: program text compiled, stored in a small
// world, run frame by frame by the scheduler, and the variables kept in the
// stored byte code, the run status in the error report and the engine state
// checked afterwards. One table covers every statement form and the
// program-control, flag, variable, time, state and trigger built-ins at their
// edges; the busy wait, the local date and the sounds have tests of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_table.h"
#include "engine/core/world_clock.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using kpltest::Compile;
using kpltest::Compiled;
using kpltest::Variable;

// The world's procedure library (the root's program). `deep` calls itself,
// so the library is compiled a second time once the first form is stored.
const char* const kLibraryFirst =
    "proc(seven, 1, 0); return(7);\n"
    "proc(bump, 1, 1); long n; n += 1; return(n * 10);\n"
    "proc(nothing); counter(7) += 1;\n"
    "proc(deep, 1, 0); return(0);\n"
    "proc(pause); waitf;\n";
// Variables of a procedure keep their values between calls, and nested calls share them. `bump`
// therefore returns 10, then 20, then 30, ignoring its argument, and `deep` raises the same `d` on
// each nested call: it goes 1, 2, 3, 4 and at 5 stops with 500.
const char* const kLibrary =
    "proc(seven, 1, 0); return(7);\n"
    "proc(bump, 1, 1); long n; n += 1; return(n * 10);\n"
    "proc(nothing); counter(7) += 1;\n"
    "proc(deep, 1, 0); long d; d += 1; if (d < 5) return(deep); return(d * 100);\n"
    "proc(pause); waitf;\n";

// Object 2: variables read and written from outside. Object 3 (its child)
// counts its runs in counter 8. Object 4: a program that other programs call
// or continue in; its own runs are switched off. Object 1: the program under
// test, run last in each frame.
const char* const kVariables = "long a = 11, b = 22;";
// Counter 8 is the long at byte 32 of gCounters, which the kill and stopc cases read to see in how
// many frames the child still ran.
const char* const kChild = "counter(8) += 1;";
// `hits` lives in object 4's stored code, so it grows from call to call until resetf puts it back.
// Two calls give 2; a call, a resetf and a call give 1.
const char* const kCallee = "long hits; hits += 1; counter(9) = hits;";

// Fixture that puts a program into a small fixed world. SetUp starts the engine and compiles the
// library; a test then calls Build with its source, Run for a number of frames and Var for the
// results. Build has to come first, because Run and Var both work on object 1 of the world it
// loads.
class KplPrograms : public testing::Test {
protected:
    kpltest::EngineStop engineStop_;  // the engine SetUp starts stops after each test
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;  // objects without names: reported by number
        // The order of the next three steps matters. Compile takes nothing but text, so procedure
        // names come from the world that is loaded: the first form must be in place before `deep`
        // can name itself, and the second form is loaded afterwards for the programs that Build
        // compiles.
        LoadWorld(Obj{0, {}, {}, -1, {Attr(ATTR_PROGRAM, Compile(kLibraryFirst).code)}});
        library_ = Compile(kLibrary).code;
        LoadWorld(Obj{0, {}, {}, -1, {Attr(ATTR_PROGRAM, library_)}});
    }

    // Builds the world with `source` as object 1's program.
    void Build(const std::string& source) {
        // Compiled before the new world replaces the old one, against the library that is loaded
        // at this point. The result is kept because Var needs its table of names.
        program_ = Compile(source);
        Obj child{3, {}, {}, -1, {Attr(ATTR_PROGRAM, Compile(kChild).code)}};
        // Object 2 is the one with dynamics; object 4 gets none. The attr? and collision cases
        // depend on that difference: hitobj(#4) reads as 0, and assigning to it is accepted
        // without a failure.
        Obj two{2, {}, {}, -1, {Attr(ATTR_PROGRAM, Compile(kVariables).code), Attr(ATTR_DYNAMICS, Bytes(254, 0))},
                {child}};
        Obj four{4, {}, {}, -1, {Attr(ATTR_PROGRAM, Compile(kCallee).code)}};
        // Sounds 0 and 1 are listed as used by object 1; they are the two that KplSounds loads and
        // its programs play.
        Obj one{1, {}, {}, -1, {Attr(ATTR_PROGRAM, program_.code), Attr(ATTR_SOUNDS_USED, I16s({0, 1}))}};
        // The order of the children is the order of the runs. Objects 2, 3 and 4 come before
        // object 1, so in the frame where object 1 kills object 2, the child has already counted
        // once.
        LoadWorld(Obj{0, {}, {}, -1, {Attr(ATTR_PROGRAM, library_)}, {two, four, one}});
        // Set in the header after loading, since the load builds the headers anew. The flag stops
        // object 4's own run in the frame, while call and execute still enter its program; without
        // it, `hits` would also count the frames.
        StoreU32(GetObjectHeader(4), OBJ_FLAGS_B, kFlagsBProgramsOff);
        uint8_t* dyn = GetObjectAttr(2, ATTR_DYNAMICS);
        StoreI16(dyn, 20, 4);  // collided last with object 4, box 7
        StoreI16(dyn, 22, 7);
        // The value that layer(#2) has to return in the layers case.
        StoreI16(GetObjectHeader(2), OBJ_LAYER, 6);
    }

    // Runs `frames` frames; the status object 1 failed with first (0 none)
    // as its report names it.
    int16_t Run(int frames) { return kpltest::RunFrames(frames, 1); }

    // Looks the name up in the names of the program built last and reads the value out of object
    // 1's stored code, so it gives what the program left behind after its last frame.
    int32_t Var(const std::string& name) { return Variable(1, program_.names, name); }

    // The second form of the library, compiled once in SetUp and given to the root again by every
    // Build.
    Bytes library_;
    Compiled program_;
};

// The second flag long of an object's header, where the state built-ins leave their bits.
uint32_t FlagsB(uint32_t object) { return LoadU32(GetObjectHeader(object), OBJ_FLAGS_B); }
// The trigger bits of an object. settrig, clrtrig, activate and actchild take a bit number, but
// trig? takes a mask: after settrig(3, #2), trig?(#2, 8) is true, as 8 is 1 << 3.
uint16_t Events(uint32_t object) { return LoadU16(GetObjectHeader(object), OBJ_RUNTIME_WORD); }

// One row of the table: a program, how long it runs and what must be left afterwards. The last two
// fields may be omitted when the status alone decides.
struct Case {
    const char* name;
    const char* source;
    // A program that ends starts again from the top in the next frame with its variables kept, so
    // the count matters. In the waitf rows `f` is 3 after three frames, 13 once the fourth leaves
    // the loop, and 14 when the fifth begins anew.
    int frames;
    int16_t status;  // object 1's reported failure, 0 none
    // Names as the compiler lists them, array elements included, such as "s[0]". In failing rows
    // they show how far the program came: what was assigned before the failing statement stays.
    std::vector<std::pair<const char*, int32_t>> vars = {};
    // Runs after the variables are compared, for engine state that no variable shows. A lambda
    // that calls Var has to capture `this`.
    std::function<void()> check = nullptr;
};

// One in 16.16 fixed point. limit(1.5, 2, 3) is raised to its lower bound, 2 * kFix1 = 0x20000.
constexpr int32_t kFix1 = 0x10000;

// Takes each row through the same steps: new world, known clock and events, the given frames, then
// status, variables and the row's own check. True results are -1 in this language, so adding four
// true answers gives -4.
TEST_F(KplPrograms, StatementsAndBuiltins) {
    // Some results worth tracing: the loop counters count down to 1, so repeat (2) around repeat
    // (3) writes inloop as 321321 and outloop as 222111. A repeat with 0 or -5 still runs once,
    // which makes `z` 2. The while loop adds 1 to 6 and breaks at 7 before adding, giving 21.
    // After the divide by zero in frame 2, frame 3 starts at the top again and leaves `h` at 2.
    const Case cases[] = {
        // ---- statement forms ----
        {"if/else", "long a, b; a = 5; if (a > 3) b = 1; else b = 2; if (a < 3) a = 0; else { a = a * 2; b += 10; }",
         1, 0, {{"a", 10}, {"b", 11}}},
        {"while/break", "long i, s; while (i < 10) { i += 1; if (i == 7) break; s += i; }", 1, 0, {{"i", 7}, {"s", 21}}},
        {"do/until/exit", "long i, n; do i += 2; until (i >= 9); do { n += 1; if (n == 4) exit; } until (false);", 1,
         0, {{"i", 10}, {"n", 4}}},
        {"repeat runs once for n <= 0", "long r, z; repeat (3) r += 1; repeat (0) z += 1; repeat (-5) z += 1;", 1, 0,
         {{"r", 3}, {"z", 2}}},
        {"loop counters", "long p, q, c; repeat (2) repeat (3) { p = p * 10 + inloop; q = q * 10 + outloop; c = loopc(1); }",
         1, 0, {{"p", 321321}, {"q", 222111}, {"c", 1}}},
        {"loopc beyond the open loops", "long c; repeat (2) c = loopc(1);", 1, KPLERR_LOOP_UNDERFLOW, {{"c", 0}}},
        {"inloop outside loops", "long c; c = inloop;", 1, KPLERR_LOOP_UNDERFLOW},
        {"switch with and without else",
         "long v, w, x; v = 7; switch (v); case 1: w = 1; case 7: w = 7; case 9: w = 9; else w = -1;"
         " switch (3); case 1: x = 1; case 2: x = 2; x += 100;",
         1, 0, {{"w", 7}, {"x", 100}}},
        {"switch default", "long w; switch (4); case 1: w = 1; else w = -1;", 1, 0, {{"w", -1}}},
        {"break in a case leaves the repeat",
         "long k, c; repeat (5) { k += 1; switch (k); case 3: break; } k += 10; repeat (2) c = inloop;", 1, 0,
         {{"k", 13}, {"c", 1}}},
        {"procedures with results", "long a, b, c, d; a = seven; b = bump(5); c = bump(5) + bump(5); nothing; d = deep;",
         1, 0, {{"a", 7}, {"b", 10}, {"c", 50}, {"d", 500}}, [] { EXPECT_EQ(LoadI32(gCounters, 28), 1); }},
        {"tables", "long t; t = table(2) {10, 20, 30} + table(9) {5, 6};", 1, 0, {{"t", 35}}},
        {"strings", "char s[8] = \"ab\"; char *p; long c, d; c = s[1]; s[2] = 99; p = \"xyz\"; d = p[1];", 1, 0,
         {{"c", 98}, {"s[0]", 'a'}, {"s[2]", 'c'}, {"s[3]", 0}, {"d", 'y'}}},
        {"pointers: assignments through *", "long x, y, *p; p = &x; *p = 5; *p += 3; ++*p; y = *p; --*p;", 1, 0,
         {{"x", 8}, {"y", 9}}},
        {"arrays", "long a[4] = {1, 2}; long i, s; repeat (4) { s += a[i] * 10; i += 1; } a[3] = s;", 1, 0,
         {{"s", 30}, {"a[0]", 1}, {"a[3]", 30}}},
        {"an index past the array", "long a[4]; long b; a[4] = 1; b = 1;", 1, KPLERR_BAD_VARIABLE, {{"b", 0}}},
        {"results of any type are values", "long a, b, d; fixed c; a = abs(-7); b = limit(12, 0, 10); c = limit(1.5, 2, 3);"
                                           " d = settype(5, 0);",
         1, 0, {{"a", 7}, {"b", 10}, {"c", 2 * kFix1}, {"d", 5}}},
        {"a called program returns at its end", "long a; a = 1; call(#4); a = 2;", 1, 0, {{"a", 2}}},
        // ---- suspension across frames ----
        {"waitf keeps the repeat counter", "long f; resume(0, 1); repeat (3) { f += 1; waitf; } f += 10;", 3, 0,
         {{"f", 3}}},
        {"waitf: the fourth frame leaves the loop", "long f; resume(0, 1); repeat (3) { f += 1; waitf; } f += 10;", 4,
         0, {{"f", 13}}},
        {"waitf: then the program starts again", "long f; resume(0, 1); repeat (3) { f += 1; waitf; } f += 10;", 5, 0,
         {{"f", 14}}},
        {"waitfs(3) waits three frames", "long g; resume(1, 0); g += 1; waitfs(3); g += 100;", 3, 0, {{"g", 1}}},
        {"waitfs(3) goes on in the fourth", "long g; resume(1, 0); g += 1; waitfs(3); g += 100;", 4, 0, {{"g", 101}}},
        {"waitfs(0) does not wait", "long g; resume(1, 0); waitfs(0); g = 1;", 1, 0, {{"g", 1}}},
        {"stopf restarts next frame", "long h; resume(0, 0); h += 1; stopf; h += 100;", 2, 0, {{"h", 2}}},
        {"waitf without a resume block", "long h; h = 1; waitf; h = 2;", 1, KPLERR_NO_RESUME, {{"h", 1}}},
        {"waitf inside a procedure cannot suspend", "long a; resume(0, 0); a = 1; pause; a = 2;", 1, KPLERR_NO_RESUME,
         {{"a", 1}}},
        {"a failure restarts a suspended program", "long h; resume(0, 0); h += 1; waitf; h = h / 0;", 3, KPLERR_DIVIDE_BY_ZERO,
         {{"h", 2}}},
        // ---- flags ----
        {"flags", "long m, u; set(3); change(5); change(6); change(6); force(7, 8); force(300, 9); m = marker(3);"
                  " marker(10) = 2; reset(10); u = marker(9);",
         1, 0, {{"m", -1}, {"u", 44}},
         [] {
             // A set flag is the byte 255, and marker reads the byte as signed, hence `m` is -1.
             EXPECT_EQ(gKplFlags[3], 255);
             EXPECT_EQ(gKplFlags[5], 255);
             // Changed twice, so it is back at 0, while flag 5 was changed once.
             EXPECT_EQ(gKplFlags[6], 0);
             EXPECT_EQ(gKplFlags[8], 7);
             // force takes the value first and the flag second, and keeps the low byte: 300 - 256
             // = 44.
             EXPECT_EQ(gKplFlags[9], 44);
             EXPECT_EQ(gKplFlags[10], 0);
         }},
        {"force to flag 300 changes nothing", "force(7, 300);", 1, KPLERR_BAD_FLAG,
         {}, [] { for (int i = 0; i < 256; ++i) ASSERT_EQ(gKplFlags[i], 0) << i; }},
        {"set(-1)", "set(-1);", 1, KPLERR_BAD_FLAG},
        {"marker(256)", "long m; m = marker(256);", 1, KPLERR_BAD_FLAG},
        // ---- counters and the environment record ----
        {"counters", "long e; counter(0) = 5; counter(63) = -1; counter(1) += counter(0); counter(64) = 0x12345;"
                     " counter(64) |= 2; e = counter(85);",
         1, 0, {},
         [this] {
             // Counter n is the long at byte 4 * n, so the last of these, 63, sits at 252. Numbers
             // from 64 on reach into the environment record instead.
             EXPECT_EQ(LoadI32(gCounters, 0), 5);
             EXPECT_EQ(LoadI32(gCounters, 4), 5);
             EXPECT_EQ(LoadI32(gCounters, 252), -1);
             // 0x12345 | 2 = 0x12347: the compound assignment reads the field and writes it back.
             EXPECT_EQ(LoadI32(gEnvironment, 0), 0x12347);
             EXPECT_EQ(Var("e"), LoadI32(gEnvironment, 16));
         }},
        {"environment colours", "counter(65) = 300; counter(73) = 9;", 1, 0, {},
         [] {
             // Colours are single bytes in the record, so 300 is cut to 44. Their offsets do not
             // follow the order of the counter numbers: 65 is byte 68 and 73 is byte 62.
             EXPECT_EQ(gEnvironment[68], 44);
             EXPECT_EQ(gEnvironment[62], 9);
         }},
        {"counter(86)", "long e; e = counter(86);", 1, KPLERR_BAD_COUNTER},
        {"counter(-1)", "counter(-1) = 1;", 1, KPLERR_BAD_COUNTER},
        {"a read-only environment field", "counter(68) = 1;", 1, KPLERR_READ_ONLY},
        {"write() does not open a read-only field", "write(&counter(78)) = 1;", 1, KPLERR_READ_ONLY},
        // ---- variables ----
        {"var", "long a, b; var(1) = 42; a = var(1) + 1;", 1, 0, {{"a", 43}, {"b", 42}}},
        {"var beyond the variables", "long a, b; var(2) = 1;", 1, KPLERR_BAD_VARIABLE},
        {"var in a program without variables", "var(0) = 1;", 1, KPLERR_BAD_VARIABLE},
        {"gvar", "long a, b; a = gvar(0, #2); gvar(1, #2) = 99; b = gvar(1, #2) + 1;", 1, 0, {{"a", 11}, {"b", 100}},
         [] { EXPECT_EQ(Variable(2, Compile(kVariables).names, "b"), 99); }},
        {"gvar beyond the variables", "long a; a = gvar(2, #2);", 1, KPLERR_BAD_VARIABLE},
        {"gvar of an object without variables or program", "long a; a = gvar(0, #3) + gvar(0, #77);", 1, KPLERR_BAD_VARIABLE},
        // ---- other objects' programs ----
        {"call", "long z; call(#4); call(#4); z = counter(9);", 1, 0, {{"z", 2}}},
        {"resetf", "long z; call(#4); resetf(#4); call(#4); z = counter(9);", 1, 0, {{"z", 1}}},
        {"execute continues in the other program", "long z; z = 1; execute(#4); z = 50;", 1, 0, {{"z", 1}},
         [] { EXPECT_EQ(LoadI32(gCounters, 36), 1); }},
        {"call of an object without a program", "call(#77);", 1, KPLERR_BAD_CALL},
        {"execute of an object without a program", "execute(#77);", 1, KPLERR_BAD_CALL},
        // ---- function codes and the picked object ----
        {"prop", "long p; prop = 12; p = prop;", 1, 0, {{"p", 12}}, [] { EXPECT_EQ(gPickedObject, 12); }},
        {"nobey posts the code with the picked object", "prop = 3; nobey(0x46000005);", 1, 0, {},
         [] {
             // The write index names the next free slot, so the newest event is one before it.
             // Adding the ring size first keeps the subtraction from going below zero when the
             // index is 0.
             uint16_t last = uint16_t((gEventWriteIndex + kEventRingSize - 1) % kEventRingSize);
             EXPECT_EQ(gEventRing[last].code, 0x46000005u);
             EXPECT_EQ(gEventRing[last].value, 3);
         }},
        {"obey of the restart ends the walk", "long a; a = 1; obey(0x4600003F); a = 2;", 1, 0, {},
         [this] {
             // Only "not 2" is asked for: the statement after obey must not have run, whatever the
             // restarted world holds in `a`. The 0x20 put into gFrameEvents before the run must be
             // gone as well, or the last check would not see exactly 1.
             EXPECT_NE(Var("a"), 2);
             EXPECT_FALSE(gKplErrorTextReady);
             // The restarted world starts over with its first-frame event.
             EXPECT_EQ(gFrameEvents | gPendingFrameEvents, 1u);
         }},
        // ---- time ----
        {"time from the in-world clock", "long h, m; char s; time(&h, &m, &s);", 1, 0, {{"h", 13}, {"m", 45}, {"s", 30}}},
        {"time through a null pointer", "long h, *p; h = 5; time(*p, &h, &h);", 1, 0, {{"h", 30}}},
        // ---- object state ----
        {"state bits", "long a, b, c, d, e, f; invis(#4); a = vis?(#4); togvis(#4); togvis(#4); b = vis?(#4);"
                       " decouple(#2); c = coupled?(#2); auto(#2); stop(#2); stopa(#2); tang(#2);"
                       " d = auto?(#2) + stopped?(#2) + astop?(#2) + tang?(#2); restartc(#4); e = cstop?(#4); f = vis?(#2);",
         1, 0, {{"a", 0}, {"b", 0}, {"c", 0}, {"d", -4}, {"e", 0}, {"f", -1}},
         [] {
             // Two togvis calls cancel out, so the bit from invis remains; restartc has cleared
             // the programs-off flag that Build set.
             EXPECT_EQ(FlagsB(4), 0x80000000u);
             // One bit for each of decouple, auto, stop, stopa and tang. Object 2 is still
             // visible, so `f` is -1.
             EXPECT_EQ(FlagsB(2), 0x1000000u | 0x8000000u | 0x10000000u | 0x200000u | 0x4000u);
         }},
        {"state setters undo", "auto(#2); manual(#2); couple(#2); stop(#2); restart(#2); stopa(#2); restarta(#2);"
                               " tang(#2); intang(#2); kill(#3); unkill(#3); vis(#4); stopc(#2); restartc(#2); restartc(#4);",
         1, 0, {}, [] { EXPECT_EQ(FlagsB(2) | FlagsB(3) | FlagsB(4), 0u); }},
        {"kill leaves the subtree out of the next frames", "long k; k = dead?(#2); kill(#2); k += dead?(#2);", 3, 0,
         {{"k", -2}}, [] { EXPECT_EQ(LoadI32(gCounters, 32), 1); }},
        {"stopc switches the programs off", "long c; stopc(#3); c = cstop?(#3);", 2, 0, {{"c", -1}},
         [] { EXPECT_EQ(LoadI32(gCounters, 32), 1); }},
        {"a missing object", "long a; kill(#77); a = dead?(#77) + vis?(#77) + coupled?(#77);", 1, 0, {{"a", 0}}},
        {"an integer is no object", "kill(settype(2, 0));", 1, KPLERR_TYPE, {}, [] { EXPECT_EQ(FlagsB(2), 0u); }},
        // ---- triggers ----
        {"triggers", "long a, b, c, d, e, f; settrig(3, #2); a = trig?(#2, 8); b = activate(#2, 3); c = activate(#2, 3);"
                     " settrig(1, #3); settrig(1, #2); d = actchild(#2, 1); e = trig?(#3, 2) + trig?(#2, 2);"
                     " f = actchild(#2, 1); settrig(35, #4); clrtrig(#4, 3);",
         1, 0, {{"a", -1}, {"b", -1}, {"c", 0}, {"d", -1}, {"e", 0}, {"f", 0}},
         [] {
             // activate and actchild clear the bit they find, which is why their second calls
             // return 0. actchild(#2, 1) cleared it in object 2 and in its child at once.
             EXPECT_EQ(Events(2), 0);
             EXPECT_EQ(Events(3), 0);
             EXPECT_EQ(Events(4), 0);
         }},
        {"actchild leaves siblings alone", "long a; settrig(2, #4); a = actchild(#2, 2);", 1, 0, {{"a", 0}},
         [] { EXPECT_EQ(Events(4), 4); }},
        {"hit?", "long a, b; settrig(15, #2); a = hit?(#2); b = hit?(#2);", 1, 0, {{"a", -1}, {"b", 0}}},
        {"collisions", "long a, b, c; a = hitobj(#2); b = hitcube(#2); hitobj(#2) = 9; c = hitobj(#4); hitobj(#4) = 5;",
         1, 0, {{"a", 4}, {"b", 7}, {"c", 0}}, [] { EXPECT_EQ(LoadI16(GetObjectAttr(2, ATTR_DYNAMICS), 20), 9); }},
        {"attr?", "long a, b, c; a = attr?(#2, 22); b = attr?(#4, 22); c = attr?(#2, 99);", 1, 0,
         {{"a", 1}, {"b", 0}, {"c", 0}}},
        {"actobj takes the activated object once", "long a, b; a = int(actobj); b = int(actobj);", 1, 0,
         {{"a", 2}, {"b", 0}}},
        // ---- layers ----
        {"layers", "long l; setlayer(3, 0); setlayer(5, 0); setlayer(5, 1); setlayer(300, 0); setlayer(-1, 0); l = layer(#2);",
         1, 0, {{"l", 6}},
         [] {
             // Layers are bits in eight longs. An argument of 0 sets the bit and 1 clears it, so
             // layer 5 is gone again and layer 3 stays. Layers 300 and -1 touch no word and report
             // no failure.
             EXPECT_EQ(gLayerVisibility[0], 1u << 3);
             for (int w = 1; w < 8; ++w) EXPECT_EQ(gLayerVisibility[w], 0u);
         }},
        {"layer is read-only", "layer(#2) = 1;", 1, KPLERR_READ_ONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row, so that no variable, flag or counter carries over. The row
        // that expects all 256 flags at zero comes right after one that sets several.
        Build(c.source);
        // The last three numbers are the 13:45:30 that the time rows expect. With a null pointer
        // for the hour, time skips it and writes 45 and then 30 into `h`, which ends as 30.
        SetWorldClock(120, 5, 17, 13, 45, 30);
        // Set again for each row, because reading actobj takes the object: the first read gives 2,
        // the next 0.
        gActivatedObject = 2;
        gFrameEvents = 0x20;  // a bit no program waits for
        EXPECT_EQ(Run(c.frames), c.status);
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Var(name), value) << name;
        if (c.check) c.check();
    }
}

// The two compiler faults found by running programs: an assignment through
// `*` and keywords whose result is of any type. The decompiled text compiles
// back to the same bytes.
TEST_F(KplPrograms, DecompiledDereferencesCompileBack) {
    // The sources put `*` on the left of assignments, under ++ and --, around a sum and in
    // argument lists, and use abs and limit inside a larger expression.
    for (const char* source : {"long x, *p; p = &x; *p = 5; *p += 3; ++*p; --*p; x = abs(-7) + limit(x, 0, 3);",
                               "long x, *p; p = &x; *(p + 0) = *p + 1; time(*p, &x, *p);"}) {
        SCOPED_TRACE(source);
        Bytes code = Compile(source).code;
        std::vector<char> text(4096);
        ASSERT_EQ(DecompileKpl(code.data(), int32_t(code.size()), text.data(), int32_t(text.size()), nullptr, nullptr), 0);
        EXPECT_EQ(Compile(text.data()).code, code) << text.data();
    }
}

// A clock that moves one millisecond each time it is read.
uint32_t gSteppedNow;
uint32_t SteppedClock() { return gSteppedNow++; }

// A busy wait must keep serving the host's queue, and waits of zero or less must end at once.
TEST_F(KplPrograms, WaitKeepsThePumpRunning) {
    Build("long a; wait(40); a = 1; wait(0); wait(-5);");
    int pumped = 0;
    // Queued before the run, so the three calls can be counted once the program has finished its
    // waits.
    for (int i = 0; i < 3; ++i) HeadlessPost([&] { ++pumped; });
    gSteppedNow = 0xFFFFFFF0u;  // the wait spans the clock's wrap
    SetMonotonicMsSource(SteppedClock);
    EXPECT_EQ(Run(1), 0);
    // Unsigned subtraction gives the number of clock reads even across the wrap: a final value of
    // 0x20 gives 0x20 - 0xFFFFFFF0 = 0x30, or 48. At least 41 are needed, one for the start and
    // forty more until 40 ms have passed.
    uint32_t elapsed = gSteppedNow - 0xFFFFFFF0u;
    // Put back before the checks, so that later tests do not run on the stepped clock.
    SetMonotonicMsSource(nullptr);
    EXPECT_EQ(Var("a"), 1);
    EXPECT_EQ(pumped, 3);
    // 40 ms passed on the clock (each pass of the wait and the pump read it).
    EXPECT_GE(elapsed, 41u);
    // The upper bound catches a wait(-5) taken as a huge unsigned time, and leaves room for the
    // extra reads of the pump.
    EXPECT_LE(elapsed, 400u);
}

// date reads the host's calendar, not the in-world clock.
TEST_F(KplPrograms, DateIsTheLocalDate) {
    Build("long d, m, y; date(&d, &m, &y);");
    std::time_t before = std::time(nullptr);
    EXPECT_EQ(Run(1), 0);
    std::time_t after = std::time(nullptr);
    bool matched = false;
    // The day may change while the program runs, so the date before or the date after is accepted.
    for (std::time_t t : {before, after}) {
        std::tm local{};
        localtime_r(&t, &local);
        // tm_mon starts at 0 and the program's month at 1. The year stays as in tm_year, counted
        // from 1900, so 2024 would be 124.
        matched |= Var("d") == local.tm_mday && Var("m") == local.tm_mon + 1 && Var("y") == local.tm_year;
    }
    EXPECT_TRUE(matched) << Var("d") << "." << Var("m") << "." << Var("y");
}

// The page holds 1024 longs. Writes to 1024 and -1 are dropped without a failure and a read of
// 1024 gives 0, so `a` is 0 + 77.
TEST_F(KplPrograms, SharedPageWordsAndEdges) {
    TempDir dir;
    SettingsWrite("Preferences", "TempDir", dir.path());
    // A page still mapped from earlier would keep its old file. Closing it after the setting is
    // written makes the next share open SHARE.QH in this directory.
    HeadlessCloseSharedPage();
    Build("long a, b; share(0) = 77; share(1023) = -5; share(1024) = 9; share(-1) = 3; a = share(1024) + share(0);"
          " b = share(1023);");
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(Var("a"), 77);
    EXPECT_EQ(Var("b"), -5);
    HeadlessCloseSharedPage();  // written back to the file
    Bytes page = ReadBytes(dir.file("SHARE.QH"));
    // Must hold before the reads below, which go up to the last long at byte 4092 (1023 * 4).
    ASSERT_EQ(page.size(), 4096u);
    EXPECT_EQ(LoadI32(page.data(), 0), 77);
    EXPECT_EQ(LoadI32(page.data(), 4092), -5);
    // Everything between the first and the last long is still zero, so the two values written out
    // of range landed nowhere in the page.
    for (size_t i = 4; i < 4092; ++i) ASSERT_EQ(page[i], 0) << i;
    // The words survive into the next mapping of the same file.
    Build("long a; a = share(0);");
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(Var("a"), 77);
    // Closed while `dir` still exists, so the mapping does not outlast the directory that holds
    // its file.
    HeadlessCloseSharedPage();
}

// Sounds go to the sound device as messages; what it plays shows the note,
// the level (velocity) and the pan it was given.
class KplSounds : public KplPrograms {
protected:
    void SetUp() override {
        KplPrograms::SetUp();
        // The calls below use the first entry of the device list, so there has to be one.
        ASSERT_GT(gSoundDeviceCount, 0);
        // Two 8-bit sounds long enough to play through the test.
        Bytes block(256, 0);
        // Each record has a 12-byte head and 200000 samples. The vector is filled with 1, so the
        // head's fields are written one by one; the long at byte 2 is the length of the whole
        // record, head included.
        for (int s = 0; s < 2; ++s) {
            Bytes rec(12 + 200000, 1);
            StoreI16(rec.data(), 0, 0);
            StoreI32(rec.data(), 2, int32_t(rec.size()));
            rec[6] = 60;
            block.insert(block.end(), rec.begin(), rec.end());
        }
        // Two 0xFF bytes stand where the next record would begin and close the list.
        block.push_back(0xFF), block.push_back(0xFF);
        // Copied out of the vector, which ends with SetUp, while the sounds are played later in
        // the test body.
        auto* sounds = static_cast<uint8_t*>(AllocMemory(int32_t(block.size())));
        std::memcpy(sounds, block.data(), block.size());
        CallDeviceOp(DEVCLASS_SOUND, gSoundDeviceList[0], 1, sounds);
    }
    // Fetches what the device plays under a handle. An unknown handle fails the test without
    // stopping it and gives a zeroed voice.
    static T_SOUNDVOICE Voice(int32_t handle) {
        T_SOUNDVOICE v{};
        EXPECT_TRUE(SoundDeviceVoice(handle, &v)) << handle;
        return v;
    }
};

// Starts two voices, changes each through its handle and reads them back from the device. Handle
// 9999 belongs to no voice: sound? answers 0 and modpan -1. setpan on channel 16 is passed over
// without a failure.
TEST_F(KplSounds, PlayChangeAndQuery) {
    Build("long h, k, l, q, r, z, e; h = sound(0, 60, 100, 2); k = sound(1, 62, 90, 3);"
          " l = modpan(h, 90); q = sound?(h); modpitch(h, 64); setloop(h, 1); modvol(k, 20);"
          " z = sound?(9999); e = modpan(9999, 0); setpan(3, 90.0); setpan(16, 180.0);"
          " midi(\"\\x03\\x92\\x41\\x33\");");
    EXPECT_EQ(Run(1), 0);
    T_SOUNDVOICE h = Voice(Var("h"));
    EXPECT_EQ(h.channel, 2);
    // Started at note 60 and moved by modpitch.
    EXPECT_EQ(h.note, 64);
    // Still the level it started with, because modvol was applied to `k`.
    EXPECT_EQ(h.level, 100);
    EXPECT_EQ(h.pan, 32);  // (90 * 128 + 180) / 360
    EXPECT_TRUE(h.loop);
    EXPECT_EQ(Var("l"), 1);
    // The device answers the samples still to play: the voice has just begun.
    EXPECT_GT(Var("q"), 0);
    EXPECT_LE(Var("q"), 200000);
    T_SOUNDVOICE k = Voice(Var("k"));
    EXPECT_EQ(k.level, 20);
    EXPECT_EQ(k.pan, 32);  // setpan(3, 90.0): 90 * 128 / 360 for the channel's voices
    EXPECT_EQ(Var("z"), 0);
    EXPECT_EQ(Var("e"), -1);
    // The midi text started a third voice: note 0x41 at velocity 0x33 on channel 2.
    EXPECT_EQ(SoundDeviceVoiceCount(), 3);
    bool found = false;
    // The midi text gives the program no handle, so the low handles are searched for its note.
    // 0x41 is 65, which neither of the other voices plays (64 and 62).
    for (int32_t handle = 1; handle < 64; ++handle) {
        T_SOUNDVOICE v{};
        if (SoundDeviceVoice(handle, &v) && v.note == 0x41) found = v.level == 0x33 && v.channel == 2;
    }
    EXPECT_TRUE(found);
}

// Channels run from 0 to 15. The failure comes before the assignment, so `h` keeps its 5 and no
// voice is started.
TEST_F(KplSounds, ChannelOutsideTheSixteen) {
    Build("long h; h = 5; h = sound(0, 60, 100, 16);");
    EXPECT_EQ(Run(1), KPLERR_INVALID_OPCODE);
    EXPECT_EQ(Var("h"), 5);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
}

// A negative level follows the distance from the eye: velocity
// min(127, -level * 128 / d), pan from the bearing.
TEST_F(KplSounds, LevelAndPanFollowTheDistance) {
    // With the level negated, 200 * 128 / 256 = 100, and at distance 100 the same level gives 256,
    // capped to 127. The distance is the sum of the axes, not the straight line: (0, 128, 128)
    // counts as 256 and gives 50, where the straight line of about 181 would give 70. At the eye
    // the distance is 0 and the cap applies without a division.
    struct Case {
        std::array<int32_t, 3> position;
        int level;
        uint8_t velocity;
        int pan;  // -1: no bearing to check
    } cases[] = {
        {{0, 0, 256}, -200, 100, 0},    // straight ahead
        {{0, 0, 100}, -200, 127, 0},    // near: capped
        {{256, 0, 0}, -200, 100, 96},   // bearing a quarter turn: -0x4000 = 0xC000 >> 9
        {{0, 128, 128}, -100, 50, 0},   // d = 256 along two axes
        {{0, 0, 0}, -1, 127, -1},       // at the eye
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position[0] + c.position[1] * 7 + c.position[2]);
        Build("long h; h = sound(0, 60, " + std::to_string(c.level) + ", 1);");
        // Written after Build, because each load makes a new header for object 1.
        for (int i = 0; i < 3; ++i) StoreI32(GetObjectHeader(1), size_t(OBJ_POSITION + 4 * i), c.position[i]);
        // With the eye at the origin and both rotations at zero, the object's position is also its
        // offset from the eye, and its bearing is that of the axes.
        std::memset(gCurrentView + VIEWREC_EYE, 0, 12);
        StoreU16(gCurrentView, VIEWREC_ROT_Y, 0);
        StoreU16(gCurrentView, VIEWREC_ROT_OFFSET_Y, 0);
        EXPECT_EQ(Run(1), 0);
        T_SOUNDVOICE v = Voice(Var("h"));
        EXPECT_EQ(v.level, c.velocity);
        if (c.pan >= 0) {
            EXPECT_EQ(v.pan, c.pan);
        }
        CallDeviceOp(DEVCLASS_SOUND, gSoundDeviceList[0], 4, nullptr);  // stop all
    }
}

}  // namespace
