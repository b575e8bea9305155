// Undo steps of the shape editor that gather the changes of a longer run: the
// facet editor's window (tree edits, Flip, Copy To into another shape or
// cancelled, a run that changes nothing, a step too large for the journal),
// the commands that commit the edit buffer after its undo, a free slot's
// name, and the cells the editor shows around the cell commands and a change
// of shape. Expected
// bytes are the ones before the command, taken from the editor itself before
// it ran; the stored shapes are the ones the test built.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editors/shape/facet_editor.h"
#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_codes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/shape/shape_data.h"
#include "host/headless/headless_host.h"
#include "shell/core/facet_editor_dialog.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shape_name_dialog.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

// A square facet over the box's corners 0, 4, 6, 2 (edges 0 to 3).
Bytes SquareFacet(int number) { return Cat({Bytes{4, 0}, I16s({number, 0, 1, 2, 3})}); }

// A shape the commit stores as it is: one relative point, the four edges of
// the box face z = 0, `facets` square facets numbered from 1 and one colour
// byte each.
Bytes FacetedShape(int facets, int cells = 1) {
    Bytes records = I16s({facets}), colours;
    for (int f = 1; f <= facets; ++f) {
        records = Cat({records, SquareFacet(f)});
        colours.push_back(uint8_t(10 * f));
    }
    Bytes point = I16s({cells > 1 ? 0x8001 : 1});
    for (int c = 1; c <= cells; ++c) point = Cat({point, I16s({100 * c, 200, 300})});
    return Cat({Section(0, Cat({I16s({1, cells}), point})), Section(1, I16s({4, 0, 4, 4, 6, 6, 2, 2, 0})),
                Section(2, records), Section(3, colours), Section(6, I32s({1000, 1000, 1000}))});
}

// The stored shapes in number order, each with its end mark.
std::vector<Bytes> StoredShapes() {
    IndexShapeBlock();
    std::vector<Bytes> shapes;
    for (int n = 0; n < CountIndexedShapes() - 1; ++n) {
        const uint8_t* s = gShapeRecordTable[n + 1];
        if (!s) break;
        const int32_t length = ShapeStoredLength(s, gShapeBlock + gShapeBlockUsed);
        shapes.emplace_back(s, s + std::max(length, 0));
    }
    return shapes;
}
Bytes Stored(const Bytes& shape) { return Cat({shape, I16s({-1})}); }

// The animation record of the edit object and the current cell.
struct Shown {
    Bytes record;
    int cell;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Shown& s) {
    o << "cell " << s.cell << ", channels";
    for (int c = 0; c < kShapeAnimChannels; ++c) {
        const uint8_t* ch = s.record.data() + ATTRREC_ENTRIES + c * kAnimEntrySize;
        o << " [" << int(ch[ANIM_FIRST_CELL]) << "-" << int(ch[ANIM_LAST_CELL]) << " at " << LoadU16(ch, ANIM_POSITION) << "]";
    }
    return o;
}
Shown ShownNow() {
    const uint8_t* a = gShapeEditObject + SEOBJ_ANIMATION;
    return {Bytes(a, a + kShapeAnimAttrLength), gShapeCurrentCell};
}

std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const HeadlessAlert& a : HeadlessAlerts()) texts.push_back(a.text);
    return texts;
}

ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_FACET_EDITOR); }

// The pick list of Copy To and Select...: the shapes by name, row `row` and
// OK, or Cancel with row -1.
void AnswerShapeList(int row) {
    if (row < 0) HeadlessDialogs().Queue({DialogEscape()});
    else HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
}

struct ShapeUndoSteps : ShapeEditor {
    void TearDown() override {
        CloseFacetEditorWindow();
        FreeFacetRows();
        ShapeEditor::TearDown();
    }
    // Runs Facets > Facet Editor...: `steps` run one per message pump while
    // the window is open, then Close (when Copy To has not closed it).
    void RunFacetEditor(const std::vector<std::function<void()>>& steps) {
        for (const auto& s : steps) HeadlessPostPerPump(s);
        HeadlessPostPerPump([] {
            if (ScriptedModelessWindow* w = Window()) w->Act(DialogPress(IDOK));
        });
        Command(SHAPECMD_FACET_EDITOR);
        ASSERT_EQ(OpenFacetEditor(), nullptr) << "the window is still open";
    }
    // Select All, Flip, then Copy To with the pick list answered `row`.
    void FlipAndCopyTo(int row) {
        RunFacetEditor({[] { Window()->Act(DialogPress(IDC_FACET_SELECT_ALL)); },
                        [] { Window()->Act(DialogPress(IDC_FACET_FLIP)); },
                        [row] {
                            AnswerShapeList(row);
                            Window()->Act(DialogPress(IDC_FACET_COPY_TO));
                        }});
    }
    // The journal at `bytes`.
    static void UseJournalOf(int32_t bytes) {
        FreeMemory(gUndoBuffer);
        gUndoBufferSize = bytes;
        gUndoBuffer = static_cast<uint8_t*>(AllocMemory(bytes));
        ResetUndoJournal();
    }
};

// Shapes "Wedge" (three facets, under edit) and "Other" (two facets), listed
// by name: Other is the first row, Wedge the second.
constexpr int kOtherRow = 0, kWedgeRow = 1;

// A facet flipped, then Copy To: into Other (the commit of Wedge, the change
// to Other and the paste), into a shape of other cells (the change and the
// return to Wedge), or cancelled. Each run is one step: Undo gives back the
// buffer, the chunk and the shape under edit as they were, Redo the ones after.
TEST_F(ShapeUndoSteps, FacetEditorCopyToIsOneStepThatUndoGivesBack) {
    struct Case {
        const char* name;
        int row;
        int shapeAfter;
        int facetsAfter;
    };
    bool started = false;
    for (const Case& c : {Case{"into Other", kOtherRow, 1, 5}, Case{"into a shape of two cells", kOtherRow, 0, 3},
                          Case{"cancelled", -1, 0, 3}}) {
        SCOPED_TRACE(c.name);
        if (started) TearDown();
        started = true;
        const bool twoCells = std::string(c.name).find("cells") != std::string::npos;
        StartOn({{"Wedge", FacetedShape(3)}, {"Other", FacetedShape(2, twoCells ? 2 : 1)}}, 0);
        const Bytes before = BufferBytes();
        FlipAndCopyTo(c.row);
        EXPECT_EQ(AlertTexts(), twoCells ? std::vector<std::string>{kCellsDifferAlert} : std::vector<std::string>{});
        HeadlessClearAlerts();
        EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), c.shapeAfter);
        EXPECT_EQ(LoadU16(gShapeEditSections[SHAPE_SECTION_FACETS], kSectionCount), c.facetsAfter);
        const Bytes after = BufferBytes(), chunkAfter = ChunkBytes();
        const std::string nameAfter = gShapeEditName;
        EXPECT_NE(after, before);

        UndoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
        EXPECT_EQ(BufferBytes(), before);
        EXPECT_EQ(ChunkBytes(), original);
        EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
        EXPECT_STREQ(gShapeEditName, "Wedge");
        RedoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
        EXPECT_EQ(BufferBytes(), after);
        EXPECT_EQ(ChunkBytes(), chunkAfter);
        EXPECT_EQ(LoadI16(gSelectedObject, OBJ_SHAPE), c.shapeAfter);
        EXPECT_EQ(gShapeEditName, nameAfter);
    }
}

// A run that changes nothing (opened and closed; the selection changed; a
// facet flipped and flipped back) leaves no step: Undo takes back the
// reflection made before it.
TEST_F(ShapeUndoSteps, AFacetEditorRunThatChangesNothingLeavesNoStep) {
    Start(FacetedShape(3));
    const std::vector<std::vector<std::function<void()>>> runs = {
        {},
        {[] { Window()->Act(DialogPress(IDC_FACET_SELECT_ALL)); }, [] { Window()->Act(DialogPress(IDC_FACET_INVERT)); }},
        {[] { Window()->Act(DialogPress(IDC_FACET_SELECT_ALL)); }, [] { Window()->Act(DialogPress(IDC_FACET_FLIP)); },
         [] { Window()->Act(DialogPress(IDC_FACET_FLIP)); }},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes before = BufferBytes();
        Command(SHAPECMD_REFLECT_X);
        const Bytes reflected = BufferBytes();
        ASSERT_NE(reflected, before);
        RunFacetEditor(runs[i]);
        EXPECT_EQ(BufferBytes(), reflected);
        UndoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
        EXPECT_EQ(BufferBytes(), before);
    }
}

// A journal too small for the whole of a command that commits the buffer
// and then goes on (the facet editor's Copy To into Other: the flip, the
// commit of Wedge, the change to Other and the paste; Select Shape; Next;
// Create Shape), though large enough for what follows the commit: the step
// is lost whole, and Undo has nothing to give back.
TEST_F(ShapeUndoSteps, AStepLargerThanTheJournalKeepsNothing) {
    struct Case {
        const char* name;
        int32_t journal;
        std::function<void(ShapeUndoSteps*)> run;
    };
    const std::vector<Case> cases = {
        {"Copy To", 1800, [](ShapeUndoSteps* t) { t->FlipAndCopyTo(kOtherRow); }},
        {"Select Shape", 700,
         [](ShapeUndoSteps*) {
             AnswerShapeList(kOtherRow);
             Command(SHAPECMD_SELECT_SHAPE);
         }},
        {"Next", 700, [](ShapeUndoSteps*) { Command(SHAPECMD_NEXT_SHAPE); }},
        {"Create Shape", 700,
         [](ShapeUndoSteps*) {
             HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_NAME, "New"), DialogPress(IDOK)});
             Command(SHAPECMD_CREATE_SHAPE);
         }},
    };
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (started) TearDown();
        started = true;
        StartOn({{"Wedge", FacetedShape(3)}, {"Other", FacetedShape(2)}}, 0);
        UseJournalOf(c.journal);
        Command(SHAPECMD_REFLECT_X);
        c.run(this);
        ASSERT_NE(LoadI16(gSelectedObject, OBJ_SHAPE), 0);
        const Bytes after = BufferBytes(), chunkAfter = ChunkBytes();
        EXPECT_FALSE(UndoHistoryHeld());
        EXPECT_EQ(std::string(UndoLastStep(UNDO_GROUP_SHAPE)), "Nothing undone");
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{Msg(MSG_NOTHING_TO_UNDO)});
        EXPECT_EQ(BufferBytes(), after);
        EXPECT_EQ(ChunkBytes(), chunkAfter);
    }
}

// After a Copy To (into Other, or cancelled) taken back by Undo, each command
// that commits the edit buffer stores every shape as it was: Create Shape,
// Select Shape, Purge Unused Shapes, Verify All Shapes and leaving the editor.
TEST_F(ShapeUndoSteps, AfterTheFacetEditorsUndoTheCommitsKeepTheChunk) {
    const Bytes wedge = FacetedShape(3), other = FacetedShape(2);
    const Bytes created(gNewShapeTemplate, gNewShapeTemplate + kNewShapeTemplateSize);
    struct Command {
        const char* name;
        std::function<void()> run;
        std::vector<Bytes> shapes;
    };
    const std::vector<Command> commands = {
        {"Create Shape",
         [] {
             HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_NAME, "New"), DialogPress(IDOK)});
             shapetest::Command(SHAPECMD_CREATE_SHAPE);
         },
         {Stored(wedge), Stored(other), created}},
        {"Select Shape",
         [] {
             AnswerShapeList(kOtherRow);
             shapetest::Command(SHAPECMD_SELECT_SHAPE);
         },
         {Stored(wedge), Stored(other)}},
        {"Purge Unused Shapes", [] { shapetest::Command(SHAPECMD_PURGE_SHAPES); }, {Stored(wedge)}},
        {"Verify All Shapes", [] { shapetest::Command(SHAPECMD_VERIFY_ALL_SHAPES); }, {Stored(wedge), Stored(other)}},
        {"leaving", [] { ExitShapeEditor(); }, {Stored(wedge), Stored(other)}},
    };
    bool started = false;
    for (const int row : {kOtherRow, -1}) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + (row < 0 ? " after a cancelled Copy To" : " after Copy To into Other"));
            if (started) TearDown();
            started = true;
            StartOn({{"Wedge", wedge}, {"Other", other}}, 0);
            ASSERT_EQ(StoredShapes(), (std::vector<Bytes>{Stored(wedge), Stored(other)}));
            FlipAndCopyTo(row);
            UndoLastStep(UNDO_GROUP_SHAPE);
            EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
            c.run();
            EXPECT_EQ(StoredShapes(), c.shapes);
            std::string why;
            EXPECT_EQ(CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why), 0) << why;
        }
    }
}

// A free slot (the last shape deleted) keeps its "__EMPTY" name through
// Undo after a point added and Verify All Shapes (the commit stores it
// without the name); Next, which goes on from the deleted shape's name and
// comes back to the free slot, changes nothing.
TEST_F(ShapeUndoSteps, AFreeSlotsNameComesBackWithUndo) {
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "a point added, Verify All Shapes" : "Next");
        if (!edited) TearDown();
        StartOn({{"Only", FacetedShape(1)}}, 0);
        Command(SHAPECMD_DELETE_SHAPE);
        ASSERT_STREQ(gShapeEditName, gEmptySlotName);
        if (edited) {
            SelectInOrder({0, 6});
            Command(SHAPECMD_CREATE_GEOMETRIC);
        }
        const Bytes buffer = BufferBytes(), chunk = ChunkBytes();
        Command(edited ? SHAPECMD_VERIFY_ALL_SHAPES : SHAPECMD_NEXT_SHAPE);
        if (!edited) {
            // Next from the only slot, a free one, comes back to it: nothing
            // changed, and no step is left for Undo to spend itself on.
            EXPECT_STREQ(gShapeEditName, gEmptySlotName);
            EXPECT_EQ(BufferBytes(), buffer);
            EXPECT_EQ(ChunkBytes(), chunk);
            continue;
        }
        EXPECT_STREQ(gShapeEditName, "");
        UndoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
        EXPECT_STREQ(gShapeEditName, gEmptySlotName);
        EXPECT_EQ(BufferBytes(), buffer);
        EXPECT_EQ(ChunkBytes(), chunk);
    }
}

// The cells shown come back with Undo and go again with Redo: a cell
// inserted at the end, before the current one, a cell deleted, a tween from
// a later mark (the two cells swap), Geometric to Relative after a new point
// made cell 1 the current one, a change of shape to one of fewer cells.
TEST_F(ShapeUndoSteps, TheCellsShownComeBackWithUndo) {
    // Point 8 dynamic relative over 3 cells (x 100, 50, 300); point 9 dynamic
    // geometric on corners 0 and 6.
    Bytes geometric = I16s({0x8002});
    for (int c = 1; c <= 3; ++c) geometric = Cat({geometric, I16s({0, 6, ShiftMult(1, 0)})});
    const Bytes relative = I16s({0x8001, 100, 200, 300, 50, 200, 300, 300, 200, 300});
    const Bytes cells = Cat({Section(0, Cat({I16s({2, 3}), relative, geometric})), Section(1, I16s({0})),
                             Section(2, I16s({0})), Section(3, Bytes{}), Section(6, I32s({1000, 1000, 1000}))});
    const auto toCell = [](int c) {
        while (gShapeCurrentCell != c) Command(SHAPECMD_NEXT_CELL);
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"Insert Cell Last", [&] { toCell(2); }, SHAPECMD_INSERT_CELL_LAST},
        {"Insert Cell Before", [&] { toCell(3); }, SHAPECMD_INSERT_CELL_BEFORE},
        {"Delete Cell", [&] { toCell(3); }, SHAPECMD_DELETE_CELL},
        {"Tween from a later mark",
         [&] {
             SelectInOrder({8});
             toCell(3);
             Command(SHAPECMD_MARK_CELL);
             toCell(1);
         },
         SHAPECMD_TWEEN_CELLS},
        {"Geometric to Relative",
         [&] {
             toCell(2);
             SelectInOrder({0, 6});
             Command(SHAPECMD_CREATE_GEOMETRIC);
             ASSERT_EQ(gShapeCurrentCell, 1);
             SelectInOrder({9});
         },
         SHAPECMD_GEOMETRIC_TO_RELATIVE},
        {"Next shape", [&] { toCell(3); }, SHAPECMD_NEXT_SHAPE},
    };
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (started) TearDown();
        started = true;
        StartOn({{"Cells", cells}, {"One", FacetedShape(1)}}, 0);
        c.prepare();
        const Shown before = ShownNow();
        const Bytes buffer = BufferBytes();
        Command(c.code);
        const Shown after = ShownNow();
        const Bytes changed = BufferBytes();
        EXPECT_NE(changed, buffer);
        UndoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
        EXPECT_EQ(BufferBytes(), buffer);
        EXPECT_EQ(ShownNow(), before);
        RedoLastStep(UNDO_GROUP_SHAPE);
        EXPECT_EQ(BufferBytes(), changed);
        EXPECT_EQ(ShownNow(), after);
    }
}

}  // namespace
