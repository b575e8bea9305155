// The source debugger end to end: programs compiled from text into a world
// built here, debugging switched on for an object, frames run by the
// scheduler, and every stop answered through the debugger's dialogs with
// scripted presses. What each stop showed is read back from the dialogs as
// the user saw them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/chunk_header.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shape/shape_data.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/debug_dialogs.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;
using kpltest::Compile;
using kpltest::Compiled;

namespace {

const char* const kLibrary = "proc(twice, 1, 1); return(p1 * 2);\n";

// A group of the world's record list: object `number`'s name record and its
// program's variable names.
Bytes NameGroup(int number, const std::string& name, const Bytes& names) {
    Bytes rec(T_SHAPENAME::kSize, 0);
    StoreU16(rec.data(), T_SHAPENAME::kKind, NAME_KIND_OBJECT);
    StoreU16(rec.data(), T_SHAPENAME::kLength, T_SHAPENAME::kSize);
    StoreU16(rec.data(), T_SHAPENAME::kSlot, uint16_t(number));
    std::memcpy(rec.data() + T_SHAPENAME::kName, name.data(), name.size());
    Bytes group = Cat({rec, names});
    group.push_back(0xFF), group.push_back(0xFF);
    return group;
}

// The objects' layout followed by their record list, in one world block.
void LoadWorldWithNames(const Obj& root, const std::vector<Bytes>& groups) {
    Bytes objects = Layout(root);
    Bytes records{0xFF, 0xFF};  // no header records
    for (const Bytes& g : groups) records.insert(records.end(), g.begin(), g.end());
    records.push_back(0xFF), records.push_back(0xFF);
    int32_t size = int32_t(256 + objects.size() + records.size());
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size));
    gWorldBlockCapacity = gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + kChunkHeaderSize, objects.data(), objects.size());
    std::memcpy(gWorldBlock + kChunkHeaderSize + objects.size(), records.data(), records.size());
    gWorldRecordList = gWorldBlock + kChunkHeaderSize + objects.size();
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, nullptr);
}

// The window shows the mark of the current instruction (byte 15 in the
// engine's listing) as "»", 0xBB in the engine's code page.
const char kShownMark = '\xBB';

// What one stop of the debugger window showed.
struct Shown {
    std::string instruction;
    std::string object;
    std::vector<std::string> listing, variables, stack;
    std::string markedLine;  // the listing line holding the shown mark, mark kept, indent dropped
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t from = 0;
    for (;;) {
        size_t to = text.find('\n', from);
        out.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) return out;
        from = to + 1;
    }
}

const T_SCRIPTEDCONTROL& ControlOf(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return run.controls.front();
}

std::string Trim(std::string s) {
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

class KplDebugger : public testing::Test {
protected:
    kpltest::EngineStop engineStop_;  // the engine SetUp starts stops after each test
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gWorldRecordList = nullptr;
        LoadWorld(Obj{0, {}, {}, -1, {Attr(ATTR_PROGRAM, Compile(kLibrary).code)}});
        library_ = Compile(kLibrary).code;
        HeadlessDialogs().ClearRuns();
        gKplDebugFlags = KPLDEBUG_MARKED;
        gKplDebugMode = KPLDBGMODE_STOP;
        gKplDebugSkip = 0;
    }
    void TearDown() override { gKplDebugFlags = 0; }

    // Object 1 runs `source` and is marked for debugging (initial and current mark).
    void Build(const std::string& source, const char* name = "Robot") {
        program_ = Compile(source);
        Obj one{1, {}, {}, -1, {Attr(ATTR_PROGRAM, program_.code)}};
        std::vector<Bytes> groups;
        if (name) groups.push_back(NameGroup(1, name, program_.names));
        LoadWorldWithNames(Obj{0, {}, {}, -1, {Attr(ATTR_PROGRAM, library_)}, {one}}, groups);
        uint8_t* h = GetObjectHeader(1);
        StoreU32(h, OBJ_FLAGS_B, LoadU32(h, OBJ_FLAGS_B) | kFlagsBDebugInitial | kFlagsBDebug);
    }

    // Queues the presses of the debugger window's next stops, one script per stop.
    void Answer(std::initializer_list<std::vector<T_DIALOGACTION>> stops) {
        for (const auto& s : stops) HeadlessDialogs().Queue(s);
    }
    static std::vector<T_DIALOGACTION> Press(int32_t id) { return {DialogPress(id)}; }

    void Frame() { EXPECT_EQ(kpltest::RunFrames(1, 1), 0); }

    // The stops of the debugger window so far, in order.
    std::vector<Shown> Stops() const {
        std::vector<Shown> out;
        for (const T_SCRIPTEDRUN& r : HeadlessDialogs().Runs()) {
            if (r.templateNumber != IDD_DEBUG_KPL) continue;
            Shown s;
            s.instruction = ControlOf(r, IDC_DBG_INSTRUCTION).text;
            s.object = ControlOf(r, IDC_DBG_OBJECT).text;
            s.listing = Lines(ControlOf(r, IDC_DBG_LISTING).text);
            s.variables = Lines(ControlOf(r, IDC_DBG_VARIABLES).text);
            s.stack = Lines(ControlOf(r, IDC_DBG_STACK).text);
            for (const std::string& l : s.listing)
                if (l.find(kShownMark) != std::string::npos) s.markedLine = Trim(l);
            out.push_back(s);
        }
        return out;
    }
    size_t StopCount() const { return Stops().size(); }

    Bytes library_;
    Compiled program_;
};

// Step twice: the first stop is the variable access `a` (one step for the
// literal and the access), then the literal 5, then the assignment; the
// mark moves along the line with them.
TEST_F(KplDebugger, StepMovesTheMarkedInstruction) {
    Build("long a; a = 5; a += 1;");
    Answer({Press(IDC_DBG_STEP), Press(IDC_DBG_STEP), Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].object, "Robot");
    EXPECT_EQ(s[0].instruction, "a");
    EXPECT_EQ(s[0].markedLine, "\xBB" "a = 5;");
    EXPECT_EQ(s[0].stack, std::vector<std::string>{});
    EXPECT_EQ(s[1].instruction, "5");
    EXPECT_EQ(s[1].markedLine, "a = \xBB" "5;");
    ASSERT_EQ(s[1].stack.size(), 1u);
    EXPECT_EQ(s[1].stack[0].substr(0, 14), "(type 0x63) 0x");  // the reference to a
    EXPECT_EQ(s[2].instruction, "=");
    ASSERT_EQ(s[2].stack.size(), 2u);
    EXPECT_EQ(s[2].stack[0], "5");
    EXPECT_EQ(s[0].variables, std::vector<std::string>{"a=0"});
    // Run cleared the current mark only: the program ran to its end.
    EXPECT_EQ(kpltest::Variable(1, program_.names, "a"), 6);
    EXPECT_FALSE(LoadU32(GetObjectHeader(1), OBJ_FLAGS_B) & kFlagsBDebug);
    EXPECT_FALSE(gKplDebugFlags & KPLDEBUG_STEP);
}

// Line inside an expression that calls a procedure passes the rest of the
// statement and the procedure, and stops at the next statement.
TEST_F(KplDebugger, LineStepsOverTheCallAndTheRestOfTheStatement) {
    Build("long n, m; n = twice(21) + 1; m = n;");
    Answer({Press(IDC_DBG_STEP), Press(IDC_DBG_LINE), Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].instruction, "21");
    EXPECT_EQ(s[2].instruction, "m");
    EXPECT_EQ(s[2].markedLine, "\xBB" "m = n;");
    EXPECT_EQ(s[2].variables, (std::vector<std::string>{"n=43", "m=0"}));
    EXPECT_EQ(s[2].stack, std::vector<std::string>{});
}

// Go To: a listing line chosen moves the display to its statement; Go To
// runs there and stops.
TEST_F(KplDebugger, GoToRunsToTheChosenLine) {
    Build("long a, b, c; a = 1; b = 2; c = 3;");
    // The first stop's listing tells which row holds `c = 3;`.
    Answer({Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> first = Stops();
    ASSERT_EQ(first.size(), 1u);
    int32_t row = -1;
    for (size_t i = 0; i < first[0].listing.size(); ++i)
        if (Trim(first[0].listing[i]) == "c = 3;") row = int32_t(i);
    ASSERT_GE(row, 0);

    Build("long a, b, c; a = 1; b = 2; c = 3;");
    HeadlessDialogs().ClearRuns();
    Answer({{DialogSelect(IDC_DBG_LISTING, row)}, Press(IDC_DBG_GO_TO), Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].markedLine, "\xBB" "a = 1;");
    EXPECT_EQ(s[1].markedLine, "\xBB" "c = 3;");  // shown, not yet run to
    EXPECT_EQ(s[1].variables, (std::vector<std::string>{"a=0", "b=0", "c=0"}));
    EXPECT_EQ(s[2].instruction, "c");
    EXPECT_EQ(s[2].variables, (std::vector<std::string>{"a=1", "b=2", "c=0"}));
}

// Browsing moves the display only: << and >> by instruction (passing the
// variable access); the program still stops where it stood.
TEST_F(KplDebugger, BrowsingMovesTheDisplayOnly) {
    Build("long a, b; a = 1; b = a + 2;");
    Answer({Press(IDC_DBG_NEXT), Press(IDC_DBG_NEXT), Press(IDC_DBG_PREVIOUS), Press(IDC_DBG_STEP), Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].markedLine, "\xBB" "a = 1;");
    EXPECT_EQ(s[1].markedLine, "a = \xBB" "1;");
    EXPECT_EQ(s[1].instruction, "1");
    EXPECT_EQ(s[2].instruction, "=");
    EXPECT_EQ(s[3].markedLine, "a = \xBB" "1;");
    // Step executes the access of a and stops at the literal.
    EXPECT_EQ(s[4].markedLine, "a = \xBB" "1;");
    EXPECT_EQ(s[4].variables, (std::vector<std::string>{"a=0", "b=0"}));
    EXPECT_EQ(s[4].stack.size(), 1u);
}

// Continue runs to the program's end; the next run stops again at its start.
TEST_F(KplDebugger, ContinueStopsAtTheNextRun) {
    Build("long a; a += 1;");
    Answer({Press(IDC_DBG_CONTINUE), Press(IDC_DBG_RUN)});
    Frame();
    EXPECT_EQ(StopCount(), 1u);
    EXPECT_EQ(kpltest::Variable(1, program_.names, "a"), 1);
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].markedLine, "\xBB" "a += 1;");
    EXPECT_EQ(s[1].variables, std::vector<std::string>{"a=1"});
}

// Off clears both marks: no stop after a world reset. Run clears only the
// current mark, which the reset gives back.
TEST_F(KplDebugger, OffEndsDebuggingRunComesBackAfterAReset) {
    Build("long a; a += 1;");
    Answer({Press(IDC_DBG_RUN)});
    Frame();
    EXPECT_EQ(StopCount(), 1u);
    ResetWorldForRun(GetObjectHeader(0), nullptr);
    Answer({Press(IDC_DBG_OFF)});
    Frame();
    EXPECT_EQ(StopCount(), 2u);
    EXPECT_FALSE(LoadU32(GetObjectHeader(1), OBJ_FLAGS_B) & (kFlagsBDebug | kFlagsBDebugInitial));
    ResetWorldForRun(GetObjectHeader(0), nullptr);
    Frame();
    Frame();
    EXPECT_EQ(StopCount(), 2u);
}

// With every program debugged Off has no mark to clear: it ends debugging
// (the options read "None" after it), and no program stops again.
TEST_F(KplDebugger, OffWhileEveryProgramIsDebuggedEndsDebugging) {
    Build("long a; a += 1;");
    StoreU32(GetObjectHeader(1), OBJ_FLAGS_B, 0);
    gKplDebugFlags = KPLDEBUG_ALL | KPLDEBUG_HEX;
    Answer({Press(IDC_DBG_OFF)});
    Frame();
    EXPECT_EQ(StopCount(), 1u);
    EXPECT_EQ(gKplDebugFlags, uint32_t(KPLDEBUG_HEX)) << "objects to debug: none, the display options kept";
    Frame();
    ResetWorldForRun(GetObjectHeader(0), nullptr);
    Frame();
    EXPECT_EQ(StopCount(), 1u);
}

// Every program stops when the options say all; none once the options
// dialog sets none, the display options kept.
TEST_F(KplDebugger, ObjectsToDebugFollowTheOptions) {
    Build("long a; a += 1;", nullptr);
    StoreU32(GetObjectHeader(1), OBJ_FLAGS_B, 0);
    gKplDebugFlags = KPLDEBUG_ALL | KPLDEBUG_HEX;
    Answer({Press(IDC_DBG_OPTIONS)});
    HeadlessDialogs().Queue({DialogPress(IDC_DBGOPT_NONE), DialogPress(IDOK)});
    Answer({Press(IDC_DBG_STEP), Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].object, "-1");       // no name record
    EXPECT_EQ(s[0].instruction, "0");   // no names record: the literal itself
    EXPECT_EQ(s[0].variables, std::vector<std::string>{"v1=0x00000000"});
    EXPECT_EQ(s[2].instruction, "var");  // the access is a step of its own
    EXPECT_EQ(gKplDebugFlags & (KPLDEBUG_OBJECTS | KPLDEBUG_HEX), KPLDEBUG_HEX);
    Frame();
    EXPECT_EQ(StopCount(), 3u);
}

// The variable texts of every storage type in the three display options,
// the array of 40 shorts cut after 30 characters, and the inspection of one
// variable.
const char* const kAllTypes =
    "char c = 65; short s = -2; angle g = 90; long l = 300; fixed f = 1.5; float x = 2.5; objnum o;"
    " unsigned char uc = 200; unsigned short us = 65535; char str[6] = \"abc\"; short arr[40]; long i; char *p;"
    " o = #7; i = 0; repeat (40) { arr[i] = i; i += 1; } p = &str;";

TEST_F(KplDebugger, VariableTextsInEveryDisplayOption) {
    Build(kAllTypes);
    StoreU32(GetObjectHeader(1), OBJ_FLAGS_B, 0);  // the first frame sets the values
    Frame();
    uint8_t* h = GetObjectHeader(1);
    StoreU32(h, OBJ_FLAGS_B, LoadU32(h, OBJ_FLAGS_B) | kFlagsBDebug);
    struct Option {
        int32_t radio;  // pressed in the options dialog
        std::vector<std::string> texts;
    };
    const std::string uc = std::string("uc='") + char(200) + "'";
    const Option options[] = {
        {IDC_DBGOPT_DECIMAL,
         {"c=65", "s=-2", "g=90.000000", "l=300", "f=1.500000", "x=2.5", "o=#7", "uc=200", "us=65535",
          "str[6]={97,98,99,0,0,0}", "arr[40]={0,1,2,3,4,5,6,7,8,9,10}", "i=40"}},
        {IDC_DBGOPT_HEX,
         {"c=0x41", "s=0xFFFE", "g=90.000000", "l=0x0000012C", "f=1.500000", "x=2.5", "o=#7", "uc=0xC8",
          "us=0xFFFF", "str[6]={0x61,0x62,0x63,0x00,0x00}", "arr[40]={0x0000,0x0001,0x0002,0x0003}", "i=0x00000028"}},
        {IDC_DBGOPT_ASCII,
         {"c='A'", "s=0xFFFE", "g=90.000000", "l=0x0000012C", "f=1.500000", "x=2.5", "o=#7", uc, "us=0xFFFF",
          "str[6]={'a','b','c','\\x00','\\x00'}", "arr[40]={0x0000,0x0001,0x0002,0x0003}", "i=0x00000028"}},
        {IDC_DBGOPT_STRINGS,
         {"c='A'", "s=0xFFFE", "g=90.000000", "l=0x0000012C", "f=1.500000", "x=2.5", "o=#7", uc, "us=0xFFFF",
          "str[6]=\"abc\"", "arr[40]={0x0000,0x0001,0x0002,0x0003}", "i=0x00000028"}},
    };
    for (const Option& o : options) {
        Answer({Press(IDC_DBG_OPTIONS)});
        HeadlessDialogs().Queue({DialogPress(o.radio), DialogPress(IDOK)});
    }
    Answer({Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 5u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const std::vector<std::string>& v = s[k + 1].variables;
        ASSERT_EQ(v.size(), 13u);
        for (size_t n = 0; n < 12; ++n) EXPECT_EQ(v[n], options[k].texts[n]);
        if (k < 3)
            EXPECT_EQ(v[12].substr(0, 4), "p=0x");
        else
            EXPECT_EQ(v[12], "p=\"abc\"");
    }
}

TEST_F(KplDebugger, InspectingAVariableShowsEveryElement) {
    Build(kAllTypes);
    StoreU32(GetObjectHeader(1), OBJ_FLAGS_B, 0);
    Frame();
    uint8_t* h = GetObjectHeader(1);
    StoreU32(h, OBJ_FLAGS_B, LoadU32(h, OBJ_FLAGS_B) | kFlagsBDebug);
    gKplDebugFlags = KPLDEBUG_MARKED | KPLDEBUG_STRINGS;
    // Rows 7, 2 and 6 of the variables list scrolled by 3: variables 10 (arr), 5 (x) and 9 (str).
    gKplDebugVarScroll = 3 * 4;
    HeadlessDialogs().Queue({DialogSelect(IDC_DBG_VARIABLES, 10)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSelect(IDC_DBG_VARIABLES, 5)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSelect(IDC_DBG_VARIABLES, 9)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Answer({Press(IDC_DBG_RUN)});
    Frame();
    std::vector<const T_SCRIPTEDRUN*> shown;
    for (const T_SCRIPTEDRUN& r : HeadlessDialogs().Runs())
        if (r.templateNumber == IDD_VARIABLE_DISPLAY) shown.push_back(&r);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(ControlOf(*shown[0], IDC_VARDISP_NAME).text, "short arr[40];");
    std::vector<std::string> rows = Lines(ControlOf(*shown[0], IDC_VARDISP_VALUES).text);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[0], "arr[0]=0");
    EXPECT_EQ(rows[39], "arr[39]=39");
    EXPECT_EQ(ControlOf(*shown[1], IDC_VARDISP_NAME).text, "float x;");
    EXPECT_EQ(Lines(ControlOf(*shown[1], IDC_VARDISP_VALUES).text), std::vector<std::string>{"x=2.5"});
    EXPECT_EQ(ControlOf(*shown[2], IDC_VARDISP_NAME).text, "char str[6];");
    EXPECT_EQ(Lines(ControlOf(*shown[2], IDC_VARDISP_VALUES).text), std::vector<std::string>{"str[6]=\"abc\""});
}

// Texts built from the program's values stay inside their fields: a long
// string literal, a long char array in string mode.
TEST_F(KplDebugger, LongValuesStayInTheirFields) {
    const std::string text(300, 'z');
    Build("char big[2000]; long n; n = strlen(\"" + text + "\");");
    gKplDebugFlags = KPLDEBUG_MARKED | KPLDEBUG_STRINGS | KPLDEBUG_CHARS;
    Answer({Press(IDC_DBG_STEP), Press(IDC_DBG_RUN)});
    Frame();
    std::vector<Shown> s = Stops();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].instruction, "\"zzzzzzzzzzzzzzzz...\"");
    EXPECT_EQ(s[0].variables[0], "big[2000]=\"\"");
    EXPECT_EQ(kpltest::Variable(1, program_.names, "n"), 300);
}

// Function code 295 forgets the position Go To runs to: the next check stops at once.
TEST_F(KplDebugger, FunctionCode295ClearsTheRunToPosition) {
    Build("long a, b; a = 1; b = 2;");
    gKplDebugRunTo = GetObjectAttr(1, ATTR_PROGRAM);  // a position the run never reaches
    gKplDebugMode = KPLDBGMODE_RUN_TO;
    DispatchFunctionCode(295);
    EXPECT_EQ(gKplDebugRunTo, nullptr);
    Answer({Press(IDC_DBG_RUN)});
    Frame();
    EXPECT_EQ(StopCount(), 1u);
}

}  // namespace
