// Laying images onto facets in the world editor. Object 1 is a 200-unit cube
// at (-100, -100, 1000), straight ahead of an eye at the origin looking down
// +z; its shape has four faces over the box corners (corner k has x, y, z of
// the box's size for bits 2, 1, 0 of k):
//   facet 1, z = 0 (front):  corners 0, 4, 6, 2
//   facet 2, x = size (right): corners 4, 5, 7, 6
//   facet 3, y = size (top):   corners 2, 6, 7, 3
//   facet 4, z = size (back):  corners 1, 3, 7, 5 (turned away from the eye)
// all of colour 10. The box maps onto -0.5 .. 0.5; the coordinates expected
// below are worked out by hand from that box. Image 1 is 4 x 4 pixels of
// colours 40 .. 55 row by row, image 2 a second image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_drag_loops.h"
#include "editors/world/world_editor.h"
#include "editors/world/pointer_tools.h"
#include "editors/world/world_texture_commands.h"
#include "editors/world/world_texture_entries.h"
#include "editors/world/world_texture_lists.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_texture_tool.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes_float.h"
#include "engine/core/undo.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/texture_preferences.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/core/texture_dialogs.h"
#include "shell/core/texture_manip_dialog.h"
#include "shell/core/texture_coords_dialog.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "tests/engine/run/render_world.h"

using namespace rendertest;

namespace {

const std::vector<std::array<int, 2>> kCubeEdges = {
    {0, 4}, {4, 6}, {6, 2}, {2, 0},   // front
    {4, 5}, {5, 7}, {7, 6}, {6, 4},   // right
    {2, 6}, {6, 7}, {7, 3}, {3, 2},   // top
    {1, 3}, {3, 7}, {7, 5}, {5, 1},   // back
};
Bytes CubeShape() {
    return ShapeOf(kCubeEdges, {{0, 1, {0, 1, 2, 3}}, {0, 2, {4, 5, 6, 7}}, {0, 3, {8, 9, 10, 11}}, {0, 4, {12, 13, 14, 15}}},
                   {10, 10, 10, 10});
}

// Image 1: 4 x 4 of colours 40 .. 55; image 2: 1 x 1 of colour 60.
void LoadImages() {
    const int32_t size = SPRT_RECORDS + SPRT_RECORD_SIZE * 3 + 16 + 1;
    gImageBlock = static_cast<uint8_t*>(AllocMemory(size));
    std::memset(gImageBlock, 0, size_t(size));
    gImageBlockCapacity = gImageBlockUsed = size;
    StoreI16(gImageBlock, SPRT_COUNT, 3);
    uint8_t* pixels = gImageBlock + SPRT_RECORDS + SPRT_RECORD_SIZE * 3;
    for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(40 + i);
    pixels[16] = 60;
    uint8_t* r1 = gImageBlock + SPRT_RECORDS + SPRT_RECORD_SIZE;
    StoreU16(r1, SPRTREC_WIDTH, 4);
    StoreU16(r1, SPRTREC_HEIGHT, 4);
    StoreU32(r1, SPRTREC_PIXELS, RefOf(pixels));
    uint8_t* r2 = r1 + SPRT_RECORD_SIZE;
    StoreU16(r2, SPRTREC_WIDTH, 1);
    StoreU16(r2, SPRTREC_HEIGHT, 1);
    StoreU32(r2, SPRTREC_PIXELS, RefOf(pixels + 16));
    gImageCount = 3;
}

struct UV {
    double u, v;
};

struct TextureMapping : ::testing::Test {
    void SetUp() override {
        StartEngine();
        LoadImages();
        LoadShapes({CubeShape()});
        LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0}}}, 4096);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        gTextureDetail = 0;
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Frame() {
        SetView({0, 0, 0});
        DrawFrame(gWorldBlock + kChunkHeaderSize);
    }
    static Bytes World() { return Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed); }
    static std::vector<UV> Coords(int facet) {
        std::vector<UV> out;
        const uint8_t* e = FindFacetMapping(1, facet);
        if (!e) return out;
        for (int k = 0; k < LoadU16(e, TEXMAPENT_VERTICES); ++k)
            out.push_back({LoadF32(e, size_t(TEXMAPENT_COORDS + 8 * k)), LoadF32(e, size_t(TEXMAPENT_COORDS + 8 * k + 4))});
        return out;
    }
    static std::vector<int> Used() {
        std::vector<int> out;
        if (const uint8_t* l = GetObjectAttr(1, ATTR_TEXTURES_USED))
            for (int i = 0; i < LoadU16(l, TEXUSED_COUNT); ++i) out.push_back(LoadU16(l, size_t(TEXUSED_ENTRIES + 2 * i)));
        return out;
    }
    static int ImageRef(int facet) {
        const uint8_t* e = FindFacetMapping(1, facet);
        return e ? LoadU16(e, TEXMAPENT_IMAGE) : -1;
    }
};

void ExpectCoords(const std::vector<UV>& got, const std::vector<UV>& want, double tolerance = 1e-5) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got[k].u, want[k].u, tolerance) << "vertex " << k;
        EXPECT_NEAR(got[k].v, want[k].v, tolerance) << "vertex " << k;
    }
}

}  // namespace

// Each kind of mapping on the cube, with the coordinates worked out by hand.
TEST_F(TextureMapping, EachKindGivesItsCoordinates) {
    // The sphere's box has half extents sqrt(3) x 100 = 173; a front corner
    // lies at x = y = z (in size), so its latitude is atan(-1 / sqrt 2).
    const double vLow = 1 - (std::atan(-1 / std::sqrt(2.0)) + M_PI / 2) / M_PI;
    const struct {
        const char* name;
        int32_t type;
        int32_t flags;
        int facet;
        std::vector<UV> want;
    } cases[] = {
        // Wrap: face by face, by the axis of the facet's normal.
        {"box front", TEXMAP_BOX | TEXMAP_AXIS_Y, 0, 1, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"box right", TEXMAP_BOX | TEXMAP_AXIS_Y, 0, 2, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"box top", TEXMAP_BOX | TEXMAP_AXIS_Y, 0, 3, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        // Planar: along y u = x + 0.5 and v = 1 - (z + 0.5); along z (x, y,
        // z) turns to (x, z, -y); along x to (-z, x, -y).
        {"planar y", TEXMAP_PLANAR | TEXMAP_AXIS_Y, 0, 3, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"planar z", TEXMAP_PLANAR | TEXMAP_AXIS_Z, 0, 1, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"planar x", TEXMAP_PLANAR | TEXMAP_AXIS_X, 0, 2, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        // Cylinder about y: the front corners lie at 5/8 and 3/8 of the turn.
        {"cylinder front", TEXMAP_CYLINDRICAL | TEXMAP_AXIS_Y, 0, 1, {{0.375, 1}, {0.625, 1}, {0.625, 0}, {0.375, 0}}},
        // The back face straddles the seam (0.125 and 0.875): u below 0.5 goes up by 1.
        {"cylinder back seam", TEXMAP_CYLINDRICAL | TEXMAP_AXIS_Y, 0, 4, {{1.125, 1}, {1.125, 0}, {0.875, 0}, {0.875, 1}}},
        {"sphere front", TEXMAP_SPHERICAL | TEXMAP_AXIS_Y, 0, 1, {{0.375, vLow}, {0.625, vLow}, {0.625, 1 - vLow}, {0.375, 1 - vLow}}},
        // Fit: the facet alone fills the image.
        {"fit", TEXMAP_FIT, TEXAPPLY_SINGLE_FACET, 1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ApplyTextureToFacet(1, int16_t(c.facet), 1, c.type, c.flags), 1);
        ExpectCoords(Coords(c.facet), c.want);
        const uint8_t* e = FindFacetMapping(1, c.facet);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(LoadU16(e, TEXMAPENT_IMAGE), 1);
        EXPECT_EQ(LoadU16(e, TEXMAPENT_INITIAL_IMAGE), 1);
        EXPECT_EQ(LoadI16(e, TEXMAPENT_SCALE_X), 256);
        EXPECT_EQ(LoadU16(e, TEXMAPENT_OFFSET_X), 0);
        EXPECT_EQ(Used(), (std::vector<int>{0, 1}));
        // A whole-object apply gives every facet an entry; a single facet only its own.
        EXPECT_EQ(LoadU16(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), ATTRREC_COUNT), c.flags & TEXAPPLY_SINGLE_FACET ? 1 : 4);
        EXPECT_EQ(LoadU16(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), TEXMAP_FLAGS), TEXMAPF_LIT);
        ApplyTextureToFacet(1, 0, 0, 0, 0);  // remove them all again
        EXPECT_EQ(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), nullptr);
    }
}

// The texture's pixels land where the hand-worked coordinates put them: the
// front face spans screen pixels 90 .. 110; wrapped, the image stands upright
// on it (row 0 at the top).
TEST_F(TextureMapping, TheViewDrawsTheTexturesPixels) {
    Frame();
    ASSERT_EQ(Pixel(100, 100), 10);
    ASSERT_EQ(ApplyTextureToFacet(1, 0, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, 0), 1);
    Frame();
    EXPECT_EQ(Pixel(93, 93), 40);
    EXPECT_EQ(Pixel(107, 93), 43);
    EXPECT_EQ(Pixel(93, 107), 52);
    EXPECT_EQ(Pixel(107, 107), 55);
    EXPECT_NE(Pixel(85, 100), 40);  // beside the face
    // Twice the coordinates repeat the image twice across the face.
    uint8_t* e = FindFacetMapping(1, 1);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 8; ++k) StoreF32(e, size_t(TEXMAPENT_COORDS + 4 * k), 2 * LoadF32(e, size_t(TEXMAPENT_COORDS + 4 * k)));
    Frame();
    EXPECT_EQ(Pixel(93, 93), 40 + 4 * 1 + 1);   // u 0.35, v 0.35
    EXPECT_EQ(Pixel(107, 107), 40 + 4 * 2 + 2);  // u 1.65, v 1.65
    // Coordinates that are not numbers draw the plain facet, never outside the image.
    StoreF32(e, TEXMAPENT_COORDS, NAN);
    Frame();
    EXPECT_EQ(Pixel(100, 100), 10);
    // Removing the texture shows the facet's colour again.
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 0, 0, TEXAPPLY_SINGLE_FACET), 1);
    Frame();
    EXPECT_EQ(Pixel(100, 100), 10);
}

// An apply is one undo step that restores the bytes; removing the last use
// of the image deletes the mapping record and the textures-used list.
TEST_F(TextureMapping, UndoAndRemovalRestoreTheBytes) {
    const Bytes before = World();
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_FIT, TEXAPPLY_SINGLE_FACET), 1);
    ASSERT_EQ(ApplyTextureToFacet(1, 2, 1, TEXMAP_FIT, TEXAPPLY_SINGLE_FACET), 1);
    const Bytes two = World();
    EXPECT_EQ(Used(), (std::vector<int>{0, 1}));
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(FindFacetMapping(1, 2), nullptr);
    RedoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), two);
    // Removing one of two keeps the list; removing the last deletes both records.
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 0, 0, TEXAPPLY_SINGLE_FACET), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FindFacetMapping(1, 1), nullptr);
    ASSERT_EQ(ApplyTextureToFacet(1, 2, 0, 0, TEXAPPLY_SINGLE_FACET), 1);
    EXPECT_EQ(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), nullptr);
    EXPECT_EQ(GetObjectAttr(1, ATTR_TEXTURES_USED), nullptr);
    EXPECT_EQ(World(), before);
    UndoLastStep(UNDO_GROUP_WORLD);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(World(), two);
}

// A second image joins the list; re-imaging keeps the coordinates; with
// purge the unused entry goes and references are renumbered (0 stays 0).
TEST_F(TextureMapping, TheTexturesUsedListKeepsInStep) {
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    ASSERT_EQ(ApplyTextureToFacet(1, 2, 2, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ImageRef(1), 1);
    EXPECT_EQ(ImageRef(2), 2);
    const std::vector<UV> coords = Coords(1);
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 2, -1, TEXAPPLY_SINGLE_FACET | TEXAPPLY_PURGE), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 2}));
    EXPECT_EQ(ImageRef(1), 1);
    EXPECT_EQ(ImageRef(2), 1);
    ExpectCoords(Coords(1), coords);
    // A freed slot is taken by the next new image.
    uint8_t* list = GetObjectAttr(1, ATTR_TEXTURES_USED);
    StoreU16(list, TEXUSED_ENTRIES + 2, 0);
    ASSERT_EQ(ApplyTextureToFacet(1, 3, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 1}));
    EXPECT_EQ(ImageRef(3), 1);
}

// What changes nothing: re-imaging an object without textures, a colour
// range of an uncoloured facet, object 0 or a missing one.
TEST_F(TextureMapping, RefusedOperationsChangeNothing) {
    const Bytes before = World();
    EXPECT_EQ(ApplyTextureToFacet(1, 1, 1, -1, 0), 1);
    EXPECT_EQ(World(), before);
    EXPECT_EQ(ApplyTextureToFacet(1, 9, 1, TEXMAP_BOX, TEXAPPLY_COLOUR_RANGE), 0);
    EXPECT_EQ(ApplyTextureToFacet(0, 1, 1, TEXMAP_BOX, 0), 0);
    EXPECT_EQ(ApplyTextureToFacet(77, 1, 1, TEXMAP_BOX, 0), 0);
    EXPECT_EQ(World(), before);
}

// An older texture record becomes mapping entries when the world loads: the
// first three vertices at (0, 0), (0, 1), (1, 1) of the scaled and offset
// image, the fourth solved in the facet's plane; the older record goes.
TEST_F(TextureMapping, AnOlderTextureRecordIsConvertedAtLoad) {
    // Facet 1: scale 0.5, offset 0.25 (x) and scale 1, offset 0 (y), image 1, pixel size 0.
    InsertAttribute(1, Attr(ATTR_TEXTURE, Cat({I16s({1}), I16s({1, 1, 128, 256, 64, 0, 0, 1, 128, 256, 64, 0, 0})})));
    InsertAttribute(1, Attr(ATTR_TEXTURES_USED, I16s({2, 0, 1})));
    RefreshObjectTextureMaps(0);
    EXPECT_EQ(GetObjectAttr(1, ATTR_TEXTURE), nullptr);
    ASSERT_NE(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), nullptr);
    EXPECT_EQ(LoadU16(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), TEXMAP_FLAGS), 0);
    ExpectCoords(Coords(1), {{0.25, 0}, {0.25, 1}, {0.75, 1}, {0.75, 0}});
    EXPECT_EQ(ImageRef(1), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 1}));
}

// The world editor's Apply texture as the user runs it: the dialog lists the
// images, "Planar - Whole Object" along Z, OK applies it to the selected
// object and keeps the choices as the preferences; Cancel keeps them as they were.
TEST_F(TextureMapping, TheApplyTextureDialogAppliesAndKeepsTheChoices) {
    gTextureMappingType = APPLYTEX_TYPE_WRAP;
    gTextureMappingType2State = TEXMAP_PLANAR | TEXMAP_AXIS_Y;
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_APPLYTEX_IMAGE, 1), DialogSelect(IDC_APPLYTEX_TYPE, APPLYTEX_TYPE_PLANAR),
                             DialogPress(IDC_APPLYTEX_PLANAR_Z), DialogPress(IDOK)});
    DispatchWorldCommand(WORLDCMD_APPLY_TEXTURE);
    EXPECT_TRUE(HeadlessAlerts().empty());
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs()[0];
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == IDC_APPLYTEX_IMAGE) EXPECT_EQ(c.text, "(no image)\nImage #001\nImage #002");
    ExpectCoords(Coords(1), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    EXPECT_EQ(gTextureMappingType, APPLYTEX_TYPE_PLANAR);
    EXPECT_EQ(gTextureMappingType2State, TEXMAP_PLANAR | TEXMAP_AXIS_Z);

    // Cancel: nothing applied, the preferences stay.
    const Bytes before = World();
    HeadlessDialogs().Queue({DialogSelect(IDC_APPLYTEX_IMAGE, 0), DialogSelect(IDC_APPLYTEX_TYPE, APPLYTEX_TYPE_SPHERICAL),
                             DialogPress(IDCANCEL)});
    DispatchWorldCommand(WORLDCMD_APPLY_TEXTURE);
    EXPECT_EQ(World(), before);
    EXPECT_EQ(gTextureMappingType, APPLYTEX_TYPE_PLANAR);
}

// An Apply Texture that changes nothing leaves no step: "(no image)" on an
// object without textures, and the same texture applied a second time. One
// Undo takes back the apply that changed the world; a second finds nothing.
TEST_F(TextureMapping, AnApplyThatChangesNothingLeavesNoStep) {
    const auto apply = [](int image) {
        HeadlessDialogs().Queue({DialogSelect(IDC_APPLYTEX_IMAGE, image), DialogSelect(IDC_APPLYTEX_TYPE, APPLYTEX_TYPE_PLANAR),
                                 DialogPress(IDC_APPLYTEX_PLANAR_Z), DialogPress(IDOK)});
        DispatchWorldCommand(WORLDCMD_APPLY_TEXTURE);
    };
    const Bytes before = World();
    apply(0);
    EXPECT_EQ(World(), before);
    apply(1);
    const Bytes once = World();
    ASSERT_NE(once, before);
    apply(1);
    EXPECT_EQ(World(), once);
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    HeadlessClearAlerts();
    gTimingDeviceStatus->milliseconds += 1000;  // past the debounce of a repeated command
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_NOTHING_TO_UNDO));
}

// Texture Coordinates on an object without a mapping: "Create it?" answered
// OK, then OK with no page. The textures-used list of its one empty entry
// (6 + 2 bytes) is stored at the type's least length, 10 bytes with the
// count 1, the world passes the verifier and one Undo takes the list back.
TEST_F(TextureMapping, CreatedCoordinatesKeepTheListAtItsLeastLength) {
    const Bytes before = World();
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    DispatchWorldCommand(WORLDCMD_TEXTURE_COORDINATES);
    const uint8_t* list = GetObjectAttr(1, ATTR_TEXTURES_USED);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Bytes(list, list + LoadU16(list, ATTRHEAD_LENGTH)), (Bytes{28, 0, 10, 0, 1, 0, 0, 0, 0, 0}));
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), before);
}

// The dialog's state apart from its widgets: a stored word that matches no
// button leaves its group with none down and saves the group's third word;
// "Planar - Single Facet" needs a picked facet before OK.
TEST(ApplyTextureChoicesTest, WordsButtonsAndTheFacetRule) {
    uint8_t block[kApplyTextureBlockSize] = {};
    StoreI32(block, APPLYTEX_FACET, -1);
    StoreI32(block, APPLYTEX_TYPE, APPLYTEX_TYPE_SINGLE_FACET);
    const int32_t words[kApplyTextureWords] = {0x04, 0x7F, 0x42, 0x23};
    for (int g = 0; g < kApplyTextureWords; ++g) StoreI32(block, size_t(APPLYTEX_WORDS + 4 * g), words[g]);
    ApplyTextureChoices c;
    c.Load(block);
    EXPECT_EQ(c.down[0], 1);
    EXPECT_EQ(c.down[1], -1);
    EXPECT_EQ(c.down[2], 2);
    EXPECT_EQ(c.down[3], 0);
    EXPECT_FALSE(c.OkEnabled());
    EXPECT_EQ(c.MappingType(), TEXMAP_FIT);
    EXPECT_EQ(c.ApplyFlags(), TEXAPPLY_SINGLE_FACET);
    c.facet = 3;
    EXPECT_TRUE(c.OkEnabled());
    c.type = APPLYTEX_TYPE_WRAP;
    c.children = c.rotated = true;
    EXPECT_TRUE(c.OkEnabled());
    EXPECT_EQ(c.MappingType(), 0x04);
    EXPECT_EQ(c.ApplyFlags(), TEXAPPLY_CHILDREN | TEXAPPLY_ROTATED);
    c.Save(block);
    EXPECT_EQ(LoadI32(block, APPLYTEX_WORDS + 4), 0x41);
    EXPECT_EQ(LoadI32(block, APPLYTEX_CHILDREN), 1);
    c.type = APPLYTEX_TYPE_SPHERICAL;
    EXPECT_EQ(c.MappingType(), 0x23);
}

// The manipulator's click steps on the wrapped front face, whose coordinates
// start at (0, 1), (1, 1), (1, 0), (0, 0); each step is one undo step.
TEST_F(TextureMapping, StepsFlipMoveScaleAndRotate) {
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    const Bytes start = World();
    const std::vector<UV> wrapped = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    gTextureManipScaleU = 200, gTextureManipScaleV = 100;
    gTextureManipMoveU = -125, gTextureManipMoveV = 50;
    gTextureManipRotateStep = 90;
    const struct {
        const char* name;
        int32_t operation;
        std::vector<UV> want;
    } cases[] = {
        // u mirrored about the middle of 0 .. 1.
        {"flip u", TEXOP_FLIP_U, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {"flip v", TEXOP_FLIP_V, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        // 200 % halves the extent in u about the minimum corner.
        {"scale", TEXOP_SCALE_STEP, {{0, 1}, {0.5, 1}, {0.5, 0}, {0, 0}}},
        // -1.25 in u and 0.5 in v, then whole numbers bring the minimum u into
        // 0 .. 1 (+2); v's minimum 0.5 stays.
        {"move", TEXOP_MOVE_STEP, {{0.75, 1.5}, {1.75, 1.5}, {1.75, 0.5}, {0.75, 0.5}}},
        // 90 degrees about the centre (0.5, 0.5): u' = 0.5 + (v - 0.5), v' = 0.5 - (u - 0.5).
        {"rotate", TEXOP_ROTATE_STEP, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ApplyTextureStep(1, 1, c.operation, TEXAPPLY_SINGLE_FACET), 1);
        ExpectCoords(Coords(1), c.want);
        UndoLastStep(UNDO_GROUP_WORLD);
        EXPECT_EQ(World(), start);
        ExpectCoords(Coords(1), wrapped);
    }
    // Two flips give the coordinates back.
    ASSERT_EQ(ApplyTextureStep(1, 1, TEXOP_FLIP_U, TEXAPPLY_SINGLE_FACET), 1);
    ASSERT_EQ(ApplyTextureStep(1, 1, TEXOP_FLIP_U, TEXAPPLY_SINGLE_FACET), 1);
    ExpectCoords(Coords(1), wrapped);
    // Nothing to step: a facet without an entry, an object without textures.
    EXPECT_EQ(ApplyTextureStep(1, 2, TEXOP_FLIP_U, TEXAPPLY_SINGLE_FACET), 0);
    ApplyTextureToFacet(1, 0, 0, 0, 0);
    EXPECT_EQ(ApplyTextureStep(1, 1, TEXOP_FLIP_U, 0), 0);
}

// ---- the texture manipulator ---------------------------------------------------------------------
// With the view of Frame() (centre 100, 100, half sizes 100, scale 1) the
// front face at depth 1000 covers screen x and y 90 .. 110, and the wrap
// along y gives it u = (x - 90) / 20 and v = (y - 90) / 20 under screen
// point (x, y).

namespace {

const std::vector<UV> kWrapped = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

struct Live {
    int offsetX, offsetY, scaleX, scaleY;
};
Live LiveHead(int facet) {
    const uint8_t* e = FindFacetMapping(1, facet);
    if (!e) return {-1, -1, -1, -1};
    return {LoadU16(e, TEXMAPENT_OFFSET_X), LoadU16(e, TEXMAPENT_OFFSET_Y), LoadI16(e, TEXMAPENT_SCALE_X), LoadI16(e, TEXMAPENT_SCALE_Y)};
}

}  // namespace

TEST_F(TextureMapping, ThePointUnderTheScreenPointGivesItsCoordinates) {
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    Frame();
    const struct {
        int16_t x, y;
        double u, v, hx, hy;
    } cases[] = {
        {95, 100, 0.25, 0.5, -50, 0},
        {110, 90, 1, 0, 100, 100},
        {80, 120, -0.5, 1.5, -200, -200},  // beyond the face, on its plane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        float u = -9, v = -9;
        double hit[3];
        ASSERT_EQ(TextureCoordsAtPoint(1, 1, c.x, c.y, hit, &u, &v), 1);
        EXPECT_NEAR(u, c.u, 1e-5);
        EXPECT_NEAR(v, c.v, 1e-5);
        EXPECT_NEAR(hit[0], c.hx, 1e-6);
        EXPECT_NEAR(hit[1], c.hy, 1e-6);
        EXPECT_NEAR(hit[2], 1000, 1e-6);
    }
    // A facet without an entry gives the hit only; a facet the shape lacks nothing.
    float u = -9, v = -9;
    EXPECT_EQ(TextureCoordsAtPoint(1, 2, 120, 100, nullptr, &u, &v), 1);
    EXPECT_EQ(u, -9);
    EXPECT_EQ(TextureCoordsAtPoint(1, 9, 100, 100, nullptr, &u, &v), 0);
    // The top face's plane (y = 100) seen from below: points under the horizon
    // meet it behind the eye.
    EXPECT_EQ(TextureCoordsAtPoint(1, 3, 100, 150, nullptr, &u, &v), 0);
}

// Drags from the press point (95, 100), where (u, v) = (0.25, 0.5): the live
// values sit in the entry's head, the end bakes them into the coordinates and
// shifts them by whole numbers; one undo step takes the drag back.
TEST_F(TextureMapping, DragsMoveScaleAndRotateTheTexture) {
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    Frame();
    const Bytes start = World();
    const uint8_t shift = KBMOD_SHIFT & 0x01;
    enum Op { Move, Scale, Rotate };
    struct Step {
        Op op;
        int16_t x, y;  // pointer, or degrees in x for a rotation
        uint8_t modifiers;
        Live live;  // after the step (rotations: not checked)
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<UV> want;
    } cases[] = {
        // To (99, 102), where (u, v) = (0.45, 0.6): offsets trunc(-0.2 x 256) = -51
        // and trunc(-0.1 x 256) = -25; their low bytes 205 and 231 are baked.
        {"move",
         {{Move, 99, 102, 0, {0xFFCD, 0xFFE7, 256, 256}}},
         {{205 / 256.0, 1 + 231 / 256.0}, {1 + 205 / 256.0, 1 + 231 / 256.0}, {1 + 205 / 256.0, 231 / 256.0}, {205 / 256.0, 231 / 256.0}}},
        // Constrained, the smaller offset is 0; letting go of the modifier gives it back.
        {"constrained move",
         {{Move, 99, 102, shift, {0xFFCD, 0, 256, 256}}, {Move, 99, 102, 0, {0xFFCD, 0xFFE7, 256, 256}},
          {Move, 99, 102, shift, {0xFFCD, 0, 256, 256}}},
         {{205 / 256.0, 1}, {1 + 205 / 256.0, 1}, {1 + 205 / 256.0, 0}, {205 / 256.0, 0}}},
        // To (100, 110), (u, v) = (0.5, 1): both scales 0.25 x 256 / 0.5 = 128.
        {"scale", {{Scale, 100, 110, 0, {0, 0, 128, 128}}}, {{0, 0.5}, {0.5, 0.5}, {0.5, 0}, {0, 0}}},
        // Equal changes: constrained, u keeps scale 1.
        {"constrained scale", {{Scale, 100, 110, shift, {0, 0, 256, 128}}}, {{0, 0.5}, {1, 0.5}, {1, 0}, {0, 0}}},
        // 90 degrees about (0.25, 0.5): u' = v - 0.25, v' = 0.75 - u, then +1 on both
        // (minimum u -0.25 shifts by trunc(-1.25) = -1, minimum v in -1 .. 0 by -1).
        {"rotate", {{Rotate, 90, 0, 0, {}}}, {{1.75, 1.75}, {1.75, 0.75}, {0.75, 0.75}, {0.75, 1.75}}},
        // Constrained: 44 degrees snap to 0, 46 to 90.
        {"constrained rotate", {{Rotate, 44, 0, shift, {}}, {Rotate, 2, 0, shift, {}}},
         {{1.75, 1.75}, {1.75, 0.75}, {0.75, 0.75}, {0.75, 1.75}}},
        // -46 snaps to -90: u' = 0.25 - (v - 0.5) = 0.75 - v, v' = 0.5 + (u - 0.25) = u + 0.25,
        // then +1 on u (minimum -0.25); v's minimum 0.25 stays.
        {"constrained rotate back", {{Rotate, -46, 0, shift, {}}}, {{0.75, 0.25}, {0.75, 1.25}, {1.75, 1.25}, {1.75, 0.25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(BeginTextureDrag(1, 1, TEXAPPLY_SINGLE_FACET, 95, 100), 1);
        EXPECT_NEAR(gTexDrag.startU, 0.25, 1e-6);
        EXPECT_NEAR(gTexDrag.startV, 0.5, 1e-6);
        for (const Step& st : c.steps) {
            gKeyboardState->modifiers = st.modifiers;
            if (st.op == Move) ASSERT_EQ(DragTextureMove(0, st.x, st.y), 1);
            if (st.op == Scale) ASSERT_EQ(DragTextureScale(0, st.x, st.y), 1);
            if (st.op == Rotate) {
                ASSERT_EQ(DragTextureRotate(0, st.x), 1);
                continue;
            }
            const Live l = LiveHead(1);
            EXPECT_EQ(l.offsetX, st.live.offsetX);
            EXPECT_EQ(l.offsetY, st.live.offsetY);
            EXPECT_EQ(l.scaleX, st.live.scaleX);
            EXPECT_EQ(l.scaleY, st.live.scaleY);
        }
        gKeyboardState->modifiers = 0;
        ASSERT_EQ(EndTextureDrag(), 1);
        ExpectCoords(Coords(1), c.want);
        const Live l = LiveHead(1);
        EXPECT_EQ(l.offsetX, 0);
        EXPECT_EQ(l.scaleX, 256);
        UndoLastStep(UNDO_GROUP_WORLD);
        EXPECT_EQ(World(), start);
    }
    // A constrained rotation of 44 degrees in all changes nothing.
    ASSERT_EQ(BeginTextureDrag(1, 1, TEXAPPLY_SINGLE_FACET, 95, 100), 1);
    gKeyboardState->modifiers = shift;
    ASSERT_EQ(DragTextureRotate(0, 44), 1);
    gKeyboardState->modifiers = 0;
    ExpectCoords(Coords(1), kWrapped);
    EndTextureDrag();
    // No drag: the operations refuse.
    EXPECT_EQ(DragTextureMove(0, 99, 102), 0);
    EXPECT_EQ(EndTextureDrag(), 0);
    EXPECT_EQ(BeginTextureDrag(1, 2, TEXAPPLY_SINGLE_FACET, 105, 100), 0);  // no entry for facet 2
}

// World > Manipulate Textures through the world editor's ticks, the pointer
// scripted pump by pump.
struct TextureTool : TextureMapping {
    void SetUp() override {
        TextureMapping::SetUp();
        ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
        ResetUndoJournal();
        gTextureMappingFacetSelection = TEXTOOL_SELECT_SINGLE;
        gTextureMappingPurge = 1;
        gMouseState->buttons = 0;
        gKeyboardState->modifiers = 0;
        DispatchWorldCommand(WORLDCMD_MANIPULATE_TEXTURES);
        ASSERT_TRUE(gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION);
        ASSERT_NE(Window(), nullptr);
        Frame();
        gDirtyFlags = 0;
    }
    void TearDown() override {
        gMouseState->buttons = 0;
        TextureMapping::TearDown();
    }
    static ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_MANIP_TEXTURE); }
    // Presses the main button at (x, y), runs each pump's change in turn, lets
    // go (a press on nothing waits for nothing: no pumps).
    static void Press(int16_t x, int16_t y, std::vector<std::function<void()>> pumps, bool waits = true) {
        gMouseState->x = x;
        gMouseState->y = y;
        gMouseState->buttons = POINTER_BUTTON_MAIN;
        for (auto& p : pumps) HeadlessPostPerPump(p);
        if (waits) HeadlessPostPerPump([] { gMouseState->buttons = 0; });
        WorldEditorTick();
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
        gMouseState->buttons = 0;
        gKeyboardState->modifiers = 0;
    }
    static std::function<void()> MoveTo(int16_t x, int16_t y) {
        return [=] {
            gMouseState->x = x;
            gMouseState->y = y;
        };
    }
};

TEST_F(TextureTool, DragsAreOneUndoStepAndEscapeLeavesNothing) {
    const Bytes start = World();
    gTextureManipTool = TEXTOOL_MOVE_DRAG;
    // Within 2 pixels of the press point the drag never starts.
    Press(95, 100, {MoveTo(97, 98)});
    EXPECT_EQ(World(), start);
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
    // Constrained to (99, 102), then the modifier let go without a move: the
    // full offset shows at once.
    std::vector<Live> seen;
    auto look = [&] { seen.push_back(LiveHead(1)); };
    gKeyboardState->modifiers = KBMOD_SHIFT & 0x02;
    Press(95, 100, {MoveTo(99, 102), look, [&] {
                        look();
                        gKeyboardState->modifiers = 0;
                    },
                    look});
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].offsetX, 0xFFCD);
    EXPECT_EQ(seen[1].offsetY, 0);
    EXPECT_EQ(seen.back().offsetY, 0xFFE7);
    ExpectCoords(Coords(1), {{205 / 256.0, 1 + 231 / 256.0}, {1 + 205 / 256.0, 1 + 231 / 256.0}, {1 + 205 / 256.0, 231 / 256.0},
                             {205 / 256.0, 231 / 256.0}});
    EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
    const Bytes moved = World();
    // Escape during a scale puts the texture back and leaves no step behind.
    gTextureManipTool = TEXTOOL_SCALE_DRAG;
    Press(95, 100, {MoveTo(100, 110), [] { gKeyboardState->keyStates[kCancelKey] |= KEYSTATE_DOWN; }});
    EXPECT_EQ(World(), moved);
    // So one Undo takes back the move, exactly.
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), start);
}

TEST_F(TextureTool, ClicksStepAndDelete) {
    const Bytes start = World();
    gTextureManipTool = TEXTOOL_FLIP_U;
    Press(95, 100, {});
    ExpectCoords(Coords(1), {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), start);
    // A click beside the object does nothing.
    Press(20, 20, {}, false);
    EXPECT_EQ(World(), start);
    // Delete with purge: the last use of the image goes, and its list with it.
    ASSERT_EQ(ApplyTextureToFacet(1, 2, 2, TEXMAP_FIT, TEXAPPLY_SINGLE_FACET), 1);
    ASSERT_EQ(Used(), (std::vector<int>{0, 1, 2}));
    Frame();
    gTextureManipTool = TEXTOOL_DELETE;
    Press(95, 100, {});
    EXPECT_TRUE(Coords(1).empty());
    EXPECT_EQ(Used(), (std::vector<int>{0, 2}));
    // The flags of a press follow the settings.
    gTextureMappingFacetSelection = TEXTOOL_SELECT_COLOUR_RANGE;
    gTextureMappingAllChildren = 1;
    EXPECT_EQ(TextureToolFlags(TEXTOOL_DELETE), TEXAPPLY_CHILDREN | TEXAPPLY_COLOUR_RANGE | TEXAPPLY_PURGE);
    EXPECT_EQ(TextureToolFlags(TEXTOOL_FLIP_U), TEXAPPLY_CHILDREN | TEXAPPLY_COLOUR_RANGE);
    gTextureMappingFacetSelection = TEXTOOL_SELECT_SINGLE;
    EXPECT_EQ(TextureToolFlags(TEXTOOL_DELETE), TEXAPPLY_SINGLE_FACET | TEXAPPLY_PURGE);
    // The command again closes the window and ends the tool.
    DispatchWorldCommand(WORLDCMD_MANIPULATE_TEXTURES);
    EXPECT_FALSE(gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION);
}

// The window shows the controls of the chosen tool, takes typed steps into
// their ranges and hands its choices to the tool at the next tick.
TEST_F(TextureTool, TheWindowSetsTheTool) {
    ScriptedModelessWindow* w = Window();
    auto shown = [&](int32_t id) { return w->Control(id) && w->Control(id)->visible; };
    w->Act(DialogSelect(IDC_TEXMANIP_MODE, 6));  // "Scale by fixed ratios"
    EXPECT_TRUE(shown(IDC_TEXMANIP_SCALE_X));
    EXPECT_TRUE(shown(IDC_TEXMANIP_X_LABEL));
    EXPECT_FALSE(shown(IDC_TEXMANIP_MOVE_X));
    EXPECT_FALSE(shown(IDC_TEXMANIP_ANGLE));
    EXPECT_FALSE(shown(IDC_TEXMANIP_PURGE));
    w->Act(DialogSetText(IDC_TEXMANIP_SCALE_X, "2000"));
    EXPECT_EQ(w->Control(IDC_TEXMANIP_SCALE_X)->text, "1000");
    w->Act(DialogSetText(IDC_TEXMANIP_SCALE_Y, "200"));
    w->Act(DialogPress(IDC_TEXMANIP_SINGLE));
    EXPECT_FALSE(w->Control(IDC_TEXMANIP_CHILDREN)->enabled);
    WorldEditorTick();
    EXPECT_EQ(gTextureManipTool, TEXTOOL_SCALE_STEP);
    EXPECT_EQ(gTextureManipScaleU, 1000);
    EXPECT_EQ(gTextureManipScaleV, 200);
    // A click now halves the texture's v extent about its minimum.
    Frame();
    Press(95, 100, {});
    ExpectCoords(Coords(1), {{0, 0.5}, {0.1, 0.5}, {0.1, 0}, {0, 0}});
    // "Close" ends the tool at the next tick.
    w->Act(DialogPress(IDOK));
    WorldEditorTick();
    EXPECT_FALSE(gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION);
}

// ---- the texture coordinates editor ----------------------------------------------------------------

// Typed cells: numbers within the drawable range are taken; anything else is
// refused with its message.
TEST(TexCoordCells, TypedValuesAreCheckedBeforeTheyAreTaken) {
    const struct {
        const char* text;
        bool taken;
        float value;
        int32_t message;
    } cases[] = {
        {"0.25", true, 0.25f, 0},       {"-2", true, -2, 0},
        {" 1e6 ", true, 1e6f, 0},
        {"1e6", true, 1e6f, 0},         {"1000001", false, 0, MSG_TEXCOORD_OUT_OF_RANGE},
        {"inf", false, 0, MSG_TEXCOORD_OUT_OF_RANGE}, {"nan", false, 0, MSG_TEXCOORD_NOT_NUMBER},
        {"", false, 0, MSG_TEXCOORD_NOT_NUMBER},      {"0.5x", false, 0, MSG_TEXCOORD_NOT_NUMBER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float v = -7;
        int32_t message = 0;
        EXPECT_EQ(ParseTexCoord(c.text, &v, &message), c.taken);
        if (c.taken) EXPECT_EQ(v, c.value);
        else EXPECT_EQ(message, c.message);
    }
}

// Pages from a record show the effective coordinates for the facet's vertex
// count; the records built back hold the pairs as stored coordinates and the
// images in the textures-used list (purged: in order of first use).
TEST_F(TextureMapping, CoordinatePagesAndTheRecordsBuiltFromThem) {
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 2, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    ASSERT_EQ(ApplyTextureToFacet(1, 2, 1, TEXMAP_FIT, TEXAPPLY_SINGLE_FACET), 1);
    uint8_t* e = FindFacetMapping(1, 1);
    ASSERT_NE(e, nullptr);
    StoreI16(e, TEXMAPENT_SCALE_X, 512);
    StoreU16(e, TEXMAPENT_OFFSET_X, 0x1240);  // low byte 64: + 0.25
    gTexCoords.Clear();
    gTexCoords.facetVertices = {{1, 5}, {2, 3}};
    const uint8_t* list = GetObjectAttr(1, ATTR_TEXTURES_USED);
    T_TEXCOORDPAGE one = PageFromMappingEntry(e, list);
    EXPECT_EQ(one.current, 2);
    EXPECT_EQ(one.facet, 1);
    ASSERT_EQ(one.pairs.size(), 5u);  // the facet's fifth vertex shows (0, 0)
    const float want[5][2] = {{0.25f, 1}, {2.25f, 1}, {2.25f, 0}, {0.25f, 0}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(one.pairs[size_t(i)][0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(one.pairs[size_t(i)][1], want[i][1]) << i;
    }
    T_TEXCOORDPAGE two = PageFromMappingEntry(FindFacetMapping(1, 2), list);
    EXPECT_EQ(two.pairs.size(), 3u);  // fewer vertices: the surplus pair goes
    SetPageFacet(&two, 9);            // a facet the shape lacks: no pairs
    EXPECT_TRUE(two.pairs.empty());
    SetPageFacet(&two, 2);
    EXPECT_EQ(two.pairs, (std::vector<std::array<float, 2>>(3, {0, 0})));

    // Purged: 0, then page 1's current 2 and initial 7, then page 2's 1.
    one.initial = 7;
    two.current = two.initial = 1;
    gTexCoords.pages = {one, two};
    gTexCoords.light = false;
    gTexCoords.purge = true;
    std::vector<uint8_t> mapping, used;
    ASSERT_TRUE(BuildRecordsFromPages(list, &mapping, &used));
    ASSERT_EQ(mapping.size(), size_t(8 + 20 + 8 * 5 + 20 + 8 * 3));
    EXPECT_EQ(LoadU16(mapping.data(), ATTRREC_COUNT), 2);
    EXPECT_EQ(LoadU16(mapping.data(), TEXMAP_FLAGS), 0);
    const uint8_t* e1 = mapping.data() + TEXMAP_ENTRIES;
    EXPECT_EQ(LoadU16(e1, TEXMAPENT_IMAGE), 1);
    EXPECT_EQ(LoadU16(e1, TEXMAPENT_INITIAL_IMAGE), 2);
    EXPECT_EQ(LoadI16(e1, TEXMAPENT_SCALE_X), 256);
    EXPECT_EQ(LoadU16(e1, TEXMAPENT_PIXEL_SIZE), 0);
    EXPECT_FLOAT_EQ(LoadF32(e1, TEXMAPENT_COORDS + 8), 2.25f);
    EXPECT_EQ(LoadU16(e1 + 20 + 8 * 5, TEXMAPENT_IMAGE), 3);
    EXPECT_EQ(used, TexturesUsedFromImages({0, 2, 7, 1}));
    // Kept: the old list {0, 2, 1} and the new image appended.
    gTexCoords.purge = false;
    ASSERT_TRUE(BuildRecordsFromPages(list, &mapping, &used));
    EXPECT_EQ(used, TexturesUsedFromImages({0, 2, 1, 7}));
    EXPECT_EQ(LoadU16(mapping.data() + TEXMAP_ENTRIES, TEXMAPENT_IMAGE), 1);
    // A record beyond 16-bit lengths is refused.
    gTexCoords.pages.assign(100, T_TEXCOORDPAGE{0, 0, std::vector<std::array<float, 2>>(100), 1});
    EXPECT_FALSE(BuildRecordsFromPages(list, &mapping, &used));
    gTexCoords.Clear();
}

// World > Texture Coordinates: typed cells reach the record, bad ones are
// refused with their message; OK is one undo step; "Choose" keeps the edits
// across the pick; deleting the only page removes the record.
TEST_F(TextureMapping, TheCoordinatesDialogWritesTypedValues) {
    ASSERT_EQ(ApplyTextureToFacet(1, 1, 1, TEXMAP_BOX | TEXMAP_AXIS_Y, TEXAPPLY_SINGLE_FACET), 1);
    ResetUndoJournal();
    const Bytes start = World();
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSetCell(IDC_TEXCOORD_GRID, 0, 0, "0.25"), DialogSetCell(IDC_TEXCOORD_GRID, 1, 1, "abc"),
                             DialogSetCell(IDC_TEXCOORD_GRID, 2, 0, "5e6"), DialogPress(IDOK)});
    DispatchWorldCommand(WORLDCMD_TEXTURE_COORDINATES);
    const T_SCRIPTEDRUN* run = nullptr;
    for (const T_SCRIPTEDRUN& r : HeadlessDialogs().Runs())
        if (r.templateNumber == IDD_TEXTURE_COORDS) run = &r;
    ASSERT_NE(run, nullptr);
    // The grid as the user left it: the refused cells kept their values.
    for (const T_SCRIPTEDCONTROL& c : run->controls) {
        if (c.id == IDC_TEXCOORD_GRID) EXPECT_EQ(c.text, "0.25\t1.000000\n1.000000\t1.000000\n1.000000\t0.000000\n0.000000\t0.000000");
        if (c.id == IDC_TEXCOORD_PAGES) EXPECT_EQ(c.text, "1");
    }
    ASSERT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_TEXCOORD_NOT_NUMBER));
    EXPECT_EQ(HeadlessAlerts()[1].text, Msg(MSG_TEXCOORD_OUT_OF_RANGE));
    ExpectCoords(Coords(1), {{0.25, 1}, {1, 1}, {1, 0}, {0, 0}});
    EXPECT_EQ(Used(), (std::vector<int>{0, 1}));
    DispatchWorldCommand(COMMONCMD_UNDO);
    EXPECT_EQ(World(), start);

    // "Choose", a click on the front face, then OK: the edit made before the pick stays.
    Frame();
    HeadlessDialogs().Queue({DialogSetCell(IDC_TEXCOORD_GRID, 3, 1, "-0.5"), DialogPress(IDC_TEXCOORD_CHOOSE)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessPostPerPump([] {
        gMouseState->x = 100;
        gMouseState->y = 100;
        gMouseState->buttons = POINTER_BUTTON_MAIN;
    });
    DispatchWorldCommand(WORLDCMD_TEXTURE_COORDINATES);
    gMouseState->buttons = 0;
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    ExpectCoords(Coords(1), {{0, 1}, {1, 1}, {1, 0}, {0, -0.5}});

    // The only page deleted: no mapping record, no list.
    HeadlessDialogs().Queue({DialogPress(IDC_TEXCOORD_DELETE)});
    DispatchWorldCommand(WORLDCMD_TEXTURE_COORDINATES);
    EXPECT_EQ(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), nullptr);
    EXPECT_EQ(GetObjectAttr(1, ATTR_TEXTURES_USED), nullptr);
}

// Facet Textures' "Choose": a click on the object in the view names the
// entry's facet (the one the view shows under the click, in place of the 3
// typed).
TEST_F(TextureMapping, FacetTexturesChooseTakesTheClickedFacet) {
    RedrawWorldView();  // the world editor's view, where the user clicks
    static int16_t px = -1, py = -1;
    int16_t facet = -1;
    for (int16_t y = 0; y < 400 && px < 0; y += 4)
        for (int16_t x = 0; x < 600 && px < 0; x += 4) {
            T_PICKRESULT r{0, 0};
            if (PickAtPoint(x, y, &r, kPickSkipNone)->object == 1 && r.facet != 3) px = x, py = y, facet = r.facet;
        }
    ASSERT_GE(px, 0) << "the view shows no facet of the object";
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the question: make the record
    HeadlessDialogs().Queue({DialogSetText(IDC_TXR_FACET, "3"), DialogPress(IDC_TXR_CHOOSE)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessPostPerPump([] {
        gMouseState->x = px;
        gMouseState->y = py;
        gMouseState->buttons = POINTER_BUTTON_MAIN;
    });
    gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
    DispatchWorldCommand(ATTRCMD_FACET_TEXTURES);
    gMouseState->buttons = 0;
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    const uint8_t* r = GetObjectAttr(1, ATTR_TEXTURE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(LoadI16(r, ATTRREC_ENTRIES + TEXENTRY_FACET), facet);
}
