// The editors' boxes drawn into drawing list 0: boxes of rotated objects,
// collision boxes in world coordinates and the drag guide.
#include <gtest/gtest.h>

#include <set>

#include "engine/world_editor_services.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

using Vertex = std::array<int, 2>;

// The distinct screen vertices of the primitives of object n's entries.
std::set<Vertex> VerticesOf(int n, int colour = -1) {
    std::set<Vertex> out;
    for (const Polygon& p : ListPolygons())
        if (p.object == n && (colour < 0 || p.colour == colour)) out.insert(p.vertices.begin(), p.vertices.end());
    return out;
}

// A cube of 100 turned by an eighth turn about y covers x 0..141 and z
// -71..71 (corners through the 2.14 rotation, floored); 1000 ahead of the eye
// its axis-aligned box projects (x = 100 + 100 x / z, y = 100 - 100 y / z) to:
const std::set<Vertex> kTurnedCubeBox = {{100, 100}, {115, 100}, {100, 90}, {115, 90},
                                         {113, 100}, {100, 91}, {113, 91}};

}  // namespace

TEST(Decorations, BoxesOfTurnedObjectsAreAxisAlignedAroundTheTurnedCorners) {
    struct Case {
        const char* what;
        EditorKind editorKind;
        uint32_t options;
        uint32_t flagsA;
        bool child;  // the cube is the unturned child of a turned parent
    } cases[] = {
        {"highlight", EDITOR_WORLD, 0, 0x800000, false},
        {"sorting box", EDITOR_BEHOLDER, 0x1000, 0x800000, false},
        {"collision box", EDITOR_BEHOLDER, 0x2000, 0, true},
    };
    for (const Case& c : cases) {
        StartEngine();
        LoadShapes({});
        Obj cube{1, {0, 0, 1000}, {100, 100, 100}, -1, {Rotations(0, 0x2000, 0)}, {}, c.flagsA};
        if (c.child) cube = Obj{1, {0, 0, 1000}, {0, 0, 0}, -1, {Rotations(0, 0x2000, 0)}, {Obj{2, {}, {100, 100, 100}}}};
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {cube}});
        SetView({0, 0, 0});
        gEditorKind = c.editorKind;
        gHighlightObject = 1;
        gWorldConfigFlags = c.options;
        RenderView(root);
        EXPECT_EQ(VerticesOf(c.child ? 2 : 1), kTurnedCubeBox) << c.what;
    }
}

TEST(Decorations, TheEditorBoxDrawsTheDragGuideWhileItIsActive) {
    StartEngine();
    LoadShapes({});
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {-50, -50, 1000}, {100, 100, 100}}}});
    SetView({0, 0, 0});
    gEditorKind = EDITOR_WORLD;
    gWorldConfigFlags = 0x800000;
    gSelectedObject = GetObjectHeader(1);
    gHighlightFlags = 2;
    const int32_t guide[6][3] = {{-50, 0, 1000}, {50, 0, 1000}, {0, -50, 1000}, {0, 50, 1000}, {0, 0, 900}, {0, 0, 1100}};
    std::memcpy(gDragGuide, guide, sizeof guide);
    constexpr int kGuideColour = 14;
    gDragGuideActive = 0;
    RenderView(root);
    EXPECT_FALSE(VerticesOf(1).empty());
    EXPECT_TRUE(VerticesOf(1, kGuideColour).empty());
    gDragGuideActive = 1;
    RenderView(root);
    // Three lines between the pairs of guide points (the last pair lies on
    // the line of sight).
    std::set<std::set<Vertex>> lines;
    for (const Polygon& p : ListPolygons())
        if (p.object == 1 && p.colour == kGuideColour) lines.insert(std::set<Vertex>(p.vertices.begin(), p.vertices.end()));
    EXPECT_EQ(lines, (std::set<std::set<Vertex>>{{{95, 100}, {105, 100}}, {{100, 105}, {100, 95}}, {{100, 100}}}));
}
