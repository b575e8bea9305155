// The pointer help's choices on the real engine and worlds the tests make:
// anchors through the object tree, the world editor's handle and texture
// tool cursors, cursors built from pointer images, the printed size and the
// interlace switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "shell/core/pointer_help.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_printing.h"
#include "shell/core/view_step.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::I16s;
using worldtest::InsertAttribute;

Bytes Text(const std::string& t) { return Bytes(t.begin(), t.end() + 1); }

// The default world, running, with the given texts on its root and its one object (empty: none).
void StartWorld(const std::string& rootText, const std::string& objectText) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    if (!rootText.empty()) InsertAttribute(0, Attr(ATTR_TEXT, Text(rootText)));
    if (!objectText.empty()) InsertAttribute(1, Attr(ATTR_TEXT, Text(objectText)));
    ResetPointerHelp();
}

uint16_t RuntimeWord(int n) { return LoadU16(GetObjectHeader(uint32_t(n)), OBJ_RUNTIME_WORD); }
void SetRuntimeWord(int n, uint16_t w) { StoreU16(GetObjectHeader(uint32_t(n)), OBJ_RUNTIME_WORD, w); }

}  // namespace

// The anchor help over object 1 of the default world: the link cursor with
// the description, else the address (with the plug-in base in front of a
// rooted address), found on the object or its parent; a description alone
// shows too; with the icon set's link button the help waits for run-time
// bit 0x1000; bit 0x1000 is cleared once the link shows, bit 0x2000 when
// there is no anchor.
TEST(PointerHelp, AnchorsThroughTheObjectTree) {
    const struct {
        const char* name;
        std::string root, object, base;
        int32_t iconButton;
        uint16_t runtime;  // object 1's run-time word before
        int32_t cursor;
        const char* help;
        const char* address;
        uint16_t runtimeAfter;
    } kRows[] = {
        {"the parent's anchor", "WWWAnchor /a.html", "", "", 0, 0x3000, CURSORID_LINK, "/a.html", "/a.html", 0x2000},
        {"the plug-in base", "WWWAnchor /a.html", "", "http://host.test/w", 0, 0, CURSORID_LINK,
         "http://host.test/w/a.html", "http://host.test/w/a.html", 0},
        {"a backslash", "", "WWWAnchor \\b.html", "http://host.test/w", 0, 0, CURSORID_LINK,
         "http://host.test/w\\b.html", "http://host.test/w\\b.html", 0},
        {"a full address", "", "WWWAnchor  http://x.test/c WWWTarget _top", "http://host.test/w", 0, 0,
         CURSORID_LINK, "http://x.test/c", "http://x.test/c", 0},
        {"the object's description", "WWWAnchor /a.html", "WWWDesc  \"Go on\"", "", 0, 0, CURSORID_LINK, "Go on",
         "/a.html", 0},
        {"a description alone", "", "WWWDesc \"Only words\"", "", 0, 0x2000, CURSORID_LINK, "Only words", "", 0},
        {"no anchor", "", "Just a note", "", 0, 0x3000, CURSORID_ARROW, "", "", 0},
        {"the link button, bit clear", "WWWAnchor /a.html", "", "", 1, 0x2000, CURSORID_ARROW, "", "/a.html", 0x2000},
        {"the link button, bit set", "WWWAnchor /a.html", "", "", 1, 0x1000, CURSORID_LINK, "/a.html", "/a.html", 0},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        StartWorld(r.root, r.object);
        gPluginBase = r.base;
        gIconPointerButton = r.iconButton;
        SetRuntimeWord(1, r.runtime);
        AnchorPointerHelp(1);
        EXPECT_EQ(gCurrentCursor, r.cursor);
        EXPECT_STREQ(gStatusHelpText, r.help);
        EXPECT_STREQ(gToolTipText, r.help);
        EXPECT_STREQ(gAnchorAddress, r.address);
        EXPECT_EQ(RuntimeWord(1), r.runtimeAfter);
        // Leaving the object for nothing brings the plain state back.
        gIconPointerButton = 0;
        AnchorPointerHelp(0);
        EXPECT_EQ(gCurrentCursor, CURSORID_ARROW);
        EXPECT_STREQ(gStatusHelpText, "");
        RunExitRoutines();
    }
    gPluginBase.clear();
}

// An address longer than the anchor field is cut to it, ended.
TEST(PointerHelp, ALongAddressIsCutToItsField) {
    StartWorld("WWWAnchor /" + std::string(400, 'x'), "");
    AnchorPointerHelp(1);
    EXPECT_EQ(std::strlen(gAnchorAddress), size_t(kAnchorFieldSize - 1));
    EXPECT_EQ(std::strlen(gStatusHelpText), size_t(kHelpTextSize - 1));
    RunExitRoutines();
}

// The world editor's help for a pick: the manipulator's handles of the drag
// object by family (handles 43 to 66 are edge handles again), the texture
// tools over a facet that has an applied texture, nothing otherwise.
TEST(PointerHelp, WorldEditorHandlesAndTextureTools) {
    StartWorld("", "");
    // Object 1 gets a texture-mapping record with one entry, for facet 3 (no vertices).
    InsertAttribute(1, Attr(ATTR_TEXTURE_MAPPING, I16s({1, 0, 3, 0, 0, 0, 256, 256, 256, 256, 0, 0})));
    ASSERT_NE(GetObjectAttr(1, ATTR_TEXTURE_MAPPING), nullptr);
    const struct {
        uint16_t flags;
        int16_t drag;
        int16_t object, facet;
        int32_t tool;
        int32_t cursor;  // 0: no help
        const char* text;
    } kRows[] = {
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF001), 1, 1563, "Click-and-drag rotates the object."},
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF00C), 1, 1563, "Click-and-drag rotates the object."},
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF00D), 1, 556, "Click-and-drag scales the object."},
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF024), 1, 556, "Click-and-drag scales the object."},
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF025), 1, 1452, "Click-and-drag moves the object."},
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF02A), 1, 1452, "Click-and-drag moves the object."},
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF02B), 1, 1563, "Click-and-drag rotates the object."},  // 43 is edge 8
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF000), 1, 0, nullptr},  // handle 0
        {WEFLAG_OBJECT_DRAGGING, 1, 1, int16_t(0xF043), 1, 0, nullptr},  // handle 67
        {WEFLAG_OBJECT_DRAGGING, 1, 1, 3, 1, 0, nullptr},                // a facet, no handle
        {WEFLAG_OBJECT_DRAGGING, 2, 1, int16_t(0xF001), 1, 0, nullptr},  // not the drag object
        {0, 1, 1, int16_t(0xF001), 1, 0, nullptr},                       // manipulator off
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 1, 553, "Click-and-drag moves the texture."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 2, 557, "Click-and-drag scales the texture."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 3, 555, "Click-and-drag rotates the texture."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 4, 579, "Click flips the texture horizontally."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 5, 580, "Click flips the texture vertically."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 6, 576, "Click moves the texture in steps."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 7, 578, "Click scales the texture in steps."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 8, 577, "Click rotates the texture in steps."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 9, 581, "Click deletes the texture."},
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 3, 10, 0, nullptr},  // no such tool
        {WEFLAG_TEXTURE_MANIPULATION, 0, 1, 4, 1, 0, nullptr},   // a facet without a texture
        {WEFLAG_TEXTURE_MANIPULATION, 0, 0, 3, 1, 0, nullptr},   // the root has no record
        {0, 0, 1, 3, 1, 0, nullptr},                             // texture manipulation off
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(std::to_string(r.flags) + " " + std::to_string(uint16_t(r.facet)) + " tool " + std::to_string(r.tool));
        gWorldEditorFlags = r.flags;
        gDragObject = r.drag;
        gTextureManipTool = r.tool;
        const T_POINTERHELP* help = WorldEditorHelpFor(T_PICKRESULT{r.object, r.facet});
        if (r.cursor == 0) {
            EXPECT_EQ(help, nullptr);
            continue;
        }
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->cursor, r.cursor);
        EXPECT_STREQ(help->text, r.text);
    }
    gWorldEditorFlags = 0;
    RunExitRoutines();
}

// Pointer images: a picture becomes the built default cursor (cut to the
// cursor size; colour 0 clear, a black palette colour black, any other
// white); -68 the hourglass and -1 the arrow drop it; a record without
// pixels changes nothing; the link cursor stays current over a new default.
TEST(PointerHelp, CursorsFromPointerImages) {
    StartWorld("", "");
    constexpr int kW = 40, kH = 3;
    auto* record = static_cast<uint8_t*>(AllocMemory(kImageRecordSize));
    auto* pixels = static_cast<uint8_t*>(AllocMemory(kW * kH));
    ASSERT_TRUE(record && pixels);
    std::memset(record, 0, kImageRecordSize);
    for (int i = 0; i < kW * kH; ++i) pixels[i] = uint8_t(i % 3 == 0 ? 0 : i % 3 == 1 ? 5 : 7);
    StoreI16(record, IMAGEREC_WIDTH, kW);
    StoreI16(record, IMAGEREC_HEIGHT, kH);
    StoreI16(record, IMAGEREC_HOT_X, 4);
    StoreI16(record, IMAGEREC_HOT_Y, 1);
    StoreU32(record, IMAGEREC_PIXELS, RefOf(pixels));
    std::memset(gWorkingPalette + 3 * 5, 0, 3);                        // colour 5 black
    gWorkingPalette[3 * 7] = 1, gWorkingPalette[3 * 7 + 1] = 0, gWorkingPalette[3 * 7 + 2] = 0;  // colour 7 near black: white

    T_CURSORPICTURE p;
    ASSERT_TRUE(CursorPictureOf(record, gWorkingPalette, &p));
    EXPECT_EQ(p.width, kCursorSize);
    EXPECT_EQ(p.height, kH);
    EXPECT_EQ(p.hotX, 4);
    EXPECT_EQ(p.hotY, 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kCursorSize; ++x) {
            const int i = y * kW + x;  // the source keeps its own row length
            const uint8_t want = i % 3 == 0 ? CURSORPIXEL_CLEAR : i % 3 == 1 ? CURSORPIXEL_BLACK : CURSORPIXEL_WHITE;
            ASSERT_EQ(p.pixels[size_t(y * kCursorSize + x)], want) << x << "," << y;
        }

    CursorFromSprite(record, 3);
    EXPECT_EQ(gDefaultCursor, CURSORID_BUILT);
    EXPECT_EQ(gCurrentCursor, CURSORID_BUILT);
    EXPECT_EQ(gBuiltCursorExists, 1);
    CursorFromSprite(record, kHourglassPointerImage);
    EXPECT_EQ(gDefaultCursor, CURSORID_WAIT);
    EXPECT_EQ(gCurrentCursor, CURSORID_WAIT);
    EXPECT_EQ(gBuiltCursorExists, 0);
    // No pixels: nothing is built and nothing changes.
    StoreU32(record, IMAGEREC_PIXELS, 0);
    CursorFromSprite(record, 3);
    EXPECT_EQ(gDefaultCursor, CURSORID_WAIT);
    // Over a link the link cursor stays.
    SetViewCursor(CURSORID_LINK);
    CursorFromSprite(record, kArrowPointerImage);
    EXPECT_EQ(gDefaultCursor, CURSORID_ARROW);
    EXPECT_EQ(gCurrentCursor, CURSORID_LINK);
    FreeMemory(pixels);
    FreeMemory(record);
    RunExitRoutines();
}

// The printed picture: the smaller of the two scales, truncated; the
// printed rectangle is the working view's, cut to the surface.
TEST(PointerHelp, PrintedSizeKeepsTheAspect) {
    const struct {
        int32_t pageW, pageH, srcW, srcH, w, h;
    } kRows[] = {
        {4800, 6000, 320, 240, 4800, 3600},  // min(15, 25) = 15
        {4800, 6000, 240, 320, 4500, 6000},  // min(20, 18.75)
        {1000, 1000, 640, 480, 1000, 750},
        {1000, 1000, 0, 480, 0, 0},
        {0, 1000, 640, 480, 0, 0},
    };
    for (const auto& r : kRows) {
        const T_PRINTRECT s = PrintedSize(r.pageW, r.pageH, r.srcW, r.srcH);
        EXPECT_EQ(s.width, r.w) << r.srcW << "x" << r.srcH;
        EXPECT_EQ(s.height, r.h) << r.srcW << "x" << r.srcH;
    }
    StartWorld("", "");
    ASSERT_NE(gCurrentView, nullptr);
    StoreU16(gCurrentView, VIEWREC_LEFT, 10);
    StoreU16(gCurrentView, VIEWREC_RIGHT, 330);
    StoreU16(gCurrentView, VIEWREC_TOP, 20);
    StoreU16(gCurrentView, VIEWREC_BOTTOM, 0xFFFF);  // read unsigned: past the surface
    const T_PRINTRECT src = PrintSource(320, 240);
    EXPECT_EQ(src.left, 10);
    EXPECT_EQ(src.top, 20);
    EXPECT_EQ(src.width, 310);
    EXPECT_EQ(src.height, 220);
    RunExitRoutines();
}

// The interlace switch flips the world's bit each time.
TEST(PointerHelp, InterlaceSwitchesOnAndOff) {
    StartWorld("", "");
    gWorldConfigFlags &= ~kInterlacedDisplay;
    EXPECT_TRUE(SwitchInterlace());
    EXPECT_NE(gWorldConfigFlags & kInterlacedDisplay, 0u);
    EXPECT_FALSE(SwitchInterlace());
    EXPECT_EQ(gWorldConfigFlags & kInterlacedDisplay, 0u);
    RunExitRoutines();
}
