// The facet order and colour tree on shapes the test builds: the rows a
// shape loads as (worked out by hand), the group-order check, and the edits
// a user makes through the tree control (folder insertion, cut and paste,
// drags with the folder rule, flip), each checked against the facet section
// bytes worked out by hand; then the facet editor as the shape editor runs
// it, with the window played by the scripted runner: a facet moved and
// recoloured, OK, the bytes, undo and redo byte for byte, the selection the
// shape editor gets, and the renderer drawing the new order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/shape/facet_editor.h"
#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/undo.h"
#include "engine/dialogue/resources.h"
#include "host/headless/headless_host.h"
#include "shell/core/facet_editor_dialog.h"
#include "shell/core/shell_state.h"
#include "tests/editors/shape/shape_fixture.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/bridge_stand_ins.h"

using namespace shapetest;

namespace {

struct F {
    int attributes;
    int number;
    std::vector<int> refs = {0, 1, 2, 3};
};

// Facet records of a facet section.
Bytes Records(const std::vector<F>& facets) {
    Bytes out = I16s({int(facets.size())});
    for (const F& f : facets) {
        out.push_back(uint8_t(f.refs.size()));
        out.push_back(uint8_t(f.attributes));
        out = Cat({out, I16s({f.number})});
        for (int r : f.refs) out = Cat({out, I16s({r})});
    }
    return out;
}

// The box face z = 0 as a quad on edges 0..3, facets as given, colour k + 10 for facet k.
Bytes FacetShape(const std::vector<F>& facets) {
    int highest = 0;
    for (const F& f : facets) highest = std::max(highest, f.number);
    Bytes colours;
    for (int k = 1; k <= highest; ++k) colours.push_back(uint8_t(10 + k));
    if (colours.size() % 2) colours.push_back(0);
    return Cat({Section(0, I16s({0, 1})), Section(1, I16s({4, 0, 4, 4, 6, 6, 2, 2, 0})), Section(2, Records(facets)),
                Section(3, colours), Section(6, I32s({1000, 1000, 1000}))});
}

Bytes FacetSectionNow() {
    const uint8_t* s = FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_FACETS);
    return s ? Bytes(s + kSectionCount, s + LoadU16(s, 2)) : Bytes{};
}

struct Row {
    int folder, number, flags, depth;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << "{" << r.folder << ", " << r.number << ", 0x" << std::hex << r.flags << std::dec << ", " << r.depth << "}";
}
std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const T_FACETNODE& n : gFacetNodes) rows.push_back({n.folder ? 1 : 0, n.number, n.flags, n.depth});
    return rows;
}

int RowOf(int number) {
    for (size_t i = 0; i < gFacetNodes.size(); ++i)
        if (gFacetNodes[i].number == number) return int(i);
    return -1;
}

// The tree control of the facet editor over a client of 300 x 400 with a
// 12-pixel font of 6-pixel characters and a 16-pixel scroll bar: rows 16
// pixels high from y 17, number column 28 wide, attribute column at 182.
struct Tree {
    FacetTreeView view;
    Tree() {
        view.SetStyle(kFacetEditorStyle);
        view.SetArea(300, 400);
        view.BuildArea(12, 6, 16);
    }
    static int Y(int visible) { return 17 + 16 * visible + 8; }
    void Click(int row, bool ctrl = false) {
        view.LeftDown(60, Y(row), false, ctrl);
        view.LeftUp(60, Y(row), false, ctrl);
    }
    // Drags the selection from visible row `from` to below visible row `to` at level `level` (-1 row: above all).
    void Drag(int from, int to, int level) {
        view.LeftDown(60, Y(from), false, false);
        const int y = to < 0 ? 10 : 17 + 16 * to + 8;
        view.MouseMove(28 + 20 * level + 5, y, true);
        view.LeftUp(28 + 20 * level + 5, y, false, false);
    }
};

struct FacetTree : ShapeEditor {
    void Load(const std::vector<F>& facets) {
        Start(FacetShape(facets));
        ASSERT_GE(LoadFacetRows(), 0);
        gFacetSelectOrder.assign(size_t(HighestRowNumber()) + 4, -1);
        ClearFacetRowSelection();
    }
    void TearDown() override {
        FreeFacetRows();
        ShapeEditor::TearDown();
    }
};

}  // namespace

TEST_F(FacetTree, ShapesLoadAsTheHandWorkedRows) {
    struct Case {
        const char* what;
        std::vector<F> facets;
        std::vector<Row> rows;
    } cases[] = {
        {"the folder goes above the first member",
         {{0x00, 1}, {0x01, 2}, {0x01, 3}},
         {{1, 4, 2, 0}, {0, 1, 2, 1}, {0, 2, 2, 1}, {0, 3, 2, 1}}},
        // A 2 x 1 mesh holding an associated pair, then a two-sided facet outside it.
        {"a mesh with an associated pair inside",
         {{0x10, 10, {2, 1, 0, 0}}, {0x00, 1}, {0x40, 2}, {0x02, 3}},
         {{1, 10, 1, 0}, {1, 4, 5, 1}, {0, 1, 5, 2}, {0, 2, 5, 2}, {0, 3, 0x0200, 0}}},
        {"lit colours inside a mesh group",
         {{0x00, 1}, {0x01, 2}, {0x05, 3}, {0x00, 4}},
         {{1, 5, 2, 0}, {0, 1, 2, 1}, {1, 6, 10, 1}, {0, 2, 10, 2}, {0, 3, 10, 2}, {0, 4, 0, 0}}},
    };
    for (const Case& c : cases) {
        Load(c.facets);
        EXPECT_EQ(Rows(), c.rows) << c.what;
        // Written back unchanged: the rows are the section.
        const Bytes before = FacetSectionNow();
        ASSERT_TRUE(StoreFacetRows());
        EXPECT_EQ(FacetSectionNow(), before) << c.what;
        FreeFacetRows();
        ShapeEditor::TearDown();
    }
}

TEST_F(FacetTree, GroupOrderCheckRefusesAnOuterGroupOpeningInsideAnInnerOne) {
    // Facet 3 opens a mesh group while the associated run of 1 and 2 is open.
    Start(FacetShape({{0x00, 1}, {0x40, 2}, {0x41, 3}}));
    EXPECT_EQ(CheckFacetGroupOrder("Facet Colors"), 1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("Use the facet editor to reorder"), std::string::npos);
    ShapeEditor::TearDown();
    Start(FacetShape({{0x00, 1}, {0x01, 2}, {0x41, 3}}));
    EXPECT_EQ(CheckFacetGroupOrder("Facet Colors"), 0);
}

TEST_F(FacetTree, FolderInsertionCutAndPasteWriteTheLinkBits) {
    Load({{0x00, 1}, {0x02, 2}, {0x00, 3}});
    Tree t;
    // Facets 2 and 3 into a mesh group: 2 opens it (no link bit), 3 continues it.
    t.Click(1);
    t.view.LeftDown(60, Tree::Y(2), false, true);
    t.view.LeftUp(60, Tree::Y(2), false, true);
    ASSERT_TRUE(GroupCommandsAllowed());
    t.view.Command(IDM_FACET_MESH_GROUP, false);
    EXPECT_EQ(Rows(), (std::vector<Row>{{0, 1, 0, 0}, {1, 4, 2, 0}, {0, 2, 0x0202, 1}, {0, 3, 2, 1}}));
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1}, {0x02, 2}, {0x01, 3}}));
    // Cutting facet 3 leaves a folder of one, which dissolves: facet 2 back at
    // the top level with its own attribute bits.
    t.Click(3);
    t.view.Command(IDM_FACET_CUT, false);
    EXPECT_EQ(Rows(), (std::vector<Row>{{0, 1, 0, 0}, {0, 2, 0x0200, 0}}));
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1}, {0x02, 2}}));
    // Pasted after facet 1; a second paste has no clip left.
    t.Click(0);
    t.view.Command(IDM_FACET_PASTE, false);
    const Bytes once = Records({{0x00, 1}, {0x00, 3}, {0x02, 2}});
    EXPECT_EQ(FacetSectionNow(), once);
    t.view.Command(IDM_FACET_PASTE, false);
    EXPECT_EQ(FacetSectionNow(), once);
    // A mesh over facets 1 and 3: a head {4, 0x10, 4, {2, 1, 0, 0}} in front of them.
    t.Click(0);
    t.view.LeftDown(60, Tree::Y(1), false, true);
    t.view.LeftUp(60, Tree::Y(1), false, true);
    t.view.Command(IDM_FACET_MESH, false);
    EXPECT_EQ(gDialogueResult, kMeshFolderResult);
    EXPECT_EQ(FacetSectionNow(), Records({{0x10, 4, {2, 1, 0, 0}}, {0x00, 1}, {0x00, 3}, {0x02, 2}}));
}

TEST_F(FacetTree, DragsFollowTheFolderRule) {
    // A mesh group (1, 2) and an associated pair (3, 4) side by side.
    Load({{0x00, 1}, {0x01, 2}, {0x00, 3}, {0x40, 4}});
    ASSERT_EQ(Rows(), (std::vector<Row>{{1, 5, 2, 0}, {0, 1, 2, 1}, {0, 2, 2, 1}, {1, 6, 4, 0}, {0, 3, 4, 1}, {0, 4, 4, 1}}));
    Tree t;
    // The mesh group folder cannot go into the associated folder.
    t.Drag(0, 4, 1);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1}, {0x01, 2}, {0x00, 3}, {0x40, 4}}));
    HeadlessClearAlerts();
    // The associated folder goes into the mesh group after facet 2: facet 3
    // then continues the mesh group and opens the associated run.
    t.Drag(3, 2, 1);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(Rows(), (std::vector<Row>{{1, 5, 2, 0}, {0, 1, 2, 1}, {0, 2, 2, 1}, {1, 6, 6, 1}, {0, 3, 6, 2}, {0, 4, 6, 2}}));
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1}, {0x01, 2}, {0x01, 3}, {0x41, 4}}));
    // The moved rows stay selected.
    EXPECT_EQ(SelectedRowCount(), 3);
}

TEST_F(FacetTree, CtrlXLeavesAFolderOfOneUntilCtrlVDissolvesIt) {
    Load({{0x00, 1}, {0x01, 2}, {0x00, 3}});
    Tree t;
    t.Click(2);  // facet 2, the group's second member
    t.view.Key(T_FTKEY::X, false, true);
    EXPECT_EQ(Rows(), (std::vector<Row>{{1, 4, 2, 0}, {0, 1, 2, 1}, {0, 3, 0, 0}}));
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1}, {0x00, 3}}));
    // Nothing is selected: the paste goes to the top, then the folder of one dissolves.
    t.view.Key(T_FTKEY::V, false, true);
    EXPECT_EQ(Rows(), (std::vector<Row>{{0, 2, 0, 0}, {0, 1, 0, 0}, {0, 3, 0, 0}}));
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 2}, {0x00, 1}, {0x00, 3}}));
}

TEST_F(FacetTree, FlipReversesTheEdgeReferencesOfTheSelectedFacets) {
    Load({{0x00, 1, {5, 0x8007, 9}}, {0x00, 2}});
    SelectFacetRow(RowOf(1), true);
    FlipSelected();
    ASSERT_TRUE(StoreFacetRows());
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1, {0x8009, 7, 0x8005}}, {0x00, 2}}));
}

// ---- the facet editor as the shape editor runs it -------------------------------------------------

namespace {

// The colour dialogue's stand-in until the "Select Color" dialog is built:
// it answers OK with colour 77 in the one-byte block.
constexpr uint8_t kChosenColour = 77;
void ChooseColour(const char*) {
    if (auto* b = static_cast<uint8_t*>(gDialogueData)) b[0] = kChosenColour;
    gDialogueResult = int32_t(RESULT_OK);
}
const T_DLGTEMPLATE kStandInTemplate = {294, "Select Color", 100, 100, 8, "Sans Serif", {}};

ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_FACET_EDITOR); }

struct FacetEditor : ShapeEditor {
    void TearDown() override {
        CloseFacetEditorWindow();
        FreeFacetRows();
        ShapeEditor::TearDown();
    }
    // Runs the facet editor command; `steps` run one per message pump, then Close.
    void Run(std::vector<std::function<void()>> steps) {
        for (auto& s : steps) HeadlessPostPerPump(s);
        HeadlessPostPerPump([] {
            if (ScriptedModelessWindow* w = Window()) w->Act(DialogPress(IDOK));
        });
        Command(0x4D00902E);
    }
};

}  // namespace

TEST_F(FacetEditor, MovingAndRecolouringAFacetIsOneUndoStep) {
    Start(FacetShape({{0x00, 1}, {0x02, 2}, {0x00, 3}}));
    BridgeStandIns standIns;
    standIns.Register({"CEditCSelColDlg", &kStandInTemplate, nullptr, ChooseColour});
    const Bytes before = BufferBytes();
    Run({
        [&] {
            ASSERT_NE(OpenFacetEditor(), nullptr);
            ASSERT_NE(Window(), nullptr);
            EXPECT_EQ(Rows(), (std::vector<Row>{{0, 1, 0, 0}, {0, 2, 0x0200, 0}, {0, 3, 0, 0}}));
            FacetTreeView& v = OpenFacetEditor()->tree;
            v.SetArea(300, 400);
            v.BuildArea(12, 6, 16);
            // Facet 3 dragged above facet 1.
            v.LeftDown(60, Tree::Y(2), false, false);
            v.MouseMove(35, 10, true);
            v.LeftUp(35, 10, false, false);
            // The "C" cell of the summary band recolours the selection (facet 3).
            v.LeftDown(v.X() + 5, v.H() + 20, false, false);
        },
        [&] {
            // The next poll handed the selection to the shape editor.
            EXPECT_EQ(gFacetSelectionHead, 3);
            EXPECT_EQ(gFacetSelection[3], -2);
            EXPECT_EQ(gFacetSelection[1], -1);
        },
    });
    EXPECT_EQ(OpenFacetEditor(), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 3}, {0x00, 1}, {0x02, 2}}));
    const uint8_t* colours = FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_COLOURS);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(Bytes(colours + 4, colours + 7), (Bytes{11, 12, kChosenColour}));
    const Bytes after = BufferBytes();
    UndoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), before);
    RedoLastStep(UNDO_GROUP_SHAPE);
    EXPECT_EQ(BufferBytes(), after);
}

TEST_F(FacetEditor, TheShapeEditorGetsTheTreeSelectionOldestFirst) {
    Start(FacetShape({{0x00, 1}, {0x00, 2}, {0x00, 3}, {0x00, 4}, {0x00, 5}}));
    Run({
        [&] {
            SelectFacetRow(RowOf(4), true);
            SelectFacetRow(RowOf(2), true);
            gFacetEditorState = 2;
        },
        [&] {
            EXPECT_EQ(gFacetSelectionHead, 4);
            EXPECT_EQ(gFacetSelection[4], 2);
            EXPECT_EQ(gFacetSelection[2], -2);
            for (int k : {1, 3, 5}) EXPECT_EQ(gFacetSelection[k], -1) << k;
        },
    });
}

TEST_F(FacetEditor, TheRendererDrawsTheNewOrderWhereTwoFacetsOverlap) {
    // Two facets on the same face: the one drawn last covers the other.
    Start(FacetShape({{0x00, 1}, {0x00, 2}}));
    Run({[&] {
        FacetTreeView& v = OpenFacetEditor()->tree;
        v.SetArea(300, 400);
        v.BuildArea(12, 6, 16);
        v.LeftDown(60, Tree::Y(1), false, false);
        v.MouseMove(35, 10, true);
        v.LeftUp(35, 10, false, false);
    }});
    ASSERT_EQ(FacetSectionNow(), Records({{0x00, 2}, {0x00, 1}}));
    // The shape as stored, without its end mark (the loader adds it).
    const Bytes moved(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed - 2);
    ExitShapeEditor();
    RunExitRoutines();
    for (const auto& [shape, colour] : {std::pair{FacetShape({{0x00, 1}, {0x00, 2}}), 12}, std::pair{moved, 11}}) {
        rendertest::StartEngine();
        LoadShapes({shape});
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0}}});
        rendertest::SetView({0, 0, 0});
        rendertest::DrawFrame(root);
        EXPECT_EQ(rendertest::Pixel(100, 100), colour);
        RunExitRoutines();
    }
    ASSERT_EQ(InitEngine(nullptr), 0);
}

TEST_F(FacetEditor, SelectAllThenFlipFlipsEveryRecordOnceAndSkipsFolders) {
    Start(FacetShape({{0x00, 1}, {0x01, 2, {4, 0x8005, 6}}, {0x00, 3}}));
    Run({[&] {
        Window()->Act(DialogPress(IDC_FACET_SELECT_ALL));
        EXPECT_EQ(SelectedRowCount(), 4);  // the mesh group's folder too
        Window()->Act(DialogPress(IDC_FACET_FLIP));
    }});
    EXPECT_EQ(FacetSectionNow(), Records({{0x00, 1, {0x8003, 0x8002, 0x8001, 0x8000}},
                                          {0x01, 2, {0x8006, 5, 0x8004}},
                                          {0x00, 3, {0x8003, 0x8002, 0x8001, 0x8000}}}));
}

TEST_F(FacetEditor, ReopeningAfterACloseRestoresTheLastWindowRectangle) {
    Start(FacetShape({{0x00, 1}, {0x00, 2}}));
    const T_RECT32 moved{120, 80, 520, 580};
    Run({[&] { Window()->Act(DialogMove(moved)); }});
    T_RECT32 reopened{};
    Run({[&] { reopened = Window()->Controls().WindowRect(); }});
    EXPECT_EQ(reopened.left, moved.left);
    EXPECT_EQ(reopened.top, moved.top);
    EXPECT_EQ(reopened.right, moved.right);
    EXPECT_EQ(reopened.bottom, moved.bottom);
}
