// Turning facets round with the facet-direction dialogue in the world
// editor: a facet's edge references reversed with their direction bits
// toggled, in the shape chunk, as one undo step; the renderer no longer draws
// a facet turned away from the eye; the "Flip Facets" window flips the facet
// under a pressed pointer button, its Undo takes the flip back and Close ends
// the dialogue. Object 1, seen from the origin, covers pixel (100, 100) with
// facet 1 of shape 0 (the box face z = 0, colour 10); object 2, behind the
// eye, has shape 1 with facet 5 over edges [1, 2 reversed, 3], a mesh head
// numbered 7 and its one member, facet 8.
#include <gtest/gtest.h>

#include <vector>

#include "editors/world/world_colour_dialogues.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_facet_direction.h"
#include "editors/world/world_tree.h"
#include "engine/core/undo.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/flip_facets_dialog.h"
#include "shell/core/shell_state.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

using Block = std::vector<uint8_t>;

const std::vector<std::array<int, 2>> kEdges = {{0, 4}, {4, 6}, {6, 2}, {2, 0}};

// Shape 1 with facet 5's references as given.
Bytes TurnedShape(const std::vector<int>& facet5) {
    return ShapeOf(kEdges, {{0, 5, facet5}, {FACET_MESH_HEAD, 7, {1, 1, 0, 0}}, {0, 8, {0, 1, 2, 3}}}, {1, 2, 3, 4, 5, 6, 7, 8});
}
const Bytes kShape1 = TurnedShape({1, 2 | 0x8000, 3});

struct FacetDirection : ::testing::Test {
    void SetUp() override {
        StartEngine();
        LoadShapes({ShapeOf(kEdges, {{0, 1, {0, 1, 2, 3}}}, {10}), kShape1});
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0}, Obj{2, {0, 0, -5000}, {200, 200, 200}, 1}}});
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        gDirtyFlags = 0;
        Frame();
        HeadlessClearAlerts();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // This frame's picture and drawing list (the one picks search).
    static void Frame() {
        SetView({0, 0, 0});
        DrawFrame(gWorldBlock + kChunkHeaderSize);
        gDrawListFrameStart[0] = SortDrawingList();
    }
    static Bytes Shape(int n, size_t size) { return Bytes(gShapeRecordIndex[n], gShapeRecordIndex[n] + size); }
    static Bytes Chunk() { return Bytes(gShapeBlock, gShapeBlock + gShapeBlockUsed); }
};

}  // namespace

TEST_F(FacetDirection, AFlipReversesTheReferencesAndTogglesTheirDirection) {
    const Bytes before = Chunk();
    ASSERT_TRUE(FlipFacet(2, 5));
    EXPECT_EQ(Shape(1, kShape1.size()), TurnedShape({3 | 0x8000, 2, 1 | 0x8000}));
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_SHAPES, CHUNKBIT_SHAPES);
    EXPECT_EQ(gObjectShapeDirty[2], 255);
    // A second flip gives the facet back exactly.
    ASSERT_TRUE(FlipFacet(2, 5));
    EXPECT_EQ(Chunk(), before);
    // Undo takes one flip back, redo does it again.
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(Shape(1, kShape1.size()), TurnedShape({3 | 0x8000, 2, 1 | 0x8000}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(Chunk(), before);
}

TEST_F(FacetDirection, NothingToFlipLeavesTheShapesAlone) {
    const Bytes before = Chunk();
    const struct {
        int16_t object;
        int32_t facet;
    } cases[] = {{0, 5}, {2, 0}, {2, 9}, {2, 7} /* a mesh head holds counts */, {99, 1}, {-1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << "/" << c.facet);
        EXPECT_FALSE(FlipFacet(c.object, c.facet));
        EXPECT_EQ(Chunk(), before);
    }
    EXPECT_EQ(gDirtyFlags, 0u);
    EXPECT_FALSE(FlipFacetAt(5, 5));  // no object under the pointer
    EXPECT_EQ(Chunk(), before);
}

// The face turned away from the eye is not drawn: the background shows.
TEST_F(FacetDirection, TheRendererLeavesATurnedFacetOut) {
    const int background = Pixel(5, 5);
    ASSERT_EQ(Pixel(100, 100), 10);
    ASSERT_NE(background, 10);
    ASSERT_TRUE(FlipFacetAt(100, 100));
    Frame();
    EXPECT_EQ(Pixel(100, 100), background);
    ASSERT_TRUE(FlipFacet(1, 1));
    Frame();
    EXPECT_EQ(Pixel(100, 100), 10);
}

// The world editor's Flip Facets command: a click with the first button
// flips the facet under the pointer once however long the button is held
// (the facet is drawn from both sides, so it stays under the pointer);
// Undo takes it back; a second click flips again; Close ends the dialogue.
TEST_F(FacetDirection, TheFlipFacetsWindowFlipsUndoesAndCloses) {
    const Bytes quad = ShapeOf(kEdges, {{FACET_BOTH_SIDES, 1, {0, 1, 2, 3}}}, {10});
    const Bytes turned =
        ShapeOf(kEdges, {{FACET_BOTH_SIDES, 1, {3 | 0x8000, 2 | 0x8000, 1 | 0x8000, 0 | 0x8000}}}, {10});
    uint8_t* facets = FindShapeSection(gShapeRecordIndex[0], SHAPE_SECTION_FACETS);
    facets[kSectionRecords + T_SHAPEFACET::kAttributes] = FACET_BOTH_SIDES;
    ASSERT_EQ(Shape(0, quad.size()), quad);
    Frame();
    std::vector<Bytes> seen;
    auto press = [](int buttons) {
        gMouseState->x = 100, gMouseState->y = 100;
        gMouseState->buttons = uint8_t(buttons);
    };
    auto act = [](int32_t id) {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_FLIP_FACETS);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Visible());
        w->Act(DialogPress(id));
    };
    HeadlessPostPerPump([&] { press(1); });  // before the window's first poll
    HeadlessPostPerPump([&] { seen.push_back(Shape(0, quad.size())); });  // still held
    HeadlessPostPerPump([&] { seen.push_back(Shape(0, quad.size())); });
    HeadlessPostPerPump([&] { press(0); });
    HeadlessPostPerPump([&] { act(IDC_FLIP_UNDO); });
    HeadlessPostPerPump([&] { seen.push_back(Shape(0, quad.size())), press(1); });
    HeadlessPostPerPump([&] { press(0); });
    HeadlessPostPerPump([&] { act(IDOK); });
    DispatchWorldCommand(WORLDCMD_FLIP_FACETS);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());  // no "not available"
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], turned);
    EXPECT_EQ(seen[1], turned);
    EXPECT_EQ(seen[2], quad);
    EXPECT_EQ(Shape(0, quad.size()), turned);
    EXPECT_EQ(HeadlessDialogs().Modeless(IDD_FLIP_FACETS), nullptr);
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

TEST_F(FacetDirection, AProtectedShapeChunkIsRefused) {
    const int32_t kind = ChunkKindIndex("SHAP");
    ASSERT_GE(kind, 0);
    gChunkAccessFlags[kind] |= 0x04;
    RunFacetDirectionDialogue("EDIT_FACDIR");
    gChunkAccessFlags[kind] &= ~0x04;
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessDialogs().Modeless(IDD_FLIP_FACETS), nullptr);
}
