// The world's resource palettes and what their items do when dragged into
// the world view, on worlds made here.
//
// The drop world: object 1 is a 200-unit cube at (-100, -100, 1000) straight
// ahead of an eye at the origin looking down +z; its front face (facet 1,
// corners 0, 4, 6, 2) covers screen pixels 90 .. 110 of a 200 x 200 view, so
// the point (100, 100) is on it and (10, 10) on nothing. Image 1 is 4 x 4,
// image 2 1 x 1. The coordinates a whole-face mapping gives facet 1 are
// worked out by hand from the box: u = x + 0.5 and v = 1 - (y + 0.5) over
// the box mapped onto -0.5 .. 0.5, so corners 0, 4, 6, 2 get (0, 1), (1, 1),
// (1, 0), (0, 0).
//
// The drag world: an eye at (0, 200, 0) looking along +z through a 200 x 200
// view (scale 8192), so the ray through pixel (100, 200) runs along
// (0, -0.5, 1) and meets the ground at (0, 0, 400); a 100 x 50 x 200 box
// placed there stands on the ground centred on the hit: (-50, 0, 300).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/image_codec.h"
#include "editors/image/image_data.h"
#include "editors/sound/sound_data.h"
#include "editors/world/pointer_tools.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_placement.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_warehouse_drag.h"
#include "engine/core/bytes_float.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_index.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/sound_chunk.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/shell_state.h"
#include "shell/core/thumbnail_dialog.h"
#include "shell/core/thumbnail_pictures.h"
#include "shell/core/world_palettes.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/test_support.h"

using namespace rendertest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }

const std::vector<std::array<int, 2>> kCubeEdges = {
    {0, 4}, {4, 6}, {6, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4},
    {2, 6}, {6, 7}, {7, 3}, {3, 2}, {1, 3}, {3, 7}, {7, 5}, {5, 1},
};
Bytes CubeShape() {
    return ShapeOf(kCubeEdges, {{0, 1, {0, 1, 2, 3}}, {0, 2, {4, 5, 6, 7}}, {0, 3, {8, 9, 10, 11}}, {0, 4, {12, 13, 14, 15}}},
                   {10, 10, 10, 10});
}

// An 8-bit sound record of the given samples.
Bytes MakeSound(std::initializer_list<uint8_t> samples) {
    Bytes r(kSoundRecordHead, 0);
    StoreI16(r.data(), SOUNDREC_FORMAT, SOUNDFMT_8BIT);
    StoreI32(r.data(), SOUNDREC_LENGTH, int32_t(kSoundRecordHead + samples.size()));
    r[SOUNDREC_RATE] = SOUNDRATE_11025;
    r.insert(r.end(), samples);
    return r;
}

// The colour {B, G, R} of every pixel of a picture part (a 40-byte head, 256
// colours, 2304 pixels) that its mask (384 bytes) does not make see-through.
std::vector<uint32_t> SeenColours(const uint8_t* picture, const uint8_t* mask) {
    std::vector<uint32_t> out;
    for (int i = 0; i < kThumbPixelBytes; ++i) {
        if ((mask[(i / kThumbSide) * kThumbMaskRow + (i % kThumbSide) / 8] >> (7 - i % 8)) & 1) {
            out.push_back(0xFFFFFFFFu);
            continue;
        }
        const uint8_t* c = picture + (THUMB_PALETTE - THUMB_PICTURE_HEAD) + 4 * picture[(THUMB_PIXELS - THUMB_PICTURE_HEAD) + i];
        out.push_back(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16);
    }
    return out;
}

struct UV {
    double u, v;
};
std::vector<UV> Coords(int object, int facet) {
    std::vector<UV> out;
    const uint8_t* e = FindFacetMapping(int16_t(object), facet);
    if (!e) return out;
    for (int k = 0; k < LoadU16(e, TEXMAPENT_VERTICES); ++k)
        out.push_back({LoadF32(e, size_t(TEXMAPENT_COORDS + 8 * k)), LoadF32(e, size_t(TEXMAPENT_COORDS + 8 * k + 4))});
    return out;
}
// The image a facet's mapping shows (its entry indexes the textures-used list); -1 for none.
int ImageOf(int object, int facet) {
    const uint8_t* e = FindFacetMapping(int16_t(object), facet);
    const uint8_t* used = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
    if (!e || !used) return -1;
    const int index = LoadU16(e, TEXMAPENT_IMAGE);
    return index < LoadU16(used, TEXUSED_COUNT) ? LoadU16(used, size_t(TEXUSED_ENTRIES + 2 * index)) : -1;
}
void ExpectFrontCorners(const std::vector<UV>& got) {
    const std::vector<UV> want = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got[k].u, want[k].u, 1e-5) << k;
        EXPECT_NEAR(got[k].v, want[k].v, 1e-5) << k;
    }
}

struct PaletteDrop : ::testing::Test {
    void SetUp() override {
        StartEngine();
        LoadShapes({CubeShape()});
        LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0}}}, 8192);
        const uint8_t big[16] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
        const uint8_t small[1] = {60};
        ASSERT_EQ(AddImageData(4, 4, big, ADDIMAGE_QUIET), 1);
        ASSERT_EQ(AddImageData(1, 1, small, ADDIMAGE_QUIET), 2);
        RebuildDeviceImages();
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        gTextureDetail = 0;
        gTextureMappingType = 0;
        gTextureMappingType1State = 36;
        gTextureMappingType2State = 33;
        gTextureMappingType3State = 34;
        gTextureMappingType4State = 35;
        gTextureMappingAltOnly = 0;
        gTextureMappingAllChildren = 1;
        gTextureMappingAffectedByRotations = 0;
        gTextureMappingFacetSelection = 1;
        gTextureMappingPurge = 0;
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        Frame();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // Draws the view; picks look at this frame's list.
    static void Frame() {
        SetView({0, 0, 0});
        RenderView(gWorldBlock + kChunkHeaderSize);
        gDrawListFrameStart[0] = SortDrawingList();
    }
    static Bytes World() { return Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed); }
    static void DragInto(const std::string& text, int32_t x, int32_t y, bool cancel = false) {
        DragEnterView(text, T_DRAGEXTENT{});
        DragMoveInView(x, y);
        DragEndInView(cancel);
    }
};

}  // namespace

// The world's textures dragged from its palette: the Apply Texture dialog
// asks (Planar Whole Object, the third orientation, a single facet) and the
// facet gets the hand-worked coordinates and the image; the choices become
// the preferences. A second drop on the textured facet re-images it without
// asking; Cancel changes nothing; a point on no object says so.
TEST_F(PaletteDrop, AWorldTextureDroppedOnAFacetIsMappedThere) {
    HeadlessDialogs().Queue({DialogSelect(IDC_ADDTEX_METHOD, 1), DialogPress(kAddTextureButtons[1][2]),
                             DialogPress(IDC_ADDTEX_SINGLE), DialogPress(IDOK)});
    Frame();
    DragInto(WorldItemText(kTextureItemFormat, 2), 100, 100);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    for (const auto& a : HeadlessAlerts()) ADD_FAILURE() << a.text;
    const uint8_t* rec = GetObjectAttr(1, ATTR_TEXTURE_MAPPING);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(LoadU16(rec, ATTRREC_COUNT), 1);  // the single facet only
    const uint8_t* e = FindFacetMapping(1, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ImageOf(1, 1), 2);
    ExpectFrontCorners(Coords(1, 1));
    EXPECT_EQ(gTextureMappingType, 1);
    EXPECT_EQ(gTextureMappingType2State, 1 + 64);
    EXPECT_EQ(gTextureMappingFacetSelection, 0);
    // Again on the same facet with image 1: no dialog, the coordinates kept.
    Frame();
    DragInto(WorldItemText(kTextureItemFormat, 1), 100, 100);
    EXPECT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(ImageOf(1, 1), 1);
    ExpectFrontCorners(Coords(1, 1));
    // On another facet the dialog asks; Cancel leaves the world and the choices.
    const Bytes before = World();
    Frame();
    HeadlessDialogs().Queue({DialogSelect(IDC_ADDTEX_METHOD, 3), DialogPress(IDCANCEL)});
    ApplyTextureDrop(nullptr, 0, 0, 2, 1, 2);
    EXPECT_EQ(HeadlessDialogs().Runs().size(), 2u);
    EXPECT_EQ(World(), before);
    EXPECT_EQ(gTextureMappingType, 1);
    // Cancelled drags and drops on nothing apply nothing.
    DragInto(WorldItemText(kTextureItemFormat, 2), 100, 100, true);
    Frame();
    DragInto(WorldItemText(kTextureItemFormat, 2), 10, 10);
    EXPECT_EQ(World(), before);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "You can not texture this object.");
}

// A picture file dropped from the Warehouse: imported once (the same file
// again gives the same image), named by its file, its pixels mapped onto the
// world's colours, applied without a dialog
// while "only with Alt" is set; a file that is no picture is refused.
TEST_F(PaletteDrop, APictureFileIsImportedOnceAndApplied) {
    TempDir dir;
    // The picture's colours 3 and 4 are the world's colours 20 and 21 (made
    // unlike any other): the import maps its pixels onto them.
    const uint8_t red[3] = {250, 1, 2}, green[3] = {1, 250, 3};
    std::memcpy(gPaletteRgb + 3 * 20, red, 3);
    std::memcpy(gPaletteRgb + 3 * 21, green, 3);
    T_PICTURE p;
    p.width = 2;
    p.height = 1;
    p.pixels = {3, 4};
    p.palette.assign(768, 0);
    std::memcpy(p.palette.data() + 3 * 3, red, 3);
    std::memcpy(p.palette.data() + 3 * 4, green, 3);
    std::vector<uint8_t> pcx;
    ASSERT_TRUE(EncodePcx(p, &pcx));
    const std::string path = dir.file("Brick.pcx");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pcx.data()), std::streamsize(pcx.size()));
    std::ofstream(dir.file("notes.pcx")) << "no picture";
    gTextureMappingAltOnly = 1;
    gTextureMappingFacetSelection = 0;
    Frame();
    DragInto(path, 100, 100);
    EXPECT_TRUE(HeadlessDialogs().Runs().empty());
    EXPECT_TRUE(HeadlessAlerts().empty());
    ASSERT_EQ(gImageCount, 4);
    EXPECT_EQ(ImageName(3), "Brick");
    EXPECT_EQ(std::vector<uint8_t>(ImageSlotData(3), ImageSlotData(3) + 2), (std::vector<uint8_t>{20, 21}));
    EXPECT_EQ(ImageOf(1, 1), 3);
    // Wrap along y (the stored code 36) on the front face: the hand-worked corners.
    ExpectFrontCorners(Coords(1, 1));
    EXPECT_EQ(ImportImageAsTexture(path.c_str(), 1), 3);
    EXPECT_EQ(gImageCount, 4);
    Frame();
    DragInto(dir.file("notes.pcx"), 100, 100);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Error Importing texture.");
    EXPECT_EQ(gImageCount, 4);
}

// The flags a drop hands the world editor, worked from the rule: single
// facet 8, colour range 16, rotations 2, children 1 (never for a single
// facet), purge 32.
TEST(TextureDropFlags, FollowTheFacetSelection) {
    const struct {
        int32_t selection;
        bool children, rotations, purge;
        int32_t flags;
    } cases[] = {
        {0, true, true, true, 42}, {0, true, false, false, 8}, {1, true, true, false, 19},
        {1, false, false, true, 48}, {2, true, false, false, 1}, {2, false, true, true, 34},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureDropFlags(c.selection, c.children, c.rotations, c.purge), c.flags) << c.selection;
}

// A world sound dragged onto the cube becomes its autosound (the Apply
// Autosound dialog answered with OK).
TEST_F(PaletteDrop, AWorldSoundDroppedOnAnObjectBecomesItsAutosound) {
    ASSERT_EQ(SetSoundSlot(MakeSound({1, 2}).data(), "Hum", -1), 0);
    ASSERT_EQ(SetSoundSlot(MakeSound({3, 4}).data(), "Bell", -1), 1);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Frame();
    DragInto(WorldItemText(kSoundItemFormat, 2), 100, 100);
    const uint8_t* autos = GetObjectAttr(1, ATTR_AUTOSOUNDS);
    ASSERT_NE(autos, nullptr);
    EXPECT_EQ(LoadI16(autos, ATTRREC_COUNT), 1);
    const uint8_t* used = GetObjectAttr(1, ATTR_SOUNDS_USED);
    ASSERT_NE(used, nullptr);
    // The entry names the first sound of the used list, which is slot 1 ("Bell").
    EXPECT_EQ(LoadI16(autos, ATTRREC_ENTRIES + AUTOSND_SOUND), 1);
    EXPECT_EQ(LoadI16(used, 4), 1);
    EXPECT_EQ(LoadI16(used, 6), 1);
}

// The palettes list the world's sounds, textures and shapes by name in
// sorted order with the numbers their items carry.
TEST_F(PaletteDrop, ThePalettesListWhatTheWorldHolds) {
    ASSERT_EQ(SetSoundSlot(MakeSound({1}).data(), "Wind", -1), 0);
    ASSERT_EQ(SetSoundSlot(MakeSound({2}).data(), "Bell", -1), 1);
    ASSERT_EQ(SetSoundSlot(MakeSound({3}).data(), "__EMPTY", -1), 2);
    ASSERT_EQ(SetSoundSlot(MakeSound({4}).data(), "Bell", -1), 3);
    EXPECT_EQ(WorldSoundEntries(), (std::vector<T_PALETTEENTRY>{{"Bell", 4}, {"Bell", 4}, {"Wind", 1}}));
    // Textures: sorted by name, not by number; one picture pair per row.
    ASSERT_EQ(SetImageNameRecord(1, "Zebra"), 0);
    ASSERT_EQ(SetImageNameRecord(2, "Apple"), 0);
    PictureList large, small;
    EXPECT_EQ(WorldTextureEntries(&large, &small), (std::vector<T_PALETTEENTRY>{{"Apple", 2}, {"Zebra", 1}}));
    EXPECT_EQ(large.size(), 2u);
    EXPECT_EQ(small.size(), 2u);
    // Shapes: names without their trailing blanks; shape 1 has no size
    // section and drags as a 1000-unit cube, shape 0's size section gives
    // its sizes and their halves.
    LoadShapes({Cat({Section(0, I16s({0, 0})), Section(6, I32s({300, 200, 101}))}), Cat({Section(0, I16s({0, 0}))})});
    int32_t used = 0;
    uint8_t* block = WithNames(Bytes(gShapeBlock, gShapeBlock + gShapeBlockUsed),
                               NameList({{NAME_KIND_SHAPE, 0, "Table   "}, {NAME_KIND_SHAPE, 1, "Chair"},
                                         {NAME_KIND_SHAPE, 0xFFFF, "__EMPTY"}}),
                               &used);
    FreeMemory(gShapeBlock);
    gShapeBlock = block;
    gShapeBlockUsed = gShapeBlockCapacity = used;
    IndexShapeBlock();
    EXPECT_EQ(WorldShapeEntries(), (std::vector<T_PALETTEENTRY>{{"Chair", 1}, {"Table", 0}}));
    T_DRAGEXTENT extent{};
    WorldShapeExtent(0, &extent);
    EXPECT_EQ((std::array<int32_t, 6>{extent.size[0], extent.size[1], extent.size[2], extent.rotation32[0],
                                      extent.rotation32[1], extent.rotation32[2]}),
              (std::array<int32_t, 6>{300, 200, 101, 150, 100, 50}));
    WorldShapeExtent(1, &extent);
    EXPECT_EQ((std::array<int32_t, 6>{extent.size[0], extent.size[1], extent.size[2], extent.rotation32[0],
                                      extent.rotation32[1], extent.rotation32[2]}),
              (std::array<int32_t, 6>{1000, 1000, 1000, 500, 500, 500}));
    // The item texts and kinds.
    int32_t n = 0;
    EXPECT_EQ(PaletteItemKind(":Shape in RAM -1", &n), ITEMKIND_WORLD_SHAPE);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(PaletteItemKind(":Sound in RAM 3", &n), ITEMKIND_WORLD_SOUND);
    EXPECT_EQ(PaletteItemKind("/w/Chair.vca", nullptr), ITEMKIND_CLIP_ART);
    EXPECT_EQ(PaletteItemKind("/w/bell.wav", nullptr), ITEMKIND_SOUND_FILE);
    EXPECT_TRUE(PaletteAcceptsItem(T_DROPPALETTE::Sounds, "/w/bell.wav"));
    EXPECT_FALSE(PaletteAcceptsItem(T_DROPPALETTE::Textures, "/w/bell.wav"));
    EXPECT_FALSE(PaletteAcceptsItem(T_DROPPALETTE::Sounds, ":Sound in RAM 1"));
}

// A shape item dragged over the view: a shapeless stand-in with the item's
// extent follows the pointer and stands on the ground at the hand-worked
// place; the drop puts an object of that shape there and the stand-in goes;
// a cancelled drag leaves the world's objects as they were.
TEST(WarehouseDrag, TheDroppedObjectStandsWhereTheStandInWasLast) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    LoadShapes({Cat({Section(0, I16s({0, 0}))})});
    LoadWorldWithRoom(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {}}, 8192);
    gPlanView = 0;
    const int32_t eye[3] = {0, 200, 0};
    for (int i = 0; i < 3; ++i) {
        StoreI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i), eye[i]);
        StoreU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i), 0);
        StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), 0);
    }
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, 100);
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, 100);
    StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, 100);
    StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, 100);
    StoreI16(gCurrentView, VIEWREC_SCALE, 8192);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, 16384);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 16384);
    auto Position = [](int n) {
        return std::array<int32_t, 3>{LoadI32(H(n), OBJ_POSITION), LoadI32(H(n), OBJ_POSITION + 4), LoadI32(H(n), OBJ_POSITION + 8)};
    };
    T_DRAGEXTENT extent{};
    extent.size[0] = 100, extent.size[1] = 50, extent.size[2] = 200;
    DragEnterView(":Shape in RAM 0", extent);
    ASSERT_GT(gWarehouseDragObject, 0);
    const int standIn = gWarehouseDragObject;
    DragMoveInView(100, 200);
    EXPECT_EQ(LoadI16(H(standIn), OBJ_SHAPE), -1);
    EXPECT_EQ(LoadI32(H(standIn), OBJ_SIZE + 8), 200);
    EXPECT_EQ(Position(standIn), (std::array<int32_t, 3>{-50, 0, 300}));
    DragEndInView(false);
    EXPECT_EQ(gWarehouseDragObject, -1);
    // The new object takes the stand-in's free number again.
    ASSERT_NE(H(standIn), nullptr);
    EXPECT_EQ(LoadI16(H(standIn), OBJ_SHAPE), 0);
    EXPECT_EQ(Position(standIn), (std::array<int32_t, 3>{-50, 0, 300}));
    // Cancelled: the stand-in comes and goes, nothing else.
    DragEnterView(":Shape in RAM 0", extent);
    const int second = gWarehouseDragObject;
    ASSERT_GT(second, 0);
    DragMoveInView(100, 200);
    DragEndInView(true);
    EXPECT_EQ(H(second), nullptr);
    RunExitRoutines();
}

// The data a dragged item carries reads back what was written; data from
// elsewhere is refused.
TEST(PaletteItemData, ReadsBackWhatWasWrittenAndRefusesTheRest) {
    T_DRAGEXTENT e{};
    e.size[0] = 1000, e.size[1] = -5, e.size[2] = 2147483647;
    e.rotation16[0] = -32768, e.rotation16[2] = 32767;
    e.rotation32[1] = -2147483647 - 1;
    const std::string data = PaletteItemData("/w/Objects/Mine/CLOCK.VCA", e);
    EXPECT_EQ(data, "/w/Objects/Mine/CLOCK.VCA\n1000 -5 2147483647 -32768 0 32767 0 -2147483648 0");
    std::string text;
    T_DRAGEXTENT back{};
    ASSERT_TRUE(ParsePaletteItemData(data, &text, &back));
    EXPECT_EQ(text, "/w/Objects/Mine/CLOCK.VCA");
    EXPECT_EQ(back.size[2], 2147483647);
    EXPECT_EQ(back.rotation16[0], -32768);
    EXPECT_EQ(back.rotation32[1], -2147483647 - 1);
    for (const std::string& bad : {std::string("no numbers"), std::string("\n1 2 3 4 5 6 7 8 9"),
                                   std::string("a\n1 2 3 4 5 6 7 8"), std::string("a\n1 2 3 4 5 6 7 8 9 10"),
                                   std::string("a\n1 2 3 32768 5 6 7 8 9"), std::string("a\n1 2 2147483648 4 5 6 7 8 9"),
                                   std::string("a\n1  2 3 4 5 6 7 8 9"), std::string("a\n1 2 3 4 5 6 7 8 -"),
                                   std::string(300, 'x') + "\n1 2 3 4 5 6 7 8 9"})
        EXPECT_FALSE(ParsePaletteItemData(bad, &text, &back)) << bad;
}

// The Save Thumbnail dialog on the headless runner: its title ends with the
// target's file name as it is written; Snapshot then OK leaves the view
// picture packed in the buffer (it expands back to that picture); Clear then
// OK leaves no thumbnail; Cancel answers false.
TEST_F(PaletteDrop, TheThumbnailDialogTakesClearsAndCancels) {
    TempDir dir;
    const std::string target = dir.file("Chair.vca");
    FreeVcaClipboard();
    HeadlessDialogs().Queue({DialogPress(IDC_THUMB_BACKGROUND), DialogPress(IDC_THUMB_SNAPSHOT), DialogPress(IDOK)});
    EXPECT_TRUE(ThumbnailDialog(target.c_str()));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].title, "Save Thumbnail - Chair.vca");
    ASSERT_NE(gVcaBuffer, nullptr);
    uint8_t* record = gVcaBuffer + kChunkHeaderSize;
    EXPECT_FALSE(ThumbnailIsExpanded(record));  // packed for the saver
    ASSERT_TRUE(ExpandThumbnail(record, gVcaBufferUsed - kChunkHeaderSize, gVcaBufferSize - kChunkHeaderSize));
    // Background off: what differs between the two renders is see-through and colour 0.
    for (int i = 0; i < kThumbPixelBytes; ++i) {
        const bool see = (record[THUMB_MASK + (i / kThumbSide) * kThumbMaskRow + (i % kThumbSide) / 8] >> (7 - i % 8)) & 1;
        if (see) ASSERT_EQ(record[THUMB_PIXELS + i], 0) << i;
    }
    EXPECT_EQ(SeenColours(record + THUMB_PICTURE_HEAD, record + THUMB_MASK),
              SeenColours(gViewImage, gViewImageMask + (THUMB_MASK - THUMB_MASK_HEAD)));
    HeadlessDialogs().Queue({DialogPress(IDC_THUMB_CLEAR), DialogPress(IDOK)});
    EXPECT_TRUE(ThumbnailDialog(target.c_str()));
    EXPECT_EQ(gVcaBuffer, nullptr);
    HeadlessDialogs().Queue({DialogPress(IDC_THUMB_SNAPSHOT), DialogPress(IDCANCEL)});
    EXPECT_FALSE(ThumbnailDialog(target.c_str()));
    FreeVcaClipboard();
}
