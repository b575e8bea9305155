// The program scheduler over small worlds built here: the walk order, the
// killed and switched-off objects, the two kinds of triggered programs with
// their masks and pending bits, suspension across frames, failures and the
// error report, and a replaced world ending the walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "testkit/kpl_asm.h"
#include "tests/engine/kpl/kpl_world_programs.h"

using namespace kplasm;

namespace {

std::vector<uint8_t> Code(const std::string& text) {
    std::vector<uint8_t> out(65536);
    int32_t n = CompileKpl(text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), nullptr, 0, nullptr, 0);
    EXPECT_GT(n, 0) << text << ": error " << -n << " at " << gKplCompileErrorOffset;
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

// A program attribute record's payload: the code, after a trigger mask for
// the triggered kinds.
std::vector<uint8_t> Triggered(uint16_t mask, const std::string& text) {
    std::vector<uint8_t> r{uint8_t(mask), uint8_t(mask >> 8)};
    std::vector<uint8_t> c = Code(text);
    r.insert(r.end(), c.begin(), c.end());
    return r;
}

struct Obj {
    int16_t number;
    int parent;  // index in the list, -1 for the root
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> attrs;
    uint32_t flagsB = 0;
};

// Lays the objects out in the order given (parents before children, so
// every link points forward) and indexes them. Returns the headers. With
// `names` ({object, name} pairs) the world's record list follows the
// objects, one name group per pair.
std::vector<uint8_t*> BuildWorld(const std::vector<Obj>& objs,
                                 const std::vector<std::pair<uint16_t, std::string>>& names = {}) {
    std::vector<int32_t> at;
    int32_t used = 256;
    for (const Obj& o : objs) {
        at.push_back(used);
        used += OBJ_HEADER_SIZE + 2;
        for (const auto& a : o.attrs) used += 4 + int32_t(a.second.size());
    }
    std::vector<uint8_t> records;
    if (!names.empty()) {
        records = {0xFF, 0xFF};  // no header records
        for (const auto& [number, name] : names) {
            uint8_t group[kNewNameGroupSize];
            MakeNameGroup(group, NAME_KIND_OBJECT, number, name.c_str());
            records.insert(records.end(), group, group + kNewNameGroupSize);
        }
        records.push_back(0xFF), records.push_back(0xFF);
    }
    const int32_t recordsAt = used;
    used += int32_t(records.size());
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(used + 256));
    std::memset(gWorldBlock, 0, size_t(used + 256));
    gWorldBlockCapacity = used + 256;
    gWorldBlockUsed = used;
    std::vector<uint8_t*> headers;
    for (size_t i = 0; i < objs.size(); ++i) {
        uint8_t* h = gWorldBlock + at[i];
        headers.push_back(h);
        StoreI16(h, ATTRHEAD_TYPE, ATTR_STANDARD);
        StoreU16(h, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
        StoreI16(h, OBJ_NUMBER, objs[i].number);
        StoreI16(h, OBJ_SHAPE, -1);
        uint8_t* q = h + OBJ_HEADER_SIZE;
        for (const auto& a : objs[i].attrs) {
            StoreI16(q, ATTRHEAD_TYPE, a.first);
            StoreU16(q, ATTRHEAD_LENGTH, uint16_t(4 + a.second.size()));
            std::memcpy(q + 4, a.second.data(), a.second.size());
            q += 4 + a.second.size();
        }
        StoreI16(q, 0, -1);
    }
    for (size_t i = 0; i < objs.size(); ++i) {
        for (size_t j = i + 1; j < objs.size(); ++j)
            if (objs[j].parent == int(i)) {
                StoreI32(headers[i], OBJ_CHILD, int32_t(headers[j] - headers[i]));
                break;
            }
        for (size_t j = i + 1; j < objs.size(); ++j)
            if (objs[j].parent == objs[i].parent) {
                StoreI32(headers[i], OBJ_SIBLING, int32_t(headers[j] - headers[i]));
                break;
            }
    }
    gWorldRecordList = nullptr;
    if (!records.empty()) {
        std::memcpy(gWorldBlock + recordsAt, records.data(), records.size());
        gWorldRecordList = gWorldBlock + recordsAt;
    }
    for (int16_t& top : gObjectAttrTop) top = -1;
    GrowAttributePool();
    gAttrPoolCursor = 0;
    BuildObjectIndex(headers[0], nullptr);
    for (size_t i = 0; i < objs.size(); ++i) StoreU32(headers[i], OBJ_FLAGS_B, objs[i].flagsB);
    return headers;
}

// Built-ins of modules not built yet, as small stand-ins: `print` logs
// (object, value), `loadkmx` reports a replaced world.
std::vector<std::pair<int, int>> gLog;
uint32_t gDebugSeen;
void LogPrint() {
    gLog.push_back({gCurrentObjectNumber, PopKplValue(0)});
    gDebugSeen |= gKplDebugFlags;
}
void ReplaceWorld() {
    PopKplValue(-1);
    gKplStatus = KPLERR_WORLD_LOADED;
}

class KplScheduler : public testing::Test {
protected:
    void SetUp() override {
        InstallKplLanguage();
        InitKplOpcodeTable();
        gKplOpcodeHandlers[159] = LogPrint;
        gKplOpcodeHandlers[688] = ReplaceWorld;
        gLog.clear();
        gFrameEvents = 0;
    }
    // The print and world-loading instructions get their own handlers back
    // for the tests that follow in the process.
    void TearDown() override { InitKplOpcodeTable(); }
    std::vector<std::pair<int, int>> Frame(uint8_t* root) {
        gLog.clear();
        gRunObjectProgramsEntry(root);
        return gLog;
    }
    using Log = std::vector<std::pair<int, int>>;
};

TEST_F(KplScheduler, WalksTheTreeInOrder) {
    EXPECT_EQ(gRunObjectProgramsEntry, &RunObjectPrograms);
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {{ATTR_PROGRAM, Code("print(0);")}}},           // the procedure library: not run
        {1, 0, {{ATTR_PROGRAM, Code("print(1);")}}},
        {2, 0, {{ATTR_PROGRAM, Code("print(2);")}}, kFlagsBKilled},
        {3, 2, {{ATTR_PROGRAM, Code("print(3);")}}},            // under a killed object
        {4, 0, {{ATTR_PROGRAM, Code("print(4);")}}},
        {5, 4, {{ATTR_PROGRAM, Code("print(5);")}}},
        {6, 5, {{ATTR_PROGRAM, Code("print(6);")}}, kFlagsBProgramsOff},
        {7, 5, {{ATTR_PROGRAM, Code("print(7);")}}},
        {8, 4, {{ATTR_PROGRAM, Code("print(8);")}}},
        {9, 0, {}},
    });
    EXPECT_EQ(Frame(w[0]), (Log{{1, 1}, {4, 4}, {5, 5}, {7, 7}, {8, 8}}));
    EXPECT_EQ(gKplRunCount, 7);  // killed subtrees are not collected; switched-off objects are
    // One object's subtree, as the editors run it.
    gLog.clear();
    RunProgramsOnTree(w[4], 5);
    EXPECT_EQ(gLog, (Log{{4, 4}, {5, 5}, {7, 7}, {8, 8}}));
    // The debugger flag follows the marked objects.
    gKplDebugFlags = 1;
    StoreU32(w[8], OBJ_FLAGS_B, kFlagsBDebug);
    gDebugSeen = 0;
    RunProgramsOnTree(w[8], 1);
    EXPECT_TRUE(gDebugSeen & 4);
    gDebugSeen = 0;
    RunProgramsOnTree(w[1], 1);
    EXPECT_FALSE(gDebugSeen & 4);
    gKplDebugFlags = 0;
    // A world of the root only runs nothing.
    std::vector<uint8_t*> lone = BuildWorld({{0, -1, {{ATTR_PROGRAM, Code("print(0);")}}}});
    EXPECT_TRUE(Frame(lone[0]).empty());
}

TEST_F(KplScheduler, TriggeredProgramsAndSuspension) {
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {}},
        {1, 0, {{ATTR_LOCAL_TRIGGER_PROGRAM, Triggered(0x0004, "print(100);")}}},
        {2, 0, {{ATTR_PROGRAM, Code("print(2);")}, {ATTR_GLOBAL_TRIGGER_PROGRAM, Triggered(0x0002, "print(200);")}}},
        {3, 0, {{ATTR_LOCAL_TRIGGER_PROGRAM, Triggered(0x0001, "resume(0, 0); print(300); waitf; print(301);")}}},
    });
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}}));
    // Event words: 0x0006 shares a bit with the mask 0x0004, 0x0001 does not.
    StoreU16(w[1], OBJ_RUNTIME_WORD, 0x0006);
    EXPECT_EQ(Frame(w[0]), (Log{{1, 100}, {2, 2}}));
    EXPECT_FALSE(LoadU32(w[1], OBJ_FLAGS_A) & kFlagsAEventPending);
    StoreU16(w[1], OBJ_RUNTIME_WORD, 0x0001);
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}}));
    StoreU16(w[1], OBJ_RUNTIME_WORD, 0);
    // Frame events.
    gFrameEvents = 0x0002;
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}, {2, 200}}));
    gFrameEvents = 0x0004;
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}}));
    gFrameEvents = 0;
    // A triggered program with a resume block keeps its pending bit: once
    // triggered it runs every frame, continuing where it suspended.
    StoreU16(w[3], OBJ_RUNTIME_WORD, 0x0001);
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}, {3, 300}}));
    EXPECT_TRUE(LoadU32(w[3], OBJ_FLAGS_A) & kFlagsAEventPending);
    StoreU16(w[3], OBJ_RUNTIME_WORD, 0);
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}, {3, 301}}));
    EXPECT_TRUE(LoadU32(w[3], OBJ_FLAGS_A) & kFlagsAEventPending);
    EXPECT_EQ(Frame(w[0]), (Log{{2, 2}, {3, 300}}));
}

TEST_F(KplScheduler, FailuresAreReported) {
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    InstallKplLanguage();
    SetUp();
    gWorldRecordList = nullptr;  // objects without names: reported by number
    // The world's procedure library, stored first so that programs can call it.
    std::vector<uint8_t> library = Code("proc(ok, 1, 0); return(7);\r\nproc(bad);\r\nlong z;\r\nz = 1;\r\nz = z / 0;\r\nz = 2;");
    InstallRootProgram(library);
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {{ATTR_PROGRAM, library}}},
        {1, 0, {{ATTR_PROGRAM, Code("long a;\r\na = 1;\r\na = 2;\r\na = a / 0;\r\na = 3;\r\na = 4;\r\na = 5;")},
                {ATTR_LOCAL_TRIGGER_PROGRAM, Triggered(0xFFFF, "print(100);")}}},
        {2, 0, {{ATTR_PROGRAM, Code("print(ok); bad;")}}},
        {3, 0, {{ATTR_PROGRAM, Code("print(3);")}}},
    });
    StoreU16(w[1], OBJ_RUNTIME_WORD, 1);
    gKplErrorTextReady = 0;
    // The failing object's triggered program does not run; the next objects do.
    EXPECT_EQ(Frame(w[0]), (Log{{2, 7}, {3, 3}}));
    ASSERT_TRUE(gKplErrorTextReady);
    EXPECT_EQ(gKplErrorObject, 1);
    ASSERT_EQ(gKplErrorText, gKplErrorReport);
    std::string report = gKplErrorText;
    std::string first = FormatChecked(Msg(250), {KplStatusText(KPLERR_DIVIDE_BY_ZERO), 1});
    std::string second = FormatChecked(Msg(250), {KplStatusText(KPLERR_DIVIDE_BY_ZERO), 2});
    ASSERT_FALSE(first.empty());
    // The first failure with two lines either side of the marked line, then
    // one line for the second failure.
    std::string mark(1, char(kKplMarkByte));
    // (The world keeps no name records here: variables show by number.)
    EXPECT_EQ(report, first + "\r\nvar(0) = 1;\r\nvar(0) = 2;\r\nvar(0) = var(0) " + mark +
                          "/ 0;\r\nvar(0) = 3;\r\nvar(0) = 4;\r\n" + second)
        << report;
    // Inside a world procedure the library's text is listed.
    gKplErrorTextReady = 0;
    RunProgramsOnTree(w[2], 1);
    report = gKplErrorText;
    EXPECT_EQ(report, second + "\r\nlong   v0;\r\nvar(0) = 1;\r\nvar(0) = var(0) " + mark + "/ 0;\r\nvar(0) = 2;\r\n")
        << report;
}

// A failing object is named in the report; one whose name is empty (the
// name cleared in its dialog) is told by its number, as one without a name.
TEST_F(KplScheduler, FailuresOfUnnamedObjectsGiveTheirNumber) {
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    InstallKplLanguage();
    SetUp();
    std::vector<uint8_t*> w = BuildWorld(
        {
            {0, -1, {}},
            {1, 0, {{ATTR_PROGRAM, Code("long a;\r\na = a / 0;")}}},
            {2, 0, {{ATTR_PROGRAM, Code("long a;\r\na = a / 0;")}}},
        },
        {{1, ""}, {2, "Robot"}});
    gKplErrorTextReady = 0;
    Frame(w[0]);
    ASSERT_TRUE(gKplErrorTextReady);
    const std::string report = gKplErrorText;
    const std::string text = KplStatusText(KPLERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(report.substr(0, report.find('\r')), text + " (object 1)") << report;
    EXPECT_EQ(report.substr(report.rfind('\n') + 1), text + " (object Robot)") << report;
}

// A program with an expression of 31,000 terms (as long as a program can
// hold) that fails at run time: the report is made without the listing, whose
// text does not fit its room. An expression of 2,012 terms fits: the report
// shows the last lines of its wrapped text before the failing line.
TEST_F(KplScheduler, FailuresAfterLongExpressionsAreReported) {
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    InstallKplLanguage();
    SetUp();
    gWorldRecordList = nullptr;
    auto failing = [](int terms) {
        std::string s = "long a;\r\na = 1";
        for (int k = 1; k < terms; ++k) s += " + 1";
        return Code(s + ";\r\na = a / 0;");
    };
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {}},
        {1, 0, {{ATTR_PROGRAM, failing(31000)}}},
        {2, 0, {{ATTR_PROGRAM, failing(2012)}}},
    });
    gKplErrorTextReady = 0;
    Frame(w[0]);
    ASSERT_TRUE(gKplErrorTextReady);
    std::string first = FormatChecked(Msg(250), {KplStatusText(KPLERR_DIVIDE_BY_ZERO), 1});
    std::string second = FormatChecked(Msg(250), {KplStatusText(KPLERR_DIVIDE_BY_ZERO), 2});
    EXPECT_EQ(std::string(gKplErrorText), first + "\r\n" + second);
    // The text "var(0) = 1 + 1 + ...;" breaks after 14 terms, then after
    // every 15 (lines of 63 characters, four blanks of indentation): 3 terms
    // on the last line.
    std::string full = "    1";
    for (int k = 1; k < 15; ++k) full += " + 1";
    gKplErrorTextReady = 0;
    RunProgramsOnTree(w[2], 1);
    EXPECT_EQ(std::string(gKplErrorText), second + "\r\n" + full + " +\r\n    1 + 1 + 1;\r\nvar(0) = var(0) " +
                                              std::string(1, char(kKplMarkByte)) + "/ 0;\r\n");
}

TEST_F(KplScheduler, ReplacedWorldEndsTheWalk) {
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {}},
        {1, 0, {{ATTR_PROGRAM, Code("print(1); loadkmx(\"x\"); print(2);")}}},
        {2, 0, {{ATTR_PROGRAM, Code("print(3);")}}},
    });
    gKplErrorTextReady = 0;
    EXPECT_EQ(Frame(w[0]), (Log{{1, 1}}));
    EXPECT_FALSE(gKplErrorTextReady);
}

TEST_F(KplScheduler, ProgramsWithProceduresRunTheirMainPartOnly) {
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {}},
        {1, 0, {{ATTR_PROGRAM, Code("print(1); proc(inner); print(99);")}}},
    });
    gKplErrorTextReady = 0;
    EXPECT_EQ(Frame(w[0]), (Log{{1, 1}}));
    EXPECT_EQ(Frame(w[0]), (Log{{1, 1}}));
    EXPECT_FALSE(gKplErrorTextReady);
}

}  // namespace

// Setting a position or a size that the object's attributes keep fixed
// fails with a report that says what the object lacks. The report the user
// closed is not raised again while it stays the same; a different one is,
// and the closed one shows again once it is forgotten (the viewer entered
// again).
TEST_F(KplScheduler, FixedPositionsAndSizesSayWhatIsMissingAndClosedReportsStayClosed) {
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    InstallKplLanguage();
    SetUp();
    gWorldRecordList = nullptr;
    std::vector<uint8_t*> w = BuildWorld({
        {0, -1, {}},
        {1, 0, {{ATTR_PROGRAM, Code("long a;\r\na = 5;\r\nxpos(me) = a;")}}},
        {2, 0, {{ATTR_PROGRAM, Code("long a;\r\na = 5;\r\nysize(me) = a;")}}},
    });
    const std::string position =
        "Cannot set the position: the object is not Movable and has no Initial Position or Dynamics (object 1)";
    const std::string size = "Cannot set the size: the object has no Initial Size (object 2)";
    gKplErrorTextReady = 0;
    gKplErrorPending = 0;
    Frame(w[0]);
    ASSERT_TRUE(gKplErrorTextReady);
    std::string report = gKplErrorText;
    EXPECT_EQ(report.substr(0, position.size()), position) << report;
    EXPECT_EQ(report.substr(report.size() - size.size()), size) << report;

    CloseKplErrorReport();
    gKplErrorTextReady = 0;
    Frame(w[0]);
    EXPECT_FALSE(gKplErrorTextReady) << "the closed report came back";
    // Object 2 alone fails: another report, raised.
    StoreU32(w[1], OBJ_FLAGS_B, LoadU32(w[1], OBJ_FLAGS_B) | kFlagsBProgramsOff);
    Frame(w[0]);
    EXPECT_TRUE(gKplErrorTextReady);
    EXPECT_EQ(std::string(gKplErrorText).substr(0, size.size()), size);
    CloseKplErrorReport();
    gKplErrorTextReady = 0;
    ForgetClosedKplReport();
    Frame(w[0]);
    EXPECT_TRUE(gKplErrorTextReady);
}
