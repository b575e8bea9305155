// A shape's program and text as a user gives them in the shape editor: the
// program typed into the text window (Edit KPL...), compiled into the
// shape's program section with its name records, and run on the shape
// (Rebuild from KPL) through the shape built-ins. The pyramid and the table
// of built-in results are worked out by hand; the program decompiles to text
// that compiles to the same code; one Undo gives the shape back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_program.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_values.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/text_window.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

// Five points: the base square on y = 0 and the apex; then the base and the
// four sides.
const char* const kPyramid =
    "long p;\n"
    "_clrshp;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 0; _rely(p, 1) = 0; _relz(p, 1) = 0; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 16384; _rely(p, 1) = 0; _relz(p, 1) = 0; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 16384; _rely(p, 1) = 0; _relz(p, 1) = 16384; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 0; _rely(p, 1) = 0; _relz(p, 1) = 16384; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 8192; _rely(p, 1) = 16384; _clrsel;\n"
    "_select(8); _select(11); _select(10); _select(9); _newfac;\n"
    "_select(8); _select(9); _select(12); _newfac;\n"
    "_select(9); _select(10); _select(12); _newfac;\n"
    "_select(10); _select(11); _select(12); _newfac;\n"
    "_select(11); _select(8); _select(12); _newfac;\n";

// Two cells; points 8 relative (100, 200, 300), 9 geometric between corners
// 0 and 4 (shift 1), 10 absolute, all static; edges 0-4, 4-8, 8-0, 8-10;
// facets 1 (0, 4, 8), 2 (8, 10, 8) and 4 (4, 8, 8); colours 20, 21, 22, 23.
Bytes QueryShape() {
    return Cat({Section(0, Cat({I16s({3, 2}), I16s({1, 100, 200, 300, 2, 0, 4, ShiftMult(1, 0), 0, 1, 2, 3})})),
                Section(1, I16s({4, 0, 4, 4, 8, 8, 0, 8, 10})),
                Section(2, Cat({I16s({3}), Bytes{3, 0}, I16s({1, 0, 1, 2}), Bytes{3, 0}, I16s({2, 3, 0x8003, 2}),
                                Bytes{3, 0}, I16s({4, 1, 3, 0x8001})})),
                Section(3, Bytes{20, 21, 22, 23}), Section(6, I32s({1000, 1000, 1000}))});
}

// Each line stores one result in a counter: {text, expected value}.
struct Query {
    const char* line;
    int32_t expected;
};
const std::vector<Query> kQueries = {
    {"counter(0) = _gettype(8);", 1},
    {"counter(1) = _gettype(9);", 2},
    {"counter(2) = _gettype(3);", 1},
    {"counter(3) = _gettype(99);", -1},
    {"counter(4) = _numpts(2);", 3},
    {"counter(5) = _facpnt(2, 2);", 10},  // edge 3 reversed: its point b
    {"counter(6) = _facpnt(2, 4);", -1},
    {"counter(7) = _facpnt(9, 1);", -1},
    {"counter(8) = _1stfac;", 1},
    {"counter(9) = _nextfac(2);", 4},
    {"counter(10) = _nextfac(4);", -1},
    {"counter(11) = _numcels;", 2},
    {"counter(12) = _geomshf(9, 1);", 1},
    {"counter(13) = _geomp2(9, 2);", 4},
    {"counter(14) = _relx(9, 1);", 0},  // the null reference of a geometric point reads 0
    {"counter(15) = _rely(8, 2);", 200},  // a static point in any cell
    {"counter(16) = _shpcol(3);", 22},
    {"counter(17) = _shpcol(5);", 0},
    {"counter(18) = _facattr(4);", 0},
    {"_select(8); _select(10); _select(8); counter(19) = _1stsel;", 10},
    {"counter(20) = _nextsel(10);", 8},
    {"counter(21) = _nextsel(8);", -2},
    {"_deselec(10); counter(22) = _1stsel;", 8},
    {"counter(23) = _nextsel(10);", -1},
    {"_deselec(9); counter(24) = _1stsel;", 8},
    {"counter(25) = _nextsel(5000);", -1},
    {"_setcel(2); counter(26) = _cel;", 2},
    {"_setcel(0); _setcel(3); counter(27) = _cel;", 2},
    {"counter(28) = _meshfac(2);", 3},  // facets 1, 2 and 4: the lowest free number
    {"counter(29) = _numpts(3);", 4},
    {"_relx(8, 1) = 8192; counter(30) = _relx(8, 1);", 8192},
    {"_relx(4, 1) = 99; counter(31) = _relx(4, 1);", 16384},  // the corners stay (corner 4: x = 1)
    {"_relx(5000, 1) = 5; _geomshf(8, 1) = 7; _shpcol(99) = 1; counter(32) = _rely(8, 1);", 200},
    {"_facattr(2) = 2; counter(33) = _facattr(2);", 2},
    {"counter(34) = _relz(8, 3);", 0},  // a cell past the shape's cells: null
};

std::string QueryProgram() {
    std::string text;
    for (const Query& q : kQueries) text += std::string(q.line) + "\n";
    return text;
}

// The shape's program typed into the text window, OK.
void TypeProgram(const std::string& text) {
    HeadlessDialogs().Queue({DialogSetText(IDC_EDIT_TEXT_TEXT, text), DialogPress(IDOK)});
    Command(SHAPECMD_EDIT_KPL);
}

// Facet f's points in vertex order, each the starting point of its edge.
std::vector<int> FacetPoints(const uint8_t* f, const uint8_t* edges) {
    std::vector<int> points;
    for (int k = 0; k < f[0]; ++k) {
        const int ref = LoadU16(f, 4 + 2 * k);
        points.push_back(LoadU16(edges + 6 + 4 * (ref & 0x7FFF), (ref & 0x8000) ? 2 : 0));
    }
    return points;
}
std::vector<std::vector<int>> Facets() {
    std::vector<std::vector<int>> list;
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_FACETS];
    const uint8_t* f = s + 6;
    for (int i = 0; i < LoadU16(s, 4); ++i, f += 4 + 2 * f[0]) list.push_back(FacetPoints(f, gShapeEditSections[SHAPE_SECTION_EDGES]));
    return list;
}
std::vector<int> PointRecords() {
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_POINTS];
    std::vector<int> words;
    for (int i = 4; i < LoadU16(s, 2); i += 2) words.push_back(LoadI16(s, size_t(i)));
    return words;
}
Bytes ProgramSection() {
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_PROGRAM];
    return Bytes(s, s + LoadU16(s, 2));
}

}  // namespace

TEST_F(ShapeEditor, APyramidProgramRebuildsTheShapeAndOneUndoTakesItBack) {
    Start(QueryShape());
    TypeProgram(kPyramid);
    ASSERT_GT(LoadU16(gShapeEditSections[SHAPE_SECTION_PROGRAM], 2), 5);
    // The program's variable name went to the shape's name group.
    EXPECT_NE(NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, 0, NAME_KIND_PROGRAM_VARIABLES), nullptr);
    const Bytes before = BufferBytes();
    Command(SHAPECMD_REBUILD_FROM_KPL);
    // count 5, cells 1, then the five relative points.
    EXPECT_EQ(PointRecords(), (std::vector<int>{5, 1, 1, 0, 0, 0, 1, 16384, 0, 0, 1, 16384, 0, 16384, 1, 0, 0, 16384,
                                                1, 8192, 16384, 8192}));
    EXPECT_EQ(Facets(), (std::vector<std::vector<int>>{{8, 11, 10, 9}, {8, 9, 12}, {9, 10, 12}, {10, 11, 12}, {11, 8, 12}}));
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_EDGES], 4), 8);
    EXPECT_TRUE(gShapeEditModified);
    EXPECT_EQ(gShapeScriptMode, 0);
    const Bytes after = BufferBytes();
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), after);
}

TEST_F(ShapeEditor, ShapeBuiltinsGiveTheirHandWorkedResultsAndStayInsideTheShape) {
    Start(QueryShape());
    TypeProgram(QueryProgram());
    const Bytes program = ProgramSection();
    ASSERT_GT(program.size(), 5u);
    std::memset(gCounters, 0, sizeof gCounters);
    Command(SHAPECMD_REBUILD_FROM_KPL);
    for (size_t i = 0; i < kQueries.size(); ++i) EXPECT_EQ(LoadI32(gCounters, 4 * i), kQueries[i].expected) << kQueries[i].line;
    // The mesh head went in as facet 3 with the next facet colour.
    EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_FACETS], 4), 4);
    // The program decompiles to text that compiles to the same code.
    std::vector<char> text(32000);
    gKplInstructionStart = nullptr;
    ASSERT_EQ(DecompileKpl(program.data() + 4, int32_t(program.size()) - 4, text.data(), int32_t(text.size()), nullptr, nullptr), 0);
    std::vector<uint8_t> code(16000);
    const int32_t L = CompileKpl(text.data(), int32_t(std::strlen(text.data())), code.data(), int32_t(code.size()), nullptr, 0,
                                 nullptr, 0);
    ASSERT_EQ(L, int32_t(program.size()) - 4) << text.data();
    EXPECT_EQ(Bytes(code.begin(), code.begin() + L), Bytes(program.begin() + 4, program.end()));
}

TEST_F(ShapeEditor, MissingArgumentsStopTheProgramAndChangeNothing) {
    Start(QueryShape());
    // Byte code a damaged program could hold: a shape built-in with too few
    // values on the stack (opcode 614 is 253, 102; 639 is 253, 127; 624 is
    // 253, 112; 240 n pushes n).
    const std::vector<Bytes> programs = {{253, 102, 0}, {240, 8, 253, 102, 0}, {240, 1, 253, 127, 0}, {253, 112, 0}};
    const Bytes before = BufferBytes();
    for (const Bytes& code : programs) {
        uint8_t* block = static_cast<uint8_t*>(AllocMemory(int32_t(code.size())));
        std::memcpy(block, code.data(), code.size());
        gShapeScriptMode = 1;
        EXPECT_EQ(RunKplProgram(block, int32_t(code.size())), KPLERR_STACK_UNDERFLOW);
        gShapeScriptMode = 0;
        FreeMemory(block);
        EXPECT_EQ(BufferBytes(), before);
    }
}

TEST_F(ShapeEditor, CompileErrorsKeepTheWindowOpenAndRemoveDropsTheProgram) {
    Start(QueryShape());
    HeadlessDialogs().Queue({DialogSetText(IDC_EDIT_TEXT_TEXT, "_select(8;\n"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_EDIT_TEXT_TEXT, "_select(8);\n"), DialogPress(IDOK)});
    Command(SHAPECMD_EDIT_KPL);
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_GT(ProgramSection().size(), 5u);
    // No variables: no kind-2 record.
    EXPECT_EQ(NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, 0, NAME_KIND_PROGRAM_VARIABLES), nullptr);
    // The window's remove answer leaves the empty program.
    HeadlessDialogs().Queue({DialogPress(IDC_EDIT_TEXT_DELETE)});
    Command(SHAPECMD_EDIT_KPL);
    EXPECT_EQ(ProgramSection(), (Bytes{7, 0, 5, 0, 0}));
}

TEST_F(ShapeEditor, EditingTheTextToNothingLeavesTheEmptySection) {
    Start(QueryShape());
    HeadlessDialogs().Queue({DialogSetText(IDC_EDIT_TEXT_TEXT, "A wedge"), DialogPress(IDOK)});
    Command(SHAPECMD_EDIT_TEXT);
    const uint8_t* s = gShapeEditSections[SHAPE_SECTION_TEXT];
    EXPECT_EQ(Bytes(s, s + LoadU16(s, 2)), Cat({Bytes{5, 0, 12, 0}, Bytes{'A', ' ', 'w', 'e', 'd', 'g', 'e', 0}}));
    HeadlessDialogs().Queue({DialogSetText(IDC_EDIT_TEXT_TEXT, ""), DialogPress(IDOK)});
    Command(SHAPECMD_EDIT_TEXT);
    s = gShapeEditSections[SHAPE_SECTION_TEXT];
    EXPECT_EQ(Bytes(s, s + LoadU16(s, 2)), (Bytes{5, 0, 5, 0, 0}));
}
