// An object's texture list and textures-used list edited through World >
// Facet Textures... and World > Textures Used..., with the world's images 1
// to 3 (unnamed: "Image 1" to "Image 3"). Object 1 holds the textures-used
// list {0, 3, 2} and two texture entries: facet 1 (current and initial image
// index 2 = image 2) and facet 3 (indices 1 = image 3). The dialog shows
// images, the stored record indices into the list that OK builds again; "> Shape" and "< Shape" move the list to and from the
// object's shape (sections 9 and 10). Every step is one undo step that Undo
// and Redo give back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_clock.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "tests/support/test_support.h"
#include "tests/support/texture_world.h"
#include "tests/editors/world/three_facet_shape.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;

// A texture entry: facet, current image, initial image (scales 1.0, offsets and pixel sizes 0).
Bytes Entry(int facet, int current, int initial) {
    return I16s({facet, current, 256, 256, 0, 0, 0, initial, 256, 256, 0, 0, 0});
}
Bytes Textures(std::initializer_list<Bytes> entries) {
    Bytes payload = I16s({int(entries.size())});
    for (const Bytes& e : entries) payload.insert(payload.end(), e.begin(), e.end());
    return Attr(ATTR_TEXTURE, payload);
}
Bytes Used(std::initializer_list<int> slots) {
    Bytes payload = I16s({int(slots.size())});
    for (int s : slots) payload.insert(payload.end(), {uint8_t(s & 0xFF), uint8_t(s >> 8)});
    return Attr(ATTR_TEXTURES_USED, payload);
}

struct TextureLists : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gDebounceCommand = 0;
        InstallImages(3, 0);
        const Block shapeHeader(gShapeBlock, gShapeBlock + kChunkHeaderSize);
        LoadShapes({ThreeFacetShape()});
        std::memcpy(gShapeBlock, shapeHeader.data(), kChunkHeaderSize);
        StoreI32(gShapeBlock, CHUNK_STAMP_OFFSET, 0);
        StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, 0);
        IndexShapeBlock();
        LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                              {Obj{1, {1000, 0, 1000}, {1000, 1000, 1000}, 0,
                                   {Used({0, 3, 2}), Textures({Entry(1, 2, 2), Entry(3, 1, 1)})}},
                               Obj{2, {5000, 0, 1000}, {1000, 1000, 1000}, 0}}},
                          65536);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static Block Shapes() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }
    static Bytes RecordOf(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    }
    static Bytes SectionOf(int type) {
        const uint8_t* s = CheckedShapeSection(ShapeRecordOf(0), int16_t(type));
        return s ? Bytes(s, s + LoadU16(s, T_SHAPESECTION::kLength)) : Bytes{};
    }
    static void Run(int object, uint32_t code) {
        SetCurrentObject(int16_t(object));
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    static void Undo() { Run(1, COMMONCMD_UNDO); }
    static void Redo() { Run(1, WORLDCMD_REDO); }
    // The text of a control in the dialog's n-th run.
    static std::string Shown(size_t run, int32_t id) {
        for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs().at(run).controls)
            if (c.id == id) return c.text;
        return "(no control)";
    }
    // The pick list's row of image n (row 0 is "(no image)").
    static T_DIALOGACTION PickImage(int n) { return DialogSelect(IDC_PICKOBJ_LIST, n); }
};

}  // namespace

// The entries show their images by name; Select puts image 1 in place of
// the first entry's current image, the second Select in place of the second
// entry's initial image; OK stores indices into the list built again: the
// old entries 1 and 2 are freed and taken again by images 1 and 2 (the
// first entry's), image 3 is added as entry 3.
TEST_F(TextureLists, SelectAndOkBuildTheTexturesUsedListAgain) {
    const Block before = World();
    HeadlessDialogs().Queue({DialogPress(IDC_TXR_SELECT)});
    HeadlessDialogs().Queue({PickImage(1), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDC_TXR_NEXT)});
    HeadlessDialogs().Queue({DialogPress(IDC_TXR_SELECT_INITIAL)});
    HeadlessDialogs().Queue({PickImage(1), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(1, ATTRCMD_FACET_TEXTURES);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 6u);
    EXPECT_EQ(Shown(0, IDC_TXR_FACET), "1");
    EXPECT_EQ(Shown(0, IDC_TXR_IMAGE), "Image 2");
    EXPECT_EQ(Shown(0, IDC_TXR_INITIAL_IMAGE), "Image 2");
    EXPECT_EQ(Shown(2, IDC_TXR_IMAGE), "Image 1");
    EXPECT_EQ(Shown(3, IDC_TXR_FACET), "3");
    EXPECT_EQ(Shown(3, IDC_TXR_IMAGE), "Image 3");
    EXPECT_EQ(Shown(5, IDC_TXR_INITIAL_IMAGE), "Image 1");
    EXPECT_EQ(RecordOf(1, ATTR_TEXTURE), Textures({Entry(1, 1, 2), Entry(3, 3, 1)}));
    EXPECT_EQ(RecordOf(1, ATTR_TEXTURES_USED), Used({0, 1, 2, 3}));
    const Block after = World();
    Undo();
    EXPECT_EQ(World(), before);
    Redo();
    EXPECT_EQ(World(), after);
}

// "> Shape" makes the list the shape's: section 9 with indices into a new
// section 10 {0, 2, 3}; Cancel keeps it. "< Shape" on object 2 takes it
// back as images, and OK gives object 2 its own two records.
TEST_F(TextureLists, TheListGoesToTheShapeAndComesBack) {
    const Block world = World(), shapes = Shapes();
    HeadlessDialogs().Queue({DialogPress(IDC_TXR_TO_SHAPE)});
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    Run(1, ATTRCMD_FACET_TEXTURES);
    EXPECT_EQ(SectionOf(SHAPE_SECTION_TEXTURES), Section(9, Cat({I16s({2}), Entry(1, 1, 1), Entry(3, 2, 2)})));
    EXPECT_EQ(SectionOf(SHAPE_SECTION_TEXTURELIST), Section(10, I16s({3, 0, 2, 3})));
    EXPECT_EQ(World(), world);
    const Block shaped = Shapes();
    Undo();
    EXPECT_EQ(Shapes(), shapes);
    Redo();
    EXPECT_EQ(Shapes(), shaped);

    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the question: make the record
    HeadlessDialogs().Queue({DialogPress(IDC_TXR_FROM_SHAPE)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(2, ATTRCMD_FACET_TEXTURES);
    EXPECT_EQ(Shown(1, IDC_TXR_COUNT), "2");
    EXPECT_EQ(Shown(1, IDC_TXR_IMAGE), "Image 2");
    EXPECT_EQ(RecordOf(2, ATTR_TEXTURE), Textures({Entry(1, 1, 1), Entry(3, 2, 2)}));
    EXPECT_EQ(RecordOf(2, ATTR_TEXTURES_USED), Used({0, 2, 3}));
    Undo();
    EXPECT_EQ(World(), world);
}

// The textures-used list from its entry 1: "Image 3", then "Image 2"; the
// second takes image 1.
TEST_F(TextureLists, TheTexturesUsedListShowsItsImagesFromEntryOne) {
    const Block before = World();
    HeadlessDialogs().Queue({DialogPress(IDC_SPX_NEXT)});
    HeadlessDialogs().Queue({DialogPress(IDC_SPX_SELECT)});
    HeadlessDialogs().Queue({PickImage(1), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(1, ATTRCMD_TEXTURES_USED);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 4u);
    EXPECT_EQ(Shown(0, IDC_SPX_NUMBER), "1");
    EXPECT_EQ(Shown(0, IDC_SPX_COUNT), "2");
    EXPECT_EQ(Shown(0, IDC_SPX_IMAGE), "Image 3");
    EXPECT_EQ(Shown(1, IDC_SPX_IMAGE), "Image 2");
    EXPECT_EQ(Shown(3, IDC_SPX_IMAGE), "Image 1");
    EXPECT_EQ(RecordOf(1, ATTR_TEXTURES_USED), Used({0, 3, 1}));
    Undo();
    EXPECT_EQ(World(), before);
}
